// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/siteparts.h"

namespace kadrix::sites::parts {

// All three parts are inserted as markup, unescaped, so callers must escape text from a request
// first, as searchPage does.
std::string htmlPage(const std::string& title, const std::string& head, const std::string& body)
{
    return "<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n" + head + "</head>\n<body>\n" + body + "</body>\n</html>\n";
}

void setNotFound(httplib::Response& res, const std::string& what)
{
    res.status = 404;
    // The message goes in unescaped too, so pass fixed wording or escaped text.
    res.set_content(htmlPage("Nie znaleziono", "", "<h1>Nie znaleziono</h1>\n<p>" + what + "</p>\n"),
                    "text/html; charset=utf-8");
}

} // namespace kadrix::sites::parts
