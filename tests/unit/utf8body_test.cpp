// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/utf8body.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

namespace {

// Feeds bytes in pieces cut at the given lengths (the rest in one piece).
QString decodeInPieces(const QByteArray& bytes, const std::vector<qsizetype>& cuts, qsizetype reserve = 0)
{
    kadrix::Utf8BodyDecoder decoder;
    if (reserve > 0)
        decoder.reserve(reserve);
    qsizetype at = 0;
    for (const qsizetype n : cuts) {
        const qsizetype take = std::min(n, bytes.size() - at);
        decoder.append(QByteArrayView(bytes).sliced(at, take));
        at += take;
    }
    decoder.append(QByteArrayView(bytes).sliced(at));
    return decoder.finish();
}

// Where two long texts first differ (-1 if they do not), so that a failure
// shows the place rather than megabytes of text.
qsizetype firstDifference(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return i;
    }
    return a.size() == b.size() ? -1 : n;
}

std::string around(const QString& text, qsizetype at)
{
    const qsizetype from = std::max<qsizetype>(0, at - 4);
    return QString::number(at).toStdString() + ": " +
           QByteArray(reinterpret_cast<const char*>(text.utf16() + from),
                      std::min<qsizetype>(8, text.size() - from) * 2)
               .toHex(' ')
               .toStdString();
}

