// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/description.h"

#include "support/loopbackserver.h"
#include "support/qtprinters.h"

#include "kadrix/error.h"
#include "sites/sites.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using kadrix::sites::Site;
using kadrix::sites::StandInSites;

namespace {

// The attribute that marks a hit on the film site's search page. The rows put it after the link
// that should be found, because the lookup reads its link from the 70 characters before the
// marker.
const std::string marker = "class=\"hdr hdr-medium hitTitle\"";

// Text padded with blanks to the given number of characters.
std::string padded(std::string s, size_t size)
{
    // The rows use 60 or 70 here to place the marker, or a second link, exactly at the edge of the
    // 70-character window. Text longer than the size would be cut, so the argument must be shorter
    // than it.
    s.resize(size, ' ');
    return s;
}

std::string filmPage(const std::string& description)
{
    // The description stands between the start tag and the text "><meta name=keywords, the two
    // marks the lookup cuts at. It goes in unescaped, so a case can pass tags, references or bytes
    // in another charset.
    return "<html><head><meta name=description content=\"" + description +
           "\"><meta name=keywords content=\"film\"></head><body>strona</body></html>";
}

// One search and what must come of it. The rows fill this by position, so a new field has to be
// added at the same place in each row.
struct Row {
    const char* label;
    QString name;
    // The search target as the site decodes it, and as the client sent it.
    std::string query;
    // Differs from query where the address needs encoding: Miś is the key the page is stored
    // under, Mi%C5%9B is what the request line must carry.
    std::string queryOnWire;
    std::string searchPage;
    // The film page target and body; none when the search must stop there.
    std::optional<std::string> filmTarget;
    std::string filmTargetOnWire;
    std::string filmBody;
    // False goes with an empty filmTarget: the search gave no usable link, so there is no second
    // request, no address and no description.
    bool found;
    QString description;
};

class LookUpDescriptionTest : public testing::Test {
protected:
    // Runs before each test of the fixture. A failed ASSERT here makes GoogleTest skip the test's
    // body, so no test runs against sites that did not start.
    void SetUp() override
    {
        const auto started = m_sites.start();
        ASSERT_TRUE(started) << started.error().toStdString();
    }

    QString base() const { return QString::fromStdString(m_sites.base(Site::Films)); }

