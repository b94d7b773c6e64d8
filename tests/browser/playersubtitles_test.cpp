// SPDX-License-Identifier: GPL-3.0-or-later
// Subtitles on the film, with the real engine: the cues Kadrix gives the
// page's <video> from a file in napisy/, from a file dropped onto the
// window and from the host's own <track>, as the page's own scripts see
// them; the subtitle keys and the notes they show. Our own player page and
// a bare page holding a plain <video> both serve.

#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "support/modalcatcher.h"
#include "support/playerpage.h"
#include "ui/browser/browserview.h"
#include "ui/player/filmsession.h"
#include "ui/player/onscreennote.h"
#include "ui/player/pl.h"
#include "ui/player/subtitlesession.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

namespace kadrix {
namespace {

using test::evalJs;
using test::waitForJs;

const QString kPolishCue = QStringLiteral("Zażółć gęślą jaźń");

// A first cue that lasts while the tests look at it, in the charset Polish
// files are most often in.
QByteArray polishSubRip()
{
    QStringEncoder cp1250("windows-1250");
    return cp1250(QStringLiteral("1\r\n00:00:01,000 --> 00:10:00,000\r\n") + kPolishCue +
                  QStringLiteral("\r\n\r\n2\r\n00:10:01,000 --> 00:10:03,000\r\nKoniec\r\n"));
}

const QByteArray kEnglishVtt = "WEBVTT\n\n00:01.000 --> 10:00.000\nA golden dog\n";

const char* const kBarePage = R"(<!doctype html>
<html><head><title>Some host</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay muted loop controls></video>
</body></html>)";

// A film made at 25 frames a second, as ffmpeg makes the demo's.
const char* const kBare25Page = R"(<!doctype html>
<html><head><title>Some host</title></head><body>
<video id="film" src="STREAM/zegar.webm" autoplay muted loop controls></video>
</body></html>)";

// A field to type into, and a key the page answers itself.
const char* const kFieldPage = R"(<!doctype html>
<html><head><title>A host with a search field</title></head><body>
<input id="q"><video id="film" src="STREAM/plansza.mp4" autoplay muted loop></video>
<script>
document.addEventListener('keydown', (e) => { if (e.key === 'c') e.preventDefault(); });
</script></body></html>)";

// The host's own subtitles.
const char* const kTrackPage = R"(<!doctype html>
<html><head><title>A host with subtitles</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay muted loop controls>
<track kind="subtitles" src="/own.vtt" srclang="en" label="English">
</video>
</body></html>)";

const char* const kOwnVtt = "WEBVTT\n\n00:00.500 --> 10:00.000\nThe host's own line\n";

// Another host's page with a track of its own, in another language.
const char* const kPolishTrackPage = R"(<!doctype html>
<html><head><title>Another host with subtitles</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay muted loop controls>
<track kind="subtitles" src="/own-pl.vtt" srclang="pl" label="Polski">
</video>
</body></html>)";

const char* const kOwnPolishVtt = "WEBVTT\n\n00:00.500 --> 10:00.000\nWłasna linia strony\n";

// A host with subtitles in two languages of its own.
const char* const kTwoTracksPage = R"(<!doctype html>
<html><head><title>A host with two languages</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay muted loop controls>
<track kind="subtitles" src="/own.vtt" srclang="en" label="English">
<track kind="subtitles" src="/own-pl.vtt" srclang="pl" label="Polski">
</video>
</body></html>)";

// The film of 25 frames a second, still until the test plays it: the page
// cannot measure its rate before then.
const char* const kStill25Page = R"(<!doctype html>
<html><head><title>Some host</title></head><body>
<video id="film" src="STREAM/zegar.webm" muted loop controls></video>
</body></html>)";

// A film of a minute and a half, long enough to leave the cues Kadrix puts
// in the track at a time.
const char* const kLongPage = R"(<!doctype html>
<html><head><title>A long film</title></head><body>
<video id="film" src="STREAM/rejs.webm" autoplay muted controls></video>
</body></html>)";

// A cue every two seconds over the long film: "c0" from 0 s to 2 s, "c1"
// from 2 s to 4 s, and so on to "c44".
QByteArray everyTwoSeconds()
{
    QByteArray out;
    const auto clock = [](int s) {
        return QStringLiteral("00:%1:%2,000")
            .arg(s / 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < 45; ++i)
        out += QStringLiteral("%1\n%2 --> %3\nc%4\n\n")
                   .arg(i + 1)
                   .arg(clock(2 * i), clock(2 * i + 2))
                   .arg(i)
                   .toUtf8();
    return out;
}

// Embeds the page data-frame names from the host's other loopback name:
// another origin. A film's frame tells the top page what its film shows,
// and focusFilm() hands the focus down to it, frame by frame.
const char* const kEmbedJs = R"((() => {
const frame = document.querySelector('iframe');
const other = location.origin.includes('127.0.0.1') ? location.origin.replace('127.0.0.1', 'localhost')
  : location.origin.replace('localhost', '127.0.0.1');
frame.src = other + document.currentScript.dataset.frame;
addEventListener('message', (e) => {
  if (e.data === 'focus') {
    frame.focus();
    frame.contentWindow.postMessage('focus', '*');
  } else if (e.data && e.data.framed) {
    window.framed = e.data.framed;
  }
});
window.focusFilm = () => postMessage('focus', '*');
})();)";

// The film in a frame of another origin, one frame down or two.
const char* const kFramedPage = R"(<!doctype html>
<html><head><title>A host that embeds its player</title></head><body>
<iframe style="width:640px;height:400px"></iframe>
<script src="/embed.js" data-frame="/framed-film.html"></script>
</body></html>)";

const char* const kDeepFramedPage = R"(<!doctype html>
<html><head><title>A host that embeds a player that embeds one</title></head><body>
<iframe style="width:660px;height:420px"></iframe>
<script src="/embed.js" data-frame="/framed-middle.html"></script>
</body></html>)";

const char* const kFramedMiddlePage = R"(<!doctype html>
<html><body><iframe style="width:640px;height:400px"></iframe>
<script src="/embed.js" data-frame="/framed-film.html"></script>
</body></html>)";

// The framed film, with a track of its own; it tells the top page the track
// that shows as kShownTrack does, the cues that show now, its own track's
// mode and the rules for the cues.
const char* const kFramedFilmPage = R"(<!doctype html>
<html><body style="margin:0">
<video id="film" src="STREAM/plansza.mp4" autoplay muted loop style="width:600px;height:340px">
<track kind="subtitles" src="/own.vtt" srclang="en" label="English">
</video>
<script>
const v = document.getElementById('film');
const showing = () => Array.from(v.textTracks).find((t) => t.mode === 'showing');
const shown = (t) => {
  if (!t) return 'none';
  const c = t.cues && t.cues.length ? t.cues[0] : null;
  return t.label + '|' + (c ? c.startTime.toFixed(1) + '|' + c.text : '');
};
setInterval(() => top.postMessage({framed: {
  shown: shown(showing()),
  active: showing() && showing().activeCues ? Array.from(showing().activeCues, (c) => c.text).join('|') : 'none',
  own: document.querySelector('track').track.mode,
  rules: Array.from(document.adoptedStyleSheets, (s) => Array.from(s.cssRules, (r) => r.cssText).join(' ')).join(' '),
}}, '*'), 100);
</script></body></html>)";

// The film at the top, beside a small frame of another origin whose video
// gains track after track with long labels, and whose page floods the top
// page with Kadrix's messages, forged one by one, over ports of its own and
// down any port it is handed.
const char* const kHostileFramePage = R"(<!doctype html>
<html><head><title>A host with a hostile frame</title></head><body>
<video id="film" src="STREAM/plansza.mp4" autoplay muted loop controls style="width:480px;height:270px"></video>
<iframe style="width:200px;height:150px"></iframe>
<script src="/embed.js" data-frame="/hostile-film.html"></script>
</body></html>)";

const char* const kHostileFilmPage = R"(<!doctype html>
<html><body style="margin:0">
<video src="STREAM/plansza.mp4" autoplay muted loop style="width:160px;height:90px"></video>
<script>
const v = document.querySelector('video');
let added = 0;
const adding = setInterval(() => {
  v.addTextTrack('subtitles', 'Obce ' + added + ' ' + 'x'.repeat(500), 'pl');
  if (++added === 60) clearInterval(adding);
}, 100);
const forged = [{tracks: [{label: 'Podrobione', language: 'pl'}]}, {ask: [1, 'track1', 0, 1e9]},
  {ask: [2, 'file:/etc/passwd', 0, 1e9]}, {key: ['later', 1, null]}, {key: ['larger', 2, null]},
  {key: ['next', 3, null]}, {rate: 25}].map((subtitles) => ({subtitles}));
window.addEventListener('message', (e) => {
  for (const port of e.ports) for (const m of forged) port.postMessage(m);
}, true);
setInterval(() => {
  for (let i = 0; i < 10; ++i) {
    for (const m of forged) {
      top.postMessage(m, '*');
      parent.postMessage(m, '*');
      const c = new MessageChannel();
      top.postMessage({kadrixFrame: true}, '*', [c.port2]);
      c.port1.postMessage(m);
    }
  }
}, 20);
</script></body></html>)";

// The texts of the cues that show now, from the page's own world.
const QString kActiveCues = QStringLiteral(R"((function (v) {
  const t = v && Array.from(v.textTracks).find((t) => t.mode === 'showing');
  return t && t.activeCues ? Array.from(t.activeCues, (c) => c.text).join('|') : 'none';
})(document.getElementById('film')))");

// Every text track of the film, the page's own and Kadrix's: their labels.
const QString kTrackLabels =
    QStringLiteral("Array.from(document.getElementById('film').textTracks, (t) => t.label).join(',')");

