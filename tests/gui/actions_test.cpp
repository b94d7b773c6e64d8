// SPDX-License-Identifier: GPL-3.0-or-later
// The user's actions on the main window: selecting a film, the full
// description, playing. Against the stand-in sites on ephemeral ports.

#include "sites/sites.h"
#include "support/appwindows.h"
#include "support/loopbackserver.h"
#include "support/modalcatcher.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/memotext.h"
#include "ui/player/pl.h"
#include "ui/skin/controls.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kadrix {
namespace {

// The titles differ from what is searched for: "Cisza nad jeziorem (2020)" is looked up as "Cisza
// nad jeziorem" and "Pies / Dog (2019)" as "Pies". Between them they cover a dropped year and a
// dropped second title.
const QString kFilm = QStringLiteral("Cisza nad jeziorem (2020)");
const QString kOtherFilm = QStringLiteral("Pies / Dog (2019)");

// A search result with one hit. The link goes in as given, so a test can also pass text that is no
// path, such as "Prywatne", to reach the branch for a link starting with P.
std::string hitPage(const std::string& link)
{
    return "<html><body><ul class=\"results\"><li class=\"hit\"><a href=\"" + link +
           "\" class=\"hdr hdr-medium hitTitle\">Film</a></li></ul></body></html>";
}

// The description is put into a quoted attribute without escaping, so it must not contain a double
// quote. Markup such as <br> passes through and is left for the window to convert.
std::string filmPage(const std::string& description)
{
    return "<html><head><meta name=description content=\"" + description +
           "\"><meta name=keywords content=\"film\"></head><body></body></html>";
}

// Records the URLs handed to the system's launcher.
class LauncherSpy : public QObject {
    Q_OBJECT
public:
    LauncherSpy()
    {
        // The empty scheme is there for an empty QUrl, which has none: it lets a test see that an
        // empty address was handed over. Qt calls "open" by name, so it has to stay a slot of a
        // Q_OBJECT class.
        for (const char* scheme : {"http", "https", "file", ""})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~LauncherSpy() override
    {
        // URL handlers belong to the whole process, not to the test, so the same four schemes are
        // released again here.
        for (const char* scheme : {"http", "https", "file", ""})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class Actions : public testing::Test {
protected:
    void SetUp() override
    {
        m_sites = std::make_unique<sites::StandInSites>(test::demoSitesDir());
        // Has to succeed before port() and base() are used below, since the ports are ephemeral
        // and settled only by starting.
        const auto started = m_sites->start();
        ASSERT_TRUE(started) << started.error().toStdString();
        m_sites->setPage(sites::Site::Films, "/search/film?q=Cisza nad jeziorem", hitPage("/film/cisza-1"));
        m_sites->setPage(sites::Site::Films, "/film/cisza-1", filmPage("Jezioro.<br>Noc nad wodą."));
        m_sites->setPage(sites::Site::Films, "/search/film?q=Pies", hitPage("/film/pies-2"));
        m_sites->setPage(sites::Site::Films, "/film/pies-2", filmPage("Pies szuka domu."));
        const std::string stream = "tream.localhost:" + std::to_string(m_sites->port(sites::Site::Stream));
        m_sites->setPage(sites::Site::Links, "/xml/videolink.php?v=v100",
                         "<video><file un=\"x" + stream + "/clips/a.webm\"/></video>", "text/xml");
        m_sites->setPage(sites::Site::Links, "/xml/videolink.php?v=v200",
                         "<video><file un=\"x" + stream + "/clips/b.webm\"/></video>", "text/xml");

        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QFile db(m_dir.filePath(QStringLiteral("db.txt")));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write((kFilm + QStringLiteral("=v100\r\n") + kOtherFilm + QStringLiteral("=v200\r\n")).toUtf8());
        db.close();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));

        // These two are globals that outlive any window. They are emptied before and after each
        // test, so that a test which expects them empty does not see the film of the one before.
        SelectedVideoId.clear();
        FilmPageAddress.clear();
    }

    void TearDown() override
    {
        // The windows are destroyed while the sites still run and the working directory still
        // holds db.txt; m_sites and m_dir go later, with the fixture.
        m_form.reset();
        m_player.reset();
        QDir::setCurrent(m_oldCwd);
        SelectedVideoId.clear();
        FilmPageAddress.clear();
    }

    QString base(sites::Site site) const { return QString::fromStdString(m_sites->base(site)); }

    // A main window against the stand-in sites; a base may be replaced by
    // one nobody listens on, the film site by another server.
    void makeForm(bool filmsDown = false, bool linksDown = false, const QString& films = {})
    {
        // A films address, when given, wins over filmsDown. A second call replaces the windows of
        // the first, so widget pointers taken earlier are no longer valid after it.
        const QString dead = test::deadSite();
        ASSERT_NO_FATAL_FAILURE(test::showAppWindows(m_form, m_player,
                                                     SiteBases{base(sites::Site::News),
                                                               !films.isEmpty() ? films
                                                               : filmsDown      ? dead
                                                                                : base(sites::Site::Films),
                                                               linksDown ? dead : base(sites::Site::Links),
                                                               base(sites::Site::Player)}));
    }

    TsListBox* list() const { return m_form->findChild<TsListBox*>(QStringLiteral("sListBox1")); }
    // The caption tells how far a selection is: "Ladowanie..." while the downloads run, then
    // "Odtworz", a line break and the film's title, also when the description could not be
    // fetched.
    QString playCaption() const
    {
        return m_form->findChild<QPushButton*>(QStringLiteral("sButton1"))->text();
    }
    QString opis() const { return m_form->findChild<QPlainTextEdit*>(QStringLiteral("Opis"))->toPlainText(); }

    // Calls the handler directly. It waits for the downloads in an event loop of its own and
    // returns when the selection has ended, so results can be checked on the next line, and timers
    // and queued input can act during the call.
    void select(int row)
    {
        list()->setCurrentRow(row);
        m_form->sListBox1DblClick();
    }

    std::unique_ptr<sites::StandInSites> m_sites;
    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<TForm2> m_player;
};

TEST_F(Actions, SelectionShowsDescriptionAndNamesTheFilm)
{
    makeForm();
    // What the captions read while the downloads run.
    QStringList captionsSeen;
    QTimer watch;
    // Fires inside the event loop that the selection waits in, which is the only time the loading
    // caption can be seen. Title and caption are joined to prove that both read this way at the
    // same moment.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString seen = m_form->windowTitle() + u'|' + playCaption();
        if (!captionsSeen.contains(seen))
            captionsSeen.append(seen);
    });
    watch.start(1);
    // Leaves only the requests of this selection, so that the list can be compared whole further
    // down.
    m_sites->clearRequests();
    test::ModalCatcher catcher;

