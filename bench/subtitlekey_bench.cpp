// SPDX-License-Identifier: GPL-3.0-or-later
// From a subtitle key (Z or X: the cues a tenth of a second earlier or
// later) to the moved cue in the page's active cues: Kadrix's way (its
// script in the isolated world, the channel to the player window and back,
// the cues made afresh) against a page that moves its own cue from its own
// key handler, in a bare view. Both play the same clip, paused where the cue
// is on screen, and are read by the same probe in the page's own world.
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/release/bench/subtitlekey_bench [presses]

#include "bench/rununtil.h"
#include "sites/sites.h"
#include "ui/browser/browserengine.h"
#include "ui/browser/browserview.h"
#include "ui/player/pl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using kadrix::sites::Site;

const QString filmId = QStringLiteral("s1k2l3");

// One cue from the first second to the tenth minute: on screen wherever
// the clip is paused after 1.1 s.
const QByteArray subRip = "1\r\n00:00:01,000 --> 00:10:00,000\r\nJeden napis\r\n\r\n";

const char* const kadrixPage = R"(<!doctype html>
<html><head><title>A host</title></head><body>
<video id="film" src="CLIP" autoplay muted controls></video>
</body></html>)";

// The same page with its own track and its own keys for it.
const char* const peerPage = R"(<!doctype html>
<html><head><title>A host with its own keys</title></head><body>
<video id="film" src="CLIP" autoplay muted controls></video>
<script>
const video = document.getElementById('film');
const track = video.addTextTrack('subtitles', 'own', 'pl');
track.mode = 'showing';
let cue = new VTTCue(1, 600, 'Jeden napis');
track.addCue(cue);
document.addEventListener('keydown', (event) => {
  const by = event.key === 'x' ? 0.1 : event.key === 'z' ? -0.1 : 0;
  if (!by) return;
  event.preventDefault();
  // As a script with a file of cues does it: the cue made afresh, moved.
  const start = cue.startTime + by;
  track.removeCue(cue);
  cue = new VTTCue(start, 600, 'Jeden napis');
  track.addCue(cue);
});
</script></body></html>)";

// The start of the first active cue of the track that shows, to a tenth.
const QString activeCueStart = QStringLiteral(R"((function (v) {
  if (!v) return 'no video';
  const t = Array.from(v.textTracks).find((t) => t.mode === 'showing');
  const c = t && t.activeCues && t.activeCues.length ? t.activeCues[0] : null;
  return c ? c.startTime.toFixed(1) : 'none';
})(document.getElementById('film')))");

// Where both clips wait: paused, the cue active whichever way it moved.
const QString pauseAtFive = QStringLiteral(R"((function (v) {
  if (!v || v.readyState < 1) return false;
  v.pause();
  if (Math.abs(v.currentTime - 5) > 0.01) v.currentTime = 5;
  return !v.seeking && Math.abs(v.currentTime - 5) <= 0.01;
})(document.getElementById('film')))");

using kadrix::bench::evalJs;
using kadrix::bench::waitFor;

// Whether the page start() sets loading loads, within ms.
template <typename Start> bool loads(QWidget* window, QWebEngineView* view, Start start, int ms = 20000)
{
    std::optional<bool> ok;
    const auto connection =
        QObject::connect(view, &QWebEngineView::loadFinished, [&ok](bool done) { ok = done; });
    start();
    window->show();
    const bool exposed = QTest::qWaitForWindowExposed(window);
    kadrix::bench::runUntil(
        view, SIGNAL(loadFinished(bool)), [&ok] { return ok.has_value(); }, ms);
    QObject::disconnect(connection);
    return exposed && ok.value_or(false);
}

