// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kadrix {

// Passes a stream of changes on at most once a gap: the first at once, and
// what came during the gap once at its end, so the last change always gets
// through. Its owner keeps the values, and pass() sends the newest: a page
// or a desktop client that changes something thousands of times a second
// costs its listeners a few passes a second.
class Coalescer : public QObject {
public:
    Coalescer(std::chrono::milliseconds gap, std::function<void()> pass, QObject* parent);

    // Something changed: passed now, or at the end of the gap.
    void changed();
    // Passes a change that waits now, when what follows must come after it.
    void flush();
    // Forgets a change that waits.
    void drop() { m_waiting = false; }

private:
    void gapOver();

    QTimer m_gap;
    std::function<void()> m_pass;
    bool m_waiting = false;
};

} // namespace kadrix
