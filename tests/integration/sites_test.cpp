// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/sites.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kadrix::sites::Site;
using kadrix::sites::StandInSites;

namespace {

const QString hitMarker = QStringLiteral("class=\"hdr hdr-medium hitTitle\"");
// This marker is 31 characters long, and readerDescription() counts on that number: a change here
// needs the same change there.
const QString descriptionStart = QStringLiteral("meta name=description content=\"");
const QString descriptionEnd = QStringLiteral("\"><meta name=keywords");

// Throws rather than falling back to a relative path, so a run without the variable stops with the
// reason instead of failing on missing files.
std::filesystem::path demoDir()
{
    const char* source = std::getenv("KADRIX_SOURCE_DIR");
    if (source == nullptr) {
        throw std::runtime_error("KADRIX_SOURCE_DIR is not set; run the test through ctest");
    }
    return std::filesystem::path(source) / "demo";
}

// A file that cannot be opened gives an empty string, not an error. That is why the clip tests
// check the size before they compare contents.
std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Encodes the UTF-8 bytes of the text, so a blank becomes %20 and "ż" becomes %C5%BC. The result
// can go straight into a target, since get() sends it unchanged.
std::string percentEncoded(const QString& text)
{
    return QUrl::toPercentEncoding(text).toStdString();
}

// The clamped, 1-based cut the program's page readers use.
QString cut(const QString& text, qsizetype index, qsizetype count)
{
    // A negative count has to be caught here because QString::mid() would take it as "to the end".
    // It comes up when an end marker is not found.
    if (text.isEmpty() || count < 0) {
        return {};
    }
    // Only the start is moved up, the count stays as it was: index -70 with count 70 gives the
    // first 70 characters, not an empty string.
    index = std::max<qsizetype>(index, 1);
    return index > text.size() ? QString() : text.mid(index - 1, count);
}

// How a reader of the search page gets the film link: the 70 characters
// before the first hit marker, from after the first link start, with the
// quote sought from the window's 18th character, quotes then dropped.
QString readerLink(const QString& page)
{
    // Adding 1 turns Qt's 0-based index into a 1-based one and "not found" into 0. Without a hit
    // marker the window is therefore the first 70 characters of the page, which the no-hit check
    // in the search test depends on.
    const qsizetype m = page.indexOf(hitMarker) + 1;
    const QString window = cut(page, m - 70, 70);
    const qsizetype a = window.indexOf(QStringLiteral("<a href=\"")) + 1;
    const qsizetype e = window.indexOf(u'"', 17) + 1;
    // The link start is 9 characters long, so the link begins at a + 9. Here e serves as a count,
    // not as an end position: with a at 40 and no earlier quote from the 18th character on, the
    // opening quote at 48 gives a count of 48, and the cut runs to the window's end at 70. If no
    // quote is found, e is 0 and the link is empty.
    QString link = cut(window, a + 9, e);
    link.remove(u'"');
    return link;
}

// Both positions are 1-based. With the start marker at 101 the text begins at 132, and an end
// marker at 172 gives a count of 172 - 101 - 31 = 40. A missing end marker leaves f at 0, the
// count turns negative and cut() returns an empty string.
QString readerDescription(const QString& page)
{
    const qsizetype d = page.indexOf(descriptionStart) + 1;
    const qsizetype f = page.indexOf(descriptionEnd, d + 31) + 1;
    return cut(page, d + 31, f - d - 31);
}

// Owns a data folder with a random name under the system's temporary directory and deletes it with
// its contents when it goes out of scope. Tests declare it before the StandInSites that reads it,
// so the sites are destroyed first.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() / ("kadrix-sites-" + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }
    void write(const std::string& relative, const std::string& text) const
    {
        // Paths such as "films/films.tsv" name folders that do not exist yet, and opening the
        // stream would not create them.
        std::filesystem::create_directories((m_path / relative).parent_path());
        // Binary mode keeps the bytes as given, which matters for the deliberately broken UTF-8.
        // The stream is a temporary, so the file is flushed and closed before write() returns.
        std::ofstream(m_path / relative, std::ios::binary) << text;
    }

private:
    std::filesystem::path m_path;
};

// What start() said when it failed; empty when the sites started.
std::string startFailure(StandInSites& sites)
{
    // Returning the message instead of a bool lets a caller compare it with an empty string, and a
    // failed ASSERT_EQ then prints the reason.
    const auto started = sites.start();
    return started ? std::string() : started.error().toStdString();
}

// One running set of sites serves the whole suite, so state carries over between tests. A test
// that compares the request log has to clear it first, and replies put in with setPage() are not
// taken out again here, so later tests meet them.
class SitesTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_sites = new StandInSites(demoDir() / "sites");
        ASSERT_EQ(startFailure(*s_sites), "");
    }
    static void TearDownTestSuite()
    {
        delete s_sites;
        // Cleared so that no pointer to the deleted sites stays behind. A repeated run in the same
        // process creates a new set in SetUpTestSuite().
        s_sites = nullptr;
    }

    // Sends the target exactly as written, percent-encoding and all.
    static httplib::Result get(Site site, const std::string& target, const httplib::Headers& headers = {})
    {
        // A new client for each call, so no connection or setting passes from one request to the
        // next. When no answer comes the result is false, and callers assert it before they read
        // the reply.
        httplib::Client client("127.0.0.1", s_sites->port(site));
        // With encoding left on, the client could rewrite the target, and tests that send %2F, %2B
        // or a bare "+" would no longer check what they spell out.
        client.set_url_encode(false);
        return client.Get(target.c_str(), headers);
    }

    // Decodes the reply as UTF-8, so positions and sizes count UTF-16 units, as the page reader
    // functions expect. The result must hold a reply, because it is dereferenced unchecked.
    static QString body(const httplib::Result& result) { return QString::fromStdString(result->body); }

    // Owned by the suite: valid only between SetUpTestSuite() and TearDownTestSuite().
    static StandInSites* s_sites;
};

