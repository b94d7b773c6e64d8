// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "catalogue/nameindex.h"
#include "kadrix/result.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A load that is meant to succeed; a failure fails the test with its text.
void expectLoaded(const kadrix::Result<void>& result)
{
    if (!result)
        ADD_FAILURE() << "not loaded: " << result.error().toStdString();
}

Catalogue loaded(const std::string& bytes)
{
    CatalogueFile file(bytes);
    Catalogue catalogue;
    expectLoaded(catalogue.LoadCatalogue(file.path()));
    return catalogue;
}

// Each row as "name|id", so that where a line was split shows, or "#" for a
// line without "=" (whose text the catalogue does not keep apart from its
// place). No test line holds a "|".
std::vector<QString> rows(const Catalogue& catalogue)
{
    std::vector<QString> out;
    for (int row = 1; row <= catalogue.CatalogueCount(); ++row) {
        if (catalogue.rowHasValue(row))
            out.push_back(catalogue.CatalogueName(row) + u'|' + catalogue.rowValue(row));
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
    testing::Values(SplitCase{"empty file", "", {}}, SplitCase{"no terminator", "a=1", list({"a|1"})},
                    SplitCase{"LF", "a=1\nb=2\n", list({"a|1", "b|2"})},
                    SplitCase{"CR", "a=1\rb=2\r", list({"a|1", "b|2"})},
                    SplitCase{"CRLF", "a=1\r\nb=2\r\n", list({"a|1", "b|2"})},
                    SplitCase{"mixed", "a=1\rb=2\nc=3\r\nd=4", list({"a|1", "b|2", "c|3", "d|4"})},
                    SplitCase{"lone terminator", "\n", list({"#"})},
                    SplitCase{"LF LF", "a=1\n\nb=2", list({"a|1", "#", "b|2"})},
                    SplitCase{"CR CR", "a=1\r\rb=2", list({"a|1", "#", "b|2"})},
                    SplitCase{"LF CR", "a=1\n\rb=2", list({"a|1", "#", "b|2"})},
                    SplitCase{"CRLF CRLF", "a=1\r\n\r\nb=2\r\n", list({"a|1", "#", "b|2"})},
                    SplitCase{"NUL in the middle", "a=1\nb=2\0c=3\n"s, list({"a|1", "b|2"})},
                    SplitCase{"NUL after CR", "a=1\r\0\nb=2"s, list({"a|1"})},
                    SplitCase{"NUL at the start", "\0a=1\n"s, {}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(Equals, CatalogueSplitTest,
                         testing::Values(SplitCase{"two =", "a=b=c", list({"a|b=c"})},
                                         SplitCase{"leading =", "=x", list({"|x"})},
                                         SplitCase{"empty id", "a=", list({"a|"})},
                                         SplitCase{"blanks kept", " a = b \t", list({" a | b \t"})},
                                         SplitCase{"no =", "plain\nx=1\n", list({"#", "x|1"})}),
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
        expected.push_back(QString::fromStdString(name + "|" + id + "="));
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
    // Folded, ß is "ss": a name with it is equal to one that spells it out.
    const Catalogue strasse = loaded("Straße=6\n");
    EXPECT_EQ(strasse.CatalogueValue(QStringLiteral("STRASSE")), u"6");
    EXPECT_EQ(strasse.CatalogueValue(QString::fromUtf8("strasse")), u"6");
    EXPECT_EQ(loaded("STRASSE=7\n").CatalogueValue(QString::fromUtf8("Straße")), u"7");
    EXPECT_EQ(strasse.CatalogueValue(QString::fromUtf8("STRAẞE")), u"6");
    EXPECT_EQ(strasse.CatalogueValue(QString::fromUtf8("Strase")), QString());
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

// Every byte of the upper half, pinned to the code point Windows gives it;
// the five bytes the code page leaves unassigned (81 83 88 90 98) come out
// as the C1 control of the same value.
TEST(CatalogueEncodingTest, EveryHighByteOfWindows1250KeepsItsCodePoint)
{
    // The upper half of the code page in order; the unassigned bytes, the
    // no-break space and the soft hyphen are written as escapes.
    const std::u16string_view windows1250 =
        u"€\u0081‚\u0083„…†‡\u0088‰Š‹ŚŤŽŹ\u0090‘’“”•–—\u0098™š›śťžź" // 80-9F
        u"\u00A0ˇ˘Ł¤Ą¦§¨©Ş«¬\u00AD®Ż°±˛ł´µ¶·¸ąş»Ľ˝ľż"                // A0-BF
        u"ŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎĐŃŇÓÔŐÖ×ŘŮÚŰÜÝŢß"                          // C0-DF
        u"ŕáâăäĺćçčéęëěíîďđńňóôőö÷řůúűüýţ˙";                         // E0-FF
    std::string line;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        line += char(byte);
    const Catalogue catalogue = loaded(line + "=1");
    ASSERT_EQ(catalogue.CatalogueCount(), 1);
    const QString name = catalogue.CatalogueName(1);
    ASSERT_EQ(windows1250.size(), 128u);
    ASSERT_EQ(name.size(), 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(name.at(i).unicode(), windows1250[std::size_t(i)]) << "byte " << std::hex << 0x80 + i;
    EXPECT_EQ(catalogue.CatalogueValue(name), u"1");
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
    expectLoaded(catalogue.loadFromBytes(QByteArray(bytes, sizeof bytes - 1)));
    EXPECT_EQ(rows(catalogue), list({"ż|1", "#", "b|2"}));
}

TEST(CatalogueLoadTest, RelativeNameResolvesAgainstTheWorkingDirectoryAtLoad)
{
    const CatalogueFile first("a=first\n");
    const CatalogueFile second("a=second\n");
    const QString before = QDir::currentPath();
    Catalogue catalogue;
    ASSERT_TRUE(QDir::setCurrent(first.dir()));
    expectLoaded(catalogue.LoadCatalogue());
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("a")), u"first");
    ASSERT_TRUE(QDir::setCurrent(second.dir()));
    expectLoaded(catalogue.LoadCatalogue(QStringLiteral("db.txt")));
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("a")), u"second");
    QDir::setCurrent(before);
}

TEST(CatalogueLoadTest, ReloadReplacesEverything)
{
    const CatalogueFile first("old=1\nshared=1\nx\n");
    const CatalogueFile second("shared=2\n");
    Catalogue catalogue;
    expectLoaded(catalogue.LoadCatalogue(first.path()));
    expectLoaded(catalogue.LoadCatalogue(second.path()));
    EXPECT_EQ(rows(catalogue), list({"shared|2"}));
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("old")), QString());
    EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("shared")), u"2");
}

