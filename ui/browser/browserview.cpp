// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/browserview.h"

#include "kadrix/error.h"
#include "ui/browser/browserpage.h"
#include "ui/browser/webmenu.h"

#include <QChildEvent>
#include <QMetaObject>
#include <QUrl>

namespace kadrix {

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
    // The engine draws and takes input in a child widget of its own, made
    // and remade as it likes.
    for (QObject* child : children())
        child->installEventFilter(this);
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

bool TWebBrowser_V1::event(QEvent* event)
{
    if (event->type() == QEvent::ChildAdded)
        static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
    return QWebEngineView::event(event);
}

bool TWebBrowser_V1::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        if (auto* own = qobject_cast<BrowserPage*>(page()))
            own->viewerActed();
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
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
