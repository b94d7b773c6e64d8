// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

namespace kadrix {

// The player window as a small window above the others, for watching while
// working: about 480 px wide at the film's own shape, moved by dragging the
// film itself; a double-click, or the key again, brings back the window's
// size and place. Its own place and size are kept for the session.
//
// Above the others only where the program may ask for it: on X11 the window
// manager keeps it there; a Wayland desktop leaves that to its own "keep
// above", which the note says.
class MiniPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    // window is the player window; body the widget the film is drawn in,
    // whose mouse the mini player takes while it is on.
    MiniPlayer(QWidget* window, QWidget* body);

    // The window the viewer had before the mini player, to give back.
    struct WindowPlace {
        QRect geometry;
        bool maximised = false;
    };

    bool isOn() const { return m_on; }
    // aspect: the film's width over its height, 0 when not known.
    void toggle(double aspect);
    // From the window as it is now.
    void enter(double aspect);
    // From a window on its way back to back (as from full screen): what the
    // window manager reports of it may still be the full screen's.
    void enter(double aspect, const WindowPlace& back);
    // Gives the window back its size and place, if it is small.
    void leave();
    // Ends the mini player without moving the window, for the caller to put
    // it elsewhere (full screen) and give back later what this returns.
    WindowPlace end();
    // The widget the film is drawn in may be replaced (a renderer that
    // came back): the mouse is then taken from the new one.
    void setBody(QWidget* body);

signals:
    void note(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setAbove(bool above);

    QWidget* m_window;
    QWidget* m_body;
    bool m_on = false;
    WindowPlace m_back;
    // The mini player's own place, kept for the session.
    QPoint m_place;
    bool m_placed = false;
    int m_width = kWidth;
    // Where a drag of the body took hold, on the screen, and the window then.
    QPoint m_pressAt;
    QPoint m_windowAtPress;
    bool m_pressed = false;
    bool m_dragging = false;
    // The last press, to tell a double-click by; the rest of a double-click
    // that brought the window back is not the page's either.
    QPoint m_lastPressAt;
    quint64 m_lastPressTime = 0;
    bool m_swallowing = false;
};

} // namespace kadrix
