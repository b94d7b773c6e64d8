#include "sites/siteparts.h"

#include <fstream>
#include <iterator>

namespace kadrix::sites::parts {

// Clips are a few tens of KiB, so each is read whole and handed to the server
// as the body, which also answers Range requests with 206 from it.
void addStreamSite(httplib::Server& server, const SiteData& data)
{
    server.Get(R"(/clips/([A-Za-z0-9_-]+\.webm))",
               [&data](const httplib::Request& req, httplib::Response& res) {
                   std::ifstream in(data.dir / "streams" / req.matches[1].str(), std::ios::binary);
                   if (!in) {
                       setNotFound(res, "Nie ma takiego klipu.");
                       return;
                   }
                   res.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                   res.set_header("Content-Type", "video/webm");
                   res.set_header("Accept-Ranges", "bytes");
               });
}

} // namespace kadrix::sites::parts
