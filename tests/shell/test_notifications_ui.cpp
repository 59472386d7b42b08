/*
 * Drives the notification bell and the notifications screen with simulated clicks against a fake
 * API server. Both widgets read one shared NotificationsFeed, whose polling runs on timers that a
 * test fires by hand. A test installs its routes first and then builds the widgets, because their
 * requests fill the feed; it waits for those requests before checking badge, toast, rows or opened
 * pages. The alert sound, the page opener and the target pages are global hooks, so init() sets
 * them anew, and cleanup() resets the feed while the fake timers and platform still exist.
 */
#include "test_registry.h"
#include "shell_fixture.h"

#include "core/api_client.h"
#include "core/notifications.h"
#include "core/session.h"
#include "core/ui_language.h"
#include "kit/navigator.h"
#include "shell/notification_bell.h"
#include "shell/notifications_screen.h"
#include "kit/toast.h"

#include "../core/notifications_env.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "manual_timers.h"
#include "run_task.h"
#include "screens.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using core::NotificationsFeed;
using namespace kit;
using namespace shell;
using testsupport::FakeApiServer;
using testsupport::FakeReply;
using testsupport::runTask;

using namespace notificationstest;

namespace {

// Two unread rows, then two read ones, newest first. Tests rely on this order and on the unread
// count of 2 they serve with it. Of these rows, n1 carries the id of an order to open.
QJsonArray sampleRows()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {note("n1", "order_new", false, "New order #1042", "Bouquet of 15 red roses, delivery at 18:00",
                 now.addSecs(-120), "o-1042"),
            note("n2", "courier_delivered", false, "Order #1039 delivered", "", now.addSecs(-3 * 3600)),
            note("n3", "ai_credits_low", true, "AI credits are running low", "12 credits left", now.addDays(-1)),
            note("n4", "low_stock", true, "Low stock: white tulips", "7 stems left at Main store", now.addDays(-2))};
}

// Two of the three events are for today: daysUntil counts as 0 both as a number and as a string.
// The one 6 days ahead must not show up in rows or badge.
QJsonArray sampleEvents()
{
    return {QJsonObject{{"title", "Birthday of Dilnoza"}, {"daysUntil", 0},
                        {"customer", QJsonObject{{"id", "c7"}, {"name", "Dilnoza Karimova"}}}},
            QJsonObject{{"title", "Wedding anniversary"}, {"daysUntil", "0"}},
            QJsonObject{{"title", "Next week"}, {"daysUntil", 6}}};
}

// Left-clicks a widget in its middle.
void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

}  // namespace

class NotificationsUiTest : public QObject {
    Q_OBJECT

    FakeApiServer server;
    std::unique_ptr<testsupport::FakePlatform> fake;
    // Time-based work waits here until a test calls fire(), so no poll happens by itself in the
    // middle of a check.
    std::unique_ptr<testsupport::ManualTimers> timers;
    NotificationsFeed& feed = NotificationsFeed::instance();
    // Counts calls of the alert hook, which init() puts in place of a sound.
    int alerts = 0;

