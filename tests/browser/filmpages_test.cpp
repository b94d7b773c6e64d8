// SPDX-License-Identifier: GPL-3.0-or-later
// Host pages as a demanding viewer meets them, with the real engine on a
// private session bus (a stand-in screen saver and portal, a D-Bus client
// in the desktop's place): a film beside a muted preview, a video the page
// replaces while it plays, a film in a frame or a shadow root, a stream that
// never plays; and the film's session across seeks, closes and other films.

#include "support/browsertesting.h"
#include "support/desktopbus.h"
#include "support/playerpage.h"
#include "support/qtprinters.h"
#include "ui/browser/browserview.h"
#include "ui/player/filmsession.h"
#include "ui/player/page/mediabridge.h"
#include "ui/player/pl.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>

namespace kadrix {
namespace {

using test::evalJs;
using test::waitForJs;

using test::kMpris;

// Each page names its film for the test with theFilm(), from its own world;
// STREAM stands for the stream server's clips.
const char* const kBarePage = R"(<!doctype html>
<html><head><title>Bare</title></head><body>
<video id="film" src="STREAM/rejs.webm" autoplay controls></video>
<script>window.theFilm = () => document.getElementById('film');</script>
</body></html>)";

// A short muted preview that loops, small in a corner, beside the film.
const char* const kPreviewPage = R"(<!doctype html>
<html><head><title>Preview</title></head><body>
<video id="preview" src="STREAM/tecza.webm" autoplay muted loop style="width:80px;height:45px"></video>
<video id="film" src="STREAM/rejs.webm" autoplay style="width:480px;height:270px"></video>
<script>window.theFilm = () => document.getElementById('film');</script>
</body></html>)";

// Swaps its playing film for a new element that waits for a click, or
// takes it away.
const char* const kReplacingPage = R"(<!doctype html>
<html><head><title>Replacing</title></head><body>
<div id="box"><video id="film" src="STREAM/rejs.webm" autoplay></video></div>
<script>
window.theFilm = () => document.getElementById('film');
window.replaceFilm = () => {
  const old = document.getElementById('film');
  const next = document.createElement('video');
  next.src = 'STREAM/plansza.mp4';
  old.replaceWith(next);
  old.id = '';
  next.id = 'film';
  window.removed = old;
};
window.removeFilm = () => {
  window.removed = document.getElementById('film');
  window.removed.remove();
};
</script></body></html>)";

// The film in a frame of the page's own site.
const char* const kFramePage = R"(<!doctype html>
<html><head><title>Framed</title></head><body>
<iframe src="/inner.html" style="width:640px;height:400px"></iframe>
<script>
window.theFilm = () => document.querySelector('iframe').contentDocument.getElementById('film');
</script></body></html>)";

const char* const kInnerPage = R"(<!doctype html>
<html><body><video id="film" src="STREAM/rejs.webm" autoplay></video></body></html>)";

// The film inside a custom element's open shadow root.
const char* const kShadowPage = R"(<!doctype html>
<html><head><title>Shadow</title></head><body>
<film-box></film-box>
<script>
customElements.define('film-box', class extends HTMLElement {
  connectedCallback() {
    this.attachShadow({mode: 'open'}).innerHTML =
      '<div><video id="film" src="STREAM/rejs.webm" autoplay></video></div>';
  }
});
window.theFilm = () => document.querySelector('film-box').shadowRoot.getElementById('film');
</script></body></html>)";

// A shadow root inside a frame, made after the frame has loaded.
const char* const kShadowFramePage = R"(<!doctype html>
<html><head><title>Shadow in a frame</title></head><body>
<iframe src="/shadow-inner.html"></iframe>
<script>
window.theFilm = () => document.querySelector('iframe').contentDocument.querySelector('div')
  .shadowRoot.querySelector('video');
</script></body></html>)";

const char* const kShadowInnerPage = R"(<!doctype html>
<html><body><div></div>
<script>
setTimeout(() => {
  document.querySelector('div').attachShadow({mode: 'open'}).innerHTML =
    '<video src="STREAM/rejs.webm" autoplay></video>';
}, 300);
</script></body></html>)";

// Streams that never play: a clip that is not there, and one that is no
// video at all, both started by the page's script as a player page does.
const char* const kMissingPage = R"(<!doctype html>
<html><head><title>Missing</title></head><body>
<video id="film" src="STREAM/nie-ma.webm"></video>
<script>
window.theFilm = () => document.getElementById('film');
theFilm().play().catch(() => {});
</script></body></html>)";

