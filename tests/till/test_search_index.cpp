#include "test_registry.h"
#include "cart_fixture.h"

#include "till/search_index.h"

#include <QtTest>

using namespace till;

namespace {

// Red rose (sku RR-1, barcode 4700), Rosemary, White lily, Large, Tulip
// (barcode 123).
QList<core::ItemPtr> catalog()
{
    QList<core::ItemPtr> items{tilltest::item(QStringLiteral("v1"), 10, QStringLiteral("Red rose")),
                               tilltest::item(QStringLiteral("v2"), 10, QStringLiteral("Rosemary")),
                               tilltest::item(QStringLiteral("v3"), 10, QStringLiteral("White lily")),
                               tilltest::item(QStringLiteral("v4"), 10, QStringLiteral("Tulip"))};
    items[0]->sku = QStringLiteral("RR-1");
    items[0]->barcode = QStringLiteral("4700");
    items[2]->variantName = QStringLiteral("Large");
    items[3]->barcode = QStringLiteral("123");
    return items;
}

}  // namespace

class SearchIndexTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The index finds exactly what an item's own match finds, and never a
    // text made of the end of one item and the start of the next.
    void find_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("hits");
        QTest::newRow("in two names") << "rose" << QList<int>{0, 1};
        QTest::newRow("one letter everywhere it is") << "l" << QList<int>{2, 3};
        QTest::newRow("sku") << "rr-1" << QList<int>{0};
        QTest::newRow("barcode at the very end") << "123" << QList<int>{3};
        QTest::newRow("variant name") << "lily large" << QList<int>{2};
        QTest::newRow("across two items") << "4700rose" << QList<int>{};
        QTest::newRow("end of one, start of the next") << "00ro" << QList<int>{};
        QTest::newRow("nothing") << "orchid" << QList<int>{};
        QTest::newRow("a digit of a sku and of a barcode") << "1" << QList<int>{0, 3};
        QTest::newRow("a whole code") << "4700" << QList<int>{0};
        QTest::newRow("two runs of digits of one item") << "47001" << QList<int>{};
        QTest::newRow("the same the other way") << "14700" << QList<int>{};
        QTest::newRow("digits of two items") << "00123" << QList<int>{};
    }
    void find()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, hits);
        const QList<core::ItemPtr> items = catalog();
        SearchIndex index;
        index.reset(items);
        QVERIFY(index.extend(items.size()));
        QCOMPARE(index.find(query), hits);
        QList<int> matching;
        for (int i = 0; i < items.size(); ++i)
            if (items.at(i)->matches(query)) matching << i;
        QCOMPARE(index.find(query), matching);
    }

    // Codes of few digits, repeated and overlapping, some in two runs of
    // one item: every query of ones and twos up to six long finds what the
    // items' own match finds, each item once, over all the items and among
    // some of them.
    void digitsFindEveryOverlap()
    {
        const QStringList codes{QStringLiteral("1121"), QStringLiteral("2112"), QStringLiteral("12121"),
                                QStringLiteral("211"),  QStringLiteral("1"),    QStringLiteral("221122112"),
                                QStringLiteral("111112"), QStringLiteral("2")};
        QList<core::ItemPtr> items;
        for (int i = 0; i < codes.size(); ++i) {
            items << tilltest::item(QStringLiteral("v%1").arg(i), 10, QStringLiteral("Stem"));
            items.last()->barcode = codes.at(i);
        }
        items[1]->sku = QStringLiteral("12-21");  // two runs of one item
        items[6]->sku = QStringLiteral("1111");   // the same four digits in the sku and the code
        SearchIndex index;
        index.reset(items);
        QVERIFY(index.extend(items.size()));
        const QList<int> among{0, 2, 5, 6};
        QStringList queries{QString()};
        for (int length = 1; length <= 6; ++length) {
            QStringList longer;
            for (const QString& q : std::as_const(queries)) longer << q + QLatin1Char('1') << q + QLatin1Char('2');
            queries = longer;
            for (const QString& query : std::as_const(queries)) {
                QList<int> matching;
                QList<int> matchingAmong;
                for (int i = 0; i < items.size(); ++i) {
                    if (!items.at(i)->matches(query)) continue;
                    matching << i;
                    if (among.contains(i)) matchingAmong << i;
                }
                QVERIFY2(index.find(query) == matching, qPrintable(query));
                QVERIFY2(index.find(query, &among) == matchingAmong, qPrintable(query));
            }
        }
    }

    // A longer query looks only among the hits of the shorter one.
    void narrows()
    {
        const QList<core::ItemPtr> items = catalog();
        SearchIndex index;
        index.reset(items);
        index.extend(items.size());
        const QList<int> among{1, 2, 3};
        QCOMPARE(index.find(QStringLiteral("ros"), &among), QList<int>{1});
        QCOMPARE(index.find(QStringLiteral("i"), &among), (QList<int>{2, 3}));
        QCOMPARE(index.find(QStringLiteral("12"), &among), QList<int>{3});
    }

    // Built a slice at a time, the index serves only once it holds every
    // item of that very list.
    void coversOnlyItsCompleteList()
    {
        const QList<core::ItemPtr> items = catalog();
        SearchIndex index;
        index.reset(items);
        QVERIFY(!index.extend(3));
        QVERIFY(!index.covers(items));
        QVERIFY(index.extend(3));
        QVERIFY(index.covers(items));
        QVERIFY(!index.covers(catalog()));
    }
};

KESTROVA_TEST_GUILESS(SearchIndexTest)
#include "test_search_index.moc"
