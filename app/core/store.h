#pragma once

#include "core/catalog_document.h"
#include "core/item.h"
#include "core/single_flight.h"
#include "core/store_seams.h"
#include "core/store_worker.h"
#include "core/text_index.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace core {

// Who a stored catalog or a queued entry belongs to: the organisation and
// the user that were signed in when it was made.
struct StoreOwner {
    QString orgId;
    QString userId;

    static StoreOwner current();  // from the session
    static StoreOwner of(const QJsonValue& value);
    QJsonObject toJson() const;
    bool isSet() const { return !orgId.isEmpty(); }
    bool operator==(const StoreOwner&) const = default;
};

// Rows in a page of the shift history ("/shifts").
inline constexpr int kShiftHistoryPage = 30;
// The query of a page (from 1) of the shift history at a location, as the
// shift screens ask for it; the store reads the first page again after a
// write that changes the open shift's figures, so that its kept copy holds it.
QVariantMap shiftHistoryQuery(const QString& locationId, int page);

// The catalog store: the signed-in shop's sellable catalog, payment methods,
// locations, customers, bouquet listings, organisation settings and current
// shift, kept in memory and in the local document "catalog" and re-read from
// the server at start, every 120 s and on request; together with the sales
// outbox, the refused sales and the customer outbox, which are sent in order
// before every sync.
//
// Everything runs on the UI thread; there is one process-wide store
// (instance()); tests make their own.
class Store : public QObject {
    Q_OBJECT

public:
    using ClearHook = std::function<QCoro::Task<>()>;

    static constexpr std::chrono::seconds kSyncInterval{120};
    // How soon a flush that stopped on no answer or a passing server failure
    // is tried again while entries wait.
    static constexpr std::chrono::seconds kRetryInterval{20};
    // The store's local documents.
    static const QString kCatalogDoc;
    static const QString kOutboxDoc;
    static const QString kRejectedDoc;
    static const QString kCustomerOutboxDoc;
    static const QString kSentDoc;
    // How many sent sales are remembered after they left the outbox.
    static constexpr int kSentKept = 200;

    static Store& instance();
    explicit Store(QObject* parent = nullptr);
    ~Store() override;

    // Seams: the periodic timer, the flush's retry timer and the offline
    // service.
    void setTicker(std::unique_ptr<SyncTicker> ticker);
    void setRetryTicker(std::unique_ptr<SyncTicker> ticker);
    bool retrying() const { return retryTicker_ && retryTicker_->active(); }
    void setOfflineLink(OfflineLink link) { offline_ = std::move(link); }

    // ---- The catalog -------------------------------------------------------
    // The sellable variants, sorted by title; rebuilt from products.
    const QList<ItemPtr>& items() const { return items_; }
    // The product records as the server sent them; kept as the text of the
    // stored document and decoded on first use.
    const QList<QJsonObject>& products() const;
    const QList<QJsonObject>& paymentMethods() const { return paymentMethods_; }
    const QList<QJsonObject>& locations() const { return locations_; }
    // Customers added at the till that the server has not confirmed yet
    // ("_local" true) first, then the server's customers.
    const QList<QJsonObject>& customers() const { return customers_; }
    // Active bouquet listings; empty for shops that are not flower shops.
    const QList<QJsonObject>& bouquets() const { return bouquets_; }
    const QJsonObject& orgSettings() const { return orgSettings_; }
    // The current open shift of the session's location, or none.
    const std::optional<QJsonObject>& shift() const { return shift_; }
    // When the last complete sync ended (invalid: never).
    QDateTime syncedAt() const { return syncedAt_; }
    bool online() const { return online_; }
    bool syncing() const { return syncing_; }
    bool sessionExpired() const { return sessionExpired_; }
    // The home shell lowers the flag once it has handled it.
    void setSessionExpired(bool value) { sessionExpired_ = value; }
    // The organisation setting "shiftsEnabled" is true.
    bool shiftsEnabled() const;

    // The item whose barcode or SKU equals the trimmed code (the first in
    // items), or none. Constant time.
    ItemPtr byBarcode(const QString& code) const;
    // The first item of the variant, or none. Constant time.
    ItemPtr byVariant(const QString& variantId) const;
    // The payment methods whose "isActive" is not false, in their order.
    QList<QJsonObject> activePaymentMethods() const;

