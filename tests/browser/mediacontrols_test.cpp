// SPDX-License-Identifier: GPL-3.0-or-later
// What the player window adds to a film, with the real engine on a private
// session bus: the desktop's media controls (read and driven by a D-Bus
// client), the screen kept awake (a stand-in screen saver and portal on the
// same bus), and the page seeing nothing of it. Our own player page and a
// bare page holding a plain <video> both serve: the host's page does not
// matter.

#include "sites/sites.h"
#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "support/desktopbus.h"
#include "support/playerpage.h"
#include "support/qtprinters.h"
#include "support/showcounter.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/player/filmsession.h"
#include "ui/player/onscreennote.h"
#include "ui/player/pl.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>

namespace kadrix {
namespace {

using test::evalJs;
using test::kMpris;
using test::kMprisPath;
using test::kMprisPlayer;
using test::kMprisRoot;
using test::ShowCounter;

const QString kFilmTitle = QStringLiteral("Nocny pociąg do Przemyśla / Night Train (2012)");

// Pages of some host, served beside the stand-in sites.
// As plain as it gets: one <video>, no script.
const char* const kBarePage = R"(<!doctype html>
<html><head><title>Some host</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay controls></video>
</body></html>)";

// A decoy first, then the film: the one that plays is the film.
const char* const kTwoVideosPage = R"(<!doctype html>
<html><head><title>Another video</title></head><body>
<video id="trailer" src="STREAM/plansza.mp4" muted preload="auto"></video>
<video id="film" src="STREAM/plansza.mp4" autoplay></video>
</body></html>)";

// Another host's film page of the same kind.
const char* const kOtherPage = R"(<!doctype html>
<html><head><title>Other host</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay controls></video>
</body></html>)";

// The film with a link to another video at the top left, where a viewer
// clicks it.
const char* const kLinkPage = R"(<!doctype html>
<html><head><title>Some host</title></head><body style="margin:0">
<a id="next" href="/two.html" style="display:block;width:200px;height:60px">Another video</a>
<video id="film" src="STREAM/plansza.mp4" autoplay controls></video>
</body></html>)";

// Goes to a page of its own choosing, titled to be read out on the desktop,
// with no viewer's click: the engine calls it a link followed all the same.
const char* const kForgingPage = R"(<!doctype html>
<html><head><title>Some host</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay controls></video>
<script>setTimeout(() => { location.href = '/scam.html'; }, 1500);</script>
</body></html>)";
const char* const kScamPage = R"(<!doctype html>
<html><head><title>Call 0800 SCAM</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay controls></video>
</body></html>)";

// Counts its film's volume changes.
const char* const kCountingPage = R"(<!doctype html>
<html><head><title>Some host</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay loop controls></video>
<script>
window.volumeChanges = 0;
document.getElementById('film').addEventListener('volumechange', () => { ++window.volumeChanges; });
</script></body></html>)";

const char* const kNoVideoPage = R"(<!doctype html>
<html><head><title>Words only</title></head><body><p>No film here.</p></body></html>)";

// Plays its clip with sound after a click, as a news page's video may.
const char* const kNewsWithVideo = R"(<!doctype html>
<html><body style="margin:0"><video id="film" src="STREAM/plansza.mp4" style="width:100%;height:100px"></video>
<script>
document.addEventListener('mousedown', () => document.getElementById('film').play());
</script></body></html>)";

class MediaControls : public test::PlayerPageTest {
protected:
    static void SetUpTestSuite()
    {
        startSites({{"/bare.html", kBarePage},
                    {"/two.html", kTwoVideosPage},
                    {"/other.html", kOtherPage},
                    {"/words.html", kNoVideoPage},
                    {"/news.html", kNewsWithVideo},
                    {"/link.html", kLinkPage},
                    {"/forging.html", kForgingPage},
                    {"/scam.html", kScamPage},
                    {"/counting.html", kCountingPage}});
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_saver.ready()) << "no session bus, or the screen saver's names are taken";
        m_client.listenToPlayer();
    }

    QString trackId() { return m_client.metadata().value(QStringLiteral("mpris:trackid")).toString(); }
    QString title() { return m_client.metadata().value(QStringLiteral("xesam:title")).toString(); }
    bool setVolume(double volume) { return m_client.setPlayerProperty(QStringLiteral("Volume"), volume); }
    bool screenHeld() const { return m_saver.screenSaverHeld() > 0 && m_saver.portalHeld() > 0; }
    bool screenFree() const { return m_saver.screenSaverHeld() == 0 && m_saver.portalHeld() == 0; }

    test::StandInScreenSaver m_saver;
    test::MediaControlsClient m_client;
};

