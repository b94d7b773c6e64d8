// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/subtitlesession.h"

#include "subtitles/languages.h"
#include "ui/player/page/cuejson.h"
#include "ui/player/page/mediabridge.h"
#include "ui/player/state/notes.h"

#include <QDir>
#include <QFileInfo>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kadrix {

namespace {

const QString kFilePrefix = QStringLiteral("file:");
const QString kPagePrefix = QStringLiteral("page:");
// A page's labels are the page's to choose: the note shows a line of them.
constexpr qsizetype kLongestLabel = 60;

QString fileTrackId(const QString& path)
{
    return kFilePrefix + path;
}

// A dropped file's language, when its name carries one Kadrix knows
// ("film.en.srt"); else it is just a file the viewer added.
SubtitleFile droppedFile(const QString& path)
{
    const QFileInfo info(path);
    SubtitleFile file;
    file.path = info.absoluteFilePath();
    file.fileName = info.fileName();
    const QString base = info.completeBaseName();
    const QString code = base.section(QLatin1Char('.'), -1).toLower();
    if (base.contains(QLatin1Char('.')) && code.size() >= 2 && code.size() <= 3 &&
        languageLabel(code) != code) {
        file.language = code;
        file.label = languageLabel(code);
    } else {
        file.label = QStringLiteral("dodane");
    }
    return file;
}

QString trackNote(const SubtitleTrack& track)
{
    return track.path.isEmpty() ? pageSubtitleNote(track.label) : subtitleNote(track.label, track.fileName);
}

} // namespace

// The one object subtitles.js sees of the session.
class SubtitlesEndpoint : public QObject {
    Q_OBJECT
public:
    explicit SubtitlesEndpoint(SubtitleSession* session) : QObject(session), m_session(session) {}

    Q_INVOKABLE QVariantMap started() { return m_session->documentStarted(); }
    Q_INVOKABLE void pageTracks(const QVariantList& tracks) { m_session->pageTracksChanged(tracks); }
    Q_INVOKABLE QJsonArray cues(const QString& trackId, double from, double to)
    {
        return m_session->cues(trackId, from, to);
    }
    // keysSent counts the keys the page has sent: its state says up to which
    // one Kadrix has had them.
    Q_INVOKABLE void key(const QString& action, int keysSent, const QVariant& value)
    {
        m_session->m_keysHad = std::max(m_session->m_keysHad, keysSent);
        m_session->key(action, value);
    }
    Q_INVOKABLE void frameRate(double fps) { m_session->filmFrameRate(fps); }

signals:
    // What the page shows now: the track, whether it shows, its delay and size.
    void changed(const QVariantMap& state);

private:
    SubtitleSession* m_session;
};

SubtitleSession::SubtitleSession(MediaBridge* bridge, std::function<SubtitleFilm()> film)
    : QObject(bridge), m_bridge(bridge), m_endpoint(new SubtitlesEndpoint(this)),
      m_filmProvider(std::move(film))
{
    m_bridge->addChannelObject(QStringLiteral("subtitles"), m_endpoint);
    // subtitles.js reaches the session by way of framesubtitles.js, which
    // serves a film in a frame of another origin too.
    m_bridge->addPageScript(QStringLiteral("framesubtitles.js"));
    m_bridge->addPageScript(QStringLiteral("subtitles.js"));
    m_reader.setMaxThreadCount(1);
}

SubtitleSession::~SubtitleSession()
{
    // A read begun runs out; its answer, posted to this object, goes with it.
    m_reader.clear();
    m_reader.waitForDone();
}

QVariantMap SubtitleSession::documentStarted()
{
    const SubtitleFilm film = m_filmProvider();
    if (film.key != m_film.key) {
        freeOnReader(std::exchange(m_cues, {}));
        // What is being read is the last film's.
        m_reading.clear();
    }
    m_film = film;
    m_keysHad = 0;
    m_pageTracks.clear();
    // The folder is read anew for each page: a file put there since shows
    // the next time the film plays.
    m_files =
        m_film.id.isEmpty() ? std::vector<SubtitleFile>{} : findSubtitleFiles(QDir::currentPath(), m_film.id);
    rebuildTracks();
    // Until a file shows or the viewer chooses, the page's own tracks are
    // left as the page set them.
    if (FilmMemory* memo = memory(); memo && !memo->chosen) {
        if (const std::optional<std::size_t> first = defaultSubtitleFile(m_files))
            memo->chosen = fileTrackId(m_files[*first].path);
    }
    if (const SubtitleTrack* track = findTrack(shownTrack())) {
        load(*track, [this, id = track->id, choice = memory()->choices](const SubtitleReadError* failed) {
            FilmMemory* memo = memory();
            if (!memo || memo->choices != choice || memo->chosen != id)
                return;
            if (failed) {
                emit note(subtitleReadNote(*failed));
                memo->chosen = QString();
            } else {
                memo->lastShown = id;
            }
        });
    }
    return pageState();
}

