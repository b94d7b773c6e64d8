// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/nameindex.h"
#include "catalogue/textfile.h"
#include "kadrix/result.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kadrix {

// The film catalogue: the lines of db.txt, in file order, every line kept.
// A line is "name=video id"; a line without "=" has an empty name and no id.
class Catalogue {
public:
    // Reads the file whole, replacing what the catalogue held. A file that
    // cannot be opened gives the "Cannot open file" text and leaves the
    // catalogue empty.
    [[nodiscard]] Result<void> LoadCatalogue(const QString& path = QStringLiteral("db.txt"));
    // Same splitting and decoding rules, from bytes already in memory.
    [[nodiscard]] Result<void> loadFromBytes(const QByteArray& bytes);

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
    void clear();
    const CatalogueLine* lineAt(int row) const;
    QStringView nameOf(const CatalogueLine& line) const;

    // The whole decoded file; lines are ranges of it, so a million-line
    // catalogue costs one allocation for its text instead of one per line.
    QString m_text;
    std::vector<CatalogueLine> m_lines;
    NameIndex m_names;
};

} // namespace kadrix
