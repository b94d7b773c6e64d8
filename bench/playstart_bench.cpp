// SPDX-License-Identifier: GPL-3.0-or-later
// From the play click to the film's first frame on screen: Kadrix's play
// action (its link-service request, the player window, the player page)
// against a bare browser view loading the same player address directly.
// Both run in one process against the stand-in sites, turn about.
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/release/bench/playstart_bench [runs] [video id]

#include "bench/rununtil.h"
#include "sites/sites.h"
#include "ui/browser/browserengine.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/player/pl.h"
#include "ui/skin/controls.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using kadrix::sites::Site;

// The page's script can tell this program of the frame only through the document title, so this
// text must be one no page under test uses as its own title.
const QString marker = QStringLiteral("kadrix-bench-first-frame");

// Added to both pages alike: the title changes when the first frame after
// the video starts playing has been handed to the compositor.
void watchFirstFrame(QWebEnginePage* page)
{
    // Media events do not bubble, so the listener is put on the document in the capture phase. The
    // script reaches only documents created after this call, so it must be added before the load
    // to be timed.
    kadrix::bench::addWatch(page, QStringLiteral("first-frame"),
                            QStringLiteral(R"js(
document.addEventListener('playing', function (event) {
  var mark = function () { document.title = '%1'; };
  if (event.target.requestVideoFrameCallback) event.target.requestVideoFrameCallback(mark);
  else mark();
}, true);)js")
                                .arg(marker));
}

using kadrix::bench::runUntil;

// Milliseconds from start() to the marker, or nothing after 30 s.
template <typename Start> std::optional<double> timeToFirstFrame(QWebEnginePage* page, Start start)
{
    QElapsedTimer clock;
    double ms = -1;
    // Connected before start() so that no title change is missed. The time is taken here in the
    // slot, not after runUntil returns, which keeps the wake-up of the waiting loop out of the
    // figure; ms < 0 keeps the first marker only.
    const auto connection = QObject::connect(page, &QWebEnginePage::titleChanged, [&](const QString& title) {
        if (title == marker && ms < 0)
            ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    });
    clock.start();
    start();
    const bool ok = runUntil(
        page, SIGNAL(titleChanged(QString)), [&] { return ms >= 0; }, 30000);
    // The lambda holds references to this call's clock and ms, so it must be gone before they are.
    QObject::disconnect(connection);
    if (!ok)
        return std::nullopt;
    return ms;
}

// Only waits, for up to 10 s: the caller must already have set the view on its way to about:blank.
// Each turn then starts with the last film's document gone.
bool blank(QWebEngineView* view)
{
    return runUntil(
        view, SIGNAL(loadFinished(bool)),
        [view] { return view->url() == QUrl(QStringLiteral("about:blank")) && !view->page()->isLoading(); },
        10000);
}

