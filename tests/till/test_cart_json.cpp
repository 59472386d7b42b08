/*
 * Checks how a cart becomes JSON and comes back: the sale payload, the map a held cart is kept as,
 * the upload form of that map and the record a server lists. Carts are built through their own
 * setters, turned into JSON and compared, often as whole objects, so a surplus key fails as surely
 * as a wrong value. The upload tests run the full path: toHeld, heldToServer, serverRecord playing
 * the server, heldFromServer and in places Cart::restore. Carts and catalogs are local to each
 * test, so no state passes between tests and their order does not matter.
 */
#include "test_registry.h"
#include "cart_fixture.h"

#include "core/api_exception.h"
#include "core/formatting.h"
#include "till/held_format.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace till;
using tilltest::item;
using tilltest::obj;

namespace {

// A payload without "items" gives an empty array here, not an error, so a caller that expects
// items has to check for them itself.
QJsonArray itemsOf(const QJsonObject& payload) { return payload.value("items").toArray(); }

// Picks the items flagged stockAdjustment, in payload order. An item without the flag reads as
// false and is skipped, so ordinary sale lines never show up in the result.
QList<QJsonObject> adjustments(const QJsonObject& payload)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : itemsOf(payload))
        if (v.toObject().value("stockAdjustment").toBool()) out << v.toObject();
    return out;
}

// What the server keeps of an upload and lists back.
QJsonObject serverRecord(const QJsonObject& body)
{
    // Inserting an undefined value into a QJsonObject leaves the key out, so a label or note that
    // was not uploaded is missing from the record too, rather than null.
    QJsonObject record{{"id", "h1"},
                       {"createdAt", "2024-05-01T10:00:00Z"},
                       {"label", body.value("label")},
                       {"notes", body.value("notes")},
                       {"locationId", body.value("locationId")},
                       {"heldBy", QJsonObject{{"name", "Kate"}}},
                       {"items", body.value("items")},
                       {"meta", body.value("meta")}};
    // The customer comes back as an object although only its id was uploaded. The "extra" key is
    // there so that heldUpload can see that heldFromServer keeps just id, name and phone.
    if (body.contains("customerId"))
        record.insert("customer", QJsonObject{{"id", body.value("customerId")}, {"name", "Ann"}, {"phone", "+1"}, {"extra", 1}});
    return record;
}

