// SPDX-License-Identifier: GPL-3.0-or-later
// What a film page's <video> reports is the page's to choose: every number
// Kadrix takes from it is checked. And where a film left is resumed.

#include "ui/player/state/filmstate.h"
#include "ui/player/state/notes.h"
#include "ui/player/state/resume.h"

#include <gtest/gtest.h>

#include <limits>

namespace kadrix {
namespace {

// Runs the player's small state helpers over tables of input and expected result, with no window
// or web page involved. FilmState::fromScript takes a variant map such as a page script would send
// and must turn odd numbers into usable ones, by falling back to a default or by cutting them to a
// limit. keyNote turns an action name and a value into the Polish text shown for a key press.
// ResumePlaces is told where a film was left and later asked where to go on. The rows do not
// depend on one another, as the object under test is built anew for each.
TEST(FilmState, NumbersFromThePageAreChecked)
{
    // The inputs are QVariant so that a row can hold a number or a string, since a script may send
    // either.
    struct Case {
        const char* what;
        QVariant position, duration, volume;
        double wantPosition, wantDuration, wantVolume;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Position and duration fall to 0 when unusable and are cut to 1e9, so 1e300 gives 1e9. Volume
    // is held between 0 and 1, and NaN gives 1, full volume. A string that reads as a number
    // counts as that number ("12" gives 12), while "loud" gives 0, not the 1 that NaN gives. An
    // endless duration, as a live stream has, becomes 0.
    const Case cases[] = {
        {"plain", 12.5, 60.0, 0.4, 12.5, 60, 0.4},
        {"live stream", 3.0, inf, 1.0, 3, 0, 1},
        {"not a number", nan, nan, nan, 0, 0, 1},
        {"negative", -5.0, -1.0, -0.5, 0, 0, 0},
        {"too loud", 1.0, 2.0, 7.0, 1, 2, 1},
        {"absurdly long", 1e300, 1e308, 1.0, 1e9, 1e9, 1},
        {"text", QStringLiteral("12"), QStringLiteral("x"), QStringLiteral("loud"), 12, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FilmState s = FilmState::fromScript({{QStringLiteral("video"), true},
                                                   {QStringLiteral("position"), c.position},
                                                   {QStringLiteral("duration"), c.duration},
                                                   {QStringLiteral("volume"), c.volume}});
        // Exact comparison is fine here, as the wanted values are the input itself or a fixed
        // limit. A NaN that slipped through would fail, since NaN equals nothing.
        EXPECT_EQ(s.position, c.wantPosition);
        EXPECT_EQ(s.duration, c.wantDuration);
        EXPECT_EQ(s.volume, c.wantVolume);
    }
    // No <video>: nothing else counts.
    const FilmState none = FilmState::fromScript({{QStringLiteral("video"), false},
                                                  {QStringLiteral("paused"), false},
                                                  {QStringLiteral("position"), 9.0}});
    // paused is false in the map, yet without a video the film must not count as playing, and the
    // 9 seconds are dropped.
    EXPECT_FALSE(none.playing());
    EXPECT_EQ(none.position, 0);
}

TEST(FilmState, TheSpeedAndThePicturesShapeAreChecked)
{
    // An invalid QVariant in a row means that the script did not send the key.
    struct Case {
        const char* what;
        QVariant rate, aspect;
        double wantRate, wantAspect;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A positive rate is cut to the range 0.25 to 4, so 16 gives 4 and 0.0625 gives 0.25. A
    // negative rate or NaN is not cut to the nearest limit but gives the normal speed, 1. An
    // aspect that cannot be a real picture's (zero, negative, endless, 1e-9 or 1e6) gives 0, the
    // same as when none was sent.
    const Case cases[] = {
        {"plain", 1.25, 16.0 / 9, 1.25, 16.0 / 9},
        {"not said", QVariant(), QVariant(), 1, 0},
        {"beyond the speeds Kadrix plays at", 16.0, 0.0, 4, 0},
        {"below them", 0.0625, 1e-9, 0.25, 0},
        {"backwards", -1.0, -1.0, 1, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), inf, 1, 0},
        {"a picture one pixel high", 1.0, 1e6, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap map{{QStringLiteral("video"), true}};
        // The key is left out altogether, so the row tests a missing entry and not one that holds
        // an invalid value.
        if (c.rate.isValid())
            map.insert(QStringLiteral("rate"), c.rate);
        if (c.aspect.isValid())
            map.insert(QStringLiteral("aspect"), c.aspect);
        const FilmState s = FilmState::fromScript(map);
        EXPECT_EQ(s.rate, c.wantRate);
        EXPECT_EQ(s.aspect, c.wantAspect);
    }
}

// Where the film stands is the page's to choose too, frames included.
TEST(FilmState, TheFilmsBoxIsChecked)
{
    struct Case {
        const char* what;
        QVariant box;
        QRectF want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Builds the nested map that a script would send for the box. An invalid width or height
    // leaves that key out, which is how the "no height" row is made.
    const auto box = [](QVariant x, QVariant y, QVariant width, QVariant height) {
        QVariantMap map{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
        if (width.isValid())
            map.insert(QStringLiteral("width"), width);
        if (height.isValid())
            map.insert(QStringLiteral("height"), height);
        return QVariant(map);
    };
    // A box without a positive, finite size, or with a NaN corner, gives the empty rectangle.
    // Others are cut to the square from -1e5 to 1e5 both ways: a box from -1e300 that is 1e301
    // wide ends near 9e300, so what remains starts at -1e5 and is 2e5 wide. A box at x = 1e6 has
    // no part in that square and comes out empty.
    const Case cases[] = {
        {"plain", box(16.0, 320.5, 240.0, 135.0), {16, 320.5, 240, 135}},
        {"none said", QVariant(), {}},
        {"no height", box(16.0, 320.0, 240.0, QVariant()), {}},
        {"not a number", box(nan, 320.0, 240.0, 135.0), {}},
        {"endless", box(0.0, 0.0, inf, 135.0), {}},
        {"no size", box(16.0, 320.0, 0.0, 135.0), {}},
        {"turned inside out", box(16.0, 320.0, -240.0, 135.0), {}},
        {"far up and left, reaching into view", box(-1e300, -1e300, 1e301, 1e301), {-1e5, -1e5, 2e5, 2e5}},
        {"wholly beyond any screen", box(1e6, 0.0, 240.0, 135.0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap map{{QStringLiteral("video"), true}};
        if (c.box.isValid())
            map.insert(QStringLiteral("box"), c.box);
        const FilmState s = FilmState::fromScript(map);
        EXPECT_EQ(s.box, c.want) << s.box.x() << "," << s.box.y() << " " << s.box.width() << "x"
                                 << s.box.height();
    }
}

TEST(KeyNote, WhatTheKeysDidInPolish)
{
    struct Case {
        const char* action;
        double value;
        QString want;
    };
    // Numbers take the Polish decimal comma and lose trailing zeros: 1.25 reads 1,25 and 4 reads
    // 4. Eleven volume steps of 0.05 are not exact in binary but must still read 55%. For "muted"
    // the value is the new state, 1 for silent and 0 for sound. The last two rows give an empty
    // string, so an unknown name is not echoed into the note.
    const Case cases[] = {
        {"rate", 1.25, QStringLiteral("Prędkość: 1,25×")},
        {"rate", 0.5, QStringLiteral("Prędkość: 0,5×")},
        {"rate", 4, QStringLiteral("Prędkość: 4×")},
        {"volume", 0.4, QStringLiteral("Głośność: 40%")},
        {"volume", 0.05 * 11, QStringLiteral("Głośność: 55%")},
        {"seekBy", 10, QStringLiteral("+10 s")},
        {"seekBy", -5, QStringLiteral("−5 s")},
        {"muted", 1, QStringLiteral("Wyciszono")},
        {"muted", 0, QStringLiteral("Dźwięk włączony")},
        {"jumpTo", 0.3, QStringLiteral("Skok do 30%")},
        {"frame", -1, QStringLiteral("Klatka wstecz")},
        {"play", 0, QStringLiteral("Odtwarzanie")},
        {"pause", 0, QStringLiteral("Pauza")},
        // The keys' own business, or a name the script does not send.
        {"miniPlayer", 0, QString()},
        {"<b>anything</b>", 1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(keyNote(QLatin1String(c.action), c.value), c.want);
    }
}

TEST(ResumePlaces, WhereAFilmGoesOnFrom)
{
    struct Case {
        const char* what;
        double position, duration;
        bool ended;
        double want;
    };
    // The limit is ten seconds before the end, with the limit itself counted as finished: at 50 of
    // 60 seconds 10 remain and the film starts over, at 49.9 there are 10.1 and the place is kept.
    // A duration of 0 means the length is unknown, so there is no end to measure from and 25 is
    // kept. The ended flag outweighs the position.
    const Case cases[] = {
        {"part-way", 25, 60, false, 25},
        {"length not known", 25, 0, false, 25},
        {"just over ten seconds before the end", 49.9, 60, false, 49.9},
        {"in the last ten seconds", 50, 60, false, 0},
        {"at the end", 60, 60, true, 0},
        {"ended, wherever it says it is", 12, 60, true, 0},
        {"at its beginning", 0, 60, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResumePlaces places;
        // An earlier place at 30 seconds is stored first. Where 0 is wanted, this proves that the
        // second leave() forgets the old place; if it merely stored nothing new, place() would
        // still answer 30.
        places.leave(QStringLiteral("film"), 30, 60, false);
        places.leave(QStringLiteral("film"), c.position, c.duration, c.ended);
        EXPECT_EQ(places.place(QStringLiteral("film")), c.want);
        // A film that was never left starts at 0, whatever is stored for others.
        EXPECT_EQ(places.place(QStringLiteral("another film")), 0);
    }
}

} // namespace
} // namespace kadrix