// The track that shows, from the page's own world: "label|first cue's
// start|its text", or "none".
const QString kShownTrack = QStringLiteral(R"((function (v) {
  if (!v) return 'no video';
  const t = Array.from(v.textTracks).find((t) => t.mode === 'showing');
  if (!t) return 'none';
  const c = t.cues && t.cues.length ? t.cues[0] : null;
  return t.label + '|' + (c ? c.startTime.toFixed(1) + '|' + c.text : '');
})(document.getElementById('film')))");

// Where two shots of the same paused frame differ, in fractions of the
// picture, within the band of rows [from, to) of it; empty where they do not.
QRectF whereTheyDiffer(const QImage& a, const QImage& b, double from, double to)
{
    if (a.isNull() || a.size() != b.size())
        return {};
    int left = a.width(), right = -1, top = a.height(), bottom = -1;
    for (int y = int(from * a.height()); y < int(to * a.height()); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    return QRectF(double(left) / a.width(), double(top) / a.height(), double(right + 1 - left) / a.width(),
                  double(bottom + 1 - top) / a.height());
}

class Subtitles : public test::PlayerPageTest {
protected:
    static void SetUpTestSuite()
    {
        startSites({{"/bare.html", kBarePage},
                    {"/bare25.html", kBare25Page},
                    {"/field.html", kFieldPage},
                    {"/track.html", kTrackPage},
                    {"/track-pl.html", kPolishTrackPage},
                    {"/tracks2.html", kTwoTracksPage},
                    {"/still25.html", kStill25Page},
                    {"/long.html", kLongPage},
                    {"/framed.html", kFramedPage},
                    {"/deep-framed.html", kDeepFramedPage},
                    {"/framed-middle.html", kFramedMiddlePage},
                    {"/framed-film.html", kFramedFilmPage},
                    {"/hostile-frame.html", kHostileFramePage},
                    {"/hostile-film.html", kHostileFilmPage}});
        servePage("/embed.js", kEmbedJs, "text/javascript");
        servePage("/own.vtt", kOwnVtt, "text/vtt; charset=utf-8");
        servePage("/own-pl.vtt", kOwnPolishVtt, "text/vtt; charset=utf-8");
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("napisy")));
        write(QStringLiteral("napisy/s1k2l3.srt"), polishSubRip());
        write(QStringLiteral("napisy/s1k2l3.en.vtt"), kEnglishVtt);
        write(QStringLiteral("napisy/s4m5n6.en.vtt"), kEnglishVtt);
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        m_player = std::make_unique<TForm2>();
        QObject::connect(m_player->filmSession()->subtitles(), &SubtitleSession::note, m_player.get(),
                         [this](const QString& text) { m_said.append(text); });
    }
    void TearDown() override
    {
        m_player.reset();
        QDir::setCurrent(m_oldCwd);
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Opens a film's page in the player as the play action does.
    void play(const QString& id, const QString& address)
    {
        m_player->setFilm(id, id);
        ASSERT_NO_FATAL_FAILURE(PlayerPageTest::play(*m_player, address));
        ASSERT_TRUE(waitForFilm(*m_player, QStringLiteral("v.readyState >= 1")));
    }

    QWebEnginePage* page() const { return m_player->www()->page(); }
    // Pauses the film at seconds, once the seek is done.
    void pauseAt(double seconds)
    {
        evalJs(page(),
               QStringLiteral("(v => { v.pause(); v.currentTime = %1; })(document.getElementById('film'))")
                   .arg(seconds));
        ASSERT_TRUE(waitForFilm(
            *m_player, QStringLiteral("v.paused && !v.seeking && v.currentTime === %1").arg(seconds)));
    }
    QString waitActive(const QString& expected) const
    {
        return waitForJs(page(), kActiveCues, expected).toString();
    }
    QString shown() const { return evalJs(page(), kShownTrack).toString(); }
    // Waits until the page shows what is expected; returns what it showed last.
    QString waitShown(const QString& expected) const
    {
        return waitForJs(page(), kShownTrack, expected).toString();
    }

    void pressKey(char key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = m_player->www()->focusProxy();
        ASSERT_NE(target, nullptr);
        m_player->activateWindow();
        target->setFocus();
        QTest::keyClick(target, key, modifiers);
    }
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* target = m_player->www()->focusProxy();
        ASSERT_NE(target, nullptr);
        m_player->activateWindow();
        target->setFocus();
        QTest::keyClick(target, key, modifiers);
    }
    // Waits until the note shows text; returns the last note seen.
    QString waitNote(const QString& text, int timeoutMs = 10000) const
    {
        QString last;
        (void)QTest::qWaitFor(
            [&] {
                if (m_player->note()->isVisible())
                    last = m_player->note()->text();
                return last == text;
            },
            timeoutMs);
        return last;
    }

    // The film's picture as the screen shows it, once no note stands over
    // it; a null image when it cannot be had.
    QImage shotOfFilm() const
    {
        if (!QTest::qWaitFor([&] { return !m_player->note()->isVisible(); }, 10000))
            return {};
        const QStringList box = evalJs(page(), QStringLiteral(R"((function (r) {
          return [r.left, r.top, r.width, r.height].map(Math.round).join(',');
        })(document.getElementById('film').getBoundingClientRect()))"))
                                    .toString()
                                    .split(u',');
        if (box.size() != 4)
            return {};
        const QRect film(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
        const QPoint at = m_player->www()->mapTo(m_player.get(), film.topLeft());
        // Time for the engine to draw the last change.
        QTest::qWait(500);
        return m_player->screen()
            ->grabWindow(m_player->winId(), at.x(), at.y(), film.width(), film.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Waits until the subtitles have said text times times, however long
    // ago and whatever note shows now; returns the last they said.
    QString waitSaid(const QString& text, qsizetype times = 1) const
    {
        (void)QTest::qWaitFor([&] { return m_said.count(text) >= times; }, 10000);
        return m_said.count(text) >= times ? text : m_said.value(m_said.size() - 1);
    }

    // A drop of local files, onto the window itself or onto its view.
    void drop(QWidget* target, const QStringList& files)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls.append(QUrl::fromLocalFile(file));
        mime.setUrls(urls);
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
    }

    test::ModalCatcher m_catcher;
    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<TForm2> m_player;
    // Every note of the subtitles, in order.
    QStringList m_said;
};

class OnAnyPage : public Subtitles, public ::testing::WithParamInterface<const char*> {
protected:
    QString address() const
    {
        return QString::fromLatin1(GetParam()) == QLatin1String("OurPlayerPage") ? playerPage("kolej.flv")
                                                                                 : hostPage("/bare.html");
    }
};

TEST_P(OnAnyPage, TheFilmsPolishFileShowsAndTheKeysActOnIt)
{
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s1k2l3"), address()));
    // The Polish file of two, in Windows-1250, shown at once.
    EXPECT_EQ(waitShown(QStringLiteral("polskie|1.0|") + kPolishCue),
              QStringLiteral("polskie|1.0|") + kPolishCue);
    // The page lists the track, but nothing of Kadrix is in its world.
    EXPECT_EQ(evalJs(page(), QStringLiteral("typeof kadrixBridge + typeof qt + typeof QWebChannel")),
              QStringLiteral("undefinedundefinedundefined"));

    // Later, then earlier: the cues move, the note says by how much.
    ASSERT_NO_FATAL_FAILURE(pressKey('x'));
    EXPECT_EQ(waitNote(QStringLiteral("Opóźnienie napisów: +0,1 s")),
              QStringLiteral("Opóźnienie napisów: +0,1 s"));
    EXPECT_EQ(waitShown(QStringLiteral("polskie|1.1|") + kPolishCue),
              QStringLiteral("polskie|1.1|") + kPolishCue);
    ASSERT_NO_FATAL_FAILURE(pressKey('z'));
    ASSERT_NO_FATAL_FAILURE(pressKey('z'));
    EXPECT_EQ(waitNote(QStringLiteral("Opóźnienie napisów: -0,1 s")),
              QStringLiteral("Opóźnienie napisów: -0,1 s"));
    EXPECT_EQ(waitShown(QStringLiteral("polskie|0.9|") + kPolishCue),
              QStringLiteral("polskie|0.9|") + kPolishCue);

    // C: the next track (the Polish one first, then the English), "none"
    // after the last.
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy: angielskie (s1k2l3.en.vtt)")),
              QStringLiteral("Napisy: angielskie (s1k2l3.en.vtt)"));
    EXPECT_EQ(waitShown(QStringLiteral("angielskie|0.9|A golden dog")),
              QStringLiteral("angielskie|0.9|A golden dog"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy wyłączone")), QStringLiteral("Napisy wyłączone"));
    EXPECT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy: polskie (s1k2l3.srt)")),
              QStringLiteral("Napisy: polskie (s1k2l3.srt)"));
    EXPECT_EQ(waitShown(QStringLiteral("polskie|0.9|") + kPolishCue),
              QStringLiteral("polskie|0.9|") + kPolishCue);

    // V hides them and shows them again.
    ASSERT_NO_FATAL_FAILURE(pressKey('v'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy wyłączone")), QStringLiteral("Napisy wyłączone"));
    EXPECT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));
    ASSERT_NO_FATAL_FAILURE(pressKey('v'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy: polskie (s1k2l3.srt)")),
              QStringLiteral("Napisy: polskie (s1k2l3.srt)"));
    EXPECT_EQ(waitShown(QStringLiteral("polskie|0.9|") + kPolishCue),
              QStringLiteral("polskie|0.9|") + kPolishCue);

    // + and - make them larger and smaller: a rule for the page's cues, at
    // 1.3 times the engine's own size, and never below 12 px, which on the
    // bare page's small film (the engine's size there is 5% of its 180 px)
    // is 133%.
    const QString cueRule =
        QStringLiteral("Array.from(document.adoptedStyleSheets, (s) => Array.from(s.cssRules, (r) => "
                       "r.cssText).join(' ')).join(' ')");
    const bool bare = QString::fromLatin1(GetParam()) == QLatin1String("BareVideoPage");
    const auto rule = [&](int percent) {
        return QStringLiteral("font-size: %1% !important").arg(bare ? std::max(percent, 133) : percent);
    };
    EXPECT_TRUE(evalJs(page(), cueRule).toString().contains(rule(130)))
        << evalJs(page(), cueRule).toString().toStdString();
    ASSERT_NO_FATAL_FAILURE(pressKey('+'));
    EXPECT_EQ(waitNote(QStringLiteral("Wielkość napisów: 110%")), QStringLiteral("Wielkość napisów: 110%"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return evalJs(page(), cueRule).toString().contains(rule(143)); }, 10000))
        << evalJs(page(), cueRule).toString().toStdString();
    ASSERT_NO_FATAL_FAILURE(pressKey('-'));
    ASSERT_NO_FATAL_FAILURE(pressKey('-'));
    EXPECT_EQ(waitNote(QStringLiteral("Wielkość napisów: 90%")), QStringLiteral("Wielkość napisów: 90%"));

    // The same film again: its track and delay kept. Another film: its
    // own only file, no delay, the size carried over.
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitShown(QStringLiteral("angielskie|0.9|A golden dog")),
              QStringLiteral("angielskie|0.9|A golden dog"));
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s1k2l3"), address()));
    EXPECT_EQ(waitShown(QStringLiteral("angielskie|0.9|A golden dog")),
              QStringLiteral("angielskie|0.9|A golden dog"));
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s4m5n6"), address()));
    EXPECT_EQ(waitShown(QStringLiteral("angielskie|1.0|A golden dog")),
              QStringLiteral("angielskie|1.0|A golden dog"));
    EXPECT_TRUE(evalJs(page(), cueRule).toString().contains(rule(117)))
        << evalJs(page(), cueRule).toString().toStdString();
}

