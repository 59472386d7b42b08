// Cash-register shifts of the catalog store: opened and closed at once when
// the server answers and nothing waits before them, else queued in the sales
// outbox and sent in their turn.

#include "core/store.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/client_id.h"
#include "core/disk.h"
#include "core/document_writer.h"
#include "core/offline_rules.h"
#include "core/open_writes.h"
#include "core/session.h"
#include "core/signal_wait.h"
#include "core/store_json.h"
#include "core/write_sequence.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace core {

namespace {

QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject queuedAnswer() { return {{QStringLiteral("_queued"), true}}; }

QString closePath(const QString& shiftId) { return QStringLiteral("/shifts/") + pathSegment(shiftId) + QStringLiteral("/close"); }

// Whether one of the writes moves cash that an opening or closing fixes and
// was made before it (see Store::writesBefore).
bool movesCashBefore(const QJsonObject& change, const QList<QJsonObject>& writes)
{
    const offline::Made made = offline::madeOf(change);
    const bool opening = change.value(QLatin1String("_kind")) == QJsonValue(QStringLiteral("shift_open"));
    const QString shiftId = opening ? QString() : jsonText(change.value(QLatin1String("shiftId")));
    if (!opening && (shiftId.isEmpty() || offline::isLocalId(shiftId))) return false;
    return std::any_of(writes.cbegin(), writes.cend(), [&](const QJsonObject& entry) {
        return opening ? offline::bookedBefore(entry, made) : offline::movesShiftCash(entry, shiftId, made);
    });
}

}  // namespace

// Sets one of the store's running flags for as long as a step runs, and
// clears it when the step ends, unless the store is gone.
struct Store::RunningStep {
    RunningStep(Store* s, bool Store::*f) : store(s), flag(f) { s->*flag = true; }
    ~RunningStep()
    {
        if (store) store.data()->*flag = false;
    }
    QPointer<Store> store;
    bool Store::*flag;
};

// An opening or closing sent at once, for as long as its own request is
// open: listed among the open writes (a later write of its shift waits for
// it) and among the store's open shift changes (a sale or a refund made
// after it waits for it, as it would behind it in the outbox). Once it was
// answered, refused or queued, the offline queue goes on with what it held.
struct Store::OpenChange {
    OpenChange(Store* s, const QJsonObject& entry, const QString& path, const QJsonObject& body)
        : store(s),
          clientId(jsonText(entry.value(QLatin1String("clientId")))),
          listed(QStringLiteral("POST"), path, body, offline::sequenceOf(entry).value_or(0))
    {
        s->changesOpen_.append(entry);
    }
    ~OpenChange()
    {
        if (!store) return;
        store->changesOpen_.removeIf([&](const QJsonObject& e) { return jsonText(e.value(QLatin1String("clientId"))) == clientId; });
        try {
            if (store->offline_.startFlush) store->offline_.startFlush();
        } catch (...) {
            // The queue's next flush sends what it held.
        }
        // The open write leaves after this: those waiting for it find the
        // change gone.
    }
    OpenChange(const OpenChange&) = delete;
    OpenChange& operator=(const OpenChange&) = delete;

    QPointer<Store> store;
    QString clientId;
    OpenWrites::Entry listed;
};

ApiQuery shiftHistoryQuery(const QString& locationId, int page)
{
    ApiQuery query;
    query.insert(QStringLiteral("locationId"), locationId.isEmpty() ? QVariant() : QVariant(locationId));
    query.insert(QStringLiteral("page"), page);
    query.insert(QStringLiteral("limit"), kShiftHistoryPage);
    return query;
}

QCoro::Task<std::optional<QJsonObject>> Store::fetchShift()
{
    const QString location = Session::instance().locationId();
    if (!shiftsEnabled() || location.isEmpty()) co_return std::nullopt;
    const ApiQuery query{{QStringLiteral("locationId"), location}};
    const QJsonValue answer = co_await Api::instance().get(QStringLiteral("/shifts/current"), query);
    if (answer.isObject()) co_return answer.toObject();
    co_return std::nullopt;
}

QCoro::Task<> Store::saveShift()
{
    // The stored catalog as this store last wrote or loaded it, with the
    // shift replaced: never read back from the file, and never another
    // owner's.
    if (!catalogDoc_ || !(catalogOwner_ == StoreOwner::current())) co_return;
    catalogDoc_ = catalogDoc_->withShift(Disk::encode(shift_ ? QJsonValue(*shift_) : QJsonValue(QJsonValue::Null)));
    co_await DocumentWriter::instance().writeText(kCatalogDoc, catalogDoc_->text);
}

