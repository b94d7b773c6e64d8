// SPDX-License-Identifier: GPL-3.0-or-later
// DownloadText against the curl tool on one big body from a loopback server,
// against a bare libcurl GET on a page of the size Kadrix really reads, sent
// at once and in pieces, and its memory high-water mark measured in a child
// process so that the server's own copy of the body does not count. For the
// page, each side's CPU time is counted beside its wall time: what Kadrix
// does with each piece (its loop's turn, decoding as the bytes come) shows
// there, apart from the wait for the server.

#include "web/download.h"

#include "peer.h"
#include "support/loopbackserver.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sys/resource.h>
#include <time.h>

#include <QProcess>
#include <QString>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr std::int64_t bodyBytes = std::int64_t{64} * 1024 * 1024;
// A film site's search page with its scripts inlined: the size of the pages
// Kadrix downloads while the user waits.
constexpr std::int64_t pageBytes = std::int64_t{240} * 1024;
// The pieces a server that sends in pieces writes the page in.
constexpr size_t piecesBytes = 4096;

// Far bigger than any page, so above the cap a page download has.
kadrix::DownloadOptions bigBody()
{
    kadrix::DownloadOptions options;
    options.maxBodyBytes = 2 * bodyBytes;
    return options;
}

// Bodies served at /page, /dense and /small. The page is what web pages look like:
// mostly markup, with Polish text here and there. The dense one is Polish
// prose throughout, the worst case for decoding.
std::string repeatToSize(const std::string& unit, std::int64_t bytes = bodyBytes)
{
    const auto size = static_cast<size_t>(bytes);
    std::string body;
    body.reserve(size);
    while (body.size() + unit.size() <= size)
        body += unit;
    body.append(size - body.size(), ' ');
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
        auto small = std::make_shared<std::string>(
            kadrix::test::httpResponse(200, repeatToSize(pageUnit(), pageBytes)));
        return std::make_unique<kadrix::test::LoopbackServer>(
            [page, dense, small](const kadrix::test::SeenRequest& r, kadrix::test::Connection& c) {
                if (r.target == "/pieces") {
                    // As a server writing the page as it makes it: a write
                    // for each piece, so the reader wakes for each.
                    const std::string_view all(*small);
                    for (size_t at = 0; at < all.size(); at += piecesBytes)
                        if (!c.send(all.substr(at, piecesBytes)))
                            return;
                    return;
                }
                c.send(r.target == "/dense" ? *dense : r.target == "/small" ? *small : *page);
            });
    }();
    return *s;
}

std::string bodyUrl(const benchmark::State& state)
{
    return server().base() + (state.range(0) == 0 ? "/page" : "/dense");
}

// One DownloadText of a body of this many bytes, timed as the iteration's
// time. The text is gone when it returns, before the peer runs, as the
// peer's bytes are before the next download: neither finds the other's
// memory in its way.
double timeDownload(benchmark::State& state, const QString& url, const kadrix::DownloadOptions& options,
                    std::int64_t bytes)
{
    const auto start = kadrix::bench::Clock::now();
    const QString text = kadrix::DownloadText(QStringLiteral("X"), url, options);
    const double t = kadrix::bench::secondsSince(start);
    benchmark::DoNotOptimize(text.constData());
    if (text.size() < bytes / 2)
        state.SkipWithError("short body");
    state.SetIterationTime(t);
    return t;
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
        ours += timeDownload(state, url, bigBody(), bodyBytes);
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

size_t keepBytes(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// This thread's CPU time in seconds: the work of each side on its own,
// which the waits for the server's pieces and a busy machine's other
// programs do not blur.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The peer for a page: a libcurl easy GET into a byte string, one new handle
// a download as DownloadText has, with no decoding and no waiting loop.
double timeBareCurl(const std::string& url)
{
    const auto start = kadrix::bench::Clock::now();
    std::string bytes;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "X");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keepBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
    const CURLcode rc = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    const double t = kadrix::bench::secondsSince(start);
    benchmark::DoNotOptimize(bytes.data());
    if (rc != CURLE_OK || static_cast<std::int64_t>(bytes.size()) != pageBytes)
        throw std::runtime_error("bare libcurl GET failed");
    return t;
}

// One page, DownloadText and the bare GET taking turns, each timed on its
// own; the iteration time is DownloadText's.
void PageVsBareCurl(benchmark::State& state)
{
    const std::string url = server().base() + (state.range(0) == 0 ? "/small" : "/pieces");
    const QString address = QString::fromStdString(url);
    // libcurl's one-time set-up, and the first connection's, for both.
    kadrix::DownloadText(QStringLiteral("X"), address);
    timeBareCurl(url);
    double ours = 0;
    double bare = 0;
    // Page faults of this thread: fresh memory the kernel hands over a page
    // at a time, which a noisy machine does not blur as it does the times.
    long oursFaults = 0;
    long bareFaults = 0;
    double oursCpu = 0;
    double bareCpu = 0;
    for (auto _ : state) {
        long before = minorFaults();
        double cpu = threadCpuSeconds();
        ours += timeDownload(state, address, {}, pageBytes);
        oursCpu += threadCpuSeconds() - cpu;
        oursFaults += minorFaults() - before;
        before = minorFaults();
        cpu = threadCpuSeconds();
        bare += timeBareCurl(url);
        bareCpu += threadCpuSeconds() - cpu;
        bareFaults += minorFaults() - before;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["kadrix_ms"] = 1000.0 * ours / n;
    state.counters["bare_curl_ms"] = 1000.0 * bare / n;
    // Time of DownloadText over that of the bare GET: 1 is as fast.
    state.counters["time_ratio"] = ours / bare;
    state.counters["kadrix_cpu_ms"] = 1000.0 * oursCpu / n;
    state.counters["bare_curl_cpu_ms"] = 1000.0 * bareCpu / n;
    state.counters["cpu_ratio"] = oursCpu / bareCpu;
    state.counters["kadrix_faults"] = static_cast<double>(oursFaults) / n;
    state.counters["bare_curl_faults"] = static_cast<double>(bareFaults) / n;
    state.SetBytesProcessed(static_cast<std::int64_t>(n) * pageBytes);
}
BENCHMARK(PageVsBareCurl)
    ->ArgName("pieces")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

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
