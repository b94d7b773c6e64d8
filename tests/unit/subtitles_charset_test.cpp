// SPDX-License-Identifier: GPL-3.0-or-later
// The charset rule against a table of Polish subtitle files as people write
// them, and, where it is installed, against uchardet on the same bytes: a
// guess is right when the text it decodes to is the text that was written.
#include "subtitles/charset.h"
#include "support/qtprinters.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#if defined(KADRIX_HAVE_UCHARDET)
#include <uchardet.h>
#endif

namespace {

// Cue texts of the kinds Polish files hold: long dialogue, short replies,
// shouting in capitals, lines with only the letters both code pages share,
// and lines where one ś or ź is the only tell.
const std::vector<const char*>& texts()
{
    static const std::vector<const char*> t{
        "Gdzie byłeś całą noc?\nSzukałem cię wszędzie.",
        "Cześć.",
        "Dziś nie.",
        "Źle się czuję.",
        "Ąę... nie wiem.",
        "Proszę, usiądź.",
        "Dzięki, że przyszłaś.",
        "Śniadanie na stole.",
        "Żółw idzie powoli, ale dochodzi.",
        "Mówiłem ci, że to nie ma sensu.",
        "ŚWIĘTY SPOKÓJ!",
        "UWAGA! ŹLE!",
        "Nie mogę teraz rozmawiać.\nZadzwonię później.",
        "Tak.",
        "Ćma wleciała przez okno.",
        "Jaś i Małgosia zgubili się w lesie.",
        "Będę o piątej.",
        "Zaśpiewaj coś wesołego.",
        "Która godzina?\nPółnoc.",
        "Weź parasol, pada.",
        "Ósmy raz to samo.",
        "Łódź odpływa za kwadrans.",
        "Wszyscy już śpią.\nChodź cicho.",
        "Gęś, kaczka i łabędź.",
        "Ależ skąd!",
        "Co się stało?",
        "Zostań ze mną, proszę.\nNie odchodź.",
        "Jesteś pewien?",
        "Pamiętasz, jak było latem nad jeziorem?",
        "Ściana jest zbyt wysoka.",
        "Źródło jest za wzgórzem.",
        "Ona już wie.",
    };
    return t;
}

// A SubRip file of these cues, one cue a text, numbered from first.
QString file(qsizetype first, qsizetype count)
{
    QString out;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype n = first + i;
        out += QStringLiteral("%1\n00:%2:%3,000 --> 00:%2:%4,500\n%5\n\n")
                   .arg(n + 1)
                   .arg(n / 20, 2, 10, QLatin1Char('0'))
                   .arg(n % 20 * 3, 2, 10, QLatin1Char('0'))
                   .arg(n % 20 * 3 + 2, 2, 10, QLatin1Char('0'))
                   .arg(QString::fromUtf8(texts()[std::size_t(n % qsizetype(texts().size()))]));
    }
    return out;
}

struct Case {
    std::string name;
    QString text;
    QByteArray bytes;
};

// Every text alone (the hard cases: a file that says little), and files of
// four and of all the texts, in each charset that can hold them.
std::vector<Case> cases()
{
    std::vector<QString> files;
    const auto n = qsizetype(texts().size());
    for (qsizetype i = 0; i < n; ++i)
        files.push_back(file(i, 1));
    for (qsizetype i = 0; i + 4 <= n; i += 4)
        files.push_back(file(i, 4));
    files.push_back(file(0, n));

    std::vector<Case> out;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const QString& text = files[f];
        const std::string label = "file " + std::to_string(f) + " ";
        for (const char* charset : {"windows-1250", "ISO-8859-2"}) {
            QStringEncoder encoder(charset);
            out.push_back({label + charset, text, encoder(text)});
        }
        out.push_back({label + "UTF-8", text, text.toUtf8()});
        // Without a byte-order mark, as some editors save it.
        out.push_back({label + "UTF-16LE", text, QStringEncoder(QStringEncoder::Utf16LE)(text)});
        out.push_back({label + "UTF-16BE", text, QStringEncoder(QStringEncoder::Utf16BE)(text)});
        if (f % 8 == 0) {
            out.push_back({label + "UTF-8 BOM", text, "\xEF\xBB\xBF" + text.toUtf8()});
            QStringEncoder le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
            out.push_back({label + "UTF-16LE BOM", text, le(text)});
            QStringEncoder be(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
            out.push_back({label + "UTF-16BE BOM", text, be(text)});
        }
    }
    return out;
}

