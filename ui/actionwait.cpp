// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/actionwait.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QWidget>
#include <QWindow>

namespace kadrix {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

bool isMouse(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

} // namespace

ActionWait::ActionWait(QWidget* window, QWidget* clientArea)
    : QObject(window), m_window(window), m_clientArea(clientArea)
{
}

ActionWait::~ActionWait()
{
    if (m_holding > 0)
        QCoreApplication::instance()->removeEventFilter(this);
}

void ActionWait::beginAction()
{
    if (m_depth++ == 0)
        m_cancelled = false;
}

void ActionWait::endAction()
{
    if (--m_depth > 0)
        return;
    m_cancelled = false;
    if (!m_held.empty())
        QMetaObject::invokeMethod(this, &ActionWait::deliverHeld, Qt::QueuedConnection);
}

void ActionWait::processNonInput()
{
    // Qt's own way to keep input waiting (ExcludeUserInputEvents) would hide
    // Escape and the close box too: the filter holds the rest instead.
    if (m_holding++ == 0)
        QCoreApplication::instance()->installEventFilter(this);
    const auto done = qScopeGuard([this] {
        if (--m_holding == 0)
            QCoreApplication::instance()->removeEventFilter(this);
    });
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool ActionWait::belongsToWindow(QObject* object) const
{
    if (auto* widget = qobject_cast<QWidget*>(object))
        return widget->window() == m_window;
    if (auto* window = qobject_cast<QWindow*>(object))
        return window == m_window->windowHandle();
    return false;
}

bool ActionWait::isWindowChrome(QObject* receiver, QEvent* event) const
{
    if (!isMouse(event->type()) || !belongsToWindow(receiver))
        return false;
    const QWidget* target = qobject_cast<QWidget*>(receiver);
    if (!target)
        target = m_window->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    return !target || (target != m_clientArea && !m_clientArea->isAncestorOf(target));
}

bool ActionWait::eventFilter(QObject* watched, QEvent* event)
{
    if (m_holding == 0)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // The key goes to the held key press, never to a shortcut that would
        // start something in the middle of the action.
        event->accept();
        return true;
    }
    if (type == QEvent::Close) {
        // The main window's close (its close box, a signal) passes, and
        // cancels the action there; a window closed by the program passes.
        if (belongsToWindow(watched) || !event->spontaneous())
            return false;
    } else if (!isUserInput(type)) {
        return false;
    } else if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
               belongsToWindow(watched)) {
        requestCancel();
        return true;
    } else if (isWindowChrome(watched, event)) {
        return false;
    }
    HeldEvent held{watched, std::unique_ptr<QEvent>(event->clone()), {}, {}};
    if (isMouse(type)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        held.scenePosition = mouse->scenePosition();
        held.globalPosition = mouse->globalPosition();
    }
    // Only the last of a run of moves matters: a long wait holds one.
    if (type == QEvent::MouseMove && !m_held.empty() && m_held.back().receiver == watched &&
        m_held.back().event->type() == QEvent::MouseMove) {
        m_held.back() = std::move(held);
        return true;
    }
    m_held.push_back(std::move(held));
    return true;
}

void ActionWait::deliverHeld()
{
    std::vector<HeldEvent> held = std::move(m_held);
    m_held.clear();
    for (HeldEvent& h : held) {
        if (!h.receiver)
            continue;
        // notify() rather than sendEvent(), which would clear the mark that
        // a held key came from the user, not from the program.
        if (!isMouse(h.event->type())) {
            QCoreApplication::instance()->notify(h.receiver, h.event.get());
            continue;
        }
        const auto* mouse = static_cast<const QMouseEvent*>(h.event.get());
        // The window passes such a press on as the double-click that follows.
        if (mouse->type() == QEvent::MouseButtonPress && mouse->flags() & Qt::MouseEventCreatedDoubleClick)
            continue;
        // Rebuilt from the positions it came with: the window sends a release
        // to the pressed widget by the scene position, and a stale one would
        // land outside a button, which then would not click.
        QMouseEvent fresh(mouse->type(), mouse->position(), h.scenePosition, h.globalPosition,
                          mouse->button(), mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
        fresh.setTimestamp(mouse->timestamp());
        QCoreApplication::instance()->notify(h.receiver, &fresh);
    }
}

} // namespace kadrix