    // A real double-click on the first row.
    const QRect row = list()->rowRect(0);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    // Returns only after the selection has ended, because the handler runs while the double-click
    // is being delivered.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    watch.stop();

    EXPECT_TRUE(catcher.boxes().empty());
    EXPECT_TRUE(captionsSeen.contains(QStringLiteral("Kadrix! -") + kFilm + QStringLiteral("|Ladowanie...")))
        << captionsSeen.join(u'\n').toStdString();
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Kadrix! -") + kFilm);
    EXPECT_EQ(playCaption(), QStringLiteral("Odtworz\n") + kFilm);
    EXPECT_EQ(SelectedVideoId, QStringLiteral("v100"));
    EXPECT_EQ(opis(), QStringLiteral("Jezioro.\nNoc nad wodą."));
    EXPECT_EQ(FilmPageAddress, base(sites::Site::Films) + QStringLiteral("/film/cisza-1"));
    // Search first, then the page the hit links to. Pages are registered with plain spaces, but
    // the requests are recorded as sent, with %20.
    const std::vector<std::string> expected = {"/search/film?q=Cisza%20nad%20jeziorem", "/film/cisza-1"};
    EXPECT_EQ(m_sites->requests(sites::Site::Films), expected);

    // A double-click below the rows acts on the film already selected.
    const QPoint below(row.center().x(), list()->viewport()->height() - 5);
    // Five pixels above the viewport's bottom edge, which is under both rows as long as the list
    // is taller than they are. The current row stays 0, so the id stays v100.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, below);
    EXPECT_TRUE(catcher.boxes().empty());
    EXPECT_EQ(SelectedVideoId, QStringLiteral("v100"));

    // Return in the list selects too.
    list()->setCurrentRow(1);
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(SelectedVideoId, QStringLiteral("v200"));
    EXPECT_EQ(opis(), QStringLiteral("Pies szuka domu."));
}

TEST_F(Actions, LinkStartingWithPShowsMessageAndNothingOfThePreviousFilm)
{
    makeForm();
    // Row 1 is selected first so that a description and a page address exist which the next
    // selection has to remove.
    select(1);
    const QString previousPage = FilmPageAddress;
    const QString previousOpis = opis();
    ASSERT_FALSE(previousPage.isEmpty());

    // Replaces the search page set up by the fixture. The link "Prywatne" stands for any that
    // starts with P: it is taken as a sign that there is no film page, and is not followed.
    m_sites->setPage(sites::Site::Films, "/search/film?q=Cisza nad jeziorem", hitPage("Prywatne"));
    test::ModalCatcher catcher;
    LauncherSpy launcher;
    select(0);

    ASSERT_EQ(catcher.boxes().size(), 1u);
    const test::CaughtBox& box = catcher.boxes().front();
    EXPECT_EQ(box.text, QStringLiteral("Blad podczas pobierania opisu"));
    EXPECT_EQ(box.title, QStringLiteral("Kadrix"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.textFormat, Qt::PlainText);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.parentName, QStringLiteral("Form1"));
    EXPECT_EQ(SelectedVideoId, QStringLiteral("v100"));
    EXPECT_EQ(playCaption(), QStringLiteral("Odtworz\n") + kFilm);
    // Without a description beforehand, finding the memo empty on the next line would prove
    // nothing.
    EXPECT_NE(previousOpis, QString());
    EXPECT_EQ(opis(), QString());
    EXPECT_EQ(FilmPageAddress, QString());

    // "Pelny opis" opens no page, as before any film.
    m_form->findChild<QPushButton*>(QStringLiteral("sButton3"))->click();
    // The button still calls the launcher, but with an empty URL, which the spy receives through
    // its handler for the empty scheme.
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_TRUE(launcher.opened.front().isEmpty());
}

