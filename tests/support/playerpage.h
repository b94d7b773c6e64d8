// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fixture of the player window's browser tests: the demo's stand-in
// sites on loopback with the suite's own host pages on the news site, a
// player window opened on a page as the play action opens it, and the
// page's film as the page itself sees it.

#include "sites/sites.h"
#include "ui/player/pl.h"

#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace kadrix::test {

// The film of most host pages, found from the page's own world.
inline const QString kFilmById = QStringLiteral("document.getElementById('film')");

class PlayerPageTest : public testing::Test {
protected:
    // Host pages by path. STREAM in a page stands for the folder of the
    // stream server's clips, as in src="STREAM/plansza.mp4": that server
    // answers range requests, as hosts do, and seeking needs them.
    using Pages = std::initializer_list<std::pair<const char*, const char*>>;

    // Starts the sites for the suite, with pages on the news site. A suite
    // with pages of its own calls it from its own SetUpTestSuite.
    static void startSites(Pages pages = {});
    static void SetUpTestSuite() { startSites(); }
    static void TearDownTestSuite();

    // Serves body, as it is, for target on the news site.
    static void servePage(const std::string& target, std::string body,
                          std::string contentType = "text/html; charset=utf-8");

    static sites::StandInSites& standInSites() { return *s_sites; }
    // A page of the news site, standing for a host's page.
    static QString hostPage(const char* path);
    // Our own player page, playing a clip of the stream server.
    static QString playerPage(const char* clip);

    // Opens address in player as the play action does (shown, raised and
    // active) and waits until the page has loaded: call it under
    // ASSERT_NO_FATAL_FAILURE.
    static void play(TForm2& player, const QString& address);

    // expression of the film v, found by theFilm; invalid without an answer.
    static QVariant film(TForm2& player, const QString& expression, const QString& theFilm = kFilmById);
    // Waits until the film is there and condition of v holds.
    static bool waitForFilm(TForm2& player, const QString& condition, const QString& theFilm = kFilmById);

private:
    static std::unique_ptr<sites::StandInSites> s_sites;
};

} // namespace kadrix::test
