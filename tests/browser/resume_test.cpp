// SPDX-License-Identifier: GPL-3.0-or-later
// Through the real windows against the stand-in sites: a film closed
// part-way goes on from its place when played again, one closed near or at
// its end starts afresh, another film starts at its own beginning, and the
// volume and mute carry from film to film.

#include "sites/sites.h"
#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "support/desktopbus.h"
#include "support/modalcatcher.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/player/filmsession.h"
#include "ui/player/pl.h"
#include "ui/skin/controls.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace kadrix {
namespace {

using test::evalJs;
using test::waitForJs;

// kolej.flv, a minute long, through the player page's FLV script;
// plansza.mp4, played by the engine itself; and rejs.webm, a WebM film of
// 90 s with a key frame every 10 s.
const QString kNightTrain = QStringLiteral("Nocny pociąg do Przemyśla / Night Train (2012)");
const QString kTestCard = QStringLiteral("Plansza kontrolna (2011)");
const QString kCruise = QStringLiteral("Rejs po Bałtyku / Baltic Cruise (2009)");

class Resume : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sites = std::make_unique<sites::StandInSites>(test::demoSitesDir());
        const auto started = m_sites->start();
        ASSERT_TRUE(started) << started.error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QFile db(m_dir.filePath(QStringLiteral("db.txt")));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write((kNightTrain + QStringLiteral("=s1k2l3\r\n") + kTestCard + QStringLiteral("=s4m5n6\r\n") +
                  kCruise + QStringLiteral("=w1x2y3\r\n"))
                     .toUtf8());
        db.close();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        const auto base = [&](sites::Site s) { return QString::fromStdString(m_sites->base(s)); };
        ASSERT_NO_FATAL_FAILURE(
            test::showAppWindows(m_form, m_player,
                                 SiteBases{base(sites::Site::News), base(sites::Site::Films),
                                           base(sites::Site::Links), base(sites::Site::Player)}));
    }

    void TearDown() override
    {
        m_form.reset();
        m_player.reset();
        QDir::setCurrent(m_oldCwd);
        SelectedVideoId.clear();
        FilmPageAddress.clear();
    }

    // Selects the film in the list and presses play, as the user does.
    void play(int row)
    {
        auto* list = m_form->findChild<TsListBox*>(QStringLiteral("sListBox1"));
        list->setCurrentRow(row);
        m_form->sListBox1DblClick();
        QSignalSpy loaded(m_player->www(), &QWebEngineView::loadFinished);
        m_form->sButton1Click();
        ASSERT_TRUE(m_player->isVisible());
        ASSERT_TRUE(loaded.wait(20000) || !loaded.isEmpty());
    }

    bool film(const QString& condition)
    {
        return waitForJs(
                   m_player->www()->page(),
                   QStringLiteral("(function (v) { return !!v && (%1); })(document.getElementById('film'))")
                       .arg(condition),
                   true) == QVariant(true);
    }
    void act(const QString& script)
    {
        evalJs(m_player->www()->page(),
               QStringLiteral("(function (v) { %1; })(document.getElementById('film'))").arg(script));
    }
    // Kadrix has heard of the film's state: the page's <video> told it.
    bool kadrixKnows(const std::function<bool(const FilmState&)>& done)
    {
        return QTest::qWaitFor([&] { return done(m_player->filmSession()->state()); }, 20000);
    }
    // One of the window's keys, as the viewer presses it on the film.
    void pressKey(Qt::Key key) { QTest::keyClick(m_player->www()->focusProxy(), key); }
    void close()
    {
        m_player->close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_player->www()->url() == QUrl(QStringLiteral("about:blank")); }, 10000));
    }

    test::ModalCatcher m_catcher;
    std::unique_ptr<sites::StandInSites> m_sites;
    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<TForm2> m_player;
};

// The desktop's media controls name a film played from the main window as
// the catalogue does, whatever its page calls itself.
TEST_F(Resume, TheMediaControlsNameTheFilmAsTheCatalogueDoes)
{
    test::MediaControlsClient client;
    const auto title = [&] { return client.metadata().value(QStringLiteral("xesam:title")).toString(); };
    for (const auto& [row, name] :
         {std::pair{0, kNightTrain}, std::pair{1, kTestCard}, std::pair{0, kNightTrain}}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NO_FATAL_FAILURE(play(row));
        ASSERT_TRUE(film(QStringLiteral("!v.paused && v.currentTime > 0.3")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return title() == name; }, 20000))
            << title().toStdString() << " / page: " << m_player->www()->title().toStdString();
    }
}

