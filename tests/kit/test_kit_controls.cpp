// Behaviour and geometry of the kit controls (layout, tables, toolbar, pager,
// pills, facts) in both reading directions.
#include "test_registry.h"
#include "shell_fixture.h"
#include "kit_test_support.h"
#include "kit/initials.h"
#include "kit/button.h"
#include "kit/chip.h"
#include "kit/facts.h"
#include "kit/flow.h"
#include "kit/layout.h"
#include "kit/number_field.h"
#include "kit/pager.h"
#include "kit/pills.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/toolbar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

using namespace kit;

namespace {

using kittest::leftIn;
using kittest::rightIn;
using kittest::showAt;

// The edges of a column box of a heading or a row, in `ref`.
int columnLeftIn(const QWidget* owner, const QRect& box, const QWidget* ref) { return owner->mapTo(ref, box.topLeft()).x(); }
// Maps into the shared ancestor `ref`, because a heading and a row each place their column boxes
// in their own coordinates. Two boxes can only be compared for alignment in one common frame.
int columnRightIn(const QWidget* owner, const QRect& box, const QWidget* ref)
{
    // QRect::right() is left + width - 1, so 1 is added to get the edge just past the box. A box
    // at x 10 with width 5 has right() 14 and gives 15 here.
    return owner->mapTo(ref, QPoint(box.right() + 1, 0)).x();
}

// Each column has a title, a flex share and a flag that makes it an end column, as amounts are.
// The shares add up to 9, which the width checks in rowCellsLineUpWithTheHeading rely on, so a
// change here has to be carried over there.
QList<Col> fourCols()
{
    return {{QStringLiteral("Товар"), 4, false},
            {QStringLiteral("Статус"), 2, false},
            {QStringLiteral("Кол-во"), 1, true},
            {QStringLiteral("Сумма"), 2, true}};
}

}  // namespace

