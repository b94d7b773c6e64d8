// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/download.h"

#include "support/loopbackserver.h"
#include "support/qtprinters.h"

#include "kadrix/error.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QString>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using kadrix::test::Connection;
using kadrix::test::httpResponse;
using kadrix::test::LoopbackServer;
using kadrix::test::SeenRequest;

namespace {

// Reads the bytes as UTF-8, so the server's std::string addresses and the expected texts can be
// compared with what the download returns.
QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// Headers for a body sent in pieces; the client must not see the pieces.
std::string headFor(size_t length)
{
    // Announces the length without sending a body. Some handlers below send less than they
    // announce, which leaves the client waiting for the rest.
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Sends the pieces as separate writes under one Content-Length. The handler owns its pieces, as it
// runs on after this function has returned.
LoopbackServer::Handler inPieces(std::vector<std::string> pieces)
{
    return [pieces = std::move(pieces)](const SeenRequest&, Connection& c) {
        // The head needs the sum before the first piece goes out: {"za\xC5", "\x82\xC3\xB3w"}
        // announces 3 + 4 = 7 bytes.
        size_t total = 0;
        for (const auto& p : pieces)
            total += p.size();
        c.send(headFor(total));
        for (const auto& p : pieces) {
            c.send(p);
            // Without the pause the pieces could reach the client in a single read, and a
            // character split between them would not be tested.
            c.pause(30ms);
        }
    };
}

// What the error message for a libcurl result code begins with.
QString errorPrefix(int code)
{
    // The text after the line break is not fixed here, so callers compare the beginning, or cut
    // the prefix off to look at the rest.
    return u"System Error.  Code: %1.\r\n"_s.arg(code);
}

// One answer of the server and the text it must become. The handler writes raw bytes, so a case
// can control where the writes are split and how the body ends.
struct BodyCase {
    const char* label;
    LoopbackServer::Handler handler;
    QString expected;
};

TEST(DownloadTextTest, ReturnsTheWholeBodyDecodedOnce)
{
    const std::string twoK(2048, 'k');
    // The splits fall inside characters: ł is C5 82 and € is E2 82 AC. Decoding each piece on its
    // own would give replacement characters instead. The 404 and 500 cases expect the page as text
    // and no exception, since a status is no failure here.
    const std::vector<BodyCase> cases = {
        {"empty body", [](const SeenRequest&, Connection& c) { c.send(httpResponse(200, "")); }, QString()},
        {"exactly 2048 bytes", [twoK](const SeenRequest&, Connection& c) { c.send(httpResponse(200, twoK)); },
         qs(twoK)},
        {"two-byte character split between writes", inPieces({"za\xC5", "\x82\xC3\xB3w"}), u"załów"_s},
        {"three-byte character split after its first byte", inPieces({"1\xE2", "\x82\xAC"}), u"1€"_s},
        {"three-byte character split before its last byte",
         inPieces({"\xE2\x82", "\xAC"
                               "2"}),
         u"€2"_s},
        {"error status with a page",
         [](const SeenRequest&, Connection& c) {
             c.send(httpResponse(404, "<html><body>Nie ma</body></html>"));
         },
         u"<html><body>Nie ma</body></html>"_s},
        {"server error with a page",
         [](const SeenRequest&, Connection& c) { c.send(httpResponse(500, "<p>awaria</p>")); },
         u"<p>awaria</p>"_s},
        {"malformed UTF-8 keeps the rest",
         [](const SeenRequest&, Connection& c) {
             // FF can't occur in UTF-8 and the C5 at the end lacks its second byte, so each
             // becomes one U+FFFD and the letters around them stay. The literal is split because
             // \xFFcd would be read as one long escape.
             c.send(httpResponse(200, "ab\xFF"
                                      "cd\xC5"));
         },
         u"ab\uFFFDcd\uFFFD"_s},
        {"chunked, no length announced",
         [](const SeenRequest&, Connection& c) {
             // The sizes count bytes: the first chunk is a, b and C5, the second is 82 and z. The
             // chunk border thus falls inside ł, and the chunk framing must be gone before the
             // text is decoded.
             c.send("HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "3\r\nab\xC5\r\n");
             c.pause(30ms);
             c.send("2\r\n\x82z\r\n0\r\n\r\n");
         },
         u"abłz"_s},
        {"body ended by closing the connection",
         [](const SeenRequest&, Connection& c) { c.send("HTTP/1.0 200 OK\r\n\r\nto koniec"); },
         u"to koniec"_s},
    };
    for (const auto& c : cases) {
        // A new server for each case, as its handler is fixed when it is made.
        LoopbackServer server(c.handler);
        EXPECT_EQ(kadrix::DownloadText(u"X"_s, qs(server.base()) + u"/a"_s), c.expected) << c.label;
    }
}

TEST(DownloadTextTest, SendsAPlainGetWithTheAgent)
{
    LoopbackServer server(httpResponse(200, "ok"));
    ASSERT_EQ(kadrix::DownloadText(u"X"_s, qs(server.base()) + u"/xml/videolink.php?v=42"_s), u"ok"_s);
    const auto seen = server.requests();
    // Stops the test before seen[0] is read from an empty list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    // The query must arrive with the path, unchanged.
    EXPECT_EQ(seen[0].target, "/xml/videolink.php?v=42");
    EXPECT_EQ(seen[0].headers.at("user-agent"), "X");
    // Without this header the client asks for no compressed answer. The keys of the map are in
    // lower case, so the name has to be too.
    EXPECT_EQ(seen[0].headers.count("accept-encoding"), 0u);
}

TEST(DownloadTextTest, AddressReachesTheServerPercentEncoded)
{
    struct Case {
        const char* label;
        QString pathAndQuery;
        std::string target;
    };
    // Letters are encoded byte by byte from their UTF-8 form, so ż becomes %C5%BC. A percent sign
    // passes as it stands, even in %zz, which is no valid escape; encoding it would turn an
    // address that is already encoded into %2541 for %41.
    const std::vector<Case> cases = {
        {"blanks and Polish letters", u"/search/film?q=Zażółć gęślą jaźń"_s,
         "/search/film?q=Za%C5%BC%C3%B3%C5%82%C4%87%20g%C4%99%C5%9Bl%C4%85%20ja%C5%BA%C5%84"},
        {"Polish letters in the path", u"/film/Ćma Śląska-1999/opis"_s,
         "/film/%C4%86ma%20%C5%9Al%C4%85ska-1999/opis"},
        {"reserved characters and escapes pass", u"/a;b,c@d:e+f?x=1&y=%41%zz%&z=/?"_s,
         "/a;b,c@d:e+f?x=1&y=%41%zz%&z=/?"},
        {"characters a URL may not hold", u"/q?s=\"<>\\^`{|}\t"_s, "/q?s=%22%3C%3E%5C%5E%60%7B%7C%7D%09"},
    };
    for (const auto& c : cases) {
        LoopbackServer server(httpResponse(200, "ok"));
        ASSERT_EQ(kadrix::DownloadText(u"X"_s, qs(server.base()) + c.pathAndQuery), u"ok"_s) << c.label;
        EXPECT_EQ(server.targets(), std::vector<std::string>{c.target}) << c.label;
    }
}

TEST(DownloadTextTest, EncodeAddressKeepsTheRestByteForByte)
{
    // The hash passes too, so a fragment is still one after encoding. The two control characters
    // on the next line lie at either side of the printable range: 01 below the blank and 7F just
    // above the tilde.
    EXPECT_EQ(kadrix::encodeAddress(u"http://h:1/a b?q=ó#f"_s), QByteArray("http://h:1/a%20b?q=%C3%B3#f"));
    EXPECT_EQ(kadrix::encodeAddress(u"\u007f\u0001"_s), QByteArray("%7F%01"));
    EXPECT_EQ(kadrix::encodeAddress(QString()), QByteArray());
}

TEST(DownloadTextTest, FollowsRedirectsButNotForever)
{
    // The chain uses three different redirect statuses. Any other target is sent to itself with an
    // x added, /loop to /loopx to /loopxx, so no address comes twice and only a limit on the count
    // can end it.
    LoopbackServer server([](const SeenRequest& r, Connection& c) {
        if (r.target == "/hop1")
            c.send(httpResponse(302, "", "Location: /hop2\r\n"));
        else if (r.target == "/hop2")
            c.send(httpResponse(301, "moved", "Location: /hop3\r\n"));
        else if (r.target == "/hop3")
            c.send(httpResponse(307, "", "Location: /end\r\n"));
        else if (r.target == "/end")
            c.send(httpResponse(200, "koniec"));
        else
            c.send(httpResponse(302, "", "Location: " + r.target + "x\r\n"));
    });
    const QString base = qs(server.base());
    EXPECT_EQ(kadrix::DownloadText(u"X"_s, base + u"/hop1"_s), u"koniec"_s);
    // Compared before the endless chain is started, because its requests would be added to the
    // same list.
    EXPECT_EQ(server.targets(), (std::vector<std::string>{"/hop1", "/hop2", "/hop3", "/end"}));

    try {
        kadrix::DownloadText(u"X"_s, base + u"/loop"_s);
        FAIL() << "an endless redirect chain must fail";
    } catch (const kadrix::Error& e) {
        // 47 is libcurl's code for too many redirects. No options are passed, so the default limit
        // is the one that ends the chain.
        EXPECT_TRUE(e.message().startsWith(errorPrefix(47))) << e.message().toStdString();
    }
}

// A server's behaviour, the limits for the download and the libcurl result code the message must
// begin with.
struct FailureCase {
    const char* label;
    LoopbackServer::Handler handler;
    kadrix::DownloadOptions options;
    int code;
};

// Shortens one limit so that a case ends in about a second; the other limits keep their defaults.
// withCap does the same for the body size.
kadrix::DownloadOptions withStall(std::chrono::milliseconds stall)
{
    kadrix::DownloadOptions o;
    o.stallTimeout = stall;
    return o;
}

kadrix::DownloadOptions withCap(std::int64_t cap)
{
    kadrix::DownloadOptions o;
    o.maxBodyBytes = cap;
    return o;
}

// Written out here rather than read from DownloadOptions, so the cases that pass no options notice
// a changed default. It is 16,777,216 bytes.
constexpr std::int64_t defaultCap = std::int64_t{16} * 1024 * 1024;

TEST(DownloadTextTest, FailuresThrowAndReturnNothing)
{
    const std::string fiveK(5000, 'x');
    // One byte past the limit. A handler below captures it by reference, so it must be declared
    // before the cases and outlive the servers made from them.
    const std::string overDefaultCap(static_cast<size_t>(defaultCap) + 1, 'x');
    // The codes are libcurl's: 1 for a scheme that is not allowed, 28 for a timeout, 56 for a
    // failed receive and 63 for a body over the limit. The cap has to hold in two ways: an
    // announced length can be refused from the headers, while a body without one must be counted
    // as it comes in.
    const std::vector<FailureCase> cases = {
        {"redirect to a local file",
         [](const SeenRequest&, Connection& c) {
             c.send(httpResponse(302, "", "Location: file:///etc/passwd\r\n"));
         },
         {},
         1},
        {"redirect to ftp",
         [](const SeenRequest&, Connection& c) {
             c.send(httpResponse(302, "", "Location: ftp://127.0.0.1/x\r\n"));
         },
         {},
         1},
        {"stall before any answer", [](const SeenRequest&, Connection& c) { c.pause(30s); }, withStall(1s),
         28},
        {"stall in the middle of the body",
         [](const SeenRequest&, Connection& c) {
             // 4 of 100 bytes arrive, then silence. The timer must run in the body as well, and
             // the half that came must not be returned as a text.
             c.send(headFor(100) + "half");
             c.pause(30s);
         },
         withStall(1500ms), 28},
        {"reset in the middle of the body",
         [](const SeenRequest&, Connection& c) {
             c.send(headFor(1000) + std::string(500, 'r'));
             // Gives the client time to take in the headers and the first 500 bytes, so that the
             // reset meets a download that is under way.
             c.pause(50ms);
             c.reset();
         },
         {},
         56},
        {"announced body over the cap",
         [fiveK](const SeenRequest&, Connection& c) { c.send(httpResponse(200, fiveK)); }, withCap(4096), 63},
        {"unannounced body over the cap",
         [fiveK](const SeenRequest&, Connection& c) { c.send("HTTP/1.0 200 OK\r\n\r\n" + fiveK); },
         withCap(4096), 63},
        {"announced body over the default cap",
         [](const SeenRequest&, Connection& c) {
             // The announced size is one byte over the limit but only one byte is sent, so the
             // refusal has to come from the Content-Length.
             c.send(headFor(static_cast<size_t>(defaultCap) + 1) + "x");
         },
         {},
         63},
        {"unannounced body over the default cap",
         [&overDefaultCap](const SeenRequest&, Connection& c) {
             c.send("HTTP/1.0 200 OK\r\n\r\n");
             c.send(overDefaultCap);
         },
         {},
         63},
    };
    for (const auto& c : cases) {
        LoopbackServer server(c.handler);
        try {
            const QString text = kadrix::DownloadText(u"X"_s, qs(server.base()) + u"/a"_s, c.options);
            // Reports and goes on to the next case. The size is printed instead of the text, which
            // could be 16 MiB long.
            ADD_FAILURE() << c.label << ": expected an error, got " << text.size() << " characters";
        } catch (const kadrix::Error& e) {
            EXPECT_TRUE(e.message().startsWith(errorPrefix(c.code)))
                << c.label << ": " << e.message().toStdString();
            // The mark of a password file's first line: the redirect to a local file must not
            // bring its contents into the message either.
            EXPECT_FALSE(e.message().contains(u"root:"_s)) << c.label;
        }
    }
}

// The other side of the limit: a body of exactly the cap passes, one byte more fails in the test
// above. It is checked once without an announced length and once with it. The bodies are ASCII, so
// characters and bytes agree in number.
TEST(DownloadTextTest, BodyAtTheCapIsKept)
{
    LoopbackServer server("HTTP/1.0 200 OK\r\n\r\n" + std::string(4096, 'c'));
    EXPECT_EQ(kadrix::DownloadText(u"X"_s, qs(server.base()) + u"/a"_s, withCap(4096)).size(), 4096);

    LoopbackServer atDefault(httpResponse(200, std::string(static_cast<size_t>(defaultCap), 'd')));
    EXPECT_EQ(kadrix::DownloadText(u"X"_s, qs(atDefault.base()) + u"/a"_s).size(), defaultCap);
}

// Polish letters are two bytes each, so a text reserved by the announced
// byte count would hold twice the room it needs.
TEST(DownloadTextTest, ReturnedTextHoldsNoRoomItDoesNotUse)
{
    const std::string letters = [] {
        std::string s;
        // 3 Mi letters of two bytes make 6 MiB, well under the default cap.
        for (int i = 0; i < 3 * 1024 * 1024; ++i)
            s += "\xC5\xBC";
        return s;
    }();
    LoopbackServer server(httpResponse(200, letters));
    const QString text = kadrix::DownloadText(u"X"_s, qs(server.base()) + u"/a"_s);
    ASSERT_EQ(text.size(), 3 * 1024 * 1024);
    EXPECT_EQ(text.front(), u'ż');
    // Allows a sixteenth of slack, 196,608 characters here. Room reserved for 6,291,456 bytes
    // would be twice the size and fail.
    EXPECT_LE(text.capacity(), text.size() + text.size() / 16);
}

// Each byte of the headers on its own, far apart: the stall timer must see
// every byte, not only each line once it is whole.
TEST(DownloadTextTest, HeadersTricklingInByteByByteDoNotStall)
{
    // The padding line is 53 bytes with its line break, about 2.1 s at 40 ms a byte, against a
    // stall limit of 800 ms. A timer reset only by whole lines would fire in the middle of it.
    const std::string response =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nX-Padding: " + std::string(40, 'p') +
        "\r\nContent-Length: 4\r\n\r\ndone";
    LoopbackServer server([response](const SeenRequest&, Connection& c) {
        for (const char ch : response) {
            // Ends the handler when the client is gone, so a failed download does not keep the
            // server busy for the rest of the bytes.
            if (!c.send(std::string_view(&ch, 1)) || !c.pause(40ms))
                return;
        }
    });
    // The longest line takes over 2 s to arrive whole.
    EXPECT_EQ(kadrix::DownloadText(u"X"_s, qs(server.base()) + u"/a"_s, withStall(800ms)), u"done"_s);
}

// Bytes that come steadily but too slowly to ever finish: the stall timer
// never fires, the overall deadline does, with libcurl's kind of message.
TEST(DownloadTextTest, OverallDeadlineEndsASteadyTrickle)
{
    LoopbackServer server([](const SeenRequest&, Connection& c) {
        c.send(headFor(6));
        // The bytes go out at about 0, 1.5, 3, 4.5, 6 and 7.5 s, so the body can't be whole before
        // the deadline of 3.5 s.
        for (int i = 0; i < 6; ++i) {
            if (!c.send("z") || !c.pause(1500ms))
                return;
        }
    });
    kadrix::DownloadOptions options;
    // Longer than both the 1.5 s between bytes and the overall deadline, so the stall timer cannot
    // be what ends this download.
    options.stallTimeout = 4s;
    options.overallTimeout = 3500ms;
    try {
        const QString text = kadrix::DownloadText(u"X"_s, qs(server.base()) + u"/a"_s, options);
        ADD_FAILURE() << "expected the deadline to pass, got " << text.toStdString();
    } catch (const kadrix::Error& e) {
        // A stall gives code 28 as well. The words after the prefix show that the deadline ended
        // it.
        EXPECT_TRUE(e.message().startsWith(errorPrefix(28) + u"Operation timed out after "_s))
            << e.message().toStdString();
    }
}

// A cancelled download throws Cancelled (no error to report), stops asking
// and waiting at once, and drops the connection: the server sees it go.
TEST(DownloadTextTest, CancelEndsTheDownloadAtOnce)
{
    // The place of the cancel is set by counting the isCancelled calls and not by the clock, so it
    // does not hang on the speed of the machine.
    struct Case {
        const char* label;
        std::string first; // sent as soon as the request is in
        std::string drip;  // then a byte every 50 ms, over and over
        int cancelAt;      // the isCancelled call that first says yes
        bool requestSent;  // whether the server gets to see the request
    };
    // The first two bytes of an answer matter less than that it never ends: the headers are not
    // closed, or 1000 bytes are announced and at most a few hundred come. Cancelling is thus the
    // one way out before the handler gives up.
    const std::vector<Case> cases = {
        {"at the first ask", headFor(1000), "x", 1, false},
        {"while the headers trickle in", "HTTP/1.1 200 OK\r\nX-Padding: ", "p", 5, true},
        {"in the middle of the body", headFor(1000) + "pocz", "x", 8, true},
    };
    for (const auto& c : cases) {
        // Written on the server's thread and read on this one, hence atomic. It is declared before
        // the server, whose handler holds a reference to it.
        std::atomic<bool> peerGone = false;
        LoopbackServer server([&c, &peerGone](const SeenRequest&, Connection& conn) {
            // Up to 10 s, unless the client goes away first.
            bool sent = conn.send(c.first);
            for (int i = 0; sent && i < 200 && conn.pause(50ms); ++i)
                sent = conn.send(c.drip);
            // Set when a send failed, which is how the handler learns that the client closed the
            // connection.
            peerGone = !sent;
        });
        int asked = 0;
        int waitsAfterCancel = 0;
        kadrix::DownloadOptions options;
        // Counts the waits that happen after the answer was yes. There must be none, or a
        // cancelled download would still keep its caller waiting.
        options.onWait = [&] {
            if (asked >= c.cancelAt)
                ++waitsAfterCancel;
        };
        // Keeps saying yes from the given call on. With cancelAt 5 the first four calls say no; a
        // sixth call would make asked 6 and fail the check below.
        options.isCancelled = [&] { return ++asked >= c.cancelAt; };
        EXPECT_THROW(kadrix::DownloadText(u"X"_s, qs(server.base()) + u"/a"_s, options), kadrix::Cancelled)
            << c.label;
        EXPECT_EQ(asked, c.cancelAt) << c.label;
        EXPECT_EQ(waitsAfterCancel, 0) << c.label;
        // When the first question already cancels, the server may have seen no request, so its
        // handler may not run and peerGone would stay false.
        if (c.requestSent) {
            // The handler notices the closed connection at one of its next sends, not at once, so
            // this looks again for up to 5 s.
            for (int i = 0; i < 100 && !peerGone; ++i)
                std::this_thread::sleep_for(50ms);
            EXPECT_TRUE(peerGone) << c.label << ": the connection outlived the download";
        }
    }
}

// The choice of schemes a redirect may take, by the address's scheme.
TEST(DownloadTextTest, RedirectSchemesFollowTheAddressScheme)
{
    struct Case {
        QString address;
        const char* schemes;
    };
    // Plain http may go on to either scheme, while everything else gets https alone, also an
    // address with no scheme or an empty one. The upper-case cases show that letter case is
    // ignored, and httpsx that an unknown scheme gets the narrower choice.
    const std::vector<Case> cases = {
        {u"http://127.0.0.1:8452/search"_s, "http,https"},
        {u"HTTP://films.example/a"_s, "http,https"},
        {u"https://films.example/a"_s, "https"},
        {u"HTTPS://films.example/a"_s, "https"},
        {u"httpsx://films.example/a"_s, "https"},
        {u"films.example/a"_s, "https"},
        {QString(), "https"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(kadrix::redirectSchemes(c.address), c.schemes) << c.address.toStdString();
}

// An HTTPS loopback server with a certificate made for the test build
// (KADRIX_TEST_TLS_DIR), trusted through the download's CA option.
class TlsServer {
public:
    explicit TlsServer(std::function<void(const httplib::Request&, httplib::Response&)> handler)
        : m_server(KADRIX_TEST_TLS_DIR "/cert.pem", KADRIX_TEST_TLS_DIR "/key.pem")
    {
        // One handler answers every GET path, so a test tells its addresses apart inside the
        // handler.
        m_server.Get(".*", std::move(handler));
        // Binds before the thread starts, so the port is known by the time the constructor returns
        // and base() can be used at once.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits up to 5 s for the server's loop to run on its thread, so that the first request
        // does not come too early.
        for (int i = 0; i < 500 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(10ms);
    }
    ~TlsServer()
    {
        // The order matters: stop() makes listen_after_bind() return, and join() then waits for
        // the thread. Joining first would block, and destroying a thread not yet joined would end
        // the process.
        m_server.stop();
        m_thread.join();
    }
    QString base() const { return u"https://127.0.0.1:%1"_s.arg(m_port); }
    static kadrix::DownloadOptions trusted()
    {
        // Names the server's own certificate as the CA file. A download from this server without
        // these options has no such reason to accept it.
        kadrix::DownloadOptions o;
        o.caFile = QString::fromUtf8(KADRIX_TEST_TLS_DIR "/cert.pem");
        return o;
    }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

TEST(DownloadTextTest, HttpsDownloadNeverFollowsARedirectToPlainHttp)
{
    LoopbackServer plain(httpResponse(200, "w jawnym tekscie"));
    const std::string plainBase = plain.base();
    // Three answers: /same gives the text, /hop redirects to it within https, and any other path
    // redirects to the plain server.
    TlsServer tls([plainBase](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/same") {
            res.set_content("bezpiecznie", "text/html");
        } else if (req.path == "/hop") {
            res.status = 302;
            res.set_header("Location", "/same");
        } else {
            res.status = 302;
            res.set_header("Location", plainBase + "/b");
        }
    });

    // The secure path itself works, redirects on https included.
    EXPECT_EQ(kadrix::DownloadText(u"X"_s, tls.base() + u"/hop"_s, TlsServer::trusted()), u"bezpiecznie"_s);
    try {
        const QString text = kadrix::DownloadText(u"X"_s, tls.base() + u"/down"_s, TlsServer::trusted());
        ADD_FAILURE() << "followed the redirect to http and got " << text.toStdString();
    } catch (const kadrix::Error& e) {
        // 1 is libcurl's code for a scheme that is not allowed: the redirect itself is refused.
        EXPECT_TRUE(e.message().startsWith(errorPrefix(1))) << e.message().toStdString();
    }
    // Counts connections rather than requests, so even a connection opened and dropped without a
    // request would fail.
    EXPECT_EQ(plain.connections(), 0) << "a secure download went on in clear";
}

// A listener whose accept queue is full: the kernel drops further SYNs, so a
// connect to it waits until the client gives up.
class FullBacklog {
public:
    // Any failure on the way leaves m_full false, which the test checks before it relies on the
    // listener.
    FullBacklog()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the kernel picks a free one; getsockname() then tells which.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listen, 0) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        // Connections that complete fill the queue; the first that does not
        // shows that it is full.
        for (int i = 0; i < 16 && !m_full; ++i) {
            // Non-blocking, so connect() returns at once and the poll below decides whether the
            // connection was completed.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // Kept open until the destructor, so the connections go on filling the queue while the
            // test runs.
            m_fillers.push_back(fd);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            pollfd p{fd, POLLOUT, 0};
            // A completed connection becomes writable at once. Nothing within 300 ms, a result of
            // 0, means the queue took no more; an error is not counted as full.
            m_full = ::poll(&p, 1, 300) == 0;
        }
    }
    ~FullBacklog()
    {
        for (const int fd : m_fillers)
            ::close(fd);
        // Stays -1 if no socket could be made.
        if (m_listen >= 0)
            ::close(m_listen);
    }
    bool full() const { return m_full; }
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    bool m_full = false;
    std::vector<int> m_fillers;
};

TEST(DownloadTextTest, SlowConnectEndsByTheConnectTimeoutNotTheStallTimeout)
{
    FullBacklog listener;
    ASSERT_TRUE(listener.full()) << "could not fill the listener's queue";
    kadrix::DownloadOptions options;
    // The stall limit is far shorter than the connect limit. If it ran during the connect, it
    // would end the attempt after 200 ms.
    options.connectTimeout = 1500ms;
    options.stallTimeout = 200ms;
    try {
        kadrix::DownloadText(u"X"_s, u"http://127.0.0.1:%1/a"_s.arg(listener.port()), options);
        FAIL() << "the connect cannot succeed";
    } catch (const kadrix::Error& e) {
        const QString m = e.message();
        EXPECT_TRUE(m.startsWith(errorPrefix(28))) << m.toStdString();
        // Both timeouts give code 28, so the words of the message have to tell them apart.
        EXPECT_FALSE(m.contains(u"no data received"_s))
            << "the stall timer ran while connecting: " << m.toStdString();
    }
}

// The limits every download has unless its caller sets others: the figures
// Kadrix promises its users.
TEST(DownloadTextTest, DefaultLimitsAreTheSettledOnes)
{
    // Default-made on purpose: the test reads the values a caller gets who sets nothing.
    const kadrix::DownloadOptions o;
    struct Case {
        const char* label;
        // Wide enough for the timer counts, the byte cap and the redirect count, so one table can
        // hold them all.
        long long actual;
        long long expected;
    };
    const std::vector<Case> cases = {
        {"connect timeout, ms", o.connectTimeout.count(), 60'000},
        {"stall timeout, ms", o.stallTimeout.count(), 30'000},
        {"overall deadline, ms", o.overallTimeout.count(), 120'000},
        {"page cap, bytes", o.maxBodyBytes, 16LL * 1024 * 1024},
        {"redirects", o.maxRedirects, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.label;
}

TEST(DownloadTextTest, RedirectLimitReachesTheClient)
{
    // /r3 redirects to /r2, /r1 and then /r0, which answers.
    LoopbackServer server([](const SeenRequest& r, Connection& c) {
        // Skips the two characters /r, so /r3 gives 3, the number of redirects still to come.
        const int left = std::stoi(r.target.substr(2));
        if (left == 0)
            c.send(httpResponse(200, "na miejscu"));
        else
            c.send(httpResponse(302, "", "Location: /r" + std::to_string(left - 1) + "\r\n"));
    });
    kadrix::DownloadOptions options;
    // Exactly what /r3 needs, so the first download shows that the limit is inclusive; /r4 needs
    // four and fails with code 47.
    options.maxRedirects = 3;
    const QString base = qs(server.base());
    EXPECT_EQ(kadrix::DownloadText(u"X"_s, base + u"/r3"_s, options), u"na miejscu"_s);
    try {
        kadrix::DownloadText(u"X"_s, base + u"/r4"_s, options);
        FAIL() << "four redirects are one more than allowed";
    } catch (const kadrix::Error& e) {
        EXPECT_TRUE(e.message().startsWith(errorPrefix(47))) << e.message().toStdString();
    }
}

TEST(DownloadTextTest, RefusedConnectionGivesTheSystemErrorMessage)
{
    int port = 0;
    {
        // Made just to get a port number. Leaving the block destroys the server, so nobody listens
        // there when the download starts.
        LoopbackServer closed(std::string{});
        port = closed.port();
    }
    try {
        kadrix::DownloadText(u"X"_s, u"http://127.0.0.1:%1/a"_s.arg(port));
        FAIL() << "nobody listens on the port";
    } catch (const kadrix::Error& e) {
        const QString m = e.message();
        // 7 is libcurl's code for a failed connect. It is an ASSERT because the next line cuts off
        // a prefix of that length.
        ASSERT_TRUE(m.startsWith(errorPrefix(7))) << m.toStdString();
        const QString text = m.mid(errorPrefix(7).size());
        EXPECT_FALSE(text.isEmpty());
        // The message must end in its last word, with no full stop, blank or line break for
        // whoever shows it to deal with.
        EXPECT_FALSE(text.endsWith(u'.') || text.endsWith(u' ') || text.endsWith(u'\n')) << m.toStdString();
    }
}

TEST(DownloadTextTest, WaitsWithOnWaitOnTheCallingThread)
{
    LoopbackServer server([](const SeenRequest& r, Connection& c) {
        if (r.target == "/inner") {
            c.send(httpResponse(200, "wewn"));
            return;
        }
        // Sends 2 of 6 bytes and holds back the rest for 400 ms, which leaves the client time to
        // wait several times.
        c.send(headFor(6) + "po");
        c.pause(400ms);
        c.send("wolu");
    });
    const QString base = qs(server.base());
    const auto caller = std::this_thread::get_id();
    int calls = 0;
    bool otherThread = false;
    QString inner;
    kadrix::DownloadOptions options;
    options.onWait = [&] {
        ++calls;
        // Collects over all calls, so a single call on another thread is enough to fail the test.
        otherThread |= std::this_thread::get_id() != caller;
        // A window that handles events here may well start another download.
        if (calls == 1)
            inner = kadrix::DownloadText(u"X"_s, base + u"/inner"_s);
    };
    // The outer download must come out whole although another one ran to its end inside its first
    // wait. That inner one has no onWait of its own, so the nesting stops at one level.
    EXPECT_EQ(kadrix::DownloadText(u"X"_s, base + u"/outer"_s, options), u"powolu"_s);
    EXPECT_EQ(inner, u"wewn"_s);
    // One call could come from the start of the download alone; several show that the waiting
    // itself goes through onWait.
    EXPECT_GE(calls, 3);
    EXPECT_FALSE(otherThread);
}

} // namespace
