// SPDX-License-Identifier: GPL-3.0-or-later
// The news strip loads the news page from the news site at start-up.

#include "sites/sites.h"
#include "support/modalcatcher.h"
#include "ui/browserview.h"
#include "ui/main.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace kadrix {
namespace {

TEST(NewsStrip, LoadsTheNewsPageAtStartUp)
{
    sites::StandInSites sites(std::filesystem::path(qEnvironmentVariable("KADRIX_SOURCE_DIR").toStdString()) /
                              "demo" / "sites");
    const auto started = sites.start();
    ASSERT_TRUE(started) << started.error();
    const QString news = QString::fromStdString(sites.base(sites::Site::News));

    QTemporaryDir dir;
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    test::ModalCatcher catcher;
    TForm1 form({news, news, news, news});
    auto* strip = form.findChild<TWebBrowser_V1*>(QStringLiteral("WebBrowser_V11"));
    ASSERT_NE(strip, nullptr);
    QSignalSpy loaded(strip, &QWebEngineView::loadFinished);
    form.FormCreate();
    form.show();
    QDir::setCurrent(oldCwd);

    ASSERT_TRUE(loaded.wait(30000) || loaded.count() > 0);
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(strip->url(), QUrl(news + QStringLiteral("/novem.html")));
    const auto seen = sites.requests(sites::Site::News);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "/novem.html"), seen.end());
    // No db.txt in the working directory: the report, and the news still loads.
    ASSERT_EQ(catcher.boxes().size(), 1u);
}

} // namespace
} // namespace kadrix
