// The till is killed at random moments while it sells and flushes against a
// server that accepts, refuses and times out. After a restart every sale is
// on the server exactly once, or still waits in the outbox, or is in the
// refused list, and the stock shown is the server's minus the unsent sales.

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

constexpr int kRuns = 24;
constexpr int kProducts = 12;
constexpr double kInitialStock = 100000;

// The server's side: stock, and what it did with each idempotency key.
struct Shop {
    enum class Outcome { Applied, Refused };
    QHash<QString, double> stock;             // variant id -> quantity
    QHash<QString, Outcome> byKey;            // what a key got, once decided for good
    QHash<QString, int> appliedByClientId;    // how often each sale changed the stock
    QStringList keyMismatches;                // sales whose key was not their client id
    bool checking = false;                    // the last run: nothing new is taken
    QRandomGenerator random{20240607};

    void apply(const QJsonObject& sale)
    {
        for (const QJsonValue& line : sale.value("items").toArray())
            stock[line.toObject().value("variantId").toString()] -= line.toObject().value("quantity").toDouble();
        ++appliedByClientId[sale.value("clientId").toString()];
    }

    FakeReply answer(const RecordedRequest& r)
    {
        const QJsonObject sale = r.json().toObject();
        const QString key = QString::fromLatin1(r.header("Idempotency-Key"));
        const QString clientId = sale.value("clientId").toString();
        if (key != clientId) keyMismatches << clientId;
        const FakeReply accepted = FakeReply::json(QJsonObject{{"id", "srv-" + clientId}}, 201);
        const FakeReply refused = FakeReply::error(422, "Refused by the shop");
        if (byKey.contains(key)) return byKey.value(key) == Outcome::Applied ? accepted : refused;
        if (checking) return FakeReply::error(500, "Not now");

        const int roll = int(random.bounded(100));
        if (roll < 50) {
            apply(sale);
            byKey.insert(key, Outcome::Applied);
            return accepted;
        }
        if (roll < 62) {
            byKey.insert(key, Outcome::Refused);
            return refused;
        }
        if (roll < 72) {  // taken, but the answer comes after the till gave up
            apply(sale);
            byKey.insert(key, Outcome::Applied);
            return FakeReply::json(QJsonObject{{"id", "srv-" + clientId}}, 201).after(2500);
        }
        if (roll < 82) return FakeReply::never();  // not taken, no answer
        return FakeReply::error(500, "Try later");
    }

    QJsonArray products() const
    {
        QJsonArray out;
        for (int i = 0; i < kProducts; ++i) {
            const QString v = QStringLiteral("v%1").arg(i);
            out.append(QJsonObject{
                {"id", QStringLiteral("p%1").arg(i)},
                {"name", QStringLiteral("Product %1").arg(i)},
                {"variants", QJsonArray{QJsonObject{
                                 {"id", v},
                                 {"price", 10 + i},
                                 {"inventory", QJsonArray{QJsonObject{{"locationId", "L1"}, {"quantity", stock.value(v)}}}}}}}});
        }
        return out;
    }
};

}  // namespace

class StoreCrashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedAtRandomPoints()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString journalPath = dir.filePath("journal.txt");
        Shop shop;
        for (int i = 0; i < kProducts; ++i) shop.stock.insert(QStringLiteral("v%1").arg(i), kInitialStock);

        FakeApiServer server;
        QVERIFY(server.start());
        testsupport::serveTillStart(server, [&] { return shop.products(); });
        server.on("POST", "/api/v1/sales", [&](const RecordedRequest& r) { return shop.answer(r); });

        testsupport::killAtRandomPoints(STORE_CRASH_CHILD, "sell", dir.path(), server.baseUrl(), journalPath, kRuns, 77, 1100);
        if (QTest::currentTestFailed()) return;
        const QStringList journal = testsupport::journalLines(journalPath);
        QVERIFY2(journal.size() >= kRuns, "too few sales were made to tell anything");

        // Restart once more: the server now takes nothing new.
        shop.checking = true;
        const QJsonObject report = testsupport::runCheck(STORE_CRASH_CHILD, dir.path(), server.baseUrl());
        if (QTest::currentTestFailed()) return;
        QVERIFY(report.value("synced").toBool());

        QHash<QString, int> waiting;
        QHash<QString, double> unsent;  // variant id -> quantity of the waiting sales
        for (const QJsonValue& e : report.value("outbox").toArray()) {
            const QJsonObject entry = e.toObject();
            ++waiting[entry.value("clientId").toString()];
            for (const QJsonValue& line : entry.value("items").toArray())
                unsent[line.toObject().value("variantId").toString()] += line.toObject().value("quantity").toDouble();
        }
        QHash<QString, int> refused;
        for (const QJsonValue& id : report.value("rejected").toArray()) ++refused[id.toString()];

        QVERIFY2(shop.keyMismatches.isEmpty(), qPrintable(shop.keyMismatches.join(", ")));
        for (auto it = shop.appliedByClientId.constBegin(); it != shop.appliedByClientId.constEnd(); ++it)
            QVERIFY2(it.value() == 1, qPrintable("recorded twice: " + it.key()));
        for (auto it = waiting.constBegin(); it != waiting.constEnd(); ++it)
            QVERIFY2(it.value() == 1 && !shop.appliedByClientId.contains(it.key()) && !refused.contains(it.key()),
                     qPrintable("waiting twice or also elsewhere: " + it.key()));
        for (auto it = refused.constBegin(); it != refused.constEnd(); ++it)
            QVERIFY2(it.value() == 1 && !shop.appliedByClientId.contains(it.key()), qPrintable("refused and more: " + it.key()));
        int onServer = 0;
        for (const QString& id : journal) {
            const int places = shop.appliedByClientId.value(id) + waiting.value(id) + refused.value(id);
            QVERIFY2(places == 1, qPrintable(QStringLiteral("sale %1 is in %2 places").arg(id).arg(places)));
            onServer += shop.appliedByClientId.value(id);
        }
        qInfo("%d sales made, %d on the server, %d waiting, %d refused", int(journal.size()), onServer,
              int(waiting.size()), int(refused.size()));

        const QJsonObject stock = report.value("stock").toObject();
        QCOMPARE(stock.size(), kProducts);
        for (auto it = shop.stock.constBegin(); it != shop.stock.constEnd(); ++it)
            QCOMPARE(stock.value(it.key()).toDouble(), it.value() - unsent.value(it.key()));
    }
};

KESTROVA_TEST_GUILESS(StoreCrashTest)
#include "test_store_crash.moc"