const char* const kCorruptPage = R"(<!doctype html>
<html><head><title>Corrupt</title></head><body>
<video id="film" src="/corrupt.webm"></video>
<script>
window.theFilm = () => document.getElementById('film');
theFilm().play().catch(() => {});
</script></body></html>)";

// Renames itself every fifth of a second.
const char* const kTickingPage = R"(<!doctype html>
<html><head><title>Tick 0</title></head><body>
<video id="film" src="STREAM/rejs.webm" autoplay></video>
<script>
window.theFilm = () => document.getElementById('film');
let tick = 0;
setInterval(() => { document.title = 'Tick ' + ++tick; }, 200);
</script></body></html>)";

// A muted preview plays alone; the film comes later, inside a box the page
// adds whole, and loads nothing until it is played.
const char* const kBoxedPage = R"(<!doctype html>
<html><head><title>Boxed</title></head><body>
<video id="preview" src="STREAM/rejs.webm" autoplay muted style="width:80px;height:45px"></video>
<script>
window.theFilm = () => document.getElementById('film');
window.addFilm = () => {
  const box = document.createElement('div');
  box.innerHTML = '<video id="film" src="STREAM/plansza.mp4" preload="none" style="width:480px;height:270px"></video>';
  document.body.append(box);
};
</script></body></html>)";

// The news site under its other loopback name: another origin. A frame
// there tells the top page how its film stands, for the test.
const char* const kOtherOrigin = R"(
window.otherOrigin = location.origin.includes('127.0.0.1') ? location.origin.replace('127.0.0.1', 'localhost')
  : location.origin.replace('localhost', '127.0.0.1');)";

// The film in a frame of another origin, one level down or two.
const char* const kCrossFramePage = R"(<!doctype html>
<html><head><title>Cross framed</title></head><body>
<iframe allow="fullscreen" style="width:640px;height:400px"></iframe>
<script src="/other-origin.js"></script>
<script>
document.querySelector('iframe').src = otherOrigin + '/cross-inner.html';
window.framed = null;
addEventListener('message', (e) => { if (e.data && e.data.film) window.framed = e.data.film; });
window.theFilm = () => window.framed;
window.focusFrame = () => document.querySelector('iframe').focus();
</script></body></html>)";

const char* const kDeepFramePage = R"(<!doctype html>
<html><head><title>Deep framed</title></head><body>
<iframe style="width:660px;height:420px"></iframe>
<script src="/other-origin.js"></script>
<script>
document.querySelector('iframe').src = otherOrigin + '/cross-middle.html';
window.framed = null;
addEventListener('message', (e) => { if (e.data && e.data.film) window.framed = e.data.film; });
window.theFilm = () => window.framed;
</script></body></html>)";

const char* const kCrossMiddlePage = R"(<!doctype html>
<html><body><iframe style="width:640px;height:400px"></iframe>
<script src="/other-origin.js"></script>
<script>
document.querySelector('iframe').src = otherOrigin + '/cross-inner.html';
</script></body></html>)";

const char* const kCrossInnerPage = R"(<!doctype html>
<html><body style="margin:0">
<video id="film" src="STREAM/rejs.webm" autoplay style="width:600px;height:340px"></video>
<script>
const v = document.getElementById('film');
setInterval(() => top.postMessage({film: {paused: v.paused, currentTime: v.currentTime, volume: v.volume,
  muted: v.muted, playbackRate: v.playbackRate, full: document.fullscreenElement === v}}, '*'), 100);
</script></body></html>)";

// The film at the top, beside a frame of another origin that floods the
// top page with Kadrix's messages, forged, and with ports of its own.
const char* const kHostilePage = R"(<!doctype html>
<html><head><title>Hostile</title></head><body>
<video id="film" src="STREAM/rejs.webm" autoplay style="width:480px;height:270px"></video>
<iframe style="width:200px;height:150px"></iframe>
<script src="/other-origin.js"></script>
<script>
document.querySelector('iframe').src = otherOrigin + '/hostile-inner.html';
window.theFilm = () => document.getElementById('film');
</script></body></html>)";

const char* const kHostileInnerPage = R"(<!doctype html>
<html><head><title>Forged title</title></head><body style="margin:0">
<script>
const forged = {video: true, paused: false, started: true, position: 5000, duration: 1e12, volume: 0.01,
  rate: 100, aspect: 1e9, seekable: true, title: 'Forged', id: 'zzz'};
