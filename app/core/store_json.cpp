#include "core/store_json.h"

#include <QJsonDocument>

#include <cmath>

namespace core {

QString jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0) return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

QList<QJsonObject> objectsOf(const QJsonValue& value)
{
    QList<QJsonObject> out;
    if (!value.isArray()) return out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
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

QString utcStamp(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

QString localStamp(const QDateTime& moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace core