StandInSites* SitesTest::s_sites = nullptr;

TEST_F(SitesTest, EverySiteAnswersOnItsOwnLoopbackPort)
{
    // A set drops duplicates, so a size of 5 proves that no two sites share a port.
    std::set<int> ports;
    for (Site site : {Site::News, Site::Films, Site::Links, Site::Player, Site::Stream}) {
        EXPECT_GT(s_sites->port(site), 0);
        ports.insert(s_sites->port(site));
    }
    EXPECT_EQ(ports.size(), 5u);
    EXPECT_EQ(s_sites->base(Site::Films), "http://127.0.0.1:" + std::to_string(s_sites->port(Site::Films)));
    EXPECT_EQ(s_sites->base(Site::Stream),
              "http://stream.localhost:" + std::to_string(s_sites->port(Site::Stream)));

    auto news = get(Site::News, "/novem.html");
    ASSERT_TRUE(news);
    EXPECT_EQ(news->status, 200);
    EXPECT_EQ(news->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(body(news).contains(QStringLiteral("Kosmiczny ogórek")));

    // Port 1 is only part of the text: the server returns the page without fetching the clip, so
    // nothing has to listen there.
    auto player = get(Site::Player, "/medias/player_flv_maxi.swf?flv=http://stream.localhost:1/clips/a.webm");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->status, 200);
    EXPECT_TRUE(player->get_header_value("Content-Type").starts_with("text/html"));
    const QString page = body(player);
    EXPECT_TRUE(page.contains(QStringLiteral("<video id=\"film\" autoplay controls playsinline")));
    EXPECT_TRUE(page.contains(QStringLiteral("Nie mozna odtworzyc filmu")));
    EXPECT_FALSE(page.contains(QStringLiteral("stream.localhost"))) << "the page must not echo its address";
    EXPECT_FALSE(page.contains(QStringLiteral("innerHTML")));

    // Every reply says which of our sites gave it, a page or not.
    EXPECT_EQ(news->get_header_value(kadrix::sites::identityHeader), "news");
    EXPECT_EQ(player->get_header_value(kadrix::sites::identityHeader), "player");
    for (Site site : {Site::News, Site::Films, Site::Links, Site::Player, Site::Stream}) {
        // Asks the sites in turn for a path none of them has, so the identity header is checked on
        // error replies too.
        auto missing = get(site, "/nic-tu-nie-ma");
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404);
        EXPECT_EQ(missing->get_header_value(kadrix::sites::identityHeader), kadrix::sites::siteName(site));
    }
}

// A framed video's link carries the mark, and its player page holds the
// player page from the site's other loopback name in a frame, with the
// stream's address as a client gives it; one that could end the frame's
// attribute is refused.
TEST_F(SitesTest, AFramedVideoPlaysInAFrameOfTheOtherOrigin)
{
    const std::string stream = s_sites->base(Site::Stream) + "/clips/rejs.webm";
    auto link = get(Site::Links, "/xml/videolink.php?v=f1r2m3");
    ASSERT_TRUE(link);
    // The mark stands inside the quoted value, after the address, so a reader that cuts at the
    // closing quote passes it on to the player.
    EXPECT_NE(link->body.find("un=\"X" + stream.substr(8) + ";ramka\""), std::string::npos) << link->body;

    auto page = get(Site::Player, "/medias/player_flv_maxi.swf?flv=" + stream + ";ramka");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const std::string inner =
        "<iframe src=\"http://localhost:" + std::to_string(s_sites->port(Site::Player)) +
        "/medias/player_flv_maxi.swf?flv=" + stream + "\"";
    EXPECT_NE(page->body.find(inner), std::string::npos) << page->body;

    // Decoded, the address holds "><script>, which would close the src attribute and start an
    // element. The reply must be a 404 that does not repeat it either.
    auto hostile = get(Site::Player, "/medias/player_flv_maxi.swf?flv=http://a/%22%3E%3Cscript%3E;ramka");
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->status, 404);
    EXPECT_EQ(hostile->body.find("<script>"), std::string::npos);
}

