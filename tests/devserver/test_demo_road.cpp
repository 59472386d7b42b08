/*
 * Runs the real widgets against a DevServer in the same process, going from typed credentials to a
 * filled catalog. The base URL is set and the session loaded before the app is built, since the
 * screens work through the shared Api, Session and Store instances. Signing in and syncing finish
 * in the event loop, so the test polls for their results.
 */
#include "test_registry.h"
#include "shell_fixture.h"

#include "core/api_client.h"
#include "root/kestrova_app.h"
#include "core/session.h"
#include "core/store.h"
#include "dev_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"
#include "account/login_screen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// The first whole road against the development server: a newcomer signs in
// as the demo owner on the sign-in screen, the root shows the home shell and
// the catalog store syncs the demo shop.
class DemoRoadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }

    void ownerSignsInAndTheCatalogSyncs()
    {
        testsupport::FakePlatform platform;
        const QJsonObject fixture = testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath());
        testsupport::DevServer server(fixture);
        QVERIFY(server.start());
        core::Api::instance().setBaseUrl(server.baseUrl());
        testsupport::runTask(core::Session::instance().load());
        const auto owner = server.api().demoLogins().first();
        QCOMPARE(owner.role, QStringLiteral("owner"));

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout gives the app to the window, which is destroyed before the server because it
        // was declared later.
        auto* app = new root::KestrovaApp;
        layout->addWidget(app);
        window.resize(1280, 800);
        window.show();

        auto* login = app->findChild<account::LoginScreen*>();
        QVERIFY(login);
        login->switchButton()->click();
        login->emailField()->setText(owner.email);
        login->passwordField()->setText(owner.password);
        login->signInButton()->click();
        QTRY_COMPARE(app->page()->objectName(), QStringLiteral("homeShell"));
        QCOMPARE(app->page()->property("orgId").toString(), QStringLiteral("org-demo"));

        core::Store& store = core::Store::instance();
        // The sync runs on after the shell appears; a valid sync time marks its end, and the
        // counts below mean nothing before that.
        QTRY_VERIFY_WITH_TIMEOUT(store.syncedAt().isValid(), 10000);
        QCOMPARE(store.products().size(), server.api().rows("org-demo", "products").size());
        QCOMPARE(store.locations().size(), 2);
        QVERIFY(!store.items().isEmpty());
        QCOMPARE(core::Session::instance().locationId(), QStringLiteral("loc-main"));
        testsupport::grabToPng(&window, "demo_road_shell_wide");

        // Store and session outlive this test, so both are emptied; signing out must also bring
        // the sign-in screen back.
        testsupport::runTask(store.clearCatalog());
        testsupport::runTask(core::Session::instance().signOut());
        QTRY_VERIFY(app->findChild<account::LoginScreen*>());
    }
};

KESTROVA_TEST(DemoRoadTest)
#include "test_demo_road.moc"
