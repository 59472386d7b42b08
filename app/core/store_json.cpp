/*
 * Converts JSON values to texts and lists and back; unit lookups end in jsonText, so a missing
 * step on the path gives an empty text.
 */
#include "core/store_json.h"

#include "core/formatting.h"
#include "core/offline_rules.h"
#include "core/translations.h"

namespace core {

QString jsonText(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined()) return {};
    return offline::idText(value);
}

QList<QJsonObject> objectsOf(const QJsonValue& value)
{
    QList<QJsonObject> out;
    if (!value.isArray()) return out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    // Other elements are skipped, so [{a}, 5, {b}] gives two entries and positions may differ from
    // the JSON list's.
    for (const QJsonValue& element : array)
        if (element.isObject()) out.append(element.toObject());
    return out;
}

QJsonArray arrayOf(const QList<QJsonObject>& objects)
{
    QJsonArray out;
    for (const QJsonObject& object : objects) out.append(object);
    return out;
}

QString variantUnit(const QJsonObject& variant)
{
    const QJsonValue unit = variant.value(QLatin1String("product")).toObject().value(QLatin1String("unit"));
    // Trimmed last, so a unit of only spaces comes out empty and variantUnitText falls back to
    // "pcs".
    return jsonText(unit.isObject() ? unit.toObject().value(QLatin1String("name")) : unit).trimmed();
}

QString variantUnitText(const QJsonObject& variant)
{
    const QString unit = variantUnit(variant);
    return unit.isEmpty() ? tr(QStringLiteral("pcs")) : unit;
}

QString formatQtyOf(double value, const QJsonObject& variant) { return formatQty(value) + QLatin1Char(' ') + variantUnitText(variant); }

// Converted first, because the format prints the moment in its own zone and only UTC ends in "Z".
QString utcStamp(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

QString localStamp(const QDateTime& moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace core
