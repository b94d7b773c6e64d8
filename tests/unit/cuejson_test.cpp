// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/page/cuejson.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Times are in milliseconds. The fields not set here keep their defaults, so a test sets top,
// position or align on the returned cue itself.
kadrix::Cue cue(qint64 start, qint64 end, const char* utf8)
{
    return kadrix::Cue{start, end, QString::fromUtf8(utf8)};
}

} // namespace

TEST(SubtitleJson, SecondsAndText)
{
    // The times come out in seconds: 1500 becomes 1.5 and 62250 becomes 62.25.
    const QJsonArray json = kadrix::cuesToJson({cue(1500, 62250, "<i>a</i>\nb")});
    ASSERT_EQ(json.size(), 1);
    const QJsonObject first = json[0].toObject();
    EXPECT_DOUBLE_EQ(first[QStringLiteral("start")].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(first[QStringLiteral("end")].toDouble(), 62.25);
    // Markup and the line break reach the page's text as they stand, neither stripped nor
    // converted.
    EXPECT_EQ(first[QStringLiteral("text")].toString(), QStringLiteral("<i>a</i>\nb"));
    EXPECT_FALSE(first.contains(QStringLiteral("top")));
}

TEST(SubtitleJson, ACueAtTheTopSaysSo)
{
    kadrix::Cue top = cue(0, 1000, "u góry");
    top.top = true;
    // The second cue keeps the default, which must leave the key out altogether rather than write
    // it as false.
    const QJsonArray json = kadrix::cuesToJson({top, cue(0, 1000, "na dole")});
    ASSERT_EQ(json.size(), 2);
    EXPECT_EQ(json[0].toObject()[QStringLiteral("top")], QJsonValue(true));
    EXPECT_FALSE(json[1].toObject().contains(QStringLiteral("top")));
}

TEST(SubtitleJson, ACuePlacedAcrossThePictureSaysWhere)
{
    kadrix::Cue placed = cue(0, 1000, "z lewej");
    placed.position = 10;
    placed.align = kadrix::CueAlign::Start;
    const QJsonArray json = kadrix::cuesToJson({placed, cue(0, 1000, "pośrodku")});
    ASSERT_EQ(json.size(), 2);
    // The position stays a number, while the alignment is written as a lower-case word.
    EXPECT_EQ(json[0].toObject()[QStringLiteral("position")], QJsonValue(10));
    EXPECT_EQ(json[0].toObject()[QStringLiteral("align")], QJsonValue(QStringLiteral("start")));
    EXPECT_FALSE(json[1].toObject().contains(QStringLiteral("position")));
    EXPECT_FALSE(json[1].toObject().contains(QStringLiteral("align")));
}
