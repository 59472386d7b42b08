// What the shift screens show of a shift record: the difference, the figures
// card, the entry lists, the history cells and the cash dialogs' amounts.

#include "test_registry.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "sales/shifts_model.h"
#include "dev_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <functional>

using namespace sales;

namespace {

// Text that is not a JSON object gives an empty object instead of an error, so a slip in a literal
// shows up as missing figures in the comparison that uses it.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
// Expected amounts go through core::formatMoney, so a comparison checks which figure is shown, its
// sign and its suffix, and not how the formatter groups digits.
QString money(double v) { return core::formatMoney(v, QStringLiteral("UZS")); }
const QString kUzs = QStringLiteral("UZS");

// A divider is written as "|", so one comparison of the list covers the order of the rows, the
// rows left out and the places of the dividers.
QStringList labelsOf(const QList<FigureRow>& rows)
{
    QStringList out;
    for (const FigureRow& r : rows) out << (r.isDivider() ? QStringLiteral("|") : r.labelKey);
    return out;
}

// Gives the first row with the label, or nothing. Tests read the result with -> directly; they
// compare the labels or check the row beforehand, and since a failed QCOMPARE or QVERIFY leaves
// the test function, a missing row is reported there and not dereferenced.
std::optional<FigureRow> rowOf(const QList<FigureRow>& rows, const QString& key)
{
    for (const FigureRow& r : rows)
        if (r.labelKey == key) return r;
    return std::nullopt;
}

// A shift's day on the development server's demo shop, signed in as its
// owner, on a clock that moves five minutes per write.
struct DemoDay {
    // Each DemoDay loads the fixture into a server object of its own, so what one data row sells
    // or closes does not reach the next.
    testsupport::DevApi api{testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath())};
    // A fixed moment in UTC, so the run does not depend on today's date. The sign-in already goes
    // through call(), which puts it at 09:05.
    QDateTime clock{QDate(2026, 3, 10), QTime(9, 0), Qt::UTC};
    // Empty until the sign-in has answered; call() leaves out the authorization header as long as
    // it is.
    QString token;

    // The server's clock is set before the sign-in, because call() already goes through the
    // server. The lambda holds this object's address, so a DemoDay must stay where it was built: a
    // copy's server would read the clock of the first one.
    DemoDay()
    {
        api.now = [this] { return clock; };
        // If no login matches, or the sign-in is refused, the token stays empty and nothing is
        // thrown; the test has to check it before going on.
        for (const auto& login : api.demoLogins())
            if (login.role == QLatin1String("owner") && login.orgName == QLatin1String("Lilac Petal Flowers"))
                token = call("POST", "/auth/login", QJsonObject{{"email", login.email}, {"password", login.password}})
                            .value("token").toString();
    }

    // Sends one request straight into the server object, without a network, and returns the
    // answer's JSON object. The path is given without its /api/v1 prefix. An answer that is no
    // object comes back empty, so callers check the id or token they need.
    QJsonObject call(const QByteArray& method, const QString& path, const QJsonObject& body = {})
    {
        // Moved before the request is handled, so the server sees the new time and two calls in a
        // row are five minutes apart. Reads and the sign-in move it as well.
        clock = clock.addSecs(300);
        testsupport::RecordedRequest r;
        r.method = method;
        r.path = QStringLiteral("/api/v1") + path;
        if (!body.isEmpty()) r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        if (!token.isEmpty()) r.headers.insert("authorization", "Bearer " + token.toUtf8());
        const testsupport::FakeReply reply = api.handle(r);
        // A refused request only leaves a warning with the method, path, status and answer; the
        // test itself fails later, on the value that is then missing.
        if (reply.status >= 300) qWarning("%s %s answered %d: %s", method.constData(), qPrintable(path), reply.status, reply.body.constData());
        return QJsonDocument::fromJson(reply.body).object();
    }

    // One unit of one variant at the main location. The payments are passed as they are and not
    // compared with the price, so the caller has to make them match, as with a price of 28000 and
    // one card payment of 28000.
    static QJsonObject sale(const QString& variant, double price, const QJsonArray& payments)
    {
        return {{"locationId", "loc-main"},
                {"items", QJsonArray{QJsonObject{{"variantId", variant}, {"quantity", 1}, {"unitPrice", price}}}},
                {"payments", payments}};
    }
    static QJsonObject paid(const QString& method, double amount)
    {
        return {{"paymentMethodId", method}, {"amount", amount}};
    }
};

}  // namespace

