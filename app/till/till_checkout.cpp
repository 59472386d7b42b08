// The checkout of the till screen: from the pay button or a function key to
// the sale in the store's outbox, the receipt printed and the sale-done
// screen.

#include "till/till_checkout.h"

#include "core/api_exception.h"
#include "core/client_id.h"
#include "core/disk.h"
#include "core/document_writer.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/single_flight.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/till_data.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/toast.h"
#include "till/bouquet_picker.h"
#include "till/cart_keeper.h"
#include "till/payment_sheet.h"
#include "till/receipt_printer.h"
#include "till/sale_done.h"
#include "till/till_dialogs.h"
#include "till/till_rules.h"
#include "till/till_screen.h"

#include <QLineEdit>
#include <QPointer>
#include <QSet>

#include <cmath>

namespace till {

namespace {

using core::t;

const QString kAssemblyDocument = QStringLiteral("till_assembly");

QJsonArray requestsJson(const QList<core::Store::BouquetRequest>& requests)
{
    QJsonArray out;
    for (const core::Store::BouquetRequest& r : requests)
        out << QJsonObject{{QStringLiteral("listingId"), r.listingId}, {QStringLiteral("quantity"), r.quantity}};
    return out;
}

QJsonArray copiesJson(const core::Store::AssembledCopies& copies)
{
    QJsonArray out;
    for (const auto& [productId, count] : copies)
        out << QJsonObject{{QStringLiteral("productId"), productId}, {QStringLiteral("copies"), count}};
    return out;
}

core::Store::AssembledCopies copiesOf(const QJsonObject& kept)
{
    core::Store::AssembledCopies out;
    for (const QJsonValue& v : kept.value(QStringLiteral("composites")).toArray()) {
        const QJsonObject c = v.toObject();
        const int count = std::clamp(c.value(QStringLiteral("copies")).toInt(), 0, 100000);
        if (count > 0) out.append({core::jsonText(c.value(QStringLiteral("productId"))), count});
    }
    return out;
}

QCoro::Task<std::optional<QJsonObject>> readKept()
{
    auto reading = core::Disk::read(kAssemblyDocument);
    const std::optional<QJsonValue> document = co_await std::move(reading);
    if (!document || !document->isObject()) co_return std::nullopt;
    co_return document->toObject();
}

QCoro::Task<> writeKept(QJsonObject kept)
{
    try {
        auto writing = kept.isEmpty() ? core::DocumentWriter::instance().remove(kAssemblyDocument)
                                      : core::DocumentWriter::instance().write(kAssemblyDocument, kept);
        co_await std::move(writing);
    } catch (const std::exception&) {
        // The record stays as it was; the sale it names decides what it means.
    }
}

// The copies an assembly makes of a request: one, and as many more as the
// quantity has whole units beyond it.
qint64 copiesWanted(const QList<core::Store::BouquetRequest>& requests)
{
    qint64 n = 0;
    for (const core::Store::BouquetRequest& r : requests) n += r.quantity > 1 ? qint64(r.quantity) : 1;
    return n;
}

// Kept bouquets serve a sale of the same requests at the same location only
// while every copy made for them is still there (none taken apart since).
bool keptMatches(const QJsonObject& kept, const QList<core::Store::BouquetRequest>& requests, const QString& location)
{
    if (core::jsonText(kept.value(QStringLiteral("locationId"))) != location
        || kept.value(QStringLiteral("requests")).toArray() != requestsJson(requests))
        return false;
    qint64 copies = 0;
    for (const auto& [productId, count] : copiesOf(kept)) copies += count;
    return copies == copiesWanted(requests);
}

bool keptIsOurs(const QJsonObject& kept)
{
    return core::jsonText(kept.value(QStringLiteral("orgId"))) == core::Session::instance().orgId();
}

core::SingleFlight& takingApart()
{
    static core::SingleFlight* flight = new core::SingleFlight;  // lives until the process ends
    return *flight;
}

}  // namespace

QCoro::Task<std::optional<QHash<QString, QString>>> keptAssembly(QList<core::Store::BouquetRequest> requests,
                                                                 QString location)
{
    // Bouquets being taken apart right now are not sold.
    if (takingApart().running()) {
        auto waiting = takingApart().join([]() -> QCoro::Task<> { co_return; });
        co_await std::move(waiting);
    }
    auto reading = readKept();
    const std::optional<QJsonObject> kept = co_await std::move(reading);
    if (!kept || !keptIsOurs(*kept) || !keptMatches(*kept, requests, location)) co_return std::nullopt;
    QHash<QString, QString> variants;
    const QJsonObject map = kept->value(QStringLiteral("variants")).toObject();
    for (auto it = map.begin(); it != map.end(); ++it) variants.insert(it.key(), core::jsonText(it.value()));
    co_return variants;
}

QCoro::Task<> keepAssembly(QList<core::Store::BouquetRequest> requests, QString location,
                           QHash<QString, QString> variants, core::Store::AssembledCopies made, QString orgId)
{
    QJsonObject map;
    for (auto it = variants.cbegin(); it != variants.cend(); ++it) map.insert(it.key(), it.value());
    auto writing = writeKept(QJsonObject{{QStringLiteral("id"), core::newClientId()},
                                         {QStringLiteral("orgId"), orgId},
                                         {QStringLiteral("locationId"), location},
                                         {QStringLiteral("requests"), requestsJson(requests)},
                                         {QStringLiteral("variants"), map},
                                         {QStringLiteral("composites"), copiesJson(made)}});
    co_await std::move(writing);
}

QCoro::Task<> markAssemblySale(QString clientId)
{
    auto reading = readKept();
    std::optional<QJsonObject> kept = co_await std::move(reading);
    if (!kept) co_return;
    kept->insert(QStringLiteral("saleId"), clientId);
    auto writing = writeKept(*kept);
    co_await std::move(writing);
}

QCoro::Task<> forgetAssembly()
{
    auto removing = writeKept(QJsonObject());
    co_await std::move(removing);
}

QCoro::Task<bool> settleKeptAssembly(core::Store* store, QList<core::Store::BouquetRequest> wanted, QString location)
{
    QPointer<core::Store> shop(store);
    auto joined = takingApart().join([shop, wanted, location]() -> QCoro::Task<> {
        auto reading = readKept();
        const std::optional<QJsonObject> kept = co_await std::move(reading);
        // Another shop's bouquets wait for that shop; the ones wanted stay.
        if (!kept || !keptIsOurs(*kept) || (!wanted.isEmpty() && keptMatches(*kept, wanted, location))) co_return;
        const QString sale = core::jsonText(kept->value(QStringLiteral("saleId")));
        const auto holds = [&sale](const QList<QJsonObject>& entries) {
            return std::any_of(entries.begin(), entries.end(), [&sale](const QJsonObject& e) {
                return core::jsonText(e.value(QStringLiteral("clientId"))) == sale;
            });
        };
        if (!sale.isEmpty() && shop && (holds(shop->outbox()) || holds(shop->rejected()) || shop->wasSent(sale))) {
            // Sold after all: the bouquets left with that sale.
            auto forgetting = forgetAssembly();
            co_await std::move(forgetting);
            co_return;
        }
        auto undoing = core::Store::takeApartBouquets(copiesOf(*kept), core::jsonText(kept->value(QStringLiteral("id"))));
        const core::Store::AssembledCopies left = co_await std::move(undoing);
        QJsonObject rest = *kept;
        rest.insert(QStringLiteral("composites"), copiesJson(left));
        auto writing = writeKept(left.isEmpty() ? QJsonObject() : rest);
        co_await std::move(writing);
    });
    co_await std::move(joined);
    auto reading = readKept();
    const std::optional<QJsonObject> kept = co_await std::move(reading);
    co_return !kept || !keptIsOurs(*kept) || (!wanted.isEmpty() && keptMatches(*kept, wanted, location));
}

ReceiptData receiptFor(const Cart& cart, const QJsonArray& payments, const core::Store& store)
{
    const core::Session& session = core::Session::instance();
    ReceiptData r;
    const QString shop = session.org() ? core::jsonText(session.org()->value(QStringLiteral("name"))) : QString();
    r.shopName = shop.isEmpty() ? QStringLiteral("Kestrova") : shop;
    r.date = QDateTime::currentDateTime();
    if (session.user()) {
        const QString cashier = core::jsonText(session.user()->value(QStringLiteral("name")));
        if (!cashier.isEmpty()) r.cashier = cashier;
    }
    if (cart.customer()) {
        const QString name = core::jsonText(cart.customer()->value(QStringLiteral("name")));
        if (!name.isEmpty()) r.customer = name;
    }
    for (const CartLinePtr& line : cart.lines())
        r.lines << ReceiptLine{line->item->title(), line->quantity, line->unitPrice, line->quantity * line->unitPrice};
    const CartTotals totals = cart.totals();
    r.total = totals.total;
    r.subtotal = totals.subtotal > totals.total ? totals.subtotal : totals.total;
    r.discount = totals.subtotal > totals.total ? totals.subtotal - totals.total : 0;
    for (const QJsonValue& v : payments) {
        const QJsonObject p = v.toObject();
        const QString id = core::jsonText(p.value(QStringLiteral("paymentMethodId")));
        QString name = t("payment");
        for (const QJsonObject& m : store.paymentMethods())
            if (core::jsonText(m.value(QStringLiteral("id"))) == id) {
                name = core::jsonText(m.value(QStringLiteral("name")));
                break;
            }
        ReceiptPayment payment{name, core::asNum(p.value(QStringLiteral("amount"))), std::nullopt};
        const QJsonValue tendered = p.value(QStringLiteral("tenderedAmount"));
        if (!tendered.isUndefined() && !tendered.isNull()) payment.tenderedAmount = core::asNum(tendered);
        r.payments << payment;
    }
    r.returned = 0;
    return r;
}

QString bouquetError(const core::ApiException& e, const Cart& cart)
{
    if (e.status() == 0) return t("bouquet_needs_network");
    const QJsonValue body = e.body();
    const QJsonArray shortages = body.isObject() ? body.toObject().value(QStringLiteral("shortages")).toArray() : QJsonArray();
    if (!shortages.isEmpty()) {
        QStringList titles;
        for (const QJsonValue& s : shortages) {
            const QString variant = core::jsonText(s.toObject().value(QStringLiteral("variantId")));
            for (const CartLinePtr& line : cart.lines()) {
                if (!line->parts) continue;
                for (const BouquetPartPtr& part : *line->parts)
                    if (part->variantId == variant && !titles.contains(part->title())) titles << part->title();
            }
        }
        return t("bouquet_short") + core::colon() + titles.join(QStringLiteral(", "));
    }
    return t("bouquet_short") + core::colon() + e.message();
}

CheckoutCheck checkCart(const Cart& cart, const QSet<QString>& dead)
{
    CheckoutCheck check;
    for (const CartLinePtr& line : cart.lines())
        if (dead.contains(line->item->variantId)) check.deadLines << line;
    for (const CartLinePtr& line : cart.lines()) {
        if (!line->isBouquet()) continue;
        bool any = false;
        if (line->parts)
            for (const BouquetPartPtr& p : *line->parts) any = any || p->quantity > 0;
        if (!any) check.emptyBouquet = true;
    }
    return check;
}

QList<core::Store::BouquetRequest> bouquetRequests(const Cart& cart)
{
    QList<core::Store::BouquetRequest> out;
    for (const CartLinePtr& line : cart.lines()) {
        if (!line->isBouquet()) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& r) { return r.listingId == *line->listingId; });
        if (it == out.end()) out << core::Store::BouquetRequest{*line->listingId, line->quantity};
        else it->quantity += line->quantity;
    }
    return out;
}