class OnAnyPage : public MediaControls, public ::testing::WithParamInterface<const char*> {
protected:
    QString address() const
    {
        return QString::fromLatin1(GetParam()) == QLatin1String("OurPlayerPage") ? playerPage("kolej.flv")
                                                                                 : hostPage("/bare.html");
    }
};

TEST_P(OnAnyPage, MediaControlsNameTheFilmAndActOnIt)
{
    TForm2 player;
    player.setFilm(QStringLiteral("s1k2l3"), kFilmTitle);
    ASSERT_NO_FATAL_FAILURE(play(player, address()));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing"))) << m_client.lastError().toStdString();
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.currentTime > 1")));

    // One entry for Kadrix: the engine's own is not there beside it.
    EXPECT_EQ(m_client.mediaPlayers(), QStringList{kMpris});
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("Identity"), kMprisRoot), QStringLiteral("Kadrix"));
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("DesktopEntry"), kMprisRoot),
              QGuiApplication::desktopFileName());
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("CanRaise"), kMprisRoot), true);
    const QVariantMap metadata = m_client.metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")), kFilmTitle);
    const double duration = film(player, QStringLiteral("v.duration")).toDouble();
    EXPECT_NEAR(metadata.value(QStringLiteral("mpris:length")).toDouble() / 1e6, duration, 0.01);
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("CanSeek")), true);
    // Kadrix has the place the page last reported, a timeupdate (a quarter
    // of a second, longer on a busy machine) behind the page's own clock.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_client.playerProperty(QStringLiteral("Position")).toLongLong() > 1'000'000; }, 10000))
        << m_client.playerProperty(QStringLiteral("Position")).toLongLong();
    const qlonglong position = m_client.playerProperty(QStringLiteral("Position")).toLongLong();
    EXPECT_LE(double(position) / 1e6, film(player, QStringLiteral("v.currentTime")).toDouble());

    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("PlayPause"))) << m_client.lastError().toStdString();
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("v.paused")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Paused")));
    EXPECT_TRUE(m_client.waitForAnnounced(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")))
        << "no PropertiesChanged for the pause";

    const double before = film(player, QStringLiteral("v.currentTime")).toDouble();
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Seek"), {qlonglong(4'000'000)}));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("Math.abs(v.currentTime - %1) < 0.5").arg(before + 4)))
        << film(player, QStringLiteral("v.currentTime")).toDouble() << " after seeking from " << before;
    const bool toldSeeked = QTest::qWaitFor(
        [&] {
            for (const QDBusMessage& m : m_client.signalsSeen()) {
                if (m.member() == QLatin1String("Seeked") &&
                    std::abs(m.arguments().value(0).toDouble() / 1e6 - (before + 4)) < 0.5)
                    return true;
            }
            return false;
        },
        10000);
    EXPECT_TRUE(toldSeeked) << "no Seeked signal";

    const QString track = metadata.value(QStringLiteral("mpris:trackid")).toString();
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("SetPosition"),
                                   {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(2'500'000)}));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("Math.abs(v.currentTime - 2.5) < 0.3")));

    m_client.setPlayerProperty(QStringLiteral("Volume"), 0.25);
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("Math.abs(v.volume - 0.25) < 0.01 && !v.muted")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_client.playerProperty(QStringLiteral("Volume")).toDouble() == 0.25; }, 10000));

    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Play")));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("!v.paused")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));

    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Raise"), {}, kMprisRoot));
    EXPECT_TRUE(player.isVisible());

    player.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_client.mediaPlayers().isEmpty(); }, 10000))
        << m_client.mediaPlayers().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, OnAnyPage, ::testing::Values("OurPlayerPage", "BareVideoPage"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// How playback stops; the screen is let go each time.
struct Stopping {
    const char* name;
    std::function<void(TForm2&)> stop;
};

class ScreenSaver : public MediaControls, public ::testing::WithParamInterface<Stopping> {};

TEST_P(ScreenSaver, HeldWhileTheFilmPlaysAndLetGoWhenItStops)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.currentTime > 1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenHeld(); }, 20000))
        << m_saver.calls().join(u'\n').toStdString();

    GetParam().stop(player);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenFree(); }, 20000))
        << m_saver.calls().join(u'\n').toStdString();
    for (const QString& call : m_saver.calls())
        std::cout << GetParam().name << ": " << call.toStdString() << '\n';
}

