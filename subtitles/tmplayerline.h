// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A TMPlayer line's head: "hh:mm:ss:", "h:mm:ss:", "hh:mm:ss=" or the
// numbered "hh:mm:ss,1=" of files that give each line of a cue its own.

#include "subtitles/timing.h"

#include <QStringView>

namespace kadrix::subtitles {

inline bool readTmPlayerLine(QStringView line, qint64& startMs, QStringView& text)
{
    qsizetype i = skipBlanks(line, 0);
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    const auto twoDigits = [&](qint64& value) {
        const qsizetype before = i;
        return readNumber(line, i, 2, value) && i - before == 2 && value <= 59;
    };
    if (!readNumber(line, i, 3, hours) || i >= line.size() || line[i] != u':')
        return false;
    ++i;
    if (!twoDigits(minutes) || i >= line.size() || line[i] != u':')
        return false;
    ++i;
    if (!twoDigits(seconds) || i >= line.size())
        return false;
    if (line[i] == u',') {
        ++i;
        qint64 part = 0;
        if (!readNumber(line, i, 2, part) || i >= line.size())
            return false;
    }
    if (line[i] != u':' && line[i] != u'=')
        return false;
    startMs = ((hours * 60 + minutes) * 60 + seconds) * 1000;
    text = line.sliced(i + 1);
    return true;
}

} // namespace kadrix::subtitles
