#include "till/held_sales.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/client_id.h"
#include "core/disk.h"
#include "core/document_writer.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/json_util.h"
#include "core/offline.h"
#include "core/translations.h"
#include "till/cart.h"
#include "till/held_format.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <exception>

namespace till {

const QString HeldSales::kLocalDocument = QStringLiteral("held");
const QString HeldSales::kServerDocument = QStringLiteral("held_server");
const QString HeldSales::kDeletedDocument = QStringLiteral("held_deleted");

namespace {

const QString kId = QStringLiteral("id");
const QString kSource = QStringLiteral("source");
const QString kState = QStringLiteral("state");
const QString kSavedAt = QStringLiteral("savedAt");
const QString kLocationId = QStringLiteral("locationId");
const QString kOrgId = QStringLiteral("orgId");
const QString kUserId = QStringLiteral("userId");
const QString kRefused = QStringLiteral("refused");
// A local entry removed while its upload had no answer: the server may have
// stored it. Kept out of the list until a flush has asked again with its key
// and deleted what the server holds.
const QString kRemovedState = QStringLiteral("removed");
// An upload that got no answer: the server may have stored the entry under
// its key. Removing such an entry here is resolved with the server first.
const QString kPosted = QStringLiteral("posted");
// A server's held sale that the server took from this device after the
// list kept for use while it is away was read: that copy lacks it.
const QString kTaken = QStringLiteral("_taken");

bool removedEntry(const QJsonObject& entry) { return entry.value(kState).toString() == kRemovedState; }
bool postedEntry(const QJsonObject& entry) { return entry.value(kPosted) == QJsonValue(true); }
bool takenEntry(const QJsonObject& entry) { return entry.value(kTaken) == QJsonValue(true); }

bool missing(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }
QString idOf(const QJsonObject& entry) { return core::jsonText(entry.value(kId)); }
QJsonValue textOrNull(const QString& text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); }

QList<QJsonObject> without(const QList<QJsonObject>& list, const QString& id)
{
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const QJsonObject& entry : list)
        if (idOf(entry) != id) out.append(entry);
    return out;
}

QJsonArray arrayOf(const QList<QJsonObject>& list)
{
    QJsonArray out;
    for (const QJsonObject& entry : list) out.append(entry);
    return out;
}

// The path of a server's held sale, as its deletion is sent (and queued).
QString heldPath(const QString& id) { return QStringLiteral("/held-sales/") + core::pathSegment(id); }

// The signed-in shop and user.
std::pair<QString, QString> signedIn()
{
    const core::Session& session = core::Session::instance();
    const std::optional<QJsonObject>& user = session.user();
    return {session.orgId(), user ? core::jsonText(user->value(kId)) : QString()};
}

// The offline service that the API client uses, when there is one.
core::Offline* offlineInUse() { return dynamic_cast<core::Offline*>(&core::offlineHooks()); }

// The paths of the deletions that wait in the offline queue, and of those
// the server refused, made by any user of the signed-in shop: a held sale
// one cashier resumed is not offered to the next one of the same till
// while its deletion waits for the first to sign in again.
struct WaitingDeletes {
    QSet<QString> queued;
    QSet<QString> refused;
    bool contains(const QString& path) const { return queued.contains(path) || refused.contains(path); }
};

WaitingDeletes waitingDeletes(const core::Offline* offline)
{
    WaitingDeletes out;
    if (!offline) return out;
    const QString org = signedIn().first;
    const auto collect = [&org](const QList<QJsonObject>& entries, QSet<QString>& into) {
        for (const QJsonObject& entry : entries)
            if (entry.value(kOrgId) == QJsonValue(org)
                && entry.value(QStringLiteral("method")).toString() == QLatin1String("DELETE"))
                into.insert(entry.value(QStringLiteral("path")).toString());
    };
    collect(offline->queue(), out.queued);
    collect(offline->rejected(), out.refused);
    return out;
}

// A step nobody waits for; its failure changes nothing here.
QCoro::Task<> quietly(QCoro::Task<> step)
{
    try {
        co_await std::move(step);
    } catch (const std::exception&) {
    }
}

}  // namespace

