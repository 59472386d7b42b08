// A customer added at the till without a connection: listed at once as
// queued, sent once when the server answers again, and its sale carries the
// server's id.

#include "../core/store_env.h"

#include "customers/customer_record.h"
#include "customers/customers_list.h"

#include "core/translations.h"

using namespace storetest;
using namespace customers;

// Takes one customer through a lost connection and back, with the store, the fake server and the
// list model all live in one StoreEnv. The catalogue is served before startSynced() so the start
// finds its answers. Bo and a sale naming Bo's local id are then queued while both POST routes
// drop the connection. The same routes later answer 201, and the request log shows what was sent
// and under which customer id. The list is reloaded in both halves, so it is checked against the
// queue first and the server's own copy afterwards.
class CustomerRoadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tillCustomerOfflineThenOnline()
    {
        StoreEnv env;
        env.signIn();
        env.serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10)});
        env.startSynced();
        env.server->on("GET", "/api/v1/customers", FakeReply::json(QJsonObject{{"data", arr(R"([{"id":"c1","name":"Ann"}])")}}));

        CustomersList list;
        const core::Store* store = env.store;
        // Hands the list the customers still marked "_local". The filter reads the store whenever
        // it is called, so a customer that has been sent drops out without the list being told.
        list.setLocalSource([store] {
            QList<QJsonObject> out;
            for (const QJsonObject& c : store->customers())
                if (c.value("_local").toBool()) out << c;
            return out;
        });

        // Offline: the customer and its sale wait.
        env.server->on("POST", "/api/v1/customers", FakeReply::close());
        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        const QJsonObject local = runTask(env.store->addCustomer("Bo", QString("+998 90 111")));
        const QString localId = local.value("id").toString();
        runTask(env.store->addSale(StoreEnv::sale("v1", 1, localId), {}));
        runTask(env.store->flush());

        runTask(list.load(1));
        QList<QJsonObject> shown = list.customers();
        // Two means Bo from the queue plus Ann from the server's reply, with the queued one in
        // front.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].value("id").toString(), localId);
        QVERIFY(shown[0].value("_queued").toBool());
        QVERIFY(!canOpen(shown[0]));
        QVERIFY(tileContactLine(shown[0]).endsWith(core::tr("queued")));
        // A search shows it only when it matches.
        list.setQuery("ann");
        QCOMPARE(list.customers().first().value("id").toString(), QString("c1"));
        list.setQuery("");

        // Online: sent once, and the sale names the server's customer.
        env.server->clearLog();
        env.server->on("POST", "/api/v1/customers", FakeReply::json(obj(R"({"id":"srv-9","name":"Bo","phone":"+998 90 111"})"), 201));
        env.server->on("POST", "/api/v1/sales", FakeReply::json(QJsonObject{{"id", "s1"}}, 201));
        runTask(env.store->flush());
        runTask(env.store->flush());
        // The log was cleared before the routes came back, so the failed attempts do not count.
        // The second flush is there to expose a repeat: a customer left in the queue would make
        // this 2.
        QCOMPARE(env.server->count("POST", "/api/v1/customers"), 1);
        const auto sales = env.server->requests("POST", "/api/v1/sales");
        QCOMPARE(sales.size(), 1);
        // The sale was stored with localId, so finding "srv-9" here shows the id was swapped
        // before the sale went out.
        QCOMPARE(sales[0].json().toObject().value("customerId").toString(), QString("srv-9"));

        env.server->on("GET", "/api/v1/customers",
                       FakeReply::json(QJsonObject{{"data", arr(R"([{"id":"srv-9","name":"Bo"},{"id":"c1","name":"Ann"}])")}}));
        runTask(list.load(1));
        shown = list.customers();
        // Still two: a leftover local Bo beside "srv-9" would make it three.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].value("id").toString(), QString("srv-9"));
        QVERIFY(canOpen(shown[0]));
    }
};

// Runs on a QCoreApplication, so nothing in this test may create a widget.
QTEST_GUILESS_MAIN(CustomerRoadTest)
#include "test_customer_road.moc"
