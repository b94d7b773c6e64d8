// SPDX-License-Identifier: GPL-3.0-or-later
// What a hostile page can make the two browsers do: go to schemes other
// than the web (which the engine would hand to the desktop's launcher),
// open windows, and kill its own render process on every load.

#include "support/appwindows.h"
#include "support/browsertesting.h"
#include "support/modalcatcher.h"
#include "support/qtprinters.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/player/pl.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>

namespace kadrix {
namespace {

using test::evalJs;
using test::htmlPage;
using test::waitForJs;

// Records every URL handed to the system's launcher, for every scheme the
// hostile pages try.
class LauncherSpy : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSchemes[] = {"kadrixtest", "file", "data",  "javascript", "about",
                                               "chrome",     "http", "https", "mailto"};
    LauncherSpy()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~LauncherSpy() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// A page the user clicks once; the click does the hostile thing, and a
// moment later the page marks itself done, which it can only do if it is
// still there.
std::string hostilePage(const std::string& action)
{
    return R"(<!doctype html><html><body style="margin:0">
<div id="all" style="width:100vw;height:100vh;background:#532"></div>
<form id="form" method="get"></form>
<script>
window.fired = false;
window.done = false;
document.getElementById('all').addEventListener('click', () => {
  if (fired) return;
  fired = true;
  setTimeout(() => { done = true; }, 1500);
  )" + action +
           R"(
});
</script></body></html>)";
}

struct Hostile {
    const char* name;
    const char* action;
    // Whether the page itself stays; otherwise the engine puts its own
    // empty or error page in its place, still on the web or about:blank.
    bool pageStays = true;
};

const Hostile kHostile[] = {
    {"UnknownScheme", "location = 'kadrixtest://x/location';"},
    {"UnknownSchemeInNewWindow", "window.open('kadrixtest://x/open');"},
    {"NewWindow", "window.open('/popup.html');"},
    {"LinkToNewWindow", "const a = document.createElement('a'); a.href = '/popup.html'; a.target = '_blank';"
                        "document.body.append(a); a.click();"},
    {"UnknownSchemeInFrame", "const f = document.createElement('iframe'); f.src = 'kadrixtest://x/frame';"
                             "document.body.append(f);"},
    {"FormToUnknownScheme", "const f = document.getElementById('form'); f.action = 'kadrixtest://x/form';"
                            "f.submit();"},
    // The engine refuses such a redirect itself and shows its error page.
    {"RedirectToUnknownScheme", "location = '/redirect';", false},
    {"File", "location = 'file:///etc/hostname';"},
    {"Data", "location = 'data:text/html,<p>replaced</p>';"},
    {"Mail", "location = 'mailto:someone@example.com';"},
    {"BrowserPage", "location = 'chrome://version';"},
    // The engine turns it into its own about:blank#blocked.
    {"ConfigPage", "location = 'about:config';", false},
    // The page writing itself anew, as document.write would: same address.
    {"JavascriptUrl", "location = \"javascript:'<p>replaced</p>'\";", false},
    {"JavascriptUrlToUnknownScheme", "location = \"javascript:location='kadrixtest://x/js'\";"},
};

enum class Which { NewsStrip, Player };

struct GuardCase {
    Hostile hostile;
    Which which;
};

std::unique_ptr<test::LoopbackServer> hostileSite()
{
    std::map<std::string, test::SitePage> pages{
        {"/novem.html", htmlPage("<p>news</p>")},
        {"/popup.html", htmlPage("<p>popup</p>")},
        {"/redirect", {"text/html", "", 302, "Location: kadrixtest://x/redirect\r\n"}},
    };
    for (const Hostile& h : kHostile)
        pages["/" + std::string(h.name) + ".html"] = htmlPage(hostilePage(h.action));
    return test::servePages(std::move(pages));
}

// The real windows, made once for all the cases: the main window with its
// news strip, and the player.
class WebGuard : public testing::TestWithParam<GuardCase> {
protected:
    static void SetUpTestSuite()
    {
        s_site = hostileSite();
        const QString base = QString::fromStdString(s_site->base());
        QTemporaryDir dir;
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        test::ModalCatcher catcher; // no db.txt here: start-up reports it and goes on
        test::showAppWindows(s_form, s_player, SiteBases{base, base, base, base});
        QDir::setCurrent(oldCwd);
    }
    static void TearDownTestSuite()
    {
        s_form.reset();
        s_player.reset();
        s_site.reset();
    }

    static inline std::unique_ptr<test::LoopbackServer> s_site;
    static inline std::unique_ptr<TForm1> s_form;
    static inline std::unique_ptr<TForm2> s_player;
};

TEST_P(WebGuard, HostilePageStaysAndHandsNothingToTheDesktop)
{
    const QString base = QString::fromStdString(s_site->base());
    LauncherSpy launcher;

    QWidget* window = s_form.get();
    TWebBrowser_V1* browser = s_form->findChild<TWebBrowser_V1*>(QStringLiteral("WebBrowser_V11"));
    if (GetParam().which == Which::Player) {
        window = s_player.get();
        browser = s_player->www();
    }
    ASSERT_NE(browser, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
    const auto popups = [&] {
        const auto seen = s_site->targets();
        return std::count(seen.begin(), seen.end(), "/popup.html");
    };
    const auto popupsBefore = popups();

    const QUrl address(base + QStringLiteral("/%1.html").arg(QString::fromLatin1(GetParam().hostile.name)));
    QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
    browser->Navigate(address.toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty() && browser->url() == address; }, 20000));

    // The engine drops input until the page's first frame is shown: click
    // until the page has seen one (or is gone already).
    const bool clicked = QTest::qWaitFor(
        [&] {
            QTest::mouseClick(browser->focusProxy(), Qt::LeftButton, {}, QPoint(40, 40));
            return evalJs(browser->page(), QStringLiteral("window.fired !== false")) == QVariant(true);
        },
        15000);
    ASSERT_TRUE(clicked);

    if (GetParam().hostile.pageStays) {
        EXPECT_EQ(waitForJs(browser->page(), QStringLiteral("done"), true), QVariant(true))
            << "the page was replaced";
        EXPECT_EQ(browser->url(), address);
    } else {
        // As long as a page that stays would have taken to mark itself done.
        QTest::qWait(2500);
        EXPECT_TRUE(browser->url().host() == address.host() ||
                    browser->url().toString().startsWith(QStringLiteral("about:blank")))
            << browser->url().toString().toStdString();
    }
    EXPECT_TRUE(launcher.opened.isEmpty()) << launcher.opened.first().toString().toStdString();
    EXPECT_EQ(popups(), popupsBefore);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

