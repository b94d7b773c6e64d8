#include "ui/browser.h"

#include "kadrix/error.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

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
    const QByteArray ours = "--disable-gpu-shader-disk-cache --disable-gpu-program-cache";
    if (!flags.contains("--disable-gpu-shader-disk-cache"))
        flags = flags.isEmpty() ? ours : flags + ' ' + ours;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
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
        return p;
    }();
    return profile;
}

TWebBrowser_V1::TWebBrowser_V1(QWidget* parent) : QWebEngineView(parent)
{
    setPage(new QWebEnginePage(sharedBrowserProfile(), this));
    // When the engine's render process dies (a crash, the out-of-memory
    // killer) the view would stay blank; load the last page again instead.
    connect(page(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus && m_lastUrl.isValid())
                    QMetaObject::invokeMethod(
                        this, [this] { load(m_lastUrl); }, Qt::QueuedConnection);
            });
}

void TWebBrowser_V1::Navigate(const QString& address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        throw Error(QStringLiteral("Cannot navigate to \"%1\"").arg(address));
    m_lastUrl = url;
    load(url);
}

} // namespace kadrix