// Qt Test runs each private slot as one test, and a slot ending in _data fills the rows for the
// slot of the same name, which then runs once per row. The tests share no members; the state that
// passes between them is the application's layout direction, so a new test that sets it relies on
// cleanup() to put it back.
class KitControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test.
    void initTestCase() { shelltest::setUpTheme(); }
    // Runs after every test function and every data row, also when a check has failed. QCOMPARE
    // and QVERIFY return from the slot at the first failure, so a reset at the end of a test body
    // would be skipped and the following tests would run right to left.
    void cleanup() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    // ---- layout ----
    void desktopLayoutFromWidth1000()
    {
        // The limit is inclusive: 999 is still narrow and 1000 already counts as desktop.
        QVERIFY(!isPcWidth(999));
        QVERIFY(isPcWidth(1000));
        QWidget window;
        // Only the window is resized below, never this child, so isPc() has to answer from the
        // width of the window the widget sits in and not from the widget's own.
        auto* inner = new QWidget(&window);
        window.resize(999, 300);
        QVERIFY(!isPc(inner));
        window.resize(1000, 300);
        QVERIFY(isPc(inner));
    }

    void pcSplitGivesMainTheRest()
    {
        auto* main = new QWidget;
        PcSplit alone(main);
        showAt(&alone, 1200, 600);
        // With no side card, the main part takes everything inside a margin of 16 on each side:
        // 1200 - 32 = 1168.
        QCOMPARE(main->width(), 1200 - 32);
        QCOMPARE(main->geometry().topLeft(), QPoint(16, 16));

        auto* main2 = new QWidget;
        auto* side = new SideCard({new CardTitle(QStringLiteral("Детали"))});
        PcSplit split(main2, side);
        showAt(&split, 1200, 600);
        QCOMPARE(side->width(), 380);
        // The side card keeps a fixed 380 and a gap of 16 separates the two, so the main part gets
        // 1200 - 32 - 16 - 380 = 772.
        QCOMPARE(main2->width(), 1200 - 32 - 16 - 380);
        // The card is stretched to the full height inside the margins, 568, although it holds no
        // more than a title.
        QCOMPARE(side->height(), 600 - 32);
    }

    void cardActionsShareTheWidth()
    {
        int pressed = 0;
        CardActions single({QStringLiteral("Сохранить"), [&] { ++pressed; }});
        showAt(&single, 332);
        // Without a second action there is no secondary button at all, and the accessor returns
        // null, so callers must check before using it.
        QVERIFY(!single.secondaryButton());
        QCOMPARE(single.primaryButton()->width(), 332);
        QCOMPARE(single.primaryButton()->height(), 44);
        QTest::mouseClick(single.primaryButton(), Qt::LeftButton);
        QCOMPARE(pressed, 1);

        // The primary action has a label but an empty callback, the secondary one a callback that
        // does nothing. The enabled checks below depend on that difference: an empty callback is
        // not the same as one without effect.
        CardActions both({QStringLiteral("Сохранить"), {}}, CardActions::Action{QStringLiteral("Отмена"), [] {}});
        showAt(&both, 332);
        const int secondary = both.secondaryButton()->width();
        const int primary = both.primaryButton()->width();
        QCOMPARE(secondary + primary + 12, 332);
        // Checks the two to three split without dividing. Of the 332, 320 are left after the gap
        // of 12, giving 128 and 192, and 128 * 3 = 192 * 2. Moving one pixel from one button to
        // the other shifts the difference by 5 (129 * 3 - 191 * 2 = 5), so the tolerance allows
        // exactly one pixel of rounding.
        QVERIFY(qAbs(secondary * 3 - primary * 2) <= 5);
        QVERIFY(!both.primaryButton()->isEnabled());  // an absent action shows the button disabled
        QVERIFY(both.secondaryButton()->isEnabled());
    }

    // Two buttons whose labels do not fit the usual two to three split share
    // the width by what they need, and stack when even that is too little.
    void cardActionsMakeRoomForLongLabels_data()
    {
        // At 330 the buttons have 318 to share, which at two to three is about 127 and 191. The
        // first two rows need another split because one label is too long for its share. In the
        // third row both are long, and in the fourth the labels of the first row meet a width of
        // 250, so those two stack.
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("long primary") << "Сохранить изменения" << "Отмена" << 330 << false;
        QTest::newRow("long secondary") << "Да" << "Отменить все изменения" << 330 << false;
        QTest::newRow("both long") << "Сохранить изменения" << "Отменить изменения" << 330 << true;
        QTest::newRow("narrow") << "Сохранить изменения" << "Отмена" << 250 << true;
    }
    void cardActionsMakeRoomForLongLabels()
    {
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(int, width);
        QFETCH(bool, stacked);
        CardActions actions({primary, [] {}}, CardActions::Action{secondary, [] {}});
        showAt(&actions, width);
        // shownText() is the label as painted, after any cutting, so equality with the full text
        // means that nothing was cut. The retry gives the layout up to a second to settle after
        // showing; the checks after it can then be made at once.
        QTRY_COMPARE_WITH_TIMEOUT(actions.primaryButton()->shownText(), primary, 1000);
        QCOMPARE(actions.secondaryButton()->shownText(), secondary);
        // When stacked, the secondary button is on top and the primary below it. Side by side,
        // both have the same y and the comparison is false.
        QCOMPARE(actions.primaryButton()->y() > actions.secondaryButton()->y(), stacked);
        if (stacked) {
            QCOMPARE(actions.primaryButton()->width(), width);
            QCOMPARE(actions.secondaryButton()->width(), width);
            // The buttons keep their height of 44 when stacked, with the same gap of 12 that
            // separates them side by side.
            QCOMPARE(actions.primaryButton()->y(), actions.secondaryButton()->y() + 44 + 12);
        } else {
            QCOMPARE(actions.primaryButton()->width() + actions.secondaryButton()->width() + 12, width);
        }
    }

    void longButtonLabelIsCut()
    {
        // A lone button has no neighbour to take width from and nothing to stack with, so at 200
        // cutting the label is what remains. The cut ends in U+2026, the single ellipsis
        // character, not in three dots.
        CardActions actions({QStringLiteral("Очень длинная надпись на основной кнопке карточки"), [] {}});
        showAt(&actions, 200);
        QVERIFY(actions.primaryButton()->shownText().endsWith(QChar(0x2026)));
    }

    // ---- tables ----
    void rowCellsLineUpWithTheHeading_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("ltr") << false;
        QTest::newRow("rtl") << true;
    }
    void rowCellsLineUpWithTheHeading()
    {
        QFETCH(bool, rtl);
        // Set before any widget is created, so that heading and row are built and laid out in the
        // direction under test from the start.
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget table;
        auto* column = new QVBoxLayout(&table);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* head = new TableHead(fourCols());
        // A cell can be given as text or as a ready widget, and this row uses both. It passes two
        // cells for four columns on purpose; the checks at the end of the test look at the two
        // that are missing.
        auto* row = new TableRowTile(fourCols(), {QStringLiteral("Розы"), new Pill(QStringLiteral("Готово"), Tone::success)});
        column->addWidget(head);
        column->addWidget(row);
        column->addStretch();
        showAt(&table, 900, 200);

        QCOMPARE(head->height(), 44);
        // 56 is a lower limit, not a fixed height: cellsFollowTheirChanges shows a tall cell
        // pushing the row beyond it.
        QVERIFY(row->height() >= 56);
        for (int i = 0; i < 4; ++i) {
            // Left edge and width together pin both sides of each column. They are checked for all
            // four columns, also those where the row has no cell, so a missing cell must not let
            // its neighbours spread out.
            QCOMPARE(columnLeftIn(row, row->columnRect(i), &table), columnLeftIn(head, head->columnRect(i), &table));
            QCOMPARE(row->columnRect(i).width(), head->columnRect(i).width());
        }
        // The 16 side inset of the heading equals the row's 4 + 12.
        const int firstEdge = rtl ? 900 - columnRightIn(head, head->columnRect(0), &table)
                                  : columnLeftIn(head, head->columnRect(0), &table);
        // Measured from the edge where reading starts: from the left normally, and as 900 minus
        // the right edge of the first column when right to left.
        QCOMPARE(firstEdge, 16);
        // Flex 4 : 2 : 1 : 2 of the width left after the gaps.
        const int room = 900 - 32 - 3 * 8;
        // The room is 900 - 32 - 24 = 844, so the share of 4 in 9 is 375 and the share of 1 in 9
        // is 93. Two pixels are allowed for the rounding of the shares.
        QVERIFY(qAbs(head->columnRect(0).width() - room * 4 / 9) <= 2);
        QVERIFY(qAbs(head->columnRect(2).width() - room / 9) <= 2);
        // Columns run in the reading direction.
        if (rtl) QVERIFY(head->columnRect(0).left() > head->columnRect(1).left());
        else QVERIFY(head->columnRect(0).left() < head->columnRect(1).left());
        // Each heading label fills its column.
        for (int i = 0; i < 4; ++i) QCOMPARE(head->label(i)->geometry(), head->columnRect(i));
        // Missing cells are empty.
        QVERIFY(row->cellWidget(0));
        // Text cells and widget cells can both be reached through cellWidget(). For a column
        // without a cell it returns null, so it cannot be used unchecked.
        QVERIFY(row->cellWidget(1));
        QVERIFY(!row->cellWidget(2));
        QVERIFY(!row->cellWidget(3));
    }

    // A narrow table keeps every heading whole, and its rows keep to the
    // heading's columns.
    void narrowColumnsKeepTheirHeadings()
    {
        QWidget table;
        auto* column = new QVBoxLayout(&table);
        column->setContentsMargins(0, 0, 0, 0);
        auto* head = new TableHead(fourCols());
        // The row is given no reference to the heading. Both work out the columns from equal
        // column lists and the same width, so they only stay aligned if both widen a narrow column
        // for its title in the same way.
        auto* row = new TableRowTile(fourCols(), {QStringLiteral("Розы"), QStringLiteral("Готово"), QStringLiteral("3"),
                                                  QStringLiteral("100")});
        column->addWidget(head);
        column->addWidget(row);
        // At 330 only 330 - 32 - 24 = 274 are left for the columns, and a flex share of 1 in 9
        // would be about 30 pixels. The columns therefore have to depart from their flex shares to
        // keep the titles whole.
        showAt(&table, 330, 200);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(head->label(i)->shownText(), head->label(i)->text());
            QCOMPARE(row->columnRect(i).width(), head->columnRect(i).width());
            QCOMPARE(columnLeftIn(row, row->columnRect(i), &table), columnLeftIn(head, head->columnRect(i), &table));
        }
    }

    void endColumnsAlignInTheRightPlaces_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("ltr") << false;
        QTest::newRow("rtl") << true;
    }
    void endColumnsAlignInTheRightPlaces()
    {
        QFETCH(bool, rtl);
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // One ordinary and one end column are enough to see both alignments; the same list serves
        // the heading, the row and the small table below.
        const QList<Col> cols = {{QStringLiteral("Name"), 2, false}, {QStringLiteral("Sum"), 1, true}};
        TableHead head(cols);
        showAt(&head, 600);
        // The heading of an end column sits at the end of the reading direction.
        QCOMPARE(head.label(1)->align(), TextLine::Align::End);
        // The amount is passed as plain text, so the row chooses its placement from the end flag
        // of the column alone.
        TableRowTile row(cols, {QStringLiteral("Roses"), QStringLiteral("120 000")});
        showAt(&row, 600);
        // Row cells: end columns at the right edge, others at the left edge, in both directions.
        auto* sum = row.cellWidget(1);
        // The physical right edge is expected for both data rows. The column itself moves to the
        // other side when right to left, but inside it the amount stays at the right, unlike the
        // heading label, whose alignment follows the reading direction.
        QCOMPARE(rightIn(sum, &row), row.columnRect(1).right() + 1);
        auto* name = row.cellWidget(0);
        QCOMPARE(leftIn(name, &row), row.columnRect(0).left());

        MiniTable mini(cols, {{QStringLiteral("Roses"), QStringLiteral("120 000")}});
        showAt(&mini, 600);
        // A small table differs from a row tile here: its cells carry the alignments End and
        // Start, like the heading, instead of being placed at a fixed side.
        QCOMPARE(mini.cell(0, 1)->align(), TextLine::Align::End);
        QCOMPARE(mini.cell(0, 0)->align(), TextLine::Align::Start);
    }

    // A cell that changes after the row is shown is placed again: an amount
    // stays at its column's end, a taller control makes the row taller.
    void cellsFollowTheirChanges()
    {
        const QList<Col> cols = {{QStringLiteral("Name"), 2, false}, {QStringLiteral("Sum"), 1, true}};
        // The control starts at a height of 20, which fits well within the least row height, so
        // the row begins at 56. Only the later change to 80 can make it grow.
        auto* control = new QWidget;
        control->setFixedSize(40, 20);
        QWidget table;
        auto* column = new QVBoxLayout(&table);
        column->setContentsMargins(0, 0, 0, 0);
        auto* row = new TableRowTile(cols, {control, QStringLiteral("5")});
        column->addWidget(row);
        // The stretch takes up the spare height of the 300 tall table. Without it the layout could
        // hand that height to the row, and its height would say nothing about its content.
        column->addStretch();
        showAt(&table, 600, 300);
        QCOMPARE(row->height(), 56);
        auto* sum = qobject_cast<TextLine*>(row->cellWidget(1));
        QVERIFY(sum);
        const int narrow = sum->width();
        // Both changes are made straight on the cell widgets, and the row is not told. It has to
        // notice by itself that a cell wants another size.
        sum->setText(QStringLiteral("120 000 000"));
        control->setFixedSize(40, 80);
        // The new layout comes through the event loop, so the test waits for the width to grow
        // first. Checking the edge sooner could pass on the old position.
        QTRY_VERIFY(sum->width() > narrow);
        QCOMPARE(rightIn(sum, row), row->columnRect(1).right() + 1);
        // A tall cell sets the row height with 8 above and 8 below: 80 + 16 = 96, and the control
        // therefore starts at y 8.
        QTRY_COMPARE(row->height(), 80 + 16);
        QCOMPARE(control->y(), 8);
    }

    void amountsShrinkNamesAreCut()
    {
        const QList<Col> cols = {{QStringLiteral("Name"), 1, false}, {QStringLiteral("Sum"), 1, true}};
        const QString longName = QStringLiteral("Букет из двадцати пяти красных роз с эвкалиптом");
        const QString longAmount = QStringLiteral("1 234 567 890 сум");
        TableRowTile row(cols, {longName, longAmount});
        // The two equal columns are far too narrow for either text, so both cells must give way,
        // each by its own rule: the name loses its end, the amount loses size but no digits.
        showAt(&row, 260);
        auto* name = qobject_cast<TextLine*>(row.cellWidget(0));
        auto* amount = qobject_cast<TextLine*>(row.cellWidget(1));
        QVERIFY(name && amount);
        QVERIFY(name->shownText().endsWith(QChar(0x2026)));
        QCOMPARE(amount->shownText(), longAmount);
        // A scale below 1 together with the full shownText() above proves that the amount was
        // shrunk and not cut, since a cut amount could be read as a different sum.
        QVERIFY(amount->scale() < 1.0);
        QVERIFY(amount->width() <= row.columnRect(1).width());

        // A pill in a narrow cell scales down as a whole.
        auto* pill = new Pill(QStringLiteral("Частично возвращён"), Tone::warning);
        TableRowTile pillRow({{QStringLiteral("Status"), 1, false}}, {pill});
        showAt(&pillRow, 90);
        // The test never turns scaling on, so the row must do it for a pill it takes as a cell.
        // dangerPillPaintsInItsTone covers the other side, where a pill on its own cuts its text.
        QVERIFY(pill->scaleToFit());
        QVERIFY(pill->scale() < 1.0);
        QCOMPARE(pill->shownText(), QStringLiteral("Частично возвращён"));
    }

    void selectedRowLookAnimates()
    {
        int taps = 0;
        // The third argument is the tap callback and the fourth the selected state at creation.
        // The remaining columns have no cells, which does not matter to the tap or the selection.
        TableRowTile row(fourCols(), {QStringLiteral("A")}, [&] { ++taps; }, true);
        showAt(&row, 800);
        // A row created as selected shows the full look at once; only a later change through
        // setSelected() is animated.
        QCOMPARE(row.selection(), 1.0);
        QVERIFY(row.isTappable());
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(100, 20));
        QCOMPARE(taps, 1);
        row.setSelected(false);
        QTest::qWait(80);
        // Strictly between the two ends, so the animation must still be running 80 ms after the
        // change. A duration near or below that would break this check, and one of more than about
        // a second would break the wait that follows.
        QVERIFY(row.selection() > 0.0 && row.selection() < 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(row.selection(), 0.0, 1000);

        TableRowTile inert(fourCols(), {QStringLiteral("B")});
        showAt(&inert, 800);
        // What makes a row tappable is the callback: this one is built without it.
        QVERIFY(!inert.isTappable());
        QTest::mouseClick(&inert, Qt::LeftButton, {}, QPoint(100, 20));  // nothing happens
    }

    void miniTableWithoutRowsShowsItsHeading()
    {
        MiniTable mini({{QStringLiteral("A"), 1, false}}, {});
        showAt(&mini, 300);
        QCOMPARE(mini.rowCount(), 0);
        // With no rows, the heading of 34 and a constant 2 remain; the same 2 comes back in the
        // height of the filled table below.
        QCOMPARE(mini.height(), 34 + 2);
        // The first data row has one cell for two columns and the second none. Both count as rows,
        // so short data does not drop a line.
        MiniTable two({{QStringLiteral("A"), 1, false}, {QStringLiteral("B"), 1, true}}, {{QStringLiteral("x")}, {}});
        showAt(&two, 300);
        QCOMPARE(two.rowCount(), 2);
        QCOMPARE(two.cell(0, 1)->text(), QString());  // a short row gives empty cells
        // Heading 34, two rows of at least 38 each and the constant 2 make 112 as the lower limit,
        // which must hold even though the second row is empty.
        QVERIFY(two.height() >= 34 + 2 * 38 + 2);
        // The first column is set heavier than the next one, 600 against 500. The second check
        // also shows that a missing cell still exists as an empty line with its font, whereas a
        // row tile returns null for it.
        QCOMPARE(two.cell(0, 0)->textFont().weight(), QFont::Weight(600));
        QCOMPARE(two.cell(0, 1)->textFont().weight(), QFont::Weight(500));
    }

    // ---- pager ----
    void pagerShowsOnlyTheLabelForOnePage_data()
    {
        // Zero pages, an empty list, has to behave like a single page and must not offer arrows
        // that lead nowhere.
        QTest::addColumn<int>("pages");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
    }
    void pagerShowsOnlyTheLabelForOnePage()
    {
        QFETCH(int, pages);
        PagerFooter pager(QStringLiteral("12 товаров"), 0, pages, [](int) {});
        showAt(&pager, 800);
        // The footer keeps its height of 52 when its controls are hidden, so the content above
        // does not jump when a second page appears.
        QCOMPARE(pager.height(), 52);
        QVERIFY(!pager.controlsShown());
    }

    // Under a narrow width the page numbers far from the current one give
    // way to the label; the current page stays, and they come back on a
    // wider width.
    void pagerLabelStaysWholeWhenNarrow()
    {
        // The page is counted from zero while the buttons show numbers from one, so page 5 of 12
        // is the button labelled 6.
        PagerFooter pager(QStringLiteral("587 товаров на складе"), 5, 12, [](int) {});
        showAt(&pager, 420);
        QTRY_COMPARE_WITH_TIMEOUT(pager.label()->shownText(), pager.label()->text(), 1000);
        QStringList shown;
        for (KitChip* b : pager.pageButtons()) shown << b->label();
        // The full set is five numbers, as the last check of the test shows, so any smaller count
        // means that some gave way. The exact number is left open because it depends on text
        // widths.
        QVERIFY(shown.size() < 5);
        QVERIFY(shown.contains(QStringLiteral("6")));
        // pageButtons() must list just the buttons on show; a hidden one left in the list would be
        // counted by callers as a page within reach.
        for (KitChip* b : pager.pageButtons()) QVERIFY(b->isVisible());
        pager.resize(800, pager.height());
        // Checked right after resize() with no waiting, so the pager has to bring its numbers back
        // while it handles the change of size.
        QCOMPARE(pager.pageButtons().size(), 5);
    }

    void pagerButtons_data()
    {
        // At most five numbers are shown, centred on the current page and shifted to stay within
        // the range. Page 5 of 12 gives 4 to 8; page 0 has nothing before it and gives 1 to 5;
        // page 11 gives 8 to 12. With fewer than five pages all of them are shown.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("prevEnabled");
        QTest::addColumn<bool>("nextEnabled");
        QTest::newRow("2 pages") << 0 << 2 << QStringList{"1", "2"} << "1" << false << true;
        QTest::newRow("12, first") << 0 << 12 << QStringList{"1", "2", "3", "4", "5"} << "1" << false << true;
        QTest::newRow("12, middle") << 5 << 12 << QStringList{"4", "5", "6", "7", "8"} << "6" << true << true;
        QTest::newRow("12, last") << 11 << 12 << QStringList{"8", "9", "10", "11", "12"} << "12" << true << false;
        QTest::newRow("3, last") << 2 << 3 << QStringList{"1", "2", "3"} << "3" << true << false;
    }
    void pagerButtons()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QStringList, labels);
        QFETCH(QString, current);
        QFETCH(bool, prevEnabled);
        QFETCH(bool, nextEnabled);
        QList<int> asked;
        // Collects the page of every call in order, so the clicks below are checked for their
        // number and sequence as well as for their values.
        PagerFooter pager(QStringLiteral("label"), page, pages, [&](int p) { asked << p; });
        showAt(&pager, 800);
        QVERIFY(pager.controlsShown());
        QStringList shown;
        QString selected;
        for (KitChip* b : pager.pageButtons()) {
            shown << b->label();
            QCOMPARE(b->size(), QSize(34, 34));
            // If several buttons were selected, the last would win here, and if none were, the
            // text would stay empty and the comparison with the expected label would fail.
            if (b->isSelected()) selected = b->label();
        }
        QCOMPARE(shown, labels);
        QCOMPARE(selected, current);
        QCOMPARE(pager.previousArrow()->isEnabled(), prevEnabled);
        QCOMPARE(pager.nextArrow()->isEnabled(), nextEnabled);
        // A disabled arrow is line-coloured, an enabled one ink.
        QCOMPARE(pager.previousArrow()->currentLabel(), palette::color(prevEnabled ? palette::ink : palette::line));

        // All three clicks are made in every data row. A click on a disabled arrow must report
        // nothing, which is why the expected list leaves that entry out.
        QTest::mouseClick(pager.previousArrow(), Qt::LeftButton);
        QTest::mouseClick(pager.nextArrow(), Qt::LeftButton);
        QTest::mouseClick(pager.pageButtons().first(), Qt::LeftButton);
        QList<int> expected;
        if (prevEnabled) expected << page - 1;
        if (nextEnabled) expected << page + 1;
        // Turns the label, counted from one, into the page counted from zero. For page 5 of 12 the
        // whole list is 4, 6, 3. The 6 after the 4 shows that a click only asks: had the pager
        // moved itself to page 4, the next arrow would have reported 5. The owner answers with
        // setPage().
        expected << labels.first().toInt() - 1;
        QCOMPARE(asked, expected);
    }

    void pagerCurrentPageButtonCallsToo()
    {
        QList<int> asked;
        PagerFooter pager(QString(), 1, 3, [&](int p) { asked << p; });
        showAt(&pager, 600);
        // Button 1 is the current page. The pager does not filter out such a click, so the owner
        // has to cope with being asked for the page it already shows.
        QTest::mouseClick(pager.pageButtons().at(1), Qt::LeftButton);
        QCOMPARE(asked, QList<int>{1});
        // Without onPage nothing reacts, and nothing breaks.
        PagerFooter inert(QString(), 1, 3);
        showAt(&inert, 600);
        QTest::mouseClick(inert.pageButtons().at(0), Qt::LeftButton);
        // On page 1 of 3 the next arrow has a page to go to, so the click is a fair trial of a
        // missing callback and not just of an arrow at the end of its range.
        QTest::mouseClick(inert.nextArrow(), Qt::LeftButton);
    }

    void pagerRunsInTheReadingDirection()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        PagerFooter pager(QStringLiteral("label"), 0, 3, [](int) {});
        showAt(&pager, 600);
        // The label at the right, the previous arrow right of the next one.
        QVERIFY(leftIn(pager.label(), &pager) > leftIn(pager.previousArrow(), &pager));
        // Together with the check above, the order from the right is label, previous, next: the
        // full mirror of the left-to-right footer.
        QVERIFY(leftIn(pager.previousArrow(), &pager) > leftIn(pager.nextArrow(), &pager));
    }

    void pagerPageChangeAnimates()
    {
        PagerFooter pager(QString(), 0, 3, [](int) {});
        showAt(&pager, 600);
        // The arguments are the new page and the number of pages, so the owner can change both in
        // one call.
        pager.setPage(1, 3);
        KitChip* second = pager.pageButtons().at(1);
        QVERIFY(second->isSelected());
        // isSelected() changes at once while selection(), the painted amount, is still on its way
        // to 1. Code that needs the state should ask the first; the second only tells how far the
        // look has come.
        QVERIFY(second->selection() < 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(second->selection(), 1.0, 1000);
        // Read after the animation has ended, as the fill may be a mix of colours before that.
        QCOMPARE(second->currentFill(), palette::color(palette::accent));
    }

    // ---- toolbar ----
    void searchReportsEveryChange()
    {
        QStringList seen;
        ToolbarSearch search(QStringLiteral("Поиск"), [&](const QString& t) { seen << t; });
        showAt(&search, 300);
        QCOMPARE(search.height(), 44);
        // The keys are sent to the search control itself, so it has to pass them on to wherever
        // the text is edited.
        QTest::keyClicks(&search, QStringLiteral("ro"));
        // One call for each key, with the whole text so far and not just the new letter. Nothing
        // is delayed or merged, so an owner that starts costly work on a change must hold it back
        // itself.
        QCOMPARE(seen, (QStringList{QStringLiteral("r"), QStringLiteral("ro")}));
        QTest::keyClick(&search, Qt::Key_Backspace);
        QCOMPARE(seen.last(), QStringLiteral("r"));
    }

    void dropdownWidthAndChoice()
    {
        // Starts with a value that no item has, so any choice reported later must have come
        // through the callback.
        QVariant chosen = QStringLiteral("unset");
        const QList<ToolbarDropdown::Item> items = {{QVariant(), QStringLiteral("Все")},
                                                    {QStringLiteral("cash"), QStringLiteral("Наличные")}};
        ToolbarDropdown shortOne(QStringLiteral("Все"), items, [&](const QVariant& v) { chosen = v; });
        ToolbarDropdown longOne(QStringLiteral("Все способы оплаты"), items, [&](const QVariant& v) { chosen = v; });
        // Without a fixed width, the dropdown asks for the room its label needs.
        QVERIFY(longOne.sizeHint().width() > shortOne.sizeHint().width());
        QCOMPARE(shortOne.sizeHint().height(), 40);

        // The last argument fixes the width at 160, which is too little for this label, so the
        // label is cut instead of the control growing.
        ToolbarDropdown fixed(QStringLiteral("Все способы оплаты в магазине и онлайн"), items,
                              [&](const QVariant& v) { chosen = v; }, std::nullopt, 160);
        showAt(&fixed, 160);
        QCOMPARE(fixed.width(), 160);
        QVERIFY(fixed.label()->shownText().endsWith(QChar(0x2026)));
        // The chevron stays at the end edge.
        QCOMPARE(rightIn(fixed.label(), &fixed) + 8 + 16 + 12, 160);

        // openMenu() returns while the menu is still open instead of waiting for a choice, which
        // lets the test trigger an action by hand. The actions are in the order of the items.
        QMenu* menu = fixed.openMenu();
        QCOMPARE(menu->actions().size(), 2);
        menu->actions().at(1)->trigger();
        QCOMPARE(chosen, QVariant(QStringLiteral("cash")));
        // The menu is opened again for the second choice and the pointer taken anew, so the test
        // does not depend on the first menu outliving its use.
        menu = fixed.openMenu();
        menu->actions().at(0)->trigger();
        QVERIFY(!chosen.isValid());  // the absent value of the "all" choice
        // Triggering an action from code does not by itself close a QMenu, so the popup is closed
        // here and not left open over the tests that follow.
        menu->close();
    }

    void filterChipsShowCounts()
    {
        QVariant chosen;
        // The count is optional, and the three items cover its three cases: absent, zero and
        // positive. An absent count shows nothing, but zero is shown as "0", so a test for a count
        // above zero would be wrong here.
        const QList<FilterChips::Item> items = {{QVariant(), QStringLiteral("Все"), std::nullopt},
                                                {QStringLiteral("new"), QStringLiteral("Новые"), 0},
                                                {QStringLiteral("done"), QStringLiteral("Готовые"), 12}};
        FilterChips chips(items, QStringLiteral("done"), [&](const QVariant& v) { chosen = v; });
        showAt(&chips, 600);
        QCOMPARE(chips.chip(0)->count(), QString());
        QCOMPARE(chips.chip(1)->count(), QStringLiteral("0"));
        // The chip must ask for more width than its bare label takes, or there would be no space
        // for the count beside it.
        QVERIFY(chips.chip(1)->sizeHint().width() > QFontMetrics(chips.chip(1)->font()).horizontalAdvance(QStringLiteral("Новые")));
        QVERIFY(chips.chip(2)->isSelected());
        QCOMPARE(chips.chip(2)->currentFill(), palette::color(palette::selectionFill));
        QCOMPARE(chips.chip(2)->currentLabel(), palette::color(palette::accent));
        QCOMPARE(chips.chip(0)->currentLabel(), palette::color(palette::ink));
        QTest::mouseClick(chips.chip(2), Qt::LeftButton);  // the selected chip calls too
        QCOMPARE(chosen, QVariant(QStringLiteral("done")));
        QTest::mouseClick(chips.chip(0), Qt::LeftButton);
        // The item without a value reports an invalid QVariant. Since `chosen` held "done" just
        // before, the click must really have replaced it.
        QVERIFY(!chosen.isValid());
    }

    void chipsWrapInNarrowWidths()
    {
        ChipTabs tabs({QStringLiteral("Продажи"), QStringLiteral("Товары"), QStringLiteral("Клиенты"), QStringLiteral("Финансы")}, 0,
                      [](int) {});
        // The tabs stand alone as a window, with no layout to apply height for width, so the
        // height for 200 is asked for and set by hand.
        tabs.resize(200, tabs.heightForWidth(200));
        tabs.show();
        QCoreApplication::processEvents();
        QVERIFY(tabs.chip(3)->y() > tabs.chip(0)->y());
        // Wrapped lines follow each other without a gap.
        for (int i = 1; i < 4; ++i)
            QVERIFY(tabs.chip(i)->y() == 0 || tabs.chip(i)->y() % tabs.chip(0)->height() == 0);
        // Every line is one chip tall with no space between, so a chip's y is a multiple of the
        // chip height: 0, h, 2h and so on.
        QCOMPARE(tabs.chip(3)->y() % tabs.chip(0)->height(), 0);
    }

    void segmentTabsAreEqualParts()
    {
        // -1 is no valid index, so a click that is not reported cannot pass for one on the first
        // part.
        int asked = -1;
        SegmentTabs tabs({QStringLiteral("День"), QStringLiteral("Неделя"), QStringLiteral("Очень длинный месяц")}, 0,
                         [&](int i) { asked = i; });
        showAt(&tabs, 608);
        QCOMPARE(tabs.height(), 40);
        const int w0 = tabs.partRect(0).width();
        QVERIFY(qAbs(tabs.partRect(1).width() - w0) <= 1);
        QVERIFY(qAbs(tabs.partRect(2).width() - w0) <= 1);
        // The bar keeps 4 free at each end, so 608 leaves 600 and each part gets exactly 200. The
        // width was chosen to divide evenly; at others the parts may differ by a pixel, as the
        // checks above allow.
        QCOMPARE(tabs.partRect(0).width() * 3, 600);
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.partRect(2).center());
        QCOMPARE(asked, 2);
        tabs.setIndex(2);
        // The fill moves to the new part gradually. Once the new part is full the old one must be
        // empty, so the two have to end together.
        QTRY_COMPARE_WITH_TIMEOUT(tabs.fillOf(2), 1.0, 1000);
        QCOMPARE(tabs.fillOf(0), 0.0);
    }

    // Parts are equal while every label fits one; otherwise a long label gets
    // the room it needs, in either reading direction, and the parts still
    // tile the bar.
    void segmentTabsMakeRoomForALongLabel_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("ltr") << false;
        QTest::newRow("rtl") << true;
    }
    void segmentTabsMakeRoomForALongLabel()
    {
        QFETCH(bool, rtl);
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        SegmentTabs tabs({QStringLiteral("День"), QStringLiteral("Неделя"), QStringLiteral("Очень длинный месяц")}, 0, {});
        showAt(&tabs, 388);
        // Equal parts of 388 - 8 = 380 would be about 126 each. Every label is shown whole, so the
        // last part must have taken room from the shorter ones.
        for (int i = 0; i < 3; ++i) QCOMPARE(tabs.shownLabel(i), tabs.label(i));
        QVERIFY(tabs.partRect(2).width() > tabs.partRect(0).width());
        // `first` is the leftmost part on screen and `last` the rightmost. Right to left the order
        // is reversed, so part 2 stands at the left.
        const QRect first = tabs.partRect(rtl ? 2 : 0);
        const QRect last = tabs.partRect(rtl ? 0 : 2);
        QVERIFY(qAbs(first.left() - 4) <= 1);
        // The bar ends 4 before its right edge, and QRect::right() is one less than the edge,
        // hence 388 - 5 = 383.
        QVERIFY(qAbs(last.right() - (388 - 5)) <= 1);
        // The middle part has to begin one pixel after right() of its left neighbour, whichever
        // part that is. One pixel off is accepted for rounding, but no real gap or overlap.
        QVERIFY(qAbs(tabs.partRect(1).left() - (rtl ? tabs.partRect(2) : tabs.partRect(0)).right() - 1) <= 1);
    }

    // A line of free text cut with an ellipsis shows its whole text in its
    // tooltip, and only while it is cut; a tooltip of the owner's is kept.
    void cutTextLineShowsItWholeInItsTooltip()
    {
        const QString text = QStringLiteral("Букет из двадцати пяти красных роз с эвкалиптом");
        // Showing the whole text in a tooltip must be asked for: this line is cut as well but
        // stays without one.
        TextLine plain(text, textFont(14), Qt::black);
        showAt(&plain, 120);
        QVERIFY(plain.toolTip().isEmpty());

        TextLine line(text, textFont(14), Qt::black);
        line.setWholeTextTip(true);
        showAt(&line, 120);
        QVERIFY(line.shownText() != text);
        QCOMPARE(line.toolTip(), text);
        // The line's own natural width with a little to spare, so the text surely fits. The
        // tooltip must go as soon as nothing is cut, or it would only repeat what can be read.
        line.resize(line.naturalWidth() + 10, line.height());
        QCOMPARE(line.shownText(), text);
        QVERIFY(line.toolTip().isEmpty());
        // The width now fits the text once but not twice, so the new text is cut without any
        // resize. The tooltip has to follow the change of text too.
        line.setText(text + text);
        QCOMPARE(line.toolTip(), text + text);

        TextLine owned(text, textFont(14), Qt::black);
        owned.setWholeTextTip(true);
        // Set by the owner before the line is first laid out at its narrow width. The automatic
        // tooltip must neither replace it nor clear it.
        owned.setToolTip(QStringLiteral("own"));
        showAt(&owned, 120);
        QCOMPARE(owned.toolTip(), QStringLiteral("own"));

        TextLine scaled(text, textFont(14), Qt::black);
        scaled.setWholeTextTip(true);
        // A line that shrinks to fit never loses any text, so there is nothing for a tooltip to
        // add.
        scaled.setOverflow(TextLine::Overflow::ScaleDown);
        showAt(&scaled, 120);
        QVERIFY(scaled.toolTip().isEmpty());
    }

    // A name too long for two lines at its width is shortened to two whole
    // lines, never cut through by the label's height.
    void clampedLabelKeepsWholeLines_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<bool>("cut");
        // `cut` says whether the name is expected to lose its end at that width: at 90 two lines
        // are not enough, at 190 they are, and at 600 one line would do.
        QTest::newRow("narrow") << 90 << false << true;
        QTest::newRow("narrow, right to left") << 90 << true << true;
        QTest::newRow("two lines") << 190 << false << false;
        QTest::newRow("one line") << 600 << false << false;
    }
    void clampedLabelKeepsWholeLines()
    {
        QFETCH(int, width);
        QFETCH(bool, rtl);
        QFETCH(bool, cut);
        const QString text = QStringLiteral("Rose Avalanche, White, 70 cm");
        QWidget box;
        // The direction is set on the box and not on the application, so the label gets it from
        // its parent.
        box.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto* column = new QVBoxLayout(&box);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel* label = plainLabel(text, textFont(14, 800), 0xFF101828);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Called before the label has a place or a width, so the clamp must act on later changes
        // of size and text, not just once here.
        clampToLines(label, 2);
        column->addWidget(label);
        column->addStretch(1);
        box.resize(width, 200);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_COMPARE(label->width(), width);

        const QFontMetrics fm(label->font());
        // Measures the height that the shown text needs when wrapped at the label's real width.
        // The 10000 is simply taller than any result, so the rectangle does not limit it.
        const int needed = fm.boundingRect(QRect(0, 0, label->contentsRect().width(), 10000), Qt::TextWordWrap, label->text()).height();
        QVERIFY2(needed <= label->height(), qPrintable(QStringLiteral("%1 needs %2, has %3").arg(label->text()).arg(needed).arg(label->height())));
        // Two lines hold at most one line break. A shortened text may carry its break in the text
        // itself, so label->text() need not be a plain start of the name.
        QVERIFY(label->text().count(QLatin1Char('\n')) <= 1);
        QCOMPARE(label->text().endsWith(QChar(0x2026)), cut);
        // The full name goes into the tooltip only while it is cut; otherwise the tooltip must be
        // empty.
        QCOMPARE(label->toolTip(), cut ? text : QString());
        if (!cut) QCOMPARE(label->text(), text);

        // Given room again, the whole name comes back; a new text is clamped in its turn.
        box.resize(600, 200);
        // At this point label->text() may hold the shortened form, so the clamp has to keep the
        // whole name elsewhere to restore it. Code that reads text() from a clamped label may get
        // the cut version.
        QTRY_COMPARE(label->text(), text);
        QVERIFY(label->toolTip().isEmpty());
        // Set while the label is wide, then narrowed. The clamp must take the new text as the one
        // to shorten from and not go back to the first name.
        label->setText(text + QStringLiteral(" ") + text);
        box.resize(width, 200);
        QTRY_COMPARE(label->width(), width);
        QVERIFY(label->text().count(QLatin1Char('\n')) <= 1);
    }

    void viewSwitchAlwaysReports()
    {
        QList<bool> asked;
        ViewSwitch sw(true, [&](bool grid) { asked << grid; });
        showAt(&sw, 86);
        QCOMPARE(sw.size(), QSize(86, 40));
        QCOMPARE(sw.segmentRect(0).size(), QSize(38, 32));
        // The switch starts with the grid chosen, so the first click is on the segment already
        // active and is still reported. Segment 0 reports true and segment 1 false.
        QTest::mouseClick(&sw, Qt::LeftButton, {}, sw.segmentRect(0).center());
        QTest::mouseClick(&sw, Qt::LeftButton, {}, sw.segmentRect(1).center());
        QCOMPARE(asked, (QList<bool>{true, false}));
    }

    void toolbarButtons()
    {
        int pressed = 0;
        KitButton* primary = toolbarPrimary(QStringLiteral("Добавить"), [&] { ++pressed; });
        // The icon is the helper's own choice, as the caller gives only a label and a callback.
        // The outlined helper, in contrast, has no icon unless one is passed.
        QCOMPARE(primary->icon(), std::optional<char32_t>(0xE13D));
        QCOMPARE(primary->kind(), KitButton::Kind::Filled);
        QVERIFY(primary->sizeHint().height() >= 44);
        QTest::mouseClick(primary, Qt::LeftButton);
        QCOMPARE(pressed, 1);
        KitButton* outlined = toolbarOutlined(QStringLiteral("Экспорт"), {});
        QVERIFY(!outlined->icon());
        // As with the card actions, an empty callback gives a disabled button, so a caller can
        // leave an action out without disabling anything itself.
        QVERIFY(!outlined->isEnabled());
        KitButton* withIcon = toolbarOutlined(QStringLiteral("Экспорт"), [] {}, 0xE0FF);
        QCOMPARE(withIcon->icon(), std::optional<char32_t>(0xE0FF));
        QCOMPARE(withIcon->labelColor(), palette::color(palette::accent));
        KitButton* noAction = toolbarPrimary(QStringLiteral("Добавить"), {});
        QVERIFY(!noAction->isEnabled());
        // The buttons were never given a parent or put in a layout, so nothing else would delete
        // them. Normally a toolbar's parent widget takes that over.
        for (KitButton* b : {primary, outlined, withIcon, noAction}) delete b;
    }

    // ---- pills and facts ----
    void toneColoursOfTheTable_data()
    {
        // The tone travels as an int and is cast back in the test, so the column needs no metatype
        // for the enum. The colours are ARGB with full alpha, compared exactly.
        QTest::addColumn<int>("tone");
        QTest::addColumn<QRgb>("background");
        QTest::addColumn<QRgb>("foreground");
        QTest::newRow("success") << int(Tone::success) << QRgb(0xFFE7F7EE) << QRgb(0xFF027A48);
        QTest::newRow("warning") << int(Tone::warning) << QRgb(0xFFFEF3E2) << QRgb(0xFFB54708);
        QTest::newRow("danger") << int(Tone::danger) << QRgb(0xFFFEECEB) << QRgb(0xFFB42318);
        QTest::newRow("info") << int(Tone::info) << QRgb(0xFFEAF0FF) << QRgb(0xFF2563EB);
        QTest::newRow("neutral") << int(Tone::neutral) << QRgb(0xFFF1F3F6) << QRgb(0xFF667085);
    }
    void toneColoursOfTheTable()
    {
        QFETCH(int, tone);
        QFETCH(QRgb, background);
        QFETCH(QRgb, foreground);
        QCOMPARE(toneColors(Tone(tone)).background.rgba(), background);
        QCOMPARE(toneColors(Tone(tone)).foreground.rgba(), foreground);
    }

    void dangerPillPaintsInItsTone()
    {
        Pill pill(QStringLiteral("Возврат"), Tone::danger, 0xE0FF);
        // The pill is never shown; it is sized by hand to what it asks for, and grab() paints it
        // off screen.
        pill.resize(pill.sizeHint());
        const QImage image = pill.grab().toImage();
        bool sawForeground = false;
        // Looks for at least one pixel of the pure foreground colour. The smoothed edges of text
        // and icon are blends with the background, so only fully covered pixels can match, and a
        // single one is enough.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == 0xFFB42318) sawForeground = true;
        // Three pixels in at half height lies inside the pill but before its content, so the plain
        // background is expected there.
        QCOMPARE(QColor(image.pixel(3, image.height() / 2)).rgba(), QRgb(0xFFFEECEB));
        QVERIFY(sawForeground);
        // Given less width than it needs, a pill outside a table cuts its text.
        pill.resize(60, pill.sizeHint().height());
        QVERIFY(pill.shownText().endsWith(QChar(0x2026)));
    }

    void infoRowValueFollowsTheLabelsThird()
    {
        InfoRow row(QStringLiteral("Клиент"), QStringLiteral("Анна"));
        showAt(&row, 612);
        // The gap of 12 comes off first and the label gets a third of the rest: (612 - 12) / 3 =
        // 200. The value then begins at 200 + 12 = 212.
        QCOMPARE(row.labelRect().width(), 200);
        QCOMPARE(row.valueRect().left(), 212);
        QVERIFY(row.valueRect().right() < 400);  // not at the end of the row

        // The counterpart to the info row: here the value is pushed to the far end, so its right
        // edge equals the full width of 612.
        FactRow fact(QStringLiteral("Итого"), QStringLiteral("1 000 сум"));
        showAt(&fact, 612);
        QCOMPARE(rightIn(fact.value(), &fact), 612);
    }

    void infoRowMirrorsInArabic()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        InfoRow row(QStringLiteral("العميل"), QStringLiteral("آنا"));
        showAt(&row, 612);
        QCOMPARE(row.labelRect().right(), 611);
        // The mirror of the value's start at 212: its right edge lies 212 in from the right, at
        // 400, and right() is one less, 399.
        QCOMPARE(row.valueRect().right(), 612 - 200 - 12 - 1);
    }

    void fieldFactSharesOneBaseline()
    {
        FieldFact fact(QStringLiteral("Сумма"), QStringLiteral("12 500 сум"), true, 140);
        showAt(&fact, 400);
        // Both baselines are compared in the same coordinates, so label and amount must stand on
        // one line whatever their font heights are.
        QCOMPARE(fact.labelBaseline(), fact.valueBaseline());
        // The row must be at least as tall as one line in the money style at 20, plus 8, so that
        // the amount is not clipped.
        QVERIFY(fact.height() >= 8 + QFontMetrics(moneyStyle(20).font()).height());
    }

    void figureShrinksLongAmounts()
    {
        Figure shortFigure(QStringLiteral("Выручка"), QStringLiteral("120"), std::nullopt, 28);
        showAt(&shortFigure, 200);
        // Exactly 1: scaling only ever makes a value smaller, and a short one is not blown up to
        // fill the width.
        QCOMPARE(shortFigure.value()->scale(), 1.0);
        Figure longFigure(QStringLiteral("Выручка"), QStringLiteral("1 234 567 890 123 сум"), std::nullopt, 28);
        showAt(&longFigure, 200);
        QVERIFY(longFigure.value()->scale() < 1.0);
        // The digits are all there at the smaller size, the same rule that amounts follow in table
        // rows.
        QCOMPARE(longFigure.value()->shownText(), QStringLiteral("1 234 567 890 123 сум"));
        // So does a long caption in a narrow figure; a short one keeps its size.
        QCOMPARE(longFigure.label()->scale(), 1.0);
        Figure longCaption(QStringLiteral("Прибыль за квартал по всем точкам"), QStringLiteral("120"), std::nullopt, 28);
        showAt(&longCaption, 120);
        QVERIFY(longCaption.label()->scale() < 1.0);
        // The caption scales on its own: it is this long caption and not the short value "120"
        // that calls for less size.
        QCOMPARE(longCaption.label()->shownText(), longCaption.label()->text());
    }

    // A figure reads the same in a right-to-left interface as in a
    // left-to-right one: its sign stays in front and its digit groups in
    // their order, at full size or scaled down, and painted by hand alike.
    void figuresReadTheSameInBothDirections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("how");  // 0 a line at full size, 1 a line scaled down, 2 painted by hand, scaled down
        // The samples cover what bidirectional text tends to reorder: spaces between digit groups,
        // a leading sign, a percent sign, and a currency code. The last one is wrapped in U+202A
        // and U+202C, which open and close a left-to-right embedding, so already marked text is
        // covered too.
        const QStringList texts{QStringLiteral("2 433"), QStringLiteral("-1 200"), QStringLiteral("-5%"),
                                QStringLiteral("+12.3%"), QStringLiteral("\u202A1 347 000 000 UZS\u202C")};
        for (const QString& text : texts)
            for (int how : {0, 1, 2}) QTest::addRow("%s %d", qPrintable(text), how) << text << how;
    }
    void figuresReadTheSameInBothDirections()
    {
        QFETCH(QString, text);
        QFETCH(int, how);
        const QFont font = moneyFont(28, 800);
        // The measured width is rounded up, with 2 to spare, so that the full-size case is not cut
        // by a fraction of a pixel. Half of it, used for the other two cases, is sure to force
        // scaling.
        const int natural = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 2;
        const int width = how == 0 ? natural : natural / 2;
        // Builds everything anew for each direction, after the direction has been set, so no
        // layout or text state carries over from the first picture to the second.
        const auto draw = [&](Qt::LayoutDirection direction) {
            QGuiApplication::setLayoutDirection(direction);
            if (how == 2) {
                QImage image(width, 40, QImage::Format_ARGB32);
                // A new QImage has undefined content. Without the fill, two equal drawings could
                // differ in the pixels around the text.
                image.fill(Qt::white);
                QPainter p(&image);
                p.setLayoutDirection(direction);  // as a widget's painter takes its widget's
                p.setFont(font);
                // AlignAbsolute keeps left meaning left. Without it Qt would turn AlignLeft into
                // the right side for a right-to-left painter.
                drawScaledDown(p, QRectF(0, 0, width, 40), Qt::AlignLeft | Qt::AlignAbsolute, text);
                return image;
            }
            TextLine line(text, font, Qt::black);
            line.setOverflow(how == 1 ? TextLine::Overflow::ScaleDown : TextLine::Overflow::Elide);
            // Left and not Start, because Start follows the reading direction: the text would move
            // to the other side and the pictures would differ for that reason alone.
            line.setAlign(TextLine::Align::Left);
            showAt(&line, width, 40);
            return line.grab().toImage();
        };
        const QImage leftToRight = draw(Qt::LeftToRight);
        const QImage rightToLeft = draw(Qt::RightToLeft);
        // Compares every pixel, so a sign moved to the end or swapped digit groups would show up.
        // The comparison is made outside QCOMPARE as a plain yes or no.
        QVERIFY(leftToRight == rightToLeft);
    }

    // Tiles share the row equally while each gets its least width; else they
    // go into fewer columns that share them out evenly, one a row at last,
    // and run from the right in a right-to-left interface.
    void tileRowMakesRoomForEachTile_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("rtl");
        // Each tile needs 200 and the gap is 16, so four in a row need 848. One pixel less gives
        // two columns and not three, as three would leave one tile alone in the last row. Two
        // columns need 416, so at 415 there is one. Three tiles need 632 and at 631 go straight to
        // one column, because two would again be uneven.
        QTest::newRow("four in a row") << 4 << 4 * 200 + 3 * 16 << 4 << false;
        QTest::newRow("four as two by two") << 4 << 4 * 200 + 3 * 16 - 1 << 2 << false;
        QTest::newRow("four as two by two, right to left") << 4 << 600 << 2 << true;
        QTest::newRow("four one a row") << 4 << 2 * 200 + 16 - 1 << 1 << false;
        QTest::newRow("three in a row") << 3 << 3 * 200 + 2 * 16 << 3 << true;
        QTest::newRow("three never two and one") << 3 << 3 * 200 + 2 * 16 - 1 << 1 << false;
    }
    void tileRowMakesRoomForEachTile()
    {
        QFETCH(int, tiles);
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(bool, rtl);
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget row;
        auto* layout = new TileRowLayout(&row);
        QList<QWidget*> made;
        for (int i = 0; i < tiles; ++i) {
            auto* tile = new QWidget;
            // The least heights rise by 10 from tile to tile, 60, 70, 80, 90, so every tile in a
            // row asks for a different height and the last one is the tallest.
            tile->setMinimumSize(200, 60 + 10 * i);
            layout->addWidget(tile);
            made << tile;
        }
        showAt(&row, width);
        QCOMPARE(layout->columnsAt(width), columns);
        // Whole-number division, as in the layout: 847 with two columns gives (847 - 16) / 2 =
        // 415, and the odd pixel stays unused.
        const int tileWidth = (width - (columns - 1) * 16) / columns;
        // Rounds up, so a row that is not full would still be counted.
        const int rows = (tiles + columns - 1) / columns;
        int bottom = 0;
        for (int i = 0; i < tiles; ++i) {
            const QRect g = made[i]->geometry();
            QCOMPARE(g.width(), tileWidth);
            QVERIFY2(g.width() >= 200, qPrintable(QString::number(g.width())));
            // Across: in reading order from the start edge; down: row by row,
            // each as tall as its tallest tile.
            const int across = (i % columns) * (tileWidth + 16);
            // Right to left, the distance is taken from the right edge. At width 600 the tiles are
            // 292 wide, so tile 1 is 308 in from its start edge, with right() at 291: 600 - 291 -
            // 1 = 308.
            QCOMPARE(rtl ? width - g.right() - 1 : g.left(), across);
            // The index of the last tile in the same row, which is also its tallest. With two
            // columns, tiles 0 and 1 give 1 and a height of 70, tiles 2 and 3 give 3 and 90. The
            // min keeps the index valid if the last row is not full.
            const int last = std::min(tiles, (i / columns + 1) * columns) - 1;
            QCOMPARE(g.height(), 60 + 10 * last);
            bottom = std::max(bottom, g.bottom() + 1);
        }
        QCOMPARE(row.height(), bottom);
        // The height the layout announces must match what it really uses, or a parent would
        // reserve too much room or cut off the last row.
        QCOMPARE(layout->heightForWidth(width), bottom);
        QVERIFY(rows == 1 || layout->heightForWidth(width) > 60 * rows);
    }

    // A sealed view fills its box, and its own changes of size lay out the
    // view alone: the window around it is not laid out again.
    void sealedBoxKeepsChangesInside()
    {
        // Counts layout requests as they arrive. Returning false lets each event go on to its
        // receiver, so the layouts still work while being watched.
        struct Counter : QObject {
            int requests = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::LayoutRequest) ++requests;
                return false;
            }
        };
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* inner = new QWidget;
        auto* innerColumn = new QVBoxLayout(inner);
        auto* label = new QLabel(QStringLiteral("12 000"));
        innerColumn->addWidget(label);
        auto* sealed = new SealedBox(inner, QMargins(1, 2, 3, 4));
        column->addWidget(sealed);
        column->addWidget(new QLabel(QStringLiteral("beside")));
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The four margins all differ, so a swapped side would show up here and in the mirrored
        // check at the end.
        QCOMPARE(inner->geometry(), sealed->rect().marginsRemoved(QMargins(1, 2, 3, 4)));

        // Installed only once the window is on screen, so the requests that come with opening it
        // are not counted. One counter watches both widgets, and its total is the sum for the two.
        Counter counter;
        window.installEventFilter(&counter);
        inner->installEventFilter(&counter);
        label->setText(QStringLiteral("1 234 567 890 000"));
        // Two changes in a row still make one request, because Qt merges layout requests already
        // waiting for the same widget.
        label->setMinimumHeight(60);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(counter.requests, 1);  // the view's own, not the window's
        // From here on the counter sees the window alone, so zero means that the change stayed
        // inside the sealed box.
        inner->removeEventFilter(&counter);
        counter.requests = 0;
        label->setText(QStringLiteral("7"));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(counter.requests, 0);
        // The text became shorter but the least height set earlier still holds, so the view's own
        // layout must have been applied inside the box.
        QVERIFY(label->height() >= 60);

        window.resize(400, 260);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(inner->geometry(), sealed->rect().marginsRemoved(QMargins(1, 2, 3, 4)));
        // Right to left, the margins are mirrored.
        window.setLayoutDirection(Qt::RightToLeft);
        // The size changes too, so the box has to place its content again. Left and right margins
        // trade places, 1 and 3, while top and bottom stay.
        window.resize(380, 260);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(inner->geometry(), sealed->rect().marginsRemoved(QMargins(3, 2, 1, 4)));
    }

    // ---- number field ----
    // The number a field opens with shows selected at the field's first
    // focus, as it opens or at a click, and the digits typed replace it;
    // after that a click places the cursor as in any field.
    void numberFieldTypedOver_data()
    {
        QTest::addColumn<bool>("clicked");
        QTest::newRow("focused as it opens") << false;
        QTest::newRow("clicked") << true;
    }
    void numberFieldTypedOver()
    {
        QFETCH(bool, clicked);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // The second field is there to take the focus away later, so that the number field can be
        // focused a second time.
        auto* other = new QLineEdit;
        auto* field = new QLineEdit(QStringLiteral("1"));
        selectOnFirstFocus(field);
        column->addWidget(other);
        column->addWidget(field);
        window.show();
        // Keyboard focus needs an active window and not just a visible one;
        // QApplication::focusWidget() could otherwise be null.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (clicked) QTest::mouseClick(field, Qt::LeftButton);
        else field->setFocus();
        QCOMPARE(QApplication::focusWidget(), field);
        // In the clicked case this is the hard part: the press gives the field its focus, but
        // QLineEdit also places the cursor at a press, which would drop the selection. The helper
        // has to make the selection outlast the whole click.
        QCOMPARE(field->selectedText(), QStringLiteral("1"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("68"));
        QCOMPARE(field->text(), QStringLiteral("68"));
        other->setFocus();
        // The click lands near the right end, past the digits, so the cursor goes after them. If
        // the number were selected again at this second focus, typing would give "5" and not
        // "685".
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        QCOMPARE(field->text(), QStringLiteral("685"));
    }

    void initialsAvatar()
    {
        // The name has spaces around it, two between its words, and small letters. Empty pieces
        // between spaces must be passed over, and the first letters of the two words are turned
        // into capitals.
        Initials avatar(QStringLiteral(" мария  петрова "), 52);
        QCOMPARE(avatar.size(), QSize(52, 52));
        QCOMPARE(avatar.text(), QStringLiteral("МП"));
    }
};

// The moc include below has to stay after the class: a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same file, and that code needs the full class definition.
KESTROVA_TEST(KitControlsTest)
#include "test_kit_controls.moc"