std::optional<QString> bouquetNote(const Cart& cart)
{
    QStringList notes;
    for (const CartLinePtr& line : cart.lines()) {
        if (!line->isBouquet()) continue;
        QString n = t("fl_assembled_note");
        n.replace(QStringLiteral("{name}"), line->item->name).replace(QStringLiteral("{n}"), core::formatQty(line->quantity));
        notes << n;
    }
    if (notes.isEmpty()) return std::nullopt;
    return notes.join(QStringLiteral("\n"));
}

QCoro::Task<> autoPrint(ReceiptData receipt, QPointer<QWidget> context)
{
    const PrinterSettings settings = PrinterSettings::load();
    if (!settings.autoPrint || !settings.configured()) co_return;
    try {
        auto printing = ReceiptPrinter::printLines(settings, receipt.toLines(settings.width, core::Session::instance().currency(),
                                                                             ReceiptTarget::Printer));
        co_await std::move(printing);
    } catch (const PrinterException& e) {
        if (context) kit::toast(context, t("printer_error") + core::colon() + e.message(), true);
    }
}

// ---- The till's checkout ----------------------------------------------------------------

QCoro::Task<> TillScreen::pay(std::optional<QString> prefer)
{
    QPointer<TillScreen> self(this);
    // Every way out tells the tests that the checkout ended.
    struct Finally {
        QPointer<TillScreen> screen;
        ~Finally()
        {
            if (screen) Q_EMIT screen->payDone();
        }
    } finally{self};

    const QString location = core::Session::instance().locationId();
    if (location.isEmpty() || cart_.isEmpty() || busy_) co_return;
    const CheckoutCheck check = checkCart(cart_, tillData_.dead());
    if (!check.deadLines.isEmpty()) {
        QPointer<Cart> cart(&cart_);
        const QList<CartLinePtr> dead = check.deadLines;
        actionToast(this, t("fl_dead_in_cart"), t("fl_remove_dead"), [cart, dead] {
            if (!cart) return;
            for (const CartLinePtr& line : dead)
                if (cart->lines().contains(line)) cart->setQty(line, 0);
        });
        co_return;
    }
    if (check.emptyBouquet) {
        kit::toast(this, t("bouquet_empty"), true);
        co_return;
    }
    // One payment sheet at a time (a second function key while it is open);
    // a sale another till screen is storing keeps the cart locked.
    if (paying_ || cart_.refuseWhileLocked()) co_return;
    // A sign-out or a switch of shop under way takes no new sale: the session
    // it would be paid in is ending.
    if (core::Session::instance().leaving()) {
        kit::toast(this, t("till_busy_wait"));
        co_return;
    }

    // What outlives the screen: the process's cart, the store, the till data.
    core::Store* store = &store_;
    core::TillData* tillData = &tillData_;
    QPointer<Cart> liveCart(&cart_);

    // The sale is the cart as it stood when the payment was confirmed. The
    // sheet opens again when the total moved while it was open (a
    // customer's full record arriving, for one).
    std::shared_ptr<Cart> sale;
    std::optional<QJsonArray> payments;
    for (;;) {
        const std::optional<QJsonObject> customer = cart_.customer();
        const QJsonValue account = customer ? customer->value(QStringLiteral("loyaltyAccount")) : QJsonValue();
        const double balance = account.isObject() ? core::asNum(account.toObject().value(QStringLiteral("balance"))) : 0.0;
        const double total = cart_.total();
        const double cap = tillData_.loyaltyCap(balance, total);
        const std::optional<double> shownBalance =
            customer && customer->contains(QStringLiteral("loyaltyAccount")) ? std::optional<double>(balance) : std::nullopt;
        paying_ = true;
        // The total is in whole units already; the sheet takes whole units only.
        const qint64 due = core::wholeMoney(total);
        auto sheet = PaymentSheet::show(this, due, prefer, cap, shownBalance, &store_);
        try {
            payments = co_await std::move(sheet);
        } catch (...) {
            if (self) self->paying_ = false;
            throw;
        }
        if (!self) co_return;
        paying_ = false;
        if (!payments || cart_.isEmpty() || cart_.refuseWhileLocked()) co_return;
        sale = cart_.snapshot();
        if (core::wholeMoney(sale->total()) == due) break;
        kit::toast(this, t("till_total_changed"), true);
    }

    // From here to the stored sale the cart takes no edit; a reset of the
    // store (sign-out, another shop) empties it all the same. The sale and
    // its bouquets belong to whoever was signed in when it was paid, and a
    // sign-out or a switch of shop by the user waits until it is stored: its
    // requests go out under that session. One that started while the sheet
    // was open may be past its wait already: the payment is refused then,
    // and the cart stays as it is.
    std::optional<core::Session::Hold> paidSession = core::Session::instance().tryHold();
    if (!paidSession) {
        kit::toast(this, t("till_busy_wait"));
        co_return;
    }
    const core::StoreOwner owner = core::StoreOwner::current();
    const quint64 generation = CartKeeper::instance().generation();
    setBusy(true);
    struct Unlock {
        QPointer<Cart> cart;
        ~Unlock()
        {
            if (cart) cart->setLocked(false);
        }
    } unlock{liveCart};

    ReceiptData receipt;
    try {
        QHash<QString, QString> listingVariants;
        std::optional<QString> note;
        if (sale->hasBouquets()) {
            const QList<core::Store::BouquetRequest> requests = bouquetRequests(*sale);
            auto looking = keptAssembly(requests, location);
            if (const std::optional<QHash<QString, QString>> kept = co_await std::move(looking)) {
                // Assembled for this sale already, before storing it failed.
                listingVariants = *kept;
            } else {
                // Bouquets kept for other requests (another quantity, other
                // bouquets) are taken apart before these are assembled.
                auto settling = settleKeptAssembly(store, requests, location);
                if (!co_await std::move(settling)) {
                    if (self) {
                        self->setBusy(false);
                        kit::toast(self, t("bouquet_needs_network"), true);
                    }
                    co_return;
                }
                core::Store::AssembledCopies made;
                try {
                    auto assembling = store->assembleBouquets(requests, location, &made);
                    listingVariants = co_await std::move(assembling);
                } catch (const core::ApiException& e) {
                    if (self) {
                        self->setBusy(false);
                        kit::toast(self, bouquetError(e, *sale), true);
                    }
                    co_return;
                }
                auto keeping = keepAssembly(requests, location, listingVariants, made, owner.orgId);
                co_await std::move(keeping);
            }
            note = bouquetNote(*sale);
        }
        QJsonArray lines;
        for (const CartLinePtr& line : sale->lines()) lines << saleLineText(*line);
        receipt = receiptFor(*sale, *payments, *store);
        QJsonObject payload = sale->toPayload(location, *payments, note, listingVariants);
        // The saved cart names its sale before the store has it.
        const QString clientId = core::newClientId();
        auto marking = CartKeeper::instance().markCheckout(clientId, generation);
        co_await std::move(marking);
        if (sale->hasBouquets()) {
            // A restart between storing the sale and forgetting its bouquets
            // finds them sold, and does not take them apart.
            auto naming = markAssemblySale(clientId);
            co_await std::move(naming);
        }
        payload.insert(QStringLiteral("clientId"), clientId);
        const QJsonObject meta{{QStringLiteral("total"), sale->total()}, {QStringLiteral("lines"), lines}};
        payload.insert(QStringLiteral("_owner"), owner.toJson());
        auto adding = store->addSale(payload, meta);
        co_await std::move(adding);
    } catch (...) {
        // Not stored (a write that failed, an answer of the wrong shape): the
        // cart stays for another try; bouquets assembled for it are kept.
        if (self) {
            self->setBusy(false);
            kit::toast(self, kit::detachedErrorText(std::current_exception()), true);
        }
        co_return;
    }
    if (sale->hasBouquets()) {
        // Gone before the cart empties, which would take them apart.
        auto forgetting = forgetAssembly();
        co_await std::move(forgetting);
    }
    // A cart emptied by a reset meanwhile may hold the next session's lines.
    if (liveCart && CartKeeper::instance().generation() == generation) {
        liveCart->setLocked(false);
        liveCart->clear();
    }
    if (!sale->hasBouquets()) {
        // Bouquets kept for this cart before its bouquet lines were taken
        // out were not sold: they are taken apart (the cart emptied above
        // while the screen was busy, which does not).
        QPointer<core::Store> shop(store);
        kit::detach(self.data(), [shop]() -> QCoro::Task<> {
            if (!shop) co_return;
            auto settling = settleKeptAssembly(shop.data(), {}, QString());
            co_await std::move(settling);
        });
    }
    // The paid cart must not come back after a restart.
    CartKeeper::instance().flushNow();
    // The receipt is printed and the till data refreshed whether or not the
    // screen is still there.
    kit::detach(self.data(), autoPrint(receipt, QPointer<QWidget>(self.data())));
    tillData->refresh();
    paidSession->release();
    if (!self) co_return;
    self->setBusy(false);
    const bool queued = saleWasQueued(*store);
    // A code scanned while that screen is open is the next sale's first line.
    auto scanned = std::make_shared<QString>();
    auto done = SaleDoneScreen::show(self, receipt, queued, [scanned](const QString& code) { *scanned = code; });
    co_await std::move(done);
    if (!self) co_return;
    self->focusSearch();
    if (!scanned->isEmpty()) self->takeScannedCode(*scanned);
}

QCoro::Task<> TillScreen::pickBouquet()
{
    QPointer<TillScreen> self(this);
    QSet<QString> inCart;
    for (const CartLinePtr& line : cart_.lines())
        if (line->listingId) inCart.insert(*line->listingId);
    auto picked = BouquetPicker::pick(this, inCart, &store_);
    const std::optional<QJsonObject> listing = co_await std::move(picked);
    if (listing) tillCart().addBouquet(*listing);
    if (self) self->focusSearch();
}

}  // namespace till