INSTANTIATE_TEST_SUITE_P(
    Player, ScreenSaver,
    ::testing::Values(
        Stopping{"Pause",
                 [](TForm2& p) {
                     evalJs(p.www()->page(), QStringLiteral("document.getElementById('film').pause()"));
                 }},
        Stopping{
            "End",
            [](TForm2& p) {
                evalJs(p.www()->page(),
                       QStringLiteral(
                           "(v => { v.currentTime = v.duration - 0.3; })(document.getElementById('film'))"));
            }},
        Stopping{"Error",
                 [](TForm2& p) {
                     evalJs(p.www()->page(),
                            QStringLiteral("document.getElementById('film').src = '/no-such-clip.mp4'"));
                 }},
        Stopping{"Hide", [](TForm2& p) { p.hide(); }}, Stopping{"Close", [](TForm2& p) { p.close(); }}),
    [](const ::testing::TestParamInfo<Stopping>& p) { return std::string(p.param.name); });

TEST_F(MediaControls, TheSpeedReadSetAndAnnounced)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("Rate")), 1.0);
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("MinimumRate")), 0.25);
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("MaximumRate")), 4.0);

    const auto setRate = [&](double rate) {
        return m_client.setPlayerProperty(QStringLiteral("Rate"), rate);
    };
    const auto announced = [&](double rate) {
        return m_client.waitForAnnounced(QStringLiteral("Rate"), rate);
    };
    struct Case {
        const char* what;
        double set;
        double want;
    };
    const Case cases[] = {
        {"below the slowest", 0.1, 0.25},
        {"beyond the fastest", 10, 4},
        {"backwards is no speed: left as it was", -2, 4},
        {"faster", 1.5, 1.5},
        {"slower", 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(setRate(c.set)) << m_client.lastError().toStdString();
        EXPECT_TRUE(
            waitForFilm(player, QStringLiteral("v.playbackRate === %1 && v.preservesPitch").arg(c.want)))
            << film(player, QStringLiteral("v.playbackRate")).toDouble();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_client.playerProperty(QStringLiteral("Rate")) == c.want; },
                                    10000));
        EXPECT_TRUE(announced(c.want));
    }
    EXPECT_EQ(player.note()->text(), QStringLiteral("Prędkość: 0,5×"));

    // The page's own speed is the film's too.
    evalJs(player.www()->page(), QStringLiteral("document.getElementById('film').playbackRate = 2"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_client.playerProperty(QStringLiteral("Rate")) == 2.0; }, 10000));
    EXPECT_TRUE(announced(2));
    // A speed of 0 is a pause, to the desktop: not a toggle, so a second
    // one leaves the film paused. The speed after it is heard only once
    // the page has had both. The clip is short, and by now may have ended,
    // which would read as paused too: it plays from its start.
    evalJs(player.www()->page(),
           QStringLiteral("(v => { v.currentTime = 0; v.play(); })(document.getElementById('film'))"));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("!v.paused && !v.ended && v.currentTime < 5")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(setRate(0));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("v.paused && !v.ended && v.playbackRate === 2")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Paused")));
    ASSERT_TRUE(setRate(0));
    ASSERT_TRUE(setRate(1.5));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("v.playbackRate === 1.5")));
    EXPECT_TRUE(film(player, QStringLiteral("v.paused")).toBool());
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("PlaybackStatus")), QStringLiteral("Paused"));
}

