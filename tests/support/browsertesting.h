// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the browser tests share: a loopback site made of fixed pages,
// reading a value out of a page with a bounded wait, and a double-click as
// the engine takes one.

#include "support/loopbackserver.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

// A page's answers in failure messages.
inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << "QVariant(" << v.typeName() << ": " << v.toString().toStdString() << ')';
}

namespace kadrix::test {

struct SitePage {
    std::string contentType;
    std::string body;
    int status = 200;
    // Whole header lines, each ending in CRLF.
    std::string extraHeaders = {};
};

// Serves each path (the target without its query) from pages, with the
// page's status and headers; 404 otherwise.
inline std::unique_ptr<LoopbackServer> servePages(std::map<std::string, SitePage> pages)
{
    return std::make_unique<LoopbackServer>(
        [pages = std::move(pages)](const SeenRequest& request, Connection& c) {
            const std::string path = request.target.substr(0, request.target.find('?'));
            const auto it = pages.find(path);
            if (it == pages.end()) {
                c.send(httpResponse(404, "not here"));
                return;
            }
            const SitePage& page = it->second;
            c.send("HTTP/1.1 " + std::to_string(page.status) + " X\r\nConnection: close\r\nContent-Type: " +
                   page.contentType + "\r\nContent-Length: " + std::to_string(page.body.size()) +
                   "\r\nCache-Control: no-store\r\n" + page.extraHeaders + "\r\n" + page.body);
        });
}

inline SitePage htmlPage(std::string body)
{
    return {"text/html; charset=utf-8", std::move(body)};
}

// The whole of a file from the source tree, for clips and such.
inline std::string sourceFile(const QString& relative)
{
    QFile f(qEnvironmentVariable("KADRIX_SOURCE_DIR") + QLatin1Char('/') + relative);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// The value of script in page; an invalid QVariant when no answer came in time.
inline QVariant evalJs(QWebEnginePage* page, const QString& script, int timeoutMs = 10000)
{
    auto out = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [out](const QVariant& v) { *out = v; });
    (void)QTest::qWaitFor([&] { return out->has_value(); }, timeoutMs);
    return out->value_or(QVariant());
}

// Waits until script gives expected; returns the last value seen.
inline QVariant waitForJs(QWebEnginePage* page, const QString& script, const QVariant& expected,
                          int timeoutMs = 20000)
{
    QVariant last;
    (void)QTest::qWaitFor(
        [&] {
            last = evalJs(page, script, 2000);
            return last == expected;
        },
        timeoutMs);
    return last;
}

// As the window system delivers a double-click, with its own time stamps:
// QTest's spaces every press a double-click interval apart.
inline void doubleClick(QWidget* target, QPoint at)
{
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    static quint64 time = 1'000'000;
    time += 10'000;
    const std::pair<QEvent::Type, Qt::MouseButtons> steps[] = {
        {QEvent::MouseButtonPress, Qt::LeftButton},
        {QEvent::MouseButtonRelease, Qt::NoButton},
        {QEvent::MouseButtonPress, Qt::LeftButton},
        {QEvent::MouseButtonRelease, Qt::NoButton},
    };
    for (const auto& [type, buttons] : steps) {
        QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(time += 40);
        QApplication::sendEvent(target, &event);
    }
}

} // namespace kadrix::test
