/*
 * Checks the till's cart: how lines, group pins, discounts and hand-set totals combine into the
 * amount to pay, and how edits of lines, bouquet stems and groups change that state. The totals
 * are driven by a table whose rows hold a short line spec, which addLines turns into cart lines
 * before the overrides are set in a fixed order. The other tests walk one or two carts through a
 * series of edits, so a step there often relies on the figures left by the steps before it.
 */
#include "test_registry.h"
#include "cart_fixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace till;
using tilltest::item;
using tilltest::obj;

namespace {

// "300*2@Box;150*1": lines of price * quantity, in a group after "@".
void addLines(Cart& cart, const QString& spec)
{
    // Numbers the variants v1, v2 and so on, so two entries of one spec do not merge into one line
    // even at the same price and group.
    int n = 0;
    for (const QString& entry : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString priced = entry.section(QLatin1Char('@'), 0, 0);
        const QString group = entry.section(QLatin1Char('@'), 1);
        // An entry without "@" clears the active group, so it does not fall into the group of the
        // entry before it. After the call the last entry's group stays active.
        cart.setActiveGroup(group.isEmpty() ? std::nullopt : std::optional<QString>(group));
        cart.add(item(QStringLiteral("v%1").arg(++n), priced.section(QLatin1Char('*'), 0, 0).toDouble()),
                 priced.section(QLatin1Char('*'), 1).toDouble());
    }
}

// Works as a marker because no amount expected in the table is negative.
constexpr double kNone = -1;  // an optional figure that must be unset

}  // namespace

