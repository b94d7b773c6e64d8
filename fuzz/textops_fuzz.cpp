// SPDX-License-Identifier: GPL-3.0-or-later
// The page readers cut pages by fixed offsets, so the text operations must
// clamp positions outside the text exactly as described in textops.h. The
// input drives a sequence of operations on a few small texts; each result is
// checked against a model written as plain loops over characters.
#include "web/textops.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

using kadrix::CutText;
using kadrix::DeleteText;
using kadrix::FindText;
using kadrix::FindTextFrom;
using kadrix::ReplaceAll;
using kadrix::TrimText;

// ---- the model: 1-based positions, one QChar per position ----

bool occursAt(const QString& needle, const QString& text, qsizetype pos)
{
    // Compares character by character and needs pos - 1 + needle.size() to stay within the text.
    // An empty needle would match anywhere, so both callers rule it out first.
    for (qsizetype k = 0; k < needle.size(); ++k)
        if (text.at(pos - 1 + k) != needle.at(k))
            return false;
    return true;
}

qsizetype modelFindFrom(const QString& needle, const QString& text, qsizetype from)
{
    // 0 can stand for "not found" because positions start at 1. The length check also keeps the
    // loop's upper bound at 1 or more.
    if (needle.isEmpty() || text.isEmpty() || needle.size() > text.size())
        return 0;
    // Callers pass from >= 1; an earlier start searches from the first
    // character rather than failing.
    for (qsizetype pos = from < 1 ? 1 : from; pos <= text.size() - needle.size() + 1; ++pos)
        if (occursAt(needle, text, pos))
            return pos;
    return 0;
}

QString modelCut(const QString& text, qsizetype index, qsizetype count)
{
    QString out;
    if (text.isEmpty())
        return out;
    // An early start moves to 1 without shortening the count: index -2 with count 3 on "abcd"
    // gives "abc".
    if (index < 1)
        index = 1;
    if (index > text.size() || count < 0)
        return out;
    // Stepping k and testing index + k avoids index + count, which would overflow for a count near
    // the maximum.
    for (qsizetype k = 0; k < count && index + k <= text.size(); ++k)
        out.append(text.at(index - 1 + k));
    return out;
}

QString modelDelete(const QString& text, qsizetype index, qsizetype count)
{
    // Unlike modelCut, a start before 1 is not moved into the text: nothing is deleted at all.
    if (text.isEmpty() || index < 1 || index > text.size() || count <= 0)
        return text;
    QString out;
    // Written as pos - index >= count because index + count could overflow. Index 2 with count 2
    // on "abcde" drops positions 2 and 3 and leaves "ade".
    for (qsizetype pos = 1; pos <= text.size(); ++pos)
        if (pos < index || pos - index >= count)
            out.append(text.at(pos - 1));
    return out;
}

QString modelTrim(const QString& text)
{
    // Both bounds are inclusive. On empty or all-blank text first ends up as last + 1, so the
    // loops below do nothing and the result is empty.
    qsizetype first = 1;
    qsizetype last = text.size();
    // Everything up to code 32 is trimmed, the space and NUL included; a no-break space, 0x00A0,
    // stays.
    while (first <= last && text.at(first - 1).unicode() <= 32)
        ++first;
    while (last >= first && text.at(last - 1).unicode() <= 32)
        --last;
    QString out;
    for (qsizetype pos = first; pos <= last; ++pos)
        out.append(text.at(pos - 1));
    return out;
}

QString modelReplace(const QString& text, const QString& oldText, const QString& newText)
{
    QString out;
    qsizetype pos = 1;
    while (pos <= text.size()) {
        // The scan goes left to right and never looks at inserted text again: "aa" to "b" in "aaa"
        // gives "ba". The empty check must come first, since a match of length 0 would leave pos
        // where it is and the loop would never end.
        if (!oldText.isEmpty() && pos + oldText.size() - 1 <= text.size() && occursAt(oldText, text, pos)) {
            out.append(newText);
            pos += oldText.size();
        } else {
            out.append(text.at(pos - 1));
            ++pos;
        }
    }
    return out;
}

