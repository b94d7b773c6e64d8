// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "subtitles/subtitlefiles.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <vector>

namespace kadrix {

class MediaBridge;
class SubtitlesEndpoint;

// The film a page plays, as far as its subtitles go: key tells films apart
// for the session (its catalogue id, else the page's address; empty: no
// film), id finds its files in napisy/.
struct SubtitleFilm {
    QString key;
    QString id;
};

// One track the viewer can pick: a file (from napisy/ or dropped) or one of
// the host page's own text tracks.
struct SubtitleTrack {
    QString id;
    QString label;
    QString language;
    // The file's, or empty for the page's own track.
    QString path;
    QString fileName;
    // The page's track: its place among the page's subtitle tracks.
    int pageIndex = -1;
};

// Subtitles for the film the player plays, shown as the page's <video>'s own
// cues by subtitles.js. Kadrix decides here what shows: the film's files
// beside the catalogue, files dropped onto the window and the page's own
// tracks, the chosen one, its delay and its size. For this session only, in
// memory: the choice and the delay for each film, the size for all.
class SubtitleSession : public QObject {
    Q_OBJECT
public:
    // Size steps, in percent of Kadrix's own default size.
    static constexpr int kSizeStep = 10;
    static constexpr int kSmallestSize = 50;
    static constexpr int kLargestSize = 300;
    // Z and X move the cues by this much.
    static constexpr int kDelayStepMs = 100;
    static constexpr int kLargestDelayMs = 3600 * 1000;
    // Up and down move the first subtitles by this share of the picture's
    // height, from the bottom up to kHighestRaise steps.
    static constexpr int kRaiseStepPercent = 5;
    static constexpr int kHighestRaise = 14;
    // The frame-rate corrections R goes through, after none: a file timed
    // for a copy at `from` frames a second, played on one at `to`.
    struct Stretch {
        double from;
        double to;
    };
    static constexpr Stretch kStretches[] = {{23.976, 25}, {25, 23.976}, {24, 25},
                                             {25, 24},     {23.976, 24}, {24, 23.976}};
    // More cues than anybody reads in a window of two minutes; a file that
    // holds more there shows its first ones.
    static constexpr qsizetype kMostCuesAsked = 2000;

    SubtitleSession(MediaBridge* bridge, std::function<SubtitleFilm()> film);
    // Waits for a file being read: its answer is dropped.
    ~SubtitleSession() override;

    // A file dropped onto the player: shown, once read, for the film that
    // plays and kept for it, unless it is no subtitles (a note says why;
    // nothing changes) or a key chose another track meanwhile.
    void addFile(const QString& path);

    // What the viewer can pick for the page shown now, in the order C goes.
    const std::vector<SubtitleTrack>& tracks() const { return m_tracks; }
    // The track shown (empty when none).
    QString shownTrack() const;
    // The second track, shown at the top (empty when none).
    QString secondTrack() const;
    int delayMs() const;
    int sizePercent() const { return m_sizePercent; }

    // The keys' effects, by the names keys.js sends. value is the page's
    // figure for the keys it works out itself: the delay, in seconds, that
    // starts a cue now ("syncAhead", "syncBehind"), or null when there is
    // no such cue.
    void key(const QString& action, const QVariant& value = {});

    // The film's frame rate as the page measured it, one of kFilmRates: the
    // film's files counted in frames without a rate of their own are read
    // at it from now on. Any other figure is ignored.
    void filmFrameRate(double fps);
    static constexpr double kFilmRates[] = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60};

signals:
    // A short line for the player's on-screen note.
    void note(const QString& text);

private:
    friend class SubtitlesEndpoint;

    struct FilmMemory {
        std::vector<SubtitleFile> dropped;
        // nullopt until Kadrix or the viewer chose; empty: none.
        std::optional<QString> chosen;
        // The track that showed last, for V to show again after C went to none.
        QString lastShown;
        bool hidden = false;
        int delayMs = 0;
        // The second track: its id, empty for none; its own delay.
        QString second;
        int secondDelayMs = 0;
        // 0: none, else 1 + an index of kStretches.
        int stretch = 0;
        int raise = 0;
        // As the page measured it; 0 until then.
        double filmFps = 0;
        // Counts the viewer's choices of the first track and of the second:
        // a file read for an older choice is not shown.
        int choices = 0;
        int secondChoices = 0;
    };

    struct LoadedCues {
        CueList cues;
        // The file counts in frames and leaves the rate to the film.
        bool timedByFilmRate = false;
        double readAtFps = 0;
        // Changes each time the file is read anew, so that the page asks again.
        int revision = 0;
    };

    // Called by the page's script as its document starts, and as the page's
    // own tracks come and go.
    QVariantMap documentStarted();
    void pageTracksChanged(const QVariantList& tracks);
    // The cues of a file's track that show between from and to (seconds of
    // the file's own time), at most kMostCuesAsked: the page asks for the
    // window about the film's place, never for the whole file.
    QJsonArray cues(const QString& trackId, double from, double to);

    void rebuildTracks();
    const SubtitleTrack* findTrack(const QString& id) const;
    // What comes of a file read: nullptr when its cues are in, else why not.
    using ReadDone = std::function<void(const SubtitleReadError* failed)>;
    // Calls done once the track's cues are in (at once for the page's own
    // track, or a file read before for the film) or its file failed.
    void load(const SubtitleTrack& track, ReadDone done);
    // Reads and parses path at the film's rate on the reader's thread: a
    // file of 10 MiB takes a tenth of a second, which the player window
    // must not wait out. Then, on the window's thread, keeps its cues and
    // calls done, unless another film came since, or a read of the path at
    // another rate or anew was asked for (it serves done then). anew: read
    // even if a read at this rate is on its way.
    void read(const QString& path, bool anew, ReadDone done);
    void readDone(const QString& path, quint64 ticket, Result<Subtitles, SubtitleReadError>& read);
    // Reads again the frame-timed files at the film's rate, with a note if
    // one shows.
    void retime(const QStringList& paths);
    void keep(const QString& path, Subtitles&& read, double fps);
    static void trimHeap();
    // Half a million cues take milliseconds to free too: the reader's
    // thread frees them, and gives the memory back.
    template <typename Cues> void freeOnReader(Cues&& old)
    {
        m_reader.start([old = std::move(old)]() mutable {
            old = {};
            trimHeap();
        });
    }
    void choose(const QString& id);
    void nextSecond(FilmMemory& film);
    QVariantMap trackState(const SubtitleTrack* track) const;
    QVariantMap pageState() const;
    void push();
    FilmMemory* memory();

    MediaBridge* m_bridge;
    SubtitlesEndpoint* m_endpoint;
    std::function<SubtitleFilm()> m_filmProvider;
    QHash<QString, FilmMemory> m_films;
    int m_sizePercent = 100;

    // The page shown now.
    SubtitleFilm m_film;
    // The page's keys had so far.
    int m_keysHad = 0;
    std::vector<SubtitleFile> m_files;
    std::vector<SubtitleTrack> m_pageTracks;
    std::vector<SubtitleTrack> m_tracks;
    // The cues of the film's files read so far, by path.
    QHash<QString, LoadedCues> m_cues;
    int m_revisions = 0;
    // The files being read for the film, by path: the latest read asked
    // for, and what waits for it.
    struct Reading {
        quint64 ticket = 0;
        double fps = 0;
        std::vector<ReadDone> done;
    };
    QHash<QString, Reading> m_reading;
    quint64 m_tickets = 0;
    // One thread, so that files are read, and their notes shown, in the
    // order asked.
    QThreadPool m_reader;
};

} // namespace kadrix
