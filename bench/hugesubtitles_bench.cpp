// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile subtitle files on a film: a 10 MiB MPL2 file of over half a
// million cues, a SubRip file whose one cue is 9 MiB of text, and a 10 MiB
// MicroDVD file without a frame rate, read again once the page has
// measured the film's (it plays for 4 s first). For each, the parse alone
// (readSubtitleFile, the peer: its time, and the memory its cues hold),
// then in Kadrix's player on a bare page: the longest stall of the player
// window's event loop from the page's load to its cue in the page's track,
// the memory that added (Pss_Anon + Pss_Shmem of Kadrix and of the
// engine's processes, and Kadrix's own apart), and how long the page takes
// to answer after a seek into the cue.
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/release/bench/hugesubtitles_bench

#include "bench/processes.h"
#include "bench/rununtil.h"
#include "sites/sites.h"
#include "subtitles/subtitlefiles.h"
#include "ui/browser/browserengine.h"
#include "ui/browser/browserview.h"
#include "ui/player/pl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using kadrix::sites::Site;

const char* const barePage = R"(<!doctype html>
<html><head><title>A host</title></head><body>
<video id="film" src="CLIP" autoplay muted loop controls></video>
</body></html>)";

// The first active cue's first 20 characters in the track that shows, or "".
const QString activeCue = QStringLiteral(R"((function (v) {
  const t = v && Array.from(v.textTracks).find((t) => t.mode === 'showing');
  const c = t && t.activeCues && t.activeCues.length ? t.activeCues[0] : null;
  return c ? c.text.slice(0, 20) : '';
})(document.getElementById('film')))");

// Half a million cues in 10 MiB: two to each tenth of a second, a second
// long, a letter each, as a broken or hostile tool writes them.
QByteArray hugeMpl2(int& cues)
{
    QByteArray out;
    cues = 0;
    for (int i = 0;; ++i) {
        const QByteArray line = QByteArrayLiteral("[") + QByteArray::number(i / 2) + "][" +
                                QByteArray::number(i / 2 + 10) + "]" + char('a' + i % 26) + "\n";
        if (out.size() + line.size() > kadrix::kMaxSubtitleBytes)
            break;
        out += line;
        ++cues;
    }
    return out;
}

// Counted in frames, a frame long each, without a rate line: cue "f250"
// starts at 10 s at the film's 25 frames a second, at 10.43 s at 23.976.
QByteArray hugeMicroDvd()
{
    QByteArray out;
    for (int i = 0;; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray line = "{" + n + "}{" + QByteArray::number(i + 1) + "}f" + n + "\n";
        if (out.size() + line.size() > kadrix::kMaxSubtitleBytes)
            break;
        out += line;
    }
    return out;
}

QByteArray hugeCue()
{
    return QByteArrayLiteral("1\r\n00:00:01,000 --> 00:10:00,000\r\n") + QByteArray(9 << 20, 'a') +
           QByteArrayLiteral("\r\n");
}

using kadrix::bench::evalJs;
using kadrix::bench::ownKb;
using kadrix::bench::treeOwnKb;

// How long the page may take to answer a script.
constexpr int kAnswerMs = 60000;

