#pragma once

namespace platform {

// The allocator's habits for a long-running program over big documents:
// blocks of 128 KiB and more are mapped apart, so a list or a parsed
// answer gives its memory back when it goes instead of leaving holes in
// the heap. Called once at the start; later calls do nothing.
void keepHeapCompact();

// Hands the memory the allocator keeps free back to the system, on a
// worker thread (it takes a while on a big, holed heap). A page of a big
// shop frees a lot when it goes; the C library keeps it unless told.
void releaseUnusedMemory();

}  // namespace platform
