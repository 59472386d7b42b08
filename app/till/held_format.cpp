/*
 * Converts a parked sale between the local held-cart map and the JSON record the server keeps, and
 * works out its total and the text for a refused upload. On the way up, each line becomes an entry
 * in "items", while discounts, fixed totals and bouquet stems go into "meta". On the way down, the
 * two are joined again into lines. The directions are tied by two conventions: a bouquet item has
 * no "variantId", and its stems are found under a key that both sides compute from the bouquet
 * names in item order. A change to either convention has to be made in both directions.
 */
#include "till/held_format.h"

#include "core/api_exception.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/store_json.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace till {

namespace {

// Put before the listing id to form a bouquet line's "variantId" in the held-cart map; a listing
// id of "L7" gives "bouquet:L7".
const QString kBouquetPrefix = QStringLiteral("bouquet:");

// An absent key reads as undefined and an explicit null as null; both count as missing here, but
// an empty string or a zero does not.
bool missing(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// A value as it comes, an absent one as null.
QJsonValue asItComes(const QJsonValue& value) { return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value; }

// std::round takes halves away from zero, so 12.5 becomes 13 and -12.5 becomes -13.
double rounded(const QJsonValue& value) { return std::round(core::asNum(value)); }

// A text of the entry, or of the catalog item when the entry has none.
QString firstText(const QJsonValue& own, const std::optional<QString>& fallback)
{
    // An empty text falls through to the catalog just as a missing one does. With neither source
    // the result is an empty string, so the caller still writes the key.
    if (!missing(own)) {
        const QString text = core::jsonText(own);
        if (!text.isEmpty()) return text;
    }
    return fallback.value_or(QString());
}

// Builds the upload item of a catalog line. The item may be null when the lookup finds nothing;
// the line's own values then stand alone and no barcode is sent.
QJsonObject plainItem(const QJsonObject& line, const core::ItemPtr& item)
{
    QJsonObject out;
    out.insert(QStringLiteral("productId"),
               firstText(line.value(QStringLiteral("productId")),
                         item ? std::optional<QString>(item->productId) : std::nullopt));
    // Written even when the text is empty: the presence of this key is what makes heldFromServer
    // read the item as a plain line and not as a bouquet.
    out.insert(QStringLiteral("variantId"), core::jsonText(line.value(QStringLiteral("variantId"))));
    out.insert(QStringLiteral("productName"),
               firstText(line.value(QStringLiteral("name")), item ? std::optional<QString>(item->name) : std::nullopt));
    const QJsonValue variantName = line.value(QStringLiteral("variantName"));
    // Unlike the product name, an empty variant name on the line is kept and does not fall back to
    // the catalog.
    if (!missing(variantName))
        out.insert(QStringLiteral("variantName"), variantName);
    else if (item && item->variantName)
        out.insert(QStringLiteral("variantName"), *item->variantName);
    // The quantity goes up unrounded, while the price below is rounded to a whole number.
    out.insert(QStringLiteral("quantity"), core::asNum(line.value(QStringLiteral("quantity"))));
    out.insert(QStringLiteral("unitPrice"), rounded(line.value(QStringLiteral("unitPrice"))));
    out.insert(QStringLiteral("discount"), 0);
    if (item && item->barcode) out.insert(QStringLiteral("barcode"), *item->barcode);
    const QJsonValue group = line.value(QStringLiteral("group"));
    if (!missing(group)) out.insert(QStringLiteral("groupLabel"), group);
    return out;
}

// Builds the upload item of a bouquet line, with the listing id in "productId". It must not gain a
// "variantId", since heldFromServer recognises a bouquet by its absence. The stems travel
// separately, through bouquetMeta.
QJsonObject bouquetItemBody(const QJsonObject& line)
{
    QJsonObject out;
    out.insert(QStringLiteral("productId"), core::jsonText(line.value(QStringLiteral("listingId"))));
    out.insert(QStringLiteral("productName"), core::jsonText(line.value(QStringLiteral("name"))));
    out.insert(QStringLiteral("quantity"), core::asNum(line.value(QStringLiteral("quantity"))));
    out.insert(QStringLiteral("unitPrice"), rounded(line.value(QStringLiteral("unitPrice"))));
    const QJsonValue group = line.value(QStringLiteral("group"));
    if (!missing(group)) out.insert(QStringLiteral("groupLabel"), group);
    return out;
}

// Keeps an unknown number apart from a real zero: a missing value goes up as null instead of being
// turned into a number.
QJsonValue numberOrNull(const QJsonObject& part, const QString& key)
{
    const QJsonValue value = part.value(key);
    return missing(value) ? QJsonValue(QJsonValue::Null) : QJsonValue(core::asNum(value));
}

// Describes a bouquet's stems for "meta.bouquets". Every component has the same seven keys, with
// null where the part has no value.
QJsonObject bouquetMeta(const QJsonObject& line)
{
    QJsonArray components;
    for (const QJsonValue& value : line.value(QStringLiteral("parts")).toArray()) {
        const QJsonObject part = value.toObject();
        QJsonValue name = part.value(QStringLiteral("name"));
        // A part may carry its name under either key; "name" wins and "productName" is read only
        // when that is missing.
        if (missing(name)) name = part.value(QStringLiteral("productName"));
        const QJsonValue price = part.value(QStringLiteral("unitPrice"));
        components.append(QJsonObject{
            {QStringLiteral("variantId"), asItComes(part.value(QStringLiteral("variantId")))},
            {QStringLiteral("productName"), asItComes(name)},
            {QStringLiteral("variantName"), asItComes(part.value(QStringLiteral("variantName")))},
            {QStringLiteral("quantity"), numberOrNull(part, QStringLiteral("quantity"))},
            {QStringLiteral("originalQty"), numberOrNull(part, QStringLiteral("originalQty"))},
            {QStringLiteral("unitPrice"), missing(price) ? QJsonValue(QJsonValue::Null) : QJsonValue(rounded(price))},
            {QStringLiteral("imageUrl"), asItComes(part.value(QStringLiteral("imageUrl")))},
        });
    }
    return QJsonObject{
        {QStringLiteral("listingId"), core::jsonText(line.value(QStringLiteral("listingId")))},
        {QStringLiteral("stock"), 0},
        {QStringLiteral("assembled"), 0},
        {QStringLiteral("components"), components},
    };
}

}  // namespace

// The result depends only on the names and their order, so upload and download reach the same keys
// without sending them along with the items. The output has one key per name, at the same index.
QStringList heldBouquetKeys(const QStringList& names)
{
    // All names are reserved before any key is made, so a numbered key cannot take the name of a
    // later bouquet. For "Rose", "Rose", "Rose #2" the second line skips "Rose #2" and becomes
    // "Rose #3", leaving "Rose #2" to the third.
    QSet<QString> taken(names.cbegin(), names.cend());
    QHash<QString, int> seen;  // name -> lines of it so far
    QStringList keys;
    keys.reserve(names.size());
    for (const QString& name : names) {
        const int n = ++seen[name];
        if (n == 1) {
            keys.append(name);
            continue;
        }
        // Numbering starts at this line's place among its namesakes and moves up past taken keys.
        // The counter in seen is not moved by such a skip; the taken set is what keeps later keys
        // apart.
        int number = n;
        QString key = name + QStringLiteral(" #") + QString::number(number);
        while (taken.contains(key)) key = name + QStringLiteral(" #") + QString::number(++number);
        taken.insert(key);
        keys.append(key);
    }
    return keys;
}

QJsonObject heldToServer(const QJsonObject& entry, const QString& locationId,
                         const std::optional<QString>& customerId, const Cart::VariantLookup& lookup)
{
    // An empty std::function tests false, so leaving out the lookup selects the catalog store.
    const Cart::VariantLookup find =
        lookup ? lookup : [](const QString& id) { return core::Store::instance().byVariant(id); };
    const QJsonArray lines = entry.value(QStringLiteral("lines")).toArray();

    QJsonArray items;
    QStringList bouquetNames;
    QList<QJsonObject> bouquetLines;
    for (const QJsonValue& value : lines) {
        const QJsonObject line = value.toObject();
        // A "listingId" marks the line as a bouquet. Name and line are appended together, so the
        // index of a key made from the names later also finds its line.
        if (!missing(line.value(QStringLiteral("listingId")))) {
            items.append(bouquetItemBody(line));
            bouquetNames.append(core::jsonText(line.value(QStringLiteral("name"))));
            bouquetLines.append(line);
        } else {
            items.append(plainItem(line, find(core::jsonText(line.value(QStringLiteral("variantId"))))));
        }
    }

    QJsonObject meta;
    const double discountInput = core::asNum(entry.value(QStringLiteral("discountInput")));
    // A zero or negative discount is left out along with its mode, and heldFromServer reads that
    // absence back as no discount.
    if (discountInput > 0) {
        meta.insert(QStringLiteral("orderDiscount"), discountInput);
        // Only a JSON true selects percent; an absent flag or a value of another type gives
        // "amount".
        meta.insert(QStringLiteral("orderDiscountMode"),
                    entry.value(QStringLiteral("discountIsPercent")) == QJsonValue(true) ? QStringLiteral("percent")
                                                                                         : QStringLiteral("amount"));
    }
    const QJsonValue pins = entry.value(QStringLiteral("groupPrices"));
    if (pins.isObject() && !pins.toObject().isEmpty()) {
        // This local object hides the helper function of the same name, which is why the loop
        // calls std::round directly.
        QJsonObject rounded;
        const QJsonObject object = pins.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) rounded.insert(it.key(), std::round(core::asNum(it.value())));
        meta.insert(QStringLiteral("groupPrices"), rounded);
    }
    // The test is for a missing value and not for zero, so a total fixed at 0 is still uploaded.
    // The same holds for the final total, which changes its key to "finalTotalOverride".
    if (!missing(entry.value(QStringLiteral("customTotal"))))
        meta.insert(QStringLiteral("customTotal"), rounded(entry.value(QStringLiteral("customTotal"))));
    if (!missing(entry.value(QStringLiteral("finalTotal"))))
        meta.insert(QStringLiteral("finalTotalOverride"), rounded(entry.value(QStringLiteral("finalTotal"))));
    if (!bouquetLines.isEmpty()) {
        // Two bouquets of one listing (a duplicated group) share a name; each
        // keeps its own stems under its own key.
        const QStringList keys = heldBouquetKeys(bouquetNames);
        QJsonObject bouquets;
        for (qsizetype i = 0; i < bouquetLines.size(); ++i) bouquets.insert(keys[i], bouquetMeta(bouquetLines[i]));
        meta.insert(QStringLiteral("bouquets"), bouquets);
    }

