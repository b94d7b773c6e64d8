// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// MicroDVD's {start}{end} and MPL2's [start][end] line heads.

#include "subtitles/timing.h"

#include <QStringView>

namespace kadrix::subtitles {

struct BracketedLine {
    qint64 start = 0;
    // kOpenEnd for an empty second pair, "{100}{}".
    qint64 end = kOpenEnd;
    QStringView text;
};

// Frames and tenths stay below ten digits: over a thousand hours either way.
inline bool readBracketed(QStringView line, char16_t open, char16_t close, BracketedLine& out)
{
    qsizetype i = skipBlanks(line, 0);
    if (i >= line.size() || line[i] != open)
        return false;
    ++i;
    if (!readNumber(line, i, 9, out.start) || i >= line.size() || line[i] != close)
        return false;
    ++i;
    if (i >= line.size() || line[i] != open)
        return false;
    ++i;
    out.end = kOpenEnd;
    if (i < line.size() && line[i] != close && !readNumber(line, i, 9, out.end))
        return false;
    if (i >= line.size() || line[i] != close)
        return false;
    out.text = line.sliced(i + 1);
    return true;
}

} // namespace kadrix::subtitles
