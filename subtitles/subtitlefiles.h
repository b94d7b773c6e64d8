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
// the id and the ending in any case, for the endings of subtitleFormats()
// (srt, vtt, sub, txt…): the Polish ones first, then the others, each by
// name; at most kMaxSubtitleFiles. The id is compared with the names the
// folder lists, never made into a path, so no id reaches outside the folder.
std::vector<SubtitleFile> findSubtitleFiles(const QString& catalogueDir, const QString& videoId);

// The one to show first: the first Polish one, else the only one, else none.
std::optional<std::size_t> defaultSubtitleFile(const std::vector<SubtitleFile>& files);

// Why a file gave no subtitles; the player's note says it in words.
struct SubtitleReadError {
    enum class Kind {
        // A folder, a FIFO, a device: anything but a regular file.
        NotAFile,
        // Over kMaxSubtitleBytes.
        TooLarge,
        // detail is the system's reason.
        CannotOpen,
        // detail is why, where known (UTF-16 without its mark), else empty.
        NotSubtitles,
    };
    Kind kind;
    QString fileName;
    QString detail;
};

// The file's cues. Refuses a file over kMaxSubtitleBytes, anything that is
// not a regular file (a FIFO is never waited on), a file it cannot open and
// one that holds no subtitles.
[[nodiscard]] Result<Subtitles, SubtitleReadError> readSubtitleFile(const QString& path, double filmFps = 0);

} // namespace kadrix
