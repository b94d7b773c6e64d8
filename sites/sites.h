#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The stand-in web sites Kadrix talks to, served on loopback from a data
// folder: the news site, the film database, the video link service, the
// stream server and the player page site. Tests start them in-process on
// ephemeral ports; kadrix-sites serves them on fixed ports for the demo.
namespace kadrix::sites {

enum class Site { News, Films, Links, Player, Stream };

struct Ports {
    // 0 picks a free ephemeral port.
    int news = 0;
    int films = 0;
    int links = 0;
    int player = 0;
    int stream = 0;
};

class StandInSites {
public:
    explicit StandInSites(std::filesystem::path dataDir);
    ~StandInSites();
    StandInSites(const StandInSites&) = delete;
    StandInSites& operator=(const StandInSites&) = delete;

    // Binds every site on 127.0.0.1 and serves in background threads. Throws
    // std::runtime_error when a port cannot be bound.
    void start(const Ports& ports = {});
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

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kadrix::sites