TEST_F(SitesTest, SearchIgnoresLetterCaseAndKeepsPolishLetters)
{
    // The query is written as a user types it and is percent-encoded only when the request is
    // made.
    struct Case {
        QString query;
        std::string firstLink; // empty: no hit
    };
    const Case cases[] = {
        {QStringLiteral("żubr"), "/film/zubr-z-bialowiezy-2021"},
        {QStringLiteral("ŻUBR Z BIAŁOWIEŻY"), "/film/zubr-z-bialowiezy-2021"},
        {QStringLiteral("złoty PIES"), "/film/zloty-pies-2019"},
        {QStringLiteral("ŁÓDŹ"), "/film/lodz-z-papieru-2020"},
        {QStringLiteral("  Mgła nad Wisłą "), "/film/mgla-nad-wisla-2013"},
        {QStringLiteral("zloty pies"), ""}, // no letter stands in for another
        {QStringLiteral("Nieznany tytuł"), ""},
        {QString(), ""},
        {QStringLiteral("   "), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        auto result = get(Site::Films, "/search/film?q=" + percentEncoded(c.query));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        const QString page = body(result);
        if (c.firstLink.empty()) {
            EXPECT_FALSE(page.contains(hitMarker));
            // With no marker, readerLink() looks at the first 70 characters, so the page has to be
            // longer than that for the checks below to cover a full window.
            ASSERT_GT(page.size(), 70);
            // No link start in that window leaves a at 0, so the reader cuts from the 9th
            // character. What it gets has to begin with P, and a quote is needed from the 18th
            // character on, or the result would be empty.
            EXPECT_FALSE(page.left(70).contains(QStringLiteral("<a href=\"")));
            // So a reader takes it for "nothing found" rather than fetching junk.
            EXPECT_TRUE(readerLink(page).startsWith(u'P')) << readerLink(page).toStdString();
        } else {
            EXPECT_EQ(readerLink(page).toStdString(), c.firstLink);
        }
    }
}

// Walks the way from a catalogue title to its description: shorten the title to a query, search,
// follow the first link, then read the film page.
TEST_F(SitesTest, EveryDemoTitleLeadsToItsOwnDescription)
{
    const QString catalogue = QString::fromUtf8(readBytes(demoDir() / "db.txt"));
    const QStringList lines = catalogue.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 12);
    for (QString line : lines) {
        // Splitting at the line feed leaves a carriage return on lines that end in both.
        line.remove(u'\r');
        const QString name = line.left(line.indexOf(u'='));
        SCOPED_TRACE(name.toStdString());
        // A slash wins over a bracket wherever both occur: "Tytuł / Title (2001)" gives the query
        // "Tytuł". With neither, the position is -1 and the assertion stops the test.
        const qsizetype cutAt = name.contains(u'/') ? name.indexOf(u'/') : name.indexOf(u'(');
        ASSERT_GT(cutAt, 0) << "a title without / or ( gives an empty query";
        const QString query = name.left(cutAt).trimmed();

        auto search = get(Site::Films, "/search/film?q=" + percentEncoded(query));
        ASSERT_TRUE(search);
        const QString link = readerLink(body(search));
        // On a page without hits the reader returns a piece of the page head, which does not begin
        // with /film/, so this also proves that there was a hit.
        ASSERT_TRUE(link.startsWith(QStringLiteral("/film/"))) << link.toStdString();

        auto film = get(Site::Films, link.toStdString());
        ASSERT_TRUE(film);
        EXPECT_EQ(film->status, 200);
        const QString page = body(film);
        // The blank after the query makes sure that the title begins with the whole query, so a
        // link to a film that merely holds the words further on would fail.
        EXPECT_TRUE(page.contains(QStringLiteral("<title>") + query + u' '));
        const QString description = readerDescription(page);
        EXPECT_GT(description.size(), 40);
        EXPECT_TRUE(description.contains(QStringLiteral("<br>")));
        // The description sits in a quoted attribute, so a bare quote in it would end the
        // attribute early.
        EXPECT_FALSE(description.contains(u'"'));
    }
}

TEST_F(SitesTest, FilmPageCarriesTheDescriptionBetweenTheMarkers)
{
    auto film = get(Site::Films, "/film/zloty-pies-2019");
    ASSERT_TRUE(film);
    EXPECT_EQ(film->status, 200);
    const QString page = body(film);
    // The reader takes the first start marker it finds, so a second one on the page would make the
    // result depend on their order.
    EXPECT_EQ(page.count(descriptionStart), 1);
    EXPECT_EQ(
        readerDescription(page),
        QStringLiteral("Emerytowany listonosz Henryk znajduje na działce psa o sierści koloru miodu.<br>"
                       "Pies prowadzi go codziennie w to samo miejsce nad rzeką, aż Henryk odkrywa, kto "
                       "czekał tam na niego przez lata.<br>Ciepła komedia o drugiej szansie."));

    // A reader that keeps a blank after the link still reaches the film.
    auto padded = get(Site::Films, "/film/zloty-pies-2019%20");
    // The target ends in %20, so the site has to ignore a blank after the slug instead of looking
    // up a slug that contains it.
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->status, 200);

    auto unknown = get(Site::Films, "/film/nie-ma-takiego");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    // Without the marker on the error page, a reader cannot take its text for a description.
    EXPECT_FALSE(body(unknown).contains(descriptionStart));
}

