// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

namespace kadrix {

// The three go together: lines are ranges of the text, and the index holds positions in the lines.
void Catalogue::clear()
{
    m_text.clear();
    m_lines.clear();
    m_names.clear();
}

Result<void> Catalogue::LoadCatalogue(const QString& path)
{
    // Emptied before reading, since loadFromBytes is not reached when the read fails.
    clear();
    return readCatalogueFile(path).and_then([this](const QByteArray& bytes) { return loadFromBytes(bytes); });
}

Result<void> Catalogue::loadFromBytes(const QByteArray& bytes)
{
    clear();
    Result<QString> text = decodeCatalogue(bytes);
    if (!text)
        return failure(std::move(text.error()));
    // Whatever throws past here (running out of memory) leaves no half-built
    // catalogue behind.
    try {
        m_text = std::move(*text);
        // The order matters: lines are split from the text in its final place, and the index is
        // built from both.
        m_lines = splitCatalogueLines(m_text);
        m_names.build(m_text, m_lines);
    } catch (...) {
        clear();
        throw;
    }
    return {};
}

int Catalogue::CatalogueCount() const
{
    return int(m_lines.size());
}

QString Catalogue::CatalogueName(int row) const
{
    const CatalogueLine* line = lineAt(row);
    if (!line || line->equals < 0)
        return QString();
    return nameOf(*line).toString();
}

QString Catalogue::CatalogueValue(const QString& key) const
{
    const qsizetype found = m_names.find(key, m_text, m_lines);
    // find counts from 0 and rows from 1.
    return found < 0 ? QString() : rowValue(int(found) + 1);
}

QString Catalogue::rowValue(int row) const
{
    const CatalogueLine* line = lineAt(row);
    if (!line || line->equals < 0)
        return QString();
    // equals is an offset from start: "Film=abc" has equals 4 and length 8, so 3 characters are
    // taken from start + 5.
    return QStringView(m_text)
        .sliced(line->start + line->equals + 1, line->length - line->equals - 1)
        .toString();
}

// Tells "name=" from a line without "=", as rowValue gives empty text for both.
bool Catalogue::rowHasValue(int row) const
{
    const CatalogueLine* line = lineAt(row);
    return line && line->equals >= 0;
}

// The pointer holds only until the next load or clear.
const CatalogueLine* Catalogue::lineAt(int row) const
{
    if (row < 1 || std::size_t(row) > m_lines.size())
        return nullptr;
    return &m_lines[std::size_t(row - 1)];
}

// Needs equals to be 0 or more, which CatalogueName checks first.
QStringView Catalogue::nameOf(const CatalogueLine& line) const
{
    return QStringView(m_text).sliced(line.start, line.equals);
}

} // namespace kadrix
