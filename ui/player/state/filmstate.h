// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QVariant>
#include <QVariantMap>

namespace kadrix {

// The speeds a film plays at, and how far a key moves its volume. The
// page's scripts have them from the film's start.
constexpr double kRateMin = 0.25;
constexpr double kRateMax = 4;
constexpr double kVolumeStep = 0.1;

// How the film of a page stands, as its page's <video> says.
struct FilmState {
    bool video = false; // the page holds a <video> at all
    bool paused = true;
    bool ended = false;
    bool error = false;
    bool seekable = false;
    bool muted = false;
    // The engine has said the film plays since it last paused, ended or
    // loaded: its frames come. A film that fails to start never gets here.
    bool started = false;
    double position = 0; // seconds
    double duration = 0; // seconds; 0 when not known (or a live stream)
    double volume = 1;   // 0 to 1
    double rate = 1;     // the speed, kRateMin to kRateMax
    double aspect = 0;   // the picture's width over its height; 0 when not known
    // What shows of the <video> in the page's view, in its CSS pixels
    // (frames and all); empty when not known, or when none of it shows.
    QRectF box;

    bool playing() const { return video && !paused && !ended && !error; }
    // The volume as heard.
    double heardVolume() const { return muted ? 0 : volume; }
    // The state from what the page's script sent, every value checked.
    static FilmState fromScript(const QVariantMap& map);
    // A time the page gave: finite, and 0 to 1e9 seconds.
    static double checkedSeconds(const QVariant& value);
    bool operator==(const FilmState&) const = default;
};

// What a film page starts with: its place, the volume and the mute carried
// over from the last film, and the speed.
struct FilmStart {
    double place = 0;
    double volume = 1;
    bool muted = false;
    double rate = 1;
};

} // namespace kadrix
