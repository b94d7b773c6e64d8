#pragma once

namespace kadrix {

// SIGTERM, SIGINT and SIGHUP end Kadrix the way closing its main window
// does, so that a session logout or a test harness stops it cleanly.
// Call after the application object exists.
void quitOnTerminationSignals();

} // namespace kadrix
