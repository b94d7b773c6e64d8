// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/screensaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kadrix {

namespace {

// The bus name doubles as the interface name in the calls made to it; the portal's interfaces are
// named in its calls.
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// What the desktop may show as the reason the screen stays on.
const QString kReason = QStringLiteral("Odtwarzanie filmu");
// The portal's flag for "the session is idle": the screen saver and blanking.
constexpr uint kInhibitIdle = 8;

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent) : QObject(parent)
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    // The bus ends a screen saver inhibition with the connection; the portal
    // holds its request until told, so both are let go here.
    m_wanted = false;
    releaseScreenSaver();
    releasePortal();
}

// Acts on a change of wish only, so repeated calls with the same value cost nothing. The two
// inhibitions run apart: one that fails leaves the other working. A failed one is asked for again
// only after a release and a new hold.
void ScreenSaverInhibitor::setHeld(bool held, const QString& window)
{
    if (held == m_wanted)
        return;
    // Set before any call goes out, since the reply handlers read it to decide whether to keep
    // what they were given.
    m_wanted = held;
    if (held) {
        inhibitScreenSaver();
        inhibitPortal(window);
    } else {
        releaseScreenSaver();
        releasePortal();
    }
}

// Asks without blocking: the cookie, which is what a release needs, comes with the reply.
void ScreenSaverInhibitor::inhibitScreenSaver()
{
    // One request at a time. With play, pause and play again before the first reply, only one call
    // is sent, and its cookie is kept.
    if (m_screenSaverPending || m_cookie != 0)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                       kScreenSaverService, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << kReason;
    m_screenSaverPending = true;
    // A child of this object, so the watcher goes with it and no reply reaches a destroyed
    // inhibitor.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_screenSaverPending = false;
        const QDBusPendingReply<uint> reply = *w;
        // The cookie stays 0, so a later release has nothing to undo.
        if (reply.isError())
            return;
        m_cookie = reply.value();
        // Let go meanwhile, or wanted again after a quick pause and play.
        if (!m_wanted)
            releaseScreenSaver();
    });
}

// While a request is in flight the cookie is still 0 and this does nothing; the reply handler
// calls it again once the cookie is known.
void ScreenSaverInhibitor::releaseScreenSaver()
{
    if (m_cookie == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                       kScreenSaverService, QStringLiteral("UnInhibit"));
    call << m_cookie;
    // The message already has its copy. At 0, a second release sends nothing and a new hold may
    // ask afresh.
    m_cookie = 0;
    QDBusConnection::sessionBus().send(call);
}

// Works as inhibitScreenSaver() does, with the request's object path in place of a cookie; an
// empty path means nothing is held.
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
    // The counter gives each request its own token: after kadrix4 comes kadrix5.
    const QVariantMap options{{QStringLiteral("reason"), kReason},
                              {QStringLiteral("handle_token"), QStringLiteral("kadrix%1").arg(++m_token)}};
    call << window << kInhibitIdle << options;
    m_portalPending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_portalPending = false;
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError())
            return;
        // The reply names the request object, kept because closing that object is what ends the
        // inhibition.
        m_portalRequest = reply.value().path();
        if (!m_wanted)
            releasePortal();
    });
}

void ScreenSaverInhibitor::releasePortal()
{
    if (m_portalRequest.isEmpty())
        return;
    // Addressed to the request's own path, so the message must be built before the path is
    // cleared.
    const QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, m_portalRequest,
                                                             QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Close"));
    m_portalRequest.clear();
    QDBusConnection::sessionBus().send(call);
}

} // namespace kadrix
