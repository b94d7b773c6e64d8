// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/playback.h"

#include "web/agent.h"
#include "web/textops.h"

namespace kadrix {

QString readStreamAddress(const QString& reply)
{
    // The stream's host is the un value with its first character replaced
    // by "s": the delete takes the marker and that first character at once.
    const QString marker = QStringLiteral("un=\"");
    QString rest = reply;
    const qsizetype p = FindText(marker, rest);
    DeleteText(rest, 1, p + marker.size());
    const QString value = CutText(rest, 1, FindText(QStringLiteral("\""), rest) - 1);
    return QStringLiteral("http://s") + value;
}

QString ResolvePlayerAddress(const QString& linkServiceBase, const QString& playerSiteBase, const QString& id,
                             const DownloadOptions& options)
{
    const QString request = linkServiceBase + QStringLiteral("/xml/videolink.php?v=") + id;
    const QString reply = DownloadText(agentName, request, options);
    return playerSiteBase + QStringLiteral("/medias/player_flv_maxi.swf?flv=") + readStreamAddress(reply);
}

} // namespace kadrix
