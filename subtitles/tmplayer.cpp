// SPDX-License-Identifier: GPL-3.0-or-later
// TMPlayer: a start time and the text, which stays until the next line
// starts (at most its reading time); a line without text only ends the one
// before it. Lines that share a start are one cue.
#include "subtitles/cuetext.h"
#include "subtitles/lines.h"
#include "subtitles/parsers.h"
#include "subtitles/tmplayerline.h"

namespace kadrix {

using namespace subtitles;

bool isTmPlayerLine(QStringView line)
{
    qint64 start = 0;
    QStringView text;
    return readTmPlayerLine(line, start, text);
}

CueList parseTmPlayer(QStringView text)
{
    CueList cues;
    LineReader lines(text);
    QStringView line;
    qint64 pendingStart = -1;
    QString joined;
    QStringView pending;
    bool isJoined = false;

    const auto finish = [&] {
        if (pendingStart < 0)
            return;
        addCue(cues, pendingStart, kOpenEnd, isJoined ? QStringView(joined) : pending, Markup::Pipes);
        isJoined = false;
    };

    while (lines.next(line)) {
        qint64 start = 0;
        QStringView lineText;
        if (!readTmPlayerLine(line, start, lineText))
            continue;
        if (start == pendingStart) {
            if (!isJoined) {
                joined = pending.toString();
                isJoined = true;
            }
            joined += u'\n';
            joined += lineText;
            continue;
        }
        finish();
        pendingStart = start;
        pending = lineText;
    }
    finish();
    finishCues(cues);
    return cues;
}

} // namespace kadrix
