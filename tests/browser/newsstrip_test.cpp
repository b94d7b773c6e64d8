// SPDX-License-Identifier: GPL-3.0-or-later
// The news strip loads the news page from the news site at start-up, and
// keeps to the window's colours while it cannot show it.

#include "sites/sites.h"
#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "support/loopbackserver.h"
#include "support/qtprinters.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/newsstrip.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace kadrix {
namespace {

using test::waitForJs;

// The strip gets the news page whether start-up went through (a catalogue,
// the skin worn) or stopped at the catalogue; and the window is made once,
// not again when the strip's first page comes.
struct StartUpCase {
    const char* name;
    bool catalogue;
};

class NewsStripAtStartUp : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(NewsStripAtStartUp, GetsTheNewsPageWhenTheWindowStarts)
{
    sites::StandInSites sites(test::demoSitesDir());
    const auto started = sites.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    const QString news = QString::fromStdString(sites.base(sites::Site::News));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (GetParam().catalogue) {
        QFile db(dir.filePath(QStringLiteral("db.txt")));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write("Film=v1\r\n");
        db.close();
        ASSERT_TRUE(test::copyDemoSkin(QDir(dir.path())));
    }
    test::StartedMainWindow app;
    test::startMainWindowIn(app, dir.path(), {news, news, news, news});
    ASSERT_FALSE(HasFatalFailure());
    QSignalSpy& loaded = *app.loaded;

    ASSERT_TRUE(loaded.wait(30000) || loaded.count() > 0);
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(app.strip->url(), QUrl(news + QStringLiteral("/novem.html")));
    const auto seen = sites.requests(sites::Site::News);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "/novem.html"), 1);
    // Without db.txt the report comes, and the news loads all the same.
    EXPECT_EQ(app.catcher.boxes().size(), GetParam().catalogue ? 0u : 1u);
    EXPECT_EQ(app.nativeWindows.made, 1);
}

INSTANTIATE_TEST_SUITE_P(NewsStrip, NewsStripAtStartUp,
                         ::testing::Values(StartUpCase{"Catalogue", true}, StartUpCase{"NoCatalogue", false}),
                         [](const ::testing::TestParamInfo<StartUpCase>& p) {
                             return std::string(p.param.name);
                         });

// The strip's own colours around the news page: the window's colour while
// the page has not painted, and a quiet page of ours in the window's
// colours when the news site is down. Unskinned and with DarkMetro.
struct StripCase {
    const char* name;
    bool skinned;
    bool siteDown;
};

class NewsStripLooks : public ::testing::TestWithParam<StripCase> {};

TEST_P(NewsStripLooks, StripIsInTheWindowsColours)
{
    std::atomic<bool> answer{false};
    auto news = std::make_unique<test::LoopbackServer>([&](const test::SeenRequest&, test::Connection& c) {
        while (!answer)
            if (!c.pause(std::chrono::milliseconds(10)))
                return;
        c.send(test::httpResponse(200, "<html><body style=\"background:#00ff00\">news</body></html>"));
    });
    const QString base = QString::fromStdString(news->base());
    if (GetParam().siteDown)
        news.reset(); // nobody listens on its port any more

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // A catalogue, so that start-up goes on to switch the skin on.
        QFile db(dir.filePath(QStringLiteral("db.txt")));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write("Film=v1\r\n");
    }
    if (GetParam().skinned) {
        ASSERT_TRUE(test::copyDemoSkin(QDir(dir.path())));
    }
    test::StartedMainWindow app;
    test::startMainWindowIn(app, dir.path(), {base, base, base, base});
    ASSERT_FALSE(HasFatalFailure());
    TForm1& form = *app.form;
    TWebBrowser_V1* strip = app.strip;
    QSignalSpy& loaded = *app.loaded;
    // DarkMetro's FORM background; the window's own colour without a skin.
    const QColor window =
        GetParam().skinned ? QColor(0x20, 0x22, 0x25) : form.palette().color(QPalette::Window);

    const auto stripColour = [&] {
        const QPoint at = strip->mapTo(&form, strip->rect().center());
        const QImage shot = form.screen()->grabWindow(form.winId(), at.x(), at.y(), 1, 1).toImage();
        return shot.isNull() ? QColor() : shot.pixelColor(0, 0);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return stripColour() == window; }, 15000))
        << "strip " << stripColour().name().toStdString() << ", window " << window.name().toStdString();

    if (GetParam().siteDown) {
        EXPECT_EQ(waitForJs(strip->page(), QStringLiteral("document.body.innerText.trim()"),
                            NewsStripLook::quietPageText()),
                  QVariant(NewsStripLook::quietPageText()));
        EXPECT_EQ(stripColour(), window);
        return;
    }
    // The page paints itself once it comes.
    answer = true;
    ASSERT_TRUE(loaded.wait(20000) || !loaded.isEmpty());
    EXPECT_TRUE(loaded.last().first().toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return stripColour() == QColor(0, 255, 0); }, 15000))
        << stripColour().name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    NewsStrip, NewsStripLooks,
    ::testing::Values(StripCase{"Loading", false, false}, StripCase{"LoadingSkinned", true, false},
                      StripCase{"SiteDown", false, true}, StripCase{"SiteDownSkinned", true, true}),
    [](const ::testing::TestParamInfo<StripCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace kadrix
