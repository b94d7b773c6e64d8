// SPDX-License-Identifier: GPL-3.0-or-later
// The main and player windows as built: controls, layout, start-up.

#include "kadrix/error.h"
#include "support/appwindows.h"
#include "support/loopbackserver.h"
#include "support/modalcatcher.h"
#include "ui/browser/browserengine.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/memotext.h"
#include "ui/player/pl.h"
#include "ui/skin/controls.h"
#include "ui/skin/skinmanager.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace kadrix {
namespace {

// The windows must not depend on the network to be built.
using test::deadSites;

// What one control must look like once the window is built: its object name, the class name its
// meta-object gives, the object name of its parent widget, and its geometry in that parent's
// coordinates.
struct ControlRow {
    const char* name;
    const char* kind;
    const char* parent;
    QRect geometry;
};

TEST(MainWindow, ControlsAsLaidOut)
{
    TForm1 form(deadSites());
    // Geometries are relative to the parent, so sButton1 at (16, 216) inside sPanel1 at (265, 25)
    // lies at (281, 241) in the client area. The grid vvv has a height of 0: it exists and has a
    // model, yet takes up no pixels.
    const ControlRow rows[] = {
        {"sLabelFX1", "kadrix::TsLabelFX", "clientArea", {0, 0, 80, 21}},
        {"sListBox1", "kadrix::TsListBox", "clientArea", {1, 25, 256, 305}},
        {"sPanel1", "kadrix::TsPanel", "clientArea", {265, 25, 481, 305}},
        {"sButton1", "kadrix::TsButton", "sPanel1", {16, 216, 457, 81}},
        {"Opis", "QPlainTextEdit", "sPanel1", {16, 16, 449, 161}},
        {"sButton3", "kadrix::TsButton", "sPanel1", {392, 184, 75, 25}},
        {"vvv", "QTableView", "clientArea", {185, 329, 306, 0}},
        {"WebBrowser_V11", "kadrix::TWebBrowser_V1", "clientArea", {0, 336, 750, 110}},
    };
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(row.name));
        // A missing control ends the whole test here, not just this row, because the checks below
        // and after the loop dereference what they find.
        ASSERT_NE(w, nullptr);
        // The class name must match exactly, namespace included. A control replaced by a subclass
        // with its own Q_OBJECT fails here even though findChild would still find it.
        EXPECT_STREQ(w->metaObject()->className(), row.kind);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        EXPECT_EQ(w->geometry(), row.geometry);
    }

    // Only the constructor has run, so the label carries no count and the list is empty.
    // FormCreate, which the StartUp tests call, fills both.
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("sLabelFX1"))->text(),
              QStringLiteral("Dostepne filmy:"));
    EXPECT_EQ(form.findChild<TsListBox*>(QStringLiteral("sListBox1"))->count(), 0);
    EXPECT_EQ(form.findChild<TsPanel*>(QStringLiteral("sPanel1"))->caption(), QStringLiteral(" "));
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("sButton1"))->text(),
              QStringLiteral("Kliknij dwukrotnie na film z listy po lewej, aby odtworzyc"));
    EXPECT_EQ(form.findChild<QPlainTextEdit*>(QStringLiteral("Opis"))->toPlainText(), QStringLiteral("Opis"));
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("sButton3"))->text(), QStringLiteral("Pelny opis"));

    auto* list = form.findChild<TsListBox*>(QStringLiteral("sListBox1"));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // A double-click selects a film; it must never open an editor on its name.
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    // family() returns the family that was asked for, not the one the system put in its place, so
    // this holds on machines without the font. The size is in pixels, which keeps it independent
    // of the screen's dots per inch.
    EXPECT_EQ(list->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(list->font().pixelSize(), 11);

    auto* grid = form.findChild<QTableView*>(QStringLiteral("vvv"));
    EXPECT_EQ(grid->model()->columnCount(), 2);
    EXPECT_EQ(grid->columnWidth(0), 150);
    EXPECT_EQ(grid->columnWidth(1), 154);
}

