#include "test_registry.h"
#include "core/api_exception.h"
#include "offline_fixture.h"

#include <QSignalSpy>
#include <QCoro/QCoroTimer>
#include <QtTest>

using core::Api;
using core::ApiException;
using core::ApiQuery;
using offlinetest::Fixture;
using offlinetest::parse;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

// The status of the error a task throws; -1 when it does not throw.
template<typename T>
int statusOf(Fixture& f, QCoro::Task<T> task)
{
    try {
        f.run(std::move(task));
    } catch (const ApiException& e) {
        return e.status();
    }
    return -1;
}

QStringList idsOf(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& row : core::offline::rowsOf(value).value_or(QJsonArray{}))
        out << core::offline::idText(row.toObject().value("id"));
    return out;
}

}  // namespace

class OfflineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ------------------------------------------------------------ cache

    void cacheFirstWithRevalidation()
    {
        Fixture f;
        int version = 1;
        f.respond = [&](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"v", version}}); };
        Api& api = Api::instance();

        QCOMPARE(f.run(api.get("/products", ApiQuery{{"page", 1}})).toObject().value("v").toInt(), 1);
        QTRY_COMPARE(f.offline->index().size(), 1);
        const QJsonArray entry = f.offline->index().cbegin().value();
        QCOMPARE(entry.at(2).toString(), QStringLiteral("org1"));
        QCOMPARE(entry.at(3).toString(), QStringLiteral("user1"));

        // Served from the copy; the background check finds a change.
        version = 2;
        QSignalSpy stale(&api, &Api::revisionChanged);
        const int before = f.server.count("GET", "/api/v1/products");
        f.now += 10;
        QCOMPARE(f.run(api.get("/products", ApiQuery{{"page", 1}})).toObject().value("v").toInt(), 1);
        QTRY_COMPARE(stale.count(), 1);
        QCOMPARE(f.server.count("GET", "/api/v1/products"), before + 1);
        QTRY_COMPARE(f.run(f.offline->peek(f.address("/products?page=1")))->body.toObject().value("v").toInt(), 2);

        // Never-cached paths go to the server every time.
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"role", "owner"}}); };
        f.run(api.get("/auth/me"));
        f.run(api.get("/auth/me"));
        QCOMPARE(f.server.count("GET", "/api/v1/auth/me"), 2);
        QCOMPARE(f.offline->index().size(), 1);
    }

    void answersOfOtherOwnersAreNeverServed()
    {
        Fixture f;
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1}}}}}); };
        Api& api = Api::instance();
        f.run(api.get("/orders", ApiQuery{{"limit", 30}}));
        QTRY_COMPARE(f.offline->index().size(), 1);
        QVERIFY(f.run(f.offline->peek(f.address("/orders?limit=30"))));

        for (const auto& other : {core::offline::Owner{"org2", "user1"}, core::offline::Owner{"org1", "user2"}}) {
            f.who = other;
            QVERIFY(!f.run(f.offline->peek(f.address("/orders?limit=30"))));
            // Offline: neither the exact document, nor a sibling, nor a parent list.
            f.down = true;
            QCOMPARE(statusOf(f, api.get("/orders", ApiQuery{{"limit", 30}})), 0);
            QCOMPARE(statusOf(f, api.get("/orders", ApiQuery{{"limit", 50}})), 0);
            QCOMPARE(statusOf(f, api.get("/orders/1")), 0);
            f.up();
        }
        f.who = {"org1", "user1"};
        f.down = true;
        QCOMPARE(idsOf(f.run(api.get("/orders", ApiQuery{{"limit", 30}}))), QStringList{"1"});
        f.up();
    }

    void lateAnswerOfAPreviousSessionIsNotStored()
    {
        Fixture f;
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"org", "A"}}).after(150); };
        Api& api = Api::instance();
        api.setTimeLimitScale(1.0);
        auto pending = api.get("/products");
        // The shop changes while the answer is on its way.
        api.setToken("token-2");
        f.who = {"org2", "user1"};
        f.run(std::move(pending));
        QTest::qWait(100);
        QVERIFY(f.offline->index().isEmpty());
        api.setToken("token-1");
    }

    // The server answered what the copy holds: the copy stays as stored and
    // counts as saved now; nothing is made for an address with no copy,
    // one of another owner, or after the cache was emptied.
    void confirmedCopyIsKeptAndCountsAsJustSaved()
    {
        Fixture f;
        const QString stored = f.address("/p?i=1");
        f.run(f.offline->remember(stored, QJsonObject{{"i", 1}}));
        // Stored as another program would write it: blanks are kept.
        const QString file = f.offline->docOf(stored);
        QVERIFY(f.fileExists(file));
        f.writeFile(file, "{ \"i\" : 1 }");
        const qint64 savedAt = f.run(f.offline->peek(stored))->savedAt;

        f.now += 5000;
        f.run(f.offline->confirm(stored));
        QCOMPARE(f.run(f.offline->peek(stored))->savedAt, savedAt + 5000);
        QCOMPARE(f.readFile(file), QByteArray("{ \"i\" : 1 }"));

        f.run(f.offline->confirm(f.address("/p?i=2")));
        QVERIFY(!f.run(f.offline->peek(f.address("/p?i=2"))));
        f.who = {"org2", "user1"};
        f.now += 5000;
        f.run(f.offline->confirm(stored));
        f.who = {"org1", "user1"};
        QCOMPARE(f.run(f.offline->peek(stored))->savedAt, savedAt + 5000);
        f.run(f.offline->clearCache());
        f.run(f.offline->confirm(stored));
        QVERIFY(!f.run(f.offline->peek(stored)));
    }

    // A read sent before a write and answered after it holds what the server
    // had before the write. It is kept, but it never counts as newer than
    // that write: the next read asks the server (a stocktake shown as a
    // draft after it was posted). The same for a background check of a
    // copy, whatever it finds, and for a warm-up fetch.
    void readThatRacedAWriteIsNotServedAfterIt_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<bool>("changedBefore");  // the server changed before the read was sent
        QTest::addColumn<bool>("queued");         // the write is the queue's replay
        QTest::newRow("read, write") << "get" << false << false;
        QTest::newRow("read, queued write sent") << "get" << false << true;
        QTest::newRow("check finds the copy, write") << "check" << false << false;
        QTest::newRow("check finds a change, write") << "check" << true << false;
        QTest::newRow("check finds the copy, queued write sent") << "check" << false << true;
        QTest::newRow("warm-up fetch, write") << "fetchFresh" << false << false;
    }
    void readThatRacedAWriteIsNotServedAfterIt()
    {
        QFETCH(QString, read);
        QFETCH(bool, changedBefore);
        QFETCH(bool, queued);
        Fixture f;
        QString status = QStringLiteral("draft");
        int lines = 1;
        bool hold = false;
        bool let = false;
        f.respond = [&](const RecordedRequest& r) {
            if (r.method == "POST") {
                status = QStringLiteral("posted");
                return FakeReply::json(QJsonObject{{"ok", true}});
            }
            FakeReply reply = FakeReply::json(QJsonObject{{"id", "t1"}, {"status", status}, {"lines", lines}});
            if (hold) reply.until([&let] { return let; });
            return reply;
        };
        Api& api = Api::instance();
        const QString path = QStringLiteral("/stocktakes/t1");
        const QString doc = f.offline->docOf(f.address(path));
        const auto gets = [&] { return f.server.count("GET", "/api/v1" + path); };
        const auto post = [&] { return api.post(path + "/post", QJsonObject{}); };

        if (read == QLatin1String("check")) {
            QCOMPARE(f.run(api.get(path)).toObject().value("status").toString(), QStringLiteral("draft"));
            QTRY_VERIFY(f.offline->index().contains(doc));
        }
        if (queued) {
            f.down = true;
            QVERIFY(f.run(post()).toObject().value("_queued").toBool());
            f.up();
        }
        if (changedBefore) lines = 2;
        const QJsonArray before = f.offline->index().value(doc);
        // The raced read goes out in a later millisecond than the copy was
        // stored; the service's own clock moves on too.
        QTest::qSleep(2);
        f.now += 10;
        hold = true;
        const int asked = gets();
        std::optional<QCoro::Task<QJsonValue>> reading;
        std::optional<QCoro::Task<bool>> fetching;
        if (read == QLatin1String("get")) reading.emplace(api.get(path));
        else if (read == QLatin1String("fetchFresh")) fetching.emplace(api.fetchFresh(path));
        else QCOMPARE(f.run(api.get(path)).toObject().value("status").toString(), QStringLiteral("draft"));
        QTRY_COMPARE(gets(), asked + 1);
        hold = false;

        // The write goes through while the server holds the read's answer.
        if (queued) {
            f.run(f.offline->flush());
            QVERIFY(f.offline->queue().isEmpty());
        } else {
            QVERIFY(f.run(post()).toObject().value("ok").toBool());
        }
        QCOMPARE(status, QStringLiteral("posted"));
        let = true;
        if (reading) QCOMPARE(f.run(std::move(*reading)).toObject().value("status").toString(), QStringLiteral("draft"));
        if (fetching) f.run(std::move(*fetching));
        // The raced answer is stored (or its copy confirmed).
        QTRY_VERIFY(f.offline->index().value(doc) != before);
        QCOMPARE(f.run(f.offline->peek(f.address(path)))->body.toObject().value("lines").toInt(), lines);

        const QJsonObject next = f.run(api.get(path)).toObject();
        QCOMPARE(next.value("status").toString(), QStringLiteral("posted"));
        QCOMPARE(next.value("lines").toInt(), lines);
        QCOMPARE(gets(), asked + 2);
    }

    void evictionKeeps750()
    {
        Fixture f;
        for (int i = 0; i < 801; ++i) {
            f.now += 1;
            f.run(f.offline->remember(f.address(QStringLiteral("/p?i=%1").arg(i)), QJsonObject{{"i", i}}));
        }
        QCOMPARE(f.offline->index().size(), 750);
        QVERIFY(!f.fileExists(f.offline->docOf(f.address("/p?i=50"))));
        QVERIFY(f.fileExists(f.offline->docOf(f.address("/p?i=51"))));
        QVERIFY(!f.run(f.offline->peek(f.address("/p?i=0"))));
        QCOMPARE(f.run(f.offline->peek(f.address("/p?i=800")))->body.toObject().value("i").toInt(), 800);
        // A stored none is not kept.
        f.run(f.offline->remember(f.address("/p?i=none"), QJsonValue()));
        QVERIFY(!f.run(f.offline->peek(f.address("/p?i=none"))));
    }

    // Answers for one address started one after the other: the last one
    // is the copy kept, whichever is written out first; one still being
    // written when the cache is emptied is not kept.
    void lastAnswerWinsAndClearingDropsPending()
    {
        Fixture f;
        auto older = f.offline->remember(f.address("/p"), QJsonObject{{"v", 1}});
        auto newer = f.offline->remember(f.address("/p"), QJsonObject{{"v", 2}});
        f.run(std::move(newer));
        f.run(std::move(older));
        QCOMPARE(f.run(f.offline->peek(f.address("/p")))->body.toObject().value("v").toInt(), 2);

        auto pending = f.offline->remember(f.address("/q"), QJsonObject{{"v", 3}});
        f.run(f.offline->clearCache());
        f.run(std::move(pending));
        QVERIFY(!f.run(f.offline->peek(f.address("/q"))));
        QVERIFY(!f.fileExists(f.offline->docOf(f.address("/q"))));
        QVERIFY(f.offline->index().isEmpty());
    }

    // A copy read once is served again from memory only while it is the
    // one stored: a newer answer, a clearing or an eviction takes it out.
    void aCopyReadStaysOnlyWhileItIsStored_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("expected");  // the "v" read next; 0 for none
        QTest::newRow("nothing happens") << "nothing" << 1;
        QTest::newRow("a newer answer stored") << "newer" << 2;
        QTest::newRow("a newer answer stored at the same time") << "newer, same time" << 2;
        QTest::newRow("the cache cleared") << "cleared" << 0;
        QTest::newRow("evicted by newer answers") << "evicted" << 0;
        QTest::newRow("answered with nothing") << "null" << 0;
    }
    void aCopyReadStaysOnlyWhileItIsStored()
    {
        QFETCH(QString, then);
        QFETCH(int, expected);
        Fixture f;
        const QString address = f.address("/analytics/plan");
        f.run(f.offline->remember(address, QJsonObject{{"v", 1}}));
        QCOMPARE(f.run(f.offline->peek(address))->body.toObject().value("v").toInt(), 1);
        if (then.startsWith(QLatin1String("newer"))) {
            if (!then.endsWith(QLatin1String("same time"))) f.now += 10;
            f.run(f.offline->remember(address, QJsonObject{{"v", 2}}));
        } else if (then == QLatin1String("cleared")) {
            f.run(f.offline->clearCache());
        } else if (then == QLatin1String("null")) {
            // No shift open, say: the copy from before does not answer for it.
            f.run(f.offline->remember(address, QJsonValue(QJsonValue::Null)));
            QVERIFY(!f.fileExists(f.offline->docOf(address)));
        } else if (then == QLatin1String("evicted")) {
            for (int i = 0; i < 810; ++i) {
                f.now += 1;
                f.run(f.offline->remember(f.address(QStringLiteral("/p?i=%1").arg(i)), QJsonObject{{"i", i}}));
            }
        }
        const auto again = f.run(f.offline->peek(address));
        QCOMPARE(again ? again->body.toObject().value("v").toInt() : 0, expected);
    }

    // The copy kept in memory serves a screen made again soon after; one
    // not asked for a while is let go, and the stored document read again.
    void aCopyNotAskedForAWhileIsLetGo_data()
    {
        QTest::addColumn<qint64>("later");
        QTest::addColumn<int>("expected");
        QTest::newRow("asked again a minute later") << qint64(60'000) << 1;
        QTest::newRow("asked again six minutes later") << qint64(6 * 60'000) << 9;
    }
    void aCopyNotAskedForAWhileIsLetGo()
    {
        QFETCH(qint64, later);
        QFETCH(int, expected);
        Fixture f;
        const QString address = f.address("/analytics/plan");
        f.run(f.offline->remember(address, QJsonObject{{"v", 1}}));
        QCOMPARE(f.run(f.offline->peek(address))->body.toObject().value("v").toInt(), 1);
        // The document changes under the kept copy (only a test does that).
        f.run(core::Disk::write(f.offline->docOf(address), QJsonObject{{"v", 9}}));
        f.now += later;
        QCOMPARE(f.run(f.offline->peek(address))->body.toObject().value("v").toInt(), expected);
    }

    void indexDocumentIsWrittenAtMostEvery3s()
    {
        Fixture f;
        auto stored = [&] { return f.doc("api_cache_index").value_or(QJsonObject{}).toObject().size(); };
        f.run(f.offline->remember(f.address("/a"), QJsonObject{}));
        QCOMPARE(stored(), 1);
        f.now += 1000;
        f.run(f.offline->remember(f.address("/b"), QJsonObject{}));
        QCOMPARE(stored(), 1);
        f.now += 3000;
        f.run(f.offline->remember(f.address("/c"), QJsonObject{}));
        QCOMPARE(stored(), 3);

        // A restart reads the index back, owners included.
        f.makeOffline();
        QVERIFY(f.run(f.offline->peek(f.address("/b"))));
        QCOMPARE(f.offline->index().value(f.offline->docOf(f.address("/b"))).size(), 4);

        // Cleared: nothing is found, the index document is empty.
        f.run(f.offline->clearCache());
        QVERIFY(!f.run(f.offline->peek(f.address("/a"))));
        QCOMPARE(stored(), 0);
        QVERIFY(f.doc("api_cache_index").has_value());
        QVERIFY(!f.fileExists(f.offline->docOf(f.address("/c"))));
    }

    void damagedDocumentsReadAsAbsent()
    {
        Fixture f;
        f.run(f.offline->remember(f.address("/products"), QJsonObject{{"ok", true}}));
        f.putRaw(f.offline->docOf(f.address("/products")), "{\"ok\": tr");
        f.putRaw("mutations", "[{\"id\":");
        f.putRaw("mutations_rejected", "7");
        f.makeOffline();
        QVERIFY(!f.run(f.offline->peek(f.address("/products"))));
        QVERIFY(f.offline->queue().isEmpty());
        QVERIFY(f.offline->rejected().isEmpty());
        // The unreadable queue is kept aside, never overwritten.
        const QStringList aside = QDir(f.folder).entryList({"mutations.unreadable-*.json"});
        QCOMPARE(aside.size(), 1);
        QFile kept(f.folder + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("[{\"id\":"));

        f.putRaw("api_cache_index", "[not json");
        f.makeOffline();
        f.run(f.offline->load());
        QVERIFY(f.offline->index().isEmpty());
        // The application carries on: the read goes to the server and is stored again.
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"fresh", 1}}); };
        QCOMPARE(f.run(Api::instance().get("/products")).toObject().value("fresh").toInt(), 1);
        QTRY_COMPARE(f.offline->index().size(), 1);

        // Older index forms: a bare time, or [time] alone; a time that is no number.
        f.putRaw("api_cache_index", "{\"c_1\": 5, \"c_2\": [6], \"c_3\": [\"x\", \"http://h/x\"]}");
        f.makeOffline();
        f.run(f.offline->load());
        QCOMPARE(f.offline->index().value("c_1"), (QJsonArray{5, QJsonValue()}));
        QCOMPARE(f.offline->index().value("c_2"), (QJsonArray{6, QJsonValue()}));
    }

    // ------------------------------------------------------------ queue

    void queuedCreationAndChangeAreRemapped()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        const QJsonObject made = f.run(api.post("/orders", QJsonObject{{"name", "n"}})).toObject();
        QVERIFY(made.value("_queued").toBool());
        const QString localId = made.value("id").toString();
        QVERIFY(localId.startsWith("local-"));
        const QJsonObject changed = f.run(api.patch("/orders/" + localId, QJsonObject{{"items", QJsonArray{localId}}})).toObject();
        QVERIFY(changed.value("_queued").toBool());
        QVERIFY(!changed.contains("id"));
        QVERIFY(f.run(api.del("/orders/9")).toObject().value("_queued").toBool());
        QCOMPARE(f.offline->queue().size(), 3);
        const QJsonObject first = f.offline->queue().first();
        QCOMPARE(first.value("localId").toString(), localId);
        QCOMPARE(first.value("orgId").toString(), QStringLiteral("org1"));
        QCOMPARE(first.value("userId").toString(), QStringLiteral("user1"));
        QVERIFY(f.offline->queue().at(1).value("localId").isNull());
        QVERIFY(f.offline->retryTimerActive());

        // The queued rows show on every read while the server is away.
        f.run(f.offline->remember(f.address("/orders"), QJsonArray{QJsonObject{{"id", 9}}}));
        QCOMPARE(idsOf(f.run(api.get("/orders"))), QStringList{localId});
        const QJsonObject detail = f.run(api.get("/orders/" + localId)).toObject();
        QCOMPARE(detail.value("name").toString(), QStringLiteral("n"));
        QVERIFY(detail.value("_queued").toBool());

        f.up();
        f.respond = [](const RecordedRequest& r) {
            if (r.method == "POST") return FakeReply::json(QJsonObject{{"id", 77}}, 201);
            return FakeReply::json(QJsonObject{});
        };
        f.run(f.offline->flush());
        QVERIFY(f.offline->queue().isEmpty());
        QVERIFY(!f.offline->retryTimerActive());
        const auto posts = f.server.requests("POST", "/api/v1/orders");
        QCOMPARE(posts.last().header("idempotency-key"), first.value("id").toString().toUtf8());
        const auto patches = f.server.requests("PATCH", "/api/v1/orders/77");
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first().json().toObject().value("items").toArray().at(0).toString(), QStringLiteral("77"));
        QCOMPARE(f.server.count("DELETE", "/api/v1/orders/9"), 1);
        QCOMPARE(f.doc("mutations")->toArray().size(), 0);
    }

    // A record made here: while its creation waits, reads of it are
    // answered from the queue, also with the server there (which does not
    // know it); once the queue sent it, the server's answer is its copy
    // while the server is away, and the lists read before it was made show
    // it where the list's filters let it be.
    void aRecordTheQueueCreatedReadsBack()
    {
        Fixture f;
        Api& api = Api::instance();
        // The clock of the copies behind the writes' (the server's answers).
        f.now = QDateTime::currentMSecsSinceEpoch() - 60'000;
        auto remember = [&](const QString& pq, const QByteArray& json) {
            f.now += 10;
            f.run(f.offline->remember(f.address(pq), parse(json)));
        };
        remember("/orders?status=pending&page=1&limit=30", R"({"data":[{"id":"o1","status":"pending"}],"total":1})");
        remember("/orders?status=delivered&page=1&limit=30", R"({"data":[{"id":"o2","status":"delivered"}],"total":1})");
        f.down = true;
        const QString localId = f.run(api.post("/orders", QJsonObject{{"name", "Ann"}})).toObject().value("id").toString();
        f.up();
        f.respond = [](const RecordedRequest& r) {
            if (r.method == "POST") return FakeReply::error(503, "Busy");
            return FakeReply::error(404, "Order not found");
        };
        const QJsonObject waiting = f.run(api.get("/orders/" + localId)).toObject();
        QCOMPARE(waiting.value("name").toString(), QStringLiteral("Ann"));
        QCOMPARE(statusOf(f, api.get("/orders/" + localId + "/events")), 0);
        QCOMPARE(f.server.count("GET", "/api/v1/orders/" + localId), 0);
        QCOMPARE(f.server.count("GET", "/api/v1/orders/" + localId + "/events"), 0);

        f.now += 10;
        f.respond = [](const RecordedRequest& r) {
            if (r.method == "POST") return FakeReply::json(QJsonDocument::fromJson(R"({"id":"s1","number":"N-1","name":"Ann","status":"pending"})").object(), 201);
            return FakeReply::json(QJsonDocument::fromJson(R"({"id":"s1","number":"N-1","name":"Ann","status":"confirmed"})").object());
        };
        f.flushOut();
        QVERIFY(f.offline->queue().isEmpty());
        f.down = true;
        QCOMPARE(f.run(api.get("/orders/" + localId)).toObject().value("number").toString(), QStringLiteral("N-1"));
        const QJsonObject pending = f.run(api.get("/orders", ApiQuery{{"status", "pending"}, {"page", 1}, {"limit", 30}})).toObject();
        QCOMPARE(idsOf(pending), (QStringList{"s1", "o1"}));
        QCOMPARE(pending.value("total").toInt(), 2);
        QCOMPARE(idsOf(f.run(api.get("/orders", ApiQuery{{"status", "delivered"}, {"page", 1}, {"limit", 30}}))), QStringList{"o2"});
        QCOMPARE(idsOf(f.run(api.get("/orders", ApiQuery{{"status", "pending"}, {"page", 2}, {"limit", 30}}))), QStringList{});
        // A list read after it was made is the server's word on it.
        remember("/orders?status=pending&page=1&limit=30", R"({"data":[{"id":"o1","status":"pending"}],"total":1})");
        QCOMPARE(idsOf(f.run(api.get("/orders", ApiQuery{{"status", "pending"}, {"page", 1}, {"limit", 30}}))), QStringList{"o1"});
        // With the server there the copy is not served in its place.
        f.up();
        QCOMPARE(f.run(api.get("/orders/s1")).toObject().value("status").toString(), QStringLiteral("confirmed"));
    }

    // What the answer to the head does: "sent" (it leaves and the next one
    // goes), "rejected" (it moves to the refused list) or "waits".
    void sendOutcomes_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("201 with plain text") << "PATCH" << 201 << QByteArray("OK") << "sent";
        QTest::newRow("200 with html") << "PATCH" << 200 << QByteArray("<html>done</html>") << "sent";
        QTest::newRow("422") << "PATCH" << 422 << QByteArray(R"({"message":["bad","worse"]})") << "rejected";
        QTest::newRow("404") << "PATCH" << 404 << QByteArray(R"({"message":"gone"})") << "rejected";
        QTest::newRow("409 other") << "PATCH" << 409 << QByteArray(R"({"code":"CONFLICT"})") << "rejected";
        QTest::newRow("409 in progress") << "PATCH" << 409 << QByteArray(R"({"code":"IDEMPOTENCY_IN_PROGRESS"})") << "waits";
        QTest::newRow("401") << "PATCH" << 401 << QByteArray("{}") << "waits";
        QTest::newRow("408") << "PATCH" << 408 << QByteArray("{}") << "waits";
        QTest::newRow("429") << "PATCH" << 429 << QByteArray("{}") << "waits";
        QTest::newRow("500") << "PATCH" << 500 << QByteArray("oops") << "waits";
        QTest::newRow("no answer") << "PATCH" << 0 << QByteArray() << "waits";
        QTest::newRow("time-out") << "PATCH" << -1 << QByteArray() << "waits";
        // A deletion of what the server no longer has did its work.
        QTest::newRow("DELETE 204") << "DELETE" << 204 << QByteArray() << "sent";
        QTest::newRow("DELETE 404") << "DELETE" << 404 << QByteArray(R"({"message":"Held sale not found"})") << "sent";
        QTest::newRow("DELETE 403") << "DELETE" << 403 << QByteArray(R"({"message":"no"})") << "rejected";
        QTest::newRow("DELETE 410") << "DELETE" << 410 << QByteArray(R"({"message":"gone"})") << "rejected";
        QTest::newRow("DELETE 500") << "DELETE" << 500 << QByteArray("oops") << "waits";
    }
    void sendOutcomes()
    {
        QFETCH(QString, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        Fixture f;
        f.down = true;
        Api& api = Api::instance();
        if (method == "DELETE") f.run(api.del("/products/1"));
        else f.run(api.patch("/products/1", QJsonObject{{"a", 1}}));
        f.run(api.patch("/products/2", QJsonObject{{"a", 2}}));
        const QString headId = f.offline->queue().first().value("id").toString();
        f.up();
        f.respond = [&](const RecordedRequest& r) {
            if (r.path.endsWith("/1")) {
                if (status == 0) return FakeReply::close();
                if (status < 0) return FakeReply::never();
                return FakeReply::text(body, status, status < 300 ? "text/plain" : "application/json");
            }
            return FakeReply::json(QJsonObject{});
        };
        QSignalSpy changed(f.offline.get(), &core::Offline::changed);
        f.run(f.offline->flush());
        QVERIFY(changed.count() >= 1);
        if (outcome == "sent") {
            QVERIFY(f.offline->queue().isEmpty());
            QVERIFY(f.offline->rejected().isEmpty());
            QCOMPARE(f.server.count(method.toLatin1(), "/api/v1/products/1"), 1);
            QCOMPARE(f.server.count("PATCH", "/api/v1/products/2"), 1);
            QVERIFY(!f.offline->retryTimerActive());
            QCOMPARE(f.doc("mutations")->toArray().size(), 0);
            QVERIFY(!f.doc("mutations_rejected") || f.doc("mutations_rejected")->toArray().isEmpty());
        } else if (outcome == "rejected") {
            QVERIFY(f.offline->queue().isEmpty());
            QCOMPARE(f.offline->rejected().size(), 1);
            QCOMPARE(f.offline->rejected().first().value("id").toString(), headId);
            QVERIFY(!f.offline->rejected().first().value("_error").toString().isEmpty());
            QCOMPARE(f.server.count("PATCH", "/api/v1/products/2"), 1);
            QCOMPARE(f.doc("mutations_rejected")->toArray().size(), 1);
        } else {
            QCOMPARE(f.offline->queue().size(), 2);
            QCOMPARE(f.offline->queue().first().value("id").toString(), headId);
            QCOMPARE(f.server.count("PATCH", "/api/v1/products/2"), 0);
            QVERIFY(f.offline->retryTimerActive());
        }
    }

    // Refused writes belong to the session that made them: another one
    // neither sees them nor may send them again or drop them.
    void refusedWritesOfAnotherSession()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        f.run(api.patch("/products/1", QJsonObject{{"a", 1}}));
        const QString mine = f.offline->queue().last().value("id").toString();
        f.who = core::offline::Owner{"org2", "user1"};
        f.run(api.patch("/products/2", QJsonObject{{"a", 2}}));
        const QString theirs = f.offline->queue().last().value("id").toString();
        f.up();
        f.respond = [](const RecordedRequest&) { return FakeReply::error(422, "refused"); };
        f.run(f.offline->flush());
        f.who = core::offline::Owner{"org1", "user1"};
        f.run(f.offline->flush());
        QCOMPARE(f.offline->rejected().size(), 2);

        QCOMPARE(f.offline->ownRejected().size(), 1);
        QCOMPARE(f.offline->ownRejected().first().value("id").toString(), mine);
        f.run(f.offline->retryRejected(theirs));
        f.run(f.offline->dismissRejected(theirs));
        QCOMPARE(f.offline->rejected().size(), 2);
        QVERIFY(f.offline->queue().isEmpty());
        f.run(f.offline->dismissRejected(mine));
        QCOMPARE(f.offline->rejected().size(), 1);
        QCOMPARE(f.offline->rejected().first().value("id").toString(), theirs);
    }

    void retryAndDismissRejected()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        f.run(api.patch("/products/1", QJsonObject{{"a", 1}}));
        QCOMPARE(f.run(api.upload("/products/1/photos", "JPEGDATA", "a.jpg")), QJsonValue(QJsonObject{{"_queued", true}}));
        const QString uploadId = f.offline->queue().at(1).value("id").toString();
        QVERIFY(f.fileExists("upl_" + uploadId));
        f.up();
        f.respond = [](const RecordedRequest&) { return FakeReply::error(422, "refused"); };
        f.run(f.offline->flush());
        QCOMPARE(f.offline->rejected().size(), 2);
        QCOMPARE(f.offline->rejected().at(0).value("_error").toString(), QStringLiteral("refused"));

        // Retried: to the end of the queue, same id, no "_error"; sent again.
        const QString patchId = f.offline->rejected().at(0).value("id").toString();
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{}); };
        f.run(f.offline->retryRejected(patchId));
        f.settle();
        QVERIFY(f.offline->queue().isEmpty());
        const auto sent = f.server.requests("PATCH", "/api/v1/products/1");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).header("idempotency-key"), sent.at(1).header("idempotency-key"));
        QCOMPARE(f.offline->rejected().size(), 1);

        // Dismissing the upload drops its photo document too.
        f.run(f.offline->dismissRejected(uploadId));
        QVERIFY(f.offline->rejected().isEmpty());
        QVERIFY(!f.fileExists("upl_" + uploadId));
        f.run(f.offline->dismissRejected("no-such-id"));
    }

    // A change of a record created offline never goes before the record:
    // while its creation is kept back, so is the change; once the creation
    // is refused and the change refused after it, both are sent again, the
    // change under the id the server gave the record.
    void changesWaitForTheRecordTheyName()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        const QString localId = f.run(api.post("/orders", QJsonObject{{"name", "n"}})).toObject().value("id").toString();
        QVERIFY(localId.startsWith("local-"));
        QVERIFY(f.run(api.patch("/orders/" + localId, QJsonObject{{"status", "confirmed"}})).toObject().value("_queued").toBool());
        f.run(api.patch("/products/1", QJsonObject{{"a", 1}}));
        auto holder = std::make_unique<QObject>();
        f.offline->holdWrites(holder.get(), [](const QJsonObject& e) { return e.value("path").toString() == "/orders"; });
        f.up();
        f.respond = [](const RecordedRequest& r) {
            if (r.path.startsWith("/api/v1/orders/local-")) return FakeReply::error(404, "Order not found");
            if (r.method == "POST") return FakeReply::error(422, "refused");
            return FakeReply::json(QJsonObject{});
        };
        f.run(f.offline->flush());
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.server.count("PATCH", "/api/v1/products/1"), 1);
        QCOMPARE(f.offline->queue().size(), 2);

        // The creation refused: the change is refused with it, unsent, and
        // so is a change made online while it stays refused.
        holder.reset();
        f.run(f.offline->flush());
        QCOMPARE(f.server.count("PATCH", "/api/v1/orders/" + localId), 0);
        QCOMPARE(f.offline->rejected().size(), 2);
        const QString postId = f.offline->rejected().at(0).value("id").toString();
        QCOMPARE(f.offline->rejected().at(0).value("path").toString(), QStringLiteral("/orders"));
        QCOMPARE(f.offline->rejected().at(1).value("_error").toString(), QStringLiteral("refused"));
        QVERIFY(f.run(api.patch("/orders/" + localId, QJsonObject{{"note", "by noon"}})).toObject().value("_queued").toBool());
        f.run(f.offline->flush());
        QCOMPARE(f.server.count("PATCH", "/api/v1/orders/" + localId), 0);
        QCOMPARE(f.offline->rejected().size(), 3);
        QVERIFY(f.offline->queue().isEmpty());

        // Sent again: the changes come back with it and follow the record,
        // in the order they were made, under the server's id.
        f.respond = [](const RecordedRequest& r) {
            if (r.method == "POST") return FakeReply::json(QJsonObject{{"id", "o 77"}}, 201);
            return FakeReply::json(QJsonObject{});
        };
        f.run(f.offline->retryRejected(postId));
        f.settle();
        f.flushOut();
        QVERIFY(f.offline->rejected().isEmpty() && f.offline->queue().isEmpty());
        const auto patches = f.server.requests("PATCH", "/api/v1/orders/o 77");
        QCOMPARE(patches.size(), 2);
        QCOMPARE(patches.at(0).json().toObject().value("status").toString(), QStringLiteral("confirmed"));
        QCOMPARE(patches.at(1).json().toObject().value("note").toString(), QStringLiteral("by noon"));
    }

    // Writes of one record leave in the order they were made: a payment of
    // an order kept back (behind a shift change) keeps back the order's
    // later changes, queued or made online meanwhile, and nothing else.
    void laterWritesOfARecordWaitForItsEarlierOne()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        const QJsonObject paid{{"status", "delivered"},
                               {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 70000}}}}};
        f.run(api.patch("/orders/7", paid));
        f.run(api.patch("/orders/7", QJsonObject{{"status", "in_delivery"}}));
        f.run(api.patch("/orders/70", QJsonObject{{"status", "confirmed"}}));
        auto holder = std::make_unique<QObject>();
        f.offline->holdWrites(holder.get(), [](const QJsonObject& e) {
            return e.value("body").toObject().contains("payments");
        });
        f.up();
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{}); };
        f.run(f.offline->flush());
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.server.count("PATCH", "/api/v1/orders/70"), 1);
        QCOMPARE(f.offline->queue().size(), 2);

        // Made online while they wait: behind them; another order goes.
        QVERIFY(f.run(api.patch("/orders/7", QJsonObject{{"status", "ready"}})).toObject().value("_queued").toBool());
        QVERIFY(!f.run(api.patch("/orders/8", QJsonObject{{"status", "ready"}})).toObject().value("_queued").toBool());
        QCOMPARE(f.server.count("PATCH", "/api/v1/orders/7"), 0);
        QCOMPARE(f.offline->queue().size(), 3);

        holder.reset();
        f.flushOut();
        QVERIFY(f.offline->queue().isEmpty());
        QStringList statuses;
        for (const RecordedRequest& r : f.server.requests()) {
            if (r.path == "/api/v1/orders/7") statuses << r.json().toObject().value("status").toString();
        }
        QCOMPARE(statuses, (QStringList{"delivered", "in_delivery", "ready"}));
    }

    // A write counts from its number, not from when it enters the queue:
    // an order's completion with its cash payment hangs, the link drops and
    // the order is moved back, which fails at once and is queued; the
    // completion then times out and is queued after it. They leave in the
    // order they were made, and the order shows, and ends, as the user's
    // last action left it; also after a restart, and from a queue an
    // earlier version stored in the order of arrival (a write stored
    // without a number was made before every numbered one).
    void anEarlierWriteQueuedLateLeavesFirst_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("completion timed out after the move was queued") << "live";
        QTest::newRow("the same, then the program started again") << "restart";
        QTest::newRow("stored in the order of arrival") << "stored";
        QTest::newRow("the completion stored without a number") << "unnumbered";
    }
    void anEarlierWriteQueuedLateLeavesFirst()
    {
        QFETCH(QString, how);
        bool completing = false;
        Fixture f;
        Api& api = Api::instance();
        const QJsonObject paid{{"status", "delivered"},
                               {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 90000}}}}};
        const QJsonObject movedBack{{"status", "ready"}};
        if (how == "live" || how == "restart") {
            f.respond = [](const RecordedRequest&) { return FakeReply::never(); };
            QJsonValue completion;
            auto complete = [&]() -> QCoro::Task<> {
                completing = true;
                completion = co_await api.patch("/orders/7", paid);
                completing = false;
            };
            auto running = complete();
            // Also when a check fails: the completion ends before what it uses.
            const auto ended = qScopeGuard([&] { (void)QTest::qWaitFor([&] { return !completing; }, 15000); });
            QVERIFY(f.server.waitForRequests(1));
            f.down = true;
            QVERIFY(f.run(api.patch("/orders/7", movedBack)).toObject().value("_queued").toBool());
            QTRY_VERIFY_WITH_TIMEOUT(!completing, 15000);
            QVERIFY(completion.toObject().value("_queued").toBool());
            if (how == "restart") {
                f.makeOffline();
                f.run(f.offline->load());
            }
        } else {
            const auto stored = [](const char* id, const QJsonObject& body, std::optional<qint64> seq) {
                QJsonObject e{{"id", id}, {"method", "PATCH"}, {"path", "/orders/7"}, {"body", body},
                              {"localId", QJsonValue()}, {"at", "2026-03-02T10:00:00.000"},
                              {"orgId", "org1"}, {"userId", "user1"}};
                if (seq) e.insert("_seq", double(*seq));
                return e;
            };
            const std::optional<qint64> completionSeq = how == "stored" ? std::optional<qint64>(8) : std::nullopt;
            f.run(core::Disk::write("mutations", QJsonArray{stored("k-move", movedBack, 9),
                                                            stored("k-complete", paid, completionSeq)}));
            f.makeOffline();
            f.run(f.offline->load());
            f.down = true;
        }

        // Shown offline as the last action left it.
        f.run(f.offline->remember(f.address("/orders/7"), QJsonObject{{"id", 7}, {"status", "in_delivery"}}));
        QCOMPARE(f.run(api.get("/orders/7")).toObject().value("status").toString(), QStringLiteral("ready"));

        f.up();
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{}); };
        f.flushOut();
        QVERIFY(f.offline->queue().isEmpty());
        QStringList statuses;
        for (const RecordedRequest& r : f.server.requests("PATCH", "/api/v1/orders/7"))
            statuses << r.json().toObject().value("status").toString();
        QCOMPARE(statuses, (QStringList{"delivered", "ready"}));
    }

    // A later write of a record made while an earlier one of it is still
    // open (sent, no answer yet) waits for it in the queue, not at the
    // server: it leaves once the earlier one was answered, refused (nothing
    // waits for good behind a refusal) or queued, without waiting for the
    // queue's next round; another record's write goes at once.
    void aLaterWriteWaitsForAnOpenEarlierOne_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QStringList>("sent");  // the order's writes as they reach the server
        QTest::newRow("answered") << "answered" << QStringList{"delivered", "ready"};
        QTest::newRow("refused") << "refused" << QStringList{"delivered", "ready"};
        QTest::newRow("timed out") << "timed out" << QStringList{"delivered", "delivered", "ready"};
    }
    void aLaterWriteWaitsForAnOpenEarlierOne()
    {
        QFETCH(QString, earlier);
        QFETCH(QStringList, sent);
        bool completing = false;
        bool release = false;
        int completions = 0;
        QStringList arrived;
        Fixture f;
        Api& api = Api::instance();
        // Refused or answered when the test lets it, long before a time-out;
        // a time-out comes after the steps made while it is open.
        api.setTimeLimitScale(earlier == "timed out" ? 0.3 : 1.0);
        f.offline->setRetryInterval(600'000);
        f.respond = [&](const RecordedRequest& r) {
            const QString status = r.json().toObject().value("status").toString();
            if (r.path != "/api/v1/orders/7") return FakeReply::json(QJsonObject{});
            arrived << (completing && status != "delivered" ? status + " while the completion is open" : status);
            if (status != "delivered" || ++completions > 1) return FakeReply::json(QJsonObject{});
            if (earlier == "timed out") return FakeReply::never();
            FakeReply reply = earlier == "refused" ? FakeReply::error(422, "Order is closed") : FakeReply::json(QJsonObject{});
            return reply.until([&] { return release; });
        };
        const QJsonObject paid{{"status", "delivered"},
                               {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 90000}}}}};
        int failure = -1;
        auto complete = [&]() -> QCoro::Task<> {
            completing = true;
            try {
                co_await api.patch("/orders/7", paid);
            } catch (const ApiException& e) {
                failure = e.status();
            }
            completing = false;
        };
        auto running = complete();
        const auto ended = qScopeGuard([&] {
            release = true;
            (void)QTest::qWaitFor([&] { return !completing; }, 15000);
        });
        QVERIFY(f.server.waitForRequests(1));

        QVERIFY(f.run(api.patch("/orders/7", QJsonObject{{"status", "ready"}})).toObject().value("_queued").toBool());
        QVERIFY(!f.run(api.patch("/orders/8", QJsonObject{{"status", "ready"}})).toObject().value("_queued").toBool());
        QCOMPARE(f.server.count("PATCH", "/api/v1/orders/7"), 1);
        f.run(f.offline->flush());
        QCOMPARE(f.server.count("PATCH", "/api/v1/orders/7"), 1);
        QCOMPARE(f.offline->queue().size(), 1);

        release = true;
        QTRY_VERIFY_WITH_TIMEOUT(!completing, 15000);
        QCOMPARE(failure, earlier == "refused" ? 422 : -1);
        QTRY_VERIFY_WITH_TIMEOUT(f.offline->queue().isEmpty(), 15000);
        QCOMPARE(arrived, sent);
        QVERIFY(f.offline->rejected().isEmpty());
    }

    // A record keeps one name: once the queue sent the creation of a record
    // made here and adopted the server's id, a read or a write naming the
    // local id (from a screen that still shows it) reaches the record under
    // the server's id, online or queued, also after a restart, and a
    // deletion is no longer taken as done by its "not found".
    void aRecordKeepsOneName_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("away");     // the server is away again when it is made
        QTest::addColumn<bool>("restart");  // the program starts again in between
        QTest::addColumn<bool>("adopted");  // the id comes through adoptServerId
        QTest::newRow("order confirmed online") << "PATCH" << "/orders" << false << false << false;
        QTest::newRow("order confirmed offline") << "PATCH" << "/orders" << true << false << false;
        QTest::newRow("order confirmed offline after a restart") << "PATCH" << "/orders" << true << true << false;
        QTest::newRow("customer deleted online") << "DELETE" << "/customers" << false << false << false;
        QTest::newRow("customer deleted offline") << "DELETE" << "/customers" << true << false << false;
        QTest::newRow("cash taken out of a shift opened elsewhere") << "POST" << "/shifts" << false << true << true;
    }
    void aRecordKeepsOneName()
    {
        QFETCH(QString, method);
        QFETCH(QString, list);
        QFETCH(bool, away);
        QFETCH(bool, restart);
        QFETCH(bool, adopted);
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        QString localId;
        if (adopted) {
            localId = "local-shift-1";
            f.up();
            f.run(f.offline->adoptServerId(localId, "s 7"));
        } else {
            localId = f.run(api.post(list, QJsonObject{{"name", "n"}})).toObject().value("id").toString();
            QVERIFY(localId.startsWith("local-"));
            f.up();
            f.respond = [](const RecordedRequest& r) {
                if (r.method == "POST") return FakeReply::json(QJsonObject{{"id", "s 7"}}, 201);
                return FakeReply::json(QJsonObject{});
            };
            f.run(f.offline->flush());
            QVERIFY(f.offline->queue().isEmpty());
        }
        if (restart) {
            // Started again, the queue read as the program does at its start.
            f.makeOffline();
            f.run(f.offline->load());
        }
        f.server.clearLog();
        f.respond = [](const RecordedRequest& r) {
            if (r.path.contains("local-")) return FakeReply::error(404, "not found");
            if (r.method == "GET") return FakeReply::json(QJsonObject{{"id", "s 7"}, {"name", "n"}});
            return FakeReply::json(QJsonObject{});
        };

        // Read from the screen that shows the local id.
        const QJsonObject read = f.run(api.get(list + "/" + localId)).toObject();
        QCOMPARE(read.value("id").toString(), QStringLiteral("s 7"));

        const QString path = list + "/" + localId + (method == "POST" ? "/expense" : "");
        const QJsonObject body{{"note", "for " + localId}};
        f.down = away;
        QJsonValue answer;
        if (method == "DELETE") answer = f.run(api.del(path));
        else if (method == "PATCH") answer = f.run(api.patch(path, body));
        else answer = f.run(api.post(path, body));
        QCOMPARE(answer.toObject().value("_queued").toBool(), away);
        if (away) {
            QCOMPARE(f.offline->queue().size(), 1);
            QVERIFY(!f.offline->queue().first().value("path").toString().contains("local-"));
            f.up();
            f.run(f.offline->flush());
        }
        QVERIFY(f.offline->queue().isEmpty());
        QVERIFY(f.offline->rejected().isEmpty());
        const QString sent = "/api/v1" + list + "/s 7" + (method == "POST" ? "/expense" : "");
        const auto writes = f.server.requests(method.toLatin1(), sent);
        QCOMPARE(writes.size(), 1);
        if (method != "DELETE") QCOMPARE(writes.first().json().toObject().value("note").toString(), QStringLiteral("for s 7"));
        for (const RecordedRequest& r : f.server.requests()) QVERIFY2(!r.path.contains("local-"), qPrintable(r.path));
    }

    // The queue as it is after a write of its documents, never a copy taken
    // before it: a write queued while the refused list is written, or while
    // another write's entry fails to be stored, stays queued.
    void writesQueuedMeanwhileStay()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        f.run(api.post("/shifts/local-s1/expense", QJsonObject{{"amount", 300}}));
        f.run(api.patch("/products/1", QJsonObject{{"a", 1}}));
        QString waitOn;  // the next write of this document waits for `go`
        bool fails = false;
        bool waiting = false;
        bool go = false;
        f.offline->setQueueWriter([&](QString name, QJsonValue value) -> QCoro::Task<> {
            if (name == waitOn) {
                waitOn.clear();
                waiting = true;
                while (!go) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                waiting = false;
                if (fails) throw core::DiskError("disk full");
            }
            co_await core::Disk::write(name, value);
        });
        const auto paths = [](const QList<QJsonObject>& list) {
            QStringList out;
            for (const QJsonObject& e : list) out << e.value("path").toString();
            return out;
        };

        // The opening of the shift refused: its take-out is refused with it.
        waitOn = "mutations_rejected";
        auto refusing = f.offline->refuseUnder("local-s1", "refused");
        QTRY_VERIFY(waiting);
        f.run(api.patch("/products/2", QJsonObject{{"b", 1}}));
        go = true;
        f.run(std::move(refusing));
        QCOMPARE(paths(f.offline->queue()), (QStringList{"/products/1", "/products/2"}));
        QCOMPARE(paths(f.offline->rejected()), QStringList{"/shifts/local-s1/expense"});
        QCOMPARE(f.doc("mutations")->toArray().size(), 2);

        // A write that cannot be stored is not queued; one queued meanwhile is.
        go = false;
        fails = true;
        waitOn = "mutations";
        auto failing = api.patch("/products/3", QJsonObject{{"c", 1}});
        QTRY_VERIFY(waiting);
        auto second = api.patch("/products/4", QJsonObject{{"d", 1}});
        QTRY_COMPARE(f.offline->queue().size(), 4);
        go = true;
        bool failed = false;
        try {
            f.run(std::move(failing));
        } catch (const std::exception&) {
            failed = true;
        }
        QVERIFY(f.run(std::move(second)).toObject().value("_queued").toBool());
        QVERIFY(failed);
        QCOMPARE(paths(f.offline->queue()), (QStringList{"/products/1", "/products/2", "/products/4"}));
        QCOMPARE(f.doc("mutations")->toArray().size(), 3);
    }

    // Cash taken out of a shift known only by a local id that another part
    // of the program gave it: kept back in its place while that part holds
    // it (other writes go), sent under the server's id once it is known,
    // and no longer held once the part that held it is gone.
    void heldWritesWaitForTheServersId()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        f.run(api.post("/shifts/local-s1/expense", QJsonObject{{"amount", 300}}));
        f.run(api.patch("/products/1", QJsonObject{{"a", 1}}));
        f.run(api.post("/shifts/local-s2/expense", QJsonObject{{"amount", 50}}));
        auto holder = std::make_unique<QObject>();
        f.offline->holdWrites(holder.get(), [](const QJsonObject& e) { return e.value("path").toString().contains("local-"); });
        f.up();
        f.server.clearLog();
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{}); };
        f.run(f.offline->flush());
        QCOMPARE(f.server.count("PATCH", "/api/v1/products/1"), 1);
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.offline->queue().size(), 2);

        f.run(f.offline->adoptServerId("local-s1", "s 9"));
        QCOMPARE(f.doc("mutations")->toArray().at(0).toObject().value("path").toString(), QStringLiteral("/shifts/s%209/expense"));
        f.run(f.offline->flush());
        QCOMPARE(f.server.requests("POST", "/api/v1/shifts/s 9/expense").size(), 1);
        QCOMPARE(f.offline->queue().size(), 1);

        holder.reset();
        f.run(f.offline->flush());
        QCOMPARE(f.server.count("POST", "/api/v1/shifts/local-s2/expense"), 1);
        QVERIFY(f.offline->queue().isEmpty());
    }

    // A supplier paid in cash from a till's shift moves that drawer's cash
    // as a take-out does: made while a drawer's write waits in the queue, it
    // is queued behind it, and made while its shift's opening waits (held),
    // it waits too; paid otherwise, it goes at once.
    void supplierPaidFromATillWaitsLikeATakeOut_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("takeOutWaits");
        QTest::addColumn<bool>("queued");
        QTest::newRow("from the till, behind a take-out") << R"({"amount":9,"method":"cash","shiftId":"s1"})" << true << true;
        QTest::newRow("from another point's till, behind it") << R"({"amount":9,"method":"cash","shiftId":"s2"})" << true << true;
        QTest::newRow("by card, beside it") << R"({"amount":9,"method":"card"})" << true << false;
        QTest::newRow("from a shift whose opening waits") << R"({"amount":9,"method":"cash","shiftId":"local-s1"})" << false << true;
        QTest::newRow("from the till, nothing waits") << R"({"amount":9,"method":"cash","shiftId":"s1"})" << false << false;
    }
    void supplierPaidFromATillWaitsLikeATakeOut()
    {
        QFETCH(QString, body);
        QFETCH(bool, takeOutWaits);
        QFETCH(bool, queued);
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        if (takeOutWaits) f.run(api.post("/shifts/s1/expense", QJsonObject{{"amount", 300}}));
        // What the store keeps back while the opening of "local-s1" waits.
        QObject holder;
        f.offline->holdWrites(&holder, [](const QJsonObject& e) { return core::offline::drawerShiftOf(e) == QString("local-s1"); });
        f.up();
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"id", "x"}}, 201); };
        const QJsonValue answer = f.run(api.post("/suppliers/p1/payments", parse(body.toUtf8())));
        QCOMPARE(answer.toObject().value("_queued").toBool(), queued);
        QCOMPARE(f.server.count("POST", "/api/v1/suppliers/p1/payments"), queued ? 0 : 1);
        f.run(f.offline->flush());
        QStringList sent;
        for (const RecordedRequest& r : f.server.requests()) sent << r.path.mid(QStringLiteral("/api/v1").size());
        QStringList order;
        if (!queued) order << "/suppliers/p1/payments";
        if (takeOutWaits) order << "/shifts/s1/expense";
        if (queued && takeOutWaits) order << "/suppliers/p1/payments";
        QCOMPARE(sent, order);
    }

    void queuedUploadIsSentOnceOnline()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        f.run(api.upload("/products/1/photos", QByteArray("\x00\x01photo", 7), "p.jpg"));
        const QJsonObject entry = f.offline->queue().first();
        QCOMPARE(entry.value("method").toString(), QStringLiteral("UPLOAD"));
        QVERIFY(!entry.contains("localId"));
        const QString doc = entry.value("body").toObject().value("file").toString();
        QCOMPARE(f.doc(doc)->toObject().value("b64").toString(), QStringLiteral("AAFwaG90bw=="));
        f.up();
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"url", "x"}}); };
        f.run(f.offline->flush());
        QVERIFY(f.offline->queue().isEmpty());
        QVERIFY(!f.fileExists(doc));
        const RecordedRequest sent = f.server.requests("POST", "/api/v1/products/1/photos").first();
        QCOMPARE(sent.header("idempotency-key"), entry.value("id").toString().toUtf8());
        QVERIFY(sent.body.contains(QByteArray("\x00\x01photo", 7)));

        // A queued upload whose photo document is gone is refused on the spot.
        f.down = true;
        f.run(api.upload("/products/1/photos", "x", "q.jpg"));
        f.up();
        f.run(core::Disk::remove(f.offline->queue().first().value("body").toObject().value("file").toString()));
        f.run(f.offline->flush());
        QCOMPARE(f.offline->rejected().first().value("_error").toString(), QStringLiteral("photo file lost"));
    }

    // A photo of a product whose creation timed out and waits in the queue
    // is queued behind it, even with the server there again: sent at once,
    // it would go under the local id (404, the photo lost). Once the
    // creation is sent, it goes under the server's id.
    void photoWaitsForTheProductItNames()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        const QString localId = f.run(api.post("/products", QJsonObject{{"name", "Aster"}})).toObject().value("id").toString();
        QVERIFY(localId.startsWith("local-"));
        f.up();
        f.respond = [](const RecordedRequest& r) {
            if (r.method == "POST" && r.path == "/api/v1/products") return FakeReply::json(QJsonObject{{"id", "p 9"}}, 201);
            if (r.path.contains("local-")) return FakeReply::error(404, "Product not found");
            return FakeReply::json(QJsonObject{{"url", "x"}}, 201);
        };
        const QString path = "/products/" + localId + "/images";
        QCOMPARE(f.run(api.upload(path, "JPEGDATA", "a.jpg")), QJsonValue(QJsonObject{{"_queued", true}}));
        QVERIFY(f.server.requests().isEmpty());
        QCOMPARE(f.offline->queue().size(), 2);
        QCOMPARE(f.offline->queue().last().value("method").toString(), QStringLiteral("UPLOAD"));

        f.flushOut();
        QVERIFY(f.offline->queue().isEmpty());
        QVERIFY(f.offline->rejected().isEmpty());
        QCOMPARE(f.server.requests().size(), 2);
        QCOMPARE(f.server.requests().at(0).path, QStringLiteral("/api/v1/products"));
        QCOMPARE(f.server.requests().at(1).path, QStringLiteral("/api/v1/products/p 9/images"));
        QVERIFY(f.server.requests().at(1).body.contains("JPEGDATA"));
    }

    void writesThatAreNeverQueued()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        QCOMPARE(statusOf(f, api.post("/auth/login", QJsonObject{{"password", "secret"}})), 0);
        QCOMPARE(statusOf(f, api.post("/ai/describe", QJsonObject{})), 0);
        QCOMPARE(statusOf(f, api.post("/export/sales", QJsonObject{})), 0);
        QCOMPARE(statusOf(f, api.patch("/users/me", QJsonObject{{"password", "secret"}}, false)), 0);
        QCOMPARE(statusOf(f, api.post("/sales", QJsonObject{}, core::PostOptions{false})), 0);
        QVERIFY(f.offline->queue().isEmpty());
        QVERIFY(!f.fileExists("mutations"));
    }

    void onlyTheSignedInSessionsEntriesAreSent()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        f.run(api.patch("/products/1", QJsonObject{{"by", "A"}}));
        f.who = {"org2", "user9"};
        f.run(api.patch("/products/2", QJsonObject{{"by", "B"}}));
        f.run(api.post("/products", QJsonObject{{"by", "B"}}));
        // B sees only its own queued rows.
        f.run(f.offline->remember(f.address("/products"), QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}}));
        const QJsonArray shown = f.run(api.get("/products")).toArray();
        QCOMPARE(shown.size(), 3);
        QVERIFY(!shown.at(1).toObject().contains("_queued"));  // A's change is not laid over B's list
        QVERIFY(shown.at(2).toObject().value("_queued").toBool());

        f.up();
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"id", 5}}); };
        f.run(f.offline->flush());
        QCOMPARE(f.server.count("PATCH", "/api/v1/products/1"), 0);
        QCOMPARE(f.server.count("PATCH", "/api/v1/products/2"), 1);
        QCOMPARE(f.offline->queue().size(), 1);  // A's entry waits, visible
        QVERIFY(f.offline->retryTimerActive());

        f.who = {"org1", "user1"};
        f.run(f.offline->flush());
        QCOMPARE(f.server.count("PATCH", "/api/v1/products/1"), 1);
        QVERIFY(f.offline->queue().isEmpty());

        // Nobody signed in: nothing is sent.
        f.down = true;
        f.run(api.patch("/products/3", QJsonObject{}));
        f.up();
        api.setToken(QString());
        f.run(f.offline->flush());
        QCOMPARE(f.offline->queue().size(), 1);
        api.setToken("token-1");
    }

    void reachabilityAndTheRetryTimer()
    {
        Fixture f;
        f.offline->setRetryInterval(60);
        Api& api = Api::instance();
        QSignalSpy changed(f.offline.get(), &core::Offline::changed);
        f.down = true;
        f.run(api.patch("/products/1", QJsonObject{}));
        QVERIFY(!f.offline->reachable());
        // Still down: the timer tries and keeps the entry.
        QTest::qWait(150);
        QCOMPARE(f.offline->queue().size(), 1);
        f.up();
        f.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{}); };
        QTRY_VERIFY(f.offline->queue().isEmpty());
        QVERIFY(f.offline->reachable());
        QVERIFY(!f.offline->retryTimerActive());

        // Regaining the server flushes at once and lifts the warm-up pause.
        f.offline->setRetryInterval(600'000);
        f.down = true;
        f.run(api.patch("/products/2", QJsonObject{}));
        f.up();
        f.run(api.get("/auth/me"));
        QTRY_VERIFY(f.offline->queue().isEmpty());
        QVERIFY(!f.offline->lastWarmUp());
        QVERIFY(changed.count() >= 4);

        // A restart that finds entries starts the timer.
        f.down = true;
        f.run(api.patch("/products/3", QJsonObject{}));
        f.makeOffline();
        f.run(f.offline->load());
        QCOMPARE(f.offline->queue().size(), 1);
        QVERIFY(f.offline->retryTimerActive());
        f.up();
    }

    void emptyFlushNeitherSendsNorNotifies()
    {
        Fixture f;
        QSignalSpy changed(f.offline.get(), &core::Offline::changed);
        f.run(f.offline->load());
        changed.clear();
        f.run(f.offline->flush());
        QCOMPARE(changed.count(), 0);
        QVERIFY(f.server.requests().isEmpty());
    }

    void pagingIsDecidedOnTheServersRows()
    {
        Fixture f;
        Api& api = Api::instance();
        f.down = true;
        f.run(api.del("/items/3"));
        f.run(api.post("/items", QJsonObject{{"name", "new"}}));
        f.up();
        // The writes stay queued (the server refuses them for now) while the list is read.
        f.respond = [](const RecordedRequest& r) {
            if (r.method != "GET") return FakeReply::error(500, "later");
            const int page = r.query.queryItemValue("page").toInt();
            QJsonArray rows;
            const int count = page == 1 ? 200 : 5;
            for (int i = 0; i < count; ++i) rows.append(QJsonObject{{"id", (page - 1) * 200 + i}});
            return FakeReply::json(QJsonObject{{"data", rows}});
        };
        const QList<QJsonObject> rows = f.run(api.all("/items", false));
        QCOMPARE(f.server.count("GET", "/api/v1/items"), 2);
        QCOMPARE(rows.size(), 205);  // 205 - 1 deleted + 1 created
        QCOMPARE(rows.first().value("name").toString(), QStringLiteral("new"));
        int created = 0;
        for (const QJsonObject& row : rows) created += row.value("_queued").toBool() ? 1 : 0;
        QCOMPARE(created, 1);
    }

    // --------------------------------------------------- offline answers

    void answersFromCachedLists()
    {
        Fixture f;
        Api& api = Api::instance();
        auto remember = [&](const QString& pq, const QByteArray& json) {
            f.now += 10;
            f.run(f.offline->remember(f.address(pq), parse(json)));
        };
        remember("/orders?status=new&page=1&limit=30",
                 R"({"data":[{"id":1,"name":"Rose","date":"2024-03-01T10:00:00Z"},{"id":2,"name":"Tulip","date":"2024-03-03T10:00:00Z"}],"total":40,"sum":7})");
        remember("/sales?from=2024-03-01T00:00:00Z&to=2024-03-02T00:00:00Z",
                 R"({"data":[{"id":"a","createdAt":"2024-03-01T12:00:00Z"},{"id":"b","createdAt":"2024-03-02T12:00:00Z"}]})");
        remember("/sales?from=2024-03-02T00:00:00Z&to=2024-03-04T00:00:00Z",
                 R"({"data":[{"id":"b","createdAt":"2024-03-02T12:00:00Z"},{"id":"c","createdAt":"2024-03-03T12:00:00Z"}]})");
        remember("/orders/stats?period=week", R"({"count":3})");
        f.down = true;

        // The exact answer, unchanged.
        QCOMPARE(f.run(api.get("/orders/stats", ApiQuery{{"period", "week"}})), parse(R"({"count":3})"));
        // Another limit: all cached rows, "total" their number, marked.
        const QJsonObject other = f.run(api.get("/orders", ApiQuery{{"status", "new"}, {"limit", 50}})).toObject();
        QCOMPARE(idsOf(other), (QStringList{"1", "2"}));
        QCOMPARE(other.value("total").toInt(), 2);
        QCOMPARE(other.value("sum").toInt(), 7);
        QVERIFY(other.value("_offline").toBool());
        // Page 2: empty.
        const QJsonObject page2 = f.run(api.get("/orders", ApiQuery{{"status", "new"}, {"page", 2}})).toObject();
        QCOMPARE(page2.value("total").toInt(), 0);
        // A search, in any letter case.
        QCOMPARE(idsOf(f.run(api.get("/orders", ApiQuery{{"status", "new"}, {"search", "ROSE"}}))), QStringList{"1"});
        // Another filter value: nothing to answer with.
        QCOMPARE(statusOf(f, api.get("/orders", ApiQuery{{"status", "done"}})), 0);
        // A range over merged lists, without repeats.
        const QJsonValue ranged = f.run(api.get("/sales", ApiQuery{{"from", "2024-03-01T06:00:00Z"}, {"to", "2024-03-03T00:00:00Z"}}));
        QCOMPARE(idsOf(ranged), (QStringList{"b", "a"}));
        // A summary with a range in the request: no answer.
        QCOMPARE(statusOf(f, api.get("/orders/stats", ApiQuery{{"from", "2024-03-01"}})), 0);
        // A summary with other paging: as cached.
        QCOMPARE(f.run(api.get("/orders/stats", ApiQuery{{"period", "week"}, {"page", 1}})), parse(R"({"count":3})"));
        // A record found in a cached list of its parent path.
        const QJsonObject detail = f.run(api.get("/orders/2")).toObject();
        QCOMPARE(detail.value("name").toString(), QStringLiteral("Tulip"));
        QVERIFY(detail.value("_offline").toBool());
        QCOMPARE(statusOf(f, api.get("/orders/3")), 0);
        // Reads that asked not to be cached never come here.
        QCOMPARE(statusOf(f, api.get("/orders/stats", ApiQuery{{"period", "week"}}, false)), 0);
    }
};

KESTROVA_TEST_GUILESS(OfflineTest)
#include "test_offline.moc"