TEST_P(OnAnyPage, ADroppedFileShowsAtOnceAndStaysWithItsFilm)
{
    write(QStringLiteral("moje.srt"), polishSubRip());
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k9z9z9"), address()));
    EXPECT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));

    // Onto the view, where a drag over the film lands: the page is not
    // given the file, nor led to it.
    const QUrl before = m_player->www()->url();
    ASSERT_NO_FATAL_FAILURE(
        drop(m_player->www()->focusProxy(), {m_dir.filePath(QStringLiteral("moje.srt"))}));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy: dodane (moje.srt)")),
              QStringLiteral("Napisy: dodane (moje.srt)"));
    EXPECT_EQ(waitShown(QStringLiteral("dodane|1.0|") + kPolishCue),
              QStringLiteral("dodane|1.0|") + kPolishCue);
    EXPECT_EQ(m_player->www()->url(), before);

    // Kept for the film: there when it plays again, not on another.
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k9z9z9"), address()));
    EXPECT_EQ(waitShown(QStringLiteral("dodane|1.0|") + kPolishCue),
              QStringLiteral("dodane|1.0|") + kPolishCue);
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k8y8y8"), address()));
    EXPECT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));
}

// An Advanced SubStation file: its cues as the others' are, the italic
// style's in italics, the one its style puts at the top on the first line.
TEST_P(OnAnyPage, AnAdvancedSubStationFilesTopCueShowsAtTheTop)
{
    write(
        QStringLiteral("napisy/a5s5s5.ass"),
        "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
        "Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,2,"
        "10,10,10,1\n"
        "Style: Sign,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,-1,0,0,100,100,0,0,1,2,2,8,"
        "10,10,10,1\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:00.50,0:10:00.00,Sign,,0,0,0,,{\\fs40}Dworzec\\NCentralny\n"
        "Dialogue: 0,0:00:00.50,0:10:00.00,Default,,0,0,0,,Na dole\n");
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("a5s5s5"), address()));
    const QString cues = QStringLiteral(R"((function (v) {
      const t = v && Array.from(v.textTracks).find((t) => t.mode === 'showing');
      return t && t.cues ? Array.from(t.cues, (c) => c.text + '@' + c.line).join('|') : 'none';
    })(document.getElementById('film')))");
    const QString expected = QStringLiteral("<i>Dworzec</i>\n<i>Centralny</i>@0|Na dole@auto");
    EXPECT_EQ(waitForJs(page(), cues, expected).toString(), expected);
}

// A MicroDVD file that does not say its frame rate is counted at the
// film's, once the page has measured it; one that says it keeps its own.
TEST_P(OnAnyPage, FramesCountAtTheFilmsOwnRate)
{
    write(QStringLiteral("napisy/k4d5e6.txt"), "{500}{600}Dwudziesta sekunda\n");
    write(QStringLiteral("napisy/k4d5e6.en.sub"), "{1}{1}23.976\n{500}{600}Twentieth second\n");
    const bool ours = QString::fromLatin1(GetParam()) == QLatin1String("OurPlayerPage");
    ASSERT_NO_FATAL_FAILURE(
        play(QStringLiteral("k4d5e6"), ours ? playerPage("zegar.webm") : hostPage("/bare25.html")));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy: 25 kl./s wg filmu")),
              QStringLiteral("Napisy: 25 kl./s wg filmu"));
    // Frame 500 at 20 s, to a frame, not at 20.85 s as at 23.976.
    const QString firstStart = QStringLiteral(
        "(function (v) { const t = Array.from(v.textTracks).find((t) => t.mode === 'showing');"
        " return t && t.cues.length ? t.cues[0].startTime : -1; })(document.getElementById('film'))");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(evalJs(page(), firstStart).toDouble() - 20.0) <= 0.04; }, 10000))
        << evalJs(page(), firstStart).toDouble();
    EXPECT_EQ(shown(), QStringLiteral("polskie|20.0|Dwudziesta sekunda"));

    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitShown(QStringLiteral("angielskie|20.9|Twentieth second")),
              QStringLiteral("angielskie|20.9|Twentieth second"));
    // Known for the film: its file back, at the film's rate from the start.
    ASSERT_NO_FATAL_FAILURE(
        play(QStringLiteral("k4d5e6"), ours ? playerPage("zegar.webm") : hostPage("/bare25.html")));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitShown(QStringLiteral("polskie|20.0|Dwudziesta sekunda")),
              QStringLiteral("polskie|20.0|Dwudziesta sekunda"));
}

// Z, X, + and - act on the cues the page holds at once: with the player
// window's thread kept busy, so that it cannot answer the page, the cue has
// moved and grown all the same; the note follows once the window is free.
TEST_P(OnAnyPage, TheDelayAndSizeKeysDoNotWaitForThePlayerWindow)
{
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s1k2l3"), address()));
    ASSERT_EQ(waitShown(QStringLiteral("polskie|1.0|") + kPolishCue),
              QStringLiteral("polskie|1.0|") + kPolishCue);
    // From the page's own world, a little after each key: the cue's start
    // and the size rule, as they stand then.
    evalJs(page(), QStringLiteral(R"(window.seen = [];
      document.addEventListener('keydown', () => setTimeout(() => {
        const t = Array.from(document.getElementById('film').textTracks).find((t) => t.mode === 'showing');
        const rule = Array.from(document.adoptedStyleSheets, (s) => Array.from(s.cssRules, (r) => r.cssText).join(' ')).join(' ');
        window.seen.push(t.cues[0].startTime.toFixed(1) + ' ' + (rule.match(/font-size: (\d+)%/) || [])[1]);
      }, 300));)"));
    for (const char key : {'x', '+'}) {
        ASSERT_NO_FATAL_FAILURE(pressKey(key));
        // Busy, not waiting: nothing of the channel is answered meanwhile.
        QThread::msleep(1500);
    }
    // Never below 12 px: on the bare page's small film, 133%.
    const QString seen = QString::fromLatin1(GetParam()) == QLatin1String("BareVideoPage")
                             ? QStringLiteral("1.1 133,1.1 143")
                             : QStringLiteral("1.1 130,1.1 143");
    EXPECT_EQ(waitForJs(page(), QStringLiteral("window.seen.join(',')"), seen), seen);
    EXPECT_EQ(waitNote(QStringLiteral("Wielkość napisów: 110%")), QStringLiteral("Wielkość napisów: 110%"));
    // Kadrix keeps them: the film again has them.
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s1k2l3"), address()));
    EXPECT_EQ(waitShown(QStringLiteral("polskie|1.1|") + kPolishCue),
              QStringLiteral("polskie|1.1|") + kPolishCue);
}

// Every cue of every track that shows, from the page's own world:
// "label:start@line" (the line a number, or "auto" at the bottom).
const QString kShownCues = QStringLiteral(R"((function (v) {
  return Array.from(v.textTracks).filter((t) => t.mode === 'showing').map((t) =>
    Array.from(t.cues, (c) => t.label + ':' + c.startTime.toFixed(2) + '@' +
      (typeof c.line === 'number' ? c.line.toFixed(1) : c.line)).join(',')).join(' ');
})(document.getElementById('film')))");

