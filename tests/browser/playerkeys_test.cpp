// SPDX-License-Identifier: GPL-3.0-or-later
// Kadrix's own watching keys in the player window, with the real engine, on
// host pages of three kinds: a bare <video> with no script and no controls
// (every key acts on it), a page with keys of its own (each key acts once),
// and a page with fields (the keys go to the field). Also the media keys of
// the keyboard, the speed carried to the next film and the on-screen note.

#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "support/playerpage.h"
#include "support/qtprinters.h"
#include "ui/browser/browserview.h"
#include "ui/player/filmsession.h"
#include "ui/player/miniplayer.h"
#include "ui/player/onscreennote.h"
#include "ui/player/pl.h"
#include "ui/player/subtitlesession.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineFullScreenRequest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace kadrix {
namespace {

using test::evalJs;
using test::waitForJs;

// Each page's film is plansza.mp4, a 20 s clip on the stream server.
const char* const kBarePage = R"(<!doctype html>
<html><head><title>Bare</title></head><body style="margin:0;background:#000">
<video id="film" src="STREAM/plansza.mp4" autoplay loop style="width:100vw;height:100vh"></video>
</body></html>)";

// A film of a minute and a half with the engine's own controls, which
// answer keys too while the <video> has the focus.
const char* const kControlsPage = R"(<!doctype html>
<html><head><title>Controls</title></head><body style="margin:0;background:#000">
<video id="film" src="STREAM/rejs.webm" autoplay controls style="width:100vw;height:100vh"></video>
</body></html>)";

// Space and F, on the document, and K, on the window, are the page's own;
// it writes down what it did.
const char* const kOwnKeysPage = R"(<!doctype html>
<html><head><title>Own keys</title></head><body style="margin:0">
<video id="film" src="STREAM/plansza.mp4" autoplay loop style="width:100vw;height:100vh"></video>
<script>
window.handled = '';
const v = document.getElementById('film');
document.addEventListener('keydown', e => {
  if (e.key === ' ') {
    e.preventDefault();
    handled += 's';
    if (v.paused) v.play(); else v.pause();
  } else if (e.key === 'f') {
    e.preventDefault();
    handled += 'f';
    if (document.fullscreenElement) document.exitFullscreen(); else document.body.requestFullscreen();
  }
});
window.addEventListener('keydown', e => {
  if (e.key === 'k') {
    e.preventDefault();
    handled += 'k';
    v.playbackRate = 2;
  }
});
</script></body></html>)";

const char* const kFieldsPage = R"(<!doctype html>
<html><head><title>Fields</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay width="320" height="180"></video>
<input id="input"><textarea id="textarea"></textarea><div id="editable" contenteditable="true"></div>
<select id="select"><option>a</option><option>b</option></select>
<div id="host"></div><div id="closed"></div><film-search></film-search><div id="box" tabindex="0">box</div>
<script>
document.getElementById('host').attachShadow({mode: 'open'}).innerHTML = '<input id="inner">';
// Closed roots: only the page holds the key to them.
const closedRoot = document.getElementById('closed').attachShadow({mode: 'closed'});
closedRoot.innerHTML = '<input id="inner">';
customElements.define('film-search', class extends HTMLElement {
  constructor() {
    super();
    window.searchRoot = this.attachShadow({mode: 'closed'});
    window.searchRoot.innerHTML = '<textarea id="inner"></textarea>';
  }
});
</script></body></html>)";

// Where hosts put their film, for the note to stand over it: small and
// low at the left, below the fold of a long page, in a bordered frame of
// the page's origin, in a frame of another origin that lays its film out
// far beyond the frame, and where no screen could show it whole or at all.
const char* const kAsidePage = R"(<!doctype html>
<html><head><title>Aside</title></head><body style="margin:0;background:#246">
<video id="film" src="STREAM/plansza.mp4" autoplay
       style="position:absolute;left:16px;top:320px;width:240px;height:135px"></video>
</body></html>)";

const char* const kBelowTheFoldPage = R"(<!doctype html>
<html><head><title>Long</title></head><body style="margin:0;height:3000px">
<video id="film" src="STREAM/plansza.mp4" autoplay
       style="position:absolute;left:500px;top:900px;width:240px;height:135px"></video>
</body></html>)";

const char* const kSameOriginFramePage = R"(<!doctype html>
<html><head><title>Framed</title></head><body style="margin:0">
<iframe src="/placed-inner.html"
        style="position:absolute;left:300px;top:100px;width:400px;height:300px;border:5px solid #888"></iframe>
</body></html>)";

const char* const kPlacedInnerPage = R"(<!doctype html>
<html><body style="margin:0">
<video id="film" src="STREAM/plansza.mp4" autoplay
       style="position:absolute;left:20px;top:30px;width:240px;height:135px"></video>
</body></html>)";

