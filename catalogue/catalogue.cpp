#include "catalogue/catalogue.h"

#include "kadrix/error.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Case folding of every BMP character that folds to exactly one character,
// taken from QString::toCaseFolded itself so that the fast path can never
// disagree with it. 0 marks characters left to the slow path: surrogates
// (they fold as pairs) and any character that folds to several.
using FoldTable = std::array<char16_t, 0x10000>;

FoldTable makeFoldTable()
{
    FoldTable table{};
    QString all(0x10000, Qt::Uninitialized);
    for (int c = 0; c < 0x10000; ++c)
        all[c] = QChar(char16_t(c >= 0xD800 && c < 0xE000 ? 0 : c));
    const QString folded = all.toCaseFolded();
    if (folded.size() == all.size()) {
        // One-to-one folding everywhere: the folded string lines up with the
        // original character for character.
        for (int c = 1; c < 0x10000; ++c)
            if (all[c].unicode() != 0)
                table[std::size_t(c)] = folded[c].unicode();
        return table;
    }
    for (int c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const QString one = QString(QChar(char16_t(c))).toCaseFolded();
        if (one.size() == 1)
            table[std::size_t(c)] = one.at(0).unicode();
    }
    return table;
}

const FoldTable& foldTable()
{
    static const FoldTable table = makeFoldTable();
    return table;
}

using FoldBuffer = QVarLengthArray<char16_t, 256>;

// The case-folded form of text, the same as QString::toCaseFolded gives.
void foldInto(QStringView text, const FoldTable& table, FoldBuffer& out)
{
    out.resize(text.size());
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t folded = table[in[i]];
        if (folded == 0) {
            const QString slow = text.toString().toCaseFolded();
            out.resize(slow.size());
            std::memcpy(out.data(), slow.utf16(), std::size_t(slow.size()) * sizeof(char16_t));
            return;
        }
        out[i] = folded;
    }
}

std::uint64_t hashUnits(const char16_t* p, qsizetype n)
{
    constexpr std::uint64_t k = 0xFF51AFD7ED558CCDull;
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (std::uint64_t(n) * 0xC2B2AE3D27D4EB4Full);
    for (; n >= 4; n -= 4, p += 4) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    if (n > 0) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, std::size_t(n) * sizeof(char16_t));
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    h ^= h >> 33;
    h *= k;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

bool sameUnits(const FoldBuffer& a, const FoldBuffer& b)
{
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), std::size_t(a.size()) * sizeof(char16_t)) == 0;
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// The file's bytes, read whole. Open and read failures alike report the path
// the user can look for, not the relative name.
QByteArray readWholeFile(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray native = QFile::encodeName(absolute);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw Error(fileOpenErrorMessage(absolute, errno));
    const FdCloser closer{fd};

    // The size is only a hint: the file may grow while it is read, and files
    // such as those under /proc report 0.
    struct stat info {};
    qsizetype capacity = 64 * 1024;
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        capacity = qsizetype(info.st_size) + 1;
    QByteArray bytes;
    bytes.resize(capacity);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, bytes.data() + used, std::size_t(bytes.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Error(fileOpenErrorMessage(absolute, errno));
        }
        if (got == 0)
            break;
        used += got;
    }
    bytes.truncate(used);
    return bytes;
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

void Catalogue::clear()
{
    m_text.clear();
    m_lines.clear();
    m_index.clear();
    m_indexMask = 0;
}

void Catalogue::LoadCatalogue(const QString& path)
{
    clear();
    loadFromBytes(readWholeFile(path));
}

