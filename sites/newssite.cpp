// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/siteparts.h"

namespace kadrix::sites::parts {

void addNewsSite(httplib::Server& server, const SiteData& data)
{
    // The handler keeps a reference, so data must outlive the server. The page is sent as it
    // stands; an empty one gives a 404.
    server.Get("/novem.html", [&data](const httplib::Request&, httplib::Response& res) {
        if (data.newsPage.empty()) {
            setNotFound(res, "Brak strony z nowosciami.");
            return;
        }
        res.set_content(data.newsPage, "text/html; charset=utf-8");
    });
}

} // namespace kadrix::sites::parts
