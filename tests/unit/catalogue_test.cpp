#include "catalogue/catalogue.h"
#include "kadrix/error.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using kadrix::Catalogue;

namespace {

// Writes bytes as db.txt in a directory of its own and loads it from there.
class CatalogueFile {
public:
    explicit CatalogueFile(const std::string& bytes)
    {
        EXPECT_TRUE(m_dir.isValid());
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
    }
    QString path() const { return m_dir.filePath(QStringLiteral("db.txt")); }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

Catalogue loaded(const std::string& bytes)
{
    CatalogueFile file(bytes);
    Catalogue catalogue;
    catalogue.LoadCatalogue(file.path());
    return catalogue;
}

// Each row as "name=id", or "#" for a line without "=" (whose text the
// catalogue does not keep apart from its place).
std::vector<QString> rows(const Catalogue& catalogue)
{
    std::vector<QString> out;
    for (int row = 1; row <= catalogue.CatalogueCount(); ++row) {
        if (catalogue.rowHasValue(row))
            out.push_back(catalogue.CatalogueName(row) + u'=' + catalogue.rowValue(row));
        else
            out.push_back(QStringLiteral("#"));
    }
    return out;
}

std::vector<QString> list(std::initializer_list<const char*> texts)
{
    std::vector<QString> out;
    for (const char* text : texts)
        out.push_back(QString::fromUtf8(text));
    return out;
}

struct SplitCase {
    const char* label;
    std::string bytes;
    std::vector<QString> expected;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.label;
}

std::string caseName(const testing::TestParamInfo<SplitCase>& param)
{
    std::string name;
    for (const char* c = param.param.label; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

class CatalogueSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(CatalogueSplitTest, GivesTheLinesInFileOrder)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(rows(loaded(c.bytes)), c.expected);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    LineEndings, CatalogueSplitTest,
    testing::Values(SplitCase{"empty file", "", {}}, SplitCase{"no terminator", "a=1", list({"a=1"})},
                    SplitCase{"LF", "a=1\nb=2\n", list({"a=1", "b=2"})},
                    SplitCase{"CR", "a=1\rb=2\r", list({"a=1", "b=2"})},
                    SplitCase{"CRLF", "a=1\r\nb=2\r\n", list({"a=1", "b=2"})},
                    SplitCase{"mixed", "a=1\rb=2\nc=3\r\nd=4", list({"a=1", "b=2", "c=3", "d=4"})},
                    SplitCase{"lone terminator", "\n", list({"#"})},
                    SplitCase{"LF LF", "a=1\n\nb=2", list({"a=1", "#", "b=2"})},
                    SplitCase{"CR CR", "a=1\r\rb=2", list({"a=1", "#", "b=2"})},
                    SplitCase{"LF CR", "a=1\n\rb=2", list({"a=1", "#", "b=2"})},
                    SplitCase{"CRLF CRLF", "a=1\r\n\r\nb=2\r\n", list({"a=1", "#", "b=2"})},
                    SplitCase{"NUL in the middle", "a=1\nb=2\0c=3\n"s, list({"a=1", "b=2"})},
                    SplitCase{"NUL after CR", "a=1\r\0\nb=2"s, list({"a=1"})},
                    SplitCase{"NUL at the start", "\0a=1\n"s, {}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(Equals, CatalogueSplitTest,
                         testing::Values(SplitCase{"two =", "a=b=c", list({"a=b=c"})},
                                         SplitCase{"leading =", "=x", list({"=x"})},
                                         SplitCase{"empty id", "a=", list({"a="})},
                                         SplitCase{"blanks kept", " a = b \t", list({" a = b \t"})},
                                         SplitCase{"no =", "plain\nx=1\n", list({"#", "x=1"})}),
                         caseName);

TEST(CatalogueTest, FindsEqualsAndLineEndsAtAnyOffset)
{
    // Names and ids of every length up to a few dozen characters, so that
    // each stop falls at each position within a block the scanner reads.
    const char* const ends[] = {"\n", "\r", "\r\n"};
    std::string bytes;
    std::vector<QString> expected;
    for (int k = 0; k < 40; ++k) {
        const std::string name(std::size_t(k), 'n');
        const std::string id(std::size_t(39 - k), 'v');
        bytes += name + "=" + id + "=" + ends[k % 3];
        expected.push_back(QString::fromStdString(name + "=" + id + "="));
        if (k % 5 == 0) {
            bytes += std::string(std::size_t(k), 'x') + ends[(k + 1) % 3];
            expected.push_back(QStringLiteral("#"));
        }
    }
    EXPECT_EQ(rows(loaded(bytes)), expected);
}

TEST(CatalogueTest, SplitsAtTheFirstEquals)
{
    const Catalogue catalogue = loaded("a=b=c\n=x\nplain\n");
    EXPECT_EQ(catalogue.CatalogueName(1), u"a");
    EXPECT_EQ(catalogue.rowValue(1), u"b=c");
    EXPECT_EQ(catalogue.CatalogueName(2), u"");
    EXPECT_TRUE(catalogue.rowHasValue(2));
    EXPECT_EQ(catalogue.rowValue(2), u"x");
    EXPECT_EQ(catalogue.CatalogueName(3), u"");
    EXPECT_FALSE(catalogue.rowHasValue(3));
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("a")), u"b=c");
}

TEST(CatalogueTest, OutOfRangeRowsAreEmpty)
{
    const Catalogue catalogue = loaded("a=1\n");
    for (int row : {-1, 0, 2}) {
        EXPECT_EQ(catalogue.CatalogueName(row), QString()) << row;
        EXPECT_EQ(catalogue.rowValue(row), QString()) << row;
        EXPECT_FALSE(catalogue.rowHasValue(row)) << row;
    }
}

TEST(CatalogueTest, FirstOfEqualNamesWinsWhateverTheCase)
{
    const Catalogue catalogue = loaded("Film=1\nFILM=2\nfilm=3\nFilm=4\n");
    ASSERT_EQ(catalogue.CatalogueCount(), 4);
    EXPECT_EQ(catalogue.CatalogueName(2), u"FILM");
    for (const char* key : {"film", "FILM", "Film", "fIlM"})
        EXPECT_EQ(catalogue.CatalogueValue(QString::fromUtf8(key)), u"1") << key;
}

TEST(CatalogueTest, LookupMatchesTheWholeNameExactly)
{
    const Catalogue catalogue = loaded("a =1\nKino\nb=2\n");
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("a")), QString());
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("A ")), u"1");
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("b ")), QString());
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("missing")), QString());
    // A line without "=" is listed but never found, not even by its text.
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("Kino")), QString());
    EXPECT_EQ(catalogue.CatalogueValue(QString()), QString());
}

