/*
 * Checks the stock rules as plain functions: JSON rows and typed text go in, and parsed numbers,
 * flags, request bodies or row lists are compared with literal expectations. Where a rule has many
 * cases, a function ending in _data fills a table and Qt Test runs the function of the same base
 * name once per row, fetching columns by name, so the column names and types of both must agree.
 * The paging state and the desktop model are the stateful subjects; they are driven through a
 * sequence of calls and checked along the way. Optional results carry meaning throughout: an empty
 * one stands for nothing to send or nothing known, which differs from zero or false.
 */
#include "test_registry.h"
#include "core/session.h"
#include "core/translations.h"
#include "stock/stock_pc_model.h"
#include "stock/stock_rules.h"

#include <QJsonDocument>

#include <cmath>
#include <numeric>
#include <QtTest>

using namespace stock;

namespace {
// Text that doesn't parse, or whose top level is an array, gives an empty object rather than an
// error. A typo in a literal therefore shows up as a failed comparison further on, and tests that
// need an array parse it themselves.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

// Qt Test finds the cases through the meta-object: each private slot is a test, except the _data
// tables and initTestCase. Because the class is defined in a .cpp file, the moc output has to be
// included at the end of that same file.
class StockRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. The language has to be fixed because phoneSubtitles
    // compares against the English text "Reserved: 2".
    void initTestCase() { core::Session::instance().setLang(QStringLiteral("en")); }

