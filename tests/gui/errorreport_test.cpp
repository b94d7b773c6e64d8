// SPDX-License-Identifier: GPL-3.0-or-later
// The error report: the text it shows, its box, and the actions it guards.

#include "kadrix/error.h"
#include "support/modalcatcher.h"
#include "ui/errorreport.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kadrix {
namespace {

TEST(ErrorReport, DotIsAppendedOnlyAfterCharactersThatSortAfterDot)
{
    const struct {
        QString message;
        QString shown;
    } cases[] = {
        {QStringLiteral("Brak pliku"), QStringLiteral("Brak pliku.")},
        {QStringLiteral("Koniec."), QStringLiteral("Koniec.")},
        {QStringLiteral("Zakres 1-"), QStringLiteral("Zakres 1-")},
        {QStringLiteral("Sciezka /"), QStringLiteral("Sciezka /.")},
        {QStringLiteral("Kod 7"), QStringLiteral("Kod 7.")},
        {QStringLiteral("Spacja "), QStringLiteral("Spacja ")},
        {QStringLiteral("Wiersz\r\n"), QStringLiteral("Wiersz\r\n")},
        {QStringLiteral("Nawias)"), QStringLiteral("Nawias)")},
        {QStringLiteral("Łódź"), QStringLiteral("Łódź.")},
        // A system message is shown as it stands: it ends in a letter.
        {QStringLiteral("System Error.  Code: 5.\r\nAccess is denied"),
         QStringLiteral("System Error.  Code: 5.\r\nAccess is denied.")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(errorReportText(c.message), c.shown);
    }
}

TEST(ErrorReport, BoxAndCancelledActions)
{
    QWidget owner;
    owner.setObjectName(QStringLiteral("owner"));
    test::ModalCatcher catcher;
    runGuarded(&owner, [] { throw Error(QStringLiteral("Zly plik")); });
    runGuarded(&owner, [] { throw Cancelled(); });
    ASSERT_EQ(catcher.boxes().size(), 1u);
    const test::CaughtBox& box = catcher.boxes().front();
    EXPECT_EQ(box.title, QStringLiteral("Kadrix"));
    EXPECT_EQ(box.text, QStringLiteral("Zly plik."));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.parentName, QStringLiteral("owner"));
}

// Reports carry outside text (a file's path, a server's error text): it is
// shown as it stands, never read as markup.
TEST(ErrorReport, OutsideTextIsShownAsItStands)
{
    const QString message =
        QStringLiteral("Cannot open file \"/tmp/a<b>b</b>&amp;/db.txt\". No such file or directory");
    test::ModalCatcher catcher;
    runGuarded(nullptr, [&] { throw Error(message); });
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(catcher.boxes().front().text, message + u'.');
    EXPECT_EQ(catcher.boxes().front().textFormat, Qt::PlainText);
}

} // namespace
} // namespace kadrix
