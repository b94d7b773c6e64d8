// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace kadrix::bench {

// Runs a real event loop until done() holds or the time is up: the engine's
// own tasks run on this loop, and a polling wait would hold them back. The
// loop wakes on the source's signal, after any of which done() may hold.
template <typename Done> bool runUntil(QObject* source, const char* signal, Done done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(source, signal, &loop, SLOT(quit()));
    limit.start(ms);
    while (!done() && limit.isActive())
        loop.exec();
    return done();
}

} // namespace kadrix::bench
