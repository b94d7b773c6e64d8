// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QPlainTextEdit;

namespace kadrix {

// The most of a text a memo shows. Far above any real description, and low
// enough that the memo lays it out in a small part of a second: one
// paragraph is laid out as a whole, at a cost that grows with its length.
constexpr qsizetype kMemoMaxChars = 256 * 1024;

// A word longer than this cannot fit a line anyway: a text holding one is
// wrapped anywhere, since breaking at word boundaries rescans the rest of
// the word for every line and so takes time quadratic in its length.
constexpr qsizetype kMemoLongestWord = 1000;

// What a memo shows of text: the text itself, or its first kMemoMaxChars
// characters followed by a line with "[...]".
QString memoText(const QString& text);

// Puts text into the memo, cut as memoText says, wrapped so that it shows
// at once whatever the page held.
void setMemoText(QPlainTextEdit* memo, const QString& text);

} // namespace kadrix
