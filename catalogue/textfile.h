// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// db.txt as text: reading the file, decoding its bytes, splitting its lines.

#include "kadrix/result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <vector>

namespace kadrix {

// A line is a range of the decoded text. Offsets fit in 32 bits because
// larger files are refused before decoding, and a decoded text never has
// more UTF-16 units than the file has bytes.
struct CatalogueLine {
    std::int32_t start = 0;
    std::int32_t length = 0;
    // Position of the first "=" within the line, -1 when there is none.
    std::int32_t equals = -1;
};

inline constexpr qsizetype kMaxCatalogueBytes = std::numeric_limits<std::int32_t>::max();

// The bytes of the regular file at path, read whole; or the "Cannot open
// file" text, with the file's absolute path and the system's reason, when it
// cannot be opened or read, is not a regular file, or holds more than
// kMaxCatalogueBytes.
[[nodiscard]] Result<QByteArray> readCatalogueFile(const QString& path);

// The text up to the first NUL: UTF-8, one byte order mark skipped, when it
// is valid UTF-8, else Windows-1250. Fails past kMaxCatalogueBytes.
[[nodiscard]] Result<QString> decodeCatalogue(const QByteArray& bytes);

// The lines of text, which end at CR, LF or CR LF; a line end at the very end
// adds no empty line.
std::vector<CatalogueLine> splitCatalogueLines(QStringView text);

} // namespace kadrix
