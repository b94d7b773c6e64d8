// SPDX-License-Identifier: GPL-3.0-or-later
// Options.dat comes from whoever made the skin: any bytes must give either
// a skin or one line saying what is wrong, and never a crash.
#include "skin/skinoptions.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kadrix::SkinOptionsResult r = kadrix::parseSkinOptions(bytes);
    if (r.options.has_value() == !r.error.isEmpty())
        std::abort();
    if (r.options) {
        // What the engine builds style sheets from stays within the format.
        for (const kadrix::SkinSection* s : {&r.options->form, &r.options->titleBar, &r.options->edit,
                                             &r.options->panel, &r.options->button, &r.options->label}) {
            if (s->fontFamily.contains(u'"') || s->fontFamily.contains(u'}') || s->icon.contains(u'/'))
                std::abort();
            if (s->borderWidth && (*s->borderWidth < 0 || *s->borderWidth > 16))
                std::abort();
        }
        if (r.line != 0)
            std::abort();
    } else if (r.error.contains(u'\n') || r.line < 0) {
        std::abort();
    }
    return 0;
}