TEST_F(Actions, FailedDownloadIsReportedAndTheFilmStaysPlayable)
{
    makeForm(/*filmsDown=*/true);
    test::ModalCatcher catcher;
    select(0);

    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(catcher.boxes().front().icon, QMessageBox::Critical);
    EXPECT_TRUE(catcher.boxes().front().text.startsWith(QStringLiteral("System Error.  Code: 7.\r\n")))
        << catcher.boxes().front().text.toStdString();
    // The failed download costs only the description and the page address. The video id and the
    // caption are set all the same, so the film can still be played.
    EXPECT_EQ(opis(), QString());
    EXPECT_TRUE(FilmPageAddress.isEmpty());
    EXPECT_EQ(SelectedVideoId, QStringLiteral("v100"));
    EXPECT_EQ(playCaption(), QStringLiteral("Odtworz\n") + kFilm);
}

TEST_F(Actions, NothingSelectedIsAnErrorThatChangesNothing)
{
    makeForm();
    test::ModalCatcher catcher;
    // With no current row the index is -1, which the message repeats. The title, the id and the
    // request list show that the handler stopped before changing or fetching anything.
    m_form->sListBox1DblClick();
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(catcher.boxes().front().text, QStringLiteral("List index out of bounds (-1)"));
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Kadrix!"));
    EXPECT_TRUE(SelectedVideoId.isEmpty());
    EXPECT_TRUE(m_sites->requests(sites::Site::Films).empty());
}

TEST_F(Actions, FullDescriptionHandsTheAddressToTheLauncher)
{
    makeForm();
    test::ModalCatcher catcher;
    LauncherSpy launcher;
    // Before any selection the address is empty, and it is handed on empty
    // (to the spy, which Qt asks for a URL of no scheme); nothing is reported.
    m_form->sButton3Click();
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_TRUE(launcher.opened.front().isEmpty());
    EXPECT_TRUE(catcher.boxes().empty());
    // Emptied so that back() below can come only from the click made after the selection.
    launcher.opened.clear();

    select(0);
    m_form->sButton3Click();
    ASSERT_FALSE(launcher.opened.isEmpty());
    EXPECT_EQ(launcher.opened.back().toString(), base(sites::Site::Films) + QStringLiteral("/film/cisza-1"));
    EXPECT_TRUE(catcher.boxes().empty());
}

TEST_F(Actions, FailedFilmPageIsReportedAndShowsNoDescription)
{
    // The search always finds a film; the first film page answers, later
    // ones are cut off before any reply.
    std::atomic<int> filmPages{0};
    test::LoopbackServer films([&](const test::SeenRequest& r, test::Connection& c) {
        // filmPages++ yields the old value: the first film page sees 0 and is answered, the next
        // sees 1 and is cut off. Searches do not count.
        if (r.target.rfind("/search/", 0) == 0)
            c.send(test::httpResponse(200, hitPage("/film/jeden")));
        else if (filmPages++ == 0)
            c.send(test::httpResponse(200, filmPage("Pierwszy opis.")));
        else
            c.reset();
    });
    makeForm(false, false, QString::fromStdString(films.base()));
    select(0);
    ASSERT_EQ(opis(), QStringLiteral("Pierwszy opis."));
    const QString firstPage = FilmPageAddress;
    ASSERT_EQ(firstPage, QString::fromStdString(films.base()) + QStringLiteral("/film/jeden"));

    // Made after the first selection, so the one box counted below belongs to the second.
    test::ModalCatcher catcher;
    select(1);
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(catcher.boxes().front().icon, QMessageBox::Critical);
    EXPECT_TRUE(catcher.boxes().front().text.startsWith(QStringLiteral("System Error.  Code: ")))
        << catcher.boxes().front().text.toStdString();
    // Two selections of two requests each, a search and a film page. A repeated try after the cut
    // connection would make it five.
    EXPECT_EQ(films.targets().size(), 4u);
    EXPECT_EQ(opis(), QString());
    EXPECT_EQ(FilmPageAddress, QString());
    EXPECT_EQ(SelectedVideoId, QStringLiteral("v200"));
}

