// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebEngineProfile;

namespace kadrix {

// Must run before the application object exists: the browser engine reads
// its switches at start. Turns the engine's sandbox off only when Kadrix
// runs as root (the engine refuses to start as root with it on), and keeps
// the engine from writing shader caches to disk.
void prepareBrowserEngine();

// Whether the engine's sandbox must be off for this effective user.
bool sandboxMustBeDisabled(unsigned effectiveUid);

// The one off-the-record profile both windows share, so that no cookie,
// cache or history is written to disk.
QWebEngineProfile* sharedBrowserProfile();

// The page of both browsers. It goes only to the web and to the empty page:
// any other scheme could be handed to a desktop program, and new windows
// would escape the window they were asked from.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit BrowserPage(QObject* parent = nullptr);

    // http, https and about:blank; sub-frames may also be about:srcdoc.
    static bool mayNavigateTo(const QUrl& url, bool isMainFrame);

    // Shows a page Kadrix wrote itself, from its own text only. The engine
    // loads it from a data: address, which is let in for this load alone.
    void showOwnPage(const QString& html);

signals:
    // A main-frame navigation that the page itself or the user started
    // (a link, a form, a script), not one the program asked for.
    void pageNavigationAccepted();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    bool m_ownPagePending = false;
};

// The embedded browser of both windows.
class TWebBrowser_V1 : public QWebEngineView {
    Q_OBJECT
public:
    explicit TWebBrowser_V1(QWidget* parent = nullptr);

    // Starts loading address as built and returns at once. An address that
    // is no URL at all throws kadrix::Error. The page refuses addresses it
    // may not go to (BrowserPage), leaving the view where it was.
    void Navigate(const QString& address);

signals:
    // The render process died and the browser loads address again, or
    // about:blank once it has given up on the page.
    void renderProcessRestarted(const QUrl& address);

private:
    void renderProcessDied();

    QUrl m_lastUrl;
    // Counts Navigate calls, so that a reload queued before one is dropped.
    unsigned m_navigation = 0;
    // Reloads left after a render process death; one per Navigate, so a
    // page that kills its renderer on every load cannot loop.
    int m_reloadsLeft = 0;
    // The current load is the browser's own reload after a death: its
    // success proves nothing about the page.
    bool m_inCrashReload = false;
    // The page was given up and the empty page loaded in its place.
    bool m_blankAfterDeath = false;
};

} // namespace kadrix
