// SPDX-License-Identifier: GPL-3.0-or-later
// The player window with the real engine: sound without a click, full
// screen asked for by its page and ended by the page, Esc or a hide, and
// keys going to the page as soon as the window shows.

#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "support/modalcatcher.h"
#include "support/playerpage.h"
#include "support/qtprinters.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/player/filmsession.h"
#include "ui/player/miniplayer.h"
#include "ui/player/onscreennote.h"
#include "ui/player/pl.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMargins>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kadrix {
namespace {

using test::evalJs;
using test::waitForJs;

// Answers keys the way a film player does: F asks for full screen, X leaves
// it; every key is written down, and so is the answer to the request.
const char* const kKeysPage = R"(<!doctype html>
<html><body style="margin:0;background:#234">
<div style="height:100vh"></div>
<script>
window.keys = '';
window.fullScreen = 'not asked';
document.addEventListener('keydown', e => {
  keys += e.key;
  if (e.key === 'f')
    document.documentElement.requestFullscreen().then(
      () => { fullScreen = 'granted'; }, err => { fullScreen = 'refused ' + err.name; });
  if (e.key === 'x')
    document.exitFullscreen();
});
</script></body></html>)";

// Plays the clip through MediaSource, so from a blob: address, with sound.
const char* const kMediaPage = R"(<!doctype html>
<html><body><video id="v"></video>
<script>
window.result = 'waiting';
const v = document.getElementById('v');
const ms = new MediaSource();
v.src = URL.createObjectURL(ms);
ms.addEventListener('sourceopen', async () => {
  try {
    const sb = ms.addSourceBuffer('video/webm; codecs="vp8, vorbis"');
    const data = await (await fetch('/clip.webm')).arrayBuffer();
    sb.addEventListener('updateend', () => ms.endOfStream(), {once: true});
    sb.appendBuffer(data);
  } catch (e) { result = 'source ' + e.name; }
});
v.play().then(() => { result = 'started'; }, e => { result = e.name; });
</script></body></html>)";

// A film that fills its page, and every key written down.
const char* const kFilmPage = R"(<!doctype html>
<html><body style="margin:0;background:#000">
<video id="v" src="/clip.webm" autoplay loop muted style="width:100vw;height:100vh;display:block"></video>
<script>
window.keys = '';
document.addEventListener('keydown', e => { keys += e.key; });
</script></body></html>)";

class PlayerTest : public test::PlayerPageTest {
protected:
    static void SetUpTestSuite()
    {
        startSites({{"/keys.html", kKeysPage},
                    {"/media.html", kMediaPage},
                    {"/film.html", kFilmPage},
                    {"/novem.html", kKeysPage}});
        std::string clip = test::sourceFile(QStringLiteral("demo/sites/streams/pasy.webm"));
        ASSERT_FALSE(clip.empty());
        servePage("/clip.webm", std::move(clip), "video/webm");
    }

    // Shows the player on a page the way the play action does, and waits
    // until the page is there.
    void play(TForm2& player, const char* path, bool takesKeys = true)
    {
        ASSERT_NO_FATAL_FAILURE(PlayerPageTest::play(player, hostPage(path)));
        if (takesKeys) {
            ASSERT_NO_FATAL_FAILURE(waitUntilKeysArrive(player, player.www()->page()));
        }
    }

    // The engine drops input until a new page's first frame is on screen,
    // a few hundred milliseconds: type a key the page ignores until one
    // arrives, through the window, to whatever has focus there.
    static void waitUntilKeysArrive(QWidget& window, QWebEnginePage* page)
    {
        const bool arrived = QTest::qWaitFor(
            [&] {
                typeKey(window, Qt::Key_Q);
                return evalJs(page, QStringLiteral("keys.length > 0")) == QVariant(true);
            },
            15000);
        ASSERT_TRUE(arrived) << "no key reached the page";
        evalJs(page, QStringLiteral("keys = ''"));
    }

    // A key as the user types it: through the window, to whatever has focus.
    static void typeKey(QWidget& window, Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }
};

