#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace core {

// Stock per location: a handful of entries, kept flat and in the order in
// which the locations were first given. One read from a variant's
// "inventory" list is filled on first use, so that a catalog of many
// thousand items is ready before each item's stock has been read.
class StockMap {
public:
    using Entry = std::pair<QString, double>;

    StockMap() = default;
    // The entries of an "inventory" list: one per entry that has a
    // "locationId" (as text), its "quantity" read as a number; a later entry
    // of the same location replaces an earlier one.
    static StockMap fromInventory(const QJsonArray& inventory);
    // The given entries, which name each location once.
    static StockMap fromEntries(std::vector<Entry> entries);

    double value(const QString& locationId, double fallback = 0.0) const;
    bool contains(const QString& locationId) const;
    // Sets the quantity at a location, replacing what was there.
    void insert(const QString& locationId, double quantity);
    qsizetype size() const { return qsizetype(entries().size()); }
    bool isEmpty() const { return entries().empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries().begin(); }
    std::vector<Entry>::const_iterator end() const { return entries().end(); }

private:
    const std::vector<Entry>& entries() const;

    mutable std::vector<Entry> entries_;
    mutable QJsonArray inventory_;  // not read yet
    mutable bool pending_ = false;
};

// A sellable unit of the catalog: one active variant of an active product,
// with the product's name, the variant's price and codes, and its stock per
// location. Made with designated initialisers (Item{.variantId = ..., ...}).
// An item never changes after it is made, except for the entries of its
// stock map, which the catalog store changes in place when it applies sales
// that the server has not received yet.
struct Item {
    QString variantId;
    QString productId;
    QString name;                        // the product's name
    double price = 0;                    // the variant's selling price
    std::optional<QString> variantName;  // only when the product has several variants
    std::optional<QString> sku;
    std::optional<QString> barcode;
    std::optional<QString> category;     // the name of the product's category
    std::optional<QString> imageUrl;     // the product's image
    bool isService = false;              // sold without stock
    StockMap stock;                      // location id -> quantity

    // The name, then ", " and the variant name when there is a non-empty one.
    QString title() const;
    // The quantity at a location; 0 when none is known.
    double stockAt(const QString& locationId) const { return stock.value(locationId, 0.0); }
    // The lower-cased search text (name, variant name, SKU and barcode that
    // are present, joined with a blank), built on first use and kept.
    const QString& haystack() const;
    // Whether the item matches a search text that the caller trimmed and
    // lower-cased; an empty text matches everything.
    bool matches(const QString& text) const { return text.isEmpty() || haystack().contains(text); }

    mutable std::optional<QString> haystackCache;  // filled by haystack()
};

using ItemPtr = std::shared_ptr<Item>;

// The items of a product record, in the order of its variants: none for an
// inactive product, one per variant whose "isActive" is not false. Texts
// that recur across products (category names) are taken from
// `shared` when given, and added to it, so that many items hold one copy.
QList<ItemPtr> itemsFromProduct(const QJsonObject& product, QSet<QString>* shared = nullptr);
// The same items, appended to out.
void appendItemsOf(const QJsonObject& product, QList<ItemPtr>& out, QSet<QString>* shared = nullptr);

}  // namespace core
