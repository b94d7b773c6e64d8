// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>
#include <QUrl>
#include <QWebEnginePage>

namespace kadrix {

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

    // The viewer pressed a key or a button on the view: a navigation that
    // follows at once is theirs.
    void viewerActed();

signals:
    // A main-frame navigation that the page itself or the user started
    // (a link, a form, a script), not one the program asked for. byViewer
    // when it came straight after the viewer's click or key: the engine
    // reports a script's navigation as a link click too.
    void pageNavigationAccepted(bool byViewer);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    bool m_ownPagePending = false;
    QDeadlineTimer m_viewerActing;
};

} // namespace kadrix