void SubtitleSession::pageTracksChanged(const QVariantList& tracks)
{
    const std::vector<SubtitleTrack> before = std::move(m_pageTracks);
    m_pageTracks.clear();
    for (const QVariant& item : tracks) {
        if (m_pageTracks.size() >= std::size_t(kMaxSubtitleFiles))
            break;
        const QVariantMap map = item.toMap();
        SubtitleTrack track;
        track.pageIndex = int(m_pageTracks.size());
        track.language = map.value(QStringLiteral("language")).toString().left(kLongestLabel);
        track.label = map.value(QStringLiteral("label")).toString().simplified().left(kLongestLabel);
        if (track.label.isEmpty()) {
            track.label = track.language.isEmpty() ? QStringLiteral("ścieżka %1").arg(track.pageIndex + 1)
                                                   : languageLabel(track.language);
        }
        track.id = kPagePrefix + QString::number(track.pageIndex) + QLatin1Char(':') + track.label +
                   QLatin1Char(':') + track.language;
        m_pageTracks.push_back(std::move(track));
    }
    // The page tells of every track added, Kadrix's own too.
    const auto sameId = [](const SubtitleTrack& a, const SubtitleTrack& b) { return a.id == b.id; };
    if (std::equal(before.begin(), before.end(), m_pageTracks.begin(), m_pageTracks.end(), sameId))
        return;
    rebuildTracks();
    push();
}

QJsonArray SubtitleSession::cues(const QString& trackId, double from, double to)
{
    const SubtitleTrack* track = findTrack(trackId);
    if (!track || track->path.isEmpty() || !std::isfinite(from) || !std::isfinite(to))
        return {};
    const auto file = m_cues.constFind(track->path);
    if (file == m_cues.constEnd())
        return {};
    // Hours either side of any film: no double the page sends overflows.
    constexpr double kFarMs = 1e12;
    const auto fromMs = qint64(std::clamp(from * 1000.0, -kFarMs, kFarMs));
    const auto toMs = qint64(std::clamp(to * 1000.0, -kFarMs, kFarMs));
    const CueList& cues = file->cues;
    std::vector<Cue> window;
    for (std::size_t i = cues.firstEndingAtOrAfter(fromMs);
         i < cues.size() && cues.startMs(i) <= toMs && qsizetype(window.size()) < kMostCuesAsked; ++i) {
        if (cues.endMs(i) >= fromMs)
            window.push_back(cues[i]);
    }
    return cuesToJson(window);
}

void SubtitleSession::addFile(const QString& path)
{
    const FilmMemory* memo = memory();
    if (!memo) {
        emit note(subtitlesWantAFilmNote());
        return;
    }
    // Read anew even when read before: the viewer may have put it right.
    const SubtitleFile file = droppedFile(path);
    read(file.path, true, [this, file, choice = memo->choices](const SubtitleReadError* failed) {
        // A key chose a track since the drop: the viewer's last word stands.
        FilmMemory* film = memory();
        if (!film || film->choices != choice)
            return;
        if (failed) {
            emit note(subtitleReadNote(*failed));
            return;
        }
        std::erase_if(film->dropped, [&](const SubtitleFile& f) { return f.path == file.path; });
        if (film->dropped.size() >= std::size_t(kMaxSubtitleFiles))
            film->dropped.erase(film->dropped.begin());
        film->dropped.push_back(file);
        rebuildTracks();
        film->chosen = fileTrackId(file.path);
        film->lastShown = *film->chosen;
        film->hidden = false;
        emit note(subtitleNote(file));
    });
}

QString SubtitleSession::shownTrack() const
{
    const auto it = m_films.constFind(m_film.key);
    if (m_film.key.isEmpty() || it == m_films.constEnd() || !it->chosen || it->hidden)
        return {};
    return *it->chosen;
}

