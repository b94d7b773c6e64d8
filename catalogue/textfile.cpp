// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/textfile.h"

#include "kadrix/error.h"
#include "kadrix/regularfile.h"

#include <QByteArrayView>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kadrix {

namespace {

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
Result<QByteArray> readCatalogueFile(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return readRegularFile(absolute, kMaxCatalogueBytes).map_error([&](const FileError& error) {
        return fileOpenErrorMessage(absolute, error.code);
    });
}

Result<QString> decodeCatalogue(const QByteArray& bytes)
{
    QByteArrayView content(bytes);
    if (const void* nul = std::memchr(content.data(), 0, std::size_t(content.size())))
        content = content.first(static_cast<const char*>(nul) - content.data());
    if (content.size() > kMaxCatalogueBytes)
        return failure(QStringLiteral("The catalogue is too large: %1 bytes, where at most 2 GiB can be read")
                           .arg(content.size()));
    if (!content.isValidUtf8()) {
        // Windows-1250, the code page of catalogue files written on Polish
        // Windows. Its five unassigned bytes come out as the C1 controls of
        // the same value, as on Windows, so no byte is dropped.
        QStringDecoder fromWindows1250("windows-1250", QStringDecoder::Flag::Stateless);
        if (!fromWindows1250.isValid())
            return failure(QStringLiteral("The catalogue is not UTF-8 text, and this Qt cannot decode "
                                          "Windows-1250 (it was built without ICU)"));
        return QString(fromWindows1250(content));
    }
    // Qt's decoder skips exactly one leading byte-order mark; a second one
    // is text of the first line.
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return QString(toUtf16(content));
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
