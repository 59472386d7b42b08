#include "platform/memory_release.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif
#include <cstdint>

namespace platform {

namespace {

#if defined(__GLIBC__)
// Waits for a still moment: every paint, key, click or wheel while armed
// starts the wait again.
class IdleRelease : public QObject {
public:
    IdleRelease()
    {
        timer_.setSingleShot(true);
        timer_.setInterval(1500);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { release(); });
    }

    void arm()
    {
        if (!armed_) {
            armed_ = true;
            QCoreApplication::instance()->installEventFilter(this);
        }
        timer_.start();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            timer_.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void release()
    {
        armed_ = false;
        QCoreApplication::instance()->removeEventFilter(this);
        static std::atomic_bool running{false};
        if (running.exchange(true)) return;
        QThreadPool::globalInstance()->start([] {
            malloc_trim(0);
            running = false;
        });
    }

    QTimer timer_;
    bool armed_ = false;
};
#endif

}  // namespace

void keepHeapCompact()
{
#if defined(__GLIBC__)
    static const bool done = [] {
        // A fixed threshold also stops the library from raising it after
        // the first big block is freed. Below 1 MiB a block comes from the
        // heap: mapping and unmapping each answer's pieces (some hundred
        // KiB) cost the window's thread more than reading them.
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
        // Each heap grows by 8 MiB at a time rather than by what one block
        // needs: every growth stops the other threads' page faults for a
        // moment, and a start that reads the catalog on four threads grew
        // them thousands of times. What is never touched costs no memory,
        // and what is freed is handed back when the program is still.
        mallopt(M_TOP_PAD, 8 * 1024 * 1024);
        return true;
    }();
    (void)done;
#endif
}

void releaseUnusedMemoryWhenIdle()
{
#if defined(__GLIBC__)
    if (!QCoreApplication::instance()) return;
    // Made once, owned by the application object (gone with it).
    static IdleRelease* idle = [] {
        auto* made = new IdleRelease;
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    idle->arm();
#endif
}

void prefault(void* data, size_t size)
{
#if defined(Q_OS_LINUX)
    constexpr size_t kWorthIt = 1024 * 1024;
    if (!data || size < kWorthIt) return;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const auto to = (std::uintptr_t(data) + size) & ~(page - 1);
    if (to <= from) return;
    // Older systems refuse the advice; the pages then come one by one.
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    // A page the system made present may still cost a fault at its first
    // touch from the program (under some hypervisors about as much as the
    // page's own fault): each is touched here, its byte left as it was, so
    // that the filling meets none.
    for (auto at = from; at < to; at += page) {
        volatile unsigned char* byte = reinterpret_cast<volatile unsigned char*>(at);
        *byte = *byte;
    }
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace platform
