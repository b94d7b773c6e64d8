// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/subtitleformat.h"

#include "subtitles/lines.h"
#include "subtitles/parsers.h"

namespace kadrix {

using namespace subtitles;

namespace {

// Files may open with a few lines of notes; a cue comes well before this.
constexpr int kLinesLooked = 100;

// For the parsers that have no use for the film's frame rate.
template <CueList (*Parse)(QStringView)> CueList noFps(QStringView text, double /*filmFps*/)
{
    return Parse(text);
}

using enum SubtitleFormat;

// One row a format, in the order they are tried.
// clang-format off
constexpr SubtitleFormatRow kFormats[] = {
    // format  name                    extensions                 header          cue line        parser
    {SubRip,   u"SubRip",              {u"srt"},                  nullptr,        isSubRipLine,   noFps<parseSubRip>},
    {WebVtt,   u"WebVTT",              {u"vtt", u"webvtt"},       isWebVttHeader, nullptr,        noFps<parseWebVtt>},
    {MicroDvd, u"MicroDVD",            {u"sub", u"txt"},          nullptr,        isMicroDvdLine, parseMicroDvd},
    {Mpl2,     u"MPL2",                {u"mpl", u"mpl2", u"txt"}, nullptr,        isMpl2Line,     noFps<parseMpl2>},
    {TmPlayer, u"TMPlayer",            {u"tmp", u"txt"},          nullptr,        isTmPlayerLine, noFps<parseTmPlayer>},
    {Ass,      u"Advanced SubStation", {u"ass", u"ssa"},          nullptr,        isAssLine,      noFps<parseAss>},
};
// clang-format on

} // namespace

std::span<const SubtitleFormatRow> subtitleFormats()
{
    return kFormats;
}

const SubtitleFormatRow* detectSubtitleFormat(QStringView text)
{
    for (const SubtitleFormatRow& row : kFormats) {
        if (row.isHeader && row.isHeader(text))
            return &row;
    }
    LineReader lines(text);
    QStringView line;
    int looked = 0;
    while (looked < kLinesLooked && lines.next(line)) {
        if (isBlank(line))
            continue;
        ++looked;
        for (const SubtitleFormatRow& row : kFormats) {
            if (row.isCueLine && row.isCueLine(line))
                return &row;
        }
    }
    return nullptr;
}

QString formatName(SubtitleFormat format)
{
    for (const SubtitleFormatRow& row : kFormats) {
        if (row.format == format)
            return row.name.toString();
    }
    return {};
}

} // namespace kadrix
