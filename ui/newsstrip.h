// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>

class QWebEngineLoadingInfo;
class QWidget;

namespace kadrix {

struct LoadedSkin;
class TWebBrowser_V1;

// The news strip's look outside the news page: the window's own colour
// until the page paints, and a quiet page of Kadrix's own in the window's
// colours, in place of the engine's error page, when the news cannot be
// loaded.
class NewsStripLook : public QObject {
    Q_OBJECT
public:
    explicit NewsStripLook(TWebBrowser_V1* strip);

    // The colours of window, as the skin paints it (nullptr: no skin).
    void followWindow(const QWidget* window, const LoadedSkin* skin);

    static QString quietPageText();

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void showQuietPage();

    TWebBrowser_V1* m_strip;
    QColor m_background;
    QColor m_text;
    bool m_quiet = false;
};

} // namespace kadrix
