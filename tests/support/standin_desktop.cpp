// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in screen saver and portal as a program of its own, for the
// end-to-end tests: it takes both names on the session bus, prints "ready",
// then one line for each call it receives and, after each batch of calls,
// what is held.
#include "support/desktopbus.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kadrix::test::StandInScreenSaver saver;
    if (!saver.ready()) {
        std::fprintf(stderr, "standin-desktop: no session bus, or its names are taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    qsizetype printed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QStringList calls = saver.calls();
        if (printed == calls.size())
            return;
        for (; printed < calls.size(); ++printed)
            std::printf("%s\n", qPrintable(calls[printed]));
        std::printf("held: screensaver %d portal %d\n", saver.screenSaverHeld(), saver.portalHeld());
        std::fflush(stdout);
    });
    poll.start(20);
    return QCoreApplication::exec();
}
