/*
 * Builds catalog items, JSON objects and a sample bouquet listing for cart tests, and an
 * id-to-item lookup for restoring a cart without a store.
 */
#pragma once

#include "core/item.h"
#include "till/cart.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace tilltest {

inline core::ItemPtr item(const QString& variantId, double price, const QString& name = QString())
{
    auto it = std::make_shared<core::Item>();
    it->variantId = variantId;
    it->productId = QStringLiteral("p-") + variantId;
    it->name = name.isEmpty() ? variantId : name;
    it->price = price;
    return it;
}

inline QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// A small catalog for restore: the variants given, looked up by id.
struct Catalog {
    QHash<QString, core::ItemPtr> items;
    void add(const core::ItemPtr& it) { items.insert(it->variantId, it); }
    till::Cart::VariantLookup lookup() const
    {
        // The lookup holds this, so the catalog must outlive it. Items added later are still
        // found; an unknown id gives a null pointer.
        return [this](const QString& id) { return items.value(id); };
    }
};

// A rose bouquet listing of 5 roses at 100 and 2 greens at 30, priced 600.
inline QJsonObject roseListing(const QString& id = QStringLiteral("L1"), const QString& name = QStringLiteral("Rose bouquet"))
{
    // The stems come to 5 * 100 + 2 * 30 = 560, so a line at 600 took the listing's price. One
    // quantity is text, the other a number.
    return QJsonObject{
        {"id", id},
        {"name", name},
        {"price", 600},
        {"imageUrl", "https://img/rose.png"},
        {"recipe", QJsonArray{
                       QJsonObject{{"variantId", "rose"}, {"productName", "Rose"}, {"variantName", "Red"}, {"quantity", 5}, {"price", 100}},
                       QJsonObject{{"variantId", "green"}, {"productName", "Greens"}, {"quantity", "2"}, {"price", 30}},
                   }},
    };
}

}  // namespace tilltest
