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

// "{1}{1}25" or "{0}{0}23.976": a first line whose text is a frame rate.
double frameRate(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 12)
        return 0;
    for (const QChar c : text) {
        if (!c.isDigit() && c != u'.' && c != u',')
            return 0;
    }
    bool ok = false;
    const double fps = text.toString().replace(u',', u'.').toDouble(&ok);
    return ok && fps >= 1 && fps <= 240 ? fps : 0;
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

std::vector<Cue> parseMicroDvd(QStringView text, double filmFps)
{
    double fps = filmFps >= 1 && filmFps <= 240 ? filmFps : kDefaultMicroDvdFps;
    std::vector<Cue> cues;
    LineReader lines(text);
    QStringView line;
    bool first = true;
    BracketedLine head;
    while (lines.next(line)) {
        if (!readBracketed(line, u'{', u'}', head))
            continue;
        if (std::exchange(first, false)) {
            if (const double fileFps = frameRate(head.text); fileFps > 0 && head.start <= 1) {
                fps = fileFps;
                continue;
            }
        }
        const auto ms = [fps](qint64 frame) { return qint64(std::llround(double(frame) * 1000.0 / fps)); };
        const qint64 start = ms(head.start);
        const qint64 end = head.end == kOpenEnd ? kOpenEnd : ms(head.end);
        cues.push_back(Cue{start, end > start ? end : kOpenEnd, cueText(head.text, Markup::Pipes)});
    }
    finishCues(cues);
    return cues;
}

} // namespace kadrix
