// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/state/coalescer.h"

namespace kadrix {

Coalescer::Coalescer(std::chrono::milliseconds gap, std::function<void()> pass, QObject* parent)
    : QObject(parent), m_pass(std::move(pass))
{
    m_gap.setSingleShot(true);
    m_gap.setInterval(gap);
    connect(&m_gap, &QTimer::timeout, this, &Coalescer::gapOver);
}

void Coalescer::changed()
{
    if (m_gap.isActive()) {
        m_waiting = true;
        return;
    }
    // Started before the pass, so that a change made during the pass waits too.
    m_gap.start();
    m_pass();
}

void Coalescer::flush()
{
    // The running gap is left alone, so later changes still wait for its end.
    if (!m_waiting)
        return;
    m_waiting = false;
    m_pass();
}

void Coalescer::gapOver()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    // With a 200 ms gap, changes at 0, 50 and 120 pass at 0 and 200.
    m_gap.start();
    m_pass();
}

} // namespace kadrix
