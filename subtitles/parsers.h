// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One parser a format, and the probes that recognise it (see
// SubtitleFormatRow). Each parser skips the lines it cannot read and keeps
// the rest; the cues come back in order of their start, none before 0, none
// empty, each ending after it starts (see finishCues).

#include "subtitles/cuelist.h"

#include <QStringView>

namespace kadrix {

// The frame rate MicroDVD frames are counted in when neither the file nor
// the film says.
inline constexpr double kDefaultMicroDvdFps = 23.976;

CueList parseSubRip(QStringView text);
CueList parseWebVtt(QStringView text);
// filmFps is the film's own rate, or 0 when unknown; a "{1}{1}25" first line
// overrides it.
CueList parseMicroDvd(QStringView text, double filmFps = 0);
// The rate a MicroDVD text's first line gives ("{1}{1}25"), or 0 when it
// gives none and the film's rate decides.
double microDvdFileRate(QStringView text);
CueList parseMpl2(QStringView text);
CueList parseTmPlayer(QStringView text);
CueList parseAss(QStringView text);

// "WEBVTT" at the start, after a byte order mark if any, alone on its line
// or followed by a blank.
bool isWebVttHeader(QStringView text);
bool isSubRipLine(QStringView line);
bool isMicroDvdLine(QStringView line);
bool isMpl2Line(QStringView line);
bool isTmPlayerLine(QStringView line);
// A section head of an Advanced SubStation file: "[Script Info]", "[Events]"
// or a styles' one.
bool isAssLine(QStringView line);

} // namespace kadrix
