// The main and player windows as built: controls, layout, start-up.

#include "catalogue/catalogue.h"
#include "kadrix/error.h"
#include "support/loopbackserver.h"
#include "support/modalcatcher.h"
#include "ui/browser.h"
#include "ui/main.h"
#include "ui/pl.h"
#include "ui/skin/controls.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kadrix {
namespace {

// A site base nobody listens on: the windows must not depend on the network
// to be built.
SiteBases deadSites()
{
    const QString dead = QStringLiteral("http://127.0.0.1:9");
    return {dead, dead, dead, dead};
}

struct ControlRow {
    const char* name;
    const char* kind;
    const char* parent;
    QRect geometry;
};

TEST(MainWindow, ControlsAsLaidOut)
{
    TForm1 form(deadSites());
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
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), row.kind);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        EXPECT_EQ(w->geometry(), row.geometry);
    }

    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("sLabelFX1"))->text(),
              QStringLiteral("Dostepne filmy:"));
    EXPECT_EQ(form.findChild<QListWidget*>(QStringLiteral("sListBox1"))->count(), 0);
    EXPECT_EQ(form.findChild<TsPanel*>(QStringLiteral("sPanel1"))->caption(), QStringLiteral(" "));
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("sButton1"))->text(),
              QStringLiteral("Kliknij dwukrotnie na film z listy po lewej, aby odtworzyc"));
    EXPECT_EQ(form.findChild<QPlainTextEdit*>(QStringLiteral("Opis"))->toPlainText(), QStringLiteral("Opis"));
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("sButton3"))->text(), QStringLiteral("Pelny opis"));

    auto* list = form.findChild<QListWidget*>(QStringLiteral("sListBox1"));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(list->isSortingEnabled());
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

    // The named controls in the order Tab visits them.
    const QStringList expected = {QStringLiteral("sListBox1"), QStringLiteral("sButton1"),
                                  QStringLiteral("Opis"),      QStringLiteral("sButton3"),
                                  QStringLiteral("vvv"),       QStringLiteral("WebBrowser_V11")};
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

// Runs the start-up sequence in a fresh working directory holding db.txt
// with the given bytes (no file at all when bytes is null).
class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    void TearDown() override { QDir::setCurrent(m_oldCwd); }

    void writeCatalogue(const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(QStringLiteral("db.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QStringList listRows(const TForm1& form) const
    {
        QStringList rows;
        auto* list = form.findChild<QListWidget*>(QStringLiteral("sListBox1"));
        for (int i = 0; i < list->count(); ++i)
            rows.append(list->item(i)->text());
        return rows;
    }

    QString labelText(const TForm1& form) const
    {
        return form.findChild<QLabel*>(QStringLiteral("sLabelFX1"))->text();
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
        EXPECT_TRUE(catcher.boxes().empty());
        EXPECT_EQ(listRows(form), c.rows);
        EXPECT_EQ(labelText(form), c.label);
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
    EXPECT_EQ(box.text, QStringLiteral("Cannot open file \"%1/db.txt\". No such file or directory.")
                            .arg(QDir(m_dir.path()).canonicalPath()));
    EXPECT_TRUE(listRows(form).isEmpty());
    EXPECT_EQ(labelText(form), QStringLiteral("Dostepne filmy:"));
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
    QTest::qWait(20);
    EXPECT_EQ(player.www()->geometry(), player.rect());

    // The browsers go only to the web and the empty page.
    testing::LoopbackServer film(testing::httpResponse(200, "<p>film</p>"));
    player.www()->Navigate(QString::fromStdString(film.base()) + QStringLiteral("/film"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.www()->url().isEmpty(); }, 10000));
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
    EXPECT_TRUE(sandboxMustBeDisabled(0));
    EXPECT_FALSE(sandboxMustBeDisabled(1000));
}

} // namespace
} // namespace kadrix
