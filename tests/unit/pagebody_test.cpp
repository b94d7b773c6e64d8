// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/pagebody.h"

#include "support/qtprinters.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// "Zażółć gęślą jaźń" in the two charsets Polish pages were written in.
const QByteArray windows1250("Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1");
// The two charsets differ here in three letters: ś is 0x9C or 0xB6, ą is 0xB9 or 0xB1, ź is 0x9F
// or 0xBC. Decoding with the wrong one of the two therefore fails the comparison.
const QByteArray iso88592("Za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb1 ja\xbc\xf1");
const QString polish = u"Zażółć gęślą jaźń"_s;
// The encoder writes no byte-order mark by default, so the rows that need one put it in front
// themselves. These constants are built from polish and must stay below it, as globals in one file
// are initialised in order.
const QByteArray utf16le = QStringEncoder(QStringEncoder::Utf16LE)(u"<p>"_s + polish);
const QByteArray utf16be = QStringEncoder(QStringEncoder::Utf16BE)(u"<p>"_s + polish);

TEST(PageBodyTest, CharsetOfContentType)
{
    // The parameter name is matched in any case, with spaces allowed around the equals sign, and
    // quotes of either kind are removed; the value keeps its case. An empty result means no
    // charset was named. "charset=utf-8" alone stands where the media type belongs, so it is not a
    // parameter, and "charsetx" must not match by its beginning.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"text/html; charset=windows-1250", "windows-1250"},
        {"text/html;charset=ISO-8859-2", "ISO-8859-2"},
        {"text/html; Charset = \"iso-8859-2\" ", "iso-8859-2"},
        {"text/html; charset='utf-8'; q=1", "utf-8"},
        {"text/html; format=flowed; charset=cp1250", "cp1250"},
        {"text/html", ""},
        {"", ""},
        {"charset=utf-8", ""},
        {"text/html; charsetx=utf-8", ""},
    };
    for (const auto& [type, charset] : cases)
        EXPECT_EQ(kadrix::charsetOfContentType(type), charset) << type;
}

// One body with its Content-Type header and the text it must decode to.
struct Case {
    const char* label;
    QByteArray contentType;
    QByteArray body;
    QString text;
};

TEST(PageBodyTest, DecodesByTheHeaderElseTheMetaTagElseUtf8)
{
    // This tag is 29 bytes long, which matters for the rows that place it near the 1,024-byte
    // window.
    const QByteArray meta1250 = "<meta charset=\"windows-1250\">";
    const QByteArray equiv88592 =
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-2\">";
    // The tags are part of the page and stay in the decoded text, so the expected strings begin
    // with them.
    const QString metaText = QString::fromLatin1(meta1250);
    const QString equivText = QString::fromLatin1(equiv88592);
    // After 980 spaces the tag ends at byte 1,009; after 995 it ends exactly at 1,024 and still
    // counts; after 1,024 it lies outside and the body is read as UTF-8. A meta tag naming UTF-16
    // is ignored, since a tag readable as ASCII cannot stand in a UTF-16 page. The malformed row
    // takes its expected text from Qt's own decoder, so it does not fix by hand how many U+FFFD
    // appear.
    const std::vector<Case> cases = {
        {"the header names windows-1250", "text/html; charset=windows-1250", windows1250, polish},
        {"the header names iso-8859-2", "text/html; charset=\"ISO-8859-2\"", iso88592, polish},
        {"the header wins over the page", "text/html; charset=iso-8859-2", meta1250 + iso88592,
         metaText + polish},
        {"a meta charset", "text/html", meta1250 + windows1250, metaText + polish},
        {"an http-equiv", "text/html", equiv88592 + iso88592, equivText + polish},
        {"the page decides when the header's charset is unknown", "text/html; charset=nieznany",
         meta1250 + windows1250, metaText + polish},
        {"a meta tag that starts near the window's end", "text/html",
         QByteArray(980, ' ') + meta1250 + windows1250, QString(980, u' ') + metaText + polish},
        {"a meta tag whose last byte is the window's last", "text/html",
         QByteArray(1024 - meta1250.size(), ' ') + meta1250 + windows1250,
         QString(1024 - meta1250.size(), u' ') + metaText + polish},
        {"a meta tag past the first 1,024 bytes counts for nothing", "text/html",
         QByteArray(1024, ' ') + meta1250 + "\xc5\xbc", QString(1024, u' ') + metaText + u"ż"_s},
        {"no charset anywhere: UTF-8", "text/html", "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", u"Zażółć"_s},
        {"no header at all", {}, "\xc5\xbc", u"ż"_s},
        {"an unknown charset anywhere: UTF-8", "text/html; charset=nieznany",
         "<meta charset=nieznany>\xc5\xbc", u"<meta charset=nieznany>ż"_s},
        {"malformed UTF-8 becomes U+FFFD, as Qt decodes it", "text/html; charset=utf-8", "a\xff\xc5z\xe2\x82",
         QString::fromUtf8("a\xff\xc5z\xe2\x82")},
        {"a page in ASCII that calls itself UTF-16 is UTF-8", "text/html", "<meta charset=utf-16>\xc5\xbc",
         u"<meta charset=utf-16>ż"_s},
        {"a UTF-8 byte-order mark is dropped", "text/html", "\xef\xbb\xbf\xc5\xbc", u"ż"_s},
        {"a UTF-16LE page with its byte-order mark", "text/html", "\xff\xfe" + utf16le, u"<p>"_s + polish},
        {"a UTF-16BE page with its byte-order mark", "text/html", "\xfe\xff" + utf16be, u"<p>"_s + polish},
        {"an empty body", "text/html; charset=windows-1250", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Whole, and in pieces that split the first 1,024 bytes anywhere.
        for (const qsizetype pieceSize : {qsizetype{1}, qsizetype{3}, qsizetype{1000}, qsizetype{1 << 20}}) {
            SCOPED_TRACE(pieceSize);
            // A new decoder for each piece size, so nothing carries over from the previous run.
            kadrix::PageBodyDecoder decoder;
            decoder.setContentType(c.contentType);
            decoder.reserve(c.body.size());
            // With size 1, the two bytes of a UTF-8 ż arrive in separate calls and must still give
            // one letter. The min() keeps the last piece inside the body, as sliced() must not
            // reach past the end. An empty body never enters the loop, so finish() is then called
            // without an append().
            for (qsizetype at = 0; at < c.body.size(); at += pieceSize)
                decoder.append(QByteArrayView(c.body).sliced(at, std::min(pieceSize, c.body.size() - at)));
            EXPECT_EQ(decoder.finish(), c.text);
        }
    }
}

// A decoder is ready for the next body, which names its own charset.
TEST(PageBodyTest, EachBodyByItsOwnCharset)
{
    kadrix::PageBodyDecoder decoder;
    decoder.setContentType("text/html; charset=windows-1250");
    decoder.append(windows1250);
    EXPECT_EQ(decoder.finish(), polish);
    // No content type is set for this second body. If windows-1250 had outlived finish(), these
    // two bytes would come out as two letters instead of one ż.
    decoder.append("\xc5\xbc");
    EXPECT_EQ(decoder.finish(), u"ż"_s);
    decoder.setContentType("text/html; charset=iso-8859-2");
    decoder.append(iso88592);
    EXPECT_EQ(decoder.finish(), polish);
}

} // namespace