// However a selection ends early, the window shows nothing of the film
// selected before it: no description, and no page for "Pelny opis", which
// then does nothing, as before any film.
TEST_F(Actions, SelectionThatEndsEarlyShowsNothingOfTheFilmBefore)
{
    // The four ways in which the lookup of the second film can stop short. Each case first selects
    // the first film in full, so there is something old to clear.
    enum class Ending { NotFound, SearchFails, FilmPageFails, Cancelled };
    struct Case {
        const char* label;
        Ending ending;
        QMessageBox::Icon report; // NoIcon: the one plain message
        bool reported;
    };
    const std::vector<Case> cases = {
        {"the site knows no such film", Ending::NotFound, QMessageBox::NoIcon, true},
        {"the search fails", Ending::SearchFails, QMessageBox::Critical, true},
        {"the film page fails", Ending::FilmPageFails, QMessageBox::Critical, true},
        {"Escape cancels the lookup", Ending::Cancelled, QMessageBox::NoIcon, false},
    };
    // The first film is always found; the second ends as the case says.
    std::atomic<Ending> ending{Ending::NotFound};
    test::LoopbackServer films([&](const test::SeenRequest& r, test::Connection& c) {
        // The first film's two addresses are matched before the ending is looked at, so it is
        // found in every case. What remains is the second film's search, and "/film/dwa", which is
        // asked for only in FilmPageFails, the one case that links to it.
        if (r.target == "/search/film?q=Cisza%20nad%20jeziorem")
            c.send(test::httpResponse(200, hitPage("/film/jeden")));
        else if (r.target == "/film/jeden")
            c.send(test::httpResponse(200, filmPage("Pierwszy opis.")));
        else if (r.target == "/film/dwa")
            c.reset();
        else if (ending == Ending::Cancelled)
            c.pause(std::chrono::seconds(60));
        else if (ending == Ending::SearchFails)
            c.reset();
        else
            c.send(test::httpResponse(
                200, hitPage(ending == Ending::NotFound ? "Przykro nam, nic nie znaleziono" : "/film/dwa")));
    });
    makeForm(false, false, QString::fromStdString(films.base()));
    // A key sent to the window reaches a widget through the focus, so the window has to be active
    // before Escape is tried.
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    LauncherSpy launcher;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ending = c.ending;
        select(0);
        ASSERT_EQ(opis(), QStringLiteral("Pierwszy opis."));
        ASSERT_FALSE(FilmPageAddress.isEmpty());

        // Escape is pressed only once the server has seen more targets than this, that is, when
        // the second search has arrived and is being held. Pressed earlier, it would not test
        // cancelling a running lookup.
        const size_t before = films.targets().size();
        QTimer escape;
        if (c.ending == Ending::Cancelled) {
            QObject::connect(&escape, &QTimer::timeout, [&] {
                if (films.targets().size() > before)
                    QTest::keyClick(m_form->windowHandle(), Qt::Key_Escape);
            });
            escape.start(20);
        }
        test::ModalCatcher catcher;
        select(1);
        // The timer repeats every 20 ms and would otherwise go on pressing Escape.
        escape.stop();

        ASSERT_EQ(catcher.boxes().size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(catcher.boxes().front().icon, c.report);
        }
        // Even a cancelled or failed lookup leaves the new film selected: title, caption and id
        // are already those of row 1, and only what comes from the film site is empty.
        EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Kadrix! -") + kOtherFilm);
        EXPECT_EQ(playCaption(), QStringLiteral("Odtworz\n") + kOtherFilm);
        EXPECT_EQ(SelectedVideoId, QStringLiteral("v200"));
        EXPECT_EQ(opis(), QString());
        EXPECT_EQ(FilmPageAddress, QString());
        launcher.opened.clear();
        m_form->findChild<QPushButton*>(QStringLiteral("sButton3"))->click();
        ASSERT_EQ(launcher.opened.size(), 1);
        EXPECT_TRUE(launcher.opened.front().isEmpty()) << launcher.opened.front().toString().toStdString();
    }
}

TEST_F(Actions, HugeDescriptionShowsCutWithAMark)
{
    // About two million characters after "Jezioro ", far more than the memo takes.
    const std::string huge(2 * 1024 * 1024, 'z');
    m_sites->setPage(sites::Site::Films, "/film/cisza-1", filmPage("Jezioro " + huge));
    makeForm();
    select(0);
    const QString shown = opis();
    // The mark is a line break and "[...]", 1 + 5 = 6 characters, on top of the kMemoMaxChars kept
    // from the description.
    EXPECT_EQ(shown.size(), kMemoMaxChars + 6);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Jezioro zzz")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("z\n[...]")));
}

// A film site that accepts the search and never answers: only a cancel
// ends the selection before the stall time-out, which would be reported.
class Cancel : public Actions {
protected:
    void SetUp() override
    {
        // The base fixture comes first: it starts the other sites and sets the working directory
        // that makeForm relies on.
        Actions::SetUp();
        m_stalled = std::make_unique<test::LoopbackServer>(
            [](const test::SeenRequest&, test::Connection& c) { c.pause(std::chrono::seconds(60)); });
        makeForm(false, false, QString::fromStdString(m_stalled->base()));
        m_form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }
    void TearDown() override
    {
        // Destroys the windows, and only after that is the server they talk to taken down.
        Actions::TearDown();
        m_stalled.reset();
    }

    // Runs f once the search request has reached the stalled server.
    void whenStalled(std::function<void()> f)
    {
        // Owned by the window, so it cannot fire once the window is gone. It runs in the event
        // loop of the selection's wait, so this has to be called before the selection starts.
        auto* timer = new QTimer(m_form.get());
        QObject::connect(timer, &QTimer::timeout, [this, timer, f] {
            if (m_stalled->requests().empty())
                return;
            // Stopped before f runs: f may close the window or process events, and must not be
            // started a second time.
            timer->stop();
            f();
        });
        timer->start(20);
    }

    // The same window made again with DarkMetro on, its title bar the
    // window's own; closeBox is the skin's close box there.
    void makeSkinnedForm(QWidget*& closeBox)
    {
        // The skin has to be in the working directory before the window is made again. The close
        // box comes back through a parameter because the fatal assertions need a function
        // returning void.
        ASSERT_TRUE(test::copyDemoSkin(QDir(m_dir.path())));
        makeForm(false, false, QString::fromStdString(m_stalled->base()));
        closeBox = m_form->findChild<QWidget*>(QStringLiteral("skinCloseButton"));
        ASSERT_NE(closeBox, nullptr);
    }

