/*
 * Runs core::Offline's warm-up against a fake server and checks which requests go out, in what
 * order, what reaches the disk, and what ends or holds back a run. Most tests give a Fixture a
 * respond function, drive warmUp through f.run, and compare the server's request log, reduced to
 * sorted text shapes, with the expected list. Time is f.now, which the tests move by hand to age
 * stored answers and to get past the pause between runs. The token in core::Api::instance()
 * outlives a single fixture, so a test that changes it sets it back to token-1 at its end.
 */
#include "test_registry.h"
#include "offline_fixture.h"

#include <QDirIterator>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <ctime>

using core::Offline;
using offlinetest::Fixture;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

// "path?name=value&..." of a logged request, without the base path, with
// the parameters sorted by name.
QString shapeOf(const RecordedRequest& r)
{
    // Decoded values make a timestamp read the same here, colons included, as in the WarmRequest
    // overload, which works on plain values.
    auto items = r.query.queryItems(QUrl::FullyDecoded);
    std::sort(items.begin(), items.end());
    QStringList parts;
    for (const auto& [name, value] : items) parts << name + "=" + value;
    return r.path.mid(QStringLiteral("/api/v1").size()) + "?" + parts.join("&");
}

QStringList shapesOf(const QList<RecordedRequest>& log)
{
    QStringList out;
    for (const RecordedRequest& r : log) out << shapeOf(r);
    return out;
}

// Has to give exactly the text of the RecordedRequest overload, since the tests compare the two as
// strings. The question mark therefore stays even without parameters, as in "/orders/5?".
QString shapeOf(const Offline::WarmRequest& w)
{
    auto items = w.query;
    std::sort(items.begin(), items.end());
    QStringList parts;
    for (const auto& [name, value] : items) parts << name + "=" + value;
    return w.path + "?" + parts.join("&");
}

FakeReply answer(const RecordedRequest& r)
{
    // Has to come before the general page rule, which would answer an open orders request with
    // limit=200 with an empty list. The three rows cover an id with a slash, a numeric id and a
    // missing id.
    if (r.path == "/api/v1/orders" && r.query.queryItemValue("openOnly") == "true" && r.query.queryItemValue("page") == "1")
        return FakeReply::json(offlinetest::parse(R"({"data":[{"id":"o/1"},{"id":5},{"name":"no id"}]})"));
    // An empty page ends the paging, so each reference list costs one request, the one for page=1.
    if (r.query.hasQueryItem("page") && r.query.queryItemValue("limit") == "200") return FakeReply::json(QJsonArray{});
    return FakeReply::json(QJsonObject{{"at", r.path}});
}

}  // namespace

class OfflineWarmUpTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A shop at UTC+5 without daylight saving.
        qputenv("TZ", "UZT-5");
        // In a POSIX TZ string a negative offset lies east of Greenwich, so -5 means UTC+5. The C
        // library takes up the changed variable for certain only after tzset().
        tzset();
    }

    // The range runs over whole local days, sent in UTC. For 13 December at UTC+5 it starts at
    // local midnight of 13 November, which is 19:00Z on the 12th, and ends with the last
    // millisecond of 13 December, 18:59:59.999Z.
    void analyticsRange()
    {
        const QDateTime now(QDate(2024, 12, 13), QTime(10, 0));
        const auto pass = Offline::firstPass(now, false, "L1");
        const auto overview = std::find_if(pass.begin(), pass.end(), [](const auto& w) { return w.path == "/analytics/overview"; });
        QVERIFY(overview != pass.end());
        QCOMPARE(overview->query, (QList<QPair<QString, QString>>{{"from", "2024-11-12T19:00:00.000Z"},
                                                                  {"to", "2024-12-13T18:59:59.999Z"}}));
    }

    void fullRunInOrder()
    {
        Fixture f;
        f.respond = answer;
        // Stored before the run: refreshed, too old, a search, part of the first pass.
        const auto pass = Offline::firstPass(QDateTime::fromMSecsSinceEpoch(f.now), true, "L1");
        // The position is fixed by the order of firstPass; the path check on the next line makes a
        // shifted list fail here and not further down with a puzzling mismatch.
        const Offline::WarmRequest overview = pass.at(22);
        QCOMPARE(overview.path, QStringLiteral("/analytics/overview"));
        QUrlQuery overviewQuery;
        // QUrlQuery expects values that are already encoded, so the colons of the timestamps go in
        // as %3A.
        for (const auto& [name, value] : overview.query) overviewQuery.addQueryItem(name, QUrl::toPercentEncoding(value));
        const qint64 start = f.now;
        // Sets the clock back by the given age in milliseconds before storing, so that the answer
        // counts as that old once f.now is back at start: 3'600'000 is an hour, 4 * 86'400'000 is
        // four days.
        auto store = [&](const QString& pq, qint64 age) {
            f.now = start - age;
            f.run(f.offline->remember(f.address(pq), QJsonObject{}));
        };
        store("/products?category=x", 3'600'000);
        store("/products?category=old", 4 * 86'400'000LL);
        store("/products?q=rose", 60'000);
        store("/customers?search=ann&page=1", 60'000);
        store("/analytics/overview?" + overviewQuery.toString(QUrl::FullyEncoded), 60'000);
        store("/auth/me", 60'000);
        f.now = start;

        f.run(f.offline->warmUp(true, "L1"));
        QVERIFY(!f.offline->warming());
        QCOMPARE(f.offline->lastWarmUp(), std::optional<qint64>(start));

        QStringList expected;
        for (const auto& w : pass) expected << shapeOf(w);
        QCOMPARE(expected.size(), 39);  // the merchant keys are never stored
        QVERIFY(!expected.contains("/organizations/me/payment-settings?"));
        QCOMPARE(expected.at(4), QStringLiteral("/sales?limit=50&locationId=L1"));
        QCOMPARE(expected.at(6), QStringLiteral("/orders?limit=50&noDate=true&openOnly=true"));
        QCOMPARE(expected.last(), QStringLiteral("/composites?status=available"));
        // The reference lists follow the whole first pass, one page each, because the fake server
        // answers page 1 with an empty list.
        for (const QString& list : Offline::referenceLists()) expected << list + "?limit=200&page=1";
        const QStringList seen = shapesOf(f.server.requests());
        QCOMPARE(seen.mid(0, expected.size()), expected);

        // Then the open orders' details and the recent answers, newest first.
        const QStringList rest = seen.mid(expected.size());
        // The logged path is the decoded one, so the id "o/1" shows up here with a plain slash;
        // the raw target is checked further down.
        QVERIFY(rest.contains("/orders/o/1?"));
        QVERIFY(rest.contains("/orders/5?"));
        QCOMPARE(rest.count("/products?category=x"), 1);
        QVERIFY(!rest.contains("/products?category=old"));
        QVERIFY(!rest.contains("/products?q=rose"));
        QVERIFY(!rest.contains("/customers?page=1&search=ann"));
        // This answer is stored and only a minute old, yet it must not be fetched a second time
        // among the recent ones.
        QCOMPARE(seen.count(shapeOf(overview)), 1);
        QVERIFY(!rest.contains("/auth/me?"));
        const RecordedRequest detail = *std::find_if(f.server.requests().begin(), f.server.requests().end(),
                                                     [](const RecordedRequest& r) { return r.rawTarget.contains("/orders/o"); });
        QVERIFY(detail.rawTarget.endsWith("/orders/o%2F1"));  // the id stays one path segment

        // A sync 100 s later does not warm; one 300 s after does.
        f.server.clearLog();
        f.now += 100'000;
        f.run(f.offline->warmUp(true, "L1"));
        QVERIFY(f.server.requests().isEmpty());
        // Together with the 100 s above this makes 300'000 ms since the first run, so the pause is
        // longer than 100 s and over by 300 s.
        f.now += 200'000;
        f.run(f.offline->warmUp(true, "L1"));
        QVERIFY(f.server.count("GET", "/api/v1/organizations/me/dashboard") == 1);
    }

    // Couriers' PINs and link tokens, and the tokens of the invitations
    // addressed to the user, never reach the disk: not by the warm-up, not
    // by a cached read; the caller of a read still gets the whole answer.
    void secretsStayOffTheDisk_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("stored");  // the first row as stored
        QTest::addColumn<QByteArrayList>("secrets");
        // "SECRET" catches both the token and the pinHash; the PIN needs an entry of its own
        // because it lacks that marker.
        QTest::newRow("couriers")
            << QStringLiteral("/couriers")
            << QByteArray(R"([{"id":"c1","name":"Ann","token":"tok-SECRET-1","pin":"9731"},{"id":"c2","name":"Bob","pinHash":"HASH-SECRET"}])")
            << QByteArray(R"({"id":"c1","name":"Ann"})") << QByteArrayList{"SECRET", "9731"};
        QTest::newRow("invitations")
            << QStringLiteral("/invitations/mine")
            << QByteArray(R"([{"token":"inv-SECRET-1","orgId":"o2","orgName":"Green"},{"token":"inv-SECRET-2","orgId":"o3"}])")
            << QByteArray(R"({"orgId":"o2","orgName":"Green"})") << QByteArrayList{"SECRET"};
    }
    void secretsStayOffTheDisk()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArrayList, secrets);
        Fixture f;
        const QString apiPath = QStringLiteral("/api/v1") + path;
        // The fetched column named answer hides the function of that name, hence the capture as
        // reply and the ::answer call at the end.
        f.respond = [apiPath, reply = answer](const RecordedRequest& r) {
            if (r.path == apiPath) return FakeReply::json(offlinetest::parse(reply));
            if (r.path == "/api/v1/couriers/c1")
                return FakeReply::json(offlinetest::parse(R"({"id":"c1","name":"Ann","token":"tok-SECRET-1"})"));
            return ::answer(r);
        };
        // Searches the raw bytes of the files below the fixture's folder, so a secret is found
        // wherever it was written, not just under the address the test reads back.
        auto diskHolds = [&](const QByteArray& text) {
            QDirIterator files(f.folder, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) return true;
            }
            return false;
        };
        f.run(f.offline->warmUp(false, "L1"));
        // Requests made by the warm-up itself are the baseline. The three reads of the list below
        // add one each, while /couriers/c1 is a different path and does not count.
        const int warmed = f.server.count("GET", apiPath);
        const QJsonValue read = f.run(core::Api::instance().get(path, {}, false));
        QCOMPARE(read, offlinetest::parse(answer));
        if (path == QLatin1String("/couriers")) f.run(core::Api::instance().get("/couriers/c1"));
        f.run(core::Api::instance().get(path));
        f.run(core::Api::instance().get(path));  // the stored copy, checked again behind it
        // The last read returns the stored copy before its own request is done, so the count has
        // to be polled. The wait and settle() after it leave time for that answer to be written
        // before the disk is searched.
        QTRY_COMPARE(f.server.count("GET", apiPath), warmed + 3);
        QTest::qWait(50);
        f.settle();
        for (const QByteArray& secret : secrets) QVERIFY2(!diskHolds(secret), secret.constData());
        // What is stored is the list without them.
        const std::optional<QJsonValue> kept = f.run(f.offline->recall(f.address(path)));
        QVERIFY(kept);
        // Both rows survive; just the secret fields are taken out of them.
        QCOMPARE(kept->toArray().size(), 2);
        QCOMPARE(kept->toArray().first().toObject(), offlinetest::parse(stored).toObject());
    }

    void withoutLocationOrFlowers()
    {
        Fixture f;
        f.respond = answer;
        f.run(f.offline->warmUp(false, QString()));
        for (const RecordedRequest& r : f.server.requests()) {
            QVERIFY2(!r.query.hasQueryItem("locationId"), qPrintable(shapeOf(r)));
            QVERIFY(r.path != "/api/v1/composites");
        }
        QVERIFY(shapesOf(f.server.requests()).contains("/inventory/summary?"));
        // Nobody signed in: nothing happens.
        f.server.clearLog();
        // Moves past the pause, which is over after 300 s, so that an empty log can only come from
        // the missing token.
        f.now += 400'000;
        core::Api::instance().setToken(QString());
        f.run(f.offline->warmUp(false, QString()));
        QVERIFY(f.server.requests().isEmpty());
        core::Api::instance().setToken("token-1");
    }

    void losingTheServerEndsTheRun()
    {
        Fixture f;
        f.respond = [&](const RecordedRequest& r) {
            // A closed connection ends the run, so this must be the last request in the log,
            // whereas the error 500 just costs that one answer.
            if (r.path.endsWith("/inventory/summary")) return FakeReply::close();
            if (r.path.endsWith("/orders/stats")) return FakeReply::error(500, "broken");  // skipped
            return answer(r);
        };
        f.run(f.offline->warmUp(false, "L1"));
        QVERIFY(!f.offline->warming());
        // A run that was cut short leaves no time behind, so no pause starts and the next call can
        // run with f.now unchanged.
        QVERIFY(!f.offline->lastWarmUp());
        const QStringList seen = shapesOf(f.server.requests());
        QVERIFY(seen.contains("/inquiries/unread-count?"));
        QCOMPARE(seen.last(), QStringLiteral("/inventory/summary?locationId=L1"));

        // Back again: the next sync runs a full warm-up at once.
        f.respond = answer;
        f.server.clearLog();
        f.run(f.offline->warmUp(false, "L1"));
        QVERIFY(f.offline->lastWarmUp());
        // Losing the server and getting it back also forgets a completed run, so the pause does
        // not delay the next warm-up.
        f.offline->markReachable(false);
        f.offline->markReachable(true);
        QVERIFY(!f.offline->lastWarmUp());
    }

    // A change of session (token, shop or user) ends the warm-up at its next
    // request; it holds up neither the next shop's warm-up, nor does the
    // last shop's pause.
    void sessionChangeStopsTheRun()
    {
        Fixture f;
        const auto switchTo = [&](const QString& org, const QString& token) {
            f.who = core::offline::Owner{org, QStringLiteral("user1")};
            core::Api::instance().setToken(token);
        };
        const auto requestsWith = [&](const QByteArray& token) {
            int n = 0;
            for (const RecordedRequest& r : f.server.requests())
                if (r.header("authorization") == "Bearer " + token) ++n;
            return n;
        };
        // The first shop's first answer comes slowly; meanwhile the session
        // changes and the next shop warms up.
        f.respond = [&](const RecordedRequest& r) {
            if (r.header("authorization") == "Bearer token-1") return answer(r).after(100);
            return answer(r);
        };
        bool firstEnded = false;
        // The captures live in the lambda object and not in the coroutine's frame, so first has to
        // stay alive until the coroutine has ended.
        auto first = [&]() -> QCoro::Task<> {
            co_await f.offline->warmUp(false, "L1");
            firstEnded = true;
        };
        // A QCoro task starts running when it is called, so the first request goes out without
        // anything awaiting it.
        auto running = first();
        // The session may change only once the token-1 request has arrived; otherwise there would
        // be no run under way to stop.
        QVERIFY(f.server.waitForRequests(1));
        switchTo("org2", "token-2");
        f.run(f.offline->warmUp(false, "L1"));
        // The first pass counted 39 requests in the full run above, so more than 40 shows a run
        // that went on beyond that stage.
        QVERIFY(requestsWith("token-2") > 40);
        QVERIFY(f.offline->lastWarmUp());
        QTRY_VERIFY(firstEnded);
        QCOMPARE(requestsWith("token-1"), 1);  // stopped after its first request
        QVERIFY(!f.offline->warming());

        // A third shop right after: the second one's pause does not apply.
        f.server.clearLog();
        // f.now has not moved since the second shop's run, so only the change of owner and token
        // can let this one start.
        switchTo("org3", "token-3");
        f.run(f.offline->warmUp(false, "L1"));
        QVERIFY(requestsWith("token-3") > 40);
        // The same shop again at once: its own pause applies.
        f.server.clearLog();
        f.run(f.offline->warmUp(false, "L1"));
        QVERIFY(f.server.requests().isEmpty());
        switchTo("org1", "token-1");
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included below,
// after the class.
KESTROVA_TEST_GUILESS(OfflineWarmUpTest)
#include "test_offline_warmup.moc"
