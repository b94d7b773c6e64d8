// SPDX-License-Identifier: GPL-3.0-or-later
// A file manager's part in a drag, for the tests that drop files with a
// real drag: a window at the place given that, pressed, drags the files
// named after it, as a file manager does. Prints "ready" once shown, and
// how the drag ended.
//   dragsource X Y FILE...

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source : public QWidget {
public:
    explicit Source(QList<QUrl> urls) : m_urls(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls(m_urls);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction ? "copied" : "not dropped");
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    void showEvent(QShowEvent*) override
    {
        std::printf("ready\n");
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: dragsource X Y FILE...\n");
        return 2;
    }
    QList<QUrl> urls;
    for (const QString& file : args.sliced(3))
        urls.append(QUrl::fromLocalFile(file));
    Source source(urls);
    source.setWindowTitle(QStringLiteral("dragsource"));
    source.setGeometry(args[1].toInt(), args[2].toInt(), 160, 160);
    source.show();
    return QApplication::exec();
}