    // An empty data folder: only the pages a row puts in exist.
    StandInSites m_sites{std::filesystem::path("/nonexistent/kadrix-test-data")};
};

// Each row runs one lookup of two steps: the name gives a search, the search page gives a link,
// and the film page behind it gives the description. The requests are compared as well as the
// result, so a right description reached by a wrong address still fails.
TEST_F(LookUpDescriptionTest, FollowsTheFirstHitToTheDescription)
{
    // Here the marker starts 38 characters in, less than a full window, so for rows that use this
    // page alone the link is found near the very start. The first row puts over 200 characters
    // before it to test a window that starts further on.
    const std::string hit = "<ul><li><a href=\"/film/Rejs-1970-112\" " + marker + ">Rejs</a></li></ul>";
    // Padding decides most search rows. In the row without a link start, 50 dashes push the window
    // to <b data=/film/Bez-8" x: the eight characters <b data= are skipped and position 9 is the
    // slash. In the row without a hit, 30 characters of markup and 60 dots put the first quote
    // past character 70. In the row without a description start, 30 letters put Ś at position 31.
    // An end marker right at the description's first character is passed over, so the text runs on
    // to the second one.
    const std::vector<Row> rows = {
        {"a normal hit", u"Rejs (1970)"_s, "/search/film?q=Rejs", "/search/film?q=Rejs",
         "<html><body>" + std::string(200, '.') + hit, "/film/Rejs-1970-112", "/film/Rejs-1970-112",
         filmPage("Statek, rejs i pasazerowie.<br>Komedia."), true,
         u"Statek, rejs i pasazerowie.\r\nKomedia."_s},
        {"name cut at the slash before the parenthesis, and trimmed", u"  Miś / Teddy Bear (1981)"_s,
         "/search/film?q=Miś", "/search/film?q=Mi%C5%9B", hit, "/film/Rejs-1970-112", "/film/Rejs-1970-112",
         filmPage("opis"), true, u"opis"_s},
        {"name cut at the parenthesis, and trimmed", u"Kiler\t(1997)"_s, "/search/film?q=Kiler",
         "/search/film?q=Kiler", hit, "/film/Rejs-1970-112", "/film/Rejs-1970-112", filmPage("opis"), true,
         u"opis"_s},
        {"a name with neither searches for nothing", u"Vabank"_s, "/search/film?q=", "/search/film?q=", hit,
         "/film/Rejs-1970-112", "/film/Rejs-1970-112", filmPage("opis"), true, u"opis"_s},
        {"no hit marker: the link comes from the first 70 characters", u"A (1)"_s, "/search/film?q=A",
         "/search/film?q=A", padded("<a href=\"/film/Pierwszy-1\">", 70) + "<a href=\"/film/Drugi-2\">",
         "/film/Pierwszy-1", "/film/Pierwszy-1", filmPage("pierwszy"), true, u"pierwszy"_s},
        {"hit marker near the start: the window reaches past it", u"A (1)"_s, "/search/film?q=A",
         "/search/film?q=A", "<p " + marker + "></p><a href=\"/film/Za-3\">" + std::string(100, '.') + marker,
         "/film/Za-3", "/film/Za-3", filmPage("za"), true, u"za"_s},
        {"no link start: the link is read from position 9 of the window", u"A (1)"_s, "/search/film?q=A",
         "/search/film?q=A", std::string(50, '-') + padded("<b data=/film/Bez-8\" x", 70) + marker,
         "/film/Bez-8", "/film/Bez-8", filmPage("bez"), true, u"bez"_s},
        {"the link ends at its closing quote", u"A (1)"_s, "/search/film?q=A", "/search/film?q=A",
         padded("<a href=\"/film/Krotki-4\" title=\"x\"", 70) + marker, "/film/Krotki-4", "/film/Krotki-4",
         filmPage("krotki"), true, u"krotki"_s},
        {"a link beginning with P is the site's no-hit answer",
         u"Nic (2000)"_s,
         "/search/film?q=Nic",
         "/search/film?q=Nic",
         "<a href=\"Przykro nam, nic nie znaleziono\" " + marker,
         std::nullopt,
         {},
         {},
         false,
         {}},
        {"an empty link",
         u"Nic (2000)"_s,
         "/search/film?q=Nic",
         "/search/film?q=Nic",
         padded("<a href=\"\" ", 70) + marker,
         std::nullopt,
         {},
         {},
         false,
         {}},
        {"no closing quote after the link start: no link",
         u"Nic (2000)"_s,
         "/search/film?q=Nic",
         "/search/film?q=Nic",
         std::string(10, '-') + padded("<a href=\"/film/Bez-cudzyslowu-5 title=x", 60) + marker,
         std::nullopt,
         {},
         {},
         false,
         {}},
        {"no hit and no quote in the first 70 characters: no link",
         u"Nic (2000)"_s,
         "/search/film?q=Nic",
         "/search/film?q=Nic",
         "<html><body><h1>Szukaj</h1><p>" + std::string(60, '.') + "</p><a href=\"/film/Dalej-6\"></body>",
         std::nullopt,
         {},
         {},
         false,
         {}},
        {"no description start: the cut starts at position 31", u"A (1)"_s, "/search/film?q=A",
         "/search/film?q=A", hit, "/film/Rejs-1970-112", "/film/Rejs-1970-112",
         std::string(30, 'a') + "ŚRODEK\"><meta name=keywords", true, u"ŚRODEK"_s},
        {"no description end: empty description", u"A (1)"_s, "/search/film?q=A", "/search/film?q=A", hit,
         "/film/Rejs-1970-112", "/film/Rejs-1970-112", "<meta name=description content=\"urwany opis", true,
         QString()},
        {"the end marker is looked for from the description's second character", u"A (1)"_s,
         "/search/film?q=A", "/search/film?q=A", hit, "/film/Rejs-1970-112", "/film/Rejs-1970-112",
         "<meta name=description content=\"\"><meta name=keywords content=\"a\"><meta name=keywords", true,
         u"\"><meta name=keywords content=\"a"_s},
        {"every form of <br> breaks lines, then references decode", u"A (1)"_s, "/search/film?q=A",
         "/search/film?q=A", hit, "/film/Rejs-1970-112", "/film/Rejs-1970-112",
         filmPage(
             "Raz<BR>dwa<br>trzy<br/>cztery<br />&quot;pięć&quot; &amp; &#380;&ndash;&#x17C; &lt;br&gt;"),
         true, u"Raz\r\ndwa\r\ntrzy\r\ncztery\r\n\"pięć\" & ż–ż <br>"_s},
        {"an ampersand in the name stays in the query", u"Tom & Jerry (1940)"_s, "/search/film?q=Tom & Jerry",
         "/search/film?q=Tom%20%26%20Jerry", hit, "/film/Rejs-1970-112", "/film/Rejs-1970-112",
         filmPage("kot i mysz"), true, u"kot i mysz"_s},
        {"a plus in the name is no blank", u"Romeo + Julia (1996)"_s, "/search/film?q=Romeo + Julia",
         "/search/film?q=Romeo%20%2B%20Julia", hit, "/film/Rejs-1970-112", "/film/Rejs-1970-112",
         filmPage("werona"), true, u"werona"_s},
        {"a hash in the name ends no query", u"Numer #9 (2000)"_s, "/search/film?q=Numer #9",
         "/search/film?q=Numer%20%239", hit, "/film/Rejs-1970-112", "/film/Rejs-1970-112",
         filmPage("dziewiec"), true, u"dziewiec"_s},
        {"Polish letters in the link and the description", u"Miś (1981)"_s, "/search/film?q=Miś",
         "/search/film?q=Mi%C5%9B", "<a href=\"/film/Miś-1981\" " + marker, "/film/Miś-1981",
         "/film/Mi%C5%9B-1981", filmPage("Zażółć gęślą jaźń<br>Źdźbło"), true,
         u"Zażółć gęślą jaźń\r\nŹdźbło"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Forgets the previous row's requests, since the comparison below is with the whole list
        // and not with its tail.
        m_sites.clearRequests();
        m_sites.setPage(Site::Films, row.query, row.searchPage);
        // Rows that must stop after the search store no film page. A lookup that went on would
        // show up as a second entry in the request list.
        if (row.filmTarget)
            m_sites.setPage(Site::Films, *row.filmTarget, row.filmBody);

        const kadrix::DescriptionResult result = kadrix::LookUpDescription(base(), row.name);

        // The complete list in order: the search, then the film page if there is one. An extra
        // request fails the row just as a missing one does.
        std::vector<std::string> expectedTargets{row.queryOnWire};
        if (row.filmTarget)
            expectedTargets.push_back(row.filmTargetOnWire);
        EXPECT_EQ(m_sites.requests(Site::Films), expectedTargets);
        EXPECT_EQ(result.found, row.found);
        EXPECT_EQ(result.description, row.description);
        // Built from the decoded target, not the one on the wire: the address given back reads
        // /film/Miś-1981 while the server saw /film/Mi%C5%9B-1981.
        const QString filmAddress =
            row.filmTarget ? base() + QString::fromStdString(*row.filmTarget) : QString();
        EXPECT_EQ(result.filmPageAddress, filmAddress);
    }
}

// Polish sites long wrote their pages in Windows-1250 or ISO-8859-2, named
// in the header or only in the page itself.
TEST_F(LookUpDescriptionTest, FilmPageInTheCharsetItNames)
{
    // The same words in two charsets. They differ in three letters: ś, ą and ź are 9C, B9 and 9F
    // in Windows-1250 but B6, B1 and BC in ISO-8859-2. Taking one charset for the other therefore
    // spoils the expected text. Each escape is followed by a character that is no hex digit, or by
    // a new escape, so none swallows its neighbour.
    const std::string windows1250 = "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1";
    const std::string iso88592 = "Za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb1 ja\xbc\xf1";
    struct Case {
        const char* label;
        std::string contentType;
        std::string head;
        std::string description;
    };
    // The header cases leave the page's head empty, and the meta cases leave the header without a
    // charset, so each case has a single source for the charset.
    const std::vector<Case> cases = {
        {"windows-1250 in the header", "text/html; charset=windows-1250", "", windows1250},
        {"iso-8859-2 in the header", "text/html; charset=iso-8859-2", "", iso88592},
        {"windows-1250 in a meta tag", "text/html", "<meta charset=\"windows-1250\">", windows1250},
        {"iso-8859-2 in an http-equiv", "text/html",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">", iso88592},
    };
    // Plain ASCII, so the search step reads the same in every charset below and a failure points
    // at the film page.
    const std::string hit = "<a href=\"/film/Pociag-1959\"" + marker + ">Pociag</a>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_sites.setPage(Site::Films, "/search/film?q=Pociag", hit, c.contentType);
        // filmPage starts with <html><head>, which is 12 characters. Cutting them off and writing
        // them again lets the case's meta tag stand inside the head, before the description.
        m_sites.setPage(Site::Films, "/film/Pociag-1959",
                        "<html><head>" + c.head + filmPage(c.description).substr(12), c.contentType);

        const kadrix::DescriptionResult result = kadrix::LookUpDescription(base(), u"Pociag (1959)"_s);

        EXPECT_TRUE(result.found);
        EXPECT_EQ(result.description, u"Zażółć gęślą jaźń"_s);
    }
}

// A search page may put anything in the hit's href. Glued after the film
// site's base, text that does not start the path reaches into the address's
// authority and would send the second request, with the base as credentials,
// to whichever host the page names.
TEST_F(LookUpDescriptionTest, LinkThatLeavesTheFilmSiteIsNotFollowed)
{
    // Answers like a film site, so that a lookup that went there would find
    // a description and show it.
    kadrix::test::LoopbackServer elsewhere(kadrix::test::httpResponse(200, filmPage("obca strona")));
    // A host and port as they would stand in an address, to be placed behind whatever turns the
    // film site's own host into something else.
    const std::string other = "127.0.0.1:" + std::to_string(elsewhere.port());
    const std::string films = std::to_string(m_sites.port(Site::Films));
    const std::vector<std::string> links = {
        "@" + other + "/film/x",
        "@localhost:" + std::to_string(elsewhere.port()) + "/film/x",
        ":" + films + "@" + other + "/x",
        "\\@" + other + "/x",
        "%40" + other + "/x",
        ":" + std::to_string(elsewhere.port()) + "/x",
        "0/x",
        ".localhost/x",
    };
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        m_sites.clearRequests();
        m_sites.setPage(Site::Films, "/search/film?q=Obcy",
                        "<a href=\"" + link + "\"" + marker + ">Obcy</a>");

        // Declared outside the try block so that the checks below also run after an exception,
        // then on a default result.
        kadrix::DescriptionResult result;
        try {
            result = kadrix::LookUpDescription(base(), u"Obcy (2001)"_s);
        } catch (const kadrix::Error& e) {
            // A bad address may fail to connect and so leave no trace at any server. The exception
            // is then the sign that a second download was attempted. ADD_FAILURE, unlike FAIL,
            // lets the remaining links run.
            ADD_FAILURE() << "the second download was tried: " << e.message().toStdString();
        }
        EXPECT_FALSE(result.found);
        EXPECT_EQ(result.filmPageAddress, QString());
        EXPECT_EQ(result.description, QString());
        // The search itself must have been made; without this check a lookup that did nothing at
        // all would pass.
        EXPECT_EQ(m_sites.requests(Site::Films), std::vector<std::string>{"/search/film?q=Obcy"});
        for (Site site : {Site::News, Site::Links, Site::Player, Site::Stream})
            EXPECT_TRUE(m_sites.requests(site).empty());
    }
    // Asked once after the loop, as the server collects the targets of all the links.
    EXPECT_TRUE(elsewhere.targets().empty());
}

