// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the parsers share: reading numbers and clock times, and putting the
// cues they found in order.

#include "subtitles/cuelist.h"

#include <QStringView>

namespace kadrix::subtitles {

// An end the file does not give (TMPlayer lines, MicroDVD's "{}") or gives
// wrongly (at or before the start): the cue lasts until the next one
// starts, at most readingTimeMs.
inline constexpr qint64 kOpenEnd = -1;

// Long enough to read the text twice at an unhurried pace: 2 s and 60 ms a
// character, at most 8 s.
qint64 readingTimeMs(QStringView text);

// Reads at most maxDigits decimal digits at i (at least one); false when
// there is none or more follow, so that no number can overflow.
bool readNumber(QStringView s, qsizetype& i, int maxDigits, qint64& value);

// A clock time at i, [-][h:]mm:ss[(,|.)fraction], moving i past it.
bool readClock(QStringView s, qsizetype& i, qint64& ms);

// "START --> END", blanks around the arrow, anything after END ignored.
// False when the line is not one.
bool readTimingLine(QStringView line, qint64& startMs, qint64& endMs);

qsizetype skipBlanks(QStringView s, qsizetype i);

// Drops cues without text, puts the rest in order of start (keeping file
// order among equal starts), gives open ends their end, drops what ends by
// 0 and moves negative starts to 0. Empty cues count as the next start for
// open ends first: a TMPlayer line without text ends the one before it.
void finishCues(CueList& cues);

} // namespace kadrix::subtitles