// Shift+C puts a second language at the top, Shift+Z and Shift+X move it
// alone, V hides only the first; the film keeps its second track.
TEST_P(OnAnyPage, ASecondLanguageShowsAtTheTop)
{
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s1k2l3"), address()));
    const auto waitCues = [&](const char* expected) {
        return waitForJs(page(), kShownCues, QString::fromUtf8(expected)).toString().toStdString();
    };
    ASSERT_EQ(waitCues("polskie:1.00@auto"), "polskie:1.00@auto");
    ASSERT_NO_FATAL_FAILURE(pressKey('c', Qt::ShiftModifier));
    EXPECT_EQ(waitNote(QStringLiteral("Drugie napisy: angielskie (s1k2l3.en.vtt)")),
              QStringLiteral("Drugie napisy: angielskie (s1k2l3.en.vtt)"));
    EXPECT_EQ(waitCues("polskie:1.00@auto angielskie:1.00@0.0"), "polskie:1.00@auto angielskie:1.00@0.0");
    ASSERT_NO_FATAL_FAILURE(pressKey('x', Qt::ShiftModifier));
    EXPECT_EQ(waitNote(QStringLiteral("Opóźnienie drugich napisów: +0,1 s")),
              QStringLiteral("Opóźnienie drugich napisów: +0,1 s"));
    EXPECT_EQ(waitCues("polskie:1.00@auto angielskie:1.10@0.0"), "polskie:1.00@auto angielskie:1.10@0.0");
    ASSERT_NO_FATAL_FAILURE(pressKey('v'));
    EXPECT_EQ(waitCues("angielskie:1.10@0.0"), "angielskie:1.10@0.0");
    ASSERT_NO_FATAL_FAILURE(pressKey('v'));
    EXPECT_EQ(waitCues("polskie:1.00@auto angielskie:1.10@0.0"), "polskie:1.00@auto angielskie:1.10@0.0");

    // The film again: both, the second's delay kept.
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s1k2l3"), address()));
    EXPECT_EQ(waitCues("polskie:1.00@auto angielskie:1.10@0.0"), "polskie:1.00@auto angielskie:1.10@0.0");
    // The only other track was English: next is none.
    ASSERT_NO_FATAL_FAILURE(pressKey('c', Qt::ShiftModifier));
    EXPECT_EQ(waitNote(QStringLiteral("Drugie napisy wyłączone")), QStringLiteral("Drugie napisy wyłączone"));
    EXPECT_EQ(waitCues("polskie:1.00@auto"), "polskie:1.00@auto");
}

// The keys for a file timed for another copy: R stretches every cue's time
// through the frame-rate corrections, S and Shift+S start the cue ahead of
// the film's place or the one behind it now, Shift+Up and Shift+Down move
// the cues up the picture in steps of 5% of its height; all kept for the
// film.
TEST_P(OnAnyPage, AFileTimedForAnotherCopyIsPutRight)
{
    write(QStringLiteral("napisy/r1a2c3.srt"), "1\n00:00:01,000 --> 00:00:03,000\nPierwszy\n\n"
                                               "2\n00:00:10,000 --> 00:00:12,000\nDrugi\n\n"
                                               "3\n00:00:20,000 --> 00:00:22,000\nTrzeci\n");
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("r1a2c3"), address()));
    ASSERT_TRUE(waitForFilm(*m_player, QStringLiteral("(v.pause(), v.currentTime = 5, true)")));
    ASSERT_TRUE(waitForFilm(*m_player, QStringLiteral("v.paused && !v.seeking && v.currentTime === 5")));
    const auto waitCues = [&](const char* expected) {
        return waitForJs(page(), kShownCues, QString::fromUtf8(expected)).toString().toStdString();
    };
    ASSERT_EQ(waitCues("polskie:1.00@auto,polskie:10.00@auto,polskie:20.00@auto"),
              "polskie:1.00@auto,polskie:10.00@auto,polskie:20.00@auto");

    const struct {
        const char* note;
        const char* cues;
    } stretches[] = {
        {"Przeliczenie napisów: 23,976 → 25 kl./s", "polskie:0.96@auto,polskie:9.59@auto,polskie:19.18@auto"},
        {"Przeliczenie napisów: 25 → 23,976 kl./s",
         "polskie:1.04@auto,polskie:10.43@auto,polskie:20.85@auto"},
        {"Przeliczenie napisów: 24 → 25 kl./s", "polskie:0.96@auto,polskie:9.60@auto,polskie:19.20@auto"},
        {"Przeliczenie napisów: 25 → 24 kl./s", "polskie:1.04@auto,polskie:10.42@auto,polskie:20.83@auto"},
        {"Przeliczenie napisów: 23,976 → 24 kl./s", "polskie:1.00@auto,polskie:9.99@auto,polskie:19.98@auto"},
        {"Przeliczenie napisów: 24 → 23,976 kl./s",
         "polskie:1.00@auto,polskie:10.01@auto,polskie:20.02@auto"},
        {"Przeliczenie napisów: brak", "polskie:1.00@auto,polskie:10.00@auto,polskie:20.00@auto"},
    };
    for (const auto& step : stretches) {
        SCOPED_TRACE(step.note);
        ASSERT_NO_FATAL_FAILURE(pressKey('r'));
        EXPECT_EQ(waitNote(QString::fromUtf8(step.note)), QString::fromUtf8(step.note));
        EXPECT_EQ(waitCues(step.cues), step.cues);
    }

    // At 15 s: the cue just behind (10 s, not 1 s) starts now, then the one
    // ahead (20 s).
    ASSERT_TRUE(waitForFilm(*m_player, QStringLiteral("(v.currentTime = 15, true)")));
    ASSERT_TRUE(waitForFilm(*m_player, QStringLiteral("v.paused && !v.seeking && v.currentTime === 15")));
    ASSERT_NO_FATAL_FAILURE(pressKey('s', Qt::ShiftModifier));
    EXPECT_EQ(waitNote(QStringLiteral("Opóźnienie napisów: +5,0 s")),
              QStringLiteral("Opóźnienie napisów: +5,0 s"));
    EXPECT_EQ(waitCues("polskie:6.00@auto,polskie:15.00@auto,polskie:25.00@auto"),
              "polskie:6.00@auto,polskie:15.00@auto,polskie:25.00@auto");
    ASSERT_NO_FATAL_FAILURE(pressKey('s'));
    EXPECT_EQ(waitNote(QStringLiteral("Opóźnienie napisów: -5,0 s")),
              QStringLiteral("Opóźnienie napisów: -5,0 s"));
    EXPECT_EQ(waitCues("polskie:5.00@auto,polskie:15.00@auto"), "polskie:5.00@auto,polskie:15.00@auto");

    // Up by one step and by two: 5% of the picture apart, which in the
    // engine's line is a little more (it puts the cue's box at line% of
    // the picture, less line% of the box's own height).
    const QString firstLine = QStringLiteral(
        "(function (v) { const t = Array.from(v.textTracks).find((t) => t.mode === 'showing');"
        " const c = t.cues[0]; return c.snapToLines ? -1 : c.line; })(document.getElementById('film'))");
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Up, Qt::ShiftModifier));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy wyżej o 5%")), QStringLiteral("Napisy wyżej o 5%"));
    const double once = evalJs(page(), firstLine).toDouble();
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Up, Qt::ShiftModifier));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy wyżej o 10%")), QStringLiteral("Napisy wyżej o 10%"));
    const double twice = evalJs(page(), firstLine).toDouble();
    EXPECT_GT(once, 50);
    EXPECT_GT(once - twice, 5.0);
    EXPECT_LT(once - twice, 6.0);

    // The film again: its delay and its height kept, the volume keys still
    // the film's.
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("r1a2c3"), address()));
    ASSERT_TRUE(waitForFilm(*m_player, QStringLiteral("(v.pause(), v.currentTime = 5, true)")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(evalJs(page(), firstLine).toDouble() - twice) < 0.01; },
                                10000));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Down, Qt::ShiftModifier));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy na dole obrazu")), QStringLiteral("Napisy na dole obrazu"));
    EXPECT_EQ(waitCues("polskie:5.00@auto,polskie:15.00@auto"), "polskie:5.00@auto,polskie:15.00@auto");
}

// A cue its file puts at the top keeps its place there: SubRip's borrowed
// {\an8}, WebVTT's own line, position and alignment.
TEST_F(Subtitles, CuesKeepThePlaceTheirFilesGiveThem)
{
    write(QStringLiteral("napisy/t1o2p3.srt"), "1\n00:00:00,500 --> 00:10:00,000\n{\\an8}Napis na tablicy\n\n"
                                               "2\n00:00:00,500 --> 00:10:00,000\nNa dole\n");
    write(QStringLiteral("napisy/t1o2p3.en.vtt"),
          "WEBVTT\n\n00:00.500 --> 10:00.000 line:0 position:20% align:start\nTop left\n\n"
          "00:00.500 --> 10:00.000\nBottom\n");
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("t1o2p3"), hostPage("/bare.html")));
    ASSERT_NO_FATAL_FAILURE(pauseAt(1));
    const QString cues = QStringLiteral(R"((function (v) {
      const t = v && Array.from(v.textTracks).find((t) => t.mode === 'showing');
      return t && t.cues ? Array.from(t.cues, (c) => [c.text, c.line, c.position, c.align].join('@')).join('|')
                         : 'none';
    })(document.getElementById('film')))");
    const QString srt = QStringLiteral("Napis na tablicy@0@auto@center|Na dole@auto@auto@center");
    EXPECT_EQ(waitForJs(page(), cues, srt).toString(), srt);
    // On the picture: what V takes away is a box in the middle of the top
    // quarter, and one in the lower half.
    const QImage withSrt = shotOfFilm();
    ASSERT_NO_FATAL_FAILURE(pressKey('v'));
    ASSERT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));
    // The key's note comes a frame later; the shot waits for it to go.
    EXPECT_EQ(waitNote(QStringLiteral("Napisy wyłączone")), QStringLiteral("Napisy wyłączone"));
    const QImage without = shotOfFilm();
    ASSERT_FALSE(without.isNull());
    const QRectF top = whereTheyDiffer(withSrt, without, 0, 0.25);
    EXPECT_FALSE(top.isEmpty());
    EXPECT_GT(top.left(), 0.1);
    EXPECT_LT(top.right(), 0.9);
    EXPECT_FALSE(whereTheyDiffer(withSrt, without, 0.5, 1).isEmpty());

    ASSERT_NO_FATAL_FAILURE(pressKey('v'));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy: angielskie (t1o2p3.en.vtt)")),
              QStringLiteral("Napisy: angielskie (t1o2p3.en.vtt)"));
    const QString vtt = QStringLiteral("Top left@0@20@start|Bottom@auto@auto@center");
    EXPECT_EQ(waitForJs(page(), cues, vtt).toString(), vtt);
    // The top one starts a fifth of the way across.
    const QRectF topLeft = whereTheyDiffer(shotOfFilm(), without, 0, 0.25);
    EXPECT_FALSE(topLeft.isEmpty());
    EXPECT_GT(topLeft.left(), 0.15);
    EXPECT_LT(topLeft.right(), 0.5);
}

