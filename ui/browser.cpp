// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser.h"

#include "kadrix/error.h"
#include "ui/webmenu.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <unistd.h>

namespace kadrix {

bool sandboxMustBeDisabled(unsigned effectiveUid)
{
    return effectiveUid == 0;
}

void prepareBrowserEngine()
{
    if (sandboxMustBeDisabled(::geteuid()))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Mesa and Chromium keep compiled shaders on disk unless told not to.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("MESA_GLSL_CACHE_DISABLE", "true");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto addFlags = [&flags](const QByteArray& more) {
        flags = flags.isEmpty() ? more : flags + ' ' + more;
    };
    if (!flags.contains("--disable-gpu-shader-disk-cache"))
        addFlags("--disable-gpu-shader-disk-cache --disable-gpu-program-cache");
    // The engine's own log (a missing GPU under a virtual display, say) is
    // for its developers; a user who wants it sets a level of their own.
    if (!flags.contains("--log-level") && !flags.contains("--enable-logging"))
        addFlags("--log-level=3");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // Its whole set-up is printed at info level; the user's own rules win.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES") && !qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // Qt WebEngine 6.4 keeps web pages from screen readers on Linux unless
    // this is set; with it, pages are read once a screen reader is running.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QWebEngineProfile* sharedBrowserProfile()
{
    // A profile without a storage name is off the record: everything stays
    // in memory. It lives as long as the application.
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile();
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // Kadrix writes no file: a page's download, or saving a page, ends here.
        QObject::connect(p, &QWebEngineProfile::downloadRequested, p,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        return p;
    }();
    return profile;
}

BrowserPage::BrowserPage(QObject* parent) : QWebEnginePage(sharedBrowserProfile(), parent)
{
    // The engine would hand a scheme it does not know to the desktop's
    // launcher; refusing it in acceptNavigationRequest alone is not enough.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

bool BrowserPage::mayNavigateTo(const QUrl& url, bool isMainFrame)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().size() > 0;
    if (scheme != QLatin1String("about"))
        return false;
    const QString path = url.path();
    return path == QLatin1String("blank") || (!isMainFrame && path == QLatin1String("srcdoc"));
}

void BrowserPage::showOwnPage(const QString& html)
{
    m_ownPagePending = true;
    setHtml(html);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame && type == NavigationTypeTyped && m_ownPagePending &&
        url.scheme() == QLatin1String("data")) {
        m_ownPagePending = false;
        return true;
    }
    if (!mayNavigateTo(url, isMainFrame))
        return false;
    if (isMainFrame && type != NavigationTypeTyped && type != NavigationTypeRedirect &&
        type != NavigationTypeReload)
        emit pageNavigationAccepted();
    return true;
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType)
{
    return nullptr;
}

TWebBrowser_V1::TWebBrowser_V1(QWidget* parent) : QWebEngineView(parent)
{
    auto* page = new BrowserPage(this);
    setPage(page);
    useKadrixWebMenu(this);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    renderProcessDied();
            });
    connect(page, &BrowserPage::pageNavigationAccepted, this, [this] { m_inCrashReload = false; });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok && !m_inCrashReload)
            m_reloadsLeft = 1;
    });
}

void TWebBrowser_V1::Navigate(const QString& address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty() || !BrowserPage::mayNavigateTo(url, true))
        throw Error(QStringLiteral("Cannot navigate to \"%1\"").arg(address));
    ++m_navigation;
    m_lastUrl = url;
    m_reloadsLeft = 1;
    m_inCrashReload = false;
    m_blankAfterDeath = false;
    load(url);
}

void TWebBrowser_V1::renderProcessDied()
{
    // A crash or the out-of-memory killer would leave the view dead: load
    // the page once more, and after that the empty page.
    QUrl target;
    if (m_reloadsLeft > 0 && m_lastUrl.isValid()) {
        --m_reloadsLeft;
        m_inCrashReload = true;
        target = m_lastUrl;
    } else if (!m_blankAfterDeath) {
        m_blankAfterDeath = true;
        target = QUrl(QStringLiteral("about:blank"));
    } else {
        return;
    }
    emit renderProcessRestarted(target);
    // Not from inside the engine's own signal; and a Navigate that comes
    // first wins.
    QMetaObject::invokeMethod(
        this,
        [this, target, navigation = m_navigation] {
            if (navigation == m_navigation)
                load(target);
        },
        Qt::QueuedConnection);
}

} // namespace kadrix
