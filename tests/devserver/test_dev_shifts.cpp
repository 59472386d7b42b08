// The development server's shifts and expenses: a day at the till, opened,
// sold, with cash taken out and closed short; the payments taken on orders
// meanwhile; the demo shop's history; and the expense records with their
// month, summary and categories.

#include "test_registry.h"
#include "dev_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <memory>

using testsupport::DevApi;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

// Builds the request as the server object takes it, with no socket in between. The host in the
// address is there just so that QUrl can split the target: "/shifts?page=2" becomes the path
// "/api/v1/shifts" and the query page=2.
RecordedRequest request(const QByteArray& method, const QString& target, const QJsonObject& body, const QString& token)
{
    RecordedRequest r;
    r.method = method;
    const QUrl url(QStringLiteral("http://127.0.0.1/api/v1") + target);
    r.path = url.path();
    r.query = QUrlQuery(url.query());
    // An empty object leaves the body empty, so a GET made with the default argument carries no
    // "{}".
    if (!body.isEmpty()) r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.headers.insert("authorization", "Bearer " + token.toUtf8());
    return r;
}

}  // namespace

// Each test drives a DevApi directly through call, as the owner signed in by init. Within a test
// the steps build on each other: ids returned by one call go into the targets of the next, and
// sums include what earlier calls posted.
class DevShiftsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DevApi> api;
    // Set by the login in init and sent by call as the bearer token with each request, the login's
    // own included.
    QString token;

    // Sends one request and returns its JSON answer, recording a failure with the answer's body
    // when the status differs from the expected one. qFail does not leave the calling test, so the
    // steps after a wrong status still run.
    QJsonValue call(const QByteArray& method, const QString& target, const QJsonObject& body = {}, int expected = 200)
    {
        const FakeReply reply = api->handle(request(method, target, body, token));
        if (reply.status != expected)
            QTest::qFail(qPrintable(QStringLiteral("%1 %2 answered %3: %4")
                                        .arg(QString::fromLatin1(method), target)
                                        .arg(reply.status)
                                        .arg(QString::fromUtf8(reply.body))),
                         __FILE__, __LINE__);
        // The answer is parsed inside an array because it may be a bare null, as for a till with
        // no open shift: "null" becomes "[null]" and element 0 is null. An empty body gives "[]",
        // and element 0 is then undefined, which isNull does not accept.
        return QJsonDocument::fromJson("[" + reply.body + "]").array().at(0);
    }

