// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/queryvalue.h"

namespace kadrix {

// Not QUrl::toPercentEncoding: it encodes every reserved character and "%",
// and a name's "%" or "/" reach the site as they always did.
QString queryValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            out += u"%26";
            break;
        case u'+':
            out += u"%2B";
            break;
        case u'#':
            out += u"%23";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace kadrix
