// The development server's held sales: carts parked at a till, kept per
// shop and location, newest first, with who held them and the customer.

#include "dev_api.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace testsupport {

namespace {

// All three routes read or change the one list kept under this key for the shop.
const QString kHeld = QStringLiteral("heldSales");

// Ids may arrive as strings or as numbers, so both become text before they are compared: 12 and
// "12" match. Any other kind, null and missing included, gives an empty string.
QString str(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

}  // namespace

void installHeldRoutes(DevApi& api)
{
    // Without a locationId the held sales of all the shop's locations are returned.
    api.route("GET", QStringLiteral("/held-sales"), [&api](DevApi::Call& call) {
        const QString location = call.query(QStringLiteral("locationId"));
        QList<QJsonObject> rows;
        for (const QJsonObject& row : api.rowsOf(call.orgId, kHeld))
            if (location.isEmpty() || str(row.value(QStringLiteral("locationId"))) == location) rows << row;
        // Stamps are compared as text, which is time order only while they share one format. Equal
        // stamps stay in the order they were stored.
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return str(a.value(QStringLiteral("createdAt"))) > str(b.value(QStringLiteral("createdAt")));
        });
        QJsonArray data;
        for (const QJsonObject& row : rows) data.append(row);
        return FakeReply::json(QJsonObject{{QStringLiteral("data"), data}, {QStringLiteral("total"), data.size()}});
    });

    // Every check comes before the append, so a refused request leaves the list as it was.
    api.route("POST", QStringLiteral("/held-sales"), [&api](DevApi::Call& call) {
        const QJsonArray items = call.body.value(QStringLiteral("items")).toArray();
        if (items.isEmpty()) return DevApi::error(400, QStringLiteral("A held sale needs at least one item"));
        const QString location = str(call.body.value(QStringLiteral("locationId")));
        bool knownLocation = false;
        for (const QJsonObject& l : api.rowsOf(call.orgId, QStringLiteral("locations")))
            knownLocation = knownLocation || str(l.value(QStringLiteral("id"))) == location;
        if (!knownLocation) return DevApi::error(400, QStringLiteral("Unknown location"));

        QJsonObject row{
            {QStringLiteral("id"), api.newId(QStringLiteral("held"))},
            {QStringLiteral("createdAt"), api.stamp()},
            {QStringLiteral("label"), call.body.value(QStringLiteral("label"))},
            {QStringLiteral("notes"), call.body.value(QStringLiteral("notes"))},
            {QStringLiteral("locationId"), location},
            {QStringLiteral("heldBy"), QJsonObject{{QStringLiteral("id"), call.userId},
                                                   {QStringLiteral("name"), api.userName(call.userId)}}},
            {QStringLiteral("items"), items},
            {QStringLiteral("meta"), call.body.value(QStringLiteral("meta")).toObject()},
        };
        // QJsonObject drops a key whose value is undefined, so a label or notes missing from the
        // body is put back as null and the reply keeps both keys.
        for (const char* key : {"label", "notes"})
            if (row.value(QLatin1String(key)).isUndefined()) row.insert(QLatin1String(key), QJsonValue::Null);
        // The customer is optional, but an id that is given must be one of the shop's customers.
        const QString customerId = str(call.body.value(QStringLiteral("customerId")));
        if (!customerId.isEmpty()) {
            for (const QJsonObject& c : api.rowsOf(call.orgId, QStringLiteral("customers"))) {
                if (str(c.value(QStringLiteral("id"))) != customerId) continue;
                // Name and phone are copied as they are now; a later change to the customer does
                // not reach this held sale.
                row.insert(QStringLiteral("customer"), QJsonObject{{QStringLiteral("id"), customerId},
                                                                   {QStringLiteral("name"), c.value(QStringLiteral("name"))},
                                                                   {QStringLiteral("phone"), c.value(QStringLiteral("phone"))}});
            }
            if (!row.contains(QStringLiteral("customer"))) return DevApi::error(400, QStringLiteral("Unknown customer"));
        }
        // Appended at the end; the newest-first order is made by the GET route's sort.
        api.rowsOf(call.orgId, kHeld).append(row);
        return FakeReply::json(row, 201);
    });

    api.route("DELETE", QStringLiteral("/held-sales/:id"), [&api](DevApi::Call& call) {
        QList<QJsonObject>& rows = api.rowsOf(call.orgId, kHeld);
        const QString id = call.params.value(QStringLiteral("id"));
        // remove_if only shifts the kept rows forward and returns their new end. If that is still
        // the list's end, nothing matched, which has to be tested before the erase.
        const auto gone = std::remove_if(rows.begin(), rows.end(),
                                         [&id](const QJsonObject& r) { return str(r.value(QStringLiteral("id"))) == id; });
        if (gone == rows.end()) return DevApi::error(404, QStringLiteral("Held sale not found"));
        rows.erase(gone, rows.end());
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}

}  // namespace testsupport