    std::unique_ptr<test::LoopbackServer> m_stalled;
};

TEST_F(Cancel, EscapeEndsTheDownloadQuietlyAndOtherKeysWait)
{
    list()->setCurrentRow(0);
    list()->setFocus();
    // Stays -1 if the callback does not run, which the comparison with 0 below then catches.
    int rowWhileWaiting = -1;
    whenStalled([&] {
        // The row is read right after Down and before Escape, while the wait is still on; it must
        // not have moved by then.
        QTest::keyClick(m_form->windowHandle(), Qt::Key_Down);
        rowWhileWaiting = list()->currentRow();
        QTest::keyClick(m_form->windowHandle(), Qt::Key_Escape);
    });
    test::ModalCatcher catcher;
    m_form->sListBox1DblClick();

    EXPECT_TRUE(catcher.boxes().empty()) << catcher.boxes().front().text.toStdString();
    EXPECT_EQ(rowWhileWaiting, 0);
    // The cancelled search is neither repeated nor followed by a request for a film page.
    EXPECT_EQ(m_stalled->requests().size(), 1u);
    EXPECT_EQ(opis(), QString());
    EXPECT_EQ(playCaption(), QStringLiteral("Odtworz\n") + kFilm);
    // The Down key was held, not dropped: it moves the selection now.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list()->currentRow() == 1; }, 5000));
    EXPECT_TRUE(m_form->isVisible());
}

TEST_F(Cancel, ClosingTheWindowEndsTheDownloadQuietly)
{
    list()->setCurrentRow(0);
    // Closing happens inside the handler's own wait. It hides the window, which m_form still owns,
    // so the handler returns into an object that is still alive.
    whenStalled([&] { m_form->close(); });
    test::ModalCatcher catcher;
    m_form->sListBox1DblClick();
    EXPECT_TRUE(catcher.boxes().empty()) << catcher.boxes().front().text.toStdString();
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(m_stalled->requests().size(), 1u);

    // Nothing starts on a closed window: a held double-click, say, ends at
    // its first wait.
    list()->setCurrentRow(1);
    m_form->sListBox1DblClick();
    EXPECT_TRUE(catcher.boxes().empty());
    // The caption must not be left at "Ladowanie..." by a selection that ended at its first wait.
    EXPECT_TRUE(m_form->findChild<QPushButton*>(QStringLiteral("sButton1"))
                    ->text()
                    .startsWith(QStringLiteral("Odtworz\n")));
}

TEST_F(Cancel, SkinnedCloseBoxWorksDuringTheDownload)
{
    QWidget* closeBox = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeSkinnedForm(closeBox));

    list()->setCurrentRow(0);
    whenStalled([&] {
        // The click is sent to the window at the box's position instead of to the box itself, so
        // it takes the same way through the window as a user's click. The position is therefore
        // mapped to window coordinates.
        const QPoint at = closeBox->mapTo(m_form.get(), closeBox->rect().center());
        QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, {}, at);
    });
    test::ModalCatcher catcher;
    m_form->sListBox1DblClick();
    EXPECT_TRUE(catcher.boxes().empty()) << catcher.boxes().front().text.toStdString();
    EXPECT_FALSE(m_form->isVisible());
}