TEST_F(MediaControls, StopFullScreenAndThePositionAsDesktopsReadThem)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.currentTime > 1")));

    // Stopped, not paused, until it plays again.
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Stop")));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("v.paused && v.currentTime === 0")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Stopped")));
    QTest::qWait(500); // reports from before the stop, arriving late, leave it so
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("PlaybackStatus")), QStringLiteral("Stopped"));
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Play")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Pause")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Paused")));

    // Full screen from the desktop, told back to it.
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("CanSetFullscreen"), kMprisRoot), true);
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("Fullscreen"), kMprisRoot), false);
    const auto setFullScreen = [&](bool on) {
        return m_client.setPlayerProperty(QStringLiteral("Fullscreen"), on, kMprisRoot);
    };
    const auto announced = [&](bool on) {
        return m_client.waitForAnnounced(QStringLiteral("Fullscreen"), on, kMprisRoot);
    };
    ASSERT_TRUE(setFullScreen(true)) << m_client.lastError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isFullScreen(); }, 10000));
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("Fullscreen"), kMprisRoot), true);
    EXPECT_TRUE(announced(true));
    ASSERT_TRUE(setFullScreen(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.isFullScreen(); }, 10000));
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("Fullscreen"), kMprisRoot), false);
    EXPECT_TRUE(announced(false));

    // Position changes all the time and is never announced: desktops are
    // told so, and ask for it.
    const auto xml = m_client.call(kMpris, kMprisPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                   QStringLiteral("Introspect"));
    ASSERT_TRUE(xml.has_value()) << m_client.lastError().toStdString();
    QXmlStreamReader reader(xml->arguments().value(0).toString());
    QString interface;
    QString property;
    QMap<QString, QString> emitsChanged; // Player's property -> its annotation
    QStringList playerProperties;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = reader.name();
        const auto attribute = [&](const char* a) {
            return reader.attributes().value(QLatin1String(a)).toString();
        };
        if (name == QLatin1String("interface")) {
            interface = attribute("name");
        } else if (name == QLatin1String("property") && interface == kMprisPlayer) {
            property = attribute("name");
            playerProperties << property + QLatin1Char(':') + attribute("type") + QLatin1Char(':') +
                                    attribute("access");
        } else if (name == QLatin1String("annotation") && interface == kMprisPlayer &&
                   attribute("name") == QLatin1String("org.freedesktop.DBus.Property.EmitsChangedSignal")) {
            emitsChanged.insert(property, attribute("value"));
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(emitsChanged, (QMap<QString, QString>{{QStringLiteral("Position"), QStringLiteral("false")}}));
    for (const char* p : {"Position:x:read", "Rate:d:readwrite", "Volume:d:readwrite", "Metadata:a{sv}:read",
                          "PlaybackStatus:s:read", "MinimumRate:d:read", "CanControl:b:read"})
        EXPECT_TRUE(playerProperties.contains(QLatin1String(p))) << p;
    // And what the introspection says is what the properties are.
    EXPECT_GT(m_client.playerProperty(QStringLiteral("Position")).toLongLong(), 0);
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("CanControl")), true);
}

TEST_F(MediaControls, PlayPauseAndCloseAsTheScreenSaverSeesThem)
{
    TForm2 player;
    player.setFilm(QStringLiteral("s1k2l3"), kFilmTitle);
    ASSERT_NO_FATAL_FAILURE(play(player, playerPage("kolej.flv")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenHeld(); }, 20000));
    std::cout << "-- playing\n" << m_saver.calls().join(u'\n').toStdString() << '\n';
    m_saver.clearCalls();
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Pause")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenFree(); }, 20000));
    std::cout << "-- paused\n" << m_saver.calls().join(u'\n').toStdString() << '\n';
    m_saver.clearCalls();
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Play")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenHeld(); }, 20000));
    std::cout << "-- playing again\n" << m_saver.calls().join(u'\n').toStdString() << '\n';
    m_saver.clearCalls();
    player.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenFree(); }, 20000));
    std::cout << "-- closed\n" << m_saver.calls().join(u'\n').toStdString() << '\n';
}

// The track id names the film: the same while the page renames itself,
// another for the next film; a position meant for the film before is not
// applied to this one.
TEST_F(MediaControls, EachFilmHasATrackIdOfItsOwn)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    const QString first = trackId();
    ASSERT_FALSE(first.isEmpty());

    evalJs(player.www()->page(), QStringLiteral("document.title = 'Renamed host'"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return title() == QLatin1String("Renamed host"); }, 10000))
        << title().toStdString();
    EXPECT_EQ(trackId(), first);

    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/other.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return title() == QLatin1String("Other host"); }, 20000))
        << title().toStdString();
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    const QString second = trackId();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second.isEmpty());

    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.currentTime > 1")));
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Pause")));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.paused")));
    const double pausedAt = film(player, QStringLiteral("v.currentTime")).toDouble();
    ASSERT_GT(pausedAt, 1);
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("SetPosition"),
                                   {QVariant::fromValue(QDBusObjectPath(first)), qlonglong(300'000)}));
    // What Kadrix tells the page arrives in order: once the volume asked for
    // after it is there, a seek would have been too.
    ASSERT_TRUE(setVolume(0.5));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("Math.abs(v.volume - 0.5) < 0.01")));
    EXPECT_NEAR(film(player, QStringLiteral("v.currentTime")).toDouble(), pausedAt, 0.01);

    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("SetPosition"),
                                   {QVariant::fromValue(QDBusObjectPath(second)), qlonglong(300'000)}));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("Math.abs(v.currentTime - 0.3) < 0.05")))
        << film(player, QStringLiteral("v.currentTime")).toDouble();
}

// The windows the window manager lists in a property of the root window,
// as xprop shows them: _NET_CLIENT_LIST_STACKING from the bottom up,
// _NET_ACTIVE_WINDOW the one with the focus.
QList<WId> managerWindows(const QString& property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), property});
    if (!xprop.waitForFinished(10000))
        return {};
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput()).section(u'#', 1);
    QList<WId> ids;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    for (const QRegularExpressionMatch& m : id.globalMatch(out))
        ids << WId(m.captured().toULongLong(nullptr, 16));
    return ids;
}