    QJsonObject body;
    body.insert(QStringLiteral("locationId"), locationId);
    if (customerId) body.insert(QStringLiteral("customerId"), *customerId);
    const QJsonValue label = entry.value(QStringLiteral("label"));
    // A label goes up as it is, even when empty, whereas notes are trimmed and left out when only
    // whitespace remains.
    if (!missing(label)) body.insert(QStringLiteral("label"), label);
    const QString notes = core::jsonText(entry.value(QStringLiteral("notes"))).trimmed();
    if (!notes.isEmpty()) body.insert(QStringLiteral("notes"), notes);
    body.insert(QStringLiteral("items"), items);
    body.insert(QStringLiteral("meta"), meta);
    return body;
}

QJsonObject heldFromServer(const QJsonObject& record)
{
    const QJsonValue metaValue = record.value(QStringLiteral("meta"));
    // Anything but an object counts as empty, so a record without usable meta still gives its
    // lines, with no discount, overrides or stems.
    const QJsonObject meta = metaValue.isObject() ? metaValue.toObject() : QJsonObject();
    const QJsonValue bouquetsValue = meta.value(QStringLiteral("bouquets"));
    const QJsonObject bouquets = bouquetsValue.isObject() ? bouquetsValue.toObject() : QJsonObject();
    const QJsonArray items = record.value(QStringLiteral("items")).toArray();

    // A first pass collects every bouquet name, because heldBouquetKeys needs the whole list
    // before it can give the first repeated name its key. Both passes must use the same test for a
    // bouquet, or bouquetIndex would drift from the keys.
    QStringList bouquetNames;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (missing(item.value(QStringLiteral("variantId"))))
            bouquetNames.append(core::jsonText(item.value(QStringLiteral("productName"))));
    }
    const QStringList keys = heldBouquetKeys(bouquetNames);
    qsizetype bouquetIndex = 0;

    QJsonArray lines;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        QJsonObject line;
        const QString name = core::jsonText(item.value(QStringLiteral("productName")));
        if (missing(item.value(QStringLiteral("variantId")))) {
            // An upload of an older client keys every bouquet by its name.
            const QString key = keys[bouquetIndex++];
            // The computed key is tried first, then the bare name. When neither is there, the
            // bouquet is an empty object and the line comes back with no parts.
            const QJsonObject bouquet = bouquets.contains(key) ? bouquets.value(key).toObject()
                                                               : bouquets.value(name).toObject();
            QString listingId = core::jsonText(item.value(QStringLiteral("productId")));
            // The item's "productId" holds the listing id on upload; the copy in the meta serves
            // when that is empty.
            if (listingId.isEmpty()) listingId = core::jsonText(bouquet.value(QStringLiteral("listingId")));
            line.insert(QStringLiteral("variantId"), kBouquetPrefix + listingId);
            if (!listingId.isEmpty()) line.insert(QStringLiteral("listingId"), listingId);
            line.insert(QStringLiteral("name"), name);
            QJsonArray parts;
            // Reading each component into a BouquetPart and writing it out again gives the parts
            // the form BouquetPart itself uses, not the upload's.
            for (const QJsonValue& component : bouquet.value(QStringLiteral("components")).toArray())
                parts.append(BouquetPart::fromJson(component.toObject()).toJson());
            line.insert(QStringLiteral("parts"), parts);
        } else {
            line.insert(QStringLiteral("variantId"), core::jsonText(item.value(QStringLiteral("variantId"))));
            line.insert(QStringLiteral("productId"), asItComes(item.value(QStringLiteral("productId"))));
            line.insert(QStringLiteral("name"), name);
            // Tested by key, so an explicit null is carried over while an absent variant name
            // stays absent.
            if (item.contains(QStringLiteral("variantName")))
                line.insert(QStringLiteral("variantName"), item.value(QStringLiteral("variantName")));
        }
        line.insert(QStringLiteral("quantity"), core::asNum(item.value(QStringLiteral("quantity"))));
        line.insert(QStringLiteral("unitPrice"), core::asNum(item.value(QStringLiteral("unitPrice"))));
        if (item.contains(QStringLiteral("groupLabel")))
            line.insert(QStringLiteral("group"), item.value(QStringLiteral("groupLabel")));
        lines.append(line);
    }

    QJsonObject entry;
    entry.insert(QStringLiteral("id"), core::jsonText(record.value(QStringLiteral("id"))));
    entry.insert(QStringLiteral("savedAt"), core::jsonText(record.value(QStringLiteral("createdAt"))));
    entry.insert(QStringLiteral("label"), asItComes(record.value(QStringLiteral("label"))));
    entry.insert(QStringLiteral("notes"), asItComes(record.value(QStringLiteral("notes"))));
    entry.insert(QStringLiteral("locationId"), asItComes(record.value(QStringLiteral("locationId"))));
    const QJsonValue heldBy = record.value(QStringLiteral("heldBy"));
    entry.insert(QStringLiteral("heldBy"),
                 heldBy.isObject() ? asItComes(heldBy.toObject().value(QStringLiteral("name"))) : QJsonValue());
    entry.insert(QStringLiteral("lines"), lines);
    const double discountInput = core::asNum(meta.value(QStringLiteral("orderDiscount")));
    entry.insert(QStringLiteral("discountInput"), discountInput);
    // Any mode other than "amount", including none at all, is read as percent. Without a positive
    // discount the flag is false whatever the mode says.
    entry.insert(QStringLiteral("discountIsPercent"),
                 discountInput > 0 && meta.value(QStringLiteral("orderDiscountMode")).toString() != QLatin1String("amount"));
    const QJsonValue customer = record.value(QStringLiteral("customer"));
    if (customer.isObject()) {
        const QJsonObject c = customer.toObject();
        QJsonObject kept;
        for (const QString& key : {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("phone")})
            if (c.contains(key)) kept.insert(key, c.value(key));
        entry.insert(QStringLiteral("customer"), kept);
    } else {
        entry.insert(QStringLiteral("customer"), QJsonValue::Null);
    }
    if (meta.contains(QStringLiteral("groupPrices"))) entry.insert(QStringLiteral("groupPrices"), meta.value(QStringLiteral("groupPrices")));
    if (meta.contains(QStringLiteral("customTotal"))) entry.insert(QStringLiteral("customTotal"), meta.value(QStringLiteral("customTotal")));
    if (meta.contains(QStringLiteral("finalTotalOverride")))
        entry.insert(QStringLiteral("finalTotal"), meta.value(QStringLiteral("finalTotalOverride")));
    // Must stay after the lines, discount and overrides are inserted, because heldTotal works from
    // the entry as it stands at this point.
    entry.insert(QStringLiteral("total"), heldTotal(entry));
    return entry;
}

QString heldError(const core::ApiException& error)
{
    const QJsonValue body = error.body();
    if (body.isObject()) {
        // A missing or differently typed "shortages" gives an empty array, which leads to the
        // plain message below.
        const QJsonArray shortages = body.toObject().value(QStringLiteral("shortages")).toArray();
        QStringList names;
        for (const QJsonValue& shortage : shortages) {
            const QString name = core::jsonText(shortage.toObject().value(QStringLiteral("productName")));
            if (!name.isEmpty()) names.append(name);
        }
        // A list of shortages without any name says nothing; the message does.
        if (!names.isEmpty()) return names.join(QStringLiteral(", "));
    }
    return error.message();
}

// Restores the map into a temporary cart and asks it for the total, so the cart's own arithmetic
// applies instead of a second copy of it here.
double heldTotal(const QJsonObject& map)
{
    Cart cart;
    // The lookup answers every id with a bare item holding just that id, so the result does not
    // depend on whether the products are still in the catalog.
    cart.restore(map, [](const QString& variantId) {
        auto item = std::make_shared<core::Item>();
        item->variantId = variantId;
        return item;
    });
    return cart.total();
}

}  // namespace till
