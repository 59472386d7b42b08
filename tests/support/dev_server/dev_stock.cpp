// The stock paths on the development server: stock rows per location (kept in
// the products' variant "inventory" lists, so that the catalog sync sees every
// change), adjustments, thresholds, movements with the write-off correction,
// transfers between locations, and stocktakes with counting, scanning,
// filling, blind mode, posting and cancelling.

#include "dev_api.h"
#include "dev_ledger.h"

#include <QJsonArray>

#include <cmath>
#include <functional>

namespace testsupport {

namespace {

// Ids and names may be stored as numbers or as text, so the lookups here compare them through this
// function. A whole number loses its fraction part, so 7.0 gives "7" and equals the text "7",
// while 2.5 stays "2.5". Null, missing values, booleans and objects give an empty string.
QString textOf(const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == std::floor(d) ? QString::number(qint64(d)) : QString::number(d);
    }
    return v.toString();
}

// Reads a quantity, price or threshold that may be a number or numeric text: 3.5 and "3.5" both
// give 3.5. Text that does not parse, null and missing values give 0, so a caller that must tell
// "absent" from "zero" has to test the value itself first, as the write-off route does with
// isDouble().
double num(const QJsonValue& v)
{
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? d : 0;
}

// Zero, false and empty text count as present. The stocktakes depend on this: a countedQty of 0
// means the shelf was counted and found empty, while null means nobody has counted it yet.
bool present(const QJsonValue& v) { return !v.isNull() && !v.isUndefined(); }

// Rows have no stored id of their own; it is derived from the pair, so variant "v1" at location
// "a" gives "stk-v1-a". The threshold route finds a row by building this id again for each entry
// and comparing, not by taking the text apart.
QString rowIdOf(const QString& variantId, const QString& locationId)
{
    return QStringLiteral("stk-%1-%2").arg(variantId, locationId);
}

// A snapshot of a variant with its product. Both are copies, so after StockPlace::change() a
// VariantRef still shows the inventory from before; fetch it again with variant() when the new
// quantities matter.
struct VariantRef {
    QJsonObject product;
    QJsonObject variant;
};

// The stock entry of a variant at a location inside the products (created on demand).
struct StockPlace {
    // Borrowed, not owned. The methods are const because they leave these two members alone, yet
    // change(), move() and setStock() do edit the server's data through this pointer.
    DevApi* api;
    QString org;

    // A reference to the live list, not a copy: change() writes through it, while the list and
    // summary routes copy it before walking it.
    QList<QJsonObject>& products() const { return api->rowsOf(org, QStringLiteral("products")); }

    // Lists what can carry stock: active variants of active products that are not services. A
    // missing isActive counts as active and a missing isService as no service. The result is a
    // copy, so a caller may change the live products while it walks the list.
    QList<VariantRef> variants() const
    {
        QList<VariantRef> out;
        for (const QJsonObject& p : products()) {
            if (!p.value(QLatin1String("isActive")).toBool(true) || p.value(QLatin1String("isService")).toBool()) continue;
            for (const QJsonValue& v : p.value(QLatin1String("variants")).toArray())
                if (v.toObject().value(QLatin1String("isActive")).toBool(true)) out << VariantRef{p, v.toObject()};
        }
        return out;
    }

    // The same test as in variants(), for one known pair. Keep the two in step, or variant() would
    // accept items that the lists leave out.
    static bool counted(const QJsonObject& product, const QJsonObject& variant)
    {
        return product.value(QLatin1String("isActive")).toBool(true) && !product.value(QLatin1String("isService")).toBool()
               && variant.value(QLatin1String("isActive")).toBool(true);
    }

    // Finds a variant by id through the server's own lookup first and walks the products only when
    // that hit is not counted. Returns nullopt for an unknown id and for one that is inactive or
    // belongs to a service, so the routes answer both cases alike.
    std::optional<VariantRef> variant(const QString& id) const
    {
        const DevApi::VariantPlace place = api->variantPlace(org, id);
        if (!place.found()) return std::nullopt;
        const QJsonObject& p = products().at(place.product);
        const QJsonObject v = p.value(QLatin1String("variants")).toArray().at(place.variant).toObject();
        if (counted(p, v)) return VariantRef{p, v};
        // Its first product does not count it: another one may have the same id.
        for (const VariantRef& r : variants())
            if (textOf(r.variant.value(QLatin1String("id"))) == id) return r;
        return std::nullopt;
    }

    // Changes the entry of the variant at the location; false when the variant is unknown.
    bool change(const QString& variantId, const QString& location, const std::function<void(QJsonObject&)>& edit) const
    {
        // Only the place of the variant is asked for here, not whether it counts as stock; callers
        // that care about that go through variant() first.
        const DevApi::VariantPlace place = api->variantPlace(org, variantId);
        if (!place.found()) return false;
        // The product is taken by reference, but everything below it comes out of the JSON as a
        // copy. The edit therefore has to be put back level by level: entry into inventory,
        // inventory into variant, variant into the variants list, and that list into the product.
        // Leaving out one step would lose the change without any error.
        QJsonObject& p = products()[place.product];
        QJsonArray vs = p.value(QLatin1String("variants")).toArray();
        QJsonObject v = vs.at(place.variant).toObject();
        QJsonArray inv = v.value(QLatin1String("inventory")).toArray();
        qsizetype at = -1;
        for (qsizetype k = 0; k < inv.size(); ++k)
            if (textOf(inv.at(k).toObject().value(QLatin1String("locationId"))) == location) at = k;
        // A location the variant has not been stocked at starts from quantity 0, so an edit that
        // sets just one other field still leaves a complete entry behind.
        QJsonObject e = at >= 0 ? inv.at(at).toObject()
                                : QJsonObject{{QStringLiteral("locationId"), location}, {QStringLiteral("quantity"), 0}};
        edit(e);
        if (at >= 0) inv.replace(at, e);
        else inv.append(e);
        v.insert(QStringLiteral("inventory"), inv);
        vs.replace(place.variant, v);
        p.insert(QStringLiteral("variants"), vs);
        // Stamped after each edit, also when only the threshold changed or the quantity came out
        // the same, since this function does not compare old and new.
        p.insert(QStringLiteral("updatedAt"), api->stamp());
        return true;
    }

    // Gives an empty object when the variant has no entry at the location. Read through num(),
    // that means quantity 0, so callers need no separate case for a variant that was never stocked
    // there.
    QJsonObject entry(const VariantRef& r, const QString& location) const
    {
        for (const QJsonValue& e : r.variant.value(QLatin1String("inventory")).toArray())
            if (textOf(e.toObject().value(QLatin1String("locationId"))) == location) return e.toObject();
        return {};
    }

    // An empty result means the location is unknown. The transfer and the new stocktake use it as
    // their existence check, so a location stored without a name is refused there as well.
    QString locationName(const QString& id) const
    {
        for (const QJsonObject& l : api->rowsOf(org, QStringLiteral("locations")))
            if (textOf(l.value(QLatin1String("id"))) == id) return textOf(l.value(QLatin1String("name")));
        return {};
    }

