// SPDX-License-Identifier: GPL-3.0-or-later
// What the web views offer beyond the page itself: the news strip's
// right-click menu holds only what works, in Polish; the player has none;
// and no page, menu or action ever saves a file.

#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "support/modalcatcher.h"
#include "support/qtprinters.h"
#include "ui/browser/browserprofile.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/player/pl.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kadrix {
namespace {

using test::evalJs;
using test::htmlPage;
using test::waitForJs;

// Counts the right-clicks and the pointer moves that reach it, so a test
// knows what the engine has handled.
const char* const kPage = R"(<!doctype html>
<html><body style="margin:0"><div id="text" style="height:100vh">%1</div>
<a id="get" href="/file.bin" download>plik</a>
<script>
window.menus = 0;
window.moves = 0;
document.addEventListener('contextmenu', () => { menus++; });
document.addEventListener('mousemove', () => { moves++; });
</script></body></html>)";

std::string page(const char* text)
{
    return QString::fromLatin1(kPage).arg(QString::fromLatin1(text)).toStdString();
}

class WebMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_site = test::servePages({{"/novem.html", htmlPage(page("Wiadomosci"))},
                                   {"/a.html", htmlPage(page("Pierwsza strona"))},
                                   {"/b.html", htmlPage(page("Druga strona"))},
                                   {"/file.bin", {"application/octet-stream", "bytes"}}});
        QTemporaryDir dir;
        const QString oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        test::ModalCatcher catcher; // no db.txt here: start-up reports it and goes on
        const QString base = QString::fromStdString(m_site->base());
        test::showAppWindows(m_form, m_player, SiteBases{base, base, base, base});
        QDir::setCurrent(oldCwd);
        ASSERT_FALSE(HasFatalFailure());
        m_strip = m_form->findChild<TWebBrowser_V1*>(QStringLiteral("WebBrowser_V11"));
        ASSERT_NE(m_strip, nullptr);
    }

    QString address(const char* path) const
    {
        return QString::fromStdString(m_site->base()) + QString::fromLatin1(path);
    }

    static void load(TWebBrowser_V1* view, const QString& url)
    {
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->Navigate(url);
        ASSERT_TRUE(loaded.wait(20000) || !loaded.isEmpty());
        ASSERT_TRUE(loaded.last().first().toBool());
        ASSERT_EQ(view->url(), QUrl(url));
    }

    // The engine handles input in the order it came: once the page has seen
    // a pointer move made after some clicks, it has handled those too. A menu
    // open meanwhile would take the moves: each is closed.
    static void inputHandled(TWebBrowser_V1* view)
    {
        QWidget* window = view->window();
        const int before = evalJs(view->page(), QStringLiteral("moves")).toInt();
        int step = 0;
        const bool seen = QTest::qWaitFor(
            [&] {
                while (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                const QPoint nudge((++step % 2) ? 7 : -7, 0);
                QTest::mouseMove(window->windowHandle(), view->mapTo(window, view->rect().center() + nudge));
                return evalJs(view->page(), QStringLiteral("moves")).toInt() > before;
            },
            15000);
        ASSERT_TRUE(seen) << "no pointer move reached the page";
    }

    // A right-click in the middle of the view, through its window as the
    // user makes it. The engine drops input until a page's first frame is
    // on screen: click until the page has seen one.
    static void rightClick(TWebBrowser_V1* view)
    {
        QWidget* window = view->window();
        const int before = evalJs(view->page(), QStringLiteral("menus")).toInt();
        const bool seen = QTest::qWaitFor(
            [&] {
                if (QApplication::activePopupWidget())
                    return true;
                QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                                  view->mapTo(window, view->rect().center()));
                return evalJs(view->page(), QStringLiteral("menus")).toInt() > before;
            },
            15000);
        ASSERT_TRUE(seen) << "no right-click reached the page";
    }

    static QMenu* openMenu(TWebBrowser_V1* view)
    {
        // A menu left from an earlier step would be taken for this one's.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        rightClick(view);
        QMenu* menu = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000);
        return menu;
    }

    static QStringList texts(const QMenu* menu)
    {
        QStringList out;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator() && a->isVisible())
                out << a->text();
        return out;
    }

    static QAction* action(const QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    std::unique_ptr<test::LoopbackServer> m_site;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<TForm2> m_player;
    TWebBrowser_V1* m_strip = nullptr;
};

