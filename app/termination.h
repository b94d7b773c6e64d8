// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kadrix {

// SIGTERM, SIGINT and SIGHUP end Kadrix the way closing its main window
// does, at once even in the middle of a download, so that a session logout
// or a test harness stops it cleanly. A second signal ends the process on
// the spot, for when something keeps the first from being handled.
// Call after the application object exists.
void quitOnTerminationSignals();

// Whether a termination signal has been handled: start-up stops at the next
// step instead of entering the main loop.
bool terminationRequested();

} // namespace kadrix
