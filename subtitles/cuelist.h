// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file's cues, kept compact. A film has a few thousand, but a broken or
// hostile file holds half a million in its 10 MiB, and a QString of its own
// for each would take several times the file. So every text is a stretch of
// one shared buffer, each cue is 16 bytes (its times, its stretch, its
// place), and copies share it all until one of them changes.

#include "subtitles/cue.h"

#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <iterator>
#include <limits>
#include <vector>

namespace kadrix {

// Times are kept to the millisecond in 32 bits, some 596 hours either way:
// no film runs that long. A cue that starts later is dropped, one that
// ends later ends there.
inline constexpr qint64 kLatestCueMs = std::numeric_limits<qint32>::max();

// Where a cue shows, as Cue has it.
struct CuePlace {
    bool top = false;
    qint8 position = -1;
    CueAlign align = CueAlign::Usual;
};

class CueList {
public:
    std::size_t size() const { return d->entries.size(); }
    bool empty() const { return d->entries.empty(); }

    qint64 startMs(std::size_t i) const { return d->entries[i].startMs; }
    qint64 endMs(std::size_t i) const { return d->entries[i].endMs; }
    QStringView text(std::size_t i) const
    {
        const Entry& e = d->entries[i];
        return QStringView(d->text).sliced(e.textAt, e.textSize);
    }
    bool top(std::size_t i) const { return d->entries[i].top; }
    qint8 position(std::size_t i) const { return qint8(d->entries[i].position - 1); }
    CueAlign align(std::size_t i) const { return CueAlign(d->entries[i].align); }

    // The first cue that ends at ms or later, else size(): the cues that
    // show from ms on are there and after it, in order of start. Found by
    // halving once the list is finished.
    std::size_t firstEndingAtOrAfter(qint64 ms) const;

    // The cue whole, its text copied: for the few shown at a time.
    Cue operator[](std::size_t i) const
    {
        return Cue{startMs(i), endMs(i), text(i).toString(), top(i), position(i), align(i)};
    }
    Cue front() const { return (*this)[0]; }
    Cue back() const { return (*this)[size() - 1]; }
    std::vector<Cue> toVector() const;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Cue;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Cue;

        const_iterator() = default;
        const_iterator(const CueList* list, std::size_t at) : m_list(list), m_at(at) {}
        Cue operator*() const { return (*m_list)[m_at]; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) { return {m_list, m_at++}; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        const CueList* m_list = nullptr;
        std::size_t m_at = 0;
    };
    using iterator = const_iterator;
    using value_type = Cue;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // A parser writes each cue's text straight onto the end of the shared
    // buffer (see CueWriter), then adds the cue, which takes all that was
    // written since the cue added before it.
    QString& textToWrite() { return d->text; }
    void add(qint64 startMs, qint64 endMs, CuePlace place = {});
    // The same for a text written elsewhere.
    void add(qint64 startMs, qint64 endMs, QStringView text, CuePlace place = {});

    // For the parsers' last pass (finishCues): the cues' times changed in
    // place, put in order of start (equal starts kept in the order added),
    // some dropped.
    void setTimes(std::size_t i, qint64 startMs, qint64 endMs);
    bool isSortedByStart() const;
    void sortByStart();
    template <typename Drop> void removeIf(Drop drop)
    {
        d->latestEnds.clear();
        std::vector<Entry>& entries = d->entries;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!drop(i))
                entries[kept++] = entries[i];
        }
        entries.resize(kept);
    }
    // The list is complete: gives back what its buffers hold beyond the
    // cues, and indexes their ends for firstEndingAtOrAfter. Any change
    // after drops the index.
    void finish();

    friend bool operator==(const CueList& a, const CueList& b);
    friend bool operator==(const CueList& a, const std::vector<Cue>& b);

private:
    // The buffer's offsets fit 32 bits too, and a text's size 21, for the
    // parsers cut a cue's text at 4096 characters: add() drops what would
    // reach past them. The position is kept one up, 0 for none.
    struct Entry {
        qint32 startMs;
        qint32 endMs;
        quint32 textAt;
        quint32 textSize : 21;
        quint32 top : 1;
        quint32 position : 7;
        quint32 align : 3;
    };
    struct Data : QSharedData {
        std::vector<Entry> entries;
        QString text;
        // Where the text of the cue to be added next begins.
        qsizetype nextText = 0;
        // The latest end of each kEndsBlock cues and all before them.
        std::vector<qint32> latestEnds;
    };
    static constexpr std::size_t kEndsBlock = 64;
    QSharedDataPointer<Data> d{new Data};
};

} // namespace kadrix