const channel = new MessageChannel();
setInterval(() => {
  for (let i = 0; i < 10; ++i) {
    top.postMessage({kadrixFrame: true}, '*', i === 0 ? [new MessageChannel().port2] : []);
    top.postMessage({state: forged, rank: [1, 1, 1e12, 1e12]}, '*');
    top.postMessage({told: ['next', 0]}, '*');
    top.postMessage({seeked: 5000}, '*');
    channel.port1.postMessage({state: forged, rank: [1, 1, 1e12, 1e12]});
  }
}, 20);
</script></body></html>)";

// A film that floods Kadrix with changes of its volume, some two hundred a
// second, for its first ten seconds, then stops at a last volume of its
// own: in a frame of another origin, and at the top. The page stops by
// itself: while a page floods, the engine answers runJavaScript late.
const char* const kFloodScript = R"(
const v = document.querySelector('video');
const flood = setInterval(() => {
  if (performance.now() > 10000) {
    clearInterval(flood);
    v.volume = 0.25;
    return;
  }
  v.volume = 0.5 + 0.5 * Math.random();
}, 4);)";

const char* const kFloodPage = R"(<!doctype html>
<html><head><title>Flood</title></head><body>
<iframe style="width:640px;height:400px"></iframe>
<script src="/other-origin.js"></script>
<script>
document.querySelector('iframe').src = otherOrigin + '/flood-inner.html';
</script></body></html>)";

const char* const kFloodInnerPage = R"(<!doctype html>
<html><body style="margin:0">
<video src="STREAM/rejs.webm" autoplay style="width:600px;height:340px"></video>
<script src="/flood.js"></script>
</body></html>)";

const char* const kFloodTopPage = R"(<!doctype html>
<html><head><title>Flood</title></head><body>
<video src="STREAM/rejs.webm" autoplay style="width:600px;height:340px"></video>
<script src="/flood.js"></script>
</body></html>)";

// Where each page keeps its film, as the page itself finds it.
const QString kTheFilm = QStringLiteral("window.theFilm && window.theFilm()");

class FilmPages : public test::PlayerPageTest {
protected:
    static void SetUpTestSuite()
    {
        startSites({{"/bare.html", kBarePage},
                    {"/preview.html", kPreviewPage},
                    {"/replacing.html", kReplacingPage},
                    {"/frame.html", kFramePage},
                    {"/inner.html", kInnerPage},
                    {"/shadow.html", kShadowPage},
                    {"/shadow-frame.html", kShadowFramePage},
                    {"/shadow-inner.html", kShadowInnerPage},
                    {"/missing.html", kMissingPage},
                    {"/corrupt.html", kCorruptPage},
                    {"/ticking.html", kTickingPage},
                    {"/boxed.html", kBoxedPage},
                    {"/cross-frame.html", kCrossFramePage},
                    {"/deep-frame.html", kDeepFramePage},
                    {"/cross-middle.html", kCrossMiddlePage},
                    {"/cross-inner.html", kCrossInnerPage},
                    {"/hostile.html", kHostilePage},
                    {"/hostile-inner.html", kHostileInnerPage},
                    {"/flood.html", kFloodPage},
                    {"/flood-inner.html", kFloodInnerPage},
                    {"/flood-top.html", kFloodTopPage}});
        servePage("/other-origin.js", kOtherOrigin, "text/javascript");
        servePage("/flood.js", kFloodScript, "text/javascript");
        servePage(
            "/cross-frame-plain.html",
            QString::fromUtf8(kCrossFramePage).remove(QStringLiteral(" allow=\"fullscreen\"")).toStdString());
        // Starts as a WebM file does, and is noise after that.
        std::string corrupt =
            test::sourceFile(QStringLiteral("demo/sites/streams/tecza.webm")).substr(0, 300);
        for (int i = 0; i < 20000; ++i)
            corrupt += char((i * 7919) % 251);
        servePage("/corrupt.webm", corrupt, "video/webm");
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_saver.ready()) << "no session bus, or the screen saver's names are taken";
        m_client.listenToPlayer();
    }

    // Opens a page in the player the way the play action does.
    void play(const char* path) { PlayerPageTest::play(m_player, hostPage(path)); }
    void close()
    {
        m_player.close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_player.www()->url() == QUrl(QStringLiteral("about:blank")); }, 10000));
    }

    QVariant js(const QString& script) { return evalJs(m_player.www()->page(), script); }
    // The film as the page itself sees it.
    QVariant film(const QString& expression) { return PlayerPageTest::film(m_player, expression, kTheFilm); }
    bool waitForFilm(const QString& condition)
    {
        return PlayerPageTest::waitForFilm(m_player, condition, kTheFilm);
    }
    bool kadrixKnows(const std::function<bool(const FilmState&)>& done)
    {
        return QTest::qWaitFor([&] { return done(m_player.filmSession()->state()); }, 20000);
    }

    double length() { return m_client.metadata().value(QStringLiteral("mpris:length")).toDouble() / 1e6; }
    void setVolume(double volume) { m_client.setPlayerProperty(QStringLiteral("Volume"), volume); }
    // Kadrix's own holds, both kinds; the engine may hold one of its own
    // beside them for any video with a picture.
    static QString kadrix() { return QDBusConnection::sessionBus().baseService(); }
    bool screenHeld() const { return m_saver.heldBy(kadrix()) == 2; }
    bool screenFree() const { return m_saver.heldBy(kadrix()) == 0; }
    // Every call Kadrix sent the screen saver until now has arrived: a
    // round trip on Kadrix's own connection comes back after them.
    void screenSaverCaughtUp()
    {
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(ping);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 10000));
    }

    test::StandInScreenSaver m_saver;
    test::MediaControlsClient m_client;
    TForm2 m_player;
};

