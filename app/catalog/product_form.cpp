/*
 * Turns a product record from the server into an editable form, and the form back into request
 * bodies. readProductRecord() fills the form, validate() names the first problem by its
 * translation key, and productBody(), creationBody() and variantBody() write the JSON. The bodies
 * expect validate() to have passed, as they report no unusable numbers themselves. Prices, costs
 * and quantities are kept in the form as display text and parsed again on the way out. The
 * movement helpers and regroupMoney() work without a form.
 */
#include "catalog/product_form.h"

#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace catalog {

namespace {

// Gives ids and labels as text whether the server sends them as strings or numbers. Null, missing
// values, arrays and objects become an empty text.
QString textOf(const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers are written without exponent or fraction, so 1234567 stays "1234567". The
        // bound is tested before the cast to qint64, which would be undefined for a value out of
        // range.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) <= core::kMaxWhole) return QString::number(qint64(d));
        // 17 significant digits are enough to get the same double back.
        return QString::number(d, 'g', 17);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// Prefers the flat key and falls back to the id inside the nested object when the key is null or
// missing. None means that neither holds an id.
std::optional<QString> idOrNested(const QJsonObject& record, const char* key, const char* nested)
{
    const QJsonValue v = record.value(QLatin1String(key));
    if (!v.isNull() && !v.isUndefined()) return textOf(v);
    const QJsonValue o = record.value(QLatin1String(nested));
    if (o.isObject()) {
        const QJsonValue id = o.toObject().value(QStringLiteral("id"));
        if (!id.isNull() && !id.isUndefined()) return textOf(id);
    }
    return std::nullopt;
}

// Only a real JSON boolean counts: 1 or "true" is not exactly true, and a missing value is neither
// exactly true nor exactly false. The caller's choice of helper therefore sets the default.
bool exactlyTrue(const QJsonValue& v) { return v.isBool() && v.toBool(); }
bool exactlyFalse(const QJsonValue& v) { return v.isBool() && !v.toBool(); }

QJsonValue orNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

// The sort order text as an integer; none when it is not one (overflow too).
std::optional<qint64> sortOrderOf(const QString& trimmed)
{
    bool ok = false;
    const qint64 n = trimmed.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

}  // namespace

// Converts the numbers to the text shown in the fields. A price or cost that rounds to 0 becomes
// an empty field, so 0.4 is shown as nothing. A stock of 0 is still written out; only an absent
// stock is empty.
VariantForm variantFrom(std::optional<QString> id, std::optional<QString> image, const QString& name,
                        const QString& sku, const QString& barcode, double price, std::optional<double> cost,
                        std::optional<double> stock, const QJsonObject& attrs)
{
    VariantForm v;
    v.id = std::move(id);
    v.image = std::move(image);
    v.name = name;
    v.sku = sku;
    v.barcode = barcode;
    v.price = std::round(price) == 0 ? QString() : core::groupDigits(price);
    v.cost = (!cost || std::round(*cost) == 0) ? QString() : core::groupDigits(*cost);
    v.stock = stock ? core::formatQty(*stock) : QString();
    v.attrs = attrs;
    return v;
}

void readProductRecord(const QJsonObject& r, ProductForm& f)
{
    f.name = textOf(r.value(QStringLiteral("name")));
    f.description = r.value(QStringLiteral("description")).toString();
    f.attributes = r.value(QStringLiteral("attributes")).toObject();
    // Lists are emptied before they are filled, so reading a record into a used form does not add
    // to the old entries.
    f.images.clear();
    for (const QJsonValue& v : r.value(QStringLiteral("images")).toArray()) f.images.append(textOf(v));
    // The single imageUrl is used only when the record has no list of images.
    if (f.images.isEmpty()) {
        const QJsonValue url = r.value(QStringLiteral("imageUrl"));
        if (url.isString()) f.images.append(url.toString());
    }
    f.categoryId = idOrNested(r, "categoryId", "category");
    f.brandId = idOrNested(r, "brandId", "brand");
    f.unitId = idOrNested(r, "unitId", "unit");
    f.hasVariants = exactlyTrue(r.value(QStringLiteral("hasVariants")));
    // A record without this flag counts as active, while the other flags are off when missing.
    f.isActive = !exactlyFalse(r.value(QStringLiteral("isActive")));
    // Either sign is enough to make the product a service; productBody() writes both of them back.
    f.isService = exactlyTrue(r.value(QStringLiteral("isService")))
        || r.value(QStringLiteral("productType")).toString() == QLatin1String("service");
    f.showOnStorefront = exactlyTrue(r.value(QStringLiteral("showOnStorefront")));
    f.useInBouquets = exactlyTrue(r.value(QStringLiteral("useInBouquets")));
    f.useInBunch = exactlyTrue(r.value(QStringLiteral("useInBunch")));
    const QJsonValue badge = r.value(QStringLiteral("badge"));
    f.badge = badge.isString() ? std::optional<QString>(badge.toString()) : std::nullopt;
    const QJsonValue sort = r.value(QStringLiteral("sortOrder"));
    f.sortOrder = (sort.isNull() || sort.isUndefined()) ? QString() : textOf(sort);
    f.locationIds.clear();
    for (const QJsonValue& v : r.value(QStringLiteral("locationIds")).toArray()) f.locationIds.append(textOf(v));

    f.variants.clear();
    f.stockByLocation.clear();
    for (const QJsonValue& value : r.value(QStringLiteral("variants")).toArray()) {
        const QJsonObject v = value.toObject();
        // Inactive variants are left out together with their stock, so they appear neither in the
        // form nor in stockByLocation.
        if (exactlyFalse(v.value(QStringLiteral("isActive")))) continue;
        const QString id = textOf(v.value(QStringLiteral("id")));
        double total = 0;
        for (const QJsonValue& inv : v.value(QStringLiteral("inventory")).toArray()) {
            const QJsonObject o = inv.toObject();
            // Quantities are kept per location and also summed for the variant: 3 in one place and
            // 4.5 in another give a total of 7.5.
            const double qty = core::asNum(o.value(QStringLiteral("quantity")));
            f.stockByLocation.append({textOf(o.value(QStringLiteral("locationId"))), qty, id});
            total += qty;
        }
        const QJsonValue image = v.value(QStringLiteral("imageUrl"));
        const QJsonValue cost = v.value(QStringLiteral("costPrice"));
        f.variants.append(variantFrom(id, image.isString() ? std::optional<QString>(image.toString()) : std::nullopt,
                                      textOf(v.value(QStringLiteral("name"))), textOf(v.value(QStringLiteral("sku"))),
                                      textOf(v.value(QStringLiteral("barcode"))),
                                      core::asNum(v.value(QStringLiteral("price"))),
                                      (cost.isNull() || cost.isUndefined()) ? std::nullopt
                                                                            : std::optional<double>(core::asNum(cost)),
                                      total, v.value(QStringLiteral("attributes")).toObject()));
    }
    // The form has at least one variant after reading, which the code using variants.first()
    // depends on.
    if (f.variants.isEmpty()) f.variants.append(VariantForm{});
}

// Stops at the first problem and returns its translation key, or none when the form can be sent.
std::optional<QString> validate(const ProductForm& f)
{
    if (f.name.trimmed().isEmpty()) return QStringLiteral("name_required");
    const QString sort = f.sortOrder.trimmed();
    // Text that is no integer counts as 0 here, so "abc" and "0" are both refused while "3"
    // passes. An empty field is allowed and means no sort order.
    if (!sort.isEmpty() && sortOrderOf(sort).value_or(0) < 1) return QStringLiteral("st_sort_order_bad");
    for (const VariantForm& v : f.variants) {
        // Only the digits are looked at, so grouping does not matter: "12 500" is tested as 12500,
        // and a field without digits is refused.
        QString digits;
        for (QChar c : v.price)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        if (digits.isEmpty() || core::parseMoneyInput(digits) < 1) return QStringLiteral("price_required");
        // Names are required only when the product has variants; a single variant may go without
        // one.
        if (f.hasVariants && v.name.trimmed().isEmpty()) return QStringLiteral("variant_name_required");
    }
    return std::nullopt;
}

// Used for updates as it is and for creations through creationBody(). Empty optional fields are
// sent as null, so that an update clears them instead of leaving the old value.
QJsonObject productBody(const ProductForm& f)
{
    const QString description = f.description.trimmed();
    const QString sort = f.sortOrder.trimmed();
    QJsonObject body{
        {QStringLiteral("name"), f.name.trimmed()},
        {QStringLiteral("description"), description.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(description)},
        {QStringLiteral("categoryId"), orNull(f.categoryId)},
        {QStringLiteral("brandId"), orNull(f.brandId)},
        {QStringLiteral("hasVariants"), f.hasVariants},
        {QStringLiteral("isActive"), f.isActive},
        {QStringLiteral("isService"), f.isService},
        {QStringLiteral("productType"), f.isService ? QStringLiteral("service") : QStringLiteral("physical")},
        {QStringLiteral("attributes"), f.attributes},
        {QStringLiteral("showOnStorefront"), f.showOnStorefront},
        {QStringLiteral("useInBouquets"), f.useInBouquets},
        {QStringLiteral("useInBunch"), f.useInBunch},
        {QStringLiteral("badge"), orNull(f.badge)},
        {QStringLiteral("sortOrder"), sort.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                     : QJsonValue(double(sortOrderOf(sort).value_or(0)))},
        {QStringLiteral("locationIds"), QJsonArray::fromStringList(f.locationIds)},
    };
    // The unit is the exception: without one the key is left out rather than sent as null.
    if (f.unitId) body.insert(QStringLiteral("unitId"), *f.unitId);
    return body;
}

QJsonObject creationBody(const ProductForm& f)
{
    QJsonObject body = productBody(f);
    // A creation has no old values to clear, so the nulls are dropped. keys() returns a list of
    // its own, which makes it possible to remove entries during the loop.
    for (const QString& key : body.keys())
        if (body.value(key).isNull()) body.remove(key);
    // Only the first variant travels with the product; save() posts the others one by one. It is
    // added after the loop above, so a null cost price inside it is kept.
    if (!f.variants.isEmpty()) body.insert(QStringLiteral("variant"), variantBody(f.variants.first(), true, f.isService));
    return body;
}

// withStock marks a creation; updates pass false and so send no quantity.
QJsonObject variantBody(const VariantForm& v, bool withStock, bool isService)
{
    QJsonObject body;
    const auto text = [&](const char* key, const QString& value) {
        if (!value.trimmed().isEmpty()) body.insert(QLatin1String(key), value.trimmed());
    };
    text("name", v.name);
    text("sku", v.sku);
    text("barcode", v.barcode);
    body.insert(QStringLiteral("price"), double(core::parseMoneyInput(v.price)));
    // An empty cost is sent as null, which is different from a cost of 0.
    body.insert(QStringLiteral("costPrice"), v.cost.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                        : QJsonValue(double(core::parseMoneyInput(v.cost))));
    // Services carry no stock, whatever the field still holds.
    if (withStock && !isService) {
        // Undoes the display format before parsing: "1 250,5" becomes "1250.5". Text that is still
        // no finite number leaves the key out.
        QString s = v.stock;
        s.replace(QLatin1Char(','), QLatin1Char('.'));
        s.remove(QLatin1Char(' '));
        bool ok = false;
        const double stock = s.toDouble(&ok);
        if (ok && std::isfinite(stock)) body.insert(QStringLiteral("stock"), stock);
    }
    // An update sends the attributes even when empty; a creation leaves an empty object out.
    if (!withStock || !v.attrs.isEmpty()) body.insert(QStringLiteral("attributes"), v.attrs);
    return body;
}

// The reference type is tested before the movement type, so an assembly or disassembly is named as
// such whatever its type says. These two carry a name, with "-" when it is missing. An unknown
// type is described as an adjustment.
MovementText describeMovement(const QJsonObject& m)
{
    const QString ref = m.value(QStringLiteral("referenceType")).toString();
    const QJsonValue name = m.value(QStringLiteral("referenceName"));
    const QString n = (name.isNull() || name.isUndefined()) ? QStringLiteral("-") : textOf(name);
    if (ref == QLatin1String("composite_disassembly")) return {QStringLiteral("st_mv_disassembly"), n};
    if (ref == QLatin1String("composite_assembly")) return {QStringLiteral("st_mv_assembly"), n};
    const QString type = m.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("sale")) return {QStringLiteral("st_mv_sale"), std::nullopt};
    if (type == QLatin1String("purchase")) return {QStringLiteral("st_mv_purchase"), std::nullopt};
    if (type == QLatin1String("write_off")) return {QStringLiteral("st_mv_writeoff"), std::nullopt};
    if (type == QLatin1String("return_in")) return {QStringLiteral("st_mv_return"), std::nullopt};
    return {QStringLiteral("st_mv_adjustment"), std::nullopt};
}

QList<QJsonObject> latestMovements(const QList<QJsonArray>& lists, int limit)
{
    QList<QJsonObject> all;
    for (const QJsonArray& list : lists)
        for (const QJsonValue& v : list) all.append(v.toObject());
    // createdAt is compared as text, which follows time as long as the stamps share one sortable
    // format such as ISO 8601. Rows with equal stamps keep the order in which they came.
    std::stable_sort(all.begin(), all.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return textOf(a.value(QStringLiteral("createdAt"))) > textOf(b.value(QStringLiteral("createdAt")));
    });
    if (all.size() > limit) all.resize(limit);
    return all;
}

// Brings typed money into the grouped form that variantFrom() also uses; a value of 0 becomes an
// empty field there and here.
QString regroupMoney(const QString& text)
{
    const qint64 value = core::parseMoneyInput(text);
    return value == 0 ? QString() : core::groupDigits(double(value));
}

}  // namespace catalog
