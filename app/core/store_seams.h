#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace core {

// The catalog store's periodic timer; tests put in one they drive by hand.
class SyncTicker {
public:
    virtual ~SyncTicker() = default;
    // Calls tick every interval until stopped; starting again replaces the
    // previous schedule.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

// The ticker on the event loop's timer.
std::unique_ptr<SyncTicker> makeTimerTicker();

// What the catalog store asks of the offline service (response cache and
// write queue); the process's Offline service unless replaced (tests).
// Every member may be empty, which does nothing.
struct OfflineLink {
    std::function<QCoro::Task<>()> load;            // awaited at start
    std::function<void()> startFlush;               // the write queue's flush, not awaited
    std::function<QCoro::Task<>()> clearCache;      // awaited when the catalog is cleared
    std::function<void(bool flowerShop, QString locationId)> startWarmUp;  // not awaited
    // Calls regained, in context, each time the server answers again after
    // it could not be reached.
    std::function<void(QObject* context, std::function<void()> regained)> watchReachable;
};

}  // namespace core
