// SPDX-License-Identifier: GPL-3.0-or-later
// The skin description file: what a good file gives, and a clear error,
// on the right line, for each kind of bad one.
#include "skin/skinoptions.h"
#include "skin/skinstyle.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kadrix;
using namespace Qt::StringLiterals;

namespace {

// Parses skin descriptions with parseSkinOptions and checks either the options that come back or
// the error with its line and text. Most input is written in the tests; this function alone reads
// a real file, the demo skin under the folder named by KADRIX_SOURCE_DIR, and gives empty bytes if
// it cannot be opened. Limits for numeric keys are asked of the parser, so those tests follow it.
// The last test carries parsed options one step further, into the style sheet made for a panel.
QByteArray darkMetroOptions()
{
    QFile file(qEnvironmentVariable("KADRIX_SOURCE_DIR") + QStringLiteral("/demo/DarkMetro/Options.dat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Every required section, empty.
const QByteArray kAllSections = "[FORM]\n[TITLEBAR]\n[EDIT]\n[PANEL]\n[BUTTON]\n[LABEL]\n";

SkinColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return SkinColor{r, g, b};
}

} // namespace

TEST(SkinOptions, DarkMetroParsesToItsValues)
{
    const QByteArray bytes = darkMetroOptions();
    // Stops here if the demo file was not found, as parsing nothing would give a misleading
    // complaint about missing sections.
    ASSERT_FALSE(bytes.isEmpty());
    const auto r = parseSkinOptions(bytes);
    // What follows << runs only when the check fails, so error() is not asked of a good result.
    // The other tests rely on this too.
    ASSERT_TRUE(r.has_value()) << r.error().text.toStdString();
    const SkinOptions& o = *r;
    EXPECT_EQ(o.name, QStringLiteral("DarkMetro"));
    EXPECT_EQ(o.form.borderWidth, 4);
    EXPECT_EQ(o.titleBar.height, 23);
    EXPECT_EQ(o.titleBar.icon, QStringLiteral("icon.png"));
    EXPECT_EQ(o.titleBar.fontWeight, 700);
    EXPECT_EQ(o.edit.selectionBackground, rgb(0x2d, 0x89, 0xef));
    EXPECT_EQ(o.button.padding, 2);
    EXPECT_EQ(o.label.shadowDistance, 1);
    // An optional without a value: a key the skin does not give stays unset and does not get a
    // default colour.
    EXPECT_FALSE(o.label.background);
    EXPECT_EQ(o.imageFiles(), QList<QString>{QStringLiteral("icon.png")});
    // section() answers with a pointer into the options themselves, so addresses are compared, not
    // contents. The pointer is good only as long as r lives.
    EXPECT_EQ(o.section(QStringLiteral("EDIT")), &o.edit);
    EXPECT_EQ(o.section(QStringLiteral("ICOLINE")), nullptr);
}

// Each section's keys land in that section, and a control finds it by name.
TEST(SkinOptions, EachSectionIsItsOwn)
{
    // Every section gets its own blue value, 1 to 6, so a colour stored in the wrong section shows
    // up as the wrong number.
    const QByteArray bytes = "[SKIN]\nname = Probe\n[FORM]\nbackground = #000001\n[TITLEBAR]\n"
                             "background = #000002\n[EDIT]\nbackground = #000003\n[PANEL]\n"
                             "background = #000004\n[BUTTON]\nbackground = #000005\n[LABEL]\n"
                             "color = #000006\n";
    const auto r = parseSkinOptions(bytes);
    ASSERT_TRUE(r.has_value()) << r.error().text.toStdString();
    const SkinOptions& o = *r;
    // The pointer to member lets one loop read different keys: LABEL is checked through its color,
    // as that is what the input sets, and the others through background.
    const struct {
        const char* name;
        const SkinSection* section;
        std::optional<SkinColor> SkinSection::*key;
        std::uint8_t blue;
    } sections[] = {
        {"FORM", &o.form, &SkinSection::background, 1},
        {"TITLEBAR", &o.titleBar, &SkinSection::background, 2},
        {"EDIT", &o.edit, &SkinSection::background, 3},
        {"PANEL", &o.panel, &SkinSection::background, 4},
        {"BUTTON", &o.button, &SkinSection::background, 5},
        {"LABEL", &o.label, &SkinSection::color, 6},
    };
    for (const auto& s : sections) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(o.section(QString::fromLatin1(s.name)), s.section);
        EXPECT_EQ(s.section->*s.key, rgb(0, 0, s.blue));
    }
    // [SKIN] holds free text, not a section a control could name.
    EXPECT_EQ(o.name, QStringLiteral("Probe"));
    // Lookup by name is case-sensitive, so "edit" finds nothing, although the parser accepts a
    // header such as [titlebar] in a file.
    for (const char* other : {"SKIN", "edit", "", "ICOLINE"})
        EXPECT_EQ(o.section(QString::fromLatin1(other)), nullptr) << other;
}

// Line endings, a byte-order mark, comments, blank lines, case and units
// written either way read the same as the plain form.
TEST(SkinOptions, SpellingsOfTheSameSkinAgree)
{
    const QByteArray plain = "[FORM]\nbackground = #2d89ef\nborder-width = 4\n"
                             "[TITLEBAR]\n[EDIT]\n[PANEL]\n[BUTTON]\nfont-size = 9pt\nfont-weight = bold\n"
                             "[LABEL]\nfont-family = DejaVu Sans\n";
    const auto expected = parseSkinOptions(plain);
    ASSERT_TRUE(expected.has_value()) << expected.error().text.toStdString();
    // These two values are checked on their own, because the variants are compared with this
    // result; a parser that dropped everything would otherwise agree with itself.
    EXPECT_EQ(expected->form.background, rgb(0x2d, 0x89, 0xef));
    EXPECT_EQ(expected->button.fontSize, (SkinFontSize{9, SkinFontSize::Unit::Points}));

    // The first variant has a byte-order mark and CRLF line ends. The second has both comment
    // signs, spaces inside and around a header, keys in capitals, 4px for 4, 700 for bold, and no
    // line end after the last value.
    const QByteArray variants[] = {
        "\xEF\xBB\xBF[FORM]\r\nbackground = #2d89ef\r\nborder-width = "
        "4\r\n[TITLEBAR]\r\n[EDIT]\r\n[PANEL]\r\n"
        "[BUTTON]\r\nfont-size = 9pt\r\nfont-weight = bold\r\n[LABEL]\r\nfont-family = DejaVu Sans\r\n",
        "# a comment\n\n  [ form ]  \n  BACKGROUND=#2D89EF\n; another\nborder-width = 4px\n"
        "[titlebar]\n[Edit]\n[PANEL]\n[BUTTON]\nfont-size =   9pt  \nfont-weight = 700\n"
        "[LABEL]\nfont-family = DejaVu Sans",
    };
    for (const QByteArray& v : variants) {
        const auto r = parseSkinOptions(v);
        ASSERT_TRUE(r.has_value()) << r.error().text.toStdString();
        EXPECT_EQ(*r, *expected) << v.toStdString();
    }
}

TEST(SkinOptions, ColourNamesAreLowerCaseHex)
{
    // Small parts keep their leading zero: 0x0a must read 0a, or the name would be too short to
    // parse back as a colour.
    EXPECT_EQ(rgb(0x00, 0x0a, 0xff).name(), QStringLiteral("#000aff"));
}

// Every ranged key takes its limits and refuses the next value beyond each,
// with a message that gives the limit; the limits come from the parser.
TEST(SkinOptions, RangedKeysTakeTheirLimitsAndNothingBeyond)
{
    const QList<SkinRangedKey> keys = skinRangedKeys();
    QStringList names;
    for (const SkinRangedKey& k : keys)
        names << k.key;
    // Sorted so that the test does not depend on the order in which the parser lists its keys. A
    // ranged key added to the parser must be added to the list below as well.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"border-radius"_s, u"border-width"_s, u"font-size"_s, u"font-weight"_s,
                                  u"height"_s, u"padding"_s, u"shadow-blur"_s, u"shadow-distance"_s}));
    // Puts one line straight after the header of the key's section, in a file that is otherwise
    // empty: border-width 4 in FORM gives "[FORM]", then "border-width = 4" with the key's unit,
    // if it has one. replace() returns a reference to the local array, but the lambda returns by
    // value, so the result is copied out.
    const auto withValue = [](const SkinRangedKey& k, int value) {
        QByteArray bytes = kAllSections;
        const QByteArray header = "[" + k.section.toUtf8() + "]\n";
        return bytes.replace(header, header + k.key.toUtf8() + " = " + QByteArray::number(value) +
                                         k.unit.toUtf8() + "\n");
    };
    for (const SkinRangedKey& k : keys) {
        SCOPED_TRACE(k.key.toStdString());
        // The limits themselves must be accepted.
        for (const int value : {k.min, k.max}) {
            const auto r = parseSkinOptions(withValue(k, value));
            EXPECT_TRUE(r.has_value()) << value << ": " << r.error().text.toStdString();
        }
        // One step beyond each limit is tried, by the key's own step, so that the value refused is
        // wrong for its size and not for falling between two steps.
        for (const int value : {k.min - k.step, k.max + k.step}) {
            const auto r = parseSkinOptions(withValue(k, value));
            // ASSERT, not EXPECT, as the lines below read the error, which a good result does not
            // have.
            ASSERT_FALSE(r.has_value()) << value << " was taken";
            EXPECT_GT(r.error().line, 0);
            // The message is checked for the upper limit alone. Below the lower one a value can be
            // negative, and that is reported as a bad number without a range, as the "negative
            // length" row further down shows.
            if (value > k.max) {
                EXPECT_TRUE(r.error().text.contains(QString::number(k.max))) << r.error().text.toStdString();
            }
        }
    }
}

