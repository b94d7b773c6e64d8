// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/desktop/mprisservice.h"

#include "ui/player/desktop/mprisplayer.h"
#include "ui/player/desktop/mprisroot.h"
#include "ui/player/state/coalescer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace kadrix {

namespace {

// Keeps the film's state and shows it on the session bus as one MPRIS entry. Setters such as
// setState() compare new values with the kept ones and hand the names that differ to changed(),
// which gathers them by interface. The coalescer later runs announce(), which reads the values
// afresh, sends one PropertiesChanged for each interface and then a pending Seeked. State is kept
// while unpublished too, but nothing is queued then. setPublished() puts up and takes down the
// object, its adaptors and the bus name together.
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

namespace {

// What the desktop is told changed reaches every media client on it: a page
// that changes its title or its film's speed thousands of times a second
// reaches them a few times.
constexpr std::chrono::milliseconds kAnnounceGap{250};

} // namespace

MprisService::MprisService(QWidget* window)
    : QObject(window), m_window(window), m_announce(new Coalescer(
                                             kAnnounceGap, [this] { announce(); }, this))
{
    window->installEventFilter(this);
}

bool MprisService::eventFilter(QObject* watched, QEvent* event)
{
    // Minimising and maximising send this event as well; the kept flag lets only a change of full
    // screen through.
    if (watched == m_window && event->type() == QEvent::WindowStateChange &&
        m_window->isFullScreen() != m_fullScreen) {
        m_fullScreen = m_window->isFullScreen();
        changed(kRootInterface, {QStringLiteral("Fullscreen")});
    }
    return QObject::eventFilter(watched, event);
}

QString MprisService::playbackStatus(const FilmState& s) const
{
    // The stop mark counts only once the film no longer plays: a late report that still says
    // playing reads as Playing, and the pause after it as Stopped.
    if (!s.video || s.error || (m_stopped && !s.playing()))
        return QStringLiteral("Stopped");
    return s.playing() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

void MprisService::filmStopped()
{
    if (m_stopped)
        return;
    // On a film still playing the status does not change yet; setState() then announces Stopped
    // when the pause is reported.
    const QString before = playbackStatus(m_state);
    m_stopped = true;
    if (playbackStatus(m_state) != before)
        changed(kPlayerInterface, {QStringLiteral("PlaybackStatus")});
}

void MprisService::setNeighbours(bool next, bool previous)
{
    QStringList names;
    if (next != m_canGoNext)
        names << QStringLiteral("CanGoNext");
    if (previous != m_canGoPrevious)
        names << QStringLiteral("CanGoPrevious");
    m_canGoNext = next;
    m_canGoPrevious = previous;
    if (!names.isEmpty())
        changed(kPlayerInterface, names);
}

MprisService::~MprisService()
{
    // Done here because the coalescer and the root object, used on the way, are still alive.
    setPublished(false);
}

void MprisService::setPublished(bool published)
{
    // published() goes by the bus name, which is set only on success, so after a failed attempt
    // the next call tries again.
    if (published == this->published())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!published) {
        // Changes still waiting belong to the entry being removed and must not turn up in a later
        // one.
        m_changed.clear();
        m_seeked = false;
        m_announce->drop();
        bus.unregisterService(m_serviceName);
        bus.unregisterObject(kObjectPath);
        // Takes both adaptors with it, as they are its children.
        delete m_root;
        m_root = nullptr;
        m_serviceName.clear();
        return;
    }
    if (!bus.isConnected())
        return;
    // The object is registered before the name is taken, so a client that sees the name appear
    // finds the entry ready.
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
    // With process id 4321 the second choice ends in ".instance4321". If both names are refused,
    // the object is taken down again below.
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
    // The number rises with each setFilm(), so the same title set twice still gives two tracks. It
    // starts at 1, and the first film set gets 2.
    return QStringLiteral("/invalid/kadrix/Film/%1").arg(m_track);
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId()))},
                    {QStringLiteral("xesam:title"), m_title},
                    // A film has no artist; desktops that show one show none.
                    {QStringLiteral("xesam:artist"), QStringList()}};
    // An unknown length is left out rather than sent as 0; 90.5 seconds goes out as 90500000.
    if (m_state.duration > 0)
        map.insert(QStringLiteral("mpris:length"), mprisMicroseconds(m_state.duration));
    return map;
}

