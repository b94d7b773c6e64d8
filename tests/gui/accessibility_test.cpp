// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows tell a screen reader: window roles, the film list named
// by its label, the title bar's buttons by what they do. (Reading it over
// the AT-SPI bus, with the live changes, is the end-to-end test's part.)
#include "support/appwindows.h"
#include "ui/accessibility.h"
#include "ui/main.h"
#include "ui/player/pl.h"
#include "ui/skin/controls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace kadrix;

namespace {

// Each test gets its own temporary working directory with a two-film db.txt and the DarkMetro
// skin, and both windows built on top of it. The tests then ask QAccessible about the live widgets
// and compare the answers with what the widgets show.
class Accessibility : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any window exists. Qt caches the interface it makes for an object, so
        // whatever this installs has to be in place before a widget is first asked for one.
        installAccessibility();
        ASSERT_TRUE(m_dir.isValid());
        QFile db(m_dir.filePath(QStringLiteral("db.txt")));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write("Automat=v100\r\nFraktal=v200\r\n");
        db.close();
        const QString skin = qEnvironmentVariable("KADRIX_SOURCE_DIR") + QStringLiteral("/demo/DarkMetro/");
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("DarkMetro")));
        for (const char* file : {"Options.dat", "icon.png"})
            ASSERT_TRUE(QFile::copy(skin + QLatin1String(file),
                                    m_dir.filePath(QStringLiteral("DarkMetro/") + QLatin1String(file))));
        m_oldCwd = QDir::currentPath();
        // No path is handed to the windows below, yet the list shows the films written above: they
        // are found through the working directory, so this must come before showAppWindows.
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));

        // Nobody listens there: the news strip shows an error page, which is
        // no matter here.
        ASSERT_NO_FATAL_FAILURE(test::showAppWindows(m_form, m_player, test::deadSites()));
    }

    void TearDown() override
    {
        // The windows go first, then the old working directory comes back, and only then does
        // m_dir, destroyed with the fixture, remove the directory. The process is thus not left
        // standing in a deleted one.
        m_form.reset();
        m_player.reset();
        QDir::setCurrent(m_oldCwd);
    }

    // Null when Qt has no interface for the object, so callers assert on the result before using
    // it. Qt keeps ownership of the interface.
    static QAccessibleInterface* of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
    // Both the object name and the type have to match; otherwise the result is null.
    template <typename T> T* child(const char* name) const
    {
        return m_form->findChild<T*>(QString::fromLatin1(name));
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<TForm2> m_player;
};

} // namespace

TEST_F(Accessibility, BothWindowsAreWindows)
{
    for (QWidget* window : {static_cast<QWidget*>(m_form.get()), static_cast<QWidget*>(m_player.get())}) {
        SCOPED_TRACE(window->metaObject()->className());
        QAccessibleInterface* iface = of(window);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Window);
        EXPECT_EQ(iface->text(QAccessible::Name), window->windowTitle());
    }
    // Other plain widgets keep the roles Qt gives them.
    QAccessibleInterface* client = of(m_form->findChild<QWidget*>(QStringLiteral("clientArea")));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->role(), QAccessible::Client);
}

TEST_F(Accessibility, ListIsNamedByItsLabel)
{
    auto* list = child<TsListBox>("sListBox1");
    auto* label = child<TsLabelFX>("sLabelFX1");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(label, nullptr);
    QAccessibleInterface* iface = of(list);
    ASSERT_NE(iface, nullptr);
    // The 2 is the number of films in db.txt, so the list has to be filled before the label's text
    // is final.
    EXPECT_EQ(label->text(), QStringLiteral("Dostepne filmy (2):"));
    EXPECT_EQ(iface->text(QAccessible::Name), label->text());
    // And the label says what it labels.
    const auto labelled = of(label)->relations(QAccessible::Labelled);
    // Each relation is a pair of an interface and its kind. One pair that leads to the list is
    // enough, so further relations on the label would not fail the test.
    EXPECT_TRUE(std::any_of(labelled.begin(), labelled.end(),
                            [&](const auto& relation) { return relation.first->object() == list; }));
    // Fatal on a mismatch, because child(0) and child(1) are dereferenced right after.
    ASSERT_EQ(iface->childCount(), 2);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), QStringLiteral("Automat"));
    EXPECT_EQ(iface->child(1)->text(QAccessible::Name), QStringLiteral("Fraktal"));
}

TEST_F(Accessibility, ButtonsAreNamed)
{
    // The name expected of sButton1 is its caption before a film has been selected; a selection
    // changes that caption, and nothing in this test makes one.
    const struct {
        const char* object;
        QString name;
    } buttons[] = {
        {"skinMinimizeButton", QStringLiteral("Minimalizuj")},
        {"skinCloseButton", QStringLiteral("Zamknij")},
        {"sButton1", QStringLiteral("Kliknij dwukrotnie na film z listy po lewej, aby odtworzyc")},
        {"sButton3", QStringLiteral("Pelny opis")},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.object);
        auto* button = child<QAbstractButton>(b.object);
        ASSERT_NE(button, nullptr);
        QAccessibleInterface* iface = of(button);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        EXPECT_EQ(iface->text(QAccessible::Name), b.name);
    }
}
