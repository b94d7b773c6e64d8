// SPDX-License-Identifier: GPL-3.0-or-later
// Next and Previous through the main window's list, with the real engine,
// the stand-in sites and a private session bus: the row each goes to (blank
// rows and rows without a video id passed over, the list's two ends, a name
// the list holds twice), what both windows show then, the film left behind
// kept where it was, the end of a film, which plays nothing by itself, and
// a link service that fails on one film.

#include "sites/sites.h"
#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "support/desktopbus.h"
#include "support/loopbackserver.h"
#include "support/modalcatcher.h"
#include "support/playerpage.h"
#include "support/qtprinters.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/player/onscreennote.h"
#include "ui/player/pl.h"
#include "ui/skin/controls.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kadrix {
namespace {

const QString kCruise = QStringLiteral("Rejs po Bałtyku / Baltic Cruise (2009)");
const QString kDog = QStringLiteral("Złoty pies / Golden Dog (2019)");
const QString kUnknown = QStringLiteral("Film bez opisu (2001)");
const QString kBroken = QStringLiteral("Zepsuty link (2000)");
const QString kMist = QStringLiteral("Mgła nad Wisłą (2013)");

// Rows from 0. The dog is there twice, each time with a film of its own.
const char* const kCatalogue = "Rejs po Bałtyku / Baltic Cruise (2009)=w1x2y3\r\n" // 0
                               "\r\n"                                              // 1 blank
                               "Bez numeru (2020)=\r\n"                            // 2 no video id
                               "=k4d5e6\r\n"                                       // 3 no name
                               "   =k7f8g9\r\n"                                    // 4 a blank name
                               "Złoty pies / Golden Dog (2019)=k1a2b3\r\n"         // 5
                               "Film bez opisu (2001)=s4m5n6\r\n"                  // 6 not on the film site
                               "Złoty pies / Golden Dog (2019)=t1r2s3\r\n"         // 7 the name again
                               "Zepsuty link (2000)=zepsuty\r\n"                   // 8 the link service fails
                               "Mgła nad Wisłą (2013)=r4b5d6\r\n";                 // 9

// The clips of the catalogue's ids on the stand-in stream server.
const std::map<std::string, std::string> kClips = {{"w1x2y3", "rejs.webm"},
                                                   {"k1a2b3", "tecza.webm"},
                                                   {"s4m5n6", "plansza.mp4"},
                                                   {"t1r2s3", "wir.webm"},
                                                   {"r4b5d6", "fraktal.webm"}};

class NextFilm : public test::PlayerPageTest {
protected:
    void SetUp() override
    {
        SelectedVideoId.clear();
        FilmPageAddress.clear();
        ASSERT_TRUE(m_dir.isValid());
        QFile db(m_dir.filePath(QStringLiteral("db.txt")));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write(kCatalogue);
        db.close();
        // The stand-in's link service, but for one film whose link breaks off.
        const std::string stream =
            standInSites().base(sites::Site::Stream).substr(std::string("http://s").size());
        m_links =
            std::make_unique<test::LoopbackServer>([stream](const test::SeenRequest& r, test::Connection& c) {
                const std::string id = r.target.substr(r.target.find("v=") + 2);
                if (id == "zepsuty") {
                    c.reset();
                    return;
                }
                const auto clip = kClips.find(id);
                c.send(test::httpResponse(200, "<video><file un=\"X" + stream + "/clips/" +
                                                   (clip == kClips.end() ? "none" : clip->second) +
                                                   "\"/></video>"));
            });
        const auto base = [](sites::Site site) { return QString::fromStdString(standInSites().base(site)); };
        ASSERT_NO_FATAL_FAILURE(test::startMainWindowIn(
            m_app, m_dir.path(),
            {base(sites::Site::News), base(sites::Site::Films),
             QStringLiteral("http://127.0.0.1:%1").arg(m_links->port()), base(sites::Site::Player)}));
        m_player = std::make_unique<TForm2>();
        m_app.form->setPlayerWindow(m_player.get());
        m_client.listen(QStringLiteral("org.freedesktop.DBus.Properties"));
    }

    void TearDown() override
    {
        m_app.form.reset();
        m_player.reset();
        SelectedVideoId.clear();
        FilmPageAddress.clear();
    }

    TsListBox* list() const { return m_app.form->findChild<TsListBox*>(QStringLiteral("sListBox1")); }
    QString opis() const
    {
        return m_app.form->findChild<QPlainTextEdit*>(QStringLiteral("Opis"))->toPlainText();
    }
    QString playCaption() const
    {
        return m_app.form->findChild<TsButton*>(QStringLiteral("sButton1"))->text();
    }