// A cue of three lines on each lane is never dropped, however large the
// viewer makes them: the first at the bottom and the second language at
// the top both show, one above the other, at 250% and 300%, and with the
// first raised too. In the mini player the text keeps a size that
// reads.
TEST_P(OnAnyPage, BigCuesShowAtEverySize)
{
    write(QStringLiteral("napisy/b1i2g3.srt"), "1\n00:00:00,500 --> 00:10:00,000\nTo jest pierwsza linia\n"
                                               "a to druga linia\nwreszcie trzecia\n");
    write(QStringLiteral("napisy/b1i2g3.en.srt"), "1\n00:00:00,500 --> 00:10:00,000\nThis is the first line\n"
                                                  "and this the second\nand the third\n");
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("b1i2g3"), address()));
    const QString cue =
        QStringLiteral("polskie|0.5|To jest pierwsza linia\na to druga linia\nwreszcie trzecia");
    ASSERT_EQ(waitShown(cue), cue);
    ASSERT_TRUE(waitForFilm(*m_player, QStringLiteral("v.currentTime > 1")));
    evalJs(page(), QStringLiteral("document.getElementById('film').pause()"));

    // The picture once still, as the engine has drawn every change.
    const auto still = [&] {
        QImage shot = shotOfFilm();
        for (int i = 0; i < 20; ++i) {
            QImage again = shotOfFilm();
            if (again == shot)
                break;
            shot = std::move(again);
        }
        return shot;
    };
    // Where the track labelled label shows: what changes when the page's
    // own world hides it (which changes none of the other cues, nor their
    // size).
    const auto whereShows = [&](const char* label, const QString& shotName) {
        const QImage with = still();
        if (const QString shots = qEnvironmentVariable("KADRIX_TEST_SHOTS"); !shots.isEmpty())
            with.save(shots + QStringLiteral("/big-cues-%1-%2.png").arg(QLatin1String(GetParam()), shotName));
        const QString track = QStringLiteral("Array.from(document.getElementById('film').textTracks)"
                                             ".find((t) => t.label === '%1' && t.mode === 'showing')")
                                  .arg(QLatin1String(label));
        if (!evalJs(page(),
                    QStringLiteral("!!(window.hid = %1) && (hid.mode = 'hidden') === 'hidden'").arg(track))
                 .toBool())
            return QRectF();
        const QImage without = still();
        evalJs(page(), QStringLiteral("hid.mode = 'showing'"));
        return whereTheyDiffer(with, without, 0, 1);
    };
    const auto text = [](const QRectF& r) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };

    int size = 100;
    const auto sizeTo = [&](int wanted) {
        for (; size < wanted; size += 10)
            ASSERT_NO_FATAL_FAILURE(pressKey('+'));
        const QString note = QStringLiteral("Wielkość napisów: %1%").arg(wanted);
        ASSERT_EQ(waitNote(note), note);
    };
    for (const int wanted : {250, 300}) {
        SCOPED_TRACE(wanted);
        ASSERT_NO_FATAL_FAILURE(sizeTo(wanted));
        EXPECT_FALSE(whereShows("polskie", QStringLiteral("first-%1").arg(wanted)).isEmpty());
    }

    // Both lanes, the first hidden and shown again by V, then raised by a
    // tenth of the picture: the second from the top, the first below it,
    // raised its bottom there.
    ASSERT_NO_FATAL_FAILURE(pressKey('c', Qt::ShiftModifier));
    ASSERT_EQ(waitNote(QStringLiteral("Drugie napisy: angielskie (b1i2g3.en.srt)")),
              QStringLiteral("Drugie napisy: angielskie (b1i2g3.en.srt)"));
    for (const int raise : {0, 10}) {
        SCOPED_TRACE(raise);
        if (raise == 0) {
            ASSERT_NO_FATAL_FAILURE(pressKey('v'));
            ASSERT_EQ(waitNote(QStringLiteral("Napisy wyłączone")), QStringLiteral("Napisy wyłączone"));
            ASSERT_NO_FATAL_FAILURE(pressKey('v'));
            ASSERT_EQ(waitNote(QStringLiteral("Napisy: polskie (b1i2g3.srt)")),
                      QStringLiteral("Napisy: polskie (b1i2g3.srt)"));
        } else {
            ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Up, Qt::ShiftModifier));
            ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Up, Qt::ShiftModifier));
            ASSERT_EQ(waitNote(QStringLiteral("Napisy wyżej o 10%")), QStringLiteral("Napisy wyżej o 10%"));
        }
        const QRectF second = whereShows("angielskie", QStringLiteral("second-%1").arg(raise));
        const QRectF first = whereShows("polskie", QStringLiteral("first-raised-%1").arg(raise));
        EXPECT_TRUE(!second.isEmpty() && second.top() <= 0.05) << text(second);
        EXPECT_TRUE(!first.isEmpty() && first.top() >= second.bottom()) << text(first) << " " << text(second);
        if (raise > 0) {
            EXPECT_TRUE(first.bottom() >= 0.85 && first.bottom() <= 0.905) << text(first);
        }
    }

    // The mini player at the smallest size: the engine draws the cue at 5%
    // of the film box's smaller side, times the size rule.
    ASSERT_NO_FATAL_FAILURE(pressKey('t'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_player->width() < 600; }, 5000));
    for (; size > 50; size -= 10)
        ASSERT_NO_FATAL_FAILURE(pressKey('-'));
    ASSERT_EQ(waitNote(QStringLiteral("Wielkość napisów: 50%")), QStringLiteral("Wielkość napisów: 50%"));
    const QString textPx = QStringLiteral(R"((function (v) {
      const rules = Array.from(document.adoptedStyleSheets, (s) => Array.from(s.cssRules, (r) => r.cssText).join(' '));
      const percent = parseFloat(rules.join(' ').match(/font-size: ([0-9.]+)%/)[1]);
      return Math.min(v.clientWidth, v.clientHeight) * 0.05 * percent / 100;
    })(document.getElementById('film')))");
    EXPECT_TRUE(QTest::qWaitFor([&] { return evalJs(page(), textPx).toDouble() >= 11.5; }, 5000))
        << evalJs(page(), textPx).toDouble() << " px";
}

INSTANTIATE_TEST_SUITE_P(Pages, OnAnyPage, ::testing::Values("OurPlayerPage", "BareVideoPage"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// The Polish file first, then the others by name, then none; V after
// none shows again the track shown last, not the first.
TEST_F(Subtitles, PolishComesFirstAndVShowsTheLastTrackAgain)
{
    write(QStringLiteral("napisy/k1a2b3.en.srt"), polishSubRip());
    write(QStringLiteral("napisy/k1a2b3.de.srt"), polishSubRip());
    write(QStringLiteral("napisy/k1a2b3.pl.srt"), polishSubRip());
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k1a2b3"), hostPage("/bare.html")));
    EXPECT_EQ(waitShown(QStringLiteral("polskie|1.0|") + kPolishCue),
              QStringLiteral("polskie|1.0|") + kPolishCue);
    const struct {
        char key;
        QString note;
    } steps[] = {
        {'c', QStringLiteral("Napisy: niemieckie (k1a2b3.de.srt)")},
        {'c', QStringLiteral("Napisy: angielskie (k1a2b3.en.srt)")},
        {'c', QStringLiteral("Napisy wyłączone")},
        {'v', QStringLiteral("Napisy: angielskie (k1a2b3.en.srt)")},
        {'v', QStringLiteral("Napisy wyłączone")},
        {'v', QStringLiteral("Napisy: angielskie (k1a2b3.en.srt)")},
        {'c', QStringLiteral("Napisy wyłączone")},
        {'c', QStringLiteral("Napisy: polskie (k1a2b3.pl.srt)")},
        {'c', QStringLiteral("Napisy: niemieckie (k1a2b3.de.srt)")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.note.toStdString());
        ASSERT_NO_FATAL_FAILURE(pressKey(step.key));
        EXPECT_EQ(waitNote(step.note), step.note);
    }
    EXPECT_EQ(waitShown(QStringLiteral("niemieckie|1.0|") + kPolishCue),
              QStringLiteral("niemieckie|1.0|") + kPolishCue);
}

// A real drag from another program, moved by the pointer as a hand moves
// it: the file it carries is added when it is let go over the film.
TEST_F(Subtitles, AFileDraggedFromAnotherProgramIsAdded)
{
    const QString source = qEnvironmentVariable("KADRIX_DRAG_SOURCE_BIN");
    ASSERT_FALSE(source.isEmpty()) << "run the test through ctest";
    write(QStringLiteral("moje.srt"), polishSubRip());
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k9z9z9"), hostPage("/bare.html")));
    ASSERT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));
    const QRect place(400, 200, 640, 480);
    m_player->setGeometry(place);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_player->geometry() == place; }, 5000));

    QProcess drag;
    drag.start(source,
               {QStringLiteral("40"), QStringLiteral("40"), m_dir.filePath(QStringLiteral("moje.srt"))});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return drag.canReadLine() || drag.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(drag.readLine().trimmed(), QByteArray("ready")) << drag.readAllStandardError().toStdString();
    // xdotool, while this process goes on answering the drag.
    const auto pointer = [](const QStringList& args) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), args);
        return QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 10000) &&
               xdotool.exitCode() == 0;
    };
    const QPoint from(120, 120);
    const QPoint to = place.center();
    ASSERT_TRUE(pointer({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())}));
    QTest::qWait(200);
    ASSERT_TRUE(pointer({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 12; ++step) {
        const QPoint at = from + (to - from) * step / 12;
        ASSERT_TRUE(pointer({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        QTest::qWait(60);
    }
    QTest::qWait(300);
    ASSERT_TRUE(pointer({QStringLiteral("mouseup"), QStringLiteral("1")}));

    EXPECT_EQ(waitNote(QStringLiteral("Napisy: dodane (moje.srt)")),
              QStringLiteral("Napisy: dodane (moje.srt)"));
    EXPECT_EQ(waitShown(QStringLiteral("dodane|1.0|") + kPolishCue),
              QStringLiteral("dodane|1.0|") + kPolishCue);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drag.state() == QProcess::NotRunning; }, 10000));
    std::cout << "the drag source: " << drag.readAllStandardOutput().trimmed().toStdString() << "\n";
}

// The last cues go when the film ends, though they last longer, from both
// lanes; a seek or play brings them back.
TEST_F(Subtitles, TheLastCuesGoWhenTheFilmEnds)
{
    write(QStringLiteral("napisy/e1n2d3.srt"), "1\n00:00:00,500 --> 00:10:00,000\nOstatni napis\n");
    write(QStringLiteral("napisy/e1n2d3.en.vtt"), "WEBVTT\n\n00:00.500 --> 10:00.000\nThe last line\n");
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("e1n2d3"), hostPage("/long.html")));
    ASSERT_NO_FATAL_FAILURE(pressKey('c', Qt::ShiftModifier));
    // What every track that shows shows now.
    const QString onPicture = QStringLiteral(R"((function (v) {
      return Array.from(v.textTracks).filter((t) => t.mode === 'showing')
        .map((t) => Array.from(t.activeCues || [], (c) => c.text).join('+')).join('|') || 'none';
    })(document.getElementById('film')))");
    const QString both = QStringLiteral("Ostatni napis|The last line");
    const auto toTheEnd = [&] {
        evalJs(page(), QStringLiteral("(v => { v.currentTime = v.duration - 0.3; v.play(); })"
                                      "(document.getElementById('film'))"));
        return waitForFilm(*m_player, QStringLiteral("v.ended"));
    };
    ASSERT_EQ(waitForJs(page(), onPicture, both).toString(), both);
    ASSERT_TRUE(toTheEnd());
    EXPECT_EQ(waitForJs(page(), onPicture, QStringLiteral("none")).toString(), QStringLiteral("none"));
    evalJs(page(), QStringLiteral("document.getElementById('film').currentTime = 5"));
    EXPECT_EQ(waitForJs(page(), onPicture, both).toString(), both);
    ASSERT_TRUE(toTheEnd());
    EXPECT_EQ(waitForJs(page(), onPicture, QStringLiteral("none")).toString(), QStringLiteral("none"));
    evalJs(page(), QStringLiteral("document.getElementById('film').play()"));
    EXPECT_EQ(waitForJs(page(), onPicture, both).toString(), both);
}

