// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/miniplayer.h"

#include "ui/player/state/notes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace kadrix {

namespace {

// Shrinks the player window to a small one that asks to stay above the others, and gives it back
// its former size and place. Entering stores where to return to, places the window and puts an
// event filter on the body; the filter then turns mouse events into window moves or, on a
// double-click, into leave(). Leaving goes through end(), which keeps the small window's place and
// width for the next time. m_on tells both paths whether there is anything to do.
constexpr double kUsualAspect = 16.0 / 9;
// Away from the free area's corner, where the mini player first goes.
constexpr int kMargin = 24;

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

MiniPlayer::MiniPlayer(QWidget* window, QWidget* body) : QObject(window), m_window(window), m_body(body)
{
}

void MiniPlayer::toggle(double aspect)
{
    if (m_on)
        leave();
    else
        enter(aspect);
}

void MiniPlayer::enter(double aspect)
{
    // A maximised window's geometry() is the maximised one, so the place to return to comes from
    // normalGeometry(), with the maximising noted beside it.
    const bool maximised = m_window->isMaximized();
    enter(aspect, {maximised ? m_window->normalGeometry() : m_window->geometry(), maximised});
}

void MiniPlayer::enter(double aspect, const WindowPlace& back)
{
    // Entering twice would overwrite m_back with the small window's own geometry, and the viewer's
    // window would be lost.
    if (m_on || !m_window->isVisible())
        return;
    m_on = true;
    m_back = back;
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        m_window->setWindowState(m_window->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));

    // The height follows from the width kept: 480 wide at an aspect of 2.4 gives 200, and an
    // unknown aspect of 0 falls back to 16:9, which gives 270.
    const QSize size(m_width, int(std::lround(m_width / (aspect > 0 ? aspect : kUsualAspect))));
    const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // The kept place is used again only if the whole window still fits there in the screen's free
    // area; a taller film or another screen sends it back to the corner.
    if (!m_placed || !area.contains(QRect(m_place, size)))
        m_place = area.bottomRight() - QPoint(size.width() + kMargin, size.height() + kMargin);
    m_placed = true;
    m_window->setGeometry(QRect(m_place, size));
    setAbove(true);
    if (m_body)
        m_body->installEventFilter(this);
    emit note(miniPlayerNote(onWayland()));
}

void MiniPlayer::leave()
{
    if (!m_on)
        return;
    // end() comes before the geometry is set, as it reads the small window's place and width from
    // the window itself.
    const WindowPlace back = end();
    m_window->setGeometry(back.geometry);
    if (back.maximised)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

MiniPlayer::WindowPlace MiniPlayer::end()
{
    if (!m_on)
        return {m_window->geometry(), m_window->isMaximized()};
    m_on = false;
    m_pressed = m_dragging = false;
    // While the rest of a double-click is being swallowed the filter stays on, and eventFilter()
    // removes it at the release.
    if (m_body && !m_swallowing)
        m_body->removeEventFilter(this);
    m_place = m_window->geometry().topLeft();
    m_width = m_window->width();
    setAbove(false);
    return m_back;
}

void MiniPlayer::setBody(QWidget* body)
{
    if (body == m_body)
        return;
    if (m_body && m_on)
        m_body->removeEventFilter(this);
    m_body = body;
    if (m_body && m_on)
        m_body->installEventFilter(this);
}

void MiniPlayer::setAbove(bool above)
{
    // On the window itself, not the widget: changing a widget's flags hides
    // it, and a hidden player window unloads its film.
    if (QWindow* handle = m_window->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, above);
}

bool MiniPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_body)
        return QObject::eventFilter(watched, event);
    if (!m_on) {
        if (!m_swallowing)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            m_swallowing = false;
            m_body->removeEventFilter(this);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
    const auto doubleClicked = [this] {
        // Set before leave(), because end() looks at it to decide whether the filter stays.
        m_swallowing = true;
        leave();
        return true;
    };
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        return doubleClicked();
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return true;
        // Told by the presses themselves too: a double-click may come as two
        // presses alone.
        const QPoint at = mouse->globalPosition().toPoint();
        // A time of 0 means no earlier press to pair with, so a press that completed a
        // double-click cannot begin another.
        const bool again = m_lastPressTime != 0 &&
                           mouse->timestamp() - m_lastPressTime <=
                               quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
                           (at - m_lastPressAt).manhattanLength() < QApplication::startDragDistance();
        m_lastPressTime = mouse->timestamp();
        m_lastPressAt = at;
        if (again) {
            m_lastPressTime = 0;
            return doubleClicked();
        }
        m_pressed = true;
        m_dragging = false;
        m_pressAt = mouse->globalPosition().toPoint();
        m_windowAtPress = m_window->pos();
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressed)
            return true;
        const QPoint moved = mouse->globalPosition().toPoint() - m_pressAt;
        // With a drag distance of 10, a move of (4, 3) counts 7 and leaves the window still, while
        // (6, 5) counts 11 and starts the drag. Once started, smaller offsets move it too.
        if (!m_dragging && moved.manhattanLength() < QApplication::startDragDistance())
            return true;
        m_dragging = true;
        // A Wayland desktop moves windows itself, and only when asked.
        if (onWayland()) {
            // Cleared first, so that further moves of the same press do not ask the desktop again.
            m_pressed = false;
            if (QWindow* handle = m_window->windowHandle())
                handle->startSystemMove();
            return true;
        }
        m_window->move(m_windowAtPress + moved);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = m_dragging = false;
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace kadrix
