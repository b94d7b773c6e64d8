// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/cuelist.h"

#include <algorithm>
#include <limits>

namespace kadrix {

namespace {

// Builds, orders and searches the compact cue list. A cue's text goes onto the end of the shared
// buffer first, then add() records its stretch or cuts it off again. Times and order may still
// change until finish() trims the buffers and indexes the ends; changing the cues clears that
// index, and searches then scan from the first cue.
constexpr qsizetype kMaxTextAt = std::numeric_limits<quint32>::max();
constexpr qsizetype kMaxTextSize = (qsizetype(1) << 21) - 1;

qint32 clampedMs(qint64 ms)
{
    return qint32(std::clamp(ms, -kLatestCueMs, kLatestCueMs));
}

} // namespace

std::vector<Cue> CueList::toVector() const
{
    return {begin(), end()};
}

std::size_t CueList::firstEndingAtOrAfter(qint64 ms) const
{
    // The blocks' latest ends only grow: the first block to reach ms holds
    // the first cue that does.
    const std::vector<qint32>& blocks = d->latestEnds;
    std::size_t i = 0;
    if (!blocks.empty()) {
        const auto block = std::lower_bound(blocks.begin(), blocks.end(), ms);
        if (block == blocks.end())
            return size();
        // Block 2 begins at cue 128. The blocks before it all end too early, so the scan below
        // passes at most 63 cues.
        i = std::size_t(block - blocks.begin()) * kEndsBlock;
    }
    while (i < size() && endMs(i) < ms)
        ++i;
    return i;
}

void CueList::add(qint64 startMs, qint64 endMs, CuePlace place)
{
    // Dereferencing the non-const pointer detaches from copies that share the data, so they keep
    // their cues.
    Data& data = *d;
    data.latestEnds.clear();
    const qsizetype at = data.nextText;
    const qsizetype size = data.text.size() - at;
    if (at > kMaxTextAt || size > kMaxTextSize || startMs >= kLatestCueMs) {
        // Without this cut, the next cue would take the dropped one's text as part of its own.
        data.text.truncate(at);
        return;
    }
    // Positions outside the picture are none: 0-100 fit 7 bits.
    const int position = place.position >= 0 && place.position <= 100 ? place.position + 1 : 0;
    data.entries.push_back(Entry{clampedMs(startMs), clampedMs(endMs), quint32(at), quint32(size) & 0x1FFFFFu,
                                 place.top ? 1u : 0u, quint32(position) & 0x7Fu,
                                 quint32(place.align) & 0x7u});
    data.nextText = data.text.size();
}

void CueList::add(qint64 startMs, qint64 endMs, QStringView text, CuePlace place)
{
    // Text written but not yet added would otherwise end up in front of this one.
    d->text.truncate(d->nextText);
    d->text.append(text);
    add(startMs, endMs, place);
}

void CueList::setTimes(std::size_t i, qint64 startMs, qint64 endMs)
{
    d->latestEnds.clear();
    Entry& e = d->entries[i];
    e.startMs = clampedMs(startMs);
    e.endMs = clampedMs(endMs);
}

bool CueList::isSortedByStart() const
{
    return std::is_sorted(d->entries.begin(), d->entries.end(),
                          [](const Entry& a, const Entry& b) { return a.startMs < b.startMs; });
}

void CueList::sortByStart()
{
    d->latestEnds.clear();
    std::stable_sort(d->entries.begin(), d->entries.end(),
                     [](const Entry& a, const Entry& b) { return a.startMs < b.startMs; });
}

void CueList::finish()
{
    Data& data = *d;
    data.entries.shrink_to_fit();
    data.text.squeeze();
    data.latestEnds.clear();
    data.latestEnds.reserve(data.entries.size() / kEndsBlock + 1);
    qint32 latest = std::numeric_limits<qint32>::min();
    for (std::size_t i = 0; i < data.entries.size(); ++i) {
        // The maximum runs on across blocks: ends of 5000 in one and 3000 in the next give 5000
        // twice, which keeps the index sorted for the binary search.
        latest = std::max(latest, data.entries[i].endMs);
        // A last, partly filled block gets an entry too: 130 cues give three.
        if ((i + 1) % kEndsBlock == 0 || i + 1 == data.entries.size())
            data.latestEnds.push_back(latest);
    }
}

bool operator==(const CueList& a, const CueList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Texts are compared by content, as equal ones may lie at different offsets in the two
        // buffers.
        if (a.startMs(i) != b.startMs(i) || a.endMs(i) != b.endMs(i) || a.top(i) != b.top(i) ||
            a.position(i) != b.position(i) || a.align(i) != b.align(i) || a.text(i) != b.text(i))
            return false;
    }
    return true;
}

bool operator==(const CueList& a, const std::vector<Cue>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.startMs(i) != b[i].startMs || a.endMs(i) != b[i].endMs || a.top(i) != b[i].top ||
            a.position(i) != b[i].position || a.align(i) != b[i].align || a.text(i) != b[i].text)
            return false;
    }
    return true;
}

} // namespace kadrix
