// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include "ui/errorreport.h"

namespace kadrix {

// Wraps Qt's delivery of each event in runGuarded.
KadrixApplication::KadrixApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool KadrixApplication::notify(QObject* receiver, QEvent* event)
{
    // Still false if a handler throws, as the assignment below is then skipped.
    bool handled = false;
    runGuarded(nullptr, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace kadrix
