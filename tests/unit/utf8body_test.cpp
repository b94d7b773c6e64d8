#include "utf8body.h"

#include <gtest/gtest.h>

#include <random>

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
        {"lone continuation bytes",
         "\x80\x80"
         "a\xBF",
         {1, 2}},
        {"leading byte-order mark is dropped", "\xEF\xBB\xBFtekst", {1, 1}},
        {"byte-order mark later is kept",
         "a\xEF\xBB\xBF"
         "b",
         {2}},
        {"byte-order mark in the second piece is kept", "a\xEF\xBB\xBF", {1}},
        {"overlong and surrogate forms",
         "\xC0\xAF"
         "x\xED\xA0\x80y\xF4\x90\x80\x80",
         {3, 4}},
        {"no ASCII at all", "\xC5\x82\xC5\x82\xC5\x82\xFF", {1, 2, 2}},
        {"NUL bytes", QByteArray("a\0b\xC5\0", 5), {2}},
        {"empty", QByteArray(), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeInPieces(c.bytes, c.cuts), QString::fromUtf8(c.bytes)) << c.label;
        EXPECT_EQ(decodeInPieces(c.bytes, c.cuts, c.bytes.size()), QString::fromUtf8(c.bytes)) << c.label;
    }
}

// Random bytes drawn mostly from pieces of UTF-8 sequences, fed in random
// pieces: every way of splitting must give the whole-body text.
TEST(Utf8BodyDecoderTest, MatchesWholeDecodingForRandomSplits)
{
    const unsigned char pool[] = {'a',  '\n', 0x00, 0xC5, 0x82, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80,
                                  0xEF, 0xBB, 0xBF, 0xFF, 0xC0, 0xED, 0xA0, 0xF4, 0x90, 0xE0, 0xC2};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pick(0, sizeof pool - 1);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<qsizetype> cut(0, 5);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        for (int i = length(random); i > 0; --i)
            bytes.append(static_cast<char>(pool[pick(random)]));
        std::vector<qsizetype> cuts;
        for (qsizetype left = bytes.size(); left > 0;) {
            cuts.push_back(cut(random));
            left -= cuts.back();
        }
        const QString got = decodeInPieces(bytes, cuts, round % 2 ? bytes.size() : 0);
        ASSERT_EQ(got, QString::fromUtf8(bytes)) << bytes.toHex(' ').toStdString();
    }
}

TEST(Utf8BodyDecoderTest, GrowsPastTheReservation)
{
    const QByteArray bytes = QByteArray("Zaż\xC3\xB3\xC5\x82\xC4\x87 ").repeated(5000);
    EXPECT_EQ(decodeInPieces(bytes, std::vector<qsizetype>(300, 7), 10), QString::fromUtf8(bytes));
}

} // namespace
