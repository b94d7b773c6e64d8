// SPDX-License-Identifier: GPL-3.0-or-later
// The termination signals: how SIGTERM, SIGINT and SIGHUP end Kadrix.

#include "app/termination.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace kadrix {
namespace {

// A second termination signal ends the process even when nothing handles
// the first; one signal alone ends the event loop cleanly.
TEST(Termination, SecondSignalEndsAStuckProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            quitOnTerminationSignals();
            ::alarm(10);
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            for (;;)
                ::pause();
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EXIT(
        {
            quitOnTerminationSignals();
            ::alarm(10);
            ::raise(SIGHUP);
            std::exit(QApplication::exec());
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kadrix
