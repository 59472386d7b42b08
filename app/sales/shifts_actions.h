#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

#include "sales/intent_key.h"

namespace core {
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
