/*
 * Checks how product JSON becomes a list of sellable items, one for each active variant, and how
 * an item builds its title and answers searches. Most tests parse a small JSON text, pass the
 * object to itemsFromProduct and compare fields of the returned items; the search test builds an
 * Item directly instead. The tables cover the loose input the conversion must accept: missing
 * keys, null, and numbers where texts are expected or the reverse. The tests share no state, so
 * their order doesn't matter.
 */
#include "test_registry.h"
#include "core/item.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using core::Item;
using core::itemsFromProduct;

namespace {

// Text that doesn't parse gives an empty object, not an error, so a typo in a JSON literal shows
// up as a missing item.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

// Each check needs at least one entry in "variants" to get an item at all, which is why even the
// smallest products here carry one.
class ItemTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Which variants of a product become items, and their titles.
    void itemsOfProduct_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QStringList>("titles");
        // A product or variant without "isActive" counts as active; only an explicit false removes
        // it, and on the product it removes all variants.
        QTest::newRow("inactive product") << QByteArray(R"({"id":"p","name":"Rose","isActive":false,"variants":[{"id":"v"}]})")
                                          << QStringList{};
        QTest::newRow("no variants list") << QByteArray(R"({"id":"p","name":"Rose"})") << QStringList{};
        QTest::newRow("inactive variant") << QByteArray(R"({"id":"p","name":"Rose","variants":[{"id":"a","isActive":false},{"id":"b"}]})")
                                          << QStringList{"Rose"};
        // The variant name is added because the product lists two variants, even though just one
        // is active. Compare the row with a single listed variant, whose title stays "Rose".
        QTest::newRow("named variants, one inactive")
            << QByteArray(R"({"id":"p","name":"Rose","hasVariants":true,"variants":[{"id":"a","name":"Red"},{"id":"b","name":"White","isActive":false}]})")
            << QStringList{"Rose, Red"};
        // Without the product's flag the variant names are ignored, so two items may have the same
        // title.
        QTest::newRow("hasVariants false keeps names out")
            << QByteArray(R"({"id":"p","name":"Rose","hasVariants":false,"variants":[{"id":"a","name":"Red"},{"id":"b","name":"White"}]})")
            << QStringList{"Rose", "Rose"};
        QTest::newRow("one variant of a variant product")
            << QByteArray(R"({"id":"p","name":"Rose","hasVariants":true,"variants":[{"id":"a","name":"Red"}]})") << QStringList{"Rose"};
        // An empty variant name must not leave a dangling comma: the title is "Rose", not "Rose,
        // ".
        QTest::newRow("empty variant name")
            << QByteArray(R"({"id":"p","name":"Rose","hasVariants":true,"variants":[{"id":"a","name":""},{"id":"b","name":"W"}]})")
            << QStringList{"Rose", "Rose, W"};
    }
    void itemsOfProduct()
    {
        QFETCH(QByteArray, product);
        QFETCH(QStringList, titles);
        QStringList got;
        // The titles are collected in the order of the variants, and the comparison depends on
        // that order.
        for (const auto& item : itemsFromProduct(QJsonDocument::fromJson(product).object())) got << item->title();
        QCOMPARE(got, titles);
    }

    // Prices and stock quantities as numbers, texts or anything else.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("variant");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("stockAtL1");
        QTest::addColumn<int>("locations");
        QTest::newRow("numbers") << QByteArray(R"({"id":"v","price":12,"inventory":[{"locationId":"L1","quantity":3}]})") << 12.0 << 3.0 << 1;
        QTest::newRow("texts") << QByteArray(R"({"id":"v","price":"12.5","inventory":[{"locationId":"L1","quantity":"2.5"}]})") << 12.5 << 2.5 << 1;
        // Unreadable or missing numbers become 0 instead of dropping the item. The location is
        // still recorded, with a quantity of 0, so the count stays 1.
        QTest::newRow("missing and unreadable") << QByteArray(R"({"id":"v","price":"abc","inventory":[{"locationId":"L1"}]})") << 0.0 << 0.0 << 1;
        QTest::newRow("no price") << QByteArray(R"({"id":"v"})") << 0.0 << 0.0 << 0;
        QTest::newRow("entry without location ignored")
            << QByteArray(R"({"id":"v","price":1,"inventory":[{"quantity":9},{"locationId":"L1","quantity":4}]})") << 1.0 << 4.0 << 1;
        // Quantities of a repeated location are replaced, not added: L1 ends at 7, not 11. The
        // numeric id 5 is accepted as a second location, hence the count of 2.
        QTest::newRow("later entry of a location wins")
            << QByteArray(R"({"id":"v","price":1,"inventory":[{"locationId":"L1","quantity":4},{"locationId":"L1","quantity":7},{"locationId":5,"quantity":1}]})")
            << 1.0 << 7.0 << 2;
    }
    void numbers()
    {
        QFETCH(QByteArray, variant);
        QFETCH(double, price);
        QFETCH(double, stockAtL1);
        QFETCH(int, locations);
        QJsonObject product = obj(R"({"id":7,"name":"Tulip"})");
        // The row's variant is placed in a fixed product, so the rows differ only in price and
        // inventory.
        product.insert("variants", QJsonArray{QJsonDocument::fromJson(variant).object()});
        const auto items = itemsFromProduct(product);
        // A failed QCOMPARE returns from the test, so the accesses to items[0] below are reached
        // only when that item exists.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->price, price);
        // A location with no stock entry reads as 0, which the "no price" row relies on.
        QCOMPARE(items[0]->stockAt("L1"), stockAtL1);
        QCOMPARE(items[0]->stock.size(), locations);
        QCOMPARE(items[0]->productId, QString("7"));  // a numeric id as text
    }

    void fieldsAndService_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<bool>("service");
        QTest::newRow("goods") << QByteArray(R"({"id":"p","name":"Vase","variants":[{"id":"v"}]})") << false;
        QTest::newRow("isService") << QByteArray(R"({"id":"p","name":"Vase","isService":true,"variants":[{"id":"v"}]})") << true;
        // Either sign is enough to make a service: the boolean flag or a product type of
        // "service".
        QTest::newRow("productType service") << QByteArray(R"({"id":"p","name":"Vase","productType":"service","variants":[{"id":"v"}]})") << true;
    }
    void fieldsAndService()
    {
        QFETCH(QByteArray, product);
        QFETCH(bool, service);
        QCOMPARE(itemsFromProduct(QJsonDocument::fromJson(product).object()).at(0)->isService, service);
    }

    void codesCategoryAndImage()
    {
        const auto items = itemsFromProduct(obj(
            R"({"id":"p","name":"Rose","imageUrl":"/img/p.jpg","category":{"name":"Flowers"},
                "variants":[{"id":"v","sku":"R-1","barcode":4600000000017,"imageUrl":"/img/v.jpg"}]})"));
        // The reference points into the list's item, so the list has to stay in scope while it is
        // used.
        const Item& item = *items.at(0);
        QCOMPARE(item.sku, std::optional<QString>("R-1"));
        // The 13 digits don't fit in 32 bits, and default number formatting of a double would give
        // "4.6e+12", so the conversion must write out all digits.
        QCOMPARE(item.barcode, std::optional<QString>("4600000000017"));  // a numeric barcode as its digits
        QCOMPARE(item.category, std::optional<QString>("Flowers"));
        QCOMPARE(item.imageUrl, std::optional<QString>("/img/p.jpg"));  // the product's, not the variant's
        const auto bare = itemsFromProduct(obj(R"({"id":"p","name":"Rose","category":null,"variants":[{"id":"v"}]})"));
        // Absent keys and a null category give empty optionals, not empty strings, so callers can
        // tell "none" from "blank".
        QVERIFY(!bare.at(0)->sku && !bare.at(0)->barcode && !bare.at(0)->category && !bare.at(0)->imageUrl);
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        // An empty search text matches, so a cleared search box leaves all items visible.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("name") << "rose" << true;
        QTest::newRow("variant name") << "red" << true;
        QTest::newRow("sku") << "r-1" << true;
        QTest::newRow("barcode") << "460" << true;
        // The fields are joined with single blanks, so a search may run from the end of one field
        // into the next: "rose red" spans name and variant name.
        QTest::newRow("across the blank") << "rose red" << true;
        QTest::newRow("category is not searched") << "flowers" << false;
        QTest::newRow("absent text") << "tulip" << false;
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(bool, match);
        // Designated initialisers must follow the order in which the fields are declared; fields
        // left out keep their defaults.
        const Item item{.variantId = "v", .productId = "p", .name = "Rose", .price = 1, .variantName = "Red",
                        .sku = "R-1", .barcode = "460", .category = "Flowers"};
        QCOMPARE(item.matches(text), match);
        // The searched text is lower case and holds name, variant name, sku and barcode in that
        // order. Category is left out, which is why "flowers" finds nothing.
        QCOMPARE(item.haystack(), QString("rose red r-1 460"));
    }
};

KESTROVA_TEST_GUILESS(ItemTest)
#include "test_item.moc"
