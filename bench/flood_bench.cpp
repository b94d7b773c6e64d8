// SPDX-License-Identifier: GPL-3.0-or-later
// Pages that flood the desktop, against an idle film in the same run: a page
// that sets its document.title, its film's playbackRate or its volume once
// a task, for a few seconds each. For each: the media controls' signals a
// second that reach another client on the session bus, and the CPU of
// Kadrix's processes (this one and the engine's), as a share of one core.
// Last a flood of MPRIS Set calls from another client, and how long the
// page then takes to answer a script and to have the last volume asked.
//   dbus-run-session -- xvfb-run -a -s '-screen 0 1280x1024x24' build/release/bench/flood_bench [seconds]
//   [sets]

#include "bench/processes.h"
#include "bench/rununtil.h"
#include "sites/sites.h"
#include "ui/browser/browserengine.h"
#include "ui/browser/browserview.h"
#include "ui/player/pl.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kadrix::sites::Site;

const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.kadrix");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The film, and a flood the bench starts on cue: window.flood(seconds) runs
// step() once a task (a message to itself, not a clamped timer).
const char* const kPage = R"(<!doctype html>
<html><head><title>A host</title></head><body>
<video id="film" src="CLIP" autoplay loop controls></video>
<script>
const v = document.getElementById('film');
let n = 0;
const steps = {
  idle: null,
  title: () => { document.title = 'Tytuł ' + n; },
  rate: () => { v.playbackRate = n % 2 ? 1.5 : 1; },
  volume: () => { v.volume = n % 2 ? 0.5 : 0.6; },
};
window.flood = (kind, seconds) => {
  const step = steps[kind];
  if (!step) return;
  const end = performance.now() + seconds * 1000;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    ++n;
    step();
    if (performance.now() < end) channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
};
</script></body></html>)";

// Kadrix's signals as another client on the bus sees them.
class SignalCounter : public QObject {
    Q_OBJECT
public:
    explicit SignalCounter(const QDBusConnection& bus) : m_bus(bus)
    {
        m_bus.connect({}, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                      QStringLiteral("PropertiesChanged"), this, SLOT(changed(QDBusMessage)));
        m_bus.connect({}, kPath, kPlayer, QStringLiteral("Seeked"), this, SLOT(seeked(QDBusMessage)));
    }
    void reset()
    {
        signals_ = 0;
        byProperty.clear();
    }
    int signals_ = 0;
    QMap<QString, int> byProperty;

public slots:
    void changed(const QDBusMessage& message)
    {
        ++signals_;
        if (message.arguments().size() > 1) {
            const QVariantMap changed = qdbus_cast<QVariantMap>(message.arguments().at(1));
            for (auto it = changed.begin(); it != changed.end(); ++it)
                ++byProperty[it.key()];
        }
    }
    void seeked(const QDBusMessage&)
    {
        ++signals_;
        ++byProperty[QStringLiteral("(Seeked)")];
    }

private:
    QDBusConnection m_bus;
};

using kadrix::bench::evalJs;
using kadrix::bench::treeCpuTicks;

// Whether the page's script comes true within ms, asked every 50 ms.
bool waitFor(QWebEnginePage* page, const QString& script, int ms = 20000)
{
    return kadrix::bench::waitFor(page, script, true, ms, 50);
}

struct Figures {
    double signalsPerSecond = 0;
    double cpuPercent = 0;
    QMap<QString, int> byProperty;
};

Figures measure(QWebEnginePage* page, SignalCounter& counter, const char* kind, int seconds)
{
    counter.reset();
    const long long before = treeCpuTicks();
    QElapsedTimer clock;
    clock.start();
    evalJs(page, QStringLiteral("window.flood('%1', %2)").arg(QLatin1String(kind)).arg(seconds), 20000);
    QTest::qWait(seconds * 1000);
    // What the flood left waiting still reaches the desktop.
    QTest::qWait(1000);
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const long long ticks = treeCpuTicks() - before;
    Figures f;
    f.signalsPerSecond = counter.signals_ / double(seconds);
    f.cpuPercent = 100.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / elapsed;
    f.byProperty = counter.byProperty;
    return f;
}

