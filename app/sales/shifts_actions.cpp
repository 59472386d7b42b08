#include "sales/shifts_actions.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/offline.h"
#include "core/offline_rules.h"
#include "core/session.h"
#include "core/store.h"
#include "sales/shifts_model.h"
#include "kit/detached.h"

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

QueuedCashFollower::QueuedCashFollower(core::Store* store)
    : queue_(dynamic_cast<core::Offline*>(&core::offlineHooks())), store_(store)
{
    waiting_ = waitingCashIds(waiting());
}

WaitingWrites QueuedCashFollower::waiting() const
{
    WaitingWrites w;
    if (queue_) w.queue = queue_->ownQueue();
    if (store_) {
        w.outbox = store_->outbox();
        for (const QJsonObject& method : store_->paymentMethods())
            if (method.value(QLatin1String("type")).toString() == QLatin1String("cash"))
                w.cashMethods.insert(core::offline::idText(method.value(QLatin1String("id"))));
    }
    w.sales = sales_;
    return w;
}

QJsonObject QueuedCashFollower::over(const QJsonObject& shift) const { return withWaitingCash(shift, waiting()); }

void QueuedCashFollower::watch(QWidget* context, std::function<void(bool left)> changed)
{
    context_ = context;
    changed_ = std::move(changed);
    if (queue_) QObject::connect(queue_, &core::Offline::changed, context, [this] { follow(); });
    if (store_) QObject::connect(store_, &core::Store::changed, context, [this] { follow(); });
    follow();
}

void QueuedCashFollower::follow()
{
    QStringList unread;
    if (queue_)
        for (const QString& id : refundedSaleIds(queue_->ownQueue()))
            if (!asked_.contains(id)) unread << id;
    if (!unread.isEmpty() && context_) {
        for (const QString& id : std::as_const(unread)) asked_.insert(id);
        kit::detach(context_, readSales(unread));
    }
    const QStringList now = waitingCashIds(waiting());
    if (now == waiting_) return;
    const bool left = std::any_of(waiting_.cbegin(), waiting_.cend(), [&](const QString& id) { return !now.contains(id); });
    waiting_ = now;
    if (changed_) changed_(left);
}

QCoro::Task<> QueuedCashFollower::readSales(QStringList ids)
{
    // The follower lives as long as its screen.
    const QPointer<QWidget> context = context_;
    bool read = false;
    for (const QString& id : ids) {
        QJsonValue sale;
        try {
            auto reading = core::Api::instance().get(QStringLiteral("/sales/") + core::pathSegment(id));
            sale = co_await std::move(reading);
        } catch (const core::ApiException&) {
            // Neither the server nor the cache has it: its refund counts nothing.
        }
        if (!context) co_return;
        if (!sale.isObject()) continue;
        sales_.insert(id, sale.toObject());
        read = true;
    }
    if (read && changed_) changed_(false);
}

std::optional<QJsonObject> shiftOpenedHere(core::Store* store, const QString& shiftId)
{
    const std::optional<QJsonObject>& user = core::Session::instance().user();
    const QJsonObject me = user ? QJsonObject{{QStringLiteral("name"), user->value(QLatin1String("name"))}} : QJsonObject();
    return shiftOpenedHere(shiftId, store->outbox(), me);
}

std::optional<QJsonObject> currentShiftOpenedHere(core::Store* store)
{
    if (!store->shift()) return std::nullopt;
    const QString id = core::offline::idText(store->shift()->value(QLatin1String("id")));
    std::optional<QJsonObject> shift = shiftOpenedHere(store, id);
    if (!shift || !isOpenShift(*shift)) return std::nullopt;
    return shift;
}

bool shiftActionsOffered(core::Store* store, const QString& shiftId)
{
    if (!core::offline::isLocalId(shiftId)) return !store->shiftPending();
    const std::optional<QJsonObject> current = currentShiftOpenedHere(store);
    return current && core::offline::idText(current->value(QLatin1String("id"))) == shiftId;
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