TEST_F(SitesTest, LinkReplyLeadsToAClipServedWithRanges)
{
    auto reply = get(Site::Links, "/xml/videolink.php?v=k1a2b3");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    const std::string xml = reply->body;
    const auto p = xml.find("un=\"");
    ASSERT_NE(p, std::string::npos);
    // The marker un=" is 4 characters long, so the value begins 4 after it and runs to the next
    // quote.
    const auto valueStart = p + 4;
    const std::string value = xml.substr(valueStart, xml.find('"', valueStart) - valueStart);
    const std::string stream = "http://s" + value.substr(1);
    const std::string clipPath = "/clips/tecza.webm";
    ASSERT_EQ(stream, s_sites->base(Site::Stream) + clipPath);

    const std::string clip = readBytes(demoDir() / "sites" / "streams" / "tecza.webm");
    // Rules out an unreadable file, which would come back empty, and leaves enough bytes for the
    // range asked for below.
    ASSERT_GT(clip.size(), 1000u);
    EXPECT_NE(xml.find("size=\"" + std::to_string(clip.size()) + "\""), std::string::npos);

    auto whole = get(Site::Stream, clipPath);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/webm");
    // Compared inside EXPECT_TRUE, so a mismatch does not print the whole binary clip.
    EXPECT_TRUE(whole->body == clip);

    auto part = get(Site::Stream, clipPath, {{"Range", "bytes=100-199"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    // Both ends of a byte range are inclusive: 100-199 is 100 bytes, the same piece as substr(100,
    // 100).
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 100-199/" + std::to_string(clip.size()));
    EXPECT_TRUE(part->body == clip.substr(100, 100));

    // The encoded slashes of the second target decode to a path that leads out of the clips folder
    // to a file that is there, and the last one adds an ending to a real clip's name. All three
    // get a 404.
    for (const char* target :
         {"/clips/nie-ma.webm", "/clips/..%2Flinks%2Fvideos.tsv", "/clips/tecza.webm.bak"}) {
        auto missing = get(Site::Stream, target);
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404) << target;
    }
}

TEST_F(SitesTest, UnknownOrEmptyVideoIdGivesNoLocation)
{
    for (const char* target : {"/xml/videolink.php?v=zzz999", "/xml/videolink.php?v=", "/xml/videolink.php",
                               "/xml/videolink.php?v=%22%3E%3Cfile%20un=%22x"}) {
        auto reply = get(Site::Links, target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->body.find("un=\""), std::string::npos) << target;
        // Stricter than the check above: no quote of any kind may appear, so even part of a
        // repeated id is caught.
        EXPECT_EQ(reply->body.find('"'), std::string::npos) << target;
    }
}

TEST_F(SitesTest, LogKeepsTargetsAsReceived)
{
    // The log belongs to the shared sites and still holds requests of earlier tests, the news page
    // among them.
    s_sites->clearRequests();
    const std::string target = "/search/film?q=Z%C5%82oty%20pies";
    ASSERT_TRUE(get(Site::Films, target));
    ASSERT_TRUE(get(Site::Links, "/xml/videolink.php?v=k1a2b3"));
    // The log has to keep the escapes: decoded, this entry would read "Złoty pies" and the
    // comparison would fail.
    EXPECT_EQ(s_sites->requests(Site::Films), std::vector<std::string>{target});
    EXPECT_EQ(s_sites->requests(Site::Links), std::vector<std::string>{"/xml/videolink.php?v=k1a2b3"});
    EXPECT_TRUE(s_sites->requests(Site::News).empty());
}

TEST_F(SitesTest, SetPageOverridesTheDecodedTarget)
{
    // The target is given decoded while the request below is encoded, so a match shows that the
    // site decodes before it compares. The content type given here replaces the one the site would
    // send.
    s_sites->setPage(Site::Films, "/search/film?q=Złoty pies", "<p>podmieniona</p>",
                     "text/plain; charset=utf-8");
    auto crafted = get(Site::Films, "/search/film?q=Z%C5%82oty%20pies");
    ASSERT_TRUE(crafted);
    EXPECT_EQ(crafted->status, 200);
    EXPECT_EQ(crafted->body, "<p>podmieniona</p>");
    EXPECT_EQ(crafted->get_header_value("Content-Type"), "text/plain; charset=utf-8");

    // Other targets and other sites still get their own pages.
    auto other = get(Site::Films, "/search/film?q=%C5%BBubr");
    ASSERT_TRUE(other);
    EXPECT_TRUE(body(other).contains(hitMarker));

    // Targets are matched percent-decoded, but a "+" is a "+" whichever way
    // it came: it never stands for a blank.
    s_sites->setPage(Site::Films, "/search/film?q=a+b", "<p>plus</p>");
    // One reply answers three spellings: %2B and %2b both decode to the plus that the first target
    // holds bare.
    for (const char* target : {"/search/film?q=a+b", "/search/film?q=a%2Bb", "/search/film?q=a%2bb"}) {
        auto plus = get(Site::Films, target);
        ASSERT_TRUE(plus) << target;
        EXPECT_EQ(plus->body, "<p>plus</p>") << target;
    }
    // The counterpart of the loop above: %20 decodes to a blank, which must not match the reply
    // put in for "a+b".
    auto blank = get(Site::Films, "/search/film?q=a%20b");
    ASSERT_TRUE(blank);
    EXPECT_NE(blank->body, "<p>plus</p>");

    // A reply can also be put in for an address the data does not have, not only in place of an
    // existing page.
    s_sites->setPage(Site::Films, "/film/nowy", "<p>nowy</p>");
    auto added = get(Site::Films, "/film/nowy");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->status, 200);
    EXPECT_EQ(added->body, "<p>nowy</p>");
}

// Titles and the echoed query are text, never markup, wherever they stand.
TEST(SitesStartTest, TitlesAndQueriesAreEscapedInThePages)
{
    TempDir dir;
    // A line holds four fields parted by tabs: slug, title, year and description. This title
    // carries an ampersand, quotes and a tag, so each needs its own escape.
    dir.write("films/films.tsv", "tom-1\tTom & \"Jerry\" <b>\t2001\topis\n");
    StandInSites sites(dir.path());
    ASSERT_EQ(startFailure(sites), "");
    // SitesTest::get() reaches only the shared sites, so tests with their own data make their own
    // client and turn encoding off themselves.
    httplib::Client client("127.0.0.1", sites.port(Site::Films));
    client.set_url_encode(false);

    const std::string escaped = "Tom &amp; &quot;Jerry&quot; &lt;b&gt;";
    // The query decodes to <b>, which the title contains, so the same text appears on the page
    // both as the echoed query and as part of a hit.
    auto search = client.Get("/search/film?q=%3Cb%3E");
    ASSERT_TRUE(search);
    EXPECT_NE(search->body.find("<title>Szukaj: &lt;b&gt; - Filmoteka</title>"), std::string::npos);
    EXPECT_NE(search->body.find("hitTitle\">" + escaped + "</a>"), std::string::npos) << search->body;
    EXPECT_EQ(search->body.find("<b>"), std::string::npos);
    // The escaped title comes after the hit marker, so it does not disturb the window from which
    // the reader takes the link.
    EXPECT_EQ(readerLink(QString::fromStdString(search->body)).toStdString(), "/film/tom-1");

    // No title holds this query, so the page for no hits is checked, where the query is shown
    // between typographic quotes.
    auto none = client.Get("/search/film?q=%3Cscript%3E");
    ASSERT_TRUE(none);
    EXPECT_NE(none->body.find("&bdquo;&lt;script&gt;&rdquo;"), std::string::npos) << none->body;
    EXPECT_EQ(none->body.find("<script>"), std::string::npos);

    auto film = client.Get("/film/tom-1");
    ASSERT_TRUE(film);
    EXPECT_NE(film->body.find("<title>" + escaped + " (2001) - Filmoteka</title>"), std::string::npos);
    // Here the title stands inside a quoted attribute, where an unescaped quote would end it.
    EXPECT_NE(film->body.find("<meta name=keywords content=\"film, " + escaped + ", 2001\">"),
              std::string::npos);
    EXPECT_EQ(film->body.find("<b>"), std::string::npos);
}

// Kadrix takes the first hit: the film whose title is the query itself
// comes before those whose titles only hold it, wherever it stands in the
// data, and the rest keep their order.
TEST(SitesStartTest, TheExactTitleIsTheFirstHit)
{
    TempDir dir;
    // The exact title stands third, after two that only contain the word, so file order alone
    // would give the wrong first hit. "Psy" does not contain "pies" and must stay out.
    dir.write("films/films.tsv", "pies-szuka-1\tPies szuka domu\t2019\topis\n"
                                 "moj-pies-2\tMój pies\t2020\topis\n"
                                 "pies-3\tPies\t2021\topis\n"
                                 "psy-4\tPsy\t2022\topis\n");
    StandInSites sites(dir.path());
    ASSERT_EQ(startFailure(sites), "");
    httplib::Client client("127.0.0.1", sites.port(Site::Films));
    client.set_url_encode(false);
    for (const char* query : {"Pies", "pies", "PIES", "%20Pies%20"}) {
        SCOPED_TRACE(query);
        auto search = client.Get(std::string("/search/film?q=") + query);
        ASSERT_TRUE(search);
        const QString page = QString::fromStdString(search->body);
        EXPECT_EQ(readerLink(page).toStdString(), "/film/pies-3");
        QStringList links;
        static const QRegularExpression href(QStringLiteral("<a href=\"(/film/[^\"]*)\""));
        // Gathers the film links in page order, because readerLink() sees only the first one.
        for (const QRegularExpressionMatch& m : href.globalMatch(page))
            links << m.captured(1);
        // The third line moves to the front and the first two follow in file order, so sorting the
        // rest by title would fail here.
        EXPECT_EQ(links.join(u' ').toStdString(), "/film/pies-3 /film/pies-szuka-1 /film/moj-pies-2");
    }
}

TEST(SitesStartTest, MalformedDataIsRefusedWithFileAndLine)
{
    struct Case {
        std::string file;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"films/films.tsv", "# notes\nok-1\tTytuł\t2001\topis\nzly\tbez roku\n", "films.tsv:3:"},
        {"films/films.tsv", "a-very-long-slug-that-breaks-links\tTytuł\t2001\topis\n", "films.tsv:1: slug"},
        {"films/films.tsv", "x\tTytuł\trok\topis\n", "films.tsv:1: year"},
        {"films/films.tsv", "x\t\xC5\tt\n", "not valid UTF-8"},
        {"links/videos.tsv", "k1\tbrak.webm\n", "videos.tsv:1: no clip"},
        {"links/videos.tsv", "k1\t../films/films.tsv\n", "videos.tsv:1: clip"},
        {"links/videos.tsv", "k1\ta.webm\tramki\n", "videos.tsv:1: the third field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        dir.write(c.file, c.text);
        StandInSites sites(dir.path());
        const auto started = sites.start();
        EXPECT_FALSE(started.has_value()) << "started on malformed data";
        // error() may be read only when there is no value, so a wrongly successful start is
        // reported above and skips this check.
        if (!started) {
            EXPECT_TRUE(started.error().contains(QString::fromStdString(c.expected)))
                << started.error().toStdString();
        }
    }
}

TEST(SitesStartTest, EmptyFolderServesEmptySitesAndBusyPortIsReported)
{
    TempDir dir;
    StandInSites sites(dir.path());
    // Missing data files are no error: the sites start, and the news page is then answered with
    // 404.
    ASSERT_EQ(startFailure(sites), "");
    httplib::Client news("127.0.0.1", sites.port(Site::News));
    auto page = news.Get("/novem.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 404);

    StandInSites second(dir.path());
    kadrix::sites::Ports ports;
    // Only the stream port is fixed, to one the first set still holds, so the message has to name
    // that site.
    ports.stream = sites.port(Site::Stream);
    const auto secondStarted = second.start(ports);
    EXPECT_FALSE(secondStarted.has_value()) << "started on a busy port";
    if (!secondStarted) {
        EXPECT_EQ(secondStarted.error().toStdString(),
                  "cannot listen on 127.0.0.1:" + std::to_string(ports.stream) + " for the stream site");
    }
    // A failed start must leave nothing behind: news reports port 0 although the conflict was on
    // the stream site's port.
    EXPECT_EQ(second.port(Site::News), 0);

    // A stopped set of sites can start again.
    sites.stop();
    ASSERT_EQ(startFailure(sites), "");
    // The port is asked for again because the sites were bound anew and need not have got the same
    // one.
    httplib::Client again("127.0.0.1", sites.port(Site::Films));
    auto search = again.Get("/search/film?q=x");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->status, 200);
}

// The stream server as a video host's player sees it from another origin:
// each format with its own type, ranges, and the headers that let a
// script read the answer.
TEST_F(SitesTest, StreamServerSendsEachFormatWithItsTypeRangesAndCors)
{
    struct Case {
        const char* clip;
        const char* contentType;
    };
    const Case cases[] = {
        {"tecza.webm", "video/webm"},
        {"wir.webm", "video/webm"},
        {"plansza.mp4", "video/mp4"},
        {"kolej.flv", "video/x-flv"},
        {"lustra.m3u8", "application/vnd.apple.mpegurl"},
        {"lustra-000.ts", "video/mp2t"},
    };
    // The player site has another host and port than the stream site, so a browser treats these
    // requests as cross-origin.
    const httplib::Headers fromPlayer{{"Origin", s_sites->base(Site::Player)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const std::string path = std::string("/clips/") + c.clip;
        const std::string file = readBytes(demoDir() / "sites" / "streams" / c.clip);
        // An unreadable file would be empty and fail here, before the range arithmetic below could
        // wrap around on a size of 0.
        ASSERT_GT(file.size(), 100u);

        auto whole = get(Site::Stream, path, fromPlayer);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->status, 200);
        EXPECT_EQ(whole->get_header_value("Content-Type"), c.contentType);
        EXPECT_EQ(whole->get_header_value("Access-Control-Allow-Origin"), "*");
        EXPECT_TRUE(whole->body == file);

        httplib::Headers ranged = fromPlayer;
        // A range without an end runs to the last byte, whose index is one less than the size: a
        // file of 500 bytes gives "bytes 10-499/500" and a body of 490 bytes.
        ranged.emplace("Range", "bytes=10-");
        auto part = get(Site::Stream, path, ranged);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->status, 206);
        EXPECT_EQ(part->get_header_value("Content-Range"),
                  "bytes 10-" + std::to_string(file.size() - 1) + "/" + std::to_string(file.size()));
        EXPECT_EQ(part->get_header_value("Access-Control-Allow-Origin"), "*");
        // A browser hides Content-Range from a script of another origin unless it is listed here,
        // and a player that loads in pieces needs it to learn the total size.
        const std::string exposed = part->get_header_value("Access-Control-Expose-Headers");
        EXPECT_NE(exposed.find("Content-Range"), std::string::npos) << exposed;
        EXPECT_NE(exposed.find("Content-Length"), std::string::npos) << exposed;
        EXPECT_TRUE(part->body == file.substr(10));

        httplib::Client client("127.0.0.1", s_sites->port(Site::Stream));
        // A browser may ask with OPTIONS before it sends a cross-origin request with a Range
        // header. If that is refused, the request for the clip itself is never made.
        httplib::Request preflight;
        preflight.method = "OPTIONS";
        preflight.path = path;
        preflight.headers = fromPlayer;
        preflight.headers.emplace("Access-Control-Request-Method", "GET");
        preflight.headers.emplace("Access-Control-Request-Headers", "range");
        auto allowed = client.send(preflight);
        ASSERT_TRUE(allowed);
        // Integer division accepts any success status, so 200 and 204 both pass.
        EXPECT_EQ(allowed->status / 100, 2);
        EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "*");
        EXPECT_NE(allowed->get_header_value("Access-Control-Allow-Headers").find("Range"), std::string::npos);
        EXPECT_NE(allowed->get_header_value("Access-Control-Allow-Methods").find("GET"), std::string::npos);
    }

    // Every segment the playlist names is there, beside it.
    const QString playlist =
        QString::fromStdString(readBytes(demoDir() / "sites" / "streams" / "lustra.m3u8"));
    // Counted so that a playlist that is empty or holds only tags cannot pass with the loop
    // checking nothing.
    int segments = 0;
    for (const QString& line : playlist.split(u'\n', Qt::SkipEmptyParts)) {
        // In this playlist format, lines that begin with # are tags or comments and the others
        // name segments.
        if (line.startsWith(u'#')) {
            continue;
        }
        ++segments;
        auto segment = get(Site::Stream, "/clips/" + line.trimmed().toStdString());
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->status, 200) << line.toStdString();
    }
    EXPECT_GT(segments, 1);

    // An ending with no known type, a segment that does not exist and a name without an ending all
    // have to give 404, also when an Origin is sent.
    for (const char* target : {"/clips/tecza.avi", "/clips/lustra-999.ts", "/clips/kolej"}) {
        auto missing = get(Site::Stream, target, fromPlayer);
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404) << target;
    }
}

