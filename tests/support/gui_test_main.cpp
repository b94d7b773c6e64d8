// SPDX-License-Identifier: GPL-3.0-or-later
// main() for widget and browser tests: prepares the browser engine the way
// Kadrix does, then runs the tests inside a QApplication.
#include "ui/browser/browserengine.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    kadrix::prepareBrowserEngine();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
