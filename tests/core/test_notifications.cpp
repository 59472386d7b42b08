/*
 * Runs the shared NotificationsFeed against a local fake server and hand-fired timers, and checks
 * what it holds and what it announces. A test sets the server's list and count answers with
 * serve(), has the feed fetch them through attach(), load() or a fired timer, then compares
 * items(), the counts and the batches that the setFresh callback put into announced. The first
 * load after attaching or after a change of session is a quiet one, so tests of arrivals must let
 * it end before they serve new rows. The feed, Api and Session outlive a test, so init() and
 * cleanup() reset the feed around each one. The last tests cover the free functions that pick a
 * target and make texts.
 */
#include "test_registry.h"
#include "core/api_client.h"
#include "core/notifications.h"
#include "core/session.h"
#include "core/ui_language.h"

#include "fake_api_server.h"
#include "notifications_env.h"
#include "fake_platform.h"
#include "manual_timers.h"
#include "run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using core::NotificationsFeed;
using core::NotificationTarget;
using testsupport::FakeApiServer;
using testsupport::FakeReply;
using testsupport::runTask;

using namespace notificationstest;

namespace {

// Text that is not a JSON object gives an empty object and no error, so a typing mistake in a
// test's literal shows only as missing fields.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

class NotificationsTest : public QObject {
    Q_OBJECT

    FakeApiServer server;
    // Both are made anew in init() and dropped in cleanup(), the timers before the platform.
    std::unique_ptr<testsupport::FakePlatform> fake;
    std::unique_ptr<testsupport::ManualTimers> timers;
    NotificationsFeed& feed = NotificationsFeed::instance();
    // One entry for each call of the callback: the outer size counts announcements, the inner one
    // the rows told of together.
    QList<QList<QJsonObject>> announced;

    // The unread count is given apart from the rows and need not agree with them: one test serves
    // a single row with a count of 4. Calling it again replaces what the next load gets.
    void serve(const QJsonArray& rows, int unread) { serveNotifications(server, rows, unread); }
    // Attaches and waits until the seeding load has ended.
    void attachAndSeed()
    {
        // The count is taken first because the log may already hold list requests, as when a test
        // attaches a second time. Seeing the request is not enough: until seeding() turns false,
        // rows served next could still be taken for old ones.
        const int before = server.count("GET", kList);
        feed.attach();
        QTRY_COMPARE(server.count("GET", kList), before + 1);
        QTRY_VERIFY(!feed.seeding());
    }
private Q_SLOTS:
    void initTestCase()
    {
        // One server runs for the whole class; init() only clears its routes and log. The language
        // is fixed because later checks compare English texts such as "just now".
        QVERIFY(server.start());
        core::setUiLanguage("en");
    }
    void init()
    {
        server.clearRoutes();
        server.clearLog();
        fake = std::make_unique<testsupport::FakePlatform>();
        timers = std::make_unique<testsupport::ManualTimers>();
        core::Api::instance().setBaseUrl(server.baseUrl());
        core::Api::instance().setToken("tok");
        feed.reset();
        announced.clear();
        feed.setFresh(this, [this](const QList<QJsonObject>& rows) { announced << rows; });
        // attach() asks for the events too, so there is an empty answer ready. Tests that need a
        // birthday put their own in its place.
        server.on("GET", kEvents, FakeReply::json(QJsonArray()));
    }
    void cleanup()
    {
        // The feed goes first, while the timers and the platform it was used with still exist.
        feed.reset();
        timers.reset();
        fake.reset();
    }