TEST(CatalogueTest, EmptyKeyFindsTheFirstLineStartingWithEquals)
{
    const Catalogue catalogue = loaded("\nplain\nx=0\n=first\n=second\n");
    EXPECT_EQ(catalogue.CatalogueValue(QString()), u"first");
    EXPECT_EQ(Catalogue().CatalogueValue(QString()), QString());
}

TEST(CatalogueTest, LookupIgnoresTheCaseOfPolishAndOtherLetters)
{
    const Catalogue catalogue = loaded("żubr=1\nŁÓDŹ=2\nZażółć gęślą jaźń=3\nΣΟΦΟΣ=4\n\xF0\x90\x90\x80X=5\n");
    EXPECT_EQ(catalogue.CatalogueValue(QString::fromUtf8("ŻUBR")), u"1");
    EXPECT_EQ(catalogue.CatalogueValue(QString::fromUtf8("łódź")), u"2");
    EXPECT_EQ(catalogue.CatalogueValue(QString::fromUtf8("ZAŻÓŁĆ GĘŚLĄ JAŹŃ")), u"3");
    EXPECT_EQ(catalogue.CatalogueValue(QString::fromUtf8("σοφος")), u"4");
    EXPECT_EQ(catalogue.CatalogueValue(QString::fromUtf8("σοφοσ")), u"4");
    // A letter outside the BMP: the name folds as a surrogate pair.
    EXPECT_EQ(catalogue.CatalogueValue(QString::fromUtf8("\xF0\x90\x90\xA8x")), u"5");
    // Diacritics are part of the letter, not of its case.
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("ZUBR")), QString());
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("LODZ")), QString());
}

TEST(CatalogueTest, IndexHoldsManyNames)
{
    // Enough names for the index to grow and for probe runs to collide.
    std::string bytes;
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        bytes += "Film " + std::to_string(i) + "=id" + std::to_string(i) + "\n";
    for (int i = 0; i < count; i += 7)
        bytes += "FILM " + std::to_string(i) + "=later\n";
    const Catalogue catalogue = loaded(bytes);
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("film %1").arg(i);
        ASSERT_EQ(catalogue.CatalogueValue(key), QStringLiteral("id%1").arg(i)) << i;
    }
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("film %1").arg(count)), QString());
}

TEST(CatalogueEncodingTest, ReadsUtf8WithAndWithoutByteOrderMark)
{
    const std::string body = "zażółć gęślą jaźń=1\nZAŻÓŁĆ GĘŚLĄ JAŹŃ=2\n";
    for (const std::string& bytes : {body, "\xEF\xBB\xBF" + body}) {
        const Catalogue catalogue = loaded(bytes);
        ASSERT_EQ(catalogue.CatalogueCount(), 2);
        EXPECT_EQ(catalogue.CatalogueName(1), QString::fromUtf8("zażółć gęślą jaźń"));
        EXPECT_EQ(catalogue.CatalogueName(2), QString::fromUtf8("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"));
        EXPECT_EQ(catalogue.CatalogueValue(QString::fromUtf8("ZAŻÓŁĆ GĘŚLĄ JAŹŃ")), u"1");
    }
}

TEST(CatalogueEncodingTest, SkipsOnlyOneByteOrderMark)
{
    const Catalogue catalogue = loaded("\xEF\xBB\xBF\xEF\xBB\xBF"
                                       "a=1\n");
    EXPECT_EQ(catalogue.CatalogueName(1), QStringLiteral("\uFEFFa"));
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("a")), QString());
}

