// The badge counter against the fake server: which counts it asks for, how
// failures keep old counts, the 3 s throttle of unforced refreshes and the
// single load in flight.
#include "home_shell_fixture.h"
#include "shell/nav_badges.h"

#include <QSignalSpy>
#include <QtTest>

using namespace shell;
using shelltest::ShellEnv;
using testsupport::FakeReply;
using testsupport::runTask;

// NavBadges is a single instance that outlives each ShellEnv, so init() starts it afresh on a new
// environment and cleanup() has to quiet it before that environment goes.
class NavBadgesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShellEnv> env;
    // The clock the badges read. It moves only when a test moves it, so throttle checks don't
    // depend on how fast the test runs.
    QDateTime now;
    NavBadges& badges = NavBadges::instance();

    // The orders badge is always pending + 3 here: the numeric string counts as 2, and 1.9 joins
    // the sum before it is cut. For pending 5 that is 8.9, shown as 8.
    void serveCounts(int pending, int unread, int soldOut)
    {
        env->server->on("GET", "/api/v1/orders/stats",
                        FakeReply::json(QJsonObject{{"pending", pending}, {"confirmed", "2"}, {"inDelivery", 1.9}}));
        env->server->on("GET", "/api/v1/inquiries/unread-count", FakeReply::json(QJsonObject{{"count", unread}}));
        env->server->on("GET", "/api/v1/inventory/sold-out-count", FakeReply::json(QJsonObject{{"count", soldOut}}));
    }
    // One load asks for the unread count once, so this equals the number of loads, but only while
    // the signed-in user has the inquiries tab.
    int loads() const { return env->server->count("GET", "/api/v1/inquiries/unread-count"); }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<ShellEnv>();
        now = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
        badges.setClock([this] { return now; });
        env->signIn(R"({"role":"owner","name":"Aziza"})");
        badges.start();
        // start() begins a load of its own. It has to end before the log is cleared, or its
        // requests would be added to those a test counts.
        QTRY_VERIFY(!badges.loading());
        env->server->clearLog();
    }
    void cleanup()
    {
        badges.stop();
        // A load still running after stop() would use the server that env.reset() destroys.
        QTRY_VERIFY(!badges.loading());
        env.reset();
    }

    void countsAndBadgeText()
    {
        serveCounts(5, 3, 1200);
        QSignalSpy changed(&badges, &NavBadges::changed);
        runTask(badges.refresh(true));
        QCOMPARE(badges.orders(), 8);  // 5 + "2" + 1.9 truncated after the sum
        QCOMPARE(badges.inquiries(), 3);
        QCOMPARE(badges.inventory(), 1200);
        QCOMPARE(badges.count("inventory"), 1200);
        QCOMPARE(badges.count("sales"), 0);
        QCOMPARE(changed.count(), 1);
        runTask(badges.refresh(true));
        QCOMPARE(changed.count(), 1);  // nothing changed: no notification
        QCOMPARE(NavBadges::badgeText(999), QStringLiteral("999"));
        QCOMPARE(NavBadges::badgeText(1000), QStringLiteral("999+"));
        // The 1200 loaded above goes through the same cap as 1000.
        QCOMPARE(NavBadges::badgeText(NavBadges::instance().inventory()), QStringLiteral("999+"));
    }

    void failuresKeepTheOldCount()
    {
        serveCounts(1, 2, 3);
        runTask(badges.refresh(true));
        env->server->on("GET", "/api/v1/orders/stats", FakeReply::error(500, "down"));
        // An array where an object is expected counts as a failure just like the 500 above, so
        // inquiries stays at 2.
        env->server->on("GET", "/api/v1/inquiries/unread-count", FakeReply::json(QJsonArray{1, 2}));
        env->server->on("GET", "/api/v1/inventory/sold-out-count", FakeReply::json(QJsonObject{{"count", 7}}));
        runTask(badges.refresh(true));
        // Still the first load's 1 + 2 + 1.9 = 4.9, cut to 4. The inventory request succeeded and
        // is taken over on its own.
        QCOMPARE(badges.orders(), 4);
        QCOMPARE(badges.inquiries(), 2);
        QCOMPARE(badges.inventory(), 7);
        // A zero that was really answered is no failure and does replace the old count.
        serveCounts(0, 0, 0);
        runTask(badges.refresh(true));
        QCOMPARE(badges.orders(), 3);  // 0 + 2 + 1
        QCOMPARE(badges.inquiries(), 0);
    }

    void onlyTheUsersTabsAreCounted()
    {
        serveCounts(1, 1, 1);
        env->signIn(R"({"role":"cashier","permissions":["pos","inquiries"]})");
        runTask(badges.refresh(true));
        QCOMPARE(env->server->count("GET", "/api/v1/orders/stats"), 0);
        QCOMPARE(env->server->count("GET", "/api/v1/inventory/sold-out-count"), 0);
        QCOMPARE(loads(), 1);
    }

    // With none of the counted tabs nothing is requested and the load ends
    // before it returns: the refresh, a start and a sync's end all cope.
    void aLoadWithNothingToAskEndsAtOnce()
    {
        serveCounts(1, 1, 1);
        env->signIn(R"({"role":"cashier","permissions":["pos"]})");
        runTask(badges.refresh(true));
        QVERIFY(!badges.loading());
        badges.start();
        QVERIFY(!badges.loading());
        // The badges react to the change from syncing to not syncing, so both states have to be
        // notified.
        env->store->syncing_ = true;
        env->store->notify();
        env->store->syncing_ = false;
        env->store->notify();
        QVERIFY(!badges.loading());
        runTask(badges.refresh(true));
        QCOMPARE(env->server->count("GET", "/api/v1/orders/stats") + loads()
                     + env->server->count("GET", "/api/v1/inventory/sold-out-count"),
                 0);
        QCOMPARE(badges.orders() + badges.inquiries() + badges.inventory(), 0);
    }

    // Unforced refreshes within 3 s of the last load's start are skipped;
    // forced ones are not.
    void throttle()
    {
        serveCounts(1, 1, 1);
        runTask(badges.refresh(true));
        QCOMPARE(loads(), 1);
        now = now.addSecs(1);
        runTask(badges.refresh());
        QCOMPARE(loads(), 1);
        // 1 s + 1999 ms is 2.999 s after the load began, the last millisecond inside the window.
        // At exactly 3 s a refresh goes through.
        now = now.addMSecs(1999);
        runTask(badges.refresh());
        QCOMPARE(loads(), 1);
        now = now.addMSecs(1);  // 3 s after the load started
        runTask(badges.refresh());
        QCOMPARE(loads(), 2);
        // Only 1 s after the second load, so an unforced refresh would be skipped here.
        now = now.addSecs(1);
        runTask(badges.refresh(true));
        QCOMPARE(loads(), 3);
    }

    // The window counts from the start of a load, not its end.
    void throttleCountsFromTheStart()
    {
        // The 200 ms delay is real time, while the throttle goes by the hand-moved clock.
        env->server->on("GET", "/api/v1/inquiries/unread-count", FakeReply::json(QJsonObject{{"count", 1}}).after(200));
        auto slow = badges.refresh(true);
        now = now.addSecs(4);  // the load is still running 4 s after its start
        QVERIFY(badges.loading());
        runTask(std::move(slow));
        // No clock time has passed since the load ended, but 4 s since it started. Counting from
        // the end would skip this refresh and leave loads() at 1.
        runTask(badges.refresh());
        QCOMPARE(loads(), 2);
    }

    void oneLoadInFlight()
    {
        env->server->on("GET", "/api/v1/inquiries/unread-count", FakeReply::json(QJsonObject{{"count", 4}}).after(200));
        auto first = badges.refresh(true);
        auto second = badges.refresh(true);
        // The second refresh is waited for first, so the 4 below shows that it did not return
        // early while the shared load was still running.
        runTask(std::move(second));
        QCOMPARE(badges.inquiries(), 4);  // the joined refresh ends with the load
        runTask(std::move(first));
        QCOMPARE(loads(), 1);
    }

    void startResetsTheCounts()
    {
        serveCounts(1, 2, 3);
        runTask(badges.refresh(true));
        // The slow reply leaves time to see the zeros before the new count arrives.
        env->server->on("GET", "/api/v1/inquiries/unread-count", FakeReply::json(QJsonObject{{"count", 9}}).after(200));
        badges.start();
        QCOMPARE(badges.orders(), 0);
        QCOMPARE(badges.inquiries(), 0);
        QTRY_COMPARE(badges.inquiries(), 9);
        QCOMPARE(badges.orders(), 4);
    }

    void followsTheStoreSyncsAndThePoll()
    {
        serveCounts(1, 1, 1);
        env->store->syncing_ = true;
        env->store->notify();
        QCOMPARE(loads(), 0);
        env->store->syncing_ = false;
        env->store->notify();  // a sync just ended: forced refresh
        QTRY_COMPARE(loads(), 1);
        // No sync came before this notification, so it must not load. The wait gives an unwanted
        // request time to show up.
        env->store->notify();
        QTest::qWait(50);
        QCOMPARE(loads(), 1);

        badges.stop();
        badges.setPollInterval(30);
        badges.start();
        // One load so far, one from start() and two ticks make 4. The test's clock stands still
        // meanwhile, so the ticks are not held back by the throttle.
        QTRY_VERIFY(loads() >= 4);  // the start's load and the ticks
        badges.stop();
        // A load begun before stop() may still finish, so the final number is read only after it
        // has.
        QTRY_VERIFY(!badges.loading());
        const int stopped = loads();
        // Long enough for three ticks of 30 ms, had the poll gone on.
        QTest::qWait(100);
        QCOMPARE(loads(), stopped);
        env->store->syncing_ = true;
        env->store->notify();
        env->store->syncing_ = false;
        env->store->notify();
        QTest::qWait(50);
        QCOMPARE(loads(), stopped);  // stopped: no longer follows the store
        // The interval belongs to the shared instance and would otherwise carry over into later
        // tests.
        badges.setPollInterval(NavBadges::kPollMs);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(NavBadgesTest)
#include "test_nav_badges.moc"
