// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's list and buttons under the keyboard, as a classic list
// box and push button answer it.

#include "ui/skin/controls.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kadrix {
namespace {

// One key press to try; the label only names the case in a failure's trace.
struct KeyCase {
    const char* label;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

TEST(ListBox, FirstArrowWithNothingSelectedSelectsTheFirstRow)
{
    const KeyCase cases[] = {
        {"Down", Qt::Key_Down, Qt::NoModifier},
        {"Up", Qt::Key_Up, Qt::NoModifier},
        {"Down on the keypad", Qt::Key_Down, Qt::KeypadModifier},
    };
    // Each pass builds its own list, so no selection or current row carries over from the case
    // before.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.label);
        TsListBox list;
        list.addItems({QStringLiteral("Pierwszy"), QStringLiteral("Drugi"), QStringLiteral("Trzeci")});
        list.show();
        list.activateWindow();
        // Keyboard focus takes effect only in an active window, so the wait comes before
        // setFocus().
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
        list.setFocus();
        // Showing and focusing the list must not select a row by itself, or the key would not be
        // the first step.
        ASSERT_FALSE(list.selectionModel()->hasSelection());

        QTest::keyClick(&list, c.key, c.modifiers);
        // Up lands on row 0 as well, not on the last row.
        EXPECT_EQ(list.currentRow(), 0);
        EXPECT_TRUE(list.isRowSelected(0));

        // From a selected row the arrows move as ever.
        QTest::keyClick(&list, Qt::Key_Down, c.modifiers);
        // The second key is Down in the Up case too, so every case goes from row 0 to row 1.
        EXPECT_EQ(list.currentRow(), 1);
        EXPECT_TRUE(list.isRowSelected(1));
    }
}

TEST(Button, ReturnAndEnterPressAFocusedButtonAsSpaceDoes)
{
    // Qt tells the main Return key from the keypad's Enter, so each has its own case.
    const KeyCase cases[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget window;
        // The window owns the button and deletes it at the end of the pass.
        auto* button = new TsButton(&window);
        button->setText(QStringLiteral("Pelny opis"));
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());

        // keyClick() sends a press and a release; Space clicks only on the release.
        QTest::keyClick(button, c.key, c.modifiers);
        // An exact count also catches a key that clicks twice.
        EXPECT_EQ(clicks, 1);
    }
}

} // namespace
} // namespace kadrix