// Raise, under a window manager (see player_wm_test.sh): the player comes
// back from a minimised or covered window to the top, with the focus.
TEST_F(MediaControls, RaiseBringsThePlayerToTheFrontWithTheFocus)
{
    if (!qEnvironmentVariableIsSet("KADRIX_TEST_WM"))
        GTEST_SKIP() << "needs a window manager";
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    const auto onTop = [](const QWidget& w) {
        const QList<WId> stacking = managerWindows(QStringLiteral("_NET_CLIENT_LIST_STACKING"));
        return !stacking.isEmpty() && stacking.last() == w.winId() &&
               managerWindows(QStringLiteral("_NET_ACTIVE_WINDOW")).value(0) == w.winId();
    };
    const auto raised = [&] { return !player.isMinimized() && player.isActiveWindow() && onTop(player); };
    const auto raise = [&] { return m_client.mprisCall(QStringLiteral("Raise"), {}, kMprisRoot); };

    // Covered by another window, which has the focus.
    QWidget cover;
    cover.setWindowTitle(QStringLiteral("Another program"));
    cover.setGeometry(player.geometry());
    cover.show();
    cover.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onTop(cover) && cover.isActiveWindow(); }, 10000));
    ASSERT_TRUE(raise()) << m_client.lastError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(raised, 10000))
        << "minimised " << player.isMinimized() << " active " << player.isActiveWindow();

    player.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isMinimized() && !onTop(player); }, 10000));
    ASSERT_TRUE(raise()) << m_client.lastError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(raised, 10000))
        << "minimised " << player.isMinimized() << " active " << player.isActiveWindow();
    // Still the film it was, playing on.
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("!v.paused")));
}

// A stream that fails is no film that could go on: Stopped, not Paused.
TEST_F(MediaControls, AFilmWhoseStreamFailsReadsStopped)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    evalJs(player.www()->page(), QStringLiteral("document.getElementById('film').src = '/no-such-clip.mp4'"));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.error !== null")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Stopped")))
        << m_client.playerProperty(QStringLiteral("PlaybackStatus")).toString().toStdString();
    EXPECT_TRUE(m_client.waitForAnnounced(QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")));
}

// The volume as the desktop's slider shows it: told whenever it changes,
// from the page or from the desktop, and a volume set from the desktop on
// a muted film is heard.
TEST_F(MediaControls, TheVolumeIsAnnouncedAndADesktopVolumeUnmutes)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.volume === 1 && !v.muted")));

    evalJs(player.www()->page(), QStringLiteral("document.getElementById('film').volume = 0.5"));
    EXPECT_TRUE(m_client.waitForAnnounced(QStringLiteral("Volume"), 0.5));
    evalJs(player.www()->page(), QStringLiteral("document.getElementById('film').muted = true"));
    EXPECT_TRUE(m_client.waitForAnnounced(QStringLiteral("Volume"), 0.0));
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("Volume")), QVariant(0.0));

    ASSERT_TRUE(setVolume(0.25)) << m_client.lastError().toStdString();
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("Math.abs(v.volume - 0.25) < 0.01 && !v.muted")))
        << film(player, QStringLiteral("v.volume + ' ' + v.muted")).toString().toStdString();
    EXPECT_TRUE(m_client.waitForAnnounced(QStringLiteral("Volume"), 0.25));
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("Volume")), QVariant(0.25));
}

