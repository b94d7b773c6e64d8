// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/memotext.h"

#include "ui/caption.h"

#include <QPlainTextEdit>

namespace kadrix {

namespace {

bool hasLongWord(const QString& text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        // Any whitespace, line breaks included, restarts the count: 1000 characters in a row still
        // pass, the 1001st returns true.
        run = c.isSpace() ? 0 : run + 1;
        if (run > kMemoLongestWord)
            return true;
    }
    return false;
}

} // namespace

QString memoText(const QString& text)
{
    return elidedText(text, kMemoMaxChars, QStringLiteral("\n[...]"));
}

void setMemoText(QPlainTextEdit* memo, const QString& text)
{
    const QString shown = memoText(text);
    // Chosen from the cut text and set before that text goes in, so a long word is never laid out
    // under word-boundary wrapping.
    memo->setWordWrapMode(hasLongWord(shown) ? QTextOption::WrapAnywhere
                                             : QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo->setPlainText(shown);
}

} // namespace kadrix
