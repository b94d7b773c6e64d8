// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

namespace kadrix {

class MprisService;

// org.mpris.MediaPlayer2: who Kadrix is. What the desktop asks of the
// window goes out as the service's signals.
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
    MprisRoot(QObject* parent, MprisService* service);
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Kadrix"); }
    QString desktopEntry() const;
    // Kadrix plays the films of its catalogue only: it opens no address.
    QStringList opensNothing() const { return {}; }
    bool fullScreen() const;
    void setFullScreen(bool on);
    bool canSetFullScreen() const { return true; }
public slots:
    void Raise();
    void Quit() {}

private:
    MprisService* m_service;
};

} // namespace kadrix