// The film is the video that may be heard; a muted, looping preview beside
// it is the page's own and keeps its silence, whatever Kadrix carries over.
TEST_F(FilmPages, APreviewBesideTheFilmIsLeftAsThePageMadeIt)
{
    m_player.setFilm(QStringLiteral("w1x2y3"), QStringLiteral("Rejs"));
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    setVolume(0.4);
    ASSERT_TRUE(waitForFilm(QStringLiteral("Math.abs(v.volume - 0.4) < 0.01")));

    ASSERT_NO_FATAL_FAILURE(play("/preview.html"));
    const QString preview = QStringLiteral("document.getElementById('preview')");
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused && v.currentTime > 1")));
    ASSERT_EQ(waitForJs(m_player.www()->page(), preview + QStringLiteral(".currentTime > 1"), true),
              QVariant(true));
    EXPECT_TRUE(waitForFilm(QStringLiteral("Math.abs(v.volume - 0.4) < 0.01 && !v.muted")));
    EXPECT_EQ(js(preview + QStringLiteral(".muted")), QVariant(true));
    EXPECT_EQ(js(preview + QStringLiteral(".volume")), QVariant(1));
    // The media controls name the film, and act on it alone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(length() - 90) < 1; }, 10000)) << length();
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Pause")));
    EXPECT_TRUE(waitForFilm(QStringLiteral("v.paused")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Paused")));
    EXPECT_EQ(js(preview + QStringLiteral(".paused")), QVariant(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenFree(); }, 10000))
        << m_saver.calls().join(u'\n').toStdString();

    // Its place is the film's: the preview is not seeked, the film goes on.
    film(QStringLiteral("v.currentTime = 30"));
    ASSERT_TRUE(kadrixKnows([](const FilmState& s) { return s.position >= 30 && s.duration > 80; }));
    ASSERT_NO_FATAL_FAILURE(close());
    ASSERT_NO_FATAL_FAILURE(play("/preview.html"));
    EXPECT_TRUE(waitForFilm(QStringLiteral("v.currentTime >= 30 && v.currentTime < 45")))
        << film(QStringLiteral("v.currentTime")).toDouble();
    EXPECT_EQ(js(QStringLiteral("(p => p.muted && !p.paused)(%1)").arg(preview)), QVariant(true));
}

// What the page does with its playing film.
struct Replacing {
    const char* name;
    const char* script;
    bool videoLeft; // a video is still on the page: the film, paused
};

class FilmReplaced : public FilmPages, public ::testing::WithParamInterface<Replacing> {};

TEST_P(FilmReplaced, KadrixFollowsThePageNotTheElementItLost)
{
    ASSERT_NO_FATAL_FAILURE(play("/replacing.html"));
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused && v.currentTime > 1")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenHeld(); }, 20000));

    js(QString::fromLatin1(GetParam().script));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenFree(); }, 20000))
        << m_saver.calls().join(u'\n').toStdString();
    if (!GetParam().videoLeft) {
        // Nothing to show or drive: the entry goes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_client.names().contains(kMpris); }, 20000))
            << m_client.playerProperty(QStringLiteral("PlaybackStatus")).toString().toStdString();
        return;
    }
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Paused")))
        << m_client.playerProperty(QStringLiteral("PlaybackStatus")).toString().toStdString();
    // Play is for the video on the page, never for the one taken away.
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Play")));
    EXPECT_TRUE(waitForFilm(QStringLiteral("!v.paused")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    EXPECT_EQ(js(QStringLiteral("window.removed.paused")), QVariant(true));
}

INSTANTIATE_TEST_SUITE_P(Page, FilmReplaced,
                         ::testing::Values(Replacing{"ByAnotherVideo", "replaceFilm()", true},
                                           Replacing{"ByNothing", "removeFilm()", false}),
                         [](const ::testing::TestParamInfo<Replacing>& p) {
                             return std::string(p.param.name);
                         });

class FilmHidden : public FilmPages, public ::testing::WithParamInterface<const char*> {};

// A film in a frame of the page's own site or in an open shadow root is the
// film like any other: named, held awake, driven, at the carried volume.
TEST_P(FilmHidden, IsFoundAndDriven)
{
    m_player.setFilm(QStringLiteral("w1x2y3"), QStringLiteral("Rejs"));
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    setVolume(0.3);
    ASSERT_TRUE(waitForFilm(QStringLiteral("Math.abs(v.volume - 0.3) < 0.01")));

    ASSERT_NO_FATAL_FAILURE(play(GetParam()));
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused && v.currentTime > 1")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(length() - 90) < 1; }, 10000)) << length();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenHeld(); }, 20000));
    EXPECT_TRUE(waitForFilm(QStringLiteral("Math.abs(v.volume - 0.3) < 0.01")));
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Pause")));
    EXPECT_TRUE(waitForFilm(QStringLiteral("v.paused")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenFree(); }, 20000));
}