// The link service leads each new demo film to its own kind of clip.
TEST_F(SitesTest, LinkRepliesLeadToClipsOfEveryFormat)
{
    const std::pair<const char*, const char*> cases[] = {{"s1k2l3", "kolej.flv"},
                                                         {"s4m5n6", "plansza.mp4"},
                                                         {"s7p8q9", "lustra.m3u8"},
                                                         {"t1r2s3", "wir.webm"}};
    for (const auto& [id, clip] : cases) {
        SCOPED_TRACE(id);
        auto reply = get(Site::Links, std::string("/xml/videolink.php?v=") + id);
        ASSERT_TRUE(reply);
        const std::string expected =
            "un=\"X" + s_sites->base(Site::Stream).substr(8) + "/clips/" + clip + "\"";
        EXPECT_NE(reply->body.find(expected), std::string::npos) << reply->body;
    }
}

// Scripts come only from the player's own site: the policy says so and the
// page holds no inline script that would need more.
TEST_F(SitesTest, PlayerPageRunsOnlyScriptsFromItsOwnSite)
{
    auto page = get(Site::Player, "/medias/player_flv_maxi.swf?flv=http://stream.localhost:1/clips/a.flv");
    ASSERT_TRUE(page);
    const std::string policy = page->get_header_value("Content-Security-Policy");
    const auto scriptSrc = policy.find("script-src ");
    ASSERT_NE(scriptSrc, std::string::npos) << policy;
    // Compares the whole directive, up to the semicolon or the end of the policy, so an extra
    // source such as 'unsafe-inline' would fail.
    EXPECT_EQ(policy.substr(scriptSrc, policy.find(';', scriptSrc) - scriptSrc), "script-src 'self'")
        << policy;
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;

    const QString html = body(page);
    EXPECT_FALSE(html.contains(QStringLiteral(" muted")));
    qsizetype at = 0;
    int scripts = 0;
    // Visits the script tags one by one and moves past each opening tag, since searching again
    // from the same place would never end.
    while ((at = html.indexOf(QStringLiteral("<script"), at)) >= 0) {
        const QString tag = html.mid(at, html.indexOf(u'>', at) - at + 1);
        EXPECT_TRUE(tag.startsWith(QStringLiteral("<script src=\"/medias/"))) << tag.toStdString();
        // The closing tag must follow the opening one directly, because text between them would be
        // an inline script, which this policy blocks.
        EXPECT_TRUE(html.mid(at + tag.size()).startsWith(QStringLiteral("</script>"))) << "inline code";
        ++scripts;
        at += tag.size();
    }
    // Without this, a page with no script tags would pass, as the loop would have nothing to
    // check.
    EXPECT_GT(scripts, 0);

    // The page is served byte for byte, so nothing from the request can have been written into it.
    EXPECT_TRUE(page->body == readBytes(demoDir().parent_path() / "sites" / "player" / "index.html"))
        << "served as it stands in the source";

    // The two library paths come from the lookup, not from fixed names, while player.js is taken
    // from the source tree.
    const kadrix::sites::PlayerScripts npm = kadrix::sites::findPlayerScripts();
    const std::pair<const char*, std::filesystem::path> served[] = {
        {"/medias/mpegts.js", npm.mpegts},
        {"/medias/hls.js", npm.hls},
        {"/medias/player.js", demoDir().parent_path() / "sites" / "player" / "player.js"}};
    for (const auto& [target, file] : served) {
        SCOPED_TRACE(target);
        auto script = get(Site::Player, target);
        ASSERT_TRUE(script);
        EXPECT_EQ(script->status, 200);
        EXPECT_TRUE(script->get_header_value("Content-Type").starts_with("text/javascript"));
        EXPECT_TRUE(script->body == readBytes(file)) << "served as it stands on disk";
    }
}