QList<QJsonObject> heldMaps(const QJsonValue& value)
{
    QList<QJsonObject> out;
    if (!value.isArray()) return out;
    for (const QJsonValue& element : value.toArray()) out.append(element.toObject());
    return out;
}

HeldSales& HeldSales::instance()
{
    static HeldSales* held = new HeldSales;  // lives until the process ends
    return *held;
}

HeldSales::HeldSales(core::Store* store, QObject* parent) : QObject(parent), store_(store), ownStore_(!store) {}

core::Store& HeldSales::store() const { return ownStore_ || !store_ ? core::Store::instance() : *store_; }

// ---- Load -------------------------------------------------------------------------------

QCoro::Task<> HeldSales::load()
{
    if (loaded_) co_return;
    auto joined = loadFlight_.join([this] { return runLoad(); });
    co_await std::move(joined);
}

QCoro::Task<> HeldSales::runLoad()
{
    QPointer<HeldSales> self(this);
    auto readingLocal = core::Disk::read(kLocalDocument);
    const std::optional<QJsonValue> local = co_await std::move(readingLocal);
    if (!self) co_return;
    auto readingServer = core::Disk::read(kServerDocument);
    const std::optional<QJsonValue> server = co_await std::move(readingServer);
    if (!self) co_return;
    auto readingDeleted = core::Disk::read(kDeletedDocument);
    const std::optional<QJsonValue> deleted = co_await std::move(readingDeleted);
    if (!self) co_return;
    local_ = local ? heldMaps(*local) : QList<QJsonObject>();
    server_ = server ? heldMaps(*server) : QList<QJsonObject>();
    deleted_.clear();
    for (const QJsonObject& gone : deleted ? heldMaps(*deleted) : QList<QJsonObject>()) {
        // An older version kept them by shop and user: read by shop and
        // till, such an entry holds for every cashier of that till.
        Gone entry{idOf(gone), core::jsonText(gone.value(kLocationId)), core::jsonText(gone.value(kOrgId)),
                   core::jsonText(gone.value(kUserId)), gone.value(kRefused) == QJsonValue(true)};
        if (entry.id.isEmpty()) continue;
        const auto same = std::find_if(deleted_.begin(), deleted_.end(), [&entry](const Gone& kept) {
            return kept.id == entry.id && kept.org == entry.org && kept.location == entry.location;
        });
        if (same == deleted_.end()) deleted_.append(entry);
        else same->refused = same->refused || entry.refused;
    }
    if (!hooked_) {
        hooked_ = true;
        store().addClearHook([self]() -> QCoro::Task<> {
            if (!self) co_return;
            auto clearing = self->clearServer();
            co_await std::move(clearing);
        });
    }
    loaded_ = true;
    watchOffline();
    notify();
}

// ---- Documents ----------------------------------------------------------------------------

QCoro::Task<> HeldSales::saveLocal()
{
    auto writing = core::DocumentWriter::instance().write(kLocalDocument, arrayOf(local_));
    co_await std::move(writing);
}

QCoro::Task<> HeldSales::saveServer()
{
    // The server copy is only a cache of what the server keeps.
    try {
        auto writing = core::DocumentWriter::instance().write(kServerDocument, arrayOf(server_));
        co_await std::move(writing);
    } catch (const std::exception&) {
    }
}

QCoro::Task<> HeldSales::saveDeleted()
{
    QJsonArray gone;
    for (const Gone& entry : std::as_const(deleted_)) {
        QJsonObject kept{{kId, entry.id}, {kLocationId, entry.location}};
        if (!entry.org.isEmpty()) kept.insert(kOrgId, entry.org);
        if (!entry.user.isEmpty()) kept.insert(kUserId, entry.user);
        if (entry.refused) kept.insert(kRefused, true);
        gone.append(kept);
    }
    // Lost, it only lets an older copy of the server's list show the sale.
    try {
        auto writing = core::DocumentWriter::instance().write(kDeletedDocument, gone);
        co_await std::move(writing);
    } catch (const std::exception&) {
    }
}

