// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>

namespace kadrix {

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

protected:
    bool event(QEvent* event) override;
    // The viewer's clicks and keys on the page, for BrowserPage::viewerActed.
    bool eventFilter(QObject* watched, QEvent* event) override;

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