void MprisService::setFilm(const QString& title)
{
    m_title = title;
    ++m_track;
    // Announced even for an equal title, because the track id has changed.
    changed(kPlayerInterface, {QStringLiteral("Metadata")});
}

void MprisService::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    changed(kPlayerInterface, {QStringLiteral("Metadata")});
}

void MprisService::setState(const FilmState& state)
{
    const FilmState old = m_state;
    // Taken before m_stopped may be cleared below. Otherwise a stopped film whose video goes away
    // would seem to change from Paused to Stopped, though the desktop was already told Stopped.
    const QString oldStatus = playbackStatus(old);
    m_state = state;
    // A stopped film that plays again, or another film, is no longer stopped.
    // Reports sent before the stop may still come: only a start counts.
    if ((state.playing() && !old.playing()) || !state.video)
        m_stopped = false;
    QStringList names;
    if (oldStatus != playbackStatus(state))
        names << QStringLiteral("PlaybackStatus");
    // The length is part of the metadata map, so the whole map is announced.
    if (old.duration != state.duration)
        names << QStringLiteral("Metadata");
    if (old.heardVolume() != state.heardVolume())
        names << QStringLiteral("Volume");
    if (old.rate != state.rate)
        names << QStringLiteral("Rate");
    if (old.seekable != state.seekable)
        names << QStringLiteral("CanSeek");
    if (old.video != state.video)
        names << QStringLiteral("CanPlay") << QStringLiteral("CanPause");
    if (!names.isEmpty())
        changed(kPlayerInterface, names);
}

void MprisService::filmSeeked(double seconds)
{
    // Kept even while unpublished, so that a read of Position is right before the next report
    // comes.
    m_state.position = seconds;
    if (!published())
        return;
    m_seeked = true;
    // Only the last seek within a gap is told: after seeks to 10 and then 40 seconds, Seeked
    // carries 40000000.
    m_seekedTo = seconds;
    m_announce->changed();
}

void MprisService::changed(const QString& interface, const QStringList& names)
{
    if (!published())
        return;
    // A set, so a property that changes many times before the announcement is sent once.
    for (const QString& name : names)
        m_changed[interface].insert(name);
    m_announce->changed();
}

QVariant MprisService::propertyValue(const QString& name) const
{
    // Each name given to changed() needs a line here; without one its value would be an empty
    // QVariant, which D-Bus cannot carry.
    if (name == QLatin1String("PlaybackStatus"))
        return playbackStatus(m_state);
    if (name == QLatin1String("Metadata"))
        return metadata();
    if (name == QLatin1String("Volume"))
        return m_state.heardVolume();
    if (name == QLatin1String("Rate"))
        return m_state.rate;
    if (name == QLatin1String("CanSeek"))
        return m_state.seekable;
    if (name == QLatin1String("CanPlay") || name == QLatin1String("CanPause"))
        return m_state.video;
    if (name == QLatin1String("CanGoNext"))
        return m_canGoNext;
    if (name == QLatin1String("CanGoPrevious"))
        return m_canGoPrevious;
    if (name == QLatin1String("Fullscreen"))
        return m_fullScreen;
    return {};
}

void MprisService::announce()
{
    if (!published())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The values as they are now: the last of each change wins.
    for (auto it = m_changed.cbegin(); it != m_changed.cend(); ++it) {
        QVariantMap values;
        for (const QString& name : it.value())
            values.insert(name, propertyValue(name));
        QDBusMessage signal =
            QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        // The last list is for properties named without a value; it is empty because the values
        // are sent along.
        signal << it.key() << values << QStringList();
        bus.send(signal);
    }
    m_changed.clear();
    if (std::exchange(m_seeked, false)) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
        signal << mprisMicroseconds(m_seekedTo);
        bus.send(signal);
    }
}

} // namespace kadrix
