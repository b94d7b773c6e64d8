// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/player/state/filmstate.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <cmath>

class QWidget;

namespace kadrix {

class Coalescer;

// MPRIS counts time in microseconds.
inline qlonglong mprisMicroseconds(double seconds)
{
    return qlonglong(std::llround(seconds * 1e6));
}

// The desktop's media controls for the film in the player window: one MPRIS 2
// entry on the session bus ("org.mpris.MediaPlayer2.kadrix"), there while a
// film page is shown. The browser engine's own entry is switched off (see
// prepareBrowserEngine): it would stand beside this one, name the page's title
// rather than the film, and follow the news strip's sound as well.
class MprisService : public QObject {
    Q_OBJECT
public:
    // Raise shows window; what the desktop asks of the film is told by the
    // signals below, for the film's session to carry out.
    explicit MprisService(QWidget* window);
    ~MprisService() override;

    // Puts the entry on the bus, or takes it off.
    void setPublished(bool published);
    bool published() const { return !m_serviceName.isEmpty(); }
    // The bus name the entry has while published.
    QString serviceName() const { return m_serviceName; }

    // Another film: a new track id, and its title.
    void setFilm(const QString& title);
    // The same film under another title (a host's page that renames itself).
    void setTitle(const QString& title);
    void setState(const FilmState& state);
    void filmSeeked(double seconds);
    // The film was stopped (paused and back at its start): it reads as
    // Stopped, not Paused, until it plays again.
    void filmStopped();
    // Whether the catalogue holds a film after this one, and one before.
    void setNeighbours(bool next, bool previous);
    bool canGoNext() const { return m_canGoNext; }
    bool canGoPrevious() const { return m_canGoPrevious; }

    // For the adaptors.
    const FilmState& state() const { return m_state; }
    QVariantMap metadata() const;
    QWidget* window() const { return m_window; }
    QString trackId() const;
    QString playbackStatus(const FilmState& state) const;

signals:
    void playRequested();
    void pauseRequested();
    void playPauseRequested();
    void stopRequested();
    void seekByRequested(double seconds);
    void seekToRequested(double seconds);
    void volumeRequested(double volume);
    // Within kRateMin to kRateMax.
    void rateRequested(double rate);
    void fullScreenRequested(bool on);
    // Only while there is such a film.
    void nextRequested();
    void previousRequested();

protected:
    // Announces the window's full screen, however it came or went.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Properties of interface that changed, told the desktop together, with
    // their values as they are then (see Coalescer).
    void changed(const QString& interface, const QStringList& names);
    void announce();
    QVariant propertyValue(const QString& name) const;

    QWidget* m_window;
    QObject* m_root = nullptr; // the object the adaptors hang on
    QString m_serviceName;
    QString m_title;
    FilmState m_state;
    unsigned m_track = 1;
    bool m_stopped = false;
    bool m_canGoNext = false;
    bool m_canGoPrevious = false;
    bool m_fullScreen = false;
    Coalescer* m_announce;
    QMap<QString, QSet<QString>> m_changed;
    bool m_seeked = false;
    double m_seekedTo = 0;
};

} // namespace kadrix
