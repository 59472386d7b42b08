#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

#include "sales/intent_key.h"

namespace core {
class Offline;
class Store;
}

namespace sales {

// Follows the store's outbox for a screen that shows shifts: tells when a
// store notification means that what waited reached the server (an opening
// or closing stopped waiting, or the last queued sale was sent), so the
// screen loads the server's records again.
class OutboxFollower {
public:
    explicit OutboxFollower(core::Store* store);
    // Called on each store notification.
    bool sentSinceLast();

private:
    core::Store* store_;
    bool pending_;
    bool waiting_;
};

// Follows the offline queue (the API client's, when it is one) for a screen
// that shows a shift's cash: the cash taken out of a shift that still waits
// there is laid over the shift's record, and the screen hears when that
// changed.
class QueuedCashFollower {
public:
    QueuedCashFollower();
    // The record with its shift's queued cash taken out laid over it.
    QJsonObject over(const QJsonObject& shift) const;
    // Calls changed, in context, each time the queued cash taken out of
    // shifts changed: with true when such a write left the queue (sent or
    // refused: the server's records are loaded again), else false.
    void watch(QObject* context, std::function<void(bool left)> changed);

private:
    QPointer<core::Offline> queue_;
    QStringList waiting_;
};

// Closes a shift with the counted cash. The store's current shift goes
// through the store, which queues the closing when the server cannot be
// reached ({"_queued": true}); any other shift is closed on the server at
// once with the given key and never queued, after the writes of that shift
// waiting in the offline queue were sent (status 0 when they cannot be).
// Failures are ApiException.
QCoro::Task<QJsonValue> closeShiftWithCash(core::Store* store, QString shiftId, qint64 countedCash, QString key);

// Posts cash taken out of a shift (the body of shiftExpenseBody) with the
// given key. Without an answer from the server the write is queued and the
// answer is the body marked "_queued"; the queued write keeps the key.
QCoro::Task<QJsonValue> postShiftExpense(QString shiftId, QJsonObject body, QString key);

// Whether an answer is the API client's queued marker.
bool isQueuedAnswer(const QJsonValue& answer);

}  // namespace sales
