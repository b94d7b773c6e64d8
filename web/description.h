// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/download.h"

#include <QString>

namespace kadrix {

struct DescriptionResult {
    // False when the search gave no usable link: the caller shows
    // "Blad podczas pobierania opisu".
    bool found = false;
    QString filmPageAddress;
    QString description;
};

// Looks the film up on the film database at filmSiteBase ("http://host",
// no trailing "/") and cuts its description out of the film's page.
DescriptionResult LookUpDescription(const QString& filmSiteBase, const QString& name,
                                    const DownloadOptions& options = {});

// The two readings LookUpDescription makes of the pages it downloads, kept
// apart from the downloads so that any page text can be fed to them.
// The film page's link (to be put after filmSiteBase) out of a search page;
// empty when the page holds no usable link, as when no quote closes it.
QString readFilmLink(const QString& searchPage);
// filmSiteBase followed by link, or empty when that address would leave the
// film site: another scheme, host or port, or user info of any kind.
QString filmPageAddress(const QString& filmSiteBase, const QString& link);
// The description out of a film page, with its line-break tags turned into
// line breaks and its character references decoded; empty when the page has
// no description end marker.
QString readDescription(const QString& filmPage);

} // namespace kadrix
