// Purchase orders and suppliers without windows or a server: statuses, line
// names, the money of one order and of several, the bodies that are sent,
// the export's file name, the list periods and the ledger's texts.

#include "test_registry.h"

#include "purchasing/purchase_order.h"
#include "purchasing/supplier_model.h"

#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/translations.h"
#include "core/ui_language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

using namespace purchasing;

namespace {

// A literal that doesn't parse gives an empty object, not an error. A typo in a row's JSON
// therefore shows up as a failed comparison further on, so look at the literal first.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }
// Expected amounts go through the same formatter as the tested code. The rows check which number
// and which currency come out and leave the grouping and symbols to the formatter.
QString money(double v, const char* code) { return core::formatMoney(v, QString::fromLatin1(code)); }

}  // namespace

// Checks the purchasing rules as plain functions: JSON or typed text goes in, and a value, a text
// or a request body comes out. A slot ending in _data fills a table, and the slot of the same name
// runs once for every row of it. Qt finds the slots through the meta-object, so Q_OBJECT and the
// .moc include at the end of the file have to stay. No test relies on a value left behind by
// another, apart from the language, which init sets again.
class PurchaseRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every row, so an expected text looked up inside a test is in English, the same
    // language the tested function uses.
    void init() { core::setUiLanguage(QStringLiteral("en")); }
    // The language is set by a free function and outlives this object, so it is put to Russian
    // when the class is done.
    void cleanupTestCase() { core::setUiLanguage(QStringLiteral("ru")); }

    void statusesAndActions_data()
    {
        // The types streamed into a row must match the columns exactly, or Qt stops with an
        // assertion. That is why the colours carry a "u" suffix and the tones are cast to int.
        QTest::addColumn<QString>("status");
        QTest::addColumn<uint>("color");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("actions");  // r receive, c cancel, d delete, u unpost
        QTest::newRow("draft") << "draft" << 0xFF667085u << int(StatusTone::neutral) << "rcd";
        QTest::newRow("sent") << "sent" << 0xFF667085u << int(StatusTone::info) << "rc";
        QTest::newRow("partial") << "partial" << 0xFFEF6C00u << int(StatusTone::warning) << "rc";
        QTest::newRow("received") << "received" << 0xFF388E3Cu << int(StatusTone::success) << "u";
        QTest::newRow("canceled") << "canceled" << 0xFFD32F2Fu << int(StatusTone::danger) << "";
        // The spelling with two l's is not one of the known statuses. It gets the grey and the
        // neutral tone of a draft but no actions at all, whereas "canceled" gets red and the
        // danger tone.
        QTest::newRow("two l") << "cancelled" << 0xFF667085u << int(StatusTone::neutral) << "";
    }
    void statusesAndActions()
    {
        QFETCH(QString, status);
        QFETCH(uint, color);
        QFETCH(int, tone);
        QFETCH(QString, actions);
        QCOMPARE(statusColor(status), QRgb(color));
        QCOMPARE(int(statusTone(status)), tone);
        // The key is the prefix plus the status as given, also for an unknown status: "cancelled"
        // gives "po_cancelled".
        QCOMPARE(statusKey(status), "po_" + status);
        const StatusActions a = actionsFor(status);
        // The allowed actions are collected as letters in the fixed order r, c, d, u. The strings
        // in the table must follow that order: a draft is "rcd", and "rdc" would fail.
        QString got;
        if (a.receive) got += 'r';
        if (a.cancel) got += 'c';
        if (a.remove) got += 'd';
        if (a.unpost) got += 'u';
        QCOMPARE(got, actions);
    }

    void lineNames_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        // The product's name comes first and the variant's follows after a comma. The comma inside
        // "Red, 50 cm" is kept as it is, so the result can't be split back into its two parts.
        QTest::newRow("variant") << R"({"variant":{"name":"Red, 50 cm","product":{"name":"Rose"}}})" << "Rose, Red, 50 cm";
        QTest::newRow("variant name null") << R"({"variant":{"name":null,"product":{"name":"Rose"}}})" << "Rose";
        // A line for a product that isn't in the catalog yet has a null variant and takes its name
        // from newProductName.
        QTest::newRow("new product") << R"({"variant":null,"newProductName":"Ranunculus"})" << "Ranunculus";
        // Without a product the first part is empty but the separator stays, so the name starts
        // with a comma.
        QTest::newRow("no product") << R"({"variant":{"name":"Big"}})" << ", Big";
    }
    void lineNames()
    {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QCOMPARE(itemName(obj(line.toUtf8())), name);
    }

    // The order's own currency everywhere; a foreign one also in the shop's.
    void orderMoney_data()
    {
        // "grand" is the bare sum, "total" that sum in the order's currency, "converted" the same
        // in the shop's currency. The last two columns are empty when there is nothing to convert
        // or no usable rate.
        QTest::addColumn<QString>("order");
        QTest::addColumn<double>("grand");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("converted");
        QTest::addColumn<QString>("rate");
        // An order without a currency counts as being in the shop's, so its rate of 12650 is
        // ignored and neither a converted amount nor a rate line appears.
        QTest::newRow("no currency") << R"({"total":1000,"exchangeRate":12650})" << 1000.0 << money(1000, "UZS") << "" << "";
        // The extra costs belong to the total: 240 + 65 = 305 dollars, and 305 * 12650 = 3858250
        // in the shop's currency. A whole rate is written without decimals.
        QTest::newRow("usd with extra costs") << R"({"total":240,"extraCostsTotal":65,"currency":"USD","exchangeRate":12650})"
                                              << 305.0 << money(305, "USD") << "= " + money(3858250, "UZS") << "1 USD = 12 650 UZS";
        // The rate arrives as text here and is still read. 3 * 12650.5 = 37951.5, which becomes
        // 37952, and a rate with a fraction is written with four decimals after a comma.
        QTest::newRow("fractional rate") << R"({"total":3,"currency":"EUR","exchangeRate":"12650.5"})" << 3.0 << money(3, "EUR")
                                         << "= " + money(37952, "UZS") << "1 EUR = 12 650,5000 UZS";
        // 1 * 0.5 = 0.5 has to become 1. Rounding halves to the nearest even number would give 0
        // and show a worthless order.
        QTest::newRow("half away from zero") << R"({"total":1,"currency":"USD","exchangeRate":0.5})" << 1.0 << money(1, "USD")
                                             << "= " + money(1, "UZS") << "1 USD = 0,5000 UZS";
        // A rate of 0 is treated like a missing one. The total still shows in dollars, but no
        // converted amount of zero is printed.
        QTest::newRow("rate 0") << R"({"total":10,"currency":"USD","exchangeRate":0})" << 10.0 << money(10, "USD") << "" << "";
        QTest::newRow("rate missing") << R"({"total":10,"currency":"USD"})" << 10.0 << money(10, "USD") << "" << "";
    }
    void orderMoney()
    {
        QFETCH(QString, order);
        QFETCH(double, grand);
        QFETCH(QString, total);
        QFETCH(QString, converted);
        QFETCH(QString, rate);
        const QJsonObject o = obj(order.toUtf8());
        // The namespace has to be written out, because inside the class the plain name means this
        // test slot, which hides the function.
        const OrderMoney m = purchasing::orderMoney(o, "UZS");
        QCOMPARE(grandTotal(o), grand);
        QCOMPARE(m.money(grandTotal(o)), total);
        QCOMPARE(m.converted(grandTotal(o), "UZS"), converted);
        QCOMPARE(m.rateLine("UZS"), rate);
    }

    // Sums across orders never add foreign amounts raw.
    void sumsAcrossCurrencies()
    {
        // Amounts with a usable rate are converted and gathered in one base sum. Amounts without
        // one are kept apart by currency and named separately in the text.
        MoneySum sum;
        sum.add(obj(R"({"total":100000})"), 100000, "UZS");
        // 10.5 * 12650 = 132825 joins the 100000 already in the base sum.
        sum.add(obj(R"({"total":10.5,"currency":"USD","exchangeRate":12650})"), 10.5, "UZS");
        // A rate of 0 and an absent rate both count as unknown, so 7 and 3 euros meet in a single
        // remainder of 10 EUR.
        sum.add(obj(R"({"total":7,"currency":"EUR","exchangeRate":0})"), 7, "UZS");
        sum.add(obj(R"({"total":3,"currency":"EUR"})"), 3, "UZS");
        QCOMPARE(sum.base, 100000.0 + 132825.0);
        QCOMPARE(sum.text("UZS"), money(232825, "UZS") + " · " + money(10, "EUR"));
    }

    void wholeNumbers_data()
    {
        // readWhole trims blanks and accepts a sign. Text that isn't a whole number from end to
        // end reads as 0, so a caller can't tell a typed 0 from an unreadable entry.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "12" << qint64(12);
        QTest::newRow("blanks") << "  7 " << qint64(7);
        QTest::newRow("signed") << "-3" << qint64(-3);
        // A decimal is refused, not cut down to 2. Lines typed with such a quantity are later
        // treated as having none.
        QTest::newRow("decimal") << "2.5" << qint64(0);
        // A grouping blank inside the number also makes it 0. Cost fields are read differently:
        // creationBodies accepts "12 500" as a cost.
        QTest::newRow("grouped") << "1 000" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("letters") << "5 pcs" << qint64(0);
    }
    void wholeNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, value);
        QCOMPARE(readWhole(typed), value);
    }

    // A planning suggestion is always a whole number the form can read back.
    void presetQuantities_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("shown");
        // The text carries no grouping, because the form reads it back with readWhole, and "1 000"
        // would come back as 0.
        QTest::newRow("whole") << 1000.0 << "1000";
        QTest::newRow("fraction rounds up") << 2.3 << "3";
        QTest::newRow("below one") << 0.4 << "1";
        // Fractions are rounded up, but a remainder left by floating-point arithmetic must not
        // count as one: 5.0000000001 stays 5 while 2.3 becomes 3.
        QTest::newRow("float noise") << 5.0000000001 << "5";
    }
    void presetQuantities()
    {
        QFETCH(double, qty);
        QFETCH(QString, shown);
        QCOMPARE(wholeQtyText(qty), shown);
        // The round trip through the form has to give at least 1, since a line that reads back as
        // 0 would be left out of the order.
        QVERIFY(readWhole(wholeQtyText(qty)) >= 1);
    }

    // The creation body as the server receives it (compared as parsed JSON).
    void creationBodies_data()
    {
        // "kase" picks the draft built in the test's switch. A row either expects a body and no
        // problem, or an empty body and the key of the message that explains why.
        QTest::addColumn<int>("kase");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("problem");
        QTest::newRow("usd with extra cost")
            << 0
            << R"({"locationId":"loc-main","supplierId":"sup-1","notes":"Peonies","expectedAt":"2025-03-14T00:00:00.000","currency":"USD","exchangeRate":12650.5,
                  "items":[{"variantId":"v1","quantityOrdered":10,"costPrice":12500},
                           {"newProductName":"Ranunculus","newProductSku":"RAN-1","newProductPrice":28000,"quantityOrdered":5,"costPrice":2}],
                  "extraCosts":[{"label":"Freight","amount":45,"mode":"by_value"}]})"
            << "";
        // An empty location is still sent, as null, while an empty supplier, rate and list of
        // extra costs are left out. An empty cost becomes 0 and doesn't drop the line.
        QTest::newRow("shop currency, nothing optional")
            << 1 << R"({"locationId":null,"currency":"UZS","items":[{"variantId":"v1","quantityOrdered":3,"costPrice":0}]})" << "";
        QTest::newRow("no line that can be saved") << 2 << "" << "add_items_first";
        QTest::newRow("foreign without a rate") << 3 << "" << "cu_rate_required";
    }
    void creationBodies()
    {
        QFETCH(int, kase);
        QFETCH(QString, expected);
        QFETCH(QString, problem);
        PurchaseDraft d;
        d.currency = "UZS";
        QString location = "loc-main";
        switch (kase) {
        case 0:
            d.supplierId = "sup-1";
            d.currency = "USD";
            // The rate field takes surrounding blanks, a grouping blank and a decimal comma, and
            // gives 12650.5.
            d.rate = " 12 650,5 ";
            d.notes = "  Peonies ";
            d.expected = QDate(2025, 3, 14);
            // Just the first of these is saved, as 10 pieces at 12500. "2.5" reads as 0, and a
            // line with quantity 0 is dropped without a message.
            d.lines = {{"v1", "Rose", "10", "12 500"}, {"v2", "Tulip", "2.5", "100"}, {"v3", "Lily", "0", "100"}};
            // Name and SKU are trimmed. The second entry has a quantity and a cost, but its name
            // is blank, so it is dropped.
            d.newLines = {{"  Ranunculus ", " RAN-1 ", "28 000", "5", "2"}, {"  ", "", "1", "9", "9"}};
            // An extra cost needs both a label and a readable amount. The unnamed 10 and the "abc"
            // for Customs fall out, which leaves Freight with 45.
            d.extras = {{" Freight ", "45", "by_value"}, {"", "10", "by_quantity"}, {"Customs", "abc", "by_quantity"}};
            break;
        case 1:
            location.clear();
            d.lines = {{"v1", "Rose", " 3 ", ""}};
            break;
        case 2:
            // Neither a negative quantity nor a new product without a name can be saved. With both
            // lists filled but nothing usable in them, the problem is that items have to be added
            // first.
            d.lines = {{"v1", "Rose", "-1", "100"}};
            d.newLines = {{"", "", "", "5", "10"}};
            break;
        case 3:
            d.currency = "USD";
            d.rate = "";
            // This line is valid, so the empty rate is the one thing that stops the order.
            d.lines = {{"v1", "Rose", "1", "100"}};
            break;
        }
        // The base currency is passed in apart from the draft's own. The two together decide
        // whether a rate is required and sent.
        const PurchaseDraft::Body body = d.creationBody(location, "UZS");
        QCOMPARE(body.problem, problem);
        if (!expected.isEmpty()) QCOMPARE(body.body, obj(expected.toUtf8()));
        else QVERIFY(body.body.isEmpty());
        // The comparison above would already fail on an extra key. These checks name the optional
        // key that was sent by mistake.
        if (kase == 1) {
            QVERIFY(!body.body.contains("supplierId"));
            QVERIFY(!body.body.contains("exchangeRate"));
            QVERIFY(!body.body.contains("extraCosts"));
        }
    }

    // The shown totals count every line as it stands, also those not saved.
    void formTotals()
    {
        // The sums by hand: 10 * 12 = 120, the "2.5" counts as 0, and the unnamed new product adds
        // 3 * 5 = 15, so the lines come to 135. The extras give 7 + 8 = 15 although one has no
        // label. Together 150 dollars, times 12650 in the shop's currency.
        PurchaseDraft d;
        d.currency = "USD";
        d.rate = "12650";
        d.lines = {{"v1", "Rose", "10", "12"}, {"v2", "Tulip", "2.5", "100"}};
        d.newLines = {{"", "", "", "3", "5"}};
        d.extras = {{"", "7", "by_quantity"}, {"Freight", "8", "by_value"}};
        QCOMPARE(d.total(), 135.0);
        QCOMPARE(d.extraTotal(), 15.0);
        QCOMPARE(d.baseTotal("UZS"), qint64(150 * 12650));
        // Once the draft is in the shop's own currency, the rate left in its field no longer
        // counts.
        d.currency = "UZS";
        QCOMPARE(d.baseTotal("UZS"), qint64(150));

        // A variant can be in the draft once. Adding v3 gives a line with quantity 1, and adding
        // v1 again returns false and leaves the list at three lines.
        QVERIFY(d.addLine("v3", "Lily"));
        QVERIFY(!d.addLine("v1", "Rose again"));
        QCOMPARE(d.lines.size(), 3);
        QCOMPARE(d.lines.last().qty, QString("1"));
    }

    void rateSuggestions_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("base");
        QTest::addColumn<double>("known");  // 0: none
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << "USD" << "UZS" << 12650.0 << "12650";
        // The suggestion goes into an input field, so it has a decimal point and no grouping,
        // unlike the rate line shown to the user.
        QTest::newRow("fraction") << "USD" << "UZS" << 12650.5 << "12650.5";
        QTest::newRow("unknown") << "USD" << "UZS" << 0.0 << "";
        // With USD as the shop's currency nothing is suggested, although a rate is known.
        QTest::newRow("other shop currency") << "EUR" << "USD" << 1.1 << "";
        // The shop's own currency needs no known rate: one unit of it is worth 1.
        QTest::newRow("back to the shop's") << "UZS" << "UZS" << 0.0 << "1";
    }
    void rateSuggestions()
    {
        QFETCH(QString, code);
        QFETCH(QString, base);
        QFETCH(double, known);
        QFETCH(QString, text);
        // The table can't easily hold an empty optional, so 0 stands for "no rate known" and is
        // turned into nullopt here.
        QCOMPARE(suggestedRate(code, base, known > 0 ? std::optional<double>(known) : std::nullopt), text);
    }

    void currencySheet()
    {
        const QList<QJsonObject> list{obj(R"({"code":"USD","name":"US dollar"})"), obj(R"({"code":"UZS","name":"Uzbek sum"})"),
                                      obj(R"({"code":"EUR","name":"Euro"})")};
        // UZS is second in the list but comes first in the choices, so the shop's currency is at
        // hand without a search.
        QList<QJsonObject> shown = currencyChoices(list, "UZS", "");
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.first().value("code").toString(), QString("UZS"));
        // The search is trimmed, ignores case and looks at the names as well as the codes, as
        // "dollar" below shows.
        shown = currencyChoices(list, "UZS", " EU");
        QCOMPARE(shown.size(), 1);
        shown = currencyChoices(list, "UZS", "dollar");
        QCOMPARE(shown.first().value("code").toString(), QString("USD"));
        // Even without a list from the server the shop's currency can be chosen. Its code then
        // serves as its name.
        shown = currencyChoices({}, "KZT", "");
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().value("name").toString(), QString("KZT"));
        // Characters that aren't digits are dropped before the blanks are put in. What amounts to
        // zero becomes an empty field, not a "0" or "-0".
        QCOMPARE(regroupedMoney("12500abc"), QString("12 500"));
        QCOMPARE(regroupedMoney("-0"), QString());
    }

    void receiveBodies_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("expected");
        // The braces are left out so that a row can add marginPct behind the items. The first
        // arg() fills %1 and the second %2, because Qt replaces the lowest marker first.
        const QString items = R"("items":[{"itemId":"l1","quantityReceived":%1},{"itemId":"7","quantityReceived":%2}])";
        QTest::newRow("as prefilled") << QStringList{"1000", "0"} << "" << "{" + items.arg(1000).arg(0) + "}";
        QTest::newRow("decimal is 0") << QStringList{"2.5", " 3 "} << "0" << "{" + items.arg(0).arg(3) + "}";
        // The markup is typed in percent and sent as a fraction: 25 becomes 0.25. An empty field,
        // a 0 and unreadable text send no marginPct.
        QTest::newRow("markup 25") << QStringList{"1", "1"} << "25" << "{" + items.arg(1).arg(1) + R"(,"marginPct":0.25})";
        // A decimal comma isn't accepted in the markup, though the exchange rate of an order takes
        // one. The key is left out and the receipt still goes through.
        QTest::newRow("comma markup") << QStringList{"1", "1"} << "12,5" << "{" + items.arg(1).arg(1) + "}";
        QTest::newRow("text markup") << QStringList{"1", "x"} << "abc" << "{" + items.arg(1).arg(0) + "}";
    }
    void receiveBodies()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, markup);
        QFETCH(QString, expected);
        // The second line has a numeric id, which must appear as the text "7" in the body. It also
        // has 6 received of 5 ordered, and what is outstanding stops at 0 instead of becoming -1.
        const QList<QJsonObject> lines{obj(R"({"id":"l1","quantityOrdered":1000,"quantityReceived":0})"),
                                       obj(R"({"id":7,"quantityOrdered":5,"quantityReceived":6})")};
        QCOMPARE(outstanding(lines.at(0)), 1000.0);
        QCOMPARE(outstanding(lines.at(1)), 0.0);
        QCOMPARE(wholeQtyText(outstanding(lines.at(0))), QString("1000"));
        QCOMPARE(receiveBody(lines, typed, markup), obj(expected.toUtf8()));
    }

    // Quantities and rates from the server stay within the business's
    // maximum on their way to whole numbers.
    void quantitiesOutOfRange_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("left");
        QTest::addColumn<QString>("shown");
        // Converting a double far beyond the range of an integer is undefined in C++, so the value
        // is capped at a million before it becomes a whole number.
        QTest::newRow("ordered 1e300") << R"({"quantityOrdered":1e300,"quantityReceived":0})" << 1e6 << "1000000";
        // Subtracting a huge negative received quantity makes the remainder huge: 5 - (-1e300).
        // The cap therefore has to apply to the result as well as to what was ordered.
        QTest::newRow("received -1e300") << R"({"quantityOrdered":5,"quantityReceived":-1e300})" << 1e6 << "1000000";
        QTest::newRow("ordered as text 1e300") << R"({"quantityOrdered":"1e300"})" << 1e6 << "1000000";
    }
    void quantitiesOutOfRange()
    {
        QFETCH(QString, line);
        QFETCH(double, left);
        QFETCH(QString, shown);
        QCOMPARE(outstanding(obj(line.toUtf8())), left);
        QCOMPARE(wholeQtyText(outstanding(obj(line.toUtf8()))), shown);
        const double inf = std::numeric_limits<double>::infinity();
        // The text function has its own limits and doesn't rely on outstanding having capped the
        // value: above a million gives the maximum, negative or infinite gives 0.
        QCOMPARE(wholeQtyText(1e300), QString("1000000"));
        QCOMPARE(wholeQtyText(-1e300), QString("0"));
        QCOMPARE(wholeQtyText(inf), QString("0"));
        // The rate has no such cap. A value too large for a whole number is written as a
        // floating-point number with 15 significant digits.
        QCOMPARE(suggestedRate("USD", "UZS", 1e300), QString::number(1e300, 'g', 15));
    }

    void exportNames_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "PO-00101" << "PO-00101.xlsx";
        // A run of unsuitable characters becomes one underscore: the slash gives the first, and
        // the blank together with the numero sign gives the second.
        QTest::newRow("runs") << "PO/2025 №5" << "PO_2025_5.xlsx";
        // Dots and slashes at the start collapse into one underscore, so the number can't lead out
        // of the chosen folder.
        QTest::newRow("path") << "../../etc" << "_etc.xlsx";
        QTest::newRow("none") << "" << "purchase.xlsx";
        // Windows reserves CON, NUL, COM1, LPT9 and the like as device names, with or without an
        // extension and in any case. The prefix turns them into ordinary file names.
        QTest::newRow("con") << "CON" << "purchase_CON.xlsx";
        QTest::newRow("nul lower") << "nul" << "purchase_nul.xlsx";
        QTest::newRow("com1") << "COM1" << "purchase_COM1.xlsx";
        QTest::newRow("lpt9") << "LPT9" << "purchase_LPT9.xlsx";
        // A name that merely begins with a reserved word is left alone, so the match must cover
        // the whole name.
        QTest::newRow("console is fine") << "CONSOLE" << "CONSOLE.xlsx";
    }
    void exportNames()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QCOMPARE(exportFileName(number), name);
    }

    void periods_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("month") << QDate(2025, 5, 17) << int(Period::month) << "2025-05-01" << "";
        // The previous month of January lies in the year before. The end carries 23:59:59 so that
        // orders made during the last day are included.
        QTest::newRow("prev in january") << QDate(2025, 1, 9) << int(Period::prev) << "2024-12-01" << "2024-12-31T23:59:59";
        // From 31 March the step back must land in February, which has 29 days in 2024, and not on
        // a day that doesn't exist.
        QTest::newRow("prev in march") << QDate(2024, 3, 31) << int(Period::prev) << "2024-02-01" << "2024-02-29T23:59:59";
        // The quarter is the current month and the two before it, not a calendar quarter: February
        // reaches back to 1 December.
        QTest::newRow("quarter in february") << QDate(2025, 2, 28) << int(Period::quarter) << "2024-12-01" << "";
        QTest::newRow("all") << QDate(2025, 2, 28) << int(Period::all) << "" << "";
    }
    void periods()
    {
        QFETCH(QDate, today);
        QFETCH(int, period);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const DayRange r = periodRange(Period(period), today);
        QCOMPARE(r.from, from);
        QCOMPARE(r.to, to);
        // Open ends of the period, a blank search and an empty location have to be absent from the
        // query, not sent as empty values.
        const QVariantMap q = desktopQuery("", "", "", "   ", Period(period), today);
        QCOMPARE(q.contains("from"), !from.isEmpty());
        QCOMPARE(q.contains("to"), !to.isEmpty());
        QVERIFY(!q.contains("search"));
        QVERIFY(!q.contains("locationId"));
        QCOMPARE(q.value("limit").toInt(), 200);
    }

    void queries()
    {
        // The phone loads pages of 30 and the desktop one page of 200. The period "all" adds no
        // dates, so the day passed in the desktop call leaves no trace in its query.
        QVariantMap q = phoneQuery("loc-main", 2, "draft");
        QCOMPARE(q, (QVariantMap{{"locationId", "loc-main"}, {"page", 2}, {"limit", 30}, {"status", "draft"}}));
        q = phoneQuery("", 1, "");
        QCOMPARE(q, (QVariantMap{{"page", 1}, {"limit", 30}}));
        q = desktopQuery("loc-main", "sent", "sup-1", " rose ", Period::all, QDate(2025, 1, 1));
        QCOMPARE(q, (QVariantMap{{"locationId", "loc-main"}, {"page", 1}, {"limit", 200}, {"status", "sent"},
                                 {"supplierId", "sup-1"}, {"search", "rose"}}));
    }

    // ---- Suppliers ------------------------------------------------------------

    void supplierSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("match");
        QTest::newRow("spaces") << "   " << true;
        // Name and phone are searched as one text with a blank between them, so a search may run
        // from the end of the name into the phone number.
        QTest::newRow("name end and phone start") << "import +998" << true;
        QTest::newRow("case") << "FLORA" << true;
        QTest::newRow("other") << "tulip" << false;
    }
    void supplierSearch()
    {
        QFETCH(QString, search);
        QFETCH(bool, match);
        QCOMPARE(matchesSearch(obj(R"({"name":"Flora Import","phone":"+998 90"})"), search), match);
        // A null phone must neither break the search nor hide a supplier whose name matches.
        QVERIFY(matchesSearch(obj(R"({"name":"Flora Import","phone":null})"), "flora"));
    }

    void supplierBodies()
    {
        // Creating leaves empty fields out. Changing sends them as empty text, since that is how
        // an existing phone number can be cleared, and it also sends isActive.
        QCOMPARE(createSupplierBody({" Flora ", "  ", "", "", true}), obj(R"({"name":"Flora"})"));
        QCOMPARE(changeSupplierBody({"Flora", " ", "a@b.c", "n", false}),
                 obj(R"({"name":"Flora","phone":"","email":"a@b.c","notes":"n","isActive":false})"));
        // A supplier counts as active unless the value is an explicit false. Null and an absent
        // key both mean active.
        QVERIFY(isActive(obj(R"({"isActive":null})")));
        QVERIFY(isActive(obj("{}")));
        QVERIFY(!isActive(obj(R"({"isActive":false})")));
    }

    void paymentBodies_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("expected");  // empty: refused
        QTest::newRow("cash from shift") << qint64(150000) << "cash" << " Flowers " << "shift-1"
                                         << R"({"amount":150000,"method":"cash","paidAt":"2025-03-04","note":"Flowers","shiftId":"shift-1"})";
        // A shift is named only for cash, since only cash leaves a till's drawer. The chosen shift
        // is ignored for a card, and a blank note is left out.
        QTest::newRow("card never from shift") << qint64(5) << "card" << "   " << "shift-1"
                                               << R"({"amount":5,"method":"card","paidAt":"2025-03-04"})";
        QTest::newRow("empty method is cash") << qint64(5) << "" << "" << ""
                                              << R"({"amount":5,"method":"cash","paidAt":"2025-03-04"})";
        // An amount of 0 gives no body at all, so there is nothing to send.
        QTest::newRow("zero") << qint64(0) << "cash" << "" << "" << "";
    }
    void paymentBodies()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, method);
        QFETCH(QString, note);
        QFETCH(QString, shift);
        QFETCH(QString, expected);
        const auto body = paymentBody(amount, method, QDate(2025, 3, 4), note, shift);
        QCOMPARE(body.has_value(), !expected.isEmpty());
        if (body) QCOMPARE(*body, obj(expected.toUtf8()));
        QCOMPARE(methodName("qr"), text("pmt_qr"));
        // A method without a translation is shown under its own name and not hidden.
        QCOMPARE(methodName("barter"), QString("barter"));
    }

    // The shifts the payment dialog offers as the till that paid, of those
    // the server lists as open, for a till at "loc-1": not one whose
    // closing was made here (waiting or refused), and none at the till's own
    // location while an opening or closing of it waits here.
    void shiftsPaidFrom_data()
    {
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("changing");
        QTest::addColumn<QStringList>("closing");
        QTest::addColumn<QString>("openedHere");  // the till's shift whose opening waits here
        QTest::addColumn<bool>("offered");
        // The waiting closing belongs to an earlier shift, s0, and therefore doesn't stop s1 from
        // being offered.
        QTest::newRow("the till's open shift") << "s1" << "loc-1" << false << QStringList{"s0"} << "" << true;
        QTest::newRow("another point's open shift") << "s2" << "loc-2" << false << QStringList{} << "" << true;
        QTest::newRow("its closing waits here") << "s1" << "loc-1" << true << QStringList{"s1"} << "" << false;
        // "changing" is false here, so the list of closings alone has to keep the shift out.
        QTest::newRow("its closing was refused here") << "s1" << "loc-1" << false << QStringList{"s1"} << "" << false;
        QTest::newRow("another point's, closed here") << "s2" << "loc-2" << false << QStringList{"s2"} << "" << false;
        QTest::newRow("the till's shift opens here") << "s1" << "loc-1" << true << QStringList{} << "" << false;
        // A change that waits at the till's location says nothing about shifts elsewhere, so the
        // other point's shift stays available.
        QTest::newRow("another point's while the till's opens") << "s2" << "loc-2" << true << QStringList{} << "" << true;
        QTest::newRow("no id") << "" << "loc-2" << false << QStringList{} << "" << false;
        // Opened here while the server was away: paid from under its local
        // id, the payment waits for the opening.
        QTest::newRow("the till's shift opened here") << "local-1" << "loc-1" << true << QStringList{} << "local-1" << true;
        QTest::newRow("opened here, behind a closing that waits")
            << "local-1" << "loc-1" << true << QStringList{"s0"} << "local-1" << true;
        QTest::newRow("opened here, its closing waits") << "local-1" << "loc-1" << true << QStringList{"local-1"} << "local-1" << false;
        QTest::newRow("opened here and closed") << "local-1" << "loc-1" << true << QStringList{"local-1"} << "" << false;
        // While the till's own opening waits, just the local shift may pay at this location. One
        // the server still lists there is not offered.
        QTest::newRow("the server's shift while the till's opens here")
            << "s1" << "loc-1" << true << QStringList{} << "local-1" << false;
        // A local id is accepted only when it equals openedHere and the location is the till's
        // own. The next two rows break one of these conditions each.
        QTest::newRow("a local id not the till's") << "local-2" << "loc-1" << true << QStringList{} << "local-1" << false;
        QTest::newRow("a local id at another point") << "local-1" << "loc-2" << true << QStringList{} << "local-1" << false;
        QTest::newRow("a local id, nothing opened here") << "local-1" << "loc-1" << false << QStringList{} << "" << false;
    }
    void shiftsPaidFrom()
    {
        QFETCH(QString, shift);
        QFETCH(QString, location);
        QFETCH(bool, changing);
        QFETCH(QStringList, closing);
        QFETCH(QString, openedHere);
        QFETCH(bool, offered);
        // The closings are handed over as a predicate, with the list captured by value, so the
        // struct asks about one id at a time.
        const TillShifts till{"loc-1", changing, [closing](const QString& id) { return closing.contains(id); }, openedHere};
        QCOMPARE(payableFrom(shift, location, till), offered);
    }

    void balanceSentences_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("shown");
        QTest::newRow("owe") << 90000.0 << "cu_sp_owe" << 90000.0;
        // The sign chooses the sentence and is then dropped from the amount: -255000 reads as
        // overpaid by 255000.
        QTest::newRow("overpaid") << -255000.0 << "cu_sp_overpaid" << 255000.0;
        QTest::newRow("settled") << 0.0 << "cu_sp_settled" << 0.0;
    }
    void balanceSentences()
    {
        QFETCH(double, balance);
        QFETCH(QString, key);
        QFETCH(double, shown);
        const QString expected = core::tr(key)
                                     .replace("{date}", "31.03.2025")
                                     .replace("{supplier}", "Flora")
                                     .replace("{amount}", money(shown, "UZS"));
        QCOMPARE(balanceSentence(balance, QDate(2025, 3, 31), "Flora", "UZS"), expected);
    }

    // The statement: oldest first, no from-shift remark, no direction marks.
    void statement()
    {
        // The balances follow from the entries: 1000 + 2000 = 3000, then 3000 - 3500 = -500. The
        // second entry has an unreadable date, a note and the from-shift flag, to see what the
        // statement leaves out.
        const QJsonObject ledger = obj(R"({"openingBalance":1000,"closingBalance":-500,"entries":[
            {"id":"r1","type":"purchase","label":"PO-1","date":"2025-03-02T10:00:00","debit":2000,"credit":0,"balance":3000},
            {"id":"p1","type":"payment","label":"cash","date":"not a date","note":"x","debit":0,"credit":3500,"balance":-500,"fromShift":true}]})");
        const QString s = statementText(ledger, "Flora", QDate(2025, 3, 1), QDate(2025, 3, 31), "UZS");
        // The unreadable date leaves an empty column, so the payment's line starts with two
        // blanks. Its note "x" doesn't appear, and a negative balance adds the overpaid sentence
        // with a positive 500.
        const QString expected = text("cu_sp_act") + "\n"
                                 "Flora, 01.03.2025 - 31.03.2025\n"
                                 "\n"
                                 + text("cu_sp_opening") + ": 1 000 UZS\n"
                                 "02.03.2025  " + text("purchase") + " PO-1  +2 000 UZS  = 3 000 UZS\n"
                                 "  " + text("payment") + ": " + text("pm_cash") + "  -3 500 UZS  = -500 UZS\n"
                                 + text("cu_sp_closing") + ": -500 UZS\n"
                                 "\n"
                                 + core::tr("cu_sp_overpaid").replace("{date}", "31.03.2025").replace("{supplier}", "Flora").replace("{amount}", "500 UZS")
                                 + "\n";
        QCOMPARE(s, expected);
        // U+202A and U+202C are invisible marks that set the writing direction. They help on
        // screen but would travel along in a text that is shared.
        QVERIFY(!s.contains(QChar(0x202A)) && !s.contains(QChar(0x202C)));
        QVERIFY(!s.contains(text("cu_sp_from_shift")));
        // The same entry does carry the remark when its title is made for the screen, so the
        // statement leaves it out on purpose.
        QVERIFY(entryTitle(ledger.value("entries").toArray().at(1).toObject(), true).contains(text("cu_sp_from_shift")));

        // Without an "entries" key the closing line follows the opening line directly.
        const QString empty = statementText(obj(R"({"openingBalance":0,"closingBalance":0})"), "Flora", QDate(2025, 3, 1),
                                            QDate(2025, 3, 31), "UZS");
        QVERIFY(empty.contains(text("cu_sp_opening") + ": 0 UZS\n" + text("cu_sp_closing")));
    }

    // Debts: unknown ones are kept by the debt filter; the table sorts by name.
    void supplierRowsAndDebts()
    {
        const QList<QJsonObject> suppliers{obj(R"({"id":"1","name":"b owes"})"), obj(R"({"id":"2","name":"A overpaid"})"),
                                           obj(R"({"id":"3","name":"c unknown"})"), obj(R"({"id":"4","name":"d settled"})"),
                                           obj(R"({"id":"5","name":"e missing"})")};
        // Supplier 3 has an entry with no value, meaning the debt isn't known, while supplier 5
        // has no entry at all. The debt filter keeps the first and drops the second, so a lookup
        // that gives the same default for both isn't enough.
        const QHash<QString, Debt> debts{{"1", 100.0}, {"2", -5.0}, {"3", std::nullopt}, {"4", 0.0}};
        QStringList names;
        for (const QJsonObject& s : supplierRows(suppliers, debts, "", false)) names << s.value("name").toString();
        QCOMPARE(names, (QStringList{"A overpaid", "b owes", "c unknown", "d settled", "e missing"}));
        names.clear();
        for (const QJsonObject& s : supplierRows(suppliers, debts, "", true)) names << s.value("name").toString();
        QCOMPARE(names, (QStringList{"b owes", "c unknown"}));

        const QList<QJsonObject> orders{obj(R"({"id":"a","supplierId":"1","status":"draft","createdAt":"2025-01-02"})"),
                                        obj(R"({"id":"b","supplierId":"1","status":"canceled","createdAt":"2025-01-05"})"),
                                        obj(R"({"id":"c","supplierId":null,"status":"draft"})"),
                                        obj(R"({"id":"d","supplierId":1,"status":"received","createdAt":"2025-01-03"})")};
        // Of the four orders two remain. The canceled one is left out, the one without a supplier
        // belongs to no group, and the numeric supplier 1 of order d joins the group "1".
        const auto grouped = ordersBySupplier(orders);
        QCOMPARE(grouped.size(), 1);
        QCOMPARE(grouped.value("1").size(), 2);
        // The newest order comes first. Order b is later than d, but being canceled it never
        // reached the group.
        QCOMPARE(recentOrders(grouped.value("1")).first().value("id").toString(), QString("d"));

        // The last day is meant in full, so its end is sent as 23:59:59.
        QCOMPARE(ledgerQuery(QDate(2025, 3, 1), QDate(2025, 3, 31)),
                 (QVariantMap{{"from", "2025-03-01"}, {"to", "2025-03-31T23:59:59"}}));
        QCOMPARE(debtQuery(QDate(2025, 3, 9)).value("from").toString(), QString("2020-01-01"));
    }
};

KESTROVA_TEST_GUILESS(PurchaseRulesTest)
#include "test_purchase_rules.moc"
