/*
 * Checks the catalog's rules as plain functions, without a server: barcodes, slugs, sale points,
 * stock and list filters, the category tree, and the request bodies for categories, brands and
 * couriers. Most inputs are JSON literals or items built by the small helpers at the top, and
 * results are compared as whole values, so an extra or missing field fails too. Cases that differ
 * only in their data are table tests. Where a function would use random bytes or the time, the
 * test passes in its own.
 */
#include "test_registry.h"
#include "catalog/catalog_rules.h"
#include "catalog/product_form.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <deque>

using namespace catalog;

namespace {

QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Keeps the order of the array, which the tree test relies on. An entry that is not an object
// becomes an empty one.
QList<QJsonObject> objs(const char* json)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) out.append(v.toObject());
    return out;
}

// Each item also has 10 pieces at L2. A rule that added up all locations instead of looking at L1
// alone would then give a wrong answer.
core::ItemPtr item(const QString& product, const QString& variant, const QString& name, double stock,
                   std::optional<QString> category = std::nullopt, bool service = false)
{
    auto i = std::make_shared<core::Item>(core::Item{.variantId = variant, .productId = product, .name = name,
                                                     .category = category, .isService = service});
    i->stock.insert(QStringLiteral("L1"), stock);
    i->stock.insert(QStringLiteral("L2"), 10);
    return i;
}

// Writes one dot for each level of depth, so a single list of texts checks order and nesting
// together: "..Red" is two levels down.
QStringList names(const QList<TreeRow>& rows)
{
    QStringList out;
    for (const TreeRow& r : rows)
        out << QString(r.depth, QLatin1Char('.')) + r.category.value(QStringLiteral("name")).toString();
    return out;
}

}  // namespace

class CatalogRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A code is "200", nine digits made from bytes, and a check digit. For 200123456789 the digits
    // in odd places add up to 22 and those in even places to 25, so 22 + 3 * 25 = 97 and the check
    // digit is 3, which brings the sum to 100.
    void ean13_data()
    {
        QTest::addColumn<QList<int>>("bytes");
        QTest::addColumn<QString>("code");
        QTest::newRow("digits") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << QStringLiteral("2001234567893");
        QTest::newRow("zeros") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0} << QStringLiteral("2000000000008");
        // 249 is the largest byte kept (digit 9); 250 and above are drawn again.
        QTest::newRow("redrawn") << QList<int>{250, 249, 255, 9, 19, 29, 39, 49, 59, 69, 79}
                                 << QStringLiteral("2009999999997");
        // Each byte gives its remainder by 10. The values 0 to 249 hold every digit 25 times;
        // keeping 250 to 255 as well would make the digits 0 to 5 more frequent.
        QTest::newRow("modulo") << QList<int>{5, 15, 25, 35, 45, 55, 65, 75, 245} << QStringLiteral("2005555555553");
    }
    void ean13()
    {
        QFETCH(QList<int>, bytes);
        QFETCH(QString, code);
        std::deque<int> left(bytes.begin(), bytes.end());
        // Hands out one listed byte for each call. A row must hold enough bytes, because front()
        // on an empty deque is undefined.
        const QString made = generateEan13([&] {
            const int b = left.front();
            left.pop_front();
            return quint8(b);
        });
        QCOMPARE(made, code);
        // Nothing may be left over: the "redrawn" row needs all 11 bytes, nine used and two
        // rejected.
        QVERIFY(left.empty());
    }

    void secureEan13IsValid()
    {
        // Without a byte source the code differs from run to run, so only its form can be checked:
        // length, prefix, and a check digit that fits the first 12 digits.
        const QString a = generateEan13();
        QCOMPARE(a.size(), 13);
        QVERIFY(a.startsWith(QStringLiteral("200")));
        QCOMPARE(a.at(12).digitValue(), ean13CheckDigit(a.left(12)));
    }

    void quickSlug_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slug");
        QTest::newRow("latin") << QStringLiteral("Red Roses!") << QStringLiteral("red-roses-");
        // This slug does not transliterate. A name without Latin letters or digits leaves nothing,
        // so "cat" takes its place before the time suffix.
        QTest::newRow("cyrillic only") << QStringLiteral("Розы") << QStringLiteral("cat-");
        QTest::newRow("mixed") << QStringLiteral("  Tulip — 2024 ") << QStringLiteral("tulip-2024-");
        QTest::newRow("uzbek marks") << QStringLiteral("Gulʻlar") << QStringLiteral("gul-lar-");
    }
    void quickSlug()
    {
        QFETCH(QString, name);
        QFETCH(QString, slug);
        // 1700000000000 ms in base 36.
        QCOMPARE(catalog::quickSlug(name, 1700000000000), slug + QStringLiteral("loyw3v28"));
    }

    // Unlike quickSlug, this one transliterates Cyrillic and adds no time. Other characters turn
    // into hyphens, runs of them shrink to one, and hyphens at the ends are removed.
    void nameToSlug_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slug");
        QTest::newRow("phrase") << QStringLiteral("Цветы и букеты") << QStringLiteral("tsvety-i-bukety");
        QTest::newRow("yo and digits") << QStringLiteral("Ёлки 2024!") << QStringLiteral("yolki-2024");
        // Only punctuation leaves an empty slug, so the fixed word "category" is used instead.
        QTest::newRow("punctuation") << QStringLiteral("?!—") << QStringLiteral("category");
        // Hard and soft signs vanish without leaving a hyphen, otherwise the first word would be
        // split into two.
        QTest::newRow("signs dropped") << QStringLiteral("Подъезд объявлений") << QStringLiteral("podezd-obyavleniy");
        QTest::newRow("hits") << QStringLiteral("Хиты") << QStringLiteral("hity");
        QTest::newRow("sch") << QStringLiteral("Щука") << QStringLiteral("schuka");
        // The letters ü, ğ and ı are neither Latin a to z nor in the Cyrillic mapping, so each
        // becomes a hyphen, and the one at the end is cut off.
        QTest::newRow("other alphabet") << QStringLiteral("Gül ağacı") << QStringLiteral("g-l-a-ac");
        QTest::newRow("latin kept") << QStringLiteral("Mix--Box") << QStringLiteral("mix-box");
    }
    void nameToSlug()
    {
        QFETCH(QString, name);
        QFETCH(QString, slug);
        // The namespace is needed because the test slot of the same name hides the function inside
        // this class.
        QCOMPARE(catalog::nameToSlug(name), slug);
    }

    void togglePoint_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("result");
        const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
        // An empty selection stands for all points. To untick b, the list first has to be written
        // out as a, b, c, which leaves a and c.
        QTest::newRow("untick from all") << QStringList{} << b << false << QStringList{a, c};
        // Once every point is ticked, the list goes back to its empty form.
        QTest::newRow("tick back to all") << QStringList{a, c} << b << true << QStringList{};
        // Removing the last id would leave an empty list, which means all points, the opposite of
        // what was asked. The selection therefore stays as it is.
        QTest::newRow("last one stays") << QStringList{b} << b << false << QStringList{b};
        QTest::newRow("tick adds at end") << QStringList{c} << a << true << QStringList{c, a};
        QTest::newRow("already there") << QStringList{a, b} << a << true << QStringList{a, b};
        // An id that is no sale point still counts towards "all".
        QTest::newRow("foreign id counts") << QStringList{a, QStringLiteral("gone")} << b << true << QStringList{};
    }
    void togglePoint()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, id);
        QFETCH(bool, ticked);
        QFETCH(QStringList, result);
        const QStringList points{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QCOMPARE(catalog::togglePoint(selected, points, id, ticked), result);
    }

    // Low means above 0 and up to 3, out means 0 or less, so no item is both. A service is
    // neither, whatever its stock.
    void stockFilters_data()
    {
        QTest::addColumn<double>("stock");
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("low");
        QTest::addColumn<bool>("out");
        QTest::newRow("2 here, 10 elsewhere") << 2.0 << false << true << false;
        QTest::newRow("3") << 3.0 << false << true << false;
        QTest::newRow("4") << 4.0 << false << false << false;
        QTest::newRow("0") << 0.0 << false << false << true;
        QTest::newRow("negative") << -1.0 << false << false << true;
        QTest::newRow("service") << 0.0 << true << false << false;
    }
    void stockFilters()
    {
        QFETCH(double, stock);
        QFETCH(bool, service);
        QFETCH(bool, low);
        QFETCH(bool, out);
        // With the 10 pieces at L2, a total over both locations would be 12 in the first row and
        // no longer low.
        const core::ItemPtr i = item(QStringLiteral("p"), QStringLiteral("v"), QStringLiteral("n"), stock, {}, service);
        const QString at = QStringLiteral("L1");
        QVERIFY(keepStock(StockFilter::all, *i, at));
        QCOMPARE(keepStock(StockFilter::low, *i, at), low);
        QCOMPARE(keepStock(StockFilter::out, *i, at), out);
    }

    void listFilter()
    {
        QList<core::ItemPtr> items{item("p1", "v1", "Rose", 5, QStringLiteral("Flowers")),
                                   item("p2", "v2", "Tulip", 2, QStringLiteral("Flowers")),
                                   item("p3", "v3", "Vase", 0, QStringLiteral("Decor"))};
        items[0]->sku = QStringLiteral("RS-01");
        // Only p2 has an entry. Products missing from the map count as on sale, which is why the
        // on-sale filter below returns rows 0 and 2.
        const QHash<QString, bool> active{{QStringLiteral("p2"), false}};
        const auto run = [&](ListFilter f) { return filterRows(items, f, active, QStringLiteral("L1")); };
        // The query is trimmed, ignores case and also matches the SKU. Results are positions in
        // items, not the items themselves.
        QCOMPARE(run({.query = QStringLiteral("  rs-0 ")}), QList<int>({0}));
        QCOMPARE(run({.query = QStringLiteral("flowers")}), QList<int>());  // not by category
        QCOMPARE(run({.category = QStringLiteral("Decor"), .desktop = true}), QList<int>({2}));
        // The category filter applies on desktop only; elsewhere the same filter lets all three
        // rows through.
        QCOMPARE(run({.category = QStringLiteral("Decor"), .desktop = false}), QList<int>({0, 1, 2}));
        QCOMPARE(run({.onSale = false, .desktop = true}), QList<int>({1}));
        QCOMPARE(run({.onSale = true, .desktop = true}), QList<int>({0, 2}));
        // Names come out once each and sorted, although Flowers appears twice and comes first in
        // the items.
        QCOMPARE(categoryNames(items), QStringList({QStringLiteral("Decor"), QStringLiteral("Flowers")}));
    }

    void categoryTree()
    {
        const auto cats = objs(R"([
            {"id":"1","name":"Flowers"},
            {"id":"2","name":"Roses","parentId":"1"},
            {"id":"3","name":"Red","parentId":"2"},
            {"id":"4","name":"Orphan","parentId":"99"},
            {"id":"5","name":"Self","parentId":"5"},
            {"id":"6","name":"CycleA","parentId":"7"},
            {"id":"7","name":"CycleB","parentId":"6"},
            {"id":8,"name":"Tulips","parentId":1}])");
        // Children follow directly after their parent. A category whose parent is unknown, such as
        // Orphan, moves to the top level, while Self and the two Cycle entries are left out. The
        // numeric ids of Tulips match the text ids of the others.
        const QList<TreeRow> ordered = orderedCategories(cats);
        QCOMPARE(names(ordered), QStringList({"Flowers", ".Roses", "..Red", ".Tulips", "Orphan"}));
        const QSet<QString> withChildren = parentIds(cats);
        // Folding Flowers hides everything below it, including Red, whose own parent is not
        // folded.
        QCOMPARE(names(visibleTreeRows(ordered, {QStringLiteral("1")}, withChildren, {})),
                 QStringList({"Flowers", "Orphan"}));
        QCOMPARE(names(visibleTreeRows(ordered, {QStringLiteral("2")}, withChildren, {})),
                 QStringList({"Flowers", ".Roses", ".Tulips", "Orphan"}));
        // Folding does not apply while searching; a search that matches nothing shows nothing.
        QCOMPARE(names(visibleTreeRows(ordered, {QStringLiteral("1")}, withChildren, QStringLiteral(" RE "))),
                 QStringList({"..Red"}));
        QCOMPARE(names(visibleTreeRows(ordered, {}, withChildren, QStringLiteral("zzz"))), QStringList());
        // A category without children cannot fold.
        QCOMPARE(names(visibleTreeRows(ordered, {QStringLiteral("4")}, withChildren, {})).size(), 5);
        // When all categories form a cycle there is no root to start from, so the result is empty,
        // and the walk still has to end.
        QCOMPARE(orderedCategories(objs(R"([{"id":"a","parentId":"b"},{"id":"b","parentId":"a"}])")).size(), 0);

        // Orphan is not offered either: its parentId is set, even though the tree shows it at the
        // top level.
        const QList<QJsonObject> parents = parentChoices(cats, QStringLiteral("1"));
        QCOMPARE(parents.size(), 0);  // every other category has a parent
        // Only Flowers has no parent, so it is the single choice for category 2.
        QCOMPARE(parentChoices(cats, QStringLiteral("2")).size(), 1);
    }

    void counts()
    {
        QList<core::ItemPtr> items{item("p1", "v1", "Rose", 1, QStringLiteral("Flowers")),
                                   item("p1", "v1b", "Rose", 1, QStringLiteral("Flowers")),
                                   item("p2", "v2", "Tulip", 1, QStringLiteral("Flowers")),
                                   item("p3", "v3", "Vase", 1)};
        // Counts products, not variants: p1 has two rows and adds 1, and p2 makes it 2. The vase
        // has no category and creates no entry.
        const QHash<QString, int> c = categoryCounts(items);
        QCOMPARE(c.value(QStringLiteral("Flowers")), 2);
        QCOMPARE(c.size(), 1);
    }

    void categoryBodies()
    {
        CategoryDraft d{.name = QStringLiteral(" Хиты "), .description = QStringLiteral("  ")};
        // A new category leaves out its empty fields, and a description of spaces alone counts as
        // empty. The update below sends null for them instead, so that a value stored earlier is
        // cleared.
        QCOMPARE(newCategoryBody(d), obj(R"({"name":"Хиты","slug":"hity","showOnStorefront":true})"));
        QCOMPARE(categoryUpdateBody(d),
                 obj(R"({"name":"Хиты","slug":"hity","description":null,"parentId":null,"showOnStorefront":true,"color":null})"));
        d.color = QStringLiteral("#ef4444");
        d.parentId = QStringLiteral("1");
        d.showOnStorefront = false;
        d.description = QStringLiteral(" Top ");
        QCOMPARE(newCategoryBody(d),
                 obj(R"({"name":"Хиты","slug":"hity","description":"Top","showOnStorefront":false,"color":"#ef4444","parentId":"1"})"));
    }

    void brandBodies()
    {
        // Brands follow the same rule: an empty description is left out when creating and sent as
        // null when updating.
        QCOMPARE(newBrandBody(QStringLiteral(" Acme "), QStringLiteral(" ")), obj(R"({"name":"Acme"})"));
        QCOMPARE(brandUpdateBody(QStringLiteral("Acme"), QString()), obj(R"({"name":"Acme","description":null})"));
    }

    void courierBodies_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("body");  // empty: refused
        QTest::newRow("new, no pin") << true << "" << "" << "";
        QTest::newRow("new, 3 digits") << true << "" << "123" << "";
        QTest::newRow("new, letters") << true << "" << "12a4" << "";
        // These are digits in Unicode, so a general digit test would accept them. The PIN must
        // consist of four ASCII digits.
        QTest::newRow("new, arabic digits") << true << "" << "١٢٣٤" << "";
        // The PIN is sent as text, which keeps the leading zero of "0123".
        QTest::newRow("new") << true << "+998 90" << "0123" << R"({"name":"Bo","phone":"+998 90","pin":"0123"})";
        // An empty PIN is refused for a new courier, but on an edit it means no change, so the
        // field is left out of the body.
        QTest::newRow("edit keeps pin") << false << "" << "" << R"({"name":"Bo"})";
        QTest::newRow("edit bad pin") << false << "" << "12345" << "";
        QTest::newRow("edit new pin") << false << "" << "9876" << R"({"name":"Bo","pin":"9876"})";
    }
    void courierBodies()
    {
        QFETCH(bool, isNew);
        QFETCH(QString, phone);
        QFETCH(QString, pin);
        QFETCH(QString, body);
        const auto made = courierBody(isNew, QStringLiteral("Bo"), phone, pin);
        // An empty body column means that courierBody must return no value; no accepted courier
        // has an empty body, as the name is in each of them.
        if (body.isEmpty()) {
            QVERIFY(!made);
        } else {
            QVERIFY(made);
            QCOMPARE(*made, obj(body.toUtf8().constData()));
        }
    }

    void courierLinkEncodesToken()
    {
        const QString link = courierLink(QStringLiteral("ab/c?d"));
        // The slash and the question mark have to be encoded. Left as they are, the slash would
        // split the token into two path parts and "?d" would be read as a query.
        QVERIFY(link.contains(QStringLiteral("/courier/ab%2Fc%3Fd")));
    }
};

KESTROVA_TEST_GUILESS(CatalogRulesTest)
#include "test_catalog_rules.moc"
