// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two windows as the application makes them, for widget and browser
// tests that drive Kadrix through its own windows.

#include "ui/main.h"
#include "ui/player/pl.h"

#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

namespace kadrix::test {

// The demo's data for the stand-in sites, in the source tree.
inline std::filesystem::path demoSitesDir()
{
    return std::filesystem::path(qEnvironmentVariable("KADRIX_SOURCE_DIR").toStdString()) / "demo" / "sites";
}

// The main window against these sites, with its player window, started up
// in the current directory and shown. Call it from a function returning
// void: it fails the test when the window does not show.
inline void showAppWindows(std::unique_ptr<TForm1>& form, std::unique_ptr<TForm2>& player, SiteBases sites)
{
    form = std::make_unique<TForm1>(std::move(sites));
    player = std::make_unique<TForm2>();
    form->setPlayerWindow(player.get());
    form->FormCreate();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

} // namespace kadrix::test