    // ---- Start, sync and clearing -----------------------------------------
    // Loads the offline queue and the store's documents, starts the periodic
    // sync and one sync at once (not awaited).
    QCoro::Task<> start();
    // Starts reading the stored catalog on a worker thread before start()
    // asks for it (at the program's start, while the window is being made):
    // the next start takes what was read, unless the catalog was cleared
    // or the session changed meanwhile.
    void readAhead();
    // Starts a sync, or joins the one under way; ends when it ends.
    QCoro::Task<> sync();
    // Cancels the periodic sync; sync() still works.
    void stop();
    bool ticking() const;
    // Runs the reset hooks and forgets the shop's catalog. A sync or flush
    // under way keeps nothing of what it gets afterwards.
    QCoro::Task<> clearCatalog();
    // Appends a reset hook (once per service), run in order by clearCatalog.
    void addClearHook(ClearHook hook) { clearHooks_.append(std::move(hook)); }
    // A sync or flush still runs (also one that clearing set aside).
    bool busy() const { return syncFlight_.active() > 0 || flushFlight_.active() > 0; }

    // ---- Sales outbox ------------------------------------------------------
    // The current session's entries of the three queues, oldest first.
    QList<QJsonObject> outbox() const;
    QList<QJsonObject> rejected() const;
    QList<QJsonObject> customerOutbox() const;
    // Whether a sale of this client id was taken by the server from this
    // device (among the latest sent; kept across restarts).
    bool wasSent(const QString& clientId) const { return sent_.contains(clientId); }
    // Entries of the sales and customer outboxes that belong to another shop
    // or user (or to no known one); they wait on disk for their session.
    int waitingForOthers() const;
    // The server answers again (any request reached it): the store is
    // online, and what waits is sent now.
    void serverRegained();

    // Stores a sale (the till's payload; meta is kept for showing it while
    // local and never sent), applies it to stock, starts a flush and gives
    // the sale's client id. Fails, keeping nothing, when it cannot be stored.
    QCoro::Task<QString> addSale(QJsonObject payload, QJsonObject meta);
    // Sends the customer outbox, starts the offline queue and sends the
    // sales outbox in order; joins the flush under way.
    QCoro::Task<> flush();
    // Puts a refused sale (or shift entry) back at the end of the outbox and
    // starts a flush. A refused opening goes back where it was made, with
    // the closing and the writes of the offline queue refused with it.
    QCoro::Task<> retryRejected(QString clientId);
    // Forgets a refused sale (or shift entry).
    QCoro::Task<> dismissRejected(QString clientId);
    // A customer added at the till: its local record, first in customers,
    // until the server has it. An empty phone is left out.
    QCoro::Task<QJsonObject> addCustomer(QString name, std::optional<QString> phone);

    // ---- Shifts -------------------------------------------------------------
    QCoro::Task<> openShift(double openingCash);
    // The server's record of the closed shift, or {"_queued": true}.
    QCoro::Task<QJsonObject> closeShift(double countedCash);
    QCoro::Task<> reloadShift();
    // An opening or closing of this session for its location waits in the
    // outbox: the shift is pending, and neither opening nor closing is
    // offered until it was sent, except the closing of the current shift
    // opened here, which waits behind its opening.
    bool shiftPending() const;
    // A closing of the shift made by this session waits in the outbox, or
    // was refused and waits for a retry: the till has counted that shift,
    // and nothing is paid from it any more.
    bool closingWaits(const QString& shiftId) const;
    // The opening of the shift with this local id waits in the outbox: what
    // is paid from the shift waits for it and goes under the server's id.
    bool openingWaits(const QString& shiftId) const;
    // Writes of the offline queue that a closing of the shift waits for:
    // cash taken out of it, records paid from it, and refunds and order
    // payments made no later than the closing (`closedAt`; all of them when
    // invalid), which the server books on the shift open when they arrive
    // (closing fixes the shift's figures, and the server refuses cash taken
    // out of a closed shift).
    bool shiftWritesWaiting(const QString& shiftId, const QDateTime& closedAt = {}) const;
    // Waits for such writes whose request is still open (answered or
    // queued), then sends the offline queue when such writes wait; true
    // once none waits.
    QCoro::Task<bool> settleShiftWrites(QString shiftId, QDateTime closedAt = {});

    // ---- Bouquets at sale ---------------------------------------------------
    struct BouquetRequest {
        QString listingId;
        double quantity = 1;
    };
    // Composite product ids with the number of copies assembled of each.
    using AssembledCopies = QList<std::pair<QString, int>>;
    // Assembles the bouquets of a sale on the server; listing id -> variant
    // id of the assembled composite. On a refusal the composites assembled
    // by this call are taken apart before the error reaches the caller.
    // On success `made` (when given) receives what was assembled, so that a
    // sale that is then not stored can take it apart later.
    QCoro::Task<QHash<QString, QString>> assembleBouquets(QList<BouquetRequest> requests, QString locationId,
                                                          AssembledCopies* made = nullptr);
    // Takes apart assembled copies, one disassembly each; answers what is
    // still assembled. Each disassembly's key is keyPrefix with the product
    // and the number of its copies still there, so asking again after a lost
    // answer never takes apart one copy twice.
    static QCoro::Task<AssembledCopies> takeApartBouquets(AssembledCopies copies, QString keyPrefix);

