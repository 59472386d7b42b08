// The development server's purchasing: suppliers, purchase orders (in the
// shop's currency or a foreign one, with extra costs), receiving into stock
// (stock of the order's location rises; lines of new products become
// catalog products), cancelling, unposting and deleting, the spreadsheet
// export, supplier ledgers built from receipts of goods and payments, and
// payments to suppliers, also out of an open till shift.

#include "dev_api.h"
#include "dev_ledger.h"
#include "dev_values.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

namespace testsupport {

namespace {

// Names of the row collections kept per organization in DevApi. Receipts are the odd one: no route
// writes them directly, addReceipt adds them, unpost removes them and ledger reads them.
const QString kSuppliers = QStringLiteral("suppliers");
const QString kOrders = QStringLiteral("purchaseOrders");
const QString kPayments = QStringLiteral("supplierPayments");
const QString kReceipts = QStringLiteral("supplierReceipts");

// Reads an id, a code or a name as text, whether the JSON holds a string or a number: 42 becomes
// "42". Null, a missing key, a bool, an array or an object gives an empty string, which the
// callers take as "not set".
QString str(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// Returns a pointer into the list itself, so a change through it is a change of the stored row. It
// holds only until rows are added to or removed from that list. Null when no row has the id.
QJsonObject* findRow(QList<QJsonObject>& rows, const QString& id)
{
    for (QJsonObject& r : rows)
        if (str(r.value(QLatin1String("id"))) == id) return &r;
    return nullptr;
}

// The rules behind the purchasing routes. The rows themselves live in DevApi; this class keeps
// only the set of organizations already prepared. An order goes through totals when it is made,
// receive moves its goods into stock and writes a receipt, unpost reverses both, and ledger joins
// receipts with payments. What the client sees of an order comes from view, never from the stored
// row as it is.
class Purchasing {
public:
    explicit Purchasing(DevApi& api) : api_(api) {}

    // UZS stands in when the organization is not found or has no currency. Orders in this currency
    // are not converted, so the result decides whether an exchange rate is applied at all.
    QString baseCurrency(const QString& orgId)
    {
        const QJsonObject* org = api_.orgRecord(orgId);
        const QString code = org ? str(org->value(QLatin1String("currency"))) : QString();
        return code.isEmpty() ? QStringLiteral("UZS") : code;
    }

    // Seed rows give their times as days ago and their lines by variant; they
    // become full records once, at the first call.
    void prepare(const QString& orgId)
    {
        // The guard is what keeps the seed's receipts from being added twice: a second pass would
        // append another receipt for each order with received goods and double the debt.
        if (prepared_.contains(orgId)) return;
        prepared_.insert(orgId);
        for (QJsonObject& s : api_.rowsOf(orgId, kSuppliers))
            if (s.contains(QLatin1String("createdDaysAgo"))) s.insert(QStringLiteral("createdAt"), daysAgo(s.take(QStringLiteral("createdDaysAgo"))));
        for (QJsonObject& p : api_.rowsOf(orgId, kPayments))
            if (p.contains(QLatin1String("paidDaysAgo")))
                p.insert(QStringLiteral("paidAt"), daysAgo(p.take(QStringLiteral("paidDaysAgo"))).left(10));
        QList<QJsonObject>& orders = api_.rowsOf(orgId, kOrders);
        for (QJsonObject& o : orders) {
            if (o.contains(QLatin1String("createdDaysAgo"))) o.insert(QStringLiteral("createdAt"), daysAgo(o.take(QStringLiteral("createdDaysAgo"))));
            QJsonArray items;
            int n = 0;
            for (const QJsonValue& v : o.value(QLatin1String("items")).toArray()) {
                QJsonObject line = v.toObject();
                // Receiving finds lines by id, so each needs one. Lines that lack it are numbered
                // within their order: "po-1" gives "po-1-l1", "po-1-l2". A line with its own id
                // keeps it and does not use up a number.
                if (!line.contains(QLatin1String("id"))) line.insert(QStringLiteral("id"), str(o.value(QLatin1String("id"))) + QStringLiteral("-l") + QString::number(++n));
                describe(orgId, line);
                items.append(line);
            }
            o.insert(QStringLiteral("items"), items);
            // Must come before addReceipt, which reads the total and extraCostsTotal written here
            // to spread the extra costs. It also gives an order without a status the status
            // "draft".
            totals(o);
            // Goods already received in the seed are on the supplier's ledger.
            double received = 0;
            // Value of the goods received, at cost and in the order's currency. Two lines with 3
            // received at 200 and none at 500 give 600. Stock is not moved here; only the debt is
            // recorded.
            for (const QJsonValue& v : items) received += numberOf(v.toObject().value(QLatin1String("quantityReceived"))) * numberOf(v.toObject().value(QLatin1String("costPrice")));
            // A seeded order has no separate time of receipt, so its creation time dates the debt.
            if (received > 0) addReceipt(orgId, o, received, str(o.value(QLatin1String("createdAt"))));
        }
    }

    QString daysAgo(const QJsonValue& days) const
    {
        // Fractions of a day work: 0.5 is 43200 seconds back. The cast cuts the seconds to a whole
        // number.
        return api_.now().addSecs(-qint64(numberOf(days) * 24 * 3600)).toString(Qt::ISODateWithMs);
    }

    // The variant's names on a catalog line.
    void describe(const QString& orgId, QJsonObject& line)
    {
        const QString variantId = str(line.value(QLatin1String("variantId")));
        // Without a variant the line is of a product not yet in the catalog. The key is written as
        // null all the same, so that each described line has it.
        if (variantId.isEmpty()) {
            line.insert(QStringLiteral("variant"), QJsonValue(QJsonValue::Null));
            return;
        }
        const DevApi::VariantPlace place = api_.variantPlace(orgId, variantId);
        if (place.found()) {
            const QJsonObject p = api_.rowsOf(orgId, QStringLiteral("products")).at(place.product);
            const QJsonArray all = p.value(QLatin1String("variants")).toArray();
            const QJsonObject variant = all.at(place.variant).toObject();
            QJsonObject product{{QStringLiteral("id"), p.value(QLatin1String("id"))}, {QStringLiteral("name"), p.value(QLatin1String("name"))}};
            if (p.value(QLatin1String("unit")).isObject()) product.insert(QStringLiteral("unit"), p.value(QLatin1String("unit")));
            line.insert(QStringLiteral("variant"),
                        QJsonObject{{QStringLiteral("id"), variantId},
                                    {QStringLiteral("name"), all.size() > 1 ? variant.value(QLatin1String("name")) : QJsonValue(QJsonValue::Null)},
                                    {QStringLiteral("product"), product}});
            return;
        }
        // The line names a variant the catalog does not have; it is kept and shown without names.
        line.insert(QStringLiteral("variant"), QJsonValue(QJsonValue::Null));
    }

    // Works out the sums of an order from its lines and stores them on it, in the order's
    // currency. Lines of 10 at 500 and 2 at 1500 give a total of 8000 and 12 units. Extra costs
    // are summed apart and are not part of "total", because addReceipt needs the ratio of the two.
    static void totals(QJsonObject& o)
    {
        double total = 0, units = 0;
        QJsonArray items = o.value(QLatin1String("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            // QJsonArray gives its elements out as copies, so the changed line has to be put back
            // with replace.
            QJsonObject line = items.at(i).toObject();
            const double qty = numberOf(line.value(QLatin1String("quantityOrdered")));
            const double lineTotal = qty * numberOf(line.value(QLatin1String("costPrice")));
            if (!line.contains(QLatin1String("quantityReceived"))) line.insert(QStringLiteral("quantityReceived"), 0);
            line.insert(QStringLiteral("total"), lineTotal);
            items.replace(i, line);
            total += lineTotal;
            units += qty;
        }
        double extra = 0;
        for (const QJsonValue& e : o.value(QLatin1String("extraCosts")).toArray()) extra += numberOf(e.toObject().value(QLatin1String("amount")));
        o.insert(QStringLiteral("items"), items);
        o.insert(QStringLiteral("total"), total);
        o.insert(QStringLiteral("extraCostsTotal"), extra);
        // Counts what was ordered. view puts its own count in the answer, which follows the
        // received quantities.
        o.insert(QStringLiteral("unitsCount"), units);
        if (!o.contains(QLatin1String("status"))) o.insert(QStringLiteral("status"), QStringLiteral("draft"));
    }

    // An order as the API answers it: its supplier and location as objects.
    // A line shows what was received once something was, else what was
    // ordered (a line without "quantityReceived" has had nothing yet), and
    // the order's units are the sum of what its lines show: the same count
    // in the list and in the detail.
    QJsonObject view(const QString& orgId, QJsonObject o) const
    {
        QJsonArray items = o.value(QLatin1String("items")).toArray();
        double units = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject line = items.at(i).toObject();
            const double received = numberOf(line.value(QLatin1String("quantityReceived")));
            if (received <= 0) line.remove(QStringLiteral("quantityReceived"));
            // With one line of 10 ordered and 4 received, and another of 5 ordered and none
            // received, the order shows 4 + 5 = 9 units.
            units += received > 0 ? received : numberOf(line.value(QLatin1String("quantityOrdered")));
            items.replace(i, line);
        }
        o.insert(QStringLiteral("items"), items);
        o.insert(QStringLiteral("unitsCount"), units);
        const QString supplierId = str(o.value(QLatin1String("supplierId")));
        // Stays null when the order has no supplier or names one that has no row.
        QJsonValue supplier(QJsonValue::Null);
        for (const QJsonObject& s : api_.rows(orgId, kSuppliers))
            if (str(s.value(QLatin1String("id"))) == supplierId)
                supplier = QJsonObject{{QStringLiteral("id"), supplierId}, {QStringLiteral("name"), s.value(QLatin1String("name"))}};
        o.insert(QStringLiteral("supplier"), supplier);
        // Looked up first among the locations inside the organization record, then, if none
        // matches, among the rows of "locations". When neither knows the id the answer holds null.
        QJsonValue location(QJsonValue::Null);
        if (const auto org = api_.org(orgId))
            for (const QJsonValue& l : org->value(QLatin1String("locations")).toArray())
                if (str(l.toObject().value(QLatin1String("id"))) == str(o.value(QLatin1String("locationId"))))
                    location = QJsonObject{{QStringLiteral("id"), l.toObject().value(QLatin1String("id"))},
                                           {QStringLiteral("name"), l.toObject().value(QLatin1String("name"))}};
        if (location.isNull())
            for (const QJsonObject& l : api_.rows(orgId, QStringLiteral("locations")))
                if (str(l.value(QLatin1String("id"))) == str(o.value(QLatin1String("locationId"))))
                    location = QJsonObject{{QStringLiteral("id"), l.value(QLatin1String("id"))}, {QStringLiteral("name"), l.value(QLatin1String("name"))}};
        o.insert(QStringLiteral("location"), location);
        return o;
    }

    // What the shop owes for goods received: in its own currency, the order's
    // share of extra costs included.
    void addReceipt(const QString& orgId, const QJsonObject& order, double goods, const QString& at)
    {
        // Without a supplier there is nobody to owe, so the goods enter stock but no ledger.
        if (str(order.value(QLatin1String("supplierId"))).isEmpty() || goods <= 0) return;
        const double total = numberOf(order.value(QLatin1String("total")));
        const double extra = numberOf(order.value(QLatin1String("extraCostsTotal")));
        // Each receipt carries extra costs in proportion to its share of the goods. Of an order of
        // 1000 with 100 extra, receiving 400 gives 400 * 1.1 = 440; receiving the other 600 later
        // gives 660, and together they make the full 1100. A total of 0 would divide by zero, so
        // the goods are then taken as they are.
        double amount = total > 0 ? goods * (1 + extra / total) : goods;
        // Extra costs are converted along with the goods, so they count as amounts in the order's
        // currency. The 440 above at a rate of 12 becomes 5280.
        if (str(order.value(QLatin1String("currency"))) != baseCurrency(orgId) && numberOf(order.value(QLatin1String("exchangeRate"))) > 0)
            amount *= numberOf(order.value(QLatin1String("exchangeRate")));
        api_.rowsOf(orgId, kReceipts).append(QJsonObject{{QStringLiteral("id"), api_.newId(QStringLiteral("rcpt"))},
                                                       {QStringLiteral("orderId"), order.value(QLatin1String("id"))},
                                                       {QStringLiteral("supplierId"), order.value(QLatin1String("supplierId"))},
                                                       {QStringLiteral("number"), order.value(QLatin1String("number"))},
                                                       {QStringLiteral("amount"), std::round(amount)},
                                                       {QStringLiteral("date"), at}});
    }

    // Adds to (or takes from) the stock of a variant at a location, writing
    // the movement with the order as its reference.
    void moveStock(const QString& orgId, const QString& variantId, const QString& location, double qty, const QJsonObject& order,
                   const QString& userId)
    {
        LedgerMove move;
        move.variantId = variantId;
        move.locationId = location;
        move.delta = qty;
        // The sign chooses the type: goods coming in are a "purchase", goods taken back by unpost
        // a "return_out". The delta keeps its sign, and the reference stays the purchase in both
        // cases.
        move.type = qty >= 0 ? QStringLiteral("purchase") : QStringLiteral("return_out");
        move.userName = api_.userName(userId);
        move.referenceType = QStringLiteral("purchase");
        move.referenceName = str(order.value(QLatin1String("number")));
        moveStockRecorded(api_, orgId, move);
    }

    // The sale price of a variant, set from a markup over its cost.
    void setPrice(const QString& orgId, const QString& variantId, double price)
    {
        // A variant no longer in the catalog is passed over silently; the receipt goes on without
        // a price.
        const DevApi::VariantPlace place = api_.variantPlace(orgId, variantId);
        if (!place.found()) return;
        // Only the product is a reference to stored data. The variants array and the variant are
        // copies, so the new price has to be written back in two steps: the variant into the
        // array, then the array into the product. Leaving out either would lose it.
        QJsonObject& product = api_.rowsOf(orgId, QStringLiteral("products"))[place.product];
        QJsonArray variants = product.value(QLatin1String("variants")).toArray();
        QJsonObject variant = variants.at(place.variant).toObject();
        variant.insert(QStringLiteral("price"), price);
        variants.replace(place.variant, variant);
        product.insert(QStringLiteral("variants"), variants);
    }

    // A line of a product not in the catalog becomes a product at its first receipt.
    QString createProduct(const QString& orgId, const QJsonObject& line)
    {
        // Returns the id of the variant, not of the product, because stock and order lines refer
        // to variants. The caller has to store it on the line: that is what keeps the next receipt
        // of the same line from creating the product again.
        const QString productId = api_.newId(QStringLiteral("prd"));
        const QString variantId = api_.newId(QStringLiteral("var"));
        api_.rowsOf(orgId, QStringLiteral("products"))
            .append(QJsonObject{{QStringLiteral("id"), productId},
                                {QStringLiteral("name"), line.value(QLatin1String("newProductName"))},
                                {QStringLiteral("isActive"), true},
                                {QStringLiteral("hasVariants"), false},
                                {QStringLiteral("productType"), QStringLiteral("product")},
                                {QStringLiteral("isService"), false},
                                {QStringLiteral("imageUrl"), QJsonValue(QJsonValue::Null)},
                                {QStringLiteral("updatedAt"), api_.stamp()},
                                {QStringLiteral("variants"),
                                 QJsonArray{QJsonObject{{QStringLiteral("id"), variantId},
                                                        {QStringLiteral("name"), QStringLiteral("Default")},
                                                        {QStringLiteral("sku"), line.value(QLatin1String("newProductSku"))},
                                                        {QStringLiteral("price"), numberOf(line.value(QLatin1String("newProductPrice")))},
                                                        {QStringLiteral("isActive"), true},
                                                        {QStringLiteral("inventory"), QJsonArray()}}}}});
        return variantId;
    }

    // Receives all that is outstanding, or the quantities the body lists by line id. Quantities
    // are checked before anything changes, so a refused request leaves stock, catalog and order as
    // they were. After that each line moves its goods, and the whole receipt puts one entry on the
    // supplier's ledger. Works on the stored order through the reference.
    FakeReply receive(const QString& orgId, QJsonObject& order, const QJsonObject& body, const QString& userId)
    {
        // "partial" is allowed so that an order can arrive in several deliveries. A received order
        // has to be unposted before it can be received again, and a canceled one is refused.
        const QString status = str(order.value(QLatin1String("status")));
        if (status != QLatin1String("draft") && status != QLatin1String("sent") && status != QLatin1String("partial"))
            return DevApi::error(400, QStringLiteral("This purchase order cannot be received"));
        QHash<QString, double> given;
        // The presence of the key decides, not its contents: a body without "items" receives
        // everything left, while an empty list receives nothing and ends in "Nothing to receive".
        const bool all = !body.contains(QLatin1String("items"));
        for (const QJsonValue& v : body.value(QLatin1String("items")).toArray()) {
            const QJsonObject e = v.toObject();
            const double q = numberOf(e.value(QLatin1String("quantityReceived")));
            if (q < 0 || q != std::floor(q)) return DevApi::error(400, QStringLiteral("Quantities must be whole numbers"));
            // If a line id is listed twice, the last quantity counts; they are not added up.
            given.insert(str(e.value(QLatin1String("itemId"))), q);
        }
        // Used as a fraction, whatever the key's name suggests: 0.25 raises the price by a
        // quarter. With 0 or less the sale prices stay as they are.
        const double margin = numberOf(body.value(QLatin1String("marginPct")));
        const QString location = str(order.value(QLatin1String("locationId")));
        // Stays 1 for the shop's own currency, and also when the order has no rate above 0, the
        // same rule as in addReceipt.
        const double rate = str(order.value(QLatin1String("currency"))) != baseCurrency(orgId) && numberOf(order.value(QLatin1String("exchangeRate"))) > 0
                                ? numberOf(order.value(QLatin1String("exchangeRate")))
                                : 1.0;
        QJsonArray items = order.value(QLatin1String("items")).toArray();
        double goods = 0;
        bool complete = true;
        bool any = false;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject line = items.at(i).toObject();
            const double ordered = numberOf(line.value(QLatin1String("quantityOrdered")));
            const double before = numberOf(line.value(QLatin1String("quantityReceived")));
            // With everything received, a line of 10 that already has 4 takes 6; max keeps a line
            // with more than was ordered from going negative. Otherwise a line the body does not
            // list takes 0 and is passed over.
            const double q = all ? std::max(0.0, ordered - before) : given.value(str(line.value(QLatin1String("id"))), 0);
            if (q > 0) {
                QString variantId = str(line.value(QLatin1String("variantId")));
                if (variantId.isEmpty()) {
                    variantId = createProduct(orgId, line);
                    // Has to be stored before describe, which looks the product up by this id and
                    // fills in its names.
                    line.insert(QStringLiteral("variantId"), variantId);
                    describe(orgId, line);
                }
                moveStock(orgId, variantId, location, q, order, userId);
                // The price is in the shop's currency: a cost of 10 at a rate of 12000 with a
                // margin of 0.25 gives 150000. Extra costs do not enter into it.
                if (margin > 0) setPrice(orgId, variantId, std::round(numberOf(line.value(QLatin1String("costPrice"))) * rate * (1 + margin)));
                // Added to what came before, not set, since earlier deliveries of the line still
                // count.
                line.insert(QStringLiteral("quantityReceived"), before + q);
                // Only this delivery's goods, in the order's currency; addReceipt does the
                // conversion, so it must not be done here as well.
                goods += q * numberOf(line.value(QLatin1String("costPrice")));
                any = true;
            }
            // Stands outside the check of q on purpose: a line that got nothing this time still
            // keeps the order "partial" if it lacks goods. Receiving more than was ordered counts
            // as complete.
            if (numberOf(line.value(QLatin1String("quantityReceived"))) < ordered) complete = false;
            items.replace(i, line);
        }
        // Reached before the order is written, and with no line taken there was no movement
        // either, so nothing has changed.
        if (!any) return DevApi::error(400, QStringLiteral("Nothing to receive"));
        order.insert(QStringLiteral("items"), items);
        order.insert(QStringLiteral("status"), complete ? QStringLiteral("received") : QStringLiteral("partial"));
        // Set at each delivery, so on an order received in parts it tells the time of the latest
        // one.
        order.insert(QStringLiteral("receivedAt"), api_.stamp());
        // One receipt for each delivery, not for each line; an order received in three parts has
        // three entries on the ledger.
        addReceipt(orgId, order, goods, api_.stamp());
        return FakeReply::json(view(orgId, order));
    }

    // Takes the received goods out of stock again and off the ledger.
    void unpost(const QString& orgId, QJsonObject& order, const QString& userId)
    {
        const QString location = str(order.value(QLatin1String("locationId")));
        QJsonArray items = order.value(QLatin1String("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject line = items.at(i).toObject();
            const double q = numberOf(line.value(QLatin1String("quantityReceived")));
            // Goods leave the order's location, where receive had put them. Lines with nothing
            // received write no movement. The quantity is set to 0 only afterwards, as it is what
            // tells how much to take back.
            if (q > 0) moveStock(orgId, str(line.value(QLatin1String("variantId"))), location, -q, order, userId);
            line.insert(QStringLiteral("quantityReceived"), 0);
            items.replace(i, line);
        }
        order.insert(QStringLiteral("items"), items);
        order.insert(QStringLiteral("status"), QStringLiteral("draft"));
        QList<QJsonObject>& receipts = api_.rowsOf(orgId, kReceipts);
        const QString id = str(order.value(QLatin1String("id")));
        // Removes each receipt of this order, however many deliveries there were; one left behind
        // would keep the shop owing for goods it no longer has.
        receipts.erase(std::remove_if(receipts.begin(), receipts.end(),
                                      [&id](const QJsonObject& r) { return str(r.value(QLatin1String("orderId"))) == id; }),
                       receipts.end());
    }

    // Builds the supplier's account anew on each call from receipts and payments; no balance is
    // stored anywhere. A receipt raises what the shop owes and a payment lowers it, so a positive
    // balance is a debt to the supplier and a negative one an advance.
    QJsonObject ledger(const QString& orgId, const QJsonObject& supplier, const QString& from, const QString& to)
    {
        const QString id = str(supplier.value(QLatin1String("id")));
        // One line of the account: the time to sort by, the JSON to answer and the signed change
        // of the balance.
        struct Move {
            QString at;
            QJsonObject entry;
            double delta;
        };
        QList<Move> moves;
        for (const QJsonObject& r : api_.rows(orgId, kReceipts)) {
            if (str(r.value(QLatin1String("supplierId"))) != id) continue;
            const double amount = numberOf(r.value(QLatin1String("amount")));
            moves.append({str(r.value(QLatin1String("date"))),
                          QJsonObject{{QStringLiteral("id"), r.value(QLatin1String("id"))},
                                      {QStringLiteral("type"), QStringLiteral("purchase")},
                                      {QStringLiteral("label"), r.value(QLatin1String("number"))},
                                      {QStringLiteral("date"), r.value(QLatin1String("date"))},
                                      {QStringLiteral("note"), QJsonValue(QJsonValue::Null)},
                                      {QStringLiteral("debit"), amount},
                                      {QStringLiteral("credit"), 0},
                                      {QStringLiteral("fromShift"), false}},
                          amount});
        }
        // Payments change the balance with a minus sign but show their amount as a positive
        // credit.
        for (const QJsonObject& p : api_.rows(orgId, kPayments)) {
            if (str(p.value(QLatin1String("supplierId"))) != id) continue;
            const double amount = numberOf(p.value(QLatin1String("amount")));
            const QJsonValue note = p.value(QLatin1String("note"));
            moves.append({str(p.value(QLatin1String("paidAt"))),
                          QJsonObject{{QStringLiteral("id"), p.value(QLatin1String("id"))},
                                      {QStringLiteral("type"), QStringLiteral("payment")},
                                      {QStringLiteral("label"), p.value(QLatin1String("method"))},
                                      {QStringLiteral("date"), p.value(QLatin1String("paidAt"))},
                                      {QStringLiteral("note"), note.isString() ? note : QJsonValue(QJsonValue::Null)},
                                      {QStringLiteral("debit"), 0},
                                      {QStringLiteral("credit"), amount},
                                      {QStringLiteral("fromShift"), !str(p.value(QLatin1String("shiftId"))).isEmpty()}},
                          -amount});
        }
        // Times are compared as text, which works for ISO dates because the largest unit comes
        // first. A payment has only a day, and "2024-05-01" sorts before "2024-05-01T10:00:00", so
        // it stands ahead of goods received on the same day. Equal times keep receipts before
        // payments, the order they were appended in.
        std::stable_sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) { return a.at < b.at; });
        double balance = 0;
        double opening = 0;
        QJsonArray entries;
        for (Move& m : moves) {
            const QString day = m.at.left(10);
            // Earlier entries are not listed, but they make up the opening balance. With a receipt
            // of 5000 before the period and a payment of 2000 in it, the opening is 5000 and the
            // payment's line shows 3000. The comparison is by day, so from should be a plain
            // yyyy-MM-dd.
            if (!from.isEmpty() && day < from) {
                balance += m.delta;
                opening = balance;
                continue;
            }
            // The last day counts whole: an entry is left out only if its day comes after the day
            // of to, whatever the time of either. What is left out does not enter the closing
            // balance.
            if (!to.isEmpty() && m.at.left(19) > to && day > to.left(10)) continue;
            balance += m.delta;
            // The running balance after this entry, which is why the entries have to be sorted
            // before this loop.
            m.entry.insert(QStringLiteral("balance"), balance);
            entries.append(m.entry);
        }
        return QJsonObject{{QStringLiteral("supplier"), supplier},
                           {QStringLiteral("openingBalance"), opening},
                           {QStringLiteral("closingBalance"), balance},
                           {QStringLiteral("entries"), entries}};
    }

private:
    DevApi& api_;
    // Ids of the organizations whose seed rows have been turned into full records.
    QSet<QString> prepared_;
};

}  // namespace

