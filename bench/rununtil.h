// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <memory>
#include <optional>

namespace kadrix::bench {

// Runs a real event loop until done() holds or the time is up: the engine's
// own tasks run on this loop, and a polling wait would hold them back. The
// loop wakes on the source's signal, after any of which done() may hold.
template <typename Done> bool runUntil(QObject* source, const char* signal, Done done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(source, signal, &loop, SLOT(quit()));
    limit.start(ms);
    while (!done() && limit.isActive())
        loop.exec();
    return done();
}

// The page's answer to a script in its own world, on a real event loop (the
// engine's tasks run on it); nothing after ms.
inline std::optional<QVariant> evalJs(QWebEnginePage* page, const QString& script, int ms)
{
    QEventLoop loop;
    auto answer = std::make_shared<std::optional<QVariant>>();
    QPointer<QEventLoop> waiting(&loop);
    page->runJavaScript(script, QWebEngineScript::MainWorld, [answer, waiting](const QVariant& v) {
        *answer = v;
        if (waiting)
            waiting->quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!answer->has_value())
        loop.exec();
    return *answer;
}

// Asks again and again, pauseMs apart, until the page answers expected;
// false after ms.
inline bool waitFor(QWebEnginePage* page, const QString& script, const QVariant& expected, int ms,
                    int pauseMs = 0)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        const auto answer = evalJs(page, script, ms);
        if (answer && *answer == expected)
            return true;
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
    }
    return false;
}

// Runs a script of the bench's own in every document the page loads, from
// the document's creation, in a world apart from the page's scripts.
inline void addWatch(QWebEnginePage* page, const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setSourceCode(source);
    page->scripts().insert(script);
}

} // namespace kadrix::bench
