// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "subtitles/cue.h"

#include <QJsonArray>

#include <vector>

namespace kadrix {

// The cues as the player page's script takes them to make VTTCue objects:
// [{"start": seconds, "end": seconds, "text": cue text}, …], and "top": true
// on a cue that shows at the top of the picture, "position" (percent) and
// "align" on one its file places across it.
QJsonArray cuesToJson(const std::vector<Cue>& cues);

} // namespace kadrix
