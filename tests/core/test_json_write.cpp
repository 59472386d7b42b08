// The quick JSON writer gives exactly the toolkit's compact text, or says
// it cannot.

#include "test_registry.h"

#include "core/json_write.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// QJsonDocument takes only a list or an object at its root. A scalar passed here would come out as
// "{}", because toObject() falls back to an empty object, so callers pass containers only.
QByteArray toolkitText(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

}  // namespace

class JsonWriteTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheToolkit_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("empty object") << QJsonValue(QJsonObject{});
        QTest::newRow("empty list") << QJsonValue(QJsonArray{});
        QTest::newRow("nested empties") << QJsonValue(QJsonArray{QJsonObject{}, QJsonArray{}, QJsonArray{QJsonArray{}}});
        // The whole numbers sit where CBOR, the form jsonOfCbor reads, changes its length: 23 fits
        // in the first byte and 24 does not, 255 and 256 differ, so do 65535 and 65536, and
        // 4294967296 needs eight bytes. A negative n is stored as -1 - n, so -4294967297 is held
        // as 4294967296.
        QTest::newRow("scalars") << QJsonValue(QJsonArray{true, false, QJsonValue::Null, 0, -1, 23, 24, 255, 256, 65535, 65536,
                                                          qint64(4294967296LL), std::numeric_limits<qint64>::max(),
                                                          std::numeric_limits<qint64>::min(), -4294967297LL});
        // 4.0 and -0.0 are whole numbers held as doubles, and 1e21 is whole but beyond qint64,
        // which ends near 9.2e18.
        QTest::newRow("fractions") << QJsonValue(QJsonArray{0.1, -2.5, 1e300, 1.5e-7, 123456789.125, 1e21, 4.0, -0.0,
                                                            std::numeric_limits<double>::max(),
                                                            std::numeric_limits<double>::denorm_min()});
        // JSON has no short escape for characters 1 and 0x1f, which must still be escaped, while
        // 0x7f and the slash may stand as they are. QJsonObject sorts its keys, so the empty key
        // is written first.
        QTest::newRow("texts that need escapes")
            << QJsonValue(QJsonObject{{"q", "say \"hi\""}, {"b", "a\\b"}, {"c", QString("\b\f\n\r\t")},
                                      {"low", QString(QChar(1)) + QChar(0x1f) + QChar(0x7f)}, {"slash", "a/b"}, {"", ""}});
        QTest::newRow("other scripts")
            << QJsonValue(QJsonObject{{"ru", QString::fromUtf8("Тюльпан")}, {"uz", QString::fromUtf8("Gulüz ʻ")},
                                      {"cjk", QString::fromUtf8("花")}, {"rose", QString::fromUtf8("🌹 x")},
                                      {QString::fromUtf8("ключ"), 1}});
        // 70000 is more than a 16-bit length can hold. The 300 Cyrillic letters take 600 bytes in
        // UTF-8, so a length counted in characters would be wrong for them.
        QTest::newRow("long text") << QJsonValue(QJsonArray{QString(70000, QChar('x')), QString(300, QChar(0x44f))});
        QTest::newRow("a product") << QJsonValue(QJsonDocument::fromJson(
                                          R"({"id":"p1","name":"Rose","isActive":true,"price":12.5,"category":{"id":3,"name":"Cut"},
                                              "variants":[{"id":"v1","inventory":[{"locationId":"L1","quantity":-2}],"tags":[]}]})")
                                          .object());
    }
    void sameAsTheToolkit()
    {
        QFETCH(QJsonValue, value);
        const std::optional<QByteArray> text = core::json::compactText(value);
        QVERIFY(text);
        QCOMPARE(*text, toolkitText(value));
    }

    // A long list written in parts on several threads is the same text.
    void listInParts_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("one part") << 1999;
        QTest::newRow("several parts") << 9001;
    }
    void listInParts()
    {
        QFETCH(int, count);
        QList<QJsonObject> records;
        QJsonArray list;
        for (int i = 0; i < count; ++i) {
            // The field x changes its kind with i: an empty object at 0 and 3, the fraction 0.5 at
            // 1, the whole double 1.0 at 2. The same record goes into both lists, so only the
            // writers can make the texts differ.
            QJsonObject record{{"id", QString::number(i)}, {"n", i}, {"x", i % 3 ? QJsonValue(0.5 * i) : QJsonValue(QJsonObject{})}};
            records.append(record);
            list.append(record);
        }
        const std::optional<QByteArray> text = core::json::compactListText(records);
        QVERIFY(text);
        QCOMPARE(*text, toolkitText(list));
    }

    // What has no plain JSON form is left to the caller.
    void noPlainForm_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("a scalar") << QJsonValue(5);
        QTest::newRow("a text") << QJsonValue("x");
        QTest::newRow("infinite number") << QJsonValue(QJsonArray{1, std::numeric_limits<double>::infinity()});
        QTest::newRow("not a number") << QJsonValue(QJsonObject{{"a", std::nan("")}});
    }
    void noPlainForm()
    {
        QFETCH(QJsonValue, value);
        QVERIFY(!core::json::compactText(value));
        // Only the row with the infinite number is a list and gets here. Its bad record comes
        // after 2500 good ones, and one such record must void the whole text, not just shorten it.
        if (value.isArray()) {
            QList<QJsonObject> records(2500, QJsonObject{{"a", 1}});
            records.append(QJsonObject{{"b", value}});
            QVERIFY(!core::json::compactListText(records));
        }
    }

    void brokenBinary()
    {
        const QByteArray cbor = QCborValue(QCborArray{1, "two", QCborMap{{"k", 3}}}).toCbor();
        QCOMPARE(core::json::jsonOfCbor(cbor), std::optional<QByteArray>(R"([1,"two",{"k":3}])"));
        // The cut runs from 0, which is empty input, to one byte short of the whole, so all the
        // proper beginnings are tried.
        for (qsizetype cut = 0; cut < cbor.size(); ++cut) QVERIFY(!core::json::jsonOfCbor(cbor.first(cut)));
        // The byte 0x01 is a complete CBOR value by itself, the integer 1, so this input is two
        // valid values in a row.
        QVERIFY(!core::json::jsonOfCbor(cbor + '\x01'));                                       // something after
        QVERIFY(!core::json::jsonOfCbor(QCborValue(QByteArray("bytes")).toCbor()));             // a byte string
        QVERIFY(!core::json::jsonOfCbor(QCborValue(QCborKnownTags::DateTimeString, "x").toCbor()));  // a tag
        QVERIFY(!core::json::jsonOfCbor(QCborValue(QCborMap{{1, 2}}).toCbor()));                // a key that is not a text
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output is included below it,
// where the class is already known.
KESTROVA_TEST_GUILESS(JsonWriteTest)
#include "test_json_write.moc"