TEST_F(WebMenu, NewsStripOffersOnlyWhatWorksInPolish)
{
    ASSERT_NO_FATAL_FAILURE(load(m_strip, address("/a.html")));
    ASSERT_NO_FATAL_FAILURE(load(m_strip, address("/b.html")));
    evalJs(m_strip->page(),
           QStringLiteral("getSelection().selectAllChildren(document.getElementById('text'))"));

    QMenu* menu = openMenu(m_strip);
    ASSERT_NE(menu, nullptr) << "no menu";
    EXPECT_EQ(texts(menu), (QStringList{QStringLiteral("Wstecz"), QStringLiteral("Dalej"),
                                        QStringLiteral("Odswiez"), QStringLiteral("Kopiuj")}));
    ASSERT_NE(action(menu, QStringLiteral("Dalej")), nullptr);
    EXPECT_TRUE(action(menu, QStringLiteral("Wstecz"))->isEnabled());
    EXPECT_FALSE(action(menu, QStringLiteral("Dalej"))->isEnabled());

    // Each does what it says: copy the selection, then go back.
    ASSERT_TRUE(action(menu, QStringLiteral("Kopiuj"))->isEnabled());
    QApplication::clipboard()->clear();
    action(menu, QStringLiteral("Kopiuj"))->trigger();
    menu->close();
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text().trimmed() == QStringLiteral("Druga strona"); }, 5000))
        << QApplication::clipboard()->text().toStdString();

    menu = openMenu(m_strip);
    ASSERT_NE(menu, nullptr);
    QSignalSpy loaded(m_strip, &QWebEngineView::loadFinished);
    action(menu, QStringLiteral("Wstecz"))->trigger();
    menu->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_strip->url() == QUrl(address("/a.html")); }, 10000));
    ASSERT_TRUE(loaded.wait(10000) || !loaded.isEmpty());

    // Nothing selected now: Copy is there, and off.
    menu = openMenu(m_strip);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(action(menu, QStringLiteral("Kopiuj"))->isEnabled());
    EXPECT_TRUE(action(menu, QStringLiteral("Dalej"))->isEnabled());
    menu->close();
}

// The menu opens where the pointer is, and each one goes once it is done
// with, however it ends: a view right-clicked all day holds no menus.
TEST_F(WebMenu, OpensAtThePointerAndLeavesNoneBehind)
{
    ASSERT_NO_FATAL_FAILURE(load(m_strip, address("/a.html")));
    const auto menusOfTheView = [&] { return m_strip->findChildren<QMenu*>().size(); };
    // Until the page's first frame is up, clicks may be dropped, or come
    // two at a time; from then on one right-click is one menu. Clicks made
    // before then may still be on their way, each asking for its menu late:
    // it would be taken for the next round's.
    QSignalSpy asked(m_strip, &QWidget::customContextMenuRequested);
    ASSERT_NO_FATAL_FAILURE(rightClick(m_strip));
    ASSERT_NO_FATAL_FAILURE(inputHandled(m_strip));
    const int clicks = evalJs(m_strip->page(), QStringLiteral("menus")).toInt();
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.size() >= clicks; }, 5000))
        << asked.size() << " menus for " << clicks << " clicks";
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return menusOfTheView() == 0; }, 5000)) << menusOfTheView();

    const std::function<void(QMenu*)> endings[] = {
        [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); },
        [](QMenu* menu) { menu->close(); },
        [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); },
        // Last: the page reloads, and drops clicks again for a while.
        [](QMenu* menu) {
            QAction* reload = action(menu, QStringLiteral("Odswiez"));
            ASSERT_NE(reload, nullptr);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(reload).center());
        },
    };
    int round = 0;
    for (const auto& end : endings) {
        SCOPED_TRACE(round);
        // Somewhere else each time, away from the view's middle.
        const QPoint at(40 + 60 * round, 30 + 20 * round);
        ++round;
        QTest::mouseClick(m_form->windowHandle(), Qt::RightButton, {}, m_strip->mapTo(m_form.get(), at));
        QMenu* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 10000))
            << "no menu";
        EXPECT_EQ(menu->geometry().topLeft(), m_strip->mapToGlobal(at));
        EXPECT_EQ(menusOfTheView(), 1);
        end(menu);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menusOfTheView() == 0; }, 5000)) << menusOfTheView();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

