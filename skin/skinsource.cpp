// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/skinsource.h"

#include "kadrix/regularfile.h"
#include "skin/ziplib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace kadrix {

namespace {

// Reads the named files of one skin, from a folder or from a zip archive, behind the same
// interface. findSkin tries the folder before the archive and hands back a source; the caller then
// asks it for files by name, and each read checks the name first and holds the file to the size
// limit. Archive sources share the one libzip table behind zip(), so they may exist only after
// openSkinArchive has found the library loaded. Failures travel back as text in the Result, while
// a skin found in neither form is a null pointer.
const QString kOptionsFile = QStringLiteral("Options.dat");

// libzip, once openSkinArchive has seen it open.
const ZipLib& zip()
{
    return *zipLib();
}

// Refuses names that could step out of the skin or into a subfolder, such as "a/b", "a\b" or "..",
// and names with a NUL, where the C string given to libzip would end early. Only the whole names
// "." and ".." are special, so "a..b" passes.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)) &&
           name != u"." && name != u"..";
}

QString zipErrorText(int code)
{
    // The error object owns the text that error_strerror returns, so the text is copied into a
    // QString before error_fini frees it.
    zip_error_t error;
    zip().error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip().error_strerror(&error));
    zip().error_fini(&error);
    return text;
}

// A file of a skin folder, read whole; a FIFO or a device named in a skin is
// a damaged skin, never a wait or a read without end.
Result<QByteArray> readSkinFile(const QString& path)
{
    return readRegularFile(path, kMaxSkinFileSize).map_error([&](const FileError& error) {
        switch (error.code) {
        case EFBIG:
            return QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxSkinFileSize);
        case EISDIR:
        case EINVAL:
            return QStringLiteral("cannot read %1: not a regular file").arg(path);
        default:
            return QStringLiteral("cannot read %1: %2").arg(path, error.text());
        }
    });
}

// Holds just the path and opens nothing until readFile, so a file edited between two reads is seen
// in its new form.
class SkinFolder final : public SkinSource {
public:
    explicit SkinFolder(QString path) : m_path(std::move(path)) {}

    QString location() const override { return m_path; }

    Result<QByteArray> readFile(const QString& name) const override
    {
        if (!isPlainName(name))
            return failure(QStringLiteral("%1 is not a file name of the skin").arg(name));
        return readSkinFile(QDir(m_path).filePath(name));
    }

private:
    QString m_path;
};

// Takes over the open archive handle and gives it up in the destructor; copying is deleted so that
// two objects never discard the same handle.
class SkinArchive final : public SkinSource {
public:
    SkinArchive(QString path, zip_t* archive, QString prefix)
        : m_path(std::move(path)), m_zip(archive), m_prefix(std::move(prefix))
    {
    }
    // discard closes without writing anything back and, unlike close, has no failure to report,
    // which suits a destructor.
    ~SkinArchive() override { zip().discard(m_zip); }
    SkinArchive(const SkinArchive&) = delete;
    SkinArchive& operator=(const SkinArchive&) = delete;

    QString location() const override { return m_path; }

    Result<QByteArray> readFile(const QString& name) const override
    {
        if (!isPlainName(name))
            return failure(QStringLiteral("%1 is not a file name of the skin").arg(name));
        // The prefix is added after the name check, which would refuse its slash. With the prefix
        // "Dark/", "Options.dat" is looked up as "Dark/Options.dat".
        const QByteArray entry = (m_prefix + name).toUtf8();
        const zip_int64_t index = zip().name_locate(m_zip, entry.constData(), 0);
        if (index < 0)
            return failure(QStringLiteral("%1 holds no %2").arg(m_path, name));
        const auto fail = [&](const QString& why) {
            return failure(QStringLiteral("cannot read %1 from %2: %3").arg(name, m_path, why));
        };
        zip_stat_t st;
        zip().stat_init(&st);
        // The size field has a meaning only when its bit is set in st.valid.
        if (zip().stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE))
            return fail(QString::fromLocal8Bit(zip().strerror(m_zip)));
        // Tested before the buffer is allocated, so an entry that declares gigabytes costs no
        // memory and the casts to qsizetype below cannot overflow.
        if (st.size > static_cast<zip_uint64_t>(kMaxSkinFileSize))
            return fail(QStringLiteral("larger than %1 bytes").arg(kMaxSkinFileSize));