// Registers the purchasing routes. The handlers share one Purchasing through the shared pointer
// they capture, which keeps it alive as long as they are. Each handler that captures it calls
// prepare first, since any of them may be the first request and would otherwise meet raw seed
// rows; a new route over these rows has to do the same. The api is captured by reference and must
// outlive the handlers.
void installPurchasingRoutes(DevApi& api)
{
    auto state = std::make_shared<Purchasing>(api);

    // ---- Suppliers ---------------------------------------------------------------
    api.route("GET", QStringLiteral("/suppliers"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        return api.paged(c, api.rows(c.orgId, kSuppliers));
    });
    api.route("POST", QStringLiteral("/suppliers"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        if (str(c.body.value(QLatin1String("name"))).trimmed().isEmpty()) return DevApi::error(400, QStringLiteral("name is required"));
        QJsonObject row;
        // Fields that were not sent are stored as null, so a new supplier has all five keys. Other
        // keys in the body are ignored.
        for (const char* key : {"name", "phone", "email", "address", "notes"})
            row.insert(QLatin1String(key), c.body.contains(QLatin1String(key)) ? c.body.value(QLatin1String(key)) : QJsonValue(QJsonValue::Null));
        row.insert(QStringLiteral("id"), api.newId(QStringLiteral("sup")));
        row.insert(QStringLiteral("isActive"), true);
        row.insert(QStringLiteral("createdAt"), api.stamp());
        api.rowsOf(c.orgId, kSuppliers).append(row);
        return FakeReply::json(row, 201);
    });
    api.route("GET", QStringLiteral("/suppliers/:id"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QJsonObject* row = findRow(api.rowsOf(c.orgId, kSuppliers), c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Supplier not found"));
        return FakeReply::json(*row);
    });
    api.route("PATCH", QStringLiteral("/suppliers/:id"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QJsonObject* row = findRow(api.rowsOf(c.orgId, kSuppliers), c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Supplier not found"));
        // The name is checked only when it is sent: leaving it out keeps the old one, but it
        // cannot be made blank.
        if (c.body.contains(QLatin1String("name")) && str(c.body.value(QLatin1String("name"))).trimmed().isEmpty())
            return DevApi::error(400, QStringLiteral("name is required"));
        // Only these keys can be changed; an id or createdAt in the body has no effect. A null
        // sent for one of the optional fields is stored and so clears it.
        for (const char* key : {"name", "phone", "email", "address", "notes", "isActive"})
            if (c.body.contains(QLatin1String(key))) row->insert(QLatin1String(key), c.body.value(QLatin1String(key)));
        return FakeReply::json(*row);
    });
    api.route("GET", QStringLiteral("/suppliers/:id/ledger"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QJsonObject* row = findRow(api.rowsOf(c.orgId, kSuppliers), c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Supplier not found"));
        return FakeReply::json(state->ledger(c.orgId, *row, c.query(QStringLiteral("from")), c.query(QStringLiteral("to"))));
    });
    api.route("POST", QStringLiteral("/suppliers/:id/payments"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QJsonObject* supplier = findRow(api.rowsOf(c.orgId, kSuppliers), c.params.value(QStringLiteral("id")));
        if (!supplier) return DevApi::error(404, QStringLiteral("Supplier not found"));
        const double amount = numberOf(c.body.value(QLatin1String("amount")));
        // Whole amounts only, as in the receipts, which are rounded. A payment larger than the
        // debt is accepted and leaves the balance negative.
        if (amount <= 0 || amount != std::floor(amount)) return DevApi::error(400, QStringLiteral("amount must be a whole number above 0"));
        const QString method = str(c.body.value(QLatin1String("method")));
        if (!QStringList{QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("transfer"), QStringLiteral("qr")}.contains(method))
            return DevApi::error(400, QStringLiteral("Unknown payment method"));
        const QString paidAt = str(c.body.value(QLatin1String("paidAt")));
        // The ledger sorts and filters payments by this text, so one that is not an ISO date must
        // not get in.
        if (!QDate::fromString(paidAt, Qt::ISODate).isValid()) return DevApi::error(400, QStringLiteral("paidAt must be a day"));
        const QString shiftId = str(c.body.value(QLatin1String("shiftId")));
        // The shift is optional. When it is given, the payment has to be cash and the shift has to
        // exist and be open. The handler only reads the shift; the link is the shiftId on the
        // payment, which the ledger shows as "fromShift".
        if (!shiftId.isEmpty()) {
            if (method != QLatin1String("cash")) return DevApi::error(400, QStringLiteral("Only cash is paid from a shift"));
            QJsonObject* shift = findRow(api.rowsOf(c.orgId, QStringLiteral("shifts")), shiftId);
            if (!shift || str(shift->value(QLatin1String("status"))) != QLatin1String("open"))
                return DevApi::error(400, QStringLiteral("The shift is not open"));
        }
        QJsonObject row{{QStringLiteral("id"), api.newId(QStringLiteral("spay"))},
                        {QStringLiteral("supplierId"), supplier->value(QLatin1String("id"))},
                        {QStringLiteral("supplierName"), supplier->value(QLatin1String("name"))},
                        {QStringLiteral("amount"), amount},
                        {QStringLiteral("method"), method},
                        {QStringLiteral("paidAt"), paidAt},
                        {QStringLiteral("note"), c.body.contains(QLatin1String("note")) ? c.body.value(QLatin1String("note")) : QJsonValue(QJsonValue::Null)},
                        {QStringLiteral("shiftId"), shiftId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(shiftId)},
                        {QStringLiteral("createdAt"), api.stamp()}};
        api.rowsOf(c.orgId, kPayments).append(row);
        return FakeReply::json(row, 201);
    });
    api.route("DELETE", QStringLiteral("/suppliers/:id/payments/:payment"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QList<QJsonObject>& payments = api.rowsOf(c.orgId, kPayments);
        const QString id = c.params.value(QStringLiteral("payment"));
        // The payment has to belong to the supplier in the path; another supplier's payment id
        // answers 404, like an unknown one. Returning straight after removeAt matters, since the
        // index no longer fits the list. The ledger needs no correction, as it is computed from
        // the remaining rows.
        for (qsizetype i = 0; i < payments.size(); ++i)
            if (str(payments.at(i).value(QLatin1String("id"))) == id
                && str(payments.at(i).value(QLatin1String("supplierId"))) == c.params.value(QStringLiteral("id"))) {
                payments.removeAt(i);
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
        return DevApi::error(404, QStringLiteral("Payment not found"));
    });

    // ---- Purchase orders -----------------------------------------------------------
    api.route("GET", QStringLiteral("/purchase-orders"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        const QString location = c.query(QStringLiteral("locationId"));
        const QString status = c.query(QStringLiteral("status"));
        const QString supplier = c.query(QStringLiteral("supplierId"));
        const QString search = c.query(QStringLiteral("search")).trimmed().toLower();
        const QString from = c.query(QStringLiteral("from"));
        const QString to = c.query(QStringLiteral("to"));
        QList<QJsonObject> rows;
        for (const QJsonObject& stored : api.rows(c.orgId, kOrders)) {
            // Filters run on the view rather than the stored row, because the search needs the
            // supplier's name, which is only there as an object.
            const QJsonObject o = state->view(c.orgId, stored);
            if (!location.isEmpty() && str(o.value(QLatin1String("locationId"))) != location) continue;
            if (!status.isEmpty() && str(o.value(QLatin1String("status"))) != status) continue;
            if (!supplier.isEmpty() && str(o.value(QLatin1String("supplierId"))) != supplier) continue;
            // Brought to local time first, since from and to are compared with it as text in the
            // same form.
            const QString created = QDateTime::fromString(str(o.value(QLatin1String("createdAt"))), Qt::ISODateWithMs)
                                        .toLocalTime()
                                        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            // from is a day, to a local time with seconds: "2024-05-31T23:59:59" keeps the whole
            // of that day, while "2024-05-31" alone would drop it, because the longer text sorts
            // after it.
            if (!from.isEmpty() && created.left(10) < from) continue;
            if (!to.isEmpty() && created > to) continue;
            if (!search.isEmpty()) {
                // Number and supplier name in one lower-case text, so a search for "00104" or for
                // part of a name finds the order.
                const QString hay = (str(o.value(QLatin1String("number"))) + QLatin1Char(' ')
                                     + str(o.value(QLatin1String("supplier")).toObject().value(QLatin1String("name"))))
                                        .toLower();
                if (!hay.contains(search)) continue;
            }
            QJsonObject row = o;
            // The list goes without the lines; the totals and the count of units that view worked
            // out stay on the row.
            row.remove(QStringLiteral("items"));
            rows.append(row);
        }
        // Newest first, comparing the ISO times as text; orders with the same time keep their
        // stored order.
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return str(a.value(QLatin1String("createdAt"))) > str(b.value(QLatin1String("createdAt")));
        });
        // A missing page or one that is not a number reads as 0 and becomes page 1.
        const int page = std::max(1, c.query(QStringLiteral("page")).toInt());
        // 30 rows when no limit is given; otherwise held between 1 and 200, so 500 becomes 200 and
        // text that is not a number becomes 1.
        const int limit = std::clamp(c.query(QStringLiteral("limit")).isEmpty() ? 30 : c.query(QStringLiteral("limit")).toInt(), 1, 200);
        QJsonArray data;
        // Page 2 with a limit of 30 takes rows 30 to 59. The page is widened before multiplying so
        // that a very large number does not overflow an int. A page past the end gives an empty
        // list, while "total" still counts all the matching rows.
        for (qsizetype i = qsizetype(page - 1) * limit; i < rows.size() && i < qsizetype(page) * limit; ++i) data.append(rows.at(i));
        return FakeReply::json(QJsonObject{{QStringLiteral("data"), data},
                                           {QStringLiteral("total"), rows.size()},
                                           {QStringLiteral("page"), page},
                                           {QStringLiteral("limit"), limit}});
    });
    // Creates a draft. The checks come before the append, so a refused order leaves no row behind.
    // Stock and ledger are untouched until the order is received.
    api.route("POST", QStringLiteral("/purchase-orders"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        const QJsonArray items = c.body.value(QLatin1String("items")).toArray();
        if (items.isEmpty()) return DevApi::error(400, QStringLiteral("Add at least one line"));
        const QString base = state->baseCurrency(c.orgId);
        const QString currency = str(c.body.value(QLatin1String("currency"))).isEmpty() ? base : str(c.body.value(QLatin1String("currency")));
        // Written as "not above 0" so that a value that is not a number is refused too. Without a
        // rate, receipts would put foreign amounts on the ledger as if they were the shop's
        // currency.
        if (currency != base && !(numberOf(c.body.value(QLatin1String("exchangeRate"))) > 0))
            return DevApi::error(400, QStringLiteral("exchangeRate is required for a foreign currency"));
        const QString supplierId = str(c.body.value(QLatin1String("supplierId")));
        if (!supplierId.isEmpty() && !findRow(api.rowsOf(c.orgId, kSuppliers), supplierId))
            return DevApi::error(400, QStringLiteral("Unknown supplier"));
        const QString id = api.newId(QStringLiteral("po"));
        QJsonArray lines;
        int n = 0;
        for (const QJsonValue& v : items) {
            QJsonObject line = v.toObject();
            const double qty = numberOf(line.value(QLatin1String("quantityOrdered")));
            if (qty < 1 || qty != std::floor(qty)) return DevApi::error(400, QStringLiteral("quantityOrdered must be a whole number of at least 1"));
            // A line without a variant has to name its product, since receiving will create one
            // from that name.
            if (str(line.value(QLatin1String("variantId"))).isEmpty() && str(line.value(QLatin1String("newProductName"))).trimmed().isEmpty())
                return DevApi::error(400, QStringLiteral("A line needs a variant or a new product name"));
            // Replaces whatever id the client sent. These are the ids receive expects as "itemId",
            // for example "-l1" after the order's id for the first line.
            line.insert(QStringLiteral("id"), id + QStringLiteral("-l") + QString::number(++n));
            // Set here whatever the body says, so goods can only count as received through the
            // receive route.
            line.insert(QStringLiteral("quantityReceived"), 0);
            state->describe(c.orgId, line);
            lines.append(line);
        }
        const int count = int(api.rows(c.orgId, kOrders).size());
        QJsonObject order{{QStringLiteral("id"), id},
                          {QStringLiteral("number"), QStringLiteral("PO-%1").arg(count + 101, 5, 10, QLatin1Char('0'))},
                          {QStringLiteral("status"), QStringLiteral("draft")},
                          {QStringLiteral("supplierId"), supplierId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(supplierId)},
                          {QStringLiteral("locationId"), c.body.value(QLatin1String("locationId"))},
                          {QStringLiteral("notes"), c.body.contains(QLatin1String("notes")) ? c.body.value(QLatin1String("notes")) : QJsonValue(QJsonValue::Null)},
                          {QStringLiteral("expectedAt"), c.body.contains(QLatin1String("expectedAt")) ? c.body.value(QLatin1String("expectedAt")) : QJsonValue(QJsonValue::Null)},
                          {QStringLiteral("currency"), currency},
                          {QStringLiteral("exchangeRate"), currency == base ? 1.0 : numberOf(c.body.value(QLatin1String("exchangeRate")))},
                          {QStringLiteral("extraCosts"), c.body.value(QLatin1String("extraCosts")).toArray()},
                          {QStringLiteral("items"), lines},
                          {QStringLiteral("createdAt"), api.stamp()}};
        // Has to run before the append, which stores a copy of the order; sums worked out later
        // would not reach it.
        Purchasing::totals(order);
        api.rowsOf(c.orgId, kOrders).append(order);
        return FakeReply::json(state->view(c.orgId, order), 201);
    });
    api.route("GET", QStringLiteral("/purchase-orders/:id"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QJsonObject* row = findRow(api.rowsOf(c.orgId, kOrders), c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Purchase order not found"));
        return FakeReply::json(state->view(c.orgId, *row));
    });
    api.route("DELETE", QStringLiteral("/purchase-orders/:id"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QList<QJsonObject>& orders = api.rowsOf(c.orgId, kOrders);
        for (qsizetype i = 0; i < orders.size(); ++i) {
            if (str(orders.at(i).value(QLatin1String("id"))) != c.params.value(QStringLiteral("id"))) continue;
            // Goods in stock and entries on the ledger belong to orders past the draft stage. A
            // received order can be deleted after unposting, which takes both back and makes it a
            // draft again.
            if (str(orders.at(i).value(QLatin1String("status"))) != QLatin1String("draft"))
                return DevApi::error(400, QStringLiteral("Only a draft can be deleted"));
            orders.removeAt(i);
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        return DevApi::error(404, QStringLiteral("Purchase order not found"));
    });
    api.route("POST", QStringLiteral("/purchase-orders/:id/receive"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QJsonObject* row = findRow(api.rowsOf(c.orgId, kOrders), c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Purchase order not found"));
        // Passes the stored row itself, so receive changes the order in place and answers its new
        // state.
        return state->receive(c.orgId, *row, c.body, c.userId);
    });
    api.route("POST", QStringLiteral("/purchase-orders/:id/cancel"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QJsonObject* row = findRow(api.rowsOf(c.orgId, kOrders), c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Purchase order not found"));
        const QString status = str(row->value(QLatin1String("status")));
        // Leaves draft, sent and partial orders, among others, open to canceling. Goods fully
        // received go back through unpost instead.
        if (status == QLatin1String("received") || status == QLatin1String("canceled"))
            return DevApi::error(400, QStringLiteral("This purchase order cannot be canceled"));
        row->insert(QStringLiteral("status"), QStringLiteral("canceled"));
        return FakeReply::json(state->view(c.orgId, *row));
    });
    api.route("POST", QStringLiteral("/purchase-orders/:id/unpost"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QJsonObject* row = findRow(api.rowsOf(c.orgId, kOrders), c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Purchase order not found"));
        // A partial order is refused as well; it has to be received in full before it can be
        // unposted.
        if (str(row->value(QLatin1String("status"))) != QLatin1String("received"))
            return DevApi::error(400, QStringLiteral("Only a received order can be unposted"));
        state->unpost(c.orgId, *row, c.userId);
        return FakeReply::json(state->view(c.orgId, *row));
    });
    api.route("GET", QStringLiteral("/purchase-orders/:id/export.xlsx"), [state, &api](DevApi::Call& c) {
        state->prepare(c.orgId);
        QJsonObject* row = findRow(api.rowsOf(c.orgId, kOrders), c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Purchase order not found"));
        // A stand-in for the spreadsheet: the order's JSON behind the ZIP signature.
        QByteArray bytes("PK\x03\x04", 4);
        // Built from view, so the contents match what the detail route answers.
        bytes += QJsonDocument(state->view(c.orgId, *row)).toJson(QJsonDocument::Compact);
        return FakeReply::text(bytes, 200, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });

    // The catalog of currencies (the settings' seed rows), answered as the
    // plain list the service gives, which the exchange rates and the
    // purchase order form read.
    api.route("GET", QStringLiteral("/currencies"), [&api](DevApi::Call& c) {
        // Needs no prepare, as it touches no purchasing rows. With no currencies stored the answer
        // is an empty list.
        QJsonArray list;
        for (const QJsonObject& row : api.rows(c.orgId, QStringLiteral("currencies"))) list.append(row);
        return FakeReply::json(list);
    });
}

}  // namespace testsupport