// Found in a checkout's node_modules, or where an installed prefix keeps
// them; without them the page's own script is still served.
TEST(SitesStartTest, PlayerScriptsAreFoundInACheckoutOrAnInstalledPrefix)
{
    const kadrix::sites::PlayerScripts checkout = kadrix::sites::findPlayerScripts();
    // Both sides are normalised because the lookup may return a path with dot segments, which
    // would differ as text from the same file's plain path.
    EXPECT_EQ(
        checkout.mpegts.lexically_normal(),
        (demoDir().parent_path() / "node_modules" / "mpegts.js" / "dist" / "mpegts.js").lexically_normal())
        << "run scripts/setup for node_modules";
    EXPECT_TRUE(std::filesystem::is_regular_file(checkout.hls));

    TempDir prefix;
    prefix.write("share/kadrix/player/mpegts.js", "// mpegts\n");
    prefix.write("share/kadrix/player/hls.min.js", "// hls\n");
    std::filesystem::create_directories(prefix.path() / "bin");
    // The working directory belongs to the whole process. It is put back before the checks, so a
    // failure cannot leave later tests in the temporary folder, which is deleted at the end of
    // this test.
    const auto oldCwd = std::filesystem::current_path();
    // Only the working directory changes between the two lookups, so the different results show
    // that the search depends on it: from bin, the scripts are found under share beside it.
    std::filesystem::current_path(prefix.path() / "bin");
    const kadrix::sites::PlayerScripts installed = kadrix::sites::findPlayerScripts();
    std::filesystem::current_path(oldCwd);
    EXPECT_EQ(installed.mpegts, prefix.path() / "share/kadrix/player/mpegts.js");
    EXPECT_EQ(installed.hls, prefix.path() / "share/kadrix/player/hls.min.js");

    // Empty script paths are passed in on purpose, so the outcome does not depend on what the
    // lookup would find on this machine.
    StandInSites sites(prefix.path(), kadrix::sites::PlayerScripts{});
    ASSERT_EQ(startFailure(sites), "");
    httplib::Client player("127.0.0.1", sites.port(Site::Player));
    auto missing = player.Get("/medias/mpegts.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    auto own = player.Get("/medias/player.js");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
}

// The video list names films only: a playlist's segment or an unknown kind
// of file is refused where it is written.
TEST(SitesStartTest, VideoListTakesOnlyFilmFormats)
{
    // Segments with .ts are refused here although the stream server sends them, the match is
    // case-sensitive, and only the last ending counts, so "film.webm.bak" fails.
    const std::pair<const char*, bool> cases[] = {
        {"film.flv", true},     {"film.mp4", true},  {"film.m3u8", true},      {"film.webm", true},
        {"film-000.ts", false}, {"film.avi", false}, {"film.webm.bak", false}, {"film.FLV", false},
    };
    for (const auto& [clip, accepted] : cases) {
        SCOPED_TRACE(clip);
        TempDir dir;
        // The clip is created for the refused names too, so a refusal can only come from its
        // ending and not from a missing file.
        dir.write(std::string("streams/") + clip, "x");
        dir.write("links/videos.tsv", std::string("k1\t") + clip + "\n");
        StandInSites sites(dir.path());
        const auto started = sites.start();
        if (accepted) {
            // The streamed message is evaluated only when the expectation fails, so error() is not
            // read from a successful start.
            EXPECT_TRUE(started.has_value()) << started.error().toStdString();
        } else {
            EXPECT_FALSE(started.has_value()) << "took " << clip;
            if (!started) {
                EXPECT_TRUE(started.error().contains(u"videos.tsv:1: clip")) << started.error().toStdString();
            }
        }
    }
}

// Opens and closes the FIFO at path for writing, which ends a read of it that
// is waiting for a writer.
void releaseFifo(const std::filesystem::path& path)
{
    // With O_NONBLOCK, opening for writing fails at once when nobody has the FIFO open for
    // reading, where a plain open would wait. If a reader is there, the open succeeds and the
    // close that follows gives it end of file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
    }
}

