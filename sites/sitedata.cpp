// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/siteparts.h"

#include <QStringDecoder>
#include <QStringList>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace kadrix::sites::parts {

namespace {

bool readFile(const std::filesystem::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return true;
}

[[noreturn]] void fail(const std::filesystem::path& path, int line, const std::string& why)
{
    throw std::runtime_error(path.string() + ":" + std::to_string(line) + ": " + why);
}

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
// whoever edits the file.
template <typename OnRow> void readTable(const std::filesystem::path& path, qsizetype columns, OnRow onRow)
{
    std::string bytes;
    if (!readFile(path, bytes)) {
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(QByteArray::fromStdString(bytes));
    if (decoder.hasError()) {
        fail(path, 0, "not valid UTF-8");
    }
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const QStringList fields = line.split(u'\t');
        const int lineNo = static_cast<int>(i + 1);
        if (fields.size() != columns) {
            fail(path, lineNo,
                 "expected " + std::to_string(columns) + " tab-separated fields, found " +
                     std::to_string(fields.size()));
        }
        onRow(fields, lineNo);
    }
}

} // namespace

SiteData loadSiteData(const std::filesystem::path& dir)
{
    SiteData data;
    data.dir = dir;
    readFile(dir / "news" / "novem.html", data.newsPage);

    const auto filmsPath = dir / "films" / "films.tsv";
    readTable(filmsPath, 4, [&](const QStringList& f, int line) {
        Film film;
        film.slug = f[0].toStdString();
        if (!isToken(film.slug, false) || film.slug.size() > maxSlugLength) {
            fail(filmsPath, line,
                 "slug must be 1 to " + std::to_string(maxSlugLength) +
                     " characters of a-z, A-Z, 0-9, - and _");
        }
        for (const Film& other : data.films) {
            if (other.slug == film.slug) {
                fail(filmsPath, line, "slug " + film.slug + " appears twice");
            }
        }
        film.title = f[1].trimmed();
        if (film.title.isEmpty()) {
            fail(filmsPath, line, "empty title");
        }
        bool ok = false;
        film.year = f[2].toInt(&ok);
        if (!ok || film.year < 1888 || film.year > 9999) {
            fail(filmsPath, line, "year is not a year: " + f[2].toStdString());
        }
        film.description = f[3];
        data.films.push_back(std::move(film));
    });

    const auto videosPath = dir / "links" / "videos.tsv";
    readTable(videosPath, 2, [&](const QStringList& f, int line) {
        const std::string id = f[0].toStdString();
        const std::string clip = f[1].toStdString();
        if (!isToken(id, false)) {
            fail(videosPath, line, "video id must be letters, digits, - and _");
        }
        // A .ts file is one segment of a playlist, not a film.
        if (!isToken(clip, true) || clip.starts_with(".") || !clipContentType(clip) ||
            clip.ends_with(".ts")) {
            fail(videosPath, line,
                 "clip must be a plain file name ending in .webm, .mp4, .flv, .mp3 or .m3u8");
        }
        if (!std::filesystem::is_regular_file(dir / "streams" / clip)) {
            fail(videosPath, line, "no clip streams/" + clip);
        }
        if (!data.videos.emplace(id, clip).second) {
            fail(videosPath, line, "video id " + id + " appears twice");
        }
    });
    return data;
}

} // namespace kadrix::sites::parts