TEST(MainWindow, WindowSettingsAndTabOrder)
{
    TForm1 form(deadSites());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kadrix!"));
    EXPECT_EQ(form.size(), QSize(750, 446));
    EXPECT_EQ(form.pos(), QPoint(232, 124));
    EXPECT_EQ(form.font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form.font().pixelSize(), 11);

    // The named controls in the order of the focus chain.
    const QStringList expected = {QStringLiteral("sListBox1"), QStringLiteral("sButton1"),
                                  QStringLiteral("Opis"),      QStringLiteral("sButton3"),
                                  QStringLiteral("vvv"),       QStringLiteral("WebBrowser_V11")};
    // The focus chain is a ring through the window's widgets, inner ones such as viewports
    // included, so the walk keeps only the expected names and stops when it is back at the list.
    // The chain ignores focus policy, which is why vvv appears here although Tab passes it by.
    QStringList seen;
    QWidget* start = form.findChild<QWidget*>(QStringLiteral("sListBox1"));
    QWidget* w = start;
    do {
        if (expected.contains(w->objectName()) && !seen.contains(w->objectName()))
            seen.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != start);
    EXPECT_EQ(seen, expected);
}

// The name of the first control, from w upwards, that the layout names.
QString namedControl(QWidget* w, const QStringList& names)
{
    // Focus can land on an inner widget of a control, so the search climbs the parents until a
    // listed name turns up. A null w, as when nothing has focus, skips the loop and gives
    // "(none)", which shows up as a mismatch in the caller instead of a crash.
    for (; w; w = w->parentWidget()) {
        if (names.contains(w->objectName()))
            return w->objectName();
    }
    return QStringLiteral("(none)");
}

