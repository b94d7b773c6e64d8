// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessionbus.h"

#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace kadrix {

namespace {

// An address of no transport the client libraries know: connecting to it
// fails at once, quietly, and none of them goes on to start a bus.
constexpr char kNoSessionBus[] = "disabled:";

// The test libdbus makes before its fallback: a socket owned by the user.
bool loginBusIsThere(const QByteArray& runtimeDir, uid_t uid)
{
    if (runtimeDir.isEmpty())
        return false;
    struct stat st {};
    const QByteArray socket = runtimeDir + "/bus";
    return ::stat(socket.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == uid;
}

} // namespace

QByteArray sessionBusAddressWithoutAutolaunch(const QByteArray& address, const QByteArray& runtimeDir,
                                              uid_t uid)
{
    if (!address.isEmpty() || loginBusIsThere(runtimeDir, uid))
        return {};
    return kNoSessionBus;
}

void keepSessionBusFromAutolaunching()
{
    const QByteArray address = sessionBusAddressWithoutAutolaunch(qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                                                                  qgetenv("XDG_RUNTIME_DIR"), ::getuid());
    if (!address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

} // namespace kadrix
