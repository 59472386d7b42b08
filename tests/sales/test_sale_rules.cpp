// What the sales history decides without a window: which lines a sale can
// still return or un-return, the return, exchange and undo bodies with the
// amounts shown, the list's filters and labels, and the detail's layout.

#include "test_registry.h"
#include "core/formatting.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "core/store.h"
#include "kit/text.h"
#include "sales/sale_return_page.h"
#include "sales/sale_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace sales;

namespace {

// Parses a fixture. Broken JSON only prints a warning and yields an empty object, so a typo shows
// up later as missing fields in whichever check reads them.
QJsonObject obj(const char* json)
{
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    if (error.error != QJsonParseError::NoError) qWarning() << "bad fixture" << error.errorString() << json;
    return o;
}
// Amounts compared through this are equal as soon as they are shown the same: 33.33 and 33 both
// pass as one value. Checks that need the unrounded amount compare the doubles instead.
QString money(double v) { return core::formatMoney(v, QStringLiteral("UZS")); }

// The order matters: cash comes first, and the forms fall back to the first method when the sale
// or the cashier gives no other.
QList<QJsonObject> methods()
{
    return {obj(R"({"id":"pm-cash","name":"Cash","type":"cash"})"), obj(R"({"id":"pm-card","name":"Card","type":"card"})")};
}

// Builds a catalogue item from a variant id and a price; the name repeats the variant id and
// fields not set here keep their defaults.
core::ItemPtr item(const QString& variant, double price)
{
    return std::make_shared<core::Item>(core::Item{.variantId = variant, .productId = "p-" + variant, .name = variant, .price = price});
}

// A line as "orderItemId/variantId/title/max/unitRefund".
QStringList describe(const QList<ReturnableLine>& lines)
{
    QStringList out;
    // The three-string arg fills %1 to %3 in one go, then each single arg takes the lowest marker
    // left, so the quantity lands in %4 and the refund in %5. The 'g' format drops trailing zeros:
    // 10.0 reads "10".
    for (const ReturnableLine& l : lines)
        out << QStringLiteral("%1/%2/%3/%4/%5").arg(l.orderItemId, l.variantId, l.title).arg(l.maxQty).arg(l.unitRefund, 0, 'g', 10);
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The checks work on JSON fixtures, so no server is needed; only
// desktopPage builds a widget.
class SaleRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Labels such as "Mixed" and "Cash" are compared as English text, so the language is fixed
    // before the first test runs.
    void initTestCase() { core::setUiLanguage(QStringLiteral("en")); }
    void cleanupTestCase() { core::setUiLanguage(QStringLiteral("ru")); }

    // Each row pairs a sale with the lines expected from describe(). The maximum is the sold
    // quantity less the returned units, in whole units; the unit refund is the line total divided
    // by the sold quantity.
    void returnable_data()
    {
        QTest::addColumn<QByteArray>("sale");
        QTest::addColumn<QStringList>("lines");
        // The second item sends its numbers as text: "50" over "2" must still give 25. Its variant
        // name is joined to the product name with a comma.
        QTest::newRow("no returns: every sold unit")
            << QByteArray(R"({"items":[{"id":"i1","variantId":"v1","quantity":3,"total":30,"productName":"Rose"},
                                       {"id":"i2","variantId":"v2","quantity":"2","total":"50","productName":"Tulip","variantName":"Red"}]})")
            << QStringList{"i1/v1/Rose/3/10", "i2/v2/Tulip, Red/2/25"};
        // Returns are summed over separate entries: 3 - 1 - 2 leaves 0, and a line with nothing
        // left is dropped rather than listed with a maximum of 0.
        QTest::newRow("sold 3, returned 1 then 2: gone")
            << QByteArray(R"({"items":[{"id":"i1","variantId":"v1","quantity":3,"total":30,"productName":"Rose"}],
                             "returns":[{"items":[{"orderItemId":"i1","quantity":1}]},{"items":[{"orderItemId":"i1","quantity":2}]}]})")
            << QStringList{};
        // The refund is 50 / 2.5 = 20, not 50 / 2 = 25, so giving back the 2 whole units refunds
        // 40 and the half stays paid. The ids are JSON numbers here and must come out as text.
        QTest::newRow("fractional 2.5: at most 2, refund by the whole quantity")
            << QByteArray(R"({"items":[{"id":7,"variantId":8,"quantity":2.5,"total":50,"productName":"Ribbon"}]})")
            << QStringList{"7/8/Ribbon/2/20"};
        // 2.5 - 2 leaves 0.5, less than one whole unit, so the line disappears.
        QTest::newRow("fractional 2.5 with 2 returned: gone")
            << QByteArray(R"({"items":[{"id":"i1","variantId":"v1","quantity":2.5,"total":50,"productName":"Ribbon"}],
                             "returns":[{"items":[{"orderItemId":"i1","quantity":2}]}]})")
            << QStringList{};
        // A line needs a variant id to be returned, since the return body names the variant. The
        // zero quantity must be caught as well, because the unit refund divides by it.
        QTest::newRow("no variant id, null variant id, quantity 0: never")
            << QByteArray(R"({"items":[{"id":"i1","quantity":3,"total":30,"productName":"A"},
                                       {"id":"i2","variantId":null,"quantity":3,"total":30,"productName":"B"},
                                       {"id":"i3","variantId":"v3","quantity":0,"total":0,"productName":"C"}]})")
            << QStringList{};
        // The 0.9 is cut to 0 before it is subtracted. Taking it off as a fraction would leave 3.1
        // and a maximum of 3 instead of 4. A return whose items are null is passed over.
        QTest::newRow("returned entries of unknown items and halves are ignored")
            << QByteArray(R"({"items":[{"id":"i1","variantId":"v1","quantity":4,"total":40,"productName":"Rose"}],
                             "returns":[{"items":[{"orderItemId":"zz","quantity":3},{"orderItemId":"i1","quantity":0.9}]},{"items":null}]})")
            << QStringList{"i1/v1/Rose/4/10"};
        QTest::newRow("missing lists") << QByteArray(R"({"items":null,"returns":null})") << QStringList{};
    }
    void returnable()
    {
        QFETCH(QByteArray, sale);
        QFETCH(QStringList, lines);
        QCOMPARE(describe(returnableLines(obj(sale.constData()))), lines);
    }

    // 100 for 3 units: each row shows 33, all three refund 100.
    void thirdsAddUpToTheTotal()
    {
        // 100 / 3 has no exact decimal form, so this sale tells apart a refund summed from
        // unrounded units and one summed from the shown 33, which would give 99.
        const QJsonObject sale = obj(R"({"id":"s1","items":[{"id":"i1","variantId":"v1","quantity":3,"total":100,"productName":"Box"}]})");
        ReturnForm form(sale, {}, ReturnForm::Kind::dialog);
        QCOMPARE(money(form.lines().first().unitRefund), money(33));
        form.setQty("i1", 3);
        QCOMPARE(money(form.refund()), money(100));
        QCOMPARE(form.refund(), 100.0);
        ReturnForm page(sale, {}, ReturnForm::Kind::page);
        // A page form for a sale with a single returnable line opens with that line ticked at its
        // full quantity, so the refund is 100 without any setQty call.
        QVERIFY(page.isPicked("i1"));
        QCOMPARE(core::groupDigits(page.refund()), QStringLiteral("100"));
    }

    void returnedLinesAddUp()
    {
        // Across both returns i1 adds up to 1 + 2 = 3. The two halves of i3 each count as 0, not
        // as 1 together, and "gone" matches no sold item, so neither of them is listed.
        const QJsonObject sale = obj(R"({"items":[{"id":"i1","variantId":"v1","quantity":5,"productName":"Rose"},
                                                  {"id":"i2","quantity":2,"productName":"Service"},
                                                  {"id":"i3","variantId":"v3","quantity":2,"productName":"Half"}],
                                         "returns":[{"items":[{"orderItemId":"i1","quantity":1},{"orderItemId":"i2","quantity":2},{"orderItemId":"i3","quantity":0.5}]},
                                                    {"items":[{"orderItemId":"i1","quantity":2},{"orderItemId":"i3","quantity":0.5},{"orderItemId":"gone","quantity":4}]}]})");
        const QList<ReturnedLine> lines = returnedLines(sale);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].orderItemId, QStringLiteral("i1"));
        QCOMPARE(lines[0].quantity, 3);
        QCOMPARE(lines[1].orderItemId, QStringLiteral("i2"));  // no variant: still listed
        QCOMPARE(lines[1].title, QStringLiteral("Service"));

        // The undo form starts with every returned unit selected, which is why it can be submitted
        // at once. The slash in the id must be percent-encoded, or it would split the path into
        // another segment.
        UndoForm undo(QJsonObject{{"id", "s/1"}, {"items", sale.value("items")}, {"returns", sale.value("returns")}});
        QVERIFY(undo.canSubmit());
        QCOMPARE(undo.path(), QStringLiteral("/sales/s%2F1/undo-return"));
        QCOMPARE(undo.body().value("items").toArray(),
                 (QJsonArray{QJsonObject{{"orderItemId", "i1"}, {"quantity", 3}}, QJsonObject{{"orderItemId", "i2"}, {"quantity", 2}}}));
        QCOMPARE(undo.body().value("clientId").toString(), undo.clientId());
        // An undo cannot exceed what was returned: asking for 9 leaves the quantity at 3.
        undo.setQty("i1", 9);
        QCOMPARE(undo.qty("i1"), 3);
        // A line lowered to 0 leaves the body altogether; once the last one is at 0 there is
        // nothing to send and submitting is refused.
        undo.setQty("i2", 0);
        QCOMPARE(undo.body().value("items").toArray().size(), 1);
        undo.setQty("i1", 0);
        QVERIFY(!undo.canSubmit());
    }

    // The return body: exactly the reason, the refund method when known, the
    // form's client id and the lines above 0.
    void returnBody()
    {
        // The first payment's method is not among the shop's: it is still sent.
        const QJsonObject sale = obj(R"({"id":"s1","payments":[{"paymentMethodId":"pm-old","amount":50}],
                                         "items":[{"id":"i1","variantId":"v1","quantity":2,"total":40,"productName":"A"},
                                                  {"id":"i2","variantId":"v2","quantity":1,"total":10,"productName":"B"}]})");
        // A dialog form opens with all quantities at 0, unlike the page form, so it cannot be
        // submitted until a line is raised.
        ReturnForm form(sale, methods(), ReturnForm::Kind::dialog);
        QVERIFY(!form.canSubmit());
        form.setQty("i2", 1);
        form.setQty("i1", 1);
        form.setQty("i1", 0);  // raised and lowered back: left out
        form.setReason("defective");
        form.setReason("nonsense");  // not a reason: kept
        QCOMPARE(form.path(), QStringLiteral("/sales/s1/return"));
        // The whole object is compared, so an extra or missing key fails the test. Key order is
        // irrelevant in a QJsonObject, and the client id is read from the form because it differs
        // for each form.
        const QJsonObject expected{{"reason", "defective"},
                                   {"refundMethodId", "pm-old"},
                                   {"clientId", form.clientId()},
                                   {"items", QJsonArray{QJsonObject{{"orderItemId", "i2"}, {"variantId", "v2"}, {"quantity", 1}}}}};
        QCOMPARE(form.body(), expected);
        // Only i2 counts, 1 × 10; the lowered i1 must not leave its 20 behind in the sum.
        QCOMPARE(form.refund(), 10.0);

        // A payment without a method: none; no payments and no shop methods: none.
        QVERIFY(!ReturnForm(obj(R"({"payments":[{"amount":5}]})"), methods(), ReturnForm::Kind::dialog).refundMethodId());
        // With neither payments nor shop methods the key has to be absent from the body, not
        // present with a null value.
        ReturnForm bare(obj(R"({"id":"s2","items":[{"id":"i1","variantId":"v1","quantity":1,"total":10}]})"), {}, ReturnForm::Kind::dialog);
        bare.setQty("i1", 1);
        QVERIFY(!bare.body().contains("refundMethodId"));
        // No payments: the shop's first method.
        QCOMPARE(*ReturnForm(obj(R"({"id":"s3"})"), methods(), ReturnForm::Kind::dialog).refundMethodId(), QStringLiteral("pm-cash"));
        // Two forms never share a client id.
        QVERIFY(ReturnForm(sale, {}, ReturnForm::Kind::dialog).clientId() != form.clientId());
    }

    // A zero-total line alone leaves the return disabled.
    void zeroRefundCannotBeSent()
    {
        // Two units are picked, so it is the refund sum of 0, not an empty selection, that blocks
        // the return.
        ReturnForm form(obj(R"({"id":"s","items":[{"id":"i","variantId":"v","quantity":2,"total":0}]})"), {}, ReturnForm::Kind::dialog);
        form.setQty("i", 2);
        QCOMPARE(form.refund(), 0.0);
        QVERIFY(!form.canSubmit());
    }

    // The desktop page: ticks, quantities from the maximum down to 1, and the
    // calculation's bounds.
    void desktopPage()
    {
        // Line a costs 67 / 2 = 33.5 a unit, chosen so that rounding a unit and rounding the sum
        // differ. The earlier returns add up to 120 + 80 = 200, one of them sent as text.
        const QJsonObject sale = obj(R"({"id":"s","total":500,"returns":[{"total":120,"items":[]},{"total":"80","items":[]}],
                                         "items":[{"id":"a","variantId":"v1","quantity":2,"total":67,"productName":"A"},
                                                  {"id":"b","variantId":"v2","quantity":4,"total":400,"productName":"B"}]})");
        // Page quantities start at the maximum even while the lines are not ticked; ticking alone
        // decides what is returned.
        ReturnForm page(sale, {}, ReturnForm::Kind::page);
        QCOMPARE(page.qty("a"), 2);
        QCOMPARE(page.qty("b"), 4);
        QVERIFY(!page.canSubmit());  // two lines: nothing ticked
        // allPicked has three states: false for no line ticked, an empty optional for some, true
        // for all. Comparing with an explicit std::optional keeps false apart from empty.
        QCOMPARE(page.allPicked(), std::optional<bool>(false));
        page.setPicked("b", true);
        QCOMPARE(page.allPicked(), std::nullopt);
        // 500 sold - 200 returned before - 400 now would be -100, so the amount left is held at 0.
        ReturnCalc calc = returnCalc(sale, page.refund());
        QCOMPARE(calc.refund, 400.0);
        QCOMPARE(calc.returnedBefore, 200.0);
        QCOMPARE(calc.left, 0.0);  // not -100
        page.toggleAll();  // mixed: ticks all
        QCOMPARE(page.allPicked(), std::optional<bool>(true));
        // On the page a quantity cannot reach 0; a line is taken out of the return by unticking
        // it.
        page.setQty("a", 0);  // stops at 1
        QCOMPARE(page.qty("a"), 1);
        // What the page's cells show: the unit refund and the line's sum.
        core::Store store;
        // The screen holds its own form, so changes to the page form above do not reach it. The
        // store is declared first and is therefore destroyed after the screen that was given its
        // address.
        SaleReturnPage screen(sale, &store);
        // Reads a cell of the first row, which is line a. Rows queued for deletion remain children
        // until their deferred delete is delivered, so without the flush findChildren could return
        // an outdated row. A missing cell gives "(none)" and fails the comparison instead of
        // crashing.
        const auto cell = [&screen](const char* name) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the rows replaced
            const QList<QWidget*> rows = screen.findChildren<QWidget*>(QStringLiteral("returnLine"));
            auto* found = rows.isEmpty() ? nullptr : rows.first()->findChild<kit::TextLine*>(QString::fromLatin1(name));
            return found ? found->text() : QStringLiteral("(none)");
        };
        screen.setQty("a", 0);
        QCOMPARE(screen.form().qty("a"), 1);
        QCOMPARE(cell("price"), QStringLiteral("34"));  // 33.5
        QCOMPARE(cell("sum"), QStringLiteral("34"));
        // The sum comes from the unrounded unit, 2 × 33.5 = 67; multiplying the shown 34 would
        // give 68.
        screen.setQty("a", 2);
        QCOMPARE(cell("price"), QStringLiteral("34"));
        QCOMPARE(cell("sum"), QStringLiteral("67"));  // not 2 × 34
        page.setQty("a", 2);
        page.toggleAll();  // all: unticks all
        QCOMPARE(page.allPicked(), std::optional<bool>(false));
        // Line a has just been set to 2, yet the body is empty because it takes ticked lines only.
        QCOMPARE(page.body().value("items").toArray().size(), 0);
        // A sale without a returns list counts as 0 returned before: 500 - 0 - 100 = 400.
        QCOMPARE(returnCalc(obj(R"({"total":500})"), 100).left, 400.0);
        QCOMPARE(returnCalc(obj(R"({"total":500})"), 100).returnedBefore, 0.0);
    }

    void saleDate_data()
    {
        QTest::addColumn<QByteArray>("sale");
        QTest::addColumn<bool>("shown");
        // The createdAt here is unreadable, so a date can only have come from saleDate.
        QTest::newRow("saleDate") << QByteArray(R"({"saleDate":"2026-03-01T10:00:00Z","createdAt":"x"})") << true;
        QTest::newRow("createdAt when saleDate is missing") << QByteArray(R"({"createdAt":"2026-03-01T10:00:00Z"})") << true;
        QTest::newRow("createdAt when saleDate is null") << QByteArray(R"({"saleDate":null,"createdAt":"2026-03-01T10:00:00Z"})") << true;
        // The fallback depends on saleDate being missing or null, not on whether it can be read; a
        // present but bad value gives no date although createdAt is good.
        QTest::newRow("unreadable saleDate: no fallback") << QByteArray(R"({"saleDate":"soon","createdAt":"2026-03-01T10:00:00Z"})") << false;
        QTest::newRow("neither") << QByteArray(R"({"createdAt":"later"})") << false;
    }
    void saleDate()
    {
        QFETCH(QByteArray, sale);
        QFETCH(bool, shown);
        // Only the presence of a date is checked here, not its value.
        QCOMPARE(saleDateOf(obj(sale.constData())).has_value(), shown);
    }

    // The difference is compared with 0 exactly; it picks the method key.
    void exchangeDifference()
    {
        // One Rose is worth 48 / 5 = 9.6, just under the new item's 10, which gives a difference
        // too small to be shown.
        const QJsonObject sale = obj(R"({"id":"s","items":[{"id":"i1","variantId":"v1","quantity":5,"total":48,"productName":"Rose"},
                                                           {"id":"i2","variantId":"v2","quantity":1,"total":10,"productName":"Tulip"}]})");
        ExchangeForm form(sale, methods());
        QVERIFY(!form.canSubmit());
        form.setBack("i1", 1);  // 9.6 back
        // An exchange needs both sides: goods coming back are not enough until a new item is
        // added.
        QVERIFY(!form.canSubmit());
        form.add(item("n1", 10));
        QVERIFY(form.canSubmit());
        // The difference is new minus returned: 10 - 9.6 = 0.4. Deciding by the rounded amount
        // would treat this as even and leave out the payment method.
        QVERIFY(form.diff() > 0);
        QCOMPARE(money(form.diff()), money(0));  // 0.4 shows as 0, but the customer pays
        form.chooseMethod("pm-card");
        QJsonObject body = form.body();
        QCOMPARE(body.value("paymentMethodId").toString(), QStringLiteral("pm-card"));
        QVERIFY(!body.contains("refundMethodId"));
        QCOMPARE(body.value("clientId").toString(), form.clientId());
        QCOMPARE(body.value("returnItems").toArray(),
                 QJsonArray{QJsonObject({{"orderItemId", "i1"}, {"variantId", "v1"}, {"quantity", 1}})});
        // The unit price sent for a new item is its catalogue price, here the 10 given to item().
        QCOMPARE(body.value("newItems").toArray(),
                 QJsonArray{QJsonObject({{"variantId", "n1"}, {"quantity", 1}, {"unitPrice", 10}})});
        QCOMPARE(form.path(), QStringLiteral("/sales/s/exchange"));

        // More back: the shop refunds with the refund method, still the first.
        form.setBack("i1", 2);
        QVERIFY(form.diff() < 0);
        // Now 10 - 19.2 = -9.2. The card was chosen while the customer was paying, and that choice
        // does not carry over to the refund, which keeps its own method.
        QCOMPARE(*form.shownMethodId(), QStringLiteral("pm-cash"));
        // The body is read again because the earlier object is a snapshot and does not follow
        // later changes to the form.
        body = form.body();
        QCOMPARE(body.value("refundMethodId").toString(), QStringLiteral("pm-cash"));
        QVERIFY(!body.contains("paymentMethodId"));

        // Even: neither key.
        ExchangeForm even(sale, methods());
        // Tulip is worth 10 / 1 = 10 against a new item at 10, so no money changes hands and no
        // method is sent.
        even.setBack("i2", 1);
        even.add(item("n1", 10));
        QCOMPARE(even.diff(), 0.0);
        QVERIFY(!even.body().contains("paymentMethodId"));
        QVERIFY(!even.body().contains("refundMethodId"));

        // A shop without methods sends none.
        ExchangeForm bare(sale, {});
        // Here 30 - 10 = 20 is due, so the missing key comes from the empty method list, not from
        // an even exchange.
        bare.setBack("i2", 1);
        bare.add(item("n1", 30));
        QVERIFY(!bare.body().contains("paymentMethodId"));
    }

    // Picking one item again raises its entry, past 999 too; the stepper then
    // only comes down; 0 removes the entry.
    void exchangeNewItems()
    {
        ExchangeForm form(obj(R"({"id":"s"})"), {});
        const core::ItemPtr rose = item("v1", 5);
        form.add(rose);
        form.add(rose);
        QCOMPARE(form.newItems().size(), 1);
        QCOMPARE(form.newItems().first().qty, 2);
        // 999 is the highest quantity that can be set by hand. Adding the item once more still
        // raises it to 1000.
        form.setNewQty(0, 999);
        form.add(rose);
        QCOMPARE(form.newItems().first().qty, 1000);
        // Above the limit a higher value is refused and the 1000 stays; it is not pulled down to
        // 999.
        form.setNewQty(0, 1001);
        QCOMPARE(form.newItems().first().qty, 1000);
        // Lowering to 999 is accepted, and from there 1000 is out of reach for the stepper again.
        form.setNewQty(0, 999);
        form.setNewQty(0, 1000);
        QCOMPARE(form.newItems().first().qty, 999);
        // The first argument is a position in the list, so after a removal the entries behind it
        // would move up by one.
        form.setNewQty(0, 0);
        QVERIFY(form.newItems().isEmpty());
    }

    void pickerMatchesTrimmedTextAtMost60()
    {
        QList<core::ItemPtr> items;
        for (int i = 0; i < 80; ++i) items << item(QStringLiteral("Rose %1").arg(i), 1);
        // The service sits last, behind 80 roses, so finding it proves that the limit of 60
        // applies to the matches and not to the items searched.
        items << std::make_shared<core::Item>(core::Item{.variantId = "svc", .name = "Delivery", .isService = true});
        QCOMPARE(pickerMatches(items, "").size(), 60);
        QCOMPARE(pickerMatches(items, "  DELIVERY ").size(), 1);
        // Matching is by substring: "Rose 7" and "Rose 70" to "Rose 79" make 11.
        QCOMPARE(pickerMatches(items, "rose 7").size(), 11);
    }

    void status_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("key");
        // The tone travels as an int so that the enum needs no metatype registration for the data
        // table.
        QTest::addColumn<int>("tone");
        QTest::newRow("completed") << "completed" << "home_st_completed" << int(StatusTone::success);
        QTest::newRow("delivered") << "delivered" << "home_st_completed" << int(StatusTone::success);
        QTest::newRow("returned") << "returned" << "home_st_returned" << int(StatusTone::danger);
        QTest::newRow("partial") << "partial_return" << "home_st_partial_return" << int(StatusTone::warning);
        QTest::newRow("canceled") << "canceled" << "home_st_canceled" << int(StatusTone::neutral);
        // Both spellings of the status lead to the same key and tone.
        QTest::newRow("cancelled") << "cancelled" << "home_st_canceled" << int(StatusTone::neutral);
        QTest::newRow("draft") << "draft" << "home_st_draft" << int(StatusTone::neutral);
        // A status the code does not know falls back to pending with the info tone, so a new one
        // from the server still gets a label.
        QTest::newRow("other") << "on_hold" << "home_st_pending" << int(StatusTone::info);
    }
    void status()
    {
        QFETCH(QString, status);
        QFETCH(QString, key);
        QFETCH(int, tone);
        QCOMPARE(saleStatus(status).key, key);
        QCOMPARE(int(saleStatus(status).tone), tone);
    }

    void paymentLabel_data()
    {
        QTest::addColumn<QByteArray>("sale");
        QTest::addColumn<QString>("label");
        // QCOMPARE treats a null and an empty QString as equal, so these rows only require that no
        // text is shown.
        QTest::newRow("none") << QByteArray(R"({})") << QString();
        QTest::newRow("empty") << QByteArray(R"({"payments":[]})") << QString();
        QTest::newRow("two") << QByteArray(R"({"payments":[{"paymentMethod":{"type":"cash"}},{"paymentMethod":{"type":"card"}}]})") << "Mixed";
        // For cash the translated type wins over the method's own name "Till"; a qr method, by
        // contrast, is labelled with its name.
        QTest::newRow("cash") << QByteArray(R"({"payments":[{"paymentMethod":{"type":"cash","name":"Till"}}]})") << "Cash";
        QTest::newRow("transfer") << QByteArray(R"({"payments":[{"paymentMethod":{"type":"transfer"}}]})") << "Transfer";
        QTest::newRow("qr by name") << QByteArray(R"({"payments":[{"paymentMethod":{"type":"qr","name":"Click"}}]})") << "Click";
        QTest::newRow("no method") << QByteArray(R"({"payments":[{"amount":5}]})") << QString();
    }
    void paymentLabel()
    {
        QFETCH(QByteArray, sale);
        QFETCH(QString, label);
        QCOMPARE(salePaymentLabel(obj(sale.constData())), label);
    }

    // Chip counts refer to every sale; the search reads number and both names.
    void tableFilters()
    {
        const QList<QJsonObject> sales{obj(R"({"number":101,"status":"completed","customerName":"Aziza"})"),
                                       obj(R"({"number":102,"status":"returned"})"),
                                       obj(R"({"number":103,"status":"partial_return","customer":{"name":"Bobur Aliev"}})"),
                                       obj(R"({"number":104,"status":"draft"})"),
                                       obj(R"({"number":105,"status":"cancelled"})")};
        const SalesCounts c = salesCounts(sales);
        QCOMPARE(c.all, 5);
        QCOMPARE(c.returns, 2);
        // Paid means every sale that is not a return, so the draft and the cancelled one are
        // counted too: 5 - 2 = 3.
        QCOMPARE(c.paid, 3);
        const auto numbers = [](const QList<QJsonObject>& list) {
            QStringList out;
            for (const QJsonObject& s : list) out << QString::number(s.value("number").toInt());
            return out;
        };
        QCOMPARE(numbers(shownSales(sales, "returns", "")), (QStringList{"102", "103"}));
        QCOMPARE(numbers(shownSales(sales, "paid", "")), (QStringList{"101", "104", "105"}));
        // The search is trimmed and ignores case, and this match comes from the nested customer
        // object, as the sale has no customerName.
        QCOMPARE(numbers(shownSales(sales, "all", "  ALIEV ")), (QStringList{"103"}));
        QCOMPARE(numbers(shownSales(sales, "all", "104")), (QStringList{"104"}));
        // The chip and the search both have to match: Aliev's sale is a partial return, so the
        // paid list comes out empty.
        QCOMPARE(numbers(shownSales(sales, "paid", "aliev")), QStringList{});
    }

    void pendingRows()
    {
        // The blank entry between the two goods must be skipped when they are joined, or the row
        // would show a doubled comma.
        const QJsonObject entry = obj(R"({"clientId":"c1","occurredAt":"2026-05-01T09:30:00Z","_error":"Out of stock",
                                          "_meta":{"total":85000,"lines":["Rose × 2","","Tulip × 1"]}})");
        const PendingRow row = pendingRow(entry, "UZS", QDateTime::currentDateTime());
        QCOMPARE(row.clientId, QStringLiteral("c1"));
        QCOMPARE(row.title, money(85000));
        QCOMPARE(row.lines.size(), 3);
        // The lines come in the order time, goods, error. The expected time is converted to local
        // time here as well, so the test passes in any time zone.
        QCOMPARE(row.lines[0], core::formatDateTime(QDateTime(QDate(2026, 5, 1), QTime(9, 30), QTimeZone::utc()).toLocalTime()));
        QCOMPARE(row.lines[1], QStringLiteral("Rose × 2, Tulip × 1"));
        QCOMPARE(row.lines[2], QStringLiteral("Out of stock"));
        // An entry without _kind counts as a sale, while shift entries share the same queue and
        // must be left out.
        const QList<QJsonObject> outbox{entry, obj(R"({"_kind":"shift_close"})")};
        QCOMPARE(queuedSales(outbox).size(), 1);
        // Refused shift entries say what they were.
        const PendingRow opening = pendingRow(obj(R"({"_kind":"shift_open","clientId":"local-1","openingCash":500,"_error":"Already open"})"),
                                              "UZS", QDateTime::currentDateTime());
        QCOMPARE(opening.title, core::tr("open_shift") + " · " + money(500));
        QCOMPARE(opening.lines.last(), QStringLiteral("Already open"));
        const PendingRow closing = pendingRow(obj(R"({"_kind":"shift_close","clientId":"k2","countedCash":480})"), "UZS",
                                              QDateTime::currentDateTime());
        QCOMPARE(closing.title, core::tr("st_shift_close") + " · " + money(480));
    }

    // A write of the sale waits in the queue when its path is under the
    // sale's own; another sale's (or a prefix of the id) does not count.
    void saleWriteWaits()
    {
        // The ids s-7 and s-70 share a prefix, so a plain starts-with test without the closing
        // slash would confuse them.
        const QList<QJsonObject> queue{obj(R"({"method":"POST","path":"/sales/s-7/return"})"),
                                       obj(R"({"method":"POST","path":"/sales"})"),
                                       obj(R"({"method":"POST","path":"/sales/s-70/exchange"})")};
        QVERIFY(saleWriteWaiting(queue, "s-7"));
        QVERIFY(saleWriteWaiting(queue, "s-70"));
        QVERIFY(!saleWriteWaiting(queue, "s"));
        QVERIFY(!saleWriteWaiting(queue, "s-8"));
        QVERIFY(!saleWriteWaiting({}, "s-7"));
        // An empty id matches nothing, even though every path in the queue begins with "/sales".
        QVERIFY(!saleWriteWaiting(queue, ""));
    }

    void layoutThresholds_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("pc");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("layout");
        // Until the sale is loaded the phone layout is used whatever the width; the same 1200
        // would otherwise give the page.
        QTest::newRow("loading") << false << true << 1200 << int(DetailLayout::phone);
        QTest::newRow("pane 460 on desktop") << true << true << 460 << int(DetailLayout::card);
        // On desktop the card ends just below 700, phone covers 700 up to the page layout, and 900
        // itself already counts as page.
        QTest::newRow("699 on desktop") << true << true << 699 << int(DetailLayout::card);
        QTest::newRow("700 on desktop") << true << true << 700 << int(DetailLayout::phone);
        QTest::newRow("840 route") << true << true << 840 << int(DetailLayout::phone);
        QTest::newRow("900") << true << true << 900 << int(DetailLayout::page);
        // The card exists only on desktop: the same 460 gives phone in a narrow window, while the
        // page layout is reached there too.
        QTest::newRow("narrow window 460") << true << false << 460 << int(DetailLayout::phone);
        QTest::newRow("narrow window 950") << true << false << 950 << int(DetailLayout::page);
    }
    void layoutThresholds()
    {
        QFETCH(bool, loaded);
        QFETCH(bool, pc);
        QFETCH(int, width);
        QFETCH(int, layout);
        QCOMPARE(int(detailLayout(loaded, pc, width)), layout);
    }

    void detailFacts()
    {
        const QJsonObject sale = obj(R"({"status":"returned","payments":[{"amount":90,"tenderedAmount":100},{"amount":"10","tenderedAmount":null}],
                                         "items":[{"id":"i","variantId":"v","quantity":1,"total":100}],
                                         "returns":[{"createdAt":"bad","total":"40"},{"createdAt":"2026-01-02T03:04:05Z","total":60}]})");
        // The tendered amount is preferred over the amount, and null falls back to it: 100 + 10 =
        // 110, not 90 + 10.
        QCOMPARE(paidSum(sale), 110.0);
        QVERIFY(!isReturnable(sale));  // returned: neither return nor exchange
        QVERIFY(hasReturns(sale));
        // The time is taken once and passed in, so the return with the unreadable date can be
        // compared with it exactly.
        const QDateTime now = QDateTime::currentDateTime();
        const QList<SaleReturnEntry> returns = saleReturns(sale, now);
        QCOMPARE(returns[0].at, now);
        QCOMPARE(returns[0].total, 40.0);
        QCOMPARE(returns[1].total, 60.0);
        // A bouquet needs a product object of composite type with an id; each of the three
        // negative cases breaks one of these conditions.
        QVERIFY(!isBouquetItem(obj(R"({"product":{"productType":"composite","id":null}})")));
        QVERIFY(!isBouquetItem(obj(R"({"product":"composite"})")));
        QVERIFY(!isBouquetItem(obj(R"({"product":{"productType":"product","id":"p"}})")));
        QVERIFY(isBouquetItem(obj(R"({"product":{"productType":"composite","id":"p"}})")));
    }
};

// The moc include has to follow the class, because Q_OBJECT is used in a source file and the
// generated code needs the full definition.
KESTROVA_TEST(SaleRulesTest)
#include "test_sale_rules.moc"