    // How the player's film stands, for a failure's message.
    std::string filmState()
    {
        return film(*m_player, QStringLiteral("v ? JSON.stringify({src: v.currentSrc, ready: v.readyState, "
                                              "network: v.networkState, paused: v.paused, t: v.currentTime, "
                                              "error: v.error && v.error.code}) : 'no film'"))
            .toString()
            .toStdString();
    }
    // The page's film is this clip and has played (a short one may have
    // ended since). The first frames may be long in coming while other
    // suites load the machine.
    bool plays(const char* clipName)
    {
        const QString condition =
            QStringLiteral(
                "(v => !!v && v.currentSrc.endsWith('/%1') && !v.error && v.currentTime > 0.3)(%2)")
                .arg(QLatin1String(clipName), test::kFilmById);
        return test::waitForJs(m_player->www()->page(), condition, true, 60000) == QVariant(true);
    }

    // The stream of the player page the window was last sent to, by its
    // clip's name, as the player site saw the request.
    static QString lastPlayerClip()
    {
        const std::vector<std::string> seen = standInSites().requests(sites::Site::Player);
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
            if (it->find("flv=") != std::string::npos)
                return QString::fromStdString(it->substr(it->rfind('/') + 1));
        }
        return {};
    }
    static bool sentTo(const char* clipName)
    {
        return QTest::qWaitFor([&] { return lastPlayerClip() == QLatin1String(clipName); }, 30000);
    }

    // What the viewer does by hand: a double-click on a row, then Play.
    void playByHand(int row)
    {
        list()->setCurrentRow(row);
        m_app.form->sListBox1DblClick();
        m_app.form->sButton1Click();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_player.get()));
    }

    bool canGo(bool next, bool previous)
    {
        return QTest::qWaitFor(
            [&] {
                return m_client.playerProperty(QStringLiteral("CanGoNext")) == next &&
                       m_client.playerProperty(QStringLiteral("CanGoPrevious")) == previous;
            },
            10000);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<test::LoopbackServer> m_links;
    test::StartedMainWindow m_app;
    std::unique_ptr<TForm2> m_player;
    test::MediaControlsClient m_client;
};

// One step along the list: Next (1) or Previous (-1) asked of the player,
// and where the main window is then.
struct Step {
    const char* what;
    int step;
    int row;
    QString name;
    QString videoId;
    const char* clip;
    QString note;
    // Part of the description shown; empty: none found, and Opis is empty.
    QString description;
    bool failed = false;
};