QString decodedAs(const QByteArray& bytes, const QByteArray& name)
{
    QStringDecoder decoder(name.constData());
    if (name.isEmpty() || !decoder.isValid())
        return {};
    return decoder(bytes);
}

#if defined(KADRIX_HAVE_UCHARDET)
QByteArray uchardetGuess(const QByteArray& bytes)
{
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, bytes.constData(), std::size_t(bytes.size()));
    uchardet_data_end(detector);
    QByteArray name = uchardet_get_charset(detector);
    uchardet_delete(detector);
    return name;
}
#endif

TEST(SubtitleCharsetTable, RightOnEveryPolishCase)
{
    const std::vector<Case> table = cases();
    int ours = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const kadrix::Charset charset = kadrix::detectCharset(c.bytes);
        const auto text = kadrix::decodeSubtitleText(c.bytes, charset);
        ASSERT_TRUE(text) << text.error().toStdString();
        EXPECT_EQ(*text, c.text) << "taken as " << kadrix::charsetName(charset).toStdString();
        ours += *text == c.text;
    }
    std::cout << "charset table: ours right on " << ours << " of " << table.size() << "\n";
}

// UTF-16 without a byte-order mark is read where its zero bytes show it
// plainly; where they do not, the note is to name it; and other bytes with
// zeros are not taken for it.
TEST(SubtitleCharset, Utf16WithoutAMarkWhereTheZerosShowIt)
{
    const QString srt = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nCześć\n\n");
    const QByteArray le = QStringEncoder(QStringEncoder::Utf16LE)(srt);
    // A NUL after every line end: zeros on both sides of many pairs.
    QByteArray nulls = le;
    nulls.replace(QByteArray("\n\0", 2), QByteArray("\n\0\0\0", 4));
    // UTF-32: a zero in every odd byte and in every other even one.
    QByteArray utf32;
    for (const char c : QByteArray("1\n00:00:01,000 --> 00:00:02,000\nTak\n"))
        utf32 += QByteArray(1, c) + QByteArray(3, '\0');
    QByteArray binary;
    for (int i = 0; i < 512; ++i)
        binary += char(i % 3 == 0 ? 0 : i * 7 % 251 + 1);
    struct Row {
        const char* name;
        QByteArray bytes;
        // Read as: "UTF-16LE", "UTF-16BE", or nullptr for anything else.
        const char* utf16;
        bool named;
    };
    const Row rows[] = {
        {"little-endian", le, "UTF-16LE", false},
        {"big-endian", QStringEncoder(QStringEncoder::Utf16BE)(srt), "UTF-16BE", false},
        {"with an ideographic space or two",
         QStringEncoder(QStringEncoder::Utf16LE)(srt.repeated(8) + QStringLiteral("\u3000\u3000")),
         "UTF-16LE", false},
        {"NULs spread through it", nulls.repeated(4), nullptr, true},
        {"too short to tell", QByteArray("1\0\n\0", 4), nullptr, false},
        {"UTF-32", utf32, nullptr, false},
        {"binary", binary, nullptr, false},
        {"plain UTF-8", srt.toUtf8(), nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString charset = kadrix::charsetName(kadrix::detectCharset(row.bytes));
        if (row.utf16)
            EXPECT_EQ(charset, QLatin1String(row.utf16));
        else
            EXPECT_FALSE(charset.startsWith(u"UTF-16")) << charset.toStdString();
        EXPECT_EQ(kadrix::looksLikeUtf16WithoutMark(row.bytes), row.named);
    }
}

TEST(SubtitleCharsetTable, AtLeastAsOftenRightAsUchardet)
{
#if !defined(KADRIX_HAVE_UCHARDET)
    GTEST_SKIP() << "built without uchardet";
#else
    const std::vector<Case> table = cases();
    int ours = 0;
    int theirs = 0;
    for (const Case& c : table) {
        const auto text = kadrix::decodeSubtitleText(c.bytes, kadrix::detectCharset(c.bytes));
        ours += text && *text == c.text;
        const QByteArray guess = uchardetGuess(c.bytes);
        const bool right = decodedAs(c.bytes, guess) == c.text;
        theirs += right;
        if (!right)
            std::cout << "uchardet wrong on " << c.name << ": " << guess.toStdString() << "\n";
    }
    std::cout << "charset table of " << table.size() << ": ours right on " << ours << ", uchardet on "
              << theirs << "\n";
    EXPECT_GE(ours, theirs);
#endif
}

} // namespace
