#include "utf8body.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kadrix {

namespace {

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

} // namespace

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
    QStringDecoder& decoder = m_atStart ? m_startDecoder : m_restDecoder;
    m_atStart = false;
    QChar* const begin = m_text.data();
    const QChar* const end = decoder.appendToBuffer(begin + m_used, bytes);
    m_used = end - begin;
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
