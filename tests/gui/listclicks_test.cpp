// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's list under the mouse: a double-click is about the row
// the user pointed at, whatever the list does between its two presses.

#include "support/appwindows.h"
#include "support/modalcatcher.h"
#include "ui/main.h"
#include "ui/skin/controls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace kadrix {
namespace {

// The main window over a catalogue longer than its list, against sites
// nobody listens on: a selection ends with a report, after naming its film.
class ListWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QByteArray db;
        for (int i = 0; i < kFilms; ++i)
            db += "Film " + QByteArray::number(i) + "=v" + QByteArray::number(i) + "\n";
        QFile file(m_dir.filePath(QStringLiteral("db.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(db);
        file.close();
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        m_form = std::make_unique<TForm1>(test::deadSites());
        ASSERT_NO_FATAL_FAILURE(test::startMainWindow(*m_form));
        SelectedVideoId.clear();
    }
    void TearDown() override
    {
        m_form.reset();
        QDir::setCurrent(m_oldCwd);
        SelectedVideoId.clear();
    }

    TsListBox* list() const { return m_form->findChild<TsListBox*>(QStringLiteral("sListBox1")); }

    static constexpr int kFilms = 40;
    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<TForm1> m_form;
};

// The first press selects the partly hidden row and scrolls it into view,
// so that the second press of the double-click falls on the row below.
TEST_F(ListWindow, DoubleClickOnThePartlyHiddenLastRowActsOnThatRow)
{
    QWidget* viewport = list()->viewport();
    int partial = -1;
    for (int row = 0; row < kFilms && partial < 0; ++row) {
        const QRect r = list()->rowRect(row);
        if (r.top() < viewport->height() && r.bottom() >= viewport->height())
            partial = row;
    }
    ASSERT_GE(partial, 0) << "no row is cut by the list's bottom edge";
    const QRect r = list()->rowRect(partial);
    const QPoint at(r.center().x(), (r.top() + viewport->height() - 1) / 2 + 1);
    ASSERT_EQ(list()->indexAt(at).row(), partial);

    // The two clicks as the window system reports them, close enough in time
    // for a double-click; the list scrolls between them.
    QWindow* window = m_form->windowHandle();
    const QPointF local = viewport->mapTo(m_form.get(), at);
    const QPointF global = window->mapToGlobal(local.toPoint());
    const int t = QTest::lastMouseTimestamp + 1000;
    const auto send = [&](QEvent::Type type, int time) {
        qt_handleMouseEvent(window, local, global,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton,
                            type, Qt::NoModifier, time);
        QCoreApplication::processEvents();
    };
    test::ModalCatcher catcher;
    send(QEvent::MouseButtonPress, t);
    send(QEvent::MouseButtonRelease, t + 20);
    ASSERT_EQ(list()->currentRow(), partial);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->indexAt(at).row() != partial; }, 5000))
        << "the list did not scroll the row into view";
    send(QEvent::MouseButtonPress, t + 40);
    send(QEvent::MouseButtonRelease, t + 60);
    QTest::lastMouseTimestamp = t + 1000;

    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(SelectedVideoId, QStringLiteral("v%1").arg(partial));
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Kadrix! -Film %1").arg(partial));
    EXPECT_EQ(list()->currentRow(), partial);
    EXPECT_TRUE(list()->isRowSelected(partial));
}

} // namespace
} // namespace kadrix
