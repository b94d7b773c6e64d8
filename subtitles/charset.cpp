// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/charset.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdint>

namespace kadrix {

namespace {

bool startsWith(QByteArrayView bytes, std::initializer_list<std::uint8_t> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (const std::uint8_t b : mark) {
        if (std::uint8_t(bytes[i++]) != b)
            return false;
    }
    return true;
}

// A file of UTF-8 text with a few bytes of another charset pasted in is
// still UTF-8: read as a code page, every one of its letters would be
// wrong, not only the damaged bytes.
bool isMostlyUtf8(QByteArrayView bytes)
{
    qsizetype valid = 0;
    qsizetype invalid = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int length = b >= 0xC2 && b <= 0xDF   ? 2
                           : b >= 0xE0 && b <= 0xEF ? 3
                           : b >= 0xF0 && b <= 0xF4 ? 4
                                                    : 0;
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k)
            ok = (p[i + k] & 0xC0) == 0x80;
        if (ok) {
            ++valid;
            i += length;
        } else {
            ++invalid;
            ++i;
        }
    }
    return valid > 0 && valid >= 4 * invalid;
}

// How much each byte says for Windows-1250 (positive) or ISO-8859-2
// (negative). In Windows-1250, ą ś ź Ą Ś Ź are B9 9C 9F A5 8C 8F, and the
// other bytes from 80 to 9F are its quotation marks, dashes and Š Ť Ž,
// all C1 controls in ISO-8859-2, which no text holds. In ISO-8859-2 the
// same six letters are B1 B6 BC A1 A6 AC: ± ¶ Ľ ˇ ¦ ¬ in Windows-1250, rare
// in Polish text. Bytes undefined in Windows-1250 say nothing.
constexpr std::array<std::int8_t, 256> kEvidence = [] {
    std::array<std::int8_t, 256> table{};
    for (int b = 0x80; b <= 0x9F; ++b)
        table[std::size_t(b)] = 1;
    for (const int undefined : {0x81, 0x83, 0x88, 0x90, 0x98})
        table[std::size_t(undefined)] = 0;
    for (const int cp1250Letter : {0xB9, 0xA5})
        table[std::size_t(cp1250Letter)] = 1;
    for (const int latin2Letter : {0xB1, 0xB6, 0xBC, 0xA1, 0xA6, 0xAC})
        table[std::size_t(latin2Letter)] = -1;
    return table;
}();

enum class Utf16Guess { No, LittleEndian, BigEndian, Unclear };

// UTF-16 without a byte-order mark, from the zero bytes of the first few
// KiB (a huge file costs no more): text that is mostly Latin letters,
// digits and line ends, as every subtitle file's timings are, has a zero
// in the high byte of most pairs, on the same side. The other side is zero
// only in a rare letter (U+0100, U+3000...) or a NUL, so that a file with
// more of them there, as a binary file or UTF-32 has, is not taken as UTF-16.
Utf16Guess guessUtf16(QByteArrayView bytes)
{
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4096) & ~qsizetype(1);
    if (n < 8)
        return Utf16Guess::No;
    qsizetype zeroEven = 0;
    qsizetype zeroOdd = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        zeroEven += bytes[i] == 0;
        zeroOdd += bytes[i + 1] == 0;
    }
    const qsizetype pairs = n / 2;
    const qsizetype high = std::max(zeroEven, zeroOdd);
    const qsizetype low = std::min(zeroEven, zeroOdd);
    if (high * 2 <= pairs || low * 4 >= high)
        return Utf16Guess::No;
    if (low * 32 > high)
        return Utf16Guess::Unclear;
    // The high byte comes second in little-endian order.
    return zeroOdd > zeroEven ? Utf16Guess::LittleEndian : Utf16Guess::BigEndian;
}

} // namespace

Charset detectCharset(QByteArrayView bytes)
{
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return Charset::Utf8;
    if (startsWith(bytes, {0xFF, 0xFE}))
        return Charset::Utf16LE;
    if (startsWith(bytes, {0xFE, 0xFF}))
        return Charset::Utf16BE;
    // Before UTF-8, to which a zero byte is as good as any.
    switch (guessUtf16(bytes)) {
    case Utf16Guess::LittleEndian:
        return Charset::Utf16LE;
    case Utf16Guess::BigEndian:
        return Charset::Utf16BE;
    case Utf16Guess::No:
    case Utf16Guess::Unclear:
        break;
    }
    if (bytes.isValidUtf8() || isMostlyUtf8(bytes))
        return Charset::Utf8;
    qsizetype score = 0;
    for (const char c : bytes)
        score += kEvidence[std::uint8_t(c)];
    // Windows-1250 when nothing tells them apart: it is what Polish files
    // written on Windows, most of them, are in.
    return score >= 0 ? Charset::Windows1250 : Charset::Iso8859_2;
}

bool looksLikeUtf16WithoutMark(QByteArrayView bytes)
{
    return guessUtf16(bytes) == Utf16Guess::Unclear;
}

QString charsetName(Charset charset)
{
    switch (charset) {
    case Charset::Utf8:
        return QStringLiteral("UTF-8");
    case Charset::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case Charset::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case Charset::Windows1250:
        return QStringLiteral("windows-1250");
    case Charset::Iso8859_2:
        return QStringLiteral("ISO-8859-2");
    }
    return {};
}

Result<QString> decodeSubtitleText(QByteArrayView bytes, Charset charset)
{
    QStringDecoder decoder;
    switch (charset) {
    case Charset::Utf8:
        decoder = QStringDecoder(QStringDecoder::Utf8);
        break;
    case Charset::Utf16LE:
        decoder = QStringDecoder(QStringDecoder::Utf16LE);
        break;
    case Charset::Utf16BE:
        decoder = QStringDecoder(QStringDecoder::Utf16BE);
        break;
    case Charset::Windows1250:
    case Charset::Iso8859_2:
        decoder =
            QStringDecoder(charsetName(charset).toLatin1().constData(), QStringDecoder::Flag::Stateless);
        break;
    }
    if (!decoder.isValid())
        return failure(QStringLiteral("Nie można odczytać napisów w kodowaniu %1").arg(charsetName(charset)));
    return QString(decoder(bytes));
}

} // namespace kadrix
