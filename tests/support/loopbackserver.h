// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks of the
// download code. It works on raw sockets so that a test decides exactly what
// goes on the wire: how the body is split into writes, where the server
// stalls, where it resets the connection. One request per connection; every
// response closes it.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kadrix::test {

struct SeenRequest {
    // An acceptor thread started by the server's constructor takes connections and gives each a
    // worker thread, which reads the request head, files a SeenRequest and hands that with a
    // Connection to the test's handler. The handler writes raw bytes through the Connection, and
    // the socket closes when the worker returns. One mutex guards the stop flag, the request list
    // and the connection count, which test threads read while workers run. Destroying the server
    // raises the flag, wakes paused handlers and joins the threads, so a handler has to return for
    // destruction to finish.
    std::string method;
    // The request target exactly as it came in, before any decoding.
    std::string target;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
};

class LoopbackServer;

// The handler's end of one accepted socket. It owns the descriptor and lives on the worker's
// stack, so a handler must not keep a reference to it after returning.
class Connection {
public:
    Connection(int fd, LoopbackServer& server) : m_fd(fd), m_server(server) {}

    // Writes all of data as it stands; false when the peer has gone.
    bool send(std::string_view data)
    {
        // The kernel may take only part of the data, so the loop sends the rest until nothing is
        // left. Empty data returns true without a write.
        while (!data.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // would end the whole test process.
            const ssize_t n = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Aborts the connection with a TCP reset instead of an orderly close.
    void reset()
    {
        // Linger switched on with zero seconds makes close() discard unsent data and send RST.
        const linger abort{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(m_fd);
        // Marks the descriptor as gone, so the destructor does not close a number that another
        // thread may have been given since.
        m_fd = -1;
    }

    // Sleeps, but wakes early when the server stops; false then.
    inline bool pause(std::chrono::milliseconds duration);

    ~Connection()
    {
        if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_WR);
            ::close(m_fd);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

private:
    int m_fd;
    LoopbackServer& m_server;
};

// "HTTP/1.1 <status> X" with Content-Length, then the body.
inline std::string httpResponse(int status, std::string_view body, std::string_view extraHeaders = {})
{
    // The length is counted in bytes from the body: "abc" gives "Content-Length: 3". Each line in
    // extraHeaders must bring its own "\r\n", because the blank line that ends the head follows
    // directly.
    std::string r = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n";
    r += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    r += extraHeaders;
    r += "\r\n";
    r += body;
    return r;
}

class LoopbackServer {
public:
    using Handler = std::function<void(const SeenRequest&, Connection&)>;

    explicit LoopbackServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listen < 0)
            throw std::runtime_error("socket failed");
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, so servers in parallel tests do not collide;
        // getsockname() below reads back the one chosen.
        addr.sin_port = 0;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 64) != 0) {
            ::close(m_listen);
            throw std::runtime_error("bind/listen on 127.0.0.1 failed");
        }
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, when the socket listens and every member is built, since the new thread
        // uses them at once.
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    // Serves the same response to every request.
    explicit LoopbackServer(std::string response)
        : LoopbackServer(
              [response = std::move(response)](const SeenRequest&, Connection& c) { c.send(response); })
    {
    }

    ~LoopbackServer()
    {
        {
            // Set under the mutex so that a handler between checking the flag and falling asleep
            // in pause() cannot miss the wake-up.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // The acceptor goes first: only it adds to m_workers, so after this join the list can be
        // walked without the lock.
        m_acceptor.join();
        for (auto& t : m_workers)
            t.join();
        ::close(m_listen);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    std::vector<SeenRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // Connections accepted so far, whether or not a request came on them.
    int connections() const
    {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }

    std::vector<std::string> targets() const
    {
        std::vector<std::string> out;
        // requests() returns a copy, which lives for the whole loop, so no lock is held here while
        // workers add more.
        for (const auto& r : requests())
            out.push_back(r.target);
        return out;
    }

private:
    friend class Connection;

    bool pause(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(m_mutex);
        // wait_for() gives the predicate's value: false after the full time, true once stopping.
        // Negated, a finished pause is true and a cut one false.
        return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
    }

    void acceptLoop()
    {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
            }
            // Waiting at most 20 ms at a time brings the loop back to the stop flag; a plain
            // blocking accept would hang the destructor.
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard lock(m_mutex);
            ++m_connections;
            m_workers.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Each recv() gives up after five seconds of silence, so a client that connects and sends
        // nothing cannot hold its worker for good.
        const timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        // Built before any early return below, so that each of them closes the socket.
        Connection conn(fd, *this);

        std::string head;
        char buf[4096];
        // The head may arrive in several pieces, so it is gathered up to the blank line. A peer
        // that closes, times out or sends more than about 64 KiB without one is dropped
        // unrecorded.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0 || head.size() > 65536)
                return;
            head.append(buf, static_cast<size_t>(n));
        }
        SeenRequest req;
        const size_t lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        // The target lies between the first and last space: in "GET /clip?x=1 HTTP/1.1" these are
        // at 3 and 13, giving the nine characters from 4. A line with fewer than two spaces is
        // dropped.
        const size_t sp1 = line.find(' ');
        const size_t sp2 = line.rfind(' ');
        if (sp1 == std::string::npos || sp2 <= sp1)
            return;
        req.method = line.substr(0, sp1);
        req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t pos = lineEnd + 2;
        for (;;) {
            const size_t next = head.find("\r\n", pos);
            // An empty line, where next equals pos, ends the headers.
            if (next == std::string::npos || next == pos)
                break;
            const std::string h = head.substr(pos, next - pos);
            if (const size_t colon = h.find(':'); colon != std::string::npos) {
                std::string name = h.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                // Leading spaces are skipped, so "Range: bytes=0-99" is stored as "range" with
                // "bytes=0-99". A blank value becomes an empty string, and a repeated name keeps
                // its last value.
                req.headers[name] = h.substr(h.find_first_not_of(' ', colon + 1) == std::string::npos
                                                 ? h.size()
                                                 : h.find_first_not_of(' ', colon + 1));
            }
            pos = next + 2;
        }
        {
            // Recorded before the handler runs, so a test that has received a response already
            // finds its request in requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(req);
        }
        m_handler(req, conn);
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::vector<SeenRequest> m_requests;
    int m_connections = 0;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

inline bool Connection::pause(std::chrono::milliseconds duration)
{
    return m_server.pause(duration);
}

} // namespace kadrix::test