QCoro::Task<> HeldSales::deleteServerCopy(QString id, QString locationId)
{
    QPointer<HeldSales> self(this);
    watchOffline();
    const std::pair<QString, QString> owner = signedIn();
    const QString org = owner.first;
    const QString user = owner.second;
    // Kept for the till: the sale's location, else the one signed in at.
    if (locationId.isEmpty()) locationId = core::Session::instance().locationId();
    const auto same = [id, org, locationId](const Gone& gone) {
        return gone.id == id && gone.org == org && gone.location == locationId;
    };
    deleted_.removeIf(same);
    deleted_.append(Gone{id, locationId, org, user});
    auto remembering = saveDeleted();
    co_await std::move(remembering);
    if (!self) co_return;
    // Offline the deletion waits in the offline queue.
    bool kept = false;
    try {
        auto deleting = core::Api::instance().del(heldPath(id));
        co_await std::move(deleting);
    } catch (const core::ApiException& e) {
        // Not found: another till took it already; it is gone all the same.
        kept = e.status() != 404;
    } catch (const std::exception&) {
        kept = true;
    }
    // The server still keeps it: its list shows it again.
    if (!self || !kept || self->deleted_.removeIf(same) == 0) co_return;
    auto forgetting = self->saveDeleted();
    co_await std::move(forgetting);
}

// ---- Hold ---------------------------------------------------------------------------------

QCoro::Task<> HeldSales::hold(Cart& cart, std::optional<QString> label, std::optional<QString> notes)
{
    // What the cashier parks is the cart as it stands now.
    QJsonObject map = cart.toHeld();
    QPointer<HeldSales> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (!self) co_return;

    if (notes && !notes->trimmed().isEmpty()) map.insert(QStringLiteral("notes"), notes->trimmed());
    const QString shownLabel = label ? label->trimmed() : QString();
    const core::Session& session = core::Session::instance();
    QJsonObject entry{
        {kId, core::newClientId()},
        {kSavedAt, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("label"), textOrNull(shownLabel)},
        {kLocationId, textOrNull(session.locationId())},
        {kOrgId, textOrNull(session.orgId())},
        {kState, QStringLiteral("pending")},
    };
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) entry.insert(it.key(), it.value());
    const QString id = idOf(entry);

    local_.append(entry);
    try {
        auto saving = saveLocal();
        co_await std::move(saving);
    } catch (...) {
        if (self) self->local_ = without(self->local_, id);
        throw;
    }
    if (!self) co_return;
    notify();
    quietly(flush());
}

// ---- Flush --------------------------------------------------------------------------------

QCoro::Task<> HeldSales::flush()
{
    auto joined = flushFlight_.join([this] { return runFlush(); });
    co_await std::move(joined);
}

bool HeldSales::isLocal(const QString& id) const
{
    return std::any_of(local_.cbegin(), local_.cend(), [&id](const QJsonObject& e) { return idOf(e) == id; });
}

