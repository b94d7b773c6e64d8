// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/siteparts.h"

namespace kadrix::sites::parts {

// The reply names the clip's place in its un attribute with a throw-away first
// character: clients put "http://s" in its place, which gives
// http://stream.localhost:PORT/clips/NAME.webm.
void addLinkSite(httplib::Server& server, const SiteData& data, const std::string& streamHostPort)
{
    server.Get("/xml/videolink.php",
               [&data, streamHostPort](const httplib::Request& req, httplib::Response& res) {
                   const auto it = data.videos.find(req.get_param_value("v"));
                   if (it == data.videos.end()) {
                       // No double quote at all, so a client cutting up to the next quote
                       // gets nothing it could take for a place.
                       res.set_content("<?xml version='1.0' encoding='UTF-8'?>\n<error>brak filmu</error>\n",
                                       "text/xml; charset=utf-8");
                       return;
                   }
                   const std::string& clip = it->second.clip;
                   std::error_code ec;
                   const auto size = std::filesystem::file_size(data.dir / "streams" / clip, ec);
                   // Ids and clip names are checked to be plain tokens when the data is
                   // read, so they need no escaping here.
                   res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<video id=\"" + it->first +
                                       "\"><file un=\"X" + streamHostPort.substr(1) + "/clips/" + clip +
                                       (it->second.framed ? std::string(framedMark) : std::string()) +
                                       "\" size=\"" + std::to_string(ec ? 0 : size) + "\"/></video>\n",
                                   "text/xml; charset=utf-8");
               });
}

} // namespace kadrix::sites::parts
