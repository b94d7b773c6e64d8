#include "playback.h"

#include "textops.h"

namespace kadrix {

QString ResolvePlayerAddress(const QString& linkServiceBase, const QString& playerSiteBase, const QString& id,
                             const DownloadOptions& options)
{
    const QString request = linkServiceBase + QStringLiteral("/xml/videolink.php?v=") + id;
    QString reply = DownloadText(QStringLiteral("X"), request, options);

    // The stream's host is the un value with its first character replaced
    // by "s": the delete takes the marker and that first character at once.
    const qsizetype p = FindText(QStringLiteral("un=\""), reply);
    DeleteText(reply, 1, p + 4);
    const QString value = CutText(reply, 1, FindText(QStringLiteral("\""), reply) - 1);
    const QString stream = QStringLiteral("http://s") + value;

    return playerSiteBase + QStringLiteral("/medias/player_flv_maxi.swf?flv=") + stream;
}

} // namespace kadrix
