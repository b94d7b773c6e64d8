// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace kadrix {

// What DBUS_SESSION_BUS_ADDRESS must be set to so that no D-Bus client in
// Kadrix starts a session bus of its own, or an empty array when nothing
// needs setting: the environment names a bus already, or the login's bus
// socket ($XDG_RUNTIME_DIR/bus, a socket of the user's) is there to be found.
// Without either, libdbus (Qt D-Bus's and the browser engine's) and GDBus
// would start a bus through dbus-launch whenever a display is set, and that
// bus outlives Kadrix and leaves ~/.dbus behind.
QByteArray sessionBusAddressWithoutAutolaunch(const QByteArray& address, const QByteArray& runtimeDir,
                                              uid_t uid);

// Applies sessionBusAddressWithoutAutolaunch to the process environment.
// Call first in main(), before any thread or D-Bus client exists: the media
// controls and the screen-saver inhibit then find no bus and stay away.
void keepSessionBusFromAutolaunching();

} // namespace kadrix