QString loadError(Catalogue& catalogue, const QString& path)
{
    const kadrix::Result<void> result = catalogue.LoadCatalogue(path);
    if (!result)
        return result.error();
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
    expectLoaded(catalogue.LoadCatalogue(good.path()));
    ASSERT_EQ(catalogue.CatalogueCount(), 2);
    for (const QString& bad : {dir.filePath(QStringLiteral("none.txt")), dir.path()}) {
        EXPECT_FALSE(loadError(catalogue, bad).isEmpty());
        EXPECT_EQ(catalogue.CatalogueCount(), 0);
        EXPECT_EQ(catalogue.CatalogueName(1), QString());
        EXPECT_EQ(catalogue.CatalogueValue(QStringLiteral("a")), QString());
        expectLoaded(catalogue.LoadCatalogue(good.path()));
    }
}

// Resident memory of this process, from /proc.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// What loading path gives: the error's message, or "loaded N" with the line
// count. The load runs in a child process so that one that blocks or reads
// without end fails the test instead of stopping it: the child has 10 s and
// 1 GiB of memory.
QString loadInChild(const QString& path)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = fork();
    if (pid < 0)
        return QStringLiteral("no child");
    if (pid == 0) {
        close(pipeFds[0]);
        std::thread([fd = pipeFds[1]] {
            while (residentBytes() < (qint64(1) << 30))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            static const char tooMuch[] = "more than 1 GiB of memory";
            [[maybe_unused]] const ssize_t n = write(fd, tooMuch, sizeof tooMuch - 1);
            _exit(0);
        }).detach();
        QByteArray result;
        try {
            Catalogue catalogue;
            const kadrix::Result<void> loadedFile = catalogue.LoadCatalogue(path);
            result = loadedFile ? "loaded " + QByteArray::number(catalogue.CatalogueCount())
                                : loadedFile.error().toUtf8();
        } catch (const std::exception& error) {
            result = QByteArray("failed: ") + error.what();
        }
        for (qsizetype done = 0; done < result.size();) {
            const ssize_t n = write(pipeFds[1], result.constData() + done, std::size_t(result.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        _exit(0);
    }
    close(pipeFds[1]);
    QByteArray result;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{pipeFds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, int(left.count())) == 0)
            break;
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            result.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            ended = true;
    }
    close(pipeFds[0]);
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended)
        return QStringLiteral("no answer within 10 s");
    return QString::fromUtf8(result);
}