bool Store::shiftQueued() const
{
    for (const QJsonObject& entry : outbox_)
        if (entry.contains(QLatin1String("_kind")) && ownedNow(entry)) return true;
    return false;
}

bool Store::shiftPending() const
{
    const QString location = Session::instance().locationId();
    for (const QJsonObject& entry : outbox_) {
        if (!entry.contains(QLatin1String("_kind")) || !ownedNow(entry)) continue;
        // A closing written before closings named their location counts
        // for every location.
        const QString at = jsonText(entry.value(QLatin1String("locationId")));
        if (at.isEmpty() || at == location) return true;
    }
    return false;
}

bool Store::closingWaits(const QString& shiftId) const
{
    if (shiftId.isEmpty()) return false;
    const auto closes = [&](const QJsonObject& e) {
        return e.value(QLatin1String("_kind")) == QJsonValue(QStringLiteral("shift_close"))
            && jsonText(e.value(QLatin1String("shiftId"))) == shiftId && ownedNow(e);
    };
    return std::any_of(outbox_.cbegin(), outbox_.cend(), closes) || std::any_of(rejected_.cbegin(), rejected_.cend(), closes);
}

void Store::adoptServerShift(std::optional<QJsonObject> shift)
{
    // While an opening or closing of this session still waits, the server
    // does not know it yet: the shift stays as the till left it.
    if (shiftQueued()) return;
    shift_ = std::move(shift);
}

QCoro::Task<bool> Store::takeCurrentShift(Ticket t)
{
    QPointer<Store> self(this);
    const std::optional<QJsonObject> before = shift_;
    const quint64 changesSent = shiftChangesSent_;
    std::optional<QJsonObject> shift;
    try {
        shift = co_await fetchShift();
    } catch (const ApiException&) {
        co_return false;  // the next sync or write tries again
    }
    // An opening or closing made meanwhile is newer than what was read.
    // So is one sent from the outbox while the read was under way: the
    // answer may have been made before the server applied it.
    if (!self || stale(t) || shift_ != before || shift == before || shiftQueued()
        || shiftChangesSent_ != changesSent)
        co_return false;
    shift_ = std::move(shift);
    notify();
    co_return true;
}

QCoro::Task<> Store::followShift()
{
    if (followingShift_ || !Api::instance().hasToken()) co_return;
    const RunningStep running(this, &Store::followingShift_);
    auto taking = takeCurrentShift(ticket());
    if (co_await std::move(taking) && running.store) co_await saveShift();
}

QCoro::Task<> Store::refreshShiftCopies()
{
    if (refreshingShiftCopies_) {
        shiftCopiesDue_ = true;
        co_return;
    }
    const RunningStep running(this, &Store::refreshingShiftCopies_);
    const Ticket t = ticket();
    do {
        shiftCopiesDue_ = false;
        const QString id = shift_ ? jsonText(shift_->value(QLatin1String("id"))) : QString();
        const QString location = Session::instance().locationId();
        if (!id.isEmpty() && !offline::isLocalId(id)) {
            try {
                // The shift's own record, and the first page of the history
                // as the shift screens ask for it.
                co_await Api::instance().fetchFresh(QStringLiteral("/shifts/") + pathSegment(id));
                if (!location.isEmpty())
                    co_await Api::instance().fetchFresh(QStringLiteral("/shifts"), shiftHistoryQuery(location, 1));
            } catch (const ApiException&) {
                // The copy stays as it was; the next write tries again.
            }
            if (!running.store || stale(t)) co_return;
        }
        // The current shift: its kept copy, and the till's record of it in
        // memory (the stored catalog takes it at its next save: writing the
        // whole catalog after every sale would cost a big shop dearly).
        auto taking = takeCurrentShift(t);
        co_await std::move(taking);
        if (!running.store || stale(t)) co_return;
    } while (shiftCopiesDue_);
}

QCoro::Task<> Store::reloadShift()
{
    try {
        adoptServerShift(co_await fetchShift());
        co_await saveShift();
    } catch (const ApiException&) {
        adoptServerShift(std::nullopt);
    }
    notify();
}

