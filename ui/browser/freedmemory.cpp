// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/freedmemory.h"

#include <QByteArray>
#include <QtGlobal>

#include <malloc.h>

namespace kadrix {

void giveFreedMemoryBack()
{
    // Every arena, not only the top of the main one: the engine's network,
    // GPU and media threads each free into their own.
    malloc_trim(0);
}

void tuneEngineProcessAllocator()
{
    // The C library raises its threshold for mapping a block on its own to
    // the largest block freed so far: after the first film's frame buffers,
    // the next ones come from the arenas of the renderer's threads and stay
    // there. Fixed at its starting value, a freed large block is unmapped.
    // The engine's processes inherit the environment; a user's own setting
    // stands.
    if (!qEnvironmentVariableIsSet("GLIBC_TUNABLES"))
        qputenv("GLIBC_TUNABLES",
                QByteArrayLiteral("glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072"));
}

} // namespace kadrix
