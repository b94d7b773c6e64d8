// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/description.h"

#include "web/agent.h"
#include "web/textops.h"

#include <QUrl>

namespace kadrix {

namespace {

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

    // The href ends at its closing quote; a window that holds none has no
    // link in it, only whatever text happens to follow the link start.
    const qsizetype a = FindText(linkStart, window);
    const qsizetype linkFrom = a + linkStart.size();
    const qsizetype e = FindTextFrom(quote, window, linkFrom);
    if (e == 0)
        return {};
    return CutText(window, linkFrom, e - linkFrom);
}

QString filmPageAddress(const QString& filmSiteBase, const QString& link)
{
    // Only a link that starts the path, query or fragment leaves the base's
    // authority as it is: "@host", ":port" or "\" after it name another site.
    if (link.isEmpty() || !QStringView(u"/?#").contains(link.front()))
        return {};
    const QString film = filmSiteBase + link;

    // Checked on the bytes libcurl is given, which is what decides where the
    // request goes; a base with user info would send it as credentials.
    const QUrl site(filmSiteBase, QUrl::StrictMode);
    const QUrl url = QUrl::fromEncoded(encodeAddress(film), QUrl::StrictMode);
    const bool sameSite = site.isValid() && url.isValid() && url.scheme() == site.scheme() &&
                          url.host() == site.host() && url.port() == site.port() && !url.host().isEmpty() &&
                          url.userInfo().isEmpty();
    return sameSite ? film : QString();
}

QString readDescription(const QString& filmPage)
{
    const qsizetype d = FindText(descriptionStart, filmPage);
    // The description starts right after the start marker; its end marker
    // is looked for from the description's second character on.
    const qsizetype from = d + descriptionStart.size();
    const qsizetype f = FindTextFrom(descriptionEnd, filmPage, from + 1);
    const QString description = CutText(filmPage, from, f - from);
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
    // no film; an empty one means the page held no usable link at all, and
    // a link that leads off the film site is not the film's page.
    if (link.isEmpty() || link.at(0) == u'P')
        return result;
    const QString film = filmPageAddress(filmSiteBase, link);
    if (film.isEmpty())
        return result;

    const QString page2 = DownloadText(agentName, film, options);
    result.filmPageAddress = film;
    result.found = true;
    result.description = readDescription(page2);
    return result;
}

} // namespace kadrix