QCoro::Task<> HeldSales::runFlush()
{
    QPointer<HeldSales> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (!self || !core::Api::instance().hasToken()) co_return;

    const QList<QJsonObject> taken = local_;
    for (const QJsonObject& start : taken) {
        const QString id = idOf(start);
        // An entry resumed or deleted while earlier ones uploaded stays gone.
        const auto live = std::find_if(self->local_.cbegin(), self->local_.cend(),
                                       [&id](const QJsonObject& e) { return idOf(e) == id; });
        if (live == self->local_.cend()) continue;
        const QJsonObject entry = *live;
        if (entry.value(kState).toString() == QLatin1String("error")) continue;
        const core::Session& session = core::Session::instance();
        if (!missing(entry.value(kOrgId)) && core::jsonText(entry.value(kOrgId)) != session.orgId()) continue;

        const QJsonValue customer = entry.value(QStringLiteral("customer"));
        const std::optional<QString> customerId = self->serverCustomerId(customer);
        // A customer added offline goes up first; the entry waits for it.
        if (customer.isObject() && !customerId && !self->store().customerOutbox().isEmpty()) co_return;

        QString location = core::jsonText(entry.value(kLocationId));
        if (location.isEmpty()) location = session.locationId();
        core::Store* shop = &self->store();
        const QJsonObject body = heldToServer(entry, location, customerId,
                                              [shop](const QString& variantId) { return shop->byVariant(variantId); });
        self->inFlight_ = id;
        const quint64 epoch = self->serverEpoch_;

        core::PostOptions options;
        options.queue = false;
        options.timeout = core::Api::kDefaultTimeout;
        // The same key on every attempt: a lost answer never makes a second record.
        options.idempotencyKey = id;
        QJsonValue answer;
        std::optional<QString> refusal;
        bool unanswered = false;
        try {
            auto posting = core::Api::instance().post(QStringLiteral("/held-sales"), body, options);
            answer = co_await std::move(posting);
        } catch (const core::ApiException& e) {
            if (!self) co_return;
            if (!e.rejected()) unanswered = true;
            else refusal = heldError(e);
        } catch (...) {
            if (self) self->inFlight_.clear();
            throw;
        }
        if (!self) co_return;
        if (unanswered) {
            // No answer, a time-out or a passing failure: tried again later.
            // The server may have stored it all the same, which the entry
            // remembers across restarts.
            self->inFlight_.clear();
            bool marked = false;
            for (QJsonObject& e : self->local_) {
                if (idOf(e) != id || postedEntry(e)) continue;
                e.insert(kPosted, true);
                marked = true;
            }
            if (marked) {
                try {
                    auto saving = self->saveLocal();
                    co_await std::move(saving);
                } catch (const std::exception&) {
                    // Kept in memory; the next write of the list carries it.
                }
            }
            co_return;
        }

        const bool removed = self->removedInFlight_.remove(id) || removedEntry(entry);
        if (refusal && removed) {
            // Refused: the server holds nothing of it.
            self->local_ = without(self->local_, id);
        } else if (refusal) {
            for (QJsonObject& e : self->local_) {
                if (idOf(e) != id) continue;
                e.insert(kState, QStringLiteral("error"));
                e.insert(QStringLiteral("error"), *refusal);
                e.remove(kPosted);
            }
        } else {
            std::optional<QJsonObject> record;
            if (answer.isObject()) record = heldFromServer(answer.toObject());
            if (removed) {
                // Removed here meanwhile: what the server stored goes too.
                if (record) {
                    // Waited for, so that the next read of the list no longer has it.
                    auto deleting = self->deleteServerCopy(idOf(*record), core::jsonText(record->value(kLocationId)));
                    co_await std::move(deleting);
                    if (!self) co_return;
                    const QList<QJsonObject> kept = without(self->server_, idOf(*record));
                    if (kept.size() != self->server_.size()) {
                        self->server_ = kept;
                        auto savingServer = self->saveServer();
                        co_await std::move(savingServer);
                        if (!self) co_return;
                    }
                }
            } else if (record && epoch == self->serverEpoch_) {
                // Kept while the server is away, also before the next list.
                QJsonObject taken = *record;
                taken.insert(kTaken, true);
                self->takenAt_.insert(idOf(taken), ++self->takenSerial_);
                QList<QJsonObject> server{taken};
                server.append(without(self->server_, idOf(*record)));
                self->server_ = server;
                auto savingServer = self->saveServer();
                co_await std::move(savingServer);
                if (!self) co_return;
            }
            self->local_ = without(self->local_, id);
            // What the screens keep under the local id follows the entry.
            if (!removed && record) Q_EMIT self->uploaded(id, idOf(*record));
        }
        self->inFlight_.clear();
        auto saving = self->saveLocal();
        co_await std::move(saving);
        if (!self) co_return;
        self->notify();
    }
}

std::optional<QString> HeldSales::serverCustomerId(const QJsonValue& value) const
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject customer = value.toObject();
    const QString id = core::jsonText(customer.value(kId));
    if (customer.value(QStringLiteral("_local")) != QJsonValue(true))
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    const core::Store& shop = store();
    for (const QJsonObject& waiting : shop.customerOutbox())
        if (core::jsonText(waiting.value(QStringLiteral("clientId"))) == id) return std::nullopt;
    const QString phone = core::jsonText(customer.value(QStringLiteral("phone")));
    for (const QJsonObject& known : shop.customers()) {
        if (known.value(QStringLiteral("_local")) == QJsonValue(true)) continue;
        const QString knownId = core::jsonText(known.value(kId));
        if (knownId == id || (!phone.isEmpty() && core::jsonText(known.value(QStringLiteral("phone"))) == phone))
            return knownId;
    }
    return std::nullopt;
}

// ---- Refresh ------------------------------------------------------------------------------

QCoro::Task<> HeldSales::refresh()
{
    auto refreshing = runRefresh(false);
    co_await std::move(refreshing);
}

