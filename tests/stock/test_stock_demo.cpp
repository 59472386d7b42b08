#include "test_registry.h"
#include "core/api_client.h"
#include "core/session.h"
#include "core/store.h"
#include "kit/navigator.h"
#include "stock/adjust_sheet.h"
#include "stock/inventory_screen.h"
#include "stock/stock_pc.h"
#include "stock/stocktake_doc.h"
#include "stock/stocktake_screen.h"
#include "stock/stocktakes_screen.h"

#include "demo_env.h"
#include "dev_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"
#include "shell_fixture.h"
#include "stock_env.h"

#include <QLineEdit>
#include <QtTest>

using namespace stock;
using testsupport::runTask;

// The seeded flower shop on the development server: the stock view, an
// adjustment, and a stocktake counted by scanning and posted.
class StockDemoTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> platform;
    std::unique_ptr<testsupport::DevServer> server;

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        platform = std::make_unique<testsupport::FakePlatform>();
        server = std::make_unique<testsupport::DevServer>(
            testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath()));
        QVERIFY(server->start());
        core::Api::instance().setBaseUrl(server->baseUrl());
        testsupport::signInAsDemo(server->api());
        QVERIFY(core::Api::instance().hasToken());
        core::Store::SyncAnswers answers;
        answers.products = runTask(core::Api::instance().all("/products"));
        answers.locations = runTask(core::Api::instance().all("/locations"));
        runTask(core::Store::instance().adoptSyncAnswers(answers));
    }
    void cleanup()
    {
        runTask(core::Session::instance().signOut());
        server.reset();
        platform.reset();
    }

    void adjustOnTheDesktop()
    {
        const QString org = core::Session::instance().orgId();
        auto* view = new StockPc;
        stocktest::Host host(view, 1280, 820);
        QTRY_VERIFY_WITH_TIMEOUT(!view->loading(), 5000);
        QVERIFY(view->model().rows().size() > 20);
        QVERIFY(view->model().outCount() >= 1);
        QTRY_VERIFY(view->sideCard());
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_demo_desktop", 1280, 820).isEmpty());

        const PcRow row = view->model().rows().first();
        const QString variant = row.row.value("variantId").toString();
        const QString location = row.row.value("locationId").toString();
        const double before = server->api().stockOf(org, variant, location);
        auto adjusting = view->adjust(row.id, AdjustMode::add);
        QTest::qWait(50);
        auto* sheet = host.window->findChild<AdjustSheet*>();
        QVERIFY(sheet);
        sheet->qtyField()->setText("7");
        QTest::keyClick(sheet->qtyField(), Qt::Key_Return);
        runTask(std::move(adjusting));
        QCOMPARE(server->api().stockOf(org, variant, location), before + 7);
        QTRY_COMPARE(view->model().row(row.id)->row.value("quantity").toDouble(), before + 7);
    }

    void countAndPostAStocktake()
    {
        const QString org = core::Session::instance().orgId();
        auto* screen = new StocktakeScreen("stk-seed-3");
        stocktest::Host host(screen, 1280, 820);
        QTRY_VERIFY_WITH_TIMEOUT(screen->doc()->record(), 5000);
        QVERIFY(screen->isDesktopLayout());
        const int lines = screen->doc()->lines().size();
        // Scanning the barcode of a line that is not counted yet counts one.
        screen->codeField()->setText("4780001000008");
        QTest::keyClick(screen->codeField(), Qt::Key_Return);
        QTRY_VERIFY(screen->codeField()->text().isEmpty());
        QCOMPARE(screen->doc()->lines().size(), lines);
        QString tulip;
        for (const QJsonValue& v : screen->doc()->lines())
            if (v.toObject().value("variantId").toString() == "var-004-1") tulip = v.toObject().value("id").toString();
        QCOMPARE(screen->doc()->line(tulip)->value("countedQty").toDouble(), 1.0);
        screen->step(tulip, +1);
        QTRY_VERIFY(!screen->doc()->sending(tulip));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_demo_desktop", 1280, 820).isEmpty());

        // Post, setting the uncounted lines to zero.
        runTask(screen->doc()->post(true));
        QCOMPARE(screen->doc()->record()->value("status").toString(), QStringLiteral("posted"));
        QCOMPARE(server->api().stockOf(org, "var-004-1", "loc-main"), 2.0);
        QCOMPARE(server->api().stockOf(org, "var-004-2", "loc-main"), 0.0);
    }

    void stocktakesListFromTheSeed()
    {
        auto* screen = new StocktakesScreen;
        stocktest::Host host(screen, 1280, 820);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->loading(), 5000);
        QVERIFY(screen->rows().size() >= 2);
        QTRY_VERIFY(screen->hasDoc(screen->selected()->value("id").toString()));
        stocktest::StockEnv::setLanguage("ar");
        screen->setFilter("all");
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktakes_demo_desktop_ar", 1280, 820).isEmpty());
        stocktest::StockEnv::setLanguage("ru");
    }
};

KESTROVA_TEST(StockDemoTest)
#include "test_stock_demo.moc"