TEST(MainWindow, TabVisitsTheVisibleControlsAndLeavesTheMemo)
{
    TForm1 form(deadSites());
    form.show();
    form.activateWindow();
    // hasFocus() is true only in the active window, so without this wait the focus checks below
    // could fail for reasons that have nothing to do with the tab order.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const QStringList names = {QStringLiteral("sListBox1"), QStringLiteral("sButton1"),
                               QStringLiteral("Opis"),      QStringLiteral("sButton3"),
                               QStringLiteral("vvv"),       QStringLiteral("WebBrowser_V11")};
    auto* list = form.findChild<QWidget*>(QStringLiteral("sListBox1"));
    auto* opis = form.findChild<QPlainTextEdit*>(QStringLiteral("Opis"));

    // Forwards from the list and backwards from "Pelny opis", through every
    // control once. (The news strip keeps Tab for its page's own links.)
    auto* fullDescription = form.findChild<QWidget*>(QStringLiteral("sButton3"));
    // Each walk lists where focus goes after each key press, leaving out the control it starts on:
    // four presses of Tab from the list, three of Shift+Tab from sButton3. The grid vvv is missing
    // from the forward order because it takes no focus.
    const struct {
        QWidget* start;
        Qt::Key key;
        QStringList order;
    } walks[] = {
        {list,
         Qt::Key_Tab,
         {QStringLiteral("sButton1"), QStringLiteral("Opis"), QStringLiteral("sButton3"),
          QStringLiteral("WebBrowser_V11")}},
        {fullDescription,
         Qt::Key_Backtab,
         {QStringLiteral("Opis"), QStringLiteral("sButton1"), QStringLiteral("sListBox1")}},
    };
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        walk.start->setFocus();
        // The first walk ends in the news strip, so the second depends on focus really having
        // moved to its own start before the first key is sent.
        ASSERT_TRUE(QTest::qWaitFor([&] { return walk.start->hasFocus(); }, 2000));
        QStringList seen;
        for (qsizetype i = 0; i < walk.order.size(); ++i) {
            // Each key goes to the widget that has focus at that moment, as real typing would, so
            // every step builds on the one before.
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            // A QPlainTextEdit takes Tab as text unless told to pass it on. In that case the press
            // on Opis would leave the focus where it is and put a tab character into the memo,
            // failing both the order and the text check below.
            QTest::keyClick(focused, walk.key);
            seen.append(namedControl(QApplication::focusWidget(), names));
        }
        EXPECT_EQ(seen, walk.order);
    }
    // Tab typed nothing into the memo, which still takes what is typed.
    EXPECT_EQ(opis->toPlainText(), QStringLiteral("Opis"));
    EXPECT_FALSE(opis->isReadOnly());
    opis->setFocus();
    // Ctrl+End moves the cursor behind the existing text, so that the typed " filmu" is appended
    // to "Opis" and not inserted in front of it.
    QTest::keyClick(opis, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(opis, QStringLiteral(" filmu"));
    EXPECT_EQ(opis->toPlainText(), QStringLiteral("Opis filmu"));

    // The grid nobody sees is no stop for focus and is hidden from
    // assistive technology.
    auto* grid = form.findChild<QTableView*>(QStringLiteral("vvv"));
    EXPECT_EQ(grid->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* gridAccess = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(gridAccess, nullptr);
    EXPECT_TRUE(gridAccess->state().invisible);
    EXPECT_FALSE(gridAccess->state().focusable);
}

// Any description shows at once: a long one is cut with a mark, and a text
// with a word longer than any line wraps anywhere.
TEST(Memo, LongTextsAreCutWithAMarkAndLongWordsWrapAnywhere)
{
    // 14 characters repeated 30,000 times make 420,000. The "many words" case needs this to stay
    // above kMemoMaxChars, or nothing would be cut.
    const QString words = QStringLiteral("Noc nad woda. ").repeated(30'000);
    const QString word(kMemoMaxChars + 10, u'x');
    // This character takes two UTF-16 units. With one "x" in front, a cut after an even number of
    // units would fall inside a pair. With a limit of 10, for example, "x" and four pairs fill 9
    // units and the tenth would be half a character, so the text must stop at 9. The expected
    // pair.left(kMemoMaxChars - 2) relies on the limit being even.
    const QString pair = QStringLiteral("\U0001F3AC").repeated(kMemoMaxChars);
    // The wrap mode hangs on the longest single word, not on the length of the text: two words of
    // exactly kMemoLongestWord still wrap at word boundaries, and one character more in a word
    // switches to wrapping anywhere. The case of exactly kMemoMaxChars is one single word, so it
    // wraps anywhere but gets no mark.
    const struct {
        const char* what;
        QString text;
        QString shown;
        QTextOption::WrapMode wrap;
    } cases[] = {
        {"usual", QStringLiteral("Jezioro.\nNoc nad wodą."), QStringLiteral("Jezioro.\nNoc nad wodą."),
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"exactly the most shown", QString(kMemoMaxChars, u'a'), QString(kMemoMaxChars, u'a'),
         QTextOption::WrapAnywhere},
        {"long words",
         QString(kMemoLongestWord, u'y') + QStringLiteral(" ") + QString(kMemoLongestWord, u'y'),
         QString(kMemoLongestWord, u'y') + QStringLiteral(" ") + QString(kMemoLongestWord, u'y'),
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a word longer than any line", QStringLiteral("a ") + QString(kMemoLongestWord + 1, u'y'),
         QStringLiteral("a ") + QString(kMemoLongestWord + 1, u'y'), QTextOption::WrapAnywhere},
        {"many words", words, words.left(kMemoMaxChars) + QStringLiteral("\n[...]"),
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"one word", word, word.left(kMemoMaxChars) + QStringLiteral("\n[...]"), QTextOption::WrapAnywhere},
        {"no half characters", QStringLiteral("x") + pair,
         QStringLiteral("x") + pair.left(kMemoMaxChars - 2) + QStringLiteral("\n[...]"),
         QTextOption::WrapAnywhere},
    };
    // One memo serves all cases in turn, so a wrap mode left over from the case before would show:
    // "many words" must return to word boundaries right after a case that wraps anywhere.
    QPlainTextEdit memo;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setMemoText(&memo, c.text);
        EXPECT_EQ(memo.toPlainText(), c.shown);
        EXPECT_EQ(memo.wordWrapMode(), c.wrap);
    }
}

// Runs the start-up sequence in a fresh working directory holding db.txt
// with the given bytes (no file at all when bytes is null).
class StartUp : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Kept so that TearDown can leave the temporary directory before m_dir deletes it.
        // Otherwise later tests in the same process would run in a directory that no longer
        // exists.
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    void TearDown() override { QDir::setCurrent(m_oldCwd); }

    // Creates db.txt or empties an existing one, so a test can call this again for each case. An
    // empty or null array still gives a file, of zero bytes; a test about a missing catalogue
    // simply does not call this. The file is closed on return, before a form reads it.
    void writeCatalogue(const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(QStringLiteral("db.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QStringList listRows(const TForm1& form) const
    {
        QStringList rows;
        auto* list = form.findChild<TsListBox*>(QStringLiteral("sListBox1"));
        for (int i = 0; i < list->count(); ++i) {
            rows.append(list->itemText(i));
            // Checked for each row read, so every test that lists rows also proves that names
            // cannot be edited. It has to be an EXPECT, because ASSERT returns without a value and
            // this function returns a list.
            EXPECT_FALSE(list->model()->flags(list->model()->index(i, 0)) & Qt::ItemIsEditable)
                << "row " << i;
        }
        return rows;
    }

    QString labelText(const TForm1& form) const
    {
        return form.findChild<QLabel*>(QStringLiteral("sLabelFX1"))->text();
    }

    // DarkMetro copied into the working directory, with a title bar of a
    // height only this copy has.
    void writeSkin(int titleBarHeight)
    {
        // The skin comes from the source tree, so KADRIX_SOURCE_DIR must be set in the environment
        // of the tests.
        const QString source = qEnvironmentVariable("KADRIX_SOURCE_DIR") + QStringLiteral("/demo/DarkMetro");
        QDir(m_dir.path()).mkdir(QStringLiteral("DarkMetro"));
        QFile options(source + QStringLiteral("/Options.dat"));
        ASSERT_TRUE(options.open(QIODevice::ReadOnly));
        QByteArray text = options.readAll();
        // replace() does nothing, and says nothing, when the text is not found. Without this check
        // a changed demo skin would surface only later, as a puzzling wrong height.
        ASSERT_TRUE(text.contains("height = 23"));
        text.replace("height = 23", "height = " + QByteArray::number(titleBarHeight));
        QFile copy(m_dir.filePath(QStringLiteral("DarkMetro/Options.dat")));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(text);
        // QFile::copy does not overwrite an existing file, so this helper works once per test
        // directory.
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("/icon.png"),
                                m_dir.filePath(QStringLiteral("DarkMetro/icon.png"))));
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
};

TEST_F(StartUp, CatalogueFillsListAndLabel)
{
    struct Case {
        const char* what;
        QByteArray db;
        QStringList rows;
        QString label;
    };
    // The bytes are UTF-8. The letters after the escapes are written as \x64 and \x61 because a
    // hex escape swallows every hex digit that follows, and "d" and "a" are such digits. A line
    // break at the end adds no row, while an empty line and a line without "=" each give a row
    // with an empty name and are counted: "A=1", "" and "B=2" make 3.
    const Case cases[] = {
        {"normal",
         QByteArray(
             "Zielony ogr\xc3\xb3\x64 (2021)=a1\r\nNoc nad Wis\xc5\x82\x61 / Night (2019)=b2\r\nKot=c3\r\n"),
         {QStringLiteral("Zielony ogród (2021)"), QStringLiteral("Noc nad Wisła / Night (2019)"),
          QStringLiteral("Kot")},
         QStringLiteral("Dostepne filmy (3):")},
        {"empty", QByteArray(), {}, QStringLiteral("Dostepne filmy (0):")},
        {"empty middle line",
         QByteArray("A=1\r\n\r\nB=2"),
         {QStringLiteral("A"), QString(), QStringLiteral("B")},
         QStringLiteral("Dostepne filmy (3):")},
        {"line without =",
         QByteArray("bez znaku\nC=3\n"),
         {QString(), QStringLiteral("C")},
         QStringLiteral("Dostepne filmy (2):")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeCatalogue(c.db);
        test::ModalCatcher catcher;
        TForm1 form(deadSites());
        form.FormCreate();
        // An empty catalogue is no error: it reports nothing and gives a count of 0, unlike a
        // missing one.
        EXPECT_TRUE(catcher.boxes().empty());
        EXPECT_EQ(listRows(form), c.rows);
        EXPECT_EQ(labelText(form), c.label);
        // The hidden grid gets one row for each catalogue line as well, nameless lines included.
        EXPECT_EQ(form.findChild<QTableView*>(QStringLiteral("vvv"))->model()->rowCount(), c.rows.size());
    }
}

TEST_F(StartUp, MissingCatalogueIsReportedAndStartUpGoesOn)
{
    test::ModalCatcher catcher;
    TForm1 form(deadSites());
    form.FormCreate();

    ASSERT_EQ(catcher.boxes().size(), 1u);
    const test::CaughtBox& box = catcher.boxes().front();
    EXPECT_EQ(box.title, QStringLiteral("Kadrix"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    // canonicalPath() resolves symbolic links, since the temporary directory may be reached
    // through one while the message is expected to name the real path.
    EXPECT_EQ(box.text, QStringLiteral("Cannot open file \"%1/db.txt\". No such file or directory.")
                            .arg(QDir(m_dir.path()).canonicalPath()));
    EXPECT_TRUE(listRows(form).isEmpty());
    // The label keeps its text from the constructor, without "(0)", which tells a failed read from
    // an empty catalogue.
    EXPECT_EQ(labelText(form), QStringLiteral("Dostepne filmy:"));
}

TEST_F(StartUp, SkinIsReadFromTheWorkingDirectoryUnlessTheCatalogueFailed)
{
    // The skin is there for both blocks, so the catalogue is the only difference between them. The
    // height of 31 is not the demo skin's 23, which proves that the bar below was built from this
    // copy.
    writeSkin(31);
    {
        SCOPED_TRACE("no catalogue");
        test::ModalCatcher catcher;
        TForm1 form(deadSites());
        form.FormCreate();
        EXPECT_EQ(catcher.boxes().size(), 1u);
        EXPECT_FALSE(form.findChild<TsSkinManager*>(QStringLiteral("sSkinManager1"))->Active());
        EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("skinTitleBar")), nullptr);
    }
    {
        SCOPED_TRACE("catalogue read");
        writeCatalogue("A=1\n");
        test::ModalCatcher catcher;
        TForm1 form(deadSites());
        form.FormCreate();
        EXPECT_TRUE(catcher.boxes().empty());
        const auto* manager = form.findChild<TsSkinManager*>(QStringLiteral("sSkinManager1"));
        EXPECT_TRUE(manager->Active());
        EXPECT_EQ(manager->SkinDirectory, QDir::currentPath());
        // An absolute path keeps pointing at the same skin even if the working directory changes
        // later.
        EXPECT_TRUE(QDir::isAbsolutePath(manager->SkinDirectory));
        const auto* bar = form.findChild<QWidget*>(QStringLiteral("skinTitleBar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->height(), 31);
        EXPECT_EQ(labelText(form), QStringLiteral("Dostepne filmy (1):"));
    }
}

// Film names that hold Qt's placeholder for the modified mark, an ampersand
// (a button's shortcut mark), or that are far too long for a window title.
TEST_F(StartUp, CaptionsShowTheNameExactly)
{
    const QStringList names = {
        QStringLiteral("Gwiazdka [*] (2005)"), QStringLiteral("[*][*] (2001)"),      QStringLiteral("[*]"),
        QStringLiteral("Nawiasy [[*]] i [*"),  QStringLiteral("Tom & Jerry (1990)"),
    };
    QByteArray db;
    for (qsizetype i = 0; i < names.size(); ++i)
        db += names[i].toUtf8() + "=v" + QByteArray::number(i) + "\n";
    writeCatalogue(db);
    // A height of 23 leaves the options as they are in the demo. The skin is needed only so that
    // the form gets a title bar with a skinCaption label.
    writeSkin(23);
    TForm1 form(deadSites());
    form.FormCreate();
    form.show();
    // windowHandle() is null until the native window exists, so the form has to be shown before
    // its title is read below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* list = form.findChild<TsListBox*>(QStringLiteral("sListBox1"));
    auto* caption = form.findChild<QLabel*>(QStringLiteral("skinCaption"));
    ASSERT_NE(caption, nullptr);
    QAccessibleInterface* playButton =
        QAccessible::queryAccessibleInterface(form.findChild<QPushButton*>(QStringLiteral("sButton1")));
    ASSERT_NE(playButton, nullptr);

    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        test::ModalCatcher catcher; // the film site is down: the selection ends with a report
        list->setCurrentRow(int(i));
        // The handler is called directly, without mouse events, and acts on the row made current
        // just above.
        form.sListBox1DblClick();
        const QString expected = QStringLiteral("Kadrix! -") + names[i];
        // Qt drops a lone "[*]" from the title of an unmodified window and shows a doubled one as
        // a single mark. The name is therefore read where it is shown, in the native window, the
        // skin's caption and the accessible name, and not from windowTitle().
        EXPECT_EQ(form.windowHandle()->title(), expected);
        EXPECT_EQ(caption->text(), expected);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&form)->text(QAccessible::Name), expected);
        // A single "&" in a button's text marks a shortcut and is not shown itself, so the film
        // with an ampersand would lose it here if the name were set as it stands.
        EXPECT_EQ(playButton->text(QAccessible::Name), QStringLiteral("Odtworz\n") + names[i]);
        EXPECT_EQ(SelectedVideoId, QStringLiteral("v%1").arg(i));
        EXPECT_EQ(catcher.boxes().size(), 1u);
    }
}

TEST_F(StartUp, LongNameIsCutInCaptionsOnly)
{
    // 17 * 1024 * 1024 is 17,825,792 letters, each one byte in UTF-8. The list must still hold the
    // name whole.
    const QString name = QString(17 * 1024 * 1024, u'a') + QStringLiteral(" (2020)");
    writeCatalogue(name.toUtf8() + "=v17\n");
    TForm1 form(deadSites());
    form.FormCreate();
    auto* list = form.findChild<TsListBox*>(QStringLiteral("sListBox1"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0), name);

    test::ModalCatcher catcher;
    list->setCurrentRow(0);
    form.sListBox1DblClick();
    // The lookup used the whole name.
    EXPECT_EQ(SelectedVideoId, QStringLiteral("v17"));
    // The limit is 512 characters before the dots, but it covers different text in each place. The
    // window title counts its prefix, so the 9 characters of "Kadrix! -" leave 503 for the name;
    // on the button the name alone gets all 512 and the "Odtworz" line comes on top.
    const QString shownName = QString(512, u'a') + QStringLiteral("...");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kadrix! -") + QString(503, u'a') + QStringLiteral("..."));
    // The button names the film as far as a caption does, and shows what
    // of that fits its width.
    auto* button = form.findChild<TsButton*>(QStringLiteral("sButton1"));
    EXPECT_EQ(button->caption(), QStringLiteral("Odtworz\n") + shownName);
    // caption() keeps the text that was set, while text() holds what was shortened to fit the
    // button, ending in a single ellipsis character and not in three dots.
    EXPECT_TRUE(button->text().startsWith(QStringLiteral("Odtworz\naaa"))) << button->text().toStdString();
    EXPECT_TRUE(button->text().endsWith(u'…')) << button->text().toStdString();
    // The id outlives the form, so it is cleared for the tests that run afterwards in this
    // process.
    SelectedVideoId.clear();
}

TEST(PlayerWindow, SettingsAndHideLeavesBlankPage)
{
    TForm2 player;
    EXPECT_EQ(player.windowTitle(), QStringLiteral("Player"));
    EXPECT_EQ(player.pos(), QPoint(192, 107));
    EXPECT_FALSE(player.isVisible());
    ASSERT_NE(player.www(), nullptr);
    EXPECT_EQ(player.www()->objectName(), QStringLiteral("www"));

    player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    EXPECT_EQ(player.www()->geometry(), player.rect());
    player.resize(500, 400);
    // Gives the event loop time to deliver the resize before the browser's geometry is compared
    // again.
    QTest::qWait(20);
    EXPECT_EQ(player.www()->geometry(), player.rect());

    // The browsers go only to the web and the empty page.
    test::LoopbackServer film(test::httpResponse(200, "<p>film</p>"));
    player.www()->Navigate(QString::fromStdString(film.base()) + QStringLiteral("/film"));
    // The player must really have left its empty start before it is closed, or the blank page
    // expected below would prove nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.www()->url().isEmpty(); }, 10000));
    // Hiding takes effect at once and is checked directly. The change to the blank page is a load
    // that finishes later, so it is waited for.
    player.close();
    EXPECT_FALSE(player.isVisible());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return player.www()->url() == QUrl(QStringLiteral("about:blank")); }, 10000))
        << player.www()->url().toString().toStdString();
}

