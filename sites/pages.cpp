#include "sites/siteparts.h"

namespace kadrix::sites::parts {

std::string htmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        default:
            out += c;
        }
    }
    return out.toStdString();
}

std::string htmlPage(const std::string& title, const std::string& head, const std::string& body)
{
    return "<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n" + head + "</head>\n<body>\n" + body + "</body>\n</html>\n";
}

void setNotFound(httplib::Response& res, const std::string& what)
{
    res.status = 404;
    res.set_content(htmlPage("Nie znaleziono", "", "<h1>Nie znaleziono</h1>\n<p>" + what + "</p>\n"),
                    "text/html; charset=utf-8");
}

} // namespace kadrix::sites::parts
