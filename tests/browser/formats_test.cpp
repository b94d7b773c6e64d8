// SPDX-License-Identifier: GPL-3.0-or-later
// The player page in the player window, against the real stand-in sites:
// every demo format plays with sound, streams it cannot play show the
// message, and its keys act on the film.

#include "sites/sites.h"
#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "ui/browser/browserview.h"
#include "ui/player/pl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace kadrix {
namespace {

namespace fs = std::filesystem;
using sites::Site;

// Depends on the KADRIX_SOURCE_DIR environment variable naming the source tree. Unset, it reads as
// an empty string and the path becomes the relative "demo/sites/streams", which resolves against
// the working directory.
fs::path demoStreams()
{
    return fs::path(qEnvironmentVariable("KADRIX_SOURCE_DIR").toStdString()) / "demo" / "sites" / "streams";
}

// Binary mode keeps every byte as it stands on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any file already there. The stream is a temporary, so it is flushed and closed by the
// end of the statement and the file is complete when the function returns.
void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A data folder holding the demo's clips and the broken streams the tests
// need, served by the real stand-in sites.
class Fixture {
public:
    // The demo's clips are copied first, because the broken and disguised streams below are cut or
    // copied from them. Filesystem errors in the copying throw.
    Fixture()
    {
        std::random_device rd;
        // The random suffix gives each run a folder of its own, so runs side by side do not share
        // files.
        m_dir = fs::temp_directory_path() / ("kadrix-formats-" + std::to_string(rd()));
        fs::create_directories(m_dir / "streams");
        for (const auto& entry : fs::directory_iterator(demoStreams())) {
            fs::copy_file(entry.path(), m_dir / "streams" / entry.path().filename());
        }
        const fs::path streams = m_dir / "streams";
        // Read whole, then cut by length: an FLV of 1,000,000 bytes would give 1,000,000 / 20 + 7
        // = 50,007 bytes for urwany.flv. substr clamps the length, so a shorter file is taken as
        // it is.
        const std::string flv = readBytes(streams / "kolej.flv");
        // Cut inside a tag: a few seconds of film, then nothing.
        writeBytes(streams / "urwany.flv", flv.substr(0, flv.size() / 20 + 7));
        // Its header and little more: not one whole frame.
        writeBytes(streams / "poczatek.flv", flv.substr(0, 200));
        // The same plain text goes under four extensions, so each way of playing that a name can
        // suggest meets content that is no film.
        const std::string text = "To nie jest film, tylko zwykly tekst.\n";
        for (const char* name : {"tekst.webm", "tekst.mp4", "tekst.flv", "tekst.m3u8"}) {
            writeBytes(streams / name, text);
        }
        // The right bytes under the wrong extension.
        fs::copy_file(streams / "kolej.flv", streams / "przebrany.mp4");
        // Copied, not moved: the originals are still played under their own names by the tests.
        fs::copy_file(streams / "lustra.m3u8", streams / "lista.webm");
        // A playlist whose second segment is gone.
        writeBytes(streams / "dziura.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n"
                                            "#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:4.0,\nlustra-000.ts\n"
                                            "#EXTINF:4.0,\nbrak-001.ts\n#EXTINF:4.0,\nlustra-002.ts\n"
                                            "#EXT-X-ENDLIST\n");
    }
    // Removes only the copies; the demo's own folder is never written to. The sites serving this
    // folder must be gone first.
    ~Fixture() { fs::remove_all(m_dir); }
    const fs::path& dir() const { return m_dir; }

private:
    fs::path m_dir;
};

// The page's video as the page itself sees it.
struct VideoState {
    // False when the page gave no usable answer. The other defaults are chosen so that such a
    // state can pass neither as playing with sound nor as showing the message.
    bool answered = false;
    double time = 0;
    bool paused = true;
    bool muted = true;
    double volume = 0;
    bool errorShown = false;
};

// Gives null until both elements exist, which readState() turns into an unanswered state. The
// computed style is asked, so the message counts as shown or hidden whether a stylesheet or an
// inline style decides it.
const QString stateScript = QStringLiteral(R"js((function () {
  var v = document.getElementById('film'), b = document.getElementById('blad');
  if (!v || !b) return null;
  return {time: v.currentTime, paused: v.paused, muted: v.muted, volume: v.volume,
          error: getComputedStyle(b).display !== 'none'};
})())js");