TEST_F(Resume, AFilmGoesOnWhereItWasLeftAndTheVolumeCarriesOver)
{
    ASSERT_NO_FATAL_FAILURE(play(0));
    ASSERT_TRUE(film(QStringLiteral("!v.paused && v.currentTime > 1 && v.volume === 1 && !v.muted")));
    // The viewer turns the sound down, mutes it and speeds the film up, by
    // the window's keys.
    act(QStringLiteral("v.currentTime = 25"));
    for (int i = 0; i < 6; ++i)
        pressKey(Qt::Key_Down);
    pressKey(Qt::Key_M);
    pressKey(Qt::Key_BracketRight);
    ASSERT_TRUE(kadrixKnows([](const FilmState& s) {
        return s.position >= 25 && std::abs(s.volume - 0.4) < 0.001 && s.muted && s.rate == 1.25;
    }));
    ASSERT_NO_FATAL_FAILURE(close());

    // The same film again: from its place, at the volume and speed it had.
    ASSERT_NO_FATAL_FAILURE(play(0));
    EXPECT_TRUE(film(QStringLiteral("!v.paused && v.currentTime >= 25 && v.currentTime < 40")))
        << evalJs(m_player->www()->page(), QStringLiteral("document.getElementById('film').currentTime"))
               .toDouble();
    EXPECT_TRUE(
        film(QStringLiteral("Math.abs(v.volume - 0.4) < 0.001 && v.muted && v.playbackRate === 1.25")));

    // Another film while this one plays: at its own beginning, with the
    // same sound.
    pressKey(Qt::Key_M);
    ASSERT_TRUE(kadrixKnows([](const FilmState& s) { return !s.muted; }));
    ASSERT_NO_FATAL_FAILURE(play(1));
    EXPECT_TRUE(film(QStringLiteral("!v.paused && v.currentTime > 0.3 && v.currentTime < 5")));
    EXPECT_TRUE(
        film(QStringLiteral("Math.abs(v.volume - 0.4) < 0.001 && !v.muted && v.playbackRate === 1.25")));

    // And back: the first film was left where it played when the other
    // took its place.
    ASSERT_NO_FATAL_FAILURE(play(0));
    EXPECT_TRUE(film(QStringLiteral("!v.paused && v.currentTime >= 25 && v.currentTime < 45")));
}

// A page that sets its own speed, volume or mute keeps them to itself: the
// next film starts with the viewer's, not the page's.
TEST_F(Resume, APagesOwnSpeedAndVolumeStayThatPages)
{
    ASSERT_NO_FATAL_FAILURE(play(0));
    ASSERT_TRUE(film(QStringLiteral("!v.paused && v.currentTime > 0.3")));
    pressKey(Qt::Key_Down);
    ASSERT_TRUE(kadrixKnows([](const FilmState& s) { return std::abs(s.volume - 0.9) < 0.001; }));
    act(QStringLiteral("v.playbackRate = 3.9; v.volume = 0.2; v.muted = true"));
    ASSERT_TRUE(kadrixKnows([](const FilmState& s) { return s.rate == 3.9 && s.volume == 0.2 && s.muted; }));
    ASSERT_NO_FATAL_FAILURE(play(1));
    EXPECT_TRUE(film(QStringLiteral("!v.paused && v.currentTime > 0.3")));
    EXPECT_EQ(
        evalJs(m_player->www()->page(), QStringLiteral("(v => [v.playbackRate, v.volume.toFixed(2), "
                                                       "v.muted].join())(document.getElementById('film'))")),
        QVariant(QStringLiteral("1,0.90,false")));
}