    // ---- What a sync fetched --------------------------------------------
    struct SyncAnswers {
        QList<QJsonObject> products;
        // The products list as JSON text (Api::allText); when set, used
        // instead of `products`.
        std::optional<QByteArray> productsText;
        // The items of productsText, when they were read as it came.
        std::optional<QList<ItemPtr>> productItems;
        QList<QJsonObject> paymentMethods;
        QList<QJsonObject> locations;
        QList<QJsonObject> customers;
        QList<QJsonObject> bouquetListings;
        QJsonObject organization;  // the answer of "/organizations/me"
    };
    // Takes a sync's answers as a complete sync does, without the location
    // choice and the shift (public for the benchmark): the lists, the
    // customers, the time, the items, and the document "catalog".
    QCoro::Task<> adoptSyncAnswers(SyncAnswers answers);

Q_SIGNALS:
    void changed();

private:
    // What a sync or flush started under; it keeps nothing once the catalog
    // was cleared or the session changed.
    struct Ticket {
        quint64 epoch = 0;
        QString token;
        StoreOwner owner;
    };
    Ticket ticket() const;
    bool stale(const Ticket& t) const;

    // Joins the flight's run, or starts one; a run under another session or
    // from before a clearing is set aside first.
    QCoro::Task<> joinCurrent(SingleFlight& flight, Ticket& runTicket, SingleFlight::Body body);
    QCoro::Task<> loadDocuments();
    // adoptSyncAnswers without the document: gives the products' text for
    // it, or none when the store was cleared or the session changed meanwhile.
    QCoro::Task<std::optional<QByteArray>> adoptAnswers(SyncAnswers answers);
    QCoro::Task<> runSync();
    QCoro::Task<> ensureLocation();
    // Writes the document "catalog" from the products list's JSON text and
    // the other lists.
    QCoro::Task<> writeCatalog(const StoreOwner& owner, QByteArray productsText);
    // Forgets the catalog lists, the items and the stored document's copy;
    // resetCatalog also the settings and the shift.
    void forgetLists();
    void resetCatalog();
    // Items sorted by title with their lookups; made on any thread.
    struct SortedItems {
        QList<ItemPtr> items;
        TextIndex variantIndex;
        TextIndex codeIndex;
    };
    static SortedItems sortItems(QList<ItemPtr> built);
    // The stored catalog read and sorted on a worker thread.
    struct ReadCatalog {
        bool stored = false;  // a text was read
        std::optional<CatalogContent> content;
        SortedItems sorted;
    };
    static std::shared_ptr<ReadCatalog> catalogOfText(const std::optional<QByteArray>& text);
    struct ReadAhead {
        Ticket ticket;
        QFuture<WorkOutcome<std::shared_ptr<ReadCatalog>>> read;
    };
    std::optional<ReadAhead> readAhead_;
    // Takes sorted items and applies the waiting sales to their stock.
    void adoptItems(SortedItems sorted);
    // Both at once.
    void rebuildItems(QList<ItemPtr> built) { adoptItems(sortItems(std::move(built))); }
    void applySale(const QJsonObject& sale, double sign = 1.0);
    bool ownedNow(const QJsonObject& entry) const;

    // Outbox (store_outbox.cpp).
    QCoro::Task<> runFlush();
    // False when it stopped on no answer or a passing failure.
    QCoro::Task<bool> flushCustomers(const Ticket& t);
    bool waitsForCustomer(const QJsonObject& sale) const;
    // Starts the retry ticker after a flush that stopped for now while
    // entries wait; stops it otherwise.
    void scheduleRetry(bool stoppedForNow);
    // Gives owner-less entries at this shop's locations to this session;
    // true when it did.
    QCoro::Task<bool> adoptOwnerless();
    QCoro::Task<> saveOutbox();
    QCoro::Task<> saveRejected();
    QCoro::Task<> rememberSent(const QString& clientId);
    QCoro::Task<> saveCustomerOutbox();
    void startFlush();
    std::optional<QJsonObject> firstOwn(const QList<QJsonObject>& list) const;
    QList<QJsonObject> ownOf(const QList<QJsonObject>& list) const;

