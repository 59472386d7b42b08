// Cash-register shifts: opened and closed online, or queued behind the sales.

#include "test_registry.h"
#include "store_env.h"

Q_DECLARE_METATYPE(testsupport::FakeReply)

using namespace storetest;
using testsupport::RecordedRequest;

class StoreShiftTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreEnv> env;

    // A shop with shifts at location L1, synced, without an open shift.
    void startShop(bool shifts = true, const QString& location = "L1")
    {
        env->signIn("o1", "u1", location);
        env->serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10)},
                          shifts ? obj(R"({"shiftsEnabled":true})") : QJsonObject{},
                          arr(R"([{"id":"L1","isActive":true},{"id":"L2","isActive":false}])"));
        env->startSynced();
    }

    QStringList sentPaths() const
    {
        QStringList out;
        for (const auto& r : env->server->requests())
            if (r.method == "POST") out << r.path.mid(QStringLiteral("/api/v1").size());
        return out;
    }

    QJsonValue storedShift() const { return env->doc("catalog").toObject().value("shift"); }

    // The rows of a test run for an opening and for a closing.
    static void openingAndClosing()
    {
        QTest::addColumn<bool>("opening");
        QTest::newRow("opening") << true;
        QTest::newRow("closing") << false;
    }

    // The shop started (with shift "s7" open for a closing); the path the
    // opening or the closing is posted to.
    QString startShopToWrite(bool opening)
    {
        startShop();
        if (opening) return QStringLiteral("/api/v1/shifts/open");
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"s7"})"), 201));
        runTask(env->store->openShift(100));
        return QStringLiteral("/api/v1/shifts/s7/close");
    }