// Makes the asynchronous runJavaScript() look synchronous: the wait keeps the event loop running
// so the callback can arrive. After 5 s without an answer it returns an invalid QVariant, which
// converts to an empty map, an empty string or false.
QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    // Shared, so that a late answer after the wait gave up writes nowhere.
    auto answer = std::make_shared<std::pair<bool, QVariant>>();
    page->runJavaScript(script, [answer](const QVariant& value) { *answer = {true, value}; });
    if (!QTest::qWaitFor([&] { return answer->first; }, 5000)) {
        return {};
    }
    return answer->second;
}

VideoState readState(QWebEnginePage* page)
{
    const QVariantMap map = evaluate(page, stateScript).toMap();
    VideoState state;
    if (map.isEmpty()) {
        return state;
    }
    state.answered = true;
    state.time = map.value(QStringLiteral("time")).toDouble();
    state.paused = map.value(QStringLiteral("paused")).toBool();
    state.muted = map.value(QStringLiteral("muted")).toBool();
    state.volume = map.value(QStringLiteral("volume")).toDouble();
    state.errorShown = map.value(QStringLiteral("error")).toBool();
    return state;
}

// Polls the page until done(state) holds or the time is up; returns the last state.
template <typename Done> VideoState waitForState(QWebEnginePage* page, int ms, Done done)
{
    // The page is read at least once, whatever ms is. The limit is checked only between reads, and
    // one read may itself take up to 5 s, so the whole wait can outlast ms. The state returned
    // need not satisfy done, so callers check it again.
    QElapsedTimer clock;
    clock.start();
    VideoState state;
    do {
        state = readState(page);
        if (done(state)) {
            break;
        }
        // Waits by running the event loop, so the page and the window go on working between reads.
        QTest::qWait(100);
    } while (clock.elapsed() < ms);
    return state;
}

// Lets a failed expectation print the whole state. It must stay in the namespace of VideoState to
// be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const VideoState& s)
{
    return out << "{answered " << s.answered << ", time " << s.time << ", paused " << s.paused << ", muted "
               << s.muted << ", volume " << s.volume << ", message " << s.errorShown << "}";
}

class Formats : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One folder and one set of sites serve all tests of the suite. The folder comes first,
        // since the sites are given its path.
        s_fixture = new Fixture;
        s_sites = new sites::StandInSites(s_fixture->dir());
        const auto started = s_sites->start();
        ASSERT_TRUE(started) << started.error().toStdString();
    }
    static void TearDownTestSuite()
    {
        // The reverse of the set-up: the sites go before the folder they serve.
        delete s_sites;
        delete s_fixture;
    }

    void SetUp() override
    {
        // Each test gets a new window, so focus, volume and full screen do not carry over from the
        // test before.
        m_player = std::make_unique<TForm2>();
        m_player->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_player.get()));
        // Drops what earlier tests left in the shared request log.
        s_sites->clearRequests();
    }
    void TearDown() override { m_player.reset(); }

    QWebEnginePage* page() const { return m_player->www()->page(); }

    // Opens the player page for a stream address, as the play action builds it.
    void play(const std::string& stream)
    {
        // The spy must exist before Navigate(), or a load that ends quickly would go unseen.
        QSignalSpy loaded(m_player->www(), &QWebEngineView::loadFinished);
        // The address is appended as it is, without escaping; an empty one leaves "flv=" with
        // nothing after it.
        m_player->www()->Navigate(QString::fromStdString(s_sites->base(Site::Player) +
                                                         "/medias/player_flv_maxi.swf?flv=" + stream));
        // wait() reports only a signal that arrives while it waits, so one already recorded is
        // accepted too.
        ASSERT_TRUE(loaded.wait(20000) || !loaded.isEmpty());
        // The signal's argument says whether the player page itself loaded; it tells nothing of
        // the stream. A fatal failure here leaves play() but not the test that called it.
        ASSERT_TRUE(loaded.first().first().toBool());
    }
    std::string clip(const std::string& name) const { return s_sites->base(Site::Stream) + "/clips/" + name; }

    static VideoState waitUntilPlaying(QWebEnginePage* page)
    {
        // Stops at the message as well, so a stream that fails is reported at once instead of
        // after 20 s. Asking for more than 1 s of film shows that it moves, not just that a first
        // frame is ready.
        return waitForState(page, 20000, [](const VideoState& v) { return v.errorShown || v.time > 1.0; });
    }

    static void expectPlayingWithSound(const VideoState& s)
    {
        // Nonfatal checks, so one failure shows everything that is wrong. Sound means here that
        // the video is not muted and its volume is above 0.
        EXPECT_FALSE(s.errorShown) << s;
        EXPECT_GT(s.time, 1.0) << s;
        EXPECT_FALSE(s.paused) << s;
        EXPECT_FALSE(s.muted) << s;
        EXPECT_GT(s.volume, 0.0) << s;
    }

    bool playerSiteServed(const std::string& target) const
    {
        // Compares the whole target, so a request with a query string would not match. Looks only
        // at requests since the last clearRequests().
        const auto seen = s_sites->requests(Site::Player);
        return std::find(seen.begin(), seen.end(), target) != seen.end();
    }

    static Fixture* s_fixture;
    static sites::StandInSites* s_sites;
    std::unique_ptr<TForm2> m_player;
};

