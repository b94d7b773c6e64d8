// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

namespace kadrix {

// The application object: the last line of defence for an exception thrown
// from an event handler that is not guarded on its own.
class KadrixApplication : public QApplication {
    Q_OBJECT
public:
    KadrixApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kadrix
