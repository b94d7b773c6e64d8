// SPDX-License-Identifier: GPL-3.0-or-later
// kadrix-sites: serves the stand-in sites on their fixed loopback ports so
// that a default build of Kadrix has something to talk to.

#include "kadrix/result.h"
#include "sites/sites.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QStringList>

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

// The presence of films/films.tsv marks a data folder. With the error code passed in, a folder
// that is missing or can't be read counts as "no" instead of throwing.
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
        // From inside the demo folder the first candidate matches, from the top of the source tree
        // the second.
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
    // Tried last, so data found by walking up wins over the folder fixed at build time.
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
    // The whole text must be a number, so "8451x" is refused, as are an empty text and one too
    // large for an int. The upper limit is 65531 because the last of the five ports is the base
    // plus 4.
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535 - 4) {
        return std::nullopt;
    }
    return value;
}

struct Options {
    // Empty when --data was not given, which makes dataFolder search for the demo's folder.
    std::optional<fs::path> data;
    int portBase = defaultPortBase;
    bool log = false;
};

// The exit status of a run that ends before serving, its reason already said.
using ExitStatus = int;

// A failure here is not always an error: --help also ends the run, with status 0, and run returns
// the status as it is.
kadrix::Result<Options, ExitStatus> readOptions(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // The program name stays in as the first element, because the parser skips that one.
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption data(QStringLiteral("data"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption portBase(QStringLiteral("port-base"), QString(), QStringLiteral("N"));
    const QCommandLineOption log(QStringLiteral("log"));
    QCommandLineParser parser;
    parser.addOptions({help, data, portBase, log});
    const auto wrong = [](const std::string& why) {
        std::cerr << "kadrix-sites: " << why << "\n";
        printUsage(std::cerr);
        return kadrix::failure(ExitStatus{2});
    };
    // parse only reports an error, where process would print and exit by itself, so the usage text
    // and the exit status stay under control here.
    if (!parser.parse(arguments)) {
        return wrong(parser.errorText().toStdString());
    }
    if (parser.isSet(help)) {
        printUsage(std::cout);
        return kadrix::failure(ExitStatus{0});
    }
    if (!parser.positionalArguments().isEmpty()) {
        return wrong("unexpected argument \"" + parser.positionalArguments().front().toStdString() + "\"");
    }

    Options options;
    options.log = parser.isSet(log);
    if (parser.isSet(data)) {
        // encodeName gives the bytes the file system uses, so names outside ASCII survive the way
        // from QString to path.
        options.data = fs::path(QFile::encodeName(parser.value(data)).toStdString());
    }
    if (parser.isSet(portBase)) {
        const std::string value = parser.value(portBase).toStdString();
        const auto base = parsePortBase(value);
        if (!base) {
            std::cerr << "kadrix-sites: --port-base takes a port from 1 to 65531, not \"" << value << "\"\n";
            return kadrix::failure(ExitStatus{2});
        }
        options.portBase = *base;
    }
    return options;
}

// The folder given, or else the demo's.
kadrix::Result<fs::path> dataFolder(const std::optional<fs::path>& given)
{
    if (!given) {
        if (const auto found = findDemoData()) {
            return *found;
        }
        return kadrix::failure(
            QStringLiteral("the demo's data folder (demo/sites) was not found; pass --data DIR"));
    }
    // A folder that was given is only checked to be a directory; unlike the search, this does not
    // ask for films.tsv.
    if (std::error_code ec; !fs::is_directory(*given, ec)) {
        return kadrix::failure(QStringLiteral("no data folder at ") + QFile::decodeName(given->c_str()));
    }
    return *given;
}

// Blocked before the serving threads exist, so that they inherit the mask
// and the signals reach only the sigwait of waitForStop.
sigset_t blockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

// SIGINT or SIGTERM, whichever comes first.
int waitForStop(const sigset_t& stopSignals)
{
    int signal = 0;
    // The signals must already be blocked. One that arrived during start-up stays pending and is
    // taken here at once.
    sigwait(&stopSignals, &signal);
    return signal;
}

kadrix::sites::PlayerScripts playerScripts()
{
    kadrix::sites::PlayerScripts scripts = kadrix::sites::findPlayerScripts();
    // Testing one path is enough, as findPlayerScripts returns both or neither. Missing scripts
    // only cause a warning, and the sites still start.
    if (scripts.mpegts.empty()) {
        std::cerr << "kadrix-sites: the player's scripts were not found (run scripts/setup): "
                     "FLV and HLS films will not play\n";
    }
    return scripts;
}

kadrix::sites::Ports portsFrom(int portBase)
{
    kadrix::sites::Ports ports;
    // The order must match the usage text: a base of 8451 puts news on 8451 and stream on 8455.
    ports.news = portBase;
    ports.films = portBase + 1;
    ports.links = portBase + 2;
    ports.player = portBase + 3;
    ports.stream = portBase + 4;
    return ports;
}

void printAddresses(std::ostream& out, const kadrix::sites::StandInSites& sites, const fs::path& data,
                    const kadrix::sites::PlayerScripts& scripts)
{
    out << "data   " << fs::absolute(data).lexically_normal().string() << '\n';
    if (!scripts.mpegts.empty()) {
        out << "scripts " << scripts.mpegts.string() << "\n        " << scripts.hls.string() << '\n';
    }
    for (Site site : {Site::News, Site::Films, Site::Links, Site::Player, Site::Stream}) {
        // Pads names to the 7 columns of "data   " above. The subtraction is unsigned, so a name
        // longer than 7 characters would wrap to a huge count and the string's constructor would
        // throw.
        out << siteName(site) << std::string(7 - std::string(siteName(site)).size(), ' ') << sites.base(site)
            << '\n';
    }
    // The program now waits for a signal, so without the flush a reader on a pipe might not see
    // the addresses until it ends.
    out << std::flush;
}

int run(int argc, char** argv)
{
    const kadrix::Result<Options, ExitStatus> options = readOptions(argc, argv);
    if (!options) {
        return options.error();
    }
    const kadrix::Result<fs::path> data = dataFolder(options->data);
    if (!data) {
        std::cerr << "kadrix-sites: " << qPrintable(data.error()) << "\n";
        return 1;
    }
    // Has to come before sites.start, or threads started there would not inherit the blocked
    // signals.
    const sigset_t stopSignals = blockStopSignals();
    const kadrix::sites::PlayerScripts scripts = playerScripts();

    kadrix::sites::StandInSites sites(*data, scripts);
    std::mutex outMutex;
    if (options->log) {
        // Set before start so that the first request is logged too. The mutex keeps lines from
        // different threads from mixing.
        sites.setRequestObserver([&outMutex](Site site, const std::string& target) {
            std::lock_guard lock(outMutex);
            std::cout << siteName(site) << ' ' << target << std::endl;
        });
    }
    // Status 1 means the data folder or the start failed; a wrong command line gives 2.
    if (const kadrix::Result<void> started = sites.start(portsFrom(options->portBase)); !started) {
        std::cerr << "kadrix-sites: " << qPrintable(started.error()) << '\n';
        return 1;
    }
    {
        // Servers are already running, so a logged request could otherwise land in the middle of
        // the address list.
        std::lock_guard lock(outMutex);
        printAddresses(std::cout, sites, *data, scripts);
    }

    const int signal = waitForStop(stopSignals);
    sites.stop();
    // Locked only after stop: held across it, the lock could block a request thread in the
    // observer while stop waits for that thread.
    std::lock_guard lock(outMutex);
    std::cout << "stopped (" << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Calls such as fs::absolute without an error code can throw. Caught here, that ends in a
    // message and status 1 instead of std::terminate.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "kadrix-sites: " << e.what() << '\n';
        return 1;
    }
}
