// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/htmltext.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Checks two text functions for HTML: one puts a given string in place of line break tags, the
// other turns character references into the characters they name. Both tests walk a table of this
// type, with the label shown when a row fails. Text that is not a complete tag or reference must
// come out unchanged, so many rows expect their own input back.
struct Case {
    const char* label;
    QString html;
    QString text;
};

TEST(HtmlTextTest, LineBreakTagsInEveryForm)
{
    // The replacement is "|", which no input contains, so each one in the result marks a replaced
    // tag. In "a<br <br>" the first tag has no closing bracket before the next one opens: it stays
    // as text and just the second is replaced.
    const std::vector<Case> cases = {
        {"plain", u"a<br>b"_s, u"a|b"_s},
        {"capitals", u"a<BR>b<Br>c"_s, u"a|b|c"_s},
        {"self-closing", u"a<br/>b<br />c<BR  />d"_s, u"a|b|c|d"_s},
        {"attributes", u"a<br class=\"x\">b<br\tclear=all/>c"_s, u"a|b|c"_s},
        {"a line break inside the tag", u"a<br\n>b"_s, u"a|b"_s},
        {"other tags that start alike", u"<bra><brx/><b>r</b>"_s, u"<bra><brx/><b>r</b>"_s},
        {"unclosed", u"a<br"_s, u"a<br"_s},
        {"unclosed before another tag", u"a<br <br>"_s, u"a<br |"_s},
        {"a written tag is text", u"&lt;br&gt;"_s, u"&lt;br&gt;"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(kadrix::replaceLineBreakTags(c.html, u"|"_s), c.text);
    }
}

TEST(HtmlTextTest, CharacterReferences)
{
    // A reference needs its semicolon and a known name or clean digits. Numbers 128 to 159 are
    // looked up in Windows-1252: 150 gives an en dash, while 129 has no character there and stays
    // U+0081. Zero, surrogates and numbers past U+10FFFF give U+FFFD, as do numbers too long for
    // 64 bits, which must not wrap round to a valid code. Decoding is a single pass: "&amp;lt;"
    // gives "&lt;" and stops there.
    const std::vector<Case> cases = {
        {"the usual names", u"&quot;Rejs&quot; &amp; &lt;inne&gt; &ndash; &apos;"_s,
         u"\"Rejs\" & <inne> – '"_s},
        {"Polish letters by name", u"&oacute;&Oacute;&zdot;&Zdot;&lstrok;&aogon;"_s, u"óÓżŻłą"_s},
        {"names are case-sensitive", u"&AMP;&Amp;"_s, u"&&Amp;"_s},
        {"a name past the basic plane", u"&Afr;"_s, u"\U0001D504"_s},
        {"a name of two characters", u"&NotEqualTilde;"_s, u"\u2242\u0338"_s},
        {"no break space", u"a&nbsp;b"_s, u"a\u00A0b"_s},
        {"decimal", u"&#380;&#0380;&#65;"_s, u"żżA"_s},
        {"hexadecimal", u"&#x17C;&#X17c;&#x0041;"_s, u"żżA"_s},
        {"past the basic plane", u"&#x1F3AC;&#127916;"_s, u"\U0001F3AC\U0001F3AC"_s},
        {"128 to 159 read as Windows-1252", u"&#150;&#x80;&#x9F;&#129;"_s, u"–€Ÿ\u0081"_s},
        {"NUL", u"a&#0;b&#x0;"_s, u"a\uFFFDb\uFFFD"_s},
        {"surrogates", u"&#xD800;&#xDFFF;&#55357;"_s, u"\uFFFD\uFFFD\uFFFD"_s},
        {"past U+10FFFF", u"&#x110000;&#1114112;"_s, u"\uFFFD\uFFFD"_s},
        {"the highest code point", u"&#x10FFFF;"_s, u"\U0010FFFF"_s},
        {"huge numbers", u"&#99999999999999999999999999;&#xFFFFFFFFFFFFFFFFFFFF41;"_s, u"\uFFFD\uFFFD"_s},
        {"an unknown name", u"&nieznany; &zzz;"_s, u"&nieznany; &zzz;"_s},
        {"no semicolon", u"Tom &amp Jerry &#380 &#x17C"_s, u"Tom &amp Jerry &#380 &#x17C"_s},
        {"no digits", u"&#; &#x; &#-1; &#xg;"_s, u"&#; &#x; &#-1; &#xg;"_s},
        {"digits and then a letter", u"&#12a; &#x1g;"_s, u"&#12a; &#x1g;"_s},
        {"lone ampersands", u"& &; && &&amp;amp;"_s, u"& &; && &&amp;"_s},
        {"a name too long for any", u"&"_s + QString(100, u'a') + u";"_s,
         u"&"_s + QString(100, u'a') + u";"_s},
        {"a name of letters outside ASCII", u"&ąę;"_s, u"&ąę;"_s},
        {"decoded text is not decoded again", u"&amp;lt; &amp;#65;"_s, u"&lt; &#65;"_s},
        {"an ampersand at the end", u"koniec &"_s, u"koniec &"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(kadrix::decodeCharacterReferences(c.html), c.text);
    }
}

} // namespace