QString describe(const QMap<QString, int>& byProperty)
{
    QStringList parts;
    for (auto it = byProperty.begin(); it != byProperty.end(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return parts.join(QStringLiteral(", "));
}

int run(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int sets = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
    const QDir source(QStringLiteral(KADRIX_SOURCE_DIR));

    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "flood_bench: no session bus (run it under dbus-run-session)\n");
        return 1;
    }
    kadrix::sites::StandInSites sites(source.filePath(QStringLiteral("demo/sites")).toStdString());
    if (const auto started = sites.start(); !started) {
        std::fprintf(stderr, "flood_bench: %s\n", qPrintable(started.error()));
        return 1;
    }
    std::string body = kPage;
    body.replace(body.find("CLIP"), 4, sites.base(Site::Stream) + "/clips/plansza.mp4");
    sites.setPage(Site::News, "/flood.html", body);

    // Another client of the bus, as a desktop's media controls are.
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flood-client"));
    SignalCounter counter(client);

    // A film the page names itself, as one a link of the host's led to: its
    // title is the page's.
    kadrix::TForm2 player;
    player.move(0, 0);
    player.www()->Navigate(QString::fromStdString(sites.base(Site::News)) + QStringLiteral("/flood.html"));
    player.show();
    if (!QTest::qWaitForWindowExposed(&player) ||
        !waitFor(player.www()->page(), QStringLiteral("!document.getElementById('film').paused && "
                                                      "document.getElementById('film').currentTime > 1"))) {
        std::fprintf(stderr, "flood_bench: the film did not play\n");
        return 1;
    }
    QWebEnginePage* page = player.www()->page();

    // The page's answer to a script, as the peer of the answer after a flood.
    const auto answerMs = [&] {
        QElapsedTimer clock;
        clock.start();
        evalJs(page, QStringLiteral("1"), 60000);
        return double(clock.nsecsElapsed()) / 1e6;
    };
    // Until what a flood left behind has gone: the page answers at once.
    const auto settle = [&] {
        QElapsedTimer clock;
        clock.start();
        while (answerMs() > 20 && clock.elapsed() < 60000)
            QTest::qWait(100);
    };

    std::printf("flood of %d s a page, once a task; CPU of all of Kadrix's processes, %% of one core\n",
                seconds);
    settle();
    const double idleAnswer = answerMs();
    const Figures idle = measure(page, counter, "idle", seconds);
    std::printf("%-8s %8.1f signals/s  %6.1f%% CPU  (Kadrix's idle film)\n", "idle", idle.signalsPerSecond,
                idle.cpuPercent);
    // The same page in a bare view beside Kadrix's idle film: what the
    // flood costs the engine itself, whoever shows the page.
    QWebEngineProfile peerProfile;
    QWebEngineView peer;
    peer.setPage(new QWebEnginePage(&peerProfile, &peer));
    peer.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    peer.resize(player.size());
    peer.move(player.width() / 2, 0);
    peer.load(QUrl(QString::fromStdString(sites.base(Site::News)) + QStringLiteral("/flood.html")));
    peer.show();
    if (!QTest::qWaitForWindowExposed(&peer) ||
        !waitFor(peer.page(), QStringLiteral("!document.getElementById('film').paused"))) {
        std::fprintf(stderr, "flood_bench: the bare view's film did not play\n");
        return 1;
    }
    const Figures both = measure(page, counter, "idle", seconds);
    std::printf("%-8s %8.1f signals/s  %6.1f%% CPU  (Kadrix's idle film and the bare view's)\n", "idle",
                both.signalsPerSecond, both.cpuPercent);
    for (const char* kind : {"title", "rate", "volume"}) {
        settle();
        const Figures f = measure(page, counter, kind, seconds);
        const Figures p = measure(peer.page(), counter, kind, seconds);
        std::printf("%-8s %8.1f signals/s  %6.1f%% CPU  (%.2f× idle; the bare view's flood %.1f%%, "
                    "Kadrix's share %.2f×)  %s\n",
                    kind, f.signalsPerSecond, f.cpuPercent,
                    idle.cpuPercent > 0 ? f.cpuPercent / idle.cpuPercent : 0.0, p.cpuPercent,
                    p.cpuPercent > 0 ? f.cpuPercent / p.cpuPercent : 0.0, qPrintable(describe(f.byProperty)));
    }

    settle();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < sets; ++i) {
        QDBusMessage set = QDBusMessage::createMethodCall(
            kMpris, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        const double volume = i + 1 == sets ? 0.3 : (i % 2 ? 0.7 : 0.8);
        set << kPlayer << QStringLiteral("Volume") << QVariant::fromValue(QDBusVariant(volume));
        client.send(set);
    }
    const double sentMs = double(clock.nsecsElapsed()) / 1e6;
    const bool last = waitFor(
        page, QStringLiteral("Math.abs(document.getElementById('film').volume - 0.3) < 0.001"), 60000);
    const double lastMs = double(clock.nsecsElapsed()) / 1e6;
    const double afterAnswer = answerMs();
    // How long the page stays busy with what the flood left it.
    QElapsedTimer busy;
    busy.start();
    settle();
    std::printf("%d MPRIS Set(Volume) calls sent in %.0f ms; the last volume %s %.0f ms after the first "
                "call; then the page answers a script in %.1f ms (%.1f ms idle), and at once again "
                "%.0f ms later\n",
                sets, sentMs, last ? "holds" : "never came, gave up", lastMs, afterAnswer, idleAnswer,
                double(busy.elapsed()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kadrix::prepareBrowserEngine();
    QApplication app(argc, argv);
    return run(argc, argv);
}

#include "flood_bench.moc"