// A client that sets the volume and the speed tens of thousands of times
// leaves the page answering: it gets the last of them, not each, and so
// does the on-screen note.
TEST_F(MediaControls, AFloodOfSetCallsReachesThePageAndTheNoteAsTheLast)
{
    constexpr int kSets = 20000;
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/counting.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    auto* note = player.findChild<OnScreenNote*>();
    ASSERT_NE(note, nullptr);
    ShowCounter notesShown;
    note->installEventFilter(&notesShown);
    const int volumeChangesBefore = film(player, QStringLiteral("window.volumeChanges")).toInt();
    for (int i = 1; i <= kSets; ++i) {
        const bool last = i == kSets;
        const auto set = [&](const char* property, double value) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                kMpris, kMprisPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
            call << kMprisPlayer << QString::fromLatin1(property) << QVariant::fromValue(QDBusVariant(value));
            m_client.connection().send(call);
        };
        set("Volume", last ? 0.3 : i % 2 ? 0.7 : 0.8);
        set("Rate", last ? 1.5 : i % 2 ? 1.25 : 1);
    }
    EXPECT_TRUE(
        test::waitForJs(player.www()->page(),
                        QStringLiteral("Math.abs(document.getElementById('film').volume - 0.3) < 0.001 && "
                                       "document.getElementById('film').playbackRate === 1.5"),
                        true, 60000) == QVariant(true))
        << film(player, QStringLiteral("v.volume + ' ' + v.playbackRate")).toString().toStdString();
    EXPECT_LT(film(player, QStringLiteral("window.volumeChanges")).toInt() - volumeChangesBefore, kSets / 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return note->text() == QStringLiteral("Prędkość: 1,5×"); }, 10000))
        << note->text().toStdString();
    EXPECT_LT(notesShown.shown, kSets / 10);
}

// Stop, as a desktop's stop button asks: the film waits at its start.
TEST_F(MediaControls, StopLeavesTheFilmPausedAtItsStart)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.currentTime > 1")));
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Stop"))) << m_client.lastError().toStdString();
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("v.paused && v.currentTime === 0")))
        << film(player, QStringLiteral("v.paused + ' ' + v.currentTime")).toString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const FilmState& s = player.filmSession()->state();
            return s.video && s.paused && s.position == 0;
        },
        10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_client.playerProperty(QStringLiteral("Position")) == QVariant(0LL); }, 10000))
        << m_client.playerProperty(QStringLiteral("Position")).toLongLong();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenFree(); }, 10000));
}

// A video Kadrix knows by no catalogue id (a page the host's links lead
// to) goes on from its own place, by its address: another such video
// starts at its own beginning.
TEST_F(MediaControls, VideosWithoutAnIdEachHaveTheirOwnPlace)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("!v.paused && v.currentTime > 0.3")));
    evalJs(player.www()->page(), QStringLiteral("document.getElementById('film').currentTime = 8"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.filmSession()->state().position >= 8; }, 20000));

    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/other.html")));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("!v.paused && v.currentTime > 0.3 && v.currentTime < 5")))
        << film(player, QStringLiteral("v.currentTime")).toDouble();

    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("!v.paused && v.currentTime >= 8")))
        << film(player, QStringLiteral("v.currentTime")).toDouble();
}

// What the screen saver and the portal are asked, argument by argument.
TEST_F(MediaControls, TheScreenIsKeptAwakeWithKadrixNameAndReason)
{
    const QString oldName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Kadrix"));
    const auto restore = qScopeGuard([&] { QCoreApplication::setApplicationName(oldName); });
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenHeld(); }, 20000))
        << m_saver.calls().join(u'\n').toStdString();

    const QList<QVariantList> screenSaver = m_saver.argumentsOf(QStringLiteral("ScreenSaver.Inhibit"));
    ASSERT_EQ(screenSaver.size(), 1) << m_saver.calls().join(u'\n').toStdString();
    EXPECT_EQ(screenSaver[0], (QVariantList{QStringLiteral("Kadrix"), QStringLiteral("Odtwarzanie filmu")}));

    const QList<QVariantList> portal = m_saver.argumentsOf(QStringLiteral("Inhibit.Inhibit"));
    ASSERT_EQ(portal.size(), 1) << m_saver.calls().join(u'\n').toStdString();
    ASSERT_EQ(portal[0].size(), 3);
    EXPECT_EQ(portal[0][0], QStringLiteral("x11:%1").arg(player.winId(), 0, 16));
    // The portal's flag for the session going idle: 8, and nothing else
    // (logging out, switching user, suspending are the user's to do).
    EXPECT_EQ(portal[0][1].typeId(), QMetaType::UInt);
    EXPECT_EQ(portal[0][1], QVariant(8u));
    const QVariantMap options = test::plainValue(portal[0][2]).toMap();
    EXPECT_EQ(options.value(QStringLiteral("reason")), QStringLiteral("Odtwarzanie filmu"));
    EXPECT_TRUE(options.value(QStringLiteral("handle_token")).toString().startsWith(QLatin1String("kadrix")));
}