// The news site under its other loopback name is another origin.
const char* const kOtherOriginFramePage = R"(<!doctype html>
<html><head><title>Cross framed</title></head><body style="margin:0">
<iframe style="position:absolute;left:400px;top:60px;width:320px;height:200px;border:0"></iframe>
<script>
const other = location.origin.includes('127.0.0.1') ? location.origin.replace('127.0.0.1', 'localhost')
  : location.origin.replace('localhost', '127.0.0.1');
document.querySelector('iframe').src = other + '/wide-inner.html';
</script></body></html>)";

const char* const kWideInnerPage = R"(<!doctype html>
<html><body style="margin:0;overflow:hidden">
<video src="STREAM/plansza.mp4" autoplay
       style="position:absolute;left:-1000px;top:-50px;width:5000px;height:1000px"></video>
</body></html>)";

const char* const kPastTheLeftPage = R"(<!doctype html>
<html><head><title>Left</title></head><body style="margin:0;overflow:hidden">
<video id="film" src="STREAM/plansza.mp4" autoplay
       style="position:absolute;left:-500px;top:100px;width:800px;height:300px"></video>
</body></html>)";

const char* const kHugePage = R"(<!doctype html>
<html><head><title>Huge</title></head><body style="margin:0;overflow:hidden">
<video id="film" src="STREAM/plansza.mp4" autoplay
       style="position:absolute;left:-5000000px;top:0;width:10000000px;height:10000000px"></video>
</body></html>)";

const char* const kOffThePagePage = R"(<!doctype html>
<html><head><title>Off</title></head><body style="margin:0;overflow:hidden">
<video id="film" src="STREAM/plansza.mp4" autoplay
       style="position:absolute;left:5000px;top:100px;width:240px;height:135px"></video>
</body></html>)";

class PlayerKeys : public test::PlayerPageTest {
protected:
    static void SetUpTestSuite()
    {
        startSites({{"/bare.html", kBarePage},
                    {"/own.html", kOwnKeysPage},
                    {"/fields.html", kFieldsPage},
                    {"/controls.html", kControlsPage},
                    {"/aside.html", kAsidePage},
                    {"/long.html", kBelowTheFoldPage},
                    {"/framed.html", kSameOriginFramePage},
                    {"/placed-inner.html", kPlacedInnerPage},
                    {"/cross-framed.html", kOtherOriginFramePage},
                    {"/wide-inner.html", kWideInnerPage},
                    {"/left.html", kPastTheLeftPage},
                    {"/huge.html", kHugePage},
                    {"/off.html", kOffThePagePage}});
    }

    // Opens a page the way the play action does, waits for its film to
    // play, and for keys to reach the page: the engine drops input until a
    // new page's first frame is on screen.
    void play(const char* path)
    {
        ASSERT_NO_FATAL_FAILURE(PlayerPageTest::play(m_player, hostPage(path)));
        ASSERT_TRUE(filmIs(QStringLiteral("!v.paused && v.currentTime > 0.5")));
        // The test's own probe, in the page's world: it sees every key and
        // takes none.
        evalJs(page(), QStringLiteral("window.seen = []; document.addEventListener('keydown', "
                                      "e => { seen.push(e.key); }, true)"));
        const bool arrived = QTest::qWaitFor(
            [&] {
                type(Qt::Key_Q);
                return evalJs(page(), QStringLiteral("seen.length > 0")) == QVariant(true);
            },
            15000);
        ASSERT_TRUE(arrived) << "no key reached the page";
    }

    QWebEnginePage* page() { return m_player.www()->page(); }
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_player.windowHandle(), key, modifiers);
    }
    void type(char character) { QTest::keyClick(m_player.windowHandle(), character); }
    // A key held down: pressed, repeated as a keyboard repeats a held key,
    // then let go.
    void hold(Qt::Key key, const QString& text, int repeats)
    {
        QWindow* window = m_player.windowHandle();
        QTest::simulateEvent(window, true, key, Qt::NoModifier, text, false);
        for (int i = 0; i < repeats; ++i)
            QTest::simulateEvent(window, true, key, Qt::NoModifier, text, true);
        QTest::simulateEvent(window, false, key, Qt::NoModifier, text, false);
    }
    // A key with no text, as the keyboard's media keys are.
    void typeMediaKey(Qt::Key key)
    {
        QTest::sendKeyEvent(QTest::Press, m_player.windowHandle(), key, QString(), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, m_player.windowHandle(), key, QString(), Qt::NoModifier);
    }

    QVariant film(const QString& expression) { return PlayerPageTest::film(m_player, expression); }
    bool filmIs(const QString& condition) { return waitForFilm(m_player, condition); }
    std::string describeFilm()
    {
        return film(QStringLiteral(
                        "JSON.stringify({t: v.currentTime, paused: v.paused, volume: v.volume, "
                        "muted: v.muted, rate: v.playbackRate, full: !!document.fullscreenElement})"))
            .toString()
            .toStdString();
    }
    OnScreenNote* note() { return m_player.note(); }

    TForm2 m_player;
};

