#pragma once

#include <QString>
#include <QUrl>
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

// The embedded browser of both windows.
class TWebBrowser_V1 : public QWebEngineView {
    Q_OBJECT
public:
    explicit TWebBrowser_V1(QWidget* parent = nullptr);

    // Starts loading address as built and returns at once. An address that
    // is no URL at all throws kadrix::Error.
    void Navigate(const QString& address);

private:
    QUrl m_lastUrl;
};

} // namespace kadrix
