// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktopbus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QTest>
#include <QUuid>

#include <map>
#include <vector>

namespace kadrix::test {

namespace {

// Gives the text form that the call log puts between brackets: strings quoted, maps as {key=value}
// in key order, the rest through toString. An empty window, flags 8 and a handle_token of t1 come
// out as "", 8, {handle_token=t1}.
QString describe(const QVariantList& args)
{
    QStringList parts;
    for (const QVariant& a : args) {
        const QVariant v = plainValue(a);
        if (v.typeId() == QMetaType::QString)
            parts << QLatin1Char('"') + v.toString() + QLatin1Char('"');
        else if (v.typeId() == QMetaType::QVariantMap) {
            QStringList entries;
            const QVariantMap map = v.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                entries << it.key() + QLatin1Char('=') + it.value().toString();
            parts << QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
        } else
            parts << v.toString();
    }
    return parts.join(QStringLiteral(", "));
}

// Qt keeps connections by name, so a new name opens a new connection with its own unique bus name,
// and a known name gives back the one already open.
QDBusConnection connectionNamed(const QString& name)
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

} // namespace

// The D-Bus objects hold a raw pointer to this state while it owns them, so it lives on the heap
// at a fixed address and the destructor empties it by hand in a set order.
struct StandInScreenSaver::State {
    QString connection = QStringLiteral("kadrix-standin-screensaver-") + QUuid::createUuid().toString();
    bool ready = false;
    QStringList calls;
    QList<std::pair<QString, QVariantList>> arguments; // member, its arguments
    // Starts at 1, so the first cookie is not 0. Portal requests that bring no token draw from the
    // same counter.
    uint nextCookie = 1;
    // An entry stays until UnInhibit names its cookie; the size of the map is the number of holds.
    std::map<uint, QString> cookies;     // cookie -> sender
    std::map<QString, QString> requests; // request object path -> sender
    // Keyed by object path for portal requests, and by the plain words "screensaver" and "portal"
    // for the two fixed objects.
    std::map<QString, std::unique_ptr<QObject>> objects;
    // Requests closed, kept until the end: see ~StandInScreenSaver.
    std::vector<std::unique_ptr<QObject>> closed;
};

// Inside a .cpp of their own: the stand-in's D-Bus objects, one interface each.
class ScreenSaverObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit ScreenSaverObject(StandInScreenSaver::State* s) : m_s(s) {}
public slots:
    // QtDBus fills in the trailing message parameter itself; it is no part of the D-Bus signature.
    // Its service() is the caller's unique bus name, which is what heldBy compares with.
    uint Inhibit(const QString& application, const QString& reason, const QDBusMessage& message)
    {
        const uint cookie = m_s->nextCookie++;
        m_s->cookies[cookie] = message.service();
        m_s->arguments.append({QStringLiteral("ScreenSaver.Inhibit"), message.arguments()});
        m_s->calls << QStringLiteral("ScreenSaver.Inhibit(%1) -> %2 from %3")
                          .arg(describe({application, reason}))
                          .arg(cookie)
                          .arg(message.service());
        return cookie;
    }
    // Whoever sends the cookie releases the hold; the sender is only logged. An unknown cookie is
    // logged too and erases nothing.
    void UnInhibit(uint cookie, const QDBusMessage& message)
    {
        m_s->calls << QStringLiteral("ScreenSaver.UnInhibit(%1) from %2").arg(cookie).arg(message.service());
        m_s->cookies.erase(cookie);
    }

private:
    StandInScreenSaver::State* m_s;
};

// Stands for one portal hold, which lasts until the client calls Close on this object's path.
class PortalRequestObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    PortalRequestObject(StandInScreenSaver::State* s, QString path) : m_s(s), m_path(std::move(path)) {}
public slots:
    void Close(const QDBusMessage& message)
    {
        m_s->calls << QStringLiteral("Request.Close() on %1 from %2").arg(m_path, message.service());
        m_s->requests.erase(m_path);
        QDBusConnection(m_s->connection).unregisterObject(m_path);
        // Not deleted from inside its own slot, nor later on its own, when
        // the connection may be gone: the stand-in ends it.
        const auto it = m_s->objects.find(m_path);
        if (it != m_s->objects.end()) {
            m_s->closed.push_back(std::move(it->second));
            // The pointer has been moved out by now, so erasing the entry destroys no object.
            m_s->objects.erase(it);
        }
    }

