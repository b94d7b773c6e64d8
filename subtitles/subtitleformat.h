// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The subtitle formats Kadrix reads, one row of subtitleFormats() each. A
// new format is an enumerator, a row and a parser file (its probes and its
// parser, declared in parsers.h); nothing else names the formats one by one.

#include "subtitles/cuelist.h"

#include <QString>
#include <QStringView>

#include <array>
#include <span>

namespace kadrix {

enum class SubtitleFormat { SubRip, WebVtt, MicroDvd, Mpl2, TmPlayer, Ass };

struct SubtitleFormatRow {
    SubtitleFormat format;
    QStringView name;
    // The endings its files have in the catalogue's napisy/ folder, lower
    // case, the unused ones empty. Formats may share one (.txt): the content
    // decides, never the ending.
    std::array<QStringView, 4> extensions;
    // True when the whole text opens as this format's does; null for a
    // format without a header.
    bool (*isHeader)(QStringView text);
    // True when one line of the text is one of this format's cues; null for
    // a format told only by its header.
    bool (*isCueLine)(QStringView line);
    // filmFps is the film's own rate, or 0 when unknown.
    CueList (*parse)(QStringView text, double filmFps);
};

// In the order they are tried: every header first, then line by line, each
// line against each row in turn.
std::span<const SubtitleFormatRow> subtitleFormats();

// The format of a subtitle text, from its content alone: Polish .txt files
// come in any of several. A header decides; else the first line that is a
// cue of one of the formats. Null when there is none.
const SubtitleFormatRow* detectSubtitleFormat(QStringView text);

QString formatName(SubtitleFormat format);

} // namespace kadrix