QString SubtitleSession::secondTrack() const
{
    const auto it = m_films.constFind(m_film.key);
    if (m_film.key.isEmpty() || it == m_films.constEnd() || it->second == it->chosen.value_or(QString()))
        return {};
    return it->second;
}

void SubtitleSession::nextSecond(FilmMemory& film)
{
    // None, then each track but the first one chosen (shown or hidden by
    // V), in C's order; a file that holds no subtitles says so, and the
    // next one is taken.
    ++film.secondChoices;
    const QString first = film.chosen.value_or(QString());
    auto at = std::find_if(m_tracks.begin(), m_tracks.end(), [&](const SubtitleTrack& t) {
        return !film.second.isEmpty() && t.id == film.second;
    });
    for (auto next = at == m_tracks.end() ? m_tracks.begin() : at + 1; next != m_tracks.end(); ++next) {
        if (next->id == first)
            continue;
        film.second = next->id;
        const QString shownNote = next->path.isEmpty() ? secondPageSubtitleNote(next->label)
                                                       : secondSubtitleNote(next->label, next->fileName);
        load(*next, [this, shownNote, choice = film.secondChoices](const SubtitleReadError* failed) {
            FilmMemory* memo = memory();
            if (!memo || memo->secondChoices != choice)
                return;
            if (!failed) {
                emit note(shownNote);
                return;
            }
            emit note(subtitleReadNote(*failed));
            nextSecond(*memo);
        });
        return;
    }
    film.second.clear();
    emit note(secondSubtitlesOffNote());
}

int SubtitleSession::delayMs() const
{
    const auto it = m_films.constFind(m_film.key);
    return it == m_films.constEnd() ? 0 : it->delayMs;
}

void SubtitleSession::key(const QString& action, const QVariant& value)
{
    FilmMemory* film = memory();
    if (!film)
        return;
    if (action == u"toggle" || action == u"next") {
        if (m_tracks.empty()) {
            emit note(noSubtitlesNote());
            return;
        }
        const QString chosen = film->chosen.value_or(QString());
        const auto at = std::find_if(m_tracks.begin(), m_tracks.end(),
                                     [&](const SubtitleTrack& t) { return t.id == chosen; });
        ++film->choices;
        if (action == u"toggle" && at != m_tracks.end()) {
            film->hidden = !film->hidden;
            if (film->hidden) {
                emit note(subtitlesOffNote());
            } else {
                load(*at, [this, shownNote = trackNote(*at),
                           choice = film->choices](const SubtitleReadError* failed) {
                    FilmMemory* memo = memory();
                    if (!memo || memo->choices != choice)
                        return;
                    if (failed) {
                        emit note(subtitleReadNote(*failed));
                        memo->hidden = true;
                    } else {
                        emit note(shownNote);
                    }
                });
            }
        } else {
            // C goes on from the chosen track, "none" after the last; V with
            // nothing chosen shows again the track shown last, else the first.
            auto next = at == m_tracks.end() ? m_tracks.begin() : at + 1;
            if (action == u"toggle") {
                const auto last = std::find_if(m_tracks.begin(), m_tracks.end(), [&](const SubtitleTrack& t) {
                    return t.id == film->lastShown;
                });
                if (last != m_tracks.end())
                    next = last;
            }
            film->hidden = false;
            if (next == m_tracks.end()) {
                film->chosen = QString();
                emit note(subtitlesOffNote());
            } else {
                film->chosen = next->id;
                load(*next, [this, id = next->id, shownNote = trackNote(*next),
                             choice = film->choices](const SubtitleReadError* failed) {
                    FilmMemory* memo = memory();
                    if (!memo || memo->choices != choice)
                        return;
                    if (failed) {
                        emit note(subtitleReadNote(*failed));
                        return;
                    }
                    memo->lastShown = id;
                    emit note(shownNote);
                });
            }
        }
    } else if (action == u"earlier" || action == u"later") {
        const int step = action == u"later" ? kDelayStepMs : -kDelayStepMs;
        film->delayMs = std::clamp(film->delayMs + step, -kLargestDelayMs, kLargestDelayMs);
        emit note(subtitleDelayNote(film->delayMs));
    } else if (action == u"second") {
        nextSecond(*film);
    } else if (action == u"secondEarlier" || action == u"secondLater") {
        const int step = action == u"secondLater" ? kDelayStepMs : -kDelayStepMs;
        film->secondDelayMs = std::clamp(film->secondDelayMs + step, -kLargestDelayMs, kLargestDelayMs);
        emit note(secondSubtitleDelayNote(film->secondDelayMs));
    } else if (action == u"syncAhead" || action == u"syncBehind") {
        // The page knows its cues and the film's place; a figure it cannot
        // give (no such cue) or one out of bounds changes nothing.
        bool ok = false;
        const double seconds = value.isNull() ? 0 : value.toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || std::abs(seconds) * 1000 > kLargestDelayMs) {
            emit note(action == u"syncAhead" ? noCueAheadNote() : noCueBehindNote());
            return;
        }
        film->delayMs = int(std::lround(seconds * 1000));
        emit note(subtitleDelayNote(film->delayMs));
    } else if (action == u"stretch") {
        film->stretch = (film->stretch + 1) % int(std::size(kStretches) + 1);
        emit note(film->stretch == 0
                      ? noStretchNote()
                      : stretchNote(kStretches[film->stretch - 1].from, kStretches[film->stretch - 1].to));
    } else if (action == u"raise" || action == u"lower") {
        film->raise = std::clamp(film->raise + (action == u"raise" ? 1 : -1), 0, kHighestRaise);
        emit note(subtitleRaiseNote(film->raise * kRaiseStepPercent));
    } else if (action == u"larger" || action == u"smaller") {
        const int step = action == u"larger" ? kSizeStep : -kSizeStep;
        m_sizePercent = std::clamp(m_sizePercent + step, kSmallestSize, kLargestSize);
        emit note(subtitleSizeNote(m_sizePercent));
    } else {
        return;
    }
    push();
}

