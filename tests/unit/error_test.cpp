// SPDX-License-Identifier: GPL-3.0-or-later
// The error texts every library builds its errors from.

#include "kadrix/error.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace kadrix {
namespace {

TEST(ErrorText, SystemMessageIsCutAndTrimmed)
{
    // Trimming must stop at the system text: with an empty one, the message still ends in this
    // line break.
    const QString prefix = QStringLiteral("System Error.  Code: 5.\r\n");
    const QString a256(256, u'a');
    // The order of the steps shows in the 254-letter case: its text has 260 characters, the cut to
    // 256 leaves a dot and a blank at the end, and trimming then takes those off. Trimming before
    // the cut would leave them in. Code 0 gives a fixed sentence, without the prefix or the system
    // text.
    const struct {
        const char* what;
        long code;
        QString systemText;
        QString message;
    } cases[] = {
        {"plain", 5, QStringLiteral("Access is denied"), prefix + QStringLiteral("Access is denied")},
        {"trailing dots, blanks and control characters", 5, QStringLiteral("Access is denied. \r\n\t..\r\n"),
         prefix + QStringLiteral("Access is denied")},
        {"cut at 256 characters", 5, a256 + QStringLiteral("bbbb"), prefix + a256},
        {"what the cut leaves is trimmed too", 5, QString(254, u'a') + QStringLiteral(". tail"),
         prefix + QString(254, u'a')},
        {"inner dots and blanks stay", 5, QStringLiteral("a. b c"), prefix + QStringLiteral("a. b c")},
        {"no text for the code", 5, QString(), prefix},
        {"code 0", 0, QStringLiteral("ignored"), QStringLiteral("A call to an OS function failed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(systemErrorMessage(c.code, c.systemText), c.message);
    }
}

} // namespace
} // namespace kadrix