void Catalogue::loadFromBytes(const QByteArray& bytes)
{
    clear();
    QByteArrayView content(bytes);
    if (const void* nul = std::memchr(content.data(), 0, std::size_t(content.size())))
        content = content.first(static_cast<const char*>(nul) - content.data());
    if (content.size() > std::numeric_limits<std::int32_t>::max())
        throw Error(QStringLiteral("The catalogue is too large: %1 bytes, where at most 2 GiB can be read")
                        .arg(content.size()));

    try {
        if (content.isValidUtf8()) {
            if (content.startsWith("\xEF\xBB\xBF"))
                content = content.sliced(3);
            // Exactly one mark is skipped: a second one is text of the first
            // line, and the plain conversion would quietly drop it too.
            QStringDecoder toUtf16(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
            m_text = toUtf16(content);
        } else {
            m_text = decodeWindows1250(content);
        }
        splitLines();
        buildIndex();
    } catch (...) {
        clear();
        throw;
    }
}

// CR, LF and "=" are ASCII, which neither UTF-8 nor Windows-1250 uses inside
// another character, so splitting the decoded text gives the same lines as
// splitting the bytes would.
void Catalogue::splitLines()
{
    const auto* text = reinterpret_cast<const char16_t*>(m_text.constData());
    const auto size = std::int32_t(m_text.size());
    std::int32_t i = 0;
    while (i < size) {
        Line line;
        line.start = i;
        i = findStop<true>(text, i, size);
        if (i < size && text[i] == u'=') {
            line.equals = i - line.start;
            i = findStop<false>(text, i + 1, size);
        }
        line.length = i - line.start;
        m_lines.push_back(line);
        if (i < size && text[i] == u'\r')
            ++i;
        if (i < size && text[i] == u'\n')
            ++i;
    }
}

QStringView Catalogue::nameView(const Line& line) const
{
    return QStringView(m_text).sliced(line.start, line.equals);
}

void Catalogue::buildIndex()
{
    std::size_t named = 0;
    for (const Line& line : m_lines)
        named += line.equals >= 0;
    if (named == 0)
        return;
    // At most half full, so that probe runs stay short.
    std::size_t capacity = 16;
    while (capacity < 2 * named)
        capacity *= 2;
    m_index.assign(capacity, Slot{});
    m_indexMask = capacity - 1;

    const FoldTable& table = foldTable();
    FoldBuffer folded;
    FoldBuffer other;
    const auto insert = [&](std::uint64_t hash, std::uint32_t entry) {
        const auto tag = std::uint32_t(hash >> 32);
        for (std::uint64_t pos = hash & m_indexMask;; pos = (pos + 1) & m_indexMask) {
            Slot& slot = m_index[pos];
            if (slot.entry == 0) {
                slot = Slot{tag, entry};
                return;
            }
            if (slot.tag == tag) {
                // An earlier line with the same name keeps its place.
                foldInto(nameView(m_lines[entry - 1]), table, folded);
                foldInto(nameView(m_lines[slot.entry - 1]), table, other);
                if (sameUnits(folded, other))
                    return;
            }
        }
    };

    // A large index lives far outside the caches, so each slot is fetched a
    // few names before it is needed. The queue keeps file order, which
    // decides which of two equal names wins.
    struct Pending {
        std::uint64_t hash;
        std::uint32_t entry;
    };
    constexpr std::size_t ahead = 16;
    std::array<Pending, ahead> queue{};
    std::size_t queued = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.equals < 0)
            continue;
        foldInto(nameView(line), table, folded);
        const std::uint64_t hash = hashUnits(folded.data(), folded.size());
        __builtin_prefetch(&m_index[hash & m_indexMask], 1);
        Pending& next = queue[queued % ahead];
        if (queued >= ahead)
            insert(next.hash, next.entry);
        next = Pending{hash, std::uint32_t(i + 1)};
        ++queued;
    }
    for (std::size_t k = queued > ahead ? queued - ahead : 0; k < queued; ++k)
        insert(queue[k % ahead].hash, queue[k % ahead].entry);
}

const Catalogue::Line* Catalogue::lineAt(int row) const
{
    if (row < 1 || std::size_t(row) > m_lines.size())
        return nullptr;
    return &m_lines[std::size_t(row - 1)];
}

int Catalogue::CatalogueCount() const
{
    return int(m_lines.size());
}

QString Catalogue::CatalogueName(int row) const
{
    const Line* line = lineAt(row);
    if (!line || line->equals < 0)
        return QString();
    return nameView(*line).toString();
}

QString Catalogue::CatalogueValue(const QString& key) const
{
    if (m_index.empty())
        return QString();
    const FoldTable& table = foldTable();
    FoldBuffer folded;
    FoldBuffer other;
    foldInto(key, table, folded);
    const std::uint64_t hash = hashUnits(folded.data(), folded.size());
    const auto tag = std::uint32_t(hash >> 32);
    for (std::uint64_t pos = hash & m_indexMask;; pos = (pos + 1) & m_indexMask) {
        const Slot& slot = m_index[pos];
        if (slot.entry == 0)
            return QString();
        if (slot.tag != tag)
            continue;
        foldInto(nameView(m_lines[slot.entry - 1]), table, other);
        if (sameUnits(folded, other))
            return rowValue(int(slot.entry));
    }
}

QString Catalogue::rowValue(int row) const
{
    const Line* line = lineAt(row);
    if (!line || line->equals < 0)
        return QString();
    return QStringView(m_text)
        .sliced(line->start + line->equals + 1, line->length - line->equals - 1)
        .toString();
}

bool Catalogue::rowHasValue(int row) const
{
    const Line* line = lineAt(row);
    return line && line->equals >= 0;
}

} // namespace kadrix
