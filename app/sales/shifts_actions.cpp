#include "sales/shifts_actions.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/offline.h"
#include "core/store.h"
#include "sales/shifts_model.h"

#include <algorithm>

namespace sales {

namespace {

QString shiftPath(const QString& id, const QString& action)
{
    return QStringLiteral("/shifts/") + core::pathSegment(id) + QLatin1Char('/') + action;
}

}  // namespace

OutboxFollower::OutboxFollower(core::Store* store)
    : store_(store), pending_(store->shiftPending()), waiting_(!store->outbox().isEmpty())
{
}

bool OutboxFollower::sentSinceLast()
{
    const bool pending = store_->shiftPending();
    const bool waiting = !store_->outbox().isEmpty();
    const bool sent = (pending_ && !pending) || (waiting_ && !waiting);
    pending_ = pending;
    waiting_ = waiting;
    return sent;
}

QueuedCashFollower::QueuedCashFollower() : queue_(dynamic_cast<core::Offline*>(&core::offlineHooks()))
{
    if (queue_) waiting_ = queuedCashOutIds(queue_->ownQueue());
}

QJsonObject QueuedCashFollower::over(const QJsonObject& shift) const
{
    return queue_ ? withQueuedCashOut(shift, queue_->ownQueue()) : shift;
}

void QueuedCashFollower::watch(QObject* context, std::function<void(bool left)> changed)
{
    if (!queue_) return;
    QObject::connect(queue_, &core::Offline::changed, context, [this, changed = std::move(changed)] {
        if (!queue_) return;
        const QStringList now = queuedCashOutIds(queue_->ownQueue());
        if (now == waiting_) return;
        const bool left = std::any_of(waiting_.cbegin(), waiting_.cend(), [&](const QString& id) { return !now.contains(id); });
        waiting_ = now;
        changed(left);
    });
}

QCoro::Task<QJsonValue> closeShiftWithCash(core::Store* store, QString shiftId, qint64 countedCash, QString key)
{
    if (store->shift() && store->shift()->value(QLatin1String("id")).toString() == shiftId) {
        const QJsonObject answer = co_await store->closeShift(double(countedCash));
        co_return answer;
    }
    // Cash taken out of the shift or paid back that still waits in the
    // offline queue is sent first; the closing needs the server after it.
    auto settling = store->settleShiftWrites(shiftId);
    if (!(co_await std::move(settling))) throw core::ApiException(0, QStringLiteral("the writes of the shift wait"));
    const QJsonObject body{{QStringLiteral("countedCash"), double(countedCash)}};
    const core::PostOptions once{.queue = false, .idempotencyKey = key};
    const QJsonValue answer = co_await core::Api::instance().post(shiftPath(shiftId, QStringLiteral("close")), body, once);
    co_return answer;
}

QCoro::Task<QJsonValue> postShiftExpense(QString shiftId, QJsonObject body, QString key)
{
    core::PostOptions options;
    options.idempotencyKey = key;
    const QJsonValue answer = co_await core::Api::instance().post(shiftPath(shiftId, QStringLiteral("expense")), body, options);
    co_return answer;
}

bool isQueuedAnswer(const QJsonValue& answer)
{
    return answer.isObject() && answer.toObject().value(QLatin1String("_queued")).toBool();
}

}  // namespace sales
