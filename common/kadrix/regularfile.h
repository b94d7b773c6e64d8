// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kadrix/result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kadrix {

// Why a file was not read: the errno value, which callers word in their own
// way, and the system's text for it.
struct FileError {
    int code = 0;
    QString text() const { return QString::fromLocal8Bit(std::strerror(code)); }
};

// Reads a regular file of at most maxBytes. Only a regular file is sure to
// end: a FIFO may never send its end and a device such as /dev/zero has none.
// The file is opened with O_NONBLOCK, so that opening a FIFO cannot wait for a
// writer, and looked at before anything is read. A folder gives EISDIR, any
// other file that is not regular EINVAL (what the system itself answers when
// a call is handed a file of a type it does not take), and a file over
// maxBytes, or one that grows past it while it is read, EFBIG.
inline Result<QByteArray, FileError> readRegularFile(const std::filesystem::path& path, qsizetype maxBytes)
{
    const auto failed = [](int code) { return failure(FileError{code}); };
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return failed(errno);
    if (S_ISDIR(info.st_mode))
        return failed(EISDIR);
    if (!S_ISREG(info.st_mode))
        return failed(EINVAL);
    if (info.st_size > maxBytes)
        return failed(EFBIG);
    if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return failed(errno);

    // The size is only a hint: the file may grow while it is read, and files
    // such as those under /proc report 0. One byte past the limit shows a
    // file that grew.
    QByteArray bytes;
    bytes.resize(info.st_size > 0 ? qsizetype(info.st_size) + 1
                                  : std::min<qsizetype>(64 * 1024, maxBytes + 1));
    qsizetype used = 0;
    for (;;) {
        if (used > maxBytes)
            return failed(EFBIG);
        if (used == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        const ssize_t got = ::read(fd, bytes.data() + used, std::size_t(bytes.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        if (got == 0)
            break;
        used += got;
    }
    bytes.truncate(used);
    return bytes;
}

inline Result<QByteArray, FileError> readRegularFile(const QString& path, qsizetype maxBytes)
{
    return readRegularFile(std::filesystem::path(QFile::encodeName(path).toStdString()), maxBytes);
}

} // namespace kadrix
