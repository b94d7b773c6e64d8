// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/nameindex.h"

#include <QHashFunctions>
#include <QRandomGenerator>
#include <QString>
#include <QVarLengthArray>

#include <array>
#include <cstring>

namespace kadrix {

namespace {

// Case folding of every BMP character that folds to exactly one character,
// taken from QString::toCaseFolded itself so that the fast path can never
// disagree with it. 0 marks characters left to the slow path: surrogates
// (they fold as pairs) and any character that folds to several.
using FoldTable = std::array<char16_t, 0x10000>;

// QString::toCaseFolded folds one character to one: "ß" stays "ß", though
// "STRASSE" names the same film. A letter whose uppercase is several ("ß"
// is "SS", "ﬁ" is "FI") folds, in full, to those folded: "ss", "fi".
QString foldedInFull(char16_t c)
{
    const QString simple = QString(QChar(c)).toCaseFolded();
    const QString upper = simple.toUpper();
    return upper.size() > 1 ? upper.toCaseFolded() : simple;
}

void markFoldingToSeveral(FoldTable& table)
{
    // Only a lowercase or titlecase letter has such an uppercase: the rest
    // need not be looked at one by one.
    for (int c = 1; c < 0x10000; ++c) {
        const char16_t folded = table[std::size_t(c)];
        if (folded != 0 && (QChar::isLower(folded) || QChar::isTitleCase(folded)) &&
            foldedInFull(char16_t(c)).size() > 1)
            table[std::size_t(c)] = 0;
    }
}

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
        markFoldingToSeveral(table);
        return table;
    }
    for (int c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const QString one = QString(QChar(char16_t(c))).toCaseFolded();
        if (one.size() == 1)
            table[std::size_t(c)] = one.at(0).unicode();
    }
    markFoldingToSeveral(table);
    return table;
}

const FoldTable& foldTable()
{
    static const FoldTable table = makeFoldTable();
    return table;
}

using FoldBuffer = QVarLengthArray<char16_t, 256>;

// Character by character, the table's folding where it has one: a
// surrogate pair folds as the pair, and a character that folds to several
// is written out as them.
void foldSlowly(QStringView text, const FoldTable& table, FoldBuffer& out)
{
    out.clear();
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = in[i];
        if (const char16_t folded = table[c]; folded != 0) {
            out.append(folded);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(in[i + 1])) {
            const char32_t pair = QChar::toCaseFolded(QChar::surrogateToUcs4(c, in[i + 1]));
            out.append(QChar::highSurrogate(pair));
            out.append(QChar::lowSurrogate(pair));
            ++i;
        } else if (c == 0 || QChar::isSurrogate(c)) {
            out.append(c);
        } else {
            const QString several = foldedInFull(c);
            out.append(reinterpret_cast<const char16_t*>(several.utf16()), several.size());
        }
    }
}

// The case-folded form of text: QString::toCaseFolded's, with the
// characters that fold to several written out.
void foldInto(QStringView text, const FoldTable& table, FoldBuffer& out)
{
    out.resize(text.size());
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t folded = table[in[i]];
        if (folded == 0) {
            foldSlowly(text, table, out);
            return;
        }
        out[i] = folded;
    }
}

// Qt's keyed string hash, with a key drawn once a run: a db.txt cannot be
// written to collide in a hash whose key it cannot know.
std::uint64_t hashFolded(const FoldBuffer& folded)
{
    static const std::size_t key = std::size_t(QRandomGenerator::system()->generate64());
    return qHash(QStringView(folded.data(), folded.size()), key);
}

bool sameUnits(const FoldBuffer& a, const FoldBuffer& b)
{
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), std::size_t(a.size()) * sizeof(char16_t)) == 0;
}

QStringView nameOf(QStringView text, const CatalogueLine& line)
{
    return text.sliced(line.start, line.equals);
}

} // namespace

void NameIndex::clear()
{
    m_slots.clear();
    m_mask = 0;
    m_buildProbes = 0;
}

std::uint64_t NameIndex::hashOf(QStringView name)
{
    FoldBuffer folded;
    foldInto(name, foldTable(), folded);
    return hashFolded(folded);
}

void NameIndex::build(QStringView text, const std::vector<CatalogueLine>& lines)
{
    clear();
    std::size_t named = 0;
    for (const CatalogueLine& line : lines)
        named += line.equals >= 0;
    if (named == 0)
        return;
    // At most half full, so that probe runs stay short.
    std::size_t capacity = 16;
    while (capacity < 2 * named)
        capacity *= 2;
    m_slots.assign(capacity, Slot{});
    m_mask = capacity - 1;

    const FoldTable& table = foldTable();
    FoldBuffer folded;
    FoldBuffer other;
    std::size_t probes = 0;
    const auto insert = [&](std::uint64_t hash, std::uint32_t entry) {
        const auto tag = std::uint32_t(hash >> 32);
        for (std::uint64_t pos = hash & m_mask;; pos = (pos + 1) & m_mask) {
            ++probes;
            Slot& slot = m_slots[pos];
            if (slot.entry == 0) {
                slot = Slot{tag, entry};
                return;
            }
            if (slot.tag == tag) {
                // An earlier line with the same name keeps its place.
                foldInto(nameOf(text, lines[entry - 1]), table, folded);
                foldInto(nameOf(text, lines[slot.entry - 1]), table, other);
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
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CatalogueLine& line = lines[i];
        if (line.equals < 0)
            continue;
        foldInto(nameOf(text, line), table, folded);
        const std::uint64_t hash = hashFolded(folded);
        __builtin_prefetch(&m_slots[hash & m_mask], 1);
        Pending& next = queue[queued % ahead];
        if (queued >= ahead)
            insert(next.hash, next.entry);
        next = Pending{hash, std::uint32_t(i + 1)};
        ++queued;
    }
    for (std::size_t k = queued > ahead ? queued - ahead : 0; k < queued; ++k)
        insert(queue[k % ahead].hash, queue[k % ahead].entry);
    m_buildProbes = probes;
}

qsizetype NameIndex::find(QStringView key, QStringView text, const std::vector<CatalogueLine>& lines) const
{
    if (m_slots.empty())
        return -1;
    const FoldTable& table = foldTable();
    FoldBuffer folded;
    FoldBuffer other;
    foldInto(key, table, folded);
    const std::uint64_t hash = hashFolded(folded);
    const auto tag = std::uint32_t(hash >> 32);
    for (std::uint64_t pos = hash & m_mask;; pos = (pos + 1) & m_mask) {
        const Slot& slot = m_slots[pos];
        if (slot.entry == 0)
            return -1;
        if (slot.tag != tag)
            continue;
        foldInto(nameOf(text, lines[slot.entry - 1]), table, other);
        if (sameUnits(folded, other))
            return qsizetype(slot.entry) - 1;
    }
}

} // namespace kadrix