// Milliseconds from the key to the probe's first answer of the moved
// cue's start, or nothing after 10 s.
std::optional<double> keyToCue(QWidget* window, QWebEngineView* view, char key, const QString& expected)
{
    window->activateWindow();
    QWidget* target = view->focusProxy();
    if (!target)
        return std::nullopt;
    target->setFocus();
    // The focus change reaches the page before the clock starts.
    if (!evalJs(view->page(), QStringLiteral("0"), 10000))
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(target, key);
    while (clock.elapsed() < 10000) {
        const auto answer = evalJs(view->page(), activeCueStart, 10000);
        if (answer && answer->toString() == expected)
            return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    return std::nullopt;
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

int run(int argc, char** argv)
{
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    constexpr int warmUp = 4;
    const QDir source(QStringLiteral(KADRIX_SOURCE_DIR));

    kadrix::sites::StandInSites sites(source.filePath(QStringLiteral("demo/sites")).toStdString());
    if (const auto started = sites.start(); !started) {
        std::fprintf(stderr, "subtitlekey_bench: %s\n", qPrintable(started.error()));
        return 1;
    }
    const std::string clip = sites.base(Site::Stream) + "/clips/plansza.mp4";
    for (const auto& [path, page] : {std::pair{"/kadrix.html", kadrixPage}, {"/peer.html", peerPage}}) {
        std::string body = page;
        body.replace(body.find("CLIP"), 4, clip);
        sites.setPage(Site::News, path, body);
    }
    const QString news = QString::fromStdString(sites.base(Site::News));

    // The player finds the film's subtitles in napisy/ under the working
    // folder, as on a viewer's machine.
    QTemporaryDir work;
    if (!work.isValid() || !QDir(work.path()).mkdir(QStringLiteral("napisy")))
        return 1;
    {
        QFile file(work.filePath(QStringLiteral("napisy/%1.srt").arg(filmId)));
        if (!file.open(QIODevice::WriteOnly) || file.write(subRip) != subRip.size())
            return 1;
    }
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(work.path());

    kadrix::TForm2 player;
    player.setFilm(filmId, filmId);
    player.move(0, 0);
    if (!loads(&player, player.www(),
               [&] { player.www()->Navigate(news + QStringLiteral("/kadrix.html")); })) {
        std::fprintf(stderr, "subtitlekey_bench: the player page did not load\n");
        return 1;
    }

    QWebEngineProfile peerProfile; // off the record, like Kadrix's
    QWebEngineView peer;
    peer.setPage(new QWebEnginePage(&peerProfile, &peer));
    peer.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    peer.resize(player.size());
    peer.move(player.width() / 2, player.height() / 4);
    if (!loads(&peer, &peer, [&] { peer.load(QUrl(news + QStringLiteral("/peer.html"))); })) {
        std::fprintf(stderr, "subtitlekey_bench: the peer page did not load\n");
        return 1;
    }

    for (QWebEnginePage* page : {player.www()->page(), peer.page()}) {
        if (!waitFor(page, pauseAtFive, true, 20000) ||
            !waitFor(page, activeCueStart, QStringLiteral("1.0"), 20000)) {
            std::fprintf(stderr, "subtitlekey_bench: %s shows no cue at 5 s\n",
                         page == peer.page() ? "the peer page" : "Kadrix's player");
            return 1;
        }
    }

    std::vector<double> kadrixMs;
    std::vector<double> peerMs;
    // Later, then earlier, in turn: the cue goes 1.0, 1.1, 1.0, ...
    for (int i = 0; i < presses + warmUp; ++i) {
        const bool later = i % 2 == 0;
        const char key = later ? 'x' : 'z';
        const QString expected = later ? QStringLiteral("1.1") : QStringLiteral("1.0");
        const auto k = keyToCue(&player, player.www(), key, expected);
        if (!k) {
            std::fprintf(stderr, "subtitlekey_bench: Kadrix's cue did not move on %c\n", key);
            return 1;
        }
        const auto p = keyToCue(&peer, &peer, key, expected);
        if (!p) {
            std::fprintf(stderr, "subtitlekey_bench: the peer's cue did not move on %c\n", key);
            return 1;
        }
        // The first presses warm the engine's and the channel's paths.
        if (i >= warmUp) {
            kadrixMs.push_back(*k);
            peerMs.push_back(*p);
        }
    }
    QDir::setCurrent(oldCwd);

    const double k50 = quantile(kadrixMs, 0.5);
    const double p50 = quantile(peerMs, 0.5);
    std::printf("presses  %zu (after %d warm-up)\n", kadrixMs.size(), warmUp);
    std::printf("kadrix   median %.2f ms  p90 %.2f ms  (min %.2f, max %.2f)\n", k50, quantile(kadrixMs, 0.9),
                *std::min_element(kadrixMs.begin(), kadrixMs.end()),
                *std::max_element(kadrixMs.begin(), kadrixMs.end()));
    std::printf("page     median %.2f ms  p90 %.2f ms  (min %.2f, max %.2f)\n", p50, quantile(peerMs, 0.9),
                *std::min_element(peerMs.begin(), peerMs.end()),
                *std::max_element(peerMs.begin(), peerMs.end()));
    std::printf("ratio    %.2f median, %.2f p90 (kadrix / the page's own key)\n", k50 / p50,
                quantile(kadrixMs, 0.9) / quantile(peerMs, 0.9));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kadrix::prepareBrowserEngine();
    QApplication app(argc, argv);
    return run(argc, argv);
}
