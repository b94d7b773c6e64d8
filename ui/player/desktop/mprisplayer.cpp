// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/desktop/mprisplayer.h"

#include "ui/player/desktop/mprisservice.h"

#include <algorithm>
#include <cmath>

namespace kadrix {

// Answers the desktop's property reads from the service's kept film state and turns its writes and
// calls into the service's signals, so the film itself is not touched here. Input is checked on
// the way: non-finite numbers are dropped, rate and volume are clamped, and next, previous and
// seek requests are ignored while the matching Can property is false. Stop() also marks the film
// stopped in the service before its signal goes out.
MprisPlayer::MprisPlayer(QObject* parent, MprisService* service)
    : QDBusAbstractAdaptor(parent), m_service(service)
{
}

QString MprisPlayer::status() const
{
    return m_service->playbackStatus(m_service->state());
}

double MprisPlayer::rate() const
{
    return m_service->state().rate;
}

double MprisPlayer::minimumRate() const
{
    return kRateMin;
}

double MprisPlayer::maximumRate() const
{
    return kRateMax;
}

void MprisPlayer::setRate(double rate)
{
    // NaN compares false with everything, so std::clamp would pass it on unchanged.
    if (!std::isfinite(rate) || rate < 0)
        return;
    // 0 stands for a pause, to the desktop.
    if (rate == 0) {
        emit m_service->pauseRequested();
        return;
    }
    emit m_service->rateRequested(std::clamp(rate, kRateMin, kRateMax));
}

QVariantMap MprisPlayer::metadata() const
{
    return m_service->metadata();
}

double MprisPlayer::volume() const
{
    return m_service->state().heardVolume();
}

void MprisPlayer::setVolume(double volume)
{
    if (std::isfinite(volume))
        emit m_service->volumeRequested(std::clamp(volume, 0.0, 1.0));
}

qlonglong MprisPlayer::position() const
{
    // The place last reported or sought to; nothing is added for the time since.
    return mprisMicroseconds(m_service->state().position);
}

bool MprisPlayer::hasFilm() const
{
    return m_service->state().video;
}

bool MprisPlayer::canSeek() const
{
    return m_service->state().seekable;
}

bool MprisPlayer::canGoNext() const
{
    return m_service->canGoNext();
}

bool MprisPlayer::canGoPrevious() const
{
    return m_service->canGoPrevious();
}

// Without such a film the call does nothing, as the desktop expects.
void MprisPlayer::Next()
{
    if (canGoNext())
        emit m_service->nextRequested();
}

void MprisPlayer::Previous()
{
    if (canGoPrevious())
        emit m_service->previousRequested();
}

void MprisPlayer::Pause()
{
    emit m_service->pauseRequested();
}

void MprisPlayer::PlayPause()
{
    emit m_service->playPauseRequested();
}

void MprisPlayer::Stop()
{
    // Marked first, so the pause that follows reads as Stopped rather than Paused.
    m_service->filmStopped();
    emit m_service->stopRequested();
}

void MprisPlayer::Play()
{
    emit m_service->playRequested();
}

void MprisPlayer::Seek(qlonglong offset)
{
    // Microseconds to seconds: -5000000 asks for 5 seconds back.
    if (canSeek())
        emit m_service->seekByRequested(double(offset) / 1e6);
}

void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong position)
{
    // A position for a film that is no longer the one shown is ignored, and
    // so is one outside the film.
    if (!canSeek() || track.path() != m_service->trackId() || position < 0 ||
        position > mprisMicroseconds(m_service->state().duration))
        return;
    // The film's very end is still allowed; while the duration is 0, only position 0 gets here.
    emit m_service->seekToRequested(double(position) / 1e6);
}

} // namespace kadrix
