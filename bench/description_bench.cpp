// SPDX-License-Identifier: GPL-3.0-or-later
// LookUpDescription against the loopback stand-in film site, next to the
// curl tool fetching the same two pages in the same run.

#include "web/description.h"

#include "peer.h"

#include "sites/sites.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

using kadrix::sites::Site;

// A search page and a film page of the size real ones have: a few hundred
// kilobytes of markup and script around what Kadrix reads.
std::string searchPage()
{
    std::string page = "<!doctype html><html><head><title>Szukaj</title>";
    for (int i = 0; i < 400; ++i)
        page += "<script>window.config_" + std::to_string(i) + " = {\"a\": 1, \"b\": \"zażółć\"};</script>\n";
    page += "</head><body><ul>";
    for (int i = 0; i < 50; ++i) {
        page += "<li><a href=\"/film/Rejs-1970-" + std::to_string(112 + i) +
                "\" class=\"hdr hdr-medium hitTitle\">Rejs " + std::to_string(i) + "</a><p>Opis trafienia " +
                std::string(300, 'x') + "</p></li>\n";
    }
    return page + "</ul></body></html>";
}

std::string filmPage()
{
    std::string page = "<!doctype html><html><head><meta name=description content=\"";
    for (int i = 0; i < 20; ++i)
        page += "Statek wycieczkowy płynie Wisłą, a na pokładzie dzieje się wszystko.<br>";
    page += "\"><meta name=keywords content=\"rejs\">";
    for (int i = 0; i < 1500; ++i)
        page += "<div class=\"cast\"><a href=\"/osoba/" + std::to_string(i) + "\">Aktor " +
                std::to_string(i) + "</a></div>\n";
    return page + "</head><body></body></html>";
}

void LookUpDescriptionVsCurl(benchmark::State& state)
{
    kadrix::sites::StandInSites sites(std::filesystem::path("/nonexistent/kadrix-bench-data"));
    if (const auto started = sites.start(); !started) {
        state.SkipWithError(qPrintable(started.error()));
        return;
    }
    sites.setPage(Site::Films, "/search/film?q=Rejs", searchPage());
    sites.setPage(Site::Films, "/film/Rejs-1970-112", filmPage());
    const std::string base = sites.base(Site::Films);
    const QString qbase = QString::fromStdString(base);
    const std::vector<std::string> urls{base + "/search/film?q=Rejs", base + "/film/Rejs-1970-112"};

    if (!kadrix::LookUpDescription(qbase, QStringLiteral("Rejs (1970)")).found) {
        state.SkipWithError("no description");
        return;
    }
    double ours = 0;
    double curl = 0;
    for (auto _ : state) {
        const auto start = kadrix::bench::Clock::now();
        const auto result = kadrix::LookUpDescription(qbase, QStringLiteral("Rejs (1970)"));
        const double t = kadrix::bench::secondsSince(start);
        benchmark::DoNotOptimize(result.description.constData());
        state.SetIterationTime(t);
        ours += t;
        curl += kadrix::bench::timeCurl(urls);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["kadrix_ms"] = 1000 * ours / n;
    state.counters["curl_ms"] = 1000 * curl / n;
    // Time of the lookup over that of curl fetching the two pages.
    state.counters["time_ratio"] = ours / curl;
}
BENCHMARK(LookUpDescriptionVsCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

BENCHMARK_MAIN();
