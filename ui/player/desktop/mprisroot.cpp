// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/desktop/mprisroot.h"

#include "ui/player/desktop/mprisservice.h"

#include <QGuiApplication>
#include <QWidget>

namespace kadrix {

// Tells the desktop about the application and its window; a full-screen request goes out as a
// signal, while Raise() acts on the window directly.
MprisRoot::MprisRoot(QObject* parent, MprisService* service)
    : QDBusAbstractAdaptor(parent), m_service(service)
{
}

QString MprisRoot::desktopEntry() const
{
    return QGuiApplication::desktopFileName();
}

bool MprisRoot::fullScreen() const
{
    return m_service->window()->isFullScreen();
}

void MprisRoot::setFullScreen(bool on)
{
    emit m_service->fullScreenRequested(on);
}

void MprisRoot::Raise()
{
    QWidget* w = m_service->window();
    if (!w->isVisible())
        return;
    // Qt counts a minimised window as visible, so it gets past the check above.
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
}

} // namespace kadrix
