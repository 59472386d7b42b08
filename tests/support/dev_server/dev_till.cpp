// The development server's side of the till: the stock reserved by orders
// at a location, and the colours and pictures of the seeded categories.

#include "dev_api.h"
#include "dev_ledger.h"

#include <QJsonArray>
#include <QJsonObject>

namespace testsupport {

namespace {

QString str(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

}  // namespace

void installTillRoutes(DevApi& api)
{
    // The seeded categories get their colours and pictures.
    for (const QString org : {QStringLiteral("org-demo")}) {
        const QList<QJsonObject> styles = api.rowsOf(org, QStringLiteral("categoryStyles"));
        QList<QJsonObject>& categories = api.rowsOf(org, QStringLiteral("categories"));
        for (const QJsonObject& style : styles) {
            for (QJsonObject& category : categories) {
                if (str(category.value(QStringLiteral("id"))) != str(style.value(QStringLiteral("categoryId")))) continue;
                for (const char* key : {"color", "imageUrl"})
                    if (style.contains(QLatin1String(key))) category.insert(QLatin1String(key), style.value(QLatin1String(key)));
            }
        }
    }

    // Variant id -> quantity reserved at the location.
    api.route("GET", QStringLiteral("/inventory/reserved"), [&api](DevApi::Call& call) {
        const QHash<QString, double> reserved = reservedStock(api, call.orgId, call.query(QStringLiteral("locationId")));
        QJsonObject out;
        for (auto it = reserved.constBegin(); it != reserved.constEnd(); ++it) out.insert(it.key(), it.value());
        return FakeReply::json(out);
    });
}

}  // namespace testsupport