// A player that goes without a hide (its window destroyed while the film
// plays, as when Kadrix is ended by a signal) still lets the screen go:
// right after it asked to hold it, and once it holds it.
TEST_F(MediaControls, APlayerDestroyedWhileItPlaysLetsTheScreenGo)
{
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "once Kadrix holds the screen" : "with Kadrix's calls in flight");
        auto player = std::make_unique<TForm2>();
        ASSERT_NO_FATAL_FAILURE(play(*player, hostPage("/bare.html")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screenHeld(); }, 20000))
            << m_saver.calls().join(u'\n').toStdString();
        if (answered) {
            // The stand-in's answers to Kadrix leave before its answer to
            // this ping, and Kadrix handles them before a call that comes
            // after it.
            ASSERT_TRUE(m_client.call(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/"),
                                      QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
            ASSERT_TRUE(m_client.playerProperty(QStringLiteral("PlaybackStatus")).isValid());
        }
        ASSERT_TRUE(player->isVisible());
        player.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screenFree(); }, 20000))
            << m_saver.calls().join(u'\n').toStdString();
    }
}

TEST_F(MediaControls, SeveralVideosTheOneThatPlaysIsTheFilm)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/two.html")));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.currentTime > 1")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Pause")));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("v.paused")));
    EXPECT_EQ(evalJs(player.www()->page(), QStringLiteral("document.getElementById('trailer').paused")),
              QVariant(true));
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Play")));
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("!v.paused")));
    EXPECT_EQ(evalJs(player.www()->page(), QStringLiteral("document.getElementById('trailer').paused")),
              QVariant(true));
}

TEST_F(MediaControls, APageTheHostLeadsToIsNotTheFilmKadrixChose)
{
    TForm2 player;
    player.setFilm(QStringLiteral("s4m5n6"), kFilmTitle);
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/link.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.currentTime > 1")));
    evalJs(player.www()->page(), QStringLiteral("document.getElementById('film').currentTime = 8"));
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("v.currentTime >= 8")));
    ASSERT_EQ(title(), kFilmTitle);

    // The viewer clicks the host's own link: the video there starts at its
    // beginning, under its page's title.
    QTest::mouseClick(player.www()->focusProxy(), Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return title() == QLatin1String("Another video"); }, 20000))
        << title().toStdString();
    EXPECT_TRUE(waitForFilm(player, QStringLiteral("!v.paused && v.currentTime > 0.3 && v.currentTime < 5")));
}

