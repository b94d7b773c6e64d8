// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/freedmemory.h"

#include <malloc.h>

namespace kadrix {

void giveFreedMemoryBack()
{
    // Every arena, not only the top of the main one: the engine's network,
    // GPU and media threads each free into their own.
    malloc_trim(0);
}

} // namespace kadrix
