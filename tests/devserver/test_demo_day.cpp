// One story on the development server: a day at the demo shop (a shift, two
// sales, a cash return, a broken-stems write-off, an order for a ready
// bouquet with a cash advance, the closing count) read back through the
// shift, the dashboard, the stock movements, the customer card, the till's
// reservations and the analytics, which must all tell the same figures; and
// the counts that several screens show, which must agree with each other.

#include "test_registry.h"
#include "dev_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <memory>

using testsupport::DevApi;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

// Feeds requests straight to an in-process DevApi through call(), with no socket, and compares
// what different endpoints say about the same records. init() gives each test a fresh copy of the
// demo fixture, a fixed clock and the owner's token, so nothing done in one test reaches the next.
// The day's story takes a Figures snapshot, posts its events while moving the clock by hand, takes
// another and checks the differences; its steps build on each other and cannot be reordered. The
// other tests start from the fixture's own rows and check counts, notifications and report texts
// against them.
class DemoDayTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DevApi> api;
    // Empty while init() signs in, so that request goes out without an Authorization header;
    // call() adds the bearer header to later ones.
    QString token;
    // The server's time as well as the test's: api->now reads this field, so addSecs() moves both
    // together.
    QDateTime clock;

    // A status other than the expected one is recorded as a failure with the body in the message,
    // but qFail does not leave the caller: the test goes on with whatever the answer parses to.
    QJsonValue call(const QByteArray& method, const QString& target, const QJsonObject& body = {}, int expected = 200)
    {
        RecordedRequest r;
        r.method = method;
        // Parsed as a whole URL so that a target may carry its query string; path and query are
        // then handed over separately.
        const QUrl url(QStringLiteral("http://127.0.0.1/api/v1") + target);
        r.path = url.path();
        r.query = QUrlQuery(url.query());
        // An empty object counts as no body, so passing {} and leaving the argument out send the
        // same request.
        if (!body.isEmpty()) r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        if (!token.isEmpty()) r.headers.insert("authorization", "Bearer " + token.toUtf8());
        const FakeReply reply = api->handle(r);
        if (reply.status != expected)
            QTest::qFail(qPrintable(QStringLiteral("%1 %2 answered %3: %4")
                                        .arg(QString::fromLatin1(method), target)
                                        .arg(reply.status)
                                        .arg(QString::fromUtf8(reply.body))),
                         __FILE__, __LINE__);
        // The brackets let a bare number, string or null parse too, where a document may need an
        // object or array at the top. An empty or malformed body gives an undefined value, which
        // toObject() turns into an empty object.
        return QJsonDocument::fromJson("[" + reply.body + "]").array().at(0);
    }
    QJsonObject object(const QString& target) { return call("GET", target).toObject(); }
    // Takes both list shapes, a bare array or an object with the rows under "data". An answer with
    // neither gives an empty list, so callers that loop over the rows need their own check that
    // there were some.
    QList<QJsonObject> rows(const QString& target)
    {
        const QJsonValue answer = call("GET", target);
        const QJsonArray list = answer.isArray() ? answer.toArray() : answer.toObject().value("data").toArray();
        QList<QJsonObject> out;
        for (const QJsonValue& v : list) out << v.toObject();
        return out;
    }
    // Colons are escaped for the query: noon on 10 March becomes 2026-03-10T12%3A00%3A00.000Z.
    static QString q(const QDateTime& t) { return QString::fromLatin1(QUrl::toPercentEncoding(t.toUTC().toString(Qt::ISODateWithMs))); }
    // From local midnight up to the clock. On a machine at UTC+5 the clock's 12:00Z is 17:00
    // local, so the range starts at 19:00Z the day before. The end moves with the clock, which is
    // how a later read() takes in sales made since the earlier one.
    QString today() { return "from=" + q(QDateTime(clock.toLocalTime().date(), QTime(0, 0))) + "&to=" + q(clock); }

    // What the readers say at one moment.
    struct Figures {
        // The zeros matter: a reader with no matching row, such as no cash payment yet today,
        // leaves its figure at 0 and the differences still work out.
        double dashboardRevenue = 0, overviewRevenue = 0, chartRevenue = 0, cashPayments = 0, rosesSold = 0;
        int dashboardSales = 0, overviewSales = 0, overviewReturns = 0;
        int visits = 0;
        double spent = 0, rfmSpent = 0;
    };
    // Sends only GETs and leaves the clock alone, so all figures of one snapshot belong to the
    // same moment and can be compared with each other.
    Figures read()
    {
        Figures f;
        const QJsonObject dashboard = object("/organizations/me/dashboard");
        f.dashboardRevenue = dashboard.value("today_revenue").toDouble();
        f.dashboardSales = dashboard.value("completed_sales_count").toInt();
        const QJsonObject overview = object("/analytics/overview?" + today());
        f.overviewRevenue = overview.value("revenue").toDouble();
        f.overviewSales = overview.value("orderCount").toInt();
        f.overviewReturns = overview.value("returnCount").toInt();
        // Adds up all chart rows, so the total can be held against the overview however the range
        // is divided.
        for (const QJsonObject& day : rows("/analytics/chart?" + today())) f.chartRevenue += day.value("revenue").toDouble();
        // Assigned, not added: this expects one row per payment type, and a second cash row would
        // replace the first.
        for (const QJsonObject& m : rows("/analytics/payment-methods?" + today()))
            if (m.value("type").toString() == "cash") f.cashPayments = m.value("amount").toDouble();
        for (const QJsonObject& p : rows("/analytics/products?" + today()))
            if (p.value("variantId").toString() == "var-001-2") f.rosesSold = p.value("quantity").toDouble();
        const QJsonObject customer = object("/customers/cus-002");
        f.visits = customer.value("visitCount").toInt();
        f.spent = customer.value("totalSpent").toDouble();
        // The keys of "counts" name the segments, and each segment's customers are an array under
        // the same key in the answer. Going through the keys finds the customer without knowing
        // the segment, which may change as the spending does.
        const QJsonObject rfm = object("/analytics/rfm");
        for (const QString& segment : rfm.value("counts").toObject().keys())
            for (const QJsonValue& c : rfm.value(segment).toArray())
                if (c.toObject().value("customerId").toString() == "cus-002") f.rfmSpent = c.toObject().value("monetary").toDouble();
        return f;
    }

    // Filters after fetching, so it sees only the variant's rows among the 200 returned, in the
    // order the server gave them. The story relies on that order being newest first.
    QList<QJsonObject> movementsOf(const QString& variantId)
    {
        QList<QJsonObject> out;
        for (const QJsonObject& m : rows("/inventory/movements?limit=200"))
            if (m.value("variantId").toString() == variantId) out << m;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // Reading the fixture again discards the sales, orders and read marks of the test before.
        api = std::make_unique<DevApi>(DevApi::readFixture(DevApi::demoFixturePath()));
        clock = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        // Captures this and reads the field at each call, so the clock can move later without
        // setting the function again.
        api->now = [this] { return clock; };
        // The same test object serves all test functions, so the last token would otherwise go
        // along with the new login.
        token.clear();
        for (const auto& login : api->demoLogins())
            if (login.role == QLatin1String("owner") && login.orgName == QLatin1String("Lilac Petal Flowers"))
                token = call("POST", "/auth/login", QJsonObject{{"email", login.email}, {"password", login.password}})
                            .toObject().value("token").toString();
        // Fails when no demo login matched or the login gave no token; QtTest then skips the test
        // function instead of running it signed out.
        QVERIFY(!token.isEmpty());
    }

    // The drawer through the day: 100000 at opening, plus 50000 for two roses in cash, minus 25000
    // for the one returned, is 125000; the order's advance of 50000 makes it 175000. The card sale
    // of 28000 counts as revenue but never enters the drawer.
    void aDayTellsOneStory()
    {
        // The fixture may hold sales of its own for today, so the story is checked by differences
        // from this snapshot. The comparisons below make sure equal differences cannot hide
        // readers that disagreed from the start.
        const Figures before = read();
        // Before anything happens the readers already agree.
        QCOMPARE(before.dashboardRevenue, before.overviewRevenue);
        QCOMPARE(before.chartRevenue, before.overviewRevenue);
        QCOMPARE(before.dashboardSales, before.overviewSales);
        QCOMPARE(before.rfmSpent, before.spent);
        QCOMPARE(before.visits, int(rows("/customers/cus-002/sales?limit=200").size()));
        const qsizetype rosesMoves = movementsOf("var-001-2").size();
        // Asked of the server object directly, so the movements can be checked against the stock
        // itself and not against another endpoint.
        const double rosesAtMain = api->stockOf("org-demo", "var-001-2", "loc-main");

        // Opened before the first sale, so that both sales, the refund and the later advance fall
        // into this shift.
        const QString shiftId = call("POST", "/shifts/open", QJsonObject{{"locationId", "loc-main"}, {"openingCash", 100000}}, 201)
                                    .toObject().value("id").toString();
        // No real waiting. The steps get times of their own, which gives newest-first lists a
        // definite order.
        clock = clock.addSecs(300);
        // Two roses at 25000 for a known customer. The answer is kept because the return and the
        // customer's history need this sale's id.
        const QJsonObject first = call("POST", "/sales",
                                       QJsonObject{{"clientId", "day-1"}, {"locationId", "loc-main"}, {"customerId", "cus-002"},
                                                   {"total", 50000},
                                                   {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 2}, {"unitPrice", 25000}}}},
                                                   {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 50000}}}}},
                                       201).toObject();
        clock = clock.addSecs(300);
        // Paid by card and without a customer, so it adds to revenue and to non-cash sales while
        // the customer's visits and spending stay as they are.
        call("POST", "/sales",
             QJsonObject{{"clientId", "day-2"}, {"locationId", "loc-main"}, {"total", 28000},
                         {"items", QJsonArray{QJsonObject{{"variantId", "var-010-1"}, {"quantity", 1}, {"unitPrice", 28000}}}},
                         {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-card"}, {"amount", 28000}}}}},
             201);
        clock = clock.addSecs(600);
        // One rose comes back and is paid back in cash.
        const QJsonObject sold = object("/sales/" + first.value("id").toString());
        const QString itemId = sold.value("items").toArray().first().toObject().value("id").toString();
        // The request gives a quantity but no amount: the 25000 expected below is the server's own
        // figure for one of the two roses. One still stays sold, hence partial_return.
        const QJsonObject returned = call("POST", "/sales/" + first.value("id").toString() + "/return",
                                          QJsonObject{{"clientId", "day-r1"}, {"reason", "defective"}, {"refundMethodId", "pm-cash"},
                                                      {"items", QJsonArray{QJsonObject{{"orderItemId", itemId}, {"variantId", "var-001-2"},
                                                                                      {"quantity", 1}}}}},
                                          201).toObject();
        QCOMPARE(returned.value("status").toString(), QStringLiteral("partial_return"));
        clock = clock.addSecs(600);
        // The minus takes stems off the stock. No money is involved, so none of the revenue
        // figures below may move because of it.
        call("PATCH", "/inventory",
             QJsonObject{{"items", QJsonArray{QJsonObject{{"variantId", "var-004-1"}, {"locationId", "loc-main"}, {"quantity", -2},
                                                          {"notes", "Broken stems"}}}}});

        // The shift: the refund leaves the drawer.
        const QJsonObject shift = object("/shifts/current?locationId=loc-main");
        QCOMPARE(shift.value("id").toString(), shiftId);
        // Cash sales stay at the full 50000; the refund is told separately in refundsTotal and
        // taken off only in expectedCash.
        QCOMPARE(shift.value("cashSales").toDouble(), 50000.0);
        QCOMPARE(shift.value("nonCashSales").toDouble(), 28000.0);
        QCOMPARE(shift.value("refundsTotal").toDouble(), 25000.0);
        QCOMPARE(shift.value("refundEntries").toArray().size(), 1);
        // 100000 + 50000 - 25000; the card's 28000 is left out.
        QCOMPARE(shift.value("expectedCash").toDouble(), 125000.0);
        // The two sales; the return shows among the refund entries and adds no order.
        QCOMPARE(shift.value("orders").toArray().size(), 2);
        // Found by id, the shift must tell the same as when found as the location's current one.
        QCOMPARE(object("/shifts/" + shiftId).value("expectedCash").toDouble(), 125000.0);

        // Dashboard, analytics and the customer card moved by the same amounts.
        const Figures after = read();
        // 53000: refunds count against revenue, whatever way the sale was paid.
        const double net = 50000 + 28000 - 25000;
        QCOMPARE(after.dashboardRevenue - before.dashboardRevenue, net);
        QCOMPARE(after.overviewRevenue - before.overviewRevenue, net);
        QCOMPARE(after.chartRevenue - before.chartRevenue, net);
        // The return lowers revenue but not the number of sales, which still goes up by two;
        // returns have their own count.
        QCOMPARE(after.dashboardSales - before.dashboardSales, 2);
        QCOMPARE(after.overviewSales - before.overviewSales, 2);
        QCOMPARE(after.overviewReturns - before.overviewReturns, 1);
        // Net of the refund: 50000 taken less 25000 paid back.
        QCOMPARE(after.cashPayments - before.cashPayments, 25000.0);
        QCOMPARE(after.rosesSold - before.rosesSold, 1.0);
        // Only the first sale names the customer, and the return does not undo the visit.
        QCOMPARE(after.visits - before.visits, 1);
        QCOMPARE(after.spent - before.spent, 25000.0);
        // Compared outright and not as a difference: the segment list and the customer card must
        // show the same sum.
        QCOMPARE(after.rfmSpent, after.spent);
        QCOMPARE(shift.value("cashSales").toDouble() + shift.value("nonCashSales").toDouble() - shift.value("refundsTotal").toDouble(), net);

        // The movements: the sale and the return of the roses, the write-off of the tulips,
        // each ending where the stock now stands.
        const QList<QJsonObject> roses = movementsOf("var-001-2");
        // One row for the sale and one for the return. This holds only while the older rose rows
        // stay within the 200 that movementsOf() reads.
        QCOMPARE(roses.size(), rosesMoves + 2);
        QCOMPARE(roses.at(0).value("type").toString(), QStringLiteral("return_in"));
        QCOMPARE(roses.at(0).value("quantity").toDouble(), 1.0);
        QCOMPARE(roses.at(1).value("type").toString(), QStringLiteral("sale"));
        QCOMPARE(roses.at(1).value("quantity").toDouble(), -2.0);
        // The two rows are tied to the stock at both ends: the sale starts from the count taken
        // before the day, and the return ends at the present one, two out and one back, so one
        // less.
        QCOMPARE(roses.at(1).value("quantityBefore").toDouble(), rosesAtMain);
        QCOMPARE(roses.at(0).value("quantityAfter").toDouble(), api->stockOf("org-demo", "var-001-2", "loc-main"));
        QCOMPARE(api->stockOf("org-demo", "var-001-2", "loc-main"), rosesAtMain - 1);
        const QList<QJsonObject> tulips = movementsOf("var-004-1");
        // Needed before first(), which must not be called on an empty list.
        QVERIFY(!tulips.isEmpty());
        QCOMPARE(tulips.first().value("type").toString(), QStringLiteral("write_off"));
        QCOMPARE(tulips.first().value("quantityAfter").toDouble(), api->stockOf("org-demo", "var-004-1", "loc-main"));
        // value(0) gives an empty object when there is no such movement, so the next comparison
        // fails instead of the test crashing.
        const QJsonObject card = movementsOf("var-010-1").value(0);
        QCOMPARE(card.value("type").toString(), QStringLiteral("sale"));
        // The card sale is the newest, so it is the one row of the limited list; the movement
        // refers to it as "#" and its number.
        QCOMPARE(card.value("referenceName").toString(), "#" + QString::number(object("/sales?limit=1").value("data").toArray()
                                                                                   .first().toObject().value("number").toInt()));

        // The customer's history lists the sale with its return, as the sale tells it.
        const QList<QJsonObject> history = rows("/customers/cus-002/sales?limit=5");
        // The customer's newest sale is the first one of the day, as the card sale after it
        // carries no customer.
        QCOMPARE(history.first().value("id"), first.value("id"));
        QCOMPARE(history.first().value("returns").toArray().size(), 1);
        QCOMPARE(history.first().value("status").toString(), QStringLiteral("partial_return"));
        QCOMPARE(history.first().value("status"), object("/sales/" + first.value("id").toString()).value("status"));

        // An order for tomorrow with the ready bouquet on the shelf and a cash
        // advance: the drawer holds the advance, the till no longer sells the bouquet.
        clock = clock.addSecs(600);
        const double shelf = api->stockOf("org-demo", "bqv-demo-2", "loc-main");
        // With exactly one on the shelf, an order for one takes all there is. That nothing is
        // reserved beforehand shows that the later reservation comes from this order.
        QCOMPARE(shelf, 1.0);
        QVERIFY(!object("/inventory/reserved?locationId=loc-main").contains("bqv-demo-2"));
        // 50000 paid of 180000, so the payment status is partial. The delivery date is counted
        // from the test's clock, not the machine's.
        const QJsonObject order =
            call("POST", "/orders",
                 QJsonObject{{"locationId", "loc-main"}, {"channel", "manual"}, {"customerId", "cus-002"},
                             {"deliveryDate", clock.addDays(1).toString(Qt::ISODateWithMs)},
                             {"items", QJsonArray{QJsonObject{{"productId", "bq-demo-2"}, {"variantId", "bqv-demo-2"},
                                                              {"productName", "Tulip morning"}, {"unitPrice", 180000}, {"quantity", 1}}}},
                             {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 50000}}}}},
                 201).toObject();
        QCOMPARE(order.value("paymentStatus").toString(), QStringLiteral("partial"));
        // Reserved equals the shelf count, 1 of 1, which leaves the till none to sell.
        QCOMPARE(object("/inventory/reserved?locationId=loc-main").value("bqv-demo-2").toDouble(), shelf);
        const QJsonObject withAdvance = object("/shifts/" + shiftId);
        // 175000. The advance raises the expected cash through orderPaymentsTotal, while cashSales
        // keeps its 50000.
        QCOMPARE(withAdvance.value("expectedCash").toDouble(), 125000.0 + 50000);
        QCOMPARE(withAdvance.value("cashSales").toDouble(), 50000.0);
        QCOMPARE(withAdvance.value("orderPaymentsTotal").toDouble(), 50000.0);
        const QJsonArray taken = withAdvance.value("orders").toArray();
        // The two sales and now the order, which comes last as the latest.
        QCOMPARE(taken.size(), 3);
        QCOMPARE(taken.last().toObject().value("number").toString(), order.value("number").toString());
        QCOMPARE(taken.last().toObject().value("cash").toDouble(), 50000.0);
        // The sales figures are the sales': an advance is no sale.
        const Figures withOrder = read();
        // The order names the same customer, yet neither revenue nor that customer's spending
        // moves for an advance.
        QCOMPARE(withOrder.dashboardRevenue, after.dashboardRevenue);
        QCOMPARE(withOrder.spent, after.spent);

        // Closing with what the drawer holds: not a coin short.
        const QJsonObject closed = call("POST", "/shifts/" + shiftId + "/close", QJsonObject{{"countedCash", 175000}}).toObject();
        QCOMPARE(closed.value("countedCash").toDouble() - closed.value("expectedCash").toDouble(), 0.0);
    }

    // Counts that several screens show, each from the same rows.
    void countsAgree()
    {
        // New inquiries: the dashboard's count is the inquiries screen's "new".
        int fresh = 0;
        // The comparison is done first and adds 1 or 0 for each row.
        for (const QJsonObject& i : rows("/inquiries?limit=100")) fresh += i.value("status").toString() == "new";
        // Without this, two zeros would agree and prove nothing.
        QVERIFY(fresh > 0);
        QCOMPARE(object("/inquiries/unread-count").value("count").toInt(), fresh);

        // Open orders: the badge's and the pipeline's are the orders list's.
        const QJsonObject stats = object("/orders/stats");
        // Three statuses make up the open orders; delivered ones are compared on their own below.
        // Both lists must fit in the 100 rows asked for.
        QCOMPARE(stats.value("pending").toInt() + stats.value("confirmed").toInt() + stats.value("inDelivery").toInt(),
                 int(rows("/orders?openOnly=true&limit=100").size()));
        QCOMPARE(stats.value("delivered").toInt(), int(rows("/orders?status=delivered&limit=100").size()));

        // Running low and sold out: the planning, the sold-out badge and the stock rows.
        // The planning counts items (an item sold out at two places once),
        // the badges count rows.
        int out = 0;
        // A variant sold out at two locations adds 2 to out but only one entry to soldOut. The
        // underscore is there because short is a C++ keyword.
        QSet<QString> short_, soldOut;
        for (const QJsonObject& row : rows("/inventory?limit=1000")) {
            const double free = row.value("available").toDouble();
            const double threshold = row.value("lowStockThreshold").toDouble();
            if (free <= 0) {
                ++out;
                soldOut << row.value("variantId").toString();
            }
            // A row without a threshold, or with 0, counts as short at 5 or fewer: 4 free is short
            // then, but not with a threshold of 3. Sold-out rows are always short as well.
            if (free <= (threshold > 0 ? threshold : 5)) short_ << row.value("variantId").toString();
        }
        const QJsonObject plan = object("/analytics/inventory-planning?lookbackDays=30");
        const QJsonObject summary = plan.value("summary").toObject();
        // Items here, rows in the two badge counts after it: comparing either with the other's
        // number would fail once a variant is sold out at two places.
        QCOMPARE(summary.value("outOfStock").toInt(), int(soldOut.size()));
        QCOMPARE(object("/inventory/sold-out-count").value("count").toInt(), out);
        QCOMPARE(object("/organizations/me/dashboard").value("sold_out_count").toInt(), out);
        // Its "need attention" count is the number of its items flagged below
        // the reorder point, every item short on the stock screen among them.
        for (const QString& where : {QString(), QStringLiteral("&locationId=loc-main")}) {
            // The first round, with no location, uses the plan already fetched; the second asks
            // for one location.
            const QJsonObject answer = where.isEmpty() ? plan : object("/analytics/inventory-planning?lookbackDays=30" + where);
            int flagged = 0;
            QSet<QString> flaggedIds;
            for (const QJsonValue& item : answer.value("items").toArray())
                if (item.toObject().value("belowReorder").toBool()) {
                    ++flagged;
                    flaggedIds << item.toObject().value("variantId").toString();
                }
            QVERIFY(flagged > 0);
            QCOMPARE(answer.value("summary").toObject().value("belowReorder").toInt(), flagged);
            // Checked one way only, since the planning may flag items that are not short. It is
            // also limited to the round without a location, because short_ was gathered over all
            // of them.
            if (where.isEmpty()) QVERIFY(flaggedIds.contains(short_));
        }

        // Purchase orders: the units of the list are those the detail shows.
        for (const QJsonObject& po : rows("/purchase-orders?limit=100")) {
            double shown = 0;
            for (const QJsonValue& line : object("/purchase-orders/" + po.value("id").toString()).value("items").toArray()) {
                const QJsonObject l = line.toObject();
                // The received quantity wins whenever the key is present, even at 0; the ordered
                // one stands in only when it is missing. A line with 10 ordered and 8 received
                // adds 8.
                shown += l.contains("quantityReceived") ? l.value("quantityReceived").toDouble() : l.value("quantityOrdered").toDouble();
            }
            QVERIFY2(po.value("unitsCount").toDouble() == shown, qPrintable(po.value("number").toString()));
        }

        // Customers: every one has a name; the customer count is the analytics' one.
        const QList<QJsonObject> customers = rows("/customers?limit=200&page=1") + rows("/customers?limit=200&page=2");
        QCOMPARE(int(customers.size()), object("/customers?limit=1").value("total").toInt());
        for (const QJsonObject& c : customers) QVERIFY2(!c.value("name").toString().trimmed().isEmpty(), qPrintable(c.value("id").toString()));
        QCOMPARE(object("/customers?limit=1").value("total").toInt(), object("/analytics/funnel").value("total").toInt());

        // Orders have dates.
        for (const QJsonObject& o : rows("/orders?limit=100")) {
            QVERIFY(!o.value("createdAt").toString().isEmpty());
            QVERIFY2(!o.value("deliveryDate").toString().isEmpty(), qPrintable(o.value("number").toString()));
        }
    }

    // The waiting invitation and the new inquiries are in the notifications feed.
    void notificationsFollowTheRecords()
    {
        // The feed's size serves below as the unread count, which works only while the whole feed
        // fits in 20 rows and nothing in it has been read.
        const QList<QJsonObject> feed = rows("/notifications?limit=20");
        QStringList types;
        for (const QJsonObject& n : feed) {
            types << n.value("type").toString();
            QVERIFY(!n.value("title").toString().isEmpty());
            QVERIFY(!n.value("createdAt").toString().isEmpty());
        }
        QCOMPARE(types.count("invitation"), 2);  // one sent by the shop, one addressed to the owner
        QCOMPARE(types.count("inquiry_new"), object("/inquiries/unread-count").value("count").toInt());
        QCOMPARE(object("/notifications/unread-count").value("count").toInt(), int(feed.size()));
        call("POST", "/notifications/" + feed.first().value("id").toString() + "/read", {});
        QCOMPARE(object("/notifications/unread-count").value("count").toInt(), int(feed.size()) - 1);
        // Brings the count to zero, so that the new invitation alone makes it 1 and its withdrawal
        // makes it 0 again.
        call("POST", "/notifications/read-all", {});
        QCOMPARE(object("/notifications/unread-count").value("count").toInt(), 0);

        // A new invitation is raised, a withdrawn one goes away.
        const QString id = call("POST", "/invitations", QJsonObject{{"email", "florist@example.com"}, {"role", "cashier"}}, 201)
                               .toObject().value("id").toString();
        QCOMPARE(object("/notifications/unread-count").value("count").toInt(), 1);
        call("DELETE", "/invitations/" + id);
        QCOMPARE(object("/notifications/unread-count").value("count").toInt(), 0);
    }

    // The AI report tells its own period's figures and the shop's own products.
    void reportsTellTheShopsFigures()
    {
        QSet<QString> stocked;
        for (const QJsonObject& p : rows("/products?limit=200")) stocked.insert(p.value("name").toString());
        int completed = 0;
        for (const QJsonObject& r : rows("/analytics/ai-report?limit=20")) {
            // Unfinished reports are passed over; the count checked at the end keeps the test from
            // passing with nothing looked at.
            if (r.value("status").toString() != "completed") continue;
            ++completed;
            QDateTime from = QDateTime::fromString(r.value("from").toString(), Qt::ISODateWithMs);
            QDateTime to = QDateTime::fromString(r.value("to").toString(), Qt::ISODateWithMs);
            // Such a report has no bounds of its own, so the two dates parsed above are invalid
            // and get replaced. Made on 10 March 2026, it would cover the time from 8 February.
            if (!r.contains("from")) {  // "30d": the days before it was made
                QCOMPARE(r.value("period").toString(), QStringLiteral("30d"));
                to = QDateTime::fromString(r.value("createdAt").toString(), Qt::ISODateWithMs);
                from = to.addDays(-30);
            }
            const QJsonObject ov = object("/analytics/overview?from=" + q(from) + "&to=" + q(to));
            QString revenue = QString::number(qint64(ov.value("revenue").toDouble()));
            // Groups the digits by three from the right: 1234567 becomes "1234 567", then "1 234
            // 567". Going leftwards keeps the remaining positions valid, and i > 0 keeps a
            // six-digit number from getting a leading space.
            for (int i = int(revenue.size()) - 3; i > 0; i -= 3) revenue.insert(i, QLatin1Char(' '));
            const QString content = r.value("content").toString();
            QVERIFY2(content.contains("**" + revenue + " UZS** over " + QString::number(ov.value("orderCount").toInt()) + " sales"),
                     qPrintable(content.left(200)));
            // Matches table rows whose second cell starts with a digit, so "| Red rose | 12 |"
            // yields "Red rose" while heading and divider rows are passed over.
            static const QRegularExpression tableRow(QStringLiteral("^\\| ([^|]+) \\| [0-9]"), QRegularExpression::MultilineOption);
            int named = 0;
            // Counts each matched row in the loop's step; the check after it fails a report in
            // which no product row was found.
            for (auto it = tableRow.globalMatch(content); it.hasNext(); ++named) {
                const QString name = it.next().captured(1).trimmed();
                QVERIFY2(stocked.contains(name), qPrintable(name));
            }
            QVERIFY(named > 0);
        }
        QCOMPARE(completed, 2);
    }
};

KESTROVA_TEST_GUILESS(DemoDayTest)
#include "test_demo_day.moc"
