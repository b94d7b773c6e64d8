// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two windows as the application makes them, for widget and browser
// tests that drive Kadrix through its own windows.

#include "ui/main.h"
#include "ui/player/pl.h"

#include <QDir>
#include <QFile>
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

// A site that is down: nobody listens on loopback's discard port.
inline QString deadSite()
{
    return QStringLiteral("http://127.0.0.1:9");
}

// Every site down: what the windows do without the network.
inline SiteBases deadSites()
{
    const QString dead = deadSite();
    return {dead, dead, dead, dead};
}

// A main window's start-up in the current directory, and the window shown:
// for a test that watches the window before it starts. Call it from a
// function returning void: it fails the test when the window does not show.
inline void startMainWindow(TForm1& form)
{
    form.FormCreate();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
}

// The main window against these sites, with its player window, started up
// in the current directory and shown, as by startMainWindow.
inline void showAppWindows(std::unique_ptr<TForm1>& form, std::unique_ptr<TForm2>& player, SiteBases sites)
{
    form = std::make_unique<TForm1>(std::move(sites));
    player = std::make_unique<TForm2>();
    form->setPlayerWindow(player.get());
    startMainWindow(*form);
}

// The demo's DarkMetro skin copied into dir, where a main window started
// there finds it. For ASSERT_TRUE: the failure names what was not copied.
inline testing::AssertionResult copyDemoSkin(const QDir& dir)
{
    const QString skin = qEnvironmentVariable("KADRIX_SOURCE_DIR") + QStringLiteral("/demo/DarkMetro");
    if (!dir.mkdir(QStringLiteral("DarkMetro")))
        return testing::AssertionFailure()
               << "cannot make " << dir.filePath(QStringLiteral("DarkMetro")).toStdString();
    for (const char* file : {"Options.dat", "icon.png"}) {
        const QString name = QString::fromLatin1(file);
        const QString target = dir.filePath(QStringLiteral("DarkMetro/") + name);
        if (!QFile::copy(skin + u'/' + name, target))
            return testing::AssertionFailure()
                   << "cannot copy " << name.toStdString() << " to " << target.toStdString();
    }
    return testing::AssertionSuccess();
}

} // namespace kadrix::test
