#include "test_registry.h"
#include "core/api_client.h"
#include "core/notifications.h"
#include "core/offline.h"
#include "core/session.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "kit/navigator.h"
#include "purchasing/purchases_screen.h"
#include "reports/ai_dialog.h"
#include "root/features.h"
#include "run_task.h"
#include "screens.h"
#include "settings/settings_ai.h"
#include "shell/feature_registry.h"
#include "shell/home_shell_tabs.h"
#include "shell/notifications_screen.h"
#include "shell_fixture.h"
#include "till/cart.h"

#include <QJsonArray>
#include <QJsonObject>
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
        core::Api::instance().setBaseUrl(server->baseUrl());
        testsupport::runTask(core::Session::instance().signIn(QJsonObject{
            {"token", "t"}, {"user", QJsonObject{{"id", "u1"}, {"role", "owner"}}}, {"org", QJsonObject{{"id", "o-links"}, {"storeType", "flowers"}}}}));
        testsupport::runTask(core::Offline::instance().clearCache());
    }
    void cleanup()
    {
        testsupport::runTask(core::Session::instance().signOut());
        server.reset();
        fake.reset();
    }

    void everyPageIsTheFeatures()
    {
        for (const shell::TabSpec& tab : shell::tabTable())
            QVERIFY2(!shell::features::isPlaceholder(tab.key), qPrintable(tab.key));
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
    }

    // The purchase screens' AI button opens the insight dialog of what to order.
    void purchasesAiButtonOpensTheInsight()
    {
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
        QTRY_VERIFY(dialog->data().has_value());
        QCOMPARE(dialog->data()->value("recommendations").toString(), QStringLiteral("Order roses before Friday."));
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("aiBody")));
    }
};

KESTROVA_TEST(FeatureLinksTest)

#include "test_feature_links.moc"
