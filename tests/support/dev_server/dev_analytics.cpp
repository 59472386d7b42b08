// The analytics endpoints of the development server. Every figure is worked
// out from the shop's sales records (the history the ledger readies, then
// what the till posted) with their refunds, its catalog, stock and
// customers: the same rows the sales list, the shifts, the customer cards
// and the dashboard read.

#include "dev_api.h"
#include "dev_ledger.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace testsupport {

namespace {

// Ids and names reach the figures through this, so an id stored as the number 12 and one stored as
// the text "12" give the same hash key. Fifteen significant digits keep whole ids up to that
// length free of an exponent. A null or absent value gives an empty string, which callers test
// with isEmpty().
QString textOf(const QJsonValue& v)
{
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return v.toVariant().toString();
}

// Takes a JSON number or a number written as text (" 12.5 " gives 12.5) and turns what it cannot
// read into 0, so sums need no check of their own. Text such as "nan" or "inf" does parse as a
// double; the isfinite test keeps it from spoiling a whole total.
double anNumberOf(const QJsonValue& v)
{
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    const double d = v.toVariant().toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

// One decimal place, halves away from zero: 12.25 gives 12.3 and -12.25 gives -12.3. Used for
// percentages and daily averages, while money is rounded to whole units with std::round.
double round1(double v)
{
    return std::round(v * 10) / 10;
}

// One line of a sale or a refund. The price is what a unit brought in that sale, not the catalog
// price; the cost and the names come from the catalog. In a refund the quantity is negative while
// price and cost stay positive, so qty * price and qty * cost carry the right sign.
struct Line {
    QString productId, variantId, name, variantName, category;
    double qty = 0, price = 0, cost = 0;
};

// A sale as the figures see it; a refund is an entry of its own at the time
// of the return, with a negative total and negative quantities, so that a
// period's revenue is what was sold less what was paid back in it.
struct Sale {
    // Kept in local time because the figures group by its date, hour and weekday; a UTC value here
    // would move late sales to another day.
    QDateTime at;  // local time
    QString location, customerId, payType, payName, channel, employee, district;
    QList<Line> lines;
    // The total comes from the ledger and the cost is summed from the lines. Both are negative in
    // a refund, so adding entries up gives net figures without a look at the refund flag.
    double total = 0, cost = 0;
    bool refund = false;
};

// How many sales an entry counts for: a refund counts for none.
int salesCountOf(const Sale& s) { return s.refund ? 0 : 1; }

// What the figures take from the catalog for one variant, with its product's name and category
// copied in, so that a sale line can be named by a single lookup.
struct Variant {
    QString productId, variantId, name, variantName, category;
    double price = 0, cost = 0;
    // Decides whether kept sales may be reused: shop() and convert() compare catalogs through it.
    // A field added to Variant must be added here too, or a change in it would leave old figures
    // standing.
    friend bool operator==(const Variant& a, const Variant& b)
    {
        return a.productId == b.productId && a.variantId == b.variantId && a.name == b.name && a.variantName == b.variantName
               && a.category == b.category && a.price == b.price && a.cost == b.cost;
    }
};

struct Customer {
    QString id, name, phone;
};

// The catalog as lookup tables by variant id and customer id. customerCount is the number of
// customer rows, which the hash's size would understate if two rows shared an id.
struct Shop {
    QHash<QString, Variant> variants;
    QHash<QString, Customer> customers;
    int customerCount = 0;
};

// A span with both ends included. An empty location stands for the whole shop.
struct Range {
    QDateTime from, to;  // local time
    QString location;
};

// Reads from, to and locationId of a request. A missing or unreadable end gets its default
// independently of the other: the end of today, and midnight defaultDays before today. With 30
// days on 31 March the span starts on 1 March and touches 31 calendar dates.
Range rangeOf(const DevApi::Call& c, const QDateTime& nowLocal, int defaultDays = 30)
{
    Range r;
    const QDateTime from = QDateTime::fromString(c.query(QStringLiteral("from")), Qt::ISODateWithMs);
    const QDateTime to = QDateTime::fromString(c.query(QStringLiteral("to")), Qt::ISODateWithMs);
    // The default end is the last millisecond of today rather than the present moment, so answers
    // kept for the day do not depend on the hour they were first asked at.
    r.to = to.isValid() ? to.toLocalTime() : QDateTime(nowLocal.date(), QTime(23, 59, 59, 999));
    r.from = from.isValid() ? from.toLocalTime() : QDateTime(nowLocal.date().addDays(-defaultDays), QTime(0, 0));
    r.location = c.query(QStringLiteral("locationId"));
    return r;
}

// Holds the sales and catalogs of the shops between requests, on three levels: the finished list
// of sales per shop, the catalog it was named from, and the single converted records. After a
// write the list is built again, but records that did not change are taken over as they were.
class Analytics {
public:
    explicit Analytics(DevApi& api) : api_(api) {}

    // The server's own clock, not the system's, so the figures agree with whatever time the server
    // is set to.
    QDateTime nowLocal() const { return api_.now().toLocalTime(); }

    // The shop's catalog and customers, as the figures name them; kept
    // until the next write or until the products or customers change in number.
    const Shop& shop(const QString& orgId)
    {
        // The map's nodes do not move, so the reference returned stays valid when other shops are
        // added. Its content may be replaced by a later call for the same shop; convert()
        // therefore works on a copy.
        ShopKept& kept = shopKept_[orgId];
        const QList<QJsonObject> products = api_.rows(orgId, QStringLiteral("products"));
        const QList<QJsonObject> customers = api_.rows(orgId, QStringLiteral("customers"));
        // The quick way out: no write and the same row counts. The counts are compared besides the
        // writes because rowsOf() hands out the list itself, and code can append to it directly.
        if (kept.read && kept.writes == api_.writes() && kept.products.size() == products.size()
            && kept.customers.size() == customers.size())
            return kept.shop;
        // Read again only when a row changed in what the figures name (a
        // sale changes the stock of its products, not their names or prices).
        bool same = kept.read && kept.products.size() == products.size() && kept.customers.size() == customers.size();
        // Rows are compared by position, so a changed order counts as a change. The whole row is
        // tried first; if it differs, its variants decide, and a sale that merely lowered the
        // stock leaves the catalog as it is.
        for (qsizetype i = 0; same && i < products.size(); ++i)
            same = kept.products.at(i) == products.at(i) || variantsOf(kept.products.at(i)) == variantsOf(products.at(i));
        // Customers are compared as whole rows: an edit to one of them rereads the shop even when
        // its name and phone stayed the same.
        for (qsizetype i = 0; same && i < customers.size(); ++i) same = kept.customers.at(i) == customers.at(i);
        if (!same) kept.shop = readShop(orgId);
        // The new rows and write count are stored even when the catalog was still good. Without
        // this the quick test above would fail on each later call and the long comparison would
        // run again.
        kept.read = true;
        kept.writes = api_.writes();
        kept.products = products;
        kept.customers = customers;
        return kept.shop;
    }

    // A product's variants as the figures name them.
    static QList<Variant> variantsOf(const QJsonObject& p)
    {
        QList<Variant> out;
        // The category is a nested object in the product row. A product without one gets an empty
        // category name, and its sales gather under that name.
        const QString category = p.value(QLatin1String("category")).toObject().value(QLatin1String("name")).toString();
        for (const QJsonValue& vv : p.value(QLatin1String("variants")).toArray()) {
            const QJsonObject v = vv.toObject();
            const double price = anNumberOf(v.value(QLatin1String("price")));
            double cost = anNumberOf(v.value(QLatin1String("costPrice")));
            // A variant without a cost is taken to cost 52 % of its price, rounded to a whole
            // unit: a price of 10000 gives 5200. Without it such goods would show their full price
            // as profit.
            if (cost <= 0) cost = std::round(price * 0.52);
            // The order of the values must follow the order of Variant's fields, since this is
            // plain aggregate initialisation. A product without variants leaves the variant name
            // empty, whatever its one variant is called.
            out << Variant{textOf(p.value(QLatin1String("id"))), textOf(v.value(QLatin1String("id"))),
                           p.value(QLatin1String("name")).toString(),
                           p.value(QLatin1String("hasVariants")).toBool() ? v.value(QLatin1String("name")).toString() : QString(),
                           category, price, cost};
        }
        return out;
    }

    // Builds the tables from scratch; shop() calls it when something the figures name has changed.
    // If two variants share an id, the one read last wins.
    Shop readShop(const QString& orgId) const
    {
        Shop shop;
        for (const QJsonObject& p : api_.rows(orgId, QStringLiteral("products")))
            for (const Variant& v : variantsOf(p)) shop.variants.insert(v.variantId, v);
        const QList<QJsonObject> customers = api_.rows(orgId, QStringLiteral("customers"));
        for (const QJsonObject& c : customers)
            shop.customers.insert(textOf(c.value(QLatin1String("id"))),
                                  Customer{textOf(c.value(QLatin1String("id"))), textOf(c.value(QLatin1String("name"))),
                                           textOf(c.value(QLatin1String("phone")))});
        shop.customerCount = int(customers.size());
        return shop;
    }

    // The shop's sales records (the history, then the till's) with their
    // refunds, in one pass; kept until the next write or a change in the
    // number of records.
    QList<Sale> sales(const QString& orgId)
    {
        const QList<QJsonObject> records = saleRecords(api_, orgId);
        // The key joins the write count with the numbers of records and products, such as
        // "17/2400/60". The records are fetched first because their number is part of it. While
        // the key stands, the converted list is returned without touching the records again.
        const QString key = QStringLiteral("%1/%2/%3").arg(api_.writes()).arg(records.size()).arg(api_.rowsOf(orgId, QStringLiteral("products")).size());
        Cached& cached = cache_[orgId];
        if (cached.key != key) {
            cached.key = key;
            cached.sales = convert(orgId, records);
        }
        // Returned by value, but QList shares its data until one side writes, so no sales are
        // copied here. The caller's list also stays intact when the cache is filled anew.
        return cached.sales;
    }

private:
    struct Cached {
        QString key;
        QList<Sale> sales;
    };
    std::map<QString, Cached> cache_;
    // The catalog with the state it was read under. The rows are kept whole so that the next call
    // can tell which of them changed.
    struct ShopKept {
        bool read = false;
        quint64 writes = 0;
        QList<QJsonObject> products, customers;  // the rows it was read from
        Shop shop;
    };
    std::map<QString, ShopKept> shopKept_;
    // The source row and the entries it gave. The row is held for comparison: a refund added later
    // changes the row's JSON, so the record is converted again with the new refund.
    struct ConvertedRecord {
        QJsonObject record;
        QList<Sale> sales;  // the sale, then its refunds
    };
    // The converted records of one shop and the catalog and payment methods they were named with.
    // If either of these changes, the names, costs or payment types inside the records may be out
    // of date, and the whole set is dropped.
    struct ConvertedRecords {
        QHash<QString, Variant> variants;
        QHash<QString, QPair<QString, QString>> methods;
        QHash<QString, ConvertedRecord> byId;
    };
    std::map<QString, ConvertedRecords> converted_;

    // Turns the raw records into Sale entries, each sale followed directly by its refunds, in the
    // order of the records and not by date. Consumers that need a period or a location filter the
    // result with within().
    QList<Sale> convert(const QString& orgId, const QList<QJsonObject>& records)
    {
        // A copy, cheap because the hashes inside are shared, so the catalog stays fixed for the
        // whole pass.
        const Shop catalog = shop(orgId);
        QHash<QString, QPair<QString, QString>> methods;  // id -> type, name
        for (const QJsonObject& m : api_.rows(orgId, QStringLiteral("paymentMethods")))
            methods.insert(textOf(m.value(QLatin1String("id"))), {textOf(m.value(QLatin1String("type"))), textOf(m.value(QLatin1String("name")))});
        // A record read before, unchanged, under the same catalog and
        // payment methods, gives what it gave then.
        ConvertedRecords& kept = converted_[orgId];
        // Names and costs are written into the kept entries, so a single changed price or a
        // renamed payment method invalidates all of them at once.
        if (!(kept.variants == catalog.variants) || kept.methods != methods) kept = ConvertedRecords{catalog.variants, methods, {}};
        // Filled with the records met in this pass and swapped in at the end. Records that were
        // deleted or cancelled since the last pass drop out of the cache this way.
        QHash<QString, ConvertedRecord> next;
        QList<Sale> out;
        out.reserve(records.size());
        for (const QJsonObject& row : records) {
            const QString status = textOf(row.value(QLatin1String("status")));
            // Skipped before its returns are read, so a cancelled sale leaves neither revenue nor
            // refunds in the figures. Both spellings of the status occur in the test.
            if (status == QLatin1String("cancelled") || status == QLatin1String("canceled")) continue;
            const QString recordId = textOf(row.value(QLatin1String("id")));
            // Records without an id are converted anew in each pass, since they would share the
            // empty key in the cache.
            if (const auto known = kept.byId.constFind(recordId); !recordId.isEmpty() && known != kept.byId.constEnd() && known->record == row) {
                out.append(known->sales);
                next.insert(recordId, *known);
                continue;
            }
            // Worked out from the record, the catalog and the methods alone
            // (not from a user's name or the clock): it may be kept.
            bool keepable = !recordId.isEmpty();
            // Marks where this record's entries begin, so that the sale and its refunds can be cut
            // out of the list for the cache further down.
            const qsizetype firstOut = out.size();
            // Parses a time with milliseconds first, then without. One that cannot be read counts
            // as now, and the record is then barred from the cache: its moment came from the clock
            // and must not be frozen with it.
            const auto moment = [this, &keepable](const QJsonValue& v) {
                QDateTime at = QDateTime::fromString(textOf(v), Qt::ISODateWithMs);
                if (!at.isValid()) at = QDateTime::fromString(textOf(v), Qt::ISODate);
                if (!at.isValid()) keepable = false;
                return at.isValid() ? at.toLocalTime() : nowLocal();
            };
            Sale s;
            // When the sale was made: a sale posted late (from the till's queue) says so.
            s.at = moment(row.contains(QLatin1String("occurredAt")) ? row.value(QLatin1String("occurredAt")) : row.value(QLatin1String("createdAt")));
            s.location = textOf(row.value(QLatin1String("locationId")));
            // A record without a channel is counted as a sale at the till.
            s.channel = row.contains(QLatin1String("channel")) ? textOf(row.value(QLatin1String("channel"))) : QStringLiteral("pos");
            s.district = textOf(row.value(QLatin1String("district")));
            s.employee = textOf(row.value(QLatin1String("cashier")).toObject().value(QLatin1String("name")));
            if (s.employee.isEmpty()) {
                // The name is looked up outside the record when the record does not carry it. A
                // user can be renamed without the record changing, so an entry named this way is
                // not kept.
                s.employee = api_.userName(textOf(row.value(QLatin1String("cashierId"))));
                keepable = false;
            }
            // The last resort when the lookup gives no name either; such sales appear together
            // under one employee.
            if (s.employee.isEmpty()) s.employee = QStringLiteral("Staff");
            const QJsonArray payments = row.value(QLatin1String("payments")).toArray();
            // The first payment decides for the whole sale: one paid 30000 by card and 20000 in
            // cash counts as 50000 by card if the card comes first. Without payments the empty id
            // finds no method and the sale counts as cash.
            const auto method = methods.value(payments.isEmpty() ? QString() : textOf(payments.first().toObject().value(QLatin1String("paymentMethodId"))));
            s.payType = method.first.isEmpty() ? QStringLiteral("cash") : method.first;
            s.payName = method.second.isEmpty() ? QStringLiteral("Cash") : method.second;
            s.customerId = textOf(row.value(QLatin1String("customerId")));
            // The sale's lines by the id a refund refers to, so that a returned item gets the
            // price and cost it was sold with.
            QHash<QString, Line> byItem;
            const QJsonArray items = row.value(QLatin1String("items")).toArray();
            for (qsizetype i = 0; i < items.size(); ++i) {
                const QJsonObject l = items.at(i).toObject();
                // Lines marked as stock adjustments are not goods sold: they enter neither the
                // lines nor the cost, and a refund cannot find them.
                if (l.value(QLatin1String("stockAdjustment")).toBool()) continue;
                const QString vid = textOf(l.value(QLatin1String("variantId")));
                // A variant no longer in the catalog gives an empty Variant here: the line keeps
                // its quantity and price, but has no name, product or category, and its cost is 0.
                const Variant v = catalog.variants.value(vid);
                const double qty = anNumberOf(l.value(QLatin1String("quantity")));
                const double amount = ledgerLineTotal(l);
                // The unit price is worked back from the line's total: 3 units for 27000 give 9000
                // each. Quantity times price thus returns the amount the ledger gives for the
                // line. A quantity of 0 or less gives price 0, which also avoids dividing by zero.
                const Line line{v.productId, vid, v.name, v.variantName, v.category, qty, qty > 0 ? amount / qty : 0, v.cost};
                s.lines.append(line);
                s.cost += qty * v.cost;
                // An item without an id is known by its record and its place, counted from 1: the
                // second item of sale "s7" is "s7-2". The place counts skipped adjustment lines
                // too, so it follows the record's own numbering.
                byItem.insert(l.contains(QLatin1String("id")) ? textOf(l.value(QLatin1String("id")))
                                                              : textOf(row.value(QLatin1String("id"))) + QStringLiteral("-") + QString::number(i + 1),
                              line);
            }
            // Set before the sale is stored and before refunds copy it. The total of the record as
            // the ledger works it out is used, not the sum of the lines above.
            s.total = ledgerSaleTotal(row);
            out.append(s);
            for (const QJsonValue& rv : row.value(QLatin1String("returns")).toArray()) {
                const QJsonObject r = rv.toObject();
                // The copy gives the refund the sale's location, customer, channel, district,
                // employee and payment type, so it is deducted from the same group the sale was
                // counted in.
                Sale back = s;
                back.refund = true;
                // A refund without a readable time also falls on the present moment and keeps the
                // record out of the cache.
                back.at = moment(r.value(QLatin1String("createdAt")));
                back.lines.clear();
                back.cost = 0;
                for (const QJsonValue& ev : r.value(QLatin1String("items")).toArray()) {
                    // An item id that matches no line gives an empty Line: the quantity is still
                    // taken back, but with no price, cost or product. The refund's money is not
                    // affected, as its total is read separately.
                    Line line = byItem.value(textOf(ev.toObject().value(QLatin1String("orderItemId"))));
                    line.qty = -anNumberOf(ev.toObject().value(QLatin1String("quantity")));
                    // Two returned units that cost 5200 each add -10400, which takes the cost of
                    // goods back out of the period of the return.
                    back.cost += line.qty * line.cost;
                    back.lines.append(line);
                }
                // The amount paid back is the one the return states, not quantity times price, so
                // the total of a refund and the sum of its lines may differ.
                back.total = -anNumberOf(r.value(QLatin1String("total")));
                out.append(back);
            }
            // By now moment() has run for the sale and its refunds, so keepable is final. Storing
            // the record earlier could freeze a refund dated by the clock.
            if (keepable) next.insert(recordId, ConvertedRecord{row, out.mid(firstOut)});
        }
        kept.byId = next;
        return out;
    }

public:
    // Both ends count, and an empty location lets all sales through. Refunds are judged by their
    // own time, so a return today of a sale from last month belongs to today's span without its
    // sale.
    static QList<Sale> within(const QList<Sale>& all, const Range& r)
    {
        QList<Sale> out;
        for (const Sale& s : all)
            if (s.at >= r.from && s.at <= r.to && (r.location.isEmpty() || s.location == r.location)) out.append(s);
        return out;
    }

    // The span of equal length that ends one millisecond before this one, at the same location.
    // For 8 May 00:00 to 14 May 23:59:59.999 it gives 1 May 00:00 to 7 May 23:59:59.999. The gap
    // of one millisecond keeps a sale at the boundary from counting in both.
    static Range previous(const Range& r)
    {
        const qint64 d = r.from.msecsTo(r.to);
        Range p = r;
        p.to = r.from.addMSecs(-1);
        p.from = p.to.addMSecs(-d);
        return p;
    }

    // Held by reference: the server has to outlive this object, which the route handlers keep
    // alive.
    DevApi& api_;
};

// The customers who bought (or were paid back) before a moment.
QSet<QString> customersBefore(const QList<Sale>& all, const QDateTime& moment)
{
    // The moment itself is excluded. A first purchase at the very start of a period therefore
    // still makes its customer new in that period.
    QSet<QString> known;
    for (const Sale& s : all)
        if (s.at < moment && !s.customerId.isEmpty()) known.insert(s.customerId);
    return known;
}

// Sums one period. Revenue and units are net of refunds, while orders count sales alone; the
// average order is therefore net revenue over the number of sales. Known are the customers seen
// before the period, and buyers outside that set are the new ones.
QJsonObject overviewOf(const QList<Sale>& sales, const QSet<QString>& known)
{
    double revenue = 0, units = 0;
    int orders = 0, returns = 0;
    QSet<QString> customers;
    for (const Sale& s : sales) {
        revenue += s.total;
        orders += salesCountOf(s);
        if (s.refund) ++returns;
        for (const Line& l : s.lines) units += l.qty;
        // A customer who merely returned something in the period did not buy in it and is left
        // out.
        if (!s.customerId.isEmpty() && !s.refund) customers.insert(s.customerId);
    }
    int fresh = 0;
    for (const QString& c : customers)
        if (!known.contains(c)) ++fresh;
    // With refunds but no sales in the period, orders is 0 and the average is given as 0 instead
    // of dividing by zero.
    return QJsonObject{{"revenue", revenue}, {"orderCount", orders}, {"unitsSold", units}, {"newCustomers", fresh},
                       {"aov", orders ? std::round(revenue / orders) : 0.0}, {"returnCount", returns}};
}

// Net quantity, revenue and cost of one product or one variant. When lines are gathered per
// product, variantId is that of the line added last and serves as a tie-breaker, not as a key.
struct ProductTotals {
    QString productId, variantId, name, variantName, category;
    double qty = 0, revenue = 0, cost = 0;
};

// Gathers lines by variant or by product and returns them with the highest revenue first; abcOf()
// and the top list depend on that order. Revenue here is the sum of the lines, not of the sales'
// totals. Lines whose variant is not in the catalog and so have no product fall together under an
// empty key when gathered per product.
QList<ProductTotals> byProduct(const QList<Sale>& sales, bool perVariant)
{
    QHash<QString, ProductTotals> map;
    for (const Sale& s : sales)
        for (const Line& l : s.lines) {
            ProductTotals& t = map[perVariant ? l.variantId : l.productId];
            t.productId = l.productId;
            t.variantId = l.variantId;
            t.name = l.name;
            t.variantName = perVariant ? l.variantName : QString();
            t.category = l.category;
            t.qty += l.qty;
            t.revenue += l.qty * l.price;
            t.cost += l.qty * l.cost;
        }
    QList<ProductTotals> out = map.values();
    std::sort(out.begin(), out.end(), [](const ProductTotals& a, const ProductTotals& b) {
        // The hash gives its values in no fixed order; the variant id settles equal revenues.
        return a.revenue != b.revenue ? a.revenue > b.revenue : a.variantId < b.variantId;
    });
    return out;
}

// Adds up the stock rows of a product's variants at one location, or at all of them when the
// location is empty. Negative quantities are added as they are, so callers that value the stock
// limit it to zero themselves.
double stockOfProduct(const QJsonObject& product, const QString& location)
{
    double total = 0;
    for (const QJsonValue& vv : product.value(QLatin1String("variants")).toArray())
        for (const QJsonValue& iv : vv.toObject().value(QLatin1String("inventory")).toArray()) {
            const QJsonObject e = iv.toObject();
            if (location.isEmpty() || textOf(e.value(QLatin1String("locationId"))) == location)
                total += anNumberOf(e.value(QLatin1String("quantity")));
        }
    return total;
}

// What one customer did over a set of sales: the number of sales, the money spent less refunds,
// and the moments of the first and last purchase.
struct CustomerStats {
    QString id, name, phone;
    int frequency = 0;
    double monetary = 0;
    QDateTime first, last;
};

// Gathers sales per customer, skipping those without one. Over the full list a refund comes with
// its sale, so first and last are set. Over a single period a customer may have just a refund:
// frequency is then 0, monetary negative and both dates invalid.
QHash<QString, CustomerStats> customerStats(const QList<Sale>& sales, const Shop& shop)
{
    QHash<QString, CustomerStats> map;
    for (const Sale& s : sales) {
        if (s.customerId.isEmpty()) continue;
        CustomerStats& c = map[s.customerId];
        c.id = s.customerId;
        c.frequency += salesCountOf(s);
        c.monetary += s.total;
        // A refund lowers the money spent but is no visit, so it must not move the first or last
        // purchase.
        if (s.refund) continue;
        if (!c.first.isValid() || s.at < c.first) c.first = s.at;
        if (!c.last.isValid() || s.at > c.last) c.last = s.at;
    }
    for (auto it = map.begin(); it != map.end(); ++it) {
        // A customer who was deleted but still has sales stays in the figures with an empty name
        // and phone.
        const Customer c = shop.customers.value(it.key());
        it->name = c.name;
        it->phone = c.phone;
    }
    return map;
}

// Gives months such as "2024-03". The zero before a single digit matters: the std::map keys sort
// as text, and without it month 10 would come before month 2.
QString ym(const QDate& d)
{
    return QStringLiteral("%1-%2").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0'));
}

// Monthly operating costs of the demo shop (rent, wages, utilities).
double monthlyOpex(const QList<QJsonObject>& costs)
{
    double total = 0;
    for (const QJsonObject& c : costs) total += anNumberOf(c.value(QLatin1String("monthly")));
    // Used when there are no cost rows or they add up to nothing, so that the profit figures still
    // have costs to deduct.
    return total > 0 ? total : 42'000'000;
}

}  // namespace

void installAnalyticsRoutes(DevApi& api)
{
    // Shared by the handlers below, so they work from one set of caches and it lives as long as
    // one of them does. The server itself is captured by reference and has to outlive its routes.
    auto data = std::make_shared<Analytics>(api);
    const auto json = [](const QJsonValue& v) { return FakeReply::json(v); };

    // The figures' answers, kept per shop and query until the next write,
    // a change in the number of the rows they are worked out from, or the
    // next day.
    struct KeptAnswers {
        QString stamp;
        QHash<QString, FakeReply> replies;
    };
    const auto answers = std::make_shared<QHash<QString, KeptAnswers>>();
    // Registers a GET route whose handler runs once per path and query until the stamp changes. A
    // handler passed here may depend on the shop, its rows, the date, the path and the query, but
    // on nothing else of the request; otherwise one caller would get the reply worked out for
    // another.
    const auto keptGet = [&api, data, answers](const QString& path, DevApi::Handler handler) {
        api.route("GET", path, [&api, data, answers, path, handler](DevApi::Call& c) {
            // The date is part of the stamp because default spans and ages in days move on at
            // midnight even when nothing is written.
            QString stamp = QString::number(api.writes()) + QLatin1Char('/') + data->nowLocal().date().toString(Qt::ISODate);
            for (const char* rows : {"salesHistory", "sales", "products", "customers", "locations", "analyticsCosts", "paymentMethods"})
                stamp += QLatin1Char('/') + QString::number(api.rows(c.orgId, QLatin1String(rows)).size());
            // This reference points into a hash and is still used after the handler has run. A
            // handler must therefore not call another kept route, which could add a shop and move
            // the entries.
            KeptAnswers& kept = (*answers)[c.orgId];
            if (kept.stamp != stamp) kept = KeptAnswers{stamp, {}};
            // The query is taken as sent, so the same parameters in another order are a separate
            // entry with an equal answer.
            const QString key = c.path + QLatin1Char('?') + c.request.query.toString(QUrl::FullyEncoded);
            const auto it = kept.replies.constFind(key);
            if (it != kept.replies.constEnd()) return *it;
            const FakeReply reply = handler(c);
            // Errors are not kept; the next request tries again.
            if (reply.status == 200) kept.replies.insert(key, reply);
            return reply;
        });
    };

    keptGet(QStringLiteral("/analytics/overview"), [data, json](DevApi::Call& c) {
        const Range r = rangeOf(c, data->nowLocal());
        const QList<Sale> all = data->sales(c.orgId);
        const QList<Sale> now = Analytics::within(all, r);
        const Range p = Analytics::previous(r);
        // Customers are looked up in the unfiltered sales: someone who bought earlier at another
        // location is not new at this one.
        QJsonObject cur = overviewOf(now, customersBefore(all, r.from));
        const QJsonObject prev = overviewOf(Analytics::within(all, p), customersBefore(all, p.from));
        QJsonObject changes;
        for (const char* k : {"revenue", "orderCount", "unitsSold", "newCustomers", "aov"}) {
            const double a = anNumberOf(cur.value(QLatin1String(k))), b = anNumberOf(prev.value(QLatin1String(k)));
            // The change in per cent against the period before: 120 after 100 gives 20.0. Where
            // the earlier value is 0 or less there is no sensible ratio, and the key is left out
            // rather than sent as 0.
            if (b > 0) changes.insert(QLatin1String(k), round1((a - b) / b * 100));
        }
        cur.insert(QStringLiteral("changes"), changes);
        return json(cur);
    });

    keptGet(QStringLiteral("/analytics/chart"), [data, json](DevApi::Call& c) {
        const Range r = rangeOf(c, data->nowLocal());
        std::map<QDate, QPair<double, int>> days;
        // Each day of the span starts at zero so that the chart has no gaps. The loop stops at
        // today, so a span reaching into the future draws no empty days there.
        for (QDate d = r.from.date(); d <= r.to.date() && d <= data->nowLocal().date(); d = d.addDays(1)) days[d] = {0, 0};
        for (const Sale& s : Analytics::within(data->sales(c.orgId), r)) {
            // A day with nothing but refunds shows negative revenue with a count of 0.
            auto& day = days[s.at.date()];
            day.first += s.total;
            day.second += salesCountOf(s);
        }
        QJsonArray out;
        for (const auto& [d, v] : days)
            out.append(QJsonObject{{"date", d.toString(Qt::ISODate)}, {"revenue", v.first}, {"count", v.second}});
        return json(out);
    });

    keptGet(QStringLiteral("/analytics/products"), [data, json](DevApi::Call& c) {
        QJsonArray out;
        // Gathered per variant, so two sizes of one product take two places. byProduct() has
        // sorted them by revenue, and the first 20 are the best sellers.
        for (const ProductTotals& t : byProduct(Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal())), true).mid(0, 20))
            out.append(QJsonObject{{"productId", t.productId}, {"variantId", t.variantId}, {"name", t.name},
                                   {"variantName", t.variantName}, {"quantity", t.qty}, {"revenue", t.revenue}});
        return json(out);
    });

    keptGet(QStringLiteral("/analytics/categories"), [data, json](DevApi::Call& c) {
        QHash<QString, double> map;
        // Worked from the lines, since one sale may hold goods of several categories. The category
        // is the one the catalog names now, not the one at the time of the sale.
        for (const Sale& s : Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal())))
            for (const Line& l : s.lines) map[l.category] += l.qty * l.price;
        QList<QPair<QString, double>> list;
        for (auto it = map.begin(); it != map.end(); ++it) list.append({it.key(), it.value()});
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        QJsonArray out;
        for (const auto& [name, revenue] : list) out.append(QJsonObject{{"name", name}, {"revenue", revenue}});
        return json(out);
    });

    keptGet(QStringLiteral("/analytics/payment-methods"), [data, json](DevApi::Call& c) {
        std::map<QString, QPair<QString, double>> map;
        for (const Sale& s : Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal()))) {
            auto& e = map[s.payType];
            // Grouping goes by type; if two methods share a type, their amounts are added and the
            // name of the one met last is shown.
            e.first = s.payName;
            e.second += s.total;
        }
        QList<QJsonObject> list;
        for (const auto& [type, e] : map) list.append(QJsonObject{{"type", type}, {"name", e.first}, {"amount", e.second}});
        std::sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return anNumberOf(a.value(QLatin1String("amount"))) > anNumberOf(b.value(QLatin1String("amount")));
        });
        QJsonArray out;
        for (const QJsonObject& o : list) out.append(o);
        return json(out);
    });

    // Mixes two spans: activePeriod looks at the requested one, while repeatAll and loyal count
    // over the whole history. The steps overlap, so a customer with 6 purchases is in both repeat
    // and loyal.
    keptGet(QStringLiteral("/analytics/funnel"), [data, json](DevApi::Call& c) {
        const Range r = rangeOf(c, data->nowLocal());
        const QList<Sale> all = data->sales(c.orgId);
        const auto stats = customerStats(all, data->shop(c.orgId));
        QSet<QString> active;
        for (const Sale& s : Analytics::within(all, r))
            if (!s.customerId.isEmpty() && !s.refund) active.insert(s.customerId);
        int repeat = 0, loyal = 0;
        for (const CustomerStats& s : stats) {
            if (s.frequency >= 2) ++repeat;
            if (s.frequency >= 5) ++loyal;
        }
        return json(QJsonObject{{"total", data->shop(c.orgId).customerCount}, {"activePeriod", int(active.size())},
                                {"repeatAll", repeat}, {"loyal", loyal}});
    });

    keptGet(QStringLiteral("/analytics/hourly"), [data, json](DevApi::Call& c) {
        // Hours without sales or refunds are absent from the answer. The hour is added up over all
        // days of the span.
        std::map<int, QPair<double, int>> hours;
        for (const Sale& s : Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal()))) {
            auto& h = hours[s.at.time().hour()];
            h.first += s.total;
            h.second += salesCountOf(s);
        }
        QJsonArray out;
        for (const auto& [h, v] : hours) out.append(QJsonObject{{"hour", h}, {"revenue", v.first}, {"count", v.second}});
        return json(out);
    });

    // Puts each customer with sales into one segment by the age of the first and last purchase and
    // by the number of purchases. It reads the whole history and ignores the span and location of
    // the request.
    const auto rfmOf = [data](const QString& orgId) {
        const auto stats = customerStats(data->sales(orgId), data->shop(orgId));
        const QDateTime now = data->nowLocal();
        QJsonObject out, counts;
        std::map<QString, QList<QJsonObject>> lists;
        for (const CustomerStats& s : stats) {
            // Calendar days, not periods of 24 hours: a purchase late yesterday is 1 day old just
            // after midnight.
            const qint64 recency = s.last.date().daysTo(now.date());
            QString seg;
            // The first match wins, so order matters. A first purchase up to 45 days ago means
            // new, however many followed. For older customers, 8 purchases with the last 20 days
            // ago give champions, 5 give loyal and 2 give atRisk. Ten purchases with the last 90
            // days ago are atRisk too, and beyond 120 days the segment is hibernating.
            if (s.first.date().daysTo(now.date()) <= 45) seg = QStringLiteral("newCustomers");
            else if (recency <= 30 && s.frequency >= 8) seg = QStringLiteral("champions");
            else if (recency <= 60 && s.frequency >= 3) seg = QStringLiteral("loyal");
            else if (recency <= 120) seg = QStringLiteral("atRisk");
            else seg = QStringLiteral("hibernating");
            lists[seg].append(QJsonObject{{"customerId", s.id}, {"name", s.name}, {"phone", s.phone}, {"frequency", s.frequency},
                                          {"recencyDays", int(recency)}, {"monetary", s.monetary}});
        }
        // Walks the fixed names instead of the map, so that a segment without customers is still
        // sent as an empty array with a count of 0.
        for (const char* seg : {"champions", "loyal", "atRisk", "newCustomers", "hibernating"}) {
            QList<QJsonObject>& l = lists[QLatin1String(seg)];
            std::sort(l.begin(), l.end(), [](const QJsonObject& a, const QJsonObject& b) {
                return anNumberOf(a.value(QLatin1String("monetary"))) > anNumberOf(b.value(QLatin1String("monetary")));
            });
            QJsonArray arr;
            for (const QJsonObject& o : l) arr.append(o);
            out.insert(QLatin1String(seg), arr);
            counts.insert(QLatin1String(seg), int(l.size()));
        }
        out.insert(QStringLiteral("counts"), counts);
        return out;
    };
    keptGet(QStringLiteral("/analytics/rfm"), [rfmOf, json](DevApi::Call& c) { return json(rfmOf(c.orgId)); });

    // ABC over a span: classes by cumulative share of revenue (80 / 95).
    const auto abcOf = [](const QList<ProductTotals>& products) {
        double total = 0;
        for (const ProductTotals& p : products) total += p.revenue;
        QJsonArray items;
        QJsonObject classes;
        // The three classes are entered beforehand so that an empty one is reported with 0.
        std::map<QString, QPair<int, double>> perClass{{"A", {0, 0}}, {"B", {0, 0}}, {"C", {0, 0}}};
        double cum = 0;
        for (const ProductTotals& p : products) {
            const double share = total > 0 ? p.revenue / total * 100 : 0;
            // The class goes by the share reached before this product, so the one that crosses a
            // limit still belongs to the better class. Shares of 70, 15, 11 and 4 start at 0, 70,
            // 85 and 96 and give A, A, B and C. The best seller is thus in A even when it alone
            // makes 90 %.
            const QString cls = cum < 80 ? QStringLiteral("A") : cum < 95 ? QStringLiteral("B") : QStringLiteral("C");
            cum += share;
            perClass[cls].first += 1;
            perClass[cls].second += share;
            // Rounding happens on output alone; cum itself stays exact, so small errors do not add
            // up and shift a class limit.
            items.append(QJsonObject{{"productId", p.productId}, {"name", p.name}, {"abcClass", cls}, {"revenue", p.revenue},
                                     {"share", round1(share)}, {"cumShare", round1(cum)}, {"qty", p.qty}});
        }
        for (const auto& [cls, v] : perClass) classes.insert(cls, QJsonObject{{"count", v.first}, {"revenueShare", round1(v.second)}});
        return QJsonObject{{"items", items}, {"classes", classes}, {"total", total}, {"totalSkus", int(products.size())}};
    };

    // The short form of abc-full: the class counts and at most ten products of class A. The items
    // come in order of revenue, so the first ten found are the largest.
    keptGet(QStringLiteral("/analytics/abc"), [data, json, abcOf](DevApi::Call& c) {
        const QJsonObject full = abcOf(byProduct(Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal())), false));
        const QJsonObject classes = full.value(QLatin1String("classes")).toObject();
        QJsonArray topA;
        for (const QJsonValue& v : full.value(QLatin1String("items")).toArray())
            if (v.toObject().value(QLatin1String("abcClass")).toString() == QLatin1String("A") && topA.size() < 10)
                topA.append(QJsonObject{{"productId", v.toObject().value(QLatin1String("productId"))},
                                        {"name", v.toObject().value(QLatin1String("name"))},
                                        {"revenue", v.toObject().value(QLatin1String("revenue"))},
                                        {"share", v.toObject().value(QLatin1String("share"))}});
        return json(QJsonObject{{"a", classes.value(QLatin1String("A")).toObject().value(QLatin1String("count"))},
                                {"b", classes.value(QLatin1String("B")).toObject().value(QLatin1String("count"))},
                                {"c", classes.value(QLatin1String("C")).toObject().value(QLatin1String("count"))},
                                {"topA", topA}});
    });

    keptGet(QStringLiteral("/analytics/abc-full"), [data, json, abcOf](DevApi::Call& c) {
        return json(abcOf(byProduct(Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal())), false)));
    });

    // Gross profit by product and by category, from the line revenue and the catalog's cost.
    // Margins of groups are worked out from their sums, not as an average of the products'
    // margins.
    keptGet(QStringLiteral("/analytics/profit"), [data, json](DevApi::Call& c) {
        const QList<ProductTotals> products = byProduct(Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal())), false);
        double revenue = 0, cost = 0;
        QHash<QString, QPair<double, double>> cats;
        QList<QJsonObject> rows;
        for (const ProductTotals& p : products) {
            revenue += p.revenue;
            cost += p.cost;
            cats[p.category].first += p.revenue;
            cats[p.category].second += p.cost;
            const double gp = p.revenue - p.cost;
            // A profit of 4800 on revenue of 10000 gives a margin of 48.0. Products whose refunds
            // cancel their sales have no revenue to divide by and get 0.
            rows.append(QJsonObject{{"productId", p.productId}, {"name", p.name}, {"grossProfit", gp},
                                    {"margin", p.revenue > 0 ? round1(gp / p.revenue * 100) : 0.0}});
        }
        // Sorts a copy of the rows by one key and returns the first n. The stable sort leaves
        // equal values in the order of byProduct(), so among equal margins the product with more
        // revenue comes first.
        const auto sorted = [&](const char* key, bool ascending, int n) {
            QList<QJsonObject> l = rows;
            std::stable_sort(l.begin(), l.end(), [&](const QJsonObject& a, const QJsonObject& b) {
                const double x = anNumberOf(a.value(QLatin1String(key))), y = anNumberOf(b.value(QLatin1String(key)));
                return ascending ? x < y : x > y;
            });
            QJsonArray out;
            for (int i = 0; i < std::min<int>(n, int(l.size())); ++i) out.append(l[i]);
            return out;
        };
        QJsonArray byCategory;
        for (auto it = cats.begin(); it != cats.end(); ++it) {
            const double gp = it.value().first - it.value().second;
            byCategory.append(QJsonObject{{"name", it.key()}, {"revenue", it.value().first}, {"grossProfit", gp},
                                          {"margin", it.value().first > 0 ? round1(gp / it.value().first * 100) : 0.0}});
        }
        return json(QJsonObject{{"totals", QJsonObject{{"revenue", revenue}, {"grossProfit", revenue - cost},
                                                       {"margin", revenue > 0 ? round1((revenue - cost) / revenue * 100) : 0.0}}},
                                {"topByProfit", sorted("grossProfit", false, 8)},
                                {"topByMargin", sorted("margin", false, 8)},
                                {"lowMargin", sorted("margin", true, 8)},
                                {"byCategory", byCategory}});
    });

    keptGet(QStringLiteral("/analytics/turnover"), [data, json, &api](DevApi::Call& c) {
        const Range r = rangeOf(c, data->nowLocal());
        // Both end dates count, so a span within one day has 1 day. The lower limit of 1 also
        // protects the division below when the ends are given the wrong way round.
        const double days = std::max<qint64>(1, r.from.date().daysTo(r.to.date()) + 1);
        QHash<QString, double> sold;
        // Sales and stock are both taken at the requested location, or both over the whole shop,
        // so that the two can be compared.
        for (const ProductTotals& p : byProduct(Analytics::within(data->sales(c.orgId), r), false)) sold.insert(p.productId, p.qty);
        QJsonArray items;
        int fast = 0, normal = 0, slow = 0, dead = 0;
        double frozen = 0;
        for (const QJsonObject& p : api.rows(c.orgId, QStringLiteral("products"))) {
            // Services hold no stock and would otherwise be reported as dead or fast goods.
            if (p.value(QLatin1String("isService")).toBool()) continue;
            const QString id = textOf(p.value(QLatin1String("id")));
            const double stock = stockOfProduct(p, r.location);
            const double qty = sold.value(id);
            QJsonObject row{{"productId", id}, {"name", p.value(QLatin1String("name"))}, {"stock", stock}, {"sold", qty}};
            QString bucket;
            // Net sales of 0 or less mean dead: there is no pace to divide by, and turnoverDays is
            // left out of the row.
            if (qty <= 0) bucket = QStringLiteral("dead");
            else {
                // How many days the stock lasts at the pace of the span: 40 in stock with 60 sold
                // in 30 days is 2 a day, so 20 days, which is normal. Stock below zero counts as
                // none and gives 0 days, which is fast.
                const double turn = std::round(std::max(0.0, stock) / (qty / days));
                row.insert(QStringLiteral("turnoverDays"), turn);
                bucket = turn <= 7 ? QStringLiteral("fast") : turn <= 30 ? QStringLiteral("normal") : QStringLiteral("slow");
            }
            row.insert(QStringLiteral("bucket"), bucket);
            if (bucket == QLatin1String("fast")) ++fast;
            else if (bucket == QLatin1String("normal")) ++normal;
            else if (bucket == QLatin1String("slow")) ++slow;
            else ++dead;
            if (bucket == QLatin1String("slow") || bucket == QLatin1String("dead")) {
                const QJsonArray variants = p.value(QLatin1String("variants")).toArray();
                const double price = variants.isEmpty() ? 0 : anNumberOf(variants.first().toObject().value(QLatin1String("price")));
                // Money tied up in goods that hardly move, valued at 52 % of the first variant's
                // price: 12 in stock at a price of 10000 add 62400.
                frozen += std::max(0.0, stock) * std::round(price * 0.52);
            }
            items.append(row);
        }
        return json(QJsonObject{{"summary", QJsonObject{{"fast", fast}, {"normal", normal}, {"slow", slow}, {"dead", dead},
                                                        {"frozenInSlowDead", frozen}}},
                                {"items", items}});
    });

    keptGet(QStringLiteral("/analytics/channels"), [data, json](DevApi::Call& c) {
        std::map<QString, QPair<double, int>> map;
        for (const Sale& s : Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal()))) {
            map[s.channel].first += s.total;
            map[s.channel].second += salesCountOf(s);
        }
        QJsonArray out;
        // The average uses net revenue but counts sales alone; a channel with nothing but refunds
        // has a count of 0 and gets an average of 0.
        for (const auto& [ch, v] : map)
            out.append(QJsonObject{{"channel", ch}, {"count", v.second}, {"revenue", v.first},
                                   {"aov", v.second ? std::round(v.first / v.second) : 0.0}});
        return json(out);
    });

    // Counts how often two products were sold in the same sale. Refunds are skipped, as the goods
    // in them were already counted with the sale.
    keptGet(QStringLiteral("/analytics/basket"), [data, json](DevApi::Call& c) {
        QHash<QString, int> pairs;
        for (const Sale& s : Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal()))) {
            if (s.refund) continue;
            QStringList names;
            for (const Line& l : s.lines)
                if (!names.contains(l.name)) names << l.name;
            // With the names sorted, a pair has the same key whichever product was rung up first.
            // Three names give three pairs: 1-2, 1-3 and 2-3.
            names.sort();
            for (int i = 0; i < names.size(); ++i)
                for (int j = i + 1; j < names.size(); ++j) pairs[names[i] + QChar(0x1F) + names[j]] += 1;
        }
        QList<QPair<QString, int>> list;
        for (auto it = pairs.begin(); it != pairs.end(); ++it) list.append({it.key(), it.value()});
        // Equal counts are ordered by the key; the hash alone would let the tenth place change
        // from run to run.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
        QJsonArray out;
        for (int i = 0; i < std::min<int>(10, int(list.size())); ++i) {
            // The names are joined by a control character, which splits them again even when they
            // contain spaces or commas.
            const QStringList ab = list[i].first.split(QChar(0x1F));
            out.append(QJsonObject{{"a", ab.value(0)}, {"b", ab.value(1)}, {"count", list[i].second}});
        }
        return json(out);
    });

    keptGet(QStringLiteral("/analytics/dead-stock"), [data, json, &api](DevApi::Call& c) {
        const QDateTime now = data->nowLocal();
        // A fixed window of the last 45 days up to now, across all locations; the span and
        // location of the request are not read.
        const Range r{QDateTime(now.date().addDays(-45), QTime(0, 0)), now, {}};
        QSet<QString> sold;
        // Lines of refunds are included, so a product that was merely returned in the window also
        // counts as having moved.
        for (const Sale& s : Analytics::within(data->sales(c.orgId), r))
            for (const Line& l : s.lines) sold.insert(l.productId);
        QJsonArray items;
        double total = 0;
        for (const QJsonObject& p : api.rows(c.orgId, QStringLiteral("products"))) {
            if (p.value(QLatin1String("isService")).toBool()) continue;
            const QString id = textOf(p.value(QLatin1String("id")));
            const double stock = stockOfProduct(p, {});
            // A product without stock ties up no money, so it is not listed however long ago it
            // last sold.
            if (sold.contains(id) || stock <= 0) continue;
            const QJsonArray variants = p.value(QLatin1String("variants")).toArray();
            const double price = variants.isEmpty() ? 0 : anNumberOf(variants.first().toObject().value(QLatin1String("price")));
            const double frozen = stock * std::round(price * 0.52);
            total += frozen;
            items.append(QJsonObject{{"productId", id}, {"name", p.value(QLatin1String("name"))}, {"qty", stock}, {"frozenSum", frozen}});
        }
        return json(QJsonObject{{"totalFrozen", total}, {"items", items}});
    });

    keptGet(QStringLiteral("/analytics/geo"), [data, json](DevApi::Call& c) {
        std::map<QString, QPair<double, int>> map;
        // Sales without a district are left out entirely, so the revenue listed here may be less
        // than the shop's.
        for (const Sale& s : Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal())))
            if (!s.district.isEmpty()) {
                map[s.district].first += s.total;
                map[s.district].second += salesCountOf(s);
            }
        QList<QJsonObject> list;
        for (const auto& [d, v] : map) list.append(QJsonObject{{"district", d}, {"count", v.second}, {"revenue", v.first}});
        std::sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value(QLatin1String("count")).toInt() > b.value(QLatin1String("count")).toInt();
        });
        QJsonArray out;
        for (const QJsonObject& o : list) out.append(o);
        return json(out);
    });

    keptGet(QStringLiteral("/analytics/concentration"), [data, json](DevApi::Call& c) {
        const QList<Sale> sales = Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal()));
        // The total includes sales without a customer, so the shares are of the whole revenue and
        // need not add up to 100 over the customers.
        double total = 0;
        for (const Sale& s : sales) total += s.total;
        QList<CustomerStats> list = customerStats(sales, data->shop(c.orgId)).values();
        std::sort(list.begin(), list.end(), [](const CustomerStats& a, const CustomerStats& b) { return a.monetary > b.monetary; });
        QJsonArray top;
        double topSum = 0;
        for (int i = 0; i < std::min<int>(5, int(list.size())); ++i) {
            topSum += list[i].monetary;
            top.append(QJsonObject{{"customerId", list[i].id}, {"name", list[i].name}, {"revenue", list[i].monetary},
                                   {"share", total > 0 ? round1(list[i].monetary / total * 100) : 0.0}});
        }
        // Worked out from the exact sum of the top five, so it may differ in the last digit from
        // their rounded shares added together.
        return json(QJsonObject{{"topShare", total > 0 ? round1(topSum / total * 100) : 0.0}, {"top", top}});
    });

    // Reads no rows: the numbers follow from the length of the span in whole-number arithmetic.
    // For 31 days the total is 46, of which 36 are resolved and 18 sold, a rate of 39.1 %.
    api.route("GET", QStringLiteral("/analytics/inquiries"), [data, json](DevApi::Call& c) {
        const Range r = rangeOf(c, data->nowLocal());
        const int days = int(r.from.date().daysTo(r.to.date()) + 1);
        const int total = days * 3 / 2, resolved = total * 4 / 5, sold = total * 2 / 5;
        return json(QJsonObject{{"total", total}, {"resolved", resolved}, {"sold", sold},
                                {"conversionRate", total ? round1(double(sold) / total * 100) : 0.0}});
    });

    // Worked out at each request and not through keptGet(), whose stamp does not count the
    // customHolidays rows.
    api.route("GET", QStringLiteral("/analytics/uz-calendar"), [data, json, &api](DevApi::Call& c) {
        const QDate today = data->nowLocal().date();
        const auto until = [&](int m, int d) {
            // The day is added to the first of the month, so a day the month does not have rolls
            // over instead of giving an invalid date: 31 April becomes 1 May, and 29 February
            // becomes 1 March outside leap years.
            QDate at = QDate(today.year(), m, 1).addDays(d - 1);
            // A date already past this year is taken from the next one. A holiday that is today is
            // not past and gives 0 days.
            if (at < today) at = QDate(today.year() + 1, m, 1).addDays(d - 1);
            return int(today.daysTo(at));
        };
        const QString lang = c.query(QStringLiteral("lang"));
        struct H {
            const char* id;
            int m, d;
            const char* ru;
            const char* en;
        };
        const H fixed[] = {{"h-valentine", 2, 14, "День святого Валентина", "Valentine's Day"},
                           {"h-women", 3, 8, "Международный женский день", "International Women's Day"},
                           {"h-navruz", 3, 21, "Навруз", "Navruz"},
                           {"h-teachers", 10, 1, "День учителя", "Teachers' Day"},
                           {"h-knowledge", 9, 1, "День знаний", "Knowledge Day"},
                           {"h-newyear", 12, 31, "Новый год", "New Year's Eve"},
                           {"h-mothers", 5, 10, "День матери", "Mother's Day"}};
        QJsonArray out;
        // Russian names are given for lang=ru and English ones for any other value. The list goes
        // out in the order written above, not sorted by the days left.
        for (const H& h : fixed)
            out.append(QJsonObject{{"id", QLatin1String(h.id)}, {"name", QString::fromUtf8(lang == QLatin1String("ru") ? h.ru : h.en)},
                                   {"daysUntil", until(h.m, h.d)}, {"custom", false}});
        for (const QJsonObject& h : api.rows(c.orgId, QStringLiteral("customHolidays"))) {
            // The stored row is copied before the computed fields are added, so they do not end up
            // in the shop's data.
            QJsonObject o = h;
            o.insert(QStringLiteral("daysUntil"), until(int(anNumberOf(h.value(QLatin1String("month")))), int(anNumberOf(h.value(QLatin1String("day"))))));
            o.insert(QStringLiteral("custom"), true);
            out.append(o);
        }
        return json(out);
    });

    api.route("POST", QStringLiteral("/analytics/custom-holidays"), [&api](DevApi::Call& c) {
        const QString name = textOf(c.body.value(QLatin1String("name"))).trimmed();
        const int month = int(anNumberOf(c.body.value(QLatin1String("month"))));
        const int day = int(anNumberOf(c.body.value(QLatin1String("day"))));
        // Checked before an id is drawn, so a refused request changes nothing. The day is tested
        // against 31 whatever the month; the calendar moves a day beyond the month's end into the
        // next month. Values that are no numbers were read as 0 and fail here.
        if (name.isEmpty() || month < 1 || month > 12 || day < 1 || day > 31) return DevApi::error(400, QStringLiteral("Invalid holiday"));
        QJsonObject row{{"id", api.newId(QStringLiteral("hol"))}, {"name", name}, {"month", month}, {"day", day}};
        if (c.body.contains(QLatin1String("note"))) row.insert(QStringLiteral("note"), textOf(c.body.value(QLatin1String("note"))).trimmed());
        // rowsOf() gives the list itself, so the append stores the row; the calendar route reads
        // it from there.
        api.rowsOf(c.orgId, QStringLiteral("customHolidays")).append(row);
        return FakeReply::json(row, 201);
    });

    api.route("DELETE", QStringLiteral("/analytics/custom-holidays/:id"), [&api](DevApi::Call& c) {
        QList<QJsonObject>& rows = api.rowsOf(c.orgId, QStringLiteral("customHolidays"));
        const QString id = c.params.value(QStringLiteral("id"));
        // The size before the removal is what tells a deleted row from an unknown id, which is
        // answered with 404.
        const auto before = rows.size();
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const QJsonObject& r) { return textOf(r.value(QLatin1String("id"))) == id; }),
                   rows.end());
        if (rows.size() == before) return DevApi::error(404, QStringLiteral("Holiday not found"));
        return FakeReply::json(QJsonObject{{"ok", true}});
    });

    keptGet(QStringLiteral("/analytics/store-insights"), [json, &api](DevApi::Call& c) {
        QJsonArray items;
        for (const QJsonObject& p : api.rows(c.orgId, QStringLiteral("products"))) {
            if (p.value(QLatin1String("isService")).toBool()) continue;
            const double stock = stockOfProduct(p, {});
            // The stock is summed over all variants and locations, so one variant may be sold out
            // while its product is not listed. Zero and negative stock is included.
            if (stock <= 5) items.append(QJsonObject{{"name", p.value(QLatin1String("name"))}, {"qty", stock}});
        }
        return json(QJsonObject{{"kind", "low_stock"}, {"items", items}});
    });

    api.route("GET", QStringLiteral("/analytics/ai-report"), [json](DevApi::Call&) { return json(QJsonArray()); });

    // Reads the whole history and takes no span. Customers with two or more purchases count as
    // repeat and the others as new; the averages are net of refunds.
    keptGet(QStringLiteral("/analytics/ltv"), [data, json](DevApi::Call& c) {
        const QList<Sale> all = data->sales(c.orgId);
        const auto stats = customerStats(all, data->shop(c.orgId));
        double sum = 0, newSum = 0, repeatSum = 0;
        int n = 0, newN = 0, repeatN = 0;
        for (const CustomerStats& s : stats) {
            sum += s.monetary;
            ++n;
            if (s.frequency >= 2) {
                repeatSum += s.monetary;
                ++repeatN;
            } else {
                newSum += s.monetary;
                ++newN;
            }
        }
        // Cohorts by the month of the first purchase, the last 12 months.
        const QDate now = data->nowLocal().date();
        std::map<QString, QSet<QString>> cohortMembers;
        std::map<QString, std::map<int, QSet<QString>>> activeAfter;
        for (const CustomerStats& s : stats) cohortMembers[ym(s.first.date())].insert(s.id);
        for (const Sale& sale : all) {
            // Refunds are no activity: a customer who returned goods in a later month is not
            // counted as having come back.
            if (sale.refund || sale.customerId.isEmpty() || !stats.contains(sale.customerId)) continue;
            const QDate first = stats.value(sale.customerId).first.date();
            // Calendar months between the two dates: from November 2023 to February 2024 is 12 + 2
            // - 11 = 3. A second purchase in the month of the first gives 0 and is not counted.
            const int months = (sale.at.date().year() - first.year()) * 12 + sale.at.date().month() - first.month();
            // A set, so several purchases in one month count the customer once and the rate cannot
            // exceed 100 %.
            if (months >= 1 && months <= 3) activeAfter[ym(first)][months].insert(sale.customerId);
        }
        QJsonArray cohorts;
        // From the oldest month to the present one. Months without new customers are listed with a
        // size of 0.
        for (int k = 11; k >= 0; --k) {
            const QDate m = QDate(now.year(), now.month(), 1).addMonths(-k);
            const QString key = ym(m);
            const int size = int(cohortMembers[key].size());
            QJsonObject o{{"cohort", key}, {"size", size}};
            for (int i = 1; i <= 3; ++i) {
                if (QDate(m.year(), m.month(), 1).addMonths(i) > now) continue;  // that month has not come yet
                // The share of the cohort that bought again in the i-th month after the first: 5
                // of 20 customers give 25.0. A month that has begun is included, so its rate may
                // still rise.
                o.insert(QStringLiteral("m%1").arg(i), size ? round1(double(activeAfter[key][i].size()) / size * 100) : 0.0);
            }
            cohorts.append(o);
        }
        return json(QJsonObject{{"avgLtv", n ? std::round(sum / n) : 0.0}, {"newLtv", newN ? std::round(newSum / newN) : 0.0},
                                {"repeatLtv", repeatN ? std::round(repeatSum / repeatN) : 0.0},
                                {"repeatShare", n ? round1(double(repeatN) / n * 100) : 0.0}, {"cohorts", cohorts}});
    });

    keptGet(QStringLiteral("/analytics/churn"), [data, json](DevApi::Call& c) {
        // A missing or unreadable value reads as 0 and becomes 1, so without the parameter a
        // customer counts as gone after more than one day.
        const int days = std::max(1, c.query(QStringLiteral("days")).toInt());
        const QDate now = data->nowLocal().date();
        QList<CustomerStats> churned;
        for (const CustomerStats& s : customerStats(data->sales(c.orgId), data->shop(c.orgId)))
            if (s.last.date().daysTo(now) > days && s.frequency >= 2) churned.append(s);
        std::sort(churned.begin(), churned.end(), [](const CustomerStats& a, const CustomerStats& b) { return a.monetary > b.monetary; });
        double value = 0;
        QJsonArray list;
        for (const CustomerStats& s : churned) {
            // What a customer stands for is one average purchase, not all they spent: 600000 over
            // 4 purchases adds 150000 to the value at risk.
            value += s.monetary / std::max(1, s.frequency);
            list.append(QJsonObject{{"customerId", s.id}, {"name", s.name}, {"phone", s.phone},
                                    {"lastOrderAt", s.last.toUTC().toString(Qt::ISODateWithMs)}, {"daysSince", int(s.last.date().daysTo(now))},
                                    {"orderCount", s.frequency}, {"totalSpent", s.monetary}});
        }
        return json(QJsonObject{{"churnedCount", int(churned.size())}, {"valueAtRisk", std::round(value)},
                                {"avgPerCustomer", churned.isEmpty() ? 0.0 : std::round(value / churned.size())}, {"customers", list}});
    });

    // Works out for each active variant how fast it sells, when to reorder and how much. For 45
    // sold in 30 days, a lead of 3 and a safety of 2 days, and 6 in stock: the pace is 1.5, the
    // reorder point 8, the suggestion 13 and the stock lasts 4 days.
    keptGet(QStringLiteral("/analytics/inventory-planning"), [data, json, &api](DevApi::Call& c) {
        const int lookback = std::max(1, c.query(QStringLiteral("lookbackDays")).toInt());
        const int safety = std::max(0, c.query(QStringLiteral("safetyDays")).toInt());
        const int leadGiven = c.query(QStringLiteral("leadTimeDays")).toInt();
        // A lead time that is missing, unreadable or not positive is replaced by 3 days.
        const int lead = leadGiven > 0 ? leadGiven : 3;
        const QString location = c.query(QStringLiteral("locationId"));
        const QDateTime now = data->nowLocal();
        const Range r{QDateTime(now.date().addDays(-lookback), QTime(0, 0)), now, location};
        QHash<QString, double> sold;
        for (const Sale& s : Analytics::within(data->sales(c.orgId), r))
            for (const Line& l : s.lines) sold[l.variantId] += l.qty;
        // Sold out as the stock screen tells it, row by row (a variant at a
        // location; see stockStanding()). An item is below its reorder point
        // when one of its rows runs low or is sold out, or when what it has
        // left lasts no longer than the lead and safety days at its pace;
        // the summary counts the items flagged so, and the items sold out
        // at one of their rows (once each: a sold-out item is also below).
        QStringList places;
        if (!location.isEmpty()) places << location;
        else
            for (const QJsonObject& l : api.rows(c.orgId, QStringLiteral("locations"))) places << textOf(l.value(QLatin1String("id")));
        QList<QHash<QString, double>> held;
        // One table of reserved quantities per place, in the order of places; the loop over k
        // below relies on the two lists having the same order.
        for (const QString& place : std::as_const(places)) held << reservedStock(api, c.orgId, place);
        QJsonArray items;
        int below = 0, critical = 0, out = 0, total = 0;
        for (const QJsonObject& p : api.rows(c.orgId, QStringLiteral("products"))) {
            // A missing isActive counts as active, for products and for variants alike; just an
            // explicit false removes them.
            if (p.value(QLatin1String("isService")).toBool() || !p.value(QLatin1String("isActive")).toBool(true)) continue;
            for (const QJsonValue& vv : p.value(QLatin1String("variants")).toArray()) {
                const QJsonObject v = vv.toObject();
                if (!v.value(QLatin1String("isActive")).toBool(true)) continue;
                const QString vid = textOf(v.value(QLatin1String("id")));
                double stock = 0;
                bool short_ = false;
                bool soldOut = false;
                for (qsizetype k = 0; k < places.size(); ++k) {
                    // Stays empty when the variant has no stock row at this place. It then adds 0
                    // to the stock, and stockStanding() judges the empty row.
                    QJsonObject e;
                    for (const QJsonValue& iv : v.value(QLatin1String("inventory")).toArray())
                        if (textOf(iv.toObject().value(QLatin1String("locationId"))) == places.at(k)) e = iv.toObject();
                    stock += anNumberOf(e.value(QLatin1String("quantity")));
                    const LedgerStock standing = stockStanding(e, held.at(k).value(vid));
                    soldOut = soldOut || standing == LedgerStock::out;
                    // One short place is enough to flag the variant, even if another place has
                    // plenty.
                    short_ = short_ || standing != LedgerStock::enough;
                }
                // Rounded to one decimal before it is used further: a single unit sold in 30 days
                // is 0.03 and becomes 0. Such a variant has no reorder point and no date of
                // running out, and is flagged through its stock standing alone.
                const double avg = round1(sold.value(vid) / lookback);
                // What sells during delivery and the safety days, rounded up to whole units: 1.5 a
                // day over 5 days is 7.5, so 8.
                const double reorder = std::ceil(avg * (lead + safety));
                const bool isBelow = short_ || (avg > 0 && stock <= reorder);
                // Fills up to the reorder point, or at least 5, plus a week of sales: 8 + 10.5 - 6
                // = 12.5, rounded up to 13. The outer limit of zero matters when one place is
                // short but the stock of all places together is more than enough.
                const double suggested = isBelow ? std::max(0.0, std::ceil(std::max(reorder, 5.0) + avg * 7 - stock)) : 0;
                QJsonObject item{{"productId", textOf(p.value(QLatin1String("id")))}, {"variantId", vid}, {"name", p.value(QLatin1String("name"))},
                                 {"variantName", v.value(QLatin1String("name"))}, {"stock", stock}, {"avgDailySales", avg},
                                 {"reorderPoint", reorder}, {"suggestedQty", suggested}, {"belowReorder", isBelow}};
                // Null when nothing sells, since the stock then never runs out; 0 would read as
                // running out today.
                item.insert(QStringLiteral("daysUntilStockout"), avg > 0 ? QJsonValue(std::floor(std::max(0.0, stock) / avg)) : QJsonValue());
                ++total;
                if (isBelow) ++below;
                if (soldOut) ++out;
                // Critical means the stock runs out before new goods could arrive. The exact
                // quotient is compared, not the rounded-down number of days sent with the item.
                if (avg > 0 && stock / avg <= lead) ++critical;
                items.append(item);
            }
        }
        return json(QJsonObject{{"summary", QJsonObject{{"totalSkus", total}, {"belowReorder", below}, {"critical", critical}, {"outOfStock", out}}},
                                {"params", QJsonObject{{"leadTimeDays", lead}, {"leadTimeSource", leadGiven > 0 ? "manual" : "history"}}},
                                {"items", items}});
    });

    keptGet(QStringLiteral("/analytics/forecast"), [data, json](DevApi::Call& c) {
        // Two lengths are offered: exactly 6 when asked for, and 3 for any other or missing value.
        const int months = c.query(QStringLiteral("months")).toInt() == 6 ? 6 : 3;
        const QString location = c.query(QStringLiteral("locationId"));
        const QDate now = data->nowLocal().date();
        std::map<QString, double> byMonth;
        for (const Sale& s : data->sales(c.orgId))
            if (location.isEmpty() || s.location == location) byMonth[ym(s.at.date())] += s.total;
        QJsonArray history;
        QList<double> values;
        const QDate thisMonth(now.year(), now.month(), 1);
        // Twelve finished months, oldest first; the present month is left out because its revenue
        // is still partial. Months without sales enter as 0, so the list has twelve values and
        // values[0] is the month twelve months back.
        for (int k = 12; k >= 1; --k) {
            const QString key = ym(thisMonth.addMonths(-k));
            history.append(QJsonObject{{"ym", key}, {"revenue", byMonth[key]}});
            values << byMonth[key];
        }
        double avg = 0;
        for (double v : values) avg += v;
        avg /= std::max<qsizetype>(1, values.size());
        // The growth per month in per cent, spread evenly over the five steps between the sixth
        // value from the end and the last: from 100 to 125 is 25 % over 5 steps, so 5. Without
        // revenue in that earlier month the trend is 0.
        const double trend = values.size() >= 6 && values[values.size() - 6] > 0
                                 ? (values.last() / values[values.size() - 6] - 1) / 5 * 100
                                 : 0;
        QJsonArray forecast;
        for (int k = 0; k < months; ++k) {
            const QDate m = thisMonth.addMonths(k);
            // Same month a year before, grown by the recent trend.
            const double base = byMonth[ym(m.addYears(-1))] > 0 ? byMonth[ym(m.addYears(-1))] : avg;
            // The trend is added per step, not compounded: a base of 1000 with a trend of 5 gives
            // 1050 for the first month, and the same base gives 1100 for the second. The first
            // month forecast is the present one.
            const double f = std::round(base * (1 + trend / 100 * (k + 1)));
            // The band widens by 3 points on each side per month: 12 % around the first forecast,
            // 18 % around the third.
            forecast.append(QJsonObject{{"ym", ym(m)}, {"revenue", f}, {"lower", std::round(f * (0.88 - 0.03 * k))},
                                        {"upper", std::round(f * (1.12 + 0.03 * k))}});
        }
        int peak = 1;
        double peakValue = 0;
        for (int k = 0; k < 12; ++k)
            if (values[k] > peakValue) {
                peakValue = values[k];
                // Turns the index back into a month: index 0 is twelve months ago and index 11 is
                // last month, the same order in which values was filled.
                peak = thisMonth.addMonths(k - 12).month();
            }
        // Thirteen months back is the same calendar month as the last finished one, a year
        // earlier, so the comparison is free of the season. Without revenue then, yoyPct is left
        // out.
        const double lastYear = byMonth[ym(thisMonth.addMonths(-13))];
        QJsonObject insights{{"trendMonthlyPct", round1(trend)}, {"peakMonth", peak},
                             {"peakUpliftPct", avg > 0 ? std::round((peakValue / avg - 1) * 100) : 0.0},
                             {"nextMonthForecast", forecast.isEmpty() ? 0.0 : forecast.first().toObject().value(QLatin1String("revenue")).toDouble()}};
        if (lastYear > 0) insights.insert(QStringLiteral("yoyPct"), round1((values.last() / lastYear - 1) * 100));
        return json(QJsonObject{{"enoughData", true}, {"history", history}, {"forecast", forecast}, {"insights", insights}});
    });

    keptGet(QStringLiteral("/analytics/operations"), [data, json](DevApi::Call& c) {
        const Range r = rangeOf(c, data->nowLocal());
        std::map<QDate, QPair<double, int>> days;
        // The heat map's cells by weekday (1 is Monday, 7 is Sunday, as QDate counts) and hour.
        // Days and cells without sales or refunds are not listed.
        std::map<QPair<int, int>, QPair<double, int>> cells;
        for (const Sale& s : Analytics::within(data->sales(c.orgId), r)) {
            days[s.at.date()].first += s.total;
            days[s.at.date()].second += salesCountOf(s);
            auto& cell = cells[{s.at.date().dayOfWeek(), s.at.time().hour()}];
            cell.first += s.total;
            cell.second += salesCountOf(s);
        }
        QJsonArray trend;
        for (const auto& [d, v] : days)
            trend.append(QJsonObject{{"date", d.toString(Qt::ISODate)}, {"count", v.second}, {"revenue", v.first},
                                     {"aov", v.second ? std::round(v.first / v.second) : 0.0}});
        QJsonArray heat;
        QPair<int, int> peak{0, 0}, peakAov{0, 0};
        int peakCount = -1;
        double peakAovValue = -1;
        for (const auto& [k, v] : cells) {
            heat.append(QJsonObject{{"dow", k.first}, {"hour", k.second}, {"count", v.second}, {"revenue", v.first}});
            // The map runs in order of weekday and hour, and a later cell must beat the count, so
            // ties go to the earliest slot of the week.
            if (v.second > peakCount) peakCount = v.second, peak = k;
            // A cell needs at least 5 sales to compete for the highest average; otherwise one
            // large sale in a quiet hour would win. The same test keeps the division away from
            // zero.
            if (v.second >= 5 && v.first / v.second > peakAovValue) peakAovValue = v.first / v.second, peakAov = k;
        }
        QJsonObject insight;
        // This replaces the whole object, so it has to come before the inserts below. A peak of 0
        // means the span holds nothing but refunds, and no peak is reported.
        if (peakCount > 0) insight = {{"peakDow", peak.first}, {"peakHour", peak.second}, {"peakCount", peakCount}};
        if (peakAovValue > 0) {
            insight.insert(QStringLiteral("peakAovDow"), peakAov.first);
            insight.insert(QStringLiteral("peakAovHour"), peakAov.second);
            insight.insert(QStringLiteral("peakAovValue"), std::round(peakAovValue));
        }
        return json(QJsonObject{{"aovTrend", trend}, {"heatmap", QJsonObject{{"cells", heat}}}, {"insight", insight}});
    });

    keptGet(QStringLiteral("/analytics/employees"), [data, json](DevApi::Call& c) {
        // Grouped by name, since that is what a Sale carries: two employees of the same name are
        // added together. A refund is deducted from the one who made the sale.
        std::map<QString, QPair<double, int>> map;
        for (const Sale& s : Analytics::within(data->sales(c.orgId), rangeOf(c, data->nowLocal()))) {
            map[s.employee].first += s.total;
            map[s.employee].second += salesCountOf(s);
        }
        QJsonArray out;
        for (const auto& [name, v] : map)
            out.append(QJsonObject{{"name", name}, {"orderCount", v.second}, {"revenue", v.first},
                                   {"aov", v.second ? std::round(v.first / v.second) : 0.0}});
        return json(out);
    });

    keptGet(QStringLiteral("/analytics/pnl"), [data, json, &api](DevApi::Call& c) {
        // The default span is 180 days here instead of 30, so that there are several months to
        // compare.
        const Range r = rangeOf(c, data->nowLocal(), 180);
        const double opexMonthly = monthlyOpex(api.rows(c.orgId, QStringLiteral("analyticsCosts")));
        std::map<QString, QPair<double, double>> months;  // revenue, cogs
        // Starts at the first of the month, whatever day the span begins on, so that adding a
        // month meets each month once. Months without sales appear with 0 and still carry their
        // operating costs.
        for (QDate m(r.from.date().year(), r.from.date().month(), 1); m <= r.to.date(); m = m.addMonths(1)) months[ym(m)] = {0, 0};
        for (const Sale& s : Analytics::within(data->sales(c.orgId), r)) {
            months[ym(s.at.date())].first += s.total;
            months[ym(s.at.date())].second += s.cost;
        }
        double revenue = 0, cogs = 0, opex = 0;
        QJsonArray list;
        const QDate today = data->nowLocal().date();
        for (const auto& [key, v] : months) {
            const QDate first = QDate::fromString(key + QStringLiteral("-01"), Qt::ISODate);
            // A month the span covers in part carries that part of its costs.
            const QDate from = std::max(first, r.from.date());
            // Cut off at today as well, so the present month is charged for the days gone by and
            // not for those to come.
            const QDate to = std::min({first.addDays(first.daysInMonth() - 1), r.to.date(), today});
            // A span from 11 to 30 April covers 20 of 30 days, two thirds of the month's costs.
            // For a month still to come the end lies before the start and the quotient is
            // negative; the clamp makes it 0 instead of a negative cost.
            const double part = std::clamp(double(from.daysTo(to) + 1) / first.daysInMonth(), 0.0, 1.0);
            // Rounded before it is added up, so the months in the list sum exactly to the total
            // shown.
            const double o = std::round(opexMonthly * part);
            revenue += v.first;
            cogs += v.second;
            opex += o;
            list.append(QJsonObject{{"ym", key}, {"revenue", v.first}, {"cogs", v.second}, {"grossProfit", v.first - v.second},
                                    {"opex", o}, {"netProfit", v.first - v.second - o}});
        }
        const double net = revenue - cogs - opex;
        // The part of each unit of revenue left after the cost of goods, as a fraction; it is sent
        // as a percentage further down.
        const double cm = revenue > 0 ? (revenue - cogs) / revenue : 0;
        // Months covered in part count as full ones here, which lowers the average at the edges of
        // the span.
        const double monthsCount = std::max<double>(1, list.size());
        const double avgMonthly = std::round(revenue / monthsCount);
        // The monthly revenue at which gross profit just covers a full month's operating costs:
        // 42000000 at a ratio of 0.4 needs 105000000, or 3500000 a day over 30 days. With no
        // margin there is no such point, and 0 is sent.
        const double be = cm > 0 ? std::round(opexMonthly / cm) : 0;
        return json(QJsonObject{
            {"totals", QJsonObject{{"revenue", revenue}, {"cogs", cogs}, {"grossProfit", revenue - cogs}, {"opex", opex},
                                   {"netProfit", net}, {"marginPct", revenue > 0 ? round1(net / revenue * 100) : 0.0}}},
            {"months", list},
            {"breakEven", QJsonObject{{"breakEvenMonthly", be}, {"breakEvenDaily", std::round(be / 30)}, {"avgMonthlyRevenue", avgMonthly},
                                      {"cmRatio", round1(cm * 100)}, {"aboveBreakEven", avgMonthly > be}}}});
    });
}

}  // namespace testsupport
