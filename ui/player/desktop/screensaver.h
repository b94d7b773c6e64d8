// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace kadrix {

// Keeps the screen awake while a film plays, through both ways a desktop may
// offer: org.freedesktop.ScreenSaver and the desktop portal's Inhibit. A
// desktop without either is fine: nothing is held and nothing is reported.
// The engine holds org.freedesktop.ScreenSaver too ("Video Wake Lock", under
// its program's path) for any video playing with a picture, and lets go when
// the window is minimised; no switch of the engine turns that off, so both
// stay: Kadrix's hold is the one that follows the film and names it.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // window: the window the film plays in, as the portal names one
    // ("x11:<id>"), or empty.
    void setHeld(bool held, const QString& window = {});
    bool held() const { return m_wanted; }

private:
    void inhibitScreenSaver();
    void releaseScreenSaver();
    void inhibitPortal(const QString& window);
    void releasePortal();

    bool m_wanted = false;
    // Each call in flight or held; a release while a call is in flight
    // waits for its answer, so no inhibition is ever left behind.
    QDBusPendingCallWatcher* m_screenSaverPending = nullptr;
    uint m_cookie = 0;
    QDBusPendingCallWatcher* m_portalPending = nullptr;
    QString m_portalRequest;
    unsigned m_token = 0;
};

} // namespace kadrix
