// SPDX-License-Identifier: GPL-3.0-or-later
// db.txt is whatever the user put in the working directory: any bytes must
// load, and the fast loader (SIMD line splitting, a folded-name hash index)
// must give exactly what a plain reading of the same bytes gives.
#include "catalogue/catalogue.h"

#include <QByteArray>
#include <QHash>
#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, int row)
{
    std::fprintf(stderr, "catalogue_fuzz: %s (row %d)\n", what, row);
    std::abort();
}

// Full case folding, one code point at a time (a lone surrogate stays as
// it is): Qt's one-to-one folding, and a letter whose uppercase is several
// characters ("ß", "SS") folded as that uppercase.
QString fullyFolded(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QString simple = text.mid(i, pair ? 2 : 1).toCaseFolded();
        i += pair ? 1 : 0;
        const QString upper = simple.toUpper();
        out += upper.size() > simple.size() ? upper.toCaseFolded() : simple;
    }
    return out;
}

struct RefLine {
    bool hasEquals = false;
    QByteArray name;
    QByteArray value;
};

// The lines as the byte rules give them: a NUL ends the text; CR, LF and
// CR LF end a line; a terminator at the very end adds no empty line.
std::vector<RefLine> splitBytes(QByteArray content)
{
    const qsizetype nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    const bool utf8 = QByteArrayView(content).isValidUtf8();
    if (utf8 && content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);

    std::vector<RefLine> lines;
    qsizetype i = 0;
    while (i < content.size()) {
        QByteArray line;
        while (i < content.size() && content[i] != '\r' && content[i] != '\n')
            line.append(content[i++]);
        if (i < content.size() && content[i] == '\r')
            ++i;
        if (i < content.size() && content[i] == '\n')
            ++i;
        RefLine ref;
        const qsizetype eq = line.indexOf('=');
        if (eq >= 0) {
            ref.hasEquals = true;
            ref.name = line.left(eq);
            ref.value = line.mid(eq + 1);
        }
        lines.push_back(ref);
    }
    return lines;
}

QString decodeUtf8(const QByteArray& bytes)
{
    // A mark inside the text is a character like any other.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}

// Windows-1250 keeps one character per byte and ASCII as it is; which
// letter a high byte becomes is the catalogue unit test's business.
bool sameAsSingleByte(const QString& text, const QByteArray& bytes)
{
    if (text.size() != bytes.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const char16_t c = text.at(i).unicode();
        if (b < 0x80 ? c != b : c < 0x80)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kadrix::Catalogue catalogue;
    if (!catalogue.loadFromBytes(bytes))
        fail("bytes in memory did not load", 0);

    QByteArray content = bytes;
    if (const qsizetype nul = content.indexOf('\0'); nul >= 0)
        content.truncate(nul);
    const bool utf8 = QByteArrayView(content).isValidUtf8();
    const std::vector<RefLine> ref = splitBytes(bytes);
    if (catalogue.CatalogueCount() != int(ref.size()))
        fail("line count differs from the byte rules", catalogue.CatalogueCount());

    const int count = catalogue.CatalogueCount();
    std::vector<QString> names(std::size_t(count) + 1);
    std::vector<QString> folded(std::size_t(count) + 1);
    for (int row = 1; row <= count; ++row) {
        const RefLine& line = ref[std::size_t(row - 1)];
        const QString name = catalogue.CatalogueName(row);
        const QString value = catalogue.rowValue(row);
        if (catalogue.rowHasValue(row) != line.hasEquals)
            fail("rowHasValue differs", row);
        for (const QString* part : {&name, &value})
            if (part->contains(u'\r') || part->contains(u'\n') || part->contains(QChar(0)))
                fail("a line end or NUL inside a line", row);
        if (!line.hasEquals) {
            if (!name.isEmpty() || !value.isEmpty())
                fail("a line without = has a name or value", row);
        } else if (utf8) {
            if (name != decodeUtf8(line.name) || value != decodeUtf8(line.value))
                fail("UTF-8 name or value differs", row);
        } else if (!sameAsSingleByte(name, line.name) || !sameAsSingleByte(value, line.value)) {
            fail("single-byte name or value differs", row);
        }
        names[std::size_t(row)] = name;
        folded[std::size_t(row)] = fullyFolded(name);
    }
    if (!catalogue.CatalogueName(0).isEmpty() || !catalogue.CatalogueName(count + 1).isEmpty())
        fail("a row outside the catalogue has a name", count + 1);

    // The first line, in file order, whose name folds to the key's folding.
    // Keys that fold alike share one scan: most variants of a name do.
    QHash<QString, QString> scanned;
    const auto reference = [&](const QString& key) {
        const QString k = fullyFolded(key);
        if (const auto it = scanned.constFind(k); it != scanned.constEnd())
            return *it;
        QString value;
        for (int row = 1; row <= count; ++row) {
            if (ref[std::size_t(row - 1)].hasEquals && folded[std::size_t(row)] == k) {
                value = catalogue.rowValue(row);
                break;
            }
        }
        scanned.insert(k, value);
        return value;
    };
    // The reference is quadratic: on long inputs a spread of rows is checked,
    // so that the fuzzer keeps its pace.
    constexpr int checkedRows = 256;
    constexpr int variantRows = 64;
    const int stride = count > checkedRows ? count / checkedRows : 1;
    int checked = 0;
    for (int row = 1; row <= count; row += stride) {
        if (!ref[std::size_t(row - 1)].hasEquals)
            continue;
        const QString& name = names[std::size_t(row)];
        if (catalogue.CatalogueValue(name) != reference(name))
            fail("CatalogueValue differs from the first matching line", row);
        if (++checked > variantRows)
            continue;
        // The user's list shows names as written; other letter cases of
        // them, and near misses, must find the same line or none.
        for (const QString& key : {name.toUpper(), name.toLower(), name + u' ', name.left(name.size() - 1)})
            if (catalogue.CatalogueValue(key) != reference(key))
                fail("CatalogueValue of a variant key differs", row);
    }
    if (catalogue.CatalogueValue(QString()) != reference(QString()))
        fail("CatalogueValue of the empty name differs", 0);
    return 0;
}
