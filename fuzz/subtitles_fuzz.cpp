// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes to cues as a file is read: the charset guessed, the text decoded,
// the format recognised. Any bytes end in cues or in the one error text.
#include "subtitlecheck.h"
#include "subtitles/subtitles.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parsed =
        kadrix::parseSubtitleBytes(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!parsed) {
        if (parsed.error() != kadrix::notSubtitlesText())
            kadrix::fuzz::fail("subtitles_fuzz", "an error other than not subtitles", 0);
        return 0;
    }
    if (parsed->cues.empty())
        kadrix::fuzz::fail("subtitles_fuzz", "no cues and no error", 0);
    kadrix::fuzz::checkCues("subtitles_fuzz", parsed->cues);
    return 0;
}
