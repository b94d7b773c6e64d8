// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

namespace kadrix {

// How an action of the main window waits, on the network or for its new
// captions to paint: the windows keep painting and signals are handled, but
// user input waits until the action has ended and is then delivered in the
// order it came. Escape in the main window, and closing it, cancel the
// action instead of waiting.
class ActionWait : public QObject {
    Q_OBJECT
public:
    // window is the main window, clientArea the widget holding its controls;
    // input to the rest of the window (a skinned title bar and frame) is
    // never held, so that its close box keeps working.
    ActionWait(QWidget* window, QWidget* clientArea);
    ~ActionWait() override;

    // Marks the start and end of an action. At the end the input held
    // meanwhile is delivered, once control is back in the event loop.
    void beginAction();
    void endAction();
    // An action has begun and not ended.
    bool acting() const { return m_depth > 0; }

    // Handles the events that are waiting, holding the user input.
    void processNonInput();

    void requestCancel() { m_cancelled = true; }
    // The window is closing: every later action is cancelled as well.
    void closing() { m_closing = true; }
    bool cancelRequested() const { return m_cancelled || m_closing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
        // A mouse event's scene and global positions as it came: the event
        // shares them with the device's record, which later events rewrite.
        QPointF scenePosition;
        QPointF globalPosition;
    };

    bool belongsToWindow(QObject* object) const;
    bool isWindowChrome(QObject* receiver, QEvent* event) const;
    void deliverHeld();

    QWidget* m_window;
    QWidget* m_clientArea;
    bool m_cancelled = false;
    bool m_closing = false;
    int m_depth = 0;
    int m_holding = 0;
    std::vector<HeldEvent> m_held;
};

} // namespace kadrix