QCoro::Task<> Store::openShift(double openingCash)
{
    const QString location = Session::instance().locationId();
    const Ticket t = ticket();
    // Its place among the writes of both queues, taken as the user opens it.
    const qint64 seq = WriteSequence::take();
    // The local id is the idempotency key of the first attempt and of every
    // queued one, so an opening whose answer was lost is recorded once.
    const QString localId = QString(offline::kLocalIdPrefix) + newClientId();
    const QJsonObject entry{{QStringLiteral("_kind"), QStringLiteral("shift_open")},
                            {QStringLiteral("clientId"), localId},
                            {QStringLiteral("locationId"), textOrNull(location)},
                            {QStringLiteral("openingCash"), openingCash},
                            {QStringLiteral("_seq"), double(seq)}};
    // Refunds and order payments made while no shift was open go first:
    // one queued, or whose request is still open, holds the opening in the
    // outbox, where the till shows the shift as opened while it waits.
    // So does another opening or closing whose request is still open.
    std::optional<OpenChange> sending;
    if (outbox().isEmpty() && changesOpen_.isEmpty() && !openWritesBefore(entry) && !writesBefore(entry)) {
        const QJsonObject body{{QStringLiteral("locationId"), textOrNull(location)},
                               {QStringLiteral("openingCash"), openingCash}};
        sending.emplace(this, entry, QStringLiteral("/shifts/open"), body);
        std::optional<QJsonValue> answer;
        std::optional<ApiException> unanswered;
        try {
            answer = co_await Api::instance().replay(QStringLiteral("POST"), QStringLiteral("/shifts/open"), body, localId);
        } catch (const ApiException& e) {
            if (e.status() != 0) throw;
            unanswered = e;
        }
        if (answer) {
            if (stale(t)) co_return;
            shift_ = answer->toObject();
            notify();
            co_await saveShift();
            co_return;
        }
        // The session changed meanwhile: nothing is queued for a session
        // that is gone, and the caller learns that the server did not answer.
        if (stale(t)) throw *unanswered;
    }

    std::optional<QJsonObject> before = shift_;
    shift_ = QJsonObject{{QStringLiteral("id"), localId},
                         {QStringLiteral("locationId"), textOrNull(location)},
                         {QStringLiteral("openingCash"), openingCash},
                         {QStringLiteral("openedAt"), utcStamp(QDateTime::currentDateTimeUtc())},
                         {QStringLiteral("_local"), true}};
    co_await queueShift(entry, std::move(before));
}

QCoro::Task<QJsonObject> Store::closeShift(double countedCash)
{
    const QString id = shift_ ? jsonText(shift_->value(QLatin1String("id"))) : QString();
    const QString location = Session::instance().locationId();
    const Ticket t = ticket();
    const qint64 seq = WriteSequence::take();
    // One key for the closing, whether it goes now or later from the outbox:
    // a first attempt that reached the server unanswered is not repeated.
    const QString clientId = newClientId();
    const QJsonObject entry{{QStringLiteral("_kind"), QStringLiteral("shift_close")},
                            {QStringLiteral("clientId"), clientId},
                            {QStringLiteral("shiftId"), id},
                            {QStringLiteral("locationId"), textOrNull(location)},
                            {QStringLiteral("countedCash"), countedCash},
                            {QStringLiteral("_seq"), double(seq)}};
    // Cash taken out of the shift or paid back while the server was away
    // goes first: one queued, or whose request is still open, holds the
    // closing in the outbox, where the till shows the shift as closed while
    // it waits, and what is sold or paid back meanwhile goes after it.
    std::optional<OpenChange> sending;
    if (outbox().isEmpty() && changesOpen_.isEmpty() && !offline::isLocalId(id) && !openWritesBefore(entry)
        && !shiftWritesWaiting(id)) {
        const QJsonObject body{{QStringLiteral("countedCash"), countedCash}};
        sending.emplace(this, entry, closePath(id), body);
        std::optional<QJsonValue> answer;
        std::optional<ApiException> unanswered;
        try {
            answer = co_await Api::instance().replay(QStringLiteral("POST"), closePath(id), body, clientId);
        } catch (const ApiException& e) {
            if (e.status() != 0) throw;
            unanswered = e;
        }
        if (answer) {
            if (!stale(t)) {
                shift_.reset();
                notify();
                co_await saveShift();
            }
            co_return answer->toObject();
        }
        if (stale(t)) throw *unanswered;
    }

    std::optional<QJsonObject> before = shift_;
    shift_.reset();
    co_await queueShift(entry, std::move(before));
    co_return queuedAnswer();
}

bool Store::shiftWritesWaiting(const QString& shiftId, const QDateTime& closedAt) const
{
    if (!offline_.ownQueue) return false;
    const QList<QJsonObject> queued = offline_.ownQueue();
    return std::any_of(queued.cbegin(), queued.cend(),
                       [&](const QJsonObject& entry) { return offline::movesShiftCash(entry, shiftId, closedAt); });
}

