#pragma once

#include "core/service_timers.h"

#include <QList>

#include <chrono>
#include <memory>

namespace testsupport {

// Replaces the services' timers while it exists: nothing fires on its own;
// fire() runs the ticks of the running timers with the given interval.
class ManualTimers {
public:
    struct Timer {
        std::chrono::milliseconds interval;
        bool repeat;
        core::ServiceTimers::Callback callback;
        bool running = true;
    };

    ManualTimers()
    {
        core::ServiceTimers::setFactory([this](std::chrono::milliseconds interval, bool repeat,
                                               core::ServiceTimers::Callback callback) {
            auto timer = std::make_shared<Timer>(Timer{interval, repeat, std::move(callback)});
            timers_.append(timer);
            return std::unique_ptr<core::ServiceTimers::Handle>(new Handle(timer));
        });
    }
    ~ManualTimers() { core::ServiceTimers::setFactory({}); }

    // The running timers of that interval.
    int running(std::chrono::milliseconds interval) const
    {
        int n = 0;
        for (const auto& t : timers_)
            if (t->running && t->interval == interval) ++n;
        return n;
    }
    int runningTotal() const
    {
        int n = 0;
        for (const auto& t : timers_) n += t->running ? 1 : 0;
        return n;
    }
    // Fires every running timer of that interval once; single-shot ones stop.
    int fire(std::chrono::milliseconds interval)
    {
        int n = 0;
        const auto list = timers_;
        for (const auto& t : list) {
            if (!t->running || t->interval != interval) continue;
            if (!t->repeat) t->running = false;
            ++n;
            t->callback();
        }
        return n;
    }
    QList<std::shared_ptr<Timer>> all() const { return timers_; }

private:
    class Handle : public core::ServiceTimers::Handle {
    public:
        explicit Handle(std::shared_ptr<Timer> timer) : timer_(std::move(timer)) {}
        ~Handle() override { timer_->running = false; }

    private:
        std::shared_ptr<Timer> timer_;
    };

    QList<std::shared_ptr<Timer>> timers_;
};

}  // namespace testsupport
