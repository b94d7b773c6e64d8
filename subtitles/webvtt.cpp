// SPDX-License-Identifier: GPL-3.0-or-later
// WebVTT: after the header, blocks separated by blank lines; a cue is a
// block with a timing line, its text the lines after it. NOTE, STYLE and
// REGION blocks have none and are passed over.
#include "subtitles/cuetext.h"
#include "subtitles/lines.h"
#include "subtitles/parsers.h"
#include "subtitles/timing.h"

namespace kadrix {

using namespace subtitles;

bool isWebVttHeader(QStringView text)
{
    if (text.startsWith(u'\xFEFF'))
        text = text.sliced(1);
    if (!text.startsWith(u"WEBVTT"))
        return false;
    return text.size() == 6 || text[6] == u' ' || text[6] == u'\t' || text[6] == u'\n' || text[6] == u'\r';
}

std::vector<Cue> parseWebVtt(QStringView text)
{
    std::vector<Cue> cues;
    LineReader lines(text);
    QStringView line;
    bool inCue = false;
    bool skipBlock = false;
    qint64 start = 0;
    qint64 end = 0;
    qsizetype textBegin = -1;
    qsizetype textEnd = -1;

    const auto finish = [&] {
        if (!inCue)
            return;
        const QStringView raw = textBegin >= 0 ? text.sliced(textBegin, textEnd - textBegin) : QStringView();
        cues.push_back(Cue{start, end > start ? end : kOpenEnd, cueText(raw, Markup::WebVtt)});
        inCue = false;
    };

    while (lines.next(line)) {
        if (isBlank(line)) {
            finish();
            skipBlock = false;
            continue;
        }
        if (line.contains(u"-->")) {
            finish();
            inCue = readTimingLine(line, start, end);
            skipBlock = !inCue;
            textBegin = textEnd = -1;
            continue;
        }
        if (!inCue || skipBlock)
            continue;
        if (textBegin < 0)
            textBegin = lines.begin();
        textEnd = lines.begin() + line.size();
    }
    finish();
    finishCues(cues);
    return cues;
}

} // namespace kadrix
