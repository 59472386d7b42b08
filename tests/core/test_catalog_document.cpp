// The catalog document read from its text: the same items and lists as the
// toolkit's JSON reading gives, for every form the records come in, and the
// same verdict on broken texts.

#include "test_registry.h"

#include "core/catalog_document.h"
#include "core/item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using core::CatalogText;
using core::ItemPtr;

namespace {

// Everything an item holds, stock included, as one comparable text.
QString describe(const core::Item& item)
{
    // The quotes keep a present text apart from a missing one: a sku that reads none shows as
    // "none" in quotes, and an empty sku as two quotes.
    auto opt = [](const std::optional<QString>& v) { return v ? QLatin1Char('"') + *v + QLatin1Char('"') : QStringLiteral("none"); };
    QStringList stock;
    // Seventeen significant digits tell different doubles apart. With the default six, 1234567.5
    // and 1234568 would both show as 1.23457e+06 and a wrong quantity could pass.
    for (const auto& [location, quantity] : item.stock) stock << location + QLatin1Char('=') + QString::number(quantity, 'g', 17);
    return QStringList{item.variantId, item.productId, item.name, QString::number(item.price, 'g', 17), opt(item.variantName),
                       opt(item.sku), opt(item.barcode), opt(item.category), opt(item.imageUrl),
                       item.isService ? QStringLiteral("service") : QStringLiteral("goods"), stock.join(QLatin1Char(','))}
        .join(QLatin1String(" | "));
}

// Keeps the order of the items, so comparing two results also compares order and count. Each
// pointer is dereferenced unchecked, so the list must hold no null.
QStringList describeAll(const QList<ItemPtr>& items)
{
    QStringList out;
    for (const ItemPtr& item : items) out << describe(*item);
    return out;
}

// The items as the toolkit's reading of the records gives them.
QStringList viaToolkit(const QByteArray& list)
{
    // Elements that are not objects are dropped here, before appendItemsOf sees them. A broken
    // text gives a null document and so an empty result, which is why the tests on broken texts
    // compare verdicts and not only items.
    QList<ItemPtr> items;
    for (const QJsonValue& v : QJsonDocument::fromJson(list).array())
        if (v.isObject()) core::appendItemsOf(v.toObject(), items);
    return describeAll(items);
}

QStringList viaText(QByteArrayView list)
{
    QList<ItemPtr> items;
    // The marker keeps a refused text apart from a list without items. Without it both would come
    // back empty and a wrong refusal could match an empty expectation.
    if (!core::appendItemsOfList(list, items)) return {QStringLiteral("not a list")};
    return describeAll(items);
}

QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

// Most expectations are not written out but computed at run time with QJsonDocument from the same
// bytes, so a new row usually needs just its input. Items are compared through describe, broken
// texts by whether both readers accept them, and the places kept in CatalogText by replacing the
// shift and reading the result again.
class CatalogDocumentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each list of records gives the same items read from its text as read
    // through the toolkit, compact and with blanks and new lines.
    void itemsAsTheToolkitReadsThem_data()
    {
        QTest::addColumn<QByteArray>("records");
        // The second variant leaves out sku, barcode and inventory, so missing keys are compared
        // along with present ones.
        QTest::newRow("plain") << QByteArray(
            R"([{"id":"p1","name":"Rose","hasVariants":true,"imageUrl":"/i.jpg","category":{"id":"c","name":"Cut"},
                 "variants":[{"id":"v1","name":"Red","sku":"R-1","barcode":"460","price":1200,
                              "inventory":[{"locationId":"L1","quantity":3},{"locationId":"L2","quantity":-1.5}]},
                             {"id":"v2","name":"White","price":1300}]}])");
        // The bare 5, "p", null and 7 must be stepped over without losing the place of the record
        // that follows them.
        QTest::newRow("inactive product, inactive variant, not an object")
            << QByteArray(R"([{"id":"p","name":"A","isActive":false,"variants":[{"id":"x"}]}, 5, "p", null,
                              {"id":"q","name":"B","isActive":true,"hasVariants":true,"variants":[{"id":"a","name":"N","isActive":false},7,{"id":"b","name":"M"}]}])");
        QTest::newRow("no variants, variants not a list")
            << QByteArray(R"([{"id":"p","name":"A"},{"id":"q","name":"B","variants":{"id":"v"}},{"id":"r","name":"C","variants":[]}])");
        // Pairs hasVariants with the number of variants and the form of the variant's name: false
        // with two variants, true with one, the text "true", and names that are empty, null or a
        // number.
        QTest::newRow("hasVariants false or one variant")
            << QByteArray(R"([{"id":"p","name":"A","hasVariants":false,"variants":[{"id":"a","name":"N"},{"id":"b","name":"M"}]},
                              {"id":"q","name":"B","hasVariants":true,"variants":[{"id":"c","name":"N"}]},
                              {"id":"r","name":"C","hasVariants":"true","variants":[{"id":"d","name":"N"},{"id":"e","name":""}]},
                              {"id":"s","name":"D","hasVariants":true,"variants":[{"id":"f","name":null},{"id":"g","name":12}]}])");
        // "1e999" is in quotes, so the JSON is valid and just the conversion of the text is tried;
        // the bare number is a row of brokenTexts_data. The thirty-digit price does not fit a
        // 64-bit integer.
        QTest::newRow("numbers as texts and unreadable")
            << QByteArray(R"([{"id":"p","name":"A","variants":[
                 {"id":"a","price":"12.5","inventory":[{"locationId":"L1","quantity":" 2.5 "}]},
                 {"id":"b","price":"abc","inventory":[{"locationId":"L1"},{"locationId":"L2","quantity":true}]},
                 {"id":"c","price":null},{"id":"d","price":1e3},{"id":"e","price":-0.25},{"id":"f","price":"1e999"},
                 {"id":"g","price":123456789012345678901234567890}]}])");
        // L1 comes twice, with 4 and then 7, and 7 has to remain. The entries with no location, a
        // null one and a numeric one go through the same loop.
        QTest::newRow("inventory: no location, later wins, numeric ids, not a list")
            << QByteArray(R"([{"id":"p","name":"A","variants":[
                 {"id":"a","inventory":[{"quantity":9},{"locationId":null,"quantity":1},{"locationId":"L1","quantity":4},{"locationId":"L1","quantity":7},{"locationId":5,"quantity":1}, 3]},
                 {"id":"b","inventory":{"locationId":"L1","quantity":1}}]}])");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold: it would become
        // 9007199254740992. The barcodes differ if just one of the two readings goes through a
        // double.
        QTest::newRow("ids and codes that are not texts")
            << QByteArray(R"([{"id":7,"name":42,"variants":[
                 {"id":1.5,"sku":true,"barcode":4600000000017},
                 {"id":-0,"sku":{"a":1},"barcode":[1,"x"]},
                 {"id":1e20,"sku":12.75,"barcode":9007199254740993}]}])");
        QTest::newRow("escapes and other scripts")
            << QByteArray("[{\"id\":\"p\\\"1\",\"name\":\"Rosa \\\"Red\\\" \\\\ \\/ \\u00e9\\u0442\\ud83c\\udf39\\n\",\"category\":{\"name\":\"Gul\\u00fc\"},"
                          "\"imageUrl\":\"/a b/\\u0436.jpg\",\"variants\":[{\"id\":\"v\\t1\",\"sku\":\"\\u0410-1\",\"barcode\":\"Ünö 花\"}]}]");
        QTest::newRow("category and image forms")
            << QByteArray(R"([{"id":"p","name":"A","category":null,"imageUrl":null,"variants":[{"id":"a"}]},
                              {"id":"q","name":"B","category":"Cut","imageUrl":5,"variants":[{"id":"b"}]},
                              {"id":"r","name":"C","category":{"name":null},"variants":[{"id":"c"}]},
                              {"id":"s","name":"D","category":{"id":1},"variants":[{"id":"d"}]},
                              {"id":"t","name":"E","category":{"name":"Cut"},"variants":[{"id":"e"}]}])");
        QTest::newRow("services")
            << QByteArray(R"([{"id":"p","name":"A","isService":true,"variants":[{"id":"a"}]},
                              {"id":"q","name":"B","productType":"service","variants":[{"id":"b"}]},
                              {"id":"r","name":"C","isService":"true","productType":"Service","variants":[{"id":"c"}]},
                              {"id":"s","name":"D","isService":1,"productType":"serv\u0069ce","variants":[{"id":"d"}]}])");
        // Just the original text tries this, since a QJsonObject holds a key once and the
        // re-encoded texts have lost the repeats. What was gathered from the first value has to be
        // dropped: variant x must vanish, and variant a ends with price 2 and no stock.
        QTest::newRow("a key given twice: the later counts")
            << QByteArray(R"([{"id":"p","name":"A","name":"B","isActive":false,"isActive":true,
                               "variants":[{"id":"x"}],"variants":[{"id":"a","price":1,"price":2,"inventory":[{"locationId":"L1","quantity":1}],"inventory":[]}],
                               "category":{"name":"C"},"category":5}])");
        // inventory and name also occur deeper down, where they must not count for the variant.
        // The text with brackets and an escaped quote would mislead a skip that counts brackets
        // without minding texts.
        QTest::newRow("unknown keys and nesting skipped")
            << QByteArray("[{\"meta\":{\"a\":[1,{\"b\":[[]]},\"]}\\\"{\"],\"c\":{}},\"id\":\"p\",\"name\":\"A\",\"variants\":[{\"extra\":[{\"inventory\":[{\"locationId\":\"X\"}]}],\"id\":\"a\",\"attributes\":{\"name\":\"no\"}}],\"tail\":null}]");
    }
    void itemsAsTheToolkitReadsThem()
    {
        QFETCH(QByteArray, records);
        const QByteArray compact = QJsonDocument::fromJson(records).toJson(QJsonDocument::Compact);
        const QByteArray indented = QJsonDocument::fromJson(records).toJson(QJsonDocument::Indented);
        // A typing mistake in a row would give a null document and an empty text; the test stops
        // here and does not go on to compare readings of broken JSON.
        QVERIFY(!compact.isEmpty());
        const QStringList expected = viaToolkit(records);
        QCOMPARE(viaText(records), expected);
        QCOMPARE(viaText(compact), expected);
        QCOMPARE(viaText(indented), expected);
    }

    // A document as the store wrote it before (the toolkit's encoding of one
    // object, keys sorted) reads into the same lists, items and places.
    void documentOfTheEarlierForm()
    {
        QJsonObject doc;
        doc.insert("products", QJsonDocument::fromJson(
                                   R"([{"id":"p1","name":"tulip","variants":[{"id":"v1","sku":"S","inventory":[{"locationId":"L1","quantity":10}]}]},
                                       {"id":"p3","name":"Rose","hasVariants":true,"variants":[{"id":"v3","name":"Red","barcode":"111"},{"id":"v4","name":"White"}]}])")
                                   .array());
        // The 7 is dropped, while the inactive card stays: payment methods are handed on as they
        // are, so the count below is 2.
        doc.insert("paymentMethods", QJsonDocument::fromJson(R"([{"id":"cash"},{"id":"card","isActive":false},7])").array());
        doc.insert("locations", QJsonDocument::fromJson(R"([{"id":"L1","isDefault":true}])").array());
        doc.insert("customers", QJsonDocument::fromJson("[{\"id\":\"k1\",\"name\":\"Bo\",\"_local\":true},{\"id\":\"c1\",\"name\":\"Ann \\\"A\\\"\"}]").array());
        doc.insert("bouquets", QJsonArray{});
        doc.insert("orgSettings", obj(R"({"shiftsEnabled":true,"currency":"UZS"})"));
        doc.insert("shift", obj(R"({"id":"s1","openingCash":100})"));
        doc.insert("syncedAt", "2025-03-01T10:20:30.456");
        doc.insert("owner", obj(R"({"orgId":"o1","userId":"u1"})"));

        // The same values stand at different offsets in the two forms, so the places kept in
        // source are tried with and without blanks.
        for (const auto format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
            const QByteArray text = QJsonDocument(doc).toJson(format);
            const auto content = core::readCatalog(text);
            QVERIFY(content);
            QCOMPARE(describeAll(content->items), viaToolkit(QJsonDocument(doc.value("products").toArray()).toJson()));
            // p1 has one variant and p3 has two, so two products give three items.
            QCOMPARE(content->items.size(), 3);
            QCOMPARE(content->paymentMethods.size(), 2);  // objects only
            QCOMPARE(content->paymentMethods.at(1), obj(R"({"id":"card","isActive":false})"));
            QCOMPARE(content->locations.size(), 1);
            QCOMPARE(content->customers.at(1).value("name").toString(), QString("Ann \"A\""));
            QVERIFY(content->bouquets.isEmpty());
            QCOMPARE(content->orgSettings, doc.value("orgSettings").toObject());
            QCOMPARE(content->shift, std::optional<QJsonObject>(doc.value("shift").toObject()));
            // The text has no zone and is taken as local time, as this QDateTime constructor does.
            // The 456 milliseconds must survive.
            QCOMPARE(content->syncedAt, QDateTime(QDate(2025, 3, 1), QTime(10, 20, 30, 456)));
            QCOMPARE(content->owner, doc.value("owner").toObject());
            // The records' text decodes to the records.
            const QList<QJsonObject> records = core::recordsOfList(content->source.products());
            // Records are products, not items: p3 counts once here although it gave two items
            // above.
            QCOMPARE(records.size(), 2);
            QCOMPARE(records.at(1), doc.value("products").toArray().at(1).toObject());
        }
    }

    // Values of another type than expected read as missing.
    void valuesOfAnotherType()
    {
        // The text is valid JSON and its outermost value is an object, which is enough for a
        // document; a value of the wrong type empties its own field and refuses nothing. bouquets
        // is left out altogether and has to read the same way.
        const auto content = core::readCatalog(
            R"({"products":{"id":"p"},"paymentMethods":null,"locations":"L1","customers":5,"orgSettings":[],"shift":"s1","syncedAt":12,"owner":[]})");
        QVERIFY(content);
        QVERIFY(content->items.isEmpty() && content->paymentMethods.isEmpty() && content->locations.isEmpty()
                && content->customers.isEmpty() && content->bouquets.isEmpty() && content->orgSettings.isEmpty());
        QVERIFY(!content->shift);
        QVERIFY(!content->syncedAt.isValid());
        QVERIFY(content->owner.isEmpty());
        QVERIFY(core::recordsOfList(content->source.products()).isEmpty());
        const auto empty = core::readCatalog("{}");
        QVERIFY(empty && empty->items.isEmpty() && empty->source.products().isEmpty());
    }

    // A long list is read in parts on several threads: the same items, in
    // order, and the same verdict on a broken text, wherever it is broken.
    void longLists_data()
    {
        QTest::addColumn<QByteArray>("list");
        // Records whose texts hold what could be taken for the list's own
        // commas and brackets.
        QByteArray records;
        for (int i = 0; i < 12000; ++i) {
            // At every seventh record the separator has a blank before the comma and a line break
            // after it, so a search for the bytes "},{" would not find all the borders between
            // records.
            if (i) records += i % 7 ? "," : " ,\n ";
            // The first arg fills every %1 and the second every %2: record 20 becomes p20 with
            // price 20.5, category c7 and quantity 7, since 20 % 13 is 7.
            records += QStringLiteral("{\"id\":\"p%1\",\"name\":\"A, [b] {c} \\\"d\\\" \\\\ %1\",\"category\":{\"name\":\"c%2\"},"
                                      "\"variants\":[{\"id\":\"v%1\",\"price\":%1.5,\"sku\":\"s,%1]\","
                                      "\"inventory\":[{\"locationId\":\"L1\",\"quantity\":%2}]}]}")
                           .arg(i)
                           .arg(i % 13)
                           .toUtf8();
        }
        const QByteArray whole = "[" + records + "]";
        // Guards the purpose of these rows: with shorter records the list might no longer be long
        // enough to be read in parts.
        QVERIFY(whole.size() > 2 * 1024 * 1024);
        QTest::newRow("whole") << whole;
        // Names ending in escaped backslashes, with and without an escaped
        // quote between them and the closing quote.
        QTest::newRow("backslashes before the closing quote")
            << QByteArray(whole).replace("\",\"category\"", "\\\\\\\\\",\"category\"");
        // The four backslashes of the row above are two escaped ones, so the quote after them
        // closes the name. Here there are three: the last one escapes the quote and the next quote
        // closes. Whether a quote closes depends on an even or odd run of backslashes before it,
        // however long the run is.
        QTest::newRow("backslashes and a quote before the closing quote")
            << QByteArray(whole).replace("\",\"category\"", "\\\\\\\"\",\"category\"");
        QTest::newRow("blanks around") << " \n" + whole + "\n ";
        QTest::newRow("trailing comma") << "[" + records + ",]";
        QTest::newRow("leading comma") << "[," + records + "]";
        // Just the second half is changed, so the parts before it read well and the whole list
        // must still be refused.
        QTest::newRow("two commas in the middle") << whole.left(whole.size() / 2) + whole.mid(whole.size() / 2).replace("},{", "},,{");
        QTest::newRow("broken record in the middle") << whole.left(whole.size() / 2) + whole.mid(whole.size() / 2).replace("\"price\":", "\"price\":+");
        QTest::newRow("not closed") << "[" + records;
        QTest::newRow("closed twice") << whole + "]";
        QTest::newRow("closed by a brace") << "[" + records + "}";
        // The last byte is a bracket, but it lies inside a text that never closes. A look at the
        // final byte alone would take the list as complete.
        QTest::newRow("text not closed at the end") << "[" + records + ",\"x]";
        QTest::newRow("garbage after") << whole + " x";
    }
    void longLists()
    {
        QFETCH(QByteArray, list);
        QJsonParseError error{};
        // The toolkit decides which rows are valid, so the rows carry no verdict of their own.
        const bool valid = QJsonDocument::fromJson(list, &error).isArray() && error.error == QJsonParseError::NoError;
        QList<ItemPtr> items;
        QCOMPARE(core::appendItemsOfList(list, items), valid);
        // On a broken list nothing may be left behind, even when the parts before the break gave
        // items.
        if (valid) QCOMPARE(describeAll(items), viaToolkit(list));
        else QVERIFY(items.isEmpty());
        // The same list as the products of a document.
        const std::optional<core::CatalogContent> content = core::readCatalog("{\"products\":" + list + ",\"shift\":null}");
        // A break in the list stays a break inside the object. The list that is not closed, for
        // example, runs on into the shift key and fails at its colon.
        QCOMPARE(content.has_value(), valid);
        if (valid) QCOMPARE(describeAll(content->items), describeAll(items));
    }

    // A text is a document exactly when the toolkit reads it as an object.
    void brokenTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("blanks") << QByteArray(" \n ");
        QTest::newRow("open brace") << QByteArray("{");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("a list") << QByteArray("[]");
        // The JSON here is a text whose content is two braces, not an object.
        QTest::newRow("a text") << QByteArray(R"("{}")");
        // The three bytes in front are the UTF-8 byte order mark; blanks follow it and also end
        // the text.
        QTest::newRow("blanks and a mark before") << QByteArray("\xEF\xBB\xBF \n{\"products\":[]}\n ");
        QTest::newRow("trailing comma") << QByteArray(R"({"products":[{"id":"p"},]})");
        QTest::newRow("missing comma") << QByteArray(R"({"products":[] "shift":null})");
        QTest::newRow("garbage after") << QByteArray(R"({"products":[]} x)");
        // Blanks are JSON's four; a vertical tab or a form feed is no blank.
        QTest::newRow("JSON's blanks in an empty list") << QByteArray("{\"products\":[ \t\r\n]}");
        // The C function isspace counts this byte and the form feed below as blanks, so a reader
        // built on it would accept too much.
        QTest::newRow("a vertical tab in an empty list") << QByteArray("{\"products\":[\x0b]}");
        QTest::newRow("a form feed in an empty list") << QByteArray("{\"products\":[ \x0c ]}");
        QTest::newRow("two documents") << QByteArray(R"({}{})");
        QTest::newRow("open string") << QByteArray("{\"products\":[{\"id\":\"p}]}");
        // The backslash escapes the last quote, so the text runs to the end unclosed. In the next
        // row two backslashes make one escaped one and the quote closes.
        QTest::newRow("escaped quote at the end") << QByteArray("{\"a\":\"x\\\"}");
        QTest::newRow("escaped backslash at the end") << QByteArray("{\"a\":\"x\\\\\"}");
        QTest::newRow("leading zero") << QByteArray(R"({"products":[{"id":"p","variants":[{"id":"v","price":01}]}]})");
        QTest::newRow("bare minus") << QByteArray(R"({"a":-})");
        // For the number forms from here on the toolkit's verdict is the measure, not the JSON
        // grammar, so the reader has to agree with it even where the two differ.
        QTest::newRow("dot without digits") << QByteArray(R"({"a":1.})");
        QTest::newRow("dot then exponent") << QByteArray(R"({"a":1.e2,"b":-0.5E-3})");
        QTest::newRow("no whole part") << QByteArray(R"({"a":.5,"b":-.5})");
        QTest::newRow("a dot alone") << QByteArray(R"({"a":.})");
        QTest::newRow("too large") << QByteArray(R"({"a":1e999})");
        QTest::newRow("too small") << QByteArray(R"({"a":1e-999})");
        // 400 digits go beyond the largest double, about 1.8e308, without any exponent.
        QTest::newRow("many digits") << QByteArray(R"({"a":)") + QByteArray(400, '7') + "}";
        QTest::newRow("exponent without digits") << QByteArray(R"({"a":1e})");
        QTest::newRow("plus sign") << QByteArray(R"({"a":+1})");
        QTest::newRow("broken literal") << QByteArray(R"({"products":[{"isActive":fals}]})");
        QTest::newRow("key without quotes") << QByteArray(R"({products:[]})");
        QTest::newRow("missing colon") << QByteArray(R"({"products" []})");
        QTest::newRow("unclosed list in a record") << QByteArray(R"({"products":[{"variants":[{"id":"v"}}]})");
        QTest::newRow("deep but fine") << QByteArray(R"({"x":)") + QByteArray(500, '[') + QByteArray(500, ']') + "}";
        QTest::newRow("too deep") << QByteArray(R"({"x":)") + QByteArray(5000, '[') + QByteArray(5000, ']') + "}";
        // The limit is 1024 levels, the document's own braces included; the
        // same text as a list is one level deeper.
        auto nested = [](int levels, const QByteArray& innermost) {
            // The object is one level and innermost another, so levels - 2 brackets go between
            // them: for 1024 that is 1 + 1022 + 1. levels must be at least 2.
            return QByteArray(R"({"x":)") + QByteArray(levels - 2, '[') + innermost + QByteArray(levels - 2, ']') + "}";
        };
        // The deepest row that stays within the limit both ways: 1023 levels as a document and
        // 1024 once brokenTexts wraps it in a list.
        QTest::newRow("1023 levels") << nested(1023, "[]");
        QTest::newRow("1024 levels") << nested(1024, "[]");
        // A number adds no level, so this has the depth of the row above.
        QTest::newRow("1024 levels, a number at the bottom") << nested(1024, "[1]");
        // An empty list or object still counts as a level, although nothing lies inside it.
        QTest::newRow("empty list at 1025") << nested(1025, "[]");
        QTest::newRow("empty object at 1025") << nested(1025, "{}");
        // Texts: valid UTF-8 only, and \u with four hexadecimal digits.
        QTest::newRow("0xFF in a text") << QByteArray("{\"a\":\"\xFF\"}");
        QTest::newRow("0xFF in a key") << QByteArray("{\"\xFF\":1}");
        // The bad byte sits among plain letters on both sides, so a check that takes several bytes
        // at a time has to notice it in the middle.
        QTest::newRow("0xFF in a long text") << QByteArray("{\"a\":\"abcdefghijklmnop\xFFqrstuvwxyz0123456789\"}");
        // The value belongs to a key the reader has no use for; skipping it must not mean skipping
        // the check of its bytes.
        QTest::newRow("0xFF in a skipped value") << QByteArray("{\"x\":{\"y\":[\"\xFF\"]},\"products\":[]}");
        // 0xC3 opens a sequence of two bytes, but the closing quote follows it.
        QTest::newRow("cut sequence") << QByteArray("{\"a\":\"ab\xC3\"}");
        QTest::newRow("lone continuation") << QByteArray("{\"a\":\"abcdefgh\x80\"}");
        // These two bytes would spell a slash, which has to be written as one byte. The next two
        // rows encode U+D800 and U+110000, neither of which UTF-8 may hold.
        QTest::newRow("overlong") << QByteArray("{\"a\":\"\xC0\xAF\"}");
        QTest::newRow("encoded surrogate") << QByteArray("{\"a\":\"\xED\xA0\x80\"}");
        QTest::newRow("above U+10FFFF") << QByteArray("{\"a\":\"\xF4\x90\x80\x80\"}");
        QTest::newRow("valid UTF-8") << QByteArray("{\"a\":\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\xB7 \xEF\xBF\xBF\", \"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\":1}");
        QTest::newRow("\\u alone") << QByteArray("{\"a\":\"\\u\"}");
        // The bad escape is in a product's name, which is decoded for the item, while most of the
        // neighbouring rows use a key that is skipped.
        QTest::newRow("\\uZZZZ") << QByteArray("{\"products\":[{\"id\":\"p\",\"name\":\"R\\uZZZZ\"}]}");
        QTest::newRow("\\u with three digits") << QByteArray("{\"a\":\"\\u12F\"}");
        // The text ends after two of the four digits, so the reader has to look for the end before
        // it takes each digit.
        QTest::newRow("\\u at the end") << QByteArray("{\"a\":\"\\u00");
        QTest::newRow("good \\u") << QByteArray("{\"a\":\"\\u00e9\\uD83C\\uDF37\\u0041\"}");
        QTest::newRow("lone surrogate escape") << QByteArray("{\"a\":\"\\uD800x\"}");
        QTest::newRow("other escape letter") << QByteArray("{\"a\":\"\\q\"}");
        // Here 0xFF stands where the letter of an escape is expected, so it may be judged by
        // another rule than a bare 0xFF; the toolkit's answer settles it.
        QTest::newRow("escaped 0xFF") << QByteArray("{\"a\":\"\\\xFF\"}");
    }
    void brokenTexts()
    {
        QFETCH(QByteArray, text);
        QJsonParseError error{};
        const QJsonDocument toolkit = QJsonDocument::fromJson(text, &error);
        // Both conditions are needed: "[]" parses without error and is still no document.
        const bool isDocument = error.error == QJsonParseError::NoError && toolkit.isObject();
        QCOMPARE(core::readCatalog(text).has_value(), isDocument);
        QList<ItemPtr> items;
        const QByteArray asList = "[" + text + "]";
        // The brackets change some verdicts: the empty text and the blanks become a valid empty
        // list. The toolkit is therefore asked again, and error is read after that second parse
        // has set it.
        QCOMPARE(core::appendItemsOfList(asList, items), QJsonDocument::fromJson(asList, &error).isArray() && error.error == QJsonParseError::NoError);
    }

    // Writing the document again with another shift touches nothing else;
    // a document without a shift gets one.
    void replacingTheShift_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Just the text is passed on, so readCatalog has to find the places again by itself.
        QTest::newRow("written by the store") << core::composeCatalog({.products = R"([{"id":"p","name":"A"}])",
                                                                        .paymentMethods = "[]",
                                                                        .locations = "[]",
                                                                        .customers = "[]",
                                                                        .bouquets = "[]",
                                                                        .orgSettings = "{}",
                                                                        .shift = R"({"id":"s0"})",
                                                                        .syncedAt = "null",
                                                                        .owner = R"({"orgId":"o"})"})
                                                     .text;
        QTest::newRow("sorted keys, shift before the products") << QByteArray(R"({"owner":{},"products":[{"id":"p"}],"shift":null,"x":1})");
        // With the shift in front, a new one of another length moves the products: 25 bytes in
        // place of 11 put them 14 further on, and productsFrom has to follow.
        QTest::newRow("shift first") << QByteArray(R"({ "shift" : {"id":"s0"} , "products" : [ {"id":"p"} ] })");
        // Other keys are present, so an added shift needs a comma between it and them; in the
        // empty document below a comma would break the text.
        QTest::newRow("no shift") << QByteArray(R"({"products":[{"id":"p"}],"x":[1]})");
        QTest::newRow("no shift, blanks") << QByteArray("\n {\n  \"products\": []\n}\n");
        QTest::newRow("empty") << QByteArray("{ }");
    }
    void replacingTheShift()
    {
        QFETCH(QByteArray, text);
        const auto content = core::readCatalog(text);
        QVERIFY(content);
        // The first shift has a comma and a brace inside a text, which must not be taken for its
        // end; the second is shorter and not an object.
        for (const QByteArray& shift : {QByteArray(R"({"id":"s9","note":"a,b}"})"), QByteArray("null")}) {
            // Gives a new text and leaves content->source as it was, so the second round starts
            // from the original again.
            const CatalogText replaced = content->source.withShift(shift);
            QJsonObject expected = QJsonDocument::fromJson(text).object();
            // The shift is parsed inside a list because null alone is neither an object nor a
            // list; at(0) takes it out again.
            expected.insert("shift", QJsonDocument::fromJson("[" + shift + "]").array().at(0));
            QCOMPARE(QJsonDocument::fromJson(replaced.text).object(), expected);
            // Compares bytes and not values, so even the blanks within the product list must be
            // kept.
            QCOMPARE(replaced.products().toByteArray(), content->source.products().toByteArray());
            // Read again, the places are right, and so a second shift replaces the first.
            const auto again = core::readCatalog(replaced.text);
            QVERIFY(again);
            QCOMPARE(again->source.shiftFrom, replaced.shiftFrom);
            QCOMPARE(again->source.shiftTo, replaced.shiftTo);
            QCOMPARE(again->source.productsFrom, replaced.productsFrom);
            // Starts from the places that withShift worked out itself, not from those read again,
            // so a wrong offset would damage the text here.
            const CatalogText twice = replaced.withShift("null");
            expected.insert("shift", QJsonValue::Null);
            QCOMPARE(QJsonDocument::fromJson(twice.text).object(), expected);
        }
    }
};

KESTROVA_TEST_GUILESS(CatalogDocumentTest)
#include "test_catalog_document.moc"
