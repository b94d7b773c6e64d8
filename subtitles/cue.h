// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

namespace kadrix {

// One subtitle as the page's <video> shows it. The text is WebVTT cue text:
// lines end in "\n", italics are <i>…</i>, and every other "<", ">" and "&"
// is written as &lt;, &gt; and &amp;.
struct Cue {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    // Shown at the top of the picture rather than at the bottom, where the
    // file says so (Advanced SubStation's alignment).
    bool top = false;

    friend bool operator==(const Cue&, const Cue&) = default;
};

} // namespace kadrix