        zip_file_t* file = zip().fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            return fail(QString::fromLocal8Bit(zip().strerror(m_zip)));
        QByteArray bytes(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            // One fread may return fewer bytes than asked for, so the loop goes on from where the
            // last one stopped.
            const zip_int64_t n =
                zip().fread(file, bytes.data() + done, static_cast<zip_uint64_t>(bytes.size() - done));
            if (n < 0) {
                // The message belongs to the open entry and must be copied before fclose releases
                // it.
                const QString why = QString::fromLocal8Bit(zip().file_strerror(file));
                zip().fclose(file);
                return fail(why);
            }
            // The data ended early; done stays below the declared size and the length test after
            // the loop reports it.
            if (n == 0)
                break;
            done += static_cast<qsizetype>(n);
        }
        // Reading to the end is what makes libzip check the entry's CRC.
        char extra = 0;
        // Asks for one byte past the declared size: 0 confirms the end, 1 means the entry is
        // longer than declared, and a negative value is a read or CRC error. An empty entry skips
        // the loop but still gets this read.
        const zip_int64_t tail = done == bytes.size() ? zip().fread(file, &extra, 1) : 0;
        const QString tailWhy = tail < 0 ? QString::fromLocal8Bit(zip().file_strerror(file)) : QString();
        const int closed = zip().fclose(file);
        if (tail < 0)
            return fail(tailWhy);
        if (done != bytes.size() || tail > 0)
            return fail(QStringLiteral("the entry is not as long as the archive says"));
        if (closed != 0)
            return fail(zipErrorText(closed));
        return bytes;
    }

private:
    QString m_path;
    zip_t* m_zip;
    // Archives packed from the folder itself keep the files at the top;
    // packed from its parent they sit under "<name>/". Both are accepted.
    QString m_prefix;
};

} // namespace

SkinSource::~SkinSource() = default;

std::unique_ptr<SkinSource> openSkinFolder(const QString& folderPath)
{
    return std::make_unique<SkinFolder>(folderPath);
}

Result<std::unique_ptr<SkinSource>> openSkinArchive(const QString& archivePath)
{
    // Must stay ahead of the first zip() call, which dereferences the library without a check.
    if (const Result<ZipLib>& lib = zipLib(); !lib)
        return failure(QStringLiteral("cannot open %1: %2").arg(archivePath, lib.error()));
    int code = 0;
    // No ZIP_CHECKCONS: it refuses archives whose entries carry their sizes
    // after the data, as libarchive (and so "cmake -E tar") writes them.
    // Every entry is still checked against its CRC when it is read.
    zip_t* archive = zip().open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return failure(QStringLiteral("cannot open %1: %2").arg(archivePath, zipErrorText(code)));
    QString prefix;
    // The top level is tried first. For "Dark.v2.asz" the nested prefix is "Dark.v2/", taken from
    // the archive's own file name, so renaming a nested archive makes its files unfindable.
    if (zip().name_locate(archive, kOptionsFile.toUtf8().constData(), 0) < 0) {
        const QString nested = QFileInfo(archivePath).completeBaseName() + u'/';
        if (zip().name_locate(archive, (nested + kOptionsFile).toUtf8().constData(), 0) >= 0)
            prefix = nested;
    }
    // From here the source owns the handle. An archive with Options.dat in neither place still
    // opens, with an empty prefix, and the lack shows when the file is read.
    return std::unique_ptr<SkinSource>(std::make_unique<SkinArchive>(archivePath, archive, prefix));
}

Result<std::unique_ptr<SkinSource>> findSkin(const QString& directory, const QString& skinName)
{
    // A name that is not plain counts as not found, so skinName cannot lead outside the directory.
    if (!isPlainName(skinName))
        return nullptr;
    const QDir dir(directory);
    const QString folder = dir.filePath(skinName);
    // Testing for Options.dat and not just the folder keeps an empty folder of that name from
    // hiding the archive.
    if (QFileInfo(QDir(folder).filePath(kOptionsFile)).isFile())
        return openSkinFolder(folder);
    const QString archive = dir.filePath(skinName + QStringLiteral(".asz"));
    if (QFileInfo(archive).isFile())
        return openSkinArchive(archive);
    return nullptr;
}

} // namespace kadrix