private:
    StandInScreenSaver::State* m_s;
    QString m_path;
};

class PortalInhibitObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit PortalInhibitObject(StandInScreenSaver::State* s) : m_s(s) {}
public slots:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options,
                            const QDBusMessage& message)
    {
        // The portal builds request paths from the caller's unique name without its colon and with
        // dots made underscores, so that a client can work out the path before the reply. Sender
        // :1.42 with token abc gives a path ending in request/1_42/abc.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        QString token = options.value(QStringLiteral("handle_token")).toString();
        // With the counter at 3 the token is t3, and the next cookie or token made here takes 4.
        if (token.isEmpty())
            token = QStringLiteral("t%1").arg(m_s->nextCookie++);
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        m_s->arguments.append({QStringLiteral("Inhibit.Inhibit"), message.arguments()});
        m_s->calls << QStringLiteral("Inhibit.Inhibit(%1) -> %2 from %3")
                          .arg(describe({window, flags, options}), path, message.service());
        auto object = std::make_unique<PortalRequestObject>(m_s, path);
        // Registered before the path is returned, so the client can call Close as soon as it has
        // the reply.
        QDBusConnection(m_s->connection).registerObject(path, object.get(), QDBusConnection::ExportAllSlots);
        m_s->requests[path] = message.service();
        // Moving the pointer leaves the object itself where it is, so the registration made above
        // stays good.
        m_s->objects[path] = std::move(object);
        return QDBusObjectPath(path);
    }

private:
    StandInScreenSaver::State* m_s;
};

// Without a session bus this returns early: no objects are made and ready() stays false.
StandInScreenSaver::StandInScreenSaver() : m_state(std::make_unique<State>())
{
    QDBusConnection bus = connectionNamed(m_state->connection);
    if (!bus.isConnected())
        return;
    auto* screenSaver = new ScreenSaverObject(m_state.get());
    auto* portal = new PortalInhibitObject(m_state.get());
    m_state->objects[QStringLiteral("screensaver")].reset(screenSaver);
    m_state->objects[QStringLiteral("portal")].reset(portal);
    // True only when every step worked, since the chain stops at the first failure, such as a
    // service name that somebody else owns. The objects come before the names, so a client that
    // sees a name appear finds its objects in place. One screen saver object answers on both
    // paths, so holds taken through either are counted together.
    m_state->ready =
        bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver,
                           QDBusConnection::ExportAllSlots) &&
        bus.registerObject(QStringLiteral("/ScreenSaver"), screenSaver, QDBusConnection::ExportAllSlots) &&
        bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                           QDBusConnection::ExportAllSlots) &&
        bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
        bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

StandInScreenSaver::~StandInScreenSaver()
{
    // The objects go while their connection is still open. A call still
    // waiting to be delivered to one is answered through that connection
    // as the object goes; closed first, it would be answered through a
    // connection already freed.
    QDBusConnection bus(m_state->connection);
    // The names go first, so that no further call is routed here by name while the objects are
    // being taken down.
    bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    for (const char* path :
         {"/org/freedesktop/ScreenSaver", "/ScreenSaver", "/org/freedesktop/portal/desktop"})
        bus.unregisterObject(QString::fromLatin1(path));
    // This is for requests still open. The keys "screensaver" and "portal" are not object paths;
    // those two objects were unregistered by the loop above.
    for (const auto& [path, object] : m_state->objects)
        bus.unregisterObject(path);
    m_state->objects.clear();
    m_state->closed.clear();
    QDBusConnection::disconnectFromBus(m_state->connection);
}

