// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kadrix {

// value as it may stand after "key=" in a query: "&", "+" and "#" would end
// the value, turn into a blank or end the query, so they are percent-encoded.
// Everything else, "%" included, is left to the address's own escaping.
QString queryValue(const QString& value);

} // namespace kadrix
