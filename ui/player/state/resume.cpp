// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/state/resume.h"

namespace kadrix {

// Keeps the position that place() later returns, or drops it; a duration of 0 turns the near-end
// test off.
void ResumePlaces::leave(const QString& film, double position, double duration, bool ended)
{
    const bool nearEnd = duration > 0 && position >= duration - kNearEndSeconds;
    if (ended || nearEnd || position <= 0)
        m_places.remove(film);
    else
        m_places.insert(film, position);
}

} // namespace kadrix
