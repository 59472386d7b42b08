/*
 * Runs the periodic tick on a QTimer that exists only from start() to stop(), on the event loop of
 * the thread that calls start().
 */
#include "core/store_seams.h"

#include <QTimer>

namespace core {

namespace {

class TimerTicker : public SyncTicker {
public:
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        // Assigning destroys any earlier timer and its connection, so the old schedule ends.
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), std::move(tick));
        timer_->start(interval);
    }
    void stop() override { timer_.reset(); }
    bool active() const override { return timer_ && timer_->isActive(); }

private:
    std::unique_ptr<QTimer> timer_;
};

}  // namespace

std::unique_ptr<SyncTicker> makeTimerTicker() { return std::make_unique<TimerTicker>(); }

}  // namespace core
