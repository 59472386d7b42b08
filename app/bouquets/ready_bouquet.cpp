/*
 * Turns the server's composite records into ReadyBouquet values, computes figures and texts from
 * them, and fetches them. The two fetch functions return raw JSON objects, and a caller that wants
 * typed fields passes these to ReadyBouquet::fromJson(). The calculations take JSON directly, so
 * they also work on records that were not parsed into the structs. Errors of a request are not
 * caught here and reach whoever awaits the task.
 */
#include "bouquets/ready_bouquet.h"

#include "core/translations.h"
#include "core/api_client.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/store_json.h"

#include <cmath>
#include <limits>

namespace bouquets {

namespace {

// Makes a missing field and a JSON null the same empty string, so callers need only test
// isEmpty().
QString textOf(const QJsonValue& v) { return v.isNull() || v.isUndefined() ? QString() : core::jsonText(v); }

}  // namespace

QStringList readyStatuses()
{
    return {QString::fromLatin1(kAvailable), QString::fromLatin1(kSold), QString::fromLatin1(kWrittenOff)};
}

QString statusKey(const QString& status) { return QStringLiteral("bq_") + status; }

ReadyComponent ReadyComponent::fromJson(const QJsonObject& map)
{
    ReadyComponent c;
    c.productId = textOf(map.value(QLatin1String("productId")));
    c.variantId = textOf(map.value(QLatin1String("variantId")));
    c.name = textOf(map.value(QLatin1String("name")));
    // Some component records carry the name under "productName"; "name" wins when both are filled.
    if (c.name.isEmpty()) c.name = textOf(map.value(QLatin1String("productName")));
    c.variantName = textOf(map.value(QLatin1String("variantName")));
    c.quantity = core::asNum(map.value(QLatin1String("quantity")));
    c.price = core::asNum(map.value(QLatin1String("price")));
    c.stock = core::asNum(map.value(QLatin1String("stock")));
    c.imageUrl = textOf(map.value(QLatin1String("imageUrl")));
    c.isService = map.value(QLatin1String("isService")).toBool(false);
    return c;
}

QString ReadyComponent::title() const
{
    return variantName.isEmpty() ? name : name + QStringLiteral(", ") + variantName;
}

ReadyBouquet ReadyBouquet::fromJson(const QJsonObject& map)
{
    ReadyBouquet b;
    b.raw = map;
    b.id = textOf(map.value(QLatin1String("id")));
    b.variantId = textOf(map.value(QLatin1String("variantId")));
    // Without a variant id of its own, the record is represented by the first entry of "variants";
    // with neither, the id stays empty.
    if (b.variantId.isEmpty()) {
        const QJsonArray variants = map.value(QLatin1String("variants")).toArray();
        if (!variants.isEmpty()) b.variantId = textOf(variants.first().toObject().value(QLatin1String("id")));
    }
    b.name = textOf(map.value(QLatin1String("name")));
    b.status = textOf(map.value(QLatin1String("status")));
    b.price = core::asNum(map.value(QLatin1String("price")));
    b.stock = core::asNum(map.value(QLatin1String("stock")));
    b.category = textOf(map.value(QLatin1String("category")));
    const QDateTime created = QDateTime::fromString(textOf(map.value(QLatin1String("createdAt"))), Qt::ISODateWithMs);
    // A missing or unreadable date leaves createdAt without a value, so no invalid date is passed
    // on.
    if (created.isValid()) b.createdAt = created;
    b.imageUrl = textOf(map.value(QLatin1String("imageUrl")));
    for (const QJsonValue& v : map.value(QLatin1String("components")).toArray())
        if (v.isObject()) b.components.append(ReadyComponent::fromJson(v.toObject()));
    return b;
}

// Reads the kept raw record and not the components list, so changing components does not change
// the cost, and a ReadyBouquet filled by hand without raw costs 0.
double ReadyBouquet::cost() const { return bouquetCost(raw.value(QLatin1String("components")).toArray()); }

// For example, 3 stems at 100 and one wrapping at 50 give 350; services count like any other part.
double bouquetCost(const QJsonArray& parts)
{
    double sum = 0;
    for (const QJsonValue& v : parts) {
        const QJsonObject part = v.toObject();
        sum += core::asNum(part.value(QLatin1String("price"))) * core::asNum(part.value(QLatin1String("quantity")));
    }
    return sum;
}

std::optional<QString> bouquetPhoto(const QJsonObject& record)
{
    const QJsonValue own = record.value(QLatin1String("imageUrl"));
    // An empty address is treated like a missing one, so the search goes on to the components.
    if (own.isString() && !own.toString().isEmpty()) return own.toString();
    for (const QJsonValue& v : record.value(QLatin1String("components")).toArray()) {
        const QJsonValue image = v.toObject().value(QLatin1String("imageUrl"));
        if (image.isString() && !image.toString().isEmpty()) return image.toString();
    }
    return std::nullopt;
}

std::optional<qint64> bouquetCanMake(const QJsonArray& components)
{
    std::optional<qint64> least;
    for (const QJsonValue& v : components) {
        const QJsonObject c = v.toObject();
        if (c.value(QLatin1String("isService")).toBool(false)) continue;
        // A quantity below 1 counts as 1, which also rules out a division by zero: with a stock of
        // 7 and a quantity of 0.5 the result is 7, not 14.
        const double q = std::max(core::asNum(c.value(QLatin1String("quantity"))), 1.0);
        const double n = std::floor(core::asNum(c.value(QLatin1String("stock"))) / q);
        const qint64 whole = core::wholeNumber(n);
        // The scarcest component decides: a stock of 10 at 3 per bouquet allows 3, and a stock of
        // 4 at 2 lowers that to 2. Negative stock is not raised to zero here.
        if (!least || whole < *least) least = whole;
    }
    return least;
}

QString componentsLine(const QJsonArray& components)
{
    QStringList parts;
    for (const QJsonValue& v : components) {
        const QJsonObject c = v.toObject();
        parts << textOf(c.value(QLatin1String("name"))) + QStringLiteral(" × ") +
                     core::formatQty(core::asNum(c.value(QLatin1String("quantity"))));
    }
    return parts.join(QStringLiteral(", "));
}

// The status is taken by value, so the coroutine owns its copy while it is suspended. An answer
// that is not an array gives an empty list.
QCoro::Task<QList<QJsonObject>> fetchReadyBouquets(QString status)
{
    const core::ApiQuery query{{QStringLiteral("status"), status}};
    auto request = core::Api::instance().get(QStringLiteral("/composites"), query);
    const QJsonValue answer = co_await request;
    QList<QJsonObject> out;
    for (const QJsonValue& v : answer.toArray()) out.append(v.toObject());
    co_return out;
}

QCoro::Task<QJsonObject> fetchReadyBouquet(QString id)
{
    // The id is encoded as one path segment, so special characters in it cannot change the path.
    auto request = core::Api::instance().get(QStringLiteral("/composites/") + core::pathSegment(id));
    const QJsonValue answer = co_await request;
    co_return answer.toObject();
}

}  // namespace bouquets
