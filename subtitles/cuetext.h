// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A cue's text from the markup of its format: italics and line breaks kept,
// everything else that is markup dropped, the rest escaped as WebVTT cue text.

#include "subtitles/cuelist.h"

#include <QStringView>

namespace kadrix::subtitles {

enum class Markup {
    // <i>, <b>, <font …> and ASS overrides such as {\an8}.
    SubRip,
    // WebVTT's own tags and character references.
    WebVtt,
    // MicroDVD, MPL2 and TMPlayer: "|" breaks a line, a leading "/" makes it
    // italic, and MicroDVD's {y:i} codes; their tags as SubRip's.
    Pipes,
};

// Adds the cue whose text, in markup, is raw. Lines of raw end in LF, CR or
// CRLF. Blank lines and the blanks around each line go; the text is empty
// when none is left.
void addCue(CueList& cues, qint64 startMs, qint64 endMs, QStringView raw, Markup markup, CuePlace place = {});

} // namespace kadrix::subtitles
