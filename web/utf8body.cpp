// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/utf8body.h"

#include <algorithm>
#include <utility>

namespace kadrix {

namespace {

// Enough up front for any page; a bigger body grows the text as it comes.
constexpr qsizetype maxReservedBytes = qsizetype{2} * 1024 * 1024;
// The text handed back keeps at most this fraction of its size as spare room.
constexpr qsizetype spareRoomDivisor = 32;

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// How many bytes the character starting with this byte takes, going by the
// byte alone; Qt decides whether they really form a character.
qsizetype sequenceLength(char first)
{
    const auto b = static_cast<unsigned char>(first);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// Qt's decoder starts afresh at any byte that is not a continuation byte, and
// after a character's full length, so the bytes up to such a place decode the
// same on their own as within the whole body. Returns the last such place.
qsizetype lastBoundary(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
        if (!isContinuation(bytes[i]))
            return i + sequenceLength(bytes[i]) > size ? i : size;
    }
    // Four continuation bytes in a row end whatever came before them.
    return size;
}

} // namespace

void Utf8BodyDecoder::reserve(qsizetype bytes)
{
    // A UTF-8 byte never gives more than one UTF-16 unit.
    const qsizetype needed = m_used + m_pending.size() + std::min(bytes, maxReservedBytes) + 1;
    if (m_text.capacity() < needed)
        m_text.reserve(needed);
}

void Utf8BodyDecoder::decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype needed = m_used + bytes.size() + 1;
    if (m_text.size() < needed)
        m_text.resize(needed);
    QStringDecoder& decoder = m_atStart ? m_startDecoder : m_restDecoder;
    m_atStart = false;
    QChar* const begin = m_text.data();
    m_used = decoder.appendToBuffer(begin + m_used, bytes) - begin;
}

void Utf8BodyDecoder::append(QByteArrayView piece)
{
    if (!m_pending.isEmpty()) {
        // The waiting character ends at its full length or at the first byte
        // that cannot continue it.
        const qsizetype wanted = sequenceLength(m_pending.front()) - m_pending.size();
        qsizetype taken = 0;
        while (taken < wanted && taken < piece.size() && isContinuation(piece[taken]))
            ++taken;
        m_pending.append(piece.first(taken));
        piece = piece.sliced(taken);
        if (taken < wanted && piece.isEmpty())
            return;
        decode(m_pending);
        m_pending.clear();
    }
    const qsizetype boundary = lastBoundary(piece);
    decode(piece.first(boundary));
    m_pending = piece.sliced(boundary).toByteArray();
}

QString Utf8BodyDecoder::finish()
{
    decode(m_pending);
    m_pending.clear();
    m_text.truncate(m_used);
    // Growth and reservation leave room the text must not carry away; a
    // little of it is cheaper to keep than a copy of the whole text into
    // memory the system has yet to hand over page by page.
    if (m_text.capacity() - m_text.size() > m_text.size() / spareRoomDivisor)
        m_text.squeeze();
    m_used = 0;
    m_atStart = true;
    m_startDecoder.resetState();
    return std::exchange(m_text, QString());
}

} // namespace kadrix
