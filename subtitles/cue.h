// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

namespace kadrix {

// A cue's alignment, as WebVTT names them; Usual: none said.
enum class CueAlign : quint8 { Usual, Start, Center, End, Left, Right };

// One subtitle as the page's <video> shows it. The text is WebVTT cue text:
// lines end in "\n", italics are <i>…</i>, and every other "<", ">" and "&"
// is written as &lt;, &gt; and &amp;.
struct Cue {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    // Shown at the top of the picture rather than at the bottom, where the
    // file says so (Advanced SubStation's alignment, SubRip's {\an8},
    // WebVTT's line).
    bool top = false;
    // Across the picture, where a WebVTT file says: the position in percent
    // of its width (-1: the usual middle), and the text's alignment there.
    // Small, as a file may hold half a million cues.
    qint8 position = -1;
    CueAlign align = CueAlign::Usual;

    friend bool operator==(const Cue&, const Cue&) = default;
};

} // namespace kadrix