TEST_F(NextFilm, NextAndPreviousWalkTheListAsTheViewerWould)
{
    ASSERT_NO_FATAL_FAILURE(playByHand(0));
    ASSERT_TRUE(plays("rejs.webm")) << filmState();
    ASSERT_TRUE(canGo(true, false))
        << m_client.playerProperty(QStringLiteral("CanGoNext")).toString().toStdString();
    // The film left behind is left where a close leaves it.
    film(*m_player, QStringLiteral("v.currentTime = 30"));
    ASSERT_TRUE(waitForFilm(*m_player, QStringLiteral("v.currentTime > 30.2")));

    const QString dogs = QStringLiteral("Emerytowany listonosz Henryk");
    const QString mist = QStringLiteral("Flisak Marek");
    const Step steps[] = {
        {"nothing before the first", -1, 0, kCruise, QStringLiteral("w1x2y3"), "rejs.webm",
         QStringLiteral("To pierwszy film na liście"), QStringLiteral("Stary prom kursuje")},
        {"past the blank rows", 1, 5, kDog, QStringLiteral("k1a2b3"), "tecza.webm",
         QStringLiteral("Następny: ") + kDog, dogs},
        {"a film the film site does not know", 1, 6, kUnknown, QStringLiteral("s4m5n6"), "plansza.mp4",
         QStringLiteral("Następny: ") + kUnknown, QString()},
        {"the name again, with its own film", 1, 7, kDog, QStringLiteral("t1r2s3"), "wir.webm",
         QStringLiteral("Następny: ") + kDog, dogs},
        {"a link that breaks off: the film before plays on", 1, 8, kBroken, QStringLiteral("zepsuty"),
         "wir.webm", QStringLiteral("Następny: ") + kBroken, QString(), true},
        {"and past it", 1, 9, kMist, QStringLiteral("r4b5d6"), "fraktal.webm",
         QStringLiteral("Następny: ") + kMist, mist},
        {"nothing after the last", 1, 9, kMist, QStringLiteral("r4b5d6"), "fraktal.webm",
         QStringLiteral("To ostatni film na liście"), mist},
        {"back to the broken one", -1, 8, kBroken, QStringLiteral("zepsuty"), "fraktal.webm",
         QStringLiteral("Poprzedni: ") + kBroken, QString(), true},
        {"the second of the two names, by its row", -1, 7, kDog, QStringLiteral("t1r2s3"), "wir.webm",
         QStringLiteral("Poprzedni: ") + kDog, dogs},
        {"the row before it, not the first name's", -1, 6, kUnknown, QStringLiteral("s4m5n6"), "plansza.mp4",
         QStringLiteral("Poprzedni: ") + kUnknown, QString()},
        {"back past the blank rows", -1, 5, kDog, QStringLiteral("k1a2b3"), "tecza.webm",
         QStringLiteral("Poprzedni: ") + kDog, dogs},
        {"to the first", -1, 0, kCruise, QStringLiteral("w1x2y3"), "rejs.webm",
         QStringLiteral("Poprzedni: ") + kCruise, QStringLiteral("Stary prom kursuje")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const size_t boxesBefore = m_app.catcher.boxes().size();
        // The request runs to its end before emit returns.
        if (s.step > 0)
            emit m_player->nextFilmRequested();
        else
            emit m_player->previousFilmRequested();
        // A note that comes just after another shows once the other has
        // been seen a moment.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_player->note()->text() == s.note; }, 5000))
            << m_player->note()->text().toStdString();
        EXPECT_EQ(list()->currentRow(), s.row);
        EXPECT_TRUE(list()->isRowSelected(s.row));
        EXPECT_EQ(SelectedVideoId, s.videoId);
        EXPECT_EQ(m_app.form->windowTitle(), QStringLiteral("Kadrix! -") + s.name);
        EXPECT_EQ(playCaption(), QStringLiteral("Odtworz\n") + s.name);
        // The film went to the player window; that it plays there is
        // checked for the last one, which also goes on from its place.
        EXPECT_TRUE(sentTo(s.clip)) << lastPlayerClip().toStdString();
        if (s.failed) {
            // The play button's report, and nothing else.
            ASSERT_EQ(m_app.catcher.boxes().size(), boxesBefore + 1);
            EXPECT_EQ(m_app.catcher.boxes().back().icon, QMessageBox::Critical);
            EXPECT_TRUE(m_app.catcher.boxes().back().text.startsWith(QStringLiteral("System Error.")))
                << m_app.catcher.boxes().back().text.toStdString();
            continue;
        }
        // The not-found message never comes over the film.
        EXPECT_EQ(m_app.catcher.boxes().size(), boxesBefore)
            << m_app.catcher.boxes().back().text.toStdString();
        if (s.description.isEmpty()) {
            EXPECT_EQ(opis(), QString());
            EXPECT_EQ(FilmPageAddress, QString());
        } else {
            EXPECT_TRUE(opis().contains(s.description)) << opis().toStdString();
            EXPECT_FALSE(FilmPageAddress.isEmpty());
        }
    }
    // The cruise goes on from where it was left.
    EXPECT_TRUE(plays("rejs.webm")) << filmState();
    EXPECT_GE(film(*m_player, QStringLiteral("v.currentTime")).toDouble(), 29.5);
    EXPECT_TRUE(canGo(true, false));
}

TEST_F(NextFilm, TheDesktopsNextAndTheEndOfAFilm)
{
    ASSERT_NO_FATAL_FAILURE(playByHand(6));
    ASSERT_TRUE(plays("plansza.mp4")) << filmState();
    ASSERT_TRUE(canGo(true, true));
    const QString firstTrack = m_client.metadata().value(QStringLiteral("mpris:trackid")).toString();

    // The desktop's Next plays the next row; the film there has a track of
    // its own, and is the one film the desktop names.
    ASSERT_TRUE(m_client.mprisCall(QStringLiteral("Next"))) << m_client.lastError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return SelectedVideoId == QLatin1String("t1r2s3"); }, 10000));
    EXPECT_TRUE(plays("wir.webm")) << filmState();
    const auto named = [&] {
        const QVariantMap m = m_client.metadata();
        return m.value(QStringLiteral("xesam:title")) == kDog &&
               m.value(QStringLiteral("mpris:trackid")) != firstTrack;
    };
    EXPECT_TRUE(QTest::qWaitFor(named, 10000));

    // At its end the film stays ended: the note names what comes next and
    // its key, and nothing else plays.
    film(*m_player, QStringLiteral("v.currentTime = v.duration - 0.5"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return m_player->note()->text() ==
                   QStringLiteral("Następny: ") + kBroken + QStringLiteral(" (Shift+N)");
        },
        10000))
        << m_player->note()->text().toStdString();
    QTest::qWait(2000);
    EXPECT_EQ(film(*m_player, QStringLiteral("v.ended && v.currentSrc.endsWith('/wir.webm')")),
              QVariant(true));
    EXPECT_EQ(SelectedVideoId, QStringLiteral("t1r2s3"));
    EXPECT_EQ(list()->currentRow(), 7);
}

} // namespace
} // namespace kadrix
