// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A subtitle file's bytes made cues: charset decided, text decoded, format
// recognised, cues parsed.

#include "kadrix/result.h"
#include "subtitles/charset.h"
#include "subtitles/cuelist.h"
#include "subtitles/subtitleformat.h"

#include <QByteArrayView>
#include <QString>

namespace kadrix {

struct Subtitles {
    SubtitleFormat format = SubtitleFormat::SubRip;
    Charset charset = Charset::Utf8;
    CueList cues;
    // Counted in frames, without the file saying how many a second: read at
    // the film's rate as given, else at kDefaultMicroDvdFps, and worth
    // reading again once the film's rate is known.
    bool timedByFilmRate = false;
};

// What the player's note says of bytes that hold no subtitle it can read.
QString notSubtitlesText();

// Fails, with notSubtitlesText(), when no format is recognised or no cue is
// left. filmFps as for parseMicroDvd.
[[nodiscard]] Result<Subtitles> parseSubtitleBytes(QByteArrayView bytes, double filmFps = 0);

} // namespace kadrix
