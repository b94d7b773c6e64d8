// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace kadrix {

// Must run before the application object exists: the browser engine reads
// its switches at start. Turns the engine's sandbox off only when Kadrix
// runs as root (the engine refuses to start as root with it on), and keeps
// the engine from writing shader caches to disk.
void prepareBrowserEngine();

// Whether the engine's sandbox must be off for this effective user.
bool sandboxMustBeDisabled(unsigned effectiveUid);

// The engine's switches: the user's own (QTWEBENGINE_CHROMIUM_FLAGS) with
// Kadrix's added. A switch the user gave stands; features Kadrix turns off
// join the user's --disable-features list, since the engine reads only one.
QByteArray engineSwitches(const QByteArray& userSwitches);

} // namespace kadrix
