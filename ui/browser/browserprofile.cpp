// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/browserprofile.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace kadrix {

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

} // namespace kadrix