void SubtitleSession::rebuildTracks()
{
    m_tracks.clear();
    const auto addFiles = [this](const std::vector<SubtitleFile>& files) {
        for (const SubtitleFile& file : files) {
            const QString id = fileTrackId(file.path);
            if (findTrack(id))
                continue;
            m_tracks.push_back({id, file.label, file.language, file.path, file.fileName, -1});
        }
    };
    addFiles(m_files);
    if (const FilmMemory* film = memory())
        addFiles(film->dropped);
    m_tracks.insert(m_tracks.end(), m_pageTracks.begin(), m_pageTracks.end());
}

const SubtitleTrack* SubtitleSession::findTrack(const QString& id) const
{
    if (id.isEmpty())
        return nullptr;
    const auto it =
        std::find_if(m_tracks.begin(), m_tracks.end(), [&](const SubtitleTrack& t) { return t.id == id; });
    return it == m_tracks.end() ? nullptr : &*it;
}

void SubtitleSession::load(const SubtitleTrack& track, ReadDone done)
{
    if (track.path.isEmpty() || m_cues.contains(track.path)) {
        done(nullptr);
        return;
    }
    read(track.path, false, std::move(done));
}

void SubtitleSession::read(const QString& path, bool anew, ReadDone done)
{
    const double fps = memory() ? memory()->filmFps : 0;
    Reading& reading = m_reading[path];
    reading.done.push_back(std::move(done));
    if (reading.ticket != 0 && reading.fps == fps && !anew)
        return;
    reading.ticket = ++m_tickets;
    reading.fps = fps;
    m_reader.start([this, path, fps, ticket = reading.ticket] {
        auto read = std::make_shared<Result<Subtitles, SubtitleReadError>>(readSubtitleFile(path, fps));
        trimHeap();
        QMetaObject::invokeMethod(
            this, [this, path, ticket, read] { readDone(path, ticket, *read); }, Qt::QueuedConnection);
    });
}

void SubtitleSession::readDone(const QString& path, quint64 ticket,
                               Result<Subtitles, SubtitleReadError>& read)
{
    const auto it = m_reading.find(path);
    if (it == m_reading.end() || it->ticket != ticket)
        return;
    const Reading reading = std::move(*it);
    m_reading.erase(it);
    // Read before the film's rate was known: the rate's turn comes after.
    bool retimeToo = false;
    if (read) {
        retimeToo = read->timedByFilmRate && memory() && memory()->filmFps != reading.fps;
        keep(path, std::move(*read), reading.fps);
    }
    for (const ReadDone& done : reading.done)
        done(read ? nullptr : &read.error());
    push();
    if (retimeToo)
        retime({path});
}

