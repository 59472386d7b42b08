#include "platform/memory_release.h"

#include <QThreadPool>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void keepHeapCompact()
{
#if defined(__GLIBC__)
    static const bool done = [] {
        // A fixed threshold also stops the library from raising it after
        // the first big block is freed.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        return true;
    }();
    (void)done;
#endif
}

void releaseUnusedMemory()
{
#if defined(__GLIBC__)
    static std::atomic_bool running{false};
    if (running.exchange(true)) return;
    QThreadPool::globalInstance()->start([] {
        malloc_trim(0);
        running = false;
    });
#endif
}

}  // namespace platform