// Input already waiting when the selection starts (a key, a second
// double-click) runs after the selection, which names one film throughout.
TEST_F(Actions, InputQueuedBeforeTheSelectionWaitsForItsEnd)
{
    makeForm();
    m_sites->clearRequests();
    list()->setCurrentRow(0);
    // Posted events wait in the queue until an event loop runs, and the first to run is the
    // selection's own wait. Without holding them back, they would move the row or start a second
    // selection in the middle of the first. Qt takes ownership of the events.
    QCoreApplication::postEvent(list(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    QCoreApplication::postEvent(list(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
    const QPointF at = list()->rowRect(1).center();
    QCoreApplication::postEvent(list()->viewport(),
                                new QMouseEvent(QEvent::MouseButtonDblClick, at,
                                                list()->viewport()->mapToGlobal(at), Qt::LeftButton,
                                                Qt::LeftButton, Qt::NoModifier));
    test::ModalCatcher catcher;
    m_form->sListBox1DblClick();

    const std::vector<std::string> first = {"/search/film?q=Cisza%20nad%20jeziorem", "/film/cisza-1"};
    EXPECT_EQ(m_sites->requests(sites::Site::Films), first);
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Kadrix! -") + kFilm);
    EXPECT_EQ(playCaption(), QStringLiteral("Odtworz\n") + kFilm);
    EXPECT_EQ(SelectedVideoId, QStringLiteral("v100"));
    EXPECT_EQ(opis(), QStringLiteral("Jezioro.\nNoc nad wodą."));
    // The Down key has already been in the queue throughout the selection and must still not have
    // acted.
    EXPECT_EQ(list()->currentRow(), 0);

    // Then the key moves the selection and the second double-click selects.
    std::vector<std::string> both = first;
    // Exactly one more selection: the key moves to row 1, and the double-click on that same row
    // looks it up.
    both.insert(both.end(), {"/search/film?q=Pies", "/film/pies-2"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_sites->requests(sites::Site::Films) == both; }, 10000));
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Kadrix! -") + kOtherFilm);
    EXPECT_EQ(opis(), QStringLiteral("Pies szuka domu."));
    EXPECT_TRUE(catcher.boxes().empty());
}

// The user's own clicks while the selection waits on a paused film site:
// another row, then Play. Each click is held, not lost, and runs in the
// order it came once the selection has ended.
TEST_F(Actions, ClicksDuringTheWaitRunInOrderAfterIt)
{
    std::atomic<bool> open{false};
    test::LoopbackServer films([&](const test::SeenRequest& r, test::Connection& c) {
        // Holds each request, looking every 10 ms whether the test has opened the site. When
        // pause() returns false, the handler gives up without answering.
        while (!open)
            if (!c.pause(std::chrono::milliseconds(10)))
                return;
        c.send(test::httpResponse(200, r.target.rfind("/search/", 0) == 0 ? hitPage("/film/cisza-1")
                                                                          : filmPage("Jezioro.")));
    });
    makeForm(false, false, QString::fromStdString(films.base()));
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    m_sites->clearRequests();
    auto* play = m_form->findChild<QPushButton*>(QStringLiteral("sButton1"));
    // Maps a point inside a widget to window coordinates, since all clicks in this test go to the
    // window.
    const auto at = [&](QWidget* w, QPoint p) { return w->mapTo(m_form.get(), p); };

    auto* timer = new QTimer(m_form.get());
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        if (films.requests().empty())
            return;
        timer->stop();
        QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, {},
                          at(list()->viewport(), list()->rowRect(1).center()));
        QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, {}, at(play, play->rect().center()));
        // Set only after both clicks, so they are certain to arrive while the selection is still
        // waiting for its first answer.
        open = true;
    });
    timer->start(20);
    test::ModalCatcher catcher;
    QTest::mouseDClick(m_form->windowHandle(), Qt::LeftButton, {},
                       at(list()->viewport(), list()->rowRect(0).center()));

    // Shows that the timer's callback ran, and with it the two clicks, before the selection
    // returned.
    EXPECT_TRUE(open);
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Kadrix! -") + kFilm);
    // The row click came first and changed only the list; then Play played
    // the film selected, which is still the first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_sites->requests(sites::Site::Links).empty(); }, 10000));
    EXPECT_EQ(list()->currentRow(), 1);
    // Play asks for v100 although row 1 is current by now: what is played follows the selected id,
    // which a single click leaves as it is.
    EXPECT_EQ(m_sites->requests(sites::Site::Links), std::vector<std::string>{"/xml/videolink.php?v=v100"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player->isVisible(); }, 10000));
    EXPECT_TRUE(catcher.boxes().empty()) << catcher.boxes().front().text.toStdString();
}

// Input as the window system hands it over: queued, and taken in only as
// the event loop gets to it. QTest delivers its input directly, around the
// queue, so a wait that let no user input out of the queue would pass it.
class RealInput {
public:
    static void key(QWindow* window, Qt::Key key)
    {
        // Press and release are queued one after the other, each with its own time stamp, and the
        // call returns before either is delivered.
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, next(), type, key, Qt::NoModifier);
    }
    // A click, or two in quick succession: a double-click.
    static void click(QWindow* window, QPoint at, int times = 1)
    {
        const QPointF global = window->mapToGlobal(at);
        for (int i = 0; i < times; ++i) {
            // The first button argument is the state after the event, the second the button that
            // changed: left and left for the press, none and left for the release.
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, next(), at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, next(), at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
        }
        // Well apart from the next gesture, which then never makes a
        // double-click with this one.
        s_time += 10000;
    }
    // Everything queued has been taken in.
    static bool allTakenIn() { return QWindowSystemInterface::windowSystemEventsQueued() == 0; }

private:
    // Every event is 10 ms after the last. In a double click the presses come at 10 and 30, so 20
    // ms apart; with the 10000 added at the end, the next gesture's press follows the last one by
    // 10020 ms.
    static ulong next() { return s_time += 10; }
    // Shared by all tests of the process, so time stamps keep rising from one test to the next.
    static inline ulong s_time = 100000000;
};

// Keys that reach a window, wherever in it.
class KeyCounter : public QObject {
public:
    explicit KeyCounter(QWidget* window) : m_window(window)
    {
        // A filter on the application sees events for every object, so the count does not depend
        // on which widget in the window has the focus.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~KeyCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int presses(Qt::Key key) const { return int(std::count(m_keys.begin(), m_keys.end(), key)); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Key events also pass through the QWindow behind the widget. That one is no QWidget, so
        // it fails the cast and is not counted.
        if (event->type() == QEvent::KeyPress && widget && widget->window() == m_window)
            m_keys.push_back(static_cast<QKeyEvent*>(event)->key());
        // Only watches: the event goes on to its receiver.
        return false;
    }

private:
    QWidget* m_window;
    std::vector<int> m_keys;
};

