// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/desktop/mprisservice.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kadrix {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

qlonglong microseconds(double seconds)
{
    return qlonglong(std::llround(seconds * 1e6));
}

} // namespace

// org.mpris.MediaPlayer2: who Kadrix is.
class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ opensNothing)
    Q_PROPERTY(QStringList SupportedMimeTypes READ opensNothing)
    Q_PROPERTY(bool Fullscreen READ fullScreen WRITE setFullScreen)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullScreen)
public:
    MprisRoot(QObject* parent, MprisService* service) : QDBusAbstractAdaptor(parent), m_service(service) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Kadrix"); }
    QString desktopEntry() const { return QGuiApplication::desktopFileName(); }
    // Kadrix plays the films of its catalogue only: it opens no address.
    QStringList opensNothing() const { return {}; }
    bool fullScreen() const { return m_service->window()->isFullScreen(); }
    void setFullScreen(bool on) { emit m_service->fullScreenRequested(on); }
    bool canSetFullScreen() const { return true; }
public slots:
    void Raise()
    {
        QWidget* w = m_service->window();
        if (!w->isVisible())
            return;
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        w->activateWindow();
    }
    void Quit() {}

private:
    MprisService* m_service;
};

// org.mpris.MediaPlayer2.Player: the film.
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    // Written out for the one annotation Qt cannot derive: Position changes
    // all the time and is never announced, so a desktop asks for it.
    Q_CLASSINFO("D-Bus Introspection",
                "<interface name=\"org.mpris.MediaPlayer2.Player\">"
                "<method name=\"Next\"/><method name=\"Previous\"/><method name=\"Pause\"/>"
                "<method name=\"PlayPause\"/><method name=\"Stop\"/><method name=\"Play\"/>"
                "<method name=\"Seek\"><arg name=\"Offset\" type=\"x\" direction=\"in\"/></method>"
                "<method name=\"SetPosition\"><arg name=\"TrackId\" type=\"o\" direction=\"in\"/>"
                "<arg name=\"Position\" type=\"x\" direction=\"in\"/></method>"
                "<method name=\"OpenUri\"><arg name=\"Uri\" type=\"s\" direction=\"in\"/></method>"
                "<signal name=\"Seeked\"><arg name=\"Position\" type=\"x\"/></signal>"
                "<property name=\"PlaybackStatus\" type=\"s\" access=\"read\"/>"
                "<property name=\"Rate\" type=\"d\" access=\"readwrite\"/>"
                "<property name=\"MinimumRate\" type=\"d\" access=\"read\"/>"
                "<property name=\"MaximumRate\" type=\"d\" access=\"read\"/>"
                "<property name=\"Metadata\" type=\"a{sv}\" access=\"read\">"
                "<annotation name=\"org.qtproject.QtDBus.QtTypeName\" value=\"QVariantMap\"/></property>"
                "<property name=\"Volume\" type=\"d\" access=\"readwrite\"/>"
                "<property name=\"Position\" type=\"x\" access=\"read\">"
                "<annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\"/>"
                "</property>"
                "<property name=\"CanGoNext\" type=\"b\" access=\"read\"/>"
                "<property name=\"CanGoPrevious\" type=\"b\" access=\"read\"/>"
                "<property name=\"CanPlay\" type=\"b\" access=\"read\"/>"
                "<property name=\"CanPause\" type=\"b\" access=\"read\"/>"
                "<property name=\"CanSeek\" type=\"b\" access=\"read\"/>"
                "<property name=\"CanControl\" type=\"b\" access=\"read\"/>"
                "</interface>")
    Q_PROPERTY(QString PlaybackStatus READ status)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ hasTrackList)
    Q_PROPERTY(bool CanGoPrevious READ hasTrackList)
    Q_PROPERTY(bool CanPlay READ hasFilm)
    Q_PROPERTY(bool CanPause READ hasFilm)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    MprisPlayer(QObject* parent, MprisService* service) : QDBusAbstractAdaptor(parent), m_service(service) {}
    QString status() const { return m_service->playbackStatus(m_service->state()); }
    double rate() const { return m_service->state().rate; }
    double minimumRate() const { return kRateMin; }
    double maximumRate() const { return kRateMax; }
    void setRate(double rate)
    {
        if (!std::isfinite(rate) || rate < 0)
            return;
        // 0 stands for a pause, to the desktop.
        if (rate == 0) {
            emit m_service->pauseRequested();
            return;
        }
        emit m_service->rateRequested(std::clamp(rate, kRateMin, kRateMax));
    }
    QVariantMap metadata() const { return m_service->metadata(); }
    double volume() const { return m_service->state().heardVolume(); }
    void setVolume(double volume)
    {
        if (std::isfinite(volume))
            emit m_service->volumeRequested(std::clamp(volume, 0.0, 1.0));
    }
    qlonglong position() const { return microseconds(m_service->state().position); }
    // One film at a time: no next or previous one.
    bool hasTrackList() const { return false; }
    bool canControl() const { return true; }
    bool hasFilm() const { return m_service->state().video; }
    bool canSeek() const { return m_service->state().seekable; }

signals:
    void Seeked(qlonglong position);

public slots:
    void Next() {}
    void Previous() {}
    void Pause() { emit m_service->pauseRequested(); }
    void PlayPause() { emit m_service->playPauseRequested(); }
    void Stop()
    {
        m_service->filmStopped();
        emit m_service->stopRequested();
    }
    void Play() { emit m_service->playRequested(); }
    void Seek(qlonglong offset)
    {
        if (canSeek())
            emit m_service->seekByRequested(double(offset) / 1e6);
    }
    void SetPosition(const QDBusObjectPath& track, qlonglong position)
    {
        // A position for a film that is no longer the one shown is ignored,
        // and so is one outside the film.
        if (!canSeek() || track.path() != m_service->trackId() || position < 0 ||
            position > microseconds(m_service->state().duration))
            return;
        emit m_service->seekToRequested(double(position) / 1e6);
    }
    void OpenUri(const QString&) {}

private:
    MprisService* m_service;
};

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
                    {QStringLiteral("xesam:title"), m_title}};
    if (m_state.duration > 0)
        map.insert(QStringLiteral("mpris:length"), microseconds(m_state.duration));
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
    signal << microseconds(seconds);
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

#include "mprisservice.moc"