INSTANTIATE_TEST_SUITE_P(Page, FilmHidden,
                         ::testing::Values("/frame.html", "/shadow.html", "/shadow-frame.html",
                                           "/cross-frame.html", "/deep-frame.html"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param + 1;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

class FilmFails : public FilmPages, public ::testing::WithParamInterface<const char*> {};

// A stream that fails before its first frame takes no hold on the screen.
TEST_P(FilmFails, TakesNoHold)
{
    ASSERT_NO_FATAL_FAILURE(play(GetParam()));
    ASSERT_TRUE(waitForFilm(QStringLiteral("v.error !== null")));
    ASSERT_TRUE(kadrixKnows([](const FilmState& s) { return s.error; }));
    ASSERT_NO_FATAL_FAILURE(screenSaverCaughtUp());
    const QStringList holds = m_saver.calls().filter(
        QRegularExpression(QStringLiteral("^(ScreenSaver|Inhibit)\\.Inhibit\\(.* from %1$")
                               .arg(QRegularExpression::escape(kadrix()))));
    EXPECT_EQ(holds, QStringList()) << m_saver.calls().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Page, FilmFails, ::testing::Values("/missing.html", "/corrupt.html"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param + 1;
                             return name.substr(0, name.find('.'));
                         });

// The page's tree tells only of the box; the film in it sends no event of
// its own until it plays. Kadrix takes it for the film all the same, and
// the desktop's Play plays it.
TEST_F(FilmPages, AFilmAddedInsideABoxIsFollowed)
{
    ASSERT_NO_FATAL_FAILURE(play("/boxed.html"));
    ASSERT_TRUE(kadrixKnows([](const FilmState& s) { return s.video && s.muted && !s.paused; }));
    js(QStringLiteral("addFilm()"));
    EXPECT_TRUE(kadrixKnows([](const FilmState& s) { return s.video && !s.muted && s.paused; }));
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Play")));
    EXPECT_TRUE(waitForFilm(QStringLiteral("!v.paused && v.currentTime > 0.5")));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('preview').muted")), QVariant(true));
}

// A seek the desktop asks for, and the player closed at once: the film goes
// on from where the seek went, each time.
TEST_F(FilmPages, ASeekAndACloseAtOnceKeepTheSeek)
{
    m_player.setFilm(QStringLiteral("w1x2y3"), QStringLiteral("Rejs"));
    for (const double target : {30.0, 55.0, 40.0, 65.0}) {
        SCOPED_TRACE(target);
        ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
        ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_client.playerProperty(QStringLiteral("CanSeek")) == true; }, 20000));
        const QString track = m_client.metadata().value(QStringLiteral("mpris:trackid")).toString();
        ASSERT_TRUE(
            m_client.mprisCall(QStringLiteral("SetPosition"),
                               {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(target * 1e6)}));
        m_player.close();
        ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
        EXPECT_TRUE(waitForFilm(
            QStringLiteral("v.currentTime >= %1 && v.currentTime < %2").arg(target).arg(target + 10)))
            << film(QStringLiteral("v.currentTime")).toDouble();
        ASSERT_NO_FATAL_FAILURE(close());
    }
}

