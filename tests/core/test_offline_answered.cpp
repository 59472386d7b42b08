// What the offline queue keeps of a write it sent is filed under the
// session that queued it, whoever is signed in when the answer comes.

#include "test_registry.h"
#include "core/api_exception.h"
#include "offline_fixture.h"

#include <QtTest>

using core::Api;
using core::ApiQuery;
using offlinetest::Fixture;
using offlinetest::parse;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

const QString kApi = QStringLiteral("/api/v1");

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
    // The shop is switched while the queue's request is out, its answer
    // held until then: the copy and the id kept of a sent creation are
    // filed under the shop that queued it. Offline, the other shop's list
    // does not show it; the shop's own does.
    void keptUnderTheSessionThatQueued_data()
    {
        QTest::addColumn<bool>("creation");
        QTest::newRow("a creation") << true;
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
                return FakeReply::json(parse(R"({"id":"s1","name":"Ann","status":"pending"})"), 201).until([&released] { return released; });
            if (r.method == "PATCH")
                return FakeReply::json(parse(R"({"id":"o1","status":"delivered"})")).until([&released] { return released; });
            if (r.path == kApi + "/orders/o1") return FakeReply::json(parse(R"({"id":"o1","status":"confirmed"})"));
            return FakeReply::json(parse(R"({"data":[{"id":"o1","status":"confirmed"}],"total":1})"));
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