// QtTest finds the private slots by name and runs each slot that has a _data partner once per row
// of it. Most slots hand small JSON records to the free functions of the shifts model and compare
// what comes back; the last one gets its records from the development server, so it also checks
// that the server's field names and sums fit the model.
class ShiftFiguresTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. The expected texts are English, such as "Shift open",
    // "exact" and "5 March", so the language has to be set before a model function is called.
    void initTestCase() { core::setUiLanguage(QStringLiteral("en")); }

    // The difference of counted and expected cash, in the narrow list and in
    // the detail: the two screens colour a surplus differently.
    void difference_data()
    {
        // An empty text stands for "no value at all"; the colour beside it is then not compared.
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("listText");
        QTest::addColumn<uint>("listColor");
        QTest::addColumn<QString>("detailText");
        QTest::addColumn<uint>("detailColor");
        // 1000 counted less 1200 expected is -200, red on both screens.
        QTest::newRow("short") << R"({"status":"closed","countedCash":1000,"expectedCash":1200})" << money(-200)
                               << uint(kShiftRed) << money(-200) << uint(kShiftRed);
        // The counted cash is a string here: amounts are read from text as well as from numbers.
        // 1200 - 1000 gives 200, and the plus sign is put in front of the formatted amount; the
        // list shows it green, the detail orange.
        QTest::newRow("over") << R"({"status":"closed","countedCash":"1200","expectedCash":1000})"
                              << "+" + money(200) << uint(kShiftGreen) << "+" + money(200) << uint(kShiftOrange);
        // No difference carries no sign. The list keeps it grey, while the detail adds "exact" and
        // turns green.
        QTest::newRow("exact") << R"({"status":"closed","countedCash":1000,"expectedCash":1000})" << money(0)
                               << uint(kShiftGrey) << money(0) + " · exact" << uint(kShiftGreen);
        // A counted 0 is a count like another, so the difference is 0 - 0 and not "not counted"; a
        // check for a non-zero count would lose this row.
        QTest::newRow("empty drawer") << R"({"status":"closed","countedCash":0,"expectedCash":0})" << money(0)
                                      << uint(kShiftGrey) << money(0) + " · exact" << uint(kShiftGreen);
        // Without a count there is nothing to compare with the expected 1000, so both functions
        // return no value rather than -1000.
        QTest::newRow("not counted") << R"({"status":"closed","expectedCash":1000})" << QString() << 0u << QString() << 0u;
        // A null count has to act like a missing one, not like 0.
        QTest::newRow("counted null") << R"({"status":"closed","countedCash":null,"expectedCash":1000})" << QString() << 0u
                                      << QString() << 0u;
        // The list goes by the status and shows "Shift open" whatever was counted; the detail goes
        // by the count alone and gives 5 - 1000 = -995.
        QTest::newRow("open") << R"({"status":"open","countedCash":5,"expectedCash":1000})" << "Shift open"
                              << uint(kShiftGreen) << money(-995) << uint(kShiftRed);
    }
    void difference()
    {
        QFETCH(QString, shift);
        QFETCH(QString, listText);
        QFETCH(uint, listColor);
        QFETCH(QString, detailText);
        QFETCH(uint, detailColor);
        const QJsonObject record = QJsonDocument::fromJson(shift.toUtf8()).object();
        const auto trailing = shiftRowTrailing(record, kUzs);
        // Whether there is a value is compared first, so that the value is read only where one
        // exists. The extra parentheses around Tinted keep the macro from splitting its braces at
        // the comma.
        QCOMPARE(trailing.has_value(), !listText.isEmpty());
        if (trailing) QCOMPARE(*trailing, (Tinted{listText, QRgb(listColor)}));
        const auto diff = detailDifference(record, kUzs);
        QCOMPARE(diff.has_value(), !detailText.isEmpty());
        if (diff) QCOMPARE(*diff, (Tinted{detailText, QRgb(detailColor)}));
    }

    void figureRowsOfAClosedShift()
    {
        // cashSalesTotal and cashSales disagree on purpose of the check below, supplierPayments is
        // 0, and closedBy is a bare id while openedBy is an object with a name. The figures add
        // up: 100 + 900 - 50 = 950.
        const QJsonObject shift = obj(R"({"status":"closed","openingCash":100,"cashSalesTotal":900,"cashSales":1,
            "expenses":50,"supplierPayments":0,"expectedCash":950,"countedCash":900,"nonCashSales":300,
            "orders":[{},{}],"openedBy":{"name":"Ann"},"closedBy":"u2","note":"  late  ",
            "openedAt":"2024-03-05T09:05:00","closedAt":"2024-03-05T18:30:00"})");
        const QList<FigureRow> rows = shiftFigureRows(shift, kUzs);
        // Supplier payments of 0 get no row, and neither do order payments and refunds, which this
        // record does not carry.
        QCOMPARE(labelsOf(rows), (QStringList{"opened", "closed", "opening_cash", "cash_sales", "expenses", "|", "expected_cash",
                                              "counted_cash", "difference", "|", "st_shift_orders", "st_shift_noncash",
                                              "st_shift_opened_by", "st_shift_closed_by", "notes"}));
        QCOMPARE(rowOf(rows, "opened")->value, QString("05.03.2024 09:05"));
        QCOMPARE(rowOf(rows, "cash_sales")->value, money(900));  // the total wins over the plain figure
        // There is no ordersCount here, so the figure is the length of the orders array.
        QCOMPARE(rowOf(rows, "st_shift_orders")->value, QString("2"));
        QCOMPARE(rowOf(rows, "st_shift_opened_by")->value, QString("Ann"));
        // A bare id such as "u2" holds no name to show, so the row stays and its value is a dash.
        QCOMPARE(rowOf(rows, "st_shift_closed_by")->value, QString("-"));
        // 900 counted less 950 expected is -50, hence the red.
        QCOMPARE(rowOf(rows, "difference")->color, std::optional<QRgb>(kShiftRed));
        QVERIFY(rowOf(rows, "expected_cash")->bold);
    }

    // An open shift without counted cash: no counted or difference row, but
    // both dividers; "shift_open" as its closing; no closed-by row; supplier
    // payments above 0 shown.
    void figureRowsOfAnOpenShift()
    {
        // Neither openingCash nor expenses is in the record, so both rows are missing below. The
        // supplier payments come under their "Total" name alone, and 700 - 40 gives the expected
        // 660.
        const QJsonObject shift = obj(R"({"status":"open","cashSales":700,"supplierPaymentsTotal":40,
            "expectedCash":660,"ordersCount":7,"orders":[{}],"openedAt":"2024-03-05T09:05:00"})");
        const QList<FigureRow> rows = shiftFigureRows(shift, kUzs);
        // The counted cash and the difference would stand between expected_cash and the second
        // divider; with both gone the divider stays. The opened-by row stays too, although the
        // record names nobody.
        QCOMPARE(labelsOf(rows), (QStringList{"opened", "closed", "cash_sales", "supplier_payments", "|", "expected_cash", "|",
                                              "st_shift_orders", "st_shift_opened_by"}));
        QCOMPARE(rowOf(rows, "closed")->value, QString("Shift open"));
        // Without cashSalesTotal the plain cashSales is taken.
        QCOMPARE(rowOf(rows, "cash_sales")->value, money(700));
        // ordersCount goes before the length of the array: 7 is shown although one order is
        // listed.
        QCOMPARE(rowOf(rows, "st_shift_orders")->value, QString("7"));
    }

    void entryLists()
    {
        // Covers the uneven shapes an entry may have: a number as text or as a JSON number, an
        // amount as text, an empty or null note and a missing time.
        const QJsonObject shift = obj(R"({
            "orders":[{"number":"A-12","cash":500,"total":800,"createdAt":"2024-03-05T10:00:00"},
                      {"number":13,"cash":0,"total":"200"}],
            "expenseEntries":[{"category":"Water","notes":"5 bottles","amount":30},{"category":"Taxi","notes":"","amount":"20"}],
            "supplierPaymentEntries":[{"supplierName":"Flora","note":null,"amount":1000}]})");
        const QList<EntryRow> sales = shiftSaleRows(shift, kUzs);
        QCOMPARE(sales.size(), 2);
        // The title names the cash part, 500, while the amount column shows the whole sale, 800.
        QCOMPARE(sales[0].title, "A-12 · cash " + money(500));
        QCOMPARE(sales[0].when, QString("05.03.2024 10:00"));
        QCOMPARE(sales[0].amount, money(800));
        // A sale with no cash in it gets the bare number as its title, and the numeric 13 is
        // turned into text.
        QCOMPARE(sales[1].title, QString("13"));
        // A missing createdAt gives an empty text, not an invalid date.
        QCOMPARE(sales[1].when, QString());
        const QList<EntryRow> expenses = shiftExpenseRows(shift, kUzs);
        // Category and notes are joined with a comma; the next entry's empty notes leave the
        // category alone, with no comma behind it.
        QCOMPARE(expenses[0].title, QString("Water, 5 bottles"));
        QCOMPARE(expenses[1].title, QString("Taxi"));
        // Entries hold positive amounts; the minus is added for display, since the money leaves
        // the drawer.
        QCOMPARE(expenses[1].amount, "-" + money(20));
        QCOMPARE(expenses[1].amountColor, std::optional<QRgb>(kShiftRed));
        QCOMPARE(shiftSupplierRows(shift, kUzs)[0].title, QString("Flora"));
        // A record without the array gives an empty list, so the caller needs no check of its own.
        QVERIFY(shiftSupplierRows(QJsonObject{}, kUzs).isEmpty());
        QCOMPARE(shiftTitle(obj(R"({"location":{"name":"Main"}})")), QString("Main"));
        // A location given as a bare id has no name, so the title falls back to the general word.
        QCOMPARE(shiftTitle(obj(R"({"location":"L1"})")), QString("Shift"));
    }

    // The desktop page: numbering from the newest, the period, the cash cell.
    void historyCells()
    {
        // Newest first, as the numbering expects: an open shift, one closed with an empty drawer,
        // and one whose opening time cannot be read and which was not counted.
        const QList<QJsonObject> shifts{obj(R"({"status":"open","openedAt":"2024-03-05T09:05:00","expectedCash":660})"),
                                        obj(R"({"status":"closed","countedCash":0,"expectedCash":20,
                                               "openedAt":"2024-03-04T09:00:00","closedAt":"2024-03-04T18:00:00"})"),
                                        obj(R"({"status":"closed","openedAt":"bad"})")};
        QCOMPARE(openShiftIndex(shifts), 0);
        // The number is the total less the position: 3 - 0 = 3 for the newest, 3 - 2 = 1 for the
        // oldest. The total must therefore count the whole list.
        QCOMPARE((QList<int>{shiftNumber(0, 3), shiftNumber(1, 3), shiftNumber(2, 3)}), (QList<int>{3, 2, 1}));
        // An open shift has no end, so its period is the opening alone, without a dash.
        QCOMPARE(shiftPeriod(shifts[0]), QString("5 March 09:05"));
        QCOMPARE(shiftPeriod(shifts[1]), QString("4 March 09:00  –  4 March 18:00"));
        // An unreadable opening time leaves the period empty.
        QCOMPARE(shiftPeriod(shifts[2]), QString());
        // The open shift has no count yet, so its cell shows the expected cash instead.
        QCOMPARE(countedCell(shifts[0], kUzs), money(660));
        // A count of 0 is shown as 0 and must not fall back to the expected 20.
        QCOMPARE(countedCell(shifts[1], kUzs), money(0));
        // The expected cash stands in for an open shift's count only; a closed shift that was not
        // counted gets an empty cell.
        QCOMPARE(countedCell(shifts[2], kUzs), QString());
        // -1 means that no shift in the list is open, so the result has to be checked before it is
        // used as an index.
        QCOMPARE(openShiftIndex({shifts[1], shifts[2]}), -1);
        // Cash and non-cash sales are added as numbers, even where one is text: 100 + 50 = 150.
        QCOMPARE(shiftSalesTotal(obj(R"({"cashSales":"100","nonCashSales":50})")), 150.0);
        // Missing supplier payments count as 0, so the expenses alone make up the sum.
        QCOMPARE(shiftCashOut(obj(R"({"expenses":10})")), 10.0);
        // With an empty category the note takes its place, without a leading comma.
        const auto cells = shiftExpenseCells(obj(R"({"expenseEntries":[{"category":"","notes":"tip","amount":5}]})"), kUzs);
        QCOMPARE(cells.size(), 1);
        QCOMPARE(cells[0].what, QString("tip"));
        QCOMPARE(cells[0].amount, "-" + money(5));
    }

    void amountTyping_data()
    {
        // keepZero decides whether a zero remains in the field or empties it.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keepZero");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouped") << "12345" << false << "12 345";
        QTest::newRow("letter dropped") << "12a34" << false << "1 234";
        // What the field holds after a 5 is typed behind "1 234": the old gap is dropped and the
        // digits are grouped anew.
        QTest::newRow("regrouped") << "1 2345" << false << "12 345";
        QTest::newRow("zero empties") << "0" << false << "";
        QTest::newRow("zero kept") << "0" << true << "0";
        // Leading zeros go even where a zero may stay; only an amount that is zero as a whole is
        // kept as "0".
        QTest::newRow("leading zeros") << "007" << true << "7";
        // keepZero does not turn text without digits into a zero.
        QTest::newRow("no digits") << "abc" << true << "";
        QTest::newRow("all deleted") << "" << false << "";
    }
    void amountTyping()
    {
        QFETCH(QString, typed);
        QFETCH(bool, keepZero);
        QFETCH(QString, shown);
        QCOMPARE(regroupAmount(typed, keepZero), shown);
    }

    void typedAmountsAndTakeOuts()
    {
        // Nothing typed and a typed 0 are different answers: a drawer counted as empty is a valid
        // count, a blank field is none.
        QCOMPARE(typedAmount("  "), std::nullopt);
        QCOMPARE(typedAmount("0"), std::optional<qint64>(0));
        // Reads back the grouped text that regroupAmount puts in the field.
        QCOMPARE(typedAmount("1 500"), std::optional<qint64>(1500));
        // A take-out needs an amount above 0; for 0 and below there is no body, so there is
        // nothing to send.
        QCOMPARE(shiftExpenseBody(0, "Taxi"), std::nullopt);
        QCOMPARE(shiftExpenseBody(-5, "Taxi"), std::nullopt);
        // A category of blanks is left out of the body altogether, and one with text is trimmed,
        // as the next comparison shows.
        QCOMPARE(*shiftExpenseBody(300, "   "), obj(R"({"amount":300})"));
        QCOMPARE(*shiftExpenseBody(300, " Taxi "), obj(R"({"amount":300,"category":"Taxi"})"));
    }

    // Cash taken out of shift "s 7" that waits in the offline queue, laid
    // over its record (expected cash 1 000, expenses 200 with one entry):
    // only writes of that shift with an amount of their own count, once.
    // The store's open shift goes in front of a first page that does not
    // hold it, and only then.
    void currentShiftLaidOverTheList_data()
    {
        // The result is compared by its ids in order; an empty current text means that the store
        // holds no shift.
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("ids");
        QTest::newRow("kept from before the opening") << R"([{"id":"s1","status":"closed"}])"
                                                       << R"({"id":"s2","status":"open"})" << "s2,s1";
        QTest::newRow("empty page") << "[]" << R"({"id":"s2","status":"open"})" << "s2";
        // The shift is matched by its id, so it is not listed twice.
        QTest::newRow("the page lists it") << R"([{"id":"s2","status":"open"},{"id":"s1","status":"closed"}])"
                                           << R"({"id":"s2","status":"open"})" << "s2,s1";
        // The page already holds s2 as closed, and the store's older open copy must not add a
        // second row for it.
        QTest::newRow("the server closed it") << R"([{"id":"s2","status":"closed"},{"id":"s1","status":"closed"}])"
                                              << R"({"id":"s2","status":"open"})" << "s2,s1";
        // The page shows s3 as open, so the store's s2 is out of date and is not put in front.
        QTest::newRow("another shift open") << R"([{"id":"s3","status":"open"}])" << R"({"id":"s2","status":"open"})" << "s3";
        // An open shift with a local id is left out of this list, although its id is not on the
        // page.
        QTest::newRow("opened here, waiting") << R"([{"id":"s1","status":"closed"}])"
                                              << R"({"id":"local-7","status":"open"})" << "s1";
        QTest::newRow("no shift in the store") << R"([{"id":"s1","status":"closed"}])" << "" << "s1";
    }
    void currentShiftLaidOverTheList()
    {
        QFETCH(QString, rows);
        QFETCH(QString, current);
        QFETCH(QString, ids);
        QList<QJsonObject> list;
        for (const QJsonValue& v : QJsonDocument::fromJson(rows.toUtf8()).array()) list << v.toObject();
        // An empty text has to become no shift at all; parsed, it would be an empty object and
        // count as a shift without an id.
        const std::optional<QJsonObject> store =
            current.isEmpty() ? std::nullopt : std::optional<QJsonObject>(QJsonDocument::fromJson(current.toUtf8()).object());
        QStringList got;
        for (const QJsonObject& row : sales::withCurrentShift(list, store)) got << row.value("id").toString();
        QCOMPARE(got.join(','), ids);
    }

    void queuedCashOutLaidOver_data()
    {
        QTest::addColumn<QJsonObject>("queued");
        QTest::addColumn<QList<double>>("figures");  // expected cash, expenses, supplier payments
        QTest::addColumn<QList<int>>("lists");       // expense entries, supplier payment entries
        // Builds a queued request: the method and path say what it does, the body holds the
        // amount.
        const auto entry = [](const char* method, const char* path, const char* body) {
            return QJsonObject{{"id", "q1"}, {"method", method}, {"path", path}, {"body", obj(body)}};
        };
        // The id "s 7" stands percent-encoded in the path and has to be decoded to match. 1000 -
        // 300 = 700 expected, 200 + 300 = 500 expenses, and a second expense entry.
        QTest::newRow("take-out") << entry("POST", "/shifts/s%207/expense", R"({"amount":300,"category":"Taxi"})")
                                  << QList<double>{700, 500, 0} << QList<int>{2, 0};
        // The path names s8, so the figures of "s 7" stay as they are.
        QTest::newRow("another shift's take-out") << entry("POST", "/shifts/s8/expense", R"({"amount":300})")
                                                  << QList<double>{1000, 200, 0} << QList<int>{1, 0};
        // Here the shift is named in the body, not in the path. The 300 lowers the expected cash
        // and goes to the supplier payments, while the expenses stay at 200.
        QTest::newRow("paid to a supplier from the till")
            << entry("POST", "/suppliers/p1/payments", R"({"amount":300,"shiftId":"s 7","note":"Roses"})")
            << QList<double>{700, 200, 300} << QList<int>{1, 1};
        QTest::newRow("an expense not from a till") << entry("POST", "/expenses", R"({"amount":300,"shiftId":null})")
                                                    << QList<double>{1000, 200, 0} << QList<int>{1, 0};
        // The body has no amount of its own, so this function leaves it alone.
        QTest::newRow("a refund, worked out by the server") << entry("POST", "/sales/x1/return", R"({"refundMethodId":"cash"})")
                                                            << QList<double>{1000, 200, 0} << QList<int>{1, 0};
        // An amount that is no number must not be laid over as an entry of 0 either: the list
        // keeps its one entry.
        QTest::newRow("an amount that is no number") << entry("POST", "/shifts/s%207/expense", R"({"amount":"lots"})")
                                                     << QList<double>{1000, 200, 0} << QList<int>{1, 0};
    }
    void queuedCashOutLaidOver()
    {
        QFETCH(QJsonObject, queued);
        QFETCH(QList<double>, figures);
        QFETCH(QList<int>, lists);
        // The expenses stand under both names the screens may read, so the queued amount has to be
        // added to each; the comparisons below check both.
        const QJsonObject shift = obj(R"({"id":"s 7","status":"open","expectedCash":1000,"expensesTotal":200,"expenses":200,
                                          "expenseEntries":[{"category":"Rent","amount":200}]})");
        const QJsonObject shown = withQueuedCashOut(shift, {queued});
        QCOMPARE(core::asNum(shown.value("expectedCash")), figures.at(0));
        QCOMPARE(core::asNum(shown.value("expensesTotal")), figures.at(1));
        QCOMPARE(core::asNum(shown.value("expenses")), figures.at(1));
        QCOMPARE(core::asNum(shown.value("supplierPayments")), figures.at(2));
        QCOMPARE(shiftExpenseRows(shown, kUzs).size(), lists.at(0));
        QCOMPARE(shiftSupplierRows(shown, kUzs).size(), lists.at(1));
        // Any shift's cash taken out is followed by the screens.
        const bool anyShift = figures.at(0) != 1000 || QByteArray(QTest::currentDataTag()).startsWith("another");
        // The ids are not bound to one shift: the take-out of s8 is reported although it changed
        // nothing in the record above. Writes that take no known cash out of a till are not.
        QCOMPARE(queuedCashOutIds({queued}), anyShift ? QStringList{"q1"} : QStringList{});
        if (figures.at(0) != 1000) {
            // Each row queues one write, and its entry comes last in its list. With the supplier
            // list behind the expenses, the last row is the queued one in both cases: 2 + 0 rows
            // for the take-out, 1 + 1 for the supplier.
            const QList<EntryRow> rows = shiftExpenseRows(shown, kUzs) + shiftSupplierRows(shown, kUzs);
            // An entry that still waits shows "queued" where the others show their time.
            QCOMPARE(rows.last().when, core::tr("queued"));
            QCOMPARE(rows.last().amount, "-" + money(300));
        }
        // The record itself waits for nothing: the same record comes back.
        QCOMPARE(withQueuedCashOut(shift, {}), shift);
    }

    // What waits to move the drawer of an open shift at L1 (opening 100 000,
    // cash sales 200 000), laid over it by its cash part: a sale's cash less
    // its change, an order's cash, a return's or exchange's cash worked out
    // from the sale (two units for 25 000 in cash); not what stands behind
    // a waiting closing, another location's, nor what is paid otherwise.
    void waitingCashLaidOver_data()
    {
        QTest::addColumn<QList<QJsonObject>>("outbox");
        QTest::addColumn<QList<QJsonObject>>("queue");
        QTest::addColumn<QList<double>>("figures");  // expected, cash sales, order payments, refunds
        // An outbox record without "_kind" is a sale; openings and closings are marked with one.
        const auto sale = [](const char* payments, const char* location = "L1") {
            return QJsonObject{{"clientId", "c1"}, {"locationId", location}, {"payments", QJsonDocument::fromJson(payments).array()}};
        };
        const QJsonObject closing{{"_kind", "shift_close"}, {"clientId", "k1"}, {"occurredAt", "2026-03-02T10:00:00.000"}};
        // By default a request is made at 09:00, an hour before the closing above; a row that
        // needs a later one passes its own time.
        const auto queued = [](const char* method, const char* path, const char* body, const char* at = "2026-03-02T09:00:00.000") {
            return QJsonObject{{"id", "q1"}, {"method", method}, {"path", path}, {"body", obj(body)}, {"at", at}};
        };
        const QList<QJsonObject> none;
        // The customer hands over 20000 and gets 9000 back, so 11000 stays in the drawer: 200000 +
        // 11000 cash sales, 300000 + 11000 expected.
        QTest::newRow("cash sale with change") << QList<QJsonObject>{sale(R"([{"paymentMethodId":"cash","amount":11000,"tenderedAmount":20000}])")}
                                               << none << QList<double>{311000, 211000, 0, 0};
        // Only the cash part of 6000 moves the drawer, not the whole 11000.
        QTest::newRow("sale paid half by card")
            << QList<QJsonObject>{sale(R"([{"paymentMethodId":"card","amount":5000},{"paymentMethodId":"cash","amount":6000}])")} << none
            << QList<double>{306000, 206000, 0, 0};
        // The sale stands behind the closing in the outbox, so it does not belong to this shift,
        // even though the record still says open.
        QTest::newRow("sale behind a waiting closing")
            << QList<QJsonObject>{closing, sale(R"([{"paymentMethodId":"cash","amount":11000}])")} << none << QList<double>{300000, 200000, 0, 0};
        QTest::newRow("another location's sale") << QList<QJsonObject>{sale(R"([{"paymentMethodId":"cash","amount":11000}])", "L2")} << none
                                                 << QList<double>{300000, 200000, 0, 0};
        // Cash taken on an order has a figure of its own: the expected cash rises by 50000 and the
        // cash sales stay.
        QTest::newRow("cash advance") << none
                                      << QList<QJsonObject>{queued("POST", "/orders", R"({"locationId":"L1","payments":[{"paymentMethodId":"cash","amount":50000}]})")}
                                      << QList<double>{350000, 200000, 50000, 0};
        QTest::newRow("advance by card") << none
                                         << QList<QJsonObject>{queued("POST", "/orders", R"({"payments":[{"paymentMethodId":"card","amount":50000}]})")}
                                         << QList<double>{300000, 200000, 0, 0};
        // Payments sent with a change to an existing order count like those of a new one.
        QTest::newRow("order completed with cash")
            << none << QList<QJsonObject>{queued("PATCH", "/orders/o1", R"({"status":"delivered","payments":[{"paymentMethodId":"cash","amount":30000}]})")}
            << QList<double>{330000, 200000, 30000, 0};
        // The order waits in the other list, so its place says nothing about the closing; the
        // times do: 10:30 is after 10:00.
        QTest::newRow("advance made after a waiting closing")
            << QList<QJsonObject>{closing}
            << QList<QJsonObject>{queued("POST", "/orders", R"({"payments":[{"paymentMethodId":"cash","amount":50000}]})", "2026-03-02T10:30:00.000")}
            << QList<double>{300000, 200000, 0, 0};
        // The same order at the default 09:00 comes before the closing and counts. Its body names
        // no location, which does not keep it out.
        QTest::newRow("advance made before a waiting closing")
            << QList<QJsonObject>{closing}
            << QList<QJsonObject>{queued("POST", "/orders", R"({"payments":[{"paymentMethodId":"cash","amount":50000}]})")}
            << QList<double>{350000, 200000, 50000, 0};
        const char* oneBack = R"({"refundMethodId":"cash","items":[{"orderItemId":"i1","variantId":"v1","quantity":1}]})";
        // The request says how many units come back, not their worth. That comes from the sale:
        // 25000 / 2 * 1 = 12500, so 300000 - 12500 = 287500 is expected.
        QTest::newRow("cash refund") << none << QList<QJsonObject>{queued("POST", "/sales/x1/return", oneBack)}
                                     << QList<double>{287500, 200000, 0, 12500};
        // With no refund method named, the sale's own payments decide. It was paid in cash, so
        // both units give 25000 back from the drawer.
        QTest::newRow("refund the way the sale was paid")
            << none << QList<QJsonObject>{queued("POST", "/sales/x1/return", R"({"items":[{"orderItemId":"i1","quantity":2}]})")}
            << QList<double>{275000, 200000, 0, 25000};
        QTest::newRow("refund by card") << none
                                        << QList<QJsonObject>{queued("POST", "/sales/x1/return", R"({"refundMethodId":"card","items":[{"orderItemId":"i1","quantity":1}]})")}
                                        << QList<double>{300000, 200000, 0, 0};
        // Sale x9 is not among the known sales, so its worth cannot be worked out and the figures
        // stay untouched.
        QTest::newRow("refund of a sale not known here")
            << none << QList<QJsonObject>{queued("POST", "/sales/x9/return", oneBack)} << QList<double>{300000, 200000, 0, 0};
        // Two units back are worth 25000 and the new item 10000, so 15000 leaves the drawer and is
        // counted as a refund.
        QTest::newRow("exchange, the shop paying back in cash")
            << none
            << QList<QJsonObject>{queued("POST", "/sales/x1/exchange", R"({"returnItems":[{"orderItemId":"i1","quantity":2}],
                "newItems":[{"variantId":"v2","quantity":1,"unitPrice":10000}],"refundMethodId":"cash"})")}
            << QList<double>{285000, 200000, 0, 15000};
        // One unit back is worth 12500 and the new items 20000; the customer adds 7500, which is
        // counted as cash sales and not as a refund.
        QTest::newRow("exchange, the customer paying in cash")
            << none
            << QList<QJsonObject>{queued("POST", "/sales/x1/exchange", R"({"returnItems":[{"orderItemId":"i1","quantity":1}],
                "newItems":[{"variantId":"v2","quantity":2,"unitPrice":10000}],"paymentMethodId":"cash"})")}
            << QList<double>{307500, 207500, 0, 0};
    }
    void waitingCashLaidOver()
    {
        QFETCH(QList<QJsonObject>, outbox);
        QFETCH(QList<QJsonObject>, queue);
        QFETCH(QList<double>, figures);
        // The queue comes first here and the outbox second, the other way round from the data
        // columns. Both are lists of the same type, so swapping them would still compile. The
        // third member lists the payment methods that count as cash.
        WaitingWrites waiting{queue, outbox, {"cash"}, {}};
        // The one sale known here, found by its id: returns and exchanges of x1 take their prices
        // and payment method from it.
        waiting.sales.insert("x1", obj(R"({"id":"x1","locationId":"L1","items":[{"id":"i1","variantId":"v1","quantity":2,"total":25000}],
                                           "payments":[{"paymentMethodId":"cash","amount":25000}]})"));
        const QJsonObject shift = obj(R"({"id":"s7","status":"open","locationId":"L1","openingCash":100000,"cashSales":200000,
                                          "expenses":0,"expectedCash":300000})");
        const QJsonObject shown = withWaitingCash(shift, waiting);
        QCOMPARE(core::asNum(shown.value("expectedCash")), figures.at(0));
        QCOMPARE(core::asNum(shown.value("cashSales")), figures.at(1));
        QCOMPARE(core::asNum(shown.value("orderPaymentsTotal")), figures.at(2));
        QCOMPARE(core::asNum(shown.value("refundsTotal")), figures.at(3));
        // The detail's rows add up to the expected cash.
        QCOMPARE(figures.at(0), 100000 + figures.at(1) + figures.at(2) - figures.at(3));
        // A closed shift's figures are the server's.
        QJsonObject closed = shift;
        // The same waiting writes are laid over a closed copy, which has to come back unchanged.
        closed.insert("status", "closed");
        QCOMPARE(withWaitingCash(closed, waiting), closed);
    }

    // A shift opened here with 100 000 whose opening waits in the outbox is
    // read from it: open, or closed with the counted cash once its closing
    // waits too; the drawer's writes made between its opening and its
    // closing are laid over it, those made before or after it are not.
    void shiftOpenedHereLaidOver_data()
    {
        // An empty status means that no shift opened here is found; the expected cash of that row
        // is not read.
        QTest::addColumn<QList<QJsonObject>>("outbox");
        QTest::addColumn<QList<QJsonObject>>("queue");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("expected");
        // The clientId serves as the shift's id until the server gives it one. "_seq" gives the
        // order of writes across both lists: 10 for the opening, 30 for the closing.
        const QJsonObject opening{{"_kind", "shift_open"}, {"clientId", "local-1"}, {"locationId", "L1"},
                                  {"openingCash", 100000}, {"occurredAt", "2026-03-02T08:00:00.000Z"}, {"_seq", 10}};
        // The shiftId ties the closing to its opening; its own clientId is a different one.
        const QJsonObject closing{{"_kind", "shift_close"}, {"clientId", "k1"}, {"shiftId", "local-1"}, {"countedCash", 90000},
                                  {"occurredAt", "2026-03-02T20:00:00.000Z"}, {"_seq", 30}};
        const auto sale = [](int seq) {
            return QJsonObject{{"clientId", QString("c%1").arg(seq)}, {"locationId", "L1"}, {"_seq", seq},
                               {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "cash"}, {"amount", 11000}}}}};
        };
        // Waits in the queue and not in the outbox, so only its number can place it before, inside
        // or after the shift.
        const auto advance = [](int seq) {
            return QJsonObject{{"id", "q1"}, {"method", "POST"}, {"path", "/orders"}, {"_seq", seq},
                               {"body", obj(R"({"locationId":"L1","payments":[{"paymentMethodId":"cash","amount":50000}]})")}};
        };
        // The path names the shift by its local id, the same one the opening carries.
        const QJsonObject takeOut{{"id", "q2"}, {"method", "POST"}, {"path", "/shifts/local-1/expense"}, {"_seq", 20},
                                  {"body", obj(R"({"amount":20000})")}};
        const QList<QJsonObject> none;
        QTest::newRow("just opened") << QList<QJsonObject>{opening} << none << "open" << 100000.0;
        // Number 5 comes before the opening's 10, so the sale stays out and the opening cash alone
        // is expected.
        QTest::newRow("a sale rung before it")
            << QList<QJsonObject>{sale(5), opening} << none << "open" << 100000.0;
        QTest::newRow("a sale rung in it") << QList<QJsonObject>{opening, sale(15)} << none << "open" << 111000.0;
        // The closing does not undo what came before it: sale 15 lies between 10 and 30, so 100000
        // + 11000 is expected.
        QTest::newRow("a sale rung in it, then closed")
            << QList<QJsonObject>{opening, sale(15), closing} << none << "closed" << 111000.0;
        QTest::newRow("closed, then a sale rung") << QList<QJsonObject>{opening, closing, sale(35)} << none << "closed" << 100000.0;
        // 100000 - 20000 = 80000, counted as an expense.
        QTest::newRow("cash taken out of it") << QList<QJsonObject>{opening} << QList<QJsonObject>{takeOut} << "open" << 80000.0;
        QTest::newRow("a cash advance taken in it") << QList<QJsonObject>{opening} << QList<QJsonObject>{advance(15)} << "open" << 150000.0;
        QTest::newRow("a cash advance taken before it") << QList<QJsonObject>{opening} << QList<QJsonObject>{advance(5)} << "open" << 100000.0;
        // Number 35 is past the closing's 30, so the 50000 is not this shift's.
        QTest::newRow("a cash advance taken after its closing")
            << QList<QJsonObject>{opening, closing} << QList<QJsonObject>{advance(35)} << "closed" << 100000.0;
        // Once the opening has left the outbox there is nothing to read the shift from, even
        // though a sale still waits.
        QTest::newRow("its opening sent") << QList<QJsonObject>{sale(15)} << none << "" << 0.0;
    }
    void shiftOpenedHereLaidOver()
    {
        QFETCH(QList<QJsonObject>, outbox);
        QFETCH(QList<QJsonObject>, queue);
        QFETCH(QString, status);
        QFETCH(double, expected);
        const QJsonObject ann{{"name", "Ann"}};
        const std::optional<QJsonObject> here = shiftOpenedHere("local-1", outbox, ann);
        QCOMPARE(here.has_value(), !status.isEmpty());
        // The row without an opening ends here; everything below reads the record.
        if (!here) return;
        QCOMPARE(here->value("status").toString(), status);
        QCOMPARE(here->value("openingCash").toDouble(), 100000.0);
        QCOMPARE(personName(*here, "openedBy"), QString("Ann"));
        // While the shift is open the counted cash must be missing altogether, since a 0 would be
        // taken for a count.
        QCOMPARE(here->contains("countedCash"), status == "closed");
        if (status == "closed") QCOMPARE(here->value("countedCash").toDouble(), 90000.0);
        // No known sales are passed, as none of these rows holds a return or an exchange.
        const QJsonObject shown = withWaitingCash(*here, WaitingWrites{queue, outbox, {"cash"}, {}});
        QCOMPARE(core::asNum(shown.value("expectedCash")), expected);
        // What the detail lists adds up to its expected cash.
        QCOMPARE(expected, 100000 + core::asNum(shown.value("cashSales")) + core::asNum(shown.value("orderPaymentsTotal"))
                               - core::asNum(shown.value("expenses")));
        // A shift of the server is not one opened here.
        QVERIFY(!shiftOpenedHere("s1", outbox, ann));
    }

    // A day at the till, event by event, on the development server: the
    // detail's rows show the cash sales, the cash taken on orders, the cash
    // refunds, the expenses and the expected cash as their own figures, each
    // with its list, and the rows add up to the expected cash after each.
    void detailAddsUp_data()
    {
        // Each row replays the day from its start and stops after this many events, so its figures
        // are running totals and a failing row points at the event that broke them.
        QTest::addColumn<int>("events");
        QTest::addColumn<QList<double>>("figures");  // cash sales, order payments, refunds, expenses, expected
        QTest::addColumn<QList<int>>("lists");       // sales, refunds, expenses
        // 60000 is handed over for 50000: 100000 + 50000 = 150000 is expected.
        QTest::newRow("cash sale with change") << 1 << QList<double>{50000, 0, 0, 0, 150000} << QList<int>{1, 0, 0};
        // The card sale joins the list of sales but leaves the cash figures as they were.
        QTest::newRow("card sale") << 2 << QList<double>{50000, 0, 0, 0, 150000} << QList<int>{2, 0, 0};
        // The order is listed among the sales, while its 40000 goes to the order payments: 150000
        // + 40000 = 190000.
        QTest::newRow("cash advance") << 3 << QList<double>{50000, 40000, 0, 0, 190000} << QList<int>{3, 0, 0};
        // The refund lowers the expected cash to 190000 - 25000 = 165000 and stands as a figure of
        // its own; the cash sales stay at 50000.
        QTest::newRow("cash refund of an older sale") << 4 << QList<double>{50000, 40000, 25000, 0, 165000} << QList<int>{3, 1, 0};
        QTest::newRow("take-out") << 5 << QList<double>{50000, 40000, 25000, 15000, 150000} << QList<int>{3, 1, 1};
        // Closing changes none of these figures; the shortage appears in the difference alone.
        QTest::newRow("closed short") << 6 << QList<double>{50000, 40000, 25000, 15000, 150000} << QList<int>{3, 1, 1};
    }
    void detailAddsUp()
    {
        QFETCH(int, events);
        QFETCH(QList<double>, figures);
        QFETCH(QList<int>, lists);
        DemoDay day;
        QVERIFY(!day.token.isEmpty());
        // Sold yesterday, before the shift: returned during it.
        day.clock = day.clock.addDays(-1);
        // Sold before the shift opens and paid by card, so it adds nothing to the shift's sales;
        // its later refund in cash still takes 25000 from this drawer.
        const QJsonObject older = day.call("POST", "/sales", DemoDay::sale("var-001-2", 25000, {DemoDay::paid("pm-card", 25000)}));
        // Back to the shift's own day, before it is opened. The minutes the sale took are kept, so
        // the clock does not repeat a time.
        day.clock = day.clock.addDays(1);
        const QString shiftId = day.call("POST", "/shifts/open", {{"locationId", "loc-main"}, {"openingCash", 100000}}).value("id").toString();
        QVERIFY(!shiftId.isEmpty());

        QJsonObject withChange = DemoDay::paid("pm-cash", 50000);
        withChange.insert("tenderedAmount", 60000);
        // The steps refer to the locals around them and so may only run inside this function.
        // Their order is that of the data rows, and later steps build on the earlier ones' state.
        const QList<std::function<void()>> steps = {
            [&] { day.call("POST", "/sales", DemoDay::sale("var-001-2", 50000, {withChange})); },
            [&] { day.call("POST", "/sales", DemoDay::sale("var-010-1", 28000, {DemoDay::paid("pm-card", 28000)})); },
            [&] {
                // Four units at 25000 make an order of 100000, of which 40000 is paid in advance;
                // only that part may reach the cash figures.
                day.call("POST", "/orders",
                         {{"locationId", "loc-main"}, {"channel", "manual"}, {"customerName", "Aziza"},
                          {"items", QJsonArray{QJsonObject{{"productId", "prd-001"}, {"variantId", "var-001-2"},
                                                           {"productName", "Rose Freedom"}, {"unitPrice", 25000}, {"quantity", 4}}}},
                          {"payments", QJsonArray{DemoDay::paid("pm-cash", 40000)}}});
            },
            [&] {
                const QString id = older.value("id").toString();
                // The return names the line of the sale it takes back, and the server gave that
                // line its id, so the sale is read again first.
                const QJsonObject sold = day.call("GET", "/sales/" + id);
                const QString item = sold.value("items").toArray().first().toObject().value("id").toString();
                day.call("POST", "/sales/" + id + "/return",
                         {{"clientId", "refund-1"}, {"reason", "defective"}, {"refundMethodId", "pm-cash"},
                          {"items", QJsonArray{QJsonObject{{"orderItemId", item}, {"variantId", "var-001-2"}, {"quantity", 1}}}}});
            },
            [&] { day.call("POST", "/shifts/" + shiftId + "/expense", {{"amount", 15000}, {"category", "Taxi"}}); },
            [&] { day.call("POST", "/shifts/" + shiftId + "/close", {{"countedCash", 143000}}); },
        };
        for (int i = 0; i < events; ++i) steps.at(i)();

        // Read back after the events, so the rows come from the server's own sums and not from the
        // answers to the single writes.
        const QJsonObject shift = day.call("GET", "/shifts/" + shiftId);
        const QList<FigureRow> rows = shiftFigureRows(shift, kUzs);
        // In the order of the figures column, since the two are matched by position.
        const QStringList keys{"cash_sales", "st_shift_order_payments", "st_shift_refunds", "expenses", "expected_cash"};
        for (int i = 0; i < keys.size(); ++i) {
            // The row must be there even for a figure of 0, such as the refunds before the fourth
            // event; this also guards the -> in the next line.
            QVERIFY2(rowOf(rows, keys[i]), qPrintable(keys[i]));
            QCOMPARE(rowOf(rows, keys[i])->value, money(figures[i]));
        }
        QVERIFY(!rowOf(rows, "supplier_payments"));
        // What the rows show adds up to the expected cash.
        const auto shown = [&](const char* key, const char* fallback = nullptr) {
            return fallback ? *presentAmount(shift, key, fallback) : *presentAmount(shift, key);
        };
        // For the fourth row: 100000 + 50000 + 40000 - 25000 - 0 - 0 = 165000. The supplier
        // payments are read through asNum, because they have no row here and may be missing.
        QCOMPARE(shown("openingCash") + shown("cashSalesTotal", "cashSales") + shown("orderPaymentsTotal") - shown("refundsTotal")
                     - shown("expensesTotal", "expenses") - core::asNum(shift.value("supplierPaymentsTotal")),
                 shown("expectedCash"));
        // The card sale is the second event, so its 28000 shows from then on. The older card sale
        // must not be in it.
        QCOMPARE(rowOf(rows, "st_shift_noncash")->value, money(events >= 2 ? 28000 : 0));

        const QList<EntryRow> sales = shiftSaleRows(shift, kUzs);
        // The refunds are optional: a record that carries them gives a list, even an empty one as
        // in the first three rows, and one that does not gives no list at all.
        const std::optional<QList<EntryRow>> refunds = shiftRefundRows(shift, kUzs);
        const QList<EntryRow> expenses = shiftExpenseRows(shift, kUzs);
        QVERIFY(refunds.has_value());
        QCOMPARE((QList<int>{int(sales.size()), int(refunds->size()), int(expenses.size())}), lists);
        // The cash part is the 50000 that was due, not the 60000 handed over.
        QCOMPARE(sales.first().title.endsWith(" · cash " + money(50000)), true);
        QCOMPARE(sales.first().amount, money(50000));
        // The order comes last in the list, and its title names the advance of 40000, not the
        // order's 100000.
        if (events >= 3) QCOMPARE(sales.last().title.endsWith(" · cash " + money(40000)), true);
        if (events >= 4) {
            QCOMPARE(refunds->first().title.endsWith(" · cash " + money(25000)), true);
            QCOMPARE(refunds->first().amount, "-" + money(25000));
        }
        if (events >= 5) QCOMPARE(expenses.first().title, QString("Taxi"));
        if (events >= 6) {
            QCOMPARE(shift.value("status").toString(), QString("closed"));
            // 143000 counted less 150000 expected is 7000 short.
            QCOMPARE(rowOf(rows, "difference")->value, money(-7000));
        } else {
            // Until the closing sends a count there is no difference to show.
            QVERIFY(!rowOf(rows, "difference"));
        }
        // A record without the new figures shows what it did.
        QVERIFY(!shiftRefundRows(obj(R"({"orders":[]})"), kUzs));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it; without
// that the code behind Q_OBJECT would be missing when linking.
KESTROVA_TEST_GUILESS(ShiftFiguresTest)
#include "test_shift_figures.moc"
