#pragma once

#include "download.h"

#include <QString>

namespace kadrix {

struct DescriptionResult {
    // False when the search gave no usable link: the caller shows
    // "Blad podczas pobierania opisu" and changes nothing else.
    bool found = false;
    QString filmPageAddress;
    QString description;
};

// Looks the film up on the film database at filmSiteBase ("http://host",
// no trailing "/") and cuts its description out of the film's page.
DescriptionResult LookUpDescription(const QString& filmSiteBase, const QString& name,
                                    const DownloadOptions& options = {});

} // namespace kadrix
