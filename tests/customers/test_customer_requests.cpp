// What the customer models send and how they take the answers, against the
// fake server over real HTTP.

#include "test_registry.h"
#include "../core/api_test_fixture.h"

#include "customers/customer_card.h"
#include "customers/customer_form.h"
#include "customers/customer_insights.h"
#include "customers/customers_list.h"

#include "core/offline_rules.h"
#include "core/translations.h"
#include "run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace customers;
using testsupport::FakeReply;
using testsupport::runTask;

namespace {

// Runs the customer models against a fake HTTP server and checks both what they sent and what they
// kept. A test scripts the server's answers, runs a model's task to its end with runTask, then
// compares the recorded requests and the model's state. A closed connection stands for a lost
// network: writes then land in the queue that the fixture's hooks record, while reads report an
// error. Scripted answers, recorded requests and queue live in the one fixture, which is reset
// before each test, so a test has to script its own answers first.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }

// The rows are numbered from the given start, so tests can tell by the id which answer a row came
// from: a start of 200 gives c200, c201 and so on.
QJsonArray people(int n, int from = 0)
{
    QJsonArray rows;
    for (int i = 0; i < n; ++i) rows.append(QJsonObject{{"id", QString("c%1").arg(from + i)}, {"name", QString("N%1").arg(from + i)}});
    return rows;
}

}  // namespace

// QtTest calls init and cleanup around each test and around each row of a data-driven one, so
// request counts start anew for every row.
class CustomerRequestsTest : public QObject {
    Q_OBJECT
    ApiTestFixture fx;

    QStringList paths(const QByteArray& method) const
    {
        QStringList out;
        for (const auto& r : fx.server.requests())
            if (r.method == method) out << r.path.mid(7);
        return out;
    }

private Q_SLOTS:
    // The server is started once for the whole class; if this check fails, QtTest does not run the
    // tests.
    void initTestCase() { QVERIFY(fx.server.start()); }
    void init() { fx.reset(QStringLiteral("tok")); }
    void cleanup() { fx.tearDown(); }

    // ---- The editor --------------------------------------------------------

    // A new customer is posted first, then each pending event in order; an
    // event the server refuses is reported, the others still go.
    void createSendsCustomerThenEvents()
    {
        // The id holds a space on purpose. Answers are registered under the readable path, while
        // the request itself has to carry the space as %20, which the last check of this test
        // looks at.
        fx.server.on("POST", "/api/v1/customers", FakeReply::json(obj(R"({"id":"c 7","name":"Ann"})"), 201));
        // The answers are used up in order: the first event is refused, the second accepted.
        fx.server.onSequence("POST", "/api/v1/customers/c 7/events",
                             {FakeReply::error(400, "Date is in the past"), FakeReply::json(obj(R"({"id":"e2"})"), 201)});
        CustomerForm form;
        form.name = "Ann";
        form.events = {{" First ", QDate(2025, 3, 8)}, {"Second", QDate(2025, 4, 1)}};
        const SaveResult r = runTask(saveCustomer(form));
        // The save counts as done once the customer exists; a refused event does not undo it.
        QVERIFY(r.saved);
        QCOMPARE(r.customerId, QString("c 7"));
        // The message joins the trimmed title of the event with the server's own words, so the
        // user can tell which event is missing.
        QCOMPARE(r.refusedEvents, QStringList{"First: Date is in the past"});
        const auto& log = fx.server.requests();
        // One request for the customer and one for each of the two events. The events go under the
        // id the server answered with, so they cannot be sent before that answer.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0].json().toObject(), obj(R"({"name":"Ann","personalDiscount":0,"customFields":{},"tagIds":[]})"));
        QCOMPARE(log[1].json().toObject(), obj(R"({"title":"First","date":"2025-03-08"})"));
        QCOMPARE(log[2].json().toObject(), obj(R"({"title":"Second","date":"2025-04-01"})"));
        QCOMPARE(log[2].rawTarget, QByteArray("/api/v1/customers/c%207/events"));
    }

