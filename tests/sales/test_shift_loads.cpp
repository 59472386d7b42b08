// The loads and writes behind the shift and expense screens, against the
// fake server over real HTTP: paging, stale answers, errors, the month's
// total over every page, and writes that wait in the offline queue.

#include "test_registry.h"
#include "../core/store_env.h"

#include "core/offline.h"
#include "core/ui_language.h"
#include "sales/expense_lists.h"
#include "sales/shifts_actions.h"
#include "sales/shifts_list.h"

#include <QScopeGuard>

using namespace storetest;
using testsupport::RecordedRequest;

namespace {

// Ids run on from `from`, so a second page can continue the first without repeating a record:
// shiftRows(29, 30) gives s30 to s58.
QJsonArray shiftRows(int n, int from = 0)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i) out.append(QJsonObject{{"id", QStringLiteral("s%1").arg(from + i)}, {"status", "closed"}});
    return out;
}

// Each row has the amount 10, so an expected total is ten times the number of rows.
QJsonArray expenseRowsOf(int n, int from = 0)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", QStringLiteral("e%1").arg(from + i)}, {"category", "Rent"}, {"amount", 10}});
    return out;
}

QStringList idsOf(const QList<QJsonObject>& rows)
{
    QStringList out;
    for (const QJsonObject& r : rows) out << r.value("id").toString();
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it. The tests
// share only env, which is built anew each time, so a handler or a recorded request from one test
// is not seen by the next.
class ShiftLoadsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreEnv> env;

    // An empty location signs in without one; shiftLoadErrors uses that to check that the query
    // then has no locationId at all.
    void signedIn(const QString& location = "L1") { env->signIn("o1", "u1", location); }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<StoreEnv>();
        // The tests compare error texts word for word, such as "Needs internet", so the language
        // has to be fixed first.
        core::setUiLanguage(QStringLiteral("en"));
    }
    void cleanup() { env.reset(); }

    void shiftPages()
    {
        signedIn();
        // Page 1 is full at the limit of 30 and page 2 is one row short of it. That missing row is
        // what tells the list there is nothing further to load.
        env->server->on("GET", "/api/v1/shifts", [](const RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            return FakeReply::json(QJsonObject{{"items", page == 1 ? shiftRows(30) : shiftRows(29, 30)}});
        });
        sales::ShiftsList list;
        runTask(list.load());
        const RecordedRequest first = env->server->requests("GET", "/api/v1/shifts").first();
        QCOMPARE(first.query.queryItemValue("locationId"), QString("L1"));
        QCOMPARE(first.query.queryItemValue("limit"), QString("30"));
        QCOMPARE(list.items().size(), 30);
        QVERIFY(list.hasMore());
        // The three calls pin the edge of the range: 399 still asks for more, 400 does not, and a
        // negative value counts as inside it.
        QVERIFY(list.wantsMore(399));
        QVERIFY(list.wantsMore(-5));
        QVERIFY(!list.wantsMore(400));

        runTask(list.load(2));
        QCOMPARE(list.items().size(), 59);
        QCOMPARE(list.page(), 2);
        QVERIFY(!list.hasMore());
        // 0 lies well inside the range, so the refusal here comes from the short last page and not
        // from the position.
        QVERIFY(!list.wantsMore(0));

        // A refresh leaves only the fresh first page.
        runTask(list.load());
        QCOMPARE(list.items().size(), 30);
        QCOMPARE(list.page(), 1);
    }

    // A later page that answers after a refresh started is dropped.
    void pageOvertakenByARefresh()
    {
        signedIn();
        // Page 2 is a full page here and its answer is held back. If it were wrongly applied after
        // the refresh, the list would show 60 rows and page 2, which the checks below would catch.
        env->server->on("GET", "/api/v1/shifts", [](const RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            FakeReply reply = FakeReply::json(QJsonObject{{"items", page == 1 ? shiftRows(30) : shiftRows(30, 30)}});
            return page == 2 ? reply.after(300) : reply;
        });
        sales::ShiftsList list;
        runTask(list.load());
        // The task is kept instead of being waited for here, so the refresh finishes first. It is
        // still run to its end before the checks, because otherwise the late answer could arrive
        // after them and prove nothing.
        auto more = list.load(2);
        runTask(list.load());
        runTask(std::move(more));
        QCOMPARE(list.items().size(), 30);
        QCOMPARE(list.page(), 1);
        // Dropping the stale page must also leave the loading state finished, or the list would
        // look busy for good.
        QVERIFY(!list.loading());
    }

    void shiftLoadErrors()
    {
        signedIn("");
        // The connection is closed with no answer, so there is no server message to show and the
        // list gives its own text. The 500 further down does carry a message, and that one is
        // shown as it came.
        env->server->on("GET", "/api/v1/shifts", FakeReply::close());
        sales::ShiftsList list;
        runTask(list.load());
        QCOMPARE(list.error(), std::optional<QString>("Needs internet"));
        QVERIFY(!env->server->requests("GET", "/api/v1/shifts").first().query.hasQueryItem("locationId"));

        env->server->on("GET", "/api/v1/shifts", FakeReply::json(QJsonObject{{"items", shiftRows(2)}}));
        runTask(list.load());
        // A load that succeeds clears the error left by the one before.
        QCOMPARE(list.error(), std::nullopt);
        // A failed further page keeps the list and the page number.
        env->server->on("GET", "/api/v1/shifts", FakeReply::error(500, "Broken"));
        runTask(list.load(2));
        QCOMPARE(list.items().size(), 2);
        QCOMPARE(list.page(), 1);
        QCOMPARE(list.error(), std::optional<QString>("Broken"));
    }

    // The phone list: page 1 with the month's summary, both or nothing.
    void expensePages()
    {
        signedIn();
        // Expense rows come under "data", while shifts come under "items". Page 1 is full at the
        // limit of 40 and page 2 has 3 rows, which ends the paging at 43.
        env->server->on("GET", "/api/v1/expenses", [](const RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            return FakeReply::json(QJsonObject{{"data", page == 1 ? expenseRowsOf(40) : expenseRowsOf(3, 40)}});
        });
        env->server->on("GET", "/api/v1/expenses/summary", FakeReply::json(QJsonObject{{"expenses", 400}, {"income", 90}}));
        sales::ExpensePages pages;
        // A fixed day makes the expected start of the month, 2024-02-01, independent of the date
        // the test runs on.
        pages.setToday([] { return QDate(2024, 2, 17); });
        runTask(pages.load());
        QCOMPARE(pages.rows().size(), 40);
        QVERIFY(pages.hasMore());
        QCOMPARE(pages.summary()->value("expenses").toInt(), 400);
        const RecordedRequest summary = env->server->requests("GET", "/api/v1/expenses/summary").first();
        QCOMPARE(summary.query.queryItemValue("from"), QString("2024-02-01"));
        QCOMPARE(summary.query.queryItemValue("locationId"), QString("L1"));
        const RecordedRequest list = env->server->requests("GET", "/api/v1/expenses").first();
        QCOMPARE(list.query.queryItemValue("type"), QString("expense"));
        QCOMPARE(list.query.queryItemValue("limit"), QString("40"));

        runTask(pages.load(2));
        QCOMPARE(pages.rows().size(), 43);
        QVERIFY(!pages.hasMore());
        // Only page 1 asks for the summary, so the count stays at 1 after page 2 has loaded.
        QCOMPARE(env->server->count("GET", "/api/v1/expenses/summary"), 1);

        // A failed summary fails the whole first page: the rows stay.
        env->server->on("GET", "/api/v1/expenses/summary", FakeReply::error(500, "No summary"));
        // The list request itself still succeeds with 40 rows for page 1. Seeing 43 afterwards
        // shows that those new rows were held back because the summary failed.
        pages.setType("income");
        runTask(pages.load());
        QCOMPARE(pages.rows().size(), 43);
        QCOMPARE(pages.error(), std::optional<QString>("No summary"));
    }

    // More than 200 records in a month: every page is read and the total
    // covers all of them.
    void monthOfMoreThanAPage()
    {
        signedIn();
        env->server->on("GET", "/api/v1/expenses", [](const RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            return FakeReply::json(QJsonObject{{"data", page == 1 ? expenseRowsOf(200) : page == 2 ? expenseRowsOf(50, 200) : QJsonArray{}}});
        });
        // Categories may come as objects or as plain strings. Both forms end up as names, and the
        // empty one is left out.
        env->server->on("GET", "/api/v1/expenses/categories", FakeReply::json(arr(R"([{"category":"Rent"},"Water",""])")));
        sales::MonthExpenses month;
        month.setMonth(QDate(2024, 2, 10));
        runTask(month.load());
        QCOMPARE(month.rows().size(), 250);
        // 250 rows of 10 make 2500; the first page alone would give 2000.
        QCOMPARE(month.total(), 2500.0);
        QCOMPARE(month.categories(), (QStringList{"Rent", "Water"}));
        // With nothing selected before, the first row becomes the selection.
        QCOMPARE(month.selectedId(), QString("e0"));
        const auto asked = env->server->requests("GET", "/api/v1/expenses");
        // The second page has 50 rows, fewer than the 200 of the first, so no third request is
        // made.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].query.queryItemValue("from"), QString("2024-02-01"));
        // The month was set from its 10th day, yet the whole month is asked for; 2024 is a leap
        // year, so it ends on the 29th.
        QCOMPARE(asked[0].query.queryItemValue("to"), QString("2024-02-29"));
        QVERIFY(!asked[0].query.hasQueryItem("category"));
        QCOMPARE(asked[1].query.queryItemValue("page"), QString("2"));

        // The selection follows its record through a reload; a category is sent.
        month.select("e7");
        month.setCategory("Rent");
        runTask(month.load());
        QCOMPARE(month.selectedId(), QString("e7"));
        QCOMPARE(env->server->requests("GET", "/api/v1/expenses").last().query.queryItemValue("category"), QString("Rent"));
        // A new type clears the category and the selection.
        month.setType("income");
        // No load runs in between, so setType itself does the clearing.
        QCOMPARE(month.category(), QString());
        QCOMPARE(month.selectedId(), QString());
    }

    // A shift that is not the store's is closed on the server at once, with
    // the caller's key; with no answer the error reaches the caller and
    // nothing is queued.
    void closingAnotherShiftNeedsTheServer()
    {
        signedIn();
        // The id contains a space, which cannot stand raw in an HTTP request line, so this also
        // covers the encoding of ids in the path.
        env->server->on("POST", "/api/v1/shifts/s 1/close", FakeReply::close());
        const auto outcome = testsupport::outcomeOf(sales::closeShiftWithCash(env->store, "s 1", 0, "key-1"));
        QVERIFY(outcome.finished);
        QVERIFY2(outcome.errorAs<core::ApiException>(), "the step did not fail as expected (or did not end in time)");
        // Status 0 means that no HTTP answer came, as opposed to an error code sent by the server.
        QCOMPARE(outcome.errorAs<core::ApiException>()->status(), 0);
        env->server->on("POST", "/api/v1/shifts/s 1/close", FakeReply::json(obj(R"({"id":"s 1","status":"closed"})")));
        // The retry repeats the same key, which lets a server recognise it as the same closing if
        // the first attempt did arrive and only its answer was lost.
        const QJsonValue closed = runTask(sales::closeShiftWithCash(env->store, "s 1", 0, "key-1"));
        QCOMPARE(closed.toObject().value("status").toString(), QString("closed"));
        // A counted sum of zero is a real value and is sent as 0, not left out.
        QCOMPARE(env->server->requests("POST", "/api/v1/shifts/s 1/close").last().json().toObject(), obj(R"({"countedCash":0})"));
        for (const RecordedRequest& r : env->server->requests("POST", "/api/v1/shifts/s 1/close"))
            QCOMPARE(r.header("Idempotency-Key"), QByteArray("key-1"));
        QVERIFY(env->store->outbox().isEmpty());
    }

    // Cash taken out of another shift that waits in the offline queue goes
    // to the server before that shift's closing; while it cannot, the
    // closing is not sent and the caller hears that the server is needed.
    void closingAnotherShiftSendsItsTakeOutFirst()
    {
        signedIn();
        core::Offline offline;
        core::installOfflineHooks(&offline);
        // The guard also runs when a failed check returns early. It is declared after offline and
        // so is destroyed before it, which means the hooks never point to a dead object.
        const auto uninstall = qScopeGuard([] { core::installOfflineHooks(nullptr); });
        runTask(offline.load());
        // Through this link the store can reach the queue, so that a closing can first send what
        // is waiting there.
        env->store->setOfflineLink(core::OfflineLink{.flush = [&offline] { return offline.flush(); },
                                                     .ownQueue = [&offline] { return offline.ownQueue(); }});
        env->server->on("POST", "/api/v1/shifts/s 1/expense", FakeReply::close());
        QVERIFY(sales::isQueuedAnswer(runTask(sales::postShiftExpense("s 1", obj(R"({"amount":300})"), "key-3"))));
        // The closing would succeed if it were sent. A count of 0 below therefore shows that it
        // was held back, not that it failed on the way.
        env->server->on("POST", "/api/v1/shifts/s 1/close", FakeReply::json(obj(R"({"id":"s 1","status":"closed"})")));
        const auto outcome = testsupport::outcomeOf(sales::closeShiftWithCash(env->store, "s 1", 0, "key-4"));
        QVERIFY(outcome.finished);
        QVERIFY2(outcome.errorAs<core::ApiException>(), "the closing went out before the take-out");
        QCOMPARE(outcome.errorAs<core::ApiException>()->status(), 0);
        QCOMPARE(env->server->count("POST", "/api/v1/shifts/s 1/close"), 0);

        // The log is emptied so that the comparison below sees only the requests of the second
        // attempt.
        env->server->clearLog();
        env->server->on("POST", "/api/v1/shifts/s 1/expense", FakeReply::json(obj(R"({"id":"s 1"})"), 201));
        // Nothing here calls flush directly: the closing itself sends the waiting take-out. The
        // full list of requests is compared, so both the order and the absence of extra requests
        // are checked.
        runTask(sales::closeShiftWithCash(env->store, "s 1", 0, "key-4"));
        QStringList sent;
        for (const RecordedRequest& r : env->server->requests()) sent << r.method + " " + r.path;
        QCOMPARE(sent, (QStringList{"POST /api/v1/shifts/s 1/expense", "POST /api/v1/shifts/s 1/close"}));
        QVERIFY(offline.queue().isEmpty());
    }

    // Cash taken out while the server cannot be reached waits in the offline
    // queue and is sent once, with the key of its first attempt.
    void shiftExpenseQueuedThenSentOnce()
    {
        signedIn();
        core::Offline offline;
        core::installOfflineHooks(&offline);
        runTask(offline.load());
        env->server->on("POST", "/api/v1/shifts/s1/expense", FakeReply::close());
        const QJsonValue queued = runTask(sales::postShiftExpense("s1", obj(R"({"amount":300,"category":"Taxi"})"), "key-2"));
        QVERIFY(sales::isQueuedAnswer(queued));
        // The key is copied before clearLog removes the request it came from, so the later sending
        // can be compared with it.
        const QByteArray firstKey = env->server->requests("POST", "/api/v1/shifts/s1/expense").first().header("Idempotency-Key");
        QCOMPARE(firstKey, QByteArray("key-2"));
        QCOMPARE(offline.queue().size(), 1);

        env->server->clearLog();
        env->server->on("POST", "/api/v1/shifts/s1/expense", FakeReply::json(obj(R"({"id":"s1","expenses":300})")));
        runTask(offline.flush());
        // The second flush must find nothing left to send; a count of 1 below shows that the entry
        // left the queue after its first success.
        runTask(offline.flush());
        const auto sent = env->server->requests("POST", "/api/v1/shifts/s1/expense");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Idempotency-Key"), firstKey);
        QCOMPARE(sent.first().json().toObject(), obj(R"({"amount":300,"category":"Taxi"})"));
        QVERIFY(offline.queue().isEmpty());
        core::installOfflineHooks(nullptr);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated .moc included at the end, or its
// meta-object code is missing when linking.
KESTROVA_TEST(ShiftLoadsTest)
#include "test_shift_loads.moc"
