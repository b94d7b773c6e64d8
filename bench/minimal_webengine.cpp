// SPDX-License-Identifier: GPL-3.0-or-later
// The peer for Kadrix's start-up time: the least a Qt WebEngine program does
// to show one window with one browser view.
//   minimal_webengine [show-first|load-first]
// show-first (the default) asks for about:blank after show(); the view's
// first page then makes the window's native window anew, and xwaitmap times
// the one that stays. load-first asks before show(), as Kadrix does with its
// news strip, and the window is made once. Timed so, the two orders come out
// the same within the noise; show-first, with nothing before its show but
// the view, is the floor the ratios are against.
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    const bool loadFirst = argc > 1 && std::strcmp(argv[1], "load-first") == 0;
    if (argc > 1 && !loadFirst && std::strcmp(argv[1], "show-first") != 0) {
        std::fprintf(stderr, "usage: minimal_webengine [show-first|load-first]\n");
        return 2;
    }
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("Kadrix! peer"));
    view.resize(750, 446);
    const QUrl blank(QStringLiteral("about:blank"));
    if (loadFirst)
        view.load(blank);
    view.show();
    if (!loadFirst)
        QTimer::singleShot(0, &view, [&view, blank] { view.load(blank); });
    return QApplication::exec();
}