// One key on the bare page: the film set up first, the key, what the film
// must then be, and the note Kadrix shows for it.
struct KeyCase {
    const char* what;
    QString setUp;
    std::function<void(QWindow*)> press;
    QString then;
    QString note;
};

TEST_F(PlayerKeys, EveryKeyActsOnABareVideo)
{
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    const auto key = [](Qt::Key k) { return [k](QWindow* w) { QTest::keyClick(w, k); }; };
    const auto character = [](char c) { return [c](QWindow* w) { QTest::keyClick(w, c); }; };
    const QString pausedAt10 = QStringLiteral("v.pause(); v.currentTime = 10");
    const QString near = QStringLiteral("v.paused && Math.abs(v.currentTime - %1) < 0.001");
    const KeyCase cases[] = {
        {"Space pauses", QString(), key(Qt::Key_Space), QStringLiteral("v.paused"), QStringLiteral("Pauza")},
        {"Space plays", QStringLiteral("v.pause()"), key(Qt::Key_Space), QStringLiteral("!v.paused"),
         QStringLiteral("Odtwarzanie")},
        {"K pauses", QStringLiteral("v.play()"), key(Qt::Key_K), QStringLiteral("v.paused"),
         QStringLiteral("Pauza")},
        {"K plays", QStringLiteral("v.pause()"), key(Qt::Key_K), QStringLiteral("!v.paused"),
         QStringLiteral("Odtwarzanie")},
        {"L: 10 s on", pausedAt10, key(Qt::Key_L), near.arg(20), QStringLiteral("+10 s")},
        {"J: 10 s back", pausedAt10, key(Qt::Key_J), near.arg(0), QStringLiteral("−10 s")},
        {"Right: 5 s on", pausedAt10, key(Qt::Key_Right), near.arg(15), QStringLiteral("+5 s")},
        {"Left: 5 s back", pausedAt10, key(Qt::Key_Left), near.arg(5), QStringLiteral("−5 s")},
        {"Up: louder", QStringLiteral("v.volume = 0.5"), key(Qt::Key_Up),
         QStringLiteral("Math.abs(v.volume - 0.6) < 0.001"), QStringLiteral("Głośność: 60%")},
        {"Down: softer, and heard again", QStringLiteral("v.volume = 0.5; v.muted = true"), key(Qt::Key_Down),
         QStringLiteral("Math.abs(v.volume - 0.4) < 0.001 && !v.muted"), QStringLiteral("Głośność: 40%")},
        {"Down at the bottom", QStringLiteral("v.volume = 0.04"), key(Qt::Key_Down),
         QStringLiteral("v.volume === 0"), QStringLiteral("Głośność: 0%")},
        {"M mutes", QStringLiteral("v.muted = false"), key(Qt::Key_M), QStringLiteral("v.muted"),
         QStringLiteral("Wyciszono")},
        {"M unmutes", QStringLiteral("v.muted = true"), key(Qt::Key_M), QStringLiteral("!v.muted"),
         QStringLiteral("Dźwięk włączony")},
        {"5: half way", pausedAt10 + QStringLiteral("; v.currentTime = 1"), key(Qt::Key_5), near.arg(10),
         QStringLiteral("Skok do 50%")},
        {"9: 90%", pausedAt10, key(Qt::Key_9), near.arg(18), QStringLiteral("Skok do 90%")},
        {"0: the start", pausedAt10, key(Qt::Key_0), near.arg(0), QStringLiteral("Skok do 0%")},
        {". a frame on", pausedAt10, character('.'), near.arg(10.04), QStringLiteral("Klatka do przodu")},
        {", a frame back", pausedAt10, character(','), near.arg(9.96), QStringLiteral("Klatka wstecz")},
        {"] faster", QStringLiteral("v.playbackRate = 1"), character(']'),
         QStringLiteral("v.playbackRate === 1.25"), QStringLiteral("Prędkość: 1,25×")},
        {"> faster", QStringLiteral("v.playbackRate = 1.75"), character('>'),
         QStringLiteral("v.playbackRate === 2"), QStringLiteral("Prędkość: 2×")},
        {"[ slower", QStringLiteral("v.playbackRate = 1"), character('['),
         QStringLiteral("v.playbackRate === 0.75"), QStringLiteral("Prędkość: 0,75×")},
        {"< slower, no slower than a quarter", QStringLiteral("v.playbackRate = 0.25"), character('<'),
         QStringLiteral("v.playbackRate === 0.25"), QStringLiteral("Prędkość: 0,25×")},
        {"] no faster than 4", QStringLiteral("v.playbackRate = 4"), character(']'),
         QStringLiteral("v.playbackRate === 4"), QStringLiteral("Prędkość: 4×")},
        {"Backspace: normal speed", QStringLiteral("v.playbackRate = 2.5"), key(Qt::Key_Backspace),
         QStringLiteral("v.playbackRate === 1"), QStringLiteral("Prędkość: 1×")},
        {"Shift does not matter to letters", QStringLiteral("v.muted = false"),
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_M, Qt::ShiftModifier); }, QStringLiteral("v.muted"),
         QStringLiteral("Wyciszono")},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.setUp.isEmpty())
            evalJs(page(), QStringLiteral("(v => { %1; })(document.getElementById('film'))").arg(c.setUp));
        ASSERT_TRUE(filmIs(QStringLiteral("!v.seeking")));
        evalJs(page(), QStringLiteral("seen = []"));
        c.press(m_player.windowHandle());
        EXPECT_TRUE(filmIs(c.then)) << describeFilm();
        EXPECT_TRUE(QTest::qWaitFor([&] { return note()->isVisible() && note()->text() == c.note; }, 5000))
            << note()->text().toStdString();
        std::cout << c.what << ": " << describeFilm() << ", note \"" << note()->text().toStdString()
                  << "\"\n";
        // The screen reader's name for it is the note itself.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(note())->text(QAccessible::Name), c.note);
        // The key reached the page, which might have used it.
        EXPECT_EQ(evalJs(page(), QStringLiteral("seen.filter(k => k !== 'Shift').length")), QVariant(1))
            << evalJs(page(), QStringLiteral("seen.join()")).toString().toStdString();
    }
    // The speed keys keep the pitch.
    film(QStringLiteral("(v.playbackRate = 1, v.preservesPitch = false)"));
    type(']');
    EXPECT_TRUE(filmIs(QStringLiteral("v.playbackRate === 1.25 && v.preservesPitch")));
}

