// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/filmsession.h"

#include "ui/browser/browserpage.h"
#include "ui/browser/browserview.h"
#include "ui/player/desktop/mprisservice.h"
#include "ui/player/desktop/screensaver.h"
#include "ui/player/state/notes.h"
#include "ui/player/subtitlesession.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kadrix {

FilmSession::FilmSession(QWidget* window, TWebBrowser_V1* www)
    : QObject(window), m_window(window), m_www(www), m_bridge(new MediaBridge(www->page())),
      m_mpris(new MprisService(window)), m_inhibitor(new ScreenSaverInhibitor(this)),
      m_subtitles(new SubtitleSession(m_bridge, [this] {
          return m_following ? SubtitleFilm{m_followedKey, m_filmId} : SubtitleFilm{};
      }))
{
    m_bridge->setStartProvider([this] { return documentStarted(); });
    // Kadrix's keys on the page: keyActed, below, tells what they did.
    m_bridge->addPageScript(QStringLiteral("keys.js"));
    connect(m_bridge, &MediaBridge::stateChanged, this, &FilmSession::stateChanged);
    connect(m_bridge, &MediaBridge::seeked, m_mpris, &MprisService::filmSeeked);
    connect(m_bridge, &MediaBridge::seeked, this, [this](double seconds, bool settled) {
        if (!m_following || !settled)
            return;
        m_seekTarget.reset();
        // The report of the new place follows; the film may be left before it comes.
        m_state.position = seconds;
    });
    connect(m_mpris, &MprisService::playRequested, m_bridge, &MediaBridge::play);
    connect(m_mpris, &MprisService::pauseRequested, m_bridge, &MediaBridge::pause);
    connect(m_mpris, &MprisService::playPauseRequested, m_bridge, &MediaBridge::playPause);
    connect(m_mpris, &MprisService::stopRequested, m_bridge, &MediaBridge::stop);
    connect(m_mpris, &MprisService::seekByRequested, this, [this](double seconds) {
        const double end = m_state.duration > 0 ? m_state.duration : std::numeric_limits<double>::infinity();
        m_seekTarget = std::clamp(m_seekTarget.value_or(m_state.position) + seconds, 0.0, end);
        m_bridge->seekBy(seconds);
    });
    connect(m_mpris, &MprisService::seekToRequested, this, [this](double seconds) {
        m_seekTarget = seconds;
        m_bridge->seekTo(seconds);
    });
    connect(m_mpris, &MprisService::volumeRequested, this, [this](double volume) {
        viewerChose(QStringLiteral("volume"), volume);
        m_bridge->setVolume(volume);
    });
    connect(m_mpris, &MprisService::rateRequested, this, [this](double rate) {
        viewerChose(QStringLiteral("rate"), rate);
        m_bridge->setRate(rate);
        emit noteRequested(rateNote(rate));
    });
    // Queued: the desktop has its answer at once, not after the next film's
    // downloads.
    connect(m_mpris, &MprisService::nextRequested, this, &FilmSession::nextFilmRequested,
            Qt::QueuedConnection);
    connect(m_mpris, &MprisService::previousRequested, this, &FilmSession::previousFilmRequested,
            Qt::QueuedConnection);
    connect(m_bridge, &MediaBridge::keyActed, this, [this](const QString& action, double value) {
        if (action == QLatin1String("next")) {
            emit nextFilmRequested();
            return;
        }
        if (action == QLatin1String("previous")) {
            emit previousFilmRequested();
            return;
        }
        viewerChose(action, value);
        const QString note = keyNote(action, value);
        if (!note.isEmpty())
            emit noteRequested(note);
    });
    // A page of the host's that names itself anew is still the same film.
    connect(www, &QWebEngineView::titleChanged, this, [this] {
        if (m_following)
            m_mpris->setTitle(title());
    });
    // A link the viewer follows on the host's page leads to some other
    // video: it goes by its own address and title, not as the film Kadrix
    // chose. Where the page goes by itself, it still plays that film: a
    // page may not name itself to the desktop in the film's place.
    if (auto* page = qobject_cast<BrowserPage*>(www->page())) {
        connect(page, &BrowserPage::pageNavigationAccepted, this, [this](bool byViewer) {
            if (!byViewer)
                return;
            leaveFilm();
            m_filmId.clear();
            m_filmTitle.clear();
        });
    }
}

void FilmSession::setFilm(const QString& id, const QString& title)
{
    leaveFilm();
    m_filmId = id;
    m_filmTitle = title;
}

void FilmSession::setNeighbours(const QString& next, const QString& previous)
{
    m_nextName = next;
    m_mpris->setNeighbours(!next.isEmpty(), !previous.isEmpty());
}