// Lists the quantity of each part in recipe order, stems added later included. It dereferences
// parts without a check, so pass it bouquet lines only.
QList<double> stemQuantities(const CartLinePtr& line)
{
    QList<double> out;
    for (const BouquetPartPtr& p : *line->parts) out << p->quantity;
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test and calls it once for each row of the slot named the
// same with _data. The class has no fields, so a new test needs no setup or cleanup of shared
// state.
class CartJsonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Stems changed in a bouquet: the composition lists what is used and the
    // difference from the recipe moves stock on its own.
    void bouquetStems_data()
    {
        QTest::addColumn<double>("lineQty");
        QTest::addColumn<QString>("edit");  // "rose=7", "tulip+3" (a stem added at the till), "green=0", ""
        QTest::addColumn<QJsonArray>("composition");  // empty: no "composition" key
        QTest::addColumn<QJsonObject>("adjust");       // variant -> quantity of the adjustments

        // An untouched recipe sends no composition and no adjustments; the bouquet line alone
        // describes the sale.
        QTest::newRow("unedited") << 1.0 << "" << QJsonArray{} << QJsonObject{};
        // The composition is counted per bouquet, the adjustment per line: 7 roses instead of 5 is
        // 2 more in each bouquet, and with 2 bouquets that makes 4. The greens match the recipe,
        // so they are listed in the composition but get no adjustment.
        QTest::newRow("7 roses of 5, bouquet twice")
            << 2.0 << "rose=7"
            << QJsonArray{QJsonObject{{"variantId", "rose"}, {"quantity", 7}}, QJsonObject{{"variantId", "green"}, {"quantity", 2}}}
            << QJsonObject{{"rose", 4}};
        // A stem outside the recipe counts from zero, so all 3 tulips become an adjustment, while
        // roses and greens keep their recipe quantities of 5 and 2.
        QTest::newRow("3 stems added at the till")
            << 1.0 << "tulip+3"
            << QJsonArray{QJsonObject{{"variantId", "rose"}, {"quantity", 5}}, QJsonObject{{"variantId", "green"}, {"quantity", 2}},
                          QJsonObject{{"variantId", "tulip"}, {"quantity", 3}}}
            << QJsonObject{{"tulip", 3}};
        // A stem set to zero disappears from the composition, yet its adjustment is negative: 0
        // used of 2 in the recipe gives -2, which puts the greens back in stock.
        QTest::newRow("greens taken out")
            << 1.0 << "green=0" << QJsonArray{QJsonObject{{"variantId", "rose"}, {"quantity", 5}}} << QJsonObject{{"green", -2}};
    }
    void bouquetStems()
    {
        QFETCH(double, lineQty);
        QFETCH(QString, edit);
        Cart cart;
        cart.addBouquet(tilltest::roseListing());
        const CartLinePtr line = cart.lines()[0];
        cart.setQty(line, lineQty);
        if (edit.contains('=')) {
            // The part is found by variant id, the text before the equals sign; a name that is not
            // in the recipe would leave the bouquet unedited without any message.
            for (const BouquetPartPtr& p : *line->parts)
                if (p->variantId == edit.section('=', 0, 0)) cart.setPartQty(line, p, edit.section('=', 1).toDouble());
        } else if (edit.contains('+')) {
            // Each addPart call adds one stem, and repeated calls for the same variant must raise
            // one part: three calls are expected as a single tulip entry of quantity 3, not three
            // entries of 1.
            for (int i = 0; i < edit.section('+', 1).toInt(); ++i) cart.addPart(line, *item(edit.section('+', 0, 0), 40));
        }

        // The last argument maps a listing id to the variant sold for it. Listing L1 therefore
        // goes out as "assembled-v", which the next check reads from the first item.
        const QJsonObject payload = cart.toPayload("loc", QJsonArray{}, std::nullopt, {{"L1", "assembled-v"}});
        const QJsonObject first = itemsOf(payload)[0].toObject();
        QCOMPARE(first.value("variantId").toString(), QString("assembled-v"));
        QCOMPARE(first.value("quantity").toDouble(), lineQty);
        QFETCH(QJsonArray, composition);
        // An empty expected array stands for a missing key, so a payload that sent an empty
        // composition would fail here.
        if (composition.isEmpty())
            QVERIFY(!first.contains("composition"));
        else
            QCOMPARE(first.value("composition").toArray(), composition);

        QFETCH(QJsonObject, adjust);
        // Adjustments are gathered by variant so that their order in the payload does not matter.
        // They must carry no price or discount, since they move stock and must not change what the
        // customer pays.
        QJsonObject got;
        for (const QJsonObject& a : adjustments(payload)) {
            QCOMPARE(a.value("unitPrice").toDouble(), 0.0);
            QCOMPARE(a.value("discount").toDouble(), 0.0);
            got.insert(a.value("variantId").toString(), a.value("quantity"));
        }
        QCOMPARE(got, adjust);
    }

    void payloadKeys()
    {
        Cart cart;
        cart.add(item("a", 1000));
        const QJsonArray payments{QJsonObject{{"paymentMethodId", "cash"}, {"amount", 1000}, {"tenderedAmount", 2000}}};
        const QJsonObject plain = cart.toPayload("loc", payments, std::nullopt, {});
        // The whole object is compared, so a plain sale must not carry customerId, discount,
        // customTotal, groupPrices or notes, not even as null or zero.
        QCOMPARE(plain, (QJsonObject{{"locationId", "loc"},
                                     {"items", QJsonArray{QJsonObject{{"variantId", "a"}, {"quantity", 1}, {"unitPrice", 1000}, {"discount", 0}}}},
                                     {"payments", payments}}));

        cart.setCustomer(QJsonObject{{"id", "c1"}, {"personalDiscount", 5}});
        // A new line joins the group that is active when it is added. The first item was added
        // before any group was set, so only the second gets a groupLabel.
        cart.setActiveGroup("Box");
        cart.add(item("b", 500));
        cart.setGroupPrice("Box", 400);
        // A price pinned on a group without lines is still sent, but adds nothing to the sum: the
        // subtotal stays 1000 + 400 = 1400, with Box's pin of 400 in place of its item's 500.
        cart.setGroupPrice("Empty", 10);
        cart.setDiscount(100, false);
        cart.setFinalTotal(1200);
        const QJsonObject full = cart.toPayload("loc", payments, QStringLiteral("  "), {});
        QCOMPARE(full.value("customerId").toString(), QString("c1"));
        QCOMPARE(full.value("discount").toDouble(), 170.0);  // 100 + 5 % of 1400
        // The custom total is sent before the discount: the final total of 1200 plus the discount
        // of 170 gives 1370, so taking the discount off again leads back to 1200.
        QCOMPARE(full.value("customTotal").toDouble(), 1370.0);
        QCOMPARE(full.value("groupPrices").toObject(), (QJsonObject{{"Box", 400}, {"Empty", 10}}));
        QCOMPARE(itemsOf(full)[1].toObject().value("groupLabel").toString(), QString("Box"));
        QVERIFY(!itemsOf(full)[0].toObject().contains("groupLabel"));
        // The bouquet note passed in is only spaces and the cart has no note, so the key is left
        // out altogether.
        QVERIFY(!full.contains("notes"));
    }

    void payloadNotes_data()
    {
        // A null QString and an empty one differ in this table: null means no bouquet note at all,
        // or no "notes" key expected, so use QString() and not "" for those cells.
        QTest::addColumn<QString>("cartNotes");
        QTest::addColumn<QString>("note");  // the bouquet note; null: none
        QTest::addColumn<QString>("sent");  // null: no "notes"
        QTest::newRow("blank cart note, bouquet note") << "   " << "Happy birthday" << "Happy birthday";
        QTest::newRow("cart note alone, untrimmed") << " Call first " << QString() << " Call first ";
        // Blank notes are dropped, but the ones kept are not trimmed: the spaces around the
        // bouquet note survive, and a single line feed joins the two.
        QTest::newRow("both, one line feed") << "Call first" << " Love " << "Call first\n Love ";
        QTest::newRow("both blank") << "\n" << " " << QString();
    }
    void payloadNotes()
    {
        QFETCH(QString, cartNotes);
        QFETCH(QString, note);
        QFETCH(QString, sent);
        Cart cart;
        cart.add(item("a", 1));
        cart.setNotes(cartNotes);
        // The null cell becomes std::nullopt, so the table covers both a sale without a bouquet
        // note and one whose note is blank.
        const QJsonObject payload =
            cart.toPayload("loc", {}, note.isNull() ? std::nullopt : std::optional<QString>(note), {});
        QCOMPARE(payload.contains("notes"), !sent.isNull());
        if (!sent.isNull()) QCOMPARE(payload.value("notes").toString(), sent);
    }

    void heldMap()
    {
        Cart cart;
        cart.add(item("a", 100, "Rose"));
        const QJsonObject held = cart.toHeld();
        // isNull() is false for a missing key, so this asks for "customer" to be present with the
        // value null. The keys checked further down must instead be absent.
        QVERIFY(held.value("customer").isNull());
        // An ungrouped plain line holds only these five keys; a group, listing id or parts
        // appearing here would fail the comparison.
        QCOMPARE(held.value("lines").toArray()[0].toObject(),
                 (QJsonObject{{"variantId", "a"}, {"productId", "p-a"}, {"name", "Rose"}, {"quantity", 1}, {"unitPrice", 100}}));
        for (const char* absent : {"groupPrices", "customTotal", "finalTotal", "notes"}) QVERIFY(!held.contains(absent));
        QCOMPARE(held.value("total").toDouble(), 100.0);

        Cart back;
        // The cart starts with a customer so that the restore has one to clear: resuming replaces
        // the cart's state and does not merge into it.
        back.setCustomer(QJsonObject{{"id", "x"}});
        tilltest::Catalog catalog;
        catalog.add(item("a", 100));
        QCOMPARE(back.restore(held, catalog.lookup()), 0);
        QVERIFY(!back.customer());
    }

    // A line whose variant left the catalog is left out and counted; the
    // other keeps its saved price, not the catalog's new one.
    void restoreDropsGoneVariants()
    {
        // Numbers may be stored as text: "2", "90" and "5" are read as 2, 90 and 5. The text
        // "true" gets no such leniency and leaves the discount an amount.
        const QJsonObject map = obj(R"({"lines":[
            {"variantId":"gone","quantity":1,"unitPrice":10},
            {"variantId":"a","quantity":"2","unitPrice":"90","name":"Old name"}],
            "discountInput":"5","discountIsPercent":"true","notes":null})");
        tilltest::Catalog catalog;
        catalog.add(item("a", 120, "Rose"));
        Cart cart;
        // The whole restore must announce itself once, however many lines and settings it brings
        // in, so listeners do not see a half-filled cart.
        QSignalSpy spy(&cart, &Cart::changed);
        QCOMPARE(cart.restore(map, catalog.lookup()), 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(cart.lines().size(), 1);
        QCOMPARE(cart.lines()[0]->unitPrice, 90.0);
        QCOMPARE(cart.lines()[0]->quantity, 2.0);
        // The name comes from the catalog while the price comes from the held line. Since 90
        // differs from the catalog's 120, the line counts as having an edited price.
        QCOMPARE(cart.lines()[0]->item->name, QString("Rose"));
        QVERIFY(cart.lines()[0]->priceEdited());
        QCOMPARE(cart.discountInput(), 5.0);
        QVERIFY(!cart.discountIsPercent());  // only the value true counts
        QVERIFY(cart.notes().isEmpty());
        QVERIFY(!cart.activeGroup());
    }

    // A stored cart from another till or a damaged file passes the same
    // bounds as typed edits: no negative or NaN amount, no line that would
    // count stock back, no total above the business's maximum; a cart whose
    // every line was left out brings back nothing of its sale.
    void restoreBoundsNumbers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<int>("lines");
        // The total is what the cart must show after its bounds are applied, so each row proves
        // whether a bad value was dropped, set to zero or capped.
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("customer");
        QTest::newRow("negative quantity left out")
            << QByteArray(R"({"lines":[{"variantId":"a","quantity":-3,"unitPrice":100},{"variantId":"a","quantity":1,"unitPrice":100}]})")
            << 1 << 1 << 100.0 << false;
        // A bouquet is not looked up in the catalog, so its quantity has to be checked separately
        // from that of a plain item. The remaining line gives 2 x 50 = 100.
        QTest::newRow("zero quantity bouquet left out")
            << QByteArray(R"({"lines":[{"variantId":"bouquet:L1","listingId":"L1","name":"B","quantity":0,"unitPrice":600},{"variantId":"a","quantity":2,"unitPrice":50}]})")
            << 1 << 1 << 100.0 << false;
        // A negative price becomes 0 and the line stays: 2 x 0 + 1 x 100 = 100. A negative
        // quantity, by contrast, removes its line.
        QTest::newRow("negative price is free")
            << QByteArray(R"({"lines":[{"variantId":"a","quantity":2,"unitPrice":-500},{"variantId":"a","quantity":1,"unitPrice":100,"group":"g"}]})")
            << 0 << 2 << 100.0 << false;
        // Negative overrides count as 0 and are not ignored; without them the line would give 100.
        // The negative discount must not turn into a surcharge either.
        QTest::newRow("negative overrides")
            << QByteArray(R"({"lines":[{"variantId":"a","quantity":1,"unitPrice":100}],"customTotal":-900,"finalTotal":-5,"discountInput":-50})")
            << 0 << 1 << 0.0 << false;
        QTest::newRow("negative pin")
            << QByteArray(R"({"lines":[{"variantId":"a","quantity":1,"unitPrice":100,"group":"g"}],"groupPrices":{"g":-400}})")
            << 0 << 1 << 0.0 << false;
        // Quantity and price are each brought within their maximum, and their product is capped
        // once more, because two values within bounds can still multiply to more than kMaxMoney.
        QTest::newRow("huge quantity and price")
            << QByteArray(R"({"lines":[{"variantId":"a","quantity":1e300,"unitPrice":1e300}]})")
            << 0 << 1 << core::kMaxMoney << false;
        // The price is capped before the discount is taken: 10 % off kMaxMoney leaves 0.9 of it.
        // Capping only the end result would give the full maximum instead.
        QTest::newRow("huge price with a percent off")
            << QByteArray(R"({"lines":[{"variantId":"a","quantity":1,"unitPrice":1e308}],"discountInput":10,"discountIsPercent":true})")
            << 0 << 1 << 0.9 * core::kMaxMoney << false;
        // With no line left, the customer, discount and notes are dropped too, so they cannot slip
        // into the next sale. The next row shows that one surviving line is enough to keep the
        // customer.
        QTest::newRow("every line gone")
            << QByteArray(R"({"lines":[{"variantId":"gone","quantity":1,"unitPrice":10}],"customer":{"id":"c1","name":"Ann","phone":"+1"},"discountInput":5,"notes":"n"})")
            << 1 << 0 << 0.0 << false;
        QTest::newRow("customer kept with a line")
            << QByteArray(R"({"lines":[{"variantId":"a","quantity":1,"unitPrice":10}],"customer":{"id":"c1","name":"Ann"}})")
            << 0 << 1 << 10.0 << true;
    }

    void restoreBoundsNumbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, dropped);
        QFETCH(int, lines);
        QFETCH(double, total);
        QFETCH(bool, customer);
        tilltest::Catalog catalog;
        catalog.add(item("a", 120, "Rose"));
        Cart cart;
        QCOMPARE(cart.restore(QJsonDocument::fromJson(json).object(), catalog.lookup()), dropped);
        QCOMPARE(cart.lines().size(), lines);
        // Checked on the lines themselves as well as on the total, because a capped total could
        // hide a line that is still out of range.
        for (const CartLinePtr& line : cart.lines()) {
            QVERIFY(line->quantity > 0 && line->quantity <= core::kMaxQuantity);
            QVERIFY(line->unitPrice >= 0 && line->unitPrice <= core::kMaxMoney);
        }
        QVERIFY(std::isfinite(cart.total()));
        QCOMPARE(cart.total(), std::min(total, core::kMaxMoney));
        // The discount is tested apart from the total, since a total held at zero would not reveal
        // a negative or infinite discount.
        QVERIFY(cart.totals().discount >= 0 && std::isfinite(cart.totals().discount));
        QCOMPARE(bool(cart.customer()), customer);
        if (lines == 0) {
            QCOMPARE(cart.discountInput(), 0.0);
            QVERIFY(cart.notes().isEmpty());
        }
    }

    // Everything the cashier set survives holding and resuming, two bouquets
    // of one listing with different stems included.
    void heldRoundTrip()
    {
        Cart cart;
        cart.setCustomer(QJsonObject{{"id", "c1"}, {"name", "Ann"}});
        cart.setNotes("For the wedding");
        cart.setActiveGroup("Table");
        cart.addBouquet(tilltest::roseListing());
        cart.add(item("a", 100));
        cart.setGroupPrice("Table", 650);
        cart.duplicateGroup("Table", "copy");
        // The group had two lines, the bouquet and the item, and the copy is appended after them,
        // so index 2 is the copied bouquet and index 3 the copied item.
        const CartLinePtr copy = cart.lines()[2];
        cart.setPartQty(copy, copy->parts->at(0), 9);  // drops the copy's pin
        // Pinned after the stem edit on purpose: changing a part drops the group's pin, so the
        // opposite order would lose the 777.
        cart.setGroupPrice("Table (copy)", 777);
        cart.setActiveGroup("Table");
        cart.setDiscount(10, true);
        cart.setCustomTotal(1500);
        cart.setFinalTotal(1300);

        tilltest::Catalog catalog;
        // The catalog knows only the plain item, yet nothing is dropped on restore: bouquet lines
        // are rebuilt from the held map itself.
        catalog.add(item("a", 100));
        Cart back;
        QCOMPARE(back.restore(cart.toHeld(), catalog.lookup()), 0);
        QCOMPARE(back.groups(), (QStringList{"Table", "Table (copy)"}));
        // The active group is not carried over. "Table" was active when the cart was held, but the
        // restored cart continues in the last group.
        QCOMPARE(back.activeGroup(), std::optional<QString>("Table (copy)"));
        QCOMPARE(back.groupPrices(), cart.groupPrices());
        QCOMPARE(back.customTotal(), std::optional<double>(1500));
        QCOMPARE(back.finalTotal(), std::optional<double>(1300));
        QCOMPARE(back.discountInput(), 10.0);
        QVERIFY(back.discountIsPercent());
        QCOMPARE(back.notes(), QString("For the wedding"));
        QCOMPARE(back.customer()->value("name").toString(), QString("Ann"));
        QCOMPARE(back.lines().size(), 4);
        QCOMPARE(stemQuantities(back.lines()[0]), (QList<double>{5, 2}));
        QCOMPARE(stemQuantities(back.lines()[2]), (QList<double>{9, 2}));
        // The recipe quantity must survive next to the edited one; without the 5, the stock
        // difference of 9 - 5 = 4 roses could no longer be worked out on payment.
        QCOMPARE(back.lines()[2]->parts->at(0)->originalQty, 5.0);
        QCOMPARE(back.lines()[2]->unitPrice, cart.lines()[2]->unitPrice);
        QVERIFY(!back.lines()[0]->item->imageUrl);
        QCOMPARE(back.total(), cart.total());
        // Holding the restored cart again must give an identical map, which catches a lost field
        // that has no check of its own above.
        QCOMPARE(back.toHeld(), cart.toHeld());
    }

    void partFromJson()
    {
        // A recipe part has other keys than a held one: productName serves as the name, price as
        // the unit price, and the quantity doubles as the original quantity because none is given.
        // A numeric id is turned into text.
        const BouquetPart recipe = BouquetPart::fromJson(obj(R"({"variantId":7,"productName":"Rose","quantity":"3","price":50})"));
        QCOMPARE(recipe.variantId, QString("7"));
        QCOMPARE(recipe.name, QString("Rose"));
        QCOMPARE(recipe.originalQty, 3.0);
        QCOMPARE(recipe.unitPrice, 50.0);
        QVERIFY(!recipe.variantName);
        const QJsonObject json = recipe.toJson();
        // The two missing optionals are written differently: variantName as an explicit null,
        // imageUrl by leaving the key out.
        QVERIFY(json.value("variantName").isNull());
        QVERIFY(!json.contains("imageUrl"));
        // When both forms are present, the held keys win: unitPrice 55 over price 1, and
        // originalQty 3 over the current quantity of 4.
        const BouquetPart held = BouquetPart::fromJson(
            obj(R"({"variantId":"r","name":"Rose","variantName":"Red","quantity":4,"originalQty":3,"unitPrice":55,"price":1,"imageUrl":"u"})"));
        QCOMPARE(held.title(), QString("Rose, Red"));
        QCOMPARE(held.originalQty, 3.0);
        QCOMPARE(held.unitPrice, 55.0);
        QCOMPARE(BouquetPart::fromJson(held.toJson()).toJson(), held.toJson());
    }

    // ---- Held sale formats ------------------------------------------------

    void heldUpload()
    {
        Cart cart;
        // The amounts have fractions to show the rounding on upload: 99.6 becomes 100, the pin of
        // 700.4 becomes 700 and the final total of 1000.5 becomes 1001. Quantities are not
        // rounded, as the 1.5 further down shows.
        cart.add(item("a", 99.6, "Rose"));
        cart.setActiveGroup("Box");
        cart.addBouquet(tilltest::roseListing());
        cart.setGroupPrice("Box", 700.4);
        // A percent discount of zero is no discount: neither the value nor its mode may reach the
        // meta, and the sale reads back with discountIsPercent false.
        cart.setDiscount(0, true);
        cart.setFinalTotal(1000.5);
        QJsonObject entry = cart.toHeld();
        // A null label must be left out of the upload, and the notes are trimmed here, unlike in
        // the sale payload.
        entry.insert("label", QJsonValue::Null);
        entry.insert("notes", "  ring twice ");
        // A line held by an older build, without product id or name.
        QJsonArray lines = entry.value("lines").toArray();
        lines.append(QJsonObject{{"variantId", "b"}, {"quantity", 1.5}, {"unitPrice", "10"}});
        entry.insert("lines", lines);

        tilltest::Catalog catalog;
        // This item fills the gaps of the bare line: product id, name, variant name and barcode
        // all come from the catalog. The first item is not in the catalog and goes out with what
        // its held line says.
        auto b = item("b", 10, "Tulip");
        b->variantName = "White";
        b->barcode = "4600";
        catalog.add(b);
        const QJsonObject body = heldToServer(entry, "loc", QStringLiteral("srv-c"), catalog.lookup());

        QCOMPARE(body.value("locationId").toString(), QString("loc"));
        QCOMPARE(body.value("customerId").toString(), QString("srv-c"));
        QVERIFY(!body.contains("label"));
        QCOMPARE(body.value("notes").toString(), QString("ring twice"));
        const QJsonArray items = body.value("items").toArray();
        QCOMPARE(items[0].toObject(), (QJsonObject{{"productId", "p-a"}, {"variantId", "a"}, {"productName", "Rose"},
                                                   {"quantity", 1}, {"unitPrice", 100}, {"discount", 0}}));
        // A bouquet goes out under its listing id as productId and has no variantId. Its stems do
        // not fit into the item, so they travel in the meta, under the bouquet's name.
        QCOMPARE(items[1].toObject(), (QJsonObject{{"productId", "L1"}, {"productName", "Rose bouquet"}, {"quantity", 1},
                                                   {"unitPrice", 600}, {"groupLabel", "Box"}}));
        QCOMPARE(items[2].toObject(), (QJsonObject{{"productId", "p-b"}, {"variantId", "b"}, {"productName", "Tulip"},
                                                   {"variantName", "White"}, {"quantity", 1.5}, {"unitPrice", 10},
                                                   {"discount", 0}, {"barcode", "4600"}}));
        const QJsonObject meta = body.value("meta").toObject();
        QVERIFY(!meta.contains("orderDiscount"));
        QVERIFY(!meta.contains("orderDiscountMode"));
        QVERIFY(!meta.contains("customTotal"));
        QCOMPARE(meta.value("groupPrices").toObject(), (QJsonObject{{"Box", 700}}));
        QCOMPARE(meta.value("finalTotalOverride").toDouble(), 1001.0);
        const QJsonObject bouquet = meta.value("bouquets").toObject().value("Rose bouquet").toObject();
        QCOMPARE(bouquet.value("listingId").toString(), QString("L1"));
        QCOMPARE(bouquet.value("stock").toInt(), 0);
        // Unlike the held form of a part, a component writes a missing image as an explicit null
        // and names the stem under productName.
        QCOMPARE(bouquet.value("components").toArray()[1].toObject(),
                 (QJsonObject{{"variantId", "green"}, {"productName", "Greens"}, {"variantName", QJsonValue::Null},
                              {"quantity", 2}, {"originalQty", 2}, {"unitPrice", 30}, {"imageUrl", QJsonValue::Null}}));

        // And back from the server.
        const QJsonObject back = heldFromServer(serverRecord(body));
        QCOMPARE(back.value("id").toString(), QString("h1"));
        QCOMPARE(back.value("heldBy").toString(), QString("Kate"));
        QCOMPARE(back.value("customer").toObject(), (QJsonObject{{"id", "srv-c"}, {"name", "Ann"}, {"phone", "+1"}}));
        QCOMPARE(back.value("discountInput").toDouble(), 0.0);
        QCOMPARE(back.value("discountIsPercent").toBool(), false);
        QCOMPARE(back.value("finalTotal").toDouble(), 1001.0);
        // The total shown for the held sale is the rounded final total, not the sum of its lines.
        QCOMPARE(back.value("total").toDouble(), 1001.0);
        const QJsonObject bouquetLine = back.value("lines").toArray()[1].toObject();
        // The server stores no variant id for a bouquet, so it is rebuilt from the listing id with
        // the "bouquet:" prefix.
        QCOMPARE(bouquetLine.value("variantId").toString(), QString("bouquet:L1"));
        QCOMPARE(bouquetLine.value("listingId").toString(), QString("L1"));
        QCOMPARE(bouquetLine.value("group").toString(), QString("Box"));
        // The parts must equal those held before the upload, so the renamed keys and added nulls
        // of the components have to be undone completely.
        QCOMPARE(bouquetLine.value("parts").toArray(), entry.value("lines").toArray()[1].toObject().value("parts").toArray());
        QVERIFY(!back.contains("orgId"));
        QVERIFY(!back.contains("state"));
    }

    void heldDiscountMode_data()
    {
        QTest::addColumn<QJsonObject>("meta");
        QTest::addColumn<double>("input");
        QTest::addColumn<bool>("percent");
        QTest::newRow("no discount") << QJsonObject{} << 0.0 << false;
        QTest::newRow("percent") << QJsonObject{{"orderDiscount", 10}, {"orderDiscountMode", "percent"}} << 10.0 << true;
        // An amount has to be named as such; a discount without a mode is read as a percentage,
        // and its value may be text.
        QTest::newRow("no mode reads as percent") << QJsonObject{{"orderDiscount", "7"}} << 7.0 << true;
        QTest::newRow("amount") << QJsonObject{{"orderDiscount", 500}, {"orderDiscountMode", "amount"}} << 500.0 << false;
        // Zero reads back as an amount whatever the mode says, which matches an upload that sends
        // neither key for zero.
        QTest::newRow("zero percent") << QJsonObject{{"orderDiscount", 0}, {"orderDiscountMode", "percent"}} << 0.0 << false;
    }
    void heldDiscountMode()
    {
        QFETCH(QJsonObject, meta);
        const QJsonObject entry = heldFromServer(QJsonObject{{"id", 5}, {"items", QJsonArray{}}, {"meta", meta}});
        QTEST(entry.value("discountInput").toDouble(), "input");
        QTEST(entry.value("discountIsPercent").toBool(), "percent");
        QVERIFY(entry.value("customer").isNull());
        QVERIFY(entry.value("heldBy").isNull());
        QCOMPARE(entry.value("id").toString(), QString("5"));

        // Sending the same discount gives the same meta.
        Cart cart;
        cart.add(item("a", 100));
        cart.setDiscount(entry.value("discountInput").toDouble(), entry.value("discountIsPercent").toBool());
        // The lookup finds nothing, which the upload must tolerate: an item missing from the
        // catalog is still sent from its held line.
        const QJsonObject sent = heldToServer(cart.toHeld(), "loc", std::nullopt, [](const QString&) { return nullptr; })
                                     .value("meta")
                                     .toObject();
        // Both keys depend on the discount entered, not on the sum taken off: 500 off an item of
        // 100 is still sent.
        QCOMPARE(sent.contains("orderDiscount"), entry.value("discountInput").toDouble() > 0);
        QCOMPARE(sent.contains("orderDiscountMode"), entry.value("discountInput").toDouble() > 0);
    }

    // Two bouquets of one listing (a duplicated group) keep their own stems
    // through the server; an older client's upload, keyed by name only, reads.
    void heldTwoBouquetsOfOneListing()
    {
        Cart cart;
        cart.setActiveGroup("A");
        cart.addBouquet(tilltest::roseListing());
        cart.duplicateGroup("A", "copy");
        // Each bouquet gets a different edit, 11 roses in the copy and no greens in the original,
        // so swapped or shared stems would show up in the checks.
        cart.setPartQty(cart.lines()[1], cart.lines()[1]->parts->at(0), 11);
        cart.setPartQty(cart.lines()[0], cart.lines()[0]->parts->at(1), 0);

        const QJsonObject body = heldToServer(cart.toHeld(), "loc", std::nullopt, [](const QString&) { return nullptr; });
        // The second bouquet of the same name gets a numbered key, as a JSON object could
        // otherwise hold only one of them.
        QCOMPARE(body.value("meta").toObject().value("bouquets").toObject().keys(),
                 (QStringList{"Rose bouquet", "Rose bouquet #2"}));
        Cart back;
        back.restore(heldFromServer(serverRecord(body)), [](const QString&) { return nullptr; });
        QCOMPARE(back.lines().size(), 2);
        // Stems set to zero come back as zero and not as missing, so the part stays in the bouquet
        // with its recipe quantity.
        QCOMPARE(stemQuantities(back.lines()[0]), (QList<double>{5, 0}));
        QCOMPARE(stemQuantities(back.lines()[1]), (QList<double>{11, 2}));
        QCOMPARE(back.lines()[1]->group, std::optional<QString>("A (copy)"));

        QJsonObject older = body;
        QJsonObject meta = older.value("meta").toObject();
        QJsonObject bouquets = meta.value("bouquets").toObject();
        bouquets.remove("Rose bouquet #2");
        meta.insert("bouquets", bouquets);
        older.insert("meta", meta);
        // The same cart is restored a second time, and its two earlier lines are replaced, not
        // added to.
        back.restore(heldFromServer(serverRecord(older)), [](const QString&) { return nullptr; });
        QCOMPARE(stemQuantities(back.lines()[0]), (QList<double>{5, 0}));
        // With its own key gone, the second bouquet falls back to the entry under the plain name
        // and takes the first one's stems: 5 and 0 instead of 11 and 2.
        QCOMPARE(stemQuantities(back.lines()[1]), (QList<double>{5, 0}));
    }

    void bouquetKeys_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("distinct") << QStringList{"A", "B"} << QStringList{"A", "B"};
        QTest::newRow("three of one") << QStringList{"A", "A", "A"} << QStringList{"A", "A #2", "A #3"};
        // The second "A" must skip "A #2", because a later bouquet really has that name. The keys
        // therefore depend on the whole list of names, not just on those already passed.
        QTest::newRow("a name that looks like a key") << QStringList{"A", "A", "A #2"} << QStringList{"A", "A #3", "A #2"};
    }
    void bouquetKeys()
    {
        QFETCH(QStringList, names);
        QTEST(heldBouquetKeys(names), "keys");
    }

    void heldReason_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("reason");
        // Empty product names are skipped, so no stray comma appears between the two that remain.
        QTest::newRow("shortages") << QJsonValue(obj(R"({"shortages":[{"productName":"Rose"},{"productName":""},{"productName":"Tulip"}]})"))
                                   << "Rose, Tulip";
        QTest::newRow("no shortages") << QJsonValue(obj(R"({"message":"Out of stock"})")) << "Out of stock";
        QTest::newRow("empty shortages") << QJsonValue(obj(R"({"shortages":[]})")) << "Out of stock";
        // Shortages that give no usable name count as none, and the exception's own message is
        // shown instead of an empty text.
        QTest::newRow("shortages without names") << QJsonValue(obj(R"({"shortages":[{"productName":""}]})")) << "Out of stock";
        QTest::newRow("not an object") << QJsonValue("oops") << "Out of stock";
    }
    void heldReason()
    {
        QFETCH(QJsonValue, body);
        const core::ApiException error(409, "Out of stock", body, core::ApiException::BodyKind::Json);
        QTEST(heldError(error), "reason");
    }

    void heldTotals_data()
    {
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<double>("total");
        // heldTotal works from the map alone, without a catalog, so a variant that has since been
        // removed still counts: 2 x 150 + 500 = 800.
        QTest::newRow("lines of unknown variants count")
            << obj(R"({"lines":[{"variantId":"x","quantity":2,"unitPrice":150},{"variantId":"bouquet:L","listingId":"L","quantity":1,"unitPrice":500}]})")
            << 800.0;
        // The pin replaces the group's line sum before the discount is taken: 250 instead of 300,
        // less 10 %, gives 225. The pin may be stored as text.
        QTest::newRow("discount and pin")
            << obj(R"({"lines":[{"variantId":"x","quantity":2,"unitPrice":150,"group":"G"}],"groupPrices":{"G":"250"},"discountInput":10,"discountIsPercent":true})")
            << 225.0;
        QTest::newRow("final total wins") << obj(R"({"lines":[{"variantId":"x","quantity":1,"unitPrice":150}],"finalTotal":99})") << 99.0;
        QTest::newRow("nothing") << QJsonObject{} << 0.0;
    }
    void heldTotals()
    {
        QFETCH(QJsonObject, map);
        QTEST(heldTotal(map), "total");
    }
};

// The moc output included below is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
KESTROVA_TEST_GUILESS(CartJsonTest)
#include "test_cart_json.moc"
