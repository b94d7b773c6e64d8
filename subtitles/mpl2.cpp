// SPDX-License-Identifier: GPL-3.0-or-later
// MPL2: "[start][end]text", in tenths of a second.
#include "subtitles/bracketed.h"
#include "subtitles/cuetext.h"
#include "subtitles/lines.h"
#include "subtitles/parsers.h"

namespace kadrix {

using namespace subtitles;

// Reads the line just as parseMpl2 does, so the probe accepts the very lines the parser takes.
bool isMpl2Line(QStringView line)
{
    BracketedLine head;
    return readBracketed(line, u'[', u']', head);
}

CueList parseMpl2(QStringView text)
{
    CueList cues;
    LineReader lines(text);
    QStringView line;
    BracketedLine head;
    while (lines.next(line)) {
        if (!readBracketed(line, u'[', u']', head))
            continue;
        // A tenth is 100 ms: "[10][35]" runs from 1000 to 3500. kOpenEnd is a marker, not a time,
        // and must pass unscaled.
        const qint64 start = head.start * 100;
        const qint64 end = head.end == kOpenEnd ? kOpenEnd : head.end * 100;
        addCue(cues, start, end > start ? end : kOpenEnd, head.text, Markup::Pipes);
    }
    finishCues(cues);
    return cues;
}

} // namespace kadrix
