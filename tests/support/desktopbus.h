// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's side of the session bus, for tests that run inside a private
// one (dbus-run-session): a stand-in screen saver answering both
// org.freedesktop.ScreenSaver and the desktop portal's Inhibit, which writes
// down every call; a D-Bus client that never blocks the event loop the
// program under test answers from; and that client as a desktop's media
// controls, reading and driving Kadrix's.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace kadrix::test {

class StandInScreenSaver {
public:
    // Takes both names on a connection of its own, so that calls from the
    // program under test really cross the bus.
    StandInScreenSaver();
    ~StandInScreenSaver();
    StandInScreenSaver(const StandInScreenSaver&) = delete;
    StandInScreenSaver& operator=(const StandInScreenSaver&) = delete;

    // Both names are ours; false without a session bus.
    bool ready() const;
    // Every call received, oldest first, e.g.
    // "ScreenSaver.Inhibit(\"Kadrix\", \"Film\") -> 1 from :1.4".
    QStringList calls() const;
    // The arguments of each call to member ("ScreenSaver.Inhibit",
    // "Inhibit.Inhibit"), oldest first, as they came.
    QList<QVariantList> argumentsOf(const QString& member) const;
    void clearCalls();
    // Inhibitions held now through org.freedesktop.ScreenSaver, and through
    // the portal.
    int screenSaverHeld() const;
    int portalHeld() const;
    // Inhibitions held now by one connection (a unique name), both kinds.
    int heldBy(const QString& sender) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// A D-Bus client on a connection of its own. Its calls are asynchronous
// underneath, so the program under test answers while the test waits.
class BusClient {
public:
    BusClient();
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    // The reply; nothing when none came in time or it was an error, whose
    // name and text are then in lastError().
    std::optional<QDBusMessage> call(const QString& service, const QString& path, const QString& interface,
                                     const QString& member, const QVariantList& args = {});
    // A property, unwrapped from its D-Bus variant (a{sv} as a QVariantMap).
    std::optional<QVariant> property(const QString& service, const QString& path, const QString& interface,
                                     const QString& name);
    QStringList names();
    // Signals of interface seen from now on, oldest first.
    void listen(const QString& interface);
    QList<QDBusMessage> signalsSeen() const;
    QString lastError() const { return m_lastError; }
    QDBusConnection connection() const;

    class Receiver;

private:
    QString m_name;
    QString m_lastError;
    std::unique_ptr<Receiver> m_receiver;
};

// Kadrix's media controls on the bus: its name, its object, the object's
// two interfaces.
inline const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.kadrix");
inline const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString kMprisRoot = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString kMprisPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A desktop's media controls: a client that reads and drives Kadrix's
// name and object, and hears what it announces.
class MediaControlsClient : public BusClient {
public:
    // Hears PropertiesChanged and the player's own signals (Seeked) from now on.
    void listenToPlayer();
    // A property of the player (or of interface); invalid when none came.
    QVariant playerProperty(const QString& name, const QString& interface = kMprisPlayer);
    QVariantMap metadata();
    // PlaybackStatus is status within ms.
    bool waitForStatus(const QString& status, int ms = 20000);
    // A method of the player (or of interface); false when no reply came.
    bool mprisCall(const QString& member, const QVariantList& args = {},
                   const QString& interface = kMprisPlayer);
    // Sets a property through org.freedesktop.DBus.Properties; false when
    // no reply came.
    bool setPlayerProperty(const QString& name, const QVariant& value,
                           const QString& interface = kMprisPlayer);
    // The media players' names on the bus, Kadrix's among them while it
    // has a film.
    QStringList mediaPlayers();
    // The values of property in the PropertiesChanged signals heard,
    // oldest first.
    QVariantList announced(const QString& property) const;
    // Whether a PropertiesChanged (of interface, when one is named) told
    // property as value within ms.
    bool waitForAnnounced(const QString& property, const QVariant& value, const QString& interface = {},
                          int ms = 10000);
};

// A value from D-Bus as plain Qt values: variants unwrapped, a{sv} as
// QVariantMap, object paths as strings.
QVariant plainValue(const QVariant& value);

} // namespace kadrix::test