QCoro::Task<bool> Store::settleShiftWrites(QString shiftId, QDateTime closedAt)
{
    // Those whose request is still open are answered or queued first.
    std::function<bool()> open = [shiftId, closedAt] {
        const QList<QJsonObject> writes = OpenWrites::instance().entries();
        return std::any_of(writes.cbegin(), writes.cend(),
                           [&](const QJsonObject& entry) { return offline::movesShiftCash(entry, shiftId, closedAt); });
    };
    QPointer<Store> self(this);
    auto answering = awaitOpenWrites(std::move(open));
    if (!(co_await std::move(answering)) || !self) co_return false;
    std::function<bool()> waiting = [this, shiftId, closedAt] { return shiftWritesWaiting(shiftId, closedAt); };
    co_return co_await sendQueueWhile(std::move(waiting));
}

QCoro::Task<bool> Store::sendQueueWhile(std::function<bool()> waiting)
{
    if (!waiting()) co_return true;
    QPointer<Store> self(this);
    if (offline_.flush) {
        try {
            auto sending = offline_.flush();
            co_await std::move(sending);
        } catch (...) {
            // The queue could not be written: what waits still waits.
        }
    }
    co_return self && !waiting();
}

bool Store::writesBefore(const QJsonObject& change) const
{
    if (!offline_.ownQueue) return false;
    return movesCashBefore(change, offline_.ownQueue());
}

QCoro::Task<bool> Store::awaitOpenWrites(std::function<bool()> open)
{
    QPointer<Store> self(this);
    while (open()) {
        NextEmission left(&OpenWrites::instance(), &OpenWrites::left);
        co_await left;
        if (!self) co_return false;
    }
    co_return true;
}

bool Store::openWritesBefore(const QJsonObject& change) const
{
    return movesCashBefore(change, OpenWrites::instance().entries());
}

QCoro::Task<bool> Store::settleWritesBefore(QJsonObject change)
{
    QPointer<Store> self(this);
    // Those whose request is still open are answered or queued first.
    std::function<bool()> open = [this, change] { return openWritesBefore(change); };
    auto answering = awaitOpenWrites(std::move(open));
    if (!(co_await std::move(answering)) || !self) co_return false;
    std::function<bool()> waiting = [this, change] { return writesBefore(change); };
    co_return co_await sendQueueWhile(std::move(waiting));
}

QCoro::Task<> Store::refuseClosingsOf(const QString& openingId, const QString& reason)
{
    const auto closesIt = [&](const QJsonObject& e) {
        return e.value(QLatin1String("_kind")) == QJsonValue(QStringLiteral("shift_close"))
            && jsonText(e.value(QLatin1String("shiftId"))) == openingId && ownedNow(e);
    };
    QList<QJsonObject> closings;
    for (const QJsonObject& e : std::as_const(outbox_))
        if (closesIt(e)) closings << e;
    if (closings.isEmpty()) co_return;
    // Kept among the refused before it leaves the outbox: a crash in between
    // leaves it in both, and the outbox's copy wins when they are read.
    for (QJsonObject closing : closings) {
        const QString id = jsonText(closing.value(QLatin1String("clientId")));
        closing.insert(QStringLiteral("_error"), reason);
        rejected_.removeIf([&](const QJsonObject& r) { return jsonText(r.value(QLatin1String("clientId"))) == id; });
        rejected_.append(closing);
    }
    co_await saveRejected();
    outbox_.removeIf(closesIt);
    co_await saveOutbox();
}

bool Store::waitsForOpening(const QJsonObject& entry) const
{
    const std::optional<QString> shiftId = offline::drawerShiftOf(entry);
    return shiftId && offline::isLocalId(*shiftId) && openingWaits(*shiftId);
}

bool Store::openingWaits(const QString& shiftId) const
{
    if (shiftId.isEmpty()) return false;
    const auto opens = [&](const QJsonObject& e) {
        return e.value(QLatin1String("_kind")) == QJsonValue(QStringLiteral("shift_open"))
            && jsonText(e.value(QLatin1String("clientId"))) == shiftId;
    };
    return std::any_of(outbox_.cbegin(), outbox_.cend(), opens);
}

bool Store::heldForShift(const QJsonObject& entry) const
{
    if (waitsForOpening(entry)) return true;
    // An opening or closing whose own request is open stands before all
    // that waits in the outbox: the outbox was empty when it was sent.
    return offline::behindShiftChange(entry, changesOpen_ + ownOf(outbox_));
}

