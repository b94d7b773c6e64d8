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

// The window title that makes a window show text exactly: Qt reads "[*]" in
// a title as the place of the modified mark, and "[*][*]" as a literal one.
QString windowTitleShowing(const QString& text);

// The caption a window shows for its title (no modified mark), as the
// window system is given it.
QString shownWindowTitle(const QString& title);

} // namespace kadrix
