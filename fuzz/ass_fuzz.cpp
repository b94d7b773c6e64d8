// SPDX-License-Identifier: GPL-3.0-or-later
// A subtitle file is whatever the user put beside the catalogue or dropped
// on the player: any text must parse, in bounded time, to cues the page can
// take as they are.
#include "subtitlecheck.h"
#include "subtitles/parsers.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    kadrix::fuzz::checkCues("ass_fuzz", kadrix::parseAss(text));
    return 0;
}
