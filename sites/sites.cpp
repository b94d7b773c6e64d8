// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/sites.h"

#include "sites/siteparts.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/socket.h>

namespace kadrix::sites {

namespace {

// Runs five small HTTP servers on loopback, one thread each, and keeps a request log and
// replacement pages for each site. start() loads the data, binds all ports, adds the handlers and
// only then lets the servers listen, because the link site must know the port the stream site got.
// Each request first passes the handler set in prepare(), which logs it and answers from the
// replacement pages before normal routing. The logs and pages are shared between the serving
// threads and the caller under one mutex per site, and they outlive a restart; servers and threads
// do not.
constexpr std::size_t siteCount = 5;

// The enumerator's value is the index into records, running and the list of wanted ports; start()
// casts indexes back to Site, so all of them must keep the enum's order.
std::size_t indexOf(Site site)
{
    return static_cast<std::size_t>(site);
}

struct Page {
    std::string body;
    std::string contentType;
};

// What a site keeps across restarts: its log and the pages tests put in.
struct SiteRecord {
    // Mutable because requests() is const and still has to lock. Serving threads write the log
    // while another thread may read it.
    mutable std::mutex mutex;
    std::vector<std::string> requests;
    std::map<std::string, Page> pages;
};

// One server from bind to stop. It lives on the heap because its thread keeps a raw pointer to it,
// so the address must not change.
struct Running {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Set once the listening loop has returned, so that a wait for is_running() also ends when the
    // loop failed at once.
    std::atomic<bool> finished{false};
    int port = 0;
};

} // namespace

const char* siteName(Site site)
{
    switch (site) {
    case Site::News:
        return "news";
    case Site::Films:
        return "films";
    case Site::Links:
        return "links";
    case Site::Player:
        return "player";
    case Site::Stream:
        return "stream";
    }
    return "?";
}

struct StandInSites::Impl {
    std::filesystem::path dataDir;
    PlayerScripts playerScripts;
    // Handlers keep references to this object, so it may be replaced only after the servers using
    // it have stopped.
    std::unique_ptr<parts::SiteData> data;
    std::array<SiteRecord, siteCount> records;
    std::array<std::unique_ptr<Running>, siteCount> running;
    RequestObserver observer;

    // Must run before the server listens. The handler captures a reference into records, which
    // lives as long as Impl and so longer than the servers.
    void prepare(Site site, httplib::Server& server)
    {
        SiteRecord& record = records[indexOf(site)];
        server.set_keep_alive_timeout(1); // so that stop() does not wait long on idle clients
        server.set_default_headers({{identityHeader, siteName(site)}});
        server.set_pre_routing_handler(
            [this, site, &record](const httplib::Request& req, httplib::Response& res) {
                // The page is copied under the lock, so setPage() may replace it while the reply
                // is built. The observer runs after the lock is released and may therefore call
                // requests() or setPage() without blocking itself.
                std::optional<Page> page;
                {
                    std::lock_guard lock(record.mutex);
                    record.requests.push_back(req.target);
                    // Only %XX is decoded and a "+" stays a "+", so that a test's
                    // target reads the same whichever way the client wrote it.
                    const QByteArray decoded =
                        QByteArray::fromPercentEncoding(QByteArray::fromStdString(req.target));
                    // A request for "/search/film?q=a%20b" finds the page set for
                    // "/search/film?q=a b".
                    const auto it = record.pages.find(decoded.toStdString());
                    if (it != record.pages.end()) {
                        page = it->second;
                    }
                }
                if (observer) {
                    observer(site, req.target);
                }
                // Unhandled passes the request on to the site's own routes.
                if (!page) {
                    return httplib::Server::HandlerResponse::Unhandled;
                }
                res.set_content(page->body, page->contentType);
                return httplib::Server::HandlerResponse::Handled;
            });
        server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // A handler that wrote its own error text keeps it; the general page fills in only for
            // an empty body.
            if (res.body.empty()) {
                parts::setNotFound(res, "Nie ma takiej strony.");
            }
        });
    }
};

StandInSites::StandInSites(std::filesystem::path dataDir, PlayerScripts playerScripts)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->dataDir = std::move(dataDir);
    m_impl->playerScripts = std::move(playerScripts);
}

// A std::thread destroyed while still joinable ends the program, so the threads are joined here
// first.
StandInSites::~StandInSites()
{
    stop();
}

