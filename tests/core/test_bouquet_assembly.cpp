// Bouquets assembled on the server at the sale, taken apart again when a
// request fails.

#include "test_registry.h"
#include "store_env.h"

// Runs the store's assembleBouquets against a fake server and checks both what it returns and
// which requests it sent, in which order. init gives each data row its own environment, so the
// requests recorded belong to that row alone. serveListings answers with success; rolledBack then
// puts scripted answers on one path and reads the disassemble requests that follow. The metatype
// declarations let requests and scripted replies travel as data columns into QFETCH.
Q_DECLARE_METATYPE(QList<core::Store::BouquetRequest>)
Q_DECLARE_METATYPE(testsupport::FakeReply)
Q_DECLARE_METATYPE(QList<testsupport::FakeReply>)

using namespace storetest;
using testsupport::RecordedRequest;

class BouquetAssemblyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreEnv> env;

    // Each listing "bN" assembles composite "cN" with variant "cvN".
    void serveListings()
    {
        // The path splits at its slashes into an empty part, api, v1, bouquet-listings and then
        // the listing, so part 4 of ".../bouquet-listings/b2/ensure-assembled" is "b2". Without
        // its first letter it gives "c2" and "cv2".
        env->server->on("POST", "/api/v1/bouquet-listings/*", [](const RecordedRequest& r) {
            const QString listing = r.path.section('/', 4, 4);
            const QString n = listing.mid(1);
            return FakeReply::json(QJsonArray{QJsonObject{{"productId", "c" + n}, {"variantId", "cv" + n}}}, 201);
        });
        // One pattern answers both restock and disassemble, so taking apart succeeds unless a test
        // gives a path its own answer.
        env->server->on("POST", "/api/v1/composites/*", FakeReply::json(obj(R"({"ok":true})")));
    }

    QStringList calls() const
    {
        QStringList out;
        for (const auto& r : env->server->requests()) out << r.path.mid(QStringLiteral("/api/v1").size());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<StoreEnv>();
        env->signIn("o1", "u1", "L1", "flowers");
        serveListings();
    }
    void cleanup() { env.reset(); }

    void assembled_data()
    {
        QTest::addColumn<QList<core::Store::BouquetRequest>>("requests");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::addColumn<QStringList>("variants");
        QTest::newRow("nothing to assemble") << QList<core::Store::BouquetRequest>{} << QStringList{} << QStringList{};
        QTest::newRow("one bouquet") << QList<core::Store::BouquetRequest>{{"b1", 1}}
                                     << QStringList{"/bouquet-listings/b1/ensure-assembled"} << QStringList{"cv1"};
        // A listing is assembled once and the remaining copies come from one restock: quantity 3
        // gives one assembly and a restock of 2, quantity 1 gives no restock.
        QTest::newRow("three of one listing")
            << QList<core::Store::BouquetRequest>{{"b1", 3}}
            << QStringList{"/bouquet-listings/b1/ensure-assembled", "/composites/c1/restock"} << QStringList{"cv1"};
        QTest::newRow("two listings")
            << QList<core::Store::BouquetRequest>{{"b1", 1}, {"b2", 2}}
            << QStringList{"/bouquet-listings/b1/ensure-assembled", "/bouquet-listings/b2/ensure-assembled", "/composites/c2/restock"}
            << QStringList{"cv1", "cv2"};
    }
    void assembled()
    {
        QFETCH(QList<core::Store::BouquetRequest>, requests);
        QFETCH(QStringList, expectedCalls);
        QFETCH(QStringList, variants);
        const QHash<QString, QString> result = runTask(env->store->assembleBouquets(requests, "L1"));
        QCOMPARE(calls(), expectedCalls);
        QCOMPARE(result.size(), variants.size());
        // The result is keyed by listing id, and variants lines up with requests by index. The
        // size check before it would show an extra entry, as the listings within a row differ.
        for (int i = 0; i < requests.size(); ++i) QCOMPARE(result.value(requests[i].listingId), variants[i]);
        for (const auto& r : env->server->requests()) {
            QVERIFY(!r.header("Idempotency-Key").isEmpty());
            const QJsonObject body = r.json().toObject();
            QCOMPARE(body.value("locationId").toString(), QString("L1"));
            if (r.path.endsWith("ensure-assembled")) QCOMPARE(body.value("quantity").toInt(), 1);
            // Taking the last request works because in these rows it is the one restocked: b1 with
            // 3 gives 2 copies, b2 with 2 gives 1. A row that restocks an earlier listing would
            // need another expectation.
            if (r.path.endsWith("restock")) QCOMPARE(body.value("copies").toDouble(), requests.last().quantity - 1);
        }
    }

    // A failure takes apart, in order, every copy of every composite this
    // call assembled (also one whose restock failed), then reaches the
    // caller. A request that timed out is asked again with its own key: when
    // the server had carried it out, what it made is taken apart too.
    void rolledBack_data()
    {
        QTest::addColumn<QString>("failingPath");
        QTest::addColumn<QList<FakeReply>>("answers");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("takenApart");
        const FakeReply stems = FakeReply::error(422, "Not enough stems");
        const FakeReply lateC3 = FakeReply::json(QJsonArray{QJsonObject{{"productId", "c3"}, {"variantId", "cv3"}}}, 201).after(3000);
        const FakeReply c3 = FakeReply::json(QJsonArray{QJsonObject{{"productId", "c3"}, {"variantId", "cv3"}}}, 201);
        const FakeReply lateOk = FakeReply::json(obj(R"({"ok":true})")).after(3000);
        // b2 was asked for twice, so c2 is listed once for its assembly and once for its restocked
        // copy. b3 made nothing, so there is no c3.
        QTest::newRow("second listing refused") << "/api/v1/bouquet-listings/b3/ensure-assembled" << QList<FakeReply>{stems}
                                                << 422 << QStringList{"c1", "c2", "c2"};
        // The refused restock made no copy, so c2 is taken apart once, for the copy from its
        // assembly.
        QTest::newRow("restock refused") << "/api/v1/composites/c2/restock" << QList<FakeReply>{stems} << 422
                                         << QStringList{"c1", "c2"};
        QTest::newRow("first listing without connection") << "/api/v1/bouquet-listings/b1/ensure-assembled"
                                                          << QList<FakeReply>{FakeReply::close()} << 0 << QStringList{};
        // An empty list names nothing to sell or restock, so the call fails although the request
        // succeeded. The exception then carries 200, and the earlier bouquets are taken apart.
        QTest::newRow("answer without a composite") << "/api/v1/bouquet-listings/b3/ensure-assembled"
                                                     << QList<FakeReply>{FakeReply::json(QJsonArray{}, 201)} << 200
                                                     << QStringList{"c1", "c2", "c2"};
        // The late answer goes to the first attempt and the prompt one to the repeat, which tells
        // the store about c3. The caller still gets the failure, with status 0.
        QTest::newRow("assembly timed out but was done") << "/api/v1/bouquet-listings/b3/ensure-assembled"
                                                         << QList<FakeReply>{lateC3, c3} << 0
                                                         << QStringList{"c1", "c2", "c2", "c3"};
        QTest::newRow("restock timed out but was done") << "/api/v1/composites/c2/restock"
                                                        << QList<FakeReply>{lateOk, FakeReply::json(obj(R"({"ok":true})"))}
                                                        << 0 << QStringList{"c1", "c2", "c2"};
    }
    void rolledBack()
    {
        QFETCH(QString, failingPath);
        QFETCH(QList<FakeReply>, answers);
        QFETCH(int, status);
        QFETCH(QStringList, takenApart);
        env->server->onSequence("POST", failingPath, answers);
        // Rows that expect c2 after c1 show that this error does not stop the taking apart, and
        // the status compared below shows that it does not replace the first failure.
        env->server->on("POST", "/api/v1/composites/c1/disassemble", FakeReply::error(500, "later"));  // ignored
        const QList<core::Store::BouquetRequest> requests{{"b1", 1}, {"b2", 2}, {"b3", 1}};
        // Stays empty when nothing is thrown, so a call that returns normally cannot pass for a
        // failure with status 0.
        std::optional<int> caught;
        try {
            runTask(env->store->assembleBouquets(requests, "L1"));
        } catch (const core::ApiException& e) {
            caught = e.status();
        }
        QCOMPARE(caught, std::optional<int>(status));
        QStringList disassembled;
        for (const auto& r : env->server->requests()) {
            if (!r.path.endsWith("/disassemble")) continue;
            disassembled << r.path.section('/', 4, 4);
            QCOMPARE(r.json().toObject(), QJsonObject{});
        }
        QCOMPARE(disassembled, takenApart);
        // Asked again, a request carries the key of its first attempt.
        const auto failing = env->server->requests("POST", failingPath);
        for (const auto& attempt : failing) QCOMPARE(attempt.header("Idempotency-Key"), failing[0].header("Idempotency-Key"));
        // With a single attempt the key comparison above would hold by itself; status 0 marks the
        // rows where a repeat must have happened.
        if (status == 0) QVERIFY(failing.size() >= 2);
        QVERIFY(env->server->requests("POST", "/api/v1/bouquet-listings/b3/ensure-assembled").size() <= 2);
    }
};

KESTROVA_TEST_GUILESS(BouquetAssemblyTest)
#include "test_bouquet_assembly.moc"
