// SPDX-License-Identifier: GPL-3.0-or-later
// The player's on-screen note: shown over the window, replaced by the next
// one, gone after a while, as large as the window allows, and an alert to
// screen readers each time it appears.

#include "support/qtprinters.h"
#include "support/showcounter.h"
#include "ui/accessibility.h"
#include "ui/player/onscreennote.h"

#include <QAccessible>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kadrix {
namespace {

using test::ShowCounter;

class Note : public testing::Test {
protected:
    void SetUp() override
    {
        installAccessibility();
        m_window.resize(870, 640);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    QWidget m_window;
};

TEST_F(Note, ShownNamedReplacedAndGone)
{
    OnScreenNote note(&m_window);
    ShowCounter counter;
    note.installEventFilter(&counter);
    EXPECT_FALSE(note.isVisible());

    note.showNote(QStringLiteral("Głośność: 40%"));
    EXPECT_TRUE(note.isVisible());
    EXPECT_EQ(note.text(), QStringLiteral("Głośność: 40%"));
    EXPECT_TRUE(m_window.rect().contains(note.geometry()));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&note);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Głośność: 40%"));
    EXPECT_EQ(face->role(), QAccessible::AlertMessage);
    EXPECT_FALSE(face->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(counter.shown, 1);

    // The next note takes the place of the first, and appears anew, as the
    // same words again do.
    const auto next = [&](const QString& text, int shown) {
        note.showNote(text);
        return QTest::qWaitFor([&] { return counter.shown == shown; }, OnScreenNote::kGapMs * 20);
    };
    EXPECT_TRUE(next(QStringLiteral("Wyciszono"), 2));
    EXPECT_TRUE(next(QStringLiteral("Wyciszono"), 3));
    EXPECT_EQ(note.text(), QStringLiteral("Wyciszono"));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Wyciszono"));
    EXPECT_EQ(m_window.findChildren<OnScreenNote*>().size(), 1);

    // It goes by itself, and a note after that shows again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !note.isVisible(); }, OnScreenNote::kShownMs * 5));
    note.showNote(QStringLiteral("+10 s"));
    EXPECT_TRUE(note.isVisible());
}

// A flood of notes (a desktop client setting the speed thousands of times
// a second) shows the first at once and then the last, not every one.
TEST_F(Note, AFloodShowsItsFirstAndItsLast)
{
    OnScreenNote note(&m_window);
    ShowCounter counter;
    note.installEventFilter(&counter);
    for (int i = 1; i <= 1000; ++i)
        note.showNote(QStringLiteral("Prędkość: %1").arg(i));
    EXPECT_EQ(note.text(), QStringLiteral("Prędkość: 1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return note.text() == QStringLiteral("Prędkość: 1000"); },
                                OnScreenNote::kGapMs * 20))
        << note.text().toStdString();
    EXPECT_EQ(counter.shown, 2);
}

TEST_F(Note, GrowsWithTheWindowAndStaysInIt)
{
    OnScreenNote note(&m_window);
    note.showNote(QStringLiteral("Prędkość: 1,25×"));
    const QSize small = note.size();

    // Full screen on a large monitor: the note grows with the window it
    // lies in, and stays within it.
    m_window.resize(2560, 1440);
    EXPECT_TRUE(QTest::qWaitFor([&] { return note.height() > small.height() * 2; }, 5000))
        << note.height() << " against " << small.height();
    EXPECT_TRUE(m_window.rect().contains(note.geometry()));

    // A window too small for the words: the note is cut to the window,
    // never drawn outside it.
    m_window.resize(60, 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window.rect().contains(note.geometry()); }, 5000));
}

} // namespace
} // namespace kadrix
