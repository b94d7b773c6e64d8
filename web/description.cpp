#include "description.h"

#include "textops.h"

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

    const qsizetype marker = FindText(hitMarker, page);
    const QString window = CutText(page, marker - windowSize, windowSize);

    // The href ends at its closing quote; without one the link runs to the
    // end of the window.
    const qsizetype a = FindText(linkStart, window);
    const qsizetype linkFrom = a + linkStart.size();
    const qsizetype e = FindTextFrom(quote, window, linkFrom);
    QString link = e > 0 ? CutText(window, linkFrom, e - linkFrom) : CutText(window, linkFrom, windowSize);
    link = ReplaceAll(link, quote, QString());

    // A link starting with "P" is what the site gives when the search found
    // no film; an empty one means the page held no usable link at all.
    if (link.isEmpty() || link.at(0) == u'P')
        return result;

    const QString film = filmSiteBase + link;
    const QString page2 = DownloadText(agentName, film, options);
    result.filmPageAddress = film;

    const qsizetype d = FindText(descriptionStart, page2);
    const qsizetype f = FindTextFrom(descriptionEnd, page2, d + 32);
    QString description = CutText(page2, d + 31, f - d - 31);
    description = ReplaceAll(description, QStringLiteral("<br>"), QStringLiteral("\r\n"));

    result.found = true;
    result.description = description;
    return result;
}

} // namespace kadrix
