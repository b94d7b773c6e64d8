// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kadrix {

// The on-screen note for what one of Kadrix's keys did to the film, in
// Polish: action and value as the page's keys script reports them
// ("volume", 0.4 -> "Głośność: 40%"). Empty for an action that shows none.
QString keyNote(const QString& action, double value);

// "Prędkość: 1,25×".
QString rateNote(double rate);

} // namespace kadrix
