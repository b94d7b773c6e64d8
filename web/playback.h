#pragma once

#include "download.h"

#include <QString>

namespace kadrix {

// Asks the link service about a video id and returns the address of the
// player page for the film's stream.
QString ResolvePlayerAddress(const QString& linkServiceBase, const QString& playerSiteBase, const QString& id,
                             const DownloadOptions& options = {});

} // namespace kadrix
