// SPDX-License-Identifier: GPL-3.0-or-later
// MicroDVD: "{start}{end}text", in frames of the film.
#include "subtitles/bracketed.h"
#include "subtitles/cuetext.h"
#include "subtitles/lines.h"
#include "subtitles/parsers.h"

#include <cmath>

namespace kadrix {

using namespace subtitles;

namespace {

// Whether a first line's text is meant as a frame rate, "{1}{1}25" or
// "{0}{0}23.976", whether or not it is one the parser takes: a number, or
// what a broken tool writes for one (NaN, inf, 1e308).
bool isRateLike(QStringView text)
{
    if (text.isEmpty() || text.size() > 24)
        return false;
    qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    const QStringView number = text.sliced(i);
    for (const QStringView word : {u"nan", u"inf", u"infinity"}) {
        if (number.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    bool digit = false;
    for (const QChar c : number) {
        if (c.isDigit())
            digit = true;
        else if (c != u'.' && c != u',' && c != u'e' && c != u'E' && c != u'-' && c != u'+')
            return false;
    }
    return digit;
}

// The rate a first line's text gives, or 0 when it is none a film is shot at.
double frameRate(QStringView text)
{
    bool ok = false;
    const double fps = text.toString().replace(u',', u'.').toDouble(&ok);
    return ok && std::isfinite(fps) && fps >= 1 && fps <= 240 ? fps : 0;
}

} // namespace

double microDvdFileRate(QStringView text)
{
    LineReader lines(text);
    QStringView line;
    BracketedLine head;
    while (lines.next(line)) {
        if (readBracketed(line, u'{', u'}', head))
            return head.start <= 1 ? frameRate(head.text) : 0;
    }
    return 0;
}

bool isMicroDvdLine(QStringView line)
{
    BracketedLine head;
    return readBracketed(line, u'{', u'}', head);
}

CueList parseMicroDvd(QStringView text, double filmFps)
{
    double fps = filmFps >= 1 && filmFps <= 240 ? filmFps : kDefaultMicroDvdFps;
    CueList cues;
    LineReader lines(text);
    QStringView line;
    bool first = true;
    BracketedLine head;
    while (lines.next(line)) {
        if (!readBracketed(line, u'{', u'}', head))
            continue;
        if (std::exchange(first, false) && head.start <= 1) {
            // A rate the parser refuses is dropped with its line: shown,
            // "{1}{1}0" would be a cue "0" over the film's first seconds.
            if (const QStringView rate = head.text.trimmed(); isRateLike(rate)) {
                if (const double fileFps = frameRate(rate); fileFps > 0)
                    fps = fileFps;
                continue;
            }
        }
        const auto ms = [fps](qint64 frame) { return qint64(std::llround(double(frame) * 1000.0 / fps)); };
        const qint64 start = ms(head.start);
        const qint64 end = head.end == kOpenEnd ? kOpenEnd : ms(head.end);
        addCue(cues, start, end > start ? end : kOpenEnd, head.text, Markup::Pipes);
    }
    finishCues(cues);
    return cues;
}

} // namespace kadrix
