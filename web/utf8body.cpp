#include "web/utf8body.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// SSE2 is part of every x86-64 processor; AVX2 is asked of the processor at
// run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KADRIX_UTF8_X86 1
#include <immintrin.h>
#endif

namespace kadrix {

namespace {

using Byte = unsigned char;

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// A big text is written once from start to end right after it is allocated;
// faulting it in 4 KiB pages costs more than decoding it. Large pages make
// that cost small. Only a hint: the kernel may ignore it.
void adviseLargePages([[maybe_unused]] QString& text)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr qsizetype threshold = qsizetype{8} * 1024 * 1024;
    const qsizetype bytes = text.capacity() * qsizetype{sizeof(QChar)};
    if (bytes < threshold)
        return;
    const auto pageSize = static_cast<std::uintptr_t>(4096);
    const auto start = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t first = (start + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = (start + static_cast<std::uintptr_t>(bytes)) & ~(pageSize - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void growTo(QString& text, qsizetype size)
{
    text.resize(size);
    adviseLargePages(text);
}

// Where our own decoding stopped: the next byte to read, the next unit to write.
struct Cursor {
    const Byte* src;
    char16_t* dst;
};

// Decodes one well-formed 2-, 3- or 4-byte sequence. Anything else (a stray
// continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, a sequence cut short) is left alone, for Qt to decide: its way of
// replacing malformed bytes is the one the text must match.
inline bool decodeSequence(const Byte*& src, const Byte* end, char16_t*& dst)
{
    const unsigned b0 = src[0];
    const auto left = end - src;
    if (b0 < 0xC2)
        return false;
    if (b0 < 0xE0) {
        const unsigned b1 = left >= 2 ? src[1] ^ 0x80u : 0xFFu;
        if (b1 > 0x3F)
            return false;
        *dst++ = static_cast<char16_t>(((b0 & 0x1Fu) << 6) | b1);
        src += 2;
        return true;
    }
    if (b0 < 0xF0) {
        if (left < 3)
            return false;
        const unsigned b1 = src[1] ^ 0x80u;
        const unsigned b2 = src[2] ^ 0x80u;
        if ((b1 | b2) > 0x3F)
            return false;
        const unsigned cp = ((b0 & 0x0Fu) << 12) | (b1 << 6) | b2;
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        *dst++ = static_cast<char16_t>(cp);
        src += 3;
        return true;
    }
    if (b0 < 0xF5) {
        if (left < 4)
            return false;
        const unsigned b1 = src[1] ^ 0x80u;
        const unsigned b2 = src[2] ^ 0x80u;
        const unsigned b3 = src[3] ^ 0x80u;
        if ((b1 | b2 | b3) > 0x3F)
            return false;
        const unsigned cp = ((b0 & 0x07u) << 18) | (b1 << 12) | (b2 << 6) | b3;
        if (cp < 0x10000 || cp > 0x10FFFF)
            return false;
        dst[0] = static_cast<char16_t>(0xD7C0u + (cp >> 10));
        dst[1] = static_cast<char16_t>(0xDC00u | (cp & 0x3FFu));
        dst += 2;
        src += 4;
        return true;
    }
    return false;
}

#if defined(KADRIX_UTF8_X86)

// For each set of UTF-16 lanes to drop (bit i: lane i), a byte shuffle that
// moves the kept lanes to the front, and how many are kept.
struct Compaction {
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> shuffle{};
    std::array<std::uint8_t, 256> kept{};
};

constexpr Compaction makeCompaction()
{
    Compaction c;
    for (unsigned drop = 0; drop < 256; ++drop) {
        unsigned out = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (drop & (1u << lane))
                continue;
            c.shuffle[drop][2 * out] = static_cast<std::uint8_t>(2 * lane);
            c.shuffle[drop][2 * out + 1] = static_cast<std::uint8_t>(2 * lane + 1);
            ++out;
        }
        for (unsigned i = 2 * out; i < 16; ++i)
            c.shuffle[drop][i] = 0x80;
        c.kept[drop] = static_cast<std::uint8_t>(out);
    }
    return c;
}

constexpr Compaction compaction = makeCompaction();

// The block decoders take 16 or 32 bytes at a time while they can and return
// at the first block they cannot take whole, or when too few bytes are left.
// Every store writes a whole register where no more units are kept than
// bytes were read, so nothing lands past what the bytes themselves may fill.

Cursor decodeAsciiBlocks(const Byte* src, const Byte* end, char16_t* dst)
{
    const __m128i zero = _mm_setzero_si128();
    while (end - src >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        if (_mm_movemask_epi8(bytes) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpackhi_epi8(bytes, zero));
        src += 16;
        dst += 16;
    }
    return {src, dst};
}

#define KADRIX_AVX2 __attribute__((target("avx2")))

KADRIX_AVX2 inline __m128i shuffleFor(unsigned drop)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(compaction.shuffle[drop].data()));
}

KADRIX_AVX2 inline void store8(char16_t* dst, __m128i units)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), units);
}

