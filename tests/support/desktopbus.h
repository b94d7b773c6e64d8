// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's side of the session bus, for tests that run inside a private
// one (dbus-run-session): a stand-in screen saver answering both
// org.freedesktop.ScreenSaver and the desktop portal's Inhibit, which writes
// down every call; and a D-Bus client that never blocks the event loop the
// program under test answers from.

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

// A value from D-Bus as plain Qt values: variants unwrapped, a{sv} as
// QVariantMap, object paths as strings.
QVariant plainValue(const QVariant& value);

} // namespace kadrix::test