// The line counts from 1, and 0 stands for an error that belongs to the file as a whole. The
// message is a part of the expected text, not all of it.
struct BadCase {
    const char* what;
    QByteArray text;
    int line;
    const char* message;
};

TEST(SkinOptions, BadFilesSayWhatAndWhere)
{
    const BadCase cases[] = {
        {"stray text", kAllSections + "hello\n", 7, "expected [SECTION] or key = value"},
        {"open header", "[FORM\n", 1, "must end with \"]\""},
        {"unknown section", kAllSections + "[MENU]\n", 7, "unknown section [MENU]"},
        {"section twice", kAllSections + "[EDIT]\n", 7, "section [EDIT] appears twice (first on line 3)"},
        {"key before sections", "color = #000000\n" + kAllSections, 1, "before any [SECTION]"},
        {"key without name", kAllSections + "= #000000\n", 7, "a key is missing"},
        {"misspelt key", "[EDIT]\nbakground = #000000\n", 2, "unknown key bakground in [EDIT]"},
        {"key of another section", "[LABEL]\nheight = 20\n", 2, "unknown key height in [LABEL]"},
        {"key twice", "[PANEL]\ncolor = #000000\ncolor = #ffffff\n", 3,
         "key color is given twice in [PANEL]"},
        {"no value", "[PANEL]\ncolor =\n", 2, "key color has no value"},
        {"colour too short", "[PANEL]\ncolor = #12345\n", 2, "bad colour \"#12345\" for color"},
        {"colour not hex", "[PANEL]\ncolor = #12345g\n", 2, "bad colour"},
        {"colour by name", "[PANEL]\nbackground = red\n", 2, "bad colour \"red\" for background"},
        {"colour with alpha", "[PANEL]\ncolor = #ff123456\n", 2, "bad colour"},
        {"length not a number", "[FORM]\nborder-width = four\n", 2, "bad number \"four\" for border-width"},
        {"negative length", "[FORM]\nborder-width = -1\n", 2, "bad number"},
        {"length too large", "[FORM]\nborder-width = 99\n", 2, "border-width = 99 is out of range (0 to 16)"},
        {"title bar too low", "[TITLEBAR]\nheight = 3\n", 2, "out of range (16 to 64)"},
        {"huge number", "[FORM]\nborder-width = 99999999999999999999\n", 2, "bad number"},
        {"font size without unit", "[BUTTON]\nfont-size = 9\n", 2, "bad font size \"9\""},
        {"font size zero", "[BUTTON]\nfont-size = 0pt\n", 2, "bad font size"},
        {"font size too large", "[BUTTON]\nfont-size = 500px\n", 2, "bad font size"},
        {"font weight", "[BUTTON]\nfont-weight = 450\n", 2, "bad font weight \"450\""},
        {"family leaving the sheet", "[BUTTON]\nfont-family = Sans\"; } * { color: red\n", 2,
         "bad font family"},
        {"icon outside the skin", "[TITLEBAR]\nicon = ../../etc/passwd\n", 2, "bad file name"},
        {"icon in a subfolder", "[TITLEBAR]\nicon = img/icon.png\n", 2, "bad file name"},
        {"hidden icon", "[TITLEBAR]\nicon = .hidden\n", 2, "bad file name \".hidden\" for icon"},
        {"control character", "[BUTTON]\nfont-family = Deja\x01Vu\n", 2, "control character"},
        {"unknown [SKIN] key", "[SKIN]\nversion = 2\n" + kAllSections, 2, "unknown key version in [SKIN]"},
        {"missing sections", "[FORM]\n[EDIT]\n", 0,
         "missing sections [TITLEBAR], [PANEL], [BUTTON], [LABEL]"},
        {"one missing section", "[FORM]\n[TITLEBAR]\n[EDIT]\n[PANEL]\n[BUTTON]\n", 0,
         "missing section [LABEL]"},
        {"empty file", "", 0, "missing sections"},
        {"NUL byte", kAllSections + QByteArray("x\0y", 3), 0, "NUL byte"},
        {"not UTF-8", kAllSections + "[SKIN]\nname = \xff\xfe\n", 0, "not valid UTF-8"},
        {"too large", kAllSections + QByteArray(kMaxSkinOptionsSize, '#'), 0, "larger than"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = parseSkinOptions(c.text);
        EXPECT_FALSE(r.has_value());
        // Goes on to the next row when a bad file was accepted, so that error() is not read from a
        // good result and the remaining rows still run.
        if (r.has_value())
            continue;
        const SkinOptionsError& e = r.error();
        EXPECT_EQ(e.line, c.line);
        EXPECT_TRUE(e.text.contains(QString::fromUtf8(c.message))) << e.text.toStdString();
        if (c.line > 0) {
            EXPECT_TRUE(e.text.startsWith(QStringLiteral("line %1: ").arg(c.line))) << e.text.toStdString();
        }
        // The message must fit on one line, even when it quotes text from the file.
        EXPECT_FALSE(e.text.contains(u'\n'));
    }
}

// A box's border in the sheet: a colour alone draws a solid line 1 px wide,
// a width alone one in the control's own colour, neither no border at all.
TEST(SkinStyle, BorderOfABox)
{
    struct Case {
        const char* what;
        QByteArray keys;
        QStringList present;
        QStringList absent;
    };
    // The leading space and the closing semicolon pin down a whole declaration: " color: #000000;"
    // does not match inside "background-color: #000000;". In the "both" row a width of 0 stays 0;
    // the 1 px is for a colour given without a width. The "neither" row allows no mention of
    // "border" at all.
    const Case cases[] = {
        {"colour alone",
         "border-color = #123456\n",
         {u" border-width: 1px;"_s, u" border-style: solid;"_s, u" border-color: #123456;"_s},
         {}},
        {"width alone",
         "border-width = 3\n",
         {u" border-width: 3px;"_s, u" border-style: solid;"_s},
         {u"border-color"_s}},
        {"both",
         "border-width = 0\nborder-color = #abcdef\n",
         {u" border-width: 0px;"_s, u" border-style: solid;"_s, u" border-color: #abcdef;"_s},
         {}},
        {"neither", "color = #000000\n", {u" color: #000000;"_s}, {u"border"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The keys follow the [PANEL] header directly, so they belong to the panel, and the other
        // sections are there because the parser demands them.
        const auto options =
            parseSkinOptions("[FORM]\n[TITLEBAR]\n[EDIT]\n[PANEL]\n" + c.keys + "[BUTTON]\n[LABEL]\n");
        ASSERT_TRUE(options.has_value()) << options.error().text.toStdString();
        // The last argument is a class name as Qt style sheets write it, with "--" in place of the
        // "::" after a namespace.
        const QString sheet = skinStyleSheet(SkinnedKind::Panel, options->panel, u"kadrix--TsPanel"_s);
        for (const QString& text : c.present)
            EXPECT_TRUE(sheet.contains(text)) << text.toStdString() << " not in " << sheet.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(sheet.contains(text)) << text.toStdString() << " in " << sheet.toStdString();
    }
}