// A film site that holds each answer until told to go on.
class HeldFilmSite {
public:
    HeldFilmSite()
        : m_server([this](const test::SeenRequest& r, test::Connection& c) {
              // The flag is read again every 10 ms, and a false result from pause() ends the
              // handler without an answer. Once open, later requests are answered at once, so a
              // second selection needs no further permission.
              while (!m_open)
                  if (!c.pause(std::chrono::milliseconds(10)))
                      return;
              c.send(test::httpResponse(
                  200,
                  r.target.rfind("/search/", 0) == 0
                      ? hitPage(r.target.find("Pies") != std::string::npos ? "/film/pies-2" : "/film/cisza-1")
                      : filmPage("Jezioro.")));
          })
    {
    }
    QString base() const { return QString::fromStdString(m_server.base()); }
    // The targets asked for, in order.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> targets;
        for (const test::SeenRequest& r : m_server.requests())
            targets.push_back(r.target);
        return targets;
    }
    void open() { m_open = true; }
    bool isOpen() const { return m_open; }

private:
    // Declared before the server, whose handler reads it: it exists when the server starts and is
    // destroyed only after the server.
    std::atomic<bool> m_open{false};
    test::LoopbackServer m_server;
};

// Runs f once a request has reached site, from the event loop of the
// wait that the request holds up.
void whenRequested(QObject* owner, const std::function<bool()>& requested, std::function<void()> f)
{
    // Also used with other conditions than a request, such as RealInput::allTakenIn. Both
    // functions are copied into the timer because they are needed after this call returns; what
    // they capture by reference has to live until then.
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, requested, f] {
        if (!requested())
            return;
        timer->stop();
        f();
    });
    timer->start(20);
}

// Escape and the close box, as the window system delivers them, still end
// the download: the wait takes user input out of the queue, and holds only
// what must wait.
TEST_F(Cancel, RealEscapeEndsTheDownload)
{
    list()->setCurrentRow(0);
    // The key is only queued here. If the wait left user input in the queue, the selection would
    // run on to the stall time-out, and the box reported then would fail the test.
    whenStalled([&] { RealInput::key(m_form->windowHandle(), Qt::Key_Escape); });
    test::ModalCatcher catcher;
    m_form->sListBox1DblClick();
    EXPECT_TRUE(catcher.boxes().empty()) << catcher.boxes().front().text.toStdString();
    EXPECT_EQ(m_stalled->requests().size(), 1u);
    EXPECT_EQ(opis(), QString());
    EXPECT_TRUE(m_form->isVisible());
}

TEST_F(Cancel, RealClickOnTheSkinnedCloseBoxEndsTheDownload)
{
    QWidget* closeBox = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeSkinnedForm(closeBox));

    list()->setCurrentRow(0);
    whenStalled([&] {
        // Press and release are both queued before either is handled, and the wait has to let the
        // pair through to the close box.
        RealInput::click(m_form->windowHandle(), closeBox->mapTo(m_form.get(), closeBox->rect().center()));
    });
    test::ModalCatcher catcher;
    m_form->sListBox1DblClick();
    EXPECT_TRUE(catcher.boxes().empty()) << catcher.boxes().front().text.toStdString();
    EXPECT_FALSE(m_form->isVisible());
}

// A real double-click on another row while the selection waits: held, and
// once the selection has ended, one more selection, of that row.
TEST_F(Actions, RealDoubleClickDuringTheWaitSelectsOnceMore)
{
    HeldFilmSite films;
    makeForm(false, false, films.base());
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    list()->setCurrentRow(0);
    const QPoint row1 = list()->viewport()->mapTo(m_form.get(), list()->rowRect(1).center());
    bool takenIn = false;
    // Two stages: once the search is held, the double-click is queued; once the queue is empty,
    // the site is opened. Opening it at once could end the selection first, and the double-click
    // would then arrive after the wait instead of during it.
    whenRequested(
        m_form.get(), [&] { return !films.requests().empty(); },
        [&] {
            RealInput::click(m_form->windowHandle(), row1, 2);
            whenRequested(m_form.get(), RealInput::allTakenIn, [&] {
                takenIn = true;
                films.open();
            });
        });
    test::ModalCatcher catcher;
    m_form->sListBox1DblClick();

    // Tells that the double-click was read during the wait; otherwise the checks below would not
    // be about held input.
    EXPECT_TRUE(takenIn);
    const std::vector<std::string> first = {"/search/film?q=Cisza%20nad%20jeziorem", "/film/cisza-1"};
    std::vector<std::string> both = first;
    both.insert(both.end(), {"/search/film?q=Pies", "/film/pies-2"});
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Kadrix! -") + kFilm);
    EXPECT_TRUE(QTest::qWaitFor([&] { return films.requests() == both; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_form->windowTitle() == QStringLiteral("Kadrix! -") + kOtherFilm; }, 10000))
        << m_form->windowTitle().toStdString();
    // And no more than that, once everything held has been delivered.
    QCoreApplication::processEvents();
    // The first press of the double-click must not have led to a selection of its own, nor the
    // pair to two.
    EXPECT_EQ(films.requests(), both);
    EXPECT_EQ(list()->currentRow(), 1);
    EXPECT_TRUE(catcher.boxes().empty()) << catcher.boxes().front().text.toStdString();
}

