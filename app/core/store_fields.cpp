/*
 * Finds field definitions in a JSON table bundled with the application; only that table is kept,
 * while store type and language are read from Session on each call.
 */
#include "core/store_fields.h"

#include "core/session.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace core {

const QJsonObject& storeFieldsSchema()
{
    // Runs once, on the first call; a resource that fails to open or parse leaves the schema empty
    // until exit.
    static const QJsonObject schema = [] {
        QFile file(QStringLiteral(":/kestrova/store_fields/store_fields.json"));
        if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return schema;
}

QList<QJsonObject> storeFieldsFor(const QString& target, const QString& storeType)
{
    QList<QJsonObject> out;
    const QJsonArray list = storeFieldsSchema().value(target).toObject().value(storeType).toArray();
    for (const QJsonValue& v : list)
        if (v.isObject()) out.append(v.toObject());
    return out;
}

QList<QJsonObject> storeFields(const QString& target)
{
    const auto& org = Session::instance().org();
    const QJsonValue type = org ? org->value(QStringLiteral("storeType")) : QJsonValue();
    return storeFieldsFor(target, type.isString() ? type.toString() : QStringLiteral("general"));
}

QString localizedText(const QJsonValue& texts)
{
    const QJsonObject o = texts.toObject();
    // An empty text counts as found; only a missing or non-text entry falls through to the next
    // language.
    for (const QString& lang : {Session::instance().lang(), QStringLiteral("en"), QStringLiteral("ru")}) {
        const QJsonValue v = o.value(lang);
        if (v.isString()) return v.toString();
    }
    return {};
}

QJsonValue numberFieldValue(const QString& trimmed)
{
    QString text = trimmed;
    // "1,5" gives 1.5, but "1,234.5" becomes "1.234.5", fails to parse and is returned as typed.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double n = text.toDouble(&ok);
    if (ok && std::isfinite(n)) return n;
    return trimmed;
}

}  // namespace core
