#pragma once

// Held sales over a signed-in shop whose catalog and held-sale endpoints
// come from the fake API server (store_env.h), with a service of their own.

#include "../core/store_env.h"

#include "core/offline.h"
#include "till/cart.h"
#include "till/held_sales.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace heldtest {

using storetest::arr;
using storetest::obj;
using testsupport::FakeReply;
using testsupport::RecordedRequest;
using testsupport::runTask;

// The server's side of POST /held-sales: one record per idempotency key,
// as the real service keeps them; `answer` may replace the reply of a
// request after the record was stored (a lost answer).
struct HeldServer {
    QHash<QByteArray, QJsonObject> byKey;
    QList<QJsonObject> records;
    int next = 1;
    std::function<std::optional<FakeReply>(const RecordedRequest&, int attempt)> answer;
    int attempts = 0;

    FakeReply post(const RecordedRequest& r)
    {
        ++attempts;
        const QByteArray key = r.header("Idempotency-Key");
        if (!byKey.contains(key)) {
            const QJsonObject body = r.json().toObject();
            QJsonObject record{{"id", QStringLiteral("srv-%1").arg(next++)},
                               {"createdAt", QStringLiteral("2030-01-01T00:00:0%1.000Z").arg(next)},
                               {"label", body.value("label")},
                               {"notes", body.value("notes")},
                               {"locationId", body.value("locationId")},
                               {"heldBy", QJsonObject{{"name", "Kate"}}},
                               {"items", body.value("items")},
                               {"meta", body.value("meta")}};
            if (body.contains("customerId")) record.insert("customer", QJsonObject{{"id", body.value("customerId")}});
            byKey.insert(key, record);
            records << record;
        }
        if (answer)
            if (std::optional<FakeReply> special = answer(r, attempts)) return *special;
        return FakeReply::json(byKey.value(key), 201);
    }
};

// A product with one variant "v<id>" at L1.
inline QJsonObject product(const QString& id, const QString& name, double price)
{
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"variants", QJsonArray{QJsonObject{
                                        {"id", "v" + id},
                                        {"price", price},
                                        {"inventory", QJsonArray{QJsonObject{{"locationId", "L1"}, {"quantity", 50}}}}}}}};
}

class HeldFixture : public storetest::StoreEnv {
public:
    HeldFixture()
    {
        signIn();
        serveCatalog(QJsonArray{product("1", "Rose", 100), product("2", "Tulip", 40), product("3", "Lily", 250)});
        server->on("GET", "/api/v1/customers",
                   FakeReply::json(arr(R"([{"id":"c1","name":"Ann","phone":"+998901112233"}])")));
        server->on("POST", "/api/v1/held-sales", [this](const RecordedRequest& r) { return shop.post(r); });
        server->on("DELETE", "/api/v1/held-sales/*", FakeReply::json(QJsonObject{{"ok", true}}));
        server->on("GET", "/api/v1/held-sales", [this](const RecordedRequest&) {
            QJsonArray rows;
            for (const QJsonObject& r : shop.records) rows.append(r);
            return FakeReply::json(rows);
        });
        startSynced();
        held = std::make_unique<till::HeldSales>(store);
    }

    ~HeldFixture()
    {
        QTest::qWaitFor([this] { return !held->flushing(); }, KESTROVA_TRY_TIMEOUT);
        QTest::qWait(20);
        held.reset();
    }

    // A cart of n roses, and a tulip when asked.
    void fill(till::Cart& cart, double roses, bool tulip = false)
    {
        cart.add(store->byVariant("v1"), roses);
        if (tulip) cart.add(store->byVariant("v2"), 1);
    }

    void hold(till::Cart& cart, std::optional<QString> label = std::nullopt, std::optional<QString> notes = std::nullopt)
    {
        runTask(held->hold(cart, label, notes));
    }

    void settle()
    {
        QVERIFY(QTest::qWaitFor([this] { return !held->flushing(); }, KESTROVA_TRY_TIMEOUT));
        QTest::qWait(10);
    }

    QList<RecordedRequest> posts() const { return server->requests("POST", "/api/v1/held-sales"); }

    // The held-sale paths as the server answers them: the list of its
    // records, uploads stored once per key, and a deletion that drops the
    // record (404 when it has none).
    void heldBack()
    {
        server->on("POST", "/api/v1/held-sales", [this](const RecordedRequest& r) { return shop.post(r); });
        server->on("GET", "/api/v1/held-sales", [this](const RecordedRequest&) {
            QJsonArray rows;
            for (const QJsonObject& r : shop.records) rows.append(r);
            return FakeReply::json(rows);
        });
        server->on("DELETE", "/api/v1/held-sales/*", [this](const RecordedRequest& r) {
            const QString id = r.path.section('/', -1);
            const qsizetype before = shop.records.size();
            shop.records.removeIf([&id](const QJsonObject& record) { return record.value("id").toString() == id; });
            if (shop.records.size() == before) return FakeReply::error(404, "Held sale not found");
            return FakeReply::json(QJsonObject{{"ok", true}});
        });
    }
    // The held-sale paths get no answer.
    void heldAway()
    {
        for (const char* method : {"GET", "POST"}) server->on(method, "/api/v1/held-sales", FakeReply::close());
        server->on("DELETE", "/api/v1/held-sales/*", FakeReply::close());
    }

    // The held-sale paths take every request and never answer (a link
    // that hangs).
    void heldHanging()
    {
        for (const char* method : {"GET", "POST"}) server->on(method, "/api/v1/held-sales", FakeReply::never());
        server->on("DELETE", "/api/v1/held-sales/*", FakeReply::never());
    }

    // One held sale ("srv-1") on the server and listed here, then deleted
    // while the server is away: its deletion waits in `offline`'s queue.
    void deleteListedWhileAway(const core::Offline& offline)
    {
        heldBack();
        till::Cart cart;
        fill(cart, 1);
        hold(cart, QStringLiteral("A"));
        settle();
        runTask(held->refresh());  // the stored copy of the list holds it
        QCOMPARE(held->all().size(), 1);
        QCOMPARE(held->all().first().value("id").toString(), QStringLiteral("srv-1"));
        heldAway();
        runTask(held->remove(held->all().first()));
        QTRY_COMPARE(offline.queue().size(), 1);
    }

    HeldServer shop;
    std::unique_ptr<till::HeldSales> held;
};

// An offline service of the test's own, which the API client uses until the
// test ends.
struct OfflineInUse {
    OfflineInUse()
    {
        core::installOfflineHooks(&offline);
        runTask(offline.load());
    }
    ~OfflineInUse() { core::installOfflineHooks(nullptr); }
    core::Offline offline;
};

}  // namespace heldtest
