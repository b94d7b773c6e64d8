// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/subtitleformat.h"

#include "subtitles/bracketed.h"
#include "subtitles/lines.h"
#include "subtitles/timing.h"
#include "subtitles/tmplayerline.h"

namespace kadrix {

using namespace subtitles;

namespace {

// Files may open with a few lines of notes; a cue comes well before this.
constexpr int kLinesLooked = 100;

bool isWebVttHeader(QStringView text)
{
    if (text.startsWith(u'\xFEFF'))
        text = text.sliced(1);
    if (!text.startsWith(u"WEBVTT"))
        return false;
    return text.size() == 6 || text[6] == u' ' || text[6] == u'\t' || text[6] == u'\n' || text[6] == u'\r';
}

std::optional<SubtitleFormat> lineFormat(QStringView line)
{
    qint64 start = 0;
    qint64 end = 0;
    if (line.contains(u"-->") && readTimingLine(line, start, end))
        return SubtitleFormat::SubRip;
    BracketedLine head;
    if (readBracketed(line, u'{', u'}', head))
        return SubtitleFormat::MicroDvd;
    if (readBracketed(line, u'[', u']', head))
        return SubtitleFormat::Mpl2;
    QStringView text;
    if (readTmPlayerLine(line, start, text))
        return SubtitleFormat::TmPlayer;
    return std::nullopt;
}

} // namespace

std::optional<SubtitleFormat> detectSubtitleFormat(QStringView text)
{
    if (isWebVttHeader(text))
        return SubtitleFormat::WebVtt;
    LineReader lines(text);
    QStringView line;
    int looked = 0;
    while (looked < kLinesLooked && lines.next(line)) {
        if (isBlank(line))
            continue;
        ++looked;
        if (const auto format = lineFormat(line))
            return format;
    }
    return std::nullopt;
}

QString formatName(SubtitleFormat format)
{
    switch (format) {
    case SubtitleFormat::SubRip:
        return QStringLiteral("SubRip");
    case SubtitleFormat::WebVtt:
        return QStringLiteral("WebVTT");
    case SubtitleFormat::MicroDvd:
        return QStringLiteral("MicroDVD");
    case SubtitleFormat::Mpl2:
        return QStringLiteral("MPL2");
    case SubtitleFormat::TmPlayer:
        return QStringLiteral("TMPlayer");
    }
    return {};
}

} // namespace kadrix
