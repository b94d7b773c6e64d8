// SPDX-License-Identifier: GPL-3.0-or-later
// WebVTT: after the header, blocks separated by blank lines; a cue is a
// block with a timing line, its text the lines after it. NOTE, STYLE and
// REGION blocks have none and are passed over.
#include "subtitles/cuetext.h"
#include "subtitles/lines.h"
#include "subtitles/parsers.h"
#include "subtitles/timing.h"

#include <cmath>
#include <utility>

namespace kadrix {

using namespace subtitles;

namespace {

// The cue's own settings after its timing ("line:0 position:10% align:start"),
// those that place it: a line from the top (a number of lines from 0, or a
// percentage in the upper half) puts it at the top, any other at the
// bottom; a position or alignment that is not WebVTT's leaves the usual.
void readSettings(QStringView line, CuePlace& cue)
{
    static constexpr std::pair<QStringView, CueAlign> kAligns[] = {
        {u"start", CueAlign::Start}, {u"center", CueAlign::Center}, {u"middle", CueAlign::Center},
        {u"end", CueAlign::End},     {u"left", CueAlign::Left},     {u"right", CueAlign::Right}};
    const auto wordEnd = [&](qsizetype i) {
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t')
            ++i;
        return i;
    };
    // Past the end time, then word by word.
    for (qsizetype i = skipBlanks(line, wordEnd(skipBlanks(line, line.indexOf(u"-->") + 3))); i < line.size();
         i = skipBlanks(line, i)) {
        const qsizetype from = i;
        i = wordEnd(i);
        const QStringView setting = line.sliced(from, i - from);
        const qsizetype colon = setting.indexOf(u':');
        if (colon <= 0)
            continue;
        const QStringView name = setting.first(colon);
        QStringView value = setting.sliced(colon + 1);
        if (const qsizetype comma = value.indexOf(u','); comma >= 0)
            value = value.first(comma);
        const bool percent = value.endsWith(u'%');
        bool ok = false;
        const double number = (percent ? value.chopped(1) : value).toDouble(&ok);
        if (name == u"line" && ok && std::isfinite(number)) {
            cue.top = percent ? number >= 0 && number < 50 : number >= 0;
        } else if (name == u"position" && ok && percent && number >= 0 && number <= 100) {
            cue.position = qint8(std::lround(number));
        } else if (name == u"align") {
            for (const auto& [word, align] : kAligns) {
                if (value == word)
                    cue.align = align;
            }
        }
    }
}

} // namespace

bool isWebVttHeader(QStringView text)
{
    if (text.startsWith(u'\xFEFF'))
        text = text.sliced(1);
    if (!text.startsWith(u"WEBVTT"))
        return false;
    return text.size() == 6 || text[6] == u' ' || text[6] == u'\t' || text[6] == u'\n' || text[6] == u'\r';
}

CueList parseWebVtt(QStringView text)
{
    CueList cues;
    LineReader lines(text);
    QStringView line;
    bool inCue = false;
    bool skipBlock = false;
    qint64 start = 0;
    qint64 end = 0;
    // The cue's place, from its timing line's settings.
    CuePlace placed;
    qsizetype textBegin = -1;
    qsizetype textEnd = -1;

    const auto finish = [&] {
        if (!inCue)
            return;
        const QStringView raw = textBegin >= 0 ? text.sliced(textBegin, textEnd - textBegin) : QStringView();
        addCue(cues, start, end > start ? end : kOpenEnd, raw, Markup::WebVtt, placed);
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
            placed = CuePlace{};
            if (inCue)
                readSettings(line, placed);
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