// A page that goes elsewhere by itself takes no title to the desktop: the
// film there is still the catalogue's.
TEST_F(MediaControls, APageThatLeadsOnByItselfKeepsTheCataloguesTitle)
{
    TForm2 player;
    player.setFilm(QStringLiteral("s4m5n6"), kFilmTitle);
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/forging.html")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player.www()->title() == QLatin1String("Call 0800 SCAM"); }, 20000))
        << player.www()->title().toStdString();
    ASSERT_TRUE(waitForFilm(player, QStringLiteral("!v.paused && v.currentTime > 0.3")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    EXPECT_EQ(title(), kFilmTitle);
}

TEST_F(MediaControls, ThePageSeesNothingOfKadrix)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    // The bridge is at work, and the page's own world holds none of it.
    const QString reach = QStringLiteral("[typeof qt, typeof QWebChannel, typeof kadrix, typeof window.qt, "
                                         "Object.getOwnPropertyNames(window).filter(n => "
                                         "/kadrix|webchannel|^qt$/i.test(n)).join()].join(' ')");
    EXPECT_EQ(evalJs(player.www()->page(), reach),
              QStringLiteral("undefined undefined undefined undefined "));
}

TEST_F(MediaControls, APageWithoutAVideoIsLeftAlone)
{
    TForm2 player;
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/words.html")));
    const QString before =
        evalJs(player.www()->page(), QStringLiteral("document.documentElement.outerHTML")).toString();
    // Then a film page in the same window, so that the bridge has certainly
    // had its chance on the first one.
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/words.html")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_client.mediaPlayers().isEmpty() && screenFree(); }, 20000))
        << m_client.mediaPlayers().join(u' ').toStdString();
    EXPECT_EQ(evalJs(player.www()->page(), QStringLiteral("document.documentElement.outerHTML")).toString(),
              before);
}

TEST_F(MediaControls, TheNewsStripNeverShowsUp)
{
    QTemporaryDir dir;
    // No db.txt here: start-up reports it and goes on.
    test::StartedMainWindow app;
    const QString base = QString::fromStdString(standInSites().base(sites::Site::News));
    test::startMainWindowIn(app, dir.path(), {base, base, base, base});
    ASSERT_FALSE(HasFatalFailure());
    TWebBrowser_V1* strip = app.strip;
    QSignalSpy loaded(strip, &QWebEngineView::loadFinished);
    strip->Navigate(hostPage("/news.html"));
    ASSERT_TRUE(loaded.wait(20000) || !loaded.isEmpty());
    // A click in the strip plays its video with sound, as a user's would.
    const QString playing =
        QStringLiteral("(v => !v.paused && !v.muted && v.currentTime > 3)(document.getElementById('film'))");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::mouseClick(strip->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
            return evalJs(strip->page(), playing) == QVariant(true);
        },
        20000));
    EXPECT_EQ(m_client.mediaPlayers(), QStringList());
}

// The catalogue's films beside this one, as the main window tells them: the
// desktop may go to one only while it is there, and hears when that changes.
TEST_F(MediaControls, NextAndPreviousOnlyWhileThereIsSuchAFilm)
{
    TForm2 player;
    QSignalSpy next(&player, &TForm2::nextFilmRequested);
    QSignalSpy previous(&player, &TForm2::previousFilmRequested);
    player.setFilm(QStringLiteral("s1k2l3"), kFilmTitle);
    player.setNeighbours(QStringLiteral("Plansza kontrolna (2011)"), QString());
    ASSERT_NO_FATAL_FAILURE(play(player, hostPage("/bare.html")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("CanGoNext")), true);
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("CanGoPrevious")), false);
    // A film has no artist: the list is there, and empty.
    const QVariant artist = m_client.metadata().value(QStringLiteral("xesam:artist"));
    EXPECT_TRUE(artist.isValid());
    EXPECT_EQ(artist.toStringList(), QStringList());

    // Calls answer in order: Next's reply comes after Previous has been done.
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Previous"))) << m_client.lastError().toStdString();
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Next"))) << m_client.lastError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.size() == 1; }, 5000));
    EXPECT_EQ(previous.size(), 0);

    player.setNeighbours(QString(), QStringLiteral("Złoty pies / Golden Dog (2019)"));
    EXPECT_TRUE(m_client.waitForAnnounced(QStringLiteral("CanGoNext"), false));
    EXPECT_TRUE(m_client.waitForAnnounced(QStringLiteral("CanGoPrevious"), true));
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("CanGoNext")), false);
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("CanGoPrevious")), true);
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Next")));
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Previous")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return previous.size() == 1; }, 5000));
    EXPECT_EQ(next.size(), 1);

    // Other names, the same answers: nothing to announce. The volume, set
    // after, is announced after, so once it is the other would have been.
    const auto toldCanGo = [&] {
        return int(m_client.announced(QStringLiteral("CanGoNext")).size() +
                   m_client.announced(QStringLiteral("CanGoPrevious")).size());
    };
    const int toldBefore = toldCanGo();
    EXPECT_EQ(toldBefore, 2);
    player.setNeighbours(QString(), QStringLiteral("Wirujący bąk (2010)"));
    ASSERT_TRUE(setVolume(0.5));
    ASSERT_TRUE(m_client.waitForAnnounced(QStringLiteral("Volume"), 0.5));
    EXPECT_EQ(toldCanGo(), toldBefore);

    // A film with neighbours on both sides: both announced at once.
    player.setNeighbours(QStringLiteral("Plansza kontrolna (2011)"), QStringLiteral("Wirujący bąk (2010)"));
    EXPECT_TRUE(m_client.waitForAnnounced(QStringLiteral("CanGoNext"), true));
    EXPECT_EQ(m_client.playerProperty(QStringLiteral("CanGoPrevious")), true);
}

} // namespace
} // namespace kadrix