// From one film to the next with the player open: the desktop hears the
// volume as it stays, never a passing 1.0.
TEST_F(FilmPages, TheVolumeStaysAsItIsBetweenFilms)
{
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    setVolume(0.4);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_client.playerProperty(QStringLiteral("Volume")).toDouble() == 0.4; }, 10000));
    const qsizetype before = m_client.announced(QStringLiteral("Volume")).size();
    ASSERT_NO_FATAL_FAILURE(play("/preview.html"));
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused && v.currentTime > 1")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    EXPECT_NEAR(m_client.playerProperty(QStringLiteral("Volume")).toDouble(), 0.4, 0.001);
    const QVariantList volumes = m_client.announced(QStringLiteral("Volume")).mid(before);
    for (const QVariant& v : volumes)
        EXPECT_NEAR(v.toDouble(), 0.4, 0.001) << "a Volume of " << v.toDouble() << " went out";
}

// Replies meant for a page that has gone do not reach the next one: no
// script error on the console, after seeks and closes at once.
TEST_F(FilmPages, RepliesForAPageGoneAreDropped)
{
    static QStringList s_errors;
    s_errors.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (QByteArrayView(context.category) == "js" && message.contains(QLatin1String("TypeError")))
                s_errors << message;
        });
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    m_player.setFilm(QStringLiteral("w1x2y3"), QStringLiteral("Rejs"));
    for (int round = 0; round < 6; ++round) {
        ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
        ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_client.playerProperty(QStringLiteral("CanSeek")) == true; }, 20000));
        for (int seek = 0; seek < 5; ++seek)
            m_client.mprisCall(QStringLiteral("Seek"), {qlonglong(1'000'000)});
        // The page left for the empty one, whose bridge makes two calls.
        ASSERT_NO_FATAL_FAILURE(close());
    }
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    EXPECT_EQ(s_errors, QStringList());
}

// A page that renames itself is still the same film: one track id, which
// the desktop may go on using.
TEST_F(FilmPages, ATitleThatChangesKeepsTheTrack)
{
    ASSERT_NO_FATAL_FAILURE(play("/ticking.html"));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    const QString track = m_client.metadata().value(QStringLiteral("mpris:trackid")).toString();
    QStringList titles;
    QStringList tracks;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            titles.clear();
            tracks.clear();
            for (const QVariant& m : m_client.announced(QStringLiteral("Metadata"))) {
                titles << m.toMap().value(QStringLiteral("xesam:title")).toString();
                tracks << m.toMap().value(QStringLiteral("mpris:trackid")).toString();
            }
            titles.removeDuplicates();
            return titles.size() >= 5;
        },
        20000))
        << titles.join(u' ').toStdString();
    tracks.removeDuplicates();
    EXPECT_EQ(tracks, QStringList{track});
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("SetPosition"),
                                   {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(20'000'000)}));
    EXPECT_TRUE(waitForFilm(QStringLiteral("v.currentTime >= 20 && v.currentTime < 30")));
}

// A film in a frame of another origin goes on from its place after a close.
TEST_F(FilmPages, AFilmInAFrameOfAnotherOriginResumes)
{
    m_player.setFilm(QStringLiteral("f1r2m3"), QStringLiteral("Rejs"));
    ASSERT_NO_FATAL_FAILURE(play("/cross-frame.html"));
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused && v.currentTime > 1")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_client.playerProperty(QStringLiteral("CanSeek")) == true; }, 20000));
    const QVariantMap metadata = m_client.metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Rejs"));
    ASSERT_TRUE(m_client.mprisCall(
        QStringLiteral("SetPosition"),
        {QVariant::fromValue(QDBusObjectPath(metadata.value(QStringLiteral("mpris:trackid")).toString())),
         qlonglong(40'000'000)}));
    ASSERT_TRUE(waitForFilm(QStringLiteral("v.currentTime >= 40 && v.currentTime < 50")));
    ASSERT_NO_FATAL_FAILURE(close());
    ASSERT_NO_FATAL_FAILURE(play("/cross-frame.html"));
    EXPECT_TRUE(waitForFilm(QStringLiteral("v.currentTime >= 40 && v.currentTime < 55")))
        << film(QStringLiteral("v.currentTime")).toDouble();
}