// A jump into a film that has ended plays it from there, as a jump into
// a playing one does.
TEST_F(PlayerKeys, ZeroOnAnEndedFilmPlaysItFromTheStart)
{
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    film(QStringLiteral("(v.loop = false, v.currentTime = v.duration - 0.5)"));
    ASSERT_TRUE(filmIs(QStringLiteral("v.ended && v.paused"))) << describeFilm();
    type(Qt::Key_0);
    EXPECT_TRUE(filmIs(QStringLiteral("!v.paused && !v.ended && v.currentTime < 2"))) << describeFilm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return note()->isVisible() && note()->text() == u"Skok do 0%"; }, 5000))
        << note()->text().toStdString();
}

// The note stands high in the middle of what shows of the film, wherever
// the page puts it, and always whole in the window; with no film in view,
// high in the middle of the window.
TEST_F(PlayerKeys, TheNoteStandsOverTheFilmWhereverThePagePutsIt)
{
    struct Case {
        const char* what;
        const char* path;
        QString then; // in the page's world, once the film plays
        QRectF film;  // where the film stands in the page's view, CSS pixels
    };
    const Case cases[] = {
        {"small, to one side", "/aside.html", {}, {16, 320, 240, 135}},
        // Paused, the film reports nothing more of itself: the scroll must.
        {"paused, then scrolled into view",
         "/long.html",
         QStringLiteral("document.getElementById('film').pause(); setTimeout(() => scrollTo(0, 700), 300)"),
         {500, 200, 240, 135}},
        {"in a frame of the page's origin", "/framed.html", {}, {325, 135, 240, 135}},
        {"in a frame of another origin, cut to the frame", "/cross-framed.html", {}, {400, 60, 320, 200}},
        {"partly off the page", "/left.html", {}, {-500, 100, 800, 300}},
        {"far larger than any screen", "/huge.html", {}, {-5e6, 0, 1e7, 1e7}},
        {"off the page", "/off.html", {}, {5000, 100, 240, 135}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(PlayerPageTest::play(m_player, hostPage(c.path)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_player.filmSession()->state().playing(); }, 20000));
        if (!c.then.isEmpty())
            evalJs(page(), c.then);
        const double zoom = m_player.www()->zoomFactor();
        const QRect view = m_player.www()->geometry();
        const QRect shown =
            QRectF(c.film.topLeft() * zoom, c.film.size() * zoom).translated(view.topLeft()).toAlignedRect() &
            view;
        const QRect over = shown.isEmpty() ? m_player.rect() : shown;
        const auto placed = [&] {
            // A note lasts two seconds: another, should the film's place
            // come later.
            if (!note()->isVisible())
                note()->showNote(QStringLiteral("Wyciszono"));
            const QRect at = note()->geometry();
            return note()->isVisible() && m_player.rect().contains(at) &&
                   std::abs(at.center().x() - over.center().x()) <= 1 && at.top() >= over.top() &&
                   at.top() < over.top() + over.height() / 4;
        };
        EXPECT_TRUE(QTest::qWaitFor(placed, 5000));
        std::cout << c.what << ": the note at " << note()->x() << "," << note()->y() << " " << note()->width()
                  << "x" << note()->height() << ", for " << over.x() << "," << over.y() << " " << over.width()
                  << "x" << over.height() << "\n";
    }
}

