// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/siteparts.h"

#include "kadrix/regularfile.h"

#include <QFile>

#include <algorithm>
#include <cctype>

#include <memory>
#include <optional>
#include <system_error>

namespace kadrix::sites {

namespace {

namespace fs = std::filesystem;

bool isFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Both scripts from one place, never one from a checkout and one installed.
std::optional<PlayerScripts> scriptsIn(const fs::path& dir)
{
    // A checkout, after `npm ci`.
    PlayerScripts checkout{dir / "node_modules" / "mpegts.js" / "dist" / "mpegts.js",
                           dir / "node_modules" / "hls.js" / "dist" / "hls.min.js"};
    if (isFile(checkout.mpegts) && isFile(checkout.hls)) {
        return checkout;
    }
    // Where `cmake --install` puts them, under the prefix.
    const fs::path installed = dir / "share" / "kadrix" / "player";
    PlayerScripts share{installed / "mpegts.js", installed / "hls.min.js"};
    if (isFile(share.mpegts) && isFile(share.hls)) {
        return share;
    }
    return std::nullopt;
}

} // namespace

PlayerScripts findPlayerScripts()
{
    if (auto found = findUpwards(scriptsIn)) {
        return *found;
    }
#ifdef KADRIX_PLAYER_SCRIPTS_CHECKOUT
    if (auto found = scriptsIn(KADRIX_PLAYER_SCRIPTS_CHECKOUT)) {
        return *found;
    }
#endif
    return {};
}

} // namespace kadrix::sites

namespace kadrix::sites::parts {

namespace {

// The page and its own script, compiled in from sites/player/.
Result<std::shared_ptr<const std::string>> playerResource(const char* name)
{
    QFile file(QStringLiteral(":/kadrix/player/") + QLatin1StringView(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(
            QStringLiteral("the player page's %1 is not compiled in").arg(QLatin1StringView(name)));
    }
    return std::make_shared<const std::string>(file.readAll().toStdString());
}

// A host's page that holds the player page, from the player site's other
// loopback name (127.0.0.1 and localhost: two origins), in a frame that
// may not go full screen, as many hosts embed a player of a CDN's.
// Characters of an address that end nothing in an HTML attribute.
bool plainAddress(const std::string& address)
{
    return std::all_of(address.begin(), address.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("-._~:/%?=+,;@").find(c) != std::string_view::npos;
    });
}

std::string framingPage(const httplib::Request& req, const std::string& stream)
{
    // The name asked for picks the other; the port is the server's own.
    const std::string other =
        req.get_header_value("Host").starts_with("127.0.0.1") ? "localhost" : "127.0.0.1";
    // As a client asks for it: the player page takes the address raw.
    const std::string player = "http://" + other + ":" + std::to_string(req.local_port) +
                               "/medias/player_flv_maxi.swf?flv=" + stream;
    return htmlPage("Odtwarzacz Kadrix w ramce",
                    "<style>html,body{margin:0;height:100%;background:#000;overflow:hidden}"
                    "iframe{border:0;width:100%;height:100%}</style>\n",
                    "<iframe src=\"" + player + "\" title=\"Film\"></iframe>\n");
}

// The npm scripts are a few hundred kilobytes.
constexpr qsizetype maxScriptBytes = 16 * 1024 * 1024;

std::shared_ptr<const std::string> readScript(const fs::path& path)
{
    if (path.empty()) {
        return nullptr;
    }
    const Result<QByteArray, FileError> script = readRegularFile(path, maxScriptBytes);
    return script ? std::make_shared<const std::string>(script->toStdString()) : nullptr;
}

} // namespace

Result<void> addPlayerSite(httplib::Server& server, const PlayerScripts& scripts)
{
    // The same page for every request, which it echoes nothing of, but for a
    // framed film's: that echoes the stream's address, when it is plain.
    const auto page = playerResource("index.html");
    const auto script = playerResource("player.js");
    if (!page || !script) {
        return failure(!page ? page.error() : script.error());
    }
    server.Get("/medias/player_flv_maxi.swf",
               [page = *page](const httplib::Request& req, httplib::Response& res) {
                   const std::string stream = req.get_param_value("flv");
                   if (stream.ends_with(framedMark)) {
                       if (!plainAddress(stream)) {
                           setNotFound(res, "Nie ma takiego filmu.");
                           return;
                       }
                       res.set_header("Content-Security-Policy",
                                      "default-src 'none'; frame-src http:; style-src 'unsafe-inline'; "
                                      "base-uri 'none'; form-action 'none'");
                       res.set_content(framingPage(req, stream.substr(0, stream.size() - framedMark.size())),
                                       "text/html; charset=utf-8");
                       return;
                   }
                   // Scripts only from this site; the streams and the playback scripts'
                   // fetches may go to any http(s) host, and the scripts' media buffers
                   // are blob: addresses.
                   res.set_header("Content-Security-Policy",
                                  "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; "
                                  "media-src http: https: blob:; connect-src http: https:; base-uri 'none'; "
                                  "form-action 'none'");
                   res.set_content(*page, "text/html; charset=utf-8");
               });
    const std::pair<const char*, std::shared_ptr<const std::string>> served[] = {
        {"/medias/player.js", *script},
        {"/medias/mpegts.js", readScript(scripts.mpegts)},
        {"/medias/hls.js", readScript(scripts.hls)},
    };
    for (const auto& [path, body] : served) {
        // A copy by name: clang before 16 cannot capture a structured binding itself.
        server.Get(path, [body = body](const httplib::Request&, httplib::Response& res) {
            if (!body) {
                setNotFound(res, "Brak skryptu odtwarzacza.");
                return;
            }
            res.set_header("Cache-Control", "max-age=3600");
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_content(*body, "text/javascript; charset=utf-8");
        });
    }
    return {};
}

} // namespace kadrix::sites::parts
