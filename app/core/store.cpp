#include "core/store.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/disk.h"
#include "core/document_writer.h"
#include "core/json_util.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/store_json.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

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
        .clearCache = [] { return Offline::instance().clearCache(); },
        .startWarmUp = [](bool flowerShop, QString locationId) { Offline::instance().warmUp(flowerShop, locationId); },
        .watchReachable =
            [](QObject* context, std::function<void()> regained) {
                QObject::connect(&Offline::instance(), &Offline::regained, context, std::move(regained));
            },
    };
    retryTicker_ = makeTimerTicker();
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
    const auto it = codeIndex_.constFind(trimmed);
    return it == codeIndex_.constEnd() ? nullptr : items_.at(*it);
}

ItemPtr Store::byVariant(const QString& variantId) const
{
    const auto it = variantIndex_.constFind(variantId);
    return it == variantIndex_.constEnd() ? nullptr : items_.at(*it);
}

QList<QJsonObject> Store::activePaymentMethods() const { return withoutInactive(paymentMethods_); }

void Store::rebuildItems()
{
    QList<ItemPtr> built;
    built.reserve(products_.size() * 2);
    QSet<QString> shared;
    for (const QJsonObject& product : std::as_const(products_)) appendItemsOf(product, built, &shared);

    // Sort by the lower-cased title, code unit by code unit.
    std::vector<std::pair<QString, ItemPtr>> keyed;
    keyed.reserve(built.size());
    for (ItemPtr& item : built) keyed.emplace_back(item->title().toLower(), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    QList<ItemPtr> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (auto& entry : keyed) sorted.append(std::move(entry.second));
    // Filled from the last item to the first, so that a code or a variant
    // answers with the first item that has it.
    QHash<QString, int> variants;
    QHash<QString, int> codes;
    variants.reserve(sorted.size());
    codes.reserve(sorted.size() * 2);
    for (qsizetype i = sorted.size() - 1; i >= 0; --i) {
        const Item& item = *sorted.at(i);
        variants.insert(item.variantId, int(i));
        if (item.sku && !item.sku->isEmpty()) codes.insert(*item.sku, int(i));
        if (item.barcode && !item.barcode->isEmpty()) codes.insert(*item.barcode, int(i));
    }
    items_ = std::move(sorted);
    variantIndex_ = std::move(variants);
    codeIndex_ = std::move(codes);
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
    if (offline_.load) co_await offline_.load();
    co_await loadDocuments();
    notify();
    stop();
    if (ticker_) ticker_->start(kSyncInterval, [this] { sync(); });
    sync();  // not awaited
}

void Store::forgetLists()
{
    products_ = {};
    items_ = {};
    variantIndex_ = {};
    codeIndex_ = {};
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

QCoro::Task<> Store::loadDocuments()
{
    // The queues first: the items are built with the sales that still wait.
    outbox_ = objectsOf((co_await Disk::read(kOutboxDoc)).value_or(QJsonValue()));
    rejected_ = objectsOf((co_await Disk::read(kRejectedDoc)).value_or(QJsonValue()));
    customerOutbox_ = objectsOf((co_await Disk::read(kCustomerOutboxDoc)).value_or(QJsonValue()));

    // A sale both waiting and refused (the program stopped between the two
    // writes) waits: it is sent again and the server answers it once more.
    QSet<QString> waiting;
    for (const QJsonObject& e : std::as_const(outbox_)) waiting.insert(jsonText(e.value(QLatin1String("clientId"))));
    rejected_.removeIf([&](const QJsonObject& e) { return waiting.contains(jsonText(e.value(QLatin1String("clientId")))); });
    const std::optional<QJsonValue> stored = co_await Disk::read(kCatalogDoc);
    const StoreOwner owner = StoreOwner::current();
    // Another shop's or user's catalog is never shown.
    if (stored && stored->isObject() && owner.isSet()
        && StoreOwner::of(stored->toObject().value(QLatin1String("owner"))) == owner) {
        const QJsonObject doc = stored->toObject();
        products_ = objectsOf(doc.value(QLatin1String("products")));
        paymentMethods_ = objectsOf(doc.value(QLatin1String("paymentMethods")));
        locations_ = objectsOf(doc.value(QLatin1String("locations")));
        customers_ = objectsOf(doc.value(QLatin1String("customers")));
        bouquets_ = objectsOf(doc.value(QLatin1String("bouquets")));
        orgSettings_ = doc.value(QLatin1String("orgSettings")).toObject();
        const QJsonValue shift = doc.value(QLatin1String("shift"));
        shift_ = shift.isObject() ? std::optional<QJsonObject>(shift.toObject()) : std::nullopt;
        syncedAt_ = QDateTime::fromString(doc.value(QLatin1String("syncedAt")).toString(), Qt::ISODateWithMs);
        catalogDoc_ = doc;
    } else {
        resetCatalog();
    }
    co_await adoptOwnerless();
    rebuildItems();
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
        auto productsTask = api.all(QStringLiteral("/products"), false);
        auto methodsTask = api.all(QStringLiteral("/payment-methods"), false);
        auto locationsTask = api.all(QStringLiteral("/locations"), false);
        auto customersTask = api.all(QStringLiteral("/customers"), false);
        std::optional<QCoro::Task<QList<QJsonObject>>> listingsTask;
        if (flowers) listingsTask.emplace(api.all(QStringLiteral("/bouquet-listings"), false));
        SyncAnswers answers;
        answers.products = co_await std::move(productsTask);
        answers.paymentMethods = co_await std::move(methodsTask);
        answers.locations = co_await std::move(locationsTask);
        answers.customers = co_await std::move(customersTask);
        if (listingsTask) answers.bouquetListings = co_await std::move(*listingsTask);
        if (stale(t)) co_return finish();
        bouquets_ = withoutInactive(answers.bouquetListings);

        const QJsonValue org = co_await api.get(QStringLiteral("/organizations/me"));
        if (stale(t)) co_return finish();
        orgSettings_ = org.toObject().value(QLatin1String("settings")).toObject();

        products_ = answers.products;
        paymentMethods_ = answers.paymentMethods;
        locations_ = answers.locations;
        co_await ensureLocation();
        if (stale(t)) co_return finish();
        const std::optional<QJsonObject> shift = co_await fetchShift();
        if (stale(t)) co_return finish();
        adoptServerShift(shift);

        answers.organization = org.toObject();
        co_await adoptSyncAnswers(std::move(answers));
        // Sales from before owners were recorded, now known to be this shop's.
        if (!stale(t) && co_await adoptOwnerless()) startFlush();
        if (offline_.startWarmUp) offline_.startWarmUp(flowers, Session::instance().locationId());
        finish();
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
    products_ = std::move(answers.products);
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
    rebuildItems();
    co_await writeCatalog(owner);
}

QCoro::Task<> Store::writeCatalog(const StoreOwner& owner)
{
    QJsonObject doc{
        {QStringLiteral("products"), arrayOf(products_)},
        {QStringLiteral("paymentMethods"), arrayOf(paymentMethods_)},
        {QStringLiteral("locations"), arrayOf(locations_)},
        {QStringLiteral("customers"), arrayOf(customers_)},
        {QStringLiteral("bouquets"), arrayOf(bouquets_)},
        {QStringLiteral("orgSettings"), orgSettings_},
        {QStringLiteral("shift"), shift_ ? QJsonValue(*shift_) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("syncedAt"), syncedAt_.isValid() ? QJsonValue(localStamp(syncedAt_)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("owner"), owner.toJson()},
    };
    catalogDoc_ = doc;
    co_await DocumentWriter::instance().write(kCatalogDoc, doc);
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