TEST_F(PlayerTest, KeysReachThePageAsSoonAsTheWindowShows)
{
    TForm2 player;
    play(player, "/keys.html");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.focusWidget() != nullptr; }, 5000));
    EXPECT_EQ(player.focusWidget(), player.www()->focusProxy());

    // The page itself knows it has the keyboard.
    EXPECT_EQ(waitForJs(player.www()->page(), QStringLiteral("document.hasFocus()"), true), QVariant(true));

    typeKey(player, Qt::Key_K);
    typeKey(player, Qt::Key_M);
    EXPECT_EQ(waitForJs(player.www()->page(), QStringLiteral("keys"), QStringLiteral("km")),
              QVariant(QStringLiteral("km")));
}

TEST_F(PlayerTest, PageStartsSoundByItselfOnlyInThePlayer)
{
    // The same page: the player plays it from its blob: source with sound,
    // while the news strip keeps the engine's rule and refuses.
    TForm2 player;
    play(player, "/media.html", false);
    QWebEnginePage* page = player.www()->page();
    EXPECT_EQ(waitForJs(page, QStringLiteral("result"), QStringLiteral("started")),
              QVariant(QStringLiteral("started")));
    const QString playing = QStringLiteral("v.src.startsWith('blob:') && !v.paused && !v.muted && "
                                           "v.volume > 0 && v.currentTime > 1");
    EXPECT_EQ(waitForJs(page, playing, true), QVariant(true));

    QTemporaryDir dir;
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    test::ModalCatcher catcher; // no db.txt here: start-up reports it and goes on
    const QString base = QString::fromStdString(standInSites().base(sites::Site::News));
    TForm1 form({base, base, base, base});
    form.FormCreate();
    QDir::setCurrent(oldCwd);
    auto* strip = form.findChild<TWebBrowser_V1*>(QStringLiteral("WebBrowser_V11"));
    ASSERT_NE(strip, nullptr);
    QSignalSpy loaded(strip, &QWebEngineView::loadFinished);
    strip->Navigate(hostPage("/media.html"));
    ASSERT_TRUE(loaded.wait(20000) || !loaded.isEmpty());
    EXPECT_EQ(waitForJs(strip->page(), QStringLiteral("result"), QStringLiteral("NotAllowedError")),
              QVariant(QStringLiteral("NotAllowedError")));
}

// The frame the window manager puts around a window, as it says itself
// (Qt's own idea of it may lag behind).
QMargins managerFrame(const QWidget& window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                          QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!xprop.waitForFinished(10000))
        return {};
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QStringList n =
        QString::fromLatin1(xprop.readAllStandardOutput()).section(u'=', 1).split(u',', Qt::SkipEmptyParts);
    if (n.size() != 4)
        return {};
    return QMargins(n[0].trimmed().toInt(), n[2].trimmed().toInt(), n[1].trimmed().toInt(),
                    n[3].trimmed().toInt());
}

// How the page's full screen ends, and what the window must then be.
struct Ending {
    const char* name;
    std::function<void(TForm2&)> end;
    bool visibleAfter;
    // The user maximised the window before the page went full screen.
    bool maximisedBefore = false;
    // Only a window manager can end it this way (see player_wm_test.sh).
    bool byManager = false;
};

// The window manager ends full screen by itself, as a desktop's own key or
// menu does.
void managerEndsFullScreen(TForm2& player)
{
    QProcess wmctrl;
    wmctrl.start(QStringLiteral("wmctrl"), {QStringLiteral("-ir"), QString::number(player.winId()),
                                            QStringLiteral("-b"), QStringLiteral("remove,fullscreen")});
    ASSERT_TRUE(wmctrl.waitForFinished(10000)) << "wmctrl: " << wmctrl.errorString().toStdString();
    ASSERT_EQ(wmctrl.exitCode(), 0) << wmctrl.readAllStandardError().toStdString();
}

class FullScreenEnds : public PlayerTest, public testing::WithParamInterface<Ending> {};