// Twenty files, none of them Polish: none shows until C, and C goes
// through them all in the files' order, then to none.
TEST_F(Subtitles, AFilmWithTwentyFilesHasThemAll)
{
    for (int i = 1; i <= 20; ++i)
        write(QStringLiteral("napisy/s7p8q9.x%1.vtt").arg(i, 2, 10, QLatin1Char('0')), kEnglishVtt);
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s7p8q9"), hostPage("/bare.html")));
    EXPECT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));
    for (int i = 1; i <= 20; ++i) {
        const QString code = QStringLiteral("x%1").arg(i, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(code.toStdString());
        ASSERT_NO_FATAL_FAILURE(pressKey('c'));
        const QString note = QStringLiteral("Napisy: %1 (s7p8q9.%1.vtt)").arg(code);
        EXPECT_EQ(waitNote(note), note);
    }
    EXPECT_EQ(waitShown(QStringLiteral("x20|1.0|A golden dog")), QStringLiteral("x20|1.0|A golden dog"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy wyłączone")), QStringLiteral("Napisy wyłączone"));
    EXPECT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));
}

// What is dropped that is no subtitles: a note says so, and what shows stays.
TEST_F(Subtitles, ADroppedFileThatIsNoSubtitlesChangesNothing)
{
    write(QStringLiteral("list.txt"), "Dear viewer,\nthis is a letter.\n");
    QByteArray large(11 * 1024 * 1024, 'a');
    large.prepend("1\n00:00:01,000 --> 00:00:02,000\n");
    write(QStringLiteral("duzy.srt"), large);
    ASSERT_EQ(mkfifo(m_dir.filePath(QStringLiteral("fifo.srt")).toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.srt")));

    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s1k2l3"), hostPage("/bare.html")));
    ASSERT_EQ(waitShown(QStringLiteral("polskie|1.0|") + kPolishCue),
              QStringLiteral("polskie|1.0|") + kPolishCue);
    const struct {
        const char* file;
        QString note;
    } cases[] = {
        {"list.txt", QStringLiteral("Nie rozpoznano napisów (list.txt)")},
        {"duzy.srt", QStringLiteral("Plik napisów za duży, ponad 10 MiB (duzy.srt)")},
        {"fifo.srt", QStringLiteral("To nie jest plik napisów (fifo.srt)")},
        {"folder.srt", QStringLiteral("To nie jest plik napisów (folder.srt)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_NO_FATAL_FAILURE(drop(m_player.get(), {m_dir.filePath(QString::fromLatin1(c.file))}));
        EXPECT_EQ(waitNote(c.note), c.note);
        EXPECT_EQ(shown(), QStringLiteral("polskie|1.0|") + kPolishCue);
    }
}

// A key typed into the page's field is the field's; one the page answers
// itself, or with Ctrl, is the page's.
TEST_F(Subtitles, KeysTheFieldOrThePageTakeAreLeftAlone)
{
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s1k2l3"), hostPage("/field.html")));
    ASSERT_EQ(waitShown(QStringLiteral("polskie|1.0|") + kPolishCue),
              QStringLiteral("polskie|1.0|") + kPolishCue);

    evalJs(page(), QStringLiteral("document.getElementById('q').focus()"));
    ASSERT_NO_FATAL_FAILURE(pressKey('v'));
    ASSERT_NO_FATAL_FAILURE(pressKey('x'));
    EXPECT_EQ(waitForJs(page(), QStringLiteral("document.getElementById('q').value"), QStringLiteral("vx")),
              QStringLiteral("vx"));
    evalJs(page(), QStringLiteral("document.activeElement.blur()"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    ASSERT_NO_FATAL_FAILURE(pressKey('v', Qt::ControlModifier));
    // Then one that Kadrix takes: the note is its answer, and the only one.
    ASSERT_NO_FATAL_FAILURE(pressKey('z'));
    EXPECT_EQ(waitNote(QStringLiteral("Opóźnienie napisów: -0,1 s")),
              QStringLiteral("Opóźnienie napisów: -0,1 s"));
    EXPECT_EQ(waitShown(QStringLiteral("polskie|0.9|") + kPolishCue),
              QStringLiteral("polskie|0.9|") + kPolishCue);
}

// The host's own <track> is listed with the rest; chosen, Kadrix shows
// its cues in its own way and the page's stays hidden.
TEST_F(Subtitles, TheHostsOwnTrackIsOneOfTheChoices)
{
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k9z9z9"), hostPage("/track.html")));
    const QString ownTrack = QStringLiteral("document.querySelector('track').track.mode");
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy: English (ze strony)")),
              QStringLiteral("Napisy: English (ze strony)"));
    EXPECT_EQ(waitShown(QStringLiteral("English|0.5|The host's own line")),
              QStringLiteral("English|0.5|The host's own line"));
    EXPECT_EQ(evalJs(page(), ownTrack), QStringLiteral("hidden"));
    ASSERT_NO_FATAL_FAILURE(pressKey('x'));
    EXPECT_EQ(waitShown(QStringLiteral("English|0.6|The host's own line")),
              QStringLiteral("English|0.6|The host's own line"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy wyłączone")), QStringLiteral("Napisy wyłączone"));
    EXPECT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(evalJs(page(), ownTrack), QStringLiteral("disabled"));
}

// The track holds the cues about the film's place only. A seek back before
// them fills it anew, and a delay of seconds moves what shows with the
// film's clock: X makes cues later, Z earlier.
TEST_F(Subtitles, TheCuesFollowASeekBackAndADelayOfSeconds)
{
    write(QStringLiteral("napisy/d1e2f3.srt"), everyTwoSeconds());
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("d1e2f3"), hostPage("/long.html")));
    ASSERT_NO_FATAL_FAILURE(pauseAt(81));
    EXPECT_EQ(waitActive(QStringLiteral("c40")), QStringLiteral("c40"));
    // A delay changed fills the track about the place it is at now.
    ASSERT_NO_FATAL_FAILURE(pressKey('x'));
    EXPECT_EQ(waitNote(QStringLiteral("Opóźnienie napisów: +0,1 s")),
              QStringLiteral("Opóźnienie napisów: +0,1 s"));
    EXPECT_EQ(waitActive(QStringLiteral("c40")), QStringLiteral("c40"));
    ASSERT_NO_FATAL_FAILURE(pauseAt(5));
    EXPECT_EQ(waitActive(QStringLiteral("c2")), QStringLiteral("c2"));

    // Six seconds later: at 31 s, the cue of 25 s.
    ASSERT_NO_FATAL_FAILURE(pauseAt(31));
    EXPECT_EQ(waitActive(QStringLiteral("c15")), QStringLiteral("c15"));
    for (int i = 0; i < 59; ++i)
        ASSERT_NO_FATAL_FAILURE(pressKey('x'));
    EXPECT_EQ(waitNote(QStringLiteral("Opóźnienie napisów: +6,0 s"), 60000),
              QStringLiteral("Opóźnienie napisów: +6,0 s"));
    EXPECT_EQ(waitActive(QStringLiteral("c12")), QStringLiteral("c12"));

    // Six seconds earlier, on another film of the same file, which starts
    // with no delay: at 31 s, the cue of 37 s.
    write(QStringLiteral("napisy/d1e2f4.srt"), everyTwoSeconds());
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("d1e2f4"), hostPage("/long.html")));
    ASSERT_NO_FATAL_FAILURE(pauseAt(31));
    EXPECT_EQ(waitActive(QStringLiteral("c15")), QStringLiteral("c15"));
    for (int i = 0; i < 60; ++i)
        ASSERT_NO_FATAL_FAILURE(pressKey('z'));
    EXPECT_EQ(waitNote(QStringLiteral("Opóźnienie napisów: -6,0 s"), 60000),
              QStringLiteral("Opóźnienie napisów: -6,0 s"));
    EXPECT_EQ(waitActive(QStringLiteral("c18")), QStringLiteral("c18"));
}

// A file's cues reach the page a window at a time: about the film's place,
// a cue begun long before it included, and no more than 2000 however many
// the file crowds there. The file: one cue for the whole hour, one every
// 2 s for two hours, and 2500 at once at 85 s.
TEST_F(Subtitles, ThePageHoldsTheCuesAboutThePlaceOnly)
{
    const auto clock = [](int s) {
        return QStringLiteral("%1:%2:%3,000")
            .arg(s / 3600, 2, 10, QLatin1Char('0'))
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    QString file = QStringLiteral("00:00:00,500 --> 01:00:00,000\nprzez cały film\n\n");
    for (int s = 0; s < 7200; s += 2)
        file += QStringLiteral("%1 --> %2\nco dwie %3\n\n").arg(clock(s), clock(s + 1)).arg(s);
    for (int i = 0; i < 2500; ++i)
        file += QStringLiteral("%1 --> %2\ntłok %3\n\n").arg(clock(85), clock(87)).arg(i);
    write(QStringLiteral("napisy/w9n9d9.srt"), file.toUtf8());
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("w9n9d9"), hostPage("/long.html")));
    ASSERT_NO_FATAL_FAILURE(pauseAt(81));
    const QString held = QStringLiteral(R"((function (v) {
      const t = v && Array.from(v.textTracks).find((t) => t.mode === 'showing');
      if (!t || !t.cues || !t.cues.length) return 'none';
      const cues = Array.from(t.cues);
      return (cues.length <= 2000) + '|' + cues.some((c) => c.text === 'przez cały film') + '|' +
        cues.some((c) => c.text === 'co dwie 70') + '|' + cues.some((c) => c.text === 'co dwie 68') + '|' +
        Math.max(...cues.map((c) => c.startTime)).toFixed(1);
    })(document.getElementById('film')))");
    // A delay moved fills the track about the place anew: from ten seconds
    // behind (the cue of 70 s and the hour's, begun long before, but not
    // the cue of 68 s) to the crowd at 85 s, cut short.
    ASSERT_NO_FATAL_FAILURE(pressKey('x'));
    const QString expected = QStringLiteral("true|true|true|false|85.1");
    EXPECT_EQ(waitForJs(page(), held, expected).toString(), expected);
}