QCoro::Task<> HeldSales::refreshOnceChecked(QFuture<void> checked)
{
    QPointer<HeldSales> self(this);
    co_await checked;
    // The check got no answer: the list served stays what it was.
    if (!self || checked.isCanceled()) co_return;
    auto refreshing = self->runRefresh(true);
    co_await std::move(refreshing);
}

QCoro::Task<> HeldSales::runRefresh(bool afterCheck)
{
    QPointer<HeldSales> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (!self || !core::Api::instance().hasToken()) co_return;
    watchOffline();
    try {
        auto flushing = flush();
        co_await std::move(flushing);
    } catch (const std::exception&) {
        // What could not go up waits for the next flush; the list still loads.
    }
    if (!self || !core::Api::instance().hasToken()) co_return;

    core::ApiQuery query;
    const QString location = core::Session::instance().locationId();
    if (!location.isEmpty()) query.insert(QStringLiteral("locationId"), location);
    const quint64 epoch = self->serverEpoch_;
    const quint64 asked = self->takenSerial_;
    try {
        auto asking = core::Api::instance().read(QStringLiteral("/held-sales"), query);
        const core::Api::Read read = co_await std::move(asking);
        if (!self || epoch != self->serverEpoch_) co_return;
        const QJsonValue& answer = read.value;
        QJsonArray rows;
        if (answer.isArray()) rows = answer.toArray();
        else if (answer.isObject()) rows = answer.toObject().value(QStringLiteral("data")).toArray();
        // Only a list the server sent tells that a sale deleted here is
        // gone: an answer put together from stored copies while the server
        // is away may be older than the deletion. Nor does a list from which
        // the offline queue took out a sale whose deletion waits there.
        const core::Offline* offline = offlineInUse();
        const bool fromServer = (!offline || offline->reachable())
            && !(answer.isObject() && answer.toObject().value(QStringLiteral("_offline")) == QJsonValue(true));
        // Nor does a copy kept from before tell that a sale the server took
        // from here is gone: it may be older than the upload (after a start,
        // before any write, every stored copy is served), so only a list the
        // server sent in this run does: just now, or served ahead of its
        // check once the server sent or confirmed it (a copy served ahead is
        // newer than every write answered, the uploads included).
        const bool sentNow = fromServer && read.answered;
        // A copy kept from before is read again once its check in the
        // background got the server's answer, not at the next refresh.
        if (fromServer && !read.answered && !afterCheck) quietly(self->refreshOnceChecked(read.checked));
        const WaitingDeletes waiting = waitingDeletes(offline);
        // A held sale removed here while its upload had no answer may be on
        // the server under an id not known here yet. Until a flush has asked
        // again and deleted it, the server's list only loses entries: that
        // copy is never offered for a second sale.
        const bool unsettled = std::any_of(self->local_.cbegin(), self->local_.cend(), [&self](const QJsonObject& e) {
            return removedEntry(e) && self->ours(e);
        });
        QSet<QString> shown;
        if (unsettled)
            for (const QJsonObject& entry : std::as_const(self->server_)) shown.insert(idOf(entry));
        QList<QJsonObject> server;
        QSet<QString> listed;
        for (const QJsonValue& row : rows) {
            const QJsonObject record = row.toObject();
            listed.insert(idOf(record));
            if (record.value(QStringLiteral("_queued")) == QJsonValue(true)) continue;
            QJsonObject entry = heldFromServer(record);
            // Deleted or resumed here since this list was kept.
            if (self->isDeleted(idOf(entry))) continue;
            if (unsettled && !shown.contains(idOf(entry))) continue;
            server.append(entry);
        }
        // A held sale the server took from here after the list it sent was
        // asked for, or that a copy kept from before lacks: it stays listed
        // until a list the server sent after taking it says otherwise.
        QSet<QString> inList;
        for (const QJsonObject& entry : std::as_const(server)) inList.insert(idOf(entry));
        QList<QJsonObject> taken;
        for (const QJsonObject& entry : std::as_const(self->server_)) {
            const QString id = idOf(entry);
            if (!takenEntry(entry) || inList.contains(id) || self->isDeleted(id)) continue;
            if (sentNow && self->takenAt_.value(id) <= asked) continue;
            taken.append(entry);
        }
        if (sentNow)
            for (auto it = self->takenAt_.begin(); it != self->takenAt_.end();)
                it = it.value() <= asked ? self->takenAt_.erase(it) : std::next(it);
        self->server_ = taken + server;
        // A list of its location without it: no copy kept from now on has it.
        const bool forgot = fromServer && self->deleted_.removeIf([&](const Gone& gone) {
            return self->mine(gone) && !gone.refused && !listed.contains(gone.id) && !waiting.contains(heldPath(gone.id))
                && (location.isEmpty() || gone.location.isEmpty() || gone.location == location);
        }) > 0;
        auto saving = self->saveServer();
        co_await std::move(saving);
        if (!self) co_return;
        if (forgot) {
            auto forgetting = self->saveDeleted();
            co_await std::move(forgetting);
            if (!self) co_return;
        }
        self->notify();
    } catch (const core::ApiException&) {
        // The server copy stays as it was.
    }
}