Fixture* Formats::s_fixture = nullptr;
sites::StandInSites* Formats::s_sites = nullptr;

// What this engine says it plays by itself (video.src) and through Media
// Source Extensions (what the FLV and HLS scripts feed it): the demo relies
// on each of these.
TEST_F(Formats, EngineTakesTheCodecsTheDemoUses)
{
    // The questions need a loaded page to run in; asking in the player page gets the answers of
    // the engine that plays the films.
    play(clip("tecza.webm"));
    const QVariantMap answers = evaluate(page(), QStringLiteral(R"js((function () {
      var v = document.createElement('video'), out = {};
      ['video/webm; codecs="vp8, vorbis"', 'video/webm; codecs="vp9, opus"',
       'video/webm; codecs="av01.0.05M.08, opus"', 'video/mp4; codecs="avc1.42E01E, mp4a.40.2"',
       'audio/mpeg', 'video/x-flv', 'application/vnd.apple.mpegurl'].forEach(function (t) {
        out['canPlayType ' + t] = v.canPlayType(t);
      });
      out['MSE video/mp4; codecs="avc1.42C01E, mp4a.40.2"'] = !!window.MediaSource &&
          MediaSource.isTypeSupported('video/mp4; codecs="avc1.42C01E, mp4a.40.2"');
      return out;
    })())js"))
                                    .toMap();
    ASSERT_FALSE(answers.isEmpty());
    // Prints all answers, including those for types not checked below, so the log shows what this
    // engine can do.
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        std::cout << it.key().toStdString() << " -> \"" << it.value().toString().toStdString() << "\"\n";
    }
    // canPlayType() answers "probably", "maybe" or an empty string; with the codecs named, only
    // "probably" is accepted.
    for (const char* type : {"video/webm; codecs=\"vp8, vorbis\"", "video/webm; codecs=\"vp9, opus\"",
                             "video/mp4; codecs=\"avc1.42E01E, mp4a.40.2\""}) {
        EXPECT_EQ(answers.value(QStringLiteral("canPlayType ") + QLatin1String(type)).toString(),
                  QStringLiteral("probably"))
            << type;
    }
    EXPECT_TRUE(answers.value(QStringLiteral("MSE video/mp4; codecs=\"avc1.42C01E, mp4a.40.2\"")).toBool());
}

