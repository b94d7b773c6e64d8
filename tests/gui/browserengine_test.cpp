// SPDX-License-Identifier: GPL-3.0-or-later
// The browser engine's set-up, as Kadrix makes it before the application
// object exists, in a process of its own where no engine ever starts.
#include "ui/browser/browserengine.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The sound server keeps volumes and policies by a stream's role: Kadrix's
// sound is a film's, unless the user has named a role of their own.
TEST(BrowserEngine, TheSoundIsAFilmsUnlessTheUserSaysOtherwise)
{
    constexpr const char* kRole = "PULSE_PROP_media.role";
    const std::optional<QByteArray> before =
        qEnvironmentVariableIsSet(kRole) ? std::optional(qgetenv(kRole)) : std::nullopt;
    const auto restore = qScopeGuard([&] {
        if (before)
            qputenv(kRole, *before);
        else
            qunsetenv(kRole);
    });

    qunsetenv(kRole);
    kadrix::prepareBrowserEngine();
    EXPECT_EQ(qgetenv(kRole), "video");

    qputenv(kRole, "music");
    kadrix::prepareBrowserEngine();
    EXPECT_EQ(qgetenv(kRole), "music");
}

} // namespace
