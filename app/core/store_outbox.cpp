// The sales outbox, the refused sales and the customer outbox of the
// catalog store, and their flush.

#include "core/store.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/client_id.h"
#include "core/document_writer.h"
#include "core/offline_rules.h"
#include "core/store_json.h"
#include "core/write_sequence.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace core {

namespace {

QString clientIdOf(const QJsonObject& entry) { return jsonText(entry.value(QLatin1String("clientId"))); }

// The list without its first entry of that client id.
QList<QJsonObject> without(QList<QJsonObject> list, const QString& clientId)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (clientIdOf(list.at(i)) == clientId) {
            list.removeAt(i);
            break;
        }
    }
    return list;
}

// What the server receives of an entry: no display data, no owner.
QJsonObject sendable(QJsonObject entry)
{
    entry.remove(QLatin1String("_meta"));
    entry.remove(QLatin1String("_owner"));
    entry.remove(QLatin1String("_seq"));
    return entry;
}

// Sets (or, with an undefined value, removes) key in every entry whose key
// equals from; true when something changed.
bool rewrite(QList<QJsonObject>& list, QLatin1String key, const QString& from, const QJsonValue& to)
{
    bool changed = false;
    for (QJsonObject& entry : list) {
        if (!entry.contains(key) || jsonText(entry.value(key)) != from) continue;
        if (to.isUndefined()) entry.remove(key);
        else entry.insert(key, to);
        changed = true;
    }
    return changed;
}

}  // namespace

QList<QJsonObject> Store::ownOf(const QList<QJsonObject>& list) const
{
    QList<QJsonObject> out;
    for (const QJsonObject& entry : list)
        if (ownedNow(entry)) out.append(entry);
    return out;
}

std::optional<QJsonObject> Store::firstOwn(const QList<QJsonObject>& list) const
{
    for (const QJsonObject& entry : list)
        if (ownedNow(entry)) return entry;
    return std::nullopt;
}

QList<QJsonObject> Store::outbox() const { return ownOf(outbox_); }
QList<QJsonObject> Store::rejected() const { return ownOf(rejected_); }
QList<QJsonObject> Store::customerOutbox() const { return ownOf(customerOutbox_); }

QCoro::Task<> Store::saveOutbox() { co_await DocumentWriter::instance().write(kOutboxDoc, arrayOf(outbox_)); }
QCoro::Task<> Store::saveRejected() { co_await DocumentWriter::instance().write(kRejectedDoc, arrayOf(rejected_)); }

// A sent sale is remembered before it leaves the outbox, so that whoever
// kept something of it (the till's saved cart of a paid sale) can tell
// after any restart that it went, also once the outbox no longer has it.
QCoro::Task<> Store::rememberSent(const QString& clientId)
{
    sent_.removeAll(clientId);
    sent_.append(clientId);
    while (sent_.size() > kSentKept) sent_.removeFirst();
    co_await DocumentWriter::instance().write(kSentDoc, QJsonArray::fromStringList(sent_));
}
QCoro::Task<> Store::saveCustomerOutbox()
{
    co_await DocumentWriter::instance().write(kCustomerOutboxDoc, arrayOf(customerOutbox_));
}

void Store::startFlush() { flush(); }

// ---- Adding ----------------------------------------------------------------

QCoro::Task<QString> Store::addSale(QJsonObject payload, QJsonObject meta)
{
    // A caller that recorded the sale's id beforehand (the till, with its
    // saved cart) keeps it; so does one that took its owner when the sale
    // was paid (a sign-out or another shop since leaves it theirs).
    const QString given = jsonText(payload.value(QLatin1String("clientId")));
    const StoreOwner paidBy = StoreOwner::of(payload.value(QLatin1String("_owner")));
    const StoreOwner owner = paidBy.isSet() ? paidBy : StoreOwner::current();
    const QString id = given.isEmpty() ? newClientId() : given;
    QJsonObject entry = std::move(payload);
    entry.insert(QStringLiteral("clientId"), id);
    entry.insert(QStringLiteral("occurredAt"), utcStamp(QDateTime::currentDateTimeUtc()));
    entry.insert(QStringLiteral("_meta"), meta);
    entry.insert(QStringLiteral("_owner"), owner.toJson());
    // Its place among the writes of both queues: a caller that took it when
    // the sale was paid keeps it.
    if (!offline::sequenceOf(entry)) entry.insert(QStringLiteral("_seq"), double(WriteSequence::take()));

    outbox_.append(entry);
    // A flush running meanwhile must not send the sale before its adding has
    // ended: those who wait for it (the till's saved cart) hear of it first.
    adding_.insert(id);
    try {
        co_await saveOutbox();
    } catch (...) {
        // Not stored: the till is told and nothing of the sale stays.
        adding_.remove(id);
        outbox_ = without(outbox_, id);
        throw;
    }
    if (const std::optional<qint64> seq = offline::sequenceOf(entry)) WriteSequence::keep(*seq);
    // Another session's stock is not this catalog's.
    if (ownedNow(entry)) applySale(entry);
    notify();
    adding_.remove(id);
    startFlush();
    co_return id;
}

