// The sales outbox, the refused sales and the customer outbox.

#include "test_registry.h"
#include "store_env.h"

#include "core/disk.h"

#include <QDir>
#include <QFileInfo>

Q_DECLARE_METATYPE(testsupport::FakeReply)
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace storetest;
using testsupport::RecordedRequest;

namespace {

QString clientIdOf(const QJsonObject& entry) { return entry.value("clientId").toString(); }

QStringList idsOf(const QList<QJsonObject>& entries)
{
    QStringList out;
    for (const auto& e : entries) out << clientIdOf(e);
    return out;
}

QStringList idsOf(const QJsonValue& list)
{
    QStringList out;
    for (const auto& e : list.toArray()) out << clientIdOf(e.toObject());
    return out;
}

}  // namespace

class StoreOutboxTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreEnv> env;
    QHash<QString, FakeReply> replies;  // sale client id -> the server's answer; else 201

    // The shop's catalog: "v1" with 10, "v2" with 5 at L1.
    void startShop()
    {
        env->signIn();
        env->serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10), StoreEnv::product("2", "Rose", 5)});
        env->startSynced();
        QCOMPARE(env->stockOf("v1"), 10.0);
        env->server->on("POST", "/api/v1/sales", [this](const RecordedRequest& r) {
            const QString id = r.json().toObject().value("clientId").toString();
            return replies.value(id, FakeReply::json(QJsonObject{{"id", "srv-" + id}}, 201));
        });
    }

    // Sales made while the server cannot be reached.
    QStringList queueOffline(const QList<QJsonObject>& sales)
    {
        env->server->on("POST", "/api/v1/sales", FakeReply::close());
        QStringList ids;
        for (const auto& sale : sales) {
            ids << runTask(env->store->addSale(sale, QJsonObject{{"total", 100}}));
            runTask(env->store->flush());
        }
        env->server->clearLog();
        env->server->on("POST", "/api/v1/sales", [this](const RecordedRequest& r) {
            const QString id = r.json().toObject().value("clientId").toString();
            return replies.value(id, FakeReply::json(QJsonObject{{"id", "srv-" + id}}, 201));
        });
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<StoreEnv>();
        replies.clear();
    }
    void cleanup() { env.reset(); }

    // A sale made without a connection is stored and taken off the stock at
    // once, and sent later with its own client id and time.
    void saleWithoutConnection()
    {
        startShop();
        const QStringList ids = queueOffline({StoreEnv::sale("v1", 3)});
        const QString id = ids.first();
        QCOMPARE(id.size(), 36);
        QCOMPARE(id.at(14), QChar('4'));
        QVERIFY(QStringLiteral("89ab").contains(id.at(19)));
        QCOMPARE(env->stockOf("v1"), 7.0);
        QVERIFY(!env->store->online());

        const QJsonArray stored = env->doc("outbox").toArray();
        QCOMPARE(idsOf(stored), ids);
        const QJsonObject entry = stored.first().toObject();
        const QString occurredAt = entry.value("occurredAt").toString();
        QVERIFY(occurredAt.endsWith('Z'));
        QVERIFY(QDateTime::fromString(occurredAt, Qt::ISODateWithMs).isValid());
        QCOMPARE(entry.value("_meta").toObject(), QJsonObject({{"total", 100}}));

        runTask(env->store->flush());
        const auto posts = env->server->requests("POST", "/api/v1/sales");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts[0].json().toObject();
        QCOMPARE(body.value("clientId").toString(), id);
        QCOMPARE(body.value("occurredAt").toString(), occurredAt);
        QVERIFY(!body.contains("_meta"));
        QVERIFY(!body.contains("_owner"));
        QVERIFY(entry.contains("_seq") && !body.contains("_seq"));  // its place in the queues stays here
        QCOMPARE(body.value("items").toArray().size(), 1);
        QVERIFY(env->store->online());
        QVERIFY(env->store->outbox().isEmpty());
        QCOMPARE(env->doc("outbox").toArray().size(), 0);
        QCOMPARE(env->stockOf("v1"), 7.0);  // until the next sync reads the server's
    }

    // Every attempt of a sale carries its client id as the idempotency key,
    // so a sale whose answer was lost is recorded once.
    void resendUsesSameKey_data()
    {
        QTest::addColumn<FakeReply>("firstAnswer");
        QTest::newRow("no answer") << FakeReply::never();
        QTest::newRow("answer too late") << FakeReply::json(QJsonObject{{"id", "x"}}, 201).after(3000);
        QTest::newRow("still in progress") << FakeReply::json(obj(R"({"code":"IDEMPOTENCY_IN_PROGRESS"})"), 409);
    }
    void resendUsesSameKey()
    {
        QFETCH(FakeReply, firstAnswer);
        startShop();
        env->server->onSequence("POST", "/api/v1/sales", {firstAnswer, FakeReply::json(QJsonObject{{"id", "x"}}, 201)});
        const QString id = runTask(env->store->addSale(StoreEnv::sale("v1", 1), {}));
        runTask(env->store->flush());
        QCOMPARE(env->store->outbox().size(), 1);
        runTask(env->store->flush());
        QVERIFY(env->store->outbox().isEmpty());
        const auto posts = env->server->requests("POST", "/api/v1/sales");
        QCOMPARE(posts.size(), 2);
        for (const auto& post : posts) QCOMPARE(QString::fromLatin1(post.header("Idempotency-Key")), id);
    }

    // Three queued sales of which the second is refused: the first and the
    // third reach the server in order, the second waits in the refused list
    // with the server's message and its stock is back.
    void threeSalesMiddleRefused()
    {
        startShop();
        const QStringList ids = queueOffline({StoreEnv::sale("v1", 1), StoreEnv::sale("v2", 2), StoreEnv::sale("v1", 3)});
        QCOMPARE(env->stockOf("v2"), 3.0);
        replies.insert(ids[1], FakeReply::error(422, "Not enough stock"));
        QSignalSpy changed(env->store, &core::Store::changed);

        runTask(env->store->flush());
        QCOMPARE(env->postedSales(), ids);
        QVERIFY(env->store->outbox().isEmpty());
        QCOMPARE(idsOf(env->store->rejected()), QStringList{ids[1]});
        QCOMPARE(env->store->rejected().first().value("_error").toString(), QString("Not enough stock"));
        QCOMPARE(idsOf(env->doc("rejected")), QStringList{ids[1]});
        QCOMPARE(env->doc("outbox").toArray().size(), 0);
        // The sent ones are remembered on disk, the refused one is not.
        QCOMPARE(env->doc("sales_sent"), QJsonValue(QJsonArray{ids[0], ids[2]}));
        QVERIFY(env->store->wasSent(ids[0]) && !env->store->wasSent(ids[1]));
        QCOMPARE(env->stockOf("v2"), 5.0);
        QCOMPARE(env->stockOf("v1"), 6.0);
        QVERIFY(changed.count() >= 3);  // one per entry that left
    }

    // What the answer to the first of two queued sales does to the flush.
    void outcomeOfFirstSale_data()
    {
        QTest::addColumn<FakeReply>("answer");
        QTest::addColumn<int>("posts");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("refused");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("expired");
        QTest::newRow("201 with plain text is accepted") << FakeReply::text("OK", 201) << 2 << 0 << 0 << true << false;
        QTest::newRow("500 stops") << FakeReply::error(500, "boom") << 1 << 2 << 0 << false << false;
        QTest::newRow("408 stops") << FakeReply::error(408, "slow") << 1 << 2 << 0 << false << false;
        QTest::newRow("429 stops") << FakeReply::error(429, "later") << 1 << 2 << 0 << false << false;
        QTest::newRow("409 in progress stops")
            << FakeReply::json(obj(R"({"message":"busy","code":"IDEMPOTENCY_IN_PROGRESS"})"), 409) << 1 << 2 << 0 << false << false;
        QTest::newRow("409 refuses") << FakeReply::json(obj(R"({"message":"dup","code":"OTHER"})"), 409) << 2 << 0 << 1 << true << false;
        QTest::newRow("422 refuses") << FakeReply::error(422, "bad") << 2 << 0 << 1 << true << false;
        QTest::newRow("401 stops, session expired") << FakeReply::error(401, "expired") << 1 << 2 << 0 << false << true;
        QTest::newRow("no answer stops") << FakeReply::never() << 1 << 2 << 0 << false << false;
    }
    void outcomeOfFirstSale()
    {
        QFETCH(FakeReply, answer);
        QFETCH(int, posts);
        QFETCH(int, waiting);
        QFETCH(int, refused);
        QFETCH(bool, online);
        QFETCH(bool, expired);
        startShop();
        const QStringList ids = queueOffline({StoreEnv::sale("v1", 1), StoreEnv::sale("v1", 1)});
        replies.insert(ids[0], answer);
        runTask(env->store->flush());
        QCOMPARE(env->server->count("POST", "/api/v1/sales"), posts);
        QCOMPARE(env->store->outbox().size(), waiting);
        if (waiting) QCOMPARE(clientIdOf(env->store->outbox().first()), ids[0]);  // still first
        QCOMPARE(env->store->rejected().size(), refused);
        QCOMPARE(env->store->online(), online);  // offline before: only an answer sets it back
        QCOMPARE(env->store->sessionExpired(), expired);
    }

    // A refused sale sent again goes behind the sales made since; its stock
    // is taken again. A dismissed one is forgotten without touching stock.
    void retryAndDismiss()
    {
        startShop();
        const QStringList first = queueOffline({StoreEnv::sale("v2", 2), StoreEnv::sale("v2", 1)});
        replies.insert(first[0], FakeReply::error(422, "no"));
        replies.insert(first[1], FakeReply::error(422, "no"));
        runTask(env->store->flush());
        QCOMPARE(env->store->rejected().size(), 2);
        QCOMPARE(env->stockOf("v2"), 5.0);

        const QStringList later = queueOffline({StoreEnv::sale("v1", 1)});
        env->server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env->store->retryRejected(first[0]));
        runTask(env->store->flush());
        QCOMPARE(idsOf(env->store->outbox()), (QStringList{later[0], first[0]}));
        QCOMPARE(idsOf(env->doc("outbox")), (QStringList{later[0], first[0]}));
        QVERIFY(!env->store->outbox().last().contains("_error"));
        QCOMPARE(idsOf(env->store->rejected()), QStringList{first[1]});
        QCOMPARE(idsOf(env->doc("rejected")), QStringList{first[1]});
        QCOMPARE(env->stockOf("v2"), 3.0);

        runTask(env->store->dismissRejected(first[1]));
        QVERIFY(env->store->rejected().isEmpty());
        QCOMPARE(env->doc("rejected").toArray().size(), 0);
        QCOMPARE(env->stockOf("v2"), 3.0);
        runTask(env->store->retryRejected("unknown"));  // nothing happens
        QCOMPARE(env->store->outbox().size(), 2);
    }

    // A customer added at the till without a connection is sent before the
    // sale made for it, and the sale carries the server's id.
    void customerRemappedBeforeItsSale()
    {
        startShop();
        env->server->on("POST", "/api/v1/customers", FakeReply::close());
        env->server->on("POST", "/api/v1/sales", FakeReply::close());
        const QJsonObject local = runTask(env->store->addCustomer("Bo", QString("+998 90")));
        QCOMPARE(local.value("_local"), QJsonValue(true));
        QCOMPARE(env->store->customers().first(), local);
        const QString localId = local.value("id").toString();
        const QString saleId = runTask(env->store->addSale(StoreEnv::sale("v1", 1, localId), {}));
        runTask(env->store->flush());
        QCOMPARE(env->store->customerOutbox().size(), 1);

        env->server->clearLog();
        env->server->on("POST", "/api/v1/customers", FakeReply::json(obj(R"({"id":"srv-9","name":"Bo","phone":"+998 90"})"), 201));
        env->server->on("POST", "/api/v1/sales", FakeReply::json(QJsonObject{{"id", "s"}}, 201));
        runTask(env->store->flush());

        const auto& log = env->server->requests();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].path, QString("/api/v1/customers"));
        QCOMPARE(log[0].json().toObject(), (QJsonObject{{"clientId", localId}, {"name", "Bo"}, {"phone", "+998 90"}}));
        QCOMPARE(QString::fromLatin1(log[0].header("Idempotency-Key")), localId);
        QCOMPARE(log[1].path, QString("/api/v1/sales"));
        QCOMPARE(log[1].json().toObject().value("customerId").toString(), QString("srv-9"));
        QCOMPARE(log[1].json().toObject().value("clientId").toString(), saleId);
        QCOMPARE(env->store->customers().first(), obj(R"({"id":"srv-9","name":"Bo","phone":"+998 90"})"));
        QVERIFY(env->store->customerOutbox().isEmpty());
        QCOMPARE(env->doc("customer_outbox").toArray().size(), 0);
    }

    // A customer the server refuses is dropped; the sales made for it are
    // sent without a customer instead of being refused in turn.
    void refusedCustomerLeavesItsSalesWithoutCustomer()
    {
        startShop();
        env->server->on("POST", "/api/v1/customers", FakeReply::close());
        env->server->on("POST", "/api/v1/sales", FakeReply::close());
        const QString localId = runTask(env->store->addCustomer("Bo", std::nullopt)).value("id").toString();
        runTask(env->store->addSale(StoreEnv::sale("v1", 1, localId), {}));
        runTask(env->store->flush());

        env->server->on("POST", "/api/v1/customers", FakeReply::error(422, "Phone taken"));
        env->server->on("POST", "/api/v1/sales", FakeReply::json(QJsonObject{{"id", "s"}}, 201));
        runTask(env->store->flush());
        const auto posts = env->server->requests("POST", "/api/v1/sales");
        QVERIFY(!posts.isEmpty());
        QVERIFY(!posts.last().json().toObject().contains("customerId"));
        QVERIFY(env->store->outbox().isEmpty());
        QVERIFY(env->store->rejected().isEmpty());
        QVERIFY(env->store->customerOutbox().isEmpty());
        for (const auto& c : env->store->customers()) QVERIFY(c.value("id").toString() != localId);
    }

    void customerPhone_data()
    {
        QTest::addColumn<std::optional<QString>>("phone");
        QTest::addColumn<bool>("kept");
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>("") << false;
        QTest::newRow("given") << std::optional<QString>("+1") << true;
    }
    void customerPhone()
    {
        QFETCH(std::optional<QString>, phone);
        QFETCH(bool, kept);
        env->signIn();
        core::Api::instance().setToken(QString());  // nothing is sent
        const QJsonObject record = runTask(env->store->addCustomer("Bo", phone));
        QCOMPARE(record.contains("phone"), kept);
        QCOMPARE(env->store->customerOutbox().first().contains("phone"), kept);
        QCOMPARE(env->doc("customer_outbox").toArray().first().toObject().contains("phone"), kept);
    }

    // Two flushes asked for at once are one; a sale added while it runs is
    // sent by it, behind the one under way.
    void singleFlushSendsLaterSales()
    {
        startShop();
        const QStringList ids = queueOffline({StoreEnv::sale("v1", 1)});
        replies.insert(ids[0], FakeReply::json(QJsonObject{{"id", "a"}}, 201).after(200));
        bool done = false;
        auto waitFlush = [this](bool& flag) -> QCoro::Task<> {
            co_await env->store->flush();
            flag = true;
        };
        auto first = waitFlush(done);
        QVERIFY(env->server->waitForRequests(1));
        const QString later = runTask(env->store->addSale(StoreEnv::sale("v1", 1), {}));
        runTask(env->store->flush());
        QVERIFY(done);
        QCOMPARE(env->postedSales(), (QStringList{ids[0], later}));
    }

    // Queued entries belong to the shop and user that made them: another
    // session neither sees nor sends them; their owner does later.
    void entriesBelongToTheirSession()
    {
        startShop();
        env->server->on("POST", "/api/v1/customers", FakeReply::close());
        const QStringList ids = queueOffline({StoreEnv::sale("v1", 1)});
        env->server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env->store->addCustomer("Bo", std::nullopt));
        runTask(env->store->flush());
        env->server->on("POST", "/api/v1/customers", FakeReply::json(obj(R"({"id":"c9"})"), 201));

        runTask(env->store->clearCatalog());
        env->signIn("o2", "u2");
        QVERIFY(env->store->outbox().isEmpty());
        QVERIFY(env->store->customerOutbox().isEmpty());
        env->server->clearLog();
        runTask(env->store->flush());
        QVERIFY(env->server->requests().isEmpty());
        QCOMPARE(env->doc("outbox").toArray().size(), 1);  // kept for its owner

        env->signIn("o1", "u1");
        env->server->on("POST", "/api/v1/sales", FakeReply::json(QJsonObject{{"id", "s"}}, 201));
        QCOMPARE(idsOf(env->store->outbox()), ids);
        runTask(env->store->flush());
        QCOMPARE(env->server->count("POST", "/api/v1/customers"), 1);
        QCOMPARE(env->postedSales(), ids);
        QVERIFY(env->store->outbox().isEmpty());
    }

    // The program stopped between writing the refused list and the outbox:
    // after a restart the sale waits (once) and is sent again.
    void restartWithSaleInBothLists()
    {
        env->signIn();
        QJsonObject sale = StoreEnv::sale("v1", 1);
        sale.insert("clientId", "s1");
        sale.insert("_owner", QJsonObject{{"orgId", "o1"}, {"userId", "u1"}});
        QJsonObject refused = sale;
        refused.insert("_error", "no");
        env->putDoc("outbox", QJsonArray{sale});
        env->putDoc("rejected", QJsonArray{refused});
        core::Api::instance().setToken(QString());
        runTask(env->store->start());
        QCOMPARE(idsOf(env->store->outbox()), QStringList{"s1"});
        QVERIFY(env->store->rejected().isEmpty());
    }

    // A sale that cannot be stored is not taken: the till hears of it and
    // nothing of it stays.
    void saleThatCannotBeStored()
    {
        startShop();
        QVERIFY(QDir().mkpath(env->docPath("outbox") + ".tmp"));  // the write cannot open its file
        bool failed = false;
        try {
            runTask(env->store->addSale(StoreEnv::sale("v1", 2), {}));
        } catch (const core::DiskError&) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(env->store->outbox().isEmpty());
        QCOMPARE(env->stockOf("v1"), 10.0);
        QCOMPARE(env->server->count("POST", "/api/v1/sales"), 0);
    }

    // A customer whose own post failed for now keeps its local id: the sales
    // made for it (and every sale behind them) wait instead of being posted
    // with that id and refused.
    void saleWaitsForItsCustomer()
    {
        startShop();
        env->server->on("POST", "/api/v1/customers", FakeReply::error(503, "Try later"));
        const QString localId = runTask(env->store->addCustomer("Bo", std::nullopt)).value("id").toString();
        const QString forBo = runTask(env->store->addSale(StoreEnv::sale("v1", 1, localId), {}));
        const QString walkIn = runTask(env->store->addSale(StoreEnv::sale("v2", 1), {}));
        runTask(env->store->flush());
        QCOMPARE(env->server->count("POST", "/api/v1/sales"), 0);
        QCOMPARE(idsOf(env->store->outbox()), (QStringList{forBo, walkIn}));
        QVERIFY(env->store->rejected().isEmpty());

        env->server->on("POST", "/api/v1/customers", FakeReply::json(obj(R"({"id":"c9","name":"Bo"})"), 201));
        runTask(env->store->flush());
        QCOMPARE(env->postedSales(), (QStringList{forBo, walkIn}));
        QCOMPARE(env->server->requests("POST", "/api/v1/sales").first().json().toObject().value("customerId").toString(),
                 QString("c9"));
        QVERIFY(env->store->outbox().isEmpty());
    }

    // A flush that stopped on no answer or a passing server failure is tried
    // again every 20 s while sales wait, and at once when the server answers
    // again; not after a refusal or once everything is sent.
    void stoppedFlushIsRetriedSoon_data()
    {
        QTest::addColumn<FakeReply>("failure");
        QTest::newRow("no answer") << FakeReply::close();
        QTest::newRow("500") << FakeReply::error(500, "boom");
        QTest::newRow("429") << FakeReply::error(429, "later");
        QTest::newRow("in progress") << FakeReply::json(obj(R"({"code":"IDEMPOTENCY_IN_PROGRESS"})"), 409);
    }
    void stoppedFlushIsRetriedSoon()
    {
        QFETCH(FakeReply, failure);
        startShop();
        QVERIFY(!env->store->retrying());
        env->server->on("POST", "/api/v1/sales", failure);
        const QString id = runTask(env->store->addSale(StoreEnv::sale("v1", 1), {}));
        runTask(env->store->flush());
        QVERIFY(env->store->retrying());
        QCOMPARE(env->retryTicker->interval, std::chrono::milliseconds(20000));

        env->server->on("POST", "/api/v1/sales", FakeReply::json(QJsonObject{{"id", "s"}}, 201));
        env->retryTicker->fire();
        QTRY_VERIFY_WITH_TIMEOUT(env->store->outbox().isEmpty(), 5000);
        QCOMPARE(env->postedSales().last(), id);
        QTRY_VERIFY(!env->store->retrying());

        // Regaining the server sends what waits at once.
        env->server->on("POST", "/api/v1/sales", FakeReply::close());
        const QString next = runTask(env->store->addSale(StoreEnv::sale("v1", 1), {}));
        runTask(env->store->flush());
        QVERIFY(env->calls->regained);
        env->server->on("POST", "/api/v1/sales", FakeReply::json(QJsonObject{{"id", "s"}}, 201));
        env->calls->regained();
        QTRY_VERIFY_WITH_TIMEOUT(env->store->outbox().isEmpty(), 5000);
        QCOMPARE(env->postedSales().last(), next);
    }

    // The outbox file cannot be read: it is moved aside, never overwritten by
    // the next sale, and announced.
    void damagedOutboxIsKept()
    {
        env->signIn();
        QFile damaged(env->docPath("outbox"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("[{\"clientId\":\"old-sale\",\"items\":[{\"variantId\":\"v1\"");
        damaged.close();
        QSignalSpy found(&core::DamagedDocuments::instance(), &core::DamagedDocuments::found);
        startShop();
        const QString id = runTask(env->store->addSale(StoreEnv::sale("v1", 1), {}));

        QCOMPARE(found.count(), 1);
        QCOMPARE(found.first().at(0).toString(), QString("outbox"));
        const QString aside = found.first().at(1).toString();
        QVERIFY(QFileInfo(aside).fileName().startsWith("outbox.unreadable-"));
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.readAll().contains("old-sale"));
        QVERIFY(core::DamagedDocuments::instance().files().contains(aside));
        QVERIFY(idsOf(env->doc("outbox")).contains(id));
    }

    // Entries from before owners were recorded: a sale at one of this shop's
    // locations is sent under this session; another waits on disk and is
    // counted as waiting for another shop.
    void entriesWithoutOwner()
    {
        QJsonObject here = StoreEnv::sale("v1", 1);
        here.insert("clientId", "old-here");
        QJsonObject elsewhere = StoreEnv::sale("v1", 1);
        elsewhere.insert("clientId", "old-elsewhere");
        elsewhere.insert("locationId", "L9");
        env->putDoc("outbox", QJsonArray{here, elsewhere});
        env->server->on("POST", "/api/v1/sales", FakeReply::json(QJsonObject{{"id", "s"}}, 201));
        startShop();
        QTRY_COMPARE_WITH_TIMEOUT(env->postedSales(), QStringList{"old-here"}, KESTROVA_TRY_TIMEOUT);
        QTRY_COMPARE(idsOf(env->doc("outbox")), QStringList{"old-elsewhere"});
        QVERIFY(env->store->outbox().isEmpty());
        QCOMPARE(env->store->waitingForOthers(), 1);
    }
};

KESTROVA_TEST_GUILESS(StoreOutboxTest)
#include "test_store_outbox.moc"