    // The unread count is served apart from the rows, so a test can have 99 unread with an empty
    // list. Calling it again replaces the answers for the next load.
    void serve(const QJsonArray& rows, int unread, const QJsonArray& events = {})
    {
        serveNotifications(server, rows, unread);
        server.on("GET", kEvents, FakeReply::json(events));
    }
    // Waits until every request that was started has been answered and seen.
    void settle(int lists)
    {
        // The argument is the total since init() cleared the log, not the number of further loads:
        // 1 after the first load, 2 after one poll.
        QTRY_COMPARE(server.count("GET", kList), lists);
        QTRY_COMPARE(server.count("GET", kCount), lists);
        // The counts tell that the server has seen the requests. The short wait lets the replies
        // reach the feed and the widgets.
        QTest::qWait(30);
    }

private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        QVERIFY(server.start());
    }
    void init()
    {
        // The server lives as long as the whole class, so routes and request counts of the
        // previous test have to go.
        server.clearRoutes();
        server.clearLog();
        fake = std::make_unique<testsupport::FakePlatform>();
        timers = std::make_unique<testsupport::ManualTimers>();
        core::Api::instance().setBaseUrl(server.baseUrl());
        // These tabs decide which targets a tap may open. A test that needs fewer rights signs in
        // again.
        signInWith({"orders", "analytics", "settings", "customers"});
        core::setUiLanguage("en");
        feed.reset();
        alerts = 0;
        NotificationBell::setAlertSound([this] { ++alerts; });
        // With no opener set, the bell opens its screen on the Navigator around it.
        NotificationBell::setPageOpener({});
        setNotificationPages({});
    }
    void cleanup()
    {
        // The feed is a singleton and outlives the test, so it is reset before the timers it polls
        // with are destroyed.
        feed.reset();
        timers.reset();
        fake.reset();
    }

    // The badge adds today's events to the unread count and is capped at 99: 99 + 0 shows "99", 99
    // + 1 shows "99+", and a sum of 0 shows nothing.
    void badge_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("events");
        QTest::addColumn<QString>("badge");
        QTest::newRow("nothing") << 0 << 0 << "";
        QTest::newRow("99 unread") << 99 << 0 << "99";
        QTest::newRow("99 and an event") << 99 << 1 << "99+";
        QTest::newRow("events only") << 0 << 2 << "2";
    }
    void badge()
    {
        QFETCH(int, unread);
        QFETCH(int, events);
        QFETCH(QString, badge);
        QJsonArray eventRows;
        for (int i = 0; i < events; ++i) eventRows.append(QJsonObject{{"title", "E"}, {"daysUntil", 0}});
        serve({}, unread, eventRows);
        NotificationBell bell;
        // settle() waits for the list and the count only, so the events request is awaited
        // separately.
        QTRY_COMPARE(server.count("GET", kEvents), 1);
        settle(1);
        QTRY_COMPARE(bell.badge(), badge);
        QCOMPARE(bell.toolTip(), QStringLiteral("Notifications"));
    }

    // The first load announces nothing; a notification that arrives at the
    // next poll sounds the alert and shows its title and body.
    void freshArrivalShowsToast()
    {
        serve(sampleRows(), 2);
        QWidget window;
        window.resize(900, 600);
        auto* bell = new NotificationBell(&window);
        window.show();
        settle(1);
        // Two unread rows have arrived, but they were there at the first load and so are not news.
        QCOMPARE(alerts, 0);
        QVERIFY(!currentToast(&window));

        QJsonArray rows = sampleRows();
        // Only the id n9 is new to the feed. The four older rows come again and must not be
        // announced, hence exactly one alert.
        rows.prepend(note("n9", "order_new", false, "New order #1043", "Peonies", QDateTime::currentDateTimeUtc()));
        serve(rows, 3);
        timers->fire(NotificationsFeed::kPollInterval);
        settle(2);
        QCOMPARE(alerts, 1);
        QVERIFY(currentToast(&window));
        QCOMPARE(currentToast(&window)->text(), QStringLiteral("New order #1043. Peonies"));
        QVERIFY(!currentToast(&window)->isError());
        QCOMPARE(bell->badge(), QStringLiteral("3"));
    }

    // A bell that goes away leaves a newer bell's pop-up in place and stops
    // the polling only when it was the last observer.
    void bellsShareTheFeed()
    {
        serve({}, 0);
        auto older = std::make_unique<NotificationBell>();
        NotificationBell newer;
        QCOMPARE(feed.attachCount(), 2);
        // The bell created last takes over the pop-ups, and destroying the older one below must
        // not clear that.
        QCOMPARE(feed.freshOwner(), &newer);
        older.reset();
        QCOMPARE(feed.freshOwner(), &newer);
        QVERIFY(feed.polling());
    }

    void bellOpensScreenAndReloadsAfter()
    {
        serve(sampleRows(), 2);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* nav = new Navigator;
        layout->addWidget(nav);
        auto* home = new QWidget;
        auto* bell = new NotificationBell(home);
        nav->push(home);
        window.resize(1000, 700);
        window.show();
        settle(1);

        // The bell sits in a page of the Navigator, so the tap pushes the screen there as a
        // standalone page, not an embedded one.
        tap(bell);
        QTRY_COMPARE(nav->depth(), 2);
        auto* screen = nav->topRoute()->findChild<NotificationsScreen*>();
        QVERIFY(screen);
        QVERIFY(!screen->embedded());
        QTRY_VERIFY(!screen->loading());
        // Taken after the screen has finished loading, so that the one extra list request can only
        // come from closing it.
        const int lists = server.count("GET", kList);
        nav->pop();
        QTRY_COMPARE(server.count("GET", kList), lists + 1);
    }

    // The opener is replaced while the page it opened is still showing (a
    // shell going away): the running opener keeps its captures.
    void openerReplacedWhileItRuns()
    {
        serve({}, 0);
        // Stands for the page being closed: the opener stays suspended until the test completes
        // it.
        Completion closed;
        QString seen;
        NotificationBell::setPageOpener(
            [closed, &seen, marker = QStringLiteral("first opener")](QWidget*, std::function<QWidget*()>, QString,
                                                                     std::function<QWidget*()>) -> QCoro::Task<> {
                Completion::Awaiter pageClosed = closed.wait();
                co_await pageClosed;
                seen = marker;
            });
        NotificationBell bell;
        auto opening = bell.open();
        // A coroutine lambda reads its captures from the closure object, not from its own frame.
        // If replacing the opener destroyed that closure while it is suspended, marker would
        // dangle on resuming, so the bell has to keep the running opener alive.
        NotificationBell::setPageOpener({});
        closed.complete();
        runTask(std::move(opening));
        QCOMPARE(seen, QStringLiteral("first opener"));
    }

    void bellUsesTheShellsOpener()
    {
        serve({}, 0);
        QString title;
        bool embedded = false;
        // Takes the place of a shell's opener. It gets a text key and a builder rather than a
        // finished widget, and here builds the page only to look at it.
        NotificationBell::setPageOpener([&](QWidget*, std::function<QWidget*()>, QString key,
                                            std::function<QWidget*()> build) -> QCoro::Task<> {
            title = key;
            // No navigator takes the page over, so the test owns and deletes it.
            std::unique_ptr<QWidget> page(build());
            embedded = static_cast<NotificationsScreen*>(page.get())->embedded();
            co_return;
        });
        NotificationBell bell;
        runTask(bell.open());
        QCOMPARE(title, QStringLiteral("notifications"));
        QVERIFY(embedded);
    }

    void screenListsEventsThenNotifications()
    {
        serve(sampleRows(), 2, sampleEvents());
        Navigator nav;
        nav.push(new QWidget);
        auto* screen = new NotificationsScreen(true);
        nav.push(screen);
        // The screen has to report loading before the event loop has delivered any reply, so that
        // it doesn't pass for empty.
        QVERIFY(screen->loading());
        nav.resize(1000, 720);
        nav.show();
        QTRY_VERIFY(!screen->loading());
        // Two events for today plus four notifications. Rows 0 and 1 are the events, 2 and 3
        // unread, 4 and 5 read.
        QTRY_COMPARE(screen->rows().size(), 6);
        QCOMPARE(screen->rows()[0]->objectName(), QStringLiteral("eventRow"));
        QCOMPARE(screen->rows()[1]->objectName(), QStringLiteral("eventRow"));
        QCOMPARE(screen->rows()[2]->objectName(), QStringLiteral("unreadRow"));
        QCOMPARE(screen->rows()[5]->objectName(), QStringLiteral("readRow"));
        QVERIFY(screen->readAllButton()->isVisible());
        // The event without a customer name says it is today.
        QVERIFY(screen->rows()[1]->findChild<QLabel*>() != nullptr);
        bool today = false;
        for (QLabel* l : screen->rows()[1]->findChildren<QLabel*>()) today |= l->text() == QStringLiteral("Today");
        QVERIFY(today);
        // Checks only that an image came out. Its content is not compared with anything.
        QVERIFY(!testsupport::grabToPng(&nav, QStringLiteral("notifications_embedded_1000"), 1000, 720).isEmpty());
    }

    // The same data on a standalone screen in a 420 pixel wide window has to give the same six
    // rows.
    void screenStandaloneNarrow()
    {
        serve(sampleRows(), 2, sampleEvents());
        Navigator nav;
        nav.push(new QWidget);
        auto* screen = new NotificationsScreen(false);
        nav.pushRouteNow(new AppRoute(screen, AppRoute::formWidth));
        nav.resize(420, 760);
        nav.show();
        QTRY_VERIFY(!screen->loading());
        QTRY_COMPARE(screen->rows().size(), 6);
        QVERIFY(!testsupport::grabToPng(&nav, QStringLiteral("notifications_standalone_420"), 420, 760).isEmpty());
    }

    void emptyScreenAndReadAll()
    {
        serve({}, 0);
        auto screen = std::make_unique<NotificationsScreen>(true);
        screen->resize(1000, 500);
        screen->show();
        QTRY_VERIFY(!screen->loading());
        auto* empty = screen->findChild<QLabel*>(QStringLiteral("emptyText"));
        QVERIFY(empty);
        QCOMPARE(empty->text(), QStringLiteral("All quiet"));
        QVERIFY(!screen->readAllButton()->isVisible());
        QVERIFY(!testsupport::grabToPng(screen.get(), QStringLiteral("notifications_empty"), 1000, 500).isEmpty());

        // Only today's events: "read_all" is offered and posts; the events stay.
        serve({}, 0, sampleEvents());
        server.on("POST", "/api/v1/notifications/read-all", FakeReply::json(QJsonObject()));
        // The screen is already loaded, so the new routes take effect only through an explicit
        // refresh.
        runTask(screen->refresh());
        QVERIFY(screen->readAllButton()->isVisible());
        tap(screen->readAllButton());
        QTRY_COMPARE(server.count("POST", "/api/v1/notifications/read-all"), 1);
        // Nothing is unread, so the 2 are today's events, which marking everything read does not
        // remove.
        QCOMPARE(feed.badgeCount(), 2);
    }

    // A tap marks the row read and opens what it concerns, when the user may.
    void tapOpensTargets()
    {
        serve(sampleRows(), 2, sampleEvents());
        // The wildcard answers the read mark of any row, while the checks below count posts by
        // exact path.
        server.on("POST", "/api/v1/notifications/*", FakeReply::json(QJsonObject()));
        QStringList opened;
        // Each builder notes what it was asked for and returns a plain label, so "opened" lists
        // the targets in order of opening.
        NotificationPages pages;
        pages.order = [&](const QString& id) {
            opened << "order:" + id;
            return new QLabel("order");
        };
        pages.customer = [&](const QString& id) {
            opened << "customer:" + id;
            return new QLabel("customer");
        };
        pages.aiTab = [&] {
            opened << "ai";
            return new QLabel("ai");
        };
        setNotificationPages(pages);
        Navigator nav;
        auto* screen = new NotificationsScreen(true);
        nav.push(new QWidget);
        nav.push(screen);
        nav.resize(1000, 700);
        nav.show();
        QTRY_COMPARE(screen->rows().size(), 6);

        // Rows 0 and 1 are events, so row 2 is n1, the first notification.
        tap(screen->rows()[2]);  // the new order
        QTRY_COMPARE(opened, QStringList{"order:o-1042"});
        QTRY_COMPARE(server.count("POST", "/api/v1/notifications/n1/read"), 1);
        // The empty base page, the notifications screen and the order page.
        QCOMPARE(nav.depth(), 3);
        QVERIFY(qobject_cast<AppRoute*>(nav.topRoute()));
        QCOMPARE(static_cast<AppRoute*>(nav.topRoute())->maxWidth(), AppRoute::detailWidth);
        nav.pop();

        // The AI credits row is read already: it opens without a read mark.
        auto ai = screen->tapNotification(feed.items()[2]);
        QCOMPARE(opened.last(), QStringLiteral("ai"));
        QVERIFY(nav.topRoute()->findChild<QWidget*>(QStringLiteral("aiPage")));
        nav.pop();
        runTask(std::move(ai));
        QCOMPARE(server.count("POST", "/api/v1/notifications/n3/read"), 0);

        // No page is opened here, so the task can end without a pop, and the list keeps its two
        // entries, the order and the AI tab.
        runTask(screen->tapNotification(feed.items()[1]));  // delivered: nothing to open
        QCOMPARE(opened.size(), 2);

        auto customer = screen->tapEvent(feed.todayEvents()[0]);
        QCOMPARE(opened.last(), QStringLiteral("customer:c7"));
        nav.pop();
        runTask(std::move(customer));
        runTask(screen->tapEvent(feed.todayEvents()[1]));  // no customer
        QCOMPARE(opened.size(), 3);

        // The customer builder is still set and the event still names c7, so only the absent tab
        // keeps the card from opening.
        signInWith({"orders"});  // no customers tab
        runTask(screen->tapEvent(feed.todayEvents()[0]));
        QCOMPARE(opened.size(), 3);
    }

    // An event names its customer in "customer.id" or in "customerId" (as
    // the customers' own lists do); either opens the card.
    void eventOpensItsCustomer_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<QString>("opened");
        QTest::addRow("customer.id") << QJsonObject{{"customer", QJsonObject{{"id", "c7"}}}} << "c7";
        QTest::addRow("customerId") << QJsonObject{{"customerId", "c8"}, {"customer", QJsonObject{{"name", "Aziza"}}}} << "c8";
        // With two different ids the nested customer.id wins over customerId.
        QTest::addRow("both") << QJsonObject{{"customerId", "c8"}, {"customer", QJsonObject{{"id", "c7"}}}} << "c7";
        // An empty nested id counts as absent, and customerId is used instead.
        QTest::addRow("empty customer.id") << QJsonObject{{"customerId", "c8"}, {"customer", QJsonObject{{"id", ""}}}} << "c8";
        // Only a string is taken as an id: the number 8 is not converted and nothing opens.
        QTest::addRow("number") << QJsonObject{{"customerId", 8}} << "";
        QTest::addRow("none") << QJsonObject{{"title", "Wedding"}} << "";
    }
    void eventOpensItsCustomer()
    {
        QFETCH(QJsonObject, event);
        QFETCH(QString, opened);
        serve({}, 0, {});
        QStringList asked;
        NotificationPages pages;
        pages.customer = [&](const QString& id) {
            asked << id;
            return new QLabel("customer");
        };
        setNotificationPages(pages);
        Navigator nav;
        auto* screen = new NotificationsScreen(true);
        nav.push(new QWidget);
        nav.push(screen);
        // The event goes straight to tapEvent(), so the served event list can stay empty.
        auto tapped = screen->tapEvent(event);
        QCOMPARE(asked, opened.isEmpty() ? QStringList() : QStringList{opened});
        QCOMPARE(nav.depth(), opened.isEmpty() ? 2 : 3);
        // Closes the customer card so that the task can end. Without a card, a pop would take away
        // the notifications screen itself.
        if (!opened.isEmpty()) nav.pop();
        runTask(std::move(tapped));
    }

    void bellPng()
    {
        serve(sampleRows(), 2, sampleEvents());
        QWidget header;
        header.setAutoFillBackground(true);
        QPalette pal = header.palette();
        pal.setColor(QPalette::Window, Qt::white);
        header.setPalette(pal);
        auto* row = new QHBoxLayout(&header);
        row->addStretch(1);
        auto* bell = new NotificationBell;
        row->addWidget(bell);
        header.resize(200, 64);
        header.show();
        // 2 unread plus 2 events for today. Waiting for the number also makes sure that the
        // picture shows a loaded badge.
        QTRY_COMPARE(bell->badge(), QStringLiteral("4"));
        QVERIFY(!testsupport::grabToPng(&header, QStringLiteral("notification_bell_badge"), 200, 64).isEmpty());
        serve({}, 120);
        // Loads directly instead of firing the poll timer. With 120 unread and no events the sum
        // is over 99, so the badge is capped.
        runTask(feed.load());
        QCOMPARE(bell->badge(), QStringLiteral("99+"));
        QVERIFY(!testsupport::grabToPng(&header, QStringLiteral("notification_bell_99plus"), 200, 64).isEmpty());
    }
};

KESTROVA_TEST(NotificationsUiTest)
#include "test_notifications_ui.moc"