TEST(Browser, NavigateRejectsWhatIsNoAddress)
{
    TWebBrowser_V1 browser;
    EXPECT_THROW(browser.Navigate(QStringLiteral("no address at all")), Error);
    EXPECT_NO_THROW(browser.Navigate(QStringLiteral("about:blank")));
    // Addresses the page would refuse are refused at the call, with the
    // usual error, so the caller's action ends with a report.
    for (const char* address : {"file:///etc/passwd", "data:text/html,<p>x</p>", "javascript:alert(1)",
                                "somescheme://x", "about:config", "chrome://crash", "http:///nohost"})
        EXPECT_THROW(browser.Navigate(QString::fromLatin1(address)), Error) << address;
}

TEST(Browser, SandboxOffOnlyForRoot)
{
    // The argument is a user id. Chromium refuses to start as root with its sandbox on, so 0 has
    // to turn it off, while an ordinary id such as 1000 keeps it.
    EXPECT_TRUE(sandboxMustBeDisabled(0));
    EXPECT_FALSE(sandboxMustBeDisabled(1000));
}

// The user's own engine switches stand, and Kadrix's join them: a second
// --disable-features list would hide the first from the engine.
TEST(Browser, EngineSwitchesKeepTheUsersAndAddKadrixs)
{
    const QByteArray ours = "--disable-gpu-shader-disk-cache --disable-gpu-program-cache --log-level=3";
    struct Case {
        const char* user;
        QByteArray expected;
    };
    // The user's switches come first, trimmed of outer spaces, and only what they lack is
    // appended. HardwareMediaKeyHandling joins an existing feature list once, without a duplicate.
    // A --log-level of the user's own stands, so --log-level=3 is left out, and --enable-logging
    // keeps it out too.
    const Case cases[] = {
        {"", ours + " --disable-features=HardwareMediaKeyHandling"},
        {"  --foo  ", "--foo " + ours + " --disable-features=HardwareMediaKeyHandling"},
        {"--disable-features=Vulkan,WebUSB",
         "--disable-features=Vulkan,WebUSB,HardwareMediaKeyHandling " + ours},
        {"--disable-features=HardwareMediaKeyHandling",
         "--disable-features=HardwareMediaKeyHandling " + ours},
        {"--log-level=0 --disable-gpu-shader-disk-cache",
         "--log-level=0 --disable-gpu-shader-disk-cache --disable-gpu-program-cache "
         "--disable-features=HardwareMediaKeyHandling"},
        {"--enable-logging=stderr",
         "--enable-logging=stderr --disable-gpu-shader-disk-cache --disable-gpu-program-cache "
         "--disable-features=HardwareMediaKeyHandling"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engineSwitches(c.user), c.expected) << c.user;
}

} // namespace
} // namespace kadrix
