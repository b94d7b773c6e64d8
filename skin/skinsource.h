// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a skin's files are kept: a folder named after the skin, or the same
// files packed into one zip archive "<name>.asz". Everything that reads a
// skin goes through SkinSource, so both forms load the same way.

#include "kadrix/result.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kadrix {

class SkinSource {
public:
    virtual ~SkinSource();

    // The folder or archive, for messages.
    virtual QString location() const = 0;

    // The bytes of the skin's file `name` (a plain file name such as
    // "Options.dat"), or why it cannot be read.
    [[nodiscard]] virtual Result<QByteArray> readFile(const QString& name) const = 0;
};

// A single file of a skin is at most this large: a skin is a few kilobytes,
// and an archive must not make Kadrix unpack gigabytes.
inline constexpr qint64 kMaxSkinFileSize = 8 * 1024 * 1024;

std::unique_ptr<SkinSource> openSkinFolder(const QString& folderPath);
// Fails when the file is not a readable zip archive.
[[nodiscard]] Result<std::unique_ptr<SkinSource>> openSkinArchive(const QString& archivePath);

// The skin `skinName` in `directory`: the folder `skinName` when it holds
// Options.dat (the form one edits), else the archive `skinName`.asz; nullptr
// when neither is there. Fails when the archive is there but cannot be opened.
[[nodiscard]] Result<std::unique_ptr<SkinSource>> findSkin(const QString& directory, const QString& skinName);

} // namespace kadrix
