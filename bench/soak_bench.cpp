// SPDX-License-Identifier: GPL-3.0-or-later
// A long evening of films: N plays in a row through Kadrix's own windows
// against the stand-in sites (select a film, play it until it runs, close
// the player), WebM, MP4, FLV and HLS in turn. Every few plays it samples
// the PSS of Kadrix and of each of the engine's processes, and at the end
// prints the series and, per process, the least-squares slope after the
// warm-up: of PSS, and of the anonymous and shared-memory part of it, which
// other programs on the machine do not move.
//   dbus-run-session -- xvfb-run -a -s '-screen 0 1280x1024x24'
//     build/release/bench/soak_bench [plays=1000] [every=25] [warm-up=100]

#include "bench/processes.h"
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
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include <csignal>
#include <malloc.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const QString marker = QStringLiteral("kadrix-soak-running");

// The title changes once the film has played half a second: it runs.
void watchRunning(QWebEnginePage* page)
{
    kadrix::bench::addWatch(page, QStringLiteral("soak-running"),
                            QStringLiteral(R"js(
document.addEventListener('timeupdate', function (event) {
  if (event.target.currentTime >= 0.5) document.title = '%1';
}, true);)js")
                                .arg(marker));
}

using kadrix::bench::runUntil;

using kadrix::bench::Memory;
using kadrix::bench::memoryOf;
using kadrix::bench::readText;

// Every process below this one: the engine's zygotes, renderers, GPU and
// utility processes.
std::vector<long> descendants()
{
    std::set<long> below = kadrix::bench::processTree();
    below.erase(::getpid());
    return {below.begin(), below.end()};
}