TEST_P(FullScreenEnds, WindowComesBackToItsPlaceAndSize)
{
    if (GetParam().byManager && !qEnvironmentVariableIsSet("KADRIX_TEST_WM"))
        GTEST_SKIP() << "needs a window manager";
    TForm2 player;
    play(player, "/keys.html");
    player.setGeometry(QRect(150, 120, 640, 400));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.geometry() == QRect(150, 120, 640, 400); }, 5000));
    if (GetParam().maximisedBefore) {
        player.setWindowState(Qt::WindowMaximized);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.isMaximized(); }, 5000));
        if (qEnvironmentVariableIsSet("KADRIX_TEST_WM")) {
            // The window manager maximises in steps (the state, the size,
            // the place): the place and size to come back to are the ones
            // once the frame fills the work area.
            const auto settled = [&] {
                return player.geometry() == player.screen()->availableGeometry() - managerFrame(player);
            };
            ASSERT_TRUE(QTest::qWaitFor(settled, 10000))
                << player.geometry().x() << "," << player.geometry().y() << " " << player.geometry().width()
                << "x" << player.geometry().height();
        }
    }
    const QRect before = player.geometry();

    typeKey(player, Qt::Key_F);
    ASSERT_EQ(waitForJs(player.www()->page(), QStringLiteral("fullScreen"), QStringLiteral("granted")),
              QVariant(QStringLiteral("granted")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isFullScreen(); }, 5000));
    // Only a window manager gives a full-screen window its screen's
    // geometry; bare Xvfb records the state alone (see player_wm_test.sh).
    if (qEnvironmentVariableIsSet("KADRIX_TEST_WM")) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.geometry() == player.screen()->geometry(); }, 5000))
            << player.geometry().width() << "x" << player.geometry().height();
    }

    GetParam().end(player);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isFullScreen(); }, 10000));
    EXPECT_EQ(player.isVisible(), GetParam().visibleAfter);
    if (GetParam().visibleAfter) {
        // Back as it was: maximised, or at its place and size. A window
        // manager may pass through other states on the way.
        const auto restored = [&] {
            return !player.isFullScreen() && player.isMaximized() == GetParam().maximisedBefore &&
                   player.geometry() == before;
        };
        EXPECT_TRUE(QTest::qWaitFor(restored, 10000))
            << "maximised " << player.isMaximized() << " geometry " << player.geometry().x() << ","
            << player.geometry().y() << " " << player.geometry().width() << "x" << player.geometry().height();
        // The page knows it is no longer full screen, and may ask again.
        EXPECT_EQ(
            waitForJs(player.www()->page(), QStringLiteral("document.fullscreenElement === null"), true),
            QVariant(true));
        evalJs(player.www()->page(), QStringLiteral("fullScreen = 'not asked'"));
        typeKey(player, Qt::Key_F);
        EXPECT_EQ(waitForJs(player.www()->page(), QStringLiteral("fullScreen"), QStringLiteral("granted")),
                  QVariant(QStringLiteral("granted")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.isFullScreen(); }, 5000));
        // And Esc ends that too, whatever the window manager reported on the way.
        QTest::keyClick(player.windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor(restored, 10000));
        return;
    }
    // Hidden from full screen: the page is unloaded, and the next play
    // opens the window at its normal place and size, not full screen.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return player.www()->url() == QUrl(QStringLiteral("about:blank")); }, 10000))
        << player.www()->url().toString().toStdString();
    play(player, "/keys.html");
    EXPECT_FALSE(player.isFullScreen());
    EXPECT_EQ(player.geometry(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Player, FullScreenEnds,
    testing::Values(Ending{"Esc", [](TForm2& p) { QTest::keyClick(p.windowHandle(), Qt::Key_Escape); }, true},
                    Ending{"ThePageLeaves", [](TForm2& p) { QTest::keyClick(p.windowHandle(), Qt::Key_X); },
                           true},
                    Ending{"Hide", [](TForm2& p) { p.hide(); }, false},
                    Ending{"Close", [](TForm2& p) { p.close(); }, false},
                    Ending{"EscFromMaximised",
                           [](TForm2& p) { QTest::keyClick(p.windowHandle(), Qt::Key_Escape); }, true, true},
                    Ending{"ThePageLeavesFromMaximised",
                           [](TForm2& p) { QTest::keyClick(p.windowHandle(), Qt::Key_X); }, true, true},
                    Ending{"TheWindowManager", managerEndsFullScreen, true, false, true}),
    [](const testing::TestParamInfo<Ending>& param) { return std::string(param.param.name); });

// Minimising hides the window as far as Qt is concerned, yet the user has
// not stopped the film: it must play on, and be there on restore. Only a
// window manager minimises (see player_wm_test.sh).
TEST_F(PlayerTest, MinimisedPlayerPlaysOn)
{
    if (!qEnvironmentVariableIsSet("KADRIX_TEST_WM"))
        GTEST_SKIP() << "needs a window manager";
    TForm2 player;
    play(player, "/media.html", false);
    QWebEnginePage* page = player.www()->page();
    ASSERT_EQ(waitForJs(page, QStringLiteral("result"), QStringLiteral("started")),
              QVariant(QStringLiteral("started")));
    const QUrl film = player.www()->url();
    evalJs(page, QStringLiteral("v.loop = true; window.ticks = 0; "
                                "v.addEventListener('timeupdate', () => { ++ticks; })"));

    player.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isMinimized(); }, 5000));
    // The film goes on while the window is down.
    EXPECT_EQ(waitForJs(page, QStringLiteral("ticks > 8"), true), QVariant(true));

    player.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    EXPECT_EQ(player.www()->url(), film);
    evalJs(page, QStringLiteral("ticks = 0"));
    EXPECT_EQ(waitForJs(page, QStringLiteral("!v.paused && ticks > 4"), true), QVariant(true));
}

