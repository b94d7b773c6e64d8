#include "web/description.h"

#include "web/textops.h"

namespace kadrix {

namespace {

const QString agentName = QStringLiteral("X");
const QString searchPath = QStringLiteral("/search/film?q=");
const QString hitMarker = QStringLiteral("class=\"hdr hdr-medium hitTitle\"");
const QString linkStart = QStringLiteral("<a href=\"");
const QString quote = QStringLiteral("\"");
const QString descriptionStart = QStringLiteral("meta name=description content=\"");
const QString descriptionEnd = QStringLiteral("\"><meta name=keywords");

// The search page is cut by fixed offsets around the first hit: the link of
// the hit's title stands in the 70 characters before the hit marker.
constexpr qsizetype windowSize = 70;

} // namespace

QString readFilmLink(const QString& searchPage)
{
    const qsizetype marker = FindText(hitMarker, searchPage);
    const QString window = CutText(searchPage, marker - windowSize, windowSize);

    // The href ends at its closing quote; without one the link runs to the
    // end of the window.
    const qsizetype a = FindText(linkStart, window);
    const qsizetype linkFrom = a + linkStart.size();
    const qsizetype e = FindTextFrom(quote, window, linkFrom);
    const QString link =
        e > 0 ? CutText(window, linkFrom, e - linkFrom) : CutText(window, linkFrom, windowSize);
    return ReplaceAll(link, quote, QString());
}

QString readDescription(const QString& filmPage)
{
    const qsizetype d = FindText(descriptionStart, filmPage);
    const qsizetype f = FindTextFrom(descriptionEnd, filmPage, d + 32);
    const QString description = CutText(filmPage, d + 31, f - d - 31);
    return ReplaceAll(description, QStringLiteral("<br>"), QStringLiteral("\r\n"));
}

DescriptionResult LookUpDescription(const QString& filmSiteBase, const QString& name,
                                    const DownloadOptions& options)
{
    DescriptionResult result;

    // Catalogue names carry the original title after "/" or the year in
    // "(...)"; the site is searched by the title before them.
    const qsizetype slash = FindText(QStringLiteral("/"), name);
    QString query =
        slash > 0 ? CutText(name, 1, slash - 1) : CutText(name, 1, FindText(QStringLiteral("("), name) - 1);
    query = TrimText(query);

    const QString page = DownloadText(agentName, filmSiteBase + searchPath + query, options);
    const QString link = readFilmLink(page);

    // A link starting with "P" is what the site gives when the search found
    // no film; an empty one means the page held no usable link at all.
    if (link.isEmpty() || link.at(0) == u'P')
        return result;

    const QString film = filmSiteBase + link;
    const QString page2 = DownloadText(agentName, film, options);
    result.filmPageAddress = film;
    result.found = true;
    result.description = readDescription(page2);
    return result;
}

} // namespace kadrix