// ASCII and well-formed 2-byte sequences: the bulk of Latin-script text.
//
// Blocks are always 32 bytes apart, so that the next load never waits for
// this block's sums; a character is written at its continuation byte (from
// that byte and the one before, which may end the previous block) and the
// lead bytes' lanes are squeezed out.
KADRIX_AVX2 Cursor decodePairBlocks(const Byte* src, const Byte* end, char16_t* dst)
{
    const __m256i topTwo = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i lowThree = _mm256_set1_epi8(0x07);
    __m256i previous = _mm256_setzero_si256();
    // 1 when the previous block ended in a lead byte, whose character is
    // still to be written.
    unsigned carry = 0;
    while (end - src >= 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        const auto nonAscii = static_cast<unsigned>(_mm256_movemask_epi8(bytes));
        if ((nonAscii | carry) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                                _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16),
                                _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
            src += 32;
            dst += 32;
            previous = bytes;
            continue;
        }
        // Signed compares: 0x80..0xBF are -128..-65, 0xC0..0xC1 -64..-63,
        // 0xE0..0xFF -32..-1.
        const __m256i isContinuation = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), bytes);
        const auto continuation = static_cast<unsigned>(_mm256_movemask_epi8(isContinuation));
        const auto belowC2 =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-62), bytes)));
        const auto fromE0 =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-33))));
        const unsigned lead = nonAscii & ~continuation;
        // Each continuation byte must follow a lead byte and each lead byte
        // be followed by a continuation byte (one in the last place is
        // checked with the next block).
        if (((fromE0 & nonAscii) | (belowC2 & ~continuation) | (continuation ^ ((lead << 1) | carry))) != 0)
            break;

        // At a continuation byte c after lead l the unit is
        // (l & 0x1F) << 6 | (c & 0x3F): its low byte takes l's two lowest
        // bits, its high byte the next three. ASCII lanes keep the byte.
        const __m256i before =
            _mm256_alignr_epi8(bytes, _mm256_permute2x128_si256(previous, bytes, 0x21), 15);
        const __m256i fromLead = _mm256_and_si256(isContinuation, topTwo);
        const __m256i lowBytes = _mm256_or_si256(_mm256_andnot_si256(fromLead, bytes),
                                                 _mm256_and_si256(fromLead, _mm256_slli_epi16(before, 6)));
        const __m256i highBytes =
            _mm256_and_si256(isContinuation, _mm256_and_si256(_mm256_srli_epi16(before, 2), lowThree));
        // Unpacking works within each 16-byte half: units 0-7 and 16-23,
        // then 8-15 and 24-31.
        const unsigned drop0 = lead & 0xFFu;
        const unsigned drop1 = (lead >> 8) & 0xFFu;
        const unsigned drop2 = (lead >> 16) & 0xFFu;
        const unsigned drop3 = lead >> 24;
        const __m256i even = _mm256_shuffle_epi8(_mm256_unpacklo_epi8(lowBytes, highBytes),
                                                 _mm256_set_m128i(shuffleFor(drop2), shuffleFor(drop0)));
        const __m256i odd = _mm256_shuffle_epi8(_mm256_unpackhi_epi8(lowBytes, highBytes),
                                                _mm256_set_m128i(shuffleFor(drop3), shuffleFor(drop1)));
        store8(dst, _mm256_castsi256_si128(even));
        dst += compaction.kept[drop0];
        store8(dst, _mm256_castsi256_si128(odd));
        dst += compaction.kept[drop1];
        store8(dst, _mm256_extracti128_si256(even, 1));
        dst += compaction.kept[drop2];
        store8(dst, _mm256_extracti128_si256(odd, 1));
        dst += compaction.kept[drop3];
        src += 32;
        previous = bytes;
        carry = lead >> 31;
    }
    // A lead byte left waiting is read again by whoever goes on from here.
    return {src - carry, dst};
}

#undef KADRIX_AVX2

#endif

using BlockDecoder = Cursor (*)(const Byte*, const Byte*, char16_t*);

