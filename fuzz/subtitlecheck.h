// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every parser promises of its cues, whatever the file: in order of
// start, none before 0, each ending after it starts, none empty, placed
// within the picture, and text that is WebVTT cue text with no tag but
// balanced <i> and </i>.

#include "subtitles/cue.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kadrix::fuzz {

[[noreturn]] inline void fail(const char* harness, const char* what, std::size_t cue)
{
    std::fprintf(stderr, "%s: %s (cue %zu)\n", harness, what, cue);
    std::abort();
}

inline void checkCues(const char* harness, const std::vector<Cue>& cues)
{
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const Cue& cue = cues[i];
        if (cue.startMs < 0 || cue.endMs <= cue.startMs)
            fail(harness, "bad times", i);
        if (i > 0 && cues[i - 1].startMs > cue.startMs)
            fail(harness, "out of order", i);
        if (cue.text.isEmpty())
            fail(harness, "empty text", i);
        if (cue.position < -1 || cue.position > 100)
            fail(harness, "position outside the picture", i);
        const QStringView text(cue.text);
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
