// SPDX-License-Identifier: GPL-3.0-or-later
// The film database's pages are read by fixed offsets around its markers;
// whatever the site sends, reading must neither crash nor hand on a link or
// description that could break what is built from them, nor an address off
// the film site.
//
// Input: the search page, a NUL byte, then the film page (without a NUL
// both readers get the whole input). Both are decoded from UTF-8, as
// downloads are.
#include "web/description.h"
#include "web/htmltext.h"
#include "web/textops.h"

#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "description_fuzz: %s: \"%s\"\n", what, qUtf8Printable(text));
    std::abort();
}

const QString hitMarker = QStringLiteral("class=\"hdr hdr-medium hitTitle\"");
const QString descriptionEnd = QStringLiteral("\"><meta name=keywords");

void checkLink(const QString& searchPage)
{
    const QString link = kadrix::readFilmLink(searchPage);
    // The link is put after the site's base and requested: a quote would
    // end an attribute of the player page's address.
    if (link.contains(u'"'))
        fail("quote in the link", link);
    // It comes from the 70 characters before the first hit, after an href's
    // "<a href=\"", in one piece.
    if (link.size() > 70 - 8)
        fail("link longer than its window", link);
    const qsizetype marker = searchPage.indexOf(hitMarker);
    const QString window = marker < 0 ? searchPage.left(70) : searchPage.left(marker).right(70);
    if (!link.isEmpty() && !window.contains(link) && !searchPage.left(70).contains(link))
        fail("link not taken from the window before the hit", link);
    // A link is only what its closing quote ends; without one there is none.
    const QString cutWindow = kadrix::CutText(searchPage, kadrix::FindText(hitMarker, searchPage) - 70, 70);
    if (!link.isEmpty() && !cutWindow.contains(link + u'"'))
        fail("link without its closing quote", link);
}

// The film page's address stays on the film site however the link is made:
// as libcurl gets it and as the browser is handed it.
void checkAddress(const QString& link)
{
    for (const QString& base :
         {QStringLiteral("http://127.0.0.1:8452"), QStringLiteral("http://filmy.example")}) {
        const QString address = kadrix::filmPageAddress(base, link);
        if (address.isEmpty())
            continue;
        if (address != base + link)
            fail("address not made of the base and the link", address);
        const QUrl site(base);
        for (const QUrl& url : {QUrl(address, QUrl::TolerantMode),
                                QUrl::fromEncoded(kadrix::encodeAddress(address), QUrl::StrictMode)}) {
            if (url.scheme() != site.scheme() || url.host() != site.host() || url.port() != site.port() ||
                !url.userInfo().isEmpty())
                fail("address off the film site", address);
        }
    }
}

void checkDescription(const QString& filmPage)
{
    const QString description = kadrix::readDescription(filmPage);
    // A "<br>" may only come from references that write one.
    if (!filmPage.contains(u'&') && description.contains(QStringLiteral("<br>")))
        fail("<br> left in the description", description);
    if (!filmPage.contains(descriptionEnd) && !description.isEmpty())
        fail("description without an end marker", description);
    if (description.size() > filmPage.size())
        fail("description longer than the page allows", description);
}

// Pages laid out as the site lays them out give back exactly what they hold,
// whatever the link and description are made of.
void checkWellFormed(const QString& linkSource, const QString& descriptionSource)
{
    QString link = linkSource;
    link.remove(u'"');
    link.truncate(48);
    const QString searchPage = QStringLiteral("<ul class=hits>\n<li class=hit><a href=\"") + link + u'"' +
                               hitMarker + QStringLiteral(">Tytul</a></li>\n");
    if (kadrix::readFilmLink(searchPage) != link)
        fail("link of a well-formed search page", link);

    QString description = descriptionSource;
    description.remove(u'"');
    if (description.isEmpty())
        return;
    const QString filmPage = QStringLiteral("<html><head><meta name=description content=\"") + description +
                             descriptionEnd +
                             QStringLiteral(" content=\"film\">\n</head><body></body></html>");
    if (kadrix::readDescription(filmPage) !=
        kadrix::decodeCharacterReferences(kadrix::replaceLineBreakTags(description, QStringLiteral("\r\n"))))
        fail("description of a well-formed film page", description);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const auto* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
    const auto searchSize = static_cast<qsizetype>(nul ? std::size_t(nul - bytes) : size);
    const QString searchPage = QString::fromUtf8(bytes, searchSize);
    const QString filmPage =
        nul ? QString::fromUtf8(nul + 1, static_cast<qsizetype>(size) - searchSize - 1) : searchPage;

    checkLink(searchPage);
    checkAddress(kadrix::readFilmLink(searchPage));
    checkAddress(searchPage);
    checkDescription(filmPage);
    checkWellFormed(searchPage, filmPage);
    return 0;
}
