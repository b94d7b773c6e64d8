// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kadrix/result.h"
#include "sites/sites.h"

#include <QString>

#include <httplib.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What the five stand-in sites share: the contents of the data folder and the
// functions that put each site's handlers on its own server.
namespace kadrix::sites::parts {

struct Film {
    std::string slug;
    QString title;
    int year = 0;
    // HTML text with <br> line breaks, as it stands in films.tsv.
    QString description;
};

struct Video {
    // The clip's file name in streams/.
    std::string clip;
    // The host shows its player in a frame of another origin.
    bool framed = false;
};

// What the link service adds to a framed video's stream address, and the
// player site takes for its sign.
inline constexpr std::string_view framedMark = ";ramka";

struct SiteData {
    std::filesystem::path dir;
    // Empty when news/novem.html does not exist: the news site then answers 404.
    std::string newsPage;
    std::vector<Film> films;
    // Video id -> its clip.
    std::map<std::string, Video> videos;
};

// Reads the data folder. A missing folder or file gives an empty site; a file
// that is there but unreadable or malformed fails, naming file and line.
[[nodiscard]] Result<SiteData> loadSiteData(const std::filesystem::path& dir);

// The longest slug whose link still fits whole in the 70 characters that a
// reader of the search page takes before the hit marker.
inline constexpr std::size_t maxSlugLength = 28;

std::string htmlPage(const std::string& title, const std::string& head, const std::string& body);
void setNotFound(httplib::Response& res, const std::string& what);

void addNewsSite(httplib::Server& server, const SiteData& data);
void addFilmSite(httplib::Server& server, const SiteData& data);
// streamHostPort: "stream.localhost:PORT", where the clips are served.
void addLinkSite(httplib::Server& server, const SiteData& data, const std::string& streamHostPort);
void addStreamSite(httplib::Server& server, const SiteData& data);
// Reads the scripts once; a script that cannot be read answers 404. Fails
// only when the page itself is not compiled in.
[[nodiscard]] Result<void> addPlayerSite(httplib::Server& server, const PlayerScripts& scripts);

// The Content-Type the stream server sends for a clip's file name, or
// nullptr for a kind of file it does not serve.
const char* clipContentType(const std::string& fileName);

// Search page of the film database for a query as the client sent it
// (percent-decoded). Exposed for the tests of the page layout.
std::string searchPage(const SiteData& data, const QString& query);
std::string filmPage(const Film& film);

} // namespace kadrix::sites::parts
