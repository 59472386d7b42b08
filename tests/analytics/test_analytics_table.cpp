#include "test_registry.h"
#include "analytics/an_style.h"
#include "analytics/an_tab.h"
#include "analytics/analytics_widgets.h"

#include <QHBoxLayout>
#include <QImage>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

using analytics::AnCell;
using analytics::AnRow;
using analytics::AnTable;
using analytics::AnTableRow;
using analytics::ClampText;

namespace {

// The cells as separate views, as a table made them before its rows
// painted their texts and badges: the look a painted row must keep.
QWidget* badgeCellView(const QString& text, const QColor& color)
{
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(new QWidget, 1, Qt::AlignVCenter);
    h->addWidget(analytics::badge(text, color), 0, Qt::AlignVCenter);
    return box;
}

// A tab whose page is one long table made as the reader scrolls.
class LongTableTab final : public analytics::AnTab {
public:
    static constexpr int kCount = 1000;

protected:
    QList<Request> requests() override { return {}; }
    QList<QWidget*> body() override
    {
        return {new AnTable({QStringLiteral("Product"), QStringLiteral("Qty")}, kCount,
                            [](int i) { return AnRow{{QStringLiteral("Product %1").arg(i), QString::number(i)}, {}, {}}; },
                            {4, 1}, true)};
    }
};

// A tab with two long tables, one above the other; the first one can be
// left out of the next build (as a filter does).
class TwoTablesTab final : public analytics::AnTab {
public:
    static constexpr int kCount = 1000;
    bool showFirst = true;

protected:
    QList<Request> requests() override { return {}; }
    QList<QWidget*> body() override
    {
        const auto table = [](const QString& title, int count) {
            return new AnTable({title, QStringLiteral("Qty")}, count,
                               [title](int i) { return AnRow{{QStringLiteral("%1 %2").arg(title).arg(i), QString::number(i)}, {}, {}}; },
                               {4, 1}, true);
        };
        QList<QWidget*> out;
        if (showFirst) out << table(QStringLiteral("Product"), kCount);
        out << table(QStringLiteral("Customer"), kCount);
        return out;
    }
};

}  // namespace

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

    // A table (or column) hidden while its rows are being made stops making
    // them, and goes on when shown again.
    void hiddenTableStopsMakingRows_data()
    {
        QTest::addColumn<bool>("column");
        QTest::newRow("table") << false;
        QTest::newRow("column") << true;
    }
    void hiddenTableStopsMakingRows()
    {
        QFETCH(bool, column);
        constexpr int kCount = 2000;
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* v = new QVBoxLayout(content);
        QWidget* rows = nullptr;
        std::function<int()> made;
        if (column) {
            auto* lazy = new analytics::AnLazyRows(kCount, [](int) {
                auto* row = new QWidget;
                row->setFixedHeight(40);
                return row;
            });
            made = [lazy] { return lazy->madeRows(); };
            rows = lazy;
        } else {
            auto* table = new AnTable({QStringLiteral("Product")}, kCount,
                                      [](int i) { return AnRow{{QStringLiteral("Product %1").arg(i)}, {}, {}}; }, {1}, true);
            made = [table] { return table->madeRows(); };
            rows = table;
        }
        v->addWidget(rows);
        v->addStretch(1);
        area.setWidget(content);
        area.resize(800, 600);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTest::qWait(50);
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        rows->hide();  // another tab in front, while the next batch is on its way
        const int atHiding = made();
        QTest::qWait(300);
        QCOMPARE(made(), atHiding);
        rows->show();
        for (int step = 0; step < 300 && made() < kCount; ++step) {
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
            QTest::qWait(5);
        }
        QCOMPARE(made(), kCount);
    }

    // A page made again (F5, a period, a width class) keeps the reader's
    // place in a long table: its rows are made down to it again.
    void rebuiltTabKeepsThePlace()
    {
        LongTableTab tab;
        tab.resize(900, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        tab.applyAnswers({{QStringLiteral("rows"), 1}});
        QScrollBar* bar = tab.scrollArea()->verticalScrollBar();
        const auto table = [&tab] { return tab.scrollArea()->widget()->findChild<AnTable*>(); };
        for (int step = 0; step < 300 && table()->madeRows() < 600; ++step) {
            bar->setValue(bar->maximum());
            QTest::qWait(5);
        }
        QVERIFY(table()->madeRows() >= 600);
        QTest::qWait(50);  // laid out
        const int place = table()->rowWidget(550)->mapTo(tab.scrollArea()->widget(), QPoint()).y();
        QVERIFY(place > 10000);
        bar->setValue(place);
        QTest::qWait(20);
        QCOMPARE(bar->value(), place);

        const int madeBefore = table()->madeRows();
        tab.rebuild();
        // Made down to the reader's place, not every row made before.
        QVERIFY(table()->madeRows() > 550);
        QVERIFY2(table()->madeRows() < madeBefore, qPrintable(QStringLiteral("%1 of %2").arg(table()->madeRows()).arg(madeBefore)));
        QTest::qWait(50);
        QCOMPARE(bar->value(), place);
        QCOMPARE(table()->rowWidget(550)->mapTo(tab.scrollArea()->widget(), QPoint()).y(), place);
    }

    // Each table of a page made again keeps the rows its reader came to, by
    // table, not by its turn on the page; rows the reader scrolled past and
    // left (back at the top) are not made again until reached.
    void rebuiltPageMakesRowsDownToTheReadersPlace_data()
    {
        QTest::addColumn<bool>("backToTop");
        QTest::addColumn<bool>("showFirst");  // in the new build
        QTest::addColumn<int>("firstAtMost");  // rows of the first table made by the new build
        QTest::newRow("back at the top") << true << true << 90;
        QTest::newRow("the first table left out") << false << false << 0;
        QTest::newRow("deep in the first table") << false << true << TwoTablesTab::kCount;
    }
    void rebuiltPageMakesRowsDownToTheReadersPlace()
    {
        QFETCH(bool, backToTop);
        QFETCH(bool, showFirst);
        QFETCH(int, firstAtMost);
        TwoTablesTab tab;
        tab.resize(900, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        tab.applyAnswers({{QStringLiteral("rows"), 1}});
        QScrollBar* bar = tab.scrollArea()->verticalScrollBar();
        const auto tables = [&tab] { return tab.scrollArea()->widget()->findChildren<AnTable*>(); };
        // The reader went 400 rows down the first table; the second, far
        // below, has its first batch.
        constexpr int madeBefore = 400;
        tables().first()->makeRowsUpTo(madeBefore);
        QTRY_VERIFY(bar->maximum() > 15000);  // laid out
        QCOMPARE(tables().last()->madeRows(), AnTable::kRowBatch);
        bar->setValue(backToTop ? 0 : tables().first()->rowWidget(350)->mapTo(tab.scrollArea()->widget(), QPoint()).y());
        const int place = bar->value();
        QVERIFY(backToTop || place > 10000);

        tab.showFirst = showFirst;
        tab.rebuild();
        const QList<AnTable*> now = tables();
        QCOMPARE(now.size(), showFirst ? 2 : 1);
        const int first = showFirst ? now.first()->madeRows() : 0;
        QVERIFY2(first <= firstAtMost, qPrintable(QString::number(first)));
        // The second is not made down to where the reader stood in the first.
        QVERIFY2(now.last()->madeRows() < madeBefore, qPrintable(QString::number(now.last()->madeRows())));
        if (showFirst) {
            // The place the reader stands at is there again.
            QVERIFY(first >= std::min(madeBefore, AnTable::kRowBatch));
            if (!backToTop) QVERIFY(first >= madeBefore - 2 * AnTable::kRowBatch);
            QTest::qWait(50);
            QCOMPARE(bar->value(), place);
        }
    }

    // A row paints its text and badge cells where the views they stood for
    // were, with the same pixels, in both directions; a text too long for
    // its column is cut with an ellipsis; a tap anywhere on the row opens it.
    void paintedCellsLookAsTheirViews_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("width");
        QTest::newRow("left to right") << Qt::LeftToRight << 900;
        QTest::newRow("right to left") << Qt::RightToLeft << 900;
        QTest::newRow("narrow") << Qt::LeftToRight << 420;
    }
    void paintedCellsLookAsTheirViews()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, width);
        const QString longName = QStringLiteral("Bouquet of forty-one garden roses with eucalyptus, pistachio leaves, seasonal berries and a silk ribbon");
        const QColor green = QColor::fromRgba(analytics::kGreen), blue = QColor::fromRgba(analytics::kBlue);
        int taps = 0, linkTaps = 0;
        const QStringList columns{QStringLiteral("Product"), QStringLiteral("Profit"), QStringLiteral("Class"),
                                  QStringLiteral("Qty"), QStringLiteral("Supplier")};
        AnTable painted(columns,
                        {AnRow{{longName, AnCell::styled(QStringLiteral("1 200 000"), 600, green, Qt::AlignTrailing),
                                AnCell::badged(QStringLiteral("A"), blue), QStringLiteral("12"),
                                AnCell::linked(longName, [&linkTaps] { ++linkTaps; })},
                               [&taps] { ++taps; },
                               {}}},
                        {4, 2, 1, 1, 3}, true);
        auto* linkView = new ClampText(longName, 14, 500, blue, 2);
        linkView->setTapAction([] {});
        AnTable views(columns,
                      {AnRow{{new ClampText(longName, 14, 400, analytics::style::ink(), 1, Qt::AlignLeading),
                              new ClampText(QStringLiteral("1 200 000"), 14, 600, green, 1, Qt::AlignTrailing),
                              badgeCellView(QStringLiteral("A"), blue),
                              new ClampText(QStringLiteral("12"), 14, 400, analytics::style::ink(), 1, Qt::AlignTrailing),
                              linkView},
                             {},
                             {}}},
                      {4, 2, 1, 1, 3}, true);
        for (AnTable* table : {&painted, &views}) {
            table->setLayoutDirection(direction);
            table->resize(width, table->sizeHint().height());
            table->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&painted));
        QVERIFY(QTest::qWaitForWindowExposed(&views));
        auto* row = qobject_cast<AnTableRow*>(painted.rowWidget(0));
        QVERIFY(row);
        QCOMPARE(row->findChildren<QWidget*>().size(), 0);
        QCOMPARE(row->paintedTexts(),
                 (QStringList{longName, QStringLiteral("1 200 000"), QStringLiteral("A"), QStringLiteral("12"), longName}));
        QCOMPARE(row->geometry(), views.rowWidget(0)->geometry());
        QCOMPARE(row->grab().toImage(), views.rowWidget(0)->grab().toImage());

        QVERIFY(row->shownText(0).endsWith(QChar(0x2026)));
        QVERIFY(row->shownText(0).size() < longName.size());
        QCOMPARE(row->shownText(1), QStringLiteral("1 200 000"));
        const QRect first = row->paintedRect(0);
        QCOMPARE(first.left() < row->width() / 2, direction == Qt::LeftToRight);

        // The link goes on to a second line and is cut at its end.
        QCOMPARE(row->shownText(4).count(QLatin1Char('\n')), 1);
        QVERIFY(row->shownText(4).endsWith(QChar(0x2026)));

        QTest::mouseClick(row, Qt::LeftButton, {}, row->paintedRect(3).center());
        QCOMPARE(taps, 1);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->paintedRect(4).center());
        QCOMPARE(linkTaps, 1);
        QCOMPARE(taps, 1);
    }

    // A figure painted over the row's height sits where a text view laid out
    // without an alignment drew it (the plan cards' figures), in any size.
    void paintedFigureLooksAsItsView_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("height");
        QTest::newRow("16 extra bold") << qreal(16) << 800 << 64;
        QTest::newRow("14 regular, odd height") << qreal(14) << 400 << 57;
    }
    void paintedFigureLooksAsItsView()
    {
        QFETCH(qreal, size);
        QFETCH(int, weight);
        QFETCH(int, height);
        const QColor red = QColor::fromRgba(analytics::kRed);
        AnTableRow painted({}, std::nullopt), viewed({}, std::nullopt);
        for (AnTableRow* row : {&painted, &viewed}) {
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(12, 8, 12, 8);
            h->setSpacing(8);
            h->addWidget(new QWidget, 3);
        }
        AnCell cell = AnCell::styled(QStringLiteral("1 250"), weight, red, Qt::AlignLeading);
        cell.size = size;
        painted.addPaintedCell(static_cast<QHBoxLayout*>(painted.layout()), cell, Qt::AlignLeading, 2, true);
        auto* view = new ClampText(QStringLiteral("1 250"), size, weight, red);
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        static_cast<QHBoxLayout*>(viewed.layout())->addWidget(view, 2);
        for (AnTableRow* row : {&painted, &viewed}) {
            row->resize(300, height);
            row->show();
            QVERIFY(QTest::qWaitForWindowExposed(row));
        }
        QCOMPARE(painted.paintedRect(0), view->geometry());
        QCOMPARE(painted.grab().toImage(), viewed.grab().toImage());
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

    // The lines a text keeps for the widths it was asked for are the lines
    // the text gives at that width, however many widths came in between.
    void keptLinesAreTheTextsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::newRow("one line") << QStringLiteral("Red roses, long stem, bunch of fifteen") << 1;
        QTest::newRow("two lines") << QStringLiteral("Red roses, long stem, bunch of fifteen") << 2;
        QTest::newRow("three lines of one word") << QStringLiteral("Chrysanthemumsandgypsophila") << 3;
        QTest::newRow("empty") << QString() << 2;
    }
    void keptLinesAreTheTextsLines()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        const QFont font = analytics::style::font(14, 500);
        const analytics::style::ClampedLines kept(text, font, maxLines);
        const QList<int> widths{400, 40, 120, 1, 400, 75, 200, 260, 40, 120};
        for (int round = 0; round < 2; ++round)
            for (int width : widths) {
                const QStringList expected = analytics::style::clampLines(text, font, width, maxLines);
                QCOMPARE(kept.at(width), expected);
                QCOMPARE(kept.countAt(width), int(std::max<qsizetype>(1, expected.size())));
                QVERIFY(kept.at(width).size() <= maxLines);
            }
        // A width the text fits leaves it whole.
        QCOMPARE(kept.at(int(kept.naturalWidth()) + 1), QStringList{text});
    }
};

KESTROVA_TEST(AnalyticsTableTest)
#include "test_analytics_table.moc"
