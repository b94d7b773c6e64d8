// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kadrix {

enum class SubtitleFormat { SubRip, WebVtt, MicroDvd, Mpl2, TmPlayer };

// The format of a subtitle text, from its content alone: Polish .txt files
// come in any of the last three. The WebVTT header decides; else the first
// line that is a cue of one of the formats.
std::optional<SubtitleFormat> detectSubtitleFormat(QStringView text);

QString formatName(SubtitleFormat format);

} // namespace kadrix
