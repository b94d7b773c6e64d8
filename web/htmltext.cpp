// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/htmltext.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kadrix {

namespace {

// One row of the table that lookUpName searches by binary search with strcmp, so rows must stand
// in ascending byte order. The name is bare, without "&" or ";", and the text is null-terminated,
// so it may hold more than one UTF-16 unit.
struct NamedReference {
    const char* name;
    const char16_t* text;
};

// Qt has no public table of HTML's names; this one is generated from the
// standard's list when Kadrix is built.
constexpr NamedReference namedReferences[] = {
#include "web/htmlentities.inc"
};

// The longest name in the list.
constexpr qsizetype maxNameLength = 32;

// How HTML reads the numbers 128 to 159, which name C1 controls in Unicode:
// as the Windows-1252 characters, where that code page has one.
constexpr char16_t windows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t maxCodePoint = 0x10FFFF;

// Matches the whole name, case included; nullptr tells the caller to leave the reference as
// written.
const char16_t* lookUpName(QStringView name)
{
    if (name.isEmpty() || name.size() > maxNameLength)
        return nullptr;
    // Lossless, because the caller passes only ASCII letters and digits.
    const QByteArray key = name.toLatin1();
    const auto less = [](const NamedReference& entry, const char* k) {
        return std::strcmp(entry.name, k) < 0;
    };
    const auto* it =
        std::lower_bound(std::begin(namedReferences), std::end(namedReferences), key.constData(), less);
    // The search gives the first entry not below the key, which may be another name, hence the
    // test for equality.
    if (it == std::end(namedReferences) || std::strcmp(it->name, key.constData()) != 0)
        return nullptr;
    return it->text;
}

char32_t numericCharacter(char32_t value, bool tooLarge)
{
    if (tooLarge || value == 0 || value > maxCodePoint || QChar::isSurrogate(value))
        return QChar::ReplacementCharacter;
    // For example, 128 takes index 0 and gives U+20AC, the euro sign.
    if (value >= 0x80 && value <= 0x9F)
        return windows1252[value - 0x80];
    return value;
}

// The -1 for a character that is no digit in the chosen base ends the caller's digit loop.
int digitValue(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isAsciiAlphanumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

} // namespace

QString replaceLineBreakTags(const QString& html, const QString& lineBreak)
{
    // The attributes stop at the next "<", so that a page of unclosed tags
    // is scanned once, not once for each of them.
    static const QRegularExpression tag(QStringLiteral("<br(?:[\\s/][^<>]*)?>"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString text = html;
    return text.replace(tag, lineBreak);
}

// Works in a single pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<".
QString decodeCharacterReferences(const QString& html)
{
    const qsizetype n = html.size();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = html.at(i);
        if (c != u'&') {
            out.append(c);
            continue;
        }
        // k looks ahead while i stays on the "&", so a failed attempt loses no text.
        qsizetype k = i + 1;
        if (k < n && html.at(k) == u'#') {
            ++k;
            const bool hex = k < n && (html.at(k) == u'x' || html.at(k) == u'X');
            if (hex)
                ++k;
            const qsizetype digits = k;
            char32_t value = 0;
            bool tooLarge = false;
            for (int d; k < n && (d = digitValue(html.at(k), hex)) >= 0; ++k) {
                // Once past the maximum, value is frozen so that it cannot wrap round to a valid
                // character; the remaining digits are still consumed to reach the ";".
                if (!tooLarge) {
                    value = value * (hex ? 16 : 10) + char32_t(d);
                    tooLarge = value > maxCodePoint;
                }
            }
            // Needs at least one digit, so "&#;" and "&#x;" stay as they are.
            if (k > digits && k < n && html.at(k) == u';') {
                const char32_t character = numericCharacter(value, tooLarge);
                out.append(QStringView(QChar::fromUcs4(character)));
                // i lands on the ";" and the loop's increment steps past it.
                i = k;
                continue;
            }
        } else {
            // The limit allows 32 name characters and keeps the look-ahead short. With "&amp;" at
            // 0, k stops at 4 and the name is the 3 characters from 1.
            while (k < n && k - i <= maxNameLength && isAsciiAlphanumeric(html.at(k)))
                ++k;
            if (k < n && html.at(k) == u';') {
                if (const char16_t* text = lookUpName(QStringView(html).sliced(i + 1, k - i - 1))) {
                    out.append(QString::fromUtf16(text));
                    i = k;
                    continue;
                }
            }
        }
        // No reference was recognised: only the "&" is copied here, and the characters after it go
        // through the loop as ordinary text.
        out.append(c);
    }
    return out;
}

} // namespace kadrix