TEST(Utf8BodyDecoderTest, MatchesWholeDecodingOfTricksyBytes)
{
    struct Case {
        const char* label;
        QByteArray bytes;
        std::vector<qsizetype> cuts;
    };
    const std::vector<Case> cases = {
        {"two-byte letter split", "za\xC5\x82\xC3\xB3w", {3}},
        {"three-byte character split twice",
         "1\xE2\x82\xAC"
         "2",
         {2, 1}},
        {"four-byte character split in every place", "a\xF0\x9F\x98\x80z", {2, 1, 1}},
        {"truncated sequence at the end", "ab\xE2\x82", {3}},
        {"truncated sequences before ASCII, pieces ending after lead bytes",
         "\xC5"
         "a\xE2\x82"
         "b\xF0\x9F\x98"
         "c\xC5",
         {1, 2, 3, 4}},
        {"lone continuation bytes",
         "\x80\x80"
         "a\xBF",
         {1, 2}},
        {"continuation byte after a whole character", "\xC5\x82\x82\xC5\x82", {2}},
        {"lead byte after a lead byte", "\xC5\xC5\x82\xE2\xC5\x82", {1}},
        {"leading byte-order mark is dropped", "\xEF\xBB\xBFtekst", {1, 1}},
        {"only the first of two leading byte-order marks is dropped", "\xEF\xBB\xBF\xEF\xBB\xBF", {4}},
        {"half a byte-order mark at the start",
         "\xEF\xBB"
         "a",
         {1}},
        {"other character starting with EF at the start", "\xEF\xBC\x81\xC5\x82", {}},
        {"byte-order mark later is kept",
         "a\xEF\xBB\xBF"
         "b",
         {2}},
        {"byte-order mark in the second piece is kept", "a\xEF\xBB\xBF", {1}},
        {"byte-order mark amid Polish is kept", "\xC5\x82\xEF\xBB\xBF\xC3\xB3", {2}},
        {"overlong and surrogate forms",
         "\xC0\xAF"
         "x\xED\xA0\x80y\xF4\x90\x80\x80",
         {3, 4}},
        {"overlong 2-byte forms beside the smallest real one",
         "\xC0\x80\xC1\xBF"
         "a\xC2\x80\xDF\xBF",
         {}},
        {"overlong 3-byte forms beside the smallest real one",
         "\xE0\x80\x80\xE0\x9F\xBF"
         "b\xE0\xA0\x80",
         {}},
        {"surrogates and their neighbours", "\xED\xA0\x80\xED\xBF\xBF\xED\x9F\xBF\xEE\x80\x80", {3}},
        {"noncharacters and the last 3-byte character", "\xEF\xBF\xBF\xEF\xBF\xBE\xEF\xB7\x90", {}},
        {"4-byte forms at the edges of the range",
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"
         "c\xF0\x8F\xBF\xBF\xF4\x90\x80\x80\xF5\x80\x80\x80\xF8\x88\x80\x80\x80",
         {5}},
        {"no ASCII at all", "\xC5\x82\xC5\x82\xC5\x82\xFF", {1, 2, 2}},
        {"NUL bytes", QByteArray("a\0b\xC5\0", 5), {2}},
        {"empty", QByteArray(), {}},
        {"waiting character cut short by the next lead byte", "\xF0\x9F\xC5\x82\xE2", {1, 1, 1}},
        {"waiting character completed by a piece of continuation bytes only",
         "\xF0\x9F\x98\x80\x80",
         {1, 1, 1, 1}},
        {"run of stray continuation bytes cut anywhere", "\xC5\x82\x82\x82\x82\x82\x82\x82", {3, 2, 1}},
        {"piece ending in a lead byte that never starts a character", "a\xF8\x88\x80\xC0\x80", {2, 2}},
        {"empty pieces between the bytes of a character", "\xE2\x82\xAC", {0, 1, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        const QString want = QString::fromUtf8(c.bytes);
        EXPECT_EQ(decodeInPieces(c.bytes, c.cuts), want) << c.label;
        EXPECT_EQ(decodeInPieces(c.bytes, c.cuts, c.bytes.size()), want) << c.label;
    }
}

// Each awkward sequence at every place after a run of ASCII or of Polish
// letters, with the body whole and cut just past the sequence's first byte.
TEST(Utf8BodyDecoderTest, MatchesWholeDecodingAtEveryPlaceInABlock)
{
    const std::vector<QByteArray> snippets = {
        "\xC5\x82", // whole 2-byte letter
        "\xC5"
        "a",        // lead byte cut short by ASCII
        "\xC5",     // lead byte followed by the next lead byte
        "\x82",     // stray continuation byte
        "\xC0\x80", // overlong
        "\xC1\xBF", // overlong
        "\xC2\x80", // smallest 2-byte character
        "\xDF\xBF", // largest 2-byte character
        "\xE2\x82\xAC",
        "\xE2\x82",     // truncated 3-byte character
        "\xED\xA0\x80", // surrogate
        "\xEF\xBB\xBF", // byte-order mark
        "\xF0\x9F\x98\x80",
        "\xFF",
    };
    const QByteArray tail = QByteArray("\xC4\x85\xC4\x99").repeated(20) + ".";
    for (const QByteArray& snippet : snippets) {
        for (int offset = 0; offset < 70; ++offset) {
            // Up to the snippet either ASCII or two-byte letters (with one
            // ASCII byte to make an odd offset).
            const QByteArray ascii = QByteArray(offset, 'x');
            const QByteArray letters = QByteArray("\xC5\x82").repeated(offset / 2) + (offset % 2 ? "x" : "");
            for (const auto& [before, atEnd] : {std::pair{ascii, false}, std::pair{ascii, true},
                                                std::pair{letters, false}, std::pair{letters, true}}) {
                const QByteArray bytes = before + snippet + (atEnd ? QByteArray() : tail);
                const QString want = QString::fromUtf8(bytes);
                const std::string label = bytes.toHex(' ').toStdString();
                ASSERT_EQ(decodeInPieces(bytes, {}), want) << label;
                ASSERT_EQ(decodeInPieces(bytes, {offset + 1}), want) << label;
            }
        }
    }
}

// Every 2- and 3-byte lead with every following byte, and 4-byte leads with a
// spread of them, between Polish letters and fed in pieces of the kind
// libcurl hands over: the streamed text must agree with the whole-body one.
TEST(Utf8BodyDecoderTest, MatchesWholeDecodingOfEveryShortSequence)
{
    QByteArray bytes;
    const QByteArray letter = "\xC5\xBC"; // ż
    for (int b0 = 0x80; b0 <= 0xFF; ++b0) {
        for (int b1 = 0; b1 <= 0xFF; ++b1) {
            bytes += letter;
            bytes += static_cast<char>(b0);
            bytes += static_cast<char>(b1);
        }
        bytes += 'x';
    }
    for (int b0 = 0xE0; b0 <= 0xEF; ++b0) {
        for (int b1 = 0; b1 <= 0xFF; ++b1) {
            for (int b2 = 0; b2 <= 0xFF; ++b2) {
                bytes += letter;
                bytes += static_cast<char>(b0);
                bytes += static_cast<char>(b1);
                bytes += static_cast<char>(b2);
            }
            bytes += 'x';
        }
    }
    const int spread[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC5, 0xE2, 0xF0, 0xFF};
    for (int b0 = 0xF0; b0 <= 0xF7; ++b0) {
        for (int b1 = 0; b1 <= 0xFF; ++b1) {
            for (const int b2 : spread) {
                for (const int b3 : spread) {
                    bytes += letter;
                    bytes += static_cast<char>(b0);
                    bytes += static_cast<char>(b1);
                    bytes += static_cast<char>(b2);
                    bytes += static_cast<char>(b3);
                }
            }
            bytes += 'x';
        }
    }
    const QString want = QString::fromUtf8(bytes);
    for (const qsizetype piece : {qsizetype{16384}, qsizetype{1021}, qsizetype{3}}) {
        for (const qsizetype reserve : {qsizetype{0}, bytes.size()}) {
            const QString got =
                decodeInPieces(bytes, std::vector<qsizetype>(bytes.size() / piece, piece), reserve);
            const qsizetype at = firstDifference(got, want);
            EXPECT_EQ(at, -1) << "pieces of " << piece << ", reserved " << reserve << "; got "
                              << around(got, at) << ", want " << around(want, at);
        }
    }
}

// Random bytes fed in random pieces: every way of splitting must give the
// whole-body text. A third are short strings drawn from pieces of UTF-8
// sequences; the rest are longer and mostly Polish letters, with whole and
// broken sequences of every length among them.
TEST(Utf8BodyDecoderTest, MatchesWholeDecodingForRandomSplits)
{
    const unsigned char pool[] = {'a',  '\n', 0x00, 0xC5, 0x82, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80,
                                  0xEF, 0xBB, 0xBF, 0xFF, 0xC0, 0xED, 0xA0, 0xF4, 0x90, 0xE0, 0xC2};
    const QByteArray letters[] = {"\xC4\x85", "\xC4\x87", "\xC4\x99", "\xC5\x82", "\xC5\x84",
                                  "\xC3\xB3", "\xC5\x9B", "\xC5\xBA", "\xC5\xBC", "\xC5\x81"};
    const QByteArray others[] = {"\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\xED\xA0\x80",
                                 "\xC0\x80"};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pick(0, sizeof pool - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> shortLength(0, 24);
    std::uniform_int_distribution<int> longLength(0, 160);
    std::uniform_int_distribution<qsizetype> shortCut(0, 5);
    std::uniform_int_distribution<qsizetype> longCut(0, 90);
    for (int round = 0; round < 60000; ++round) {
        const bool mostlyLetters = round % 3 != 0;
        QByteArray bytes;
        if (mostlyLetters) {
            for (int i = longLength(random); i > 0; --i) {
                const int p = percent(random);
                if (p < 75)
                    bytes += letters[static_cast<size_t>(p) % std::size(letters)];
                else if (p < 85)
                    bytes += static_cast<char>('a' + p % 26);
                else if (p < 92)
                    bytes += others[static_cast<size_t>(p) % std::size(others)];
                else
                    bytes += static_cast<char>(pool[pick(random)]);
            }
        } else {
            for (int i = shortLength(random); i > 0; --i)
                bytes += static_cast<char>(pool[pick(random)]);
        }
        std::vector<qsizetype> cuts;
        for (qsizetype left = bytes.size(); left > 0;) {
            cuts.push_back(mostlyLetters ? longCut(random) : shortCut(random));
            left -= cuts.back();
        }
        const QString got = decodeInPieces(bytes, cuts, round % 2 ? bytes.size() : 0);
        ASSERT_EQ(got, QString::fromUtf8(bytes)) << bytes.toHex(' ').toStdString();
    }
}

TEST(Utf8BodyDecoderTest, GrowsPastTheReservation)
{
    const QByteArray bytes = QByteArray("Zaż\xC3\xB3\xC5\x82\xC4\x87 ").repeated(5000);
    const QString want = QString::fromUtf8(bytes);
    for (const qsizetype piece : {qsizetype{7}, qsizetype{4093}}) {
        const QString got = decodeInPieces(bytes, std::vector<qsizetype>(300, piece), 10);
        EXPECT_EQ(firstDifference(got, want), -1) << "pieces of " << piece;
    }
}

// The size to reserve comes from the server's header, which may claim far
// more than it sends; the text handed back keeps no room it does not use.
TEST(Utf8BodyDecoderTest, ReservesLittleUpFrontAndReturnsNoSpareRoom)
{
    constexpr qsizetype mib = 1024 * 1024;
    kadrix::Utf8BodyDecoder decoder;
    decoder.reserve(256 * mib);
    EXPECT_LE(decoder.capacity(), 4 * mib);
    decoder.append("kr\xC3\xB3tko");
    const QString shortText = decoder.finish();
    EXPECT_EQ(shortText, u"krótko");
    EXPECT_LE(shortText.capacity(), 64);

    // Polish letters take two bytes each: a reservation by the byte count
    // is twice the text.
    const QByteArray polish = QByteArray("\xC5\xBC").repeated(mib);
    decoder.reserve(polish.size());
    for (qsizetype at = 0; at < polish.size(); at += 16384)
        decoder.append(QByteArrayView(polish).sliced(at, 16384));
    const QString text = decoder.finish();
    EXPECT_EQ(text.size(), mib);
    EXPECT_LE(text.capacity(), text.size() + text.size() / 16);
}

// One decoder for one body after another: nothing of the first, not even
// whether its byte-order mark was dropped, reaches the second.
TEST(Utf8BodyDecoderTest, StartsAfreshAfterFinish)
{
    kadrix::Utf8BodyDecoder decoder;
    for (const QByteArray& body : {QByteArray("\xEF\xBB\xBFpierwszy\xE2\x82"),
                                   QByteArray("\xEF\xBB\xBF"
                                              "drugi"),
                                   QByteArray("\x82trzeci")}) {
        decoder.append(QByteArrayView(body).first(body.size() - 1));
        decoder.append(QByteArrayView(body).last(1));
        EXPECT_EQ(decoder.finish(), QString::fromUtf8(body)) << body.toHex(' ').toStdString();
    }
}

} // namespace
