#include "test_registry.h"
#include "analytics/analytics_widgets.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using analytics::AnRow;
using analytics::AnTable;

// A long table makes its rows as the reader scrolls to them, each once and in
// order; a short one, or one given its rows, has them all at once.
class AnalyticsTableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void longTableMakesRowsAsTheyAreReached_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::newRow("columns") << true;
        QTest::newRow("stacked") << false;
    }
    void longTableMakesRowsAsTheyAreReached()
    {
        QFETCH(bool, wide);
        constexpr int kCount = 1000;
        QList<int> asked;
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* table = new AnTable({QStringLiteral("Product"), QStringLiteral("Qty")}, kCount,
                                  [&asked](int i) {
                                      asked << i;
                                      return AnRow{{QStringLiteral("Product %1").arg(i), QString::number(i)}, {}, {}};
                                  },
                                  {4, 1}, wide);
        column->addWidget(table);
        column->addStretch(1);
        area.setWidget(content);
        area.resize(800, 600);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTest::qWait(50);

        QCOMPARE(table->rowCount(), kCount);
        QVERIFY(table->madeRows() >= AnTable::kRowBatch);
        QVERIFY2(table->madeRows() < kCount, qPrintable(QString::number(table->madeRows())));
        QCOMPARE(table->rowWidget(table->madeRows()), nullptr);

        // Scrolling to the end, again and again, reaches every row.
        for (int step = 0; step < 200 && table->madeRows() < kCount; ++step) {
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
            QTest::qWait(5);
        }
        QCOMPARE(table->madeRows(), kCount);
        QVERIFY(table->rowWidget(kCount - 1));
        QCOMPARE(asked.size(), qsizetype(kCount));
        for (int i = 0; i < kCount; ++i) QCOMPARE(asked.at(i), i);
        QVERIFY(table->rowWidget(kCount - 1)->geometry().top() > table->rowWidget(kCount - 2)->geometry().top());
    }

    void longColumnMakesRowsAsTheyAreReached()
    {
        constexpr int kCount = 700;
        QList<int> asked;
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* rows = new analytics::AnLazyRows(kCount, [&asked](int i) {
            asked << i;
            auto* row = new QWidget;
            row->setFixedHeight(40);
            return row;
        });
        column->addWidget(rows);
        column->addStretch(1);
        area.setWidget(content);
        area.resize(800, 600);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTest::qWait(50);
        QVERIFY(rows->madeRows() >= AnTable::kRowBatch);
        QVERIFY(rows->madeRows() < kCount);
        for (int step = 0; step < 200 && rows->madeRows() < kCount; ++step) {
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
            QTest::qWait(5);
        }
        QCOMPARE(rows->madeRows(), kCount);
        for (int i = 0; i < kCount; ++i) QCOMPARE(asked.at(i), i);
        QCOMPARE(asked.size(), qsizetype(kCount));
    }

    void rowsGivenAreAllMade()
    {
        QList<AnRow> rows;
        for (int i = 0; i < 3 * AnTable::kRowBatch; ++i) rows << AnRow{{QStringLiteral("Line %1").arg(i)}, {}, {}};
        AnTable table({QStringLiteral("Name")}, rows, {}, true);
        QCOMPARE(table.madeRows(), 3 * AnTable::kRowBatch);

        int asked = 0;
        AnTable shortOne({QStringLiteral("Name")}, 5, [&asked](int i) {
            ++asked;
            return AnRow{{QString::number(i)}, {}, {}};
        }, {}, true);
        QCOMPARE(shortOne.madeRows(), 5);
        QCOMPARE(asked, 5);
    }
};

KESTROVA_TEST(AnalyticsTableTest)
#include "test_analytics_table.moc"
