// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every text the player's on-screen note shows, in Polish, in one place:
// what the keys did to the film, the mini player, the subtitles, and the
// catalogue's next film.

#include "subtitles/subtitlefiles.h"

#include <QString>

namespace kadrix {

// The on-screen note for what one of Kadrix's keys did to the film, in
// Polish: action and value as the page's keys script reports them
// ("volume", 0.4 -> "Głośność: 40%"). Empty for an action that shows none.
QString keyNote(const QString& action, double value);

// "Prędkość: 1,25×".
QString rateNote(double rate);

// The keyboard's Stop key stopped the film.
QString stoppedNote();

// The catalogue's film Next or Previous goes to, by its name as the list
// shows it ("Następny: Rejs po Bałtyku").
QString nextFilmNote(const QString& name);
QString previousFilmNote(const QString& name);
// Next at the list's last film, Previous at its first: nowhere to go.
QString lastFilmNote();
QString firstFilmNote();
// At a film's end: what comes next, and the key that plays it.
QString filmEndedNote(const QString& next);

// The window became the mini player; keptAboveByHand when the desktop
// leaves keeping it above the others to the viewer (Wayland).
QString miniPlayerNote(bool keptAboveByHand);

// "Napisy: polskie (k1a2b3.srt)": the subtitles shown now, from a file.
QString subtitleNote(const QString& label, const QString& fileName);
QString subtitleNote(const SubtitleFile& file);
// The subtitles shown now are one of the page's own tracks.
QString pageSubtitleNote(const QString& label);
QString noSubtitlesNote();
QString subtitlesOffNote();
// A file dropped while no film plays.
QString subtitlesWantAFilmNote();
// "Opóźnienie napisów: +0,1 s".
QString subtitleDelayNote(int delayMs);
// "Wielkość napisów: 110%".
QString subtitleSizeNote(int percent);
// "Napisy: 25 kl./s wg filmu": a file counted in frames, without its own
// rate, now read at the film's.
QString filmRateNote(double fps);
// The second subtitles, at the top: "Drugie napisy: angielskie (k1a2b3.en.vtt)".
QString secondSubtitleNote(const QString& label, const QString& fileName);
QString secondPageSubtitleNote(const QString& label);
QString secondSubtitlesOffNote();
QString secondSubtitleDelayNote(int delayMs);
// A file timed for a copy at another frame rate: "Przeliczenie napisów: 23,976 → 25 kl./s".
QString stretchNote(double from, double to);
QString noStretchNote();
// "Napisy wyżej o 10%", or back at the bottom.
QString subtitleRaiseNote(int percent);
// A cue to start now, ahead of the film's place or behind it, and none there.
QString noCueAheadNote();
QString noCueBehindNote();
// Why a subtitle file shows nothing.
QString subtitleReadNote(const SubtitleReadError& error);

} // namespace kadrix
