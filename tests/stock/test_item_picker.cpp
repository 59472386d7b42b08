/*
 * Checks the item picker in two layers: the pure search that turns the store's items and a query
 * into candidates, and the modal that lets a user choose one. Both start from the store, so each
 * test fills it before asking for items. The modal tests start pickItem as a task, act on the open
 * picker with keys and clicks, then run the task to its end to get the chosen item or null.
 */
#include "test_registry.h"
#include "core/store.h"
#include "kit/navigator.h"
#include "kit/toolbar.h"
#include "stock/item_picker.h"

#include "shell_fixture.h"
#include "screens.h"
#include "stock_env.h"

#include <QListWidget>
#include <QtTest>

using namespace stocktest;

class ItemPickerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StockEnv> env;

    // Five variants, one of them a service. Red has only a sku and White only a barcode, so a hit
    // on either shows which field matched. "Delivery rose" contains "rose" but must stay out of
    // every result.
    static QList<QJsonObject> catalog()
    {
        QList<QJsonObject> out{
            obj(R"({"id":"r","name":"Rose","hasVariants":true,"variants":[
                {"id":"vr1","name":"Red","sku":"AB-12","price":1},{"id":"vr2","name":"White","barcode":"4607001","price":1}]})"),
            product("t", "Tulip", "TU-1"),
            product("d", "Delivery rose", {}, {}, true),
            product("v", "Vase Glass", {}, "2000000000017"),
        };
        return out;
    }

    // Reduces items to their titles, so a failed comparison prints readable names and also checks
    // the order.
    static QStringList titles(const QList<core::ItemPtr>& items)
    {
        QStringList out;
        for (const auto& i : items) out << i->title();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        env = std::make_unique<StockEnv>();
        env->signIn();
    }
    void cleanup() { env.reset(); }

    // The rows fix the matching rules: any part of a field, any case, with outer spaces trimmed.
    void candidates_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty: all but services, in title order")
            << QString() << QStringList{"Rose, Red", "Rose, White", "Tulip", "Vase Glass"};
        QTest::newRow("sku, any case") << "ab-1" << QStringList{"Rose, Red"};
        QTest::newRow("barcode") << "4607" << QStringList{"Rose, White"};
        QTest::newRow("outer spaces ignored") << "  TULIP " << QStringList{"Tulip"};
        // The title reads "Rose, Red" with a comma, so this query can't match the title itself; it
        // matches the product and variant names joined by a space.
        QTest::newRow("name and variant name joined by one space") << "rose red" << QStringList{"Rose, Red"};
        QTest::newRow("inner spaces must match") << "rose  red" << QStringList{};
        QTest::newRow("service never listed") << "delivery" << QStringList{};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void candidates()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        fillStore(catalog());
        QCOMPARE(titles(stock::pickerCandidates(core::Store::instance().items(), query)), expected);
    }

    void capsAtSixty()
    {
        QList<QJsonObject> many;
        // 61 items from "Item 00" to "Item 60". The padding to two digits makes title order equal
        // number order; without it "Item 10" would sort before "Item 2".
        for (int i = 0; i < 61; ++i) many << product(QStringLiteral("p%1").arg(i), QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')));
        many << product("s", "Item service", {}, {}, true);
        fillStore(many);
        const auto all = stock::pickerCandidates(core::Store::instance().items(), "item");
        // All 61 match, so the limit drops the last one, "Item 60", and the service takes no place
        // in the count.
        QCOMPARE(all.size(), 60);
        QCOMPARE(all.first()->title(), QStringLiteral("Item 00"));
        QCOMPARE(all.last()->title(), QStringLiteral("Item 59"));
        // Only "Item 60" contains "item 6", as "Item 06" has a zero in between. Finding it shows
        // that the limit applies after the search and not to the list being searched.
        QCOMPARE(stock::pickerCandidates(core::Store::instance().items(), "item 6").size(), 1);
    }

    // Opened through the adaptive modal: 70 % of the window's height, the
    // search focused; typing narrows, a tap or Enter gives the item, closing
    // gives none.
    void pickThroughModal()
    {
        fillStore(catalog());
        Host host(nullptr, 900, 800);
        QWidget* context = host.navigator->topRoute()->page();

        // A tap on a row.
        auto first = stock::pickItem(context);
        // Gives the event loop time to open the modal, which must exist before findChild looks for
        // it.
        QTest::qWait(50);
        auto* picker = host.window->findChild<stock::ItemPicker*>();
        QVERIFY(picker);
        QVERIFY(picker->isVisible());
        // 70 % of 800 is 560; heights from 520 to 600 pass.
        QVERIFY(qAbs(picker->height() - 560) <= 40);
        QTRY_COMPARE(host.window->focusWidget(), static_cast<QWidget*>(picker->searchField()));
        QCOMPARE(picker->list()->count(), 4);
        QTest::keyClicks(picker->searchField(), "glass");
        QCOMPARE(picker->list()->count(), 1);
        QCOMPARE(picker->list()->item(0)->text(), QStringLiteral("Vase Glass"));
        const QString png = testsupport::grabToPng(host.window.get(), "stock_item_picker", 900, 800);
        QVERIFY(!png.isEmpty());
        // The rectangle is in the viewport's coordinates, and item views take mouse events there,
        // so the click goes to the viewport and not to the list.
        const QRect r = picker->list()->visualItemRect(picker->list()->item(0));
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, r.center());
        const core::ItemPtr tapped = runTask(std::move(first));
        QVERIFY(tapped);
        // "vv" is the variant of product "v", the vase, so the tap returned the filtered row and
        // not the first of the full list.
        QCOMPARE(tapped->variantId, QStringLiteral("vv"));

        // Enter after the arrow keys (a scanner's code and Enter picks the first).
        auto second = stock::pickItem(context);
        QTest::qWait(50);
        // The picker is looked up again, since the earlier pointer belongs to the modal that has
        // closed.
        picker = host.window->findChild<stock::ItemPicker*>();
        QVERIFY(picker);
        // The candidates are "Rose, Red" and "Rose, White", with the first already current, so one
        // Down reaches White. The keys go to the search field, which keeps the focus and has to
        // pass them on to the list.
        QTest::keyClicks(picker->searchField(), "rose");
        QTest::keyClick(picker->searchField(), Qt::Key_Down);
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        const core::ItemPtr entered = runTask(std::move(second));
        QVERIFY(entered);
        QCOMPARE(entered->title(), QStringLiteral("Rose, White"));

        // Escape closes without an item; Enter with no candidate does nothing.
        auto third = stock::pickItem(context);
        QTest::qWait(50);
        picker = host.window->findChild<stock::ItemPicker*>();
        QVERIFY(picker);
        // No title matches this text, so Enter has nothing to give and must leave the picker open.
        // Escape then ends the task with a null item, which callers have to expect.
        QTest::keyClicks(picker->searchField(), "nothing like it");
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QVERIFY(picker->isVisible());
        QTest::keyClick(picker->searchField(), Qt::Key_Escape);
        QVERIFY(!runTask(std::move(third)));
    }
};

KESTROVA_TEST(ItemPickerTest)
#include "test_item_picker.moc"
