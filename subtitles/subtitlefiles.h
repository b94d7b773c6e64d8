// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The subtitle files a film has in the catalogue's napisy/ folder, and
// reading one of them (or a file dropped onto the player).

#include "kadrix/result.h"
#include "subtitles/subtitles.h"

#include <QString>

#include <optional>
#include <vector>

namespace kadrix {

struct SubtitleFile {
    QString path;
    QString fileName;
    // "en" from k1a2b3.en.srt, lower case; empty for k1a2b3.srt.
    QString language;
    // "polskie", "angielskie"…, else the code as it stands. A file without a
    // code is taken as Polish: the catalogue is a Polish viewer's.
    QString label;
};

inline constexpr qsizetype kMaxSubtitleBytes = 10 * 1024 * 1024;
inline constexpr int kMaxSubtitleFiles = 50;

// napisy/<id>.<ext> and napisy/<id>.<language>.<ext> under catalogueDir,
// for the endings of subtitleFormats() (srt, vtt, sub, txt…), by name, at
// most kMaxSubtitleFiles. The id is compared with the names the folder
// lists, never made into a path, so no id reaches outside the folder.
std::vector<SubtitleFile> findSubtitleFiles(const QString& catalogueDir, const QString& videoId);

// The one to show first: the first Polish one, else the only one, else none.
std::optional<std::size_t> defaultSubtitleFile(const std::vector<SubtitleFile>& files);

// "Napisy: polskie (k1a2b3.srt)"
QString subtitleNote(const SubtitleFile& file);

// The file's cues. Refuses, with a Polish text for the player's note, a file
// over kMaxSubtitleBytes, anything that is not a regular file (a FIFO is
// never waited on), a file it cannot open and one that holds no subtitles.
[[nodiscard]] Result<Subtitles> readSubtitleFile(const QString& path, double filmFps = 0);

} // namespace kadrix
