// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/player/page/mediabridge.h"
#include "ui/player/state/resume.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace kadrix {

class MprisService;
class ScreenSaverInhibitor;
class SubtitleSession;
class TWebBrowser_V1;

// What the player window adds to watching a film on any host's page: the
// desktop's media controls, the screen kept awake while the film plays, the
// place to go on from, the volume, mute and speed carried from film to film,
// its subtitles, and what Kadrix's keys on the page did, as notes. All of it
// for this session only, in memory.
class FilmSession : public QObject {
    Q_OBJECT
public:
    FilmSession(QWidget* window, TWebBrowser_V1* www);

    // The film the next page plays: its id (pages of one id share a place;
    // empty: the page's address stands for it) and its name as shown. A
    // page the host's page then leads to is no longer that film.
    void setFilm(const QString& id, const QString& title);
    // The window hides: the film is left where it is.
    void windowHidden();
    // A media key of the keyboard (play, stop, mute, volume, next...)
    // pressed while the window has the focus.
    void mediaKey(Qt::Key key);
    // The names of the catalogue's films after this one and before it;
    // empty where there is none.
    void setNeighbours(const QString& next, const QString& previous);

    const FilmState& state() const { return m_state; }
    MediaBridge* bridge() const { return m_bridge; }
    MprisService* mpris() const { return m_mpris; }
    SubtitleSession* subtitles() const { return m_subtitles; }

signals:
    // A note for the viewer, for the window to show over the film.
    void noteRequested(const QString& text);
    // The viewer asks for the catalogue's next film, or the one before (a
    // key, a media key, the desktop's media controls).
    void nextFilmRequested();
    void previousFilmRequested();

private:
    FilmStart documentStarted();
    void stateChanged(const FilmState& state);
    // The viewer set the film's sound or speed (a key, the desktop's media
    // controls): that, and never what a page sets itself, is carried to
    // the next film. action and value as MediaBridge's keyActed.
    void viewerChose(const QString& action, double value);
    // Remembers where the film on the page was left, and stops following it.
    void leaveFilm();
    QString title() const;

    QWidget* m_window;
    TWebBrowser_V1* m_www;
    MediaBridge* m_bridge;
    MprisService* m_mpris;
    ScreenSaverInhibitor* m_inhibitor;
    SubtitleSession* m_subtitles;
    ResumePlaces m_places;

    QString m_filmId;
    QString m_filmTitle;
    // Whether the page's reports are about the film Kadrix plays now, and
    // which one that is.
    bool m_following = false;
    QString m_followedKey;
    FilmState m_state;
    // Where a seek Kadrix passed on goes, until the page says it is done.
    std::optional<double> m_seekTarget;
    // The viewer's own choices, carried from film to film.
    double m_volume = 1;
    bool m_muted = false;
    double m_rate = 1;
    QString m_nextName;
};

} // namespace kadrix
