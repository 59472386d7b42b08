// The settings kit: cards, columns by width, tabs, form and switch rows, the
// busy label and the receipt preview.
#include "test_registry.h"
#include "shell_fixture.h"
#include "kit_test_support.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/chip.h"
#include "kit/product_thumb.h"
#include "kit/receipt_preview.h"
#include "kit/settings_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include "fake_platform.h"
#include "run_task.h"

using namespace kit;

namespace {
using kittest::showAt;

// Builds n parentless cards titled prefix plus index, such as "L0" and "L1", each holding one
// label. The tests keep the returned pointers to read geometry after handing the cards to
// SettingsColumns. With n = 0 the list is empty, so first() and last() must not be called on it.
QList<QWidget*> cards(int n, const QString& prefix)
{
    QList<QWidget*> out;
    for (int i = 0; i < n; ++i)
        out << new SettingsCard(prefix + QString::number(i), std::nullopt, nullptr, {new QLabel(QStringLiteral("x"))});
    return out;
}
}  // namespace

// Qt Test finds the private slots through the meta-object, so the moc include at the end of the
// file has to stay. A slot named X_data fills a table, and X then runs once per row.
class SettingsKitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    // Runs after each test function and each data row, even when a failed check returned early.
    // The layout direction belongs to the whole application, so without this reset the Arabic test
    // would mirror the tests that follow it.
    void cleanup() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    void columnsFollowTheirOwnWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rightCards");
        QTest::addColumn<bool>("two");
        QTest::newRow("899") << 899 << 1 << false;
        // 899 and 900 pin the break from both sides: 900 is the first width that gets two columns.
        QTest::newRow("900") << 900 << 1 << true;
        // Width alone is not enough: with no right cards the layout stays in one column, even well
        // past 900.
        QTest::newRow("1200 without right cards") << 1200 << 0 << false;
    }
    void columnsFollowTheirOwnWidth()
    {
        QFETCH(int, width);
        QFETCH(int, rightCards);
        QFETCH(bool, two);
        const QList<QWidget*> left = cards(2, QStringLiteral("L"));
        const QList<QWidget*> right = cards(rightCards, QStringLiteral("R"));
        SettingsColumns columns(left, right, 440, QMargins(16, 16, 16, 16));
        showAt(&columns, width, 700);
        QCOMPARE(columns.isTwoColumns(), two);
        // Each column scrolls by itself, so two columns mean two scroll areas, the left one first.
        QCOMPARE(columns.scrollAreas().size(), two ? 2 : 1);
        if (two) {
            QCOMPARE(columns.scrollAreas().at(1)->width(), 440);
            // The left column takes what is left after the 16 + 16 side margins, the gap of 12 and
            // the fixed right column. At 900 that is 900 - 32 - 12 - 440 = 416.
            QCOMPARE(columns.scrollAreas().at(0)->width(), width - 32 - 12 - 440);
            QCOMPARE(right.first()->width(), 440);
            QCOMPARE(right.first()->y(), 16);  // the top inset is the column's own scroll margin
        } else if (rightCards) {
            // The right cards follow the left ones, 12 apart.
            QCOMPARE(right.first()->y(), left.last()->geometry().bottom() + 1 + 12);
            QCOMPARE(left.first()->x(), 16);
        }
    }

    // Crosses the break in both directions on one live widget, since regrouping existing cards can
    // fail where a fresh layout does not.
    void columnsSwitchBackAndForth()
    {
        const QList<QWidget*> left = cards(1, QStringLiteral("L"));
        const QList<QWidget*> right = cards(1, QStringLiteral("R"));
        SettingsColumns columns(left, right, 480);
        showAt(&columns, 1000, 600);
        QVERIFY(columns.isTwoColumns());
        columns.resize(800, 600);
        // Layout requests are posted rather than handled at once, so the event loop has to run
        // before geometry and visibility are read.
        QCoreApplication::processEvents();
        QVERIFY(!columns.isTwoColumns());
        // Qt hides a widget when it gets a new parent, so a card moved between columns must be
        // shown again. These two checks catch a card that vanishes on the way.
        QVERIFY(left.first()->isVisible());
        QVERIFY(right.first()->isVisible());
        columns.resize(1000, 600);
        QCoreApplication::processEvents();
        QVERIFY(columns.isTwoColumns());
        // The right column must come back at its fixed 480, not at the width its card had in the
        // single column.
        QCOMPARE(right.first()->width(), 480);
    }

    void formRowBreaksAt560_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("side");
        QTest::newRow("559") << 559 << false;
        QTest::newRow("560") << 560 << true;
    }
    void formRowBreaksAt560()
    {
        QFETCH(int, width);
        QFETCH(bool, side);
        auto* field = new QLineEdit;
        FormRow row(QStringLiteral("Название"), QStringLiteral("Так магазин видят покупатели"), field);
        showAt(&row, width);
        QCOMPARE(row.isSideBySide(), side);
        if (side) {
            // The label column is 220 wide and the gap is 16, so the field starts at 236. At a row
            // width of 560 it gets 560 - 236 = 324.
            QCOMPARE(row.labelColumn()->width(), 220);
            QCOMPARE(field->x(), 236);
            QCOMPARE(field->width(), width - 236);
        } else {
            QCOMPARE(field->x(), 0);
            QCOMPARE(field->width(), width);
            // Stacked form: the field starts 8 below the label column. QRect::bottom() is the last
            // row inside the rectangle, hence the + 1 to reach the real edge.
            QCOMPARE(field->y(), row.labelColumn()->geometry().bottom() + 1 + 8);
        }
        // The taller of the two parts sets the row's height, with 12 of space under it. If the
        // lower one ends at bottom() = 59, the row is 59 + 1 + 12 = 72 high.
        QCOMPARE(row.height(), std::max(field->geometry().bottom(), row.labelColumn()->geometry().bottom()) + 1 + 12);
    }

    void formRowMirrorsInArabic()
    {
        // Set before the row is built, so it is laid out right to left from the start; cleanup()
        // puts it back.
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        auto* field = new QLineEdit;
        FormRow row(QStringLiteral("الاسم"), std::nullopt, field);
        showAt(&row, 700);
        // 700 is wide enough for the side-by-side form. Mirrored, the label column ends at the
        // last pixel, 699, and the field starts at 0.
        QCOMPARE(row.labelColumn()->geometry().right(), 699);
        QCOMPARE(field->x(), 0);
    }

    void cardShowsTrailingOnlyWithATitle()
    {
        auto* trailing = new QPushButton(QStringLiteral("Изменить"));
        auto* child = new QLabel(QStringLiteral("child"));
        SettingsCard card(std::nullopt, std::nullopt, trailing, {child});
        showAt(&card, 400);
        // The trailing widget shares the header with the title, so a card without a title keeps it
        // hidden even though it was passed in.
        QVERIFY(!trailing->isVisible());
        QVERIFY(!card.titleLabel());
        // No title and no subtitle: the children start at the top (border 1 + 24).
        QCOMPARE(child->mapTo(&card, QPoint(0, 0)).y(), 25);

        // A fresh pair of widgets, because the first pair was already given to the first card.
        auto* trailing2 = new QPushButton(QStringLiteral("Изменить"));
        auto* child2 = new QLabel(QStringLiteral("child"));
        SettingsCard titled(QStringLiteral("Магазин"), QStringLiteral("Основные данные"), trailing2, {child2});
        showAt(&titled, 400);
        QVERIFY(trailing2->isVisible());
        // Border and padding (25), the title, 4 down to the subtitle and 16 down to the children.
        // The subtitle's own height is left out of the sum, so this is a lower bound and not an
        // exact match.
        QVERIFY(child2->mapTo(&titled, QPoint(0, 0)).y() >= 25 + titled.titleLabel()->height() + 4 + 16);
        // 400 less a border of 1 and a padding of 24 on both sides leaves 350.
        QCOMPARE(child2->width(), 400 - 2 - 48);  // stretched to the card's width
    }

    void tabsCallEvenForTheSelectedOne()
    {
        // Declared before the tabs, whose callback holds a reference to it, so it outlives them.
        QList<int> asked;
        SettingsTabs tabs({QStringLiteral("Магазин"), QStringLiteral("Точки"), QStringLiteral("Сотрудники")}, 1,
                          [&](int i) { asked << i; });
        showAt(&tabs, 600);
        QCOMPARE(tabs.height(), 44);
        QCOMPARE(tabs.tab(0)->height(), 44);
        QVERIFY(tabs.tab(1)->isSelected());
        // The colours are written out as ARGB values instead of being read from the palette, so a
        // changed palette entry fails here and needs a deliberate update.
        QCOMPARE(tabs.tab(1)->currentFill().rgba(), QRgb(0xFFEAF0FF));
        QCOMPARE(tabs.tab(1)->currentLabel().rgba(), QRgb(0xFF2563EB));
        QCOMPARE(tabs.tab(0)->currentBorder().rgba(), QRgb(0xFFE4E7EC));
        QCOMPARE(tabs.tab(2)->x() - tabs.tab(1)->geometry().right() - 1, 8);
        QTest::mouseClick(tabs.tab(1), Qt::LeftButton);
        QTest::mouseClick(tabs.tab(2), Qt::LeftButton);
        // The first click hits the tab that was already selected and must still be reported; the
        // list also proves one call per click, in order.
        QCOMPARE(asked, (QList<int>{1, 2}));
    }

    void switchRowWithoutActionIsDisabled()
    {
        // No callback is given, which is what disables the switch. It still shows the value it was
        // given, so disabled does not mean off.
        SwitchRow off(QStringLiteral("Печать чека"), QStringLiteral("После каждой продажи"), true);
        showAt(&off, 400);
        QVERIFY(!off.toggle()->isEnabled());
        QVERIFY(off.toggle()->isChecked());
        // name() gives the colour as #rrggbb, and the title's style sheet has to contain it in
        // that form.
        QVERIFY(off.titleLabel()->styleSheet().contains(palette::color(palette::muted).name()));
        QTest::mouseClick(off.toggle(), Qt::LeftButton);
        QVERIFY(off.toggle()->isChecked());

        QList<bool> asked;
        SwitchRow on(QStringLiteral("Печать чека"), std::nullopt, false, [&](bool v) { asked << v; },
                     new IconTile(0xE059, palette::color(palette::accent)));
        showAt(&on, 400);
        QVERIFY(on.titleLabel()->styleSheet().contains(palette::color(palette::ink).name()));
        QTest::mouseClick(on.toggle(), Qt::LeftButton);
        // One click on a switch that started off calls back exactly once, with the new value.
        QCOMPARE(asked, QList<bool>{true});
    }

    void busyLabelTurnsIntoASpinner()
    {
        // The returned widget has no parent, so the test owns it; the cast pointers below only
        // borrow it.
        std::unique_ptr<QWidget> busy(busyLabel(true, QStringLiteral("Сохранить")));
        auto* spinner = qobject_cast<Spinner*>(busy.get());
        QVERIFY(spinner);
        QCOMPARE(spinner->size(), QSize(20, 20));
        QCOMPARE(spinner->color(), QColor(Qt::white));
        std::unique_ptr<QWidget> idle(busyLabel(false, QStringLiteral("Сохранить")));
        auto* label = qobject_cast<QLabel*>(idle.get());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Сохранить"));
    }

    void iconTile()
    {
        IconTile tile(0xE059, Qt::red);
        QCOMPARE(tile.size(), QSize(44, 44));
        const QImage shot = tile.grab().toImage();
        // A point near the left edge, halfway down, shows the tile's own light fill. The red
        // passed in must not colour the background.
        QCOMPARE(QColor(shot.pixel(2, 22)).rgba(), QRgb(0xFFF7F8FA));
    }

    // ---- receipt preview ----
    void sampleLinesAreTheFirstThreePricedItems()
    {
        // The free item and the one priced -5 are skipped without using up a place. Лилия has a
        // price but comes fourth, so it is left out.
        const QList<ReceiptSample> items = {{QStringLiteral("Бант"), 0},     {QStringLiteral("Роза"), 15000},
                                            {QStringLiteral("Тюльпан"), 9000}, {QStringLiteral("Упаковка"), -5},
                                            {QStringLiteral("Пион"), 30000},  {QStringLiteral("Лилия"), 20000}};
        const ReceiptSampleLines sample = receiptSampleLines(items);
        QCOMPARE(sample.lines.size(), 3);
        QCOMPARE(sample.lines.at(0).title, QStringLiteral("Роза"));
        QCOMPARE(sample.lines.at(2).title, QStringLiteral("Пион"));
        // 15000 + 9000 + 30000; the total covers only the three lines shown, not the whole
        // catalog.
        QCOMPARE(sample.total, 54000.0);
    }

    void emptyCatalogShowsTheEmptyText_data()
    {
        QTest::addColumn<QList<ReceiptSample>>("items");
        QTest::newRow("no items") << QList<ReceiptSample>{};
        // A catalog with nothing priced leaves no sample lines, so it must look the same as an
        // empty one.
        QTest::newRow("only free items") << QList<ReceiptSample>{{QStringLiteral("Бант"), 0}};
    }
    void emptyCatalogShowsTheEmptyText()
    {
        QFETCH(QList<ReceiptSample>, items);
        ReceiptContext context;
        context.currency = QStringLiteral("USD");
        context.items = items;
        ReceiptPreview preview(QStringLiteral("Flora"), QString(), {}, 48, context);
        QVERIFY(preview.emptyLabel());
        QCOMPARE(preview.emptyLabel()->text(), core::tr(QStringLiteral("v3_receipt_empty")));
        QCOMPARE(preview.sampleLineCount(), 0);
        // The total is still printed as zero in the shop's currency, not left blank.
        QCOMPARE(preview.totalText(), core::formatMoney(0, QStringLiteral("USD")));
    }

    void paperWidthFollowsThePaper_data()
    {
        QTest::addColumn<int>("chars");
        QTest::addColumn<int>("max");
        QTest::newRow("58 mm") << 32 << 300;
        QTest::newRow("80 mm") << 48 << 420;
    }
    void paperWidthFollowsThePaper()
    {
        QFETCH(int, chars);
        QFETCH(int, max);
        ReceiptPreview preview(QStringLiteral("Flora"), QString(), {}, chars, ReceiptContext{});
        showAt(&preview, 900, 700);
        QCOMPARE(preview.paper()->width(), max);
        // Centred.
        QVERIFY(qAbs(preview.paper()->x() - (900 - max) / 2) <= 2);
        // 250 is below both limits, so the paper gives up its full width and fills the preview.
        showAt(&preview, 250, 700);
        QCOMPARE(preview.paper()->width(), 250);
    }

    void shopAndHeaderLines()
    {
        ReceiptContext context;
        context.orgName = QStringLiteral("Org name");
        context.items = {{QStringLiteral("Роза"), 15000}};
        // With no name given, the shop name falls back to the organisation's. Of the three header
        // lines, the blank and the empty one are dropped.
        ReceiptPreview fromOrg(std::nullopt, std::nullopt, {QStringLiteral("  "), QStringLiteral(" +998 90 000 00 00 "), QString()}, 48,
                               context);
        QCOMPARE(fromOrg.shopName(), QStringLiteral("Org name"));
        QCOMPARE(fromOrg.shownHeaderLines(), QStringList{QStringLiteral(" +998 90 000 00 00 ")});  // shown untrimmed
        QVERIFY(!fromOrg.emptyLabel());
        QCOMPARE(fromOrg.sampleLineCount(), 1);
        QCOMPARE(fromOrg.logo()->state(), ImageView::State::Empty);  // no address: the initial
        ReceiptPreview named(QStringLiteral("Flora"), std::nullopt, {}, 48, context);
        QCOMPARE(named.shopName(), QStringLiteral("Flora"));
    }

    void previewReadsTheSessionsShop()
    {
        testsupport::FakePlatform platform;
        core::Session& session = core::Session::instance();
        // The session is one shared instance, so the test loads it and signs in before it reads
        // the context. The order matters, because the context is taken from the signed-in
        // organisation.
        testsupport::runTask(session.load());
        const QJsonObject answer{{"token", "tok"},
                                 {"user", QJsonObject{{"role", "owner"}}},
                                 {"org", QJsonObject{{"id", "o1"}, {"name", "Lola"}, {"currency", "USD"}, {"logoUrl", ""}}}};
        testsupport::runTask(session.signIn(answer));
        const ReceiptContext context = currentReceiptContext();
        QCOMPARE(context.orgName, QStringLiteral("Lola"));
        QCOMPARE(context.currency, QStringLiteral("USD"));
        // No context is passed, so the preview has to take the shop name and currency from the
        // session by itself.
        ReceiptPreview preview(std::nullopt, std::nullopt, {}, 48);
        QCOMPARE(preview.shopName(), QStringLiteral("Lola"));
        QCOMPARE(preview.totalText(), core::formatMoney(0, QStringLiteral("USD")));
        // Leaves the shared session signed out, so that Lola does not show up in later tests.
        testsupport::runTask(session.signOut());
    }
};

KESTROVA_TEST(SettingsKitTest)
#include "test_settings_kit.moc"