// A FIFO where a data file or a clip should be is refused at once: reading
// one would wait for a writer that never comes.
TEST(SitesStartTest, FifoInPlaceOfAFileIsRefusedNotWaitedOn)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "films");
    const std::filesystem::path films = dir.path() / "films" / "films.tsv";
    ASSERT_EQ(::mkfifo(films.c_str(), 0600), 0);
    StandInSites sites(dir.path());
    // Runs on its own thread so that the test can time it. The lambda holds sites by reference, so
    // the result has to be collected before this thread uses them again.
    auto started = std::async(std::launch::async, [&] { return startFailure(sites); });
    if (started.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "start() waits on the FIFO";
        // Without this, get() below would wait for ever on a start() stuck in its read, and the
        // failure would never be reported.
        releaseFifo(films);
    }
    EXPECT_EQ(started.get(), "cannot read " + films.string() + ": Invalid argument");

    // The FIFO has to go before the same sites can start. The second half then puts one in place
    // of a clip, which no video list names, so it is met only when the clip is asked for.
    std::filesystem::remove(films);
    std::filesystem::create_directories(dir.path() / "streams");
    const std::filesystem::path clip = dir.path() / "streams" / "pipe.webm";
    ASSERT_EQ(::mkfifo(clip.c_str(), 0600), 0);
    ASSERT_EQ(startFailure(sites), "");
    httplib::Client stream("127.0.0.1", sites.port(Site::Stream));
    // Bounds the wait for an answer to 10 seconds, so a server stuck on the FIFO shows up as a
    // missing reply.
    stream.set_read_timeout(10, 0);
    const auto answer = stream.Get("/clips/pipe.webm");
    // Done before the assertion, which leaves the test and destroys the sites: a server thread
    // still reading the FIFO could hold that up.
    if (!answer) {
        releaseFifo(clip);
    }
    ASSERT_TRUE(answer) << "the stream server waits on the FIFO";
    EXPECT_EQ(answer->status, 404);
}

