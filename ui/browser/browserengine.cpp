// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/browserengine.h"

#include "ui/browser/freedmemory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QLoggingCategory>

#include <unistd.h>

#include <algorithm>

namespace kadrix {

bool sandboxMustBeDisabled(unsigned effectiveUid)
{
    return effectiveUid == 0;
}

QByteArray engineSwitches(const QByteArray& userSwitches)
{
    QList<QByteArray> switches = userSwitches.simplified().split(' ');
    switches.removeAll(QByteArray());
    const auto given = [&switches](QByteArrayView name) {
        return std::any_of(switches.cbegin(), switches.cend(), [name](const QByteArray& s) {
            return s == name || s.startsWith(name.toByteArray() + '=');
        });
    };
    // Compiled shaders would otherwise be kept on disk.
    for (const char* name : {"--disable-gpu-shader-disk-cache", "--disable-gpu-program-cache"}) {
        if (!given(name))
            switches.append(name);
    }
    // The engine's own log (a missing GPU under a virtual display, say) is
    // for its developers; a user who wants it sets a level of their own.
    if (!given("--log-level") && !given("--enable-logging"))
        switches.append("--log-level=3");
    // The engine's own media-controls entry is off: the player window keeps
    // the one entry that names the film (ui/player/desktop/mprisservice.h).
    constexpr QByteArrayView disable = "--disable-features=";
    constexpr QByteArrayView ours = "HardwareMediaKeyHandling";
    const auto list = std::find_if(switches.begin(), switches.end(),
                                   [&](const QByteArray& s) { return s.startsWith(disable); });
    if (list == switches.end())
        switches.append(disable.toByteArray() + ours.toByteArray());
    else if (!list->sliced(disable.size()).split(',').contains(ours.toByteArray()))
        list->append(list->size() > disable.size() ? "," + ours.toByteArray() : ours.toByteArray());
    return switches.join(' ');
}

void prepareBrowserEngine()
{
    if (sandboxMustBeDisabled(::geteuid()))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Mesa and Chromium keep compiled shaders on disk unless told not to.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("MESA_GLSL_CACHE_DISABLE", "true");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    // Its whole set-up is printed at info level; the user's own rules win.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES") && !qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // Qt WebEngine 6.4 keeps web pages from screen readers on Linux unless
    // this is set; with it, pages are read once a screen reader is running.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    // The engine names its sound stream after the application but gives it
    // no role; all Kadrix plays is films, and the sound server's policies
    // (volumes kept per role, ducking for a call) go by the role. The sound
    // library reads it from here in the engine's audio process.
    if (!qEnvironmentVariableIsSet("PULSE_PROP_media.role"))
        qputenv("PULSE_PROP_media.role", "video");
    tuneEngineProcessAllocator();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace kadrix
