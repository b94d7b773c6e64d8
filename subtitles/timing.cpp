// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing.h"

#include <algorithm>

namespace kadrix::subtitles {

qint64 readingTimeMs(QStringView text)
{
    // The tags of the cue text take no time to read.
    qint64 characters = 0;
    bool inTag = false;
    for (const QChar c : text) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        else if (!inTag)
            ++characters;
    }
    return std::min<qint64>(8000, 2000 + 60 * characters);
}

qsizetype skipBlanks(QStringView s, qsizetype i)
{
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    return i;
}

bool readNumber(QStringView s, qsizetype& i, int maxDigits, qint64& value)
{
    qsizetype j = i;
    value = 0;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') {
        if (j - i == maxDigits)
            return false;
        value = value * 10 + (s[j].unicode() - u'0');
        ++j;
    }
    if (j == i)
        return false;
    i = j;
    return true;
}

bool readClock(QStringView s, qsizetype& i, qint64& ms)
{
    qsizetype j = i;
    const bool negative = j < s.size() && s[j] == u'-';
    if (negative)
        ++j;
    // Hours, minutes, seconds; or minutes and seconds alone, as WebVTT
    // allows. Hours are never more than a few digits in a real file.
    qint64 parts[3] = {};
    int count = 0;
    for (;;) {
        if (!readNumber(s, j, count == 0 ? 6 : 2, parts[count]))
            return false;
        ++count;
        if (count == 3 || j >= s.size() || s[j] != u':')
            break;
        ++j;
    }
    if (count < 2)
        return false;
    const qint64 hours = count == 3 ? parts[0] : 0;
    const qint64 minutes = parts[count - 2];
    const qint64 seconds = parts[count - 1];
    if (minutes > 59 || seconds > 59)
        return false;
    // The fraction is read as the decimal fraction it is: ",5" is half a second.
    qint64 fraction = 0;
    if (j + 1 < s.size() && (s[j] == u',' || s[j] == u'.') && s[j + 1].isDigit()) {
        ++j;
        qint64 scale = 100;
        qsizetype digits = 0;
        while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') {
            if (digits < 3)
                fraction += (s[j].unicode() - u'0') * scale;
            scale /= 10;
            ++digits;
            ++j;
        }
        if (digits > 9)
            return false;
    }
    ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction;
    if (negative)
        ms = -ms;
    i = j;
    return true;
}

bool readTimingLine(QStringView line, qint64& startMs, qint64& endMs)
{
    qsizetype i = skipBlanks(line, 0);
    if (!readClock(line, i, startMs))
        return false;
    i = skipBlanks(line, i);
    if (!line.sliced(i).startsWith(u"-->"))
        return false;
    i = skipBlanks(line, i + 3);
    return readClock(line, i, endMs) && (i == line.size() || line[i] == u' ' || line[i] == u'\t');
}

void finishCues(CueList& cues)
{
    if (!cues.isSortedByStart())
        cues.sortByStart();

    // From the back, the first start after each cue's own: the end of an
    // open cue, found in one pass however many cues share a start.
    qint64 nextStart = -1;
    for (std::size_t i = cues.size(); i-- > 0;) {
        const qint64 ownStart = cues.startMs(i);
        const qint64 end = cues.endMs(i);
        if (end == kOpenEnd || end <= ownStart) {
            const qint64 reading = ownStart + readingTimeMs(cues.text(i));
            cues.setTimes(i, ownStart, nextStart > ownStart ? std::min(nextStart, reading) : reading);
        }
        if (i == 0 || cues.startMs(i - 1) < ownStart)
            nextStart = ownStart;
    }

    cues.removeIf([&](std::size_t i) { return cues.text(i).isEmpty() || cues.endMs(i) <= 0; });
    for (std::size_t i = 0; i < cues.size(); ++i)
        cues.setTimes(i, std::max<qint64>(0, cues.startMs(i)), cues.endMs(i));
    cues.finish();
}

} // namespace kadrix::subtitles
