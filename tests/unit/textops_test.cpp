// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/textops.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Table-driven checks fix the contract of the kadrix text functions: positions count from 1, and 0
// means no match. Each test loops over rows of inputs and expected results, or compares a few
// literals directly, and shares no state with the others. Searching, cutting and deleting are
// driven mainly at their limits, where index or count falls outside the text. Trimming and
// replacing are checked for what they must leave alone as well as for what they change.
struct FindCase {
    const char* label;
    QString needle;
    QString text;
    qsizetype from;
    qsizetype expected;
};

TEST(TextOpsTest, FindTextFrom)
{
    // Positions count UTF-16 units, not UTF-8 bytes: in "źdźbło" the "ł" is fifth, though six
    // bytes would precede it in UTF-8. The start position is inclusive, so from 5 still finds the
    // "b" at 5.
    const std::vector<FindCase> cases = {
        {"first occurrence", u"b"_s, u"abcabc"_s, 1, 2},
        {"leftmost of overlapping", u"aa"_s, u"aaaa"_s, 1, 1},
        {"at the very end", u"bc"_s, u"abc"_s, 1, 2},
        {"whole text", u"abc"_s, u"abc"_s, 1, 1},
        {"absent", u"x"_s, u"abc"_s, 1, 0},
        {"case-sensitive", u"B"_s, u"abc"_s, 1, 0},
        {"needle longer than text", u"abcd"_s, u"abc"_s, 1, 0},
        {"empty needle", QString(), u"abc"_s, 1, 0},
        {"empty text", u"a"_s, QString(), 1, 0},
        {"from skips earlier hit", u"b"_s, u"abcabc"_s, 3, 5},
        {"from on the hit", u"b"_s, u"abcabc"_s, 5, 5},
        {"from past last fit", u"bc"_s, u"abcabc"_s, 6, 0},
        {"from past the end", u"c"_s, u"abc"_s, 4, 0},
        {"Polish letter is one position", u"ł"_s, u"źdźbło"_s, 1, 5},
    };
    // EXPECT_EQ doesn't stop the loop, so one run reports every failing row, and the label tells
    // which.
    for (const auto& c : cases) {
        EXPECT_EQ(kadrix::FindTextFrom(c.needle, c.text, c.from), c.expected) << c.label;
        // FindText takes no start position, so only rows that search from 1 apply to it.
        if (c.from == 1) {
            EXPECT_EQ(kadrix::FindText(c.needle, c.text), c.expected) << c.label;
        }
    }
}

// Serves both cutting and deleting: expected is the piece returned by CutText, but the text left
// over after DeleteText.
struct CutCase {
    const char* label;
    QString text;
    qsizetype index;
    qsizetype count;
    QString expected;
};

TEST(TextOpsTest, CutTextClamping)
{
    const QString ten = u"0123456789"_s;
    // An index below 1 is raised to 1 without shortening the count: index -10 with count 7 yields
    // seven characters, "0123456". QString() matches any empty result, because Qt compares null
    // and empty strings as equal.
    const std::vector<CutCase> cases = {
        {"middle", ten, 3, 4, u"2345"_s},
        {"count past the end", ten, 5, 100, u"456789"_s},
        {"count zero", ten, 3, 0, QString()},
        {"negative count", ten, 3, -1, QString()},
        {"index at the last character", ten, 10, 5, u"9"_s},
        {"index past the end", ten, 11, 5, QString()},
        {"index zero keeps the full count", ten, 0, 3, u"012"_s},
        {"index far below keeps the full count", ten, -10, 7, u"0123456"_s},
        {"index below with negative count", ten, -10, -1, QString()},
        {"empty text", QString(), 1, 5, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kadrix::CutText(c.text, c.index, c.count), c.expected) << c.label;
}

TEST(TextOpsTest, DeleteTextClamping)
{
    const QString ten = u"0123456789"_s;
    // Unlike cutting, an index below 1 isn't clamped here: index -3 with count 10 leaves all ten
    // digits in place.
    const std::vector<CutCase> cases = {
        {"first four", ten, 1, 4, u"456789"_s},
        {"first four of a shorter text", u"abc"_s, 1, 4, QString()},
        {"middle", ten, 4, 2, u"01256789"_s},
        {"count past the end", ten, 8, 100, u"0123456"_s},
        {"index below deletes nothing", ten, 0, 4, ten},
        {"index far below deletes nothing", ten, -3, 10, ten},
        {"index past the end", ten, 11, 1, ten},
        {"count zero", ten, 2, 0, ten},
        {"negative count", ten, 2, -3, ten},
        {"empty text", QString(), 1, 4, QString()},
    };
    for (const auto& c : cases) {
        // DeleteText edits its argument in place, so it gets a copy of the const row.
        QString text = c.text;
        kadrix::DeleteText(text, c.index, c.count);
        EXPECT_EQ(text, c.expected) << c.label;
    }
}

TEST(TextOpsTest, TrimTextStripsCodesUpToBlank)
{
    // Appending one QChar at a time keeps code 0 as an ordinary character, giving 33 characters in
    // all.
    const QString allLow = [] {
        QString s;
        for (char16_t c = 0; c <= 32; ++c)
            s.append(QChar(c));
        return s;
    }();
    // Only the ends are stripped; the double space inside stays.
    EXPECT_EQ(kadrix::TrimText(u" \t\r\n Film  (2001) \r\n"_s), u"Film  (2001)"_s);
    EXPECT_EQ(kadrix::TrimText(allLow + u"x"_s + allLow), u"x"_s);
    EXPECT_EQ(kadrix::TrimText(u" \t\r\n "_s), QString());
    // Only codes 0..32 count as blank: a no-break space and DEL stay.
    EXPECT_EQ(kadrix::TrimText(u"\u00a0a\u007f"_s), u"\u00a0a\u007f"_s);
    EXPECT_EQ(kadrix::TrimText(QString()), QString());
}

struct ReplaceCase {
    const char* label;
    QString text;
    QString oldText;
    QString newText;
    QString expected;
};

TEST(TextOpsTest, ReplaceAll)
{
    // The search resumes after each replaced match in the source text: "aaa" with "aa" to "b"
    // consumes the first two letters and leaves "ba".
    const std::vector<ReplaceCase> cases = {
        {"line breaks", u"a<br>b<br><br>"_s, u"<br>"_s, u"\r\n"_s, u"a\r\nb\r\n\r\n"_s},
        {"capitals and self-closing stay", u"a<BR>b<br/>c<br />"_s, u"<br>"_s, u"\r\n"_s,
         u"a<BR>b<br/>c<br />"_s},
        {"replacement holding the old text is not searched again", u"aXa"_s, u"a"_s, u"aa"_s, u"aaXaa"_s},
        {"non-overlapping, left to right", u"aaa"_s, u"aa"_s, u"b"_s, u"ba"_s},
        {"empty new deletes", u"\"a\"b\""_s, u"\""_s, QString(), u"ab"_s},
        {"empty old changes nothing", u"abc"_s, QString(), u"x"_s, u"abc"_s},
        {"absent", u"abc"_s, u"x"_s, u"y"_s, u"abc"_s},
        {"whole text", u"abc"_s, u"abc"_s, u"z"_s, u"z"_s},
        {"empty text", QString(), u"a"_s, u"b"_s, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kadrix::ReplaceAll(c.text, c.oldText, c.newText), c.expected) << c.label;
}

} // namespace
