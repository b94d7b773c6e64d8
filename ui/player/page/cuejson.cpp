// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/page/cuejson.h"

#include <QJsonObject>

namespace kadrix {

namespace {

// Turns subtitle cues into a JSON array, one object for each cue in the order given. Times, text
// and the optional placing go into each object, and a placing key is written only when the cue
// departs from the default.
QString alignName(CueAlign align)
{
    switch (align) {
    case CueAlign::Usual:
        break;
    case CueAlign::Start:
        return QStringLiteral("start");
    case CueAlign::Center:
        return QStringLiteral("center");
    case CueAlign::End:
        return QStringLiteral("end");
    case CueAlign::Left:
        return QStringLiteral("left");
    case CueAlign::Right:
        return QStringLiteral("right");
    }
    return {};
}

} // namespace

QJsonArray cuesToJson(const std::vector<Cue>& cues)
{
    QJsonArray out;
    for (const Cue& cue : cues) {
        // Dividing as double keeps the fraction: 1500 ms becomes 1.5 seconds.
        QJsonObject object{{QStringLiteral("start"), double(cue.startMs) / 1000.0},
                           {QStringLiteral("end"), double(cue.endMs) / 1000.0},
                           {QStringLiteral("text"), cue.text}};
        if (cue.top)
            object.insert(QStringLiteral("top"), true);
        // A negative position means none was set; 0 is a real one and is written.
        if (cue.position >= 0)
            object.insert(QStringLiteral("position"), int(cue.position));
        if (cue.align != CueAlign::Usual)
            object.insert(QStringLiteral("align"), alignName(cue.align));
        out.append(object);
    }
    return out;
}

} // namespace kadrix
