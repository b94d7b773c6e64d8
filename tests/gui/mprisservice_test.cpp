// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's media controls as another client on a private session bus
// sees them, with no browser: what changes reaches it a few times however
// often the film changes, and the last of each change always arrives.

#include "support/desktopbus.h"
#include "support/qtprinters.h"
#include "ui/player/desktop/mprisservice.h"

#include <QDBusMessage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kadrix {
namespace {

class Mpris : public testing::Test {
protected:
    void SetUp() override
    {
        m_client.listenToPlayer();
        m_service.setFilm(QStringLiteral("Nocny pociąg"));
        m_service.setPublished(true);
        ASSERT_TRUE(m_service.published()) << "no session bus";
    }

    QVariant lastAnnounced(const QString& property) const
    {
        const QVariantList values = m_client.announced(property);
        return values.isEmpty() ? QVariant() : values.last();
    }
    int seekedSignals() const
    {
        int n = 0;
        for (const QDBusMessage& m : m_client.signalsSeen())
            n += m.member() == QLatin1String("Seeked");
        return n;
    }

    QWidget m_window;
    MprisService m_service{&m_window};
    test::MediaControlsClient m_client;
};

// A page that sets its title, its film's speed and volume and its place
// thousands of times, all before the desktop hears of the first.
TEST_F(Mpris, AFloodReachesTheDesktopAsItsFirstAndItsLast)
{
    constexpr int kChanges = 3000;
    FilmState state;
    state.video = true;
    state.paused = false;
    for (int i = 1; i <= kChanges; ++i) {
        const bool last = i == kChanges;
        state.rate = last ? 1.5 : i % 2 ? 1.25 : 1;
        state.volume = last ? 0.5 : i % 2 ? 0.7 : 0.8;
        m_service.setState(state);
        m_service.setTitle(last ? QStringLiteral("Koniec") : QStringLiteral("Tytuł %1").arg(i));
        m_service.filmSeeked(last ? 30 : i % 60);
    }
    const auto lastTitle = [&] {
        const QVariantList metadata = m_client.announced(QStringLiteral("Metadata"));
        return metadata.isEmpty() ? QVariant() : metadata.last().toMap().value(QStringLiteral("xesam:title"));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastTitle() == QLatin1String("Koniec"); }, 10000))
        << lastTitle().toString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastAnnounced(QStringLiteral("Rate")) == 1.5; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastAnnounced(QStringLiteral("Volume")) == 0.5; }, 10000));
    for (const char* property : {"Metadata", "Rate", "Volume", "PlaybackStatus"}) {
        SCOPED_TRACE(property);
        EXPECT_LE(m_client.announced(QString::fromLatin1(property)).size(), 3);
    }
    EXPECT_LE(seekedSignals(), 3);
    const auto lastSeeked = [&] {
        QVariant at;
        for (const QDBusMessage& m : m_client.signalsSeen()) {
            if (m.member() == QLatin1String("Seeked"))
                at = m.arguments().value(0);
        }
        return at;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastSeeked() == QVariant(qlonglong(30'000'000)); }, 10000));
}

// Nothing waiting goes out once the entry has left the bus.
TEST_F(Mpris, NothingIsAnnouncedOnceTheEntryIsGone)
{
    FilmState state;
    state.video = true;
    m_service.setState(state);
    state.rate = 2;
    m_service.setState(state);
    m_service.setPublished(false);
    QTest::qWait(1000);
    EXPECT_EQ(m_client.announced(QStringLiteral("Rate")), QVariantList{});
}

} // namespace
} // namespace kadrix