// The longest gap between the ticks of a 2 ms timer on the player window's
// thread, less the 2 ms: how long that thread was kept from its events.
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            m_longest = std::max(m_longest, now - m_last - 2.0);
            m_last = now;
        });
        m_clock.start();
        m_timer.start(2);
    }
    double longestMs() const { return std::max(0.0, m_longest); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

struct Case {
    const char* name;
    QString file;
    QByteArray bytes;
    // Where the film waits, and how the cue there starts.
    double at;
    QString cueStart;
    QString clip = QStringLiteral("plansza.mp4");
    // How long the film plays before it waits.
    double playFirst = 0;
};

int run()
{
    const QDir source(QStringLiteral(KADRIX_SOURCE_DIR));
    kadrix::sites::StandInSites sites(source.filePath(QStringLiteral("demo/sites")).toStdString());
    if (const auto started = sites.start(); !started) {
        std::fprintf(stderr, "hugesubtitles_bench: %s\n", qPrintable(started.error()));
        return 1;
    }
    for (const char* clip : {"plansza.mp4", "zegar.webm"}) {
        std::string body = barePage;
        body.replace(body.find("CLIP"), 4, sites.base(Site::Stream) + "/clips/" + clip);
        sites.setPage(Site::News, std::string("/") + clip + ".html", body);
    }

    QTemporaryDir work;
    if (!work.isValid() || !QDir(work.path()).mkdir(QStringLiteral("napisy")))
        return 1;
    int mpl2Cues = 0;
    const std::vector<Case> cases{
        {"MPL2, 10 MiB", QStringLiteral("h1m1p1.txt"), hugeMpl2(mpl2Cues), 1.05, QString()},
        {"SubRip, one cue of 9 MiB", QStringLiteral("h2s2r2.srt"), hugeCue(), 1.5, QStringLiteral("aaaa")},
        {"MicroDVD, 10 MiB, at the film's 25 fps", QStringLiteral("h3m3d3.txt"), hugeMicroDvd(), 10.02,
         QStringLiteral("f250"), QStringLiteral("zegar.webm"), 4},
    };
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(work.path());
    std::printf("MPL2 file: %d cues\n", mpl2Cues);

    for (const Case& c : cases) {
        const QString path = work.filePath(QStringLiteral("napisy/") + c.file);
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(c.bytes) != c.bytes.size())
                return 1;
        }
        // The peer: the same file read and parsed, nothing else.
        // Each measure starts from a heap given back to the system: else
        // what the case before left free is taken again, unseen.
        malloc_trim(0);
        const long parseBefore = ownKb(::getpid());
        QElapsedTimer parseClock;
        parseClock.start();
        const auto parsed = kadrix::readSubtitleFile(path);
        const double parseMs = double(parseClock.nsecsElapsed()) / 1e6;
        // As the player does after a read: the cues stay, what the parse
        // freed goes back.
        malloc_trim(0);
        const long parseKb = ownKb(::getpid()) - parseBefore;
        if (!parsed) {
            std::fprintf(stderr, "hugesubtitles_bench: %s not read\n", c.name);
            return 1;
        }
        const std::size_t cues = parsed->cues.size();

        const QString page = QString::fromStdString(sites.base(Site::News)) + QLatin1Char('/') + c.clip +
                             QStringLiteral(".html");
        auto player = std::make_unique<kadrix::TForm2>();
        const QString id = c.file.section(u'.', 0, 0);
        // An empty page first: the engine's processes are up before the
        // memory is taken.
        player->setFilm(QStringLiteral("x0x0x0"), QStringLiteral("x0x0x0"));
        player->show();
        (void)QTest::qWaitForWindowExposed(player.get());
        player->www()->Navigate(page);
        kadrix::bench::runUntil(
            player->www(), SIGNAL(loadFinished(bool)), [] { return false; }, 3000);
        // What the last case freed goes back to the system first, or it
        // counts against this one.
        malloc_trim(0);
        const long before = treeOwnKb();
        const long ownBefore = ownKb(::getpid());

        player->setFilm(id, id);
        StallWatch stalls;
        QElapsedTimer shownClock;
        shownClock.start();
        player->www()->Navigate(page);
        const QString pauseAt =
            QStringLiteral(
                "(function (v) { if (!v || v.readyState < 1) return false; "
                "if (!window.benchWaits && v.currentTime < %2) return false; window.benchWaits = true; "
                "v.pause(); if (Math.abs(v.currentTime - %1) > 0.01) "
                "v.currentTime = %1; return !v.seeking; })"
                "(document.getElementById('film'))")
                .arg(c.at)
                .arg(c.playFirst);
        bool shown = false;
        while (!shown && shownClock.elapsed() < 120000) {
            const auto paused = evalJs(player->www()->page(), pauseAt, kAnswerMs);
            const auto cue = evalJs(player->www()->page(), activeCue, kAnswerMs);
            shown = paused && paused->toBool() && cue && !cue->toString().isEmpty() &&
                    cue->toString().startsWith(c.cueStart);
            QTest::qWait(5);
        }
        const double shownMs = double(shownClock.nsecsElapsed()) / 1e6;
        const double stallMs = stalls.longestMs();
        QTest::qWait(500);
        const long after = treeOwnKb();
        const long ownAfter = ownKb(::getpid());

        // A seek out of the cue and back into it, and the page's next answer.
        QElapsedTimer seekClock;
        seekClock.start();
        (void)evalJs(player->www()->page(),
                     QStringLiteral("document.getElementById('film').currentTime = 0.2; 0"), kAnswerMs);
        (void)evalJs(player->www()->page(),
                     QStringLiteral("document.getElementById('film').currentTime = %1; 0").arg(c.at),
                     kAnswerMs);
        bool back = false;
        while (!back && seekClock.elapsed() < 120000) {
            const auto cue = evalJs(player->www()->page(), activeCue, kAnswerMs);
            back = cue && !cue->toString().isEmpty() && cue->toString().startsWith(c.cueStart);
        }
        const double seekMs = double(seekClock.nsecsElapsed()) / 1e6;

        std::printf("%s (%.1f MiB, %zu cues)\n", c.name, double(c.bytes.size()) / (1 << 20), cues);
        std::printf("  parse alone           %8.1f ms\n", parseMs);
        std::printf("  parse alone memory    %8.1f MiB (%.1f x the file)\n", double(parseKb) / 1024.0,
                    double(parseKb) * 1024.0 / double(c.bytes.size()));
        std::printf("  load to cue shown     %8.1f ms%s\n", shownMs, shown ? "" : "  (never shown)");
        std::printf("  longest window stall  %8.1f ms  (%.1f x the parse)\n", stallMs, stallMs / parseMs);
        std::printf("  memory added          %8.1f MiB (%.1f x the file)\n", double(after - before) / 1024.0,
                    double(after - before) * 1024.0 / double(c.bytes.size()));
        std::printf("    of which Kadrix's   %8.1f MiB\n", double(ownAfter - ownBefore) / 1024.0);
        std::printf("  seek to cue shown     %8.1f ms%s\n", seekMs, back ? "" : "  (never shown)");
        std::fflush(stdout);
    }
    QDir::setCurrent(oldCwd);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kadrix::prepareBrowserEngine();
    QApplication app(argc, argv);
    return run();
}