    void quantities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("some");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal comma") << "1,5" << true << 1.5;
        QTest::newRow("grouped with spaces") << " 2 000 " << true << 2000.0;
        QTest::newRow("negative") << "-3" << true << -3.0;
        QTest::newRow("quarter") << "0,25" << true << 0.25;
        // Spaces are removed wherever they stand, not just between groups of three digits, so "1
        // 5" reads as 15 and not as 1 or as an error.
        QTest::newRow("inner space dropped") << "1 5" << true << 15.0;
        QTest::newRow("point") << "2.75" << true << 2.75;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("lone point") << "." << false << 0.0;
        QTest::newRow("exponent") << "1e3" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
    }
    void quantities()
    {
        QFETCH(QString, text);
        QFETCH(bool, some);
        QFETCH(double, value);
        const auto q = parseQty(text);
        QCOMPARE(q.has_value(), some);
        // The value column is a filler when nothing is expected, and reading an empty optional is
        // undefined, so the number is compared just for texts that parse.
        if (some) QCOMPARE(*q, value);
    }

    void names_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("name");
        QTest::newRow("with variant") << R"({"name":"Yellow","product":{"name":"Tulip"}})" << "Tulip, Yellow";
        QTest::newRow("variant name absent") << R"({"product":{"name":"Tulip"}})" << "Tulip";
        QTest::newRow("variant name empty") << R"({"name":"","product":{"name":"Vase"}})" << "Vase";
        // The separator depends on the variant's own name alone: with no product the result keeps
        // the leading comma, while an absent or empty variant name leaves the product name bare.
        QTest::newRow("product absent") << R"({"name":"Yellow"})" << ", Yellow";
    }
    void names()
    {
        QFETCH(QString, variant);
        QFETCH(QString, name);
        QCOMPARE(variantName(QJsonDocument::fromJson(variant.toUtf8()).object()), name);
    }

    // Phone: low when quantity ≤ threshold. Desktop: out when free ≤ 0,
    // low when 0 < free ≤ threshold (5 without one).
    void lowAndOut_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("phoneLow");
        QTest::addColumn<double>("free");
        QTest::addColumn<bool>("low");
        QTest::addColumn<bool>("out");
        // Out and low exclude each other on the desktop: free 0 is out, not low. The phone rule
        // has no such split, and a missing threshold acts as 0 there, so 0 ≤ 0 is low.
        QTest::newRow("zero, no threshold") << R"({"quantity":0})" << true << 0.0 << false << true;
        QTest::newRow("at threshold 5") << R"({"quantity":5,"lowStockThreshold":5})" << true << 5.0 << true << false;
        // The two rules part here. The phone compares the full quantity, 7 against 0, and sees no
        // shortage; the desktop first takes off the reserve, 7 - 2 = 5, and 5 is within its
        // default threshold of 5.
        QTest::newRow("reserved, no threshold") << R"({"quantity":7,"reserved":2})" << false << 5.0 << true << false;
        // A given "available" is used as it stands: free is 2, although quantity less reserve
        // would be 9. The next row drops the field and gets that 9.
        QTest::newRow("available wins") << R"({"quantity":10,"reserved":1,"available":2})" << false << 2.0 << true << false;
        QTest::newRow("no available") << R"({"quantity":10,"reserved":1})" << false << 9.0 << false << false;
        QTest::newRow("threshold 12") << R"({"quantity":12,"lowStockThreshold":12})" << true << 12.0 << true << false;
        QTest::newRow("negative threshold counts as 5") << R"({"quantity":6,"lowStockThreshold":-1})" << false << 6.0 << false << false;
        QTest::newRow("negative stock") << R"({"quantity":-2})" << true << -2.0 << false << true;
        QTest::newRow("numeric text") << R"({"quantity":"3","lowStockThreshold":"4"})" << true << 3.0 << true << false;
    }
    void lowAndOut()
    {
        QFETCH(QString, row);
        QFETCH(bool, phoneLow);
        QFETCH(double, free);
        QFETCH(bool, low);
        QFETCH(bool, out);
        const QJsonObject r = QJsonDocument::fromJson(row.toUtf8()).object();
        QCOMPARE(phoneIsLow(r), phoneLow);
        QCOMPARE(freeOf(r), free);
        QCOMPARE(isLow(r), low);
        QCOMPARE(isOut(r), out);
    }

    void phoneSubtitles()
    {
        // With 7 in stock and no threshold the row isn't low for the phone, so the reserve is the
        // whole subtitle.
        QCOMPARE(phoneSubtitle(obj(R"({"quantity":7,"reserved":2})")), QStringLiteral("Reserved: 2"));
        const QString s = phoneSubtitle(obj(R"({"quantity":5,"lowStockThreshold":5})"));
        // The expected pieces come from core::tr, so this case follows the translation table; just
        // the order is fixed, threshold first and the low-stock mark last.
        QVERIFY2(s.endsWith(QStringLiteral(" · ") + core::tr(QStringLiteral("low_stock"))), qPrintable(s));
        QVERIFY(s.startsWith(core::tr(QStringLiteral("st_threshold_short")) + QStringLiteral(": 5")));
    }

    // Page 1 replaces the rows, later pages add to them; a short page ends
    // the list, and a failure keeps what was shown.
    void pagedRows()
    {
        PagedRows paged;
        QVERIFY(!paged.wantsNext());  // the first page is still loading
        // The last two arguments are the page number and the page size. Two rows for a size of 2
        // make a full page, so another one may follow.
        paged.take(obj(R"({"data":[{"id":"a"},{"id":"b"}]})"), 1, 2);
        QCOMPARE(paged.rows.size(), 2);
        QVERIFY(paged.hasMore && paged.wantsNext());
        // The caller raises the flag itself when it sends a request; while it is up wantsNext
        // refuses, which keeps the same page from being asked for twice.
        paged.loading = true;
        QVERIFY(!paged.wantsNext());
        // One row for a size of 2 is a short page: it is appended, giving 3 rows, ends the list
        // and lowers the loading flag.
        paged.take(obj(R"({"data":[{"id":"c"}]})"), 2, 2);
        QCOMPARE(paged.rows.size(), 3);
        QCOMPARE(paged.rows.last().value("id").toString(), QStringLiteral("c"));
        QCOMPARE(paged.page, 2);
        QVERIFY(!paged.hasMore && !paged.loading);

        // Raised again so that the check after fail proves the flag is lowered on the error path
        // too; left up, it would block further loading.
        paged.loading = true;
        paged.fail(QStringLiteral("offline"));
        QCOMPARE(paged.error, std::optional<QString>(QStringLiteral("offline")));
        QCOMPARE(paged.rows.size(), 3);
        QVERIFY(!paged.loading);

        // Taking page 1 again after the failure drops the three old rows and clears the error, so
        // a successful reload leaves no stale message.
        paged.take(obj(R"({"data":[{"id":"d"}]})"), 1, 2);
        QCOMPARE(paged.rows.size(), 1);
        QVERIFY(!paged.error);
    }

    void adjustments_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<int>("error");
        QTest::addColumn<QVariant>("thresholdSent");  // invalid: none
        QTest::addColumn<QString>("stockSent");       // empty: none
        // This row has no threshold field, which planAdjustment treats as 0. The text "0" in the
        // threshold box therefore counts as unchanged and sends nothing.
        const QString row = R"({"id":"s1","variantId":"v1","locationId":"L1","quantity":4})";
        const QString row4 = R"({"id":"s1","variantId":"v1","locationId":"L1","lowStockThreshold":4})";
        const QString row1000 = R"({"id":"s1","variantId":"v1","locationId":"L1","lowStockThreshold":1000})";
        const int add = int(AdjustMode::add), off = int(AdjustMode::writeOff), set = int(AdjustMode::set);
        // These numbers are compared with int(plan.error), so they depend on the order of the
        // error enum's values; reordering it breaks the table.
        const int none = 0, bad = 1, req = 2;
        QTest::newRow("add 5") << add << row << "5" << "" << "0" << none << QVariant()
                               << R"({"items":[{"variantId":"v1","locationId":"L1","quantity":5,"mode":"add"}]})";
        // A write-off travels as an "add" with the sign turned: 2,5 typed becomes quantity -2.5.
        // The user types a positive amount, which is why -1 is refused further down.
        QTest::newRow("write off 2,5 with notes") << off << row << "2,5" << "broken" << "0" << none << QVariant()
                                                  << R"({"items":[{"variantId":"v1","locationId":"L1","quantity":-2.5,"mode":"add","notes":"broken"}]})";
        // Zero is a valid count when setting the stock, but adding or writing off 0 would change
        // nothing and is refused as a missing quantity.
        QTest::newRow("set 0 allowed") << set << row << "0" << "" << "0" << none << QVariant()
                                       << R"({"items":[{"variantId":"v1","locationId":"L1","quantity":0,"mode":"set"}]})";
        QTest::newRow("add 0") << add << row << "0" << "" << "0" << req << QVariant() << "";
        QTest::newRow("write off -1") << off << row << "-1" << "" << "0" << req << QVariant() << "";
        QTest::newRow("set -1") << set << row << "-1" << "" << "0" << req << QVariant() << "";
        QTest::newRow("empty, threshold unchanged") << add << row << "" << "" << "0" << req << QVariant() << "";
        // A changed threshold is enough for a valid plan. The quantity may then be empty, or
        // unreadable as in the next row, and no stock body is built; without a threshold change
        // the same empty quantity is an error.
        QTest::newRow("threshold alone 0 -> 3") << add << row << "" << "" << "3" << none << QVariant(3) << "";
        QTest::newRow("threshold with junk quantity") << add << row << "abc" << "" << "3" << none << QVariant(3) << "";
        // Clearing the box means threshold 0. As the row had 4, that is a change and 0 is sent; an
        // empty optional would mean "leave it alone" instead.
        QTest::newRow("threshold emptied from 4") << add << row4 << "" << "" << "" << none << QVariant(0) << "";
        // A threshold must be a whole number of at least 0. A bad one stops the whole plan: the
        // quantity of 1 is valid, yet no stock body comes out either.
        QTest::newRow("threshold 2.5") << add << row << "1" << "" << "2.5" << bad << QVariant() << "";
        QTest::newRow("threshold -1") << add << row << "1" << "" << "-1" << bad << QVariant() << "";
        // The comparison is made on the parsed number, not on the text, so "1 000" equals the
        // stored 1000 and isn't sent again.
        QTest::newRow("grouped threshold unchanged") << add << row1000 << "1" << "" << "1 000" << none << QVariant()
                                                     << R"({"items":[{"variantId":"v1","locationId":"L1","quantity":1,"mode":"add"}]})";
        QTest::newRow("notes of spaces") << add << row << "1" << "   " << "0" << none << QVariant()
                                         << R"({"items":[{"variantId":"v1","locationId":"L1","quantity":1,"mode":"add"}]})";
        QTest::newRow("both") << set << row << "7" << "" << "2" << none << QVariant(2)
                              << R"({"items":[{"variantId":"v1","locationId":"L1","quantity":7,"mode":"set"}]})";
    }
    void adjustments()
    {
        QFETCH(int, mode);
        QFETCH(QString, row);
        QFETCH(QString, qty);
        QFETCH(QString, notes);
        QFETCH(QString, threshold);
        QFETCH(int, error);
        QFETCH(QVariant, thresholdSent);
        QFETCH(QString, stockSent);
        const AdjustPlan plan = planAdjustment(QJsonDocument::fromJson(row.toUtf8()).object(), AdjustMode(mode), qty,
                                               notes, threshold);
        QCOMPARE(int(plan.error), error);
        // Whether a threshold is sent is checked apart from its value, because a sent 0 must not
        // be confused with none. The validity of the QVariant carries that difference through the
        // table.
        QCOMPARE(plan.threshold.has_value(), thresholdSent.isValid());
        if (plan.threshold) QCOMPARE(*plan.threshold, thresholdSent.toLongLong());
        QCOMPARE(plan.stock.has_value(), !stockSent.isEmpty());
        if (plan.stock) QCOMPARE(*plan.stock, QJsonDocument::fromJson(stockSent.toUtf8()).object());
        if (plan.stock && stockSent.contains("notes") == false)
            QVERIFY(!plan.stock->value("items").toArray().at(0).toObject().contains("notes"));
    }

    void directions_data()
    {
        QTest::addColumn<QString>("movement");
        QTest::addColumn<bool>("incoming");
        QTest::newRow("adjustment up") << R"({"type":"adjustment","quantity":3,"quantityBefore":5,"quantityAfter":8})" << true;
        QTest::newRow("adjustment down") << R"({"type":"adjustment","quantity":-3,"quantityBefore":8,"quantityAfter":5})" << false;
        // An adjustment that leaves the level where it was, 5 to 5, counts as incoming; only a
        // drop makes it outgoing.
        QTest::newRow("adjustment level") << R"({"type":"adjustment","quantityBefore":5,"quantityAfter":5})" << true;
        QTest::newRow("sale") << R"({"type":"sale","quantity":-2})" << false;
        QTest::newRow("purchase") << R"({"type":"purchase","quantity":10})" << true;
        QTest::newRow("return in") << R"({"type":"return_in","quantity":1})" << true;
        QTest::newRow("transfer in") << R"({"type":"transfer_in","quantity":1})" << true;
        QTest::newRow("transfer out") << R"({"type":"transfer_out","quantity":-1})" << false;
        QTest::newRow("write off") << R"({"type":"write_off","quantity":-1})" << false;
        // Outside adjustments the type decides, not the sign: an unknown type is outgoing even
        // with quantity 4, so a new incoming type has to be added to the rule by name.
        QTest::newRow("unknown type, positive") << R"({"type":"gift","quantity":4})" << false;
    }
    void directions()
    {
        QFETCH(QString, movement);
        QFETCH(bool, incoming);
        QCOMPARE(movementIncoming(QJsonDocument::fromJson(movement.toUtf8()).object()), incoming);
    }

    void transfers()
    {
        const QList<QJsonObject> locations{obj(R"({"id":"L1","name":"Main"})"), obj(R"({"id":"L2","name":"Kiosk"})"),
                                           obj(R"({"id":"L3","name":"Old","isActive":false})")};
        // L1 is left out as the source and L3 as inactive. L2 has no isActive field, so a missing
        // flag counts as active.
        const auto to = transferDestinations(locations, "L1");
        QCOMPARE(to.size(), 1);
        QCOMPARE(to.first().value("id").toString(), QStringLiteral("L2"));
        QVERIFY(transferDestinations({locations.at(0), locations.at(2)}, "L1").isEmpty());

        // Just v1 and v4 carry a positive quantity. Zero, empty and negative lines are dropped
        // without failing the transfer, and "1,5" is sent as the number 1.5.
        const QList<TransferLine> lines{{"v1", "A", "2"}, {"v2", "B", "0"}, {"v3", "C", ""}, {"v4", "D", "1,5"},
                                        {"v5", "E", "-3"}};
        const auto body = transferBody("L1", "L2", lines, "  ");
        QVERIFY(body);
        // The comparison covers the whole object, so it also proves that notes made of spaces
        // leave no "notes" key behind.
        QCOMPARE(*body, obj(R"({"fromLocationId":"L1","toLocationId":"L2",
                               "items":[{"variantId":"v1","quantity":2},{"variantId":"v4","quantity":1.5}]})"));
        // No body is built without a destination, nor when no line has a usable quantity; the
        // caller gets an empty optional instead of a request with an empty item list.
        QVERIFY(!transferBody("L1", "", lines, "").has_value());
        QVERIFY(!transferBody("L1", "L2", {{"v2", "B", "0"}, {"v3", "C", "x"}}, "").has_value());
        QCOMPARE(transferBody("L1", "L2", lines, " moved ")->value("notes").toString(), QStringLiteral("moved"));
    }

    void stocktakeFiguresOf()
    {
        const QJsonArray lines = QJsonDocument::fromJson(R"([
            {"id":"a","countedQty":5,"expectedQty":5,"difference":0,"differenceValue":0},
            {"id":"b","countedQty":"3","expectedQty":4,"difference":-1,"differenceValue":-12000},
            {"id":"c","expectedQty":2,"differenceValue":"5000"}])").array();
        // Lines a and b are counted, b although its count is text; c has no countedQty. Just b
        // differs. The value totals don't ask whether a line is counted: c still adds its 5000 to
        // the plus side, and b's -12000 goes into the minus side as a positive amount.
        const StocktakeFigures f = stocktakeFigures(lines);
        QCOMPARE(f.total, 3);
        QCOMPARE(f.counted, 2);
        QCOMPARE(f.uncounted(), 1);
        QCOMPARE(f.differing, 1);
        // 2 of 3 is 66.7 %, rounded to 67 rather than cut to 66.
        QCOMPARE(f.percent(), 67);
        QCOMPARE(f.minusTotal, 12000.0);
        QCOMPARE(f.plusTotal, 5000.0);
        // With no lines the total is 0, and the percentage must be 0 instead of the result of a
        // division by zero.
        QCOMPARE(stocktakeFigures({}).percent(), 0);

        // The list's side card from the header alone: 5 of 12 is 42 %.
        const ListFigures h = listFigures(obj(R"({"itemsCount":12,"countedCount":5})"), std::nullopt);
        QCOMPARE(h.counted, 5);
        QCOMPARE(h.total, 12);
        QCOMPARE(h.percent(), 42);
        // The header has no word on differences, so the figure stays empty rather than 0; once the
        // detail with its items is given, it is counted from them.
        QVERIFY(!h.differing);
        QCOMPARE(listFigures(obj(R"({"itemsCount":0})"), std::nullopt).percent(), 0);
        QCOMPARE(*listFigures(obj(R"({"itemsCount":12})"), QJsonObject{{"items", lines}}).differing, 1);
    }

    void listedLinesOf()
    {
        const QJsonArray lines = QJsonDocument::fromJson(R"([
            {"name":"Rose Red","sku":"RR-1","countedQty":5,"difference":0},
            {"name":"Tulip","barcode":"4600001","countedQty":null},
            {"name":"Peony","countedQty":2,"difference":-1}])").array();
        // The result holds indexes into the array passed in, not copies of the lines, so it is
        // valid just for that array in that order.
        QCOMPARE(listedLines(lines, "", "all"), (QList<int>{0, 1, 2}));
        // The search text is trimmed and compared without regard to case, against the name, the
        // SKU and the barcode; part of a barcode is enough.
        QCOMPARE(listedLines(lines, " rr-1 ", "all"), (QList<int>{0}));
        QCOMPARE(listedLines(lines, "46000", "all"), (QList<int>{1}));
        QCOMPARE(listedLines(lines, "PEONY", "all"), (QList<int>{2}));
        // A countedQty of null is uncounted. The same line has no difference, so it doesn't show
        // under "diff" either.
        QCOMPARE(listedLines(lines, "", "uncounted"), (QList<int>{1}));
        QCOMPARE(listedLines(lines, "", "diff"), (QList<int>{2}));
    }

    void stocktakeList()
    {
        // Surplus less shortage: 2 - 5 = -3.
        QCOMPARE(diffText(obj(R"({"status":"posted","surplusQty":2,"shortageQty":5})"), std::nullopt), QStringLiteral("-3"));
        QCOMPARE(diffText(obj(R"({"status":"draft"})"), std::nullopt), QStringLiteral("-"));
        // Without the two sums in the header, the text falls back to the detail and gives the
        // number of differing lines: of 2 and 0 one differs, so "1", not the sum 2.
        QCOMPARE(diffText(obj(R"({"status":"posted"})"), obj(R"({"items":[{"difference":2},{"difference":0}]})")),
                 QStringLiteral("1"));
        const QJsonObject posted = obj(R"({"number":12,"status":"posted","createdBy":{"name":"Aziza"},"location":{"name":"Kiosk"}})");
        const QJsonObject draft = obj(R"({"number":13,"status":"draft"})");
        const QJsonObject cancelled = obj(R"({"number":14,"status":"cancelled"})");
        QVERIFY(stocktakePasses(posted, "done", ""));
        // "done" takes cancelled stocktakes as well as posted ones; "work" takes the draft.
        QVERIFY(stocktakePasses(cancelled, "done", ""));
        QVERIFY(!stocktakePasses(draft, "done", ""));
        QVERIFY(stocktakePasses(draft, "work", ""));
        QVERIFY(!stocktakePasses(posted, "work", ""));
        // The search looks at the creator's name, the location's name and the number, trimmed and
        // without regard to case. The draft has neither name and must simply not match.
        QVERIFY(stocktakePasses(posted, "all", " aziza "));
        QVERIFY(stocktakePasses(posted, "all", "KIOSK"));
        QVERIFY(stocktakePasses(posted, "all", "12"));
        QVERIFY(!stocktakePasses(draft, "all", "aziza"));
    }

    // Posting with and without uncounted lines.
    void posting_data()
    {
        QTest::addColumn<int>("uncounted");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QVariant>("sent");  // invalid: nothing sent
        // With nothing uncounted a plain yes sends false. Skip also sends false but leaves lines
        // uncounted, zero sends true, and cancel gives an empty optional, so nothing may be
        // posted.
        QTest::newRow("all counted, yes") << 0 << int(PostAnswer::yes) << QVariant(false);
        QTest::newRow("all counted, dismissed") << 0 << int(PostAnswer::cancel) << QVariant();
        QTest::newRow("uncounted, skip") << 2 << int(PostAnswer::skip) << QVariant(false);
        QTest::newRow("uncounted, zero") << 2 << int(PostAnswer::zero) << QVariant(true);
        QTest::newRow("uncounted, cancel") << 2 << int(PostAnswer::cancel) << QVariant();
    }
    void posting()
    {
        QFETCH(int, uncounted);
        QFETCH(int, answer);
        QFETCH(QVariant, sent);
        const auto zero = zeroUncountedFor(uncounted, PostAnswer(answer));
        QCOMPARE(zero.has_value(), sent.isValid());
        if (zero) QCOMPARE(*zero, sent.toBool());
    }

    void countBodies()
    {
        const QJsonObject counted = obj(R"({"countedQty":5,"expectedQty":5,"reason":null})");
        // The body holds just what changed. The count is still 5 and the reason still null, so it
        // is empty.
        QCOMPARE(countBody(counted, 5.0, true, QJsonValue()), QJsonObject());
        // Clearing a count is itself a change and is sent as an explicit null; leaving the key out
        // would mean unchanged.
        QCOMPARE(countBody(counted, std::nullopt, true, QJsonValue()), obj(R"({"countedQty":null})"));
        QCOMPARE(countBody(counted, 4.0, true, "theft"), obj(R"({"countedQty":4,"reason":"theft"})"));
        // With the third argument false the reason is ignored, even when it differs from the
        // stored one.
        QCOMPARE(countBody(counted, 5.0, false, "theft"), QJsonObject());
        QCOMPARE(countBody(obj(R"({"countedQty":null})"), 2.0, false, QJsonValue()), obj(R"({"countedQty":2})"));

        // The difference is worked out again from the new count, 6 - 5 = 1, while differenceValue
        // keeps its old 7.
        const QJsonObject stepped = withCount(obj(R"({"expectedQty":5,"differenceValue":7})"), 6.0);
        QCOMPARE(stepped.value("difference").toDouble(), 1.0);
        QCOMPARE(stepped.value("differenceValue").toDouble(), 7.0);
        // isNull is false for an absent key, so the difference has to be written as null. That
        // holds both for a cleared count and for a line without an expected quantity.
        QVERIFY(withCount(obj(R"({"expectedQty":5})"), std::nullopt).value("difference").isNull());
        QVERIFY(withCount(obj(R"({})"), 3.0).value("difference").isNull());
        QCOMPARE(withCount(obj(R"({"expectedQty":1})"), 1.3).value("difference").toDouble(), 0.3);
    }

    // Steps keep 3 decimals and stop at 0; what is left below 0.0005 is
    // no difference.
    void countSteps_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("expected");
        QTest::newRow("whole") << 2.0 << +1 << 3.0;
        // In doubles 1.3 - 1 gives 0.30000000000000004. The step has to round to 3 decimals to
        // land on the same double as the literal 0.3.
        QTest::newRow("1.3 less 1") << 1.3 << -1 << 0.3;
        QTest::newRow("0.1 plus 1") << 0.1 << +1 << 1.1;
        QTest::newRow("half less 1 stops at 0") << 0.5 << -1 << 0.0;
        QTest::newRow("0 less 1") << 0.0 << -1 << 0.0;
        // The sum is 2.00049, and rounding to 3 decimals gives 2.0.
        QTest::newRow("more than 3 decimals") << 1.00049 << +1 << 2.0;
    }
    void countSteps()
    {
        QFETCH(double, base);
        QFETCH(int, delta);
        QFETCH(double, expected);
        const double stepped = steppedCount(base, delta);
        // Compared with == on purpose: QCOMPARE on doubles is fuzzy and would let
        // 0.30000000000000004 pass as 0.3. Seventeen digits in the message make such a remainder
        // visible.
        QVERIFY2(stepped == expected, qPrintable(QString::number(stepped, 'g', 17)));
        // -0.0 equals 0.0, so the check above can't tell them apart; a negative zero could be
        // shown as "-0".
        QVERIFY(!std::signbit(stepped));
    }
    void smallDifferences()
    {
        QVERIFY(!isDifference(0));
        QVERIFY(!isDifference(1.3 - 1 - 0.3));
        // The limit works on the absolute value and is inclusive: 0.00049 is no difference on
        // either side, 0.0005 is one.
        QVERIFY(!isDifference(-0.00049));
        QVERIFY(isDifference(0.0005));
        QVERIFY(isDifference(-0.001));
        const QJsonArray lines = QJsonDocument::fromJson(R"([
            {"id":"a","countedQty":0.3,"expectedQty":0.3,"difference":5.551115123125783e-17},
            {"id":"b","countedQty":1,"expectedQty":0.999,"difference":0.001}])").array();
        // Line a's difference is a remainder of double arithmetic, about 5.6e-17. The totals must
        // use the same tolerance as isDifference, or a would be counted and the result would be 2.
        QCOMPARE(stocktakeFigures(lines).differing, 1);
        QVERIFY(!hasDifference(lines.at(0).toObject()));
    }

    // The desktop view's rows: a load big enough to be taken in parts comes
    // out in the order of a plain sort by lower-case name, rows of the same
    // name in load order; counters, search and filter see every row.
    void desktopRowsOfABigLoad_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one part") << 40;
        QTest::newRow("several parts") << 23017;
    }
    void desktopRowsOfABigLoad()
    {
        QFETCH(int, count);
        // "rose" and "Rose" become equal in lower case and so produce ties between different rows:
        // rows 0 and 291 are "rose 0" and "Rose 0", and must stay in load order.
        static const char* names[] = {"rose", "Tulip", "peony", "Rose", "aster", "Lily"};
        QList<QJsonObject> rows;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(names[i % 6])).arg((i * 7919) % 97);
            // Every fifth id is a number and the others are text, so the model has to turn both
            // into strings: row 5 gives "5", row 6 gives "s6".
            rows << QJsonObject{{"id", i % 5 ? QJsonValue(QStringLiteral("s%1").arg(i)) : QJsonValue(i)},
                                {"quantity", i % 11 - 2},
                                {"lowStockThreshold", i % 3 ? 0 : 7},
                                {"variant", QJsonObject{{"sku", QStringLiteral("SK-%1").arg(i)},
                                                        {"barcode", QStringLiteral("478%1").arg(i, 8, 10, QLatin1Char('0'))},
                                                        {"product", QJsonObject{{"name", name}}}}}};
        }
        StockPcModel model;
        model.setRows(rows);
        QCOMPARE(model.rows().size(), qsizetype(count));

        QList<int> expected(count);
        std::iota(expected.begin(), expected.end(), 0);
        const auto keyOf = [&rows](int i) {
            return variantName(rows.at(i).value(QLatin1String("variant")).toObject()).toLower();
        };
        // The stable sort over load indexes is the reference: equal keys keep their load order,
        // which a model that sorts parts and merges them must also guarantee.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return keyOf(a) < keyOf(b); });
        int low = 0, out = 0;
        for (int i = 0; i < count; ++i) {
            const QJsonObject& row = rows.at(expected.at(i));
            const PcRow& got = model.rows().at(i);
            // The whole source object is compared, so a tie put in the wrong order is caught
            // although both names look alike. QFAIL names the first wrong position.
            if (got.row != row) QFAIL(qPrintable(QStringLiteral("row %1 out of order").arg(i)));
            QCOMPARE(got.id, row.value(QLatin1String("id")).toVariant().toString());
            QCOMPARE(got.out, isOut(row));
            QCOMPARE(got.low, isLow(row));
            low += isLow(row);
            out += isOut(row);
        }
        QCOMPARE(model.lowCount(), low);
        QCOMPARE(model.outCount(), out);
        QCOMPARE(model.passing(QString(), StockFilter::all).size(), qsizetype(count));
        const QList<int> found = model.passing(QStringLiteral(" SK-17 "), StockFilter::all);
        // Without this check an empty result would pass, as the loop below would have nothing to
        // look at.
        QVERIFY(!found.isEmpty());
        // The indexes from passing refer to the sorted rows, not the load order. The haystack is
        // in lower case, hence "sk-17" for a search of " SK-17 "; longer codes such as SK-170
        // match too.
        for (int i : found) QVERIFY(model.rows().at(i).haystack.contains(QLatin1String("sk-17")));
        // Row 3's full barcode: 478 followed by 3 padded to eight digits. Barcodes are unique, so
        // exactly one row is found in both load sizes.
        QCOMPARE(model.passing(QStringLiteral("47800000003"), StockFilter::all).size(), qsizetype(1));
        QCOMPARE(model.passing(QString(), StockFilter::low).size(), qsizetype(low));
        QCOMPARE(model.passing(QString(), StockFilter::out).size(), qsizetype(out));
    }
};

KESTROVA_TEST_GUILESS(StockRulesTest)
#include "test_stock_rules.moc"