bool Store::changeOpenBefore(const QJsonObject& entry) const
{
    // One stored without a number was made before every numbered one.
    const std::optional<qint64> made = offline::sequenceOf(entry);
    if (!made) return false;
    return std::any_of(changesOpen_.cbegin(), changesOpen_.cend(), [&](const QJsonObject& change) {
        const std::optional<qint64> seq = offline::sequenceOf(change);
        return seq && *seq < *made;
    });
}

QCoro::Task<> Store::queueShift(QJsonObject entry, std::optional<QJsonObject> before)
{
    entry.insert(QStringLiteral("occurredAt"), utcStamp(QDateTime::currentDateTimeUtc()));
    entry.insert(QStringLiteral("_owner"), StoreOwner::current().toJson());
    const QString clientId = jsonText(entry.value(QLatin1String("clientId")));
    // Where it was made: a sale paid while its first attempt waited for an
    // answer goes after it.
    offline::insertBySequence(outbox_, entry);
    try {
        co_await saveOutbox();
    } catch (...) {
        // Not stored: nothing of it is sent later behind the user's back.
        outbox_.removeIf([&](const QJsonObject& e) {
            return e.contains(QLatin1String("_kind")) && jsonText(e.value(QLatin1String("clientId"))) == clientId;
        });
        shift_ = std::move(before);
        notify();
        throw;
    }
    if (const std::optional<qint64> seq = offline::sequenceOf(entry)) WriteSequence::keep(*seq);
    co_await saveShift();
    notify();
    startFlush();
}

QCoro::Task<> Store::sendShift(QJsonObject entry, Ticket t)
{
    Api& api = Api::instance();
    ++shiftChangesSent_;
    const auto sent = qScopeGuard([self = QPointer<Store>(this)] {
        if (self) ++self->shiftChangesSent_;
    });
    const QString clientId = jsonText(entry.value(QLatin1String("clientId")));

    if (entry.value(QLatin1String("_kind")) != QJsonValue(QStringLiteral("shift_open"))) {
        const QString shiftId = jsonText(entry.value(QLatin1String("shiftId")));
        // The opening of a local shift never reached the server. Refused, its
        // closing stays refused with it, for the user to retry or dismiss
        // together; gone, there is nothing to close.
        if (offline::isLocalId(shiftId)) {
            for (const QJsonObject& r : std::as_const(rejected_)) {
                if (r.value(QLatin1String("_kind")) == QJsonValue(QStringLiteral("shift_open"))
                    && jsonText(r.value(QLatin1String("clientId"))) == shiftId)
                    throw ApiException(409, r.value(QLatin1String("_error")).toString());
            }
            co_return;
        }
        const QJsonObject body{{QStringLiteral("countedCash"), entry.value(QLatin1String("countedCash"))}};
        co_await api.replay(QStringLiteral("POST"), closePath(shiftId), body, clientId);
        co_return;
    }

    const QJsonObject body{{QStringLiteral("locationId"), entry.value(QLatin1String("locationId"))},
                           {QStringLiteral("openingCash"), entry.value(QLatin1String("openingCash"))}};
    QJsonValue answer;
    std::optional<ApiException> refusal;
    try {
        answer = co_await api.replay(QStringLiteral("POST"), QStringLiteral("/shifts/open"), body, clientId);
    } catch (const ApiException& e) {
        if (e.status() == 0 || !e.rejected()) throw;
        refusal = e;
    }
    if (refusal) {
        // Refused, typically because the location already has an open shift:
        // that shift is adopted.
        const ApiQuery query{{QStringLiteral("locationId"), jsonText(entry.value(QLatin1String("locationId")))}};
        const QJsonValue current = co_await api.get(QStringLiteral("/shifts/current"), query);
        if (!current.isObject()) throw *refusal;
        answer = current;
    }

    const QString serverId = jsonText(answer.toObject().value(QLatin1String("id")));
    if (!serverId.isEmpty()) {
        bool changed = false;
        for (QJsonObject& e : outbox_) {
            if (e.contains(QLatin1String("shiftId")) && jsonText(e.value(QLatin1String("shiftId"))) == clientId) {
                e.insert(QStringLiteral("shiftId"), serverId);
                changed = true;
            }
        }
        if (changed) co_await saveOutbox();
        // Cash taken out of the shift while it had only its local id, kept
        // back in the offline queue until now.
        if (offline_.adoptServerId) {
            auto adopting = offline_.adoptServerId(clientId, serverId);
            co_await std::move(adopting);
        }
    }
    if (!stale(t) && shift_ && jsonText(shift_->value(QLatin1String("id"))) == clientId) {
        shift_ = answer.toObject();
        co_await saveShift();
    }
}

}  // namespace core
