// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/browserpage.h"

#include "ui/browser/browserprofile.h"

#include <QWebEngineSettings>

namespace kadrix {

namespace {

// From a click or key to the navigation it starts is a moment, however slow
// the host; a page that waits longer for a click of the viewer's does not
// pass for it.
constexpr int kViewerNavigationMs = 2000;

} // namespace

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

void BrowserPage::viewerActed()
{
    m_viewerActing.setRemainingTime(kViewerNavigationMs);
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
        emit pageNavigationAccepted(!m_viewerActing.hasExpired());
    return true;
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType)
{
    return nullptr;
}

} // namespace kadrix
