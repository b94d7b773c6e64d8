// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QObject>

namespace kadrix::test {

// Counts the times a widget it filters shows: the on-screen note shows anew
// for each of its texts, and a screen reader says an alert each time.
class ShowCounter : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        shown += event->type() == QEvent::Show;
        return false;
    }
};

} // namespace kadrix::test
