// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/caption.h"

#include <QTextDocument>

namespace kadrix {

namespace {

const QString kPlaceholder = QStringLiteral("[*]");

} // namespace

QString elidedText(const QString& text, qsizetype maxChars, const QString& mark)
{
    if (text.size() <= maxChars)
        return text;
    qsizetype end = maxChars;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + mark;
}

QString plainToolTip(const QString& text)
{
    // Left as it is otherwise: screen readers read a tooltip as the
    // control's description.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

QString escapedWindowTitle(const QString& text)
{
    QString title = text;
    title.replace(kPlaceholder, kPlaceholder + kPlaceholder);
    return title;
}

QString shownWindowTitle(const QString& title)
{
    // Each run of placeholders loses one when it is odd (the modified mark's
    // place), then each pair stands for one literal "[*]".
    QString shown = title;
    qsizetype index = shown.indexOf(kPlaceholder);
    while (index != -1) {
        const qsizetype start = index;
        while (shown.indexOf(kPlaceholder, index) == index)
            index += kPlaceholder.size();
        if ((index - start) / kPlaceholder.size() % 2 != 0) {
            index -= kPlaceholder.size();
            shown.remove(index, kPlaceholder.size());
        }
        index = shown.indexOf(kPlaceholder, index);
    }
    shown.replace(kPlaceholder + kPlaceholder, kPlaceholder);
    return shown;
}

} // namespace kadrix
