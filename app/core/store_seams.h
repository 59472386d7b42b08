#pragma once

#include <QJsonObject>
#include <QList>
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
    // The write queue's flush, awaited: a shift's closing waits for the
    // writes of its shift that the queue holds.
    std::function<QCoro::Task<>()> flush;
    // The signed-in session's queued writes, oldest first.
    std::function<QList<QJsonObject>()> ownQueue;
    std::function<QCoro::Task<>()> clearCache;      // awaited when the catalog is cleared
    std::function<void(bool flowerShop, QString locationId)> startWarmUp;  // not awaited
    // Calls regained, in context, each time the server answers again after
    // it could not be reached.
    std::function<void(QObject* context, std::function<void()> regained)> watchReachable;
    // Has the queue keep back, while context lives, the writes for which
    // holds is true: cash taken out of a shift opened here whose opening
    // has not reached the server, so has no id the server knows.
    std::function<void(QObject* context, std::function<bool(const QJsonObject&)> holds)> holdWrites;
    // The server gave a shift opened here its id: the queued writes under
    // the local id go under the server's.
    std::function<QCoro::Task<>(QString localId, QString serverId)> adoptServerId;
    // The server refused the opening of a shift opened here: the queued
    // writes under its local id are refused with it, with its reason.
    std::function<QCoro::Task<>(QString localId, QString reason)> refuseUnder;
    // The refused opening of a shift opened here is sent again: the writes
    // refused with it go back into the queue.
    std::function<QCoro::Task<>(QString localId)> retryUnder;
};

}  // namespace core