TEST_F(Formats, EveryDemoFormatPlaysWithSound)
{
    struct Case {
        const char* what;
        const char* clip;
        const char* script; // the player site's script it needs, or nullptr
    };
    // The order matters: the plain FLV and HLS rows come before the disguised ones, while their
    // scripts still have to be fetched and the request can be seen.
    const Case cases[] = {
        {"WebM, VP8 and Vorbis", "tecza.webm", nullptr},
        {"WebM, VP9 and Opus", "wir.webm", nullptr},
        {"MP4, H.264 and AAC", "plansza.mp4", nullptr},
        {"FLV, H.264 and AAC", "kolej.flv", "/medias/mpegts.js"},
        {"HLS playlist of MPEG-TS segments", "lustra.m3u8", "/medias/hls.js"},
        // The engine has the scripts cached by now.
        {"FLV under an .mp4 name, told by its first bytes", "przebrany.mp4", nullptr},
        {"HLS playlist under a .webm name", "lista.webm", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a script fetched for an earlier row could count for this one.
        s_sites->clearRequests();
        play(clip(c.clip));
        expectPlayingWithSound(waitUntilPlaying(page()));
        if (c.script) {
            EXPECT_TRUE(playerSiteServed(c.script)) << "the script comes from the player's own site";
        }
    }
}

TEST_F(Formats, StreamsItCannotPlayShowTheMessage)
{
    struct Case {
        const char* what;
        // A std::string, since most addresses are built at run time from the stream site's base.
        std::string address;
    };
    const Case cases[] = {
        {"text under a WebM name", clip("tekst.webm")},
        {"text under an MP4 name", clip("tekst.mp4")},
        {"text under an FLV name", clip("tekst.flv")},
        {"text under a playlist name", clip("tekst.m3u8")},
        {"no such WebM", clip("nie-ma.webm")},
        {"no such FLV", clip("nie-ma.flv")},
        {"no such playlist", clip("nie-ma.m3u8")},
        {"FLV cut off after a few seconds", clip("urwany.flv")},
        {"FLV cut off inside its first frame", clip("poczatek.flv")},
        {"playlist with a missing segment", clip("dziura.m3u8")},
        {"nobody listening", test::deadSite().toStdString() + "/clips/kolej.flv"},
        {"a file address", "file:///etc/hostname"},
        {"a script address", "javascript:alert(1)"},
        {"an ftp address", "ftp://127.0.0.1/kolej.flv"},
        {"no address at all", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The player page must load even for a bad address; play() checks that, and the failure
        // has to appear inside the page.
        play(c.address);
        // Waits for the message alone, not for progress: a cut FLV may play for some seconds
        // before it fails.
        const VideoState s = waitForState(page(), 30000, [](const VideoState& v) { return v.errorShown; });
        EXPECT_TRUE(s.errorShown) << s;
        // The film must not run on behind the message.
        EXPECT_TRUE(s.paused) << s;
    }
}

// The keys act once each, even though the engine's own controls have keys
// of their own.
TEST_F(Formats, KeysPauseSeekMuteAndChangeTheVolume)
{
    play(clip("kolej.flv"));
    ASSERT_NO_FATAL_FAILURE(expectPlayingWithSound(waitUntilPlaying(page())));
    // QWebEngineView hands its input to an inner widget, its focus proxy; keys have to be sent
    // there to reach the page.
    QWidget* target = m_player->www()->focusProxy();
    ASSERT_NE(target, nullptr);
    m_player->activateWindow();
    target->setFocus();
    // As after a click on the film: the engine's controls take keys then.
    evaluate(page(), QStringLiteral("document.getElementById('film').focus()"));
    ASSERT_TRUE(evaluate(page(), QStringLiteral("document.activeElement.id")).toString() == u"film");

    QTest::keyClick(target, Qt::Key_Space);
    // Were Space handled by both the page and the engine's controls, the second toggle would undo
    // the first and the film would play on.
    VideoState s = waitForState(page(), 5000, [](const VideoState& v) { return v.paused; });
    EXPECT_TRUE(s.paused) << "Space pauses " << s;
    QTest::keyClick(target, Qt::Key_K);
    s = waitForState(page(), 5000, [](const VideoState& v) { return !v.paused; });
    EXPECT_FALSE(s.paused) << "K plays again " << s;

    // The film is running, so its position is read right before the key.
    const double before = readState(page()).time;
    QTest::keyClick(target, Qt::Key_Right);
    s = waitForState(page(), 5000, [&](const VideoState& v) { return v.time >= before + 4.5; });
    EXPECT_GE(s.time, before + 4.5) << "Right goes 5 s on " << s;
    const double later = s.time;
    QTest::keyClick(target, Qt::Key_Left);
    // With later at 8.0 the jump lands near 3.0, and anything up to 4.5 passes: the 1.5 s of slack
    // cover the film running on until the page is read.
    s = waitForState(page(), 5000, [&](const VideoState& v) { return v.time <= later - 3.5; });
    EXPECT_LE(s.time, later - 3.5) << "Left goes 5 s back " << s;

    QTest::keyClick(target, Qt::Key_Down);
    QTest::keyClick(target, Qt::Key_Down);
    // From full volume two steps of 0.1 give 0.8. The limit of 0.85 lies between one step and two,
    // so the wait does not end after the first; a key acting twice would end near 0.6 and fail.
    s = waitForState(page(), 5000, [](const VideoState& v) { return v.volume < 0.85; });
    EXPECT_NEAR(s.volume, 0.8, 0.01) << "Down twice " << s;
    QTest::keyClick(target, Qt::Key_Up);
    s = waitForState(page(), 5000, [](const VideoState& v) { return v.volume > 0.85; });
    EXPECT_NEAR(s.volume, 0.9, 0.01) << "Up once " << s;

    QTest::keyClick(target, Qt::Key_M);
    s = waitForState(page(), 5000, [](const VideoState& v) { return v.muted; });
    EXPECT_TRUE(s.muted) << "M mutes " << s;
    QTest::keyClick(target, Qt::Key_M);
    s = waitForState(page(), 5000, [](const VideoState& v) { return !v.muted; });
    EXPECT_FALSE(s.muted) << "M again unmutes " << s;
    // None of the keys since K may have paused the film.
    EXPECT_FALSE(s.paused) << s;
}

// F and a double-click ask the window for full screen, and again to leave it.
TEST_F(Formats, FKeyAndDoubleClickToggleFullScreen)
{
    play(clip("plansza.mp4"));
    ASSERT_NO_FATAL_FAILURE(expectPlayingWithSound(waitUntilPlaying(page())));
    QWidget* target = m_player->www()->focusProxy();
    ASSERT_NE(target, nullptr);
    m_player->activateWindow();
    target->setFocus();
    QList<bool> requests;
    // Only records whether each request enters (true) or leaves (false) full screen; accepting it
    // is left to the window. Connected before the first key so that the counts below start at
    // zero.
    QObject::connect(
        page(), &QWebEnginePage::fullScreenRequested,
        [&requests](const QWebEngineFullScreenRequest& request) { requests.append(request.toggleOn()); });
    // An unanswered script also counts as not in full screen.
    const auto inFullScreen = [this] {
        return evaluate(page(), QStringLiteral("document.fullscreenElement !== null")).toBool();
    };

    QTest::keyClick(target, Qt::Key_F);
    // Each toggle is followed through three stages that need not finish together: the page's
    // request, the page's own state, then the window. All are waited for before the next key, so
    // that it meets a settled state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 5000)) << "F asked for no full screen";
    EXPECT_TRUE(requests.last());
    EXPECT_TRUE(QTest::qWaitFor(inFullScreen, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_player->isFullScreen(); }, 5000));
    QTest::keyClick(target, Qt::Key_F);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 2; }, 5000));
    EXPECT_FALSE(requests.last());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !inFullScreen(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_player->isFullScreen(); }, 5000));

    // Starts outside full screen again, so the third request must be one to enter.
    test::doubleClick(target, target->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 3; }, 5000));
    EXPECT_TRUE(requests.last());
    EXPECT_TRUE(QTest::qWaitFor(inFullScreen, 5000));
    // Neither the engine's controls nor the page toggled it a second time.
    QTest::qWait(500);
    // A second toggle from the same double-click would have added a fourth request by now.
    EXPECT_EQ(requests.size(), 3);
    EXPECT_FALSE(readState(page()).errorShown);
}

} // namespace
} // namespace kadrix