std::vector<GuardCase> guardCases()
{
    std::vector<GuardCase> cases;
    for (const Which which : {Which::NewsStrip, Which::Player})
        for (const Hostile& h : kHostile)
            cases.push_back({h, which});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Browsers, WebGuard, testing::ValuesIn(guardCases()),
                         [](const testing::TestParamInfo<GuardCase>& param) {
                             return std::string(param.param.which == Which::Player ? "Player_" : "News_") +
                                    param.param.hostile.name;
                         });

// A site whose pages the test kills as they finish loading, as a page that
// exhausts its renderer's memory on every load would.
class RendererDeath : public testing::Test {
protected:
    void SetUp() override
    {
        m_site = test::servePages({{"/bomb.html", htmlPage("<p>bomb</p>")},
                                   {"/a.html", htmlPage("<p>a</p><a id=b href=/b.html>b</a>")},
                                   {"/b.html", htmlPage("<p>b</p>")}});
        m_browser.resize(400, 300);
        m_browser.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_browser));
    }

    QString address(const char* path) const
    {
        return QString::fromStdString(m_site->base()) + QString::fromLatin1(path);
    }
    long requestsFor(const char* path) const
    {
        const auto seen = m_site->targets();
        return std::count(seen.begin(), seen.end(), std::string(path));
    }
    void killRenderer()
    {
        const qint64 pid = m_browser.page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    }
    // Kills the renderer whenever a page at path has loaded.
    void killOnEveryLoadOf(const char* path)
    {
        QObject::connect(&m_browser, &QWebEngineView::loadFinished, &m_browser, [this, path](bool ok) {
            if (ok && m_browser.url().path() == QString::fromLatin1(path))
                killRenderer();
        });
    }
    bool waitForUrl(const QUrl& url, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return m_browser.url() == url; }, timeoutMs);
    }
    bool waitForLoad(QSignalSpy& loads, qsizetype count)
    {
        return QTest::qWaitFor([&] { return loads.count() >= count; }, 20000) &&
               loads.last().first().toBool();
    }

    std::unique_ptr<test::LoopbackServer> m_site;
    TWebBrowser_V1 m_browser;
};

const QUrl kBlank(QStringLiteral("about:blank"));

TEST_F(RendererDeath, PageThatKillsItsRendererOnEveryLoadIsReloadedOnceThenLeftBlank)
{
    killOnEveryLoadOf("/bomb.html");
    QSignalSpy restarts(&m_browser, &TWebBrowser_V1::renderProcessRestarted);
    m_browser.Navigate(address("/bomb.html"));

    ASSERT_TRUE(waitForUrl(kBlank)) << m_browser.url().toString().toStdString();
    // Long enough for several more rounds, had they been going to come.
    QTest::qWait(3000);
    EXPECT_EQ(requestsFor("/bomb.html"), 2);
    ASSERT_EQ(restarts.count(), 2);
    EXPECT_EQ(restarts.at(0).first().toUrl(), QUrl(address("/bomb.html")));
    EXPECT_EQ(restarts.at(1).first().toUrl(), kBlank);
    EXPECT_EQ(m_browser.url(), kBlank);

    // Each Navigate is a fresh start, with its one reload.
    m_browser.Navigate(address("/bomb.html"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return requestsFor("/bomb.html") == 4 && m_browser.url() == kBlank; }, 30000))
        << requestsFor("/bomb.html");
    QTest::qWait(2000);
    EXPECT_EQ(requestsFor("/bomb.html"), 4);
}

TEST_F(RendererDeath, LoadThePageItselfMadeEarnsAnotherReload)
{
    QSignalSpy loads(&m_browser, &QWebEngineView::loadFinished);
    m_browser.Navigate(address("/a.html"));
    ASSERT_TRUE(waitForLoad(loads, 1));

    // A death out of the blue: the page comes back.
    killRenderer();
    ASSERT_TRUE(waitForLoad(loads, 2));
    EXPECT_EQ(requestsFor("/a.html"), 2);
    EXPECT_EQ(m_browser.url(), QUrl(address("/a.html")));

    // The page goes on by itself (a link followed) and loads: that load
    // shows the page works, so one more death is reloaded too.
    evalJs(m_browser.page(), QStringLiteral("document.getElementById('b').click()"));
    ASSERT_TRUE(waitForLoad(loads, 3));
    ASSERT_EQ(m_browser.url(), QUrl(address("/b.html")));
    killRenderer();
    ASSERT_TRUE(waitForLoad(loads, 4));
    EXPECT_EQ(requestsFor("/a.html"), 3);

    // But the reload's own success earns nothing: the next death blanks.
    killRenderer();
    EXPECT_TRUE(waitForUrl(kBlank));
    EXPECT_EQ(requestsFor("/a.html"), 3);
}

} // namespace
} // namespace kadrix

#include "webguard_test.moc"
