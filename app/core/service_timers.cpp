/*
 * Starts timers either through an installed factory or, when there is none, as a QTimer owned by
 * the returned handle, so that destroying the handle stops the ticks.
 */
#include "core/service_timers.h"

#include <QTimer>

namespace core {

namespace {

class QtHandle final : public ServiceTimers::Handle {
public:
    QtHandle(std::chrono::milliseconds interval, bool repeat, ServiceTimers::Callback callback)
    {
        timer_.setSingleShot(!repeat);
        timer_.setInterval(interval);
        QObject::connect(&timer_, &QTimer::timeout, [callback = std::move(callback)] { callback(); });
        timer_.start();
    }

private:
    QTimer timer_;
};

// Created on first use, so it is ready even for a call made during static initialization. start()
// and setFactory() share it through the reference.
ServiceTimers::Factory& factory()
{
    static ServiceTimers::Factory f;
    return f;
}

}  // namespace

std::unique_ptr<ServiceTimers::Handle> ServiceTimers::start(std::chrono::milliseconds interval, bool repeat,
                                                            Callback callback)
{
    if (factory()) return factory()(interval, repeat, std::move(callback));
    return std::make_unique<QtHandle>(interval, repeat, std::move(callback));
}

void ServiceTimers::setFactory(Factory f) { factory() = std::move(f); }

}  // namespace core