void SubtitleSession::trimHeap()
{
    // A file's bytes and text, freed after its parse, are several times its
    // cues: they go back to the system rather than stay in the heap.
    malloc_trim(0);
}

void SubtitleSession::keep(const QString& path, Subtitles&& read, double fps)
{
    // Moved in, not copied: a copy of half a million cues holds the window.
    freeOnReader(
        std::exchange(m_cues[path], {std::move(read.cues), read.timedByFilmRate, fps, ++m_revisions}));
}

void SubtitleSession::filmFrameRate(double fps)
{
    FilmMemory* film = memory();
    if (!film || std::ranges::find(kFilmRates, fps) == std::end(kFilmRates) || film->filmFps == fps)
        return;
    film->filmFps = fps;
    QStringList paths;
    for (auto it = m_cues.cbegin(); it != m_cues.cend(); ++it) {
        if (it->timedByFilmRate && it->readAtFps != fps)
            paths.append(it.key());
    }
    retime(paths);
}

void SubtitleSession::retime(const QStringList& paths)
{
    // Read again rather than scaled: the file's frames are whole, so its
    // times come out exactly as at the film's rate from the start. A file
    // that changed since and reads no more keeps its cues. One note for
    // them all, once the last is in, if one of them shows.
    auto left = std::make_shared<qsizetype>(paths.size());
    auto shows = std::make_shared<bool>(false);
    for (const QString& path : paths) {
        read(path, false, [this, path, left, shows](const SubtitleReadError* failed) {
            const SubtitleTrack* first = findTrack(shownTrack());
            const SubtitleTrack* second = findTrack(secondTrack());
            *shows =
                *shows || (!failed && ((first && first->path == path) || (second && second->path == path)));
            if (--*left == 0 && *shows)
                emit note(filmRateNote(memory()->filmFps));
        });
    }
}

QVariantMap SubtitleSession::pageState() const
{
    const auto it = m_films.constFind(m_film.key);
    const bool known = !m_film.key.isEmpty() && it != m_films.constEnd();
    QVariantMap state{
        {QStringLiteral("visible"), known && !it->hidden},
        {QStringLiteral("delay"), known ? it->delayMs / 1000.0 : 0.0},
        {QStringLiteral("scale"), m_sizePercent / 100.0},
        // Whether Kadrix has a say over the page's own tracks: not
        // until it shows something or the viewer chose.
        {QStringLiteral("managed"), known && it->chosen.has_value()},
        // Whether the page still wants the film's frame rate.
        {QStringLiteral("wantsRate"), known && it->filmFps == 0},
        {QStringLiteral("keys"), m_keysHad},
        {QStringLiteral("delay2"), known ? it->secondDelayMs / 1000.0 : 0.0},
        {QStringLiteral("stretch"),
         known && it->stretch > 0 ? kStretches[it->stretch - 1].from / kStretches[it->stretch - 1].to : 1.0},
        {QStringLiteral("raise"), known ? it->raise * kRaiseStepPercent : 0}};
    const QString chosen = known ? it->chosen.value_or(QString()) : QString();
    state.insert(trackState(findTrack(chosen)));
    state.insert(QStringLiteral("second"), trackState(findTrack(secondTrack())));
    return state;
}

QVariantMap SubtitleSession::trackState(const SubtitleTrack* track) const
{
    if (!track || (!track->path.isEmpty() && !m_cues.contains(track->path)))
        return {{QStringLiteral("track"), QString()}, {QStringLiteral("page"), -1}};
    return {
        {QStringLiteral("track"), track->id},
        {QStringLiteral("page"), track->pageIndex},
        {QStringLiteral("label"), track->label},
        {QStringLiteral("language"), track->language},
        // Found, not copied: a file's cues may be half a million.
        {QStringLiteral("revision"), track->path.isEmpty() ? 0 : m_cues.constFind(track->path)->revision}};
}

void SubtitleSession::push()
{
    emit m_endpoint->changed(pageState());
}

SubtitleSession::FilmMemory* SubtitleSession::memory()
{
    if (m_film.key.isEmpty())
        return nullptr;
    return &m_films[m_film.key];
}

} // namespace kadrix

#include "subtitlesession.moc"
