// SPDX-License-Identifier: GPL-3.0-or-later
// SubRip: numbered blocks of a timing line and text. The numbers and the
// blank lines between blocks are often missing or wrong in real files, so
// only the timing lines are trusted: a cue's text runs to the next one.
#include "subtitles/cuetext.h"
#include "subtitles/lines.h"
#include "subtitles/parsers.h"
#include "subtitles/timing.h"

namespace kadrix {

using namespace subtitles;

namespace {

bool isCounter(QStringView line)
{
    line = line.trimmed();
    if (line.isEmpty())
        return false;
    for (const QChar c : line) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

// A line meant as a timing line, read or not; "a --> b" in a cue is text.
bool isTimingLike(QStringView line)
{
    const qsizetype i = skipBlanks(line, 0);
    return i < line.size() && (line[i].isDigit() || line[i] == u'-') && line.contains(u"-->");
}

// SubRip files borrow Advanced SubStation's {\an8} (keypad 7-9 at the
// top), or its older {\a6} (5-7), to keep a cue clear of text burnt into
// the bottom of the picture; the first such tag decides. The blocks are
// looked at once each, however the text is made.
bool placedAtTop(QStringView raw)
{
    for (qsizetype open = raw.indexOf(u"{\\"); open >= 0;) {
        const qsizetype close = raw.indexOf(u'}', open);
        if (close < 0)
            return false;
        const QStringView block = raw.sliced(open + 1, close - open - 1);
        for (qsizetype t = block.indexOf(u'\\'); t >= 0; t = block.indexOf(u'\\', t + 1)) {
            const QStringView tag = block.sliced(t + 1);
            const bool keypad = tag.startsWith(u"an");
            qsizetype at = keypad ? 2 : 1;
            qint64 n = 0;
            if (!tag.startsWith(u'a') || !readNumber(tag, at, 2, n))
                continue;
            return keypad ? n >= 7 && n <= 9 : n >= 5 && n <= 7;
        }
        open = raw.indexOf(u"{\\", close);
    }
    return false;
}

} // namespace

bool isSubRipLine(QStringView line)
{
    qint64 start = 0;
    qint64 end = 0;
    return line.contains(u"-->") && readTimingLine(line, start, end);
}

CueList parseSubRip(QStringView text)
{
    CueList cues;
    LineReader lines(text);
    QStringView line;
    bool inCue = false;
    qint64 start = 0;
    qint64 end = 0;
    // The cue's text is the stretch of the file from its first line to its
    // last, less the next block's number when that comes last.
    qsizetype textBegin = -1;
    qsizetype textEnd = -1;
    qsizetype beforeLastEnd = -1;
    bool lastIsCounter = false;

    const auto finish = [&](bool nextFollows) {
        if (!inCue)
            return;
        const qsizetype stop = nextFollows && lastIsCounter ? beforeLastEnd : textEnd;
        const QStringView raw =
            textBegin >= 0 && stop > textBegin ? text.sliced(textBegin, stop - textBegin) : QStringView();
        addCue(cues, start, end > start ? end : kOpenEnd, raw, Markup::SubRip, {.top = placedAtTop(raw)});
        inCue = false;
    };

    while (lines.next(line)) {
        if (isTimingLike(line)) {
            finish(true);
            // A timing line that cannot be read spoils its block: what
            // follows up to the next good one is skipped.
            inCue = readTimingLine(line, start, end);
            textBegin = textEnd = beforeLastEnd = -1;
            lastIsCounter = false;
            continue;
        }
        if (!inCue || isBlank(line))
            continue;
        if (textBegin < 0)
            textBegin = lines.begin();
        beforeLastEnd = textEnd;
        textEnd = lines.begin() + line.size();
        lastIsCounter = isCounter(line);
    }
    finish(false);
    finishCues(cues);
    return cues;
}

} // namespace kadrix
