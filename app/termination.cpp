// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/termination.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kadrix {

namespace {

int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signalsSeen = 0;
bool g_terminationRequested = false;

extern "C" void onTerminationSignal(int sig)
{
    // Only async-signal-safe work here; the event loop does the rest.
    if (g_signalsSeen != 0) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    g_signalsSeen = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

bool terminationRequested()
{
    return g_terminationRequested;
}

void quitOnTerminationSignals()
{
    if (g_signalPipe[0] != -1)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        g_terminationRequested = true;
        // Closing every window cancels a running download and ends a modal
        // report's own loop, even one shown before the main loop has begun,
        // where quit() alone would do nothing.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace kadrix
