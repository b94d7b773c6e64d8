// SPDX-License-Identifier: GPL-3.0-or-later
// kadrix-sites: serves the stand-in sites on their fixed loopback ports so
// that a default build of Kadrix has something to talk to.

#include "sites/sites.h"

#include <charconv>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <pthread.h>

namespace {

namespace fs = std::filesystem;
using kadrix::sites::findUpwards;
using kadrix::sites::Site;
using kadrix::sites::siteName;

constexpr int defaultPortBase = 8451;

void printUsage(std::ostream& out)
{
    out << "Usage: kadrix-sites [--data DIR] [--port-base N] [--log]\n"
           "  --data DIR     the sites' data folder (default: the demo's, demo/sites)\n"
           "  --port-base N  news on N, films N+1, links N+2, player N+3, stream N+4 (default 8451)\n"
           "  --log          print each request's target as it arrives\n";
}

bool looksLikeData(const fs::path& dir)
{
    std::error_code ec;
    return fs::is_regular_file(dir / "films" / "films.tsv", ec);
}

// Started from the demo folder, from anywhere in the source tree or from a
// build folder inside it, the demo's data is found by walking up.
std::optional<fs::path> findDemoData()
{
    const auto data = findUpwards([](const fs::path& dir) -> std::optional<fs::path> {
        for (fs::path candidate : {dir / "sites", dir / "demo" / "sites"}) {
            if (looksLikeData(candidate)) {
                return candidate;
            }
        }
        return std::nullopt;
    });
    if (data) {
        return data;
    }
#ifdef KADRIX_DEMO_SITES_DIR
    if (looksLikeData(KADRIX_DEMO_SITES_DIR)) {
        return fs::path(KADRIX_DEMO_SITES_DIR);
    }
#endif
    return std::nullopt;
}

std::optional<int> parsePortBase(const std::string& text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535 - 4) {
        return std::nullopt;
    }
    return value;
}

int run(int argc, char** argv)
{
    std::optional<fs::path> data;
    int portBase = defaultPortBase;
    bool log = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printUsage(std::cout);
            return 0;
        }
        if (arg == "--log") {
            log = true;
        } else if ((arg == "--data" || arg == "--port-base") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--data") {
                data = fs::path(value);
            } else if (const auto base = parsePortBase(value)) {
                portBase = *base;
            } else {
                std::cerr << "kadrix-sites: --port-base takes a port from 1 to 65531, not \"" << value
                          << "\"\n";
                return 2;
            }
        } else {
            std::cerr << "kadrix-sites: unknown or incomplete option \"" << arg << "\"\n";
            printUsage(std::cerr);
            return 2;
        }
    }

    if (!data) {
        data = findDemoData();
        if (!data) {
            std::cerr << "kadrix-sites: the demo's data folder (demo/sites) was not found; pass --data DIR\n";
            return 1;
        }
    } else if (std::error_code ec; !fs::is_directory(*data, ec)) {
        std::cerr << "kadrix-sites: no data folder at " << data->string() << "\n";
        return 1;
    }

    // Blocked before the serving threads exist, so that they inherit the mask
    // and the signals reach only the sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const kadrix::sites::PlayerScripts scripts = kadrix::sites::findPlayerScripts();
    if (scripts.mpegts.empty()) {
        std::cerr << "kadrix-sites: the player's scripts were not found (run scripts/setup): "
                     "FLV and HLS films will not play\n";
    }
    kadrix::sites::StandInSites sites(*data, scripts);
    std::mutex outMutex;
    if (log) {
        sites.setRequestObserver([&outMutex](Site site, const std::string& target) {
            std::lock_guard lock(outMutex);
            std::cout << siteName(site) << ' ' << target << std::endl;
        });
    }
    kadrix::sites::Ports ports;
    ports.news = portBase;
    ports.films = portBase + 1;
    ports.links = portBase + 2;
    ports.player = portBase + 3;
    ports.stream = portBase + 4;
    if (const kadrix::Result<void, std::string> started = sites.start(ports); !started) {
        std::cerr << "kadrix-sites: " << started.error() << '\n';
        return 1;
    }

    {
        std::lock_guard lock(outMutex);
        std::cout << "data   " << fs::absolute(*data).lexically_normal().string() << '\n';
        if (!scripts.mpegts.empty()) {
            std::cout << "scripts " << scripts.mpegts.string() << "\n        " << scripts.hls.string()
                      << '\n';
        }
        for (Site site : {Site::News, Site::Films, Site::Links, Site::Player, Site::Stream}) {
            std::cout << siteName(site) << std::string(7 - std::string(siteName(site)).size(), ' ')
                      << sites.base(site) << '\n';
        }
        std::cout << std::flush;
    }

    int signal = 0;
    sigwait(&stopSignals, &signal);
    sites.stop();
    std::lock_guard lock(outMutex);
    std::cout << "stopped (" << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "kadrix-sites: " << e.what() << '\n';
        return 1;
    }
}
