// The till is killed at random moments while it parks carts and uploads them
// against a server that accepts, answers too late, says nothing or fails.
// After a restart every parked cart is on the server exactly once or still
// waits on the device, and no cart was ever recorded twice.

#include "test_registry.h"
#include "crash_child.h"
#include "fake_api_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::FakeApiServer;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

constexpr int kRuns = 16;

// The server's side: one record per idempotency key, as the service keeps them.
struct HeldShop {
    QHash<QByteArray, QJsonObject> byKey;
    QHash<QString, int> recordsByLabel;
    QJsonArray records;
    bool checking = false;  // the last run: every upload is taken
    QRandomGenerator random{20241215};
    int next = 1;

    FakeReply answer(const RecordedRequest& r)
    {
        const QByteArray key = r.header("Idempotency-Key");
        if (byKey.contains(key)) return FakeReply::json(byKey.value(key), 201);
        const int roll = checking ? 0 : int(random.bounded(100));
        if (roll >= 80) return FakeReply::error(500, "Try later");
        if (roll >= 65) return FakeReply::never();  // not taken, no answer
        const QJsonObject body = r.json().toObject();
        const QJsonObject record{{"id", QStringLiteral("srv-%1").arg(next++)},
                                 {"createdAt", "2030-01-01T00:00:00.000Z"},
                                 {"label", body.value("label")},
                                 {"locationId", body.value("locationId")},
                                 {"items", body.value("items")},
                                 {"meta", body.value("meta")}};
        byKey.insert(key, record);
        records.append(record);
        ++recordsByLabel[body.value("label").toString()];
        if (roll >= 50) return FakeReply::json(record, 201).after(900);  // taken, answered after the time-out
        return FakeReply::json(record, 201);
    }
};

QJsonArray products()
{
    QJsonArray out;
    for (int i = 0; i < 6; ++i)
        out.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)},
                               {"name", QStringLiteral("Product %1").arg(i)},
                               {"variants", QJsonArray{QJsonObject{
                                                {"id", QStringLiteral("v%1").arg(i)},
                                                {"price", 100 + i},
                                                {"inventory", QJsonArray{QJsonObject{{"locationId", "L1"}, {"quantity", 1000}}}}}}}});
    return out;
}

}  // namespace

class HeldCrashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedAtRandomPoints()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString journalPath = dir.filePath("journal.txt");
        HeldShop shop;
        FakeApiServer server;
        QVERIFY(server.start());
        testsupport::serveTillStart(server, products);
        server.on("POST", "/api/v1/held-sales", [&](const RecordedRequest& r) { return shop.answer(r); });
        server.on("GET", "/api/v1/held-sales", [&](const RecordedRequest&) { return FakeReply::json(shop.records); });

        testsupport::killAtRandomPoints(HELD_CRASH_CHILD, "hold", dir.path(), server.baseUrl(), journalPath, kRuns, 4242, 900);
        if (QTest::currentTestFailed()) return;
        const QStringList journal = testsupport::journalLines(journalPath);
        QVERIFY2(journal.size() >= kRuns, "too few carts were parked to tell anything");

        shop.checking = true;
        const QJsonObject report = testsupport::runCheck(HELD_CRASH_CHILD, dir.path(), server.baseUrl());
        if (QTest::currentTestFailed()) return;

        // Everything parked went up: nothing waits, nothing was refused.
        QCOMPARE(report.value("local").toArray().size(), 0);
        QCOMPARE(report.value("server").toInt(), int(shop.records.size()));
        for (auto it = shop.recordsByLabel.constBegin(); it != shop.recordsByLabel.constEnd(); ++it)
            QVERIFY2(it.value() == 1, qPrintable("recorded twice: " + it.key()));
        for (const QString& label : journal)
            QVERIFY2(shop.recordsByLabel.value(label) == 1, qPrintable("lost: " + label));
        qInfo("%d carts parked, %d records on the server", int(journal.size()), int(shop.records.size()));
    }
};

KESTROVA_TEST_GUILESS(HeldCrashTest)
#include "test_held_crash.moc"