void FilmSession::windowHidden()
{
    leaveFilm();
    m_mpris->setPublished(false);
}

void FilmSession::mediaKey(Qt::Key key)
{
    if (!m_following || !m_state.video)
        return;
    const auto volumeBy = [this](double step) {
        const double volume =
            std::clamp(std::round((m_state.volume + step) / kVolumeStep) * kVolumeStep, 0.0, 1.0);
        viewerChose(QStringLiteral("volume"), volume);
        m_bridge->setVolume(volume);
        emit noteRequested(keyNote(QStringLiteral("volume"), volume));
    };
    switch (key) {
    case Qt::Key_MediaPause:
        m_bridge->pause();
        emit noteRequested(keyNote(QStringLiteral("pause"), 0));
        break;
    // Most keyboards' one play key sends Play (XF86AudioPlay): like every
    // desktop's player, it toggles.
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
        m_bridge->playPause();
        emit noteRequested(keyNote(m_state.playing() ? QStringLiteral("pause") : QStringLiteral("play"), 0));
        break;
    case Qt::Key_MediaStop:
        m_mpris->filmStopped();
        m_bridge->stop();
        emit noteRequested(stoppedNote());
        break;
    case Qt::Key_VolumeMute:
        viewerChose(QStringLiteral("muted"), m_state.muted ? 0 : 1);
        m_bridge->setMuted(!m_state.muted);
        emit noteRequested(keyNote(QStringLiteral("muted"), m_state.muted ? 0 : 1));
        break;
    case Qt::Key_VolumeUp:
        volumeBy(kVolumeStep);
        break;
    case Qt::Key_VolumeDown:
        volumeBy(-kVolumeStep);
        break;
    case Qt::Key_MediaNext:
        emit nextFilmRequested();
        break;
    case Qt::Key_MediaPrevious:
        emit previousFilmRequested();
        break;
    default:
        break;
    }
}

FilmStart FilmSession::documentStarted()
{
    // The page left behind by a hide is no film.
    if (!m_window->isVisible())
        return {0, m_volume, m_muted, m_rate};
    // A new document on a shown window: whatever played before it is gone
    // (a link followed, a render process that died and came back).
    leaveFilm();
    m_following = true;
    m_followedKey = m_filmId.isEmpty() ? m_www->url().toString() : m_filmId;
    m_mpris->setFilm(title());
    return {m_places.place(m_followedKey), m_volume, m_muted, m_rate};
}

void FilmSession::stateChanged(const FilmState& state)
{
    if (!m_following)
        return;
    // Nothing plays by itself while the viewer may be away: the end only
    // says what comes next.
    if (state.video && state.ended && !m_state.ended && !m_nextName.isEmpty())
        emit noteRequested(filmEndedNote(m_nextName));
    m_state = state;
    m_mpris->setState(state);
    m_mpris->setPublished(state.video);
    const QString window = QGuiApplication::platformName() == QLatin1String("xcb")
                               ? QStringLiteral("x11:%1").arg(m_window->winId(), 0, 16)
                               : QString();
    // Only once the frames come: a stream that fails at once takes no hold.
    m_inhibitor->setHeld(state.playing() && state.started, window);
}

void FilmSession::viewerChose(const QString& action, double value)
{
    if (!m_following || !std::isfinite(value))
        return;
    if (action == QLatin1String("volume")) {
        m_volume = std::clamp(value, 0.0, 1.0);
        // Kadrix's volume is heard: it unmutes the film as it sets it.
        if (value > 0)
            m_muted = false;
    } else if (action == QLatin1String("muted")) {
        m_muted = value != 0;
    } else if (action == QLatin1String("rate")) {
        m_rate = std::clamp(value, kRateMin, kRateMax);
    }
}

void FilmSession::leaveFilm()
{
    if (!m_following)
        return;
    m_following = false;
    // A seek asked for and not yet done is where the viewer meant to be.
    if (m_state.video)
        m_places.leave(m_followedKey, m_seekTarget.value_or(m_state.position), m_state.duration,
                       m_state.ended);
    m_seekTarget.reset();
    // No film, at the sound and speed the next one starts with: the desktop
    // sees no passing jump of the volume or the rate.
    m_state = {};
    m_state.volume = m_volume;
    m_state.muted = m_muted;
    m_state.rate = m_rate;
    m_mpris->setState(m_state);
    m_inhibitor->setHeld(false);
}

QString FilmSession::title() const
{
    return m_filmTitle.isEmpty() ? m_www->title() : m_filmTitle;
}

} // namespace kadrix
