// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/siteparts.h"

#include <algorithm>

namespace kadrix::sites::parts {

namespace {

const std::string pageStyle = "<style>\n"
                              "body{font-family:sans-serif;margin:2em;background:#f4f1ea;color:#222}\n"
                              "h1{font-size:1.4em}\n"
                              ".hitTitle{font-weight:bold;color:#7a2a12}\n"
                              ".year{color:#666}\n"
                              "</style>\n";

std::string filmLink(const Film& film)
{
    return "/film/" + film.slug;
}

} // namespace

// Readers of this page take the 70 characters before the first hit marker and
// cut the link out of them by fixed offsets: from after the first `<a href="`
// up to the end of those 70 characters, with quotes dropped. So the marker
// follows the href's closing quote directly (no blank that would end up in
// the link), nothing before the first link in that stretch holds a quote or
// another link, and slugs are short enough for the link to fit whole.
std::string searchPage(const SiteData& data, const QString& query)
{
    const QString q = query.trimmed();
    std::vector<const Film*> hits;
    if (!q.isEmpty()) {
        for (const Film& film : data.films) {
            if (film.title.contains(q, Qt::CaseInsensitive)) {
                hits.push_back(&film);
            }
        }
        // A title that is exactly the query is the film the user meant.
        std::stable_partition(hits.begin(), hits.end(), [&q](const Film* film) {
            return film->title.compare(q, Qt::CaseInsensitive) == 0;
        });
    }

    const std::string shown = q.toHtmlEscaped().toStdString();
    if (hits.empty()) {
        // The comment puts a capital "P" where such a reader looks for the
        // link when there is no marker: it takes that as "nothing found".
        return "<!-- == Pusta lista wynikow == -->\n" +
               htmlPage("Brak wynikow - Filmoteka", pageStyle,
                        "<h1>Brak wynikow</h1>\n<p>Nie znaleziono filmu o tytule &bdquo;" + shown +
                            "&rdquo;.</p>\n");
    }

    std::string body = "<h1>Wyniki wyszukiwania: " + shown +
                       "</h1>\n<p class=count>Znalezione filmy: " + std::to_string(hits.size()) +
                       "</p>\n<ul class=hits>\n";
    for (const Film* film : hits) {
        body += "<li class=hit><a href=\"" + filmLink(*film) + "\"class=\"hdr hdr-medium hitTitle\">" +
                film->title.toHtmlEscaped().toStdString() + "</a> <span class=year>(" +
                std::to_string(film->year) + ")</span></li>\n";
    }
    body += "</ul>\n";
    return htmlPage("Szukaj: " + shown + " - Filmoteka", pageStyle, body);
}

// The description goes into the content attribute as it stands, <br> breaks
// and character references included; only a quote would end the attribute
// early, so it becomes a reference.
std::string filmPage(const Film& film)
{
    QString inAttribute = film.description;
    inAttribute.replace(QStringLiteral("\""), QStringLiteral("&quot;"));
    const std::string title = film.title.toHtmlEscaped().toStdString();
    const std::string year = std::to_string(film.year);
    const std::string head = "<meta name=description content=\"" + inAttribute.toStdString() +
                             "\"><meta name=keywords content=\"film, " + title + ", " + year + "\">\n" +
                             pageStyle;
    const std::string body = "<h1>" + title + " <span class=year>(" + year + ")</span></h1>\n<p class=opis>" +
                             film.description.toStdString() + "</p>\n";
    return htmlPage(title + " (" + year + ") - Filmoteka", head, body);
}

void addFilmSite(httplib::Server& server, const SiteData& data)
{
    server.Get("/search/film", [&data](const httplib::Request& req, httplib::Response& res) {
        const QString query = QString::fromStdString(req.get_param_value("q"));
        res.set_content(searchPage(data, query), "text/html; charset=utf-8");
    });
    server.Get("/film/([^/]+)", [&data](const httplib::Request& req, httplib::Response& res) {
        std::string slug = req.matches[1].str();
        // Readers that cut the link by offsets may carry blanks after it.
        while (!slug.empty() && (slug.back() == ' ' || slug.back() == '\t')) {
            slug.pop_back();
        }
        const auto it = std::find_if(data.films.begin(), data.films.end(),
                                     [&slug](const Film& film) { return film.slug == slug; });
        if (it == data.films.end()) {
            setNotFound(res, "Nie ma takiego filmu w bazie.");
            return;
        }
        res.set_content(filmPage(*it), "text/html; charset=utf-8");
    });
}

} // namespace kadrix::sites::parts