// A long WebM film left part-way and played again, many times over, each
// time from another place between key frames: every replay plays on from
// its place, and none breaks.
TEST_F(Resume, ALongWebMFilmResumesEveryTime)
{
    constexpr int kReplays = 20;
    // Whether the film's first seek on each page came once it could play:
    // one before that leaves the decoder without a key frame, at random.
    QWebEngineScript watch;
    watch.setWorldId(QWebEngineScript::MainWorld);
    watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watch.setSourceCode(QStringLiteral(
        "let canPlay = false; window.seekCameWhenPlayable = null;"
        "document.addEventListener('canplay', () => { canPlay = true; }, true);"
        "document.addEventListener('seeking', () => {"
        "  if (window.seekCameWhenPlayable === null) { window.seekCameWhenPlayable = canPlay; } }, true);"));
    m_player->www()->page()->scripts().insert(watch);
    ASSERT_NO_FATAL_FAILURE(play(2));
    ASSERT_TRUE(film(QStringLiteral("!v.paused && v.currentTime > 0.3 && v.duration > 80")));
    int replays = 0;
    int failures = 0;
    for (int replay = 1; replay <= kReplays; ++replay) {
        const double place = 23.5 + (replay * 7) % 48;
        act(QStringLiteral("v.currentTime = %1").arg(place));
        ASSERT_TRUE(kadrixKnows([place](const FilmState& s) {
            return s.position >= place && s.position < place + 5 && s.playing();
        }));
        ASSERT_NO_FATAL_FAILURE(close());
        ASSERT_NO_FATAL_FAILURE(play(2));
        ++replays;
        const bool playsOn = film(QStringLiteral("!v.error && !v.paused && v.currentTime >= %1 && "
                                                 "v.currentTime < %2")
                                      .arg(place + 0.5)
                                      .arg(place + 15));
        EXPECT_EQ(evalJs(m_player->www()->page(), QStringLiteral("window.seekCameWhenPlayable")),
                  QVariant(true))
            << "replay " << replay;
        if (!playsOn) {
            ++failures;
            ADD_FAILURE() << "replay " << replay << " from " << place << " s: "
                          << evalJs(m_player->www()->page(),
                                    QStringLiteral("(v => `at ${v.currentTime} s, paused ${v.paused}, error "
                                                   "${v.error && v.error.message}`)(document.getElementById("
                                                   "'film'))"))
                                 .toString()
                                 .toStdString();
            // A broken film stays broken: the page again, for the next round
            // (it may break again, and counts again).
            bool again = false;
            for (int reload = 0; reload < 4 && !again; ++reload) {
                QSignalSpy loaded(m_player->www(), &QWebEngineView::loadFinished);
                m_player->www()->reload();
                ++replays;
                ASSERT_TRUE(loaded.wait(20000) || !loaded.isEmpty());
                again = film(QStringLiteral("!v.error && !v.paused && v.currentTime > 0.3"));
                failures += again ? 0 : 1;
            }
            ASSERT_TRUE(again) << "no replay plays any more, after " << failures << " failures";
        }
    }
    std::cout << "replays: " << replays << ", failures: " << failures << '\n';
}

// Where the film is closed, and whether it goes on from there.
struct Leaving {
    const char* name;
    const char* script; // run on the page's <video>
    bool ended;         // whether to close after the end
};

class ResumeNearTheEnd : public Resume, public ::testing::WithParamInterface<Leaving> {};

TEST_P(ResumeNearTheEnd, StartsAfresh)
{
    ASSERT_NO_FATAL_FAILURE(play(0));
    ASSERT_TRUE(film(QStringLiteral("!v.paused && v.currentTime > 1 && v.duration > 30")));
    act(QString::fromLatin1(GetParam().script));
    const bool ended = GetParam().ended;
    ASSERT_TRUE(kadrixKnows([ended](const FilmState& s) { return s.position > 30 && (s.ended || !ended); }));
    ASSERT_NO_FATAL_FAILURE(close());
    ASSERT_NO_FATAL_FAILURE(play(0));
    EXPECT_TRUE(film(QStringLiteral("!v.paused && v.currentTime > 0.3 && v.currentTime < 10")))
        << evalJs(m_player->www()->page(), QStringLiteral("document.getElementById('film').currentTime"))
               .toDouble();
}

INSTANTIATE_TEST_SUITE_P(
    Film, ResumeNearTheEnd,
    ::testing::Values(Leaving{"InItsLastSeconds", "v.currentTime = v.duration - 6", false},
                      Leaving{"AfterItsEnd", "v.currentTime = v.duration - 0.5", true}),
    [](const ::testing::TestParamInfo<Leaving>& p) { return std::string(p.param.name); });

} // namespace
} // namespace kadrix
