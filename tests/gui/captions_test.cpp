// SPDX-License-Identifier: GPL-3.0-or-later
// Films' names as the main window shows them, with the skin on: cut to fit
// where they are too long, shown whole in tooltips, and never read as
// markup.

#include "support/appwindows.h"
#include "support/modalcatcher.h"
#include "ui/main.h"
#include "ui/skin/controls.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace kadrix {
namespace {

const QString kLongName = QStringLiteral("Nocny pociąg do Przemyśla / Night Train to Przemyśl, "
                                         "wersja reżyserska (Director's Cut) (2021)");
// A catalogue's name ends at its first "=", so its image has no value.
const QString kMarkupName = QStringLiteral("<b>Gruby</b> <img src> &amp; cienki (2001)");
const QString kLongMarkupName = QStringLiteral("<b>Bardzo</b> <img src> &amp; długi tytuł filmu, "
                                               "który nie mieści się w wierszu listy (1999)");

// The text a user reads in a tooltip: Qt shows one that looks like markup
// as rich text.
QString shownToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText().replace(QChar::LineSeparator, u'\n');
}

// The main window with DarkMetro on, over a catalogue of the given names,
// against sites nobody listens on.
class Captions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QByteArray db;
        for (qsizetype i = 0; i < names.size(); ++i)
            db += names[i].toUtf8() + "=v" + QByteArray::number(i) + "\n";
        QFile file(m_dir.filePath(QStringLiteral("db.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(db);
        file.close();
        const QString skin = qEnvironmentVariable("KADRIX_SOURCE_DIR") + QStringLiteral("/demo/DarkMetro/");
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("DarkMetro")));
        for (const char* name : {"Options.dat", "icon.png"})
            ASSERT_TRUE(QFile::copy(skin + QLatin1String(name),
                                    m_dir.filePath(QStringLiteral("DarkMetro/") + QLatin1String(name))));
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        m_form = std::make_unique<TForm1>(test::deadSites());
        ASSERT_NO_FATAL_FAILURE(test::startMainWindow(*m_form));
        ASSERT_NE(m_form->findChild<QLabel*>(QStringLiteral("skinCaption")), nullptr) << "the skin is off";
    }
    void TearDown() override
    {
        m_form.reset();
        QDir::setCurrent(m_oldCwd);
        SelectedVideoId.clear();
    }

    TsListBox* list() const { return m_form->findChild<TsListBox*>(QStringLiteral("sListBox1")); }
    TsButton* playButton() const { return m_form->findChild<TsButton*>(QStringLiteral("sButton1")); }

    // Selects a film; the dead film site ends the selection with a report.
    void select(int row)
    {
        test::ModalCatcher catcher;
        list()->setCurrentRow(row);
        m_form->sListBox1DblClick();
        ASSERT_EQ(catcher.boxes().size(), 1u);
    }

    // The tooltip the list shows over a row, or none.
    QString listToolTip(int row)
    {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        QWidget* viewport = list()->viewport();
        const QPoint at = list()->rowRect(row).center();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? shownToolTip(QToolTip::text()) : QString();
    }

    const QStringList names = {QStringLiteral("Rejs (1970)"), kLongName,
                               QStringLiteral("Tom & Jerry (1940) ") + kLongName, kMarkupName,
                               kLongMarkupName};
    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<TForm1> m_form;
};

TEST_F(Captions, PlayButtonCutsTheNameToItsWidthAndNamesItWhole)
{
    for (int row = 0; row < names.size(); ++row) {
        const QString& name = names[row];
        SCOPED_TRACE(name.toStdString());
        select(row);

        TsButton* button = playButton();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const int width =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        const QStringList lines =
            button->text().replace(QStringLiteral("&&"), QStringLiteral("&")).split(u'\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QStringLiteral("Odtworz"));
        const bool fits = button->fontMetrics().horizontalAdvance(name) <= width;
        if (fits) {
            EXPECT_EQ(lines[1], name);
        } else {
            EXPECT_TRUE(lines[1].endsWith(u'…')) << lines[1].toStdString();
            EXPECT_TRUE(name.startsWith(lines[1].chopped(1))) << lines[1].toStdString();
        }
        EXPECT_LE(button->fontMetrics().horizontalAdvance(lines[1]), width);

        const QString caption = QStringLiteral("Odtworz\n") + name;
        EXPECT_EQ(shownToolTip(button->toolTip()), caption);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), caption);
    }
    // Both kinds of name are in the table.
    EXPECT_LE(playButton()->fontMetrics().horizontalAdvance(names[0]), playButton()->width());
    EXPECT_GT(playButton()->fontMetrics().horizontalAdvance(kLongName), playButton()->width());
}

TEST_F(Captions, ListShowsANameItCutsWholeInTheRowsTooltip)
{
    const QFontMetrics metrics = list()->fontMetrics();
    for (int row = 0; row < names.size(); ++row) {
        const QString& name = names[row];
        SCOPED_TRACE(name.toStdString());
        const bool cut = metrics.horizontalAdvance(name) > list()->viewport()->width();
        EXPECT_EQ(listToolTip(row), cut ? name : QString());
    }
    EXPECT_FALSE(metrics.horizontalAdvance(names[0]) > list()->viewport()->width());
    EXPECT_TRUE(metrics.horizontalAdvance(kLongMarkupName) > list()->viewport()->width());
}

// A label that read the name as rich text would drop the tags, draw an
// image and an "&", and size itself to that: the caption was cut short.
TEST_F(Captions, MarkupInANameIsShownAsItStands)
{
    select(int(names.indexOf(kMarkupName)));
    auto* caption = m_form->findChild<QLabel*>(QStringLiteral("skinCaption"));
    const QString title = QStringLiteral("Kadrix! -") + kMarkupName;
    EXPECT_EQ(caption->text(), title);
    EXPECT_EQ(caption->textFormat(), Qt::PlainText);
    EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(title));
    EXPECT_EQ(shownToolTip(playButton()->toolTip()), QStringLiteral("Odtworz\n") + kMarkupName);
    EXPECT_EQ(playButton()->text(), QStringLiteral("Odtworz\n<b>Gruby</b> <img src> &&amp; cienki (2001)"));
    // The caption follows the window's title, whatever it holds.
    const QString other = QStringLiteral("Kadrix! -<i>Obraz</i> <img src=x> &lt;");
    m_form->setWindowTitle(other);
    EXPECT_EQ(caption->text(), other);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return caption->width() >= caption->fontMetrics().horizontalAdvance(other); }, 5000));
    for (const char* label : {"sLabelFX1", "skinAddedTitle"})
        EXPECT_EQ(m_form->findChild<QLabel*>(QLatin1String(label))->textFormat(), Qt::PlainText) << label;
}

} // namespace
} // namespace kadrix