// Escape in the player window is the player's (it ends full screen there):
// it neither cancels the main window's selection nor is lost.
TEST_F(Actions, EscapeInThePlayerWindowIsThePlayers)
{
    HeldFilmSite films;
    makeForm(false, false, films.base());
    m_player->show();
    // The key is sent through the player's window handle, so the player has to be on screen before
    // the selection starts.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_player.get()));
    KeyCounter playerKeys(m_player.get());
    list()->setCurrentRow(0);
    whenRequested(
        m_form.get(), [&] { return !films.requests().empty(); },
        [&] {
            // Goes to the player while the main window's selection is waiting. The site is opened
            // only after the key has been read, so a wrong cancel would have had its chance.
            RealInput::key(m_player->windowHandle(), Qt::Key_Escape);
            whenRequested(m_form.get(), RealInput::allTakenIn, [&] { films.open(); });
        });
    test::ModalCatcher catcher;
    m_form->sListBox1DblClick();

    EXPECT_TRUE(films.isOpen());
    // The film page was requested after the search, so the lookup went on to its end in spite of
    // the Escape.
    EXPECT_EQ(films.requests(),
              (std::vector<std::string>{"/search/film?q=Cisza%20nad%20jeziorem", "/film/cisza-1"}));
    EXPECT_EQ(opis(), QStringLiteral("Jezioro."));
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Kadrix! -") + kFilm);
    // Exactly one press: the key is neither swallowed by the wait nor delivered twice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return playerKeys.presses(Qt::Key_Escape) == 1; }, 5000))
        << playerKeys.presses(Qt::Key_Escape);
    EXPECT_TRUE(catcher.boxes().empty()) << catcher.boxes().front().text.toStdString();
}

// Counts the hide events a window receives.
class HideCounter : public QObject {
public:
    int hides = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The watched object is ignored, so this must be installed on the one window whose hiding
        // is of interest.
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

bool playerRequested(const sites::StandInSites& sites, const std::string& target)
{
    const auto seen = sites.requests(sites::Site::Player);
    // Looks through the whole list, as the player site may get other requests before or after this
    // one.
    return std::find(seen.begin(), seen.end(), target) != seen.end();
}

TEST_F(Actions, PlayShowsThePlayerAndClosingStopsIt)
{
    makeForm();
    select(0);
    // Watches the player from before it is first shown, so that hiding and showing it again
    // between two films would be noticed, which isVisible() alone would miss.
    HideCounter hides;
    m_player->installEventFilter(&hides);
    test::ModalCatcher catcher;

    m_form->sButton1Click();
    EXPECT_TRUE(catcher.boxes().empty());
    EXPECT_TRUE(m_player->isVisible());
    // Brought to the front: the player is the active window, above the main one.
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_player.get()));
    const std::string firstLink = "/xml/videolink.php?v=v100";
    const auto links = m_sites->requests(sites::Site::Links);
    // back() on an empty vector is undefined, so an empty list has to stop the test here.
    ASSERT_FALSE(links.empty());
    EXPECT_EQ(links.back(), firstLink);
    const std::string stream =
        "http://stream.localhost:" + std::to_string(m_sites->port(sites::Site::Stream));
    const std::string firstTarget = "/medias/player_flv_maxi.swf?flv=" + stream + "/clips/a.webm";
    const QUrl firstUrl(base(sites::Site::Player) + QString::fromStdString(firstTarget));
    // The page loads on its own after the click has returned, so its address is polled. That the
    // site was really asked for it is checked separately, with more time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player->www()->url() == firstUrl; }, 10000))
        << m_player->www()->url().toString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return playerRequested(*m_sites, firstTarget); }, 20000))
        << firstTarget;

    // Playing another film while the player is open replaces the page in place.
    select(1);
    m_form->sButton1Click();
    EXPECT_TRUE(m_player->isVisible());
    // The second film went into the window that was already open.
    EXPECT_EQ(hides.hides, 0);
    EXPECT_EQ(m_sites->requests(sites::Site::Links).back(), "/xml/videolink.php?v=v200");
    const std::string secondTarget = "/medias/player_flv_maxi.swf?flv=" + stream + "/clips/b.webm";
    EXPECT_TRUE(QTest::qWaitFor([&] { return playerRequested(*m_sites, secondTarget); }, 20000))
        << secondTarget;
    const QUrl secondUrl(base(sites::Site::Player) + QString::fromStdString(secondTarget));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_player->www()->url() == secondUrl; }, 10000));

    m_player->close();
    EXPECT_FALSE(m_player->isVisible());
    // Closing only hides the window, so the page has to be left as well, or the film would go on
    // playing unseen.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_player->www()->url() == QUrl(QStringLiteral("about:blank")); }, 10000))
        << m_player->www()->url().toString().toStdString();
    EXPECT_TRUE(catcher.boxes().empty());
}

TEST_F(Actions, FailedPlayLeavesThePlayerHidden)
{
    makeForm(false, /*linksDown=*/true);
    // The film site answers, so this selection succeeds and gives Play an id; the catcher made
    // afterwards counts only what Play reports.
    select(0);
    test::ModalCatcher catcher;
    m_form->sButton1Click();
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_TRUE(catcher.boxes().front().text.startsWith(QStringLiteral("System Error.  Code: 7.\r\n")));
    EXPECT_FALSE(m_player->isVisible());
    // The link lookup fails before the player is given any page, so its address is still empty.
    EXPECT_TRUE(m_player->www()->url().isEmpty());
}

} // namespace
} // namespace kadrix

#include "actions_test.moc"