    void changeSendsEveryKey()
    {
        fx.server.on("PATCH", "/api/v1/customers/c1", FakeReply::json(obj("{}")));
        CustomerForm form(obj(R"({"id":"c1","name":"Ann","email":"a@x"})"), "general");
        // Clearing a filled field has to reach the server as null; leaving the key out would not
        // tell it that the address is gone.
        form.email.clear();
        form.events = {{"Ignored for a change", QDate(2025, 1, 1)}};
        const SaveResult r = runTask(saveCustomer(form));
        QVERIFY(r.saved);
        // A form with a record sends a single PATCH. Its pending events are not posted, as they
        // belong to the creation of a customer.
        QCOMPARE(fx.server.requests().size(), 1);
        // The shop is a general one, so the sizes are absent while the other empty fields are
        // named as null.
        QCOMPARE(fx.server.requests()[0].json().toObject(),
                 obj(R"({"name":"Ann","phone":null,"email":null,"instagram":null,"telegram":null,"address":null,
                    "notes":null,"personalDiscount":0,"gender":null,"customFields":{},"tagIds":[],"birthday":null})"));
    }

    void refusals_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        // The two messages about a phone or an e-mail already in use get a translated text; other
        // refusals, as in the last row, show the server's words unchanged.
        QTest::newRow("phone") << FakeReply::error(409, "Customer with this phone already exists") << text("cu_phone_taken");
        QTest::newRow("email") << FakeReply::error(409, "Customer with this email already exists") << text("cu_email_taken");
        QTest::newRow("other") << FakeReply::error(400, "Name too long") << QString("Name too long");
    }
    void refusals()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        fx.server.on("POST", "/api/v1/customers", reply);
        CustomerForm form;
        form.phone = "+1";
        // The pending event is there to prove that it is not sent: with the customer refused there
        // is no id to put it under, so the request count stays at one.
        form.events = {{"E", QDate(2025, 1, 1)}};
        const SaveResult r = runTask(saveCustomer(form));
        QVERIFY(!r.saved);
        QCOMPARE(r.error, text);
        QCOMPARE(fx.server.requests().size(), 1);
    }

    // Without a connection the customer and its events are queued, the
    // events under the customer's temporary id.
    void createOfflineQueuesEventsBehindTheCustomer()
    {
        fx.server.on("POST", "/api/v1/customers", FakeReply::close());
        // The id in the events path is made up during the save, so the pattern stands for whatever
        // it turns out to be.
        fx.server.on("POST", "/api/v1/customers/*", FakeReply::close());
        CustomerForm form;
        form.name = "Ann";
        form.events = {{"E", QDate(2025, 1, 1)}};
        const SaveResult r = runTask(saveCustomer(form));
        // A queued customer counts as saved, and the id handed back is a temporary one.
        QVERIFY(r.saved);
        QVERIFY(r.customerId.startsWith("local-"));
        QCOMPARE(fx.hooks->enqueued.size(), 2);
        // The order in the queue matters: the customer comes first, then the event, whose path
        // names the customer's temporary id. The path is kept without the /api/v1 prefix.
        QCOMPARE(fx.hooks->enqueued[1].path, "/customers/" + r.customerId + "/events");
        QVERIFY(r.refusedEvents.isEmpty());
    }

    void newTagGetsOneOfTheColours()
    {
        // The server sends back the tag it received with an id added, so the one comparison below
        // covers the request as well as the answer.
        fx.server.on("POST", "/api/v1/tags", [](const testsupport::RecordedRequest& rq) {
            QJsonObject tag = rq.json().toObject();
            tag.insert("id", "t5");
            return FakeReply::json(tag, 201);
        });
        // The function chooses an index among n colours; n - 1 takes the last one, which makes the
        // random choice predictable. The name is trimmed before it is sent.
        const QJsonObject tag = runTask(createTag("  Wholesale ", [](int n) { return n - 1; }));
        QCOMPARE(tag, obj(R"({"id":"t5","name":"Wholesale","color":"#F43F5E"})"));
    }

    // ---- The list ------------------------------------------------------------

    void pagesAndHasMore_data()
    {
        QTest::addColumn<int>("rows");
        // Whether another page may follow: a full page of 30 suggests it, 29 rows rule it out.
        QTest::addColumn<bool>("more");
        QTest::newRow("29") << 29 << false;
        QTest::newRow("30") << 30 << true;
    }
    void pagesAndHasMore()
    {
        QFETCH(int, rows);
        QFETCH(bool, more);
        fx.server.on("GET", "/api/v1/customers", FakeReply::json(QJsonObject{{"data", people(rows)}}));
        CustomersList list;
        list.setLocalSource({});
        runTask(list.load(1));
        QCOMPARE(list.hasMore(), more);
        QCOMPARE(list.customers().size(), rows);
        QVERIFY(!list.loading());
        // Scrolling near the end asks for the next page, but only while more rows may follow.
        list.scrolled(100);
        // Gives a request that should not happen the time to reach the server; without the wait
        // the count of 1 could pass too early.
        QTest::qWait(50);
        // A full first page leads to a second request, a short one does not.
        QCOMPARE(fx.server.count("GET", "/api/v1/customers"), more ? 2 : 1);
    }

    // Typing quickly sends one search, with the trimmed text; spaces send none.
    void searchWaitsForTheLastKeystroke()
    {
        fx.server.on("GET", "/api/v1/customers", FakeReply::json(people(2)));
        CustomersList list;
        list.setLocalSource({});
        list.setQuery("a");
        list.setQuery("an");
        list.setQuery(" ann ");
        QTest::qWait(150);
        // At 150 ms after the last change nothing has gone out yet; the next line then waits for
        // the one request.
        QCOMPARE(fx.server.count("GET", "/api/v1/customers"), 0);
        QTRY_COMPARE(fx.server.count("GET", "/api/v1/customers"), 1);
        const auto q = fx.server.requests()[0].query;
        QCOMPARE(q.queryItemValue("search"), QString("ann"));
        // A new search begins again at the first page.
        QCOMPARE(q.queryItemValue("page"), QString("1"));
        QCOMPARE(q.queryItemValue("limit"), QString("30"));
        // A query of spaces still loads the list again, but without a search item, so all
        // customers are asked for.
        list.setQuery("   ");
        QTRY_COMPARE(fx.server.count("GET", "/api/v1/customers"), 2);
        QVERIFY(!fx.server.requests()[1].query.hasQueryItem("search"));
    }

    // An older search that answers last does not replace the newer one.
    void latestLoadWins()
    {
        fx.server.on("GET", "/api/v1/customers", [](const testsupport::RecordedRequest& rq) {
            // The answer to "a" comes 300 ms late with c100, the one to "b" at once with c200, so
            // the ids tell which answer filled the list.
            const bool old = rq.query.queryItemValue("search") == "a";
            return FakeReply::json(people(1, old ? 100 : 200)).after(old ? 300 : 0);
        });
        CustomersList list;
        list.setLocalSource({});
        list.setQuery("a");
        // The first search must be on its way before the text changes, or the two changes would
        // merge into one request and no answers could cross.
        QTRY_COMPARE(fx.server.count("GET", "/api/v1/customers"), 1);
        list.setQuery("b");
        QTRY_VERIFY(!list.loaded().isEmpty());
        // Longer than the 300 ms delay, so the older answer has arrived by now and had its chance
        // to overwrite the rows.
        QTest::qWait(450);
        QCOMPARE(list.loaded().size(), 1);
        QCOMPARE(list.loaded()[0].value("id").toString(), QString("c200"));
        // The late answer must not leave the list marked as loading either.
        QVERIFY(!list.loading());
    }

    void failedLoadsKeepTheRows()
    {
        // The first page is full and the second fails, so the rows below can only come from the
        // first.
        fx.server.onSequence("GET", "/api/v1/customers", {FakeReply::json(people(30)), FakeReply::error(500, "Boom")});
        CustomersList list;
        list.setLocalSource({});
        runTask(list.load(1));
        runTask(list.load(2));
        QCOMPARE(list.error(), QString("Boom"));
        QCOMPARE(list.loaded().size(), 30);
        // The failed page is not counted: the list stays on page 1 and still reports more, so page
        // 2 can be asked for again.
        QCOMPARE(list.page(), 1);
        QVERIFY(list.hasMore());
        // Replaces the scripted answers by a dropped connection, which shows the text about
        // needing a connection instead of a server message.
        fx.server.on("GET", "/api/v1/customers", FakeReply::close());
        runTask(list.load(1));
        QCOMPARE(list.error(), text("need_online"));
    }

    // Each visit of a side tab loads it again; "all" keeps its rows.
    void sideTabsLoadEveryTime()
    {
        fx.server.on("GET", "/api/v1/customers", FakeReply::json(people(3)));
        // The birthdays come as a plain list and the events as an object with "data"; the tabs
        // take either form.
        fx.server.on("GET", "/api/v1/customers/birthdays", FakeReply::json(QJsonArray{obj(R"({"id":"c1","daysUntilBirthday":0})")}));
        fx.server.on("GET", "/api/v1/customers/events/upcoming", FakeReply::json(QJsonObject{{"data", QJsonArray{obj(R"({"title":"T"})")}}}));
        CustomersList list;
        list.setLocalSource({});
        runTask(list.load(1));
        list.switchTo(CustomersList::Tab::Birthdays);
        // The optional is empty until the first answer, which keeps "not loaded yet" apart from
        // "loaded and empty".
        QTRY_VERIFY(list.birthdays().has_value());
        list.switchTo(CustomersList::Tab::All);
        list.switchTo(CustomersList::Tab::Birthdays);
        // The rows were already there, yet the second visit sends a second request.
        QTRY_COMPARE(fx.server.count("GET", "/api/v1/customers/birthdays"), 2);
        list.switchTo(CustomersList::Tab::Events);
        QTRY_VERIFY(list.events().has_value());
        // The side rows follow the open tab: the events tab has one row.
        QCOMPARE(list.sideRows()->size(), 1);
        // Going back to the tab with all customers sent nothing, so the count is still that of the
        // first load.
        QCOMPARE(fx.server.count("GET", "/api/v1/customers"), 1);
    }

    // ---- The card ------------------------------------------------------------

    void salesPaging()
    {
        fx.server.on("GET", "/api/v1/customers/c1/sales", [](const testsupport::RecordedRequest& rq) {
            // Pages 1 and 2 hold 20 sales, page 3 holds 5, which adds up to the total of 45. The
            // ids start at 100, 200 and 300, so no two pages share one.
            const int page = rq.query.queryItemValue("page").toInt();
            return FakeReply::json(QJsonObject{{"data", people(page < 3 ? 20 : 5, page * 100)}, {"total", 45}});
        });
        fx.server.on("GET", "/api/v1/customers/c1", FakeReply::json(obj(R"({"id":"c1","name":"Ann"})")));
        fx.server.on("GET", "/api/v1/orders", FakeReply::json(QJsonArray{obj(R"({"id":"o1","number":7})")}));
        CustomerCard card("c1");
        // One refresh brings the record, the orders and the first page of sales, as the checks
        // below show.
        runTask(card.refresh());
        QCOMPARE(card.record()->value("name").toString(), QString("Ann"));
        QCOMPARE(card.orders().size(), 1);
        // The total less the rows loaded: 45 - 20 = 25, then 5 after the second page and 0 after
        // the third.
        QCOMPARE(card.salesLeft(), 25);
        runTask(card.loadMoreSales());
        QCOMPARE(card.salesLeft(), 5);
        runTask(card.loadMoreSales());
        QCOMPARE(card.salesLeft(), 0);
        QCOMPARE(card.sales().size(), 45);
        QVERIFY(!card.salesLoading());
        const auto orders = fx.server.requests("GET", "/api/v1/orders");
        // The orders are asked for by customer, at most 50 of them.
        QCOMPARE(orders[0].query.queryItemValue("customerId"), QString("c1"));
        QCOMPARE(orders[0].query.queryItemValue("limit"), QString("50"));
        QCOMPARE(fx.server.requests("GET", "/api/v1/customers/c1/sales")[0].query.queryItemValue("limit"), QString("20"));
    }

    // The queue lays an order taken while the server is away over every
    // list of orders it answers: the card lists only the customer's own, not
    // one taken without a customer nor one taken for another customer.
    void cardListsOnlyTheCustomersOrders()
    {
        // Builds a queued order as the overlay rules read it, with the given customer keys merged
        // into an otherwise equal body.
        const auto taken = [](const char* localId, const QJsonObject& customer) {
            QJsonObject body{{"locationId", "l"}, {"channel", "manual"}, {"items", QJsonArray{obj(R"({"productName":"Roses","unitPrice":5000,"quantity":3})")}}};
            for (auto it = customer.begin(); it != customer.end(); ++it) body.insert(it.key(), it.value());
            return QJsonObject{{"id", QString("q-") + localId}, {"localId", localId}, {"method", "POST"}, {"path", "/orders"}, {"body", body}};
        };
        // One order names a customer by name only, one carries another customer's id and one
        // carries c1; only the last belongs on this card.
        const QList<QJsonObject> queue{taken("local-1", {{"customerName", "Walk-in"}}), taken("local-2", {{"customerId", "c2"}}),
                                       taken("local-3", {{"customerId", "c1"}})};
        // The real overlay rules are used, so the test covers how they work together with the
        // card's own filter. The queue is captured by value because the fixture keeps the function
        // longer than this slot's variables live.
        fx.hooks->overlayFn = [queue](const QString& path, const QJsonValue& data) { return core::offline::overlay(queue, path, data); };
        // The server's rows: one naming the customer, one naming none.
        fx.server.on("GET", "/api/v1/orders",
                     FakeReply::json(QJsonObject{{"data", QJsonArray{obj(R"({"id":"o1","number":7,"customer":{"id":"c1","name":"Ann"}})"),
                                                                    obj(R"({"id":"o2","number":8})")}},
                                                 {"total", 2}}));
        CustomerCard card("c1");
        runTask(card.loadOrders());
        QStringList ids;
        for (const QJsonObject& o : card.orders()) ids << o.value("id").toString();
        // The queued order comes first and shows its temporary id, not the id of its queue entry.
        // o2 stays although it names no customer: the server sent it, whereas the queued order
        // without a customer id is left out.
        QCOMPARE(ids, (QStringList{"local-3", "o1", "o2"}));
    }

    void salesTotals_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("total");
        // A plain list has no total of its own, so its length is taken: two sales.
        QTest::newRow("plain list") << QByteArray(R"([{"id":"s1"},{"id":"s2"}])") << 2;
        QTest::newRow("object without total") << QByteArray(R"({"data":[{"id":"s1"}]})") << 0;
    }
    void salesTotals()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, total);
        fx.server.on("GET", "/api/v1/customers/c1/sales", FakeReply::text(answer, 200, "application/json"));
        CustomerCard card("c1");
        runTask(card.loadSales(1));
        QCOMPARE(card.salesTotal(), total);
        // With a total of 0 against one row answered the difference would be -1; the number of
        // sales left stops at 0, so no further page is offered.
        QCOMPARE(card.salesLeft(), 0);
    }

    void failedFirstLoadShowsTheError()
    {
        fx.server.on("GET", "/api/v1/customers/c1", FakeReply::error(404, "Customer not found"));
        CustomerCard card("c1");
        runTask(card.load());
        // The record stays empty after a failed first load, and the server's message is kept apart
        // from it.
        QVERIFY(!card.record());
        QCOMPARE(card.loadError(), QString("Customer not found"));
    }

    // Events written online reload the record; queued ones show at once.
    void eventWrites()
    {
        // This answer does not change during the test, so a reload would bring back e1 as it was
        // before the edits.
        fx.server.on("GET", "/api/v1/customers/c1", FakeReply::json(obj(R"({"id":"c1","events":[{"id":"e1","title":"A","date":"2025-03-08"}]})")));
        fx.server.on("POST", "/api/v1/customers/c1/events", FakeReply::json(obj(R"({"id":"e2"})"), 201));
        CustomerCard card("c1");
        runTask(card.load());
        auto added = runTask(card.saveEvent(std::nullopt, " B ", QDate(2025, 5, 1)));
        QCOMPARE(added.toastKey, QString("cu_event_added"));
        QVERIFY(!added.queued);
        // One request from the load and one from the reload after the accepted event.
        QCOMPARE(fx.server.count("GET", "/api/v1/customers/c1"), 2);
        QCOMPARE(fx.server.requests("POST", "/api/v1/customers/c1/events")[0].json().toObject(),
                 obj(R"({"title":"B","date":"2025-05-01"})"));

        // From here on writes lose their connection and are queued, while reading the record would
        // still work.
        fx.server.on("PATCH", "/api/v1/customers/c1/events/e1", FakeReply::close());
        fx.server.on("DELETE", "/api/v1/customers/c1/events/e1", FakeReply::close());
        fx.server.on("POST", "/api/v1/customers/c1/events", FakeReply::close());
        auto edited = runTask(card.saveEvent(QString("e1"), "A2", QDate(2025, 3, 9)));
        // Queued is reported apart from success, so the user sees that the change has not reached
        // the server yet.
        QVERIFY(edited.queued);
        QCOMPARE(edited.toastKey, QString("queued"));
        // The queued edit is laid over the record at once and marked, without a request for the
        // record.
        QCOMPARE(card.record()->value("events").toArray()[0].toObject(),
                 obj(R"({"id":"e1","title":"A2","date":"2025-03-09","_queued":true})"));
        auto queuedAdd = runTask(card.saveEvent(std::nullopt, "C", QDate(2025, 7, 1)));
        QVERIFY(queuedAdd.queued);
        const QJsonObject last = card.record()->value("events").toArray().last().toObject();
        QVERIFY(last.value("id").toString().startsWith("local-"));
        auto removed = runTask(card.deleteEvent("e1"));
        QVERIFY(removed.queued);
        // e1 and the queued event C made two; with e1 removed only C is left.
        QCOMPARE(card.record()->value("events").toArray().size(), 1);
        // Still the two requests from before: queued writes do not reload the record.
        QCOMPARE(fx.server.count("GET", "/api/v1/customers/c1"), 2);

        fx.server.on("DELETE", "/api/v1/customers/c1/events/x", FakeReply::error(404, "Event not found"));
        // A copy taken before the call, to show that a refused deletion leaves the record exactly
        // as it was.
        const QJsonObject before = *card.record();
        auto refused = runTask(card.deleteEvent("x"));
        QCOMPARE(refused.error, QString("Event not found"));
        QCOMPARE(*card.record(), before);
    }

    // ---- Insights ------------------------------------------------------------

    void insightsOffline_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        // Without a connection the insights show a text of their own; when the server refuses, its
        // message is shown as it is.
        QTest::newRow("no answer") << FakeReply::close() << text("cu_ai_offline");
        QTest::newRow("refused") << FakeReply::error(403, "AI is off") << QString("AI is off");
    }
    void insightsOffline()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        fx.server.on("GET", "/api/v1/ai/customer-insights", reply);
        QCOMPARE(runTask(fetchInsights()).error, error);
        // Insights are only read, and a failed read leaves nothing in the queue to be sent later.
        QVERIFY(fx.hooks->enqueued.isEmpty());
    }
};

KESTROVA_TEST_GUILESS(CustomerRequestsTest)
#include "test_customer_requests.moc"
