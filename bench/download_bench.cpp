// SPDX-License-Identifier: GPL-3.0-or-later
// DownloadText against the curl tool on one big body from a loopback server,
// and its memory high-water mark measured in a child process so that the
// server's own copy of the body does not count.

#include "web/download.h"

#include "peer.h"
#include "support/loopbackserver.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QString>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::int64_t bodyBytes = std::int64_t{64} * 1024 * 1024;

// Far bigger than any page, so above the cap a page download has.
kadrix::DownloadOptions bigBody()
{
    kadrix::DownloadOptions options;
    options.maxBodyBytes = 2 * bodyBytes;
    return options;
}

// Bodies served at /page and /dense. The page is what web pages look like:
// mostly markup, with Polish text here and there. The dense one is Polish
// prose throughout, the worst case for decoding.
std::string repeatToSize(const std::string& unit)
{
    std::string body;
    body.reserve(static_cast<size_t>(bodyBytes));
    while (body.size() + unit.size() <= static_cast<size_t>(bodyBytes))
        body += unit;
    body.append(static_cast<size_t>(bodyBytes) - body.size(), ' ');
    return body;
}

std::string pageUnit()
{
    std::string unit;
    for (int i = 0; i < 12; ++i) {
        unit += "<div class=\"hdr hdr-medium hitTitle\"><a href=\"/film/Przyk%C5%82ad-" +
                std::to_string(2000 + i) + "-" + std::to_string(i * 7919) +
                "\" class=\"link\" title=\"Pokaż film\">Przykład " + std::to_string(i) +
                "</a></div>\n<script>var item_" + std::to_string(i) + " = {id: " + std::to_string(i * 31) +
                ", rating: 7.5, votes: 1024};</script>\n";
    }
    unit += "<p>Opis: młody reżyser wraca do rodzinnego miasta, gdzie nic nie jest takie, jak było.</p>\n";
    return unit;
}

kadrix::test::LoopbackServer& server()
{
    static auto s = [] {
        auto page = std::make_shared<std::string>(kadrix::test::httpResponse(200, repeatToSize(pageUnit())));
        auto dense = std::make_shared<std::string>(kadrix::test::httpResponse(
            200, repeatToSize("Zażółć gęślą jaźń, a reszta wiersza to zwykłe litery. ")));
        return std::make_unique<kadrix::test::LoopbackServer>(
            [page, dense](const kadrix::test::SeenRequest& r, kadrix::test::Connection& c) {
                c.send(r.target == "/dense" ? *dense : *page);
            });
    }();
    return *s;
}

std::string bodyUrl(const benchmark::State& state)
{
    return server().base() + (state.range(0) == 0 ? "/page" : "/dense");
}

void DownloadVsCurl(benchmark::State& state)
{
    const QString url = QString::fromStdString(bodyUrl(state));
    // One untimed call first: libcurl's one-time set-up is not what is
    // measured. The curl tool pays its start-up in every run, which favours
    // neither side unduly at this body size.
    kadrix::DownloadText(QStringLiteral("X"), url, bigBody());
    double ours = 0;
    double curl = 0;
    for (auto _ : state) {
        const auto start = kadrix::bench::Clock::now();
        const QString text = kadrix::DownloadText(QStringLiteral("X"), url, bigBody());
        const double t = kadrix::bench::secondsSince(start);
        benchmark::DoNotOptimize(text.constData());
        if (text.size() < bodyBytes / 2)
            state.SkipWithError("short body");
        state.SetIterationTime(t);
        ours += t;
        curl += kadrix::bench::timeCurl({bodyUrl(state)});
    }
    const double n = static_cast<double>(state.iterations());
    const double mib = static_cast<double>(bodyBytes) / (1024.0 * 1024.0);
    state.counters["kadrix_MiB_s"] = mib * n / ours;
    state.counters["curl_MiB_s"] = mib * n / curl;
    // Throughput of DownloadText over that of the curl tool.
    state.counters["throughput_ratio"] = curl / ours;
    state.SetBytesProcessed(static_cast<std::int64_t>(n) * bodyBytes);
}
BENCHMARK(DownloadVsCurl)
    ->ArgName("dense")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(16);

// Peak resident memory of one DownloadText of the body over the body's size,
// measured by a child process started from this same program.
void DownloadPeakMemory(benchmark::State& state)
{
    double ratio = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QStringLiteral("/proc/self/exe"),
                    {QStringLiteral("--peak-child"), QString::fromStdString(bodyUrl(state))});
        if (!child.waitForFinished(120'000) || child.exitCode() != 0) {
            state.SkipWithError("child failed");
            return;
        }
        const double grownKb = QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble();
        ratio = grownKb * 1024.0 / static_cast<double>(bodyBytes);
    }
    state.counters["peak_over_body"] = ratio;
}
BENCHMARK(DownloadPeakMemory)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

int peakChild(const char* url)
{
    const long before = kadrix::bench::statusKb("VmRSS");
    const QString text = kadrix::DownloadText(QStringLiteral("X"), QString::fromUtf8(url), bigBody());
    const long peak = kadrix::bench::statusKb("VmHWM");
    if (text.size() < bodyBytes / 2)
        return 1;
    std::printf("%ld\n", peak - before);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak-child") == 0)
        return peakChild(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
