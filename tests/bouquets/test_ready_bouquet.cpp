/*
 * Checks the ready-bouquet functions on small JSON literals: how many bouquets the stock allows,
 * what the parts cost, which photo is chosen and how a whole record is read. The first three are
 * table tests, where Qt runs the slot once for each row filled in by the _data slot of the same
 * name. The last test parses a single record and reads its fields, cost and component line, so it
 * shows the pieces working together.
 */
#include "test_registry.h"

#include "bouquets/ready_bouquet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace bouquets;

namespace {

QJsonArray arr(const char* json) { return QJsonDocument::fromJson(json).array(); }
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

class ReadyBouquetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void canMake_data()
    {
        QTest::addColumn<QJsonArray>("components");
        QTest::addColumn<qint64>("expected");  // -1: no count
        QTest::newRow("none") << QJsonArray() << qint64(-1);
        QTest::newRow("only services") << arr(R"([{"stock":0,"quantity":1,"isService":true}])") << qint64(-1);
        // 10 / 3 gives 3, the quantity 0.5 is raised to 1 so 5 / 1 gives 5, and the service is
        // left out although its stock is 0. The smallest result, 3, is the answer.
        QTest::newRow("least of the stems, quantity raised to 1")
            << arr(R"([{"stock":10,"quantity":3},{"stock":5,"quantity":0.5},{"stock":0,"quantity":2,"isService":true}])")
            << qint64(3);
        QTest::newRow("missing quantity divides by 1") << arr(R"([{"stock":4}])") << qint64(4);
        QTest::newRow("short stem gives 0") << arr(R"([{"stock":2,"quantity":3},{"stock":30,"quantity":1}])") << qint64(0);
        QTest::newRow("numbers as text") << arr(R"([{"stock":"9","quantity":"2"}])") << qint64(4);
        QTest::newRow("fractional stock rounds down") << arr(R"([{"stock":7.9,"quantity":2}])") << qint64(3);
    }
    void canMake()
    {
        QFETCH(QJsonArray, components);
        QFETCH(qint64, expected);
        const std::optional<qint64> got = bouquetCanMake(components);
        // No count and a count of 0 are different answers: services alone give no value, a short
        // stem gives 0. The -1 keeps them apart in one column.
        QCOMPARE(got.value_or(-1), expected);
    }

    void cost_data()
    {
        QTest::addColumn<QJsonArray>("parts");
        QTest::addColumn<double>("expected");
        QTest::newRow("none") << QJsonArray() << 0.0;
        QTest::newRow("services count too") << arr(R"([{"price":1000,"quantity":3},{"price":15000,"quantity":1,"isService":true}])") << 18000.0;
        // A missing quantity counts 0 here, while bouquetCanMake takes it as 1. The sum is 0 × 3 +
        // 500 × 0 = 0.
        QTest::newRow("missing price or quantity counts 0") << arr(R"([{"quantity":3},{"price":500}])") << 0.0;
        QTest::newRow("quantity as text") << arr(R"([{"price":1200,"quantity":"2.5"}])") << 3000.0;
    }
    void cost()
    {
        QFETCH(QJsonArray, parts);
        QFETCH(double, expected);
        QCOMPARE(bouquetCost(parts), expected);
    }

    void photo_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("expected");  // empty: none
        QTest::newRow("own photo") << obj(R"({"imageUrl":"/a.webp","components":[{"imageUrl":"/b.webp"}]})") << "/a.webp";
        // Both null and empty text count as no photo, so the search passes two components and
        // stops at the third.
        QTest::newRow("empty own, first component that has one")
            << obj(R"({"imageUrl":"","components":[{"imageUrl":null},{"imageUrl":""},{"imageUrl":"/c.webp"},{"imageUrl":"/d.webp"}]})")
            << "/c.webp";
        QTest::newRow("none anywhere") << obj(R"({"components":[{"name":"x"}]})") << QString();
        QTest::newRow("no components") << obj(R"({"imageUrl":null})") << QString();
    }
    void photo()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, expected);
        QCOMPARE(bouquetPhoto(record).value_or(QString()), expected);
    }

    void record()
    {
        // The number 42 has to come out as a text id and the text "390000" as a number, and
        // variantId is taken from the variants array.
        const ReadyBouquet b = ReadyBouquet::fromJson(obj(R"({"id":42,"name":"Red roses","status":"available","price":"390000",
            "stock":2,"createdAt":"2026-12-13T09:30:00.000Z","variants":[{"id":"v9"}],
            "components":[{"name":"Rose","variantName":"","quantity":15,"price":18000,"stock":12},
                          {"name":"Wrap","variantName":"Grey","quantity":1,"price":15000,"stock":0,"isService":true}]})"));
        QCOMPARE(b.id, QStringLiteral("42"));
        QCOMPARE(b.variantId, QStringLiteral("v9"));
        QVERIFY(b.isAvailable());
        QCOMPARE(b.price, 390000.0);
        QVERIFY(b.createdAt.has_value());
        QCOMPARE(b.components.size(), 2);
        QCOMPARE(b.components.at(0).title(), QStringLiteral("Rose"));
        QCOMPARE(b.components.at(1).title(), QStringLiteral("Wrap, Grey"));
        // 12 roses in stock are fewer than the 15 needed. The wrap has 0 of 1 and still is not
        // short, because it is a service.
        QVERIFY(b.components.at(0).isShort());
        QVERIFY(!b.components.at(1).isShort());
        QCOMPARE(b.cost(), 15 * 18000.0 + 15000.0);
        // This line is built from the JSON kept in raw, and unlike title() it leaves out the
        // variant "Grey".
        QCOMPARE(componentsLine(b.raw.value("components").toArray()), QStringLiteral("Rose × 15, Wrap × 1"));
    }
};

KESTROVA_TEST_GUILESS(ReadyBouquetTest)
#include "test_ready_bouquet.moc"
