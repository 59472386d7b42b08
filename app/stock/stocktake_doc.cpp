#include "stock/stocktake_doc.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/client_id.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/signal_wait.h"
#include "core/store.h"
#include "kit/toast.h"
#include "stock/stock_rules.h"

#include <QJsonArray>
#include <QPointer>

namespace stock {

namespace {
QString textId(const QJsonValue& v) { return v.toVariant().toString(); }

std::optional<QJsonObject> countEntryWithKey(const QList<QJsonObject>& entries, const QString& key)
{
    for (const QJsonObject& entry : entries)
        if (entry.value(QLatin1String("id")).toString() == key) return entry;
    return std::nullopt;
}
}  // namespace

// ---- CountQueue ---------------------------------------------------------------------

CountQueue& CountQueue::instance()
{
    static CountQueue* queue = new CountQueue;
    return *queue;
}

QString CountQueue::laneKey(const QString& stocktakeId, const QString& itemId)
{
    return stocktakeId + QLatin1Char('\n') + itemId;
}

bool CountQueue::sending(const QString& stocktakeId, const QString& itemId) const
{
    return lanes_.contains(laneKey(stocktakeId, itemId));
}

bool CountQueue::sending(const QString& stocktakeId) const
{
    for (const Lane& lane : lanes_)
        if (lane.stocktakeId == stocktakeId) return true;
    return false;
}

void CountQueue::send(const QString& stocktakeId, const QString& itemId, const QJsonObject& body)
{
    if (body.isEmpty()) return;
    const QString key = laneKey(stocktakeId, itemId);
    const auto running = lanes_.find(key);
    if (running != lanes_.end()) {
        // Sent when the one under way is answered, with what waited merged in.
        QJsonObject merged = running->next.value_or(QJsonObject());
        for (auto it = body.begin(); it != body.end(); ++it) merged.insert(it.key(), it.value());
        running->next = merged;
        return;
    }
    lanes_.insert(key, Lane{stocktakeId, std::nullopt});
    auto lane = runLane(stocktakeId, itemId, body);
    Q_UNUSED(lane);
}

QCoro::Task<> CountQueue::runLane(QString stocktakeId, QString itemId, QJsonObject body)
{
    const QString key = laneKey(stocktakeId, itemId);
    const QString linePath = QStringLiteral("/stocktakes/") + core::pathSegment(stocktakeId) + QStringLiteral("/items/")
                             + core::pathSegment(itemId);
    QJsonValue answer;
    for (;;) {
        std::optional<QString> failure;
        // Each count has its own key: a count that got no answer is found in
        // the offline queue by it.
        const QString countKey = core::newClientId();
        try {
            auto sent = core::Api::instance().patch(linePath, body, true, countKey);
            answer = co_await sent;
        } catch (const core::ApiException& e) {
            failure = kit::errorText(e);
        } catch (...) {
            failure = QString();
        }
        if (!failure && answer.toObject().value(QLatin1String("_queued")) == QJsonValue(true)) {
            // Sent directly, the next count would overtake the one waiting
            // in the queue, and the server would keep the older one.
            auto fromQueue = sentFromQueue(countKey);
            failure = co_await fromQueue;
        }
        if (failure) {
            lanes_.remove(key);
            ++failures_[stocktakeId];
            Q_EMIT failed(stocktakeId, itemId, *failure);
            Q_EMIT laneEnded();
            co_return;
        }
        Lane& lane = lanes_[key];
        if (!lane.next) break;
        body = *lane.next;
        lane.next.reset();
    }
    lanes_.remove(key);
    Q_EMIT answered(stocktakeId, itemId, answer);
    Q_EMIT laneEnded();
}

QCoro::Task<std::optional<QString>> CountQueue::sentFromQueue(QString countKey)
{
    QPointer<core::Offline> queue = dynamic_cast<core::Offline*>(&core::offlineHooks());
    while (queue && countEntryWithKey(queue->ownQueue(), countKey)) {
        core::NextEmission change(queue.data(), &core::Offline::changed);
        co_await change;
    }
    if (!queue) co_return std::nullopt;
    // Refused when the queue sent it: kept there for the user, and a failure here.
    if (const auto refused = countEntryWithKey(queue->ownRejected(), countKey))
        co_return refused->value(QLatin1String("_error")).toString();
    co_return std::nullopt;
}

QCoro::Task<bool> CountQueue::settled(QString stocktakeId, QString itemId)
{
    const quint64 failuresBefore = failures_.value(stocktakeId);
    auto busy = [&] { return itemId.isEmpty() ? sending(stocktakeId) : sending(stocktakeId, itemId); };
    while (busy()) {
        core::NextEmission ended(this, &CountQueue::laneEnded);
        co_await ended;
    }
    co_return failures_.value(stocktakeId) == failuresBefore;
}

// ---- StocktakeDoc -------------------------------------------------------------------

StocktakeDoc::StocktakeDoc(const QString& id, QObject* parent) : QObject(parent), id_(id)
{
    CountQueue& queue = CountQueue::instance();
    connect(&queue, &CountQueue::answered, this, [this](const QString& stocktakeId, const QString& itemId, const QJsonValue& answer) {
        if (stocktakeId != id_) return;
        // The line as the server has it now, when it answered with it.
        const QJsonObject fresh = answer.toObject();
        if (!fresh.isEmpty() && fresh.value(QLatin1String("_queued")) != QJsonValue(true)
            && textId(fresh.value(QLatin1String("id"))) == itemId && fresh.contains(QLatin1String("countedQty"))) {
            replaceLine(itemId, fresh);
            Q_EMIT changed();
        }
    });
    connect(&queue, &CountQueue::failed, this, [this](const QString& stocktakeId, const QString&, const QString& error) {
        if (stocktakeId != id_) return;
        if (!error.isEmpty()) Q_EMIT notice(error, true);
        // A refused count is undone by what the server has.
        auto reload = load();
        Q_UNUSED(reload);
    });
}

bool StocktakeDoc::draft() const
{
    return record_ && record_->value(QLatin1String("status")).toString() == QLatin1String("draft");
}

bool StocktakeDoc::admin()
{
    const QString role = core::Session::instance().role();
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

bool StocktakeDoc::hideExpected() const
{
    return record_ && record_->value(QLatin1String("hideExpected")) == QJsonValue(true);
}

bool StocktakeDoc::blind() const { return record_ && record_->value(QLatin1String("blind")) == QJsonValue(true); }

QJsonArray StocktakeDoc::lines() const
{
    return record_ ? record_->value(QLatin1String("items")).toArray() : QJsonArray();
}

std::optional<QJsonObject> StocktakeDoc::line(const QString& itemId) const
{
    for (const QJsonValue& v : lines())
        if (textId(v.toObject().value(QLatin1String("id"))) == itemId) return v.toObject();
    return std::nullopt;
}

QString StocktakeDoc::path() const { return QStringLiteral("/stocktakes/") + core::pathSegment(id_); }

QCoro::Task<> StocktakeDoc::load()
{
    QPointer<StocktakeDoc> self(this);
    const auto ticket = loads_.start();
    try {
        auto call = core::Api::instance().get(path());
        const QJsonValue answer = co_await call;
        if (!self || !ticket.isCurrent()) co_return;
        // A record with lines still being sent keeps our counts of them.
        QJsonObject record = answer.toObject();
        if (CountQueue::instance().sending(id_) && record_) {
            QJsonArray items = record.value(QLatin1String("items")).toArray();
            for (qsizetype i = 0; i < items.size(); ++i) {
                const QString lineId = textId(items.at(i).toObject().value(QLatin1String("id")));
                if (!sending(lineId)) continue;
                if (const auto mine = line(lineId)) items.replace(i, *mine);
            }
            record.insert(QStringLiteral("items"), items);
        }
        record_ = record;
        Q_EMIT changed();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        error_ = kit::errorText(e);
        Q_EMIT changed();
    }
}

QCoro::Task<> StocktakeDoc::run(std::function<QCoro::Task<>()> action)
{
    QPointer<StocktakeDoc> self(this);
    busy_ = true;
    Q_EMIT changed();
    try {
        auto running = action();
        co_await running;
    } catch (const core::ApiException& e) {
        if (self) Q_EMIT notice(kit::errorText(e), true);
    }
    if (!self) co_return;
    busy_ = false;
    Q_EMIT changed();
}

QCoro::Task<> StocktakeDoc::saveCount(QString itemId, std::optional<double> counted, bool reasonOffered, QJsonValue reason)
{
    const auto current = line(itemId);
    if (!current) co_return;
    // Compared with the line as shown, steps still on their way included;
    // sent after them, so the typed value is the last word.
    QJsonObject body = countBody(*current, counted, reasonOffered, reason);
    if (sending(itemId) && !body.contains(QLatin1String("countedQty")))
        body.insert(QStringLiteral("countedQty"), counted ? QJsonValue(*counted) : QJsonValue());
    if (body.isEmpty()) co_return;
    if (body.contains(QLatin1String("countedQty"))) {
        replaceLine(itemId, withCount(*current, counted));
        Q_EMIT changed();
    }
    auto ran = run([this, itemId, body]() -> QCoro::Task<> {
        QPointer<StocktakeDoc> self(this);
        CountQueue::instance().send(id_, itemId, body);
        auto waiting = CountQueue::instance().settled(id_, itemId);
        const bool sent = co_await waiting;
        if (!self || !sent) co_return;  // a failure reloads by itself
        auto reload = load();
        co_await reload;
    });
    co_await ran;
}

QCoro::Task<> StocktakeDoc::removeLine(QString itemId)
{
    const QString linePath = path() + QStringLiteral("/items/") + core::pathSegment(itemId);
    auto ran = run([this, linePath]() -> QCoro::Task<> {
        QPointer<StocktakeDoc> self(this);
        auto sent = core::Api::instance().del(linePath);
        co_await sent;
        if (!self) co_return;
        auto reload = load();
        co_await reload;
    });
    co_await ran;
}

void StocktakeDoc::replaceLine(const QString& itemId, const QJsonObject& newLine)
{
    if (!record_) return;
    QJsonArray items = record_->value(QLatin1String("items")).toArray();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (textId(items.at(i).toObject().value(QLatin1String("id"))) == itemId) {
            items.replace(i, newLine);
            record_->insert(QStringLiteral("items"), items);
            return;
        }
}

void StocktakeDoc::setQty(const QString& itemId, std::optional<double> qty)
{
    const auto current = line(itemId);
    if (!current) return;
    replaceLine(itemId, withCount(*current, qty));
    Q_EMIT changed();
    CountQueue::instance().send(id_, itemId, QJsonObject{{QStringLiteral("countedQty"), qty ? QJsonValue(*qty) : QJsonValue()}});
}

QCoro::Task<bool> StocktakeDoc::scan(QString code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) co_return false;
    QPointer<StocktakeDoc> self(this);
    auto applied = std::make_shared<bool>(false);
    const QString scanPath = path() + QStringLiteral("/scan");
    auto ran = run([this, self, scanPath, trimmed, applied]() -> QCoro::Task<> {
        // The server looks the code up: never queued (offline it fails with "need_online").
        auto sent = core::Api::instance().post(scanPath, QJsonObject{{QStringLiteral("code"), trimmed}},
                                               core::PostOptions{.queue = false});
        const QJsonValue answer = co_await sent;
        if (!self) co_return;
        const QJsonObject doc = answer.toObject().value(QLatin1String("doc")).toObject();
        if (answer.toObject().value(QLatin1String("_queued")) == QJsonValue(true) || doc.isEmpty()) {
            // Never replace the record by nothing: keep it and ask again.
            auto reload = load();
            co_await reload;
            co_return;
        }
        loads_.invalidate();
        record_ = doc;
        *applied = true;
        Q_EMIT changed();
    });
    co_await ran;
    co_return *applied;
}

QCoro::Task<> StocktakeDoc::addItem(QString variantId)
{
    const QString itemsPath = path() + QStringLiteral("/items");
    auto ran = run([this, itemsPath, variantId]() -> QCoro::Task<> {
        QPointer<StocktakeDoc> self(this);
        auto sent = core::Api::instance().post(itemsPath, QJsonObject{{QStringLiteral("variantId"), variantId}});
        co_await sent;
        if (!self) co_return;
        auto reload = load();
        co_await reload;
    });
    co_await ran;
}

QCoro::Task<> StocktakeDoc::takeOrReload(QJsonValue answer)
{
    const QJsonObject o = answer.toObject();
    if (answer.isObject() && o.value(QLatin1String("_queued")) != QJsonValue(true) && o.contains(QLatin1String("items"))
        && !o.value(QLatin1String("items")).isNull()) {
        loads_.invalidate();
        record_ = o;
        Q_EMIT changed();
        co_return;
    }
    auto reload = load();
    co_await reload;
}

QCoro::Task<> StocktakeDoc::fill(QString mode)
{
    const QString fillPath = path() + QStringLiteral("/fill");
    auto ran = run([this, fillPath, mode]() -> QCoro::Task<> {
        QPointer<StocktakeDoc> self(this);
        auto sent = core::Api::instance().post(fillPath, QJsonObject{{QStringLiteral("mode"), mode}});
        const QJsonValue answer = co_await sent;
        if (!self) co_return;
        auto taken = takeOrReload(answer);
        co_await taken;
    });
    co_await ran;
}

QCoro::Task<> StocktakeDoc::setBlind(bool on)
{
    auto ran = run([this, on]() -> QCoro::Task<> {
        QPointer<StocktakeDoc> self(this);
        auto sent = core::Api::instance().patch(path(), QJsonObject{{QStringLiteral("blind"), on}});
        const QJsonValue answer = co_await sent;
        if (!self) co_return;
        auto taken = takeOrReload(answer);
        co_await taken;
    });
    co_await ran;
}

QCoro::Task<> StocktakeDoc::post(bool zeroUncounted)
{
    const QString postPath = path() + QStringLiteral("/post");
    auto ran = run([this, postPath, zeroUncounted]() -> QCoro::Task<> {
        QPointer<StocktakeDoc> self(this);
        // The stock is written from the counts the server holds: the ones
        // still on their way go first, and a refused one stops the post.
        auto waiting = CountQueue::instance().settled(id_);
        const bool counted = co_await waiting;
        if (!self || !counted) co_return;
        auto sent = core::Api::instance().post(postPath, QJsonObject{{QStringLiteral("zeroUncounted"), zeroUncounted}});
        co_await sent;
        core::Store::instance().sync();
        if (!self) co_return;
        auto reload = load();
        co_await reload;
    });
    co_await ran;
}

QCoro::Task<> StocktakeDoc::cancel()
{
    const QString cancelPath = path() + QStringLiteral("/cancel");
    auto ran = run([this, cancelPath]() -> QCoro::Task<> {
        QPointer<StocktakeDoc> self(this);
        // After the counts still on their way, which the server would refuse
        // once the stocktake is cancelled.
        auto waiting = CountQueue::instance().settled(id_);
        co_await waiting;
        if (!self) co_return;
        auto sent = core::Api::instance().post(cancelPath, QJsonObject{});
        co_await sent;
        if (!self) co_return;
        auto reload = load();
        co_await reload;
    });
    co_await ran;
}

}  // namespace stock