private Q_SLOTS:
    void init() { env = std::make_unique<StoreEnv>(); }
    void cleanup() { env.reset(); }

    // Online with nothing waiting: the server's records, at once.
    void openAndCloseOnline()
    {
        startShop();
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"s7","openingCash":500})"), 201));
        env->server->on("POST", "/api/v1/shifts/s7/close", FakeReply::json(obj(R"({"id":"s7","closedAt":"x"})")));
        QSignalSpy changed(env->store, &core::Store::changed);

        runTask(env->store->openShift(500));
        QCOMPARE(env->server->requests("POST", "/api/v1/shifts/open").first().json().toObject(),
                 obj(R"({"locationId":"L1","openingCash":500})"));
        QCOMPARE(env->store->shift()->value("id").toString(), QString("s7"));
        QCOMPARE(storedShift().toObject().value("id").toString(), QString("s7"));
        QVERIFY(changed.count() >= 1);

        const QJsonObject closed = runTask(env->store->closeShift(480));
        QCOMPARE(closed, obj(R"({"id":"s7","closedAt":"x"})"));
        QCOMPARE(env->server->requests("POST", "/api/v1/shifts/s7/close").first().json().toObject(), obj(R"({"countedCash":480})"));
        QVERIFY(!env->store->shift());
        QCOMPARE(storedShift(), QJsonValue(QJsonValue::Null));
        // The stored catalog is otherwise what the sync wrote.
        QCOMPARE(env->doc("catalog").toObject().value("products").toArray().size(), 1);
    }

    // A refusal while the server is reachable reaches the caller; nothing
    // changes.
    void refusedOnline()
    {
        startShop();
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::error(409, "A shift is already open"));
        bool refused = false;
        try {
            runTask(env->store->openShift(100));
        } catch (const core::ApiException& e) {
            refused = e.status() == 409 && e.message() == "A shift is already open";
        }
        QVERIFY(refused);
        QVERIFY(!env->store->shift());
        QVERIFY(env->store->outbox().isEmpty());
    }

    // Sales waiting: the opening waits behind them even though the server
    // could be reached, and the local shift is shown at once.
    void openingQueuedBehindSales()
    {
        startShop();
        env->server->on("POST", "/api/v1/sales", FakeReply::close());
        const QString sale = runTask(env->store->addSale(StoreEnv::sale("v1", 1), {}));
        runTask(env->store->flush());
        env->server->clearLog();

        runTask(env->store->openShift(300));
        runTask(env->store->flush());
        QVERIFY(env->server->requests("POST", "/api/v1/shifts/open").isEmpty());
        const QString localId = env->store->shift()->value("id").toString();
        QVERIFY(localId.startsWith("local-"));
        QCOMPARE(env->store->shift()->value("_local"), QJsonValue(true));
        QCOMPARE(env->store->shift()->value("openingCash").toDouble(), 300.0);
        QCOMPARE(storedShift().toObject().value("id").toString(), localId);
        const auto outbox = env->store->outbox();
        QCOMPARE(outbox.size(), 2);
        QCOMPARE(outbox[1].value("_kind").toString(), QString("shift_open"));
        QCOMPARE(outbox[1].value("clientId").toString(), localId);

        env->server->clearLog();
        env->server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"x"})"), 201));
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"s8","openingCash":300})"), 201));
        runTask(env->store->flush());
        QCOMPARE(sentPaths(), (QStringList{"/sales", "/shifts/open"}));
        QCOMPARE(env->postedSales(), QStringList{sale});
        const RecordedRequest open = env->server->requests("POST", "/api/v1/shifts/open").first();
        QCOMPARE(open.json().toObject(), obj(R"({"locationId":"L1","openingCash":300})"));
        QCOMPARE(QString::fromLatin1(open.header("Idempotency-Key")), localId);
        QCOMPARE(env->store->shift()->value("id").toString(), QString("s8"));
        QCOMPARE(storedShift().toObject().value("id").toString(), QString("s8"));
    }

    // Opened and closed without a connection, behind a queued sale: when the
    // opening goes out, the closing carries the server's id and follows it.
    void openedAndClosedOfflineBehindSales()
    {
        startShop();
        env->server->on("POST", "/api/v1/sales", FakeReply::close());
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::close());
        const QString sale = runTask(env->store->addSale(StoreEnv::sale("v1", 2), {}));
        runTask(env->store->openShift(200));
        const QString localId = env->store->shift()->value("id").toString();
        env->server->clearLog();
        const QJsonObject closed = runTask(env->store->closeShift(250));
        QCOMPARE(closed, obj(R"({"_queued":true})"));
        runTask(env->store->flush());
        QVERIFY(env->server->requests("POST", "/api/v1/shifts/" + localId + "/close").isEmpty());  // never sent at closing
        QVERIFY(!env->store->shift());
        QCOMPARE(storedShift(), QJsonValue(QJsonValue::Null));
        const auto waiting = env->store->outbox();
        QCOMPARE(waiting.size(), 3);
        QCOMPARE(waiting[2].value("_kind").toString(), QString("shift_close"));
        QCOMPARE(waiting[2].value("shiftId").toString(), localId);
        QCOMPARE(waiting[2].value("countedCash").toDouble(), 250.0);
        QVERIFY(waiting[2].value("occurredAt").toString().endsWith('Z'));

        env->server->clearLog();
        env->server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"x"})"), 201));
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"s9"})"), 201));
        env->server->on("POST", "/api/v1/shifts/s9/close", FakeReply::json(obj(R"({"id":"s9"})")));
        runTask(env->store->flush());
        QCOMPARE(sentPaths(), (QStringList{"/sales", "/shifts/open", "/shifts/s9/close"}));
        const RecordedRequest close = env->server->requests("POST", "/api/v1/shifts/s9/close").first();
        QCOMPARE(close.json().toObject(), obj(R"({"countedCash":250})"));
        QCOMPARE(QString::fromLatin1(close.header("Idempotency-Key")), waiting[2].value("clientId").toString());
        QVERIFY(env->store->outbox().isEmpty());
        QVERIFY(env->store->rejected().isEmpty());
        QVERIFY(!env->store->shift());
        QCOMPARE(env->postedSales(), QStringList{sale});
    }

    // A closing whose first attempt got no answer may have reached the
    // server: the queued closing goes out with the same idempotency key.
    void unansweredClosingKeepsItsKey()
    {
        startShop();
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"s4"})"), 201));
        runTask(env->store->openShift(0));
        env->server->on("POST", "/api/v1/shifts/s4/close", FakeReply::close());
        QCOMPARE(runTask(env->store->closeShift(0)), obj(R"({"_queued":true})"));
        const QByteArray firstKey = env->server->requests("POST", "/api/v1/shifts/s4/close").first().header("Idempotency-Key");
        QCOMPARE(env->store->outbox().first().value("clientId").toString(), QString::fromLatin1(firstKey));

        env->server->clearLog();
        env->server->on("POST", "/api/v1/shifts/s4/close", FakeReply::json(obj(R"({"id":"s4"})")));
        runTask(env->store->flush());
        const auto sent = env->server->requests("POST", "/api/v1/shifts/s4/close");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Idempotency-Key"), firstKey);
        QVERIFY(env->store->outbox().isEmpty());
    }

    // A queued opening refused because the location already has an open
    // shift adopts the server's; without one it is kept among the refused
    // entries with the server's reason, and so is its closing (of a shift
    // the server never had), without a request: the counted cash is not
    // lost, and both may be sent again together.
    void refusedQueuedOpening_data()
    {
        QTest::addColumn<bool>("serverHasShift");
        QTest::newRow("adopts the open shift") << true;
        QTest::newRow("kept as refused") << false;
    }
    void refusedQueuedOpening()
    {
        QFETCH(bool, serverHasShift);
        startShop();
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::close());
        runTask(env->store->openShift(100));
        runTask(env->store->flush());
        if (!serverHasShift) runTask(env->store->closeShift(90));

        env->server->clearLog();
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::error(409, "Already open"));
        env->server->on("GET", "/api/v1/shifts/current",
                        serverHasShift ? FakeReply::json(obj(R"({"id":"s5","openingCash":40})"))
                                       : FakeReply::json(QJsonValue(QJsonValue::Null)));
        runTask(env->store->flush());
        const auto reads = env->server->requests("GET", "/api/v1/shifts/current");
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads[0].query.queryItemValue("locationId"), QString("L1"));
        QVERIFY(env->store->outbox().isEmpty());
        QCOMPARE(env->store->rejected().size(), serverHasShift ? 0 : 2);
        if (!serverHasShift) {
            const QJsonObject refused = env->store->rejected().first();
            QCOMPARE(refused.value("_kind").toString(), QString("shift_open"));
            QCOMPARE(refused.value("openingCash").toDouble(), 100.0);
            QCOMPARE(refused.value("_error").toString(), QString("Already open"));
            const QJsonObject closing = env->store->rejected().last();
            QCOMPARE(closing.value("_kind").toString(), QString("shift_close"));
            QCOMPARE(closing.value("countedCash").toDouble(), 90.0);
            QCOMPARE(closing.value("_error").toString(), QString("Already open"));
        }
        QCOMPARE(sentPaths(), QStringList{"/shifts/open"});
        if (serverHasShift) {
            QCOMPARE(env->store->shift()->value("id").toString(), QString("s5"));
            QCOMPARE(storedShift().toObject().value("id").toString(), QString("s5"));
        } else {
            QVERIFY(!env->store->shift());
        }
    }

    // A refused opening takes the closing of its shift along among the
    // refused; retried, both go back where they were made: the opening
    // before the sale made after it, the closing after that sale, so the
    // sale lands on the shift it was rung up in and the closing closes the
    // shift the opening opened.
    void retriedOpeningGoesBeforeItsClosing()
    {
        startShop();
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::close());
        env->server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env->store->openShift(100));
        runTask(env->store->addSale(StoreEnv::sale("v1", 1), {}));
        QCOMPARE(runTask(env->store->closeShift(90)), obj(R"({"_queued":true})"));
        QCOMPARE(env->store->outbox().size(), 3);
        // The flush the closing started ends unanswered before the server
        // answers otherwise: a flush joined while running sends nothing new.
        QTRY_VERIFY(!env->store->busy());

        // The opening refused; the sale behind it unanswered.
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::error(400, "No shifts here"));
        runTask(env->store->flush());
        QCOMPARE(env->store->rejected().size(), 2);
        QCOMPARE(env->store->outbox().size(), 1);

        env->server->clearLog();
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"s9","openingCash":100})"), 201));
        env->server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"x1"})"), 201));
        env->server->on("POST", "/api/v1/shifts/s9/close", FakeReply::json(obj(R"({"id":"s9","status":"closed"})")));
        runTask(env->store->retryRejected(env->store->rejected().first().value("clientId").toString()));
        runTask(env->store->flush());
        QCOMPARE(sentPaths(), (QStringList{"/shifts/open", "/sales", "/shifts/s9/close"}));
        QCOMPARE(env->server->requests("POST", "/api/v1/shifts/s9/close").first().json().toObject(), obj(R"({"countedCash":90})"));
        QVERIFY(env->store->outbox().isEmpty());
        QVERIFY(env->store->rejected().isEmpty());
        QVERIFY(!env->store->shiftPending());
    }

    // A closing waiting in the outbox keeps the shift pending; refused when
    // sent, it is kept with the server's reason (the counted cash is not
    // lost) and the shift is no longer pending.
    void queuedClosingIsPendingAndKeptWhenRefused()
    {
        startShop();
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"s7"})"), 201));
        runTask(env->store->openShift(100));
        QVERIFY(!env->store->shiftPending());
        env->server->on("POST", "/api/v1/shifts/s7/close", FakeReply::close());
        QCOMPARE(runTask(env->store->closeShift(480)), obj(R"({"_queued":true})"));
        runTask(env->store->flush());
        QVERIFY(env->store->shiftPending());
        QCOMPARE(env->store->outbox().first().value("locationId").toString(), QString("L1"));

        env->server->on("POST", "/api/v1/shifts/s7/close", FakeReply::error(400, "Shift is already closed"));
        runTask(env->store->flush());
        QVERIFY(env->store->outbox().isEmpty());
        QVERIFY(!env->store->shiftPending());
        QCOMPARE(env->store->rejected().size(), 1);
        const QJsonObject refused = env->store->rejected().first();
        QCOMPARE(refused.value("_kind").toString(), QString("shift_close"));
        QCOMPARE(refused.value("countedCash").toDouble(), 480.0);
        QCOMPARE(refused.value("_error").toString(), QString("Shift is already closed"));
        QCOMPARE(env->doc("rejected").toArray().size(), 1);
    }

    // After a sync the shift is the server's current one, asked for only
    // when shifts are on and a location is set.
    void shiftAfterSync_data()
    {
        QTest::addColumn<bool>("shifts");
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("reads");
        QTest::newRow("shifts on") << true << "L1" << 1;
        QTest::newRow("shifts off") << false << "L1" << 0;
        QTest::newRow("no location to choose") << true << "" << 0;
    }
    void shiftAfterSync()
    {
        QFETCH(bool, shifts);
        QFETCH(QString, location);
        QFETCH(int, reads);
        env->signIn("o1", "u1", location);
        env->serveCatalog(QJsonArray{}, shifts ? obj(R"({"shiftsEnabled":true})") : QJsonObject{},
                          arr(R"([{"id":"L1","isActive":false}])"));
        env->server->on("GET", "/api/v1/shifts/current", FakeReply::json(obj(R"({"id":"s1"})")));
        env->startSynced();
        QCOMPARE(env->server->count("GET", "/api/v1/shifts/current"), reads);
        QCOMPARE(env->store->shift().has_value(), reads == 1);
        QCOMPARE(env->store->shiftsEnabled(), shifts);
    }

    // Reloading: the server's current shift, or none when it cannot be read.
    void reloadShift()
    {
        startShop();
        env->server->on("GET", "/api/v1/shifts/current", FakeReply::json(obj(R"({"id":"s3"})")));
        runTask(env->store->reloadShift());
        QCOMPARE(env->store->shift()->value("id").toString(), QString("s3"));
        QCOMPARE(storedShift().toObject().value("id").toString(), QString("s3"));

        env->server->on("GET", "/api/v1/shifts/current", FakeReply::close());
        QSignalSpy changed(env->store, &core::Store::changed);
        runTask(env->store->reloadShift());
        QVERIFY(!env->store->shift());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(storedShift().toObject().value("id").toString(), QString("s3"));  // until the next save
    }

    // An opening answered after the shop was switched leaves neither the
    // shift nor a catalog document behind.
    void openingAnsweredAfterClearing()
    {
        startShop();
        env->server->on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"s1"})"), 201).after(300));
        bool done = false;
        auto open = [this](bool& flag) -> QCoro::Task<> {
            co_await env->store->openShift(10);
            flag = true;
        };
        auto running = open(done);
        QVERIFY(env->server->waitForRequests(int(env->server->requests().size()) + 1));
        runTask(env->store->clearCatalog());
        env->signIn("o2", "u1");
        QVERIFY(QTest::qWaitFor([&] { return done; }, KESTROVA_TRY_TIMEOUT));
        QVERIFY(!env->store->shift());
        QVERIFY(!env->docExists("catalog"));
    }

    // A sync whose flush stopped before a queued opening or closing went out
    // keeps the shift as the till left it: the server does not know it yet.
    void syncKeepsQueuedShiftState_data()
    {
        QTest::addColumn<bool>("opening");
        QTest::addColumn<FakeReply>("stop");
        QTest::newRow("opening, 500") << true << FakeReply::error(500, "boom");
        QTest::newRow("opening, 429") << true << FakeReply::error(429, "later");
        QTest::newRow("opening, in progress") << true << FakeReply::json(obj(R"({"code":"IDEMPOTENCY_IN_PROGRESS"})"), 409);
        QTest::newRow("closing, 500") << false << FakeReply::error(500, "boom");
        QTest::newRow("closing, 408") << false << FakeReply::error(408, "slow");
    }
    void syncKeepsQueuedShiftState()
    {
        QFETCH(bool, opening);
        QFETCH(FakeReply, stop);
        startShop();
        QString localId;
        if (opening) {
            env->server->on("POST", "/api/v1/shifts/open", FakeReply::close());
            runTask(env->store->openShift(100));
            localId = env->store->shift()->value("id").toString();
            env->server->on("POST", "/api/v1/shifts/open", stop);
            env->server->on("GET", "/api/v1/shifts/current", FakeReply::json(QJsonValue(QJsonValue::Null)));
        } else {
            env->server->on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"s7"})"), 201));
            runTask(env->store->openShift(100));
            env->server->on("POST", "/api/v1/shifts/s7/close", FakeReply::close());
            runTask(env->store->closeShift(90));
            env->server->on("POST", "/api/v1/shifts/s7/close", stop);
            env->server->on("GET", "/api/v1/shifts/current", FakeReply::json(obj(R"({"id":"s7"})")));
        }
        runTask(env->store->flush());
        QCOMPARE(env->store->outbox().size(), 1);

        runTask(env->store->sync());
        QVERIFY(env->store->syncedAt().isValid());
        if (opening) {
            QVERIFY(env->store->shift());
            QCOMPARE(env->store->shift()->value("id").toString(), localId);
        } else {
            QVERIFY(!env->store->shift());
        }
        runTask(env->store->reloadShift());
        QCOMPARE(env->store->shift().has_value(), opening);
    }

    // The first, direct attempt of an opening or closing and its queued
    // retries carry one idempotency key, so a lost answer is not a second
    // shift (or a second closing).
    void oneKeyForEveryAttempt_data() { openingAndClosing(); }
    void oneKeyForEveryAttempt()
    {
        QFETCH(bool, opening);
        const QString path = startShopToWrite(opening);
        env->server->clearLog();
        env->server->onSequence("POST", path, {FakeReply::json(obj(R"({"id":"s7"})"), 201).after(3000),
                                               FakeReply::json(obj(R"({"id":"s7"})"), 201)});
        if (opening) runTask(env->store->openShift(100));
        else QCOMPARE(runTask(env->store->closeShift(90)), obj(R"({"_queued":true})"));
        QTRY_VERIFY_WITH_TIMEOUT(env->store->outbox().isEmpty(), 10000);
        const auto attempts = env->server->requests("POST", path);
        QCOMPARE(attempts.size(), 2);
        QVERIFY(!attempts[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(attempts[1].header("Idempotency-Key"), attempts[0].header("Idempotency-Key"));
    }

    // The session changes while the first attempt waits for an answer that
    // never comes: nothing is queued for the session that is gone, and the
    // caller hears that the server did not answer.
    void sessionChangeDuringFirstAttempt_data() { openingAndClosing(); }
    void sessionChangeDuringFirstAttempt()
    {
        QFETCH(bool, opening);
        const QString path = startShopToWrite(opening);
        env->server->on("POST", path, FakeReply::never());
        std::optional<int> status;
        bool ended = false;
        std::optional<QJsonObject> answer;
        auto attempt = [&]() -> QCoro::Task<> {
            try {
                if (opening) co_await env->store->openShift(100);
                else answer = co_await env->store->closeShift(90);
            } catch (const core::ApiException& e) {
                status = e.status();
            }
            ended = true;
        };
        auto running = attempt();
        QVERIFY(env->server->waitForRequests(int(env->server->requests().size()) + 1));
        runTask(env->store->clearCatalog());
        env->signIn("o2", "u1");
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 10000));
        QCOMPARE(status, std::optional<int>(0));
        QVERIFY(!answer);
        QCOMPARE(env->doc("outbox").toArray().size(), 0);
    }
};

KESTROVA_TEST_GUILESS(StoreShiftTest)
#include "test_store_shift.moc"