    // Shifts (store_shift.cpp).
    QCoro::Task<std::optional<QJsonObject>> fetchShift();
    // An opening or closing of this session waits in the outbox.
    bool shiftQueued() const;
    // The server's current shift, unless one of this session's waits.
    void adoptServerShift(std::optional<QJsonObject> shift);
    // Reads the current shift again after a background check found a
    // cached answer changed: the shift a sync took from the cache (the
    // copy kept from before a restart, say) may be one closed since.
    QCoro::Task<> followShift();
    // Reads the current shift and takes it into memory when it changed and
    // no opening or closing was made meanwhile (notifying); true when taken.
    QCoro::Task<bool> takeCurrentShift(Ticket t);
    struct RunningStep;
    // Reads the open shift again once the server applied a write that
    // changes its figures, so that the copies kept of its answers, which
    // the shift screens and the till read while the server is away, hold
    // that write. Calls made while it runs make it read once more.
    QCoro::Task<> refreshShiftCopies();
    QCoro::Task<> saveShift();
    // Fails, keeping neither the entry nor the shift it made (`before` is
    // the shift again), when the outbox cannot be written.
    QCoro::Task<> queueShift(QJsonObject entry, std::optional<QJsonObject> before);
    QCoro::Task<> sendShift(QJsonObject entry, Ticket t);
    // A queued write of the offline queue under the local id of a shift
    // whose opening waits in the outbox.
    bool waitsForOpening(const QJsonObject& entry) const;
    // What the offline queue keeps back for the outbox: writes under a
    // shift waiting to be opened, and writes booked on arrival made after
    // an opening or closing that waits (they belong to the shift after it).
    bool heldForShift(const QJsonObject& entry) const;
    // An opening or closing sent at once whose request is still open.
    struct OpenChange;
    // Whether one was made before the entry (by their numbers): the entry,
    // a sale or a shift change of the outbox, waits for its answer.
    bool changeOpenBefore(const QJsonObject& entry) const;
    // Writes of the offline queue that the outbox's opening or closing waits
    // for (see shiftWritesWaiting; an opening waits for the writes booked on
    // arrival made before it, while no shift was open).
    bool writesBefore(const QJsonObject& change) const;
    // Whether such a write has its request still open: the change then
    // waits for it in the outbox.
    bool openWritesBefore(const QJsonObject& change) const;
    // Waits until open() is false, woken as each open write ends; false
    // when the store went meanwhile.
    QCoro::Task<bool> awaitOpenWrites(std::function<bool()> open);
    // Waits for such writes whose request is still open, then sends the
    // offline queue when such writes wait; true once none waits.
    QCoro::Task<bool> settleWritesBefore(QJsonObject change);
    // Sends the offline queue when waiting() says writes wait; true once
    // none waits.
    QCoro::Task<bool> sendQueueWhile(std::function<bool()> waiting);
    // The refused opening of a shift opened here takes its closing along,
    // kept refused with the same reason; a retried one brings it back.
    QCoro::Task<> refuseClosingsOf(const QString& openingId, const QString& reason);

    void notify() { Q_EMIT changed(); }

    QList<ItemPtr> items_;
    TextIndex variantIndex_;  // variant id -> first item
    TextIndex codeIndex_;     // barcode or SKU -> first item * 2 (+1: its barcode)
    // The product records, once decoded or as a sync fetched them; none:
    // those of catalogDoc_.
    mutable std::optional<QList<QJsonObject>> productRecords_;
    // The products list's text of the items shown while their document is
    // being made; none once catalogDoc_ holds it.
    std::optional<QByteArray> pendingProducts_;
    QList<QJsonObject> paymentMethods_;
    QList<QJsonObject> locations_;
    QList<QJsonObject> customers_;
    QList<QJsonObject> bouquets_;
    QJsonObject orgSettings_;
    std::optional<QJsonObject> shift_;
    QList<QJsonObject> outbox_;          // every session's entries
    // The openings and closings sent at once whose requests are still open,
    // as their outbox entries would be.
    QList<QJsonObject> changesOpen_;
    QSet<QString> adding_;               // sales whose adding has not ended: not sent yet
    QList<QJsonObject> rejected_;
    QStringList sent_;                   // client ids of the latest sales sent, oldest first
    QList<QJsonObject> customerOutbox_;
    QDateTime syncedAt_;
    bool online_ = true;
    bool syncing_ = false;
    bool sessionExpired_ = false;
    QList<ClearHook> clearHooks_;

    // The document "catalog" as last loaded or written, and its owner; the
    // shift is saved into it, never into a copy read back from the file.
    std::optional<CatalogText> catalogDoc_;
    StoreOwner catalogOwner_;

    quint64 epoch_ = 0;       // grows at every clearing
    quint64 syncSerial_ = 0;  // the latest sync run
    SingleFlight syncFlight_;
    SingleFlight flushFlight_;
    Ticket syncTicket_;
    Ticket flushTicket_;
    std::unique_ptr<SyncTicker> ticker_;
    std::unique_ptr<SyncTicker> retryTicker_;
    bool watchingReachable_ = false;
    bool holdingWrites_ = false;
    bool followingShift_ = false;
    bool refreshingShiftCopies_ = false;
    bool shiftCopiesDue_ = false;
    // Grows as an opening or closing from the outbox starts and ends: a read
    // of the current shift that overlapped one may tell of the shift before.
    quint64 shiftChangesSent_ = 0;
    OfflineLink offline_;
};

}  // namespace core