// The host's tracks are the page's: the next page of the same film starts
// with its own, and nothing of the last one's is put on its film.
TEST_F(Subtitles, ANewPageStartsWithItsOwnTracksOnly)
{
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k9z9z9"), hostPage("/track.html")));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy: English (ze strony)")),
              QStringLiteral("Napisy: English (ze strony)"));
    EXPECT_EQ(waitShown(QStringLiteral("English|0.5|The host's own line")),
              QStringLiteral("English|0.5|The host's own line"));

    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k9z9z9"), hostPage("/track-pl.html")));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy: Polski (ze strony)")),
              QStringLiteral("Napisy: Polski (ze strony)"));
    EXPECT_EQ(waitShown(QStringLiteral("Polski|0.5|Własna linia strony")),
              QStringLiteral("Polski|0.5|Własna linia strony"));
    // The page's own track, and Kadrix's copy of it.
    EXPECT_EQ(evalJs(page(), kTrackLabels), QStringLiteral("Polski,Polski"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitNote(QStringLiteral("Napisy wyłączone")), QStringLiteral("Napisy wyłączone"));
}

// The Polish file that would show cannot be read: a note says why, none
// shows, and C goes from there, to the first track (that file again, which
// says so) and on.
TEST_F(Subtitles, AfterTheDefaultFileFailsCStartsFromNone)
{
    write(QStringLiteral("napisy/b2c3d4.srt"), "To nie są napisy.\n");
    write(QStringLiteral("napisy/b2c3d4.en.vtt"), kEnglishVtt);
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("b2c3d4"), hostPage("/bare.html")));
    // Said as the page started, maybe gone from the window by now: the
    // notes said are counted, not the one that shows.
    const QString failed = QStringLiteral("Nie rozpoznano napisów (b2c3d4.srt)");
    EXPECT_EQ(waitSaid(failed), failed);
    EXPECT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitSaid(failed, 2), failed);
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy: angielskie (b2c3d4.en.vtt)")),
              QStringLiteral("Napisy: angielskie (b2c3d4.en.vtt)"));
    EXPECT_EQ(waitShown(QStringLiteral("angielskie|1.0|A golden dog")),
              QStringLiteral("angielskie|1.0|A golden dog"));
}

// Shift+C walks the host's own tracks too: with the first of them shown,
// the second language is the other, at the top; both are Kadrix's copies,
// and the host's own tracks stay hidden.
TEST_F(Subtitles, ASecondLanguageFromTheHostsOwnTracks)
{
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k9z9z9"), hostPage("/tracks2.html")));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy: English (ze strony)")),
              QStringLiteral("Napisy: English (ze strony)"));
    const auto waitCues = [&](const char* expected) {
        return waitForJs(page(), kShownCues, QString::fromUtf8(expected)).toString().toStdString();
    };
    ASSERT_EQ(waitCues("English:0.50@auto"), "English:0.50@auto");
    ASSERT_NO_FATAL_FAILURE(pressKey('c', Qt::ShiftModifier));
    EXPECT_EQ(waitSaid(QStringLiteral("Drugie napisy: Polski (ze strony)")),
              QStringLiteral("Drugie napisy: Polski (ze strony)"));
    EXPECT_EQ(waitCues("English:0.50@auto Polski:0.50@0.0"), "English:0.50@auto Polski:0.50@0.0");
    const QString ownModes =
        QStringLiteral("Array.from(document.querySelectorAll('track'), (t) => t.track.mode).join(',')");
    EXPECT_EQ(evalJs(page(), ownModes), QStringLiteral("hidden,hidden"));
    // Its own delay, as for a file.
    ASSERT_NO_FATAL_FAILURE(pressKey('x', Qt::ShiftModifier));
    EXPECT_EQ(waitCues("English:0.50@auto Polski:0.60@0.0"), "English:0.50@auto Polski:0.60@0.0");
    // The first one is never the second: next is none.
    ASSERT_NO_FATAL_FAILURE(pressKey('c', Qt::ShiftModifier));
    EXPECT_EQ(waitSaid(QStringLiteral("Drugie napisy wyłączone")), QStringLiteral("Drugie napisy wyłączone"));
    EXPECT_EQ(waitCues("English:0.50@auto"), "English:0.50@auto");
    EXPECT_EQ(evalJs(page(), ownModes), QStringLiteral("hidden,disabled"));
}

// A second track counted in frames, without a rate of its own, read while
// the film is still: at 23.976 frames a second, until the film plays and
// the page measures its 25; then it is read again at them, and the note
// says so, though the first track (a SubRip file) has no frames.
TEST_F(Subtitles, ASecondTrackInFramesIsRetimedAtTheFilmsRate)
{
    write(QStringLiteral("napisy/k4d5e7.srt"), polishSubRip());
    write(QStringLiteral("napisy/k4d5e7.en.txt"), "{500}{600}Twentieth second\n");
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k4d5e7"), hostPage("/still25.html")));
    const auto waitCues = [&](const char* expected) {
        return waitForJs(page(), kShownCues, QString::fromUtf8(expected)).toString().toStdString();
    };
    ASSERT_EQ(waitCues("polskie:1.00@auto"), "polskie:1.00@auto");
    ASSERT_NO_FATAL_FAILURE(pressKey('c', Qt::ShiftModifier));
    EXPECT_EQ(waitSaid(QStringLiteral("Drugie napisy: angielskie (k4d5e7.en.txt)")),
              QStringLiteral("Drugie napisy: angielskie (k4d5e7.en.txt)"));
    EXPECT_EQ(waitCues("polskie:1.00@auto angielskie:20.85@0.0"), "polskie:1.00@auto angielskie:20.85@0.0");

    ASSERT_TRUE(waitForFilm(*m_player, QStringLiteral("(v.play(), true)")));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy: 25 kl./s wg filmu")),
              QStringLiteral("Napisy: 25 kl./s wg filmu"));
    EXPECT_EQ(waitCues("polskie:1.00@auto angielskie:20.00@0.0"), "polskie:1.00@auto angielskie:20.00@0.0");
}

// The window closed while its files are read: the reads run out with no
// session to take their answers, and the next window reads them anew.
TEST_F(Subtitles, AWindowClosedWhileFilesAreReadIsSafe)
{
    QByteArray many;
    for (int i = 0; many.size() < 2 * 1024 * 1024; ++i)
        many += "[" + QByteArray::number(i) + "][" + QByteArray::number(i + 20) + "]wiersz\n";
    const QStringList files{m_dir.filePath(QStringLiteral("raz.txt")),
                            m_dir.filePath(QStringLiteral("dwa.txt")),
                            m_dir.filePath(QStringLiteral("trzy.txt"))};
    for (const QString& file : files)
        write(QFileInfo(file).fileName(), many);
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k9z9z9"), hostPage("/bare.html")));
    // Dropped and closed in one go: no read has answered yet.
    ASSERT_NO_FATAL_FAILURE(drop(m_player.get(), files));
    m_player.reset();
    // An answer of a read that outlived the window would come now.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    m_player = std::make_unique<TForm2>();
    QObject::connect(m_player->filmSession()->subtitles(), &SubtitleSession::note, m_player.get(),
                     [this](const QString& text) { m_said.append(text); });
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("k9z9z9"), hostPage("/bare.html")));
    EXPECT_EQ(waitShown(QStringLiteral("none")), QStringLiteral("none"));
    ASSERT_NO_FATAL_FAILURE(drop(m_player.get(), {files[0]}));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy: dodane (raz.txt)")),
              QStringLiteral("Napisy: dodane (raz.txt)"));
    EXPECT_EQ(waitShown(QStringLiteral("dodane|0.0|wiersz")), QStringLiteral("dodane|0.0|wiersz"));
    EXPECT_EQ(m_said.count(QStringLiteral("Napisy: dodane (raz.txt)")), 1);
}

