// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kadrix/result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// The stand-in web sites Kadrix talks to, served on loopback from a data
// folder: the news site, the film database, the video link service, the
// stream server and the player page site. Tests start them in-process on
// ephemeral ports; kadrix-sites serves them on fixed ports for the demo.
//
// The data folder (the demo's is demo/sites/), every file optional:
//   news/novem.html    the news page, served as it is
//   films/films.tsv    slug <TAB> title <TAB> year <TAB> description (HTML,
//                      <br> for line breaks); slugs of a-z0-9-_, at most 28
//   links/videos.tsv   video id <TAB> clip file name in streams/, and a third
//                      field "ramka" for a film whose player page holds the
//                      player in a frame of another origin
//   streams/NAME.EXT   the clips: .webm, .mp4, .flv, .mp3, or an .m3u8
//                      playlist with its .ts segments beside it
// UTF-8 text; blank lines and lines starting with "#" are skipped.
namespace kadrix::sites {

enum class Site { News, Films, Links, Player, Stream };

// "news", "films", "links", "player", "stream": how logs and errors name a site.
const char* siteName(Site site);

// Every reply of every site carries this header, the site's name its value,
// so that the demo's launcher knows our sites from another program's.
inline constexpr const char* identityHeader = "X-Kadrix-Sites";

struct Ports {
    // 0 picks a free ephemeral port.
    int news = 0;
    int films = 0;
    int links = 0;
    int player = 0;
    int stream = 0;
};

// Walks up from the working directory, then from the running program's own
// folder, and gives the first answer probe has for a folder on the way: so a
// checkout, a build folder inside it and an installed prefix all find their
// files.
template <typename Probe> auto findUpwards(Probe probe) -> decltype(probe(std::filesystem::path()))
{
    std::error_code ec;
    std::vector<std::filesystem::path> starts{std::filesystem::current_path(ec)};
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        starts.push_back(exe.parent_path());
    }
    for (const std::filesystem::path& start : starts) {
        for (std::filesystem::path dir = start; !dir.empty(); dir = dir.parent_path()) {
            if (auto found = probe(dir)) {
                return found;
            }
            if (dir == dir.parent_path()) {
                break;
            }
        }
    }
    return std::nullopt;
}

// The player page's two scripts from npm, for FLV and for HLS. A path is
// empty when the file was not found; the page then plays only what the
// engine plays by itself.
struct PlayerScripts {
    std::filesystem::path mpegts;
    std::filesystem::path hls;
};

// Looks, upwards from the working directory and from the running program,
// for a checkout's node_modules (filled by scripts/setup) or an installed
// share/kadrix/player.
PlayerScripts findPlayerScripts();

class StandInSites {
public:
    explicit StandInSites(std::filesystem::path dataDir, PlayerScripts playerScripts = findPlayerScripts());
    ~StandInSites();
    StandInSites(const StandInSites&) = delete;
    StandInSites& operator=(const StandInSites&) = delete;

    // Reads the data folder, binds every site on 127.0.0.1 and serves in
    // background threads; returns once all of them accept connections.
    // Fails, serving nothing, when a port cannot be bound or a data file is
    // unreadable or malformed (the text names the file and line). A second
    // start() restarts the sites with the data read afresh.
    [[nodiscard]] Result<void> start(const Ports& ports = {});
    void stop();

    int port(Site site) const;
    // "http://127.0.0.1:PORT"; the stream server's base uses the host name
    // "stream.localhost".
    std::string base(Site site) const;

    // Request targets (path and query, exactly as received) seen by a site,
    // oldest first.
    std::vector<std::string> requests(Site site) const;
    void clearRequests();

    // Serves body for a request whose percent-decoded path and query equal
    // target ("/search/film?q=abc"), in place of what the data folder gives.
    // Lets tests craft pages for edge cases.
    void setPage(Site site, const std::string& target, std::string body,
                 std::string contentType = "text/html; charset=utf-8");

    // Called for every request, on the serving thread, before it is answered.
    // Set it before start().
    using RequestObserver = std::function<void(Site site, const std::string& target)>;
    void setRequestObserver(RequestObserver observer);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kadrix::sites