TEST_F(PlayerKeys, FullScreenByKeyAndDoubleClickOnABareVideo)
{
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    QList<bool> requests;
    QObject::connect(page(), &QWebEnginePage::fullScreenRequested,
                     [&requests](const QWebEngineFullScreenRequest& r) { requests.append(r.toggleOn()); });
    const QString filmFull = QStringLiteral("document.fullscreenElement === v");

    type(Qt::Key_F);
    EXPECT_TRUE(filmIs(filmFull));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player.isFullScreen(); }, 5000));
    type(Qt::Key_F);
    EXPECT_TRUE(filmIs(QStringLiteral("document.fullscreenElement === null")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_player.isFullScreen(); }, 5000));

    QWidget* view = m_player.www()->focusProxy();
    test::doubleClick(view, view->rect().center());
    EXPECT_TRUE(filmIs(filmFull));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player.isFullScreen(); }, 5000));
    test::doubleClick(view, view->rect().center());
    EXPECT_TRUE(filmIs(QStringLiteral("document.fullscreenElement === null")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_player.isFullScreen(); }, 5000));
    // One request each way for each key or double-click: none acted twice.
    EXPECT_EQ(requests, (QList<bool>{true, false, true, false}));
}

TEST_F(PlayerKeys, KeysThePageHandlesItselfActOnce)
{
    ASSERT_NO_FATAL_FAILURE(play("/own.html"));
    type(Qt::Key_Space);
    EXPECT_TRUE(filmIs(QStringLiteral("v.paused"))) << describeFilm();
    EXPECT_EQ(evalJs(page(), QStringLiteral("handled")), QStringLiteral("s"));
    type(Qt::Key_Space);
    EXPECT_TRUE(filmIs(QStringLiteral("!v.paused"))) << describeFilm();

    // The page's own full screen is of its body; Kadrix's would be the film's.
    type(Qt::Key_F);
    EXPECT_TRUE(filmIs(QStringLiteral("document.fullscreenElement === document.body"))) << describeFilm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player.isFullScreen(); }, 5000));
    type(Qt::Key_F);
    EXPECT_TRUE(filmIs(QStringLiteral("document.fullscreenElement === null"))) << describeFilm();

    // K is the page's, on its window: the page's speed, not a pause.
    type(Qt::Key_K);
    EXPECT_TRUE(filmIs(QStringLiteral("v.playbackRate === 2"))) << describeFilm();
    EXPECT_TRUE(filmIs(QStringLiteral("!v.paused"))) << describeFilm();
    EXPECT_EQ(evalJs(page(), QStringLiteral("handled")), QStringLiteral("ssffk"));

    // A key the page leaves alone is Kadrix's.
    type(Qt::Key_M);
    EXPECT_TRUE(filmIs(QStringLiteral("v.muted"))) << describeFilm();
    // No note came for the page's own keys.
    EXPECT_EQ(note()->text(), QStringLiteral("Wyciszono"));
}

TEST_F(PlayerKeys, KeysTypedIntoAFieldGoToTheField)
{
    ASSERT_NO_FATAL_FAILURE(play("/fields.html"));
    const QString untouched = QStringLiteral(
        "!v.paused && !v.muted && v.volume === 1 && v.playbackRate === 1 && !document.fullscreenElement");
    struct Field {
        const char* what;
        QString focus;
        QString value;
    };
    const Field fields[] = {
        {"input", QStringLiteral("document.getElementById('input').focus()"),
         QStringLiteral("document.getElementById('input').value")},
        {"textarea", QStringLiteral("document.getElementById('textarea').focus()"),
         QStringLiteral("document.getElementById('textarea').value")},
        {"contenteditable", QStringLiteral("document.getElementById('editable').focus()"),
         QStringLiteral("document.getElementById('editable').textContent")},
        {"input in a shadow root",
         QStringLiteral("document.getElementById('host').shadowRoot.getElementById('inner').focus()"),
         QStringLiteral("document.getElementById('host').shadowRoot.getElementById('inner').value")},
        {"input in a closed shadow root", QStringLiteral("closedRoot.getElementById('inner').focus()"),
         QStringLiteral("closedRoot.getElementById('inner').value")},
        {"textarea in a custom element's closed root",
         QStringLiteral("searchRoot.getElementById('inner').focus()"),
         QStringLiteral("searchRoot.getElementById('inner').value")},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.what);
        evalJs(page(), f.focus);
        for (const Qt::Key k : {Qt::Key_K, Qt::Key_Space, Qt::Key_M, Qt::Key_F, Qt::Key_5, Qt::Key_L})
            type(k);
        type(']');
        EXPECT_EQ(waitForJs(page(), f.value, QStringLiteral("k mf5l]")), QStringLiteral("k mf5l]"));
        type(Qt::Key_Backspace);
        EXPECT_EQ(waitForJs(page(), f.value, QStringLiteral("k mf5l")), QStringLiteral("k mf5l"));
        EXPECT_TRUE(filmIs(untouched)) << describeFilm();
    }
    // A list box takes its arrows.
    evalJs(page(), QStringLiteral("document.getElementById('select').focus()"));
    type(Qt::Key_Down);
    EXPECT_EQ(waitForJs(page(), QStringLiteral("document.getElementById('select').selectedIndex"), 1),
              QVariant(1));
    EXPECT_TRUE(filmIs(untouched)) << describeFilm();

    // Out of the fields, Ctrl, Alt and Meta combinations stay the page's
    // and the engine's.
    evalJs(page(), QStringLiteral("document.activeElement.blur()"));
    for (const Qt::KeyboardModifier m : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        type(Qt::Key_M, m);
        type(Qt::Key_K, m);
    }
    type(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(filmIs(untouched)) << describeFilm();
    // And the keys are Kadrix's again, also on an element of the page's
    // that took the focus itself, being no field.
    evalJs(page(), QStringLiteral("document.getElementById('box').focus()"));
    type(Qt::Key_M);
    EXPECT_TRUE(filmIs(QStringLiteral("v.muted"))) << describeFilm();
    EXPECT_FALSE(note()->text().isEmpty());
}

