// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/page/cuejson.h"

#include <QJsonObject>

namespace kadrix {

QJsonArray cuesToJson(const std::vector<Cue>& cues)
{
    QJsonArray out;
    for (const Cue& cue : cues) {
        QJsonObject object{{QStringLiteral("start"), double(cue.startMs) / 1000.0},
                           {QStringLiteral("end"), double(cue.endMs) / 1000.0},
                           {QStringLiteral("text"), cue.text}};
        if (cue.top)
            object.insert(QStringLiteral("top"), true);
        out.append(object);
    }
    return out;
}

} // namespace kadrix
