// The API client's work with the offline service: cache-first reads and
// their revalidation, offline answers, queued writes, fetchFresh and the
// paging of `all`, over real HTTP against the fake server.
#include "test_registry.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "api_test_fixture.h"
#include "run_task.h"

#include <QSignalSpy>
#include <QtTest>

using core::Api;
using core::ApiException;
using core::ApiQuery;
using testsupport::FakeReply;
using testsupport::outcomeOf;

namespace {

// Rows with ids from `first`; `padding` characters of note each make a
// page long enough to come over the socket in several pieces.
QJsonArray rows(int first, int count, int padding = 0)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        QJsonObject row{{QStringLiteral("id"), first + i}};
        // The letter changes from row to row, so bytes that slip from one row into its neighbour
        // show up as a note with mixed letters. textPagesAskedAhead() looks for that.
        if (padding > 0) row.insert(QStringLiteral("note"), QString(padding, QLatin1Char('a' + i % 26)));
        out.append(row);
    }
    return out;
}

// A missing or textual id becomes 0, so this suits only rows with numeric ids, such as those from
// rows() or the queued row's -1.
QList<int> idsOf(const QList<QJsonObject>& list)
{
    QList<int> out;
    for (const QJsonObject& row : list) out << row.value(QLatin1String("id")).toInt();
    return out;
}

// The objects of a JSON list's text.
QList<QJsonObject> objectsOfText(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Unreadable text becomes one marker row. An empty list would equal the expected result of the
    // paging rows that have no data, and the failure would go unnoticed.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {QJsonObject{{"notAList", QString::fromUtf8(text)}}};
    QList<QJsonObject> out;
    for (const QJsonValue& row : doc.array()) out << row.toObject();
    return out;
}

// Overlay of a queue holding one creation and one deletion of row `gone`:
// adds the queued row in front and drops `gone`, like the real overlay.
QJsonValue overlayCreateAndDelete(const QJsonValue& data, int gone)
{
    // The queued row is added on every call, even if `gone` is not in the list, so overlaying page
    // by page would show it more than once.
    auto apply = [gone](QJsonArray list) {
        QJsonArray out{QJsonObject{{"id", -1}, {"_queued", true}}};
        for (const QJsonValue& row : list)
            if (row.toObject().value("id").toInt() != gone) out.append(row);
        return out;
    };
    if (data.isArray()) return apply(data.toArray());
    if (data.isObject() && data.toObject().value("data").isArray()) {
        // Only `data` is replaced in this copy, so other fields of the answer, such as `total`,
        // stay.
        QJsonObject o = data.toObject();
        o.insert("data", apply(o.value("data").toArray()));
        return o;
    }
    return data;
}

}  // namespace

class ApiOfflineTest : public QObject {
    Q_OBJECT

    ApiTestFixture fx_;
    // Refers into fx_, so fx_ has to stay declared before it.
    testsupport::FakeApiServer& server_ = fx_.server;
    Api& api() { return fx_.api(); }
    // Looks the hooks up on each call instead of keeping a pointer, because
    // hooksReplacedWhileWaiting() swaps the object in the middle of a test.
    RecordingOfflineHooks* hooks() { return fx_.hooks.get(); }
    QString address(const QString& pathAndQuery) const { return fx_.address(pathAndQuery); }