BlockDecoder blockDecoder(Utf8BodyDecoder::Blocks blocks)
{
    switch (blocks) {
#if defined(KADRIX_UTF8_X86)
    case Utf8BodyDecoder::Blocks::Ascii:
        return &decodeAsciiBlocks;
    case Utf8BodyDecoder::Blocks::AsciiAndPairs:
        return &decodePairBlocks;
#endif
    default:
        return nullptr;
    }
}

// Decodes from src while the bytes are well formed; stops at the first byte
// it leaves to Qt, or at the end.
Cursor decodeWellFormed(const Byte* src, const Byte* const end, char16_t* dst, BlockDecoder blocks)
{
    while (src < end) {
        if (blocks != nullptr) {
            const Cursor c = blocks(src, end, dst);
            src = c.src;
            dst = c.dst;
        }
        // A block's worth one character at a time, past whatever stopped
        // the blocks (a 3-byte character, say), then blocks again.
        const Byte* const stop = end - src > 16 ? src + 16 : end;
        while (src < stop) {
            if (*src < 0x80)
                *dst++ = *src++;
            else if (!decodeSequence(src, end, dst))
                return {src, dst};
        }
    }
    return {src, dst};
}

} // namespace

Utf8BodyDecoder::Blocks Utf8BodyDecoder::widestBlocks()
{
#if defined(KADRIX_UTF8_X86)
    static const Blocks widest = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? Blocks::AsciiAndPairs : Blocks::Ascii;
    }();
    return widest;
#else
    return Blocks::None;
#endif
}

void Utf8BodyDecoder::useBlocks(Blocks blocks)
{
    m_blocks = std::min(blocks, widestBlocks());
}

void Utf8BodyDecoder::reserve(qsizetype bytes)
{
    // A UTF-8 byte never gives more than one UTF-16 unit.
    const qsizetype needed = m_used + m_pending.size() + bytes + 1;
    if (m_text.size() < needed)
        growTo(m_text, needed);
}

void Utf8BodyDecoder::decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype needed = m_used + bytes.size() + 1;
    if (m_text.size() < needed)
        growTo(m_text, std::max(needed, m_text.size() * 2));
    char16_t* const begin = reinterpret_cast<char16_t*>(m_text.data());
    const Byte* src = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* const end = src + bytes.size();
    char16_t* dst = begin + m_used;

    // Qt decodes from src up to and including the next ASCII byte, after
    // which both it and our own decoding are back at the start of a character.
    auto byQt = [&](QStringDecoder& decoder) {
        const Byte* const ascii = std::find_if(src, end, [](Byte b) { return b < 0x80; });
        const Byte* const upTo = ascii == end ? end : ascii + 1;
        QChar* const out =
            decoder.appendToBuffer(reinterpret_cast<QChar*>(dst), QByteArrayView(src, upTo - src));
        dst = reinterpret_cast<char16_t*>(out);
        src = upTo;
    };
    if (m_atStart) {
        m_atStart = false;
        // Only Qt's own start decoder drops a leading byte-order mark.
        if (*src == 0xEF)
            byQt(m_startDecoder);
    }
    while (src < end) {
        const Cursor c = decodeWellFormed(src, end, dst, blockDecoder(m_blocks));
        src = c.src;
        dst = c.dst;
        if (src < end)
            byQt(m_restDecoder);
    }
    m_used = dst - begin;
}

void Utf8BodyDecoder::append(QByteArrayView piece)
{
    const auto lastAscii = std::find_if(piece.rbegin(), piece.rend(), isAscii);
    if (lastAscii == piece.rend()) {
        m_pending.append(piece);
        return;
    }
    const qsizetype safeEnd = piece.rend() - lastAscii;
    qsizetype from = 0;
    if (!m_pending.isEmpty()) {
        // Complete what waited with the bytes up to the first ASCII one.
        const qsizetype firstAscii = std::find_if(piece.begin(), piece.end(), isAscii) - piece.begin();
        m_pending.append(piece.first(firstAscii + 1));
        decode(m_pending);
        m_pending.clear();
        from = firstAscii + 1;
    }
    decode(piece.sliced(from, safeEnd - from));
    m_pending.append(piece.sliced(safeEnd));
}

QString Utf8BodyDecoder::finish()
{
    decode(m_pending);
    m_pending.clear();
    m_text.truncate(m_used);
    m_used = 0;
    m_atStart = true;
    return std::exchange(m_text, QString());
}

} // namespace kadrix
