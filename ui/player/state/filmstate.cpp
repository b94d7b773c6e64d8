// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/state/filmstate.h"

#include <algorithm>
#include <cmath>

namespace kadrix {

namespace {

// Past any screen, in CSS pixels.
constexpr double kFarthest = 1e5;

} // namespace

// What the page's <video> gives is the page's to choose: a duration of
// 1e308 or a negative time is possible, so every number is checked.
double FilmState::checkedSeconds(const QVariant& value)
{
    const double v = value.toDouble();
    return std::isfinite(v) && v > 0 ? std::min(v, 1e9) : 0;
}

FilmState FilmState::fromScript(const QVariantMap& map)
{
    FilmState s;
    s.video = map.value(QStringLiteral("video")).toBool();
    if (!s.video)
        return s;
    s.paused = map.value(QStringLiteral("paused")).toBool();
    s.ended = map.value(QStringLiteral("ended")).toBool();
    s.error = map.value(QStringLiteral("error")).toBool();
    s.seekable = map.value(QStringLiteral("seekable")).toBool();
    s.started = map.value(QStringLiteral("started")).toBool();
    s.muted = map.value(QStringLiteral("muted")).toBool();
    s.position = checkedSeconds(map.value(QStringLiteral("position")));
    s.duration = checkedSeconds(map.value(QStringLiteral("duration")));
    const double volume = map.value(QStringLiteral("volume")).toDouble();
    s.volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    const double rate = map.value(QStringLiteral("rate"), 1.0).toDouble();
    s.rate = std::isfinite(rate) && rate > 0 ? std::clamp(rate, kRateMin, kRateMax) : 1.0;
    const double aspect = map.value(QStringLiteral("aspect")).toDouble();
    s.aspect = std::isfinite(aspect) && aspect > 0.1 && aspect < 10 ? aspect : 0;
    // A page puts its film anywhere, at any size: a box with any number
    // missing or not finite is no box, and one far off the screen is cut
    // to a screen's scale (the view cuts it to itself).
    const QVariantMap box = map.value(QStringLiteral("box")).toMap();
    double edges[4];
    const char* const names[4] = {"x", "y", "width", "height"};
    bool whole = true;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        edges[i] = box.value(QLatin1String(names[i])).toDouble(&ok);
        whole = whole && ok && std::isfinite(edges[i]);
    }
    if (whole && edges[2] > 0 && edges[3] > 0) {
        const double left = std::clamp(edges[0], -kFarthest, kFarthest);
        const double top = std::clamp(edges[1], -kFarthest, kFarthest);
        const QRectF shown(QPointF(left, top), QPointF(std::clamp(edges[0] + edges[2], left, kFarthest),
                                                       std::clamp(edges[1] + edges[3], top, kFarthest)));
        if (!shown.isEmpty())
            s.box = shown;
    }
    return s;
}

} // namespace kadrix
