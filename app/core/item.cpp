#include "core/item.h"

#include "core/json_util.h"
#include "core/store_json.h"

#include <QJsonArray>
#include <QStringList>

namespace core {

namespace {

std::optional<QString> optionalText(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    return jsonText(value);
}

bool isFalse(const QJsonValue& value) { return value.isBool() && !value.toBool(); }

}  // namespace

QString Item::title() const
{
    if (variantName && !variantName->isEmpty()) return name + QStringLiteral(", ") + *variantName;
    return name;
}

const QString& Item::haystack() const
{
    if (!haystackCache) {
        QStringList parts{name};
        for (const auto* part : {&variantName, &sku, &barcode})
            if (*part) parts << **part;
        haystackCache = parts.join(QLatin1Char(' ')).toLower();
    }
    return *haystackCache;
}

QList<ItemPtr> itemsFromProduct(const QJsonObject& product)
{
    QList<ItemPtr> out;
    if (isFalse(product.value(QLatin1String("isActive")))) return out;
    const QJsonArray variants = product.value(QLatin1String("variants")).toArray();
    const bool named = product.value(QLatin1String("hasVariants")) == QJsonValue(true) && variants.size() > 1;

    const QString productId = jsonText(product.value(QLatin1String("id")));
    const QString name = jsonText(product.value(QLatin1String("name")));
    const QJsonValue category = product.value(QLatin1String("category"));
    const std::optional<QString> categoryName =
        category.isObject() ? optionalText(category.toObject().value(QLatin1String("name"))) : std::nullopt;
    const std::optional<QString> imageUrl = optionalText(product.value(QLatin1String("imageUrl")));
    const bool service = product.value(QLatin1String("isService")) == QJsonValue(true)
        || product.value(QLatin1String("productType")) == QJsonValue(QStringLiteral("service"));

    out.reserve(variants.size());
    for (const QJsonValue& v : variants) {
        const QJsonObject variant = v.toObject();
        if (!v.isObject() || isFalse(variant.value(QLatin1String("isActive")))) continue;
        auto item = std::make_shared<Item>(Item{
            .variantId = jsonText(variant.value(QLatin1String("id"))),
            .productId = productId,
            .name = name,
            .price = asNum(variant.value(QLatin1String("price"))),
            .variantName = named ? optionalText(variant.value(QLatin1String("name"))) : std::nullopt,
            .sku = optionalText(variant.value(QLatin1String("sku"))),
            .barcode = optionalText(variant.value(QLatin1String("barcode"))),
            .category = categoryName,
            .imageUrl = imageUrl,
            .isService = service,
        });
        for (const QJsonValue& e : variant.value(QLatin1String("inventory")).toArray()) {
            const QJsonValue location = e.toObject().value(QLatin1String("locationId"));
            if (location.isNull() || location.isUndefined()) continue;
            item->stock.insert(jsonText(location), asNum(e.toObject().value(QLatin1String("quantity"))));
        }
        out.append(std::move(item));
    }
    return out;
}

}  // namespace core