// Qt Test runs the private slots as test functions, and totals_data supplies the rows for totals.
// Each test builds its own carts, so none depends on another having run.
class CartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The chain from the lines to the amount to pay.
    void totals_data()
    {
        // The names here are looked up again as strings by QFETCH and QTEST in totals, and a row
        // must stream its values in this order and with these exact types, hence 0.0 rather than
        // 0.
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("pins");        // "group=price;..."
        QTest::addColumn<double>("customTotal");  // kNone: not set
        QTest::addColumn<double>("finalTotal");   // kNone: not set
        QTest::addColumn<double>("discount");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QJsonValue>("personal");  // the customer's "personalDiscount"; undefined: no customer
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("orderDiscount");
        QTest::addColumn<double>("personalDiscount");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("submitted");  // kNone: none

        // Undefined means no customer at all, while a JSON null further down means a customer
        // without the discount key.
        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("empty") << "" << "" << kNone << kNone << 0.0 << false << none << 0.0 << 0.0 << 0.0 << 0.0 << kNone;
        QTest::newRow("10% of 1005 rounds half up to 101")
            << "1005*1" << "" << kNone << kNone << 10.0 << true << none << 1005.0 << 101.0 << 0.0 << 904.0 << kNone;
        QTest::newRow("amount 99.5 counts as 100")
            << "1000*1" << "" << kNone << kNone << 99.5 << false << none << 1000.0 << 100.0 << 0.0 << 900.0 << kNone;
        // The order discount is cut from 2000 to the base of 1000, which leaves nothing for the
        // 10% personal discount to take.
        QTest::newRow("amount above base is the base; personal then 0")
            << "1000*1" << "" << kNone << kNone << 2000.0 << false << QJsonValue(10) << 1000.0 << 1000.0 << 0.0 << 0.0 << kNone;
        // 10% of 1000 would be 100, but after 950 just 50 is left, so the total stops at 0 instead
        // of going below it.
        QTest::newRow("personal capped by what the order discount leaves")
            << "1000*1" << "" << kNone << kNone << 950.0 << false << QJsonValue(10) << 1000.0 << 950.0 << 50.0 << 0.0 << kNone;
        // The personal discount is 10% of 1000 = 100, not 10% of the remaining 900 = 90.
        QTest::newRow("personal is a share of the base, not of the rest")
            << "1000*1" << "" << kNone << kNone << 100.0 << false << QJsonValue(10) << 1000.0 << 100.0 << 100.0 << 800.0 << kNone;
        QTest::newRow("personal percent as text")
            << "1000*1" << "" << kNone << kNone << 0.0 << false << QJsonValue("5") << 1000.0 << 0.0 << 50.0 << 950.0 << kNone;
        QTest::newRow("personal 12.5% of 1004 is 125.5 -> 126")
            << "1004*1" << "" << kNone << kNone << 0.0 << false << QJsonValue(12.5) << 1004.0 << 0.0 << 126.0 << 878.0 << kNone;
        QTest::newRow("customer without personal discount")
            << "1000*1" << "" << kNone << kNone << 0.0 << false << QJsonValue(QJsonValue::Null) << 1000.0 << 0.0 << 0.0 << 1000.0 << kNone;
        // The pin of 250 takes the place of Box's 300, and the ungrouped 100 * 2 is added: 450.
        QTest::newRow("pinned group replaces its sum")
            << "300*1@Box;100*2" << "Box=250" << kNone << kNone << 0.0 << false << none << 450.0 << 0.0 << 0.0 << 450.0 << kNone;
        QTest::newRow("pin of a group without lines adds nothing")
            << "300*1@Box;100*2" << "Ghost=500" << kNone << kNone << 0.0 << false << none << 500.0 << 0.0 << 0.0 << 500.0 << kNone;
        // 300 for A, the pin of 333 instead of B's 400, and 50 without a group make 683. The
        // discount of 68.3 rounds to 68, leaving 615.
        QTest::newRow("two groups, one pinned")
            << "300*1@A;200*2@B;50*1" << "B=333" << kNone << kNone << 10.0 << true << none << 683.0 << 68.0 << 0.0 << 615.0 << kNone;
        // The discount is 10% of 1200, not of the 1000 the lines come to; the subtotal still
        // reports the lines.
        QTest::newRow("custom total is the base")
            << "1000*1" << "" << 1200.0 << kNone << 10.0 << true << none << 1000.0 << 120.0 << 0.0 << 1080.0 << 1200.0;
        // The custom total submitted is the final total with the discount added back, 850 + 100 =
        // 950, so taking the discount off it gives 850 again.
        QTest::newRow("final total 850 over a discount of 100")
            << "1000*1" << "" << kNone << 850.0 << 100.0 << false << none << 1000.0 << 100.0 << 0.0 << 850.0 << 950.0;
        QTest::newRow("final total without discount")
            << "1000*1" << "" << kNone << 700.0 << 0.0 << false << none << 1000.0 << 0.0 << 0.0 << 700.0 << 700.0;
        QTest::newRow("discounts without overrides submit no custom total")
            << "1000*1" << "" << kNone << kNone << 100.0 << false << QJsonValue(10) << 1000.0 << 100.0 << 100.0 << 800.0 << kNone;
        // 10% of 499.5 is 49.95, rounded to 50. The 449.5 left is rounded to 450, and 450 + 50 =
        // 500 is submitted because the lines alone do not give a whole amount.
        QTest::newRow("fractional quantity: 449.5 to pay is 450, reported as a custom total")
            << "333*1.5" << "" << kNone << kNone << 10.0 << true << none << 499.5 << 50.0 << 0.0 << 450.0 << 500.0;
        QTest::newRow("1.5 x 333 is paid as 500")
            << "333*1.5" << "" << kNone << kNone << 0.0 << false << none << 499.5 << 0.0 << 0.0 << 500.0 << 500.0;
        QTest::newRow("0.3 x 333 = 99.9 is paid as 100")
            << "333*0.3" << "" << kNone << kNone << 0.0 << false << none << 99.9 << 0.0 << 0.0 << 100.0 << 100.0;
        QTest::newRow("percent over 100 is capped at the base")
            << "400*1" << "" << kNone << kNone << 150.0 << true << none << 400.0 << 400.0 << 0.0 << 0.0 << kNone;
    }
    void totals()
    {
        QFETCH(QString, lines);
        QFETCH(QString, pins);
        QFETCH(double, customTotal);
        QFETCH(double, finalTotal);
        QFETCH(double, discount);
        QFETCH(bool, percent);
        QFETCH(QJsonValue, personal);

        Cart cart;
        addLines(cart, lines);
        // Pins are set after the lines, since a later edit that changes a group's sum can drop its
        // pin.
        for (const QString& pin : pins.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            cart.setGroupPrice(pin.section(QLatin1Char('='), 0, 0), pin.section(QLatin1Char('='), 1).toDouble());
        if (!personal.isUndefined()) {
            QJsonObject customer{{"id", "c1"}, {"name", "Ann"}};
            if (!personal.isNull()) customer.insert("personalDiscount", personal);
            cart.setCustomer(customer);
        }
        // The order of these three calls matters: setting a custom total or a discount clears the
        // final total, so the final total has to be set last or its rows would test nothing.
        if (customTotal != kNone) cart.setCustomTotal(customTotal);
        cart.setDiscount(discount, percent);
        if (finalTotal != kNone) cart.setFinalTotal(finalTotal);

        const CartTotals t = cart.totals();
        // QTEST compares with the column of that name. Doubles are compared with a small
        // tolerance, so 333 * 0.3 need not equal 99.9 to the last bit.
        QTEST(t.subtotal, "subtotal");
        QTEST(t.orderDiscount, "orderDiscount");
        QTEST(t.personalDiscount, "personalDiscount");
        QCOMPARE(t.discount, t.orderDiscount + t.personalDiscount);
        QTEST(t.total, "total");
        QFETCH(double, submitted);
        QCOMPARE(t.submittedCustomTotal.value_or(kNone), submitted);
        // The single getters agree with the one pass.
        QCOMPARE(cart.total(), t.total);
        QCOMPARE(cart.subtotal(), t.subtotal);
        QCOMPARE(cart.discount(), t.discount);
    }

    // Overrides equal to the figure they override are not kept; discount and
    // custom total clear an overridden final total; line edits keep it.
    void overrides()
    {
        Cart cart;
        cart.add(item("a", 1000));
        // 1000 is what the lines already come to, so there is nothing to override and the value
        // stays unset.
        cart.setCustomTotal(1000);
        QVERIFY(!cart.customTotal());
        cart.setDiscount(100, false);
        // Likewise 900 is just 1000 less the discount of 100.
        cart.setFinalTotal(900);
        QVERIFY(!cart.finalTotal());

        cart.setFinalTotal(850);
        QCOMPARE(cart.total(), 850.0);
        QCOMPARE(cart.submittedCustomTotal(), std::optional<double>(950));
        // The subtotal is now 1500, yet the final total set by hand still decides what is paid.
        cart.add(item("b", 500));
        QCOMPARE(cart.total(), 850.0);

        // A negative final total is kept as 0, which is a set value and not the same as unset.
        cart.setFinalTotal(-5);
        QCOMPARE(cart.finalTotal(), std::optional<double>(0));
        // The negative discount becomes 0, and the call still clears the final total of 0 set
        // above.
        cart.setDiscount(-3, true);
        QCOMPARE(cart.discountInput(), 0.0);
        QVERIFY(!cart.finalTotal());

        cart.setFinalTotal(10);
        cart.setCustomTotal(2000);
        QVERIFY(!cart.finalTotal());
        QCOMPARE(cart.customTotal(), std::optional<double>(2000));
        cart.setCustomTotal(std::nullopt);
        QVERIFY(!cart.customTotal());
    }

    // Adding merges only into a plain line of the same variant and group.
    void addMerging()
    {
        Cart cart;
        const auto rose = item("rose", 100);
        cart.add(rose);
        cart.add(rose, 2);
        QCOMPARE(cart.lines().size(), 1);
        QCOMPARE(cart.lines()[0]->quantity, 3.0);

        // Same variant, but the active group now differs from the first line's, so the rose starts
        // a line of its own.
        cart.addGroup("Group");  // the line goes to "Group 1", "Group 2" becomes active
        cart.add(rose);
        QCOMPARE(cart.lines().size(), 2);
        QCOMPARE(cart.lines()[1]->group, std::optional<QString>("Group 2"));

        // A rose stem inside a bouquet is not a rose line.
        Cart bouquet;
        bouquet.addBouquet(QJsonObject{{"id", "L"}, {"name", "B"}, {"price", 100},
                                       {"recipe", QJsonArray{QJsonObject{{"variantId", "rose"}, {"quantity", 1}}}}});
        bouquet.add(rose);
        QCOMPARE(bouquet.lines().size(), 2);
        QCOMPARE(bouquet.lines()[0]->quantity, 1.0);
        // One bouquet plus one loose rose; stems are not counted as units of the cart.
        QCOMPARE(bouquet.count(), 2.0);
    }

    // A bouquet becomes one service line with its stems as parts. Its variant id is the listing's
    // id behind "bouquet:", and each stem remembers its original quantity so that later edits can
    // be told from the recipe.
    void addBouquet()
    {
        Cart cart;
        cart.addBouquet(tilltest::roseListing());
        QCOMPARE(cart.lines().size(), 1);
        const CartLinePtr line = cart.lines()[0];
        QCOMPARE(line->item->variantId, QString("bouquet:L1"));
        QCOMPARE(line->item->productId, QString("L1"));
        QCOMPARE(line->item->imageUrl, std::optional<QString>("https://img/rose.png"));
        QVERIFY(line->item->isService);
        QCOMPARE(line->unitPrice, 600.0);  // the listing's price, not the stems'
        QCOMPARE(line->parts->size(), 2);
        QCOMPARE(line->parts->at(0)->title(), QString("Rose, Red"));
        // The recipe gives this quantity as the text "2", which is read as a number.
        QCOMPARE(line->parts->at(1)->quantity, 2.0);
        QCOMPARE(line->parts->at(1)->originalQty, 2.0);
        QVERIFY(!line->partsEdited());
        QVERIFY(!line->priceEdited());
        QVERIFY(cart.hasBouquets());

        // Adding a listing that is already in the cart changes nothing: no second line, no higher
        // quantity to report, and no change signal.
        QSignalSpy spy(&cart, &Cart::changed);
        cart.addBouquet(tilltest::roseListing());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(cart.lines().size(), 1);
    }

    // A stem edit sets the bouquet's unit price to the sum of its stems, which replaces the
    // listing's price. The figures below run on from step to step, starting from 5 roses at 100
    // and 2 greens at 30.
    void stems()
    {
        Cart cart;
        cart.addBouquet(tilltest::roseListing());
        const CartLinePtr line = cart.lines()[0];
        cart.addPart(line, *item("rose", 100));  // already a stem: one more
        QCOMPARE(line->parts->size(), 2);
        QCOMPARE(line->parts->at(0)->quantity, 6.0);
        // 6 * 100 + 2 * 30 = 660; the listing's 600 no longer plays a part.
        QCOMPARE(line->unitPrice, 660.0);
        QVERIFY(line->partsEdited());

        cart.addPart(line, *item("tulip", 50));
        QCOMPARE(line->parts->size(), 3);
        // A stem that was not in the recipe has an original quantity of 0, which marks it as
        // added.
        QCOMPARE(line->parts->at(2)->originalQty, 0.0);
        QCOMPARE(line->unitPrice, 710.0);

        // A negative quantity is held at 0 and the stem stays in the list, so the indexes below
        // still hold. The price is 600 + 0 + 50 = 650.
        cart.setPartQty(line, line->parts->at(1), -2);
        QCOMPARE(line->parts->at(1)->quantity, 0.0);
        QCOMPARE(line->unitPrice, 650.0);
        cart.setPartPrice(line, line->parts->at(2), -1);
        QCOMPARE(line->parts->at(2)->unitPrice, 0.0);
        QCOMPARE(line->unitPrice, 600.0);

        // A hand-set price holds until the next stem edit; the line's own
        // quantity is not part of the sum.
        cart.setUnitPrice(line, 999);
        cart.setQty(line, 3);
        QCOMPARE(line->unitPrice, 999.0);
        // The sum returns in place of 999: 5 * 100, with the greens at quantity 0 and the tulip at
        // price 0, is 500. The line quantity of 3 does not multiply it.
        cart.setPartQty(line, line->parts->at(0), 5);
        QCOMPARE(line->unitPrice, 500.0);
    }

    // An emptied cart drops what belongs to its pricing (discount, overrides, pins, active group)
    // but keeps the customer and the notes, so the sale can go on. clear() drops those two as
    // well.
    void removingTheLastLineResetsPricing()
    {
        Cart cart;
        cart.setCustomer(QJsonObject{{"id", "c1"}});
        cart.setNotes("gift");
        cart.add(item("a", 100));
        cart.addGroup("G");
        cart.setGroupPrice("G 1", 80);
        // Discount and custom total come before the final total, which they would clear; otherwise
        // the check for an unset final total would pass without the reset.
        cart.setDiscount(10, true);
        cart.setCustomTotal(500);
        cart.setFinalTotal(400);
        // A quantity below zero removes the line, and it was the last one.
        cart.setQty(cart.lines()[0], -1);

        QVERIFY(cart.isEmpty());
        QCOMPARE(cart.discountInput(), 0.0);
        QVERIFY(!cart.discountIsPercent());
        QVERIFY(!cart.customTotal());
        QVERIFY(!cart.finalTotal());
        QVERIFY(cart.groupPrices().isEmpty());
        QVERIFY(!cart.activeGroup());
        QVERIFY(cart.customer());
        QCOMPARE(cart.notes(), QString("gift"));

        cart.add(item("a", 100));
        cart.clear();
        QVERIFY(!cart.customer());
        QVERIFY(cart.notes().isEmpty());
    }

    // A pin goes when an edit changes its group's sum, and comes back through
    // restorePins; it stays when its group had or has no lines.
    void pins()
    {
        Cart cart;
        QList<Cart::GroupPrices> told;
        int signalsBeforeTold = -1;
        QSignalSpy spy(&cart, &Cart::changed);
        cart.setOnPinsDropped([&](const Cart::GroupPrices& dropped) {
            // Notes how many change signals had gone out when the drop was told, to check the
            // order of the two below.
            told << dropped;
            signalsBeforeTold = int(spy.count());
        });
        cart.setActiveGroup("Box");
        cart.add(item("a", 100));
        cart.add(item("b", 50));
        cart.setGroupPrice("Box", 120);
        cart.setActiveGroup("Other");
        cart.add(item("c", 10));
        QVERIFY(told.isEmpty());  // another group's sum changed, not Box's

        // Box still sums to 100 + 50 = 150, so the edit leaves the pin alone.
        cart.setUnitPrice(cart.lines()[1], 50.0);  // the same sum: kept
        QVERIFY(told.isEmpty());
        const int before = int(spy.count());
        // Box goes from 150 to 250, so the pin of 120 no longer fits. It is removed and handed to
        // the callback, which gives the caller what restorePins needs for an undo.
        cart.setQty(cart.lines()[0], 2);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0], (Cart::GroupPrices{{"Box", 120}}));
        QCOMPARE(signalsBeforeTold, before + 1);  // told after the change signal
        QVERIFY(!cart.groupPrices().contains("Box"));
        cart.restorePins(told[0]);
        QCOMPARE(cart.groupPrices().value("Box"), 120.0);
        // The restored 120 for Box plus 10 for Other; the lines' own 250 is left out again.
        QCOMPARE(cart.subtotal(), 130.0);

        // Moving the only line out keeps the pin; it applies again later.
        Cart single;
        // Writes to the same list as the first cart, so the final size of 1 shows that neither
        // move below dropped a pin.
        single.setOnPinsDropped([&](const Cart::GroupPrices& dropped) { told << dropped; });
        single.setActiveGroup("Box");
        single.add(item("a", 100));
        single.setGroupPrice("Box", 70);
        single.moveLine(single.lines()[0], "Else");
        QCOMPARE(single.groupPrices().value("Box"), 70.0);
        QCOMPARE(single.subtotal(), 100.0);
        single.moveLine(single.lines()[0], "Box");
        QCOMPARE(single.subtotal(), 70.0);
        QCOMPARE(told.size(), 1);
    }

    // Follows one cart through adding, duplicating, renaming and deleting groups, with the active
    // group and the pins checked along the way.
    void groups()
    {
        Cart cart;
        cart.add(item("a", 1));
        cart.add(item("b", 2));
        cart.add(item("c", 3));
        // The first group takes in the loose lines as "Group 1" and an empty "Group 2" becomes
        // active. groups() lists just those with lines, while shownGroups() adds the active one.
        cart.addGroup("Group");
        QCOMPARE(cart.groups(), QStringList{"Group 1"});
        QCOMPARE(cart.activeGroup(), std::optional<QString>("Group 2"));
        QCOMPARE(cart.shownGroups(), (QStringList{"Group 1", "Group 2"}));
        for (const CartLinePtr& line : cart.lines()) QCOMPARE(line->group, std::optional<QString>("Group 1"));

        cart.add(item("a", 1));
        QCOMPARE(cart.rawGroupSums().size(), 2);
        QCOMPARE(cart.rawGroupSums()[1].name, QString("Group 2"));

        // Duplicates: the suffix alone, then numbered; the pin goes along.
        cart.setGroupPrice("Group 1", 5);
        cart.duplicateGroup("Group 1", "copy");
        QCOMPARE(cart.activeGroup(), std::optional<QString>("Group 1 (copy)"));
        cart.duplicateGroup("Group 1", "copy");
        QCOMPARE(cart.activeGroup(), std::optional<QString>("Group 1 (copy 2)"));
        QCOMPARE(cart.groupPrices().value("Group 1 (copy 2)"), 5.0);
        // Three lines in "Group 1", one in "Group 2", and three more from each of the two
        // duplicates make 10.
        QCOMPARE(cart.lines().size(), 10);
        // Compares pointers, not contents: a duplicate must have line objects of its own, or
        // editing the copy would change the original too.
        QVERIFY(cart.lines()[4] != cart.lines()[0]);

        // Renaming: blanks do nothing; a pin and the active group follow.
        QSignalSpy spy(&cart, &Cart::changed);
        cart.renameGroup("Group 1", "   ");
        cart.renameGroup("Group 1", "Group 1");
        QCOMPARE(spy.count(), 0);
        cart.setActiveGroup("Group 1");
        // The spaces around the new name are cut off before it is used, so the pin is found under
        // "Roses".
        cart.renameGroup("Group 1", "  Roses ");
        QCOMPARE(cart.activeGroup(), std::optional<QString>("Roses"));
        QCOMPARE(cart.groupPrices().value("Roses"), 5.0);
        QVERIFY(!cart.groupPrices().contains("Group 1"));
        QCOMPARE(cart.groups().first(), QString("Roses"));

        // Deleting the active group: the last other group becomes active.
        cart.setActiveGroup("Roses");
        cart.deleteGroup("Roses");
        QCOMPARE(cart.activeGroup(), std::optional<QString>("Group 1 (copy 2)"));
        QVERIFY(!cart.groupPrices().contains("Roses"));
        QCOMPARE(cart.groups(), (QStringList{"Group 2", "Group 1 (copy)", "Group 1 (copy 2)"}));
    }

    // Moving a line into a group that has the same variant merges the two, and undoing a removal
    // puts the very same line object back.
    void moving()
    {
        Cart cart;
        cart.setActiveGroup("A");
        cart.add(item("rose", 100), 2);
        cart.setActiveGroup("B");
        cart.add(item("rose", 100));
        cart.setUnitPrice(cart.lines()[1], 90);
        const CartLinePtr moved = cart.lines()[0];
        // The quantities add up to 2 + 1 = 3, and the line already in B gives the price: 90, not
        // the moved line's 100.
        cart.moveLine(moved, "B");
        QCOMPARE(cart.lines().size(), 1);
        QCOMPARE(cart.lines()[0]->quantity, 3.0);
        QCOMPARE(cart.lines()[0]->unitPrice, 90.0);

        QSignalSpy spy(&cart, &Cart::changed);
        cart.moveLine(cart.lines()[0], "B");
        QCOMPARE(spy.count(), 1);  // nothing changes, still notified

        cart.add(item("tulip", 10));
        // Counted from the spy above: one signal for the move within B, one for adding the tulip
        // and two for this call, 4 in total.
        cart.moveLineToNewGroup(cart.lines()[1], "Group");
        QCOMPARE(cart.lines()[1]->group, std::optional<QString>("Group 2"));
        QCOMPARE(cart.activeGroup(), std::optional<QString>("Group 2"));
        QCOMPARE(spy.count(), 4);

        // Undo of a removal puts the line back where it was, clamped.
        const CartLinePtr line = cart.lines()[0];
        cart.setQty(line, 0);
        cart.insertLine(99, line);
        QCOMPARE(cart.lines().last(), line);
        cart.setQty(line, 0);
        cart.insertLine(-3, line);
        QCOMPARE(cart.lines().first(), line);
    }
};

// The cart needs no widgets here, so a QCoreApplication is enough. The moc include must follow, as
// the Q_OBJECT class is defined in a source file.
KESTROVA_TEST_GUILESS(CartTest)
#include "test_cart.moc"
