// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/subtitlefiles.h"

#include "kadrix/regularfile.h"
#include "subtitles/charset.h"
#include "subtitles/languages.h"
#include "subtitles/subtitleformat.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <set>
#include <utility>

namespace kadrix {

namespace {

bool isSubtitleExtension(QStringView ext)
{
    for (const SubtitleFormatRow& format : subtitleFormats()) {
        for (const QStringView known : format.extensions) {
            if (!known.isEmpty() && ext.compare(known, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

bool isPolish(const QString& language)
{
    return language.isEmpty() || language == u"pl" || language == u"pol" || language.startsWith(u"pl-");
}

// The middle of "<id>.<middle>.<ext>", or of "<id>.<ext>" (empty), when name
// is one of the id's subtitle files. Downloads come named in any case, so
// the id is matched without regard to it, as the ending is.
std::optional<QString> languageOf(const QString& name, const QString& videoId)
{
    if (name.size() <= videoId.size() + 1 || !name.startsWith(videoId, Qt::CaseInsensitive) ||
        name[videoId.size()] != u'.')
        return std::nullopt;
    const QStringView rest = QStringView(name).sliced(videoId.size() + 1);
    const qsizetype lastDot = rest.lastIndexOf(u'.');
    if (!isSubtitleExtension(rest.sliced(lastDot + 1)))
        return std::nullopt;
    if (lastDot < 0)
        return QString();
    const QStringView middle = rest.first(lastDot);
    if (middle.isEmpty() || middle.contains(u'.'))
        return std::nullopt;
    return middle.toString().toLower();
}

} // namespace

std::vector<SubtitleFile> findSubtitleFiles(const QString& catalogueDir, const QString& videoId)
{
    std::vector<SubtitleFile> files;
    if (videoId.isEmpty())
        return files;
    const QString folder = QDir(catalogueDir).filePath(QStringLiteral("napisy"));
    // The catalogue is a Polish viewer's: the Polish files come first, then
    // the others, each by name. The first in that order, however many the
    // folder holds: a set kept at the cap, its last dropped as an earlier
    // one comes.
    std::set<std::pair<bool, QString>> names;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden);
    while (entries.hasNext()) {
        QString name = entries.nextFileInfo().fileName();
        const std::optional<QString> language = languageOf(name, videoId);
        if (!language)
            continue;
        names.emplace(!isPolish(*language), std::move(name));
        if (names.size() > std::size_t(kMaxSubtitleFiles))
            names.erase(std::prev(names.end()));
    }
    for (const auto& [notPolish, name] : names) {
        SubtitleFile file;
        file.path = QDir(folder).filePath(name);
        file.fileName = name;
        file.language = *languageOf(name, videoId);
        file.label = languageLabel(file.language);
        files.push_back(std::move(file));
    }
    return files;
}

std::optional<std::size_t> defaultSubtitleFile(const std::vector<SubtitleFile>& files)
{
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (isPolish(files[i].language))
            return i;
    }
    if (files.size() == 1)
        return 0;
    return std::nullopt;
}

Result<Subtitles, SubtitleReadError> readSubtitleFile(const QString& path, double filmFps)
{
    using Kind = SubtitleReadError::Kind;
    const QString name = QFileInfo(path).fileName();
    Result<QByteArray, FileError> bytes = readRegularFile(path, kMaxSubtitleBytes);
    if (!bytes) {
        switch (bytes.error().code) {
        case EFBIG:
            return failure(SubtitleReadError{Kind::TooLarge, name, {}});
        case EISDIR:
        case EINVAL:
            return failure(SubtitleReadError{Kind::NotAFile, name, {}});
        default:
            return failure(SubtitleReadError{Kind::CannotOpen, name, bytes.error().text()});
        }
    }
    Result<Subtitles> parsed = parseSubtitleBytes(*bytes, filmFps);
    if (!parsed) {
        QString why = parsed.error() != notSubtitlesText() ? parsed.error() : QString();
        if (why.isEmpty() && looksLikeUtf16WithoutMark(*bytes))
            why = QStringLiteral("UTF-16 bez znacznika BOM");
        return failure(SubtitleReadError{Kind::NotSubtitles, name, why});
    }
    return std::move(*parsed);
}

} // namespace kadrix