private Q_SLOTS:
    // Runs before each test, so shifts, orders and expenses made by one test are not in the api
    // the next one uses.
    void init()
    {
        api = std::make_unique<DevApi>(DevApi::readFixture(DevApi::demoFixturePath()));
        // Noon on 10 March 2026 stands still unless a test replaces the clock. The date filters in
        // the tests below are written for this day.
        api->now = [] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC); };
        for (const auto& login : api->demoLogins())
            if (login.role == QLatin1String("owner") && login.orgName == QLatin1String("Lilac Petal Flowers"))
                token = call("POST", "/auth/login", QJsonObject{{"email", login.email}, {"password", login.password}}).toObject()
                            .value("token").toString();
        QVERIFY(!token.isEmpty());
    }

    void aDayAtTheTill()
    {
        // Has to come before the opening: with no open shift the answer is a null with status 200,
        // not a 404.
        QVERIFY(call("GET", "/shifts/current?locationId=loc-main").isNull());
        const QJsonObject opened = call("POST", "/shifts/open", QJsonObject{{"locationId", "loc-main"}, {"openingCash", 100000}}, 201).toObject();
        const QString id = opened.value("id").toString();
        QCOMPARE(opened.value("openedBy").toObject().value("name").toString(), QString("Dilnoza Karimova"));
        // One sale of 80000 paid in two ways, so that the cash part and the card part can be told
        // apart in the shift's figures.
        call("POST", "/sales", QJsonObject{{"clientId", "c0ffee00-0000-4000-8000-0000000000aa"}, {"locationId", "loc-main"},
                                           {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 1}}}},
                                           {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 50000}},
                                                                   QJsonObject{{"paymentMethodId", "pm-card"}, {"amount", 30000}}}}},
             201);
        // A zero amount is refused and must leave no entry behind; the count of one expense entry
        // below would show it.
        call("POST", "/shifts/" + id + "/expense", QJsonObject{{"amount", 0}}, 400);
        const QJsonObject charged = call("POST", "/shifts/" + id + "/expense", QJsonObject{{"amount", 20000}, {"category", "Taxi"}}, 201).toObject();
        // 100000 at opening plus 50000 in cash less 20000 taken out is 130000. The 30000 by card
        // never enters the drawer.
        QCOMPARE(charged.value("expectedCash").toDouble(), 130000.0);
        // Cash sales stay at 50000: the expense lowers the expected cash, not the sales.
        QCOMPARE(charged.value("cashSalesTotal").toDouble(), 50000.0);
        QCOMPARE(charged.value("nonCashSales").toDouble(), 30000.0);
        QCOMPARE(charged.value("expenseEntries").toArray().size(), 1);
        // A sale with two payments is still one entry here.
        QCOMPARE(charged.value("orders").toArray().size(), 1);

        const QJsonObject closed = call("POST", "/shifts/" + id + "/close", QJsonObject{{"countedCash", 125000}}).toObject();
        QCOMPARE(closed.value("status").toString(), QString("closed"));
        // 125000 counted against 130000 expected is 5000 short, and a shortage comes out negative.
        QCOMPARE(closed.value("countedCash").toDouble() - closed.value("expectedCash").toDouble(), -5000.0);
        QCOMPARE(closed.value("closedBy").toObject().value("name").toString(), QString("Dilnoza Karimova"));
        // A closed shift takes neither a second close nor another expense; both answer 409, and
        // the last check of this test finds the first count of 125000 still in place.
        call("POST", "/shifts/" + id + "/close", QJsonObject{{"countedCash", 1}}, 409);
        call("POST", "/shifts/" + id + "/expense", QJsonObject{{"amount", 10}}, 409);

        // The list is newest first, with the seeded history after it; the
        // taken-out cash is an expense paid from the till.
        const QJsonArray items = call("GET", "/shifts?locationId=loc-main&page=1&limit=30").toObject().value("items").toArray();
        // The shift just closed and at least three seeded ones.
        QVERIFY(items.size() >= 4);
        // The seeded history was counted short once, over once and exactly once.
        QList<double> counted;
        // The id prefix leaves out the shift closed above, whose own difference of -5000 would
        // otherwise join the list.
        for (const QJsonValue& v : items)
            if (v.toObject().value("id").toString().startsWith("shift-demo-"))
                counted << v.toObject().value("countedCash").toDouble() - v.toObject().value("expectedCash").toDouble();
        // Sorted so that the comparison does not depend on the order of the seeded shifts.
        std::sort(counted.begin(), counted.end());
        QCOMPARE(counted, (QList<double>{-12000, 0, 5000}));
        // The last item is a seeded shift, and its answer must not carry the countedOffset key.
        QVERIFY(!items.last().toObject().contains("countedOffset"));
        QCOMPARE(items.first().toObject().value("id").toString(), id);
        QCOMPARE(items.first().toObject().value("location").toObject().value("name").toString(), QString("Main shop, Yunusabad"));
        // The times are compared as text, which follows time order as long as both are written in
        // the same year-first format.
        QVERIFY(items.at(1).toObject().value("openedAt").toString() < items.first().toObject().value("openedAt").toString());
        // Three shifts fill the first page and one is left for the second, which fixes the total
        // at exactly four.
        QCOMPARE(call("GET", "/shifts?locationId=loc-main&page=2&limit=3").toObject().value("items").toArray().size(), 1);
        // The same day as both ends of the range must still find that day's records, so both ends
        // are included.
        const QJsonArray today = call("GET", "/expenses?locationId=loc-main&type=expense&from=2026-03-10&to=2026-03-10")
                                     .toObject().value("data").toArray();
        // The single row is the 20000 taken out, tied to the shift by shiftId; the refused zero
        // amount left no record here either.
        QCOMPARE(today.size(), 1);
        QCOMPARE(today.first().toObject().value("shiftId").toString(), id);
        QCOMPARE(call("GET", "/shifts/" + id).toObject().value("countedCash").toDouble(), 125000.0);
    }

    // Money taken on orders at the till's point while its shift is open is
    // in the drawer: an advance in cash, the rest by card at completion.
    void orderPaymentsReachTheShift()
    {
        // The lambda refers to this local, so adding seconds to clock moves the server's time. The
        // steps run at 9:00, 9:10 for the opening, 9:20, 9:30 for completion and closing, and
        // 9:40.
        QDateTime clock(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
        api->now = [&clock] { return clock; };
        // Places an order of 4 at 25000, 100000 in all, and pays just the given advance, so an
        // order's total and the money taken on it differ.
        const auto order = [this](const QString& location, const QString& method, double advance) {
            return call("POST", "/orders",
                        QJsonObject{{"locationId", location}, {"channel", "manual"}, {"customerName", "Aziza"},
                                    {"items", QJsonArray{QJsonObject{{"productId", "prd-001"}, {"variantId", "var-001-2"},
                                                                     {"productName", "Rose Freedom"}, {"unitPrice", 25000}, {"quantity", 4}}}},
                                    {"payments", QJsonArray{QJsonObject{{"paymentMethodId", method}, {"amount", advance}}}}},
                        201).toObject();
        };
        // Taken before the shift opened: not in its drawer.
        order("loc-main", "pm-cash", 10000);
        // Ten minutes on, so the 10000 above is dated clearly before the opening.
        clock = clock.addSecs(600);
        const QString id = call("POST", "/shifts/open", QJsonObject{{"locationId", "loc-main"}, {"openingCash", 100000}}, 201)
                               .toObject().value("id").toString();
        clock = clock.addSecs(600);
        // Half of the 100000 is paid now; the other half is left for the completion below.
        const QJsonObject placed = order("loc-main", "pm-cash", 50000);
        order("loc-chilanzar", "pm-cash", 30000);  // another point's drawer
        QJsonObject shift = call("GET", "/shifts/current?locationId=loc-main").toObject();
        // Taken on an order, not a sale: a figure of its own.
        QCOMPARE(shift.value("cashSales").toDouble(), 0.0);
        QCOMPARE(shift.value("orderPaymentsTotal").toDouble(), 50000.0);
        // 100000 at opening plus the 50000 advance. Counting the early payment would give 160000,
        // and counting the other point's would give 180000.
        QCOMPARE(shift.value("expectedCash").toDouble(), 150000.0);
        QCOMPARE(shift.value("ordersCount").toInt(), 1);
        const QJsonObject entry = shift.value("orders").toArray().first().toObject();
        QCOMPARE(entry.value("number").toString(), placed.value("number").toString());
        QCOMPARE(entry.value("cash").toDouble(), 50000.0);
        // The entry's total is the money taken at that moment, not the order's full 100000.
        QCOMPARE(entry.value("total").toDouble(), 50000.0);

        // Completed with the rest by card: a non-cash taking, the drawer as it was.
        clock = clock.addSecs(600);
        // Sends just the new payment. The advance stays on record, as the two entries checked
        // below show.
        call("PATCH", "/orders/" + placed.value("id").toString(),
             QJsonObject{{"status", "delivered"}, {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-card"}, {"amount", 50000}}}}});
        shift = call("GET", "/shifts/" + id).toObject();
        // The card payment was taken on an order, so it does not count as a non-cash sale.
        QCOMPARE(shift.value("nonCashSales").toDouble(), 0.0);
        // Still 50000 and not 100000: this figure grows with the cash taken on orders, not with
        // the card payment.
        QCOMPARE(shift.value("orderPaymentsTotal").toDouble(), 50000.0);
        QCOMPARE(shift.value("expectedCash").toDouble(), 150000.0);
        const QJsonArray orders = shift.value("orders").toArray();
        // One entry for each payment, though both belong to the same order.
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders.at(1).toObject().value("cash").toDouble(), 0.0);
        QCOMPARE(orders.at(1).toObject().value("total").toDouble(), 50000.0);

        // Closed, its figures stay; a payment after closing goes to no shift.
        call("POST", "/shifts/" + id + "/close", QJsonObject{{"countedCash", 150000}});
        clock = clock.addSecs(600);
        // A cash payment at the same point after closing; adding it to the closed shift would make
        // the expected cash 170000 and the entries three.
        order("loc-main", "pm-cash", 20000);
        shift = call("GET", "/shifts/" + id).toObject();
        QCOMPARE(shift.value("expectedCash").toDouble(), 150000.0);
        QCOMPARE(shift.value("orders").toArray().size(), 2);
    }

    // Reads the seeded month first, then takes one new record through creation, filtering, change
    // and removal.
    void expenseRecords()
    {
        const QJsonObject month = call("GET", "/expenses?locationId=loc-main&type=expense&from=2026-03-01&to=2026-03-31&page=1&limit=200").toObject();
        const QJsonArray rows = month.value("data").toArray();
        // Without a row the loop below would pass while checking nothing.
        QVERIFY(!rows.isEmpty());
        for (const QJsonValue& r : rows) {
            // Dates written year first compare correctly as text.
            QVERIFY(r.toObject().value("date").toString() >= "2026-03-01");
            QCOMPARE(r.toObject().value("type").toString(), QString("expense"));
            QCOMPARE(r.toObject().value("location").toObject().value("name").toString(), QString("Main shop, Yunusabad"));
        }
        const QJsonObject summary = call("GET", "/expenses/summary?locationId=loc-main&from=2026-03-01").toObject();
        // Expenses above zero keep the net profit check from passing on a summary that has none.
        QVERIFY(summary.value("expenses").toDouble() > 0);
        QCOMPARE(summary.value("netProfit").toDouble(), summary.value("income").toDouble() - summary.value("expenses").toDouble());

        // A category of blanks counts as missing and is refused.
        call("POST", "/expenses", QJsonObject{{"category", " "}, {"amount", 5}, {"type", "expense"}}, 400);
        // Made without a locationId and with notes set to null; neither stops the record from
        // being created.
        const QJsonObject made = call("POST", "/expenses", QJsonObject{{"category", "Fuel"}, {"amount", 7000}, {"type", "expense"},
                                                                       {"date", "2026-03-09"}, {"notes", QJsonValue::Null}},
                                      201).toObject();
        const QString id = made.value("id").toString();
        // The key must be present with a null value, since a missing key reads as undefined and
        // fails isNull.
        QVERIFY(made.value("locationId").isNull());
        // The comparison is with whole objects, so a category entry must hold the category key and
        // nothing else. A category becomes known through a record that uses it.
        QVERIFY(call("GET", "/expenses/categories?type=expense").toArray().contains(QJsonObject{{"category", "Fuel"}}));
        QVERIFY(!call("GET", "/expenses/categories?type=income").toArray().contains(QJsonObject{{"category", "Fuel"}}));
        // A change that names one field must leave the others alone: the category is read back as
        // Fuel afterwards.
        QCOMPARE(call("PATCH", "/expenses/" + id, QJsonObject{{"locationId", "loc-main"}}).toObject().value("locationId").toString(),
                 QString("loc-main"));
        QCOMPARE(call("GET", "/expenses/" + id).toObject().value("category").toString(), QString("Fuel"));
        call("DELETE", "/expenses/" + id);
        // The removed record is gone for reading by id as well.
        call("GET", "/expenses/" + id, {}, 404);
    }
};

KESTROVA_TEST_GUILESS(DevShiftsTest)
#include "test_dev_shifts.moc"
