// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/desktop/mprisservice.h"

#include "ui/player/desktop/mprisplayer.h"
#include "ui/player/desktop/mprisroot.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEvent>
#include <QWidget>

namespace kadrix {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

MprisService::MprisService(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool MprisService::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange &&
        m_window->isFullScreen() != m_fullScreen) {
        m_fullScreen = m_window->isFullScreen();
        propertiesChanged(kRootInterface, {{QStringLiteral("Fullscreen"), m_fullScreen}});
    }
    return QObject::eventFilter(watched, event);
}

QString MprisService::playbackStatus(const FilmState& s) const
{
    if (!s.video || s.error || (m_stopped && !s.playing()))
        return QStringLiteral("Stopped");
    return s.playing() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

void MprisService::filmStopped()
{
    if (m_stopped)
        return;
    const QString before = playbackStatus(m_state);
    m_stopped = true;
    if (playbackStatus(m_state) != before)
        propertiesChanged(kPlayerInterface, {{QStringLiteral("PlaybackStatus"), playbackStatus(m_state)}});
}

void MprisService::setNeighbours(bool next, bool previous)
{
    QVariantMap changed;
    if (next != m_canGoNext)
        changed.insert(QStringLiteral("CanGoNext"), next);
    if (previous != m_canGoPrevious)
        changed.insert(QStringLiteral("CanGoPrevious"), previous);
    m_canGoNext = next;
    m_canGoPrevious = previous;
    if (!changed.isEmpty())
        propertiesChanged(kPlayerInterface, changed);
}

MprisService::~MprisService()
{
    setPublished(false);
}

void MprisService::setPublished(bool published)
{
    if (published == this->published())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!published) {
        bus.unregisterService(m_serviceName);
        bus.unregisterObject(kObjectPath);
        delete m_root;
        m_root = nullptr;
        m_serviceName.clear();
        return;
    }
    if (!bus.isConnected())
        return;
    m_root = new QObject(this);
    new MprisRoot(m_root, this);
    new MprisPlayer(m_root, this);
    if (!bus.registerObject(kObjectPath, m_root, QDBusConnection::ExportAdaptors)) {
        delete m_root;
        m_root = nullptr;
        return;
    }
    // A second Kadrix running takes a name of its own.
    const QString base = QStringLiteral("org.mpris.MediaPlayer2.kadrix");
    for (const QString& name :
         {base, base + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        if (bus.registerService(name)) {
            m_serviceName = name;
            return;
        }
    }
    bus.unregisterObject(kObjectPath);
    delete m_root;
    m_root = nullptr;
}

QString MprisService::trackId() const
{
    return QStringLiteral("/invalid/kadrix/Film/%1").arg(m_track);
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId()))},
                    {QStringLiteral("xesam:title"), m_title},
                    // A film has no artist; desktops that show one show none.
                    {QStringLiteral("xesam:artist"), QStringList()}};
    if (m_state.duration > 0)
        map.insert(QStringLiteral("mpris:length"), mprisMicroseconds(m_state.duration));
    return map;
}

void MprisService::setFilm(const QString& title)
{
    m_title = title;
    ++m_track;
    propertiesChanged(kPlayerInterface, {{QStringLiteral("Metadata"), metadata()}});
}

void MprisService::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    propertiesChanged(kPlayerInterface, {{QStringLiteral("Metadata"), metadata()}});
}

void MprisService::setState(const FilmState& state)
{
    const FilmState old = m_state;
    const QString oldStatus = playbackStatus(old);
    m_state = state;
    // A stopped film that plays again, or another film, is no longer stopped.
    // Reports sent before the stop may still come: only a start counts.
    if ((state.playing() && !old.playing()) || !state.video)
        m_stopped = false;
    QVariantMap changed;
    if (oldStatus != playbackStatus(state))
        changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus(state));
    if (old.duration != state.duration)
        changed.insert(QStringLiteral("Metadata"), metadata());
    if (old.heardVolume() != state.heardVolume())
        changed.insert(QStringLiteral("Volume"), state.heardVolume());
    if (old.rate != state.rate)
        changed.insert(QStringLiteral("Rate"), state.rate);
    if (old.seekable != state.seekable)
        changed.insert(QStringLiteral("CanSeek"), state.seekable);
    if (old.video != state.video) {
        changed.insert(QStringLiteral("CanPlay"), state.video);
        changed.insert(QStringLiteral("CanPause"), state.video);
    }
    if (!changed.isEmpty())
        propertiesChanged(kPlayerInterface, changed);
}

void MprisService::filmSeeked(double seconds)
{
    m_state.position = seconds;
    if (!published())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
    signal << mprisMicroseconds(seconds);
    QDBusConnection::sessionBus().send(signal);
}

void MprisService::propertiesChanged(const QString& interface, const QVariantMap& changed)
{
    if (!published())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace kadrix
