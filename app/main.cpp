// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main.h"
#include "app/application.h"
#include "app/sessionbus.h"
#include "app/termination.h"
#include "ui/accessibility.h"
#include "ui/browser/browserengine.h"
#include "ui/player/pl.h"
#include "ui/skin/framestyle.h"

// Prepares the process environment and browser engine before Qt starts, builds the two windows,
// then runs the event loop unless a termination signal was already handled.
int main(int argc, char** argv)
{
    kadrix::keepSessionBusFromAutolaunching();
    kadrix::prepareBrowserEngine();
    kadrix::KadrixApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kadrix"));
    QGuiApplication::setDesktopFileName(QStringLiteral(KADRIX_APP_ID));
    kadrix::quitOnTerminationSignals();
    kadrix::installAccessibility();
    // The application takes ownership of the style and deletes it.
    QApplication::setStyle(new kadrix::WholeFrameStyle);

    kadrix::TForm1 form1;
    form1.FormCreate();
    kadrix::TForm2 form2;
    // Locals die in reverse order: form2 goes before form1, which was given its address.
    form1.setPlayerWindow(&form2);
    form1.show();

    // A signal during start-up (its error report open) ends Kadrix here.
    const int rc = kadrix::terminationRequested() ? 0 : QApplication::exec();
    kadrix::SelectedVideoId.clear();
    kadrix::FilmPageAddress.clear();
    return rc;
}