// ---- reading the input ----

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_pos >= m_size; }
    // Past the end this gives 0 instead of failing, so an operation whose arguments run out still
    // gets defined ones; position() then returns -6.
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    // Printable ASCII stands for itself, so that dictionary words land in
    // the texts as they are; low bytes are the control characters that
    // trimming cares about; high bytes pick characters outside ASCII.
    QChar character()
    {
        // The table holds a high and a low surrogate as separate entries, so halves can appear
        // alone, and cuts can split a pair.
        static constexpr std::array<char16_t, 16> others = {
            0x00A0, 0x0142, 0x0141, 0x015A, 0x017C, 0x00DF, 0x0130, 0x2028,
            0xFEFF, 0xFFFD, 0xD83C, 0xDFAC, 0x0085, 0x007F, 0x3000, 0x0000,
        };
        const std::uint8_t b = byte();
        // The low four bits choose the entry, so 0x8A and 0xFA both give entry 10.
        return b < 0x80 ? QChar(char16_t(b)) : QChar(others[b & 15u]);
    }

    QString text()
    {
        // Lengths run from 0 to 23. The loop also stops when the input does, so the text is not
        // padded with NULs.
        const int length = byte() % 24;
        QString out;
        for (int i = 0; i < length && !empty(); ++i)
            out.append(character());
        return out;
    }

    // Mostly positions around a small text, sometimes the extremes.
    qsizetype position()
    {
        static constexpr std::array<qsizetype, 8> extremes = {
            std::numeric_limits<qsizetype>::min(),
            std::numeric_limits<qsizetype>::min() + 1,
            -1000000,
            -71,
            70,
            1000000,
            std::numeric_limits<qsizetype>::max() - 1,
            std::numeric_limits<qsizetype>::max(),
        };
        // The top eight byte values index the table, 0xF8 giving the minimum and 0xFF the maximum.
        // The others map to -6 through 33; 47, for example, gives 47 % 40 - 6 = 1.
        const std::uint8_t b = byte();
        if (b >= 0xF8)
            return extremes[b & 7u];
        return qsizetype(b % 40) - 6;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Aborting is what makes the fuzzer record the input as a crash. What x and y hold depends on the
// operation: result and start for the searches, index and count for cutting and deleting.
[[noreturn]] void mismatch(const char* op, const QString& a, const QString& b, qsizetype x, qsizetype y)
{
    std::fprintf(stderr, "textops_fuzz: %s differs from the model: \"%s\" \"%s\" %lld %lld\n", op,
                 qUtf8Printable(a), qUtf8Printable(b), static_cast<long long>(x), static_cast<long long>(y));
    std::abort();
}

// Results go back into the slots, so without a cap repeated joins could double a text at each
// step.
constexpr qsizetype maxText = 96;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    std::array<QString, 4> slot;
    for (QString& s : slot)
        s = in.text();

    for (int step = 0; step < 64 && !in.empty(); ++step) {
        // One byte holds the operation in bits 0 to 2, a in bits 3 and 4, and b in bits 5 and 6.
        // 0x4D is operation 5 with slot 1 as a and slot 2 as b.
        const std::uint8_t op = in.byte();
        QString& a = slot[(op >> 3) & 3u];
        const QString& b = slot[(op >> 5) & 3u];
        // This byte is read for every operation, even those that store nothing. The target may be
        // the same slot as a or b, so results are compared first and stored afterwards.
        QString& target = slot[(in.byte()) & 3u];
        switch (op & 7u) {
        case 0: {
            const qsizetype got = FindText(b, a);
            if (got != modelFindFrom(b, a, 1))
                mismatch("FindText", b, a, got, 1);
            break;
        }
        case 1: {
            const qsizetype from = in.position();
            const qsizetype got = FindTextFrom(b, a, from);
            if (got != modelFindFrom(b, a, from))
                mismatch("FindTextFrom", b, a, got, from);
            break;
        }
        case 2: {
            const qsizetype index = in.position();
            const qsizetype count = in.position();
            QString got = CutText(a, index, count);
            if (got != modelCut(a, index, count))
                mismatch("CutText", a, got, index, count);
            target = std::move(got);
            break;
        }
        case 3: {
            const qsizetype index = in.position();
            const qsizetype count = in.position();
            // DeleteText changes a in place, so the expected text and the copy for the report must
            // be made before the call.
            const QString expected = modelDelete(a, index, count);
            const QString before = a;
            DeleteText(a, index, count);
            if (a != expected)
                mismatch("DeleteText", before, a, index, count);
            break;
        }
        case 4: {
            QString got = TrimText(a);
            if (got != modelTrim(a))
                mismatch("TrimText", a, got, 0, 0);
            target = std::move(got);
            break;
        }
        case 5: {
            const QString& replacement = slot[in.byte() & 3u];
            QString got = ReplaceAll(a, b, replacement);
            if (got != modelReplace(a, b, replacement))
                mismatch("ReplaceAll", a, b, 0, 0);
            // Cut only after the comparison, which needs the full result: replacing each of 96
            // characters by 96 others gives 9216.
            got.truncate(maxText);
            target = std::move(got);
            break;
        }
        case 6:
            target = in.text();
            break;
        case 7:
            // Joins, as the readers build addresses, so texts grow past the
            // small lengths the input gives.
            target = (a + b).left(maxText);
            break;
        }
    }
    return 0;
}