TEST_F(WebMenu, PlayerHasNone)
{
    ASSERT_NO_FATAL_FAILURE(load(m_player->www(), address("/a.html")));
    m_player->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_player.get()));
    ASSERT_NO_FATAL_FAILURE(rightClick(m_player->www()));
    // The engine asks for its menu right after the page has had the click;
    // one more answer from the page, and a menu would be up.
    evalJs(m_player->www()->page(), QStringLiteral("menus"));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Saving a page, the page's own download link: in both views, Kadrix
// refuses the download before anything is written.
struct Saving {
    const char* name;
    bool inPlayer;
    std::function<void(TWebBrowser_V1*)> start;
};

class NothingIsSaved : public WebMenu, public ::testing::WithParamInterface<Saving> {};

TEST_P(NothingIsSaved, DownloadIsRefused)
{
    TWebBrowser_V1* view = GetParam().inPlayer ? m_player->www() : m_strip;
    ASSERT_NO_FATAL_FAILURE(load(view, address("/a.html")));
    QTemporaryDir downloads;
    QWebEngineProfile* profile = sharedBrowserProfile();
    const QString oldPath = profile->downloadPath();
    profile->setDownloadPath(downloads.path());
    // Connected after Kadrix's own handler, so it sees what that left.
    int requests = 0;
    QWebEngineDownloadRequest::DownloadState state = QWebEngineDownloadRequest::DownloadRequested;
    const auto connection =
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, [&](QWebEngineDownloadRequest* d) {
            ++requests;
            state = d->state();
        });
    GetParam().start(view);
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests > 0; }, 10000));
    EXPECT_EQ(state, QWebEngineDownloadRequest::DownloadCancelled);
    // The page is still there and answers; nothing has been written.
    EXPECT_EQ(evalJs(view->page(), QStringLiteral("menus")), QVariant(0));
    EXPECT_TRUE(QDir(downloads.path()).isEmpty());
    QObject::disconnect(connection);
    profile->setDownloadPath(oldPath);
}

INSTANTIATE_TEST_SUITE_P(
    Views, NothingIsSaved,
    ::testing::Values(Saving{"SavePageInTheStrip", false,
                             [](TWebBrowser_V1* v) { v->triggerPageAction(QWebEnginePage::SavePage); }},
                      Saving{"SavePageInThePlayer", true,
                             [](TWebBrowser_V1* v) { v->triggerPageAction(QWebEnginePage::SavePage); }},
                      Saving{"LinkInTheStrip", false,
                             [](TWebBrowser_V1* v) {
                                 evalJs(v->page(), QStringLiteral("document.getElementById('get').click()"));
                             }},
                      Saving{"LinkInThePlayer", true,
                             [](TWebBrowser_V1* v) {
                                 evalJs(v->page(), QStringLiteral("document.getElementById('get').click()"));
                             }}),
    [](const ::testing::TestParamInfo<Saving>& param) { return std::string(param.param.name); });

} // namespace
} // namespace kadrix
