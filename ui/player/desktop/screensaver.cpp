// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/desktop/screensaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <functional>
#include <utility>

namespace kadrix {

namespace {

// Asks the screen saver service and the desktop portal to keep the screen on, and takes both
// requests back. setHeld() records the wish in m_wanted and starts or ends the two, which run
// independently, so one may fail while the other holds. Calls are asynchronous: an answer leaves a
// cookie or a request path, which is given back at once if the wish has ended meanwhile. For each
// service, a call in flight or a hold in place keeps a second one from starting.
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// What the desktop may show as the reason the screen stays on.
const QString kReason = QStringLiteral("Odtwarzanie filmu");
// The portal's flag for "the session is idle": the screen saver and blanking.
constexpr uint kInhibitIdle = 8;

void sendUnInhibit(uint cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                       kScreenSaverService, QStringLiteral("UnInhibit"));
    call << cookie;
    // Sent without waiting for a reply, so letting go does not block, even in the destructor.
    QDBusConnection::sessionBus().send(call);
}

void sendClose(const QString& request)
{
    // The request is an object of its own on the portal's side: its path is where Close is called.
    QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
        kPortalService, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close")));
}

// A call still in flight when the inhibitor goes is answered later: what
// it holds then is let go at once.
void releaseWhenAnswered(QDBusPendingCallWatcher* watcher,
                         const std::function<void(const QDBusPendingCall&)>& release)
{
    // Cuts the handler that uses the inhibitor, and then the parent link, which would delete the
    // watcher along with it.
    watcher->disconnect();
    watcher->setParent(nullptr);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [release](QDBusPendingCallWatcher* w) {
                         // Without a parent the watcher has to free itself; deleteLater keeps it
                         // valid for the release below.
                         w->deleteLater();
                         release(*w);
                     });
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent) : QObject(parent)
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    // The bus ends a screen saver inhibition with the connection; the portal
    // holds its request until told, so both are let go here.
    m_wanted = false;
    // These give back what has been answered; the two blocks below deal with calls still in
    // flight.
    releaseScreenSaver();
    releasePortal();
    if (m_screenSaverPending) {
        // The handler runs after the inhibitor is gone, so it captures nothing and uses only the
        // reply.
        releaseWhenAnswered(m_screenSaverPending, [](const QDBusPendingReply<uint>& reply) {
            if (!reply.isError())
                sendUnInhibit(reply.value());
        });
    }
    if (m_portalPending) {
        releaseWhenAnswered(m_portalPending, [](const QDBusPendingReply<QDBusObjectPath>& reply) {
            if (!reply.isError())
                sendClose(reply.value().path());
        });
    }
}

void ScreenSaverInhibitor::setHeld(bool held, const QString& window)
{
    // Repeated calls with the same value cost nothing. They also start no new attempt: after a
    // failed call the hold must be let go and asked for again.
    if (held == m_wanted)
        return;
    m_wanted = held;
    if (held) {
        inhibitScreenSaver();
        inhibitPortal(window);
    } else {
        releaseScreenSaver();
        releasePortal();
    }
}

void ScreenSaverInhibitor::inhibitScreenSaver()
{
    // After a quick play, pause and play the first call may still be in flight; its answer finds
    // the hold wanted and keeps it.
    if (m_screenSaverPending || m_cookie != 0)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                       kScreenSaverService, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << kReason;
    m_screenSaverPending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(m_screenSaverPending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // Cleared before the error check, so a failed call does not block the next
                // attempt.
                m_screenSaverPending = nullptr;
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError())
                    return;
                m_cookie = reply.value();
                // Let go meanwhile, or wanted again after a quick pause and play.
                if (!m_wanted)
                    releaseScreenSaver();
            });
}

void ScreenSaverInhibitor::releaseScreenSaver()
{
    if (m_cookie == 0)
        return;
    // The cookie is zeroed as it is sent, so a second release does nothing.
    sendUnInhibit(std::exchange(m_cookie, 0));
}

void ScreenSaverInhibitor::inhibitPortal(const QString& window)
{
    if (m_portalPending || !m_portalRequest.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Inhibit"),
                                                       QStringLiteral("Inhibit"));
    // The token counts up, kadrix1 and then kadrix2, so each request of this inhibitor has its
    // own.
    const QVariantMap options{{QStringLiteral("reason"), kReason},
                              {QStringLiteral("handle_token"), QStringLiteral("kadrix%1").arg(++m_token)}};
    // The order and types are fixed by the portal's method: window, flags as an unsigned int,
    // options.
    call << window << kInhibitIdle << options;
    m_portalPending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(m_portalPending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_portalPending = nullptr;
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError())
            return;
        // The path is the only handle on this hold; while it is set, no second request is made.
        m_portalRequest = reply.value().path();
        if (!m_wanted)
            releasePortal();
    });
}

void ScreenSaverInhibitor::releasePortal()
{
    if (m_portalRequest.isEmpty())
        return;
    sendClose(std::exchange(m_portalRequest, QString()));
}

} // namespace kadrix
