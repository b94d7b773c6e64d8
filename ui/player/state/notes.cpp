// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/state/notes.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>

namespace kadrix {

namespace {

// Builds the player's Polish notes from plain values, holding no state, so the functions can be
// called in any order. Callers such as SubtitleSession decide when a note is due and emit the text
// returned here. Numbers pass through small helpers chosen by the precision needed: three
// significant digits for rates and seeks, five for frame rates, and one decimal place with a sign
// for subtitle delays. Notes that share wording call one another, as filmEndedNote does with
// nextFilmNote.
QString polishNumber(double value)
{
    // 'g': no trailing zeros, so 1.5 reads "1,5" and 2 reads "2".
    return QLocale(QLocale::Polish).toString(value, 'g', 3);
}

} // namespace

QString rateNote(double rate)
{
    return QStringLiteral("Prędkość: %1×").arg(polishNumber(rate));
}

QString nextFilmNote(const QString& name)
{
    return QStringLiteral("Następny: ") + name;
}

QString previousFilmNote(const QString& name)
{
    return QStringLiteral("Poprzedni: ") + name;
}

QString lastFilmNote()
{
    return QStringLiteral("To ostatni film na liście");
}

QString firstFilmNote()
{
    return QStringLiteral("To pierwszy film na liście");
}

QString filmEndedNote(const QString& next)
{
    return nextFilmNote(next) + QStringLiteral(" (Shift+N)");
}

// The comparisons are exact, case included, and what value means depends on the action: a share of
// one, seconds, a flag or a direction.
QString keyNote(const QString& action, double value)
{
    // The share is scaled before rounding, so 0.555 gives 56. The % after the marker %1 is kept as
    // text.
    const auto percent = [](double share) { return QStringLiteral("%1%").arg(std::lround(share * 100)); };
    if (action == QLatin1String("play"))
        return QStringLiteral("Odtwarzanie");
    if (action == QLatin1String("pause"))
        return QStringLiteral("Pauza");
    // polishNumber gets the magnitude only; passing the signed value would show a second minus for
    // a backward seek.
    if (action == QLatin1String("seekBy"))
        return QStringLiteral("%1%2 s").arg(value < 0 ? QStringLiteral("−") : QStringLiteral("+"),
                                            polishNumber(std::abs(value)));
    if (action == QLatin1String("volume"))
        return QStringLiteral("Głośność: ") + percent(value);
    if (action == QLatin1String("muted"))
        return value != 0 ? QStringLiteral("Wyciszono") : QStringLiteral("Dźwięk włączony");
    if (action == QLatin1String("jumpTo"))
        return QStringLiteral("Skok do ") + percent(value);
    // Only the sign counts here, so 0 reads as a step forward.
    if (action == QLatin1String("frame"))
        return value < 0 ? QStringLiteral("Klatka wstecz") : QStringLiteral("Klatka do przodu");
    if (action == QLatin1String("rate"))
        return rateNote(value);
    return {};
}

QString stoppedNote()
{
    return QStringLiteral("Zatrzymano");
}

QString miniPlayerNote(bool keptAboveByHand)
{
    return keptAboveByHand ? QStringLiteral("Mini odtwarzacz: „Zawsze na wierzchu” ustawisz w menu okna")
                           : QStringLiteral("Mini odtwarzacz");
}

QString subtitleNote(const QString& label, const QString& fileName)
{
    // Both texts go into one arg call: chained calls would let a "%2" inside the label be taken
    // for the file name's place.
    return QStringLiteral("Napisy: %1 (%2)").arg(label, fileName);
}

QString subtitleNote(const SubtitleFile& file)
{
    return subtitleNote(file.label, file.fileName);
}

QString pageSubtitleNote(const QString& label)
{
    return QStringLiteral("Napisy: %1 (ze strony)").arg(label);
}

QString noSubtitlesNote()
{
    return QStringLiteral("Brak napisów");
}

QString subtitlesOffNote()
{
    return QStringLiteral("Napisy wyłączone");
}

QString subtitlesWantAFilmNote()
{
    return QStringLiteral("Napisy dodaje się do grającego filmu");
}

namespace {

// The sign comes from the whole milliseconds, before rounding: -300 gives "-0,3", 20 gives "+0,0",
// and 0 gives "0,0" with no sign.
QString signedSeconds(int ms)
{
    const QString sign = ms > 0 ? QStringLiteral("+") : ms < 0 ? QStringLiteral("-") : QString();
    // QString::number writes a point whatever the locale, hence the swap for a comma.
    return sign + QString::number(std::abs(ms) / 1000.0, 'f', 1).replace(u'.', u',');
}

QString framesPerSecond(double fps)
{
    // Five digits keep 23.976 apart from 24; with polishNumber's three, both would read "24".
    return QLocale(QLocale::Polish).toString(fps, 'g', 5);
}

} // namespace

QString subtitleDelayNote(int delayMs)
{
    return QStringLiteral("Opóźnienie napisów: %1 s").arg(signedSeconds(delayMs));
}

QString secondSubtitleNote(const QString& label, const QString& fileName)
{
    return QStringLiteral("Drugie napisy: %1 (%2)").arg(label, fileName);
}

QString secondPageSubtitleNote(const QString& label)
{
    return QStringLiteral("Drugie napisy: %1 (ze strony)").arg(label);
}

QString secondSubtitlesOffNote()
{
    return QStringLiteral("Drugie napisy wyłączone");
}

QString secondSubtitleDelayNote(int delayMs)
{
    return QStringLiteral("Opóźnienie drugich napisów: %1 s").arg(signedSeconds(delayMs));
}

QString stretchNote(double from, double to)
{
    return QStringLiteral("Przeliczenie napisów: %1 → %2 kl./s")
        .arg(framesPerSecond(from), framesPerSecond(to));
}

QString noStretchNote()
{
    return QStringLiteral("Przeliczenie napisów: brak");
}

QString subtitleRaiseNote(int percent)
{
    // Zero has its own text, since "higher by 0%" would not tell the viewer that the subtitles are
    // back at the bottom.
    return percent == 0 ? QStringLiteral("Napisy na dole obrazu")
                        : QStringLiteral("Napisy wyżej o %1%").arg(percent);
}

QString noCueAheadNote()
{
    return QStringLiteral("Brak dalszego napisu");
}

QString noCueBehindNote()
{
    return QStringLiteral("Brak wcześniejszego napisu");
}

QString subtitleSizeNote(int percent)
{
    return QStringLiteral("Wielkość napisów: %1%").arg(percent);
}

QString filmRateNote(double fps)
{
    return QStringLiteral("Napisy: %1 kl./s wg filmu").arg(framesPerSecond(fps));
}

QString subtitleReadNote(const SubtitleReadError& error)
{
    // Each kind picks its own wording. Only CannotOpen and NotSubtitles show the detail, and the
    // file name is in all four texts.
    switch (error.kind) {
    case SubtitleReadError::Kind::NotAFile:
        return QStringLiteral("To nie jest plik napisów (%1)").arg(error.fileName);
    case SubtitleReadError::Kind::TooLarge:
        return QStringLiteral("Plik napisów za duży, ponad 10 MiB (%1)").arg(error.fileName);
    case SubtitleReadError::Kind::CannotOpen:
        return QStringLiteral("Nie można otworzyć napisów (%1): %2").arg(error.fileName, error.detail);
    case SubtitleReadError::Kind::NotSubtitles:
        // The detail may be empty here; the shorter text then avoids ending in a bare colon.
        return error.detail.isEmpty()
                   ? QStringLiteral("Nie rozpoznano napisów (%1)").arg(error.fileName)
                   : QStringLiteral("Nie rozpoznano napisów (%1): %2").arg(error.fileName, error.detail);
    }
    // Reached only when kind holds a value none of the cases name.
    return error.detail;
}

} // namespace kadrix
