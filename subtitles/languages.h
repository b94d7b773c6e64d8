// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the player calls a subtitle's language, in Polish.

#include <QString>

namespace kadrix {

// The Polish label of a language code ("pl", "pol", "en-GB"…), or the code
// itself when the table does not know it; "polskie" for an empty code.
QString languageLabel(const QString& code);

} // namespace kadrix