// Once the path, query or fragment has begun, the rest stays on the film
// site, even when it looks like an address of its own.
TEST_F(LookUpDescriptionTest, PathThatNamesAnotherHostStaysOnTheFilmSite)
{
    kadrix::test::LoopbackServer elsewhere(kadrix::test::httpResponse(200, filmPage("obca strona")));
    const std::string other = "127.0.0.1:" + std::to_string(elsewhere.port());
    struct Case {
        std::string link;
        std::string target;
        std::string targetOnWire;
    };
    // The target is the key the page is stored under. A link that starts with a question mark has
    // an empty path, which is sent as a slash. A fragment is not sent at all, so the last case
    // asks for the bare slash. The backslash goes out as %5C and so cannot be taken for a second
    // slash.
    const std::vector<Case> cases = {
        {"//" + other + "/x", "//" + other + "/x", "//" + other + "/x"},
        {"/\\" + other + "/x", "/\\" + other + "/x", "/%5C" + other + "/x"},
        {"/x@" + other + "/y", "/x@" + other + "/y", "/x@" + other + "/y"},
        {"?@" + other + "/x", "/?@" + other + "/x", "/?@" + other + "/x"},
        {"#@" + other + "/x", "/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        m_sites.clearRequests();
        m_sites.setPage(Site::Films, "/search/film?q=Obcy",
                        "<a href=\"" + c.link + "\"" + marker + ">Obcy</a>");
        m_sites.setPage(Site::Films, c.target, filmPage("nasza strona"));

        const kadrix::DescriptionResult result = kadrix::LookUpDescription(base(), u"Obcy (2001)"_s);

        EXPECT_TRUE(result.found);
        // The link comes back as the page wrote it, fragment and backslash included; only the
        // request is encoded.
        EXPECT_EQ(result.filmPageAddress, base() + QString::fromStdString(c.link));
        EXPECT_EQ(result.description, u"nasza strona"_s);
        EXPECT_EQ(m_sites.requests(Site::Films),
                  (std::vector<std::string>{"/search/film?q=Obcy", c.targetOnWire}));
    }
    EXPECT_TRUE(elsewhere.targets().empty());
}

// Checks the rule behind the two tests above without a server: base and link are joined as text,
// and the result is given back only if it still has the base's scheme, host and port and no user
// info.
TEST(FilmPageAddressTest, KeepsTheBasesSchemeHostAndPortWithoutUserInfo)
{
    struct Case {
        const char* label;
        QString base;
        QString link;
        QString address; // empty: refused
    };
    // The refused links change the authority in different ways. .evil.example/x makes the host
    // filmy.example.evil.example, s.evil/x makes it filmy.examples.evil, and 2/x turns port 845
    // into 8452. The fullwidth solidus looks like a slash but starts no path. The last two cases
    // have a good link, and it is the base that is refused. Accepted links keep their blanks and
    // Polish letters, as encoding comes later.
    const std::vector<Case> cases = {
        {"a path", u"http://filmy.example"_s, u"/film/x"_s, u"http://filmy.example/film/x"_s},
        {"a path with a port", u"http://127.0.0.1:8452"_s, u"/film/x"_s, u"http://127.0.0.1:8452/film/x"_s},
        {"blanks and Polish letters in the path", u"http://filmy.example"_s, u"/film/Miś y "_s,
         u"http://filmy.example/film/Miś y "_s},
        {"a query", u"http://filmy.example"_s, u"?@evil.example/x"_s,
         u"http://filmy.example?@evil.example/x"_s},
        {"a fragment", u"http://filmy.example"_s, u"#@evil.example/x"_s,
         u"http://filmy.example#@evil.example/x"_s},
        {"the host made longer", u"http://filmy.example"_s, u".evil.example/x"_s, {}},
        {"the host made longer by letters", u"http://filmy.example"_s, u"s.evil/x"_s, {}},
        {"user info", u"http://filmy.example"_s, u"@evil.example/x"_s, {}},
        {"a second port", u"http://filmy.example:8452"_s, u":8453/x"_s, {}},
        {"a port where the base names none", u"http://filmy.example"_s, u":8453/x"_s, {}},
        {"a longer port", u"http://filmy.example:845"_s, u"2/x"_s, {}},
        {"a backslash before user info", u"http://filmy.example"_s, u"\\@evil.example/x"_s, {}},
        {"an encoded at sign", u"http://filmy.example"_s, u"%40evil.example/x"_s, {}},
        {"a fullwidth solidus", u"http://filmy.example"_s, u"／@evil.example/x"_s, {}},
        {"an empty link", u"http://filmy.example"_s, QString(), {}},
        {"a base with user info", u"http://u:p@filmy.example"_s, u"/film/x"_s, {}},
        {"a base without a host", u"http:"_s, u"/film/x"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(kadrix::filmPageAddress(c.base, c.link), c.address);
    }
}

TEST_F(LookUpDescriptionTest, DownloadFailureReachesTheCaller)
{
    // The port is taken while the site still runs; after the stop nobody listens there and the
    // search fails to connect. That must reach the caller as an Error, not as a result with found
    // set to false.
    const QString closed = u"http://127.0.0.1:%1"_s.arg(m_sites.port(Site::Films));
    m_sites.stop();
    EXPECT_THROW(kadrix::LookUpDescription(closed, u"Rejs (1970)"_s), kadrix::Error);
}

} // namespace
