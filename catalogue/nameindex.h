// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finds a catalogue line by its name, ignoring letter case, without reading
// the lines before it: a lookup costs the same in ten lines as in a million.
// It is written by hand because it keeps no copy of the names: a QHash or a
// std::unordered_map of folded names takes over ten times as long to fill
// and eight to eleven times the memory, tens of milliseconds more at start-up
// for 100,000 lines and a second for a million (bench/catalogue_bench.cpp).

#include "catalogue/textfile.h"

#include <QStringView>

#include <cstdint>
#include <vector>

namespace kadrix {

class NameIndex {
public:
    // Indexes the name of every line that holds "=". Of names that are equal
    // ignoring case, the earliest line is kept.
    void build(QStringView text, const std::vector<CatalogueLine>& lines);
    void clear();

    // The position in lines of the indexed line whose name equals key
    // ignoring case, or -1. text and lines are the ones it was built from.
    qsizetype find(QStringView key, QStringView text, const std::vector<CatalogueLine>& lines) const;

    // Slots looked at by the last build: a little more than one a name,
    // unless the names collide.
    std::size_t buildProbes() const { return m_buildProbes; }

    // The hash a name is filed under in this run.
    static std::uint64_t hashOf(QStringView name);

private:
    // One slot: the high half of the folded name's hash, so that most probes
    // settle without folding a stored name again, and the line's position
    // plus one (0 marks a free slot).
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0;
    };

    std::vector<Slot> m_slots;
    std::uint64_t m_mask = 0;
    std::size_t m_buildProbes = 0;
};

} // namespace kadrix