    void listAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("array") << QByteArray("[{\"id\":\"1\"},{\"id\":\"2\"}]") << 2;
        QTest::newRow("data") << QByteArray("{\"data\":[{\"id\":\"1\"}]}") << 1;
        // An object without "data" is an empty list, not an error.
        QTest::newRow("no data") << QByteArray("{\"total\":3}") << 0;
        // The bare 1 is not an object but still takes up a row, so the result is as long as the
        // answer.
        QTest::newRow("odd elements") << QByteArray("[1,{\"id\":\"1\"}]") << 2;
    }
    void listAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, rows);
        QCOMPARE(core::notificationRows(QJsonDocument::fromJson(answer).isArray()
                                            ? QJsonValue(QJsonDocument::fromJson(answer).array())
                                            : QJsonValue(QJsonDocument::fromJson(answer).object()))
                     .size(),
                 rows);
    }

    // Notifications on the server when polling starts never pop up; the ones
    // that arrive later do, once, unless they are of a quiet type.
    void seedingThenFreshArrivals()
    {
        serve({note("1", "order_new"), note("2", "order_new", true)}, 1);
        attachAndSeed();
        QVERIFY(announced.isEmpty());
        QCOMPARE(feed.items().size(), 2);
        QCOMPARE(feed.unreadCount(), 1);
        QCOMPARE(server.requests("GET", kList).last().query.queryItemValue("limit"), QStringLiteral("20"));

        // Only row 3 is unknown to the feed; 1 and 2 were taken in by the seeding load. The
        // announcement therefore holds one row although the list has three.
        serve({note("3", "order_new", false, "New order", "2 roses"), note("1", "order_new"),
               note("2", "order_new", true)},
              2);
        QCOMPARE(timers->fire(NotificationsFeed::kPollInterval), 1);
        QTRY_COMPARE(feed.items().size(), 3);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first().size(), 1);
        QCOMPARE(core::freshNotificationText(announced.first()), QStringLiteral("New order. 2 roses"));

        // The same rows at the next poll announce nothing.
        timers->fire(NotificationsFeed::kPollInterval);
        // The three requests are the seeding load, the first poll and this one. They are counted
        // on arrival, before the feed has surely handled the answers, so the short wait gives a
        // wrong second announcement time to show.
        QTRY_COMPARE(server.count("GET", kList), 3);
        QTRY_COMPARE(server.count("GET", kCount), 3);
        QTest::qWait(50);
        QCOMPARE(announced.size(), 1);
    }

    void severalArrivalsInOneToast()
    {
        serve({}, 0);
        attachAndSeed();
        // All three types are announced, also "other_kind". The text names the first row and
        // counts the rest: 3 - 1 gives "(+2)".
        serve({note("a", "order_new", false, "First"), note("b", "courier_accepted"), note("c", "other_kind")}, 3);
        runTask(feed.load());
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first().size(), 3);
        QCOMPARE(core::freshNotificationText(announced.first()), QStringLiteral("First (+2)"));
    }

    // Another shop or user: the rows, counts and seen ids of the previous
    // session go at once, and the notifications the new one already has are
    // taken in quietly, never announced as new.
    void newSessionStartsAfresh_data()
    {
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("user");
        QTest::newRow("another shop") << "o2" << "u1";
        QTest::newRow("another user") << "o1" << "u2";
    }
    void newSessionStartsAfresh()
    {
        QFETCH(QString, org);
        QFETCH(QString, user);
        signInWith({"orders"});
        serve({note("1", "order_new")}, 1);
        server.on("GET", kEvents, FakeReply::json(QJsonArray{QJsonObject{{"daysUntil", 0}, {"title", "Birthday"}}}));
        attachAndSeed();
        // One unread notification and one event with daysUntil 0 make 2.
        QTRY_COMPARE(feed.badgeCount(), 2);

        // A load of the first shop still under way when the session changes.
        server.on("GET", kList, FakeReply::json(QJsonObject{{"data", QJsonArray{note("1", "order_new")}}}).after(200));
        // The answer is held for 200 ms and the task is kept without waiting for it. The next line
        // makes sure a request has reached the server before the session changes.
        auto late = feed.load();
        QVERIFY(server.waitForRequests(int(server.requests().size()) + 1));
        // Emptied before the sign-in, so that the first shop's birthday cannot be fetched again
        // and keep the badge above 0.
        server.on("GET", kEvents, FakeReply::json(QJsonArray()));
        runTask(core::Session::instance().signIn(QJsonObject{
            {"token", "tok2"}, {"user", QJsonObject{{"id", user}, {"role", "owner"}}}, {"org", QJsonObject{{"id", org}}}}));
        QVERIFY(feed.items().isEmpty());
        QCOMPARE(feed.badgeCount(), 0);
        QVERIFY(feed.seeding());
        // Twice the 200 ms delay, so the late answer has come in by the time the list is checked.
        QTest::qWait(400);
        QVERIFY(feed.items().isEmpty());  // the late answer was the previous shop's

        // The first load of the new session seeds: 7 and 8 fill the list unannounced. Only then
        // can row 9 in the following load count as new.
        serve({note("7", "order_new"), note("8", "order_new")}, 2);
        runTask(feed.load());
        QCOMPARE(feed.items().size(), 2);
        QVERIFY(announced.isEmpty());
        serve({note("9", "order_new"), note("7", "order_new"), note("8", "order_new")}, 3);
        runTask(feed.load());
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first().first().value("id").toString(), QString("9"));
        // init() does not touch the session, so without this the later tests would start signed in
        // as the second user.
        runTask(core::Session::instance().signOut());
    }

    void quietTypesNeverPopUp()
    {
        serve({}, 0);
        attachAndSeed();
        serve({note("q", "low_stock")}, 1);
        runTask(feed.load());
        QVERIFY(announced.isEmpty());
        // A quiet type is held back from the announcement only; it is still listed and still
        // counted as unread.
        QCOMPARE(feed.unreadCount(), 1);
        QCOMPARE(feed.items().size(), 1);
        // The batch must hold n alone, as q is both quiet and already known.
        serve({note("n", "order_new"), note("q", "low_stock")}, 2);
        runTask(feed.load());
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first().size(), 1);
        QCOMPARE(announced.first().first().value("id").toString(), QStringLiteral("n"));
    }

    void readArrivalsAreNotAnnounced()
    {
        serve({}, 0);
        attachAndSeed();
        serve({note("r", "order_new", true)}, 0);
        runTask(feed.load());
        QVERIFY(announced.isEmpty());
    }

    // A failure of either request changes nothing and tells nobody.
    void failedLoadKeepsEverything_data()
    {
        QTest::addColumn<bool>("listFails");
        QTest::newRow("list fails") << true;
        QTest::newRow("count fails") << false;
    }
    void failedLoadKeepsEverything()
    {
        QFETCH(bool, listFails);
        serve({note("1", "order_new")}, 1);
        runTask(feed.load());
        if (listFails)
            server.on("GET", kList, FakeReply::error(500, "down"));
        else
            server.on("GET", kCount, FakeReply::error(500, "down"));
        // Made after the good load, so it counts only what the failing one emits. The server still
        // offers the same row, so items() would look right even if half of the answer were taken
        // in; changed() staying at 0 rules that out.
        QSignalSpy changed(&feed, &NotificationsFeed::changed);
        runTask(feed.load());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(feed.items().size(), 1);
        QCOMPARE(feed.unreadCount(), 1);
    }

    void countThatIsNotAnObjectKeepsTheCount()
    {
        serve({note("1", "order_new")}, 4);
        runTask(feed.load());
        QCOMPARE(feed.unreadCount(), 4);
        // A list in place of the count object is ignored and 4 stays. A count sent as text is read
        // as a number and cut, not rounded: "9.8" becomes 9.
        server.on("GET", kCount, FakeReply::json(QJsonArray{7}));
        runTask(feed.load());
        QCOMPARE(feed.unreadCount(), 4);
        server.on("GET", kCount, FakeReply::json(QJsonObject{{"count", "9.8"}}));
        runTask(feed.load());
        QCOMPARE(feed.unreadCount(), 9);
    }

    void todaysEvents_data()
    {
        QTest::addColumn<QByteArray>("daysUntil");  // JSON of the value; empty: missing
        QTest::addColumn<bool>("today");
        QTest::newRow("number 0") << QByteArray("0") << true;
        QTest::newRow("text 0") << QByteArray("\"0\"") << true;
        QTest::newRow("missing") << QByteArray() << true;
        // A value that cannot be read as a number counts like a missing one, as today, so an event
        // is shown rather than lost.
        QTest::newRow("not a number") << QByteArray("\"soon\"") << true;
        QTest::newRow("number 1") << QByteArray("1") << false;
        QTest::newRow("text 1") << QByteArray("\"1\"") << false;
    }
    void todaysEvents()
    {
        QFETCH(QByteArray, daysUntil);
        QFETCH(bool, today);
        // The answer is put together as text so that the field can be left out, or be a number in
        // one row and a text in another.
        const QByteArray row = daysUntil.isEmpty() ? QByteArray("{\"title\":\"Birthday\"}")
                                                   : "{\"title\":\"Birthday\",\"daysUntil\":" + daysUntil + "}";
        server.on("GET", kEvents, FakeReply::text("[" + row + "]", 200, "application/json"));
        runTask(feed.loadEvents());
        QCOMPARE(feed.todayEvents().size(), today ? 1 : 0);
        QCOMPARE(feed.badgeCount(), today ? 1 : 0);
    }

    void markReadPostsOnceAndLowersTheCount()
    {
        // The slash and the plus in the id must be escaped in the address, as %2F and %2B; a bare
        // slash would split the id into two path segments.
        serve({note("a/b+1", "order_new"), note("x", "order_new", true)}, 1);
        runTask(feed.load());
        server.on("POST", "/api/v1/notifications/*", FakeReply::json(QJsonObject{{"ok", true}}));
        server.clearLog();
        const QJsonObject row = feed.items().first();
        // The task is started but not yet waited for. The count and the row must change at once,
        // before the server has answered.
        auto task = feed.markRead(row);
        QCOMPARE(feed.unreadCount(), 0);
        QVERIFY(feed.items().first().value("isRead").toBool());
        runTask(std::move(task));
        QCOMPARE(server.requests().first().method, QByteArray("POST"));
        QCOMPARE(server.requests().first().rawTarget, QByteArray("/api/v1/notifications/a%2Fb%2B1/read"));
        QCOMPARE(server.requests().first().json().toObject(), QJsonObject());
        QCOMPARE(server.count("GET", kList), 1);  // then it reloads

        // A read row sends nothing.
        server.clearLog();
        // The POST does not change the rows the fake server gives out, so after the reload the row
        // sure to be read is the last one, x.
        runTask(feed.markRead(feed.items().last()));
        QCOMPARE(server.requests().size(), 0);
    }

    void markReadFailureIsIgnored()
    {
        serve({note("1", "order_new")}, 1);
        runTask(feed.load());
        server.on("POST", "/api/v1/notifications/1/read", FakeReply::error(500, "down"));
        // With the list failing too, the reload cannot bring back the server's unread row. What is
        // checked is the feed's own mark, which stays although the server refused it.
        server.on("GET", kList, FakeReply::error(500, "down"));
        runTask(feed.markRead(feed.items().first()));
        QVERIFY(feed.items().first().value("isRead").toBool());
        QCOMPARE(feed.unreadCount(), 0);
    }

    // "read_all" marks every notification read; today's events keep counting.
    void readAllKeepsEvents()
    {
        serve({note("1", "order_new"), note("2", "order_new")}, 2);
        server.on("GET", kEvents, FakeReply::json(QJsonArray{parse("{\"title\":\"Birthday\",\"daysUntil\":0}")}));
        runTask(feed.load());
        runTask(feed.loadEvents());
        // Two unread notifications and one event of today. After readAll() the unread part is 0
        // and the event alone leaves 1.
        QCOMPARE(feed.badgeCount(), 3);
        server.on("POST", "/api/v1/notifications/read-all", FakeReply::json(QJsonObject()));
        // Set before the call, so that a reload made inside it agrees with what was just marked.
        serve({note("1", "order_new", true), note("2", "order_new", true)}, 0);
        runTask(feed.readAll());
        QCOMPARE(server.count("POST", "/api/v1/notifications/read-all"), 1);
        QCOMPARE(feed.unreadCount(), 0);
        QCOMPARE(feed.badgeCount(), 1);
        for (const QJsonObject& row : feed.items()) QVERIFY(row.value("isRead").toBool());
    }

    // The feed polls exactly while something observes it.
    void pollsWhileAttached()
    {
        serve({note("1", "order_new")}, 1);
        attachAndSeed();
        QTRY_COMPARE(server.count("GET", kEvents), 1);
        QCOMPARE(timers->running(NotificationsFeed::kPollInterval), 1);
        QCOMPARE(timers->running(NotificationsFeed::kEventsInterval), 1);
        feed.attach();  // a second observer starts nothing new
        QCOMPARE(timers->runningTotal(), 2);
        // Other tests attach and never detach, so this number is right only because feed.reset()
        // also forgets the observers.
        QCOMPARE(feed.attachCount(), 2);
        timers->fire(NotificationsFeed::kEventsInterval);
        QTRY_COMPARE(server.count("GET", kEvents), 2);

        feed.detach();
        QVERIFY(feed.polling());
        feed.detach();
        QVERIFY(!feed.polling());
        QCOMPARE(timers->runningTotal(), 0);
        // If the count could fall to -1, the next attach() would only bring it back to 0 and an
        // observer would be left without polling.
        feed.detach();  // never below zero
        QCOMPARE(feed.attachCount(), 0);

        // Attaching again re-seeds: what is on the server now is not news.
        serve({note("2", "order_new"), note("1", "order_new")}, 2);
        // Row 2 appeared while nothing observed the feed. It is new to the feed but must stay
        // unannounced, as the load after attaching seeds again.
        attachAndSeed();
        QVERIFY(announced.isEmpty());
        QCOMPARE(feed.attachCount(), 1);
    }

    void freshOwnerIsKept()
    {
        QObject newer;
        feed.setFresh(&newer, [](const QList<QJsonObject>&) {});
        // init() made this test the owner and newer has replaced it since. Clearing works only for
        // the current owner, so this call must change nothing.
        feed.clearFresh(this);  // an older bell leaving does not clear the newer one
        QCOMPARE(feed.freshOwner(), &newer);
        // The owner itself can clear, which also leaves the feed no pointer to an object that ends
        // with this test.
        feed.clearFresh(&newer);
        QCOMPARE(feed.freshOwner(), nullptr);
    }

    void target_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonValue>("orderId");
        QTest::addColumn<int>("kind");  // -1: none
        const QStringList all{"orders", "analytics", "settings"};
        QTest::newRow("order id") << all << "order_new" << QJsonValue("o1") << int(NotificationTarget::Kind::Order);
        QTest::newRow("order id beats type") << all << "low_stock" << QJsonValue("o1")
                                             << int(NotificationTarget::Kind::Order);
        // The order id decides alone: without the orders permission there is no target, though
        // analytics is allowed here.
        QTest::newRow("order id without orders tab") << QStringList{"analytics"} << "low_stock" << QJsonValue("o1")
                                                     << -1;
        QTest::newRow("empty order id") << all << "order_new" << QJsonValue("") << -1;
        // Only a text that is not empty counts as an order id. The number 5 gives no target, even
        // with all three permissions.
        QTest::newRow("numeric order id") << all << "order_new" << QJsonValue(5) << -1;
        QTest::newRow("insight") << all << "revenue_drop" << QJsonValue() << int(NotificationTarget::Kind::Analytics);
        QTest::newRow("insight without analytics") << QStringList{"orders"} << "dead_stock" << QJsonValue() << -1;
        QTest::newRow("ai credits") << all << "ai_credits_empty" << QJsonValue() << int(NotificationTarget::Kind::AiPage);
        QTest::newRow("ai credits without settings") << QStringList{"orders"} << "ai_credits_low" << QJsonValue() << -1;
        QTest::newRow("courier") << all << "courier_delivered" << QJsonValue() << -1;
    }
    void target()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QString, type);
        QFETCH(QJsonValue, orderId);
        QFETCH(int, kind);
        // notificationTarget() is not given the permissions but depends on the session, so the
        // sign-in has to come first.
        signInWith(permissions);
        const auto t = core::notificationTarget(type, orderId);
        // The optional kind is turned into a number, with -1 for no target, so that it compares
        // with the table's column.
        QCOMPARE(t ? int(t->kind) : -1, kind);
        if (t && t->kind == NotificationTarget::Kind::Order) QCOMPARE(t->orderId, orderId.toString());
    }

    void relativeTime_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << qint64(0) << "just now";
        QTest::newRow("59 s") << qint64(59) << "just now";
        QTest::newRow("future") << qint64(-3600) << "just now";
        QTest::newRow("1 min") << qint64(60) << "1 min ago";
        // Units are whole and rounded down: 3599 s is 59 min and 3600 s is 1 h, just as 86399 s is
        // still 23 h.
        QTest::newRow("59:59") << qint64(59 * 60 + 59) << "59 min ago";
        QTest::newRow("60 min") << qint64(3600) << "1 h ago";
        QTest::newRow("23:59") << qint64(24 * 3600 - 1) << "23 h ago";
        QTest::newRow("24 h") << qint64(24 * 3600) << "1 d ago";
        QTest::newRow("3 days") << qint64(3 * 24 * 3600 + 100) << "3 d ago";
    }
    void relativeTime()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::fromString("2024-05-01T12:00:00Z", Qt::ISODate);
        // The present is passed in as a fixed time, so the result does not depend on the clock.
        // The "future" row has -3600, which puts the moment an hour after now, and it reads "just
        // now".
        QCOMPARE(core::relativeTime(now.addSecs(-secondsAgo), now), text);
    }

    void freshText_data()
    {
        QTest::addColumn<QList<QJsonObject>>("rows");
        QTest::addColumn<QString>("text");
        QTest::newRow("title only") << QList<QJsonObject>{parse("{\"title\":\"Hi\"}")} << "Hi";
        QTest::newRow("with body") << QList<QJsonObject>{parse("{\"title\":\"Hi\",\"body\":\"there\"}")} << "Hi. there";
        // Only the first row gives title and body. The other two are empty and are merely counted,
        // 3 - 1 = 2.
        QTest::newRow("three") << QList<QJsonObject>{parse("{\"title\":\"Hi\",\"body\":\"b\"}"), parse("{}"), parse("{}")}
                               << "Hi. b (+2)";
    }
    void freshText()
    {
        QFETCH(QList<QJsonObject>, rows);
        QFETCH(QString, text);
        QCOMPARE(core::freshNotificationText(rows), text);
    }
};

KESTROVA_TEST(NotificationsTest)
#include "test_notifications.moc"