bool StandInScreenSaver::ready() const
{
    return m_state->ready;
}

QStringList StandInScreenSaver::calls() const
{
    return m_state->calls;
}

// Takes the label as logged, "ScreenSaver.Inhibit" or "Inhibit.Inhibit". UnInhibit and Close store
// no arguments, so asking for them gives an empty list. The values are as received: a map may
// still be a QDBusArgument, which plainValue unpacks.
QList<QVariantList> StandInScreenSaver::argumentsOf(const QString& member) const
{
    QList<QVariantList> out;
    for (const auto& [name, arguments] : m_state->arguments)
        if (name == member)
            out << arguments;
    return out;
}

// Forgets the log only; cookies and requests still held go on counting.
void StandInScreenSaver::clearCalls()
{
    m_state->calls.clear();
    m_state->arguments.clear();
}

int StandInScreenSaver::screenSaverHeld() const
{
    return int(m_state->cookies.size());
}

int StandInScreenSaver::portalHeld() const
{
    return int(m_state->requests.size());
}

// Adds up both kinds of hold. The sender is a unique bus name such as :1.42, as calls carry it,
// not a well-known service name.
int StandInScreenSaver::heldBy(const QString& sender) const
{
    int n = 0;
    for (const auto& [cookie, who] : m_state->cookies)
        n += who == sender;
    for (const auto& [path, who] : m_state->requests)
        n += who == sender;
    return n;
}

// A QObject of its own because QtDBus delivers signals to a slot. The messages pile up in order of
// arrival for the life of the client.
class BusClient::Receiver : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> seen;
public slots:
    void received(const QDBusMessage& message) { seen << message; }
};

BusClient::BusClient()
    : m_name(QStringLiteral("kadrix-test-client-") + QUuid::createUuid().toString()),
      m_receiver(std::make_unique<Receiver>())
{
    // The result can be dropped: Qt keeps the connection open under m_name, and connection() looks
    // it up there.
    connectionNamed(m_name);
}

void BusClient::listen(const QString& interface)
{
    // Empty service, path and member match anything, so only the interface filters. The slot takes
    // the whole message, which lets one slot receive signals of any signature.
    connection().connect(QString(), QString(), interface, QString(), m_receiver.get(),
                         SLOT(received(QDBusMessage)));
}

QList<QDBusMessage> BusClient::signalsSeen() const
{
    return m_receiver->seen;
}

BusClient::~BusClient()
{
    // As the stand-in's objects: the receiver goes before its connection.
    m_receiver.reset();
    QDBusConnection::disconnectFromBus(m_name);
}

QDBusConnection BusClient::connection() const
{
    return QDBusConnection(m_name);
}

std::optional<QDBusMessage> BusClient::call(const QString& service, const QString& path,
                                            const QString& interface, const QString& member,
                                            const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
    message.setArguments(args);
    // Sent asynchronously and awaited in the event loop, because the object called may live in
    // this same thread and could not answer while it was blocked. The bus timeout of 10 s is
    // shorter than the 15 s wait, so a silent service normally ends as an error reply with its own
    // name, and "no reply" is left for when not even that arrives.
    QDBusPendingCall pending = connection().asyncCall(message, 10000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 15000)) {
        m_lastError = QStringLiteral("no reply");
        return std::nullopt;
    }
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_lastError = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        return std::nullopt;
    }
    return reply;
}

// Get answers with a single variant, which plainValue unwraps. On failure the reason is in
// m_lastError, set by call.
std::optional<QVariant> BusClient::property(const QString& service, const QString& path,
                                            const QString& interface, const QString& name)
{
    const auto reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("Get"), {interface, name});
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    return plainValue(reply->arguments().first());
}

QStringList BusClient::names()
{
    const auto reply = call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    if (!reply || reply->arguments().isEmpty())
        return {};
    return plainValue(reply->arguments().first()).toStringList();
}

