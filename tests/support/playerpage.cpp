// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/playerpage.h"

#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "ui/browser/browserview.h"

#include <QSignalSpy>
#include <QTest>

namespace kadrix::test {

std::unique_ptr<sites::StandInSites> PlayerPageTest::s_sites;

void PlayerPageTest::startSites(Pages pages)
{
    // Made even when it does not start, so that a suite's own pages still
    // have somewhere to go; its tests then fail on the sites' error.
    s_sites = std::make_unique<sites::StandInSites>(demoSitesDir());
    const auto started = s_sites->start();
    // A failed assertion leaves the function here, so the pages below are not served.
    ASSERT_TRUE(started) << started.error().toStdString();
    const std::string clips = s_sites->base(sites::Site::Stream) + "/clips";
    for (const auto& [path, page] : pages) {
        std::string body = page;
        // Each search starts again from the front, so the loop ends only because the clips address
        // does not itself contain STREAM.
        for (size_t at; (at = body.find("STREAM")) != std::string::npos;)
            body.replace(at, 6, clips);
        servePage(path, std::move(body));
    }
}

void PlayerPageTest::TearDownTestSuite()
{
    s_sites.reset();
}

void PlayerPageTest::servePage(const std::string& target, std::string body, std::string contentType)
{
    s_sites->setPage(sites::Site::News, target, std::move(body), std::move(contentType));
}

QString PlayerPageTest::hostPage(const char* path)
{
    return QString::fromStdString(s_sites->base(sites::Site::News)) + QLatin1String(path);
}

QString PlayerPageTest::playerPage(const char* clip)
{
    return QString::fromStdString(s_sites->base(sites::Site::Player) + "/medias/player_flv_maxi.swf?flv=" +
                                  s_sites->base(sites::Site::Stream) + "/clips/" + clip);
}

void PlayerPageTest::play(TForm2& player, const QString& address)
{
    // The spy is set before navigating, so a fast load is not missed.
    QSignalSpy loaded(player.www(), &QWebEngineView::loadFinished);
    player.www()->Navigate(address);
    player.show();
    player.raise();
    player.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    // The load may finish while the window is still being exposed; wait() would then see no new
    // signal, hence the look at those already caught.
    ASSERT_TRUE(loaded.wait(20000) || !loaded.isEmpty());
    ASSERT_TRUE(loaded.last().first().toBool());
}

QVariant PlayerPageTest::film(TForm2& player, const QString& expression, const QString& theFilm)
{
    // Both texts go in with one arg() call, so a "%2" inside expression stays as it is. "v.paused"
    // becomes "(function (v) { return v.paused; })(document.getElementById('film'))".
    return evalJs(player.www()->page(),
                  QStringLiteral("(function (v) { return %1; })(%2)").arg(expression, theFilm));
}

bool PlayerPageTest::waitForFilm(TForm2& player, const QString& condition, const QString& theFilm)
{
    // The "!!v" test comes first so that a film not yet in the page counts as false instead of
    // raising a script error.
    return waitForJs(player.www()->page(),
                     QStringLiteral("(function (v) { return !!v && (%1); })(%2)").arg(condition, theFilm),
                     true) == QVariant(true);
}

} // namespace kadrix::test