    static QJsonObject variantJson(const VariantRef& r)
    {
        // The product's own imageUrl goes first, then the first entry of its images, and null when
        // it has neither.
        const QJsonArray images = r.product.value(QLatin1String("images")).toArray();
        QJsonValue image = r.product.value(QLatin1String("imageUrl"));
        if (!present(image) && !images.isEmpty()) image = images.first();
        QJsonObject product{{QStringLiteral("id"), r.product.value(QLatin1String("id"))},
                            {QStringLiteral("name"), r.product.value(QLatin1String("name"))},
                            {QStringLiteral("imageUrl"), present(image) ? image : QJsonValue()}};
        // The variant's name is sent only when the product has more than one, and null otherwise.
        // Inactive variants count here too: a product with one active and one inactive variant
        // still shows the name. The search text in the stock list and the titles in lineFor()
        // follow the same rule.
        const bool named = r.product.value(QLatin1String("variants")).toArray().size() > 1;
        return QJsonObject{{QStringLiteral("id"), r.variant.value(QLatin1String("id"))},
                           {QStringLiteral("name"), named ? r.variant.value(QLatin1String("name")) : QJsonValue()},
                           {QStringLiteral("sku"), r.variant.value(QLatin1String("sku"))},
                           {QStringLiteral("barcode"), r.variant.value(QLatin1String("barcode"))},
                           {QStringLiteral("product"), product}};
    }

    // The row of a variant at a location; `held`: what the shop's orders
    // hold at the location (see reservedStock()).
    QJsonObject stockRow(const VariantRef& r, const QString& location, const QHash<QString, double>& held) const
    {
        // A missing entry gives a row with quantity 0, so a variant has a row at a location even
        // before its first stock. What is available is quantity minus reserved and is not cut off
        // at zero: 3 in stock with 5 held gives -2. The `held` passed in must belong to this same
        // location.
        const QJsonObject e = entry(r, location);
        const double qty = num(e.value(QLatin1String("quantity")));
        const QString variantId = textOf(r.variant.value(QLatin1String("id")));
        const double reserved = held.value(variantId);
        return QJsonObject{{QStringLiteral("id"), rowIdOf(variantId, location)},
                           {QStringLiteral("variantId"), variantId},
                           {QStringLiteral("locationId"), location},
                           {QStringLiteral("quantity"), qty},
                           {QStringLiteral("reserved"), reserved},
                           {QStringLiteral("available"), qty - reserved},
                           {QStringLiteral("lowStockThreshold"), qint64(num(e.value(QLatin1String("lowStockThreshold"))))},
                           {QStringLiteral("variant"), withUnit(variantJson(r), r.product)}};
    }

    // The variant's product with its unit ({id, name}), when it has one.
    QJsonObject withUnit(QJsonObject variant, const QJsonObject& product) const
    {
        // The unit can come in three shapes: an object in "unit", an id as text in "unit", or an
        // id in "unitId". An object that already has a name is used as it is; otherwise the id is
        // looked up among the organisation's units.
        QJsonObject unit;
        const QJsonValue own = product.value(QLatin1String("unit"));
        if (own.isObject()) unit = own.toObject();
        const QString id = own.isObject() ? textOf(unit.value(QLatin1String("id")))
                                          : own.isString() ? own.toString() : textOf(product.value(QLatin1String("unitId")));
        if (!unit.contains(QLatin1String("name")) && !id.isEmpty())
            for (const QJsonObject& u : api->rowsOf(org, QStringLiteral("units")))
                if (textOf(u.value(QLatin1String("id"))) == id)
                    unit = QJsonObject{{QStringLiteral("id"), u.value(QLatin1String("id"))}, {QStringLiteral("name"), u.value(QLatin1String("name"))}};
        // Without a unit object and without a match for the id there is nothing to add, and the
        // variant goes back without a "unit" key.
        if (unit.isEmpty()) return variant;
        // The nested product is a copy, so it is taken out, extended and put back. `variant`
        // itself was passed by value, so the caller's object stays as it was.
        QJsonObject p = variant.value(QLatin1String("product")).toObject();
        p.insert(QStringLiteral("unit"), unit);
        variant.insert(QStringLiteral("product"), p);
        return variant;
    }

    // The rules the stock list's filters and the summary's counts share, as
    // the desktop stock view tells them (see stockStanding()): sold out when
    // nothing is free, running low when what is free is at most the row's
    // threshold (5 without one); never both.
    static bool lowRow(const QJsonObject& e, double reserved) { return stockStanding(e, reserved) == LedgerStock::low; }
    static bool outRow(const QJsonObject& e, double reserved) { return stockStanding(e, reserved) == LedgerStock::out; }

    // Records a movement and returns it.
    QJsonObject move(const DevApi::Call& c, const VariantRef& r, const QString& location, const QString& type,
                     double before, double after, const QString& notes = {}, const QString& refType = {},
                     const QString& refName = {}) const
    {
        // Only writes the record; the stock itself is changed by setStock(). The quantity is
        // signed: going from 10 to 7 stores -3, with 10 and 7 beside it. The write-off correction
        // relies on that sign and on quantityBefore.
        QJsonObject m{{QStringLiteral("id"), api->newId(QStringLiteral("mov"))},
                      {QStringLiteral("type"), type},
                      {QStringLiteral("variantId"), r.variant.value(QLatin1String("id"))},
                      {QStringLiteral("locationId"), location},
                      {QStringLiteral("quantity"), after - before},
                      {QStringLiteral("quantityBefore"), before},
                      {QStringLiteral("quantityAfter"), after},
                      {QStringLiteral("createdAt"), api->stamp()},
                      {QStringLiteral("user"), QJsonObject{{QStringLiteral("name"), api->userName(c.userId)}}},
                      {QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), location},
                                                               {QStringLiteral("name"), locationName(location)}}},
                      {QStringLiteral("variant"), withUnit(variantJson(r), r.product)}};
        // The optional fields are left out when empty, not stored as empty text.
        if (!notes.isEmpty()) m.insert(QStringLiteral("notes"), notes);
        if (!refType.isEmpty()) m.insert(QStringLiteral("referenceType"), refType);
        if (!refName.isEmpty()) m.insert(QStringLiteral("referenceName"), refName);
        // Put at the front, so the newest movement comes first in the stored list. This moves the
        // other rows, so a pointer from findById() into this list must not be used after it.
        api->rowsOf(org, QStringLiteral("inventoryMovements")).prepend(m);
        return m;
    }

    // Sets the stock of a variant at a location, recording the movement.
    void setStock(const DevApi::Call& c, const VariantRef& r, const QString& location, double after,
                  const QString& type, const QString& notes = {}, const QString& refType = {},
                  const QString& refName = {}) const
    {
        // Runs ahead of the change, while the stock still has its old quantity.
        readyMovements(*api, org);
        // The old quantity is read from the caller's snapshot, not from the live product. `r`
        // therefore has to be fetched after any earlier change to the same variant, or the
        // movement would record an outdated starting quantity. `after` is the final stock, not a
        // difference.
        const double before = num(entry(r, location).value(QLatin1String("quantity")));
        change(textOf(r.variant.value(QLatin1String("id"))), location,
               [after](QJsonObject& e) { e.insert(QStringLiteral("quantity"), after); });
        move(c, r, location, type, before, after, notes, refType, refName);
    }
};

