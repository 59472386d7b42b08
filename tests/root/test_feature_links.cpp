/*
 * Checks that links lead to the features' own pages once root::registerFeatures() has registered
 * them. One test builds pages directly through shell::features and buildTargetPage(), one clicks
 * notification rows in a running home shell over the demo shop, and one opens the purchase insight
 * dialog against canned replies. The session, the API client and the offline cache are
 * process-wide, so init() points them at a fresh fake server and cleanup() signs out before that
 * server goes. Registration has to come before the first page is asked for.
 */
#include "test_registry.h"
#include "analytics/analytics_screen.h"
#include "core/api_client.h"
#include "core/notifications.h"
#include "core/offline.h"
#include "core/session.h"
#include "customers/customer_card.h"
#include "customers/customer_screen.h"
#include "demo_env.h"
#include "fake_api_server.h"
#include "home_shell_fixture.h"
#include "fake_platform.h"
#include "kit/navigator.h"
#include "purchasing/purchases_screen.h"
#include "reports/ai_dialog.h"
#include "root/features.h"
#include "run_task.h"
#include "screens.h"
#include "settings/settings_ai.h"
#include "shell/feature_registry.h"
#include "shell/home_shell.h"
#include "shell/home_shell_tabs.h"
#include "shell/notifications_screen.h"
#include "shell_fixture.h"
#include "till/cart.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QToolButton>
#include <QtTest>

#include <memory>

using testsupport::FakeApiServer;
using testsupport::FakeReply;

// The application with every feature registered, as the entry has it: no
// button leads to a page that stands in for a missing feature.
class FeatureLinksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::FakePlatform> fake;
    std::unique_ptr<FakeApiServer> server;

