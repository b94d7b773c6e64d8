// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every parser promises of its cues, whatever the file: in order of
// start, none before 0, each ending after it starts, none empty, placed
// within the picture, and text that is WebVTT cue text with no tag but
// balanced <i> and </i>.

#include "subtitles/cuelist.h"

#include <cstdio>
#include <cstdlib>

namespace kadrix::fuzz {

[[noreturn]] inline void fail(const char* harness, const char* what, std::size_t cue)
{
    std::fprintf(stderr, "%s: %s (cue %zu)\n", harness, what, cue);
    std::abort();
}

inline void checkCues(const char* harness, const CueList& cues)
{
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (cues.startMs(i) < 0 || cues.endMs(i) <= cues.startMs(i))
            fail(harness, "bad times", i);
        if (i > 0 && cues.startMs(i - 1) > cues.startMs(i))
            fail(harness, "out of order", i);
        const QStringView text = cues.text(i);
        if (text.isEmpty())
            fail(harness, "empty text", i);
        if (cues.position(i) < -1 || cues.position(i) > 100)
            fail(harness, "position outside the picture", i);
        bool open = false;
        for (qsizetype at = 0; at < text.size(); ++at) {
            if (text[at] == u'>')
                fail(harness, "raw >", i);
            if (text[at] == u'<') {
                const bool opens = text.sliced(at).startsWith(u"<i>");
                const bool closes = text.sliced(at).startsWith(u"</i>");
                if ((!opens && !closes) || opens == open)
                    fail(harness, "a tag other than balanced <i>", i);
                open = opens;
                at += opens ? 2 : 3;
            }
            if (text[at] == u'\n' && open)
                fail(harness, "italics over a line break", i);
        }
        if (open)
            fail(harness, "<i> left open", i);
    }
}

} // namespace kadrix::fuzz
