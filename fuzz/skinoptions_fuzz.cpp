// SPDX-License-Identifier: GPL-3.0-or-later
// Options.dat comes from whoever made the skin: any bytes must give either
// a skin or one line saying what is wrong, and never a crash.
#include "skin/skinoptions.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto r = kadrix::parseSkinOptions(bytes);
    if (r) {
        // What the engine builds style sheets from stays within the format.
        for (const kadrix::SkinSection* s :
             {&r->form, &r->titleBar, &r->edit, &r->panel, &r->button, &r->label}) {
            if (s->fontFamily.contains(u'"') || s->fontFamily.contains(u'}') || s->icon.contains(u'/'))
                std::abort();
            if (s->borderWidth && (*s->borderWidth < 0 || *s->borderWidth > 16))
                std::abort();
        }
    } else if (r.error().text.isEmpty() || r.error().text.contains(u'\n') || r.error().line < 0) {
        std::abort();
    }
    return 0;
}
