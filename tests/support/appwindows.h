// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two windows as the application makes them, for widget and browser
// tests that drive Kadrix through its own windows.

#include "support/modalcatcher.h"
#include "ui/browser/browserview.h"
#include "ui/main.h"
#include "ui/player/pl.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSignalSpy>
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

// Counts the native windows a window is given: one, unless Qt makes it
// anew (as it does when a browser view in it first shows after the window).
class NativeWindowCounter : public QObject {
public:
    int made = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WinIdChange && static_cast<QWidget*>(watched)->internalWinId() != 0)
            ++made;
        return QObject::eventFilter(watched, event);
    }
};

// A main window with its news strip, as startMainWindowIn leaves it. The
// catcher is made first and goes last, so that it outlives the window.
struct StartedMainWindow {
    ModalCatcher catcher;
    NativeWindowCounter nativeWindows;
    std::unique_ptr<TForm1> form;
    TWebBrowser_V1* strip = nullptr;
    // The strip's loads, watched from before start-up.
    std::unique_ptr<QSignalSpy> loaded;
};

// A main window against these sites, started up with dir as the working
// directory and shown, as by startMainWindow; the working directory is
// put back afterwards, whatever failed. Call it from a function returning
// void, then ASSERT_FALSE(HasFatalFailure()).
inline void startMainWindowIn(StartedMainWindow& app, const QString& dir, SiteBases sites)
{
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));
    app.form = std::make_unique<TForm1>(std::move(sites));
    app.strip = app.form->findChild<TWebBrowser_V1*>(QStringLiteral("WebBrowser_V11"));
    if (app.strip != nullptr) {
        app.loaded = std::make_unique<QSignalSpy>(app.strip, &QWebEngineView::loadFinished);
        app.form->installEventFilter(&app.nativeWindows);
        startMainWindow(*app.form);
    }
    QDir::setCurrent(oldCwd);
    ASSERT_NE(app.strip, nullptr) << "no news strip in the main window";
}

} // namespace kadrix::test