// Full screen fills the monitor the window is on, and leaving it brings the
// window back to its place there; a window whose monitor has gone comes
// back on one that is there. Only with two monitors (see
// player_monitors_test.sh, which names the second).
TEST_F(PlayerTest, FullScreenOnTheWindowsOwnMonitor)
{
    const QString second = qEnvironmentVariable("KADRIX_TEST_MONITORS");
    if (second.isEmpty())
        GTEST_SKIP() << "needs two monitors";
    QScreen* monitor = nullptr;
    QStringList names;
    for (QScreen* s : QGuiApplication::screens()) {
        names << s->name();
        if (s->name() == second)
            monitor = s;
    }
    ASSERT_NE(monitor, nullptr) << names.join(u' ').toStdString();
    ASSERT_NE(monitor->geometry().topLeft(), QPoint(0, 0)) << "the second monitor is not beside the first";

    // Kadrix's F, on a film.
    TForm2 player;
    play(player, "/film.html");
    const QRect place(monitor->geometry().topLeft() + QPoint(200, 150), QSize(640, 400));
    player.setGeometry(place);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player.geometry() == place && player.screen() == monitor; }, 5000));

    typeKey(player, Qt::Key_F);
    ASSERT_EQ(waitForJs(player.www()->page(), QStringLiteral("document.fullscreenElement === v"), true),
              QVariant(true));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return player.isFullScreen() && player.geometry() == monitor->geometry(); }, 10000))
        << player.geometry().x() << "," << player.geometry().y() << " " << player.geometry().width() << "x"
        << player.geometry().height();
    const QString shots = qEnvironmentVariable("KADRIX_TEST_SHOTS");
    if (!shots.isEmpty()) {
        QTest::qWait(500); // the page's first full-screen frame, for the eye only
        const QRect all = QGuiApplication::primaryScreen()->virtualGeometry();
        QGuiApplication::primaryScreen()
            ->grabWindow(0, all.x(), all.y(), all.width(), all.height())
            .save(shots + QStringLiteral("/fullscreen-second-monitor.png"));
    }

    QTest::keyClick(player.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !player.isFullScreen() && player.geometry() == place && player.screen() == monitor; },
        10000))
        << player.geometry().x() << "," << player.geometry().y();

    // The second monitor goes while the window is hidden.
    player.hide();
    ASSERT_EQ(QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), second}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::screens().size() == 1; }, 10000));
    play(player, "/film.html");
    const QRect there = QGuiApplication::screens().first()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return there.contains(player.frameGeometry()); }, 5000))
        << player.frameGeometry().x() << "," << player.frameGeometry().y() << " on " << there.width() << "x"
        << there.height();
    EXPECT_EQ(player.size(), place.size());
}

