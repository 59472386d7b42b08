// The development server's orders and inquiries: the seeded week, the
// list's filters, a new order with its advance, status changes with their
// history, the ready bouquets an order holds, and the inquiries' filters,
// status and notes.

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

// Drives the order and inquiry routes of an in-process DevApi through json(), which sends one
// request, checks its status and returns the parsed answer. Before each test init() builds a new
// server from the fixture, sets its clock and signs in, so a test may change orders and stock
// without the next one seeing it. Within a test the steps build on each other: an order is
// created, its id is used for the changes, and lists, stock rows and events are read again after
// them.
class DevOrdersTest : public QObject {
    Q_OBJECT
    QJsonObject fixture;
    std::unique_ptr<DevApi> api;
    QString token;

    // A status other than the expected one is recorded as a failure with the method, target and
    // body, but the call still returns the answer and the test goes on. The failure is reported at
    // the line in here, so the message is what tells which request it was. Refusals are tested by
    // passing their status, such as 400.
    QJsonValue json(const QByteArray& method, const QString& target, const QJsonValue& body = {}, int status = 200)
    {
        RecordedRequest r;
        r.method = method;
        const QUrl url(QStringLiteral("http://127.0.0.1/api/v1") + target);
        r.path = url.path();
        r.query = QUrlQuery(url.query());
        // The default body is a null value, not an object, so nothing is sent; an empty object
        // passed on purpose is sent as {}.
        if (body.isObject()) r.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        // The first login is sent before there is a token, and then the header is left out.
        if (!token.isEmpty()) r.headers.insert("authorization", "Bearer " + token.toUtf8());
        const FakeReply reply = api->handle(r);
        if (reply.status != status)
            QTest::qFail(qPrintable(QStringLiteral("%1 %2: %3 %4").arg(QString::fromLatin1(method), target).arg(reply.status)
                                        .arg(QString::fromUtf8(reply.body))), __FILE__, __LINE__);
        // Some answers are bare arrays, such as an order's events and the composites; wrapped in
        // brackets, they are read the same way as objects.
        return QJsonDocument::fromJson("[" + reply.body + "]").array().at(0);
    }
    // Keeps the order of the answer, so comparing with a list of ids checks the sorting too.
    QStringList ids(const QJsonValue& answer)
    {
        QStringList out;
        for (const QJsonValue& v : answer.toObject().value("data").toArray()) out << v.toObject().value("id").toString();
        return out;
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test and init() before each one, so the fixture is
    // read from disk a single time.
    void initTestCase() { fixture = DevApi::readFixture(DevApi::demoFixturePath()); }
    void init()
    {
        api = std::make_unique<DevApi>(fixture);
        // The seeded orders are expected in the week of Monday 14 December 2026. The clock is held
        // on its Wednesday, so the results do not depend on the day the tests run.
        api->now = [] { return QDateTime(QDate(2026, 12, 16), QTime(10, 0)); };
        QString password;
        for (const auto& l : api->demoLogins())
            if (l.email == QLatin1String("owner@demo.kestrova.test")) password = l.password;
        token = json("POST", "/auth/login", QJsonObject{{"email", "owner@demo.kestrova.test"}, {"password", password}})
                    .toObject().value("token").toString();
        // When this fails, Qt Test skips the test function that was to follow, which could only
        // have collected refusals.
        QVERIFY(!token.isEmpty());
    }

    void listFilters()
    {
        // Six of the eight seeded orders are open; of the two others one is delivered, as the next
        // check shows.
        QCOMPARE(ids(json("GET", "/orders?openOnly=true&page=1&limit=30")).size(), 6);
        QCOMPARE(ids(json("GET", "/orders?status=delivered")), QStringList{"ord-505"});
        // Every seeded order has a delivery date.
        QCOMPARE(ids(json("GET", "/orders?noDate=true&limit=50")), QStringList{});
        QCOMPARE(ids(json("GET", "/orders?q=sardor")), QStringList{"ord-503"});
        // With 3 to a page, page 2 holds the fourth to sixth orders, while total still counts all
        // 8 and not the page.
        const QJsonObject page = json("GET", "/orders?limit=3&page=2").toObject();
        QCOMPARE(page.value("total").toInt(), 8);
        QCOMPARE(page.value("data").toArray().size(), 3);
        // The seeded week: every order lies within it.
        const QString from = QDateTime(QDate(2026, 12, 14), QTime(0, 0)).toUTC().toString(Qt::ISODateWithMs);
        // The last millisecond of Sunday: midnight of the 21st less 1 ms is 23:59:59.999 on the
        // 20th. Both ends are local times turned into UTC before they are sent.
        const QString to = QDateTime(QDate(2026, 12, 21), QTime(0, 0)).addMSecs(-1).toUTC().toString(Qt::ISODateWithMs);
        QCOMPARE(ids(json("GET", "/orders?limit=100&deliveryDateFrom=" + QUrl::toPercentEncoding(from) + "&deliveryDateTo=" +
                                     QUrl::toPercentEncoding(to)))
                     .size(),
                 8);
        // Orders were numbered as they came in.
        QList<QJsonObject> all;
        for (const QJsonValue& v : json("GET", "/orders?limit=100").toObject().value("data").toArray()) all << v.toObject();
        // Numbers are compared as text, which follows the counting only while they have the same
        // number of digits. The creation times below are text as well, and ISO times written in
        // one form sort by time.
        std::sort(all.begin(), all.end(), [](const QJsonObject& x, const QJsonObject& y) {
            return x.value("number").toString() < y.value("number").toString();
        });
        // Starts at 1 because each order is compared with the one before it. Two orders with the
        // same creation time fail, as the comparison is strict.
        for (qsizetype i = 1; i < all.size(); ++i)
            QVERIFY2(all.at(i - 1).value("createdAt").toString() < all.at(i).value("createdAt").toString(),
                     qPrintable(all.at(i).value("number").toString()));
        // A refunded payment does not count towards the payment state.
        const QJsonObject sardor = json("GET", "/orders/ord-503").toObject();
        QCOMPARE(sardor.value("paymentStatus").toString(), QStringLiteral("partial"));
        QCOMPARE(sardor.value("courierRef").toObject().value("name").toString(), QStringLiteral("Dilnoza Yusupova"));
    }

    void newOrderAndItsHistory()
    {
        const QJsonObject created =
            json("POST", "/orders",
                 QJsonObject{{"locationId", "loc-main"}, {"channel", "manual"}, {"customerId", "cus-101"},
                             {"items", QJsonArray{QJsonObject{{"productId", "prd-004"}, {"variantId", "var-004-1"}, {"productName", "Tulip"},
                                                              {"unitPrice", 9000}, {"quantity", 10}}}},
                             {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 40000}}}}},
                 201)
                .toObject();
        const QString id = created.value("id").toString();
        QVERIFY(created.value("number").toString().startsWith("ORD-"));
        // 10 tulips at 9000 make 90000. The advance of 40000 covers only a part, hence "partial".
        QCOMPARE(created.value("total").toDouble(), 90000.0);
        QCOMPARE(created.value("paymentStatus").toString(), QStringLiteral("partial"));
        // The request gave the customer and the payment method as ids only; the answer carries
        // their names.
        QCOMPARE(created.value("customer").toObject().value("name").toString(), QStringLiteral("Dilnoza Karimova"));
        QCOMPARE(created.value("payments").toArray().first().toObject().value("paymentMethod").toObject().value("name").toString(),
                 QStringLiteral("Cash"));

        json("PATCH", "/orders/" + id, QJsonObject{{"status", "cancelled"}, {"eventNote", "Changed plans"}});
        json("PATCH", "/orders/" + id, QJsonObject{{"status", "pending"}});
        // This payment is added to the advance and does not replace it: 40000 + 50000 = 90000 pays
        // the order in full, while 50000 alone would leave it partial.
        json("PATCH", "/orders/" + id, QJsonObject{{"status", "delivered"}, {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-card"}, {"amount", 50000}}}}});
        const QJsonArray events = json("GET", "/orders/" + id + "/events").toArray();
        // The creation and the three status changes make 4 events, oldest first. So the cancelling
        // with its note is at 1 and the delivery at 3.
        QCOMPARE(events.size(), 4);
        QCOMPARE(events.at(1).toObject().value("note").toString(), QStringLiteral("Changed plans"));
        QCOMPARE(events.at(3).toObject().value("toStatus").toString(), QStringLiteral("delivered"));
        QCOMPARE(json("GET", "/orders/" + id).toObject().value("paymentStatus").toString(), QStringLiteral("paid"));
        // An order without lines is refused.
        json("POST", "/orders", QJsonObject{{"items", QJsonArray{}}}, 400);
    }

    // An order is counted as the form counted it: a group at its pinned
    // price, the other lines, less the discount. The editor's change of the
    // lines (sent without amounts) is counted again the same way, so the
    // rest taken on delivery pays it.
    void linesAreCountedAsTheFormCounts()
    {
        // Rose and fern share a group label. Counted singly they make 3000 + 2000 = 5000, but the
        // group is pinned at 4000 in the order below.
        const QJsonObject rose{{"productId", "prd-004"}, {"variantId", "var-004-1"}, {"productName", "Rose"}, {"unitPrice", 3000},
                               {"quantity", 1}, {"groupLabel", "Bouquet 1"}};
        const QJsonObject fern{{"productName", "Fern"}, {"unitPrice", 2000}, {"quantity", 1}, {"groupLabel", "Bouquet 1"}};
        const QJsonObject card{{"productName", "Card"}, {"unitPrice", 1000}, {"quantity", 1}};
        const QJsonObject created =
            json("POST", "/orders",
                 QJsonObject{{"locationId", "loc-main"}, {"channel", "manual"}, {"discount", 500},
                             {"groupPrices", QJsonObject{{"Bouquet 1", 4000}}}, {"items", QJsonArray{rose, fern, card}},
                             {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 2000}}}}},
                 201)
                .toObject();
        const QString id = created.value("id").toString();
        // 4000 for the group + 1000 for the card - 500 discount = 4500. Counting the flowers
        // singly would give 5500.
        QCOMPARE(created.value("total").toDouble(), 4500.0);
        QCOMPARE(created.value("paymentStatus").toString(), QStringLiteral("partial"));

        const QJsonObject tulips{{"productName", "Tulips"}, {"unitPrice", 20000}, {"quantity", 1}};
        // Only the lines are sent, with neither the discount nor the group price. The order must
        // keep both: 4000 + 1000 + 20000 - 500 = 24500. Without the pinned price it would be
        // 25500, without the discount 25000.
        const QJsonObject edited = json("PATCH", "/orders/" + id, QJsonObject{{"items", QJsonArray{rose, fern, card, tulips}}}).toObject();
        QCOMPARE(edited.value("total").toDouble(), 24500.0);
        QCOMPARE(edited.value("items").toArray().last().toObject().value("total").toDouble(), 20000.0);
        QCOMPARE(edited.value("paymentStatus").toString(), QStringLiteral("partial"));
        // The rest is 24500 - 2000 paid at first = 22500. Were the total counted differently after
        // the edit, this payment would not match it.
        const QJsonObject delivered =
            json("PATCH", "/orders/" + id,
                 QJsonObject{{"status", "delivered"}, {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 22500}}}}})
                .toObject();
        QCOMPARE(delivered.value("total").toDouble(), 24500.0);
        QCOMPARE(delivered.value("paymentStatus").toString(), QStringLiteral("paid"));
    }

    // An open order holds its ready bouquet at its point: the till reads it
    // as reserved, and the stock rows say the same (reserved, available and
    // sold out). Cancelled, it is free again; delivered, it leaves the stock.
    void readyBouquetIsHeld()
    {
        // The answer is an object from variant id to the quantity held. A variant that nothing
        // holds has no key, and reading it gives 0.
        const auto reserved = [this](const QString& location) {
            return json("GET", "/inventory/reserved?locationId=" + location).toObject();
        };
        // Every stock row at the location holds what the till reads as reserved.
        const auto rowsAgree = [this, &reserved](const QString& location) {
            // Gives the id of the first variant that disagrees, so a failed comparison names it,
            // and an empty string when all rows agree. A list with no rows gets its own text,
            // since it would otherwise pass unchecked.
            const QJsonObject held = reserved(location);
            const QJsonArray rows = json("GET", "/inventory?limit=1000&locationId=" + location).toObject().value("data").toArray();
            for (const QJsonValue& v : rows) {
                const QJsonObject row = v.toObject();
                const QString variant = row.value("variantId").toString();
                // Both figures are checked: reserved must equal the till's, and available must be
                // the quantity less that. A piece on hand that is held gives 1 - 1 = 0.
                if (row.value("reserved").toDouble() != held.value(variant).toDouble()
                    || row.value("available").toDouble() != row.value("quantity").toDouble() - held.value(variant).toDouble())
                    return variant;
            }
            return rows.isEmpty() ? QStringLiteral("no rows") : QString();
        };
        const auto bouquetRow = [this] {
            const QJsonArray rows =
                json("GET", "/inventory?limit=1000&locationId=loc-main&search=tulip%20morning").toObject().value("data").toArray();
            // Anything but exactly one match gives an empty object, so the first check, which
            // expects a quantity of 1, would fail.
            return rows.size() == 1 ? rows.first().toObject() : QJsonObject();
        };
        const auto soldOut = [this] {
            QStringList out;
            for (const QJsonValue& v : json("GET", "/inventory?limit=1000&locationId=loc-main&outOfStock=true").toObject().value("data").toArray())
                out << v.toObject().value("variantId").toString();
            return out;
        };
        // The same fact as soldOut(), but taken from the summary, so that the list's filter and
        // the summary's count are both tested.
        const auto soldOutCount = [this] {
            return json("GET", "/inventory/summary?locationId=loc-main").toObject().value("outOfStock").toInt();
        };
        QCOMPARE(rowsAgree("loc-main"), QString());
        QCOMPARE(rowsAgree("loc-chilanzar"), QString());
        QCOMPARE(bouquetRow().value("quantity").toDouble(), 1.0);
        QCOMPARE(bouquetRow().value("available").toDouble(), 1.0);
        QVERIFY(!soldOut().contains("bqv-demo-2"));
        const int soldOutBefore = soldOutCount();
        // Other seeded orders may hold bouquets too, so later answers are compared with this first
        // reading and not with an empty object.
        const QJsonObject seeded = reserved("loc-main");
        QVERIFY(!seeded.contains("bqv-demo-2"));
        const QJsonObject created =
            json("POST", "/orders",
                 QJsonObject{{"locationId", "loc-main"}, {"channel", "manual"},
                             {"items", QJsonArray{QJsonObject{{"productId", "bq-demo-2"}, {"variantId", "bqv-demo-2"}, {"productName", "Tulip morning"},
                                                              {"unitPrice", 180000}, {"quantity", 1}},
                                                  QJsonObject{{"productId", "prd-027"}, {"variantId", "var-027-1"}, {"productName", "Greeting card"},
                                                              {"unitPrice", 5000}, {"quantity", 1}}}}},
                 201)
                .toObject();
        const QString id = created.value("id").toString();
        QJsonObject held = seeded;
        held.insert("bqv-demo-2", 1);
        QCOMPARE(reserved("loc-main"), held);  // the bouquet only: the card is not a ready bouquet
        QVERIFY(!reserved("loc-chilanzar").contains("bqv-demo-2"));
        QCOMPARE(rowsAgree("loc-main"), QString());
        QCOMPARE(bouquetRow().value("reserved").toDouble(), 1.0);
        // The quantity stays 1 while the order is open; only the available figure drops to 0, and
        // that is what makes the row sold out.
        QCOMPARE(bouquetRow().value("available").toDouble(), 0.0);
        QVERIFY(soldOut().contains("bqv-demo-2"));
        // The ready bouquet's record counts the pieces on hand, as the stock
        // row's quantity does; it is still there to be opened.
        QJsonObject ready;
        // Looked up among the available ones: held by an order, the bouquet must still be listed
        // there.
        for (const QJsonValue& v : json("GET", "/composites?status=available").toArray())
            if (v.toObject().value("id").toString() == QLatin1String("bq-demo-2")) ready = v.toObject();
        QCOMPARE(ready.value("stock").toDouble(), bouquetRow().value("quantity").toDouble());
        // The count goes up by one for the bouquet; the greeting card in the same order must not
        // add to it.
        QCOMPARE(soldOutCount(), soldOutBefore + 1);

        json("PATCH", "/orders/" + id, QJsonObject{{"status", "cancelled"}});
        QCOMPARE(reserved("loc-main"), seeded);
        QCOMPARE(rowsAgree("loc-main"), QString());
        QCOMPARE(bouquetRow().value("available").toDouble(), 1.0);
        QCOMPARE(soldOutCount(), soldOutBefore);
        // Opened again, the order takes its hold back, so the delivery that follows starts from a
        // held bouquet.
        json("PATCH", "/orders/" + id, QJsonObject{{"status", "pending"}});
        QCOMPARE(reserved("loc-main"), held);

        json("PATCH", "/orders/" + id, QJsonObject{{"status", "delivered"}});
        // Delivery ends the hold and takes the piece together, so quantity, reserved and available
        // are all 0. If only the hold ended, the bouquet would be for sale again.
        QCOMPARE(reserved("loc-main"), seeded);
        QCOMPARE(api->stockOf("org-demo", "bqv-demo-2", "loc-main"), 0.0);
        QCOMPARE(rowsAgree("loc-main"), QString());
        QCOMPARE(bouquetRow().value("reserved").toDouble(), 0.0);
        // The newest movement is the bouquet leaving: one piece out, written as -1, with the
        // order's number as its reference.
        const QJsonObject move = json("GET", "/inventory/movements?limit=1").toObject().value("data").toArray().first().toObject();
        QCOMPARE(move.value("variantId").toString(), QStringLiteral("bqv-demo-2"));
        QCOMPARE(move.value("quantity").toDouble(), -1.0);
        QCOMPARE(move.value("referenceName").toString(), created.value("number").toString());
        QVERIFY(!json("GET", "/orders/" + id).toObject().contains("handedOver"));
        // Moved back and delivered again, it is neither held nor taken twice.
        json("PATCH", "/orders/" + id, QJsonObject{{"status", "in_delivery"}});
        // Unlike the return from cancelled to pending above, this one must not hold anything,
        // because the bouquet has already left the stock.
        QCOMPARE(reserved("loc-main"), seeded);
        json("PATCH", "/orders/" + id, QJsonObject{{"status", "delivered"}});
        // Taking it a second time would show here as -1.
        QCOMPARE(api->stockOf("org-demo", "bqv-demo-2", "loc-main"), 0.0);
    }

    void inquiries()
    {
        // Both the choice and the order of the new inquiries are checked.
        QCOMPARE(ids(json("GET", "/inquiries?status=new&page=1&limit=30")), (QStringList{"inq-301", "inq-302"}));
        QCOMPARE(ids(json("GET", "/inquiries")).size(), 4);
        QCOMPARE(ids(json("GET", "/inquiries?status=spam&includeSpam=true")), QStringList{"inq-305"});
        json("PATCH", "/inquiries/inq-301", QJsonObject{{"status", "resolved"}, {"outcome", "sold"}});
        QCOMPARE(json("GET", "/inquiries/inq-301").toObject().value("outcome").toString(), QStringLiteral("sold"));
        // A status the server does not know is refused.
        json("PATCH", "/inquiries/inq-301", QJsonObject{{"status", "gone"}}, 400);
        // The spaces around the text are trimmed before the note is kept.
        const QJsonObject note = json("POST", "/inquiries/inq-301/notes", QJsonObject{{"body", " call back "}}, 201).toObject();
        QCOMPARE(note.value("body").toString(), QStringLiteral("call back"));
        json("DELETE", "/inquiries/notes/note-1", {}, 403);  // another user's
        json("DELETE", "/inquiries/notes/" + note.value("id").toString());
        // The owner's own note could be deleted. The empty list relies on the inquiry having no
        // seeded notes.
        QVERIFY(json("GET", "/inquiries/inq-301").toObject().value("notes").toArray().isEmpty());
    }
};

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared.
KESTROVA_TEST_GUILESS(DevOrdersTest)

#include "test_dev_orders.moc"