// ---- Remove, clear ---------------------------------------------------------------------

QCoro::Task<> HeldSales::remove(QJsonObject entry)
{
    QPointer<HeldSales> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (!self) co_return;
    const QString id = idOf(entry);
    if (entry.value(kSource).toString() == QLatin1String("server")) {
        server_ = without(server_, id);
        auto saving = saveServer();
        co_await std::move(saving);
        if (!self) co_return;
        notify();
        // Nobody waits for it.
        quietly(deleteServerCopy(id, core::jsonText(entry.value(kLocationId))));
        co_return;
    }
    const bool posted = std::any_of(local_.cbegin(), local_.cend(),
                                    [&id](const QJsonObject& e) { return idOf(e) == id && postedEntry(e); });
    if (inFlight_ == id || posted) {
        // Its upload may reach the server yet, or reached it unanswered: the
        // entry stays, hidden, for the flush to delete what the server keeps
        // of it.
        if (inFlight_ == id) removedInFlight_.insert(id);
        for (QJsonObject& e : local_)
            if (idOf(e) == id) e.insert(kState, kRemovedState);
    } else {
        local_ = without(local_, id);
    }
    auto saving = saveLocal();
    co_await std::move(saving);
    if (!self) co_return;
    notify();
}

QCoro::Task<> HeldSales::clearServer()
{
    QPointer<HeldSales> self(this);
    ++serverEpoch_;
    server_.clear();
    takenAt_.clear();
    try {
        auto removing = core::DocumentWriter::instance().remove(kServerDocument);
        co_await std::move(removing);
    } catch (const std::exception&) {
    }
    if (self) self->notify();
}

// ---- Deleted server entries --------------------------------------------------------

bool HeldSales::mine(const Gone& gone) const
{
    // Kept before the shop was: it holds everywhere.
    if (gone.org.isEmpty()) return true;
    const QString here = core::Session::instance().locationId();
    return gone.org == signedIn().first && (gone.location.isEmpty() || here.isEmpty() || gone.location == here);
}

bool HeldSales::isDeleted(const QString& id) const
{
    return std::any_of(deleted_.cbegin(), deleted_.cend(), [&](const Gone& gone) { return gone.id == id && mine(gone); });
}

QSet<QString> HeldSales::deleted() const
{
    QSet<QString> ids;
    for (const Gone& gone : deleted_)
        if (mine(gone)) ids.insert(gone.id);
    return ids;
}

void HeldSales::watchOffline()
{
    core::Offline* offline = offlineInUse();
    if (offline == watched_) return;
    if (watched_) disconnect(watched_, nullptr, this, nullptr);
    watched_ = offline;
    watchedLoaded_ = false;
    if (!offline) return;
    connect(offline, &core::Offline::changed, this, &HeldSales::settleRefused);
    quietly(offlineLoaded(offline));
}

QCoro::Task<> HeldSales::offlineLoaded(QPointer<core::Offline> offline)
{
    QPointer<HeldSales> self(this);
    auto loading = offline->load();
    co_await std::move(loading);
    if (!self || !offline || self->watched_ != offline) co_return;
    self->watchedLoaded_ = true;
    self->settleRefused();
}