// The window's state as the window manager holds it (_NET_WM_STATE).
QString managerState(const QWidget& window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("_NET_WM_STATE")});
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("xprop did not answer");
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

TEST_F(PlayerTest, MiniPlayerStaysOnTopMovesAndComesBack)
{
    const bool manager = qEnvironmentVariableIsSet("KADRIX_TEST_WM");
    TForm2 player;
    play(player, "/film.html");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.filmSession()->state().aspect > 0; }, 10000));
    const QRect before(150, 120, 700, 500);
    player.setGeometry(before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.geometry() == before; }, 5000));
    const auto above = [&] {
        return (player.windowHandle()->flags() & Qt::WindowStaysOnTopHint) &&
               (!manager || managerState(player).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
    };
    const auto normal = [&] {
        return !player.miniPlayer()->isOn() && player.geometry() == before &&
               !(player.windowHandle()->flags() & Qt::WindowStaysOnTopHint) &&
               (!manager || !managerState(player).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
    };

    // The film is 320 x 180: so is the mini player's shape.
    typeKey(player, Qt::Key_T);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.miniPlayer()->isOn(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.size() == QSize(MiniPlayer::kWidth, 270); }, 5000))
        << player.width() << "x" << player.height();
    EXPECT_TRUE(QTest::qWaitFor(above, 5000)) << managerState(player).toStdString();
    EXPECT_TRUE(player.screen()->availableGeometry().contains(player.frameGeometry()));
    EXPECT_EQ(player.note()->text(), QStringLiteral("Mini odtwarzacz"));
    if (const QString shots = qEnvironmentVariable("KADRIX_TEST_SHOTS"); !shots.isEmpty()) {
        QTest::qWait(300); // the note's first frame, for the eye only
        const QRect all = QGuiApplication::primaryScreen()->virtualGeometry();
        QGuiApplication::primaryScreen()
            ->grabWindow(0, all.x(), all.y(), all.width(), all.height())
            .save(shots + QStringLiteral("/mini-player.png"));
    }
    EXPECT_TRUE(player.isVisible());
    EXPECT_EQ(waitForJs(player.www()->page(), QStringLiteral("!v.paused"), true), QVariant(true));

    // Dragged by the film itself; the page sees none of it.
    evalJs(player.www()->page(), QStringLiteral("window.clicks = 0; "
                                                "document.addEventListener('mousedown', () => ++clicks)"));
    QWidget* body = player.www()->focusProxy();
    const QPoint start = player.pos();
    const QPoint grip = body->rect().center();
    // As a mouse moves: on the screen, however the window under it moves.
    const QPoint from = body->mapToGlobal(grip);
    const std::pair<QEvent::Type, QPoint> steps[] = {{QEvent::MouseButtonPress, {0, 0}},
                                                     {QEvent::MouseMove, {-60, -40}},
                                                     {QEvent::MouseMove, {-120, -80}},
                                                     {QEvent::MouseButtonRelease, {-120, -80}}};
    for (const auto& [type, by] : steps) {
        const QPointF global(from + by);
        QMouseEvent event(type, body->mapFromGlobal(global), global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(body, &event);
    }
    const QPoint dragged = start - QPoint(120, 80);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.pos() == dragged; }, 5000))
        << player.pos().x() << "," << player.pos().y() << " from " << start.x() << "," << start.y();
    EXPECT_EQ(evalJs(player.www()->page(), QStringLiteral("clicks")), QVariant(0));

    // A double-click brings the window back, no longer above the others.
    test::doubleClick(body, grip);
    EXPECT_TRUE(QTest::qWaitFor(normal, 5000)) << player.geometry().x() << "," << player.geometry().y() << " "
                                               << player.width() << "x" << player.height();

    // T again: at the place it was dragged to, and T brings the window back.
    typeKey(player, Qt::Key_T);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.miniPlayer()->isOn() && player.pos() == dragged; }, 5000))
        << player.pos().x() << "," << player.pos().y();
    EXPECT_TRUE(QTest::qWaitFor(above, 5000));
    typeKey(player, Qt::Key_T);
    EXPECT_TRUE(QTest::qWaitFor(normal, 5000));

    // Full screen from the mini player comes back to the window's own size.
    typeKey(player, Qt::Key_T);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.miniPlayer()->isOn(); }, 5000));
    typeKey(player, Qt::Key_F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isFullScreen() && !player.miniPlayer()->isOn(); }, 5000));
    QTest::keyClick(player.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.isFullScreen() && normal(); }, 10000))
        << player.geometry().x() << "," << player.geometry().y() << " " << player.width() << "x"
        << player.height();
}

