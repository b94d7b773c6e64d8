// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/siteparts.h"

#include "kadrix/regularfile.h"

#include <cerrno>

namespace kadrix::sites::parts {

namespace {

struct ClipType {
    const char* extension;
    const char* contentType;
};

// What a video host sends for each kind of file the demo holds.
constexpr ClipType clipTypes[] = {
    {".webm", "video/webm"}, {".mp4", "video/mp4"},
    {".flv", "video/x-flv"}, {".m3u8", "application/vnd.apple.mpegurl"},
    {".ts", "video/mp2t"},   {".mp3", "audio/mpeg"},
};

// The player page lives on another origin and its scripts fetch the clips
// with Range requests, so every answer carries what lets them read it.
void setCorsHeaders(httplib::Response& res)
{
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Range");
    res.set_header("Access-Control-Expose-Headers", "Content-Length, Content-Range, Accept-Ranges");
    res.set_header("Access-Control-Max-Age", "600");
}

} // namespace

const char* clipContentType(const std::string& fileName)
{
    for (const ClipType& type : clipTypes) {
        if (fileName.ends_with(type.extension)) {
            return type.contentType;
        }
    }
    return nullptr;
}

// Clips are at most a few MiB, so each is read whole and handed to the server
// as the body, which also answers Range requests with 206 from it. A file far
// larger than a clip, or one that is no regular file, is not served.
constexpr qsizetype maxClipBytes = 256 * 1024 * 1024;

void addStreamSite(httplib::Server& server, const SiteData& data)
{
    const char* const clipPath = R"(/clips/([A-Za-z0-9_-]+\.[a-z0-9]+))";
    server.Get(clipPath, [&data](const httplib::Request& req, httplib::Response& res) {
        setCorsHeaders(res);
        const std::string name = req.matches[1].str();
        const char* type = clipContentType(name);
        const Result<QByteArray, FileError> clip =
            type ? readRegularFile(data.dir / "streams" / name, maxClipBytes) : failure(FileError{ENOENT});
        if (!clip) {
            setNotFound(res, "Nie ma takiego klipu.");
            return;
        }
        res.body = clip->toStdString();
        res.set_header("Content-Type", type);
        res.set_header("Accept-Ranges", "bytes");
    });
    server.Options(clipPath, [](const httplib::Request&, httplib::Response& res) {
        setCorsHeaders(res);
        res.status = 204;
    });
}

} // namespace kadrix::sites::parts
