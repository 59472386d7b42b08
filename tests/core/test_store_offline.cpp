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

    // Out of reach, then back with nothing in the sales outbox: the store is
    // online from the first answer the server gives, whichever request it
    // answers (the write queue going through, a screen's read), not from its
    // next sync minutes later.
    void onlineFromTheFirstAnswer_data()
    {
        QTest::addColumn<QString>("answered");
        QTest::newRow("the write queue sent") << "queue";
        QTest::newRow("a screen's read") << "read";
    }
    void onlineFromTheFirstAnswer()
    {
        QFETCH(QString, answered);
        StoreEnv env(true);
        env.signIn("o1", "u-back-" + answered);  // each row its own queue (the queue lives on)
        env.serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10)});
        env.startSynced();
        QVERIFY(env.store->online());

        env.server->clearRoutes();
        for (const char* method : {"GET", "POST"}) env.server->on(method, "/api/v1/*", FakeReply::close());
        const QJsonValue queued = runTask(core::Api::instance().post("/expenses", QJsonObject{{"amount", 5}}));
        QCOMPARE(queued.toObject().value("_queued"), QJsonValue(true));
        runTask(env.store->sync());
        QVERIFY(!env.store->online());
        QVERIFY(env.store->outbox().isEmpty());
        // What was tried while the server was away has ended.
        QTRY_VERIFY(!core::Offline::instance().flushing());

        env.server->clearRoutes();
        env.serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10)});
        env.server->on("POST", "/api/v1/expenses", FakeReply::json(QJsonObject{{"id", "e1"}}, 201));
        env.server->clearLog();
        QSignalSpy changed(env.store, &core::Store::changed);
        if (answered == "queue") runTask(core::Offline::instance().flush());
        else runTask(core::Api::instance().get("/organizations/me", {}, false));
        QVERIFY(core::Offline::instance().reachable());
        QVERIFY(env.store->online());
        QVERIFY(!changed.isEmpty());
        QCOMPARE(env.server->count("GET", "/api/v1/products"), 0);  // no sync was needed for it
        QTRY_VERIFY(core::Offline::instance().ownQueue().isEmpty());
    }

    // A sync answered from the cache finds the shift that was open when the
    // copy was kept (as after a restart, or the shift closed at another
    // till): once the background check brings the server's answer, the
    // till knows the shift is closed, without waiting for the next sync.
    void aShiftClosedSinceTheCachedCopyIsFollowed()
    {
        StoreEnv env(true);
        env.signIn("o1", "u-follow");
        env.serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10)}, obj(R"({"shiftsEnabled":true})"));
        env.server->on("GET", "/api/v1/shifts/current", FakeReply::json(obj(R"({"id":"s9","openingCash":100})")));
        env.startSynced();
        QCOMPARE(env.store->shift()->value("id").toString(), QStringLiteral("s9"));
        // The copy is kept a moment after the answer.
        QTRY_VERIFY(runTask(core::Offline::instance().peek(env.server->baseUrl() + "/shifts/current?locationId=L1")));

        env.server->on("GET", "/api/v1/shifts/current", FakeReply::json(QJsonValue(QJsonValue::Null)));
        QSignalSpy changed(env.store, &core::Store::changed);
        const int revision = core::Api::instance().revision();
        runTask(env.store->sync());
        QTRY_VERIFY(!env.store->shift());
        QVERIFY(!changed.isEmpty());
        QTRY_COMPARE(env.doc("catalog").toObject().value("shift"), QJsonValue(QJsonValue::Null));
        // The server's "none" is not a copy kept: once told, the cache asks
        // no more and finds no change again and again.
        QTest::qWait(300);
        QCOMPARE(core::Api::instance().revision(), revision + 1);
        QVERIFY(env.server->count("GET", "/api/v1/shifts/current") <= 4);
    }

    // The shift screens and the till read the open shift's kept copies while
    // the server is away: a sale or another write that changes the shift's
    // figures, applied while the server was there, is in them, not only in
    // the copy kept before it.
    void keptShiftHoldsWhatWasApplied_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("a sale sent from the outbox") << "sale";
        QTest::newRow("a cash refund") << "refund";
        QTest::newRow("an order paid in cash") << "order";
        QTest::newRow("cash taken out") << "take-out";
    }
    void keptShiftHoldsWhatWasApplied()
    {
        QFETCH(QString, write);
        StoreEnv env(true);
        env.signIn("o1", "u-kept-" + write);
        env.serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10)}, obj(R"({"shiftsEnabled":true})"));
        const QJsonObject before = obj(R"({"id":"s9","status":"open","openingCash":100,"expectedCash":100})");
        const QJsonObject after = obj(R"({"id":"s9","status":"open","openingCash":100,"expectedCash":130})");
        env.server->on("GET", "/api/v1/shifts/current", FakeReply::json(before));
        env.server->on("GET", "/api/v1/shifts/s9", FakeReply::json(before));
        env.server->on("GET", "/api/v1/shifts", FakeReply::json(QJsonArray{before}));
        env.startSynced();
        QCOMPARE(env.store->shift()->value("id").toString(), QStringLiteral("s9"));
        // The shift screen read it and its history.
        const core::ApiQuery history{{"locationId", "L1"}, {"page", 1}, {"limit", 30}};
        runTask(core::Api::instance().get("/shifts/s9"));
        runTask(core::Api::instance().get("/shifts", history));
        QTRY_VERIFY(runTask(core::Offline::instance().peek(env.server->baseUrl() + "/shifts/s9")));
        QTRY_VERIFY(runTask(core::Offline::instance().peek(env.server->baseUrl() + "/shifts?limit=30&locationId=L1&page=1")));

        env.server->on("GET", "/api/v1/shifts/current", FakeReply::json(after));
        env.server->on("GET", "/api/v1/shifts/s9", FakeReply::json(after));
        env.server->on("GET", "/api/v1/shifts", FakeReply::json(QJsonArray{after}));
        env.server->on("POST", "/api/v1/*", FakeReply::json(obj(R"({"id":"w1"})"), 201));
        if (write == "sale") {
            runTask(env.store->addSale(StoreEnv::sale("v1", 1), {}));
            runTask(env.store->flush());
            QVERIFY(env.store->outbox().isEmpty());
        } else if (write == "refund") {
            runTask(core::Api::instance().post("/sales/x1/return", obj(R"({"refundMethodId":"cash"})")));
        } else if (write == "order") {
            runTask(core::Api::instance().post("/orders", obj(R"({"payments":[{"paymentMethodId":"cash","amount":30}]})")));
        } else {
            runTask(core::Api::instance().post("/shifts/s9/expense", obj(R"({"amount":30})")));
        }
        QTRY_COMPARE(env.store->shift()->value("expectedCash").toDouble(), 130.0);
        // The read that gave the store its shift stores its copy without
        // waiting for the disk: the copy lands a moment later.
        const auto storedExpected = [&env] {
            const auto copy = runTask(core::Offline::instance().peek(env.server->baseUrl() + "/shifts/current?locationId=L1"));
            return copy ? copy->body.toObject().value("expectedCash").toDouble() : 0.0;
        };
        QTRY_COMPARE(storedExpected(), 130.0);

        // The server goes away: what is read is what the server held last.
        env.server->clearRoutes();
        env.server->on("GET", "/api/v1/*", FakeReply::close());
        const QJsonValue kept = runTask(core::Api::instance().get("/shifts/s9"));
        QCOMPARE(kept.toObject().value("expectedCash").toDouble(), 130.0);
        const QJsonValue keptHistory = runTask(core::Api::instance().get("/shifts", history));
        QCOMPARE(keptHistory.toArray().first().toObject().value("expectedCash").toDouble(), 130.0);
        const QJsonValue current = runTask(core::Api::instance().get("/shifts/current", {{"locationId", "L1"}}));
        QCOMPARE(current.toObject().value("expectedCash").toDouble(), 130.0);
    }

    // A cash refund of 12 500 whose request still waits for its answer as
    // the shift is closed counting 87 500 (or the next one opened), with
    // the server there and nothing queued: the shift change waits until the
    // refund was answered, or queued once its request ended unanswered, and
    // reaches the server after it, so the refund lands on the shift it was
    // made in. So does a closing sent from the sales outbox. It waits in the
    // outbox: the till shows it as made, and what is rung or paid back
    // meanwhile lands on the shift after it. (The till's bar, which offers
    // no second opening meanwhile, is driven in the till's own tests.)
    void aShiftChangeWaitsForADrawerWriteStillOpen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("answered");  // the refund is answered late; else its request is dropped
        QTest::addColumn<QString>("meanwhile");  // done while the change waits
        for (const char* change : {"closing", "opening", "closing from the outbox"}) {
            QTest::addRow("%s, the refund answered late", change) << change << true << "";
            QTest::addRow("%s, the refund queued", change) << change << false << "";
        }
        for (const char* change : {"closing", "opening"}) {
            for (const char* meanwhile : {"a sale rung", "a return made"}) {
                QTest::addRow("%s, the refund answered late, %s meanwhile", change, meanwhile) << change << true << meanwhile;
                QTest::addRow("%s, the refund queued, %s meanwhile", change, meanwhile) << change << false << meanwhile;
            }
        }
    }
    void aShiftChangeWaitsForADrawerWriteStillOpen()
    {
        QFETCH(QString, change);
        QFETCH(bool, answered);
        QFETCH(QString, meanwhile);
        const bool opening = change == "opening";
        const bool fromOutbox = change.endsWith("outbox");
        // What the server applied, in order; it outlives the server's routes.
        struct Server {
            QStringList applied;
            QList<double> openedWith;  // the opening cash of every opening asked for
            int refunds = 0;
            bool released = false;  // the refund's first request is let go
            bool salesUp = true;
        };
        const auto server = std::make_shared<Server>();
        StoreEnv env(true);
        static int row = 0;
        env.signIn("o1", QString("u-open-%1").arg(++row));  // each row its own queue
        env.serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10)}, obj(R"({"shiftsEnabled":true})"));
        env.server->on("GET", "/api/v1/shifts/current", [server, opening](const RecordedRequest&) {
            if (server->applied.contains("open")) return FakeReply::json(obj(R"({"id":"s10","status":"open"})"));
            if (opening || server->applied.contains("close")) return FakeReply::json(QJsonValue(QJsonValue::Null));
            return FakeReply::json(obj(R"({"id":"s9","status":"open"})"));
        });
        const auto refunded = [server] {
            server->applied << "refund";
            return FakeReply::json(obj(R"({"id":"r1"})"), 201);
        };
        env.server->on("POST", "/api/v1/*", [server, answered, refunded](const RecordedRequest& r) {
            const QString path = r.path.mid(QStringLiteral("/api/v1").size());
            const auto let = [server] { return server->released; };
            if (path == "/sales/x1/return" && ++server->refunds == 1)
                return answered ? FakeReply::json(QJsonObject{}).until(let).answeredBy(refunded) : FakeReply::close().until(let);
            // Dropped until it is queued (the network layer sends a request
            // whose connection dropped once more).
            const QList<QJsonObject> queue = core::Offline::instance().ownQueue();
            const bool refundQueued = std::any_of(queue.cbegin(), queue.cend(), [](const QJsonObject& e) {
                return e.value("path").toString().contains("/sales/x1/return");
            });
            if (path == "/sales/x1/return" && !answered && !refundQueued) return FakeReply::close();
            if (path == "/sales/x1/return") return refunded();
            if (path == "/sales" && !server->salesUp) return FakeReply::close();
            if (path == "/shifts/open") {
                server->openedWith << r.json().toObject().value("openingCash").toDouble();
                // As the server does: one open shift at a location.
                if (server->applied.contains("open")) return FakeReply::error(409, "A shift is already open");
            }
            const QString what = path == "/sales" ? "sale" : path == "/shifts/open" ? "open" : path == "/shifts/s9/close" ? "close"
                : path == "/sales/x3/return" ? "return" : "";
            if (what.isEmpty()) return FakeReply::error(404, "not found");
            server->applied << what;
            if (what == "close") return FakeReply::json(obj(R"({"id":"s9","status":"closed"})"));
            if (what == "return") return FakeReply::json(obj(R"({"id":"r3"})"), 201);
            return FakeReply::json(QJsonObject{{"id", what == "sale" ? "x2" : "s10"}, {"status", "open"}}, 201);
        });
        env.startSynced();
        QCOMPARE(env.store->shift().has_value(), !opening);
        // The refund waits for the test, not for its time limit.
        core::Api::instance().setTimeLimitScale(1.0);
        if (fromOutbox) {
            // A sale waits in the outbox: the closing goes there too.
            server->salesUp = false;
            runTask(env.store->addSale(StoreEnv::sale("v1", 1), {}));
            QTRY_VERIFY(!env.store->busy());
            QCOMPARE(env.store->outbox().size(), 1);
        }

        auto refunding = core::Api::instance().post("/sales/x1/return", obj(R"({"refundMethodId":"cash","amount":12500})"));
        QTRY_COMPARE(server->refunds, 1);
        std::optional<QJsonObject> closed;
        bool changed = false;
        const auto changeShift = [&]() -> QCoro::Task<> {
            if (opening) co_await env.store->openShift(40000);
            else closed = co_await env.store->closeShift(87500);
            changed = true;
        };
        auto changing = changeShift();
        std::optional<QCoro::Task<>> flushing;
        if (fromOutbox) {
            QTRY_VERIFY(changed);
            QCOMPARE(*closed, obj(R"({"_queued":true})"));
            QTRY_VERIFY(!env.store->busy());
            server->salesUp = true;
            flushing.emplace(env.store->flush());
        }
        // Nothing of the shift reaches the server while the refund's request
        // is open.
        (void)QTest::qWaitFor([&] { return server->applied.contains(opening ? "open" : "close"); }, 500);
        // The till shows the change as made while it waits: the shift the
        // bar offers to open, or none once closed.
        const bool shownWaiting = env.store->shiftPending() && env.store->shift().has_value() == opening;
        if (meanwhile == "a sale rung") {
            runTask(env.store->addSale(StoreEnv::sale("v1", 1), {}));
        } else if (meanwhile == "a return made") {
            runTask(core::Api::instance().post("/sales/x3/return", obj(R"({"refundMethodId":"cash","amount":3000})")));
        }
        server->released = true;
        const QJsonObject refund = runTask(std::move(refunding)).toObject();
        QCOMPARE(refund.value("_queued").toBool(), !answered);
        runTask(std::move(changing));
        if (flushing) runTask(std::move(*flushing));
        for (int i = 0; i < 10 && !(env.store->outbox().isEmpty() && core::Offline::instance().ownQueue().isEmpty()); ++i) {
            runTask(core::Offline::instance().flush());
            runTask(env.store->flush());
        }

        QStringList want{"refund", opening ? "open" : "close"};
        if (fromOutbox) want.prepend("sale");
        if (meanwhile == "a sale rung") want << "sale";
        if (meanwhile == "a return made") want << "return";
        QCOMPARE(server->applied, want);
        if (opening) QCOMPARE(server->openedWith, QList<double>{40000});
        QVERIFY(env.store->outbox().isEmpty() && env.store->rejected().isEmpty());
        QVERIFY(core::Offline::instance().ownQueue().isEmpty() && core::Offline::instance().ownRejected().isEmpty());
        QCOMPARE(env.store->shift().has_value(), opening);
        QVERIFY(shownWaiting);
    }

    // The current shift is read again once a sale sent from the outbox was
    // answered; the closing queued behind the sale goes next. The read's
    // answer, made before the server applied the closing, comes after the
    // closing was sent: the closed shift does not come back open.
    void aReadOverlappingAClosingFromTheOutboxIsDropped()
    {
        struct Server {
            bool salesUp = false;
            bool closed = false;
            bool holding = false;  // each read of the current shift waits until it is let go
            int held = 0;
            int let = 0;
        };
        const auto server = std::make_shared<Server>();
        StoreEnv env(true);
        env.signIn("o1", "u-read-overlap");
        env.serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10)}, obj(R"({"shiftsEnabled":true})"));
        env.server->on("GET", "/api/v1/shifts/current", [server](const RecordedRequest&) {
            // The shift as it is when the read arrives.
            FakeReply reply = FakeReply::json(server->closed ? QJsonValue(QJsonValue::Null) : obj(R"({"id":"s9","status":"open"})"));
            if (!server->holding) return reply;
            const int n = ++server->held;
            return reply.until([server, n] { return server->let >= n; });
        });
        env.server->on("POST", "/api/v1/*", [server](const RecordedRequest& r) {
            const QString path = r.path.mid(QStringLiteral("/api/v1").size());
            if (path == "/sales" && !server->salesUp) return FakeReply::close();
            if (path == "/sales") return FakeReply::json(obj(R"({"id":"x2"})"), 201);
            if (path != "/shifts/s9/close") return FakeReply::error(404, "not found");
            // Applied once the read that followed the sale reached the server.
            return FakeReply::json(QJsonObject{}).until([server] { return server->held >= 1; }).answeredBy([server] {
                server->closed = true;
                return FakeReply::json(obj(R"({"id":"s9","status":"closed"})"));
            });
        });
        env.startSynced();
        QVERIFY(env.store->shift().has_value());
        // The reads that follow a sync (the kept copies made fresh, the
        // current shift's among them) are over before the road starts.
        QTRY_VERIFY(!core::Offline::instance().warming());
        // The held requests wait for the test, not for their time limit.
        core::Api::instance().setTimeLimitScale(1.0);
        // A sale waits in the outbox: the closing goes there too.
        runTask(env.store->addSale(StoreEnv::sale("v1", 1), {}));
        QTRY_VERIFY(!env.store->busy());
        QCOMPARE(env.store->outbox().size(), 1);
        QCOMPARE(runTask(env.store->closeShift(87500)), obj(R"({"_queued":true})"));
        QVERIFY(!env.store->shift().has_value());
        QTRY_VERIFY(!env.store->busy());

        server->holding = true;
        server->salesUp = true;
        env.flushOut();
        QVERIFY(server->closed);
        QVERIFY(env.store->outbox().isEmpty());
        QCOMPARE(server->held, 1);
        // The read's answer ("open") comes; the read that the closing's
        // answer asked for waits, so what the store made of the first shows.
        server->let = 1;
        QTRY_COMPARE(server->held, 2);
        QVERIFY(!env.store->shift().has_value());

        server->holding = false;
        server->let = 2;
        QTRY_VERIFY(!env.store->busy());
        QVERIFY(!env.store->shift().has_value());
    }

    // Changes to products that wait in the write queue show in the catalog
    // that a sync reads, as they do in every other list; changes to other
    // lists leave the products as the server sent them.
    void queuedProductChangesShow_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("user");  // each row its own queue (the queue lives on)
        QTest::newRow("a product renamed") << "/products/1" << QStringList{"Aster, renamed", "Lily"} << "u-renamed";
        QTest::newRow("a customer renamed") << "/customers/c1" << QStringList{"Aster", "Lily"} << "u-customer";
    }
    void queuedProductChangesShow()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, names);
        QFETCH(QString, user);
        StoreEnv env(true);
        env.signIn("o1", user);
        env.serveCatalog(QJsonArray{StoreEnv::product("1", "Aster", 10), StoreEnv::product("2", "Lily", 5)});
        env.server->on("PATCH", "/api/v1/*", FakeReply::close());  // no answer: the change waits
        const QJsonValue queued = runTask(core::Api::instance().patch(path, QJsonObject{{"name", "Aster, renamed"}}));
        QCOMPARE(queued.toObject().value("_queued"), QJsonValue(true));
        env.startSynced();
        QStringList shown;
        for (const core::ItemPtr& item : env.store->items()) shown << item->name;
        QCOMPARE(shown, names);
    }
};

KESTROVA_TEST_GUILESS(StoreOfflineTest)
#include "test_store_offline.moc"