private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        root::registerFeatures();
    }
    void init()
    {
        fake = std::make_unique<testsupport::FakePlatform>();
        server = std::make_unique<FakeApiServer>();
        server->on("GET", "/api/v1/*", FakeReply::json(QJsonArray()));
        server->on("GET", "/api/v1/organizations/me", FakeReply::json(QJsonObject{{"id", "o-links"}, {"storeType", "flowers"}}));
        server->on("GET", "/api/v1/ai/purchase-recommendations",
                   FakeReply::json(QJsonObject{{"recommendations", "Order roses before Friday."},
                                               {"items", QJsonArray{QJsonObject{{"name", "Rose"}, {"currentStock", 4},
                                                                                {"daysLeft", 2}, {"suggestedQty", 40}}}}}));
        server->start();
        // The address is read after start() and set before signIn(), so requests made from sign-in
        // onwards go to the fake server.
        core::Api::instance().setBaseUrl(server->baseUrl());
        // Id and store type are the same as in the /organizations/me reply above, so a refresh
        // from the server cannot turn the shop into another one in mid-test.
        testsupport::runTask(core::Session::instance().signIn(QJsonObject{
            {"token", "t"}, {"user", QJsonObject{{"id", "u1"}, {"role", "owner"}}}, {"org", QJsonObject{{"id", "o-links"}, {"storeType", "flowers"}}}}));
        testsupport::runTask(core::Offline::instance().clearCache());
    }
    void cleanup()
    {
        // Signing out comes first, while the server and the platform it may still use exist. The
        // shell test below also calls cleanup() by hand, so it runs twice there; resetting an
        // empty unique_ptr does nothing.
        testsupport::runTask(core::Session::instance().signOut());
        server.reset();
        fake.reset();
    }

    void everyPageIsTheFeatures()
    {
        for (const shell::TabSpec& tab : shell::tabTable())
            QVERIFY2(!shell::features::isPlaceholder(tab.key), qPrintable(tab.key));
        // Takes ownership: the page is deleted when the lambda returns, after the result is worked
        // out, so a caller must finish with the page first and not touch it afterwards. A null
        // page counts as a failure, and a placeholder is looked for both as the page itself and
        // below it.
        const auto notPlaceholder = [](QWidget* page) {
            std::unique_ptr<QWidget> owned(page);
            return page && page->objectName() != QLatin1String("placeholderPage") &&
                   !page->findChild<QWidget*>(QStringLiteral("placeholderPage"));
        };
        QVERIFY(notPlaceholder(shell::features::profileScreen(false)));
        QVERIFY(notPlaceholder(shell::features::printerSettingsScreen(false)));
        QVERIFY(notPlaceholder(shell::features::saleDetailScreen(QStringLiteral("s-1"))));
        QVERIFY(shell::features::hasFeaturePage(QStringLiteral("order_form")));

        // The AI credit notifications open the AI features tab as a page.
        QWidget* ai = shell::buildTargetPage(core::NotificationTarget{core::NotificationTarget::Kind::AiPage, {}});
        QVERIFY(ai);
        QVERIFY(ai->findChild<settings::AiPoolsTab*>());
        QVERIFY(notPlaceholder(ai));
        QVERIFY(notPlaceholder(shell::buildTargetPage(core::NotificationTarget{core::NotificationTarget::Kind::Order, QStringLiteral("o-1")})));
        // The stock, customer-activity and revenue notifications open the
        // analytics screen under a bar with a way back.
        QWidget* analytics = shell::buildTargetPage(core::NotificationTarget{core::NotificationTarget::Kind::Analytics, {}});
        QVERIFY(analytics);
        QVERIFY(analytics->findChild<analytics::AnalyticsScreen*>());
        QVERIFY(analytics->findChild<QWidget*>(QStringLiteral("appBar")));
        QVERIFY(notPlaceholder(analytics));
        // A customer event opens the customer's card.
        QVERIFY(shell::notificationPages().customer);
        QWidget* customer = shell::notificationPages().customer(QStringLiteral("c-1"));
        auto* card = qobject_cast<customers::CustomerScreen*>(customer);
        QVERIFY(card);
        QCOMPARE(card->card().id(), QStringLiteral("c-1"));
        QVERIFY(notPlaceholder(customer));
    }

    // The demo shop raises a stock notification and a customer event today:
    // each opens its page under the shell's header, back returns to the list,
    // and the analytics page's till button selects the till.
    void notificationsOpenTheirPagesInTheShell()
    {
        // init() has signed in against the canned server; that session and server are taken down
        // first so that DemoApiEnv starts without them. env is declared before app, so the window
        // is destroyed before the environment it runs on.
        cleanup();
        testsupport::DemoApiEnv env;
        shelltest::RootWindow app(1280, 800);
        shell::HomeShell* home = app.shell();
        QVERIFY(home);
        kit::Navigator* inner = home->innerNavigator();
        QVERIFY(inner);
        // A QPointer, since the navigator may delete the page: back() uses it to tell that the
        // list is still alive after a pop.
        QPointer<shell::NotificationsScreen> list = new shell::NotificationsScreen(true);
        inner->push(list.data());
        const auto& feed = core::NotificationsFeed::instance();
        // The list shows today's events first and the feed's items after them, so item i sits in
        // row todayEvents().size() + i: with two events, item 0 is row 2. The size check covers
        // rows not built yet. The first item of the type wins, and null means there is none or its
        // row is missing.
        const auto rowOf = [&feed, &list](const QString& type) -> QWidget* {
            for (qsizetype i = 0; i < feed.items().size(); ++i)
                if (feed.items().at(i).value("type").toString() == type && feed.todayEvents().size() + i < list->rows().size())
                    return list->rows().at(feed.todayEvents().size() + i);
            return nullptr;
        };
        QTRY_VERIFY(!list->loading() && rowOf(QStringLiteral("low_stock")));
        QVERIFY(!feed.todayEvents().isEmpty());
        const int depth = inner->depth();

        const auto back = [&] {
            auto* bar = inner->topRoute()->findChild<QWidget*>(QStringLiteral("appBar"));
            QVERIFY(bar);
            QToolButton* button = bar->findChild<QToolButton*>();
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE(inner->depth(), depth);
            QTRY_VERIFY(list && list->isVisible());
        };

        QTest::mouseClick(rowOf(QStringLiteral("low_stock")), Qt::LeftButton);
        QTRY_COMPARE(inner->depth(), depth + 1);
        // Weak as well: the last check of this test waits for this pointer to become null.
        QPointer<analytics::AnalyticsScreen> screen = inner->topRoute()->findChild<analytics::AnalyticsScreen*>();
        QVERIFY(screen);
        QTRY_VERIFY(screen->isVisible());
        // A workspace: as wide as the tab would be, not a detail column.
        QCOMPARE(inner->topRoute()->findChild<QWidget*>(QStringLiteral("analyticsPage"))->width(), inner->width());
        QVERIFY(screen->width() > kit::AppRoute::detailWidth);
        testsupport::grabToPng(app.window.get(), QStringLiteral("notification_analytics_page"));
        back();

        QTest::mouseClick(list->rows().first(), Qt::LeftButton);  // today's event
        QTRY_COMPARE(inner->depth(), depth + 1);
        auto* card = inner->topRoute()->findChild<customers::CustomerScreen*>();
        QVERIFY(card);
        QCOMPARE(card->card().id(), feed.todayEvents().first().value("customerId").toString());
        QTRY_VERIFY(card->isVisible());
        testsupport::grabToPng(app.window.get(), QStringLiteral("notification_customer_page"));
        kit::Navigator::popFrom(card);
        QTRY_COMPARE(inner->depth(), depth);

        // The till button of the operations tab, from the page.
        QTest::mouseClick(rowOf(QStringLiteral("low_stock")), Qt::LeftButton);
        QTRY_COMPARE(inner->depth(), depth + 1);
        screen = inner->topRoute()->findChild<analytics::AnalyticsScreen*>();
        QVERIFY(screen);
        screen->setCurrentIndex(5);
        QAbstractButton* till = nullptr;
        // The assignment sits inside the polled condition, so the button is searched for again at
        // each try until the tab has built and shown it.
        QTRY_VERIFY((till = screen->findChild<QAbstractButton*>(QStringLiteral("newOrder"))) && till->isVisible());
        QTest::mouseClick(till, Qt::LeftButton);
        QTRY_COMPARE(home->selectedKey(), QStringLiteral("till"));
        // Choosing the till drops both the analytics page and the list beneath it, leaving only
        // the bottom route; the page is then deleted.
        QTRY_COMPARE(inner->depth(), 1);
        QTRY_VERIFY(!screen);
    }

    // The purchase screens' AI button opens the insight dialog of what to order.
    void purchasesAiButtonOpensTheInsight()
    {
        // A bare navigator is enough here: openAiInsight() gets only the page, and the dialog must
        // appear somewhere under the navigator that holds it.
        kit::Navigator window;
        window.resize(1280, 800);
        auto* page = new QWidget;
        window.pushRouteNow(new kit::Route(page));
        window.show();
        purchasing::PurchasesScreen::openAiInsight(page);
        QTRY_VERIFY(window.findChild<reports::AiDialog*>());
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("placeholderPage")));
        QTRY_COMPARE(server->count("GET", "/api/v1/ai/purchase-recommendations"), 1);
        auto* dialog = window.findChild<reports::AiDialog*>();
        // data() is an optional that stays empty until the reply is in, so it has to be waited for
        // before it is dereferenced below.
        QTRY_VERIFY(dialog->data().has_value());
        QCOMPARE(dialog->data()->value("recommendations").toString(), QStringLiteral("Order roses before Friday."));
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("aiBody")));
    }
};

KESTROVA_TEST(FeatureLinksTest)

#include "test_feature_links.moc"