// A file dropped, and a track chosen by a key before the file is read:
// the key is the viewer's last word. The dropped file is neither shown nor
// noted, nor a choice for C; the key's track (read after the file) is.
TEST_F(Subtitles, AKeyAfterADropIsTheLastWord)
{
    write(QStringLiteral("moje.srt"), polishSubRip());
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s1k2l3"), hostPage("/bare.html")));
    ASSERT_EQ(waitShown(QStringLiteral("polskie|1.0|") + kPolishCue),
              QStringLiteral("polskie|1.0|") + kPolishCue);
    // In one go: the file's read cannot have answered before the key.
    ASSERT_NO_FATAL_FAILURE(drop(m_player.get(), {m_dir.filePath(QStringLiteral("moje.srt"))}));
    m_player->filmSession()->subtitles()->key(QStringLiteral("next"));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy: angielskie (s1k2l3.en.vtt)")),
              QStringLiteral("Napisy: angielskie (s1k2l3.en.vtt)"));
    EXPECT_EQ(waitShown(QStringLiteral("angielskie|1.0|A golden dog")),
              QStringLiteral("angielskie|1.0|A golden dog"));
    EXPECT_FALSE(m_said.contains(QStringLiteral("Napisy: dodane (moje.srt)")))
        << m_said.join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy wyłączone")), QStringLiteral("Napisy wyłączone"));
}

class InAFrameOfAnotherOrigin : public Subtitles, public ::testing::WithParamInterface<const char*> {
protected:
    // What the framed film shows, as its frame tells the top page.
    QString waitFramed(const char* what, const QString& expected) const
    {
        const QString told = QStringLiteral("window.framed ? window.framed.%1 : 'not told'");
        return waitForJs(page(), told.arg(QLatin1String(what)), expected).toString();
    }
};

// A film in a frame of another origin, one frame down or two, has its
// subtitles as a film at the top has: its file shows on it, the keys typed
// in the frame act on them, C goes on to the frame's own track, and a file
// dropped onto the window shows there.
TEST_P(InAFrameOfAnotherOrigin, HasItsSubtitlesAsAFilmAtTheTop)
{
    m_player->setFilm(QStringLiteral("s1k2l3"), QStringLiteral("s1k2l3"));
    ASSERT_NO_FATAL_FAILURE(PlayerPageTest::play(*m_player, hostPage(GetParam())));
    EXPECT_EQ(waitFramed("shown", QStringLiteral("polskie|1.0|") + kPolishCue),
              QStringLiteral("polskie|1.0|") + kPolishCue);
    EXPECT_EQ(waitFramed("active", kPolishCue), kPolishCue);

    evalJs(page(), QStringLiteral("focusFilm()"));
    ASSERT_NO_FATAL_FAILURE(pressKey('x'));
    EXPECT_EQ(waitSaid(QStringLiteral("Opóźnienie napisów: +0,1 s")),
              QStringLiteral("Opóźnienie napisów: +0,1 s"));
    EXPECT_EQ(waitFramed("shown", QStringLiteral("polskie|1.1|") + kPolishCue),
              QStringLiteral("polskie|1.1|") + kPolishCue);
    ASSERT_NO_FATAL_FAILURE(pressKey('+'));
    EXPECT_EQ(waitSaid(QStringLiteral("Wielkość napisów: 110%")), QStringLiteral("Wielkość napisów: 110%"));
    EXPECT_EQ(waitFramed("rules.includes('font-size: 143% !important')", QStringLiteral("true")),
              QStringLiteral("true"));

    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy: angielskie (s1k2l3.en.vtt)")),
              QStringLiteral("Napisy: angielskie (s1k2l3.en.vtt)"));
    EXPECT_EQ(waitFramed("shown", QStringLiteral("angielskie|1.1|A golden dog")),
              QStringLiteral("angielskie|1.1|A golden dog"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy: English (ze strony)")),
              QStringLiteral("Napisy: English (ze strony)"));
    EXPECT_EQ(waitFramed("shown", QStringLiteral("English|0.6|The host's own line")),
              QStringLiteral("English|0.6|The host's own line"));
    EXPECT_EQ(waitFramed("own", QStringLiteral("hidden")), QStringLiteral("hidden"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy wyłączone")), QStringLiteral("Napisy wyłączone"));
    EXPECT_EQ(waitFramed("shown", QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(waitFramed("own", QStringLiteral("disabled")), QStringLiteral("disabled"));

    write(QStringLiteral("moje.srt"), polishSubRip());
    ASSERT_NO_FATAL_FAILURE(
        drop(m_player->www()->focusProxy(), {m_dir.filePath(QStringLiteral("moje.srt"))}));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy: dodane (moje.srt)")),
              QStringLiteral("Napisy: dodane (moje.srt)"));
    EXPECT_EQ(waitFramed("shown", QStringLiteral("dodane|1.1|") + kPolishCue),
              QStringLiteral("dodane|1.1|") + kPolishCue);
}

// The subtitle keys typed while the top page has the focus (nothing in the
// frame has it yet, or the viewer clicked beside it) act on the framed
// film's subtitles as well.
TEST_P(InAFrameOfAnotherOrigin, TakesTheSubtitleKeysTypedAtTheTop)
{
    m_player->setFilm(QStringLiteral("s1k2l3"), QStringLiteral("s1k2l3"));
    ASSERT_NO_FATAL_FAILURE(PlayerPageTest::play(*m_player, hostPage(GetParam())));
    EXPECT_EQ(waitFramed("shown", QStringLiteral("polskie|1.0|") + kPolishCue),
              QStringLiteral("polskie|1.0|") + kPolishCue);
    ASSERT_TRUE(
        evalJs(page(), QStringLiteral("document.hasFocus() && document.activeElement === document.body"))
            .toBool());

    ASSERT_NO_FATAL_FAILURE(pressKey('x'));
    EXPECT_EQ(waitFramed("shown", QStringLiteral("polskie|1.1|") + kPolishCue),
              QStringLiteral("polskie|1.1|") + kPolishCue);
    ASSERT_NO_FATAL_FAILURE(pressKey('+'));
    EXPECT_EQ(waitFramed("rules.includes('font-size: 143% !important')", QStringLiteral("true")),
              QStringLiteral("true"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitFramed("shown", QStringLiteral("angielskie|1.1|A golden dog")),
              QStringLiteral("angielskie|1.1|A golden dog"));
}

INSTANTIATE_TEST_SUITE_P(Pages, InAFrameOfAnotherOrigin,
                         ::testing::Values("/framed.html", "/deep-framed.html"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return p.param == std::string("/framed.html") ? "OneFrameDown" : "TwoFramesDown";
                         });

// A frame whose film is not the film is not heard about the subtitles: its
// video's dozens of tracks are no choices for the film at the top, and
// what its page forges changes nothing there.
TEST_F(Subtitles, AFrameWhoseFilmIsNotTheFilmCannotChangeItsSubtitles)
{
    ASSERT_NO_FATAL_FAILURE(play(QStringLiteral("s1k2l3"), hostPage("/hostile-frame.html")));
    EXPECT_EQ(waitShown(QStringLiteral("polskie|1.0|") + kPolishCue),
              QStringLiteral("polskie|1.0|") + kPolishCue);
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy: angielskie (s1k2l3.en.vtt)")),
              QStringLiteral("Napisy: angielskie (s1k2l3.en.vtt)"));
    // Long enough for the frame to add and tell tracks after the film's last.
    QTest::qWait(2000);
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitSaid(QStringLiteral("Napisy wyłączone")), QStringLiteral("Napisy wyłączone"));
    ASSERT_NO_FATAL_FAILURE(pressKey('c'));
    EXPECT_EQ(waitShown(QStringLiteral("polskie|1.0|") + kPolishCue),
              QStringLiteral("polskie|1.0|") + kPolishCue);
    EXPECT_EQ(evalJs(page(), kTrackLabels), QStringLiteral("polskie,angielskie"));
    // Keys typed in the frame, once the viewer has clicked into it, are that
    // frame's, and its film is not the film: the film's delay, size and
    // track stay as they were, and nothing is said.
    const QString cueRule =
        QStringLiteral("Array.from(document.adoptedStyleSheets, (s) => Array.from(s.cssRules, (r) => "
                       "r.cssText).join(' ')).join(' ')");
    const QString ruleBefore = evalJs(page(), cueRule).toString();
    ASSERT_TRUE(ruleBefore.contains(QStringLiteral("font-size: 130% !important")))
        << ruleBefore.toStdString();
    const qsizetype saidBefore = m_said.size();
    const QStringList middle = evalJs(page(), QStringLiteral(R"((function (r) {
      return [r.left + r.width / 2, r.top + r.height / 2].map(Math.round).join(',');
    })(document.querySelector('iframe').getBoundingClientRect()))"))
                                   .toString()
                                   .split(u',');
    ASSERT_EQ(middle.size(), 2);
    QWidget* view = m_player->www()->focusProxy();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(middle[0].toInt(), middle[1].toInt()));
    QTest::qWait(300);
    for (const char key : {'x', 'x', '+', 'c'})
        QTest::keyClick(view, key);
    // Long enough for the keys to reach Kadrix and its word to come back.
    QTest::qWait(1500);
    EXPECT_EQ(shown(), QStringLiteral("polskie|1.0|") + kPolishCue);
    EXPECT_EQ(evalJs(page(), cueRule).toString(), ruleBefore);
    EXPECT_EQ(m_said.mid(saidBefore), QStringList()) << m_said.join(u'|').toStdString();
}

} // namespace
} // namespace kadrix
