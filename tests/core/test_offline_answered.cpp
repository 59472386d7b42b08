// What this till already sent stays true when the link drops again: a write
// the server answered, from the offline queue or made online, is laid over
// the stored copies of its record read before the answer (its own copy and
// the rows of its list), until a newer copy is read; and what the queue
// keeps of a sent creation is filed under the session that queued it.

#include "test_registry.h"
#include "core/api_exception.h"
#include "offline_fixture.h"

#include <QtTest>

using core::Api;
using core::ApiQuery;
using offlinetest::Fixture;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

const QString kApi = QStringLiteral("/api/v1");

// The order o1 as the fake server keeps it, changed by the writes it gets.
struct OrderServer {
    QJsonObject order = offlinetest::parse(R"({"id":"o1","number":"ORD-1","status":"confirmed","total":120000,
        "paymentStatus":"partial","payments":[{"id":"p1","amount":30000}]})").toObject();
    QJsonObject other = offlinetest::parse(R"({"id":"o2","number":"ORD-2","status":"pending","total":5000,"paymentStatus":"unpaid"})").toObject();
    bool answersRecord = true;  // a change is answered with the record (else {"ok":true})

    FakeReply answer(const RecordedRequest& r)
    {
        if (r.method == "GET" && r.path == kApi + "/orders") {
            const QJsonArray rows{order, other};
            return FakeReply::json(QJsonObject{{"data", rows}, {"total", rows.size()}});
        }
        if (r.path != kApi + "/orders/o1") return FakeReply::error(404, QStringLiteral("not found"));
        if (r.method == "PATCH") {
            const QJsonObject change = r.json().toObject();
            QJsonArray payments = order.value("payments").toArray();
            for (const QJsonValue& p : change.value("payments").toArray()) {
                QJsonObject kept = p.toObject();
                kept.insert("id", QStringLiteral("p%1").arg(payments.size() + 1));
                payments.append(kept);
            }
            order.insert("payments", payments);
            if (change.contains("status")) order.insert("status", change.value("status"));
            if (payments.size() > 1) order.insert("paymentStatus", "paid");
            return FakeReply::json(answersRecord ? order : QJsonObject{{"ok", true}});
        }
        return FakeReply::json(order);
    }
};

const QJsonObject kDone = offlinetest::parse(R"({"status":"delivered","payments":[{"paymentMethodId":"pm-cash","amount":90000}]})").toObject();

QJsonObject rowOf(const QJsonValue& list, const QString& id)
{
    for (const QJsonValue& row : core::offline::rowsOf(list).value_or(QJsonArray{}))
        if (row.toObject().value("id").toString() == id) return row.toObject();
    return {};
}

// Whether the copies of these paths (with their queries) are stored.
bool stored(const Fixture& f, const QStringList& paths)
{
    return std::all_of(paths.cbegin(), paths.cend(),
                       [&f](const QString& path) { return f.offline->index().contains(f.offline->docOf(f.address(path))); });
}

}  // namespace

class OfflineAnsweredTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The order o1 (120 000, 30 000 paid) and the first page of the orders
    // are read while the server is there; it is then marked done with the
    // 90 000 left, a change sent by the queue or made online, answered with
    // the record or with something else; the link drops before anything is
    // read again. The order's copy and the list's row read as done and
    // paid, the 90 000 counted once, also after a restart (when a copy is
    // served before its check). A copy read after the change is the
    // server's word: the payment is not added to it again.
    void aSentChangeStaysWhenTheLinkDropsAgain_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("answersRecord");
        QTest::addColumn<bool>("readAgain");
        QTest::newRow("sent by the queue, the record answered") << true << true << false;
        QTest::newRow("sent by the queue, other answer") << true << false << false;
        QTest::newRow("made online, the record answered") << false << true << false;
        QTest::newRow("made online, other answer") << false << false << false;
        QTest::newRow("other answer, the order read again") << false << false << true;
        QTest::newRow("queued, other answer, the order read again") << true << false << true;
    }
    void aSentChangeStaysWhenTheLinkDropsAgain()
    {
        QFETCH(bool, queued);
        QFETCH(bool, answersRecord);
        QFETCH(bool, readAgain);
        Fixture f;
        Api& api = Api::instance();
        api.forgetLastWrite();
        OrderServer server;
        server.answersRecord = answersRecord;
        f.respond = [&server](const RecordedRequest& r) { return server.answer(r); };
        const ApiQuery page{{"page", 1}, {"limit", 30}};

        QCOMPARE(f.run(api.get("/orders/o1")).toObject().value("status").toString(), QStringLiteral("confirmed"));
        QCOMPARE(core::offline::rowsOf(f.run(api.get("/orders", page)))->size(), 2);
        QTRY_VERIFY(stored(f, {"/orders/o1", "/orders?page=1&limit=30"}));

        if (queued) {
            f.down = true;
            QVERIFY(f.run(api.patch("/orders/o1", kDone)).toObject().value("_queued").toBool());
            f.up();
            f.flushOut();
            QVERIFY(f.offline->queue().isEmpty());
        } else {
            f.run(api.patch("/orders/o1", kDone));
        }
        QCOMPARE(f.server.count("PATCH", kApi + "/orders/o1"), 1);
        if (readAgain) QCOMPARE(f.run(api.get("/orders/o1")).toObject().value("payments").toArray().size(), 2);
        f.down = true;

        const auto check = [&](const char* when) {
            const QJsonObject order = f.run(api.get("/orders/o1")).toObject();
            QVERIFY2(order.value("status").toString() == QLatin1String("delivered"), when);
            QVERIFY2(order.value("paymentStatus").toString() == QLatin1String("paid"), when);
            QVERIFY2(order.value("payments").toArray().size() == 2, when);
            QVERIFY2(!order.contains("_queued"), when);
            const QJsonValue list = f.run(api.get("/orders", page));
            const QJsonObject row = rowOf(list, "o1");
            QVERIFY2(row.value("status").toString() == QLatin1String("delivered"), when);
            QVERIFY2(row.value("paymentStatus").toString() == QLatin1String("paid"), when);
            QVERIFY2(row.value("payments").toArray().size() == 2, when);
            QVERIFY2(!row.contains("_queued"), when);
            QVERIFY2(rowOf(list, "o2").value("status").toString() == QLatin1String("pending"), when);
        };
        check("offline");
        // A restart: the copies are served before their check, which gets
        // no answer.
        f.makeOffline();
        api.forgetLastWrite();
        check("after a restart");
        // A newer copy is the server's word: nothing is laid over it.
        QJsonObject newer = server.order;
        newer.insert("status", "cancelled");
        f.run(f.offline->remember(f.address("/orders/o1"), newer));
        const QJsonObject read = f.run(f.offline->recall(f.address("/orders/o1")))->toObject();
        QCOMPARE(read.value("status").toString(), QStringLiteral("cancelled"));
        QCOMPARE(read.value("payments").toArray().size(), 2);
    }

    // The shop is switched while the queue's request is out, its answer
    // held until then: the copy and the id kept of a sent creation, and a
    // sent change, are filed under the shop that queued them. Offline, the
    // other shop's list and copy do not show them; the shop's own do.
    void keptUnderTheSessionThatQueued_data()
    {
        QTest::addColumn<bool>("creation");
        QTest::newRow("a creation") << true;
        QTest::newRow("a change") << false;
    }
    void keptUnderTheSessionThatQueued()
    {
        QFETCH(bool, creation);
        Fixture f;
        Api& api = Api::instance();
        const core::offline::Owner shopA = f.who;
        const core::offline::Owner shopB{QStringLiteral("org2"), QStringLiteral("user2")};
        bool released = false;
        f.respond = [&released](const RecordedRequest& r) {
            if (r.method == "POST")
                return FakeReply::json(offlinetest::parse(R"({"id":"s1","name":"Ann","status":"pending"})"), 201).until([&released] { return released; });
            if (r.method == "PATCH")
                return FakeReply::json(offlinetest::parse(R"({"id":"o1","status":"delivered"})")).until([&released] { return released; });
            if (r.path == kApi + "/orders/o1") return FakeReply::json(offlinetest::parse(R"({"id":"o1","status":"confirmed"})"));
            return FakeReply::json(offlinetest::parse(R"({"data":[{"id":"o1","status":"confirmed"}],"total":1})"));
        };
        const ApiQuery page{{"page", 1}, {"limit", 30}};
        // Each shop's copies, read while the server is there.
        for (const core::offline::Owner& shop : {shopB, shopA}) {
            f.who = shop;
            f.run(api.get("/orders", page));
            f.run(api.get("/orders/o1"));
            QTRY_VERIFY(stored(f, {"/orders?page=1&limit=30", "/orders/o1"}));
        }
        f.down = true;
        if (creation) f.run(api.post("/orders", QJsonObject{{"name", "Ann"}}));
        else f.run(api.patch("/orders/o1", QJsonObject{{"status", "delivered"}}));
        QCOMPARE(f.offline->queue().size(), 1);

        f.up();
        auto flushing = f.offline->flush();
        QTRY_COMPARE(f.server.count(creation ? "POST" : "PATCH", kApi + (creation ? "/orders" : "/orders/o1")), 1);
        f.who = shopB;
        released = true;
        f.run(std::move(flushing));
        QVERIFY(f.offline->queue().isEmpty());

        if (creation) {
            const QJsonArray adopted = f.doc("mutations_adopted")->toArray();
            QCOMPARE(adopted.size(), 1);
            QCOMPARE(adopted.first().toObject().value("orgId").toString(), shopA.org);
            QCOMPARE(adopted.first().toObject().value("userId").toString(), shopA.user);
        }
        f.down = true;
        const auto shown = [&] {
            QStringList out;
            for (const QJsonValue& row : core::offline::rowsOf(f.run(api.get("/orders", page))).value_or(QJsonArray{}))
                out << row.toObject().value("id").toString() + ":" + row.toObject().value("status").toString();
            out << "o1:" + f.run(api.get("/orders/o1")).toObject().value("status").toString();
            return out;
        };
        QCOMPARE(shown(), (QStringList{"o1:confirmed", "o1:confirmed"}));
        f.who = shopA;
        if (creation) QCOMPARE(shown(), (QStringList{"s1:pending", "o1:confirmed", "o1:confirmed"}));
        else QCOMPARE(shown(), (QStringList{"o1:delivered", "o1:delivered"}));
    }
};

KESTROVA_TEST_GUILESS(OfflineAnsweredTest)
#include "test_offline_answered.moc"