QCoro::Task<QJsonObject> Store::addCustomer(QString name, std::optional<QString> phone)
{
    const QString id = newClientId();
    QJsonObject record{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    QJsonObject entry{{QStringLiteral("clientId"), id}, {QStringLiteral("name"), name}};
    if (phone && !phone->isEmpty()) {
        record.insert(QStringLiteral("phone"), *phone);
        entry.insert(QStringLiteral("phone"), *phone);
    }
    record.insert(QStringLiteral("_local"), true);
    entry.insert(QStringLiteral("_owner"), StoreOwner::current().toJson());

    customers_.prepend(record);
    customerOutbox_.append(entry);
    try {
        co_await saveCustomerOutbox();
    } catch (...) {
        customerOutbox_ = without(customerOutbox_, id);
        customers_.removeIf([&](const QJsonObject& r) { return jsonText(r.value(QLatin1String("id"))) == id; });
        throw;
    }
    notify();
    startFlush();
    co_return record;
}

QCoro::Task<> Store::retryRejected(QString clientId)
{
    std::optional<QJsonObject> found;
    for (const QJsonObject& entry : std::as_const(rejected_)) {
        if (clientIdOf(entry) == clientId) {
            found = entry;
            break;
        }
    }
    if (!found) co_return;
    found->remove(QLatin1String("_error"));
    const bool opening = found->value(QLatin1String("_kind")) == QJsonValue(QStringLiteral("shift_open"));
    const auto closesIt = [&](const QJsonObject& e) {
        return opening && e.value(QLatin1String("_kind")) == QJsonValue(QStringLiteral("shift_close"))
            && jsonText(e.value(QLatin1String("shiftId"))) == clientId;
    };
    // A retried opening brings back the closing of its shift refused with it.
    QList<QJsonObject> again{*found};
    for (const QJsonObject& e : std::as_const(rejected_)) {
        if (!closesIt(e)) continue;
        QJsonObject closing = e;
        closing.remove(QLatin1String("_error"));
        again << closing;
    }
    for (const QJsonObject& e : std::as_const(again)) {
        const QString id = clientIdOf(e);
        rejected_.removeIf([&](const QJsonObject& r) { return clientIdOf(r) == id; });
        if (opening && offline::sequenceOf(e)) {
            // An opening, and its closing, back where they were made: before
            // the first entry made after them.
            offline::insertBySequence(outbox_, e);
        } else {
            // Stored without its number, an opening goes before the closing
            // of its shift that still waits, so the closing closes the shift
            // it opens; anything else at the end.
            outbox_.insert(std::find_if(outbox_.begin(), outbox_.end(), closesIt), e);
        }
    }
    co_await saveOutbox();
    co_await saveRejected();
    if (ownedNow(*found)) applySale(*found);
    // And the cash taken out of that shift, refused with it.
    if (opening && offline_.retryUnder) {
        auto retrying = offline_.retryUnder(clientId);
        co_await std::move(retrying);
    }
    notify();
    startFlush();
}

QCoro::Task<> Store::dismissRejected(QString clientId)
{
    rejected_.removeIf([&](const QJsonObject& e) { return clientIdOf(e) == clientId; });
    co_await saveRejected();
    notify();
}

// ---- Flush -------------------------------------------------------------------

QCoro::Task<> Store::flush()
{
    // Named, not a temporary of the awaited expression.
    SingleFlight::Body body = [this] { return runFlush(); };
    co_await joinCurrent(flushFlight_, flushTicket_, std::move(body));
}

QCoro::Task<> Store::runFlush()
{
    Api& api = Api::instance();
    if (!api.hasToken()) co_return;
    const Ticket t = ticket();

    co_await adoptOwnerless();
    // Whether sending stopped on no answer or a passing failure of the
    // server (5xx, 408, 429, still in progress): then it is tried again soon.
    bool stoppedForNow = !(co_await flushCustomers(t));
    if (offline_.startFlush) offline_.startFlush();
    if (!firstOwn(outbox_)) {
        if (!stale(t)) scheduleRetry(stoppedForNow);
        co_return;
    }

    try {
        // Only this session's entries are sent, oldest first; the head is
        // taken afresh each time, so sales added meanwhile go out too.
        while (!stale(t)) {
            const std::optional<QJsonObject> head = firstOwn(outbox_);
            if (!head) break;
            const QString id = clientIdOf(*head);
            if (adding_.contains(id)) {
                // Still being added: its adding starts the next flush.
                break;
            }
            // Made while an opening or closing sent at once waited for its
            // answer: it goes after that answer, as it would behind the
            // change in the outbox. Queued instead, the change stands
            // before it: the head is taken again.
            if (changeOpenBefore(*head)) {
                std::function<bool()> open = [this, made = *head] { return changeOpenBefore(made); };
                auto answering = awaitOpenWrites(std::move(open));
                if (!(co_await std::move(answering))) co_return;
                continue;
            }
            // A sale for a customer that the server does not have yet would
            // be refused for its local customer id: it waits, and so does
            // everything behind it.
            if (!head->contains(QLatin1String("_kind")) && waitsForCustomer(*head)) {
                stoppedForNow = true;
                break;
            }
            // A closing fixes its shift's figures: the cash taken out of the
            // shift, and the refunds and order payments made before it that
            // the offline queue holds, reach the server first, or the closing
            // waits, and so does everything behind it. So does an opening,
            // for those made before it, while no shift was open. A shift that
            // never reached the server has nothing to wait for.
            if (head->contains(QLatin1String("_kind"))) {
                auto settling = settleWritesBefore(*head);
                const bool settled = co_await std::move(settling);
                if (stale(t)) break;
                if (!settled) {
                    stoppedForNow = true;
                    break;
                }
            }
            std::optional<ApiException> failure;
            try {
                if (head->contains(QLatin1String("_kind"))) {
                    co_await sendShift(*head, t);
                } else {
                    // The client id is the idempotency key of every attempt,
                    // so a sale whose answer was lost is recorded once.
                    co_await api.replay(QStringLiteral("POST"), QStringLiteral("/sales"), sendable(*head), id,
                                        Api::kLongTimeout);
                }
            } catch (const ApiException& e) {
                failure = e;
            }

            if (failure && failure->status() == 401) {
                if (!stale(t)) sessionExpired_ = true;
                stoppedForNow = false;
                break;
            }
            if (failure && failure->rejected()) {
                // A refused sale or shift entry is a record of money: it is
                // kept with the server's reason, for the user to retry or
                // dismiss, never dropped unseen.
                QJsonObject refused = *head;
                refused.insert(QStringLiteral("_error"), failure->message());
                rejected_.removeIf([&](const QJsonObject& e) { return clientIdOf(e) == id; });
                rejected_.append(refused);
                co_await saveRejected();
                if (ownedNow(*head)) applySale(*head, -1.0);  // its stock comes back
                // What was written under the shift it would have opened goes
                // with it, never held back for good.
                if (head->value(QLatin1String("_kind")) == QJsonValue(QStringLiteral("shift_open"))) {
                    co_await refuseClosingsOf(id, failure->message());
                    if (offline_.refuseUnder) {
                        auto refusing = offline_.refuseUnder(id, failure->message());
                        co_await std::move(refusing);
                    }
                }
            } else if (failure) {
                if (failure->status() == 0 && !stale(t)) online_ = false;
                stoppedForNow = true;
                break;
            } else if (!stale(t)) {
                online_ = true;
            }
            if (!failure && !head->contains(QLatin1String("_kind"))) co_await rememberSent(id);
            outbox_ = without(outbox_, id);
            co_await saveOutbox();
            notify();
            // The offline queue held back what was made after this opening
            // or closing: it may go now.
            if (head->contains(QLatin1String("_kind")) && offline_.startFlush) offline_.startFlush();
        }
    } catch (...) {
        notify();
        throw;
    }
    if (!stale(t)) scheduleRetry(stoppedForNow);
    notify();
}

bool Store::waitsForCustomer(const QJsonObject& sale) const
{
    const QString customer = jsonText(sale.value(QLatin1String("customerId")));
    if (customer.isEmpty()) return false;
    for (const QJsonObject& entry : customerOutbox_)
        if (clientIdOf(entry) == customer && ownedNow(entry)) return true;
    return false;
}

void Store::scheduleRetry(bool stoppedForNow)
{
    if (!retryTicker_) return;
    const bool waiting = firstOwn(outbox_) || firstOwn(customerOutbox_);
    if (!waiting || !stoppedForNow) retryTicker_->stop();
    else if (!retryTicker_->active()) retryTicker_->start(kRetryInterval, [this] { startFlush(); });
}

void Store::serverRegained()
{
    // Whichever request the server answered, it is there again: online from
    // that answer on, not from the next sync.
    if (!online_) {
        online_ = true;
        notify();
    }
    if (firstOwn(outbox_) || firstOwn(customerOutbox_)) startFlush();
}

QCoro::Task<bool> Store::adoptOwnerless()
{
    // Entries written before owners were recorded: a sale or shift opening
    // at one of this shop's locations is this shop's; the others wait.
    const StoreOwner owner = StoreOwner::current();
    if (!owner.isSet() || locations_.isEmpty()) co_return false;
    QSet<QString> here;
    for (const QJsonObject& location : std::as_const(locations_)) here.insert(jsonText(location.value(QLatin1String("id"))));
    bool changed = false;
    for (QJsonObject& entry : outbox_) {
        if (entry.contains(QLatin1String("_owner"))) continue;
        const QString location = jsonText(entry.value(QLatin1String("locationId")));
        if (location.isEmpty() || !here.contains(location)) continue;
        entry.insert(QStringLiteral("_owner"), owner.toJson());
        changed = true;
    }
    if (changed) co_await saveOutbox();
    co_return changed;
}

int Store::waitingForOthers() const
{
    int n = 0;
    for (const QList<QJsonObject>* list : {&outbox_, &customerOutbox_})
        for (const QJsonObject& entry : *list)
            if (!ownedNow(entry)) ++n;
    return n;
}

QCoro::Task<bool> Store::flushCustomers(const Ticket& t)
{
    Api& api = Api::instance();
    while (!stale(t)) {
        const std::optional<QJsonObject> head = firstOwn(customerOutbox_);
        if (!head) co_return true;
        const QString id = clientIdOf(*head);
        QJsonValue answer;
        std::optional<ApiException> failure;
        try {
            // Sent with its client id as the idempotency key, so a customer
            // whose answer was lost is not created twice.
            answer = co_await api.replay(QStringLiteral("POST"), QStringLiteral("/customers"), sendable(*head), id);
        } catch (const ApiException& e) {
            failure = e;
        }
        if (failure && failure->status() == 401) co_return true;
        if (failure && !failure->rejected()) co_return false;

        if (failure) {
            // Refused: the customer is dropped, and the sales made for it are
            // sent without a customer rather than refused in turn.
            const bool waiting = rewrite(outbox_, QLatin1String("customerId"), id, QJsonValue::Undefined);
            const bool refused = rewrite(rejected_, QLatin1String("customerId"), id, QJsonValue::Undefined);
            if (waiting) co_await saveOutbox();
            if (refused) co_await saveRejected();
            customers_.removeIf([&](const QJsonObject& r) { return jsonText(r.value(QLatin1String("id"))) == id; });
        } else {
            const QJsonObject record = answer.toObject();
            const QString serverId = jsonText(record.value(QLatin1String("id")));
            if (!serverId.isEmpty() && serverId != id) {
                const QJsonValue to(serverId);
                const bool waiting = rewrite(outbox_, QLatin1String("customerId"), id, to);
                const bool refused = rewrite(rejected_, QLatin1String("customerId"), id, to);
                if (waiting) co_await saveOutbox();
                if (refused) co_await saveRejected();
            }
            if (answer.isObject() && !stale(t)) {
                for (QJsonObject& r : customers_)
                    if (jsonText(r.value(QLatin1String("id"))) == id) r = record;
            }
        }
        customerOutbox_ = without(customerOutbox_, id);
        co_await saveCustomerOutbox();
    }
    co_return true;
}

}  // namespace core
