// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/playback.h"

#include "support/qtprinters.h"

#include "kadrix/error.h"
#include "sites/sites.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;
using kadrix::sites::Site;
using kadrix::sites::StandInSites;

namespace {

class ResolvePlayerAddressTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto started = m_sites.start();
        ASSERT_TRUE(started) << started.error().toStdString();
    }

    QString base(Site site) const { return QString::fromStdString(m_sites.base(site)); }

    // An empty data folder: only the replies a row puts in exist.
    StandInSites m_sites{std::filesystem::path("/nonexistent/kadrix-test-data")};
};

TEST_F(ResolvePlayerAddressTest, BuildsThePlayerAddressFromTheReply)
{
    // The same request is held twice: target is the percent-decoded form that setPage() matches,
    // targetOnWire the raw form that the request log keeps.
    struct Row {
        const char* label;
        QString id;
        std::string target;
        std::string targetOnWire;
        std::string reply;
        QString stream;
    };
    const std::vector<Row> rows = {
        {"a normal reply", u"rejs"_s, "/xml/videolink.php?v=rejs", "/xml/videolink.php?v=rejs",
         "<?xml version=\"1.0\"?>\n<video id=\"rejs\" un=\"xtream.localhost:8455/clips/rejs.mp4\" "
         "size=\"1\"/>",
         u"http://stream.localhost:8455/clips/rejs.mp4"_s},
        {"only the first marker counts", u"7"_s, "/xml/videolink.php?v=7", "/xml/videolink.php?v=7",
         "<v un=\"Qa\" un=\"Qb\"/>", u"http://sa"_s},
        {"no marker: the first four characters go", u"7"_s, "/xml/videolink.php?v=7",
         "/xml/videolink.php?v=7", "abcd1234\"reszta", u"http://s1234"_s},
        {"a value of one character", u"7"_s, "/xml/videolink.php?v=7", "/xml/videolink.php?v=7",
         "<v un=\"q\"/>", u"http://s"_s},
        {"no quote after the value", u"7"_s, "/xml/videolink.php?v=7", "/xml/videolink.php?v=7",
         "<v un=\"xabc", u"http://s"_s},
        {"an empty id", QString(), "/xml/videolink.php?v=", "/xml/videolink.php?v=",
         "<v un=\"xe.localhost/e\"/>", u"http://se.localhost/e"_s},
        {"an ampersand in the id starts no other key", u"k1a2b3&x=1"_s, "/xml/videolink.php?v=k1a2b3&x=1",
         "/xml/videolink.php?v=k1a2b3%26x=1", "<v un=\"xa\"/>", u"http://sa"_s},
        {"a hash in the id is no fragment", u"k1#frag"_s, "/xml/videolink.php?v=k1#frag",
         "/xml/videolink.php?v=k1%23frag", "<v un=\"xb\"/>", u"http://sb"_s},
        {"a plus in the id is no blank", u"a+b"_s, "/xml/videolink.php?v=a+b", "/xml/videolink.php?v=a%2Bb",
         "<v un=\"xc\"/>", u"http://sc"_s},
        {"a percent sequence goes as it stands", u"50%25"_s, "/xml/videolink.php?v=50%",
         "/xml/videolink.php?v=50%25", "<v un=\"xd\"/>", u"http://sd"_s},
        {"an id with a blank and a Polish letter", u"ż 1"_s, "/xml/videolink.php?v=ż 1",
         "/xml/videolink.php?v=%C5%BC%201", "<v un=\"xz\"/>", u"http://sz"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The log gathers over the rows, so without this the comparison with a single request
        // would fail from the second row on.
        m_sites.clearRequests();
        m_sites.setPage(Site::Links, row.target, row.reply, "text/xml; charset=utf-8");

        const QString player = kadrix::ResolvePlayerAddress(base(Site::Links), base(Site::Player), row.id);

        EXPECT_EQ(m_sites.requests(Site::Links), std::vector<std::string>{row.targetOnWire});
        EXPECT_EQ(player, base(Site::Player) + u"/medias/player_flv_maxi.swf?flv="_s + row.stream);
        // The player's address is only put together, never fetched.
        EXPECT_TRUE(m_sites.requests(Site::Player).empty());
    }
}

TEST_F(ResolvePlayerAddressTest, DownloadFailureReachesTheCaller)
{
    // The address is taken while the site still listens, so after stop() it names a port where
    // nothing of this fixture answers.
    const QString closed = u"http://127.0.0.1:%1"_s.arg(m_sites.port(Site::Links));
    const QString player = base(Site::Player);
    m_sites.stop();
    EXPECT_THROW(kadrix::ResolvePlayerAddress(closed, player, u"rejs"_s), kadrix::Error);
}

} // namespace
