#include "core/store.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/disk.h"
#include "core/document_writer.h"
#include "core/json_util.h"
#include "core/json_write.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/store_json.h"
#include "core/store_worker.h"
#include "core/write_sequence.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QCoro/QCoroFuture>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace {

bool isFalse(const QJsonValue& value) { return value.isBool() && !value.toBool(); }

QList<QJsonObject> withoutInactive(const QList<QJsonObject>& records)
{
    QList<QJsonObject> out;
    out.reserve(records.size());
    for (const QJsonObject& r : records)
        if (!isFalse(r.value(QLatin1String("isActive")))) out.append(r);
    return out;
}

}  // namespace

const QString Store::kCatalogDoc = QStringLiteral("catalog");
const QString Store::kOutboxDoc = QStringLiteral("outbox");
const QString Store::kRejectedDoc = QStringLiteral("rejected");
const QString Store::kSentDoc = QStringLiteral("sales_sent");
const QString Store::kCustomerOutboxDoc = QStringLiteral("customer_outbox");

// ---- Owner ------------------------------------------------------------------

StoreOwner StoreOwner::current()
{
    const Session& session = Session::instance();
    const auto& user = session.user();
    return {session.orgId(), user ? jsonText(user->value(QLatin1String("id"))) : QString()};
}

StoreOwner StoreOwner::of(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    return {jsonText(o.value(QLatin1String("orgId"))), jsonText(o.value(QLatin1String("userId")))};
}

QJsonObject StoreOwner::toJson() const { return {{QStringLiteral("orgId"), orgId}, {QStringLiteral("userId"), userId}}; }

// ---- The store --------------------------------------------------------------

Store& Store::instance()
{
    static Store* store = new Store();
    return *store;
}

Store::Store(QObject* parent) : QObject(parent), ticker_(makeTimerTicker())
{
    offline_ = OfflineLink{
        .load = [] { return Offline::instance().load(); },
        .startFlush = [] { Offline::instance().flush(); },  // runs beside the outbox, not awaited
        .flush = [] { return Offline::instance().flush(); },
        .ownQueue = [] { return Offline::instance().ownQueue(); },
        .clearCache = [] { return Offline::instance().clearCache(); },
        .startWarmUp = [](bool flowerShop, QString locationId) { Offline::instance().warmUp(flowerShop, locationId); },
        .watchReachable =
            [](QObject* context, std::function<void()> regained) {
                QObject::connect(&Offline::instance(), &Offline::regained, context, std::move(regained));
            },
        .holdWrites = [](QObject* context, std::function<bool(const QJsonObject&)> holds) {
            Offline::instance().holdWrites(context, std::move(holds));
        },
        .adoptServerId = [](QString localId, QString serverId) {
            return Offline::instance().adoptServerId(std::move(localId), std::move(serverId));
        },
        .refuseUnder = [](QString localId, QString reason) {
            return Offline::instance().refuseUnder(std::move(localId), std::move(reason));
        },
        .retryUnder = [](QString localId) { return Offline::instance().retryUnder(std::move(localId)); },
    };
    retryTicker_ = makeTimerTicker();
    connect(&Api::instance(), &Api::revisionChanged, this, [this] { followShift(); });  // not awaited
    connect(&Api::instance(), &Api::shiftFiguresWritten, this, [this] { refreshShiftCopies(); });  // not awaited
}

Store::~Store() = default;

void Store::setTicker(std::unique_ptr<SyncTicker> ticker)
{
    if (ticker_) ticker_->stop();
    ticker_ = std::move(ticker);
}

void Store::setRetryTicker(std::unique_ptr<SyncTicker> ticker)
{
    if (retryTicker_) retryTicker_->stop();
    retryTicker_ = std::move(ticker);
}

Store::Ticket Store::ticket() const { return {epoch_, Api::instance().token(), StoreOwner::current()}; }

bool Store::stale(const Ticket& t) const
{
    return t.epoch != epoch_ || t.token != Api::instance().token() || !(t.owner == StoreOwner::current());
}

bool Store::ownedNow(const QJsonObject& entry) const
{
    const StoreOwner owner = StoreOwner::current();
    return owner.isSet() && StoreOwner::of(entry.value(QLatin1String("_owner"))) == owner;
}

