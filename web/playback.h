// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/download.h"

#include <QString>

namespace kadrix {

// Asks the link service about a video id and returns the address of the
// player page for the film's stream.
QString ResolvePlayerAddress(const QString& linkServiceBase, const QString& playerSiteBase, const QString& id,
                             const DownloadOptions& options = {});

// The stream's address ("http://s" and the rest of the un value) out of the
// link service's reply; ResolvePlayerAddress wraps it in the player page's.
QString readStreamAddress(const QString& reply);

} // namespace kadrix
