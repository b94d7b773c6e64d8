// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kadrix {

// The agent name every lookup sends with its downloads.
inline const QString agentName = QStringLiteral("X");

} // namespace kadrix
