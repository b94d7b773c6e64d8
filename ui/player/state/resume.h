// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

namespace kadrix {

// Where each film was left, for this session only: held in memory, never
// written anywhere.
class ResumePlaces {
public:
    // A film left this close to its end counts as seen to the end.
    static constexpr double kNearEndSeconds = 10;

    // Remembers where film was left: at position of duration seconds (0 when
    // not known), or at its end. Near or at the end it starts afresh.
    void leave(const QString& film, double position, double duration, bool ended);
    // Where film goes on from; 0 for its beginning.
    double place(const QString& film) const { return m_places.value(film, 0); }

private:
    QHash<QString, double> m_places;
};

} // namespace kadrix