// What a child of the engine is, from its command line: "gpu-process",
// "utility:network.mojom.NetworkService", "renderer", "zygote".
std::string engineRole(long pid)
{
    // The engine rewrites the command lines of its zygote's children into
    // one string with spaces.
    std::string cmdline = readText("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    std::istringstream args(cmdline);
    std::string arg;
    std::string type = "other";
    std::string sub;
    while (args >> arg) {
        if (arg.rfind("--type=", 0) == 0)
            type = arg.substr(7);
        if (arg.rfind("--utility-sub-type=", 0) == 0)
            sub = arg.substr(19, arg.find('.', 19) - 19); // "audio" of audio.mojom.AudioService
    }
    return sub.empty() ? type : type + ":" + sub;
}

struct Sample {
    int plays = 0;
    std::map<std::string, Memory> kb; // per process role
    int historyCount = 0;
    int processes = 0;
    // Kadrix's own allocator: what is in use, and what it keeps free.
    long mallocUsedKb = 0;
    long mallocFreeKb = 0;
};

// Each process once, named by what it does; the two pages' renderers by the
// pages they render.
Sample sample(int plays, QWebEnginePage* player, QWebEnginePage* news, pid_t sitesPid)
{
    Sample s;
    s.plays = plays;
    s.kb["kadrix"] = memoryOf(::getpid()).value_or(Memory{});
    s.processes = 1;
    const long playerPid = player->renderProcessPid();
    const long newsPid = news->renderProcessPid();
    for (long pid : descendants()) {
        if (pid == sitesPid)
            continue;
        std::string role = engineRole(pid);
        if (pid == playerPid && pid == newsPid)
            role = "renderer:player+news";
        else if (pid == playerPid)
            role = "renderer:player";
        else if (pid == newsPid)
            role = "renderer:news";
        const auto m = memoryOf(pid);
        if (!m)
            continue;
        s.kb[role].pss += m->pss;
        s.kb[role].own += m->own;
        ++s.processes;
    }
    s.historyCount = player->history()->count();
    const struct mallinfo2 heap = mallinfo2();
    s.mallocUsedKb = static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
    s.mallocFreeKb = static_cast<long>(heap.fordblks / 1024);
    return s;
}

double mb(long kb)
{
    return static_cast<double>(kb) / 1024.0;
}

// Least-squares slope of y over x.
double slope(const std::vector<double>& x, const std::vector<double>& y)
{
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// The series of one measure, per process and in total, and its slope after
// the warm-up.
void report(const std::vector<Sample>& samples, long Memory::*field, const char* what, int warmUp)
{
    std::set<std::string> roles;
    for (const auto& s : samples)
        for (const auto& [role, m] : s.kb)
            roles.insert(role);
    const auto value = [&](const Sample& s, const std::string& role) {
        const auto it = s.kb.find(role);
        return it == s.kb.end() ? 0L : it->second.*field;
    };

    std::printf("\n%s in MB per process after each count of plays\n%6s", what, "plays");
    for (const auto& role : roles)
        std::printf("  %s", role.c_str());
    std::printf("  %7s  processes  history\n", "total");
    for (const auto& s : samples) {
        std::printf("%6d", s.plays);
        long total = 0;
        for (const auto& role : roles) {
            total += value(s, role);
            std::printf("  %*.1f", static_cast<int>(role.size()), mb(value(s, role)));
        }
        std::printf("  %7.1f  %9d  %7d\n", mb(total), s.processes, s.historyCount);
    }

    std::vector<double> x;
    std::map<std::string, std::vector<double>> y;
    std::vector<double> totals;
    for (const auto& s : samples) {
        if (s.plays < warmUp)
            continue;
        x.push_back(static_cast<double>(s.plays));
        long total = 0;
        for (const auto& role : roles) {
            y[role].push_back(mb(value(s, role)));
            total += value(s, role);
        }
        totals.push_back(mb(total));
    }
    std::printf("%s slope from play %d on, least squares, MB per play:\n", what, warmUp);
    if (x.size() < 2) {
        std::printf("  (too few samples after the warm-up)\n");
        return;
    }
    for (const auto& role : roles)
        std::printf("  %-40s %+.4f\n", role.c_str(), slope(x, y[role]));
    std::printf("  %-40s %+.4f\n", "total", slope(x, totals));
}

// The stand-in sites serve from a process of their own, forked before any
// thread exists: in Kadrix's they would add their threads' memory to its
// own. Returns the bases of the news, films, links and player sites.
std::vector<QString> startSitesProcess(pid_t& sitesPid)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    sitesPid = ::fork();
    if (sitesPid == 0) {
        ::close(out[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        using kadrix::sites::Site;
        kadrix::sites::StandInSites sites(fs::path(KADRIX_SOURCE_DIR) / "demo" / "sites");
        if (const auto started = sites.start(); !started) {
            std::fprintf(stderr, "soak_bench: %s\n", qPrintable(started.error()));
            ::_exit(1);
        }
        std::string bases;
        for (Site site : {Site::News, Site::Films, Site::Links, Site::Player})
            bases += sites.base(site) + '\n';
        if (::write(out[1], bases.data(), bases.size()) != static_cast<ssize_t>(bases.size()))
            ::_exit(1);
        ::close(out[1]);
        for (;;)
            ::pause();
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    const QStringList lines = QString::fromStdString(text).split(u'\n', Qt::SkipEmptyParts);
    return {lines.begin(), lines.end()};
}

int run(int argc, char** argv, const std::vector<QString>& bases, pid_t sitesPid)
{
    const int plays = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int every = argc > 2 ? std::max(1, std::atoi(argv[2])) : 25;
    const int warmUp = argc > 3 ? std::max(0, std::atoi(argv[3])) : 100;
    const QDir source(QStringLiteral(KADRIX_SOURCE_DIR));

    if (bases.size() != 4) {
        std::fprintf(stderr, "soak_bench: the stand-in sites did not start\n");
        return 1;
    }

    QTemporaryDir work;
    QFile::copy(source.filePath(QStringLiteral("demo/db.txt")), work.filePath(QStringLiteral("db.txt")));
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(work.path());
    kadrix::TForm1 form({bases[0], bases[1], bases[2], bases[3]});
    kadrix::TForm2 player;
    form.setPlayerWindow(&player);
    form.FormCreate();
    form.show();
    QDir::setCurrent(oldCwd);
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    auto* list = form.findChild<kadrix::TsListBox*>(QStringLiteral("sListBox1"));
    auto* play = form.findChild<QPushButton*>(QStringLiteral("sButton1"));
    auto* news = form.findChild<kadrix::TWebBrowser_V1*>(QStringLiteral("WebBrowser_V11"));
    if (!list || !play || !news)
        return 1;

    // Rows by format, from the catalogue's video ids: the WebM films (VP8
    // and VP9) take turns, so the evening sees every clip.
    QFile db(work.filePath(QStringLiteral("db.txt")));
    db.open(QIODevice::ReadOnly);
    const QStringList lines = QString::fromUtf8(db.readAll()).split(u'\n', Qt::SkipEmptyParts);
    std::vector<int> webm;
    std::map<QString, int> other;
    for (int row = 0; row < lines.size(); ++row) {
        const QString id = lines[row].trimmed().section(u'=', -1);
        if (id == QLatin1String("s4m5n6") || id == QLatin1String("s1k2l3") || id == QLatin1String("s7p8q9"))
            other[id] = row;
        else
            webm.push_back(row);
    }
    if (webm.empty() || other.size() != 3 || lines.size() != list->count()) {
        std::fprintf(stderr, "soak_bench: the demo catalogue lacks a format\n");
        return 1;
    }
    const auto rowOf = [&](int i) {
        switch (i % 4) {
        case 0:
            return webm[static_cast<std::size_t>(i / 4) % webm.size()];
        case 1:
            return other[QStringLiteral("s4m5n6")]; // MP4
        case 2:
            return other[QStringLiteral("s1k2l3")]; // FLV
        default:
            return other[QStringLiteral("s7p8q9")]; // HLS
        }
    };

    QWebEnginePage* page = player.www()->page();
    watchRunning(page);
    std::vector<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < plays; ++i) {
        list->setCurrentRow(rowOf(i));
        form.sListBox1DblClick();
        bool running = false;
        const auto connection = QObject::connect(page, &QWebEnginePage::titleChanged,
                                                 [&](const QString& title) { running |= title == marker; });
        QTest::mouseClick(play, Qt::LeftButton);
        runUntil(
            page, SIGNAL(titleChanged(QString)), [&] { return running; }, 30000);
        QObject::disconnect(connection);
        if (!running) {
            std::fprintf(stderr, "soak_bench: play %d (row %d) did not run\n", i + 1, rowOf(i));
            return 1;
        }
        player.hide();
        if (!runUntil(
                player.www(), SIGNAL(loadFinished(bool)),
                [&] {
                    return player.www()->url() == QUrl(QStringLiteral("about:blank")) && !page->isLoading();
                },
                10000))
            return 1;
        const int done = i + 1;
        if (done == 1 || done % every == 0 || done == plays) {
            samples.push_back(sample(done, page, news->page(), sitesPid));
            std::fprintf(stderr, "soak_bench: %d plays, %.1f s:", done,
                         static_cast<double>(clock.elapsed()) / 1000.0);
            for (const auto& [role, m] : samples.back().kb)
                std::fprintf(stderr, " %s %.1f/%.1f", role.c_str(), mb(m.pss), mb(m.own));
            std::fprintf(stderr, " malloc %.1f/%.1f\n", mb(samples.back().mallocUsedKb),
                         mb(samples.back().mallocFreeKb));
        }
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;

    std::printf("%d plays, %.2f s per play\n", plays, seconds / plays);
    report(samples, &Memory::pss, "PSS", warmUp);
    report(samples, &Memory::own, "anonymous and shared-memory PSS", warmUp);

    std::printf("\nKadrix's malloc in MB: in use, kept free\n");
    std::vector<double> x;
    std::vector<double> used;
    for (const auto& s : samples) {
        std::printf("%6d  %6.1f  %6.1f\n", s.plays, mb(s.mallocUsedKb), mb(s.mallocFreeKb));
        if (s.plays >= warmUp) {
            x.push_back(static_cast<double>(s.plays));
            used.push_back(mb(s.mallocUsedKb));
        }
    }
    if (x.size() >= 2)
        std::printf("malloc in use, slope from play %d on: %+.4f MB per play\n", warmUp, slope(x, used));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    pid_t sitesPid = 0;
    const std::vector<QString> bases = startSitesProcess(sitesPid);
    kadrix::prepareBrowserEngine();
    QApplication app(argc, argv);
    return run(argc, argv, bases, sitesPid);
}
