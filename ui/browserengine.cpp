// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browserengine.h"

#include "ui/freedmemory.h"

#include <QByteArray>
#include <QCoreApplication>

#include <unistd.h>

namespace kadrix {

bool sandboxMustBeDisabled(unsigned effectiveUid)
{
    return effectiveUid == 0;
}

void prepareBrowserEngine()
{
    if (sandboxMustBeDisabled(::geteuid()))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Mesa and Chromium keep compiled shaders on disk unless told not to.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("MESA_GLSL_CACHE_DISABLE", "true");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The engine's own media-controls entry is off: the player window keeps
    // the one entry that names the film (ui/mpris.h).
    const QByteArray ours = "--disable-gpu-shader-disk-cache --disable-gpu-program-cache "
                            "--disable-features=HardwareMediaKeyHandling";
    if (!flags.contains("--disable-gpu-shader-disk-cache"))
        flags = flags.isEmpty() ? ours : flags + ' ' + ours;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // Qt WebEngine 6.4 keeps web pages from screen readers on Linux unless
    // this is set; with it, pages are read once a screen reader is running.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    tuneEngineProcessAllocator();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace kadrix
