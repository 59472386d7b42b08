// Small pieces of the API layer: client ids, reading numbers from JSON, the
// server's language and the derived properties of ApiException.
#include "test_registry.h"
#include "core/api_exception.h"
#include "core/api_lang.h"
#include "core/client_id.h"
#include "core/json_util.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <cmath>

using core::ApiException;

// Checks four small helpers by calling them directly, with no server involved. Except for the
// client id test, each check is a pair: the slot ending in _data fills a table, and Qt Test then
// runs the slot of the same name once per row, reading the columns by name through QFETCH. A new
// case is therefore a new row. Column names and types must agree between the two slots of a pair.
class ApiHelpersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clientIdIsAVersion4Uuid()
    {
        // The third group must open with 4, the UUID version, and the fourth with 8, 9, a or b,
        // the variant bits. Upper case digits or surrounding braces would not match.
        const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        // Every hex digit position other than the fixed ones takes many values.
        QList<QSet<QChar>> digits(36);
        for (int i = 0; i < 2000; ++i) {
            const QString id = core::newClientId();
            QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
            // Indexing up to 35 stays in range because QVERIFY2 above has already left the slot
            // for an id shorter than 36 characters.
            for (int c = 0; c < 36; ++c) digits[c].insert(id.at(c));
        }
        QCOMPARE(seen.size(), 2000);
        for (int c = 0; c < 36; ++c) {
            // Counting from 0, the hyphens stand at 8, 13, 18 and 23 and the version digit at 14.
            // A random digit misses one of its 16 values in 2000 draws with a chance of about
            // (15/16)^2000, far below 1e-50, so the exact sizes do not make the test flaky.
            if (c == 8 || c == 13 || c == 18 || c == 23 || c == 14) QCOMPARE(digits[c].size(), 1);
            else if (c == 19) QCOMPARE(digits[c].size(), 4);  // 8, 9, a, b
            else QCOMPARE(digits[c].size(), 16);
        }
    }

    // Numbers, and text that reads as one finite number, keep their value; the remaining kinds
    // give 0.0 instead of an error.
    void asNum_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("integer") << QJsonValue(12) << 12.0;
        QTest::newRow("fraction") << QJsonValue(-1.25) << -1.25;
        QTest::newRow("integer text") << QJsonValue("1500") << 1500.0;
        QTest::newRow("negative text") << QJsonValue("-3") << -3.0;
        QTest::newRow("decimal text") << QJsonValue("2.75") << 2.75;
        QTest::newRow("blanks around") << QJsonValue(" 7 ") << 7.0;
        QTest::newRow("exponent") << QJsonValue("1e3") << 1000.0;
        QTest::newRow("words") << QJsonValue("abc") << 0.0;
        QTest::newRow("grouped digits") << QJsonValue("1 500") << 0.0;
        QTest::newRow("decimal comma") << QJsonValue("2,5") << 0.0;
        QTest::newRow("empty text") << QJsonValue("") << 0.0;
        // Text that names NaN or infinity must not pass through as such, since it would spoil
        // later sums.
        QTest::newRow("nan text") << QJsonValue("NaN") << 0.0;
        QTest::newRow("infinity text") << QJsonValue("Infinity") << 0.0;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0.0;
        // Undefined is what QJsonObject::value() returns for a key that is not there.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0.0;
        QTest::newRow("true") << QJsonValue(true) << 0.0;
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << 0.0;
        QTest::newRow("list") << QJsonValue(QJsonArray{5}) << 0.0;
    }
    void asNum()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, expected);
        QCOMPARE(core::asNum(value), expected);
    }

    void apiLang_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        for (const char* own : {"ru", "uz", "en"}) QTest::newRow(own) << own << own;
        for (const char* other : {"es", "pt", "tr", "ar", "id", "vi", "fr", ""}) QTest::newRow(other) << other << "en";
    }
    void apiLang()
    {
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        QCOMPARE(core::apiLang(lang), expected);
    }

    // rejected is expected for 400 to 499, except 408, 429 and a 409 that is still in progress;
    // 399 and 500 mark the edges.
    void exceptionKinds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<bool>("inProgress");
        using K = ApiException::BodyKind;
        const QJsonValue progress = QJsonObject{{"code", "IDEMPOTENCY_IN_PROGRESS"}};
        QTest::newRow("no answer") << 0 << QJsonValue() << int(K::None) << false << false;
        QTest::newRow("399") << 399 << QJsonValue() << int(K::None) << false << false;
        QTest::newRow("400") << 400 << QJsonValue() << int(K::None) << true << false;
        QTest::newRow("404") << 404 << QJsonValue() << int(K::None) << true << false;
        QTest::newRow("408") << 408 << QJsonValue() << int(K::None) << false << false;
        QTest::newRow("422") << 422 << QJsonValue() << int(K::None) << true << false;
        QTest::newRow("429") << 429 << QJsonValue() << int(K::None) << false << false;
        QTest::newRow("499") << 499 << QJsonValue() << int(K::None) << true << false;
        QTest::newRow("500") << 500 << QJsonValue() << int(K::None) << false << false;
        QTest::newRow("409 in progress") << 409 << progress << int(K::Json) << false << true;
        QTest::newRow("409 other code") << 409 << QJsonValue(QJsonObject{{"code", "X"}}) << int(K::Json) << true << false;
        // The code counts only as a field of a JSON object. The same word as plain text leaves an
        // ordinary, rejected 409.
        QTest::newRow("409 code as raw text") << 409 << QJsonValue("IDEMPOTENCY_IN_PROGRESS") << int(K::Text) << true << false;
        QTest::newRow("500 with the code") << 500 << progress << int(K::Json) << false << false;
    }
    void exceptionKinds()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(int, kind);
        QFETCH(bool, rejected);
        QFETCH(bool, inProgress);
        const ApiException e(status, QStringLiteral("m"), body, ApiException::BodyKind(kind));
        QCOMPARE(e.rejected(), rejected);
        QCOMPARE(e.inProgress(), inProgress);
        // The body's presence follows from the kind passed to the constructor, not from the JSON
        // value.
        QCOMPARE(e.hasBody(), kind != int(ApiException::BodyKind::None));
        QCOMPARE(QByteArray(e.what()), QByteArray("m"));
    }
};

KESTROVA_TEST(ApiHelpersTest)
#include "test_api_helpers.moc"
