#include "stock/stocktake_doc.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/client_id.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/signal_wait.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/toast.h"
#include "stock/stock_rules.h"

#include <QJsonArray>
#include <QPointer>

namespace stock {

namespace {
QString textId(const QJsonValue& v) { return v.toVariant().toString(); }

QString docPath(const QString& stocktakeId) { return QStringLiteral("/stocktakes/") + core::pathSegment(stocktakeId); }

QString linePath(const QString& stocktakeId, const QString& itemId)
{
    return docPath(stocktakeId) + QStringLiteral("/items/") + core::pathSegment(itemId);
}

// The offline queue in use, when there is one.
core::Offline* offlineQueue() { return dynamic_cast<core::Offline*>(&core::offlineHooks()); }

// The stocktake's writes of the signed-in session waiting in the offline
// queue, oldest first.
QList<QJsonObject> waitingWrites(const core::Offline& queue, const QString& stocktakeId)
{
    const QString base = docPath(stocktakeId);
    const QString below = base + QLatin1Char('/');
    QList<QJsonObject> out;
    for (const QJsonObject& entry : queue.ownQueue()) {
        const QString path = entry.value(QLatin1String("path")).toString();
        if (path == base || path.startsWith(below)) out << entry;
    }
    return out;
}

qsizetype waitingCount(const QString& stocktakeId)
{
    const core::Offline* queue = offlineQueue();
    return queue ? waitingWrites(*queue, stocktakeId).size() : 0;
}

QCoro::Task<> flushQuietly(QPointer<core::Offline> queue)
{
    if (!queue) co_return;
    try {
        auto flushing = queue->flush();
        co_await flushing;
    } catch (...) {
        // The queue tries again by itself.
    }
}

// Sends a write of the stocktake in its turn. While the offline queue holds
// writes of the stocktake (also ones kept from before a restart), it goes
// into the queue behind them and is answered at once, marked "_queued";
// otherwise it is sent now (and queued when it gets no answer).
QCoro::Task<QJsonValue> writeInTurn(QString stocktakeId, QString method, QString path, QJsonObject body, QString key)
{
    QPointer<core::Offline> queue = offlineQueue();
    if (queue) {
        auto loaded = queue->load();
        co_await loaded;
    }
    if (queue && queue->queueable(path) && !waitingWrites(*queue, stocktakeId).isEmpty()) {
        auto queued = queue->enqueue(method, path, body, key);
        const QJsonValue answer = co_await queued;
        // The server may answer again already: send them now.
        if (queue && queue->reachable()) flushQuietly(queue);
        co_return answer;
    }
    if (method == QLatin1String("PATCH")) {
        auto sent = core::Api::instance().patch(path, body, true, key);
        co_return co_await sent;
    }
    auto sent = core::Api::instance().post(path, body, core::PostOptions{.idempotencyKey = key});
    co_return co_await sent;
}

// Sends the stocktake's writes waiting in the offline queue now, while the
// server answers (or, with `evenAway`, also when the last request got no
// answer: for a write that cannot wait in the queue itself); the server's
// message when it refused one of them.
QCoro::Task<std::optional<QString>> sendWaiting(QString stocktakeId, bool evenAway = false)
{
    QPointer<core::Offline> queue = offlineQueue();
    if (!queue) co_return std::nullopt;
    auto loaded = queue->load();
    co_await loaded;
    if (!queue || (!queue->reachable() && !evenAway)) co_return std::nullopt;
    const QList<QJsonObject> waiting = waitingWrites(*queue, stocktakeId);
    if (waiting.isEmpty()) co_return std::nullopt;
    auto flushing = flushQuietly(queue);
    co_await flushing;
    if (!queue) co_return std::nullopt;
    for (const QJsonObject& refused : queue->ownRejected())
        for (const QJsonObject& entry : waiting)
            if (refused.value(QLatin1String("id")) == entry.value(QLatin1String("id")))
                co_return refused.value(QLatin1String("_error")).toString();
    co_return std::nullopt;
}

bool queuedAnswer(const QJsonValue& answer)
{
    return answer.toObject().value(QLatin1String("_queued")) == QJsonValue(true);
}

// A read answered from what was kept while the server could not be reached:
// put together from a kept list, or any answer while the last request got
// none.
bool answeredOffline(const QJsonValue& answer)
{
    if (answer.toObject().value(QLatin1String("_offline")) == QJsonValue(true)) return true;
    const core::Offline* queue = offlineQueue();
    return queue && !queue->reachable();
}
}  // namespace

bool stocktakeClosingWaits(const QString& stocktakeId)
{
    const core::Offline* queue = offlineQueue();
    if (!queue) return false;
    const QString post = docPath(stocktakeId) + QStringLiteral("/post");
    const QString cancel = docPath(stocktakeId) + QStringLiteral("/cancel");
    for (const QJsonObject& entry : waitingWrites(*queue, stocktakeId)) {
        const QString at = entry.value(QLatin1String("path")).toString();
        if (at == post || at == cancel) return true;
    }
    return false;
}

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
    const QString path = linePath(stocktakeId, itemId);
    QJsonValue answer;
    for (;;) {
        std::optional<QString> failure;
        try {
            // Each count has its own key: sent again from the offline queue,
            // the server applies it once.
            auto sent = writeInTurn(stocktakeId, QStringLiteral("PATCH"), path, body, core::newClientId());
            answer = co_await sent;
        } catch (const core::ApiException& e) {
            failure = kit::errorText(e);
        } catch (...) {
            failure = QString();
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
    if (core::Offline* offline = offlineQueue()) {
        queued_ = waitingCount(id_);
        connect(offline, &core::Offline::changed, this, &StocktakeDoc::followQueue);
    }
}

void StocktakeDoc::followQueue()
{
    const qsizetype now = waitingCount(id_);
    const bool sent = now < queued_;
    queued_ = now;
    // What the queue sent is loaded again from the server (a copy kept
    // meanwhile may be older than what it sent).
    if (sent) {
        auto reload = load(true);
        Q_UNUSED(reload);
    }
}

bool StocktakeDoc::draft() const
{
    return record_ && record_->value(QLatin1String("status")).toString() == QLatin1String("draft");
}

bool StocktakeDoc::editable() const { return draft() && !closingWaits(); }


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

QString StocktakeDoc::path() const { return docPath(id_); }

QCoro::Task<> StocktakeDoc::load(bool fresh)
{
    QPointer<StocktakeDoc> self(this);
    const auto ticket = loads_.start();
    queued_ = waitingCount(id_);
    try {
        auto call = core::Api::instance().get(path(), {}, !fresh);
        const QJsonValue answer = co_await call;
        if (!self || !ticket.isCurrent()) co_return;
        // Without the server the answer is a copy kept from an earlier read
        // (or a row of a kept list, without lines): older than the record
        // shown, which scans, counts and fills have moved on since. That
        // record stays, with the counts made here.
        if (!record_ || !answeredOffline(answer)) record_ = withWaitingCounts(answer.toObject());
        Q_EMIT changed();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        error_ = kit::errorText(e);
        Q_EMIT changed();
    }
}

QJsonObject StocktakeDoc::withWaitingCounts(QJsonObject record) const
{
    // A record with lines still being sent keeps our counts of them; counts
    // waiting in the offline queue are laid over it in order.
    QJsonArray items = record.value(QLatin1String("items")).toArray();
    const bool keepSending = CountQueue::instance().sending(id_) && record_;
    QHash<QString, QList<QJsonObject>> waiting;
    if (const core::Offline* queue = offlineQueue())
        for (const QJsonObject& entry : waitingWrites(*queue, id_))
            if (entry.value(QLatin1String("method")).toString() == QLatin1String("PATCH"))
                waiting[entry.value(QLatin1String("path")).toString()] << entry.value(QLatin1String("body")).toObject();
    if (!keepSending && waiting.isEmpty()) return record;
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject item = items.at(i).toObject();
        const QString lineId = textId(item.value(QLatin1String("id")));
        for (const QJsonObject& body : waiting.value(linePath(id_, lineId))) item = withChange(item, body);
        if (keepSending && sending(lineId))
            if (const auto mine = line(lineId)) item = *mine;
        items.replace(i, item);
    }
    record.insert(QStringLiteral("items"), items);
    return record;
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
    if (!current || closingWaits()) co_return;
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
    if (!current || closingWaits()) return;
    replaceLine(itemId, withCount(*current, qty));
    Q_EMIT changed();
    CountQueue::instance().send(id_, itemId, QJsonObject{{QStringLiteral("countedQty"), qty ? QJsonValue(*qty) : QJsonValue()}});
}

QCoro::Task<bool> StocktakeDoc::sentBefore(QString stocktakeId, bool evenAway)
{
    // The stocktake's counts still on their way, then its writes kept in the
    // offline queue; a refused one is told and the record loaded again.
    QPointer<StocktakeDoc> self(this);
    auto waiting = CountQueue::instance().settled(stocktakeId);
    const bool counted = co_await waiting;
    if (!counted) co_return false;
    auto sending = sendWaiting(stocktakeId, evenAway);
    if (const std::optional<QString> refused = co_await sending) {
        if (!self) co_return false;
        Q_EMIT self->notice(*refused, true);
        auto reload = self->load();
        co_await reload;
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> StocktakeDoc::scan(QString code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || closingWaits()) co_return false;
    QPointer<StocktakeDoc> self(this);
    auto applied = std::make_shared<bool>(false);
    const QString stocktakeId = id_;
    const QString scanPath = path() + QStringLiteral("/scan");
    auto ran = run([this, self, stocktakeId, scanPath, trimmed, applied]() -> QCoro::Task<> {
        // The server adds the scanned unit to the count it holds, so the
        // stocktake's counts still on their way and its writes kept in the
        // offline queue go first: a count that arrived after the scan would
        // set the line back to a figure without the unit. A refused one
        // stops the scan. Like a count, it is sent when the screen closed
        // meanwhile.
        auto before = sentBefore(stocktakeId, true);
        if (!co_await before) co_return;
        if (waitingCount(stocktakeId) > 0) {
            // The server cannot be reached to send them: nor the scan.
            if (self) Q_EMIT notice(core::tr(QStringLiteral("need_online")), true);
            co_return;
        }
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
        record_ = withWaitingCounts(doc);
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
        record_ = withWaitingCounts(o);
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
    if (closingWaits()) co_return;
    const QString stocktakeId = id_;
    const QString postPath = path() + QStringLiteral("/post");
    auto ran = run([this, stocktakeId, postPath, zeroUncounted]() -> QCoro::Task<> {
        QPointer<StocktakeDoc> self(this);
        // The stock is written from the counts the server holds: the ones
        // still on their way go first, and a refused one stops the post.
        // The counts kept in the offline queue are sent first while the
        // server answers; otherwise the post waits there behind them. It is
        // sent even when the screen closed meanwhile.
        auto before = sentBefore(stocktakeId, false);
        if (!co_await before) co_return;
        auto sent = writeInTurn(stocktakeId, QStringLiteral("POST"), postPath,
                                QJsonObject{{QStringLiteral("zeroUncounted"), zeroUncounted}}, core::newClientId());
        const QJsonValue answer = co_await sent;
        core::Store::instance().sync();
        if (!self) co_return;
        if (queuedAnswer(answer)) Q_EMIT notice(core::tr(QStringLiteral("kept_queued")), false);
        auto reload = load();
        co_await reload;
    });
    co_await ran;
}

QCoro::Task<> StocktakeDoc::cancel()
{
    if (closingWaits()) co_return;
    const QString stocktakeId = id_;
    const QString cancelPath = path() + QStringLiteral("/cancel");
    auto ran = run([this, stocktakeId, cancelPath]() -> QCoro::Task<> {
        QPointer<StocktakeDoc> self(this);
        // After the counts still on their way, which the server would refuse
        // once the stocktake is cancelled.
        auto waiting = CountQueue::instance().settled(stocktakeId);
        co_await waiting;
        auto sent = writeInTurn(stocktakeId, QStringLiteral("POST"), cancelPath, QJsonObject{}, core::newClientId());
        co_await sent;
        if (!self) co_return;
        auto reload = load();
        co_await reload;
    });
    co_await ran;
}

}  // namespace stock
