#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kadrix {

// The film catalogue: the lines of db.txt, in file order, every line kept.
// A line is "name=video id"; a line without "=" has an empty name and no id.
class Catalogue {
public:
    // Reads the file whole, replacing what the catalogue held. A file that
    // cannot be opened throws kadrix::Error and leaves the catalogue empty.
    void LoadCatalogue(const QString& path = QStringLiteral("db.txt"));
    // Same splitting and decoding rules, from bytes already in memory.
    void loadFromBytes(const QByteArray& bytes);

    int CatalogueCount() const;
    // Rows count from 1. Out-of-range rows give empty text.
    QString CatalogueName(int row) const;
    // The id of the first line holding "=" whose name equals key, ignoring
    // letter case; empty when none matches.
    QString CatalogueValue(const QString& key) const;

    // For the grid that shows the catalogue: the id of a row, and whether the
    // row holds "=" at all.
    QString rowValue(int row) const;
    bool rowHasValue(int row) const;

private:
    // A line is a range of m_text. Offsets fit in 32 bits because files past
    // 2 GiB are refused before decoding, and a decoded text never has more
    // UTF-16 units than the file has bytes.
    struct Line {
        std::int32_t start = 0;
        std::int32_t length = 0;
        // Position of the first "=" within the line, -1 when there is none.
        std::int32_t equals = -1;
    };

    // One slot of the name index: the high half of the folded name's hash,
    // so that most probes settle without folding a stored name again, and
    // the line's index plus one (0 marks a free slot).
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0;
    };

    void clear();
    void splitLines();
    void buildIndex();
    QStringView nameView(const Line& line) const;
    const Line* lineAt(int row) const;

    // The whole decoded file; lines point into it, so a million-line
    // catalogue costs one allocation for its text instead of one per line.
    QString m_text;
    std::vector<Line> m_lines;
    std::vector<Slot> m_index;
    std::uint64_t m_indexMask = 0;
};

} // namespace kadrix