// What the window is after each key of a sequence.
enum class Window { FullScreen, Mini, Back };

struct MiniStep {
    // A key typed on the page, or 0: a double-click on the film.
    Qt::Key key;
    Window after;
};

struct MiniSequence {
    const char* name;
    bool maximisedBefore;
    std::vector<MiniStep> steps;
};

class MiniPlayerFromFullScreen : public PlayerTest, public testing::WithParamInterface<MiniSequence> {};

// T in full screen leaves it, the page's too, for the mini player; every
// way out of that gives back the window the viewer had before full screen,
// no longer above the others and no longer moved by the film.
TEST_P(MiniPlayerFromFullScreen, GivesBackTheViewersWindow)
{
    const bool manager = qEnvironmentVariableIsSet("KADRIX_TEST_WM");
    TForm2 player;
    play(player, "/film.html");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.filmSession()->state().aspect > 0; }, 10000));
    player.setGeometry(QRect(150, 120, 700, 500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.geometry() == QRect(150, 120, 700, 500); }, 5000));
    if (GetParam().maximisedBefore) {
        player.setWindowState(Qt::WindowMaximized);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.isMaximized(); }, 5000));
        if (manager) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return player.geometry() == player.screen()->availableGeometry() - managerFrame(player);
                },
                10000));
        }
    }
    const QRect before = player.geometry();
    const QString pageFullScreen = QStringLiteral("document.fullscreenElement !== null");
    const auto above = [&] {
        return (player.windowHandle()->flags() & Qt::WindowStaysOnTopHint) ||
               (manager && managerState(player).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
    };
    const auto describe = [&] {
        return QStringLiteral("mini %1 full screen %2 maximised %3 at %4,%5 %6x%7 %8")
            .arg(player.miniPlayer()->isOn())
            .arg(player.isFullScreen())
            .arg(player.isMaximized())
            .arg(player.geometry().x())
            .arg(player.geometry().y())
            .arg(player.width())
            .arg(player.height())
            .arg(manager ? managerState(player).trimmed() : QString())
            .toStdString();
    };
    const auto reached = [&](Window window) {
        switch (window) {
        case Window::FullScreen:
            return player.isFullScreen() && !player.miniPlayer()->isOn() && !above() &&
                   (!manager || player.geometry() == player.screen()->geometry());
        case Window::Mini:
            return player.miniPlayer()->isOn() && !player.isFullScreen() && !player.isMaximized() &&
                   player.width() == MiniPlayer::kWidth && above();
        case Window::Back:
            return !player.miniPlayer()->isOn() && !player.isFullScreen() &&
                   player.isMaximized() == GetParam().maximisedBefore && player.geometry() == before &&
                   !above();
        }
        return false;
    };

    for (const MiniStep& step : GetParam().steps) {
        SCOPED_TRACE(step.key ? QKeySequence(step.key).toString().toStdString() : "double-click");
        if (step.key)
            typeKey(player, step.key);
        else
            test::doubleClick(player.www()->focusProxy(), player.www()->focusProxy()->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return reached(step.after); }, 10000)) << describe();
        // The page is full screen with the window, and only then.
        const bool full = step.after == Window::FullScreen;
        EXPECT_EQ(waitForJs(player.www()->page(), pageFullScreen, full), QVariant(full));
    }

    // The film is the page's again: a click reaches it, and moves nothing.
    evalJs(player.www()->page(), QStringLiteral("window.clicks = 0; "
                                                "document.addEventListener('mousedown', () => ++clicks)"));
    QTest::mouseClick(player.www()->focusProxy(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(waitForJs(player.www()->page(), QStringLiteral("clicks"), 1), QVariant(1));
    EXPECT_TRUE(reached(Window::Back)) << describe();
}

INSTANTIATE_TEST_SUITE_P(Player, MiniPlayerFromFullScreen,
                         testing::Values(MiniSequence{"FullScreenAgainThenEscape",
                                                      false,
                                                      {{Qt::Key_F, Window::FullScreen},
                                                       {Qt::Key_T, Window::Mini},
                                                       {Qt::Key_F, Window::FullScreen},
                                                       {Qt::Key_Escape, Window::Back},
                                                       {Qt::Key_T, Window::Mini},
                                                       {Qt::Key_T, Window::Back}}},
                                         MiniSequence{"EscapeThenT",
                                                      false,
                                                      {{Qt::Key_F, Window::FullScreen},
                                                       {Qt::Key_T, Window::Mini},
                                                       {Qt::Key_Escape, Window::Mini},
                                                       {Qt::Key_T, Window::Back}}},
                                         MiniSequence{"DoubleClick",
                                                      false,
                                                      {{Qt::Key_F, Window::FullScreen},
                                                       {Qt::Key_T, Window::Mini},
                                                       {Qt::Key(0), Window::Back}}},
                                         MiniSequence{"FromMaximised",
                                                      true,
                                                      {{Qt::Key_F, Window::FullScreen},
                                                       {Qt::Key_T, Window::Mini},
                                                       {Qt::Key_T, Window::Back}}}),
                         [](const testing::TestParamInfo<MiniSequence>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(PlayerTest, NewsStripRefusesFullScreen)
{
    QTemporaryDir dir;
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    test::ModalCatcher catcher;
    const QString base = QString::fromStdString(standInSites().base(sites::Site::News));
    TForm1 form({base, base, base, base});
    auto* strip = form.findChild<TWebBrowser_V1*>(QStringLiteral("WebBrowser_V11"));
    ASSERT_NE(strip, nullptr);
    QSignalSpy loaded(strip, &QWebEngineView::loadFinished);
    test::startMainWindow(form);
    QDir::setCurrent(oldCwd);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(loaded.wait(20000) || !loaded.isEmpty());
    ASSERT_EQ(strip->url(), QUrl(hostPage("/novem.html")));

    // The key goes to the strip's page, as after a click there.
    form.activateWindow();
    strip->setFocus();
    ASSERT_NO_FATAL_FAILURE(waitUntilKeysArrive(form, strip->page()));
    typeKey(form, Qt::Key_F);
    EXPECT_EQ(waitForJs(strip->page(), QStringLiteral("keys"), QStringLiteral("f")),
              QVariant(QStringLiteral("f")));
    const QVariant answer =
        waitForJs(strip->page(), QStringLiteral("fullScreen.startsWith('refused')"), true);
    EXPECT_EQ(answer, QVariant(true))
        << evalJs(strip->page(), QStringLiteral("fullScreen")).toString().toStdString();
    EXPECT_FALSE(form.isFullScreen());
    EXPECT_EQ(evalJs(strip->page(), QStringLiteral("document.fullscreenElement === null")), QVariant(true));
}

} // namespace
} // namespace kadrix