TEST_F(PlayerKeys, MediaKeysActOnceWhileTheWindowHasTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    const struct {
        const char* what;
        Qt::Key key;
        QString then;
    } cases[] = {
        {"play/pause pauses", Qt::Key_MediaTogglePlayPause, QStringLiteral("v.paused")},
        {"play/pause plays", Qt::Key_MediaTogglePlayPause, QStringLiteral("!v.paused")},
        {"pause", Qt::Key_MediaPause, QStringLiteral("v.paused")},
        {"play", Qt::Key_MediaPlay, QStringLiteral("!v.paused")},
        {"play on a playing film pauses", Qt::Key_MediaPlay, QStringLiteral("v.paused")},
        {"play again plays", Qt::Key_MediaPlay, QStringLiteral("!v.paused")},
        {"mute", Qt::Key_VolumeMute, QStringLiteral("v.muted")},
        {"mute again", Qt::Key_VolumeMute, QStringLiteral("!v.muted")},
        {"volume down", Qt::Key_VolumeDown, QStringLiteral("Math.abs(v.volume - 0.9) < 0.001")},
        {"volume up", Qt::Key_VolumeUp, QStringLiteral("v.volume === 1")},
        {"stop", Qt::Key_MediaStop, QStringLiteral("v.paused && v.currentTime === 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        typeMediaKey(c.key);
        EXPECT_TRUE(filmIs(c.then)) << describeFilm();
        // The next key is read against the film's state as Kadrix has it.
        const auto known = [&] {
            const FilmState& s = m_player.filmSession()->state();
            return QVariant(s.paused) == film(QStringLiteral("v.paused")) &&
                   QVariant(s.muted) == film(QStringLiteral("v.muted")) &&
                   QVariant(s.volume) == film(QStringLiteral("v.volume"));
        };
        EXPECT_TRUE(QTest::qWaitFor(known, 5000));
    }
    EXPECT_EQ(note()->text(), QStringLiteral("Zatrzymano"));
}

TEST_F(PlayerKeys, TheSpeedIsKeptForTheNextFilm)
{
    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    type(']');
    type(']');
    ASSERT_TRUE(filmIs(QStringLiteral("v.playbackRate === 1.5")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_player.filmSession()->state().rate == 1.5; }, 5000));
    ASSERT_NO_FATAL_FAILURE(play("/fields.html"));
    EXPECT_TRUE(filmIs(QStringLiteral("v.playbackRate === 1.5 && v.preservesPitch"))) << describeFilm();
}

// Shift+N and Shift+P ask the main window for the next film of its list and
// the one before, as the keyboard's Next and Previous do; under the rules of
// every other key, and once a press.
TEST_F(PlayerKeys, ShiftNAndShiftPAskForTheFilmsBesideIt)
{
    QSignalSpy next(&m_player, &TForm2::nextFilmRequested);
    QSignalSpy previous(&m_player, &TForm2::previousFilmRequested);
    // As a keyboard types them: the capital letter, Shift held.
    const auto shifted = [&](Qt::Key key, Qt::KeyboardModifiers more = {}) {
        const QString capital(QChar(u'A' + (key - Qt::Key_A)));
        QTest::sendKeyEvent(QTest::Click, m_player.windowHandle(), key, capital, Qt::ShiftModifier | more);
    };
    const auto asked = [&](qsizetype nexts, qsizetype previouses) {
        // M after them is a fence: once it has muted, the keys before it
        // have been answered too.
        const bool muted = film(QStringLiteral("v.muted")).toBool();
        type(Qt::Key_M);
        EXPECT_TRUE(filmIs(muted ? QStringLiteral("!v.muted") : QStringLiteral("v.muted")));
        return QTest::qWaitFor([&] { return next.size() == nexts && previous.size() == previouses; }, 5000) &&
               next.size() == nexts && previous.size() == previouses;
    };

    ASSERT_NO_FATAL_FAILURE(play("/bare.html"));
    shifted(Qt::Key_N);
    EXPECT_TRUE(asked(1, 0));
    shifted(Qt::Key_P);
    EXPECT_TRUE(asked(1, 1));
    // N and P alone are nobody's, and no combination with Ctrl, Alt or Meta
    // is Kadrix's.
    type(Qt::Key_N);
    type(Qt::Key_P);
    for (const Qt::KeyboardModifier m : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        shifted(Qt::Key_N, m);
        shifted(Qt::Key_P, m);
    }
    EXPECT_TRUE(asked(1, 1));
    typeMediaKey(Qt::Key_MediaNext);
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.size() == 2; }, 5000));
    typeMediaKey(Qt::Key_MediaPrevious);
    EXPECT_TRUE(QTest::qWaitFor([&] { return previous.size() == 2; }, 5000));
    EXPECT_TRUE(asked(2, 2));

    // A key the page handles itself stays the page's.
    evalJs(page(), QStringLiteral("document.addEventListener('keydown', e => { if (e.key === 'N') "
                                  "e.preventDefault(); })"));
    shifted(Qt::Key_N);
    EXPECT_TRUE(asked(2, 2));

    // Typed into a field, the keys are the field's letters.
    ASSERT_NO_FATAL_FAILURE(play("/fields.html"));
    evalJs(page(), QStringLiteral("document.getElementById('input').focus()"));
    shifted(Qt::Key_N);
    shifted(Qt::Key_P);
    EXPECT_EQ(
        waitForJs(page(), QStringLiteral("document.getElementById('input').value"), QStringLiteral("NP")),
        QStringLiteral("NP"));
    evalJs(page(), QStringLiteral("document.activeElement.blur()"));
    EXPECT_TRUE(asked(2, 2));
}

