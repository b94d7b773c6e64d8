// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/textfile.h"

#include "kadrix/error.h"
#include "kadrix/regularfile.h"

#include <QByteArrayView>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kadrix {

namespace {

// Windows-1250, the code page of catalogue files written on Polish Windows.
// The five bytes the code page leaves unassigned map to the C1 control of the
// same value, as the Windows converter does, so no byte is dropped.
constexpr std::array<char16_t, 128> kWindows1250High = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
};

QString decodeWindows1250(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = in[i];
        out[i] = b < 0x80 ? char16_t(b) : kWindows1250High[b - 0x80u];
    }
    return text;
}

// The first of CR, LF (and "=" when asked) at or after i, or size. Lines are
// long and stops rare, so eight characters are looked at a time.
template <bool withEquals> std::int32_t findStop(const char16_t* text, std::int32_t i, std::int32_t size)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(short(u'\r'));
    const __m128i lf = _mm_set1_epi16(short(u'\n'));
    const __m128i eq = _mm_set1_epi16(short(u'='));
    for (; size - i >= 8; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(chars, cr), _mm_cmpeq_epi16(chars, lf));
        if constexpr (withEquals)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi16(chars, eq));
        if (const int mask = _mm_movemask_epi8(hits))
            return i + std::int32_t(__builtin_ctz(unsigned(mask)) / 2);
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n' || (withEquals && c == u'='))
            return i;
    }
    return size;
}

} // namespace

// Failures report the path the user can look for, not the relative name.
QByteArray readCatalogueFile(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    FileBytes file = readRegularFile(absolute, kMaxCatalogueBytes);
    if (file.error != 0)
        throw Error(fileOpenErrorMessage(absolute, file.error));
    return std::move(file.bytes);
}

QString decodeCatalogue(const QByteArray& bytes)
{
    QByteArrayView content(bytes);
    if (const void* nul = std::memchr(content.data(), 0, std::size_t(content.size())))
        content = content.first(static_cast<const char*>(nul) - content.data());
    if (content.size() > kMaxCatalogueBytes)
        throw Error(QStringLiteral("The catalogue is too large: %1 bytes, where at most 2 GiB can be read")
                        .arg(content.size()));
    if (!content.isValidUtf8())
        return decodeWindows1250(content);
    // Qt's decoder skips exactly one leading byte-order mark; a second one
    // is text of the first line.
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return toUtf16(content);
}

// CR, LF and "=" are ASCII, which neither UTF-8 nor Windows-1250 uses inside
// another character, so splitting the decoded text gives the same lines as
// splitting the bytes would.
std::vector<CatalogueLine> splitCatalogueLines(QStringView text)
{
    std::vector<CatalogueLine> lines;
    const char16_t* units = text.utf16();
    const auto size = std::int32_t(text.size());
    std::int32_t i = 0;
    while (i < size) {
        CatalogueLine line;
        line.start = i;
        i = findStop<true>(units, i, size);
        if (i < size && units[i] == u'=') {
            line.equals = i - line.start;
            i = findStop<false>(units, i + 1, size);
        }
        line.length = i - line.start;
        lines.push_back(line);
        if (i < size && units[i] == u'\r')
            ++i;
        if (i < size && units[i] == u'\n')
            ++i;
    }
    return lines;
}

} // namespace kadrix
