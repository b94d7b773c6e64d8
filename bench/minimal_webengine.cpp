// SPDX-License-Identifier: GPL-3.0-or-later
// The peer for Kadrix's start-up time: the least a Qt WebEngine program does
// to show one window with one browser view.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("Kadrix! peer"));
    view.resize(750, 446);
    view.load(QUrl(QStringLiteral("about:blank")));
    view.show();
    return QApplication::exec();
}
