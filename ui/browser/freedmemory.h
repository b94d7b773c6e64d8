// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kadrix {

// Hands the memory the process has freed back to the system. The C
// library keeps what the engine's threads free for their next requests;
// after a film those are tens of megabytes that would stay with Kadrix for
// the rest of the evening.
void giveFreedMemoryBack();

// Before the browser engine starts: its processes get the C library's
// allocator set up to give large freed blocks back at once.
void tuneEngineProcessAllocator();

} // namespace kadrix