// The engine's own controls answer some keys on a focused <video> with
// controls; Kadrix's answer is the only one.
TEST_F(PlayerKeys, KeysOnAFocusedVideoWithControlsActOnce)
{
    ASSERT_NO_FATAL_FAILURE(play("/controls.html"));
    const QString pausedAt30 = QStringLiteral("v.pause(); v.currentTime = 30");
    const QString near = QStringLiteral("v.paused && Math.abs(v.currentTime - %1) < 0.001");
    const struct {
        const char* what;
        QString setUp;
        Qt::Key key;
        QString then;
    } cases[] = {
        {"Space pauses", QStringLiteral("v.currentTime = 10; v.play()"), Qt::Key_Space,
         QStringLiteral("v.paused && !v.ended")},
        {"Space plays", QStringLiteral("v.pause()"), Qt::Key_Space, QStringLiteral("!v.paused")},
        {"K pauses", QStringLiteral("v.currentTime = 10; v.play()"), Qt::Key_K,
         QStringLiteral("v.paused && !v.ended")},
        {"Right: 5 s on", pausedAt30, Qt::Key_Right, near.arg(35)},
        {"Left: 5 s back", pausedAt30, Qt::Key_Left, near.arg(25)},
        {"L: 10 s on", pausedAt30, Qt::Key_L, near.arg(40)},
        {"J: 10 s back", pausedAt30, Qt::Key_J, near.arg(20)},
        {"Up: louder", QStringLiteral("v.volume = 0.5"), Qt::Key_Up,
         QStringLiteral("Math.abs(v.volume - 0.6) < 0.001")},
        {"Down: softer", QStringLiteral("v.volume = 0.5"), Qt::Key_Down,
         QStringLiteral("Math.abs(v.volume - 0.4) < 0.001")},
        {"M mutes", QStringLiteral("v.muted = false"), Qt::Key_M, QStringLiteral("v.muted")},
        {"5: half way", pausedAt30, Qt::Key_5,
         QStringLiteral("v.paused && Math.abs(v.currentTime - v.duration / 2) < 0.001")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        evalJs(page(), QStringLiteral("(v => { %1; v.focus(); seen = []; })(document.getElementById('film'))")
                           .arg(c.setUp));
        ASSERT_TRUE(filmIs(QStringLiteral("!v.seeking && document.activeElement === v"))) << describeFilm();
        // Once the key is done with, nothing of it is left to act.
        type(c.key);
        type(Qt::Key_Q);
        ASSERT_TRUE(waitForJs(page(), QStringLiteral("seen.length > 0 && seen[seen.length - 1] === 'q'"),
                              true) == QVariant(true));
        EXPECT_TRUE(filmIs(c.then)) << describeFilm();
    }
}

// A held key that moves the film or its sound acts again on each repeat
// of the keyboard; one that toggles acts once, however long it is held.
TEST_F(PlayerKeys, HeldKeysRepeatButTogglesDoNot)
{
    ASSERT_NO_FATAL_FAILURE(play("/controls.html"));
    evalJs(page(), QStringLiteral("document.activeElement.blur()"));
    const QString near = QStringLiteral("v.paused && Math.abs(v.currentTime - %1) < 0.001");
    const struct {
        const char* what;
        QString setUp;
        Qt::Key key;
        QString text;
        int repeats;
        QString then;
    } cases[] = {
        {"L", QStringLiteral("v.pause(); v.currentTime = 10"), Qt::Key_L, QStringLiteral("l"), 2,
         near.arg(40)},
        {"J", QStringLiteral("v.pause(); v.currentTime = 80"), Qt::Key_J, QStringLiteral("j"), 2,
         near.arg(50)},
        {"Right", QStringLiteral("v.pause(); v.currentTime = 10"), Qt::Key_Right, QString(), 2, near.arg(25)},
        {"Left", QStringLiteral("v.pause(); v.currentTime = 80"), Qt::Key_Left, QString(), 2, near.arg(65)},
        {"Up", QStringLiteral("v.volume = 0.2"), Qt::Key_Up, QString(), 2,
         QStringLiteral("Math.abs(v.volume - 0.5) < 0.001")},
        {"Down", QStringLiteral("v.volume = 0.9"), Qt::Key_Down, QString(), 2,
         QStringLiteral("Math.abs(v.volume - 0.6) < 0.001")},
        // Held through an even number of presses, a toggle acting on each
        // would end where it began; the film far from its end, where it
        // would read as paused too.
        {"Space", QStringLiteral("v.currentTime = 10; v.play()"), Qt::Key_Space, QStringLiteral(" "), 1,
         QStringLiteral("v.paused && !v.ended")},
        {"K", QStringLiteral("v.currentTime = 10; v.play()"), Qt::Key_K, QStringLiteral("k"), 1,
         QStringLiteral("v.paused && !v.ended")},
        {"M", QStringLiteral("v.muted = false"), Qt::Key_M, QStringLiteral("m"), 1,
         QStringLiteral("v.muted")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.setUp.isEmpty())
            evalJs(page(), QStringLiteral("(v => { %1; })(document.getElementById('film'))").arg(c.setUp));
        ASSERT_TRUE(filmIs(QStringLiteral("!v.seeking")));
        evalJs(page(), QStringLiteral("seen = []"));
        hold(c.key, c.text, c.repeats);
        type(Qt::Key_Q);
        // Every press reached the page, the repeats too.
        ASSERT_EQ(waitForJs(page(), QStringLiteral("seen.length"), c.repeats + 2), QVariant(c.repeats + 2))
            << evalJs(page(), QStringLiteral("seen.join()")).toString().toStdString();
        EXPECT_TRUE(filmIs(c.then)) << describeFilm();
    }
    // T and V act in Kadrix, told over the page's one channel: a key told
    // after them shows that Kadrix has had all they told.
    QSignalSpy notes(m_player.filmSession(), &FilmSession::noteRequested);
    hold(Qt::Key_T, QStringLiteral("t"), 1);
    type(Qt::Key_M);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.isEmpty(); }, 10000));
    EXPECT_TRUE(m_player.miniPlayer()->isOn());
    type(Qt::Key_T);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_player.miniPlayer()->isOn(); }, 5000));

    // F, repeated once the film is in full screen, as a keyboard's first
    // repeat comes after a pause: the film stays there.
    QWindow* window = m_player.windowHandle();
    QTest::simulateEvent(window, true, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"), false);
    ASSERT_TRUE(filmIs(QStringLiteral("document.fullscreenElement === v")));
    QTest::simulateEvent(window, true, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"), true);
    QTest::simulateEvent(window, false, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"), false);

    // The film has no subtitles: V says so, once.
    QSignalSpy subtitleNotes(m_player.filmSession()->subtitles(), &SubtitleSession::note);
    hold(Qt::Key_V, QStringLiteral("v"), 1);
    type(Qt::Key_Z);
    ASSERT_TRUE(QTest::qWaitFor([&] { return subtitleNotes.size() >= 2; }, 10000));
    QStringList said;
    for (const QList<QVariant>& n : subtitleNotes)
        said << n.value(0).toString();
    EXPECT_EQ(said,
              (QStringList{QStringLiteral("Brak napisów"), QStringLiteral("Opóźnienie napisów: -0,1 s")}));
    // By now the page has long had F's repeat.
    EXPECT_EQ(film(QStringLiteral("document.fullscreenElement === v")), QVariant(true)) << describeFilm();
    type(Qt::Key_F);
    EXPECT_TRUE(filmIs(QStringLiteral("document.fullscreenElement === null")));
}

} // namespace
} // namespace kadrix
