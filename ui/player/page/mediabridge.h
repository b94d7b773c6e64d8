// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/player/state/filmstate.h"

#include <QObject>

#include <functional>
#include <optional>

class QWebChannel;
class QWebEnginePage;

namespace kadrix {

class Coalescer;

// Kadrix's bridge into a film page: scripts of its own in an isolated world
// (the page's scripts cannot see them), talking to Kadrix over a web channel
// that exists in that world alone. It finds the page's film (film.js),
// reports the film's state and acts on it for Kadrix (bridge.js); each
// feature beside adds its own script.
class MediaBridge : public QObject {
    Q_OBJECT
public:
    explicit MediaBridge(QWebEnginePage* page);

    // Asked each time a new document of the page starts its bridge: the
    // film on the page before it has gone.
    void setStartProvider(std::function<FilmStart()> provider) { m_startProvider = std::move(provider); }

    void play() { send(QStringLiteral("play"), 0); }
    void pause() { send(QStringLiteral("pause"), 0); }
    void playPause() { send(QStringLiteral("playPause"), 0); }
    void stop() { send(QStringLiteral("stop"), 0); }
    void seekBy(double seconds)
    {
        ++m_seeksAsked;
        send(QStringLiteral("seekBy"), seconds);
    }
    void seekTo(double seconds)
    {
        ++m_seeksAsked;
        send(QStringLiteral("seekTo"), seconds);
    }
    // The volume and the speed go as their last value, a few times a second
    // at most: a desktop client may set them thousands of times a second.
    void setVolume(double volume);
    void setRate(double rate);
    void setMuted(bool muted) { send(QStringLiteral("muted"), muted ? 1 : 0); }

    // Another of Kadrix's objects on the same channel, seen by the scripts
    // that run after the bridge's (subtitles.js). Before the first page only.
    void addChannelObject(const QString& name, QObject* object);
    // One of the page room's scripts (":/kadrix/page/" + name), run in the
    // same world after the bridge's own and those added before it, in each
    // new document of the page. Before the first page only.
    void addPageScript(const QString& name);

signals:
    void stateChanged(const kadrix::FilmState& state);
    // The film jumped to another place (by the page, the user or Kadrix).
    // settled: the page had acted on every seek Kadrix asked of it by then;
    // when not, this seek crossed one of Kadrix's on the way, and ended an
    // earlier one (the film's place, say).
    void seeked(double seconds, bool settled);
    // One of Kadrix's keys acted on the film (see keys.js): action names
    // what it did, value how far ("volume", 0.4).
    void keyActed(const QString& action, double value);
    // The viewer's key for the mini player (T), typed on the page: the
    // window's business, not the film's.
    void miniPlayerRequested();
    // The viewer's key for full screen (F, a double-click) on a film whose
    // page or frame may not go full screen: the window's own, on or off.
    void fullScreenToggled();
    // To the page's script only.
    void command(const QString& action, double value);

private:
    friend class BridgeEndpoint;
    FilmStart start();
    // Sends a command after the volume or speed that wait, so that the page
    // acts on them in the order they were asked.
    void send(const QString& action, double value);
    void sendWaiting();

    QWebEnginePage* m_page;
    QWebChannel* m_channel = nullptr;
    // The page's scripts as one, in the order added.
    QString m_scripts;
    std::function<FilmStart()> m_startProvider;
    // Since the document's start: the page counts them as it acts on them.
    int m_seeksAsked = 0;
    Coalescer* m_settings;
    std::optional<double> m_volume;
    std::optional<double> m_rate;
};

} // namespace kadrix
