// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/state/keynote.h"

#include <QLocale>

#include <cmath>

namespace kadrix {

namespace {

// Turns a player action and its value into the short Polish text shown on screen. keyNote compares
// the action with fixed names, one after another, and its seek and rate notes write their numbers
// through polishNumber, which keeps three significant digits.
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

QString keyNote(const QString& action, double value)
{
    // lround takes halves away from zero: 0.125 becomes 12.5, then "13%".
    const auto percent = [](double share) { return QStringLiteral("%1%").arg(std::lround(share * 100)); };
    if (action == QLatin1String("play"))
        return QStringLiteral("Odtwarzanie");
    if (action == QLatin1String("pause"))
        return QStringLiteral("Pauza");
    // The sign is written apart from the magnitude, so -5 gives "−5 s" and 0 gives "+0 s".
    if (action == QLatin1String("seekBy"))
        return QStringLiteral("%1%2 s").arg(value < 0 ? QStringLiteral("−") : QStringLiteral("+"),
                                            polishNumber(std::abs(value)));
    if (action == QLatin1String("volume"))
        return QStringLiteral("Głośność: ") + percent(value);
    if (action == QLatin1String("muted"))
        return value != 0 ? QStringLiteral("Wyciszono") : QStringLiteral("Dźwięk włączony");
    if (action == QLatin1String("jumpTo"))
        return QStringLiteral("Skok do ") + percent(value);
    if (action == QLatin1String("frame"))
        return value < 0 ? QStringLiteral("Klatka wstecz") : QStringLiteral("Klatka do przodu");
    if (action == QLatin1String("rate"))
        return rateNote(value);
    // An unmatched action gives a null string, for which isEmpty() is true.
    return {};
}

} // namespace kadrix
