// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/textops.h"

namespace kadrix {

qsizetype FindText(const QString& needle, const QString& text)
{
    return FindTextFrom(needle, text, 1);
}

qsizetype FindTextFrom(const QString& needle, const QString& text, qsizetype from)
{
    // QString::indexOf finds an empty needle everywhere; the page readers
    // rely on an empty needle never being found.
    if (needle.isEmpty() || text.isEmpty())
        return 0;
    if (from < 1)
        from = 1;
    if (from > text.size())
        return 0;
    const qsizetype at = text.indexOf(needle, from - 1, Qt::CaseSensitive);
    return at < 0 ? 0 : at + 1;
}

QString CutText(const QString& text, qsizetype index, qsizetype count)
{
    if (text.isEmpty())
        return {};
    // A cut that starts before the text keeps its whole count: the page
    // readers take "the 70 characters before a marker" this way even when
    // the marker is near the start.
    if (index < 1)
        index = 1;
    if (index > text.size() || count < 0)
        return {};
    return text.mid(index - 1, count);
}

void DeleteText(QString& text, qsizetype index, qsizetype count)
{
    if (text.isEmpty() || index < 1 || index > text.size() || count <= 0)
        return;
    text.remove(index - 1, qMin(count, text.size() - index + 1));
}

QString TrimText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText)
{
    if (oldText.isEmpty())
        return text;
    QString result;
    qsizetype rest = 0;
    for (;;) {
        const qsizetype at = text.indexOf(oldText, rest, Qt::CaseSensitive);
        if (at < 0)
            break;
        result.append(QStringView(text).mid(rest, at - rest));
        result.append(newText);
        rest = at + oldText.size();
    }
    result.append(QStringView(text).mid(rest));
    return result;
}

} // namespace kadrix