TEST(CatalogueLoadTest, OnlyARegularFileWithinTheCapIsRead)
{
    struct Case {
        const char* what;
        std::function<bool(const QString& path)> make;
        const char* reason; // nullptr: the file loads
    };
    const auto linkTo = [](const char* target) {
        return [target](const QString& path) {
            return symlink(target, QFile::encodeName(path).constData()) == 0;
        };
    };
    const Case cases[] = {
        // Opening it for reading would wait for a writer for ever.
        {"FIFO", [](const QString& path) { return mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "Invalid argument"},
        // Never ends: read whole, it takes all memory.
        {"symlink to /dev/zero", linkTo("/dev/zero"), "Invalid argument"},
        {"symlink to /dev/null", linkTo("/dev/null"), "Invalid argument"},
        // Sparse, so it takes no room on disk; its size alone refuses it.
        {"file past 2 GiB",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(qint64(kadrix::kMaxCatalogueBytes) + 1);
         },
         "File too large"},
        {"symlink to a regular file",
         [](const QString& path) {
             const QString target = path + QStringLiteral(".real");
             QFile file(target);
             return file.open(QIODevice::WriteOnly) && file.write("a=1\nb=2\n") == 8 &&
                    symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("db.txt"));
        ASSERT_TRUE(c.make(path));
        const QString expected =
            c.reason ? QStringLiteral("Cannot open file \"%1\". %2").arg(path, QString::fromUtf8(c.reason))
                     : QStringLiteral("loaded 2");
        EXPECT_EQ(loadInChild(path), expected);
    }
}

// The index over a catalogue's text, built as the catalogue builds it.
struct IndexedText {
    explicit IndexedText(QString decoded) : text(std::move(decoded)), lines(kadrix::splitCatalogueLines(text))
    {
        index.build(text, lines);
    }
    QString text;
    std::vector<kadrix::CatalogueLine> lines;
    kadrix::NameIndex index;
};

// Every name is found at its own line, and building looked at a few slots a
// name rather than at every name before it.
void expectFoundInLinearWork(const IndexedText& indexed)
{
    const std::size_t names = indexed.lines.size();
    EXPECT_LE(indexed.index.buildProbes(), 4 * names);
    for (std::size_t i = 0; i < names; ++i) {
        const kadrix::CatalogueLine& line = indexed.lines[i];
        const QStringView name = QStringView(indexed.text).sliced(line.start, line.equals);
        ASSERT_EQ(indexed.index.find(name, indexed.text, indexed.lines), qsizetype(i)) << i;
    }
}

// Runs the current test alone in a new process of this program, with more
// environment variables; its exit status, or -1 when it did not end within a
// minute. What it printed is kept in log.
int runThisTestAgain(std::vector<std::string> env, const QString& log)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::vector<char*> argv{self.data(), const_cast<char*>(filter.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logName = QFile::encodeName(log);
    posix_spawn_file_actions_addopen(&actions, 1, logName.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int kAttackNames = 1000;
// The index's size for that many names: the smallest power of two at most
// half full.
constexpr std::uint64_t kAttackSlots = 2048;

// A catalogue of short names that all land in the first slot of the index
// as this run hashes them: what anyone who knows the hash can write.
QString namesCollidingInThisRun()
{
    QString text;
    int found = 0;
    char16_t name[16] = {u'n'};
    for (unsigned i = 0; found < kAttackNames; ++i) {
        qsizetype length = 1;
        // The digits of i, last first: still a different name for each i.
        for (unsigned rest = i; rest != 0 || length == 1; rest /= 10)
            name[length++] = char16_t(u'0' + rest % 10);
        const QStringView view(name, length);
        if ((kadrix::NameIndex::hashOf(view) & (kAttackSlots - 1)) == 0) {
            text += view;
            text += QStringLiteral("=%1\n").arg(found++);
        }
    }
    return text;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(NameIndexTest, NamesMadeToCollideInAnotherRunLoadInLinearWork)
{
    // Two runs of this test: one writes names that collide in its index, the
    // next loads them. Qt's own hash seeding is off in both, so that only
    // the index's seed can tell the runs apart.
    const QString run = qEnvironmentVariable("KADRIX_NAME_ATTACK");
    const QString path = qEnvironmentVariable("KADRIX_NAME_ATTACK_FILE");
    if (run == u"write") {
        const QString text = namesCollidingInThisRun();
        const IndexedText own(text);
        ASSERT_GE(own.index.buildProbes(), std::size_t(kAttackNames) * (kAttackNames - 1) / 2);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text.toUtf8()), text.toUtf8().size());
        return;
    }
    if (run == u"load") {
        const IndexedText victim(readText(path));
        ASSERT_EQ(victim.lines.size(), std::size_t(kAttackNames));
        expectFoundInLinearWork(victim);
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file =
        "KADRIX_NAME_ATTACK_FILE=" + dir.filePath(QStringLiteral("db.txt")).toStdString();
    const QString log = dir.filePath(QStringLiteral("runs.log"));
    for (const char* step : {"write", "load"}) {
        const int status =
            runThisTestAgain({std::string("KADRIX_NAME_ATTACK=") + step, file, "QT_HASH_SEED=0"}, log);
        ASSERT_EQ(status, 0) << step << " run:\n" << readText(log).toStdString();
    }
}

TEST(NameIndexTest, NamesWhoseDifferencesCancelWithinTheHashLoadInLinearWork)
{
    // Each piece is two blocks of four units, in two variants: the first
    // differs in the top bit of its last unit, the second in the top bits of
    // its second and last. A multiply-and-xorshift round turns the first
    // difference into exactly the second one whatever state a seed gave it,
    // so every name collides in such a hash however it is seeded.
    constexpr int pieces = 11;
    QString text;
    for (int variant = 0; variant < (1 << pieces); ++variant) {
        for (int j = 0; j < pieces; ++j) {
            const auto flip = char16_t((variant >> j) & 1 ? 0x8000 : 0);
            const char16_t piece[8] = {u'k', u'i',
                                       u'n', char16_t((0x4E00 + j) ^ flip),
                                       u'o', char16_t((0x4E20 + j) ^ flip),
                                       u'f', char16_t((0x4E40 + j) ^ flip)};
            text += QStringView(piece, 8);
        }
        text += QStringLiteral("=%1\n").arg(variant);
    }
    const IndexedText indexed(text);
    ASSERT_EQ(indexed.lines.size(), std::size_t(1) << pieces);
    expectFoundInLinearWork(indexed);
}

} // namespace
