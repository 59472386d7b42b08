// The development server's held sales: carts parked at a till, kept per
// shop and location, newest first, with who held them and the customer.

#include "dev_api.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace testsupport {

namespace {

const QString kHeld = QStringLiteral("heldSales");

QString str(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// With KESTROVA_DEV_STATE set to a folder (the demo sets it), parked carts
// outlive the server: a cart parked in one demo run resumes in the next.
QString stateFile()
{
    const QString dir = qEnvironmentVariable("KESTROVA_DEV_STATE");
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/held-sales.json");
}

QSet<QString>& knownOrgs()
{
    static QSet<QString> orgs;
    return orgs;
}

void restore(DevApi& api)
{
    const QString path = stateFile();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
    const QJsonObject byOrg = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = byOrg.begin(); it != byOrg.end(); ++it) {
        QList<QJsonObject>& rows = api.rowsOf(it.key(), kHeld);
        rows.clear();
        for (const QJsonValue& v : it.value().toArray()) rows << v.toObject();
        knownOrgs().insert(it.key());
    }
}

void save(DevApi& api, const QString& orgId)
{
    const QString path = stateFile();
    if (path.isEmpty()) return;
    knownOrgs().insert(orgId);
    QJsonObject byOrg;
    for (const QString& org : knownOrgs()) {
        QJsonArray rows;
        for (const QJsonObject& row : api.rowsOf(org, kHeld)) rows.append(row);
        byOrg.insert(org, rows);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(byOrg).toJson(QJsonDocument::Compact));
    file.commit();
}

}  // namespace

void installHeldRoutes(DevApi& api)
{
    restore(api);

    api.route("GET", QStringLiteral("/held-sales"), [&api](DevApi::Call& call) {
        const QString location = call.query(QStringLiteral("locationId"));
        QList<QJsonObject> rows;
        for (const QJsonObject& row : api.rowsOf(call.orgId, kHeld))
            if (location.isEmpty() || str(row.value(QStringLiteral("locationId"))) == location) rows << row;
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return str(a.value(QStringLiteral("createdAt"))) > str(b.value(QStringLiteral("createdAt")));
        });
        QJsonArray data;
        for (const QJsonObject& row : rows) data.append(row);
        return FakeReply::json(QJsonObject{{QStringLiteral("data"), data}, {QStringLiteral("total"), data.size()}});
    });

    api.route("POST", QStringLiteral("/held-sales"), [&api](DevApi::Call& call) {
        const QJsonArray items = call.body.value(QStringLiteral("items")).toArray();
        if (items.isEmpty()) return DevApi::error(400, QStringLiteral("A held sale needs at least one item"));
        const QString location = str(call.body.value(QStringLiteral("locationId")));
        bool knownLocation = false;
        for (const QJsonObject& l : api.rowsOf(call.orgId, QStringLiteral("locations")))
            knownLocation = knownLocation || str(l.value(QStringLiteral("id"))) == location;
        if (!knownLocation) return DevApi::error(400, QStringLiteral("Unknown location"));

        // Ids of carts kept from an earlier run are not handed out again.
        QString id;
        const QList<QJsonObject>& kept = api.rowsOf(call.orgId, kHeld);
        do {
            id = api.newId(QStringLiteral("held"));
        } while (std::any_of(kept.begin(), kept.end(), [&id](const QJsonObject& r) { return str(r.value(QStringLiteral("id"))) == id; }));
        QJsonObject row{
            {QStringLiteral("id"), id},
            {QStringLiteral("createdAt"), api.stamp()},
            {QStringLiteral("label"), call.body.value(QStringLiteral("label"))},
            {QStringLiteral("notes"), call.body.value(QStringLiteral("notes"))},
            {QStringLiteral("locationId"), location},
            {QStringLiteral("heldBy"), QJsonObject{{QStringLiteral("id"), call.userId},
                                                   {QStringLiteral("name"), api.userName(call.userId)}}},
            {QStringLiteral("items"), items},
            {QStringLiteral("meta"), call.body.value(QStringLiteral("meta")).toObject()},
        };
        for (const char* key : {"label", "notes"})
            if (row.value(QLatin1String(key)).isUndefined()) row.insert(QLatin1String(key), QJsonValue::Null);
        const QString customerId = str(call.body.value(QStringLiteral("customerId")));
        if (!customerId.isEmpty()) {
            for (const QJsonObject& c : api.rowsOf(call.orgId, QStringLiteral("customers"))) {
                if (str(c.value(QStringLiteral("id"))) != customerId) continue;
                row.insert(QStringLiteral("customer"), QJsonObject{{QStringLiteral("id"), customerId},
                                                                   {QStringLiteral("name"), c.value(QStringLiteral("name"))},
                                                                   {QStringLiteral("phone"), c.value(QStringLiteral("phone"))}});
            }
            if (!row.contains(QStringLiteral("customer"))) return DevApi::error(400, QStringLiteral("Unknown customer"));
        }
        api.rowsOf(call.orgId, kHeld).append(row);
        save(api, call.orgId);
        return FakeReply::json(row, 201);
    });

    api.route("DELETE", QStringLiteral("/held-sales/:id"), [&api](DevApi::Call& call) {
        QList<QJsonObject>& rows = api.rowsOf(call.orgId, kHeld);
        const QString id = call.params.value(QStringLiteral("id"));
        const auto gone = std::remove_if(rows.begin(), rows.end(),
                                         [&id](const QJsonObject& r) { return str(r.value(QStringLiteral("id"))) == id; });
        if (gone == rows.end()) return DevApi::error(404, QStringLiteral("Held sale not found"));
        rows.erase(gone, rows.end());
        save(api, call.orgId);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}

}  // namespace testsupport
