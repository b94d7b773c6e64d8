// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kadrix {

// The most of a film's name a caption shows. Window systems refuse titles
// of some megabytes (X11 drops the connection), and no one reads more.
constexpr qsizetype kCaptionMaxChars = 512;

// text cut to at most maxChars characters for display (never inside a
// surrogate pair), the cut marked by mark.
QString elidedText(const QString& text, qsizetype maxChars = kCaptionMaxChars,
                   const QString& mark = QStringLiteral("..."));

// A tooltip that shows text exactly: Qt reads a tooltip that looks like
// markup as rich text.
QString plainToolTip(const QString& text);

// text escaped for setWindowTitle, so that the window shows it exactly: Qt
// reads "[*]" in a title as the place of the modified mark, "[*][*]" as "[*]".
QString escapedWindowTitle(const QString& text);

// The caption a window shows for a title set with setWindowTitle (no
// modified mark), as the window system is given it: the inverse of the above.
QString shownWindowTitle(const QString& title);

} // namespace kadrix
