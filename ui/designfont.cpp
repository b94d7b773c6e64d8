// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/designfont.h"

namespace kadrix {

// Builds a font sized in pixels, so screen DPI does not scale it.
QFont designFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace kadrix