// Takes a copy because sorting reorders it. The values must not be empty. The default 15 runs
// leave 14 values, so the result is the mean of values[6] and values[7].
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int run(int argc, char** argv)
{
    // Text that is not a number gives 0 from atoi and so becomes one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString videoId = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("s1k2l3");
    const QDir source(QStringLiteral(KADRIX_SOURCE_DIR));

    kadrix::sites::StandInSites sites(source.filePath(QStringLiteral("demo/sites")).toStdString());
    if (const auto started = sites.start(); !started) {
        std::fprintf(stderr, "playstart_bench: %s\n", qPrintable(started.error()));
        return 1;
    }
    const auto base = [&sites](Site site) { return QString::fromStdString(sites.base(site)); };

    QTemporaryDir work;
    QFile::copy(source.filePath(QStringLiteral("demo/db.txt")), work.filePath(QStringLiteral("db.txt")));
    const QString oldCwd = QDir::currentPath();
    // The window is built, filled and shown with the temporary folder, which holds the copied
    // catalogue, as the working folder; the old one comes back right after.
    QDir::setCurrent(work.path());
    kadrix::TForm1 form({base(Site::News), base(Site::Films), base(Site::Links), base(Site::Player)});
    kadrix::TForm2 player;
    form.setPlayerWindow(&player);
    form.FormCreate();
    form.show();
    QDir::setCurrent(oldCwd);
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    auto* list = form.findChild<kadrix::TsListBox*>(QStringLiteral("sListBox1"));
    auto* play = form.findChild<QPushButton*>(QStringLiteral("sButton1"));
    int row = -1;
    for (const auto& line : QString::fromUtf8([&] {
                                QFile db(work.filePath(QStringLiteral("db.txt")));
                                db.open(QIODevice::ReadOnly);
                                return db.readAll();
                            }())
                                .split(u'\n', Qt::SkipEmptyParts)) {
        // Counts non-empty lines from 0 and serves as the list's row, so the list must hold the
        // films in the file's order.
        ++row;
        if (line.trimmed().endsWith(u'=' + videoId))
            break;
    }
    if (!list || !play || row < 0 || row >= list->count()) {
        std::fprintf(stderr, "playstart_bench: no film with video id %s\n", qPrintable(videoId));
        return 1;
    }
    list->setCurrentRow(row);
    form.sListBox1DblClick();
    watchFirstFrame(player.www()->page());

    // Declared before the view so that it is destroyed after it: the page is the view's child and
    // must not outlive its profile.
    QWebEngineProfile peerProfile; // off the record, like Kadrix's
    QWebEngineView peer;
    peer.setPage(new QWebEnginePage(&peerProfile, &peer));
    // Nobody clicks in the bare view, so the film must be allowed to start from the load alone.
    peer.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // The same size and place as the player, so both views have the same area to draw.
    peer.resize(player.size());
    peer.move(player.pos());
    watchFirstFrame(peer.page());

    std::vector<double> kadrixMs;
    std::vector<double> peerMs;
    // The bare view loads exactly what Kadrix's play action built.
    QUrl address;
    for (int i = 0; i < runs; ++i) {
        const auto k =
            timeToFirstFrame(player.www()->page(), [&] { QTest::mouseClick(play, Qt::LeftButton); });
        if (!k) {
            std::fprintf(stderr, "playstart_bench: Kadrix's player showed no frame\n");
            return 1;
        }
        // Read while the film is still loaded, since the view goes to about:blank once the player
        // is hidden.
        address = player.www()->url();
        player.hide();
        if (!blank(player.www()))
            return 1;

        // Shown before its clock starts, so the bare time holds no window opening, while Kadrix's
        // holds everything the click sets off.
        peer.show();
        const auto p = timeToFirstFrame(peer.page(), [&] { peer.load(address); });
        if (!p) {
            std::fprintf(stderr, "playstart_bench: the bare view showed no frame\n");
            return 1;
        }
        peer.load(QUrl(QStringLiteral("about:blank")));
        if (!blank(&peer))
            return 1;
        peer.hide();
        // The first turn of each warms the engine's caches; it is not counted.
        if (i > 0 || runs == 1) {
            // Both times of a turn are kept or dropped together, so the two series stay equally
            // long. A single run keeps its only pair, cold caches and all.
            kadrixMs.push_back(*k);
            peerMs.push_back(*p);
        }
        // The condition never holds and the view lives on, so this is a plain 200 ms pause in
        // which the engine's tasks still run.
        runUntil(
            &peer, SIGNAL(destroyed()), [] { return false; }, 200);
    }

    const double k = median(kadrixMs);
    const double p = median(peerMs);
    std::printf("address  %s\n", qPrintable(address.toString()));
    std::printf("runs     %zu (after one warm-up)\n", kadrixMs.size());
    std::printf("kadrix   median %.1f ms  (min %.1f, max %.1f)\n", k,
                *std::min_element(kadrixMs.begin(), kadrixMs.end()),
                *std::max_element(kadrixMs.begin(), kadrixMs.end()));
    std::printf("bare     median %.1f ms  (min %.1f, max %.1f)\n", p,
                *std::min_element(peerMs.begin(), peerMs.end()),
                *std::max_element(peerMs.begin(), peerMs.end()));
    // Above 1 Kadrix is the slower: 300 ms against 200 ms prints 1.50.
    std::printf("ratio    %.2f (kadrix / bare view)\n", k / p);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kadrix::prepareBrowserEngine();
    QApplication app(argc, argv);
    // The windows, the profile and the sites are locals of run(), so they are destroyed while the
    // application object still exists.
    return run(argc, argv);
}
