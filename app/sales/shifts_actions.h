#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "sales/intent_key.h"
#include "sales/shifts_model.h"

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

// Follows the offline queue (the API client's, when it is one) and the
// store's outbox for a screen that shows a shift's cash: what waits there
// to move a drawer's cash is laid over the shift's record (withWaitingCash),
// and the screen hears when that changed.
class QueuedCashFollower {
public:
    explicit QueuedCashFollower(core::Store* store);
    // The record with the waiting writes of its drawer laid over it.
    QJsonObject over(const QJsonObject& shift) const;
    // Calls changed, in context, each time the waiting writes changed: with
    // true when such a write left its queue (sent or refused: the server's
    // records are loaded again), else false (also when the record of a sale
    // returned while waiting was read, to work out its refund).
    void watch(QWidget* context, std::function<void(bool left)> changed);

private:
    WaitingWrites waiting() const;
    void follow();
    // Reads the records of the sales of queued refunds not read yet.
    QCoro::Task<> readSales(QStringList ids);

    QPointer<core::Offline> queue_;
    QPointer<core::Store> store_;
    QStringList waiting_;
    QHash<QString, QJsonObject> sales_;
    QSet<QString> asked_;
    QPointer<QWidget> context_;
    std::function<void(bool left)> changed_;
};

// The record of a shift opened here while its opening waits in the store's
// outbox (shiftOpenedHere), opened by the signed-in user: open while it is
// the store's current shift, closed once its closing waits too. None for
// any other shift.
std::optional<QJsonObject> shiftOpenedHere(core::Store* store, const QString& shiftId);
// The store's current shift while it was opened here and its opening waits:
// the server does not list it yet. None otherwise.
std::optional<QJsonObject> currentShiftOpenedHere(core::Store* store);
// Whether the shift may be closed and cash taken out of it now: the store's
// current shift opened here may, its closing and take-outs going behind its
// waiting opening; any other shift while no opening or closing waits in the
// outbox (cash taken out meanwhile could reach the server after it).
bool shiftActionsOffered(core::Store* store, const QString& shiftId);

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