void MediaControlsClient::listenToPlayer()
{
    // PropertiesChanged is sent on the Properties interface, not on the player's own, so both have
    // to be listened to.
    listen(QStringLiteral("org.freedesktop.DBus.Properties"));
    listen(kMprisPlayer);
}

// A failed call gives an invalid QVariant instead of an error, so polling callers can simply try
// again.
QVariant MediaControlsClient::playerProperty(const QString& name, const QString& interface)
{
    return property(kMpris, kMprisPath, interface, name).value_or(QVariant());
}

QVariantMap MediaControlsClient::metadata()
{
    return playerProperty(QStringLiteral("Metadata")).toMap();
}

bool MediaControlsClient::waitForStatus(const QString& status, int ms)
{
    // Each round is a full call over the bus, and ms is checked between rounds, so a slow answer
    // can stretch the wait beyond it.
    return QTest::qWaitFor([&] { return playerProperty(QStringLiteral("PlaybackStatus")) == status; }, ms);
}

bool MediaControlsClient::mprisCall(const QString& member, const QVariantList& args, const QString& interface)
{
    return call(kMpris, kMprisPath, interface, member, args).has_value();
}

bool MediaControlsClient::setPlayerProperty(const QString& name, const QVariant& value,
                                            const QString& interface)
{
    // Set expects a variant as its third argument. Without the QDBusVariant wrapper the value
    // would go out under its own type, and the signature would not match.
    return call(kMpris, kMprisPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                {interface, name, QVariant::fromValue(QDBusVariant(value))})
        .has_value();
}

QStringList MediaControlsClient::mediaPlayers()
{
    return names().filter(QStringLiteral("org.mpris.MediaPlayer2."));
}

// Lists the values in order of arrival, repeats included: Playing and then Paused gives two
// entries. Argument 1 of PropertiesChanged is the map of changed values; names that are merely
// invalidated come in argument 2 and are not looked at.
QVariantList MediaControlsClient::announced(const QString& property) const
{
    QVariantList values;
    for (const QDBusMessage& m : signalsSeen()) {
        if (m.member() != QLatin1String("PropertiesChanged"))
            continue;
        const QVariantMap changed = plainValue(m.arguments().value(1)).toMap();
        if (changed.contains(property))
            values << changed.value(property);
    }
    return values;
}

// Each round searches all the signals from the first one, so a value announced before this call
// counts as well. An empty interface accepts any; otherwise it must equal argument 0 of the
// signal.
bool MediaControlsClient::waitForAnnounced(const QString& property, const QVariant& value,
                                           const QString& interface, int ms)
{
    return QTest::qWaitFor(
        [&] {
            for (const QDBusMessage& m : signalsSeen()) {
                if (m.member() != QLatin1String("PropertiesChanged") ||
                    (!interface.isEmpty() && m.arguments().value(0) != interface))
                    continue;
                const QVariantMap changed = plainValue(m.arguments().value(1)).toMap();
                // The contains check keeps a missing property, which reads as an invalid QVariant,
                // from matching an expected value that is itself invalid.
                if (changed.contains(property) && changed.value(property) == value)
                    return true;
            }
            return false;
        },
        ms);
}

// Unwraps what QtDBus leaves in its own types, going down through nested variants, maps and
// arrays, so tests can compare ordinary Qt values. Anything already plain is returned as it is.
QVariant plainValue(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const auto arg = value.value<QDBusArgument>();
    switch (arg.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        arg.beginMap();
        while (!arg.atEnd()) {
            QString key;
            QVariant v;
            arg.beginMapEntry();
            // Reads a string key and a variant value, as in the a{sv} maps that properties use.
            // The order of begin, read and end is fixed, since each read moves the argument on.
            arg >> key >> v;
            arg.endMapEntry();
            map.insert(key, plainValue(v));
        }
        arg.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd())
            list << plainValue(arg.asVariant());
        arg.endArray();
        return list;
    }
    // Basic values come out directly; a structure is not taken apart here.
    default:
        return arg.asVariant();
    }
}

} // namespace kadrix::test

#include "desktopbus.moc"