Result<void> StandInSites::start(const Ports& ports)
{
    // Comes first so that the old servers give up their ports and their references to the data
    // before both are used anew.
    stop();
    Result<parts::SiteData> loaded = parts::loadSiteData(m_impl->dataDir);
    if (!loaded) {
        return failure(std::move(loaded.error()));
    }
    m_impl->data = std::make_unique<parts::SiteData>(std::move(*loaded));
    // In the order of enum Site.
    const std::array<int, siteCount> wanted{ports.news, ports.films, ports.links, ports.player, ports.stream};

    QString problem;
    for (std::size_t i = 0; i < siteCount && problem.isEmpty(); ++i) {
        auto run = std::make_unique<Running>();
        run->server = std::make_unique<httplib::Server>();
        // The library's default shares the port (SO_REUSEPORT), which would
        // let a second kadrix-sites take half of the requests unnoticed.
        run->server->set_socket_options([](int sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        });
        if (wanted[i] == 0) {
            run->port = run->server->bind_to_any_port("127.0.0.1");
        } else if (run->server->bind_to_port("127.0.0.1", wanted[i])) {
            run->port = wanted[i];
        }
        // The port is still 0 when bind_to_port failed, and negative when bind_to_any_port did.
        if (run->port <= 0) {
            problem = QStringLiteral("cannot listen on 127.0.0.1:%1 for the %2 site")
                          .arg(wanted[i])
                          .arg(QLatin1StringView(siteName(static_cast<Site>(i))));
            break;
        }
        m_impl->prepare(static_cast<Site>(i), *run->server);
        m_impl->running[i] = std::move(run);
    }

    if (problem.isEmpty()) {
        // The handlers refer to the object on the heap, not to the local result it was moved from.
        const parts::SiteData& data = *m_impl->data;
        parts::addNewsSite(*m_impl->running[indexOf(Site::News)]->server, data);
        parts::addFilmSite(*m_impl->running[indexOf(Site::Films)]->server, data);
        parts::addLinkSite(*m_impl->running[indexOf(Site::Links)]->server, data,
                           "stream.localhost:" + std::to_string(port(Site::Stream)));
        parts::addStreamSite(*m_impl->running[indexOf(Site::Stream)]->server, data);
        if (const auto added =
                parts::addPlayerSite(*m_impl->running[indexOf(Site::Player)]->server, m_impl->playerScripts);
            !added) {
            problem = added.error();
        }
    }

    // Even after a failed bind the servers already bound are run and stopped
    // again: only a running server closes its socket.
    for (auto& run : m_impl->running) {
        if (!run) {
            continue;
        }
        // The pointer stays valid for the whole thread, as stop() joins it before it frees the
        // Running.
        Running* r = run.get();
        r->thread = std::thread([r] {
            r->server->listen_after_bind();
            r->finished = true;
        });
    }
    for (std::size_t i = 0; i < siteCount && problem.isEmpty(); ++i) {
        Running& r = *m_impl->running[i];
        // Returning earlier would let a caller connect before the loop runs. finished tells a loop
        // that has ended from one that is slow to begin.
        while (!r.server->is_running() && !r.finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!r.server->is_running()) {
            problem = QStringLiteral("the %1 site stopped at start")
                          .arg(QLatin1StringView(siteName(static_cast<Site>(i))));
        }
    }
    if (!problem.isEmpty()) {
        stop();
        return failure(std::move(problem));
    }
    return {};
}

// Skips empty slots, so it may be called before any start or twice in a row. Logs and replacement
// pages are kept.
void StandInSites::stop()
{
    for (auto& run : m_impl->running) {
        if (!run) {
            continue;
        }
        if (run->thread.joinable()) {
            // A server asked to stop before its loop began would miss the
            // request and serve on.
            while (!run->server->is_running() && !run->finished) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            run->server->stop();
            run->thread.join();
        }
        run.reset();
    }
}

int StandInSites::port(Site site) const
{
    const auto& run = m_impl->running[indexOf(site)];
    return run ? run->port : 0;
}

std::string StandInSites::base(Site site) const
{
    const std::string host = site == Site::Stream ? "stream.localhost" : "127.0.0.1";
    return "http://" + host + ":" + std::to_string(port(site));
}

// Returns a copy made under the lock, so the caller's list does not change as further requests
// arrive.
std::vector<std::string> StandInSites::requests(Site site) const
{
    const SiteRecord& record = m_impl->records[indexOf(site)];
    std::lock_guard lock(record.mutex);
    return record.requests;
}

void StandInSites::clearRequests()
{
    // Locks one site at a time; a request to one site may be logged while another is being
    // cleared.
    for (SiteRecord& record : m_impl->records) {
        std::lock_guard lock(record.mutex);
        record.requests.clear();
    }
}

// Stored under target as given, so target must be in decoded form. A second call for the same
// target replaces the page, also while the sites run, and the page stays through a restart.
void StandInSites::setPage(Site site, const std::string& target, std::string body, std::string contentType)
{
    SiteRecord& record = m_impl->records[indexOf(site)];
    std::lock_guard lock(record.mutex);
    record.pages[target] = Page{std::move(body), std::move(contentType)};
}

void StandInSites::setRequestObserver(RequestObserver observer)
{
    // Serving threads read this member without a lock, hence the rule to set it before start().
    m_impl->observer = std::move(observer);
}

} // namespace kadrix::sites