TEST(CatalogueEncodingTest, ReadsWindows1250)
{
    const Catalogue catalogue = loaded("\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF=1\n"
                                       "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF=2\n"
                                       "\x80\x81 \x84z\x94 \x96=3\n");
    ASSERT_EQ(catalogue.CatalogueCount(), 3);
    EXPECT_EQ(catalogue.CatalogueName(1), QString::fromUtf8("ąćęłńóśźż"));
    EXPECT_EQ(catalogue.CatalogueName(2), QString::fromUtf8("ĄĆĘŁŃÓŚŹŻ"));
    // Typography, and a byte the code page leaves unassigned kept as itself.
    EXPECT_EQ(catalogue.CatalogueName(3), QString::fromUtf8("€\xC2\x81 „z” –"));
    EXPECT_EQ(catalogue.CatalogueValue(QString::fromUtf8("ĄĆĘŁŃÓŚŹŻ")), u"1");
}

TEST(CatalogueEncodingTest, OneInvalidSequenceMakesTheWholeFileWindows1250)
{
    // "ż" in UTF-8 on the first line, a Windows-1250 "ą" on the second.
    const Catalogue catalogue = loaded("\xC5\xBC=1\n\xB9=2\n");
    EXPECT_EQ(catalogue.CatalogueName(1), QString::fromUtf8("ĹĽ"));
    EXPECT_EQ(catalogue.CatalogueName(2), QString::fromUtf8("ą"));
}

TEST(CatalogueEncodingTest, BytesAfterNulDoNotDecideTheEncoding)
{
    const Catalogue catalogue = loaded("\xC5\xBC=1\n\0\xB9=2\n"s);
    ASSERT_EQ(catalogue.CatalogueCount(), 1);
    EXPECT_EQ(catalogue.CatalogueName(1), QString::fromUtf8("ż"));
}

TEST(CatalogueEncodingTest, LoadFromBytesFollowsTheSameRules)
{
    static const char bytes[] = "\xEF\xBB\xBF\xC5\xBC=1\r\n\r\nb=2\0c=3";
    Catalogue catalogue;
    catalogue.loadFromBytes(QByteArray(bytes, sizeof bytes - 1));
    EXPECT_EQ(rows(catalogue), list({"ż=1", "#", "b=2"}));
}

TEST(CatalogueLoadTest, RelativeNameResolvesAgainstTheWorkingDirectoryAtLoad)
{
    const CatalogueFile first("a=first\n");
    const CatalogueFile second("a=second\n");
    const QString before = QDir::currentPath();
    Catalogue catalogue;
    ASSERT_TRUE(QDir::setCurrent(first.dir()));
    catalogue.LoadCatalogue();
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("a")), u"first");
    ASSERT_TRUE(QDir::setCurrent(second.dir()));
    catalogue.LoadCatalogue(QStringLiteral("db.txt"));
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("a")), u"second");
    QDir::setCurrent(before);
}

TEST(CatalogueLoadTest, ReloadReplacesEverything)
{
    const CatalogueFile first("old=1\nshared=1\nx\n");
    const CatalogueFile second("shared=2\n");
    Catalogue catalogue;
    catalogue.LoadCatalogue(first.path());
    catalogue.LoadCatalogue(second.path());
    EXPECT_EQ(rows(catalogue), list({"shared=2"}));
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("old")), QString());
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("shared")), u"2");
}

QString loadError(Catalogue& catalogue, const QString& path)
{
    try {
        catalogue.LoadCatalogue(path);
    } catch (const kadrix::Error& error) {
        return error.message();
    }
    ADD_FAILURE() << "no error for " << path.toStdString();
    return QString();
}

TEST(CatalogueLoadTest, MissingFileNamesItsAbsolutePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString expected =
        QStringLiteral("Cannot open file \"%1/db.txt\". No such file or directory").arg(QDir::currentPath());
    Catalogue catalogue;
    const QString message = loadError(catalogue, QStringLiteral("db.txt"));
    QDir::setCurrent(before);
    EXPECT_EQ(message, expected);
}

TEST(CatalogueLoadTest, UnreadablePathReportsTheSystemReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Catalogue catalogue;
    EXPECT_EQ(loadError(catalogue, dir.path()),
              QStringLiteral("Cannot open file \"%1\". Is a directory").arg(dir.path()));
}

TEST(CatalogueLoadTest, FailedLoadLeavesTheCatalogueEmpty)
{
    const CatalogueFile good("a=1\nb=2\n");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Catalogue catalogue;
    catalogue.LoadCatalogue(good.path());
    ASSERT_EQ(catalogue.CatalogueCount(), 2);
    for (const QString& bad : {dir.filePath(QStringLiteral("none.txt")), dir.path()}) {
        EXPECT_FALSE(loadError(catalogue, bad).isEmpty());
        EXPECT_EQ(catalogue.CatalogueCount(), 0);
        EXPECT_EQ(catalogue.CatalogueName(1), QString());
        EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("a")), QString());
        catalogue.LoadCatalogue(good.path());
    }
}

} // namespace