// Kadrix's keys typed while the frame of another origin has the focus act
// on the frame's film.
TEST_F(FilmPages, KeysInAFrameOfAnotherOriginActOnItsFilm)
{
    ASSERT_NO_FATAL_FAILURE(play("/cross-frame.html"));
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused && v.currentTime > 1")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    js(QStringLiteral("focusFrame()"));
    QTest::keyClick(m_player.windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(waitForFilm(QStringLiteral("v.paused")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Paused")));
    QTest::keyClick(m_player.windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(waitForFilm(QStringLiteral("!v.paused")));
    QTest::keyClick(m_player.windowHandle(), Qt::Key_F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player.isFullScreen(); }, 5000));
    QTest::keyClick(m_player.windowHandle(), Qt::Key_F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_player.isFullScreen(); }, 5000));
    // The window leaves full screen before the frame's document does.
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.full")));

    // Twice at once: the second comes before the frame's document is in
    // full screen, and takes the first back once it is.
    QObject watching;
    QList<bool> asked;
    QObject::connect(m_player.www()->page(), &QWebEnginePage::fullScreenRequested, &watching,
                     [&](const QWebEngineFullScreenRequest& request) { asked << request.toggleOn(); });
    QTest::keyClick(m_player.windowHandle(), Qt::Key_F);
    QTest::keyClick(m_player.windowHandle(), Qt::Key_F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == QList<bool>{true, false}; }, 5000)) << asked.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_player.isFullScreen(); }, 5000));
}

class KeysAtTheTop : public FilmPages, public ::testing::WithParamInterface<const char*> {};

// Kadrix's keys typed while the top page has the focus (the page has just
// loaded, or the viewer clicked beside the frame) act on the film in a frame
// of another origin, one frame down or two, as on a film at the top; F puts
// the frame that shows it in full screen.
TEST_P(KeysAtTheTop, ActOnTheFilmInAFrameOfAnotherOrigin)
{
    ASSERT_NO_FATAL_FAILURE(play(GetParam()));
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused && v.currentTime > 1")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(
        js(QStringLiteral("document.hasFocus() && document.activeElement === document.body")).toBool());
    // AT: the film's time before the key, VOLUME: its volume.
    const struct {
        Qt::Key key;
        const char* done;
    } keys[] = {
        {Qt::Key_Space, "v.paused"},
        {Qt::Key_Right, "v.paused && v.currentTime >= AT + 4.9 && v.currentTime < AT + 6"},
        {Qt::Key_Left, "v.paused && v.currentTime > AT - 6 && v.currentTime <= AT - 4.9"},
        {Qt::Key_Space, "!v.paused"},
        {Qt::Key_Down, "v.volume < VOLUME - 0.01"},
        {Qt::Key_M, "v.muted"},
        {Qt::Key_M, "!v.muted"},
        {Qt::Key_5, "v.currentTime >= 45 && v.currentTime < 50"},
    };
    for (const auto& k : keys) {
        const QString done =
            QString::fromLatin1(k.done)
                .replace(QLatin1String("AT"), film(QStringLiteral("v.currentTime")).toString())
                .replace(QLatin1String("VOLUME"), film(QStringLiteral("v.volume")).toString());
        QTest::keyClick(m_player.windowHandle(), k.key);
        EXPECT_TRUE(waitForFilm(done)) << "key " << int(k.key) << ": " << done.toStdString();
    }
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));

    QTest::keyClick(m_player.windowHandle(), Qt::Key_F);
    EXPECT_TRUE(test::waitForJs(
                    m_player.www()->page(),
                    QStringLiteral("document.fullscreenElement === document.querySelector('iframe')"), true)
                    .toBool());
    EXPECT_TRUE(m_player.isFullScreen());
    QTest::keyClick(m_player.windowHandle(), Qt::Key_F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_player.isFullScreen(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Pages, KeysAtTheTop, ::testing::Values("/cross-frame.html", "/deep-frame.html"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return p.param == std::string("/cross-frame.html") ? "OneFrameDown"
                                                                                : "TwoFramesDown";
                         });

// A frame the page does not let go full screen (no allow="fullscreen"): F
// or a double-click on its film take the player window full screen, with
// the page's frame as it was, and F or Escape bring the window back.
TEST_F(FilmPages, AFrameThatMayNotGoFullScreenTakesTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(play("/cross-frame-plain.html"));
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused && v.currentTime > 1")));
    const QString pageFullScreen = QStringLiteral("document.fullscreenElement !== null");
    js(QStringLiteral("focusFrame()"));
    QTest::keyClick(m_player.windowHandle(), Qt::Key_F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player.isFullScreen(); }, 5000));
    EXPECT_EQ(js(pageFullScreen), QVariant(false));
    QTest::keyClick(m_player.windowHandle(), Qt::Key_F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_player.isFullScreen(); }, 5000));

    QWidget* view = m_player.www()->focusProxy();
    test::doubleClick(view, QPoint(100, 100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player.isFullScreen(); }, 5000));
    EXPECT_EQ(js(pageFullScreen), QVariant(false));
    QTest::keyClick(m_player.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_player.isFullScreen(); }, 5000));
}

