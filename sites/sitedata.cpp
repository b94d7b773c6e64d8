// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/siteparts.h"

#include "kadrix/regularfile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <optional>
#include <system_error>

namespace kadrix::sites::parts {

namespace {

// A data file is a few kilobytes of text; the cap keeps a wrong --data
// folder from filling the memory.
constexpr qsizetype maxDataFileBytes = 16 * 1024 * 1024;

// A path as the errors name it.
QString shown(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

// The file's bytes; none, and no error, when it is not there.
Result<std::optional<QByteArray>> readDataFile(const std::filesystem::path& path)
{
    Result<QByteArray, FileError> bytes = readRegularFile(path, maxDataFileBytes);
    if (bytes) {
        return std::optional(std::move(*bytes));
    }
    // ENOTDIR arises when a folder on the way is really a file. Both codes count as "not
    // supplied", since the data files are optional; any other error, such as a refused read, is
    // reported.
    if (bytes.error().code == ENOENT || bytes.error().code == ENOTDIR) {
        return std::nullopt;
    }
    return failure(QStringLiteral("cannot read %1: %2").arg(shown(path), bytes.error().text()));
}

tl::unexpected<QString> fail(const std::filesystem::path& path, int line, const QString& why)
{
    return failure(QStringLiteral("%1:%2: %3").arg(shown(path), QString::number(line), why));
}

// Compares plain ASCII ranges, so the locale plays no part and the bytes of non-ASCII UTF-8
// letters are refused. A slash does not pass either, so a token names nothing outside the folder
// it is joined to. With allowDot, ".." would pass, so addVideo refuses a leading dot itself.
bool isToken(const std::string& s, bool allowDot)
{
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || (allowDot && c == '.');
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Tab-separated lines; blank lines and lines starting with "#" are notes for
// whoever edits the file. onRow fails with the fault of a row.
template <typename OnRow>
Result<void> readTable(const std::filesystem::path& path, qsizetype columns, qsizetype optional, OnRow onRow)
{
    const Result<std::optional<QByteArray>> bytes = readDataFile(path);
    if (!bytes) {
        return failure(bytes.error());
    }
    // A missing file is an empty table: success, with onRow not called.
    if (!*bytes) {
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(**bytes);
    if (decoder.hasError()) {
        return fail(path, 0, QStringLiteral("not valid UTF-8"));
    }
    // The split keeps empty pieces, so index i is still line i + 1 in an editor when blank lines
    // come before it.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Left in place, the CR of a CRLF file would stick to the last field, and "ramka\r" would
        // not equal "ramka".
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        // Trimming is for this test alone; the fields below keep their blanks. A "#" counts as a
        // note mark in the first column only.
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const QStringList fields = line.split(u'\t');
        const int lineNo = static_cast<int>(i + 1);
        // Empty fields count too. With 2 columns and 1 optional, 2 or 3 fields pass; with 4 and 0,
        // exactly 4 do.
        if (fields.size() < columns || fields.size() > columns + optional) {
            const QString expected = optional
                                         ? QStringLiteral("%1 to %2").arg(columns).arg(columns + optional)
                                         : QString::number(columns);
            return fail(path, lineNo,
                        QStringLiteral("expected %1 tab-separated fields, found %2")
                            .arg(expected)
                            .arg(fields.size()));
        }
        // Rows taken before the fault stay in the caller's data, so a caller must drop that data
        // on failure, as loadSiteData does.
        if (Result<void> row = onRow(fields); !row) {
            return fail(path, lineNo, row.error());
        }
    }
    return {};
}

// One row of films.tsv: slug, title, year, description.
Result<void> addFilm(SiteData& data, const QStringList& f)
{
    Film film;
    film.slug = f[0].toStdString();
    // isToken has let only ASCII through, so the size in bytes is also the number of characters.
    if (!isToken(film.slug, false) || film.slug.size() > maxSlugLength) {
        return failure(
            QStringLiteral("slug must be 1 to %1 characters of a-z, A-Z, 0-9, - and _").arg(maxSlugLength));
    }
    // A linear search keeps films a plain vector in the order of the file.
    for (const Film& other : data.films) {
        if (other.slug == film.slug) {
            return failure(QStringLiteral("slug %1 appears twice").arg(f[0]));
        }
    }
    film.title = f[1].trimmed();
    if (film.title.isEmpty()) {
        return failure(QStringLiteral("empty title"));
    }
    bool ok = false;
    // toInt clears ok for text that is no whole number, and the range is inclusive: 1888 and 9999
    // pass, 1887 does not.
    film.year = f[2].toInt(&ok);
    if (!ok || film.year < 1888 || film.year > 9999) {
        return failure(QStringLiteral("year is not a year: %1").arg(f[2]));
    }
    // Taken as it stands, neither trimmed nor checked; it may be empty.
    film.description = f[3];
    data.films.push_back(std::move(film));
    return {};
}

// One row of videos.tsv: video id, clip file name in streams/, and "ramka"
// for a framed one.
Result<void> addVideo(SiteData& data, const QStringList& f)
{
    const std::string id = f[0].toStdString();
    const std::string clip = f[1].toStdString();
    if (!isToken(id, false)) {
        return failure(QStringLiteral("video id must be letters, digits, - and _"));
    }
    // A .ts file is one segment of a playlist, not a film.
    if (!isToken(clip, true) || clip.starts_with(".") || !clipContentType(clip) || clip.ends_with(".ts")) {
        return failure(
            QStringLiteral("clip must be a plain file name ending in .webm, .mp4, .flv, .mp3 or .m3u8"));
    }
    // The size test must come first, because f[2] exists only in a row of three fields. A trailing
    // tab makes an empty third field, which is refused.
    if (f.size() > 2 && f[2] != QLatin1String("ramka")) {
        return failure(QStringLiteral("the third field, when there, must be ramka"));
    }
    std::error_code ec;
    // The overload with an error code gives false instead of throwing, so an unreadable folder is
    // reported like a missing clip.
    if (!std::filesystem::is_regular_file(data.dir / "streams" / clip, ec)) {
        return failure(QStringLiteral("no clip streams/%1").arg(f[1]));
    }
    // emplace leaves an existing entry alone and reports false in second. A third field can only
    // be "ramka" by now, so its presence alone sets framed.
    if (!data.videos.emplace(id, Video{clip, f.size() > 2}).second) {
        return failure(QStringLiteral("video id %1 appears twice").arg(f[0]));
    }
    return {};
}

} // namespace

Result<SiteData> loadSiteData(const std::filesystem::path& dir)
{
    SiteData data;
    // Must be set before videos.tsv is read: addVideo looks for each clip below it.
    data.dir = dir;
    const Result<std::optional<QByteArray>> news = readDataFile(dir / "news" / "novem.html");
    if (!news) {
        return failure(news.error());
    }
    if (*news) {
        data.newsPage = (*news)->toStdString();
    }
    const auto films =
        readTable(dir / "films" / "films.tsv", 4, 0, [&](const QStringList& f) { return addFilm(data, f); });
    if (!films) {
        return failure(films.error());
    }
    const auto videos = readTable(dir / "links" / "videos.tsv", 2, 1,
                                  [&](const QStringList& f) { return addVideo(data, f); });
    if (!videos) {
        return failure(videos.error());
    }
    return data;
}

} // namespace kadrix::sites::parts