void HeldSales::settleRefused()
{
    // Before the queue is read, every deletion would look sent.
    if (!loaded_ || !watched_ || !watchedLoaded_) return;
    const WaitingDeletes waiting = waitingDeletes(watched_);
    bool changed = false;
    bool dismissed = false;
    for (qsizetype i = 0; i < deleted_.size();) {
        Gone& gone = deleted_[i];
        const QString path = heldPath(gone.id);
        if (!mine(gone)) {
            ++i;
        } else if (waiting.contains(path)) {
            // Refused, or queued again to be sent.
            const bool refused = waiting.refused.contains(path);
            changed = changed || gone.refused != refused;
            gone.refused = refused;
            ++i;
        } else if (gone.refused) {
            // Dismissed: the server keeps the sale.
            deleted_.removeAt(i);
            changed = dismissed = true;
        } else {
            ++i;
        }
    }
    if (changed) quietly(saveDeleted());
    if (dismissed) QTimer::singleShot(0, this, [this] { quietly(refresh()); });
}

// ---- The merged list ------------------------------------------------------------------

bool HeldSales::ours(const QJsonObject& entry) const
{
    const QJsonValue org = entry.value(kOrgId);
    return missing(org) || core::jsonText(org) == core::Session::instance().orgId();
}

QList<QJsonObject> HeldSales::all() const
{
    const QString location = core::Session::instance().locationId();
    const auto here = [&location](const QJsonObject& entry) {
        const QJsonValue at = entry.value(kLocationId);
        return location.isEmpty() || missing(at) || core::jsonText(at) == location;
    };
    QList<QJsonObject> out;
    for (const QJsonObject& entry : local_) {
        if (!ours(entry) || !here(entry) || removedEntry(entry)) continue;
        QJsonObject copy = entry;
        copy.insert(kSource, QStringLiteral("local"));
        out.append(copy);
    }
    for (const QJsonObject& entry : server_) {
        if (!ours(entry) || !here(entry)) continue;
        QJsonObject copy = entry;
        copy.remove(kTaken);
        copy.insert(kSource, QStringLiteral("server"));
        out.append(copy);
    }
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return core::jsonText(a.value(kSavedAt)) > core::jsonText(b.value(kSavedAt));
    });
    return out;
}

// ---- What the screens show ----------------------------------------------------------

QString heldRowTitle(const QJsonObject& entry, bool withCustomer)
{
    const QJsonValue label = entry.value(QStringLiteral("label"));
    const QJsonValue customer = entry.value(QStringLiteral("customer"));
    const QString name = customer.isObject() ? core::jsonText(customer.toObject().value(QStringLiteral("name"))) : QString();
    if (!missing(label)) {
        const QString text = core::jsonText(label);
        return withCustomer && !name.isEmpty() ? text + QStringLiteral(" · ") + name : text;
    }
    if (!name.isEmpty()) return name;
    return core::tr(QStringLiteral("fl_no_label"));
}

double heldEntryTotal(const QJsonObject& entry)
{
    const QJsonValue total = entry.value(QStringLiteral("total"));
    return missing(total) ? heldTotal(entry) : core::asNum(total);
}

std::optional<QDateTime> heldSavedAt(const QJsonObject& entry)
{
    const QString text = core::jsonText(entry.value(kSavedAt));
    if (text.isEmpty()) return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) return std::nullopt;
    return at.toLocalTime();
}

QString heldCardTitle(const QJsonObject& entry, int index, int count)
{
    const QString label = core::jsonText(entry.value(QStringLiteral("label"))).trimmed();
    if (!label.isEmpty()) return label;
    return core::tr(QStringLiteral("v3h_receipt_no")) + QStringLiteral("%1").arg(count - index, 3, 10, QLatin1Char('0'));
}

bool heldMatches(const QJsonObject& entry, const QString& title, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return true;
    const QJsonObject customer = entry.value(QStringLiteral("customer")).toObject();
    QStringList parts{title, core::jsonText(customer.value(QStringLiteral("name"))),
                      core::jsonText(customer.value(QStringLiteral("phone")))};
    for (const QJsonValue& line : entry.value(QStringLiteral("lines")).toArray())
        parts << core::jsonText(line.toObject().value(QStringLiteral("name")));
    return parts.join(QLatin1Char(' ')).toLower().contains(needle);
}

}  // namespace till
