// The catalog store together with the real response cache, offline answers
// and write queue.

#include "test_registry.h"
#include "store_env.h"

#include "core/offline.h"

using namespace storetest;
using testsupport::RecordedRequest;

class StoreOfflineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Online, then out of reach, then back: the catalog and the organisation
    // come from the cache while the server is gone, the sale waits, and it
    // is sent as soon as the server answers again, not at the next sync.
    void offlineAndBack()
    {
        StoreEnv env(true);
        env.signIn();
        env.serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10)}, obj(R"({"shiftsEnabled":true})"));
        env.server->on("POST", "/api/v1/sales", FakeReply::json(QJsonObject{{"id", "s"}}, 201));
        env.startSynced();
        QCOMPARE(env.store->items().size(), 1);
        QVERIFY(env.store->online());
        QVERIFY(core::Offline::instance().reachable());

        // Out of reach.
        env.server->clearRoutes();
        for (const char* method : {"GET", "POST"}) env.server->on(method, "/api/v1/*", FakeReply::close());
        const QString id = runTask(env.store->addSale(StoreEnv::sale("v1", 2), {}));
        runTask(env.store->sync());
        QVERIFY(!env.store->online());
        QVERIFY(!core::Offline::instance().reachable());
        QCOMPARE(env.store->outbox().size(), 1);
        QCOMPARE(env.store->items().size(), 1);  // the last catalog stays
        QCOMPARE(env.stockOf("v1"), 8.0);
        QVERIFY(env.store->shiftsEnabled());
        // A cached read is answered while the server is gone.
        const QJsonValue org = runTask(core::Api::instance().get("/organizations/me"));
        QCOMPARE(org.toObject().value("settings").toObject().value("shiftsEnabled"), QJsonValue(true));

        // Back: the first answer of the server sends the sale.
        env.server->clearRoutes();
        env.serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 8)}, obj(R"({"shiftsEnabled":true})"));
        env.server->on("POST", "/api/v1/sales", FakeReply::json(QJsonObject{{"id", "s"}}, 201));
        env.server->clearLog();
        runTask(core::Api::instance().get("/organizations/me", {}, false));
        QVERIFY(core::Offline::instance().reachable());
        QTRY_COMPARE_WITH_TIMEOUT(env.postedSales(), QStringList{id}, KESTROVA_TRY_TIMEOUT);
        QTRY_VERIFY(env.store->outbox().isEmpty());
    }
};

KESTROVA_TEST_GUILESS(StoreOfflineTest)
#include "test_store_offline.moc"
