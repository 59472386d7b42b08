/*
 * Checks the plain functions behind the product form, without a server: reading a record into a
 * ProductForm, validating it, turning it back into request bodies, and describing and merging
 * stock movements. Form fields hold text as the user types it, so many cases concern the step
 * between text such as "12 500" and the number 12500. Bodies are compared as whole JSON objects,
 * which makes an extra or missing key fail just as a wrong value does. The expected texts are
 * translation keys, so the results don't depend on a language.
 */
#include "test_registry.h"
#include "catalog/product_form.h"
#include "core/translations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace catalog;

namespace {

// Malformed JSON gives an empty object and no error, so a typo in a literal shows up as a failed
// comparison.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// The smallest form that passes validation: a name and one priced variant. Tests start from it and
// change only the fields they are about. The price is in its grouped form on purpose, so that the
// body tests also cover parsing it.
ProductForm valid()
{
    ProductForm f;
    f.name = QStringLiteral("Rose");
    f.variants = {VariantForm{}};
    f.variants[0].price = QStringLiteral("12 500");
    return f;
}

}  // namespace

class ProductFormTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsRecord()
    {
        // The record mixes types deliberately: ids as numbers, quantities as text, nulls, and a
        // string where a flag is expected. Reading must cope with each of them instead of
        // rejecting the record.
        ProductForm f;
        readProductRecord(obj(R"({
            "name": "Rose", "description": null, "images": [], "imageUrl": "/u/a.webp",
            "category": {"id": 7}, "brand": null, "unitId": "u1", "hasVariants": "yes",
            "isActive": null, "productType": "service", "badge": "new", "sortOrder": 3,
            "locationIds": ["L1", 2],
            "variants": [
              {"id": "v1", "name": "Red", "price": 12499.5, "costPrice": 0, "inventory": [
                 {"locationId": "L1", "quantity": "3"}, {"locationId": "L2", "quantity": 4},
                 {"locationId": "L3", "quantity": "x"}]},
              {"id": "v2", "isActive": false, "inventory": [{"locationId": "L1", "quantity": 9}]},
              {"id": 3, "price": "700", "costPrice": "250.4", "attributes": {"k": 1}}
            ]})"),
                          f);
        // With an empty images list the single imageUrl is used in its place.
        QCOMPARE(f.images, QStringList{QStringLiteral("/u/a.webp")});
        QCOMPARE(f.categoryId, std::optional<QString>(QStringLiteral("7")));
        QVERIFY(!f.brandId);
        // The text "yes" is not a JSON boolean and reads as false, while a null isActive falls
        // back to true.
        QVERIFY(!f.hasVariants);
        QVERIFY(f.isActive);
        QVERIFY(f.isService);
        QCOMPARE(f.sortOrder, QStringLiteral("3"));
        QCOMPARE(f.locationIds, QStringList({QStringLiteral("L1"), QStringLiteral("2")}));
        // Three variants come in and two remain, because v2 is inactive. Index 1 is therefore the
        // third one in the record.
        QCOMPARE(f.variants.size(), 2);
        // Prices are rounded to whole units and then grouped: 12499.5 becomes 12500 and is shown
        // as "12 500". A cost of 0 is shown as an empty field.
        QCOMPARE(f.variants[0].price, QStringLiteral("12 500"));
        QCOMPARE(f.variants[0].cost, QString());
        // Quantities are summed over locations, whether number or text, and an unreadable one adds
        // nothing: 3 + 4 + 0 = 7.
        QCOMPARE(f.variants[0].stock, QStringLiteral("7"));
        QCOMPARE(f.variants[1].id, std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(f.variants[1].cost, QStringLiteral("250"));
        QCOMPARE(f.variants[1].stock, QStringLiteral("0"));
        QCOMPARE(f.stockByLocation.size(), 3);  // the inactive variant's stock is not counted

        ProductForm none;
        readProductRecord(obj(R"({"name":"X","variants":[{"id":"a","isActive":false}]})"), none);
        // When no active variant is left, the form still gets one blank row. It has no id, so it
        // stands for a variant yet to be created.
        QCOMPARE(none.variants.size(), 1);
        QVERIFY(!none.variants[0].id);
    }

    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<bool>("hasVariants");
        QTest::addColumn<QStringList>("prices");
        QTest::addColumn<QStringList>("names");
        // Holds the key of the first problem found; an empty text means the form is valid.
        QTest::addColumn<QString>("problem");
        QTest::newRow("ok") << "Rose" << "" << false << QStringList{"12 500"} << QStringList{""} << "";
        // This row breaks the name, the sort order and the price at once, so it fixes which of
        // them is reported first.
        QTest::newRow("blank name first") << "  " << "0" << true << QStringList{""} << QStringList{""} << "name_required";
        QTest::newRow("sort 0") << "R" << "0" << false << QStringList{"1"} << QStringList{""} << "st_sort_order_bad";
        QTest::newRow("sort -2") << "R" << "-2" << false << QStringList{"1"} << QStringList{""} << "st_sort_order_bad";
        QTest::newRow("sort letters") << "R" << "ab" << false << QStringList{"1"} << QStringList{""} << "st_sort_order_bad";
        // Too large for an integer, so the conversion fails and the value is refused like letters
        // are.
        QTest::newRow("sort huge") << "R" << "99999999999999999999" << false << QStringList{"1"} << QStringList{""}
                                   << "st_sort_order_bad";
        QTest::newRow("sort 3") << "R" << " 3 " << false << QStringList{"1"} << QStringList{""} << "";
        QTest::newRow("price 0") << "R" << "" << false << QStringList{"0"} << QStringList{""} << "price_required";
        QTest::newRow("price empty") << "R" << "" << false << QStringList{" "} << QStringList{""} << "price_required";
        QTest::newRow("second name") << "R" << "" << true << QStringList{"5", "6"} << QStringList{"A", " "}
                                     << "variant_name_required";
        // The first variant lacks a price and the second a name. The earlier variant's problem is
        // the one reported.
        QTest::newRow("first fails price") << "R" << "" << true << QStringList{"0", "6"} << QStringList{"A", ""}
                                           << "price_required";
        // Blank variant names are fine while hasVariants is off, even with two rows.
        QTest::newRow("names not needed") << "R" << "" << false << QStringList{"5", "6"} << QStringList{"", ""} << "";
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, sort);
        QFETCH(bool, hasVariants);
        QFETCH(QStringList, prices);
        QFETCH(QStringList, names);
        QFETCH(QString, problem);
        ProductForm f;
        f.name = name;
        f.sortOrder = sort;
        f.hasVariants = hasVariants;
        // The loop runs over the prices and reads names at the same index, so both lists in a row
        // must have the same length.
        for (int i = 0; i < prices.size(); ++i) {
            VariantForm v;
            v.price = prices[i];
            v.name = names[i];
            f.variants.append(v);
        }
        QCOMPARE(validate(f).value_or(QString()), problem);
    }

    void creationBody()
    {
        ProductForm f = valid();
        f.description = QStringLiteral("  ");
        f.sortOrder = QString();
        f.variants[0].stock = QStringLiteral("1,5");
        f.variants[0].cost = QStringLiteral(" ");
        // The catalog:: prefix is required: inside this slot the plain name would find the slot
        // itself. In the result a blank description and the unset ids are gone, a blank cost is
        // null, "1,5" is the number 1.5, and the empty variant name is left out.
        QCOMPARE(catalog::creationBody(f), obj(R"({
            "name":"Rose","hasVariants":false,"isActive":true,"isService":false,"productType":"physical",
            "attributes":{},"showOnStorefront":false,"useInBouquets":false,"useInBunch":false,"locationIds":[],
            "variant":{"price":12500,"costPrice":null,"stock":1.5}})"));
        // Nulls are dropped at the product level only: the variant keeps costPrice null.
        QVERIFY(!catalog::creationBody(f).contains(QStringLiteral("unitId")));
        // The second argument selects a creation, the third leaves the stock out. An empty stock
        // field has the same effect as the third argument, as the last check shows.
        const QJsonObject variant = variantBody(f.variants[0], true, false);
        QCOMPARE(variant.value(QStringLiteral("stock")).toDouble(), 1.5);
        QVERIFY(variant.value(QStringLiteral("costPrice")).isNull());
        QVERIFY(!variantBody(f.variants[0], true, true).contains(QStringLiteral("stock")));
        f.variants[0].stock = QString();
        QVERIFY(!variantBody(f.variants[0], true, false).contains(QStringLiteral("stock")));
    }

    void updateBody()
    {
        ProductForm f = valid();
        f.sortOrder = QStringLiteral("3");
        f.unitId = QStringLiteral("pcs");
        f.badge = QStringLiteral("new");
        f.isService = true;
        // Unlike a creation, an update sends cleared fields as explicit nulls, so that the server
        // can tell "remove this value" from "not mentioned".
        QCOMPARE(productBody(f), obj(R"({
            "name":"Rose","description":null,"categoryId":null,"brandId":null,"unitId":"pcs","hasVariants":false,
            "isActive":true,"isService":true,"productType":"service","attributes":{},"showOnStorefront":false,
            "useInBouquets":false,"useInBunch":false,"badge":"new","sortOrder":3,"locationIds":[]})"));
        f.sortOrder = QString();
        f.unitId.reset();
        const QJsonObject body = productBody(f);
        // isNull() holds only for an explicit null; a missing key reads as undefined. The unit is
        // the exception among the cleared fields: when unset it is left out altogether.
        QVERIFY(body.value(QStringLiteral("sortOrder")).isNull());
        QVERIFY(body.contains(QStringLiteral("sortOrder")));
        QVERIFY(!body.contains(QStringLiteral("unitId")));
    }

    void variantAttributes()
    {
        VariantForm v;
        v.price = QStringLiteral("100");
        v.name = QStringLiteral(" Big ");
        // Cleared custom fields: sent as {} on an update, left out of a creation.
        QCOMPARE(variantBody(v, false, false), obj(R"({"name":"Big","price":100,"costPrice":null,"attributes":{}})"));
        QCOMPARE(variantBody(v, true, false), obj(R"({"name":"Big","price":100,"costPrice":null})"));
        v.attrs = obj(R"({"color":"red"})");
        // Custom fields with content are sent on a creation too; only an empty set is dropped
        // there.
        QCOMPARE(variantBody(v, true, false).value(QStringLiteral("attributes")).toObject(), v.attrs);
    }

    void movements_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("n");
        // The reference type wins over the movement type: this row says "sale" and is still
        // described as an assembly. A missing reference name is shown as "-".
        QTest::newRow("assembly without name") << R"({"referenceType":"composite_assembly","type":"sale"})"
                                               << "st_mv_assembly" << "-";
        QTest::newRow("disassembly") << R"({"referenceType":"composite_disassembly","referenceName":"B-7"})"
                                     << "st_mv_disassembly" << "B-7";
        QTest::newRow("sale") << R"({"type":"sale"})" << "st_mv_sale" << "";
        QTest::newRow("purchase") << R"({"type":"purchase"})" << "st_mv_purchase" << "";
        QTest::newRow("write off") << R"({"type":"write_off"})" << "st_mv_writeoff" << "";
        QTest::newRow("return in") << R"({"type":"return_in"})" << "st_mv_return" << "";
        // A type without a text of its own falls back to the adjustment text, as an unknown one
        // does.
        QTest::newRow("transfer") << R"({"type":"transfer_in"})" << "st_mv_adjustment" << "";
        QTest::newRow("unknown") << R"({"type":"mystery"})" << "st_mv_adjustment" << "";
    }
    void movements()
    {
        QFETCH(QString, json);
        QFETCH(QString, key);
        QFETCH(QString, n);
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid while obj() parses it.
        const MovementText t = describeMovement(obj(json.toUtf8().constData()));
        QCOMPARE(t.key, key);
        // value_or() makes an unset n and an empty one look the same here.
        QCOMPARE(t.n.value_or(QString()), n);
    }

    void latestTen()
    {
        QList<QJsonArray> lists;
        for (int v = 0; v < 3; ++v) {
            QJsonArray list;
            // The day is v * 10 + i, padded to two digits so that text order matches number order:
            // "00" to "09" in the first list, "20" to "29" in the last. Entries run from oldest to
            // newest, so taking the head of a list would give the wrong ones.
            for (int i = 0; i < 10; ++i)
                list.append(QJsonObject{{QStringLiteral("createdAt"),
                                         QStringLiteral("2024-05-%1T10:00:00Z").arg(v * 10 + i, 2, 10, QLatin1Char('0'))}});
            lists.append(list);
        }
        const QList<QJsonObject> top = latestMovements(lists);
        QCOMPARE(top.size(), 10);
        // Newest first. The ten latest, 29 down to 20, come from the third list alone, so the
        // limit applies to the merged result and not to each list.
        QCOMPARE(top.first().value(QStringLiteral("createdAt")).toString(), QStringLiteral("2024-05-29T10:00:00Z"));
        QCOMPARE(top.last().value(QStringLiteral("createdAt")).toString(), QStringLiteral("2024-05-20T10:00:00Z"));
    }

    void moneyFields_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouped") << "12500" << "12 500";
        // A zero becomes an empty field, matching how readProductRecord() shows a cost of 0.
        QTest::newRow("zero") << "0" << "";
        // Characters that aren't digits are dropped and the rest is joined, so a stray letter
        // doesn't clear the field.
        QTest::newRow("letters") << "1a2" << "12";
        QTest::newRow("empty") << "" << "";
    }
    void moneyFields()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QCOMPARE(regroupMoney(typed), shown);
    }
};

KESTROVA_TEST_GUILESS(ProductFormTest)
#include "test_product_form.moc"