    // Makes lastWriteMs current with one accepted write.
    void write()
    {
        server_.on("POST", "/api/v1/touch", FakeReply::json(QJsonObject{}));
        QVERIFY(outcomeOf(api().post(QStringLiteral("/touch"), QJsonObject{})).ok());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server_.start()); }

    // Tests start signed in, since a read without a token does not look at the stored copy. Those
    // that need the signed-out case clear the token themselves.
    void init() { fx_.reset(QStringLiteral("tok")); }
    void cleanup() { fx_.tearDown(); }

    // ---- cache-first reads -------------------------------------------------

    void copyIsServedOnlyWhenNewerThanTheLastWrite_data()
    {
        // Milliseconds added to lastWriteMs() to give the copy's save time.
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("fromCache");
        QTest::newRow("saved before the write") << qint64(-5000) << false;
        // A tie goes to the server: within the same millisecond nothing tells whether the copy was
        // saved before or after the write.
        QTest::newRow("saved at the write") << qint64(0) << false;
        QTest::newRow("saved a millisecond later") << qint64(1) << true;
    }
    void copyIsServedOnlyWhenNewerThanTheLastWrite()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, fromCache);
        write();
        server_.clearLog();
        const QString addr = address(QStringLiteral("/products?limit=5"));
        hooks()->cache.insert(addr, {QJsonArray{"cached"}, api().lastWriteMs() + offset});
        // The delay applies only when the copy should be served. It leaves 300 ms in which the
        // test can see the result returned and nothing stored yet.
        server_.on("GET", "/api/v1/products", FakeReply::json(QJsonArray{"fresh"}).after(fromCache ? 300 : 0));
        // Appending the path marks a value that went through the overlay. The mark also shows that
        // the overlay receives the bare path, "/products", whereas the cache is addressed with the
        // query, "/products?limit=5".
        hooks()->overlayFn = [](const QString& path, const QJsonValue& data) {
            QJsonArray a = data.toArray();
            a.append(path);
            return QJsonValue(a);
        };

        const auto out = outcomeOf(api().get(QStringLiteral("/products"), ApiQuery{{"limit", 5}}));
        QVERIFY(out.ok());
        QCOMPARE(hooks()->peeked, QStringList{addr});
        if (fromCache) {
            // Answered before the (slow) server answers; the check runs behind.
            QCOMPARE(*out.value, QJsonValue(QJsonArray{"cached", "/products"}));
            QVERIFY(hooks()->remembered.isEmpty());
            QTRY_COMPARE(hooks()->remembered.size(), 1);
        } else {
            QCOMPARE(*out.value, QJsonValue(QJsonArray{"fresh", "/products"}));
            QTRY_COMPARE(hooks()->remembered.size(), 1);
        }
        QCOMPARE(hooks()->remembered.first().first, addr);
        // What is stored is the server's answer without the overlay's mark. If the overlaid value
        // were stored, the queued changes would be laid over it a second time on the next read.
        QCOMPARE(hooks()->remembered.first().second, QJsonValue(QJsonArray{"fresh"}));
        // One request in both cases: either the read itself or the check behind the copy.
        QCOMPARE(server_.count("GET", "/api/v1/products"), 1);
    }

    void revalidationRaisesRevisionOnlyOnChange_data()
    {
        QTest::addColumn<QJsonValue>("fresh");
        QTest::addColumn<bool>("changed");
        QTest::newRow("same answer") << QJsonValue(QJsonObject{{"a", 1}, {"b", QJsonArray{1, 2}}}) << false;
        QTest::newRow("changed answer") << QJsonValue(QJsonObject{{"a", 2}, {"b", QJsonArray{1, 2}}}) << true;
    }
    void revalidationRaisesRevisionOnlyOnChange()
    {
        QFETCH(QJsonValue, fresh);
        QFETCH(bool, changed);
        const QString addr = address(QStringLiteral("/organizations/me"));
        // Dating the copy a minute ahead makes it newer than any write so far, so the read is
        // answered from it and the server is asked only in the background.
        hooks()->cache.insert(addr, {QJsonObject{{"a", 1}, {"b", QJsonArray{1, 2}}}, QDateTime::currentMSecsSinceEpoch() + 60000});
        server_.on("GET", "/api/v1/organizations/me", FakeReply::json(fresh));
        QSignalSpy spy(&api(), &Api::revisionChanged);
        // Revision and change time are taken before the read, as the check behind it may move them
        // at any later turn of the event loop.
        const int revision = api().revision();
        const QDateTime changeAt = api().lastChangeAt();
        const QDateTime before = QDateTime::currentDateTime();

        QVERIFY(outcomeOf(api().get(QStringLiteral("/organizations/me"))).ok());
        // A changed answer is stored; the same one is not written again,
        // its copy only counts as just saved.
        QTRY_COMPARE(hooks()->remembered.size() + hooks()->confirmed.size(), 1);
        QCOMPARE(hooks()->remembered.size(), changed ? 1 : 0);
        QCOMPARE(hooks()->confirmed, changed ? QStringList{} : QStringList{addr});
        // Time for a late signal or a second raise to arrive; without it the row that expects no
        // change could pass too early.
        testsupport::spin(50);
        QCOMPARE(api().revision(), revision + (changed ? 1 : 0));
        QCOMPARE(spy.size(), changed ? 1 : 0);
        if (changed) {
            // The signal carries the new revision as its first argument.
            QCOMPARE(spy.first().first().toInt(), revision + 1);
            QVERIFY(api().lastChangeAt() >= before);
            QVERIFY(api().lastChangeAt() <= QDateTime::currentDateTime());
        } else {
            QCOMPARE(api().lastChangeAt(), changeAt);
        }
    }

    // The couriers' PINs and tokens are never stored: an answer that holds
    // them, otherwise as stored, is no change (each check of the couriers
    // made the shown page anew).
    void revalidationIgnoresSecretsTheCopyNeverHolds()
    {
        const QString addr = address(QStringLiteral("/couriers"));
        const QJsonObject courier{{"id", "c1"}, {"name", "Bobur"}};
        QJsonObject withSecrets = courier;
        withSecrets.insert("token", "t-123");
        withSecrets.insert("pin", "4321");
        // The copy holds the courier without token and pin, while the server's answer has both.
        // Those two fields are the only difference between them.
        hooks()->cache.insert(addr, {QJsonArray{courier}, QDateTime::currentMSecsSinceEpoch() + 60000});
        server_.on("GET", "/api/v1/couriers", FakeReply::json(QJsonArray{withSecrets}));
        QSignalSpy spy(&api(), &Api::revisionChanged);
        const int revision = api().revision();

        QVERIFY(outcomeOf(api().get(QStringLiteral("/couriers"))).ok());
        // The answer has to land in confirmed, as an unchanged one does. In remembered it would
        // count as a change and raise the revision.
        QTRY_COMPARE(hooks()->confirmed, QStringList{addr});
        QVERIFY(hooks()->remembered.isEmpty());
        testsupport::spin(50);
        QCOMPARE(api().revision(), revision);
        QCOMPARE(spy.size(), 0);
        // fetchFresh tells the same.
        const auto fresh = outcomeOf(api().fetchFresh(QStringLiteral("/couriers")));
        QVERIFY(fresh.ok());
        // False means that the server's answer brought nothing new compared with the copy.
        QCOMPARE(*fresh.value, false);
    }

    void failedRevalidationChangesNothing()
    {
        const QString addr = address(QStringLiteral("/stock"));
        hooks()->cache.insert(addr, {QJsonArray{1}, QDateTime::currentMSecsSinceEpoch() + 60000});
        server_.on("GET", "/api/v1/stock", FakeReply::error(500, "down"));
        const int revision = api().revision();
        // The read succeeds from the copy although the server answers 500; the error of the
        // background check does not reach the caller.
        QVERIFY(outcomeOf(api().get(QStringLiteral("/stock"))).ok());
        // The request has to reach the server first, and the pause after it lets the client handle
        // the error. Only then does an unchanged revision prove something.
        QTRY_COMPARE(server_.count("GET", "/api/v1/stock"), 1);
        testsupport::spin(50);
        QCOMPARE(api().revision(), revision);
        QVERIFY(hooks()->remembered.isEmpty());
    }

    void readsWithoutTokenOrCacheSkipTheCopy_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("cache");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("peeks");
        QTest::addColumn<bool>("remembers");
        // Being signed out stops only the look at the copy; the answer is still remembered.
        QTest::newRow("signed out: no copy, still stored") << false << true << "/products" << false << true;
        QTest::newRow("cache off") << true << false << "/products" << false << false;
        // The path alone decides here: the caller leaves the cache on, yet the copy is neither
        // looked at nor renewed.
        QTest::newRow("never-cached path") << true << true << "/auth/me" << false << false;
    }
    void readsWithoutTokenOrCacheSkipTheCopy()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, cache);
        QFETCH(QString, path);
        QFETCH(bool, peeks);
        QFETCH(bool, remembers);
        api().setToken(signedIn ? QStringLiteral("tok") : QString());
        // A copy is laid down for every row, recent enough to be served. A read that wrongly used
        // it would return "cached" instead of "fresh".
        hooks()->cache.insert(address(path), {QJsonArray{"cached"}, QDateTime::currentMSecsSinceEpoch() + 60000});
        server_.on("GET", "/api/v1" + path, FakeReply::json(QJsonArray{"fresh"}));
        const auto out = outcomeOf(api().get(path, {}, cache));
        QVERIFY(out.ok());
        QCOMPARE(*out.value, QJsonValue(QJsonArray{"fresh"}));
        QCOMPARE(!hooks()->peeked.isEmpty(), peeks);
        testsupport::spin(20);
        QCOMPARE(!hooks()->remembered.isEmpty(), remembers);
        // Queued changes are laid over the answer once, whether or not the cache took part.
        QCOMPARE(hooks()->overlays, 1);
    }

    void readWithoutAnswerIsRecalled_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("cache");
        QTest::addColumn<bool>("recallable");
        QTest::addColumn<int>("status");
        QTest::newRow("recalled") << FakeReply::close() << true << true << 0;
        QTest::newRow("nothing to recall") << FakeReply::close() << true << false << 0;
        QTest::newRow("cache off never recalls") << FakeReply::close() << false << true << 0;
        QTest::newRow("an error answer is not recalled") << FakeReply::error(500, "x") << true << true << 500;
    }
    void readWithoutAnswerIsRecalled()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, cache);
        QFETCH(bool, recallable);
        QFETCH(int, status);
        // Without a token the stored copy is not looked at, so the outcome depends on the server's
        // reply and the recall alone.
        api().setToken(QString());
        const QString addr = address(QStringLiteral("/customers/c1"));
        if (recallable) hooks()->recalls.insert(addr, QJsonObject{{"id", "c1"}, {"_offline", true}});
        // The added field shows that a recalled value passes through the overlay too, like an
        // answer from the server.
        hooks()->overlayFn = [](const QString&, const QJsonValue& data) {
            QJsonObject o = data.toObject();
            o.insert("overlaid", true);
            return QJsonValue(o);
        };
        server_.on("GET", "/api/v1/customers/c1", reply);

        const auto out = outcomeOf(api().get(QStringLiteral("/customers/c1"), {}, cache));
        // Recall needs three things together: the cache on, something to recall, and no answer at
        // all, which is status 0. A 500 is an answer and reaches the caller as an error.
        if (cache && recallable && status == 0) {
            QVERIFY(out.ok());
            QCOMPARE(*out.value, QJsonValue(QJsonObject{{"id", "c1"}, {"_offline", true}, {"overlaid", true}}));
            return;
        }
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), status);
        // With the cache on and no answer, the service is asked once even if it has nothing to
        // give. In the other failing rows it is not asked at all.
        QCOMPARE(hooks()->recalled.size(), cache && status == 0 ? 1 : 0);
    }

    // The offline service may be replaced (or gone) while requests wait for
    // their answers: the answers go to the one installed when they arrive.
    void hooksReplacedWhileWaiting()
    {
        api().setToken(QStringLiteral("tok"));
        // Both replies wait 150 ms, long enough for the swap below to happen while the requests
        // are open. The closed connection leaves the write without an answer, which is what sends
        // it to the queue.
        server_.on("GET", "/api/v1/items", FakeReply::json(QJsonArray{"fresh"}).after(150));
        server_.on("POST", "/api/v1/items", FakeReply::close().after(150));
        auto reading = api().get(QStringLiteral("/items"));
        auto writing = api().post(QStringLiteral("/items"), QJsonObject{{"name", "x"}});
        auto replacement = std::make_unique<RecordingOfflineHooks>();
        fx_.hooks.reset();  // the first one is gone before any answer
        // The event loop does not turn between the reset above and this call, so no answer can
        // arrive while no hooks are installed.
        core::installOfflineHooks(replacement.get());
        fx_.hooks = std::move(replacement);
        const auto read = outcomeOf(std::move(reading));
        QVERIFY(read.ok());
        // hooks() now gives the replacement, so these records prove that the client looked up the
        // current service on arrival rather than keeping the one it began with.
        QTRY_COMPARE(hooks()->remembered.size(), 1);
        const auto written = outcomeOf(std::move(writing));
        QVERIFY(written.ok());
        QCOMPARE(hooks()->enqueued.size(), 1);
    }

    void afterAWriteTheNextReadGoesToTheServer()
    {
        const QString addr = address(QStringLiteral("/products"));
        // The copy is saved one millisecond before now and the write comes after it, so
        // lastWriteMs() ends up later than the copy.
        hooks()->cache.insert(addr, {QJsonArray{"cached"}, QDateTime::currentMSecsSinceEpoch() - 1});
        write();
        server_.on("GET", "/api/v1/products", FakeReply::json(QJsonArray{"fresh"}));
        const auto out = outcomeOf(api().get(QStringLiteral("/products")));
        QCOMPARE(*out.value, QJsonValue(QJsonArray{"fresh"}));
    }

    void failedWritesDoNotMoveLastWrite_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("422") << FakeReply::error(422, "bad");
        QTest::newRow("500") << FakeReply::error(500, "down");
        QTest::newRow("dropped") << FakeReply::close();
    }
    void failedWritesDoNotMoveLastWrite()
    {
        QFETCH(FakeReply, reply);
        server_.on("POST", "/api/v1/x", reply);
        const qint64 before = api().lastWriteMs();
        // Queueing is off because a dropped write would otherwise be queued and reported as a
        // success, and there would be no exception to find.
        QVERIFY(outcomeOf(api().post(QStringLiteral("/x"), QJsonObject{}, {.queue = false})).errorAs<ApiException>());
        QCOMPARE(api().lastWriteMs(), before);
        // Programming the same address again replaces the failing reply. A 204 without a body is
        // enough to count as an accepted write.
        server_.on("POST", "/api/v1/x", FakeReply::empty(204));
        QVERIFY(outcomeOf(api().post(QStringLiteral("/x"), QJsonObject{})).ok());
        QVERIFY(api().lastWriteMs() > 0);
        // Together with the check above, this bounds the value as wall-clock milliseconds, the
        // same scale as the copies' save times.
        QVERIFY(api().lastWriteMs() <= QDateTime::currentMSecsSinceEpoch());
    }

    // ---- fetchFresh -----------------------------------------------------------

    void fetchFresh_data()
    {
        QTest::addColumn<bool>("hasCopy");
        QTest::addColumn<QJsonValue>("copy");
        QTest::addColumn<bool>("fresh");
        const QJsonValue answer = QJsonObject{{"data", rows(1, 2)}, {"total", 2}};
        // With nothing to compare against, the answer counts as fresh.
        QTest::newRow("no copy") << false << QJsonValue() << true;
        QTest::newRow("same copy") << true << answer << false;
        QTest::newRow("different copy") << true << QJsonValue(QJsonObject{{"data", rows(1, 1)}, {"total", 1}}) << true;
    }
    void fetchFresh()
    {
        QFETCH(bool, hasCopy);
        QFETCH(QJsonValue, copy);
        QFETCH(bool, fresh);
        // Whoever is signed in, whatever the path: fetchFresh always asks and stores.
        api().setToken(QString());
        hooks()->neverPrefixes << QStringLiteral("/customers");
        // The address lists limit before page, although the call below names page first. The copy
        // is found only under this order.
        const QString addr = address(QStringLiteral("/customers?limit=200&page=1"));
        if (hasCopy) hooks()->cache.insert(addr, {copy, QDateTime::currentMSecsSinceEpoch() + 60000});
        server_.on("GET", "/api/v1/customers", FakeReply::json(QJsonObject{{"data", rows(1, 2)}, {"total", 2}}));
        const int revision = api().revision();

        const auto out = outcomeOf(api().fetchFresh(QStringLiteral("/customers"), ApiQuery{{"page", 1}, {"limit", 200}}));
        QVERIFY(out.ok());
        // The result tells whether the answer differs from the copy: total 2 against total 1 gives
        // true, and equal content gives false.
        QCOMPARE(*out.value, fresh);
        QCOMPARE(hooks()->peeked, QStringList{addr});
        // Stored even when the copy was the same, unlike the check behind get(), which then only
        // confirms it.
        QCOMPARE(hooks()->remembered.size(), 1);  // awaited before the result
        QCOMPARE(hooks()->overlays, 0);
        // The revision stays even when the answer differs; the caller learns of the change from
        // the returned bool.
        QCOMPARE(api().revision(), revision);
    }

    void fetchFreshPassesErrorsOn()
    {
        server_.on("GET", "/api/v1/customers", FakeReply::close());
        const auto e = outcomeOf(api().fetchFresh(QStringLiteral("/customers"))).errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), 0);
        QVERIFY(hooks()->remembered.isEmpty());
        // A lost connection is not covered by a recall here, as it would be in get(). A recalled
        // value says nothing about whether the server has something new.
        QVERIFY(hooks()->recalled.isEmpty());
    }

    // ---- queued writes ----------------------------------------------------------

    void writeWithoutAnswer_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("queue");
        QTest::addColumn<bool>("queued");
        QTest::newRow("post") << "POST" << "/customers" << true << true;
        QTest::newRow("post, queue off") << "POST" << "/sales" << false << false;
        QTest::newRow("patch") << "PATCH" << "/customers/c1" << true << true;
        QTest::newRow("patch, queue off") << "PATCH" << "/auth/me" << false << false;
        QTest::newRow("put") << "PUT" << "/loyalty/program" << true << true;
        QTest::newRow("delete") << "DELETE" << "/customers/c1" << true << true;
        // DELETE-BODY is only a label of this table; the test turns it into the verb DELETE and
        // calls deleteWithBody().
        QTest::newRow("delete with body") << "DELETE-BODY" << "/tags" << true << true;
        // Some paths are never queued, even when the caller allows it. Such a write fails like one
        // with queueing off.
        QTest::newRow("never-queued path") << "POST" << "/auth/login" << true << false;
        QTest::newRow("never-queued ai path") << "POST" << "/ai/describe" << true << false;
    }
    void writeWithoutAnswer()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, queue);
        QFETCH(bool, queued);
        api().setTimeLimitScale(0.0025);  // 20 s → 50 ms
        const QByteArray verb = method == QLatin1String("DELETE-BODY") ? QByteArray("DELETE") : method.toLatin1();
        // The server takes the request but stays silent, so the write ends through the time limit,
        // not through a broken connection.
        server_.on(verb, "/api/v1" + path, FakeReply::never());
        const QJsonObject body{{"name", "Rose"}};

        // The lambda runs at once and is no coroutine itself; it only picks the call and hands on
        // its task. Its captures by reference are therefore not needed after this statement.
        QCoro::Task<QJsonValue> task = [&]() {
            if (method == QLatin1String("POST")) return api().post(path, body, {.queue = queue});
            if (method == QLatin1String("PATCH")) return api().patch(path, body, queue);
            if (method == QLatin1String("PUT")) return api().put(path, body);
            if (method == QLatin1String("DELETE")) return api().del(path);
            return api().deleteWithBody(path, body);
        }();
        const auto out = outcomeOf(std::move(task));
        // Exactly one request: an unanswered write goes to the queue or fails, but is not sent
        // again by the call itself. The wait also makes sure that last() below has a request to
        // return.
        QTRY_COMPARE(server_.count(verb, "/api/v1" + path), 1);
        const QByteArray sentKey = server_.last()->header("idempotency-key");

        if (!queued) {
            const auto e = out.errorAs<ApiException>();
            QVERIFY(e);
            QCOMPARE(e->status(), 0);
            QCOMPARE(e->message(), QStringLiteral("timeout"));
            QVERIFY(hooks()->enqueued.isEmpty());
            return;
        }
        QVERIFY(out.ok());
        QCOMPARE(hooks()->enqueued.size(), 1);
        const auto& entry = hooks()->enqueued.first();
        QCOMPARE(entry.method, QString::fromLatin1(verb));
        QCOMPARE(entry.path, path);
        QCOMPARE(entry.key.toUtf8(), sentKey);  // later attempts carry the same key
        const bool hasBody = method != QLatin1String("DELETE");
        // A plain DELETE is queued with a JSON null as its body, while deleteWithBody() keeps the
        // body it was given.
        QCOMPARE(entry.body, hasBody ? QJsonValue(body) : QJsonValue(QJsonValue::Null));
        const QJsonObject answer = out.value->toObject();
        QCOMPARE(answer.value("_queued"), QJsonValue(true));
        // Only a POST gets a made-up id starting with "local-", as the other verbs do not create
        // an object. A missing id reads as empty text and does not match.
        QCOMPARE(answer.value("id").toString().startsWith("local-"), method == QLatin1String("POST"));
    }

    // ---- paging of all --------------------------------------------------------------

    void paging_data()
    {
        QTest::addColumn<QList<FakeReply>>("pages");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("count");
        auto wrapped = [](int first, int n, int total) {
            return FakeReply::json(QJsonObject{{"data", rows(first, n)}, {"total", total}});
        };
        // A bare list is taken as complete whatever its length. Only answers that wrap their rows
        // in `data` are paged.
        QTest::newRow("bare list of 500 is not paged") << QList<FakeReply>{FakeReply::json(rows(1, 500))} << 1 << 500;
        QTest::newRow("200 then 199") << QList<FakeReply>{wrapped(1, 200, 399), wrapped(201, 199, 399)} << 2 << 399;
        QTest::newRow("exactly 199") << QList<FakeReply>{wrapped(1, 199, 199)} << 1 << 199;
        // A full page never ends the list, even when the total has been reached: after 400 of 400
        // rows a third request is made, and its empty page ends the read.
        QTest::newRow("200, 200, then empty")
            << QList<FakeReply>{wrapped(1, 200, 400), wrapped(201, 200, 400), wrapped(401, 0, 400)} << 3 << 400;
        // No data field, a null one and an answer without a body all read as an empty list rather
        // than as an error.
        QTest::newRow("missing data") << QList<FakeReply>{FakeReply::json(QJsonObject{{"total", 0}})} << 1 << 0;
        QTest::newRow("null data") << QList<FakeReply>{FakeReply::json(QJsonObject{{"data", QJsonValue::Null}})} << 1 << 0;
        QTest::newRow("empty answer") << QList<FakeReply>{FakeReply::empty(204)} << 1 << 0;
        // Pages that the reader of raw pages leaves to the decoder.
        auto text = [](const char* body) { return FakeReply::text(body, 200, "application/json"); };
        QTest::newRow("escaped key, blanks") << QList<FakeReply>{text(" { \"d\\u0061ta\" : [ {\"id\": 1} , {\"id\":2} ] } ")}
                                             << 1 << 2;
        // Both lists hold id 1 and differ only in x, so count and id cannot tell which was taken.
        // The comparison of the two readings in paging() requires that both choose the same one.
        QTest::newRow("data twice")
            << QList<FakeReply>{text("{\"data\": [{\"id\": 1, \"x\": 1}], \"data\": [{\"id\": 1, \"x\": 2}]}")} << 1 << 1;
    }
    void paging()
    {
        QFETCH(QList<FakeReply>, pages);
        QFETCH(int, requests);
        QFETCH(int, count);
        // A page beyond the table gets a 400, so asking for one page too many fails the read
        // instead of passing as an empty page.
        server_.on("GET", "/api/v1/products", [pages](const testsupport::RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            return page >= 1 && page <= pages.size() ? pages.at(page - 1) : FakeReply::error(400, "page out of range");
        });
        const auto out = outcomeOf(api().all(QStringLiteral("/products"), false));
        QVERIFY(out.ok());
        QCOMPARE(out.value->size(), count);
        // The ids run from 1 without gaps, so the last one equals the count: 200 rows and then 199
        // end with id 399.
        if (count) QCOMPARE(idsOf(*out.value).last(), count);
        // The rows as text: the same rows from the same requests.
        const auto text = outcomeOf(api().allText(QStringLiteral("/products")));
        QVERIFY(text.ok());
        QCOMPARE(objectsOfText(*text.value), *out.value);
        const auto log = server_.requests("GET", "/api/v1/products");
        QCOMPARE(log.size(), requests * 2);
        for (int i = 0; i < log.size(); ++i) {
            // The log holds the requests of both readings one after the other. With two pages
            // each, the expected order is 1, 2, 1, 2, which i % requests + 1 gives.
            QCOMPARE(log[i].query.queryItemValue("page"), QString::number(i % requests + 1));
            QCOMPARE(log[i].query.queryItemValue("limit"), QStringLiteral("200"));
            QCOMPARE(log[i].query.queryItems().size(), 2);
        }
        QVERIFY(hooks()->peeked.isEmpty());  // cache off
    }

    // Once the first page gives the list's length, the text's pages are
    // asked for a few ahead; they are still taken in order and the list
    // still ends at the first short page, whatever the length said.
    void textPagesAskedAhead_data()
    {
        QTest::addColumn<QList<int>>("pageRows");  // the rows of each page the server has
        QTest::addColumn<QJsonValue>("total");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("failing");  // a page answered 500, or 0
        QTest::addColumn<int>("padding");  // characters of note in each row
        const QList<int> four{200, 200, 200, 50};
        // Three full pages and one of 50 rows make 650.
        QTest::newRow("length right") << four << QJsonValue(650) << 4 << 0 << 0;
        // The server's side equals the row above; the difference comes from this row's name, which
        // the test compares. Renaming the row means changing that comparison as well.
        QTest::newRow("length right, queued writes") << four << QJsonValue(650) << 4 << 0 << 0;
        // A default QJsonValue is null, so the answer carries a total that is null rather than a
        // number.
        QTest::newRow("no length") << four << QJsonValue() << 4 << 0 << 0;
        QTest::newRow("length as text") << four << QJsonValue("650") << 4 << 0 << 0;
        // The stated 200 would be reached after page 1, but that page is full, so the reading goes
        // on through all four.
        QTest::newRow("length too small: one at a time past it") << four << QJsonValue(200) << 4 << 0 << 0;
        // Pages 3 to 5 were asked for ahead and come back empty.
        QTest::newRow("length too large") << QList<int>{200, 50} << QJsonValue(2000) << 5 << 0 << 0;
        QTest::newRow("length of exactly full pages") << QList<int>{200, 200, 0} << QJsonValue(400) << 3 << 0 << 0;
        // One failed page fails the whole read; the rows of the good pages are not returned as a
        // partial list.
        QTest::newRow("a page asked ahead fails") << four << QJsonValue(650) << 4 << 3 << 0;
        // Pages of about 1.6 MB, each read in many pieces.
        QTest::newRow("long pages") << four << QJsonValue(650) << 4 << 0 << 8000;
        QTest::newRow("long pages, one failing") << four << QJsonValue(650) << 4 << 2 << 8000;
    }
    void textPagesAskedAhead()
    {
        QFETCH(QList<int>, pageRows);
        QFETCH(QJsonValue, total);
        QFETCH(int, requests);
        QFETCH(int, failing);
        QFETCH(int, padding);
        server_.on("GET", "/api/v1/products", [pageRows, total, failing, padding](const testsupport::RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            // Pages are numbered from 1, so the 0 of the other rows matches none of them.
            if (page == failing) return FakeReply::error(500, "broken");
            int first = 1;
            // Adds up the rows of the earlier pages to find this page's first id: for page 3 of
            // 200, 200, 200, 50 it is 1 + 200 + 200 = 401.
            for (int p = 1; p < page && p <= pageRows.size(); ++p) first += pageRows.at(p - 1);
            QJsonObject body{{"data", rows(first, page >= 1 && page <= pageRows.size() ? pageRows.at(page - 1) : 0, padding)}};
            if (!total.isUndefined()) body.insert("total", total);
            return FakeReply::json(body);
        });
        // Without queued writes the text is the rows as they were seen;
        // with them (laid over the list at the end) it is not.
        hooks()->noQueuedWrites = QByteArray(QTest::currentDataTag()) != "length right, queued writes";
        // Shared ownership, because the callback keeps its own copy of the pointer and adds to the
        // same list that the test reads afterwards.
        auto seen = std::make_shared<QList<QByteArray>>();
        const auto out = outcomeOf(api().allText(QStringLiteral("/products"), [seen](QByteArrayView part) {
            // A QByteArrayView does not own its bytes, so they are copied before the callback
            // returns.
            seen->append(part.toByteArray());
        }));
        if (failing) {
            const auto error = out.errorAs<ApiException>();
            QVERIFY(error);
            QCOMPARE(error->status(), 500);
            // The number of requests is not checked after a failure, because it depends on how
            // many pages were already asked for.
            return;
        }
        QVERIFY(out.ok());
        QCOMPARE(out.value->asSeen, hooks()->noQueuedWrites);
        const QList<int> ids = idsOf(objectsOfText(out.value->text));
        int count = 0;
        for (const int n : pageRows) count += n;
        QCOMPARE(ids.size(), count);
        // Ids 1, 2, 3 and so on without a break show that the pages were joined in order with no
        // row lost or doubled, even if they arrived in another order.
        for (int i = 0; i < ids.size(); ++i) QCOMPARE(ids.at(i), i + 1);
        if (padding > 0)
            for (const QJsonObject& row : objectsOfText(out.value->text)) {
                const QString note = row.value("note").toString();
                QCOMPARE(note.size(), padding);
                // The note must consist of its first letter alone; a piece taken from another row
                // would bring in a different one.
                QCOMPARE(note.count(note.front()), padding);
            }
        // What the caller saw, page by page, is the text's rows in order.
        const QByteArray seenText = "[" + seen->join(',') + "]";
        QCOMPARE(objectsOfText(seenText), objectsOfText(out.value->text));
        // With no queued writes the match is byte for byte, not merely equal once decoded.
        if (out.value->asSeen) QCOMPARE(seenText, out.value->text);
        // A page asked for ahead may reach the server after the read has already ended at a short
        // page, hence the wait.
        QTRY_COMPARE(server_.count("GET", "/api/v1/products"), requests);
        QList<int> asked;
        for (const auto& r : server_.requests("GET", "/api/v1/products")) asked << r.query.queryItemValue("page").toInt();
        // Requests under way together may arrive in any order. Sorted, they must be 1 to n, so no
        // page was asked for twice.
        std::sort(asked.begin(), asked.end());
        for (int i = 0; i < asked.size(); ++i) QCOMPARE(asked.at(i), i + 1);
    }

    // A page asked for ahead has its whole time limit from its turn: on a
    // line that brings one page at a time, a page that waited behind the
    // others does not run out of time, and the server stays reachable.
    void pageAskedAheadTimesFromItsTurn()
    {
        api().setTimeLimitScale(0.02);  // 20 s → 400 ms
        // The page numbered p is released p × 250 ms after the first request. Page 3, asked for
        // once page 1 is in at about 250 ms, arrives at 750 ms. Counted from its sending that is
        // 500 ms, over the limit of 400; counted from its turn, after page 2, it is 250 ms.
        constexpr int kEach = 250;       // one page after another, each this long
        const QList<int> pageRows{200, 200, 200, 200, 50};
        auto started = std::make_shared<QElapsedTimer>();
        server_.on("GET", "/api/v1/products", [pageRows, started](const testsupport::RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            // The clock starts with the first request and is shared by the replies, which puts
            // them on one common timeline.
            if (!started->isValid()) started->start();
            int first = 1;
            for (int p = 1; p < page; ++p) first += pageRows.at(p - 1);
            const int n = page >= 1 && page <= pageRows.size() ? pageRows.at(page - 1) : 0;
            return FakeReply::json(QJsonObject{{"data", rows(first, n)}, {"total", 850}}).until([started, page] {
                return started->elapsed() >= page * kEach;
            });
        });
        const auto out = outcomeOf(api().allText(QStringLiteral("/products")));
        QVERIFY(out.ok());
        QCOMPARE(idsOf(objectsOfText(*out.value)).size(), 850);
        // No page may have led to a report that the server is out of reach.
        QVERIFY(!hooks()->reachability.contains(false));
        // Pages were asked for ahead: the line was never idle for long.
        QVERIFY(server_.count("GET", "/api/v1/products") == 5);
    }

    void pagingDecidesOnTheServersRows_data()
    {
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("asText");
        for (const bool asText : {false, true}) {
            const char* how = asText ? ", as text" : "";
            // A queued deletion shrinks a full page to 199 rows: still paged on.
            QTest::addRow("full page with a queued deletion%s", how) << 200 << 2 << asText;
            // A queued creation grows a short page to 200 rows: paging still ends.
            QTest::addRow("short page with a queued creation%s", how) << 199 << 1 << asText;
        }
    }
    void pagingDecidesOnTheServersRows()
    {
        QFETCH(int, firstPage);
        QFETCH(int, requests);
        server_.on("GET", "/api/v1/customers", [firstPage](const testsupport::RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            return FakeReply::json(QJsonObject{{"data", page == 1 ? rows(1, firstPage) : rows(firstPage + 1, 3)}});
        });
        // The overlay touches this one path. Row 5, which it drops, lies on the first page in both
        // cases.
        hooks()->overlayFn = [](const QString& path, const QJsonValue& data) {
            return path == QLatin1String("/customers") ? overlayCreateAndDelete(data, 5) : data;
        };
        QFETCH(bool, asText);
        QList<QJsonObject> listed;
        if (asText) {
            const auto out = outcomeOf(api().allText(QStringLiteral("/customers")));
            QVERIFY(out.ok());
            listed = objectsOfText(*out.value);
        } else {
            const auto out = outcomeOf(api().all(QStringLiteral("/customers"), false));
            QVERIFY(out.ok());
            listed = *out.value;
        }
        QCOMPARE(server_.count("GET", "/api/v1/customers"), requests);
        const QList<int> ids = idsOf(listed);
        // A full first page is followed by 3 more rows, 200 + 3 = 203; a first page of 199 ends
        // the list by itself.
        const int serverRows = firstPage + (requests == 2 ? 3 : 0);
        QCOMPARE(ids.size(), serverRows);  // one queued row in, one row out
        QCOMPARE(ids.count(-1), 1);         // the queued creation shows once
        QCOMPARE(ids.first(), -1);
        QVERIFY(!ids.contains(5));
        // The overlay runs once over the joined list. Run on both pages, it would add the queued
        // row twice, and its changes to a page's length could sway the decision to go on.
        QCOMPARE(hooks()->overlays, 1);
    }

    void allFromTheCache()
    {
        // The paged read is stored under its full address, with limit and page. With three rows,
        // fewer than 200, the first page is also the last.
        const QString addr = address(QStringLiteral("/locations?limit=200&page=1"));
        hooks()->cache.insert(addr, {QJsonObject{{"data", rows(1, 3)}}, QDateTime::currentMSecsSinceEpoch() + 60000});
        // The server gives the same rows as the copy, so the check behind the read finds no
        // change; peeked is what shows that the copy was consulted.
        server_.on("GET", "/api/v1/locations", FakeReply::json(QJsonObject{{"data", rows(1, 3)}}));
        const auto out = outcomeOf(api().all(QStringLiteral("/locations")));
        QVERIFY(out.ok());
        QCOMPARE(idsOf(*out.value), (QList<int>{1, 2, 3}));
        QCOMPARE(hooks()->peeked, QStringList{addr});
    }

    void wrongShapesAreErrors_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("text answer") << FakeReply::json(QJsonValue("ok"));
        QTest::newRow("number answer") << FakeReply::json(QJsonValue(3));
        QTest::newRow("data is an object") << FakeReply::json(QJsonObject{{"data", QJsonObject{{"id", 1}}}});
        QTest::newRow("data is text") << FakeReply::json(QJsonObject{{"data", "rows"}});
        // One row that is not an object fails the whole list; it is not skipped.
        QTest::newRow("row is a number") << FakeReply::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1}}, 2}}});
        QTest::newRow("bare list of texts") << FakeReply::json(QJsonArray{"a", "b"});
        // The text breaks off after a complete row, so a reader that takes rows one by one must
        // still notice the missing end.
        QTest::newRow("truncated") << FakeReply::text("{\"data\": [{\"id\": 1},", 200, "application/json");
    }
    void wrongShapesAreErrors()
    {
        QFETCH(FakeReply, reply);
        server_.on("GET", "/api/v1/products", reply);
        const auto out = outcomeOf(api().all(QStringLiteral("/products"), false));
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        // The status stays 200, which sets an unusable answer apart from a missing one with status
        // 0.
        QCOMPARE(e->status(), 200);
        QVERIFY(!e->message().isEmpty());
        // A 200 lies outside the range that counts as rejected, so callers do not take this error
        // for a refusal by the server.
        QVERIFY(!e->rejected());
        QCOMPARE(server_.count("GET", "/api/v1/products"), 1);
        // The same failure when the rows are kept as text.
        const auto text = outcomeOf(api().allText(QStringLiteral("/products")));
        const auto textError = text.errorAs<ApiException>();
        QVERIFY(textError);
        QCOMPARE(textError->status(), 200);
        // Both readings must word the failure alike, so the caller sees no difference between
        // them.
        QCOMPARE(textError->message(), e->message());
        // One request for each reading: a malformed answer is not asked for again.
        QCOMPARE(server_.count("GET", "/api/v1/products"), 2);
    }
};

KESTROVA_TEST(ApiOfflineTest)
#include "test_api_offline.moc"