// kadrix-sites' command line: what ends it before it serves, and how. Each
// run is bounded: a case that would serve is killed and fails.
TEST(SitesProgramTest, OptionsEndTheProgramWithTheStatusTheManualGives)
{
    using namespace Qt::Literals::StringLiterals;
    // Holds its ports for the whole test, so the last case meets one that is really in use.
    StandInSites busy(demoDir() / "sites");
    ASSERT_EQ(startFailure(busy), "");
    const QString busyBase = QString::number(busy.port(Site::News));
    const QString demoData = QString::fromStdString((demoDir() / "sites").string());
    struct Case {
        QStringList arguments;
        int status;
        const char* out;
        const char* err;
    };
    // Help ends with 0, a bad command line with 2, and a failure to start with 1. The highest base
    // is 65531 because five ports in a row from there end at 65535, the last valid one, while
    // 65532 would need 65536.
    const Case cases[] = {
        {{u"--help"_s}, 0, "Usage: kadrix-sites [--data DIR] [--port-base N] [--log]", ""},
        {{u"-h"_s}, 0, "--port-base N", ""},
        {{u"--bogus"_s}, 2, "", "Usage: kadrix-sites"},
        {{u"-log"_s}, 2, "", "Usage: kadrix-sites"},
        {{u"--data"_s}, 2, "", "--data"},
        {{u"stray"_s}, 2, "", "\"stray\""},
        {{u"--port-base"_s, u"0"_s}, 2, "", "--port-base takes a port from 1 to 65531, not \"0\""},
        {{u"--port-base"_s, u"65532"_s}, 2, "", "not \"65532\""},
        {{u"--port-base"_s, u"84x"_s}, 2, "", "not \"84x\""},
        {{u"--data"_s, u"/nonexistent/kadrix-sites-data"_s},
         1,
         "",
         "no data folder at /nonexistent/kadrix-sites-data"},
        {{u"--data"_s, demoData, u"--port-base"_s, busyBase}, 1, "", "cannot listen on 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess program;
        // The path of the program comes from the environment. If it is not set, the start fails
        // and the assertion below stops the test.
        program.start(qEnvironmentVariable("KADRIX_SITES_BIN"), c.arguments);
        ASSERT_TRUE(program.waitForStarted(10'000));
        if (!program.waitForFinished(10'000)) {
            program.kill();
            // Waits for the killed process to end, so that the QProcess is not destroyed while it
            // still runs.
            program.waitForFinished(10'000);
            ADD_FAILURE() << "still running";
            continue;
        }
        const std::string out = program.readAllStandardOutput().toStdString();
        const std::string err = program.readAllStandardError().toStdString();
        // A crash also leaves an exit code, but one without meaning, so the normal end is checked
        // along with the status.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status) << err;
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        // A run that fails must keep standard output clear and put its message on standard error,
        // so a script reading the output never takes an error for a result.
        if (c.status != 0) {
            EXPECT_EQ(out, "");
        }
    }
}

} // namespace
