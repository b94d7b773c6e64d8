// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QVariantMap>

#include <functional>

class QWebChannel;
class QWebEnginePage;

namespace kadrix {

// How the film of a page stands, as its page's <video> says.
struct FilmState {
    bool video = false; // the page holds a <video> at all
    bool paused = true;
    bool ended = false;
    bool error = false;
    bool seekable = false;
    bool muted = false;
    double position = 0; // seconds
    double duration = 0; // seconds; 0 when not known (or a live stream)
    double volume = 1;   // 0 to 1

    bool playing() const { return video && !paused && !ended && !error; }
    // The volume as heard.
    double heardVolume() const { return muted ? 0 : volume; }
    // The state from what the page's script sent, every value checked.
    static FilmState fromScript(const QVariantMap& map);
    bool operator==(const FilmState&) const = default;
};

// What a film page starts with: its place, the volume and the mute carried
// over from the last film.
struct FilmStart {
    double place = 0;
    double volume = 1;
    bool muted = false;
};

// Kadrix's bridge into a film page: a script of its own in an isolated world
// (the page's scripts cannot see it), talking to Kadrix over a web channel
// that exists in that world alone. It reports the film's state and acts on
// the page's <video> for Kadrix.
class MediaBridge : public QObject {
    Q_OBJECT
public:
    explicit MediaBridge(QWebEnginePage* page);

    // Asked each time a new document of the page starts its bridge: the
    // film on the page before it has gone.
    void setStartProvider(std::function<FilmStart()> provider) { m_startProvider = std::move(provider); }

    void play() { emit command(QStringLiteral("play"), 0); }
    void pause() { emit command(QStringLiteral("pause"), 0); }
    void playPause() { emit command(QStringLiteral("playPause"), 0); }
    void stop() { emit command(QStringLiteral("stop"), 0); }
    void seekBy(double seconds) { emit command(QStringLiteral("seekBy"), seconds); }
    void seekTo(double seconds) { emit command(QStringLiteral("seekTo"), seconds); }
    void setVolume(double volume) { emit command(QStringLiteral("volume"), volume); }

signals:
    void stateChanged(const kadrix::FilmState& state);
    // The film jumped to another place (by the page, the user or Kadrix).
    void seeked(double seconds);
    // To the page's script only.
    void command(const QString& action, double value);

private:
    friend class BridgeEndpoint;
    FilmStart start();

    QWebChannel* m_channel = nullptr;
    std::function<FilmStart()> m_startProvider;
};

} // namespace kadrix
