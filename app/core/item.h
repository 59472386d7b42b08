#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace core {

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
    QHash<QString, double> stock;        // location id -> quantity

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
// inactive product, one per variant whose "isActive" is not false.
QList<ItemPtr> itemsFromProduct(const QJsonObject& product);

}  // namespace core