// Returns a pointer into the list itself, so edits through it are stored at once. It holds only as
// long as no row is added to or removed from that list. The first match wins, and nullptr means
// there is none.
QJsonObject* findById(QList<QJsonObject>& rows, const QString& id)
{
    for (QJsonObject& r : rows)
        if (textOf(r.value(QLatin1String("id"))) == id) return &r;
    return nullptr;
}

}  // namespace

void installStockRoutes(DevApi& api)
{
    // The handlers keep this pointer by value, so the DevApi must outlive its routes. The helper
    // lambdas below are copied into the handlers that use them.
    DevApi* self = &api;
    // A StockPlace is made anew for each call, because the organisation comes from the call and
    // not from the server.
    const auto place = [self](const DevApi::Call& c) { return StockPlace{self, c.orgId}; };
    const auto notFound = [] { return DevApi::error(404, QStringLiteral("Not found")); };

    // ---- Stock rows ----------------------------------------------------------------

    api.route("GET", QStringLiteral("/inventory"), [place](DevApi::Call& c) {
        const StockPlace s = place(c);
        const QString location = c.query(QStringLiteral("locationId"));
        const QString search = c.query(QStringLiteral("search")).trimmed().toLower();
        const bool lowOnly = c.query(QStringLiteral("lowStock")) == QLatin1String("true");
        const bool outOnly = c.query(QStringLiteral("outOfStock")) == QLatin1String("true");
        // Without a locationId each variant gets one row per location: 10 variants and 3 locations
        // make 30 rows before the filters.
        QStringList locations;
        if (!location.isEmpty()) locations << location;
        else
            for (const QJsonObject& l : s.api->rowsOf(c.orgId, QStringLiteral("locations")))
                locations << textOf(l.value(QLatin1String("id")));
        // Runs parallel to `locations`: held.at(l) belongs to locations.at(l). Worked out once per
        // location up front instead of once per row.
        QList<QHash<QString, double>> held;
        for (const QString& at : std::as_const(locations)) held << reservedStock(*s.api, c.orgId, at);
        // The variants the rows are of, each with the text a search looks
        // into (what the row's "variant" shows: the variant's name only
        // beside others), kept per product with its row as it was.
        struct Listed {
            // The product row these results were made from. Results are used again only while the
            // product still equals it, and since the inventory lies inside the product, a stock
            // change makes them unequal too.
            QJsonObject row;
            // Runs parallel to `hays`: the text at an index belongs to the variant at that index.
            QList<QJsonObject> variants;
            QStringList hays;
        };
        // A reference to what the last call for this organisation left behind, so assigning to it
        // below is what saves the new state.
        QList<Listed>& kept = s.api->kept<QHash<QString, QList<Listed>>>("stock.listed")[c.orgId];
        const QList<QJsonObject> products = s.products();
        QList<Listed> listed;
        listed.reserve(products.size());
        QList<VariantRef> all;
        QList<const QString*> hays;
        for (qsizetype i = 0; i < products.size(); ++i) {
            const QJsonObject& p = products.at(i);
            // Compared position by position. When a product is inserted at the front, the later
            // ones no longer line up and are built again once; that costs time but does not change
            // the answer.
            if (i < kept.size() && kept.at(i).row == p) {
                listed << kept.at(i);
            } else {
                // A product that is inactive or a service still gets its entry, just without
                // variants. Skipping it would shift the positions, and the comparison with the
                // kept list would fail for each product after it.
                Listed here{p, {}, {}};
                if (p.value(QLatin1String("isActive")).toBool(true) && !p.value(QLatin1String("isService")).toBool()) {
                    const QJsonArray variants = p.value(QLatin1String("variants")).toArray();
                    for (const QJsonValue& vv : variants) {
                        const QJsonObject v = vv.toObject();
                        if (!v.value(QLatin1String("isActive")).toBool(true)) continue;
                        here.variants << v;
                        // One lower-case text of product name, variant name, sku and barcode.
                        // Product "Shirt" with variants, one of them "Red" with sku "SH-1" and
                        // barcode "460", gives "shirt red sh-1 460", so a search for "red sh"
                        // matches across two fields.
                        here.hays << (textOf(p.value(QLatin1String("name"))) + u' '
                                      + (variants.size() > 1 ? textOf(v.value(QLatin1String("name"))) : QString()) + u' '
                                      + textOf(v.value(QLatin1String("sku"))) + u' ' + textOf(v.value(QLatin1String("barcode"))))
                                         .toLower();
                    }
                }
                listed << here;
            }
        }
        // Must come before the next loop: `hays` collects pointers to texts inside `kept`, and
        // they hold only as long as `kept` is not changed again in this call. The as_const below
        // keeps the loop from detaching the list.
        kept = listed;
        for (const Listed& l : std::as_const(kept))
            for (qsizetype k = 0; k < l.variants.size(); ++k) {
                all << VariantRef{l.row, l.variants.at(k)};
                hays << &l.hays.at(k);
            }
        // The rows that match (a variant at a location), made into answers
        // for the page only.
        QList<QPair<qsizetype, qsizetype>> matching;  // variant, location
        // Only index pairs are gathered here. The total needs the full number of matches, but
        // building the JSON is the costly part and is left to the rows of the asked page.
        for (qsizetype k = 0; k < all.size(); ++k) {
            const VariantRef& r = all.at(k);
            // The search is one piece of text and is not split into words: "red shirt" does not
            // find "shirt red".
            if (!search.isEmpty() && !hays.at(k)->contains(search)) continue;
            for (qsizetype l = 0; l < locations.size(); ++l) {
                // The entry and what is held are looked up only when a filter needs them. A row
                // must pass each filter that is set, and as a row has just one standing, asking
                // for low and sold out together gives no rows.
                if (lowOnly || outOnly) {
                    const QJsonObject e = s.entry(r, locations.at(l));
                    const double reserved = held.at(l).value(textOf(r.variant.value(QLatin1String("id"))));
                    if ((lowOnly && !StockPlace::lowRow(e, reserved)) || (outOnly && !StockPlace::outRow(e, reserved))) continue;
                }
                matching << qMakePair(k, l);
            }
        }
        // A missing, unreadable or negative page becomes 1. The limit falls back to 30 and is
        // capped at 1000, and the answer reports the values actually used.
        const int page = std::max(1, c.query(QStringLiteral("page")).toInt());
        int limit = c.query(QStringLiteral("limit")).toInt();
        if (limit <= 0) limit = 30;
        limit = std::min(limit, 1000);
        QJsonArray data;
        // Page 2 with limit 30 covers the matches 30 to 59. The products are worked out as
        // qsizetype, so a huge page number does not overflow an int where qsizetype is wider. A
        // page past the end gives empty data with the true total.
        for (qsizetype i = qsizetype(page - 1) * limit; i < matching.size() && i < qsizetype(page) * limit; ++i)
            data.append(s.stockRow(all.at(matching.at(i).first), locations.at(matching.at(i).second), held.at(matching.at(i).second)));
        return FakeReply::json(QJsonObject{{QStringLiteral("data"), data},
                                           {QStringLiteral("total"), matching.size()},
                                           {QStringLiteral("page"), page},
                                           {QStringLiteral("limit"), limit}});
    });

    api.route("GET", QStringLiteral("/inventory/summary"), [place](DevApi::Call& c) {
        const StockPlace s = place(c);
        const QString location = c.query(QStringLiteral("locationId"));
        // Without a location, the rows of every location, as the list has.
        QStringList places;
        if (!location.isEmpty()) places << location;
        else
            for (const QJsonObject& l : s.api->rowsOf(c.orgId, QStringLiteral("locations")))
                places << textOf(l.value(QLatin1String("id")));
        // Each product's counted rows (quantity, price), kept with its
        // row as it was: a row still the same gives the same; the sums run
        // in the same order as over the rows themselves.
        struct Stock {
            // One of these stands for one variant at one location, not for a variant as a whole.
            double quantity = 0;
            double price = 0;
            bool low = false;
            bool out = false;
        };
        struct Counted {
            QJsonObject row;
            QList<Stock> variants;
        };
        // ... as long as the orders hold the same.
        struct Kept {
            // The low and sold-out flags depend on what orders hold, which is not part of the
            // product row. That is why it is kept here as well and compared on its own.
            QList<QHash<QString, double>> held;
            QList<Counted> products;
        };
        QList<QHash<QString, double>> held;
        for (const QString& at : std::as_const(places)) held << reservedStock(*s.api, c.orgId, at);
        // The key includes the location because the figures differ per location; a summary over
        // all locations has its own entry, with nothing after the line break.
        Kept& kept = s.api->kept<QHash<QString, Kept>>("stock.summary")[c.orgId + QLatin1Char('\n') + location];
        // When the held quantities differ, all products are counted again. With no location asked
        // for, a new location adds one more entry to `held` and so has the same effect.
        if (kept.held != held) kept = Kept{held, {}};
        const QList<QJsonObject> products = s.products();
        QList<Counted> counted;
        counted.reserve(products.size());
        int variants = 0, low = 0, out = 0;
        double units = 0, value = 0;
        for (qsizetype i = 0; i < products.size(); ++i) {
            const QJsonObject& p = products.at(i);
            Counted here;
            // The same comparison by position as in the stock list: equal rows bring their
            // finished figures along, others are counted below.
            if (i < kept.products.size() && kept.products.at(i).row == p) {
                here = kept.products.at(i);
            } else {
                here.row = p;
                if (p.value(QLatin1String("isActive")).toBool(true) && !p.value(QLatin1String("isService")).toBool())
                    for (const QJsonValue& v : p.value(QLatin1String("variants")).toArray()) {
                        const VariantRef r{p, v.toObject()};
                        if (!r.variant.value(QLatin1String("isActive")).toBool(true)) continue;
                        const QString variantId = textOf(r.variant.value(QLatin1String("id")));
                        // Each active variant gives a figure for each location, also where it has
                        // no entry; such a row counts with quantity 0.
                        for (qsizetype k = 0; k < places.size(); ++k) {
                            const QJsonObject e = s.entry(r, places.at(k));
                            const double reserved = held.at(k).value(variantId);
                            here.variants << Stock{num(e.value(QLatin1String("quantity"))), num(r.variant.value(QLatin1String("price"))),
                                                   StockPlace::lowRow(e, reserved), StockPlace::outRow(e, reserved)};
                        }
                    }
            }
            for (const Stock& v : std::as_const(here.variants)) {
                // Counts rows, not distinct variants: 2 variants over 3 locations add 6. That way
                // the number matches the total of the unfiltered stock list.
                ++variants;
                units += v.quantity;
                value += v.quantity * v.price;
                low += v.low ? 1 : 0;
                out += v.out ? 1 : 0;
            }
            counted << here;
        }
        // Replaced as a whole, so products that have gone from the list drop out of what is kept.
        kept.products = counted;
        return FakeReply::json(QJsonObject{{QStringLiteral("totalUnits"), units},
                                           {QStringLiteral("totalValueRetail"), std::round(value)},
                                           {QStringLiteral("variants"), variants},
                                           {QStringLiteral("lowStock"), low},
                                           {QStringLiteral("outOfStock"), out},
                                           {QStringLiteral("quantity"), units},
                                           {QStringLiteral("value"), value}});
    });

    // Adjustments: add (negative: a write-off) or set.
    api.route("PATCH", QStringLiteral("/inventory"), [place](DevApi::Call& c) {
        const StockPlace s = place(c);
        const QJsonArray items = c.body.value(QLatin1String("items")).toArray();
        if (items.isEmpty()) return DevApi::error(400, QStringLiteral("items is required"));
        // All variants are checked before the first change, so a request with one unknown variant
        // is refused without having booked the others.
        for (const QJsonValue& v : items) {
            const QJsonObject it = v.toObject();
            if (!s.variant(textOf(it.value(QLatin1String("variantId")))))
                return DevApi::error(404, QStringLiteral("Variant not found"));
        }
        for (const QJsonValue& v : items) {
            const QJsonObject it = v.toObject();
            // Fetched inside the loop because an earlier item may have changed the same variant.
            // With 5 in stock, adding 2 and then 3 must go 5, 7, 10; a reference taken before the
            // loop would end at 8. The check above makes the dereference valid.
            const VariantRef r = *s.variant(textOf(it.value(QLatin1String("variantId"))));
            const QString loc = textOf(it.value(QLatin1String("locationId")));
            const double before = num(s.entry(r, loc).value(QLatin1String("quantity")));
            const double qty = num(it.value(QLatin1String("quantity")));
            // Anything but "set" adds to the stock, including a missing mode.
            const bool set = it.value(QLatin1String("mode")).toString() == QLatin1String("set");
            const double after = set ? qty : before + qty;
            // With 10 in stock, adding -3 and setting 7 both end at 7, but only the first is a
            // write-off. The type matters later, because the correction route accepts nothing
            // else.
            const QString type = !set && qty < 0 ? QStringLiteral("write_off") : QStringLiteral("adjustment");
            s.setStock(c, r, loc, after, type, it.value(QLatin1String("notes")).toString());
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    api.route("PATCH", QStringLiteral("/inventory/:id"), [place, notFound](DevApi::Call& c) {
        const StockPlace s = place(c);
        const QString id = c.params.value(QStringLiteral("id"));
        // Walks a copy of the variants, so change() may edit the live products inside the loop.
        // The route returns right after the first match.
        for (const VariantRef& r : s.variants())
            for (const QJsonValue& e : r.variant.value(QLatin1String("inventory")).toArray()) {
                const QString loc = textOf(e.toObject().value(QLatin1String("locationId")));
                if (rowIdOf(textOf(r.variant.value(QLatin1String("id"))), loc) != id) continue;
                // A missing or unreadable threshold reads as 0, and a fraction is cut off when
                // stored: 4.9 becomes 4.
                const double threshold = num(c.body.value(QLatin1String("lowStockThreshold")));
                if (threshold < 0) return DevApi::error(400, QStringLiteral("lowStockThreshold must not be negative"));
                s.change(textOf(r.variant.value(QLatin1String("id"))), loc, [threshold](QJsonObject& entry) {
                    entry.insert(QStringLiteral("lowStockThreshold"), qint64(threshold));
                });
                // The variant is fetched again because `r` still has the old threshold, and the
                // answer must show the new one.
                return FakeReply::json(s.stockRow(*s.variant(textOf(r.variant.value(QLatin1String("id")))), loc,
                                                  reservedStock(*s.api, c.orgId, loc)));
            }
        return notFound();
    });

    // ---- Movements ---------------------------------------------------------------------

    api.route("GET", QStringLiteral("/inventory/movements"), [self](DevApi::Call& c) {
        // Called before the list is read, as setStock() calls it before adding to the list.
        readyMovements(*self, c.orgId);
        return self->paged(c, self->rowsOf(c.orgId, QStringLiteral("inventoryMovements")));
    });

    api.route("PATCH", QStringLiteral("/inventory/movements/:id/writeoff"), [place, notFound](DevApi::Call& c) {
        const StockPlace s = place(c);
        QList<QJsonObject>& moves = s.api->rowsOf(c.orgId, QStringLiteral("inventoryMovements"));
        QJsonObject* m = findById(moves, c.params.value(QStringLiteral("id")));
        if (!m) return notFound();
        if (m->value(QLatin1String("type")).toString() != QLatin1String("write_off"))
            return DevApi::error(400, QStringLiteral("Only write-offs can be corrected"));
        const QJsonValue q = c.body.value(QLatin1String("quantity"));
        const double wanted = num(q);
        // The type is checked on the raw value because num() turns a missing quantity into 0, and
        // 0 means "remove this write-off" further down. Without isDouble() an empty request would
        // delete the movement.
        if (!q.isDouble() || wanted < 0 || wanted != std::floor(wanted))
            return DevApi::error(400, QStringLiteral("quantity must be a whole number, not negative"));
        readyMovements(*s.api, c.orgId);
        // Write-offs are stored as negative quantities, so the sign is turned: a stored -3 means 3
        // were written off.
        const double was = -num(m->value(QLatin1String("quantity")));
        const QString variantId = textOf(m->value(QLatin1String("variantId")));
        const QString loc = textOf(m->value(QLatin1String("locationId")));
        // Takes back the old write-off and applies the new one to the stock as it is now, so what
        // happened since is kept. With 7 left after writing off 3, correcting it to 1 gives 7 + 3
        // - 1 = 9. It uses change() and not setStock(), which would record a second movement.
        s.change(variantId, loc, [&](QJsonObject& e) {
            e.insert(QStringLiteral("quantity"), num(e.value(QLatin1String("quantity"))) + was - wanted);
        });
        // Copied out first, because `m` points into the list that removeIf() is about to
        // rearrange.
        const QString id = textOf(m->value(QLatin1String("id")));
        if (wanted == 0) {
            moves.removeIf([&](const QJsonObject& r) { return textOf(r.value(QLatin1String("id"))) == id; });
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        // The movement is corrected in place: with 10 before and 1 now written off, it becomes -1
        // with 9 after.
        m->insert(QStringLiteral("quantity"), -wanted);
        m->insert(QStringLiteral("quantityAfter"), num(m->value(QLatin1String("quantityBefore"))) - wanted);
        return FakeReply::json(*m);
    });

    api.route("POST", QStringLiteral("/inventory/transfer"), [place](DevApi::Call& c) {
        const StockPlace s = place(c);
        const QString from = textOf(c.body.value(QLatin1String("fromLocationId")));
        const QString to = textOf(c.body.value(QLatin1String("toLocationId")));
        const QJsonArray items = c.body.value(QLatin1String("items")).toArray();
        // The target has to be a known location with a name; for the source it is enough that it
        // is given and differs from the target.
        if (from.isEmpty() || to.isEmpty() || from == to || s.locationName(to).isEmpty())
            return DevApi::error(400, QStringLiteral("Choose two different locations"));
        if (items.isEmpty()) return DevApi::error(400, QStringLiteral("items is required"));
        // Checked for all items before anything moves, so a bad item further down does not leave
        // half a transfer behind.
        for (const QJsonValue& v : items) {
            const QJsonObject it = v.toObject();
            if (!s.variant(textOf(it.value(QLatin1String("variantId")))) || num(it.value(QLatin1String("quantity"))) <= 0)
                return DevApi::error(400, QStringLiteral("Each item needs a known variant and a positive quantity"));
        }
        const QString notes = c.body.value(QLatin1String("notes")).toString();
        for (const QJsonValue& v : items) {
            const QJsonObject it = v.toObject();
            const VariantRef r = *s.variant(textOf(it.value(QLatin1String("variantId"))));
            const double qty = num(it.value(QLatin1String("quantity")));
            const double fromBefore = num(s.entry(r, from).value(QLatin1String("quantity")));
            // Each item makes two movements, and each names the other end: the outgoing one the
            // target, the incoming one the source. Moving 3 from a place with 10 to one with 4
            // records -3 (10 to 7) and +3 (4 to 7).
            s.setStock(c, r, from, fromBefore - qty, QStringLiteral("transfer_out"), notes, QStringLiteral("transfer"),
                       s.locationName(to));
            // `r` still shows the inventory from before the outgoing step, so the incoming step
            // starts from the variant as it is stored now.
            const VariantRef fresh = *s.variant(textOf(it.value(QLatin1String("variantId"))));
            const double toBefore = num(s.entry(fresh, to).value(QLatin1String("quantity")));
            s.setStock(c, fresh, to, toBefore + qty, QStringLiteral("transfer_in"), notes, QStringLiteral("transfer"),
                       s.locationName(from));
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}, 201);
    });

    // ---- Stocktakes ---------------------------------------------------------------------

    // The counts of a record and the differences of its lines (expected
    // quantities are taken when a line is added).
    const auto recompute = [](const DevApi::Call&, QJsonObject& doc) {
        // Works on a copy of the lines and puts it back at the end. Run it after each change to
        // the lines or their counts, since it brings the differences and both counters up to date.
        // The expected quantity is only read here, so later sales do not shift it.
        QJsonArray items = doc.value(QLatin1String("items")).toArray();
        int counted = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject line = items.at(i).toObject();
            const QJsonValue cq = line.value(QLatin1String("countedQty"));
            if (present(cq)) {
                ++counted;
                // Negative means missing goods: 10 expected and 8 counted at a price of 2.50 gives
                // a difference of -2 and a value of -5.
                const double diff = num(cq) - num(line.value(QLatin1String("expectedQty")));
                line.insert(QStringLiteral("difference"), diff);
                line.insert(QStringLiteral("differenceValue"), std::round(diff * num(line.value(QLatin1String("price")))));
            } else {
                // An uncounted line has no difference at all, which is not the same as a
                // difference of 0, where the count agrees with the books.
                line.insert(QStringLiteral("difference"), QJsonValue());
                line.insert(QStringLiteral("differenceValue"), 0);
            }
            items.replace(i, line);
        }
        doc.insert(QStringLiteral("items"), items);
        doc.insert(QStringLiteral("itemsCount"), items.size());
        doc.insert(QStringLiteral("countedCount"), counted);
    };
    // The record as the caller may see it: blind counts hide the books from staff.
    const auto view = [self](const DevApi::Call& c, QJsonObject doc, bool withItems) {
        // `doc` was passed by value, so blanking fields below affects the answer only and the
        // stored record keeps its real figures. The flag is set in any case, so a client can tell
        // hidden values from missing ones.
        const bool hide = doc.value(QLatin1String("blind")).toBool() && !self->isManager(c);
        doc.insert(QStringLiteral("hideExpected"), hide);
        // The list of stocktakes goes without lines, but itemsCount and countedCount stay, so
        // recompute() has to run before this.
        if (!withItems) {
            doc.remove(QStringLiteral("items"));
            return doc;
        }
        if (hide) {
            QJsonArray items = doc.value(QLatin1String("items")).toArray();
            for (qsizetype i = 0; i < items.size(); ++i) {
                QJsonObject line = items.at(i).toObject();
                line.insert(QStringLiteral("expectedQty"), QJsonValue());
                line.insert(QStringLiteral("difference"), QJsonValue());
                line.insert(QStringLiteral("differenceValue"), 0);
                items.replace(i, line);
            }
            doc.insert(QStringLiteral("items"), items);
        }
        return doc;
    };
    const auto lineFor = [self](const VariantRef& r, const StockPlace& s, const QString& location) {
        // A product with several variants gets a title such as "Shirt, Red"; with a single variant
        // the product name stands alone.
        const QString title = textOf(r.product.value(QLatin1String("name")))
                              + (r.product.value(QLatin1String("variants")).toArray().size() > 1
                                     ? QStringLiteral(", ") + textOf(r.variant.value(QLatin1String("name")))
                                     : QString());
        // Used only for its choice of picture, so that lines and stock rows show the same one.
        const QJsonObject v = StockPlace::variantJson(r);
        // The line takes copies of name, price and expected quantity at this moment. It starts
        // uncounted, with countedQty null.
        return QJsonObject{{QStringLiteral("id"), self->newId(QStringLiteral("stl"))},
                           {QStringLiteral("variantId"), r.variant.value(QLatin1String("id"))},
                           {QStringLiteral("name"), title},
                           {QStringLiteral("sku"), r.variant.value(QLatin1String("sku"))},
                           {QStringLiteral("barcode"), r.variant.value(QLatin1String("barcode"))},
                           {QStringLiteral("imageUrl"), v.value(QLatin1String("product")).toObject().value(QLatin1String("imageUrl"))},
                           {QStringLiteral("price"), r.variant.value(QLatin1String("price"))},
                           {QStringLiteral("expectedQty"), num(s.entry(r, location).value(QLatin1String("quantity")))},
                           {QStringLiteral("countedQty"), QJsonValue()},
                           {QStringLiteral("difference"), QJsonValue()},
                           {QStringLiteral("differenceValue"), 0},
                           {QStringLiteral("reason"), QJsonValue()}};
    };
    // Adds the lines of a fill mode that the stocktake lacks.
    const auto fill = [place, lineFor](const DevApi::Call& c, QJsonObject& doc, const QString& mode) {
        const StockPlace s = place(c);
        const QString location = textOf(doc.value(QLatin1String("locationId")));
        QJsonArray items = doc.value(QLatin1String("items")).toArray();
        // Variants that already have a line are skipped, so filling again later keeps the counts
        // and reasons entered so far.
        QSet<QString> have;
        for (const QJsonValue& v : items) have.insert(textOf(v.toObject().value(QLatin1String("variantId"))));
        for (const VariantRef& r : s.variants()) {
            const QString id = textOf(r.variant.value(QLatin1String("id")));
            if (have.contains(id)) continue;
            // "in_stock" leaves out variants with nothing or less than nothing at the location.
            // Any other mode takes each counted variant, which is why the fill route checks the
            // mode beforehand.
            if (mode == QLatin1String("in_stock") && num(s.entry(r, location).value(QLatin1String("quantity"))) <= 0) continue;
            items.append(lineFor(r, s, location));
        }
        // Only the lines are put back here; the counters are left to the recompute() that callers
        // run next.
        doc.insert(QStringLiteral("items"), items);
    };
    // The common entry check for routes that change a stocktake. It returns the refusal to send,
    // or nullopt with *out set to the stored record; on a refusal *out is not touched. The pointer
    // leads into the live list, so edits through it are stored at once and no stocktake may be
    // added while it is in use.
    const auto draftOf = [self](DevApi::Call& c, QJsonObject** out) -> std::optional<FakeReply> {
        QJsonObject* doc = findById(self->rowsOf(c.orgId, QStringLiteral("stocktakes")), c.params.value(QStringLiteral("id")));
        if (!doc) return DevApi::error(404, QStringLiteral("Stocktake not found"));
        if (doc->value(QLatin1String("status")).toString() != QLatin1String("draft"))
            return DevApi::error(400, QStringLiteral("The stocktake is closed"));
        *out = doc;
        return std::nullopt;
    };

    api.route("GET", QStringLiteral("/stocktakes"), [self, recompute, view](DevApi::Call& c) {
        const QString location = c.query(QStringLiteral("locationId"));
        int limit = c.query(QStringLiteral("limit")).toInt();
        if (limit <= 0) limit = 50;
        // The list and each `doc` in the loop below are copies, so sorting and recomputing here do
        // not touch the stored records.
        QList<QJsonObject> rows = self->rowsOf(c.orgId, QStringLiteral("stocktakes"));
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
            // Compares the stamps as text, newest first. Records with equal stamps keep their
            // stored order because the sort is stable.
            return a.value(QLatin1String("createdAt")).toString() > b.value(QLatin1String("createdAt")).toString();
        });
        QJsonArray items;
        for (QJsonObject doc : rows) {
            if (!location.isEmpty() && textOf(doc.value(QLatin1String("locationId"))) != location) continue;
            recompute(c, doc);
            items.append(view(c, doc, false));
            if (items.size() >= limit) break;
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("total"), items.size()}});
    });

    api.route("GET", QStringLiteral("/stocktakes/:id"), [self, recompute, view, notFound](DevApi::Call& c) {
        QJsonObject* doc = findById(self->rowsOf(c.orgId, QStringLiteral("stocktakes")), c.params.value(QStringLiteral("id")));
        if (!doc) return notFound();
        // Here, unlike in the list, the record is recomputed where it is stored.
        recompute(c, *doc);
        return FakeReply::json(view(c, *doc, true));
    });

    api.route("POST", QStringLiteral("/stocktakes"), [self, place, fill, recompute, view](DevApi::Call& c) {
        const StockPlace s = place(c);
        const QString location = textOf(c.body.value(QLatin1String("locationId")));
        // An unknown location is refused as well, since locationName() gives an empty text for it.
        if (location.isEmpty() || s.locationName(location).isEmpty())
            return DevApi::error(400, QStringLiteral("Choose a location"));
        // Without a fill mode, or with one that is not text, the record starts with what is in
        // stock; "none" starts it empty.
        const QString mode = c.body.value(QLatin1String("fill")).toString(QStringLiteral("in_stock"));
        QList<QJsonObject>& all = self->rowsOf(c.orgId, QStringLiteral("stocktakes"));
        qint64 number = 0;
        // One above the highest number so far, and 1 for the first. With the numbers 1 and 4
        // stored the next is 5, where counting the records would give 3.
        for (const QJsonObject& d : all) number = std::max(number, qint64(num(d.value(QLatin1String("number")))));
        QJsonObject doc{{QStringLiteral("id"), self->newId(QStringLiteral("stk"))},
                        {QStringLiteral("number"), number + 1},
                        {QStringLiteral("status"), QStringLiteral("draft")},
                        {QStringLiteral("blind"), c.body.value(QLatin1String("blind")).toBool()},
                        {QStringLiteral("note"), QJsonValue()},
                        {QStringLiteral("createdAt"), self->stamp()},
                        {QStringLiteral("createdBy"), QJsonObject{{QStringLiteral("name"), self->userName(c.userId)}}},
                        {QStringLiteral("locationId"), location},
                        {QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), location},
                                                                 {QStringLiteral("name"), s.locationName(location)}}},
                        {QStringLiteral("surplusQty"), 0},
                        {QStringLiteral("shortageQty"), 0},
                        {QStringLiteral("items"), QJsonArray()}};
        // Filled and recomputed while still a local object, then added to the list, so the stored
        // record is complete from the start.
        if (mode != QLatin1String("none")) fill(c, doc, mode);
        recompute(c, doc);
        all.append(doc);
        return FakeReply::json(view(c, doc, true), 201);
    });

    api.route("PATCH", QStringLiteral("/stocktakes/:id"), [self, draftOf, recompute, view](DevApi::Call& c) {
        QJsonObject* doc = nullptr;
        if (auto refused = draftOf(c, &doc)) return *refused;
        if (c.body.contains(QLatin1String("blind"))) {
            // Checked before anything is written, so a refused request does not save its note
            // either. A request with only a note needs no manager.
            if (!self->isManager(c)) return DevApi::error(403, QStringLiteral("Only a manager can switch blind mode"));
            doc->insert(QStringLiteral("blind"), c.body.value(QLatin1String("blind")).toBool());
        }
        if (c.body.contains(QLatin1String("note"))) doc->insert(QStringLiteral("note"), c.body.value(QLatin1String("note")));
        recompute(c, *doc);
        return FakeReply::json(view(c, *doc, true));
    });

    api.route("PATCH", QStringLiteral("/stocktakes/:id/items/:itemId"), [draftOf, recompute, view](DevApi::Call& c) {
        QJsonObject* doc = nullptr;
        if (auto refused = draftOf(c, &doc)) return *refused;
        QJsonArray items = doc->value(QLatin1String("items")).toArray();
        const QString itemId = c.params.value(QStringLiteral("itemId"));
        // The line is edited as a copy and put back by index; recompute() and view() keep the
        // order, so the same index finds it again for the answer.
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject line = items.at(i).toObject();
            if (textOf(line.value(QLatin1String("id"))) != itemId) continue;
            // A missing countedQty leaves the count alone, so a reason can be sent by itself. Null
            // clears the count and makes the line uncounted again, while 0 is a real count.
            if (c.body.contains(QLatin1String("countedQty"))) {
                const QJsonValue q = c.body.value(QLatin1String("countedQty"));
                // Only JSON numbers pass: the text "3" is refused, and so is anything below 0.
                // Fractions such as 2.5 are allowed.
                if (present(q) && (!q.isDouble() || q.toDouble() < 0))
                    return DevApi::error(400, QStringLiteral("countedQty must be a number, not negative"));
                line.insert(QStringLiteral("countedQty"), q.isUndefined() ? QJsonValue() : q);
            }
            if (c.body.contains(QLatin1String("reason"))) line.insert(QStringLiteral("reason"), c.body.value(QLatin1String("reason")));
            items.replace(i, line);
            doc->insert(QStringLiteral("items"), items);
            recompute(c, *doc);
            // The line is taken from view() and not from `items`, so it carries the new difference
            // and stays blanked for staff in blind mode.
            const QJsonArray shown = view(c, *doc, true).value(QLatin1String("items")).toArray();
            return FakeReply::json(shown.at(i));
        }
        return DevApi::error(404, QStringLiteral("Line not found"));
    });

    api.route("DELETE", QStringLiteral("/stocktakes/:id/items/:itemId"), [draftOf, recompute](DevApi::Call& c) {
        QJsonObject* doc = nullptr;
        if (auto refused = draftOf(c, &doc)) return *refused;
        QJsonArray items = doc->value(QLatin1String("items")).toArray();
        const QString itemId = c.params.value(QStringLiteral("itemId"));
        for (qsizetype i = 0; i < items.size(); ++i)
            if (textOf(items.at(i).toObject().value(QLatin1String("id"))) == itemId) {
                // Removing shifts the later lines down, which does no harm because the route
                // returns without going on with the loop.
                items.removeAt(i);
                doc->insert(QStringLiteral("items"), items);
                recompute(c, *doc);
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
        return DevApi::error(404, QStringLiteral("Line not found"));
    });

    api.route("POST", QStringLiteral("/stocktakes/:id/items"), [place, draftOf, lineFor, recompute, view](DevApi::Call& c) {
        QJsonObject* doc = nullptr;
        if (auto refused = draftOf(c, &doc)) return *refused;
        const StockPlace s = place(c);
        const QString variantId = textOf(c.body.value(QLatin1String("variantId")));
        const auto r = s.variant(variantId);
        if (!r) return DevApi::error(404, QStringLiteral("Variant not found"));
        QJsonArray items = doc->value(QLatin1String("items")).toArray();
        // A variant gets one line per stocktake. Asking for it again answers with the line that is
        // there, count included, and adds nothing.
        for (const QJsonValue& v : items)
            if (textOf(v.toObject().value(QLatin1String("variantId"))) == variantId)
                return FakeReply::json(v.toObject());
        const QJsonObject line = lineFor(*r, s, textOf(doc->value(QLatin1String("locationId"))));
        items.append(line);
        doc->insert(QStringLiteral("items"), items);
        recompute(c, *doc);
        return FakeReply::json(line, 201);
    });

    // A scanned code counts one more of its variant, adding the line when missing.
    api.route("POST", QStringLiteral("/stocktakes/:id/scan"), [place, draftOf, lineFor, recompute, view](DevApi::Call& c) {
        QJsonObject* doc = nullptr;
        if (auto refused = draftOf(c, &doc)) return *refused;
        const StockPlace s = place(c);
        // Trimmed because the code may arrive with a line end or spaces around it.
        const QString code = c.body.value(QLatin1String("code")).toString().trimmed();
        if (code.isEmpty()) return DevApi::error(400, QStringLiteral("code is required"));
        std::optional<VariantRef> found;
        // A barcode must match exactly, a sku in either case. The loop does not stop at the first
        // hit, so with several matches the last one in product order is taken.
        for (const VariantRef& r : s.variants())
            if (textOf(r.variant.value(QLatin1String("barcode"))) == code
                || textOf(r.variant.value(QLatin1String("sku"))).compare(code, Qt::CaseInsensitive) == 0)
                found = r;
        if (!found) return DevApi::error(404, QStringLiteral("No item with the code %1").arg(code));
        const QString variantId = textOf(found->variant.value(QLatin1String("id")));
        QJsonArray items = doc->value(QLatin1String("items")).toArray();
        qsizetype at = -1;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (textOf(items.at(i).toObject().value(QLatin1String("variantId"))) == variantId) at = i;
        // The new line goes to the end and `at` is pointed at it, so both cases share the code
        // below.
        if (at < 0) {
            items.append(lineFor(*found, s, textOf(doc->value(QLatin1String("locationId")))));
            at = items.size() - 1;
        }
        QJsonObject line = items.at(at).toObject();
        // An uncounted line reads as 0 through num(), so the first scan makes it 1 and the next 2.
        // On a line where 5 was typed in, a scan gives 6.
        line.insert(QStringLiteral("countedQty"), num(line.value(QLatin1String("countedQty"))) + 1);
        items.replace(at, line);
        doc->insert(QStringLiteral("items"), items);
        recompute(c, *doc);
        return FakeReply::json(QJsonObject{{QStringLiteral("doc"), view(c, *doc, true)}});
    });

    api.route("POST", QStringLiteral("/stocktakes/:id/fill"), [draftOf, fill, recompute, view](DevApi::Call& c) {
        QJsonObject* doc = nullptr;
        if (auto refused = draftOf(c, &doc)) return *refused;
        const QString mode = c.body.value(QLatin1String("mode")).toString();
        // Checked here because fill() would treat any unknown word like "all".
        if (mode != QLatin1String("in_stock") && mode != QLatin1String("all"))
            return DevApi::error(400, QStringLiteral("mode must be in_stock or all"));
        fill(c, *doc, mode);
        recompute(c, *doc);
        return FakeReply::json(view(c, *doc, true));
    });

    api.route("POST", QStringLiteral("/stocktakes/:id/post"), [self, place, draftOf, recompute, view](DevApi::Call& c) {
        QJsonObject* doc = nullptr;
        if (auto refused = draftOf(c, &doc)) return *refused;
        // Comes after the draft check, so a closed stocktake is reported as closed to staff too.
        if (!self->isManager(c)) return DevApi::error(403, QStringLiteral("Only a manager can post a stocktake"));
        const StockPlace s = place(c);
        // Decides about lines nobody counted. When true they are booked as counted 0, which
        // empties their stock; otherwise they stay uncounted and their stock is left alone.
        const bool zero = c.body.value(QLatin1String("zeroUncounted")).toBool();
        QJsonArray items = doc->value(QLatin1String("items")).toArray();
        const QString location = textOf(doc->value(QLatin1String("locationId")));
        const QString ref = QStringLiteral("№%1").arg(textOf(doc->value(QLatin1String("number"))));
        recompute(c, *doc);
        // Read again because recompute() puts a new array into the record; the copy taken earlier
        // does not change with it.
        items = doc->value(QLatin1String("items")).toArray();
        double surplus = 0, shortage = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject line = items.at(i).toObject();
            if (!present(line.value(QLatin1String("countedQty")))) {
                if (!zero) continue;
                line.insert(QStringLiteral("countedQty"), 0);
                // Put back into `items` so that the posted record shows the 0 that was booked.
                items.replace(i, line);
            }
            const auto r = s.variant(textOf(line.value(QLatin1String("variantId"))));
            // A variant that has since gone or become inactive is passed over: its line stays in
            // the record, but neither the stock nor the totals change.
            if (!r) continue;
            const double counted = num(line.value(QLatin1String("countedQty")));
            // Measured against the stock now, not against the expectedQty of the line, because
            // setStock() makes the count the new stock. If 10 were expected, one was sold since
            // and 8 are counted, the booking is 9 to 8 and the shortage 1.
            const double expected = num(s.entry(*r, location).value(QLatin1String("quantity")));
            // The two totals do not cancel out: 3 too many of one item and 2 too few of another
            // give a surplus of 3 and a shortage of 2.
            if (counted > expected) surplus += counted - expected;
            else shortage += expected - counted;
            // A count that agrees with the stock makes no movement.
            if (counted != expected)
                s.setStock(c, *r, location, counted, QStringLiteral("adjustment"), line.value(QLatin1String("reason")).toString(),
                           QStringLiteral("stocktake"), ref);
        }
        doc->insert(QStringLiteral("items"), items);
        // From here on draftOf() refuses the record, so it cannot be posted twice or edited.
        doc->insert(QStringLiteral("status"), QStringLiteral("posted"));
        doc->insert(QStringLiteral("postedAt"), self->stamp());
        doc->insert(QStringLiteral("surplusQty"), surplus);
        doc->insert(QStringLiteral("shortageQty"), shortage);
        // Needed once more for the lines that were set to 0 above; it gives them a difference and
        // includes them in countedCount.
        recompute(c, *doc);
        return FakeReply::json(view(c, *doc, true));
    });

    api.route("POST", QStringLiteral("/stocktakes/:id/cancel"), [draftOf, view](DevApi::Call& c) {
        QJsonObject* doc = nullptr;
        if (auto refused = draftOf(c, &doc)) return *refused;
        // Only the status changes. Counts reach the stock on posting and not before, so there is
        // nothing to undo; the record stays in the list, and draftOf() refuses further edits.
        doc->insert(QStringLiteral("status"), QStringLiteral("cancelled"));
        return FakeReply::json(view(c, *doc, true));
    });
}

}  // namespace testsupport
