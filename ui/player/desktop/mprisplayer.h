// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace kadrix {

// Declares the D-Bus face of the film: the properties, calls and signal a desktop's media controls
// use. The adaptor keeps no film state; reads are answered from the MprisService it points to, and
// that service also sends the change announcements. The interface is described twice, in the
// introspection XML and in the properties and slots, and the two have to agree in names and types.
class MprisService;

// org.mpris.MediaPlayer2.Player: the film. It never acts on the film
// itself: what the desktop asks goes out as the service's signals.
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
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ hasFilm)
    Q_PROPERTY(bool CanPause READ hasFilm)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    // parent has to be the object registered on the bus, since QtDBus looks for adaptors among
    // that object's children.
    MprisPlayer(QObject* parent, MprisService* service);
    // One of Playing, Paused or Stopped.
    QString status() const;
    double rate() const;
    double minimumRate() const;
    double maximumRate() const;
    // 0 becomes a pause request, and a negative or non-finite rate is ignored.
    void setRate(double rate);
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    // In microseconds, where the film state counts seconds: 1.5 seconds reads as 1500000.
    qlonglong position() const;
    // The catalogue's films beside this one.
    bool canGoNext() const;
    bool canGoPrevious() const;
    // Constant, so the service never has to announce it.
    bool canControl() const { return true; }
    // Backs both CanPlay and CanPause, which is why the service announces those two together.
    bool hasFilm() const;
    bool canSeek() const;

signals:
    // MprisService::announce() builds this signal's message itself, after the property changes it
    // belongs with.
    void Seeked(qlonglong position);

public slots:
    // QtDBus finds the slot by the name and argument types of the call, so renaming one or
    // changing its parameters breaks the clients.
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    // track must be the id from the current metadata; one kept from an earlier film is ignored.
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    // Does nothing, in keeping with the empty lists of schemes and types MprisRoot reports.
    void OpenUri(const QString&) {}

private:
    // Not owned. The service deletes the adaptor's parent when it leaves the bus, so the adaptor
    // does not outlive it.
    MprisService* m_service;
};

} // namespace kadrix