bool Store::shiftsEnabled() const { return orgSettings_.value(QLatin1String("shiftsEnabled")) == QJsonValue(true); }

// ---- Lookups ----------------------------------------------------------------

ItemPtr Store::byBarcode(const QString& code) const
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) return nullptr;
    const std::int32_t found = codeIndex_.find(trimmed, [this](std::int32_t v) {
        const Item& item = *items_.at(v >> 1);
        return QStringView(v & 1 ? *item.barcode : *item.sku);
    });
    return found < 0 ? nullptr : items_.at(found >> 1);
}

ItemPtr Store::byVariant(const QString& variantId) const
{
    const std::int32_t found =
        variantIndex_.find(variantId, [this](std::int32_t v) { return QStringView(items_.at(v)->variantId); });
    return found < 0 ? nullptr : items_.at(found);
}

QList<QJsonObject> Store::activePaymentMethods() const { return withoutInactive(paymentMethods_); }

const QList<QJsonObject>& Store::products() const
{
    if (!productRecords_) {
        if (pendingProducts_) productRecords_ = recordsOfList(*pendingProducts_);
        else productRecords_ = catalogDoc_ ? recordsOfList(catalogDoc_->products()) : QList<QJsonObject>();
    }
    return *productRecords_;
}

Store::SortedItems Store::sortItems(QList<ItemPtr> built)
{
    // Sort by the lower-cased title, code unit by code unit, ties in the
    // list's order. A long list is keyed and sorted in parts on several
    // threads, and the sorted parts are merged.
    const qsizetype count = built.size();
    // Most comparisons end within the first sixteen code units, which are
    // compared as four numbers; the rest of the key breaks ties, and then
    // the item's place, so that equal titles keep their order.
    struct SortKey {
        quint64 head[4] = {0, 0, 0, 0};
        const char16_t* key = nullptr;
        qsizetype length = 0;
        qsizetype index = 0;
    };
    const auto before = [](const SortKey& a, const SortKey& b) {
        for (int k = 0; k < 4; ++k)
            if (a.head[k] != b.head[k]) return a.head[k] < b.head[k];
        const int c = std::u16string_view(a.key, size_t(a.length)).compare(std::u16string_view(b.key, size_t(b.length)));
        return c != 0 ? c < 0 : a.index < b.index;
    };
    struct Part {
        std::u16string keys;  // the part's keys one after another
        std::vector<SortKey> order;
    };
    constexpr qsizetype kPartItems = 8192;
    const qsizetype partCount = std::clamp<qsizetype>(count / kPartItems, 1, std::clamp(QThread::idealThreadCount(), 1, 4));
    std::vector<Part> parts(static_cast<size_t>(partCount));
    // The lookups' hashes of each item's variant, code and barcode (by the
    // item's place in `built`), worked out in the parts too.
    struct Hashes {
        std::uint32_t variant = 0;
        std::uint32_t sku = 0;
        std::uint32_t barcode = 0;
        bool hasSku = false;
        bool hasBarcode = false;
    };
    std::vector<Hashes> hashes(static_cast<size_t>(count));
    const auto bound = [count, partCount](qsizetype part) { return count * part / partCount; };
    inParts(partCount, [&](qsizetype p) {
        Part& part = parts[size_t(p)];
        const qsizetype from = bound(p);
        const qsizetype to = bound(p + 1);
        // Titles in plain ASCII are lower-cased on the way, others through
        // the toolkit. The search texts are made here too, rather than while
        // the till first shows the items.
        std::u16string& keys = part.keys;
        keys.reserve(size_t(to - from) * 24);
        std::vector<std::pair<size_t, size_t>> spans(size_t(to - from));
        auto appendLower = [&keys](const QString& text) -> bool {
            for (const QChar c : text) {
                const char16_t u = c.unicode();
                if (u >= 0x80) return false;
                keys.push_back(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
            }
            return true;
        };
        for (qsizetype i = from; i < to; ++i) {
            const Item& item = *built.at(i);
            item.haystack();
            Hashes& h = hashes[size_t(i)];
            h.variant = TextIndex::hashOf(item.variantId);
            h.hasSku = item.sku && !item.sku->isEmpty();
            if (h.hasSku) h.sku = TextIndex::hashOf(*item.sku);
            h.hasBarcode = item.barcode && !item.barcode->isEmpty();
            if (h.hasBarcode) h.barcode = TextIndex::hashOf(*item.barcode);
            const size_t at = keys.size();
            const bool named = item.variantName && !item.variantName->isEmpty();
            bool ascii = appendLower(item.name);
            if (ascii && named) {
                keys.append(u", ");
                ascii = appendLower(*item.variantName);
            }
            if (!ascii) {
                keys.resize(at);
                const QString lower = item.title().toLower();
                keys.append(reinterpret_cast<const char16_t*>(lower.utf16()), size_t(lower.size()));
            }
            spans[size_t(i - from)] = {at, keys.size() - at};
        }
        // The keys do not move from here on.
        part.order.resize(size_t(to - from));
        for (qsizetype i = from; i < to; ++i) {
            SortKey& key = part.order[size_t(i - from)];
            const auto& [at, length] = spans[size_t(i - from)];
            key.index = i;
            key.key = keys.data() + at;
            key.length = qsizetype(length);
            for (size_t k = 0; k < 16; ++k) {
                const quint64 unit = k < length ? key.key[k] : 0;
                key.head[k / 4] |= unit << (48 - 16 * (k % 4));
            }
        }
        std::sort(part.order.begin(), part.order.end(), before);
    });
    SortedItems out;
    QList<ItemPtr>& sorted = out.items;
    sorted.reserve(count);
    std::vector<Hashes> sortedHashes(static_cast<size_t>(count));
    // The parts' next keys, the least taken each time.
    std::vector<size_t> next(parts.size(), 0);
    for (qsizetype n = 0; n < count; ++n) {
        const SortKey* least = nullptr;
        size_t from = 0;
        for (size_t p = 0; p < parts.size(); ++p) {
            if (next[p] == parts[p].order.size()) continue;
            const SortKey& candidate = parts[p].order[next[p]];
            if (!least || before(candidate, *least)) {
                least = &candidate;
                from = p;
            }
        }
        ++next[from];
        sortedHashes[size_t(n)] = hashes[size_t(least->index)];
        sorted.append(std::move(built[least->index]));
    }
    parts = {};
    hashes = {};

    // A code or a variant answers with the first item that has it.
    const auto variantOf = [&sorted](std::int32_t v) { return QStringView(sorted.at(v)->variantId); };
    const auto codeOf = [&sorted](std::int32_t v) {
        const Item& item = *sorted.at(v >> 1);
        return QStringView(v & 1 ? *item.barcode : *item.sku);
    };
    // The two lookups are made side by side.
    inParts(count < kPartItems ? 1 : 2, [&](qsizetype which) {
        if (which == 0) {
            out.variantIndex.reset(count);
            for (qsizetype i = 0; i < count; ++i)
                out.variantIndex.insertFirstHashed(sortedHashes[size_t(i)].variant, std::int32_t(i), variantOf);
        }
        if (which == 1 || count < kPartItems) {
            out.codeIndex.reset(count * 2);
            for (qsizetype i = 0; i < count; ++i) {
                const Hashes& h = sortedHashes[size_t(i)];
                if (h.hasSku) out.codeIndex.insertFirstHashed(h.sku, std::int32_t(i * 2), codeOf);
                if (h.hasBarcode) out.codeIndex.insertFirstHashed(h.barcode, std::int32_t(i * 2 + 1), codeOf);
            }
        }
    });
    return out;
}

void Store::adoptItems(SortedItems sorted)
{
    items_ = std::move(sorted.items);
    variantIndex_ = std::move(sorted.variantIndex);
    codeIndex_ = std::move(sorted.codeIndex);
    // The stock shown is the server's minus every sale still waiting.
    for (const QJsonObject& entry : std::as_const(outbox_))
        if (ownedNow(entry)) applySale(entry);
}

void Store::applySale(const QJsonObject& sale, double sign)
{
    const QJsonValue lines = sale.value(QLatin1String("items"));
    if (!lines.isArray()) return;
    const QString location = jsonText(sale.value(QLatin1String("locationId")));
    for (const QJsonValue& l : lines.toArray()) {
        const QJsonObject line = l.toObject();
        const ItemPtr item = byVariant(jsonText(line.value(QLatin1String("variantId"))));
        if (!item || item->isService) continue;
        item->stock.insert(location, item->stockAt(location) - sign * asNum(line.value(QLatin1String("quantity"))));
    }
}

// ---- Start, documents, sync -------------------------------------------------

QCoro::Task<> Store::start()
{
    if (!watchingReachable_ && offline_.watchReachable) {
        watchingReachable_ = true;
        offline_.watchReachable(this, [this] { serverRegained(); });
    }
    if (!holdingWrites_ && offline_.holdWrites) {
        holdingWrites_ = true;
        offline_.holdWrites(this, [this](const QJsonObject& entry) { return heldForShift(entry); });
    }
    QPointer<Store> self(this);
    if (offline_.load) co_await offline_.load();
    if (!self) co_return;
    co_await loadDocuments();
    if (!self) co_return;
    notify();
    stop();
    if (ticker_) ticker_->start(kSyncInterval, [this] { sync(); });
    sync();  // not awaited
}

void Store::forgetLists()
{
    productRecords_.reset();
    pendingProducts_.reset();
    items_ = {};
    variantIndex_.clear();
    codeIndex_.clear();
    paymentMethods_ = {};
    locations_ = {};
    customers_ = {};
    bouquets_ = {};
    syncedAt_ = {};
    catalogDoc_.reset();
}

void Store::resetCatalog()
{
    forgetLists();
    orgSettings_ = {};
    shift_.reset();
}

std::shared_ptr<Store::ReadCatalog> Store::catalogOfText(const std::optional<QByteArray>& text)
{
    auto out = std::make_shared<ReadCatalog>();
    if (text) {
        out->stored = true;
        out->content = readCatalog(*text);
        if (out->content) out->sorted = sortItems(std::move(out->content->items));
    }
    return out;
}

void Store::readAhead()
{
    // Without a stored catalog (a first start) there is nothing to read
    // aside, and the start goes on at once instead of waiting for a worker.
    if (readAhead_ || !Disk::exists(kCatalogDoc)) return;
    readAhead_ = ReadAhead{ticket(), startOnWorker([readText = Disk::textReader(kCatalogDoc)] {
                               return catalogOfText(readText());
                           })};
}

QCoro::Task<> Store::loadDocuments()
{
    // The queues first: the items are built with the sales that still wait.
    outbox_ = objectsOf((co_await Disk::read(kOutboxDoc)).value_or(QJsonValue()));
    rejected_ = objectsOf((co_await Disk::read(kRejectedDoc)).value_or(QJsonValue()));
    sent_.clear();
    const std::optional<QJsonValue> sentDoc = co_await Disk::read(kSentDoc);
    for (const QJsonValue& id : sentDoc.value_or(QJsonValue()).toArray())
        if (id.isString()) sent_.append(id.toString());
    customerOutbox_ = objectsOf((co_await Disk::read(kCustomerOutboxDoc)).value_or(QJsonValue()));
    WriteSequence::atLeastOf(outbox_);
    WriteSequence::atLeastOf(rejected_);

    // A sale both waiting and refused (the program stopped between the two
    // writes) waits: it is sent again and the server answers it once more.
    QSet<QString> waiting;
    for (const QJsonObject& e : std::as_const(outbox_)) waiting.insert(jsonText(e.value(QLatin1String("clientId"))));
    rejected_.removeIf([&](const QJsonObject& e) { return waiting.contains(jsonText(e.value(QLatin1String("clientId")))); });
    // The catalog is read from its text straight into items, without a JSON
    // tree of the whole document, and sorted, on a worker thread.
    // Read ahead when the program started, unless that is stale now.
    QPointer<Store> self(this);
    Ticket t = ticket();
    std::shared_ptr<ReadCatalog> result;
    if (readAhead_ && !stale(readAhead_->ticket)) {
        t = readAhead_->ticket;
        const QFuture<WorkOutcome<std::shared_ptr<ReadCatalog>>> reading = readAhead_->read;
        readAhead_.reset();
        WorkOutcome<std::shared_ptr<ReadCatalog>> outcome = co_await reading;
        if (!self) co_return;
        result = outcome.take();
    } else {
        readAhead_.reset();
        const std::optional<QByteArray> stored = co_await Disk::readText(kCatalogDoc);
        if (stored) {
            auto reading = onWorker([text = *stored] { return catalogOfText(text); });
            result = co_await std::move(reading);
            if (!self) co_return;
        } else {
            result = catalogOfText(std::nullopt);
        }
    }
    ReadCatalog& read = *result;
    const bool stored = read.stored;
    std::optional<CatalogContent>& content = read.content;
    if (stored && !content) {
        // Damaged on disk (a bad byte, a cut text): none of it is trusted.
        // It is kept aside for a look later and the sync that follows the
        // start fetches the whole catalog again.
        try {
            Disk::setAside(kCatalogDoc);
        } catch (const DiskError&) {
            // Left in place; the next sync writes a good one over it.
        }
    }
    const StoreOwner owner = StoreOwner::current();
    SortedItems sorted;
    // Another shop's or user's catalog is never shown, nor one that was
    // cleared while it was being read.
    if (content && !stale(t) && owner.isSet() && StoreOwner::of(content->owner) == owner) {
        resetCatalog();
        sorted = std::move(read.sorted);
        paymentMethods_ = std::move(content->paymentMethods);
        locations_ = std::move(content->locations);
        customers_ = std::move(content->customers);
        bouquets_ = std::move(content->bouquets);
        orgSettings_ = std::move(content->orgSettings);
        shift_ = std::move(content->shift);
        syncedAt_ = content->syncedAt;
        catalogDoc_ = std::move(content->source);
        catalogOwner_ = owner;
    } else {
        resetCatalog();
    }
    read = {};
    co_await adoptOwnerless();
    adoptItems(std::move(sorted));
}

void Store::stop()
{
    if (ticker_) ticker_->stop();
    if (retryTicker_) retryTicker_->stop();
}

bool Store::ticking() const { return ticker_ && ticker_->active(); }

QCoro::Task<> Store::joinCurrent(SingleFlight& flight, Ticket& runTicket, SingleFlight::Body body)
{
    // A run that began under another session or before a clearing keeps
    // nothing; it does not stand for this caller's run.
    if (flight.running() && stale(runTicket)) flight.detach();
    if (!flight.running()) runTicket = ticket();
    co_await flight.join(std::move(body));
}

QCoro::Task<> Store::sync()
{
    // Named, not a temporary of the awaited expression.
    SingleFlight::Body body = [this] { return runSync(); };
    co_await joinCurrent(syncFlight_, syncTicket_, std::move(body));
}

QCoro::Task<> Store::runSync()
{
    Api& api = Api::instance();
    if (!api.hasToken()) co_return;
    const Ticket t = ticket();
    const quint64 serial = ++syncSerial_;
    syncing_ = true;
    notify();
    auto finish = [this, serial] {
        // A newer run owns the flag.
        if (serial == syncSerial_) syncing_ = false;
        notify();
    };
    try {
        co_await flush();
        if (stale(t)) co_return finish();

        // The five lists at the same time, every page, past the cache.
        const bool flowers = Session::instance().isFlowerShop();
        // The products' items are read page by page as the pages come, on
        // the worker that gathers them, while the server makes the next.
        struct PageItems {
            QList<ItemPtr> items;
            bool valid = true;
        };
        auto pageItems = std::make_shared<PageItems>();
        auto productsTask = api.allText(QStringLiteral("/products"), [pageItems](QByteArrayView rows) {
            if (!pageItems->valid) return;
            QByteArray list;
            list.reserve(rows.size() + 2);
            list.append('[').append(rows).append(']');
            pageItems->valid = appendItemsOfList(list, pageItems->items);
        });
        auto methodsTask = api.all(QStringLiteral("/payment-methods"), false);
        auto locationsTask = api.all(QStringLiteral("/locations"), false);
        auto customersTask = api.all(QStringLiteral("/customers"), false);
        std::optional<QCoro::Task<QList<QJsonObject>>> listingsTask;
        if (flowers) listingsTask.emplace(api.all(QStringLiteral("/bouquet-listings"), false));
        auto orgTask = api.get(QStringLiteral("/organizations/me"));
        SyncAnswers answers;
        Api::ListText products = co_await std::move(productsTask);
        answers.productsText = std::move(products.text);
        if (products.asSeen && pageItems->valid) answers.productItems = std::move(pageItems->items);
        answers.paymentMethods = co_await std::move(methodsTask);
        answers.locations = co_await std::move(locationsTask);
        answers.customers = co_await std::move(customersTask);
        if (listingsTask) answers.bouquetListings = co_await std::move(*listingsTask);
        if (stale(t)) co_return finish();
        bouquets_ = withoutInactive(answers.bouquetListings);

        const QJsonValue org = co_await std::move(orgTask);
        if (stale(t)) co_return finish();
        orgSettings_ = org.toObject().value(QLatin1String("settings")).toObject();

        paymentMethods_ = answers.paymentMethods;
        locations_ = answers.locations;
        co_await ensureLocation();
        if (stale(t)) co_return finish();
        const std::optional<QJsonObject> shift = co_await fetchShift();
        if (stale(t)) co_return finish();
        adoptServerShift(shift);

        answers.organization = org.toObject();
        const StoreOwner owner = StoreOwner::current();
        const std::optional<QByteArray> productsText = co_await adoptAnswers(std::move(answers));
        // Sales from before owners were recorded, now known to be this shop's.
        if (!stale(t) && co_await adoptOwnerless()) startFlush();
        if (offline_.startWarmUp) offline_.startWarmUp(flowers, Session::instance().locationId());
        // Shown before the document is written.
        finish();
        // A sign-out or another shop since (also while the last steps
        // waited): the catalog is not written for the new session.
        if (productsText && !stale(t)) co_await writeCatalog(owner, *productsText);
    } catch (const ApiException& e) {
        if (!stale(t)) {
            online_ = e.status() != 0;
            if (e.status() == 401) sessionExpired_ = true;
        }
        finish();
    } catch (...) {
        finish();
        throw;
    }
}

QCoro::Task<> Store::adoptSyncAnswers(SyncAnswers answers)
{
    const StoreOwner owner = StoreOwner::current();
    const std::optional<QByteArray> productsText = co_await adoptAnswers(std::move(answers));
    if (productsText) co_await writeCatalog(owner, *productsText);
}

QCoro::Task<std::optional<QByteArray>> Store::adoptAnswers(SyncAnswers answers)
{
    const Ticket t = ticket();
    // The products become the text that the document stores (records are
    // written out first), and the items are read from that text and sorted,
    // on a worker thread.
    struct Made {
        QByteArray text;
        SortedItems sorted;
    };
    const bool asText = answers.productsText.has_value();
    auto make = [text = asText ? std::move(*answers.productsText) : QByteArray(),
                 records = asText ? QList<QJsonObject>() : std::move(answers.products), asText,
                 read = asText ? std::move(answers.productItems) : std::nullopt]() mutable {
        Made out;
        if (asText) {
            out.text = text;
        } else {
            std::optional<QByteArray> encoded = json::compactListText(records);
            out.text = encoded ? std::move(*encoded) : Disk::encode(arrayOf(records));
        }
        QList<ItemPtr> built;
        if (read) built = std::move(*read);
        else appendItemsOfList(out.text, built);
        out.sorted = sortItems(std::move(built));
        return out;
    };
    auto making = onWorker(std::move(make));
    Made made = co_await std::move(making);
    answers.products = {};
    answers.productsText.reset();
    // Cleared or signed out meanwhile: nothing of it is kept.
    if (stale(t)) co_return std::nullopt;
    productRecords_.reset();
    pendingProducts_ = made.text;
    paymentMethods_ = std::move(answers.paymentMethods);
    locations_ = std::move(answers.locations);
    bouquets_ = withoutInactive(answers.bouquetListings);
    orgSettings_ = answers.organization.value(QLatin1String("settings")).toObject();

    // The customers added at the till that the server does not have yet,
    // then the server's.
    QList<QJsonObject> customers;
    for (const QJsonObject& entry : ownOf(customerOutbox_)) {
        QJsonObject record{{QStringLiteral("id"), entry.value(QLatin1String("clientId"))},
                           {QStringLiteral("name"), entry.value(QLatin1String("name"))},
                           {QStringLiteral("_local"), true}};
        if (entry.contains(QLatin1String("phone"))) record.insert(QStringLiteral("phone"), entry.value(QLatin1String("phone")));
        customers.append(record);
    }
    customers.append(answers.customers);
    customers_ = std::move(customers);

    syncedAt_ = QDateTime::currentDateTime();
    online_ = true;
    sessionExpired_ = false;
    adoptItems(std::move(made.sorted));
    co_return std::move(made.text);
}

QCoro::Task<> Store::writeCatalog(const StoreOwner& owner, QByteArray productsText)
{
    // The document is put together on a worker thread from copies of the
    // lists; a shift saved meanwhile is put into it afterwards. The lists
    // are the owner's only while the owner is the session's.
    if (!(owner == StoreOwner::current())) co_return;
    const Ticket t = ticket();
    const QByteArray shiftText = Disk::encode(shift_ ? QJsonValue(*shift_) : QJsonValue(QJsonValue::Null));
    auto compose = [productsText, methods = paymentMethods_, locations = locations_, customers = customers_,
                    bouquets = bouquets_, settings = orgSettings_, shiftText, synced = syncedAt_,
                    ownerJson = owner.toJson()] {
        CatalogParts parts;
        parts.products = productsText;
        parts.paymentMethods = Disk::encode(arrayOf(methods));
        parts.locations = Disk::encode(arrayOf(locations));
        parts.customers = Disk::encode(arrayOf(customers));
        parts.bouquets = Disk::encode(arrayOf(bouquets));
        parts.orgSettings = Disk::encode(settings);
        parts.shift = shiftText;
        parts.syncedAt = Disk::encode(synced.isValid() ? QJsonValue(localStamp(synced)) : QJsonValue(QJsonValue::Null));
        parts.owner = Disk::encode(ownerJson);
        return composeCatalog(parts);
    };
    auto composing = onWorker(std::move(compose));
    CatalogText doc = co_await std::move(composing);
    if (stale(t)) co_return;
    const QByteArray shiftNow = Disk::encode(shift_ ? QJsonValue(*shift_) : QJsonValue(QJsonValue::Null));
    if (shiftNow != shiftText) doc = doc.withShift(shiftNow);
    catalogDoc_ = std::move(doc);
    catalogOwner_ = owner;
    pendingProducts_.reset();
    co_await DocumentWriter::instance().writeText(kCatalogDoc, catalogDoc_->text);
}

QCoro::Task<> Store::ensureLocation()
{
    Session& session = Session::instance();
    const QString current = session.locationId();
    for (const QJsonObject& location : std::as_const(locations_))
        if (!current.isEmpty() && jsonText(location.value(QLatin1String("id"))) == current) co_return;

    std::optional<QJsonObject> chosen;
    for (const QJsonObject& location : withoutInactive(locations_)) {
        if (location.value(QLatin1String("isDefault")) == QJsonValue(true)) {
            chosen = location;
            break;
        }
        if (!chosen) chosen = location;
    }
    if (chosen) co_await session.setLocation(jsonText(chosen->value(QLatin1String("id"))));
}

// ---- Clearing ---------------------------------------------------------------

QCoro::Task<> Store::clearCatalog()
{
    // Whatever a sync or flush under way gets from now on is not kept.
    ++epoch_;
    readAhead_.reset();
    syncFlight_.detach();
    flushFlight_.detach();
    syncing_ = false;

    const QList<ClearHook> hooks = clearHooks_;
    for (const ClearHook& hook : hooks) co_await hook();
    stop();
    forgetLists();
    co_await DocumentWriter::instance().remove(kCatalogDoc);
    if (offline_.clearCache) co_await offline_.clearCache();
    notify();
}

}  // namespace core
