// A large document read with its long lists in runs on several threads
// gives exactly what the toolkit's reader gives, and refuses to guess
// where the two could differ.

#include "test_registry.h"

#include "core/json_scan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// A plan line with texts that hold what the cutting must step over:
// escaped quotes and backslashes, brackets and commas, other scripts.
QByteArray line(int i)
{
    return QStringLiteral("{\"variantId\":\"v%1\",\"name\":\"Rose \\\"Red\\\" [%1], {x}\\\\\","
                          "\"variantName\":\"Тюльпан, %1 шт\",\"stock\":%2,\"days\":null,\"tags\":[\"a,b\",\"]\"],\"below\":%3}")
        .arg(i)
        .arg(i % 17 - 3)
        .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// A list of n lines: the text between its brackets.
QByteArray lines(int n, const QByteArray& gap = ",")
{
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        if (i) out += gap;
        out += line(i);
    }
    return out;
}

QJsonValue toolkitRead(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

}  // namespace

class JsonPartsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsAsTheToolkitDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray many = lines(12000);
        QTest::newRow("a plan") << R"({"summary":{"total":12000},"params":{"lead":3,"src":"history"},"items":[)" + many + "]}";
        QTest::newRow("the document a list") << "\xEF\xBB\xBF [" + many + "]\n";
        QTest::newRow("two long lists and a short one")
            << R"({"a":[)" + many + R"(],"short":[1,2,[3]],"b":[ )" + lines(9000, " ,\n ") + " ]}";
        QTest::newRow("the list first") << R"({"items":[)" + many + R"(],"params":{"lead":3},"summary":{"total":12000}})";
        // Where the runs are first guessed from "},{" without walking the
        // list, a wrong guess is found out and the list walked.
        QByteArray braces = many;
        braces.replace("{x}", "},{");
        QTest::newRow("texts that hold },{") << R"({"items":[)" + braces + R"(],"n":1})";
        QByteArray nested;
        for (int i = 0; i < 30000; ++i) nested += (i ? "," : "") + QByteArray(R"({"lines":[{"a":1},{"b":[2,{"c":3}]}],"i":)") + QByteArray::number(i) + "}";
        QTest::newRow("objects holding lists of objects") << R"({"items":[)" + nested + R"(],"n":1})";
        QTest::newRow("a list after the long one") << R"({"items":[)" + many + R"(],"tags":["a","b"],"n":{"x":[1]}})";
        QTest::newRow("lists of lists") << "[" + lines(12000).replace(R"({"variantId")", R"([{"variantId")").replace("}", "}]") + "]";
    }
    void readsAsTheToolkitDoes()
    {
        QFETCH(QByteArray, text);
        const std::optional<QJsonValue> read = core::json::readInParts(text);
        QVERIFY(read);
        QCOMPARE(*read, toolkitRead(text));
    }

    // Where reading in runs could accept what the toolkit refuses, or keep
    // another value, the document is left to the toolkit's reader.
    void leftToTheToolkit_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        const QByteArray many = lines(12000);
        const QByteArray half = lines(6000);
        QTest::newRow("short") << "{\"items\":[" + lines(100) + "]}" << true;
        QTest::newRow("no long list") << "{\"text\":\"" + QByteArray(2 << 20, 'x') + "\"}" << true;
        QTest::newRow("a key given twice") << R"({"items":[1],"items":[)" + many + "]}" << true;
        QTest::newRow("two commas in a row") << "[" + half + ",," + half + "]" << false;
        QTest::newRow("a comma before the bracket") << "[" + many + ",]" << false;
        QTest::newRow("a broken line") << "[" + half + R"(,{"a":tru},)" + half + "]" << false;
        QTest::newRow("a text left open") << "[" + half + ",\"open\\\"," + half + "]" << false;
        QTest::newRow("something after") << "{\"items\":[" + many + "]} x" << false;
        QTest::newRow("the list not ended") << "{\"items\":[" + many << false;
    }
    void leftToTheToolkit()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QVERIFY(!core::json::readInParts(text));
        QJsonParseError error{};
        QJsonDocument::fromJson(text, &error);
        QCOMPARE(error.error == QJsonParseError::NoError, valid);
    }
};

KESTROVA_TEST_GUILESS(JsonPartsTest)
#include "test_json_parts.moc"
