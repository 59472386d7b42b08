#pragma once

#include <cstddef>

namespace platform {

// The allocator's habits for a long-running program over big documents:
// blocks of 1 MiB and more are mapped apart, so a big list or a parsed
// answer gives its memory back when it goes instead of leaving holes in
// the heap, and the heaps grow in large steps. Called once at the start;
// later calls do nothing.
void keepHeapCompact();

// Hands the memory the allocator keeps free back to the system once the
// program has been still for a moment (nothing painted, typed or clicked
// for 1.5 s), on a worker thread. A page of a big shop frees a lot when it
// goes and the C library keeps it unless told; handing it back takes the
// allocator's lock for a while, so it waits for a still moment.
void releaseUnusedMemoryWhenIdle();

// Makes the pages of a large block that the program is about to fill
// present in one call, instead of one fault for each page as it is filled
// (a fault costs far more than the page's share of the call), and touches
// each once, its content left as it was: done on a worker, the thread
// that then fills the block meets no fault. Does nothing for small blocks
// or where the system cannot.
void prefault(void* data, size_t size);

}  // namespace platform
