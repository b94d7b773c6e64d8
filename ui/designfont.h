// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace kadrix {

// The font the windows were designed with: "MS Sans Serif", 11 pixels,
// falling back to the system's sans serif where it is not installed.
QFont designFont();

} // namespace kadrix