// A frame that floods the top page with forged messages: the film stays the
// top page's, under the catalogue's title, and no film's place moves by
// what the frame says.
TEST_F(FilmPages, AFrameThatForgesChangesNothing)
{
    m_player.setFilm(QStringLiteral("o1t2h3"), QStringLiteral("Rejs"));
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_client.playerProperty(QStringLiteral("CanSeek")) == true; }, 20000));
    js(QStringLiteral("theFilm().currentTime = 30"));
    ASSERT_TRUE(kadrixKnows([](const FilmState& s) { return s.position >= 30 && s.position < 40; }));
    ASSERT_NO_FATAL_FAILURE(close());

    m_player.setFilm(QStringLiteral("h1s2t3"), QStringLiteral("Plansza"));
    ASSERT_NO_FATAL_FAILURE(play("/hostile.html"));
    ASSERT_TRUE(waitForFilm(QStringLiteral("!v.paused && v.currentTime > 1")));
    ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
    QTest::qWait(2000);
    const auto title = [&] { return m_client.metadata().value(QStringLiteral("xesam:title")).toString(); };
    EXPECT_EQ(title(), QStringLiteral("Plansza"));
    EXPECT_TRUE(std::abs(length() - 90) < 1) << length();
    const FilmState known = m_player.filmSession()->state();
    const double position = film(QStringLiteral("v.currentTime")).toDouble();
    EXPECT_LT(std::abs(known.position - position), 2) << known.position << " vs " << position;
    EXPECT_NEAR(known.volume, film(QStringLiteral("v.volume")).toDouble(), 0.01);
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Pause")));
    EXPECT_TRUE(waitForFilm(QStringLiteral("v.paused")));
    EXPECT_TRUE(m_client.waitForStatus(QStringLiteral("Paused")));
    for (const QVariant& m : m_client.announced(QStringLiteral("Metadata")))
        EXPECT_NE(m.toMap().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Forged title"));
    ASSERT_NO_FATAL_FAILURE(close());

    m_player.setFilm(QStringLiteral("o1t2h3"), QStringLiteral("Rejs"));
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    EXPECT_TRUE(waitForFilm(QStringLiteral("v.currentTime >= 30 && v.currentTime < 45")))
        << film(QStringLiteral("v.currentTime")).toDouble();
}

// A film that changes its volume hundreds of times a second, in a frame of
// another origin or at the top, reaches the desktop a few times a second,
// and its last volume gets there.
TEST_F(FilmPages, AFloodingFilmIsHeardAFewTimesASecond)
{
    for (const char* path : {"/flood.html", "/flood-top.html"}) {
        SCOPED_TRACE(path);
        ASSERT_NO_FATAL_FAILURE(play(path));
        ASSERT_TRUE(m_client.waitForStatus(QStringLiteral("Playing")));
        // What came while the test asked the desktop's way is taken first.
        QTest::qWait(2000);
        QSignalSpy reports(m_player.filmSession()->bridge(), &MediaBridge::stateChanged);
        QTest::qWait(3000);
        EXPECT_GT(reports.size(), 0);
        EXPECT_LE(reports.size(), 3 * 5) << reports.size() << " reports in 3 s";
        EXPECT_TRUE(kadrixKnows([](const FilmState& s) { return std::abs(s.volume - 0.25) < 0.001; }))
            << m_player.filmSession()->state().volume;
        ASSERT_NO_FATAL_FAILURE(close());
    }
}

} // namespace
} // namespace kadrix
