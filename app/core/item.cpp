/*
 * Builds sellable items from product JSON, one for each active variant of an active product, with
 * the product's own fields copied into each. Two costs are put off until first use: decoding a
 * variant's inventory into stock entries, and building the lower-case search text. Both results
 * are then kept in the object, so a first read through a const reference still changes it.
 */
#include "core/item.h"

#include "core/json_util.h"
#include "core/store_json.h"

#include <QJsonArray>
#include <QStringList>

namespace core {

namespace {

std::optional<QString> optionalText(const QJsonValue& value)
{
    // Null and missing both become none.
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    return jsonText(value);
}

// Only an explicit false counts; a missing or null flag leaves the product or variant active.
bool isFalse(const QJsonValue& value) { return value.isBool() && !value.toBool(); }

// Gives back the set's copy of an equal text, so that repeated texts share one QString buffer.
// Without a set the text passes through unchanged.
QString sharedText(QString text, QSet<QString>* shared)
{
    if (!shared) return text;
    const auto it = shared->constFind(text);
    if (it != shared->constEnd()) return *it;
    shared->insert(text);
    return text;
}

}  // namespace

StockMap StockMap::fromInventory(const QJsonArray& inventory)
{
    StockMap map;
    map.inventory_ = inventory;
    // An empty inventory has nothing to decode, so it is never marked pending.
    map.pending_ = !inventory.isEmpty();
    return map;
}

// Entries are taken as they are, without merging duplicates; lookups use the first one for a
// location.
StockMap StockMap::fromEntries(std::vector<Entry> entries)
{
    StockMap map;
    map.entries_ = std::move(entries);
    return map;
}

const std::vector<StockMap::Entry>& StockMap::entries() const
{
    if (pending_) {
        // Cleared before the loop because insert() calls entries() again, which would otherwise
        // recurse without end. The exchange below also releases the JSON once it is decoded.
        pending_ = false;
        const QJsonArray inventory = std::exchange(inventory_, QJsonArray());
        StockMap& self = const_cast<StockMap&>(*this);
        for (const QJsonValue& e : inventory) {
            const QJsonObject entry = e.toObject();
            const QJsonValue location = entry.value(QLatin1String("locationId"));
            if (location.isNull() || location.isUndefined()) continue;
            // Going through insert() makes a repeated location keep its last quantity: 3 and then
            // 5 for the same location leaves one entry of 5.
            self.insert(jsonText(location), asNum(entry.value(QLatin1String("quantity"))));
        }
    }
    return entries_;
}

double StockMap::value(const QString& locationId, double fallback) const
{
    // The fallback is for a location that is not listed; a listed quantity of 0 is returned as 0.
    for (const Entry& e : entries())
        if (e.first == locationId) return e.second;
    return fallback;
}

bool StockMap::contains(const QString& locationId) const
{
    for (const Entry& e : entries())
        if (e.first == locationId) return true;
    return false;
}

void StockMap::insert(const QString& locationId, double quantity)
{
    entries();  // the inventory first, so that this value wins
    for (Entry& e : entries_) {
        if (e.first == locationId) {
            e.second = quantity;
            return;
        }
    }
    entries_.emplace_back(locationId, quantity);
}

QString Item::title() const
{
    if (variantName && !variantName->isEmpty()) return name + QStringLiteral(", ") + *variantName;
    return name;
}

const QString& Item::haystack() const
{
    // Once filled, the cache is returned without looking at the fields again, so they should be
    // set before the first call.
    if (!haystackCache) {
        // One text made in place: the name and the other parts there are,
        // a space between each two, lower-cased.
        qsizetype size = name.size();
        // One extra for the space before each part: name "Tea" with sku "T1" reserves 3 + 1 + 2
        // and gives "tea t1".
        for (const auto* part : {&variantName, &sku, &barcode})
            if (*part) size += 1 + (*part)->size();
        QString text;
        text.reserve(size);
        text.append(name);
        for (const auto* part : {&variantName, &sku, &barcode})
            if (*part) text.append(QLatin1Char(' ')).append(**part);
        haystackCache = std::move(text).toLower();
    }
    return *haystackCache;
}

void appendItemsOf(const QJsonObject& product, QList<ItemPtr>& out, QSet<QString>* shared)
{
    if (isFalse(product.value(QLatin1String("isActive")))) return;
    const QJsonArray variants = product.value(QLatin1String("variants")).toArray();
    // Counts the variants before inactive ones are skipped, so a product with two variants, one of
    // them inactive, still shows the variant name on the remaining item.
    const bool named = product.value(QLatin1String("hasVariants")) == QJsonValue(true) && variants.size() > 1;

    const QString productId = jsonText(product.value(QLatin1String("id")));
    const QString name = jsonText(product.value(QLatin1String("name")));
    const QJsonValue category = product.value(QLatin1String("category"));
    std::optional<QString> categoryName =
        category.isObject() ? optionalText(category.toObject().value(QLatin1String("name"))) : std::nullopt;
    // Pooled because many products can carry the same category name.
    if (categoryName) categoryName = sharedText(*categoryName, shared);
    const std::optional<QString> imageUrl = optionalText(product.value(QLatin1String("imageUrl")));
    // Either mark is enough to make the product a service.
    const bool service = product.value(QLatin1String("isService")) == QJsonValue(true)
        || product.value(QLatin1String("productType")) == QJsonValue(QStringLiteral("service"));

    for (const QJsonValue& v : variants) {
        const QJsonObject variant = v.toObject();
        // An array element that is not an object is skipped rather than turned into an item with
        // empty fields.
        if (!v.isObject() || isFalse(variant.value(QLatin1String("isActive")))) continue;
        auto item = std::make_shared<Item>();
        item->variantId = jsonText(variant.value(QLatin1String("id")));
        item->productId = productId;
        item->name = name;
        item->price = asNum(variant.value(QLatin1String("price")));
        if (named) item->variantName = optionalText(variant.value(QLatin1String("name")));
        item->sku = optionalText(variant.value(QLatin1String("sku")));
        item->barcode = optionalText(variant.value(QLatin1String("barcode")));
        item->category = categoryName;
        item->imageUrl = imageUrl;
        item->isService = service;
        // Only stores the array; it is decoded when the stock is first read, which keeps loading a
        // large catalog cheap.
        item->stock = StockMap::fromInventory(variant.value(QLatin1String("inventory")).toArray());
        out.append(std::move(item));
    }
}

QList<ItemPtr> itemsFromProduct(const QJsonObject& product, QSet<QString>* shared)
{
    QList<ItemPtr> out;
    appendItemsOf(product, out, shared);
    return out;
}

}  // namespace core
