// A day with the server away, against the development server's demo shop:
// a shift opened and a sale rung up while no answer comes, and an earlier
// sale returned meanwhile from its detail beside the sales table. Once the
// server answers again and the queues are sent, the shifts page, the sale's
// detail and its row in the sales list show what the server holds, without
// a refresh.

#include "test_registry.h"
#include "demo_shop_env.h"

#include "core/offline.h"
#include "kit/split_view.h"
#include "kit/table.h"
#include "kit/toast.h"
#include "sales/sale_detail_screen.h"
#include "sales/sale_return_page.h"
#include "sales/sales_screen.h"
#include "sales/shifts_actions.h"
#include "sales/shifts_list.h"
#include "sales/shifts_screen.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>

using namespace salestest;

namespace {

// An address on this machine where nothing listens: every request to it
// goes unanswered, as with the server stopped.
QString deadBaseUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return {};
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port);
}

}  // namespace

class OfflineRoadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init() { DemoShopEnv::setLanguage("ru"); }

    void screensShowTheServerOnceItIsBack()
    {
        DemoShopEnv env;
        core::Offline offline;
        core::installOfflineHooks(&offline);
        const auto uninstall = qScopeGuard([] { core::installOfflineHooks(nullptr); });
        runTask(offline.load());

        // Online: the sales table with the newest sale open beside it, and
        // the shifts page with no shift open.
        auto* salesScreen = new sales::SalesScreen(env.store);
        auto* split = new kit::SplitView(salesScreen, 460);
        env.show(split, 1400, 860);
        sales::SaleDetailScreen* detail = nullptr;
        QTRY_VERIFY((detail = visible<sales::SaleDetailScreen>(split)) && detail->sale().has_value());
        const QString saleId = detail->saleId();
        QCOMPARE(detail->sale()->value("status").toString(), QString("completed"));
        QWidget shiftsWindow;
        auto* shiftsLayout = new QVBoxLayout(&shiftsWindow);
        shiftsLayout->setContentsMargins(0, 0, 0, 0);
        auto* shiftsNavigator = new kit::Navigator(&shiftsWindow);
        shiftsLayout->addWidget(shiftsNavigator);
        auto* shifts = new sales::ShiftsScreen(env.store);
        (void)shiftsNavigator->push(shifts);
        shiftsWindow.resize(1280, 800);
        shiftsWindow.show();
        QTRY_VERIFY(!shifts->list()->loading() && !shifts->list()->items().isEmpty());
        sales::ShiftsPc* pc = shifts->desktop();
        QVERIFY(!pc->cardShift());

        // The server goes away: the shift opens on this device, the sale
        // waits in the outbox, the return in the offline queue.
        const QString online = core::Api::instance().baseUrl();
        const QString away = deadBaseUrl();
        QVERIFY(!away.isEmpty());
        core::Api::instance().setBaseUrl(away);
        runTask(env.store->openShift(50000));
        QVERIFY(env.store->shift()->value("id").toString().startsWith("local-"));
        const QJsonObject sale{{"locationId", core::Session::instance().locationId()},
                               {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 1}}}},
                               {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 60000}}}}};
        runTask(env.store->addSale(sale, QJsonObject{{"total", 60000}, {"lines", 1}}));
        QCOMPARE(env.store->outbox().size(), 2);
        QTRY_VERIFY(pc->findChild<QWidget*>("pending"));
        QVERIFY(!pc->cardShift());  // the card follows the server's list

        detail->runMenu("return");
        sales::SaleReturnPage* page = nullptr;
        QTRY_VERIFY((page = visible<sales::SaleReturnPage>(&env.window)));
        page->setPicked(page->form().lines().first().orderItemId, true);
        QTRY_VERIFY(page->submitButton()->isEnabled());
        page->submitButton()->click();
        QTRY_COMPARE(offline.queue().size(), 1);
        QTRY_VERIFY(!visible<sales::SaleReturnPage>(&env.window));
        QTRY_VERIFY(detail->writeWaiting());

        // Back: what waits is sent, and every screen shows the server's
        // records without being refreshed.
        core::Api::instance().setBaseUrl(online);
        for (int i = 0; i < 10 && !(env.store->outbox().isEmpty() && offline.queue().isEmpty()); ++i) {
            runTask(env.store->flush());
            runTask(offline.flush());
        }
        QVERIFY(env.store->outbox().isEmpty());
        QVERIFY(offline.queue().isEmpty());

        QTRY_VERIFY(pc->cardShift().has_value());
        QTRY_VERIFY(!pc->findChild<QWidget*>("pending"));
        QCOMPARE(pc->cardShift()->value("id").toString(), env.store->shift()->value("id").toString());
        QCOMPARE(core::asNum(pc->cardShift()->value("openingCash")), 50000.0);

        QTRY_VERIFY(!detail->writeWaiting() && detail->sale().has_value());
        QTRY_COMPARE(detail->sale()->value("status").toString(), QString("partial_return"));
        QCOMPARE(detail->sale()->value("returns").toArray().size(), 1);
        QTRY_VERIFY(salesScreen->sales().has_value());
        const auto listed = [&] {
            for (const QJsonObject& row : *salesScreen->sales())
                if (row.value("id").toString() == saleId) return row.value("status").toString();
            return QString();
        };
        QTRY_COMPARE(listed(), QString("partial_return"));
        testsupport::grabToPng(&env.window, "offline_road_sales_ru");
        testsupport::grabToPng(&shiftsWindow, "offline_road_shifts_ru");
        delete shiftsNavigator;
    }

    // Cash taken out while the server is away, and the shift closed: once
    // the server is back, with the store's flush first, the take-out reaches
    // the server before the closing, on a link where a take-out takes a
    // while to apply; the closed shift's expected cash holds it.
    void takeOutReachesItsShiftBeforeTheClosing_data()
    {
        QTest::addColumn<bool>("openedAway");
        QTest::addColumn<bool>("closedAway");
        QTest::newRow("closed while the server is away") << false << true;
        QTest::newRow("closed once it is back, the take-out still queued") << false << false;
        // Cash taken out under the local id of the shift: it goes under the
        // server's id once the opening has it.
        QTest::newRow("opened and closed while the server is away") << true << true;
    }
    void takeOutReachesItsShiftBeforeTheClosing()
    {
        QFETCH(bool, openedAway);
        QFETCH(bool, closedAway);
        testsupport::FakePlatform platform;
        testsupport::DevApi api(testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath()));
        testsupport::FakeApiServer server;
        bool down = false;
        bool closeArrived = false;
        QString opened;       // the id the server gave the shift
        QStringList applied;  // the shift's writes as the server applied them
        for (const QByteArray method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PATCH"), QByteArray("DELETE")})
            server.on(method, "/api/v1/*", [&](const testsupport::RecordedRequest& r) {
                if (down) return testsupport::FakeReply::close();
                if (r.method == "POST" && r.path.endsWith("/shifts/open")) {
                    const testsupport::FakeReply answer = api.handle(r);
                    opened = QJsonDocument::fromJson(answer.body).object().value("id").toString();
                    return answer;
                }
                if (r.method == "POST" && r.path.endsWith("/close")) {
                    closeArrived = true;
                    const testsupport::FakeReply answer = api.handle(r);
                    applied << QStringLiteral("close %1").arg(answer.status);
                    return answer;
                }
                if (r.method != "POST" || !r.path.endsWith("/expense")) return api.handle(r);
                // A slow link: the take-out is applied a while after it
                // arrived, or at once after a closing that overtook it.
                QElapsedTimer since;
                since.start();
                return testsupport::FakeReply::json(QJsonObject{}, 201).until([&api, &applied, &closeArrived, r, since] {
                    if (!closeArrived && since.elapsed() < 300) return false;
                    applied << QStringLiteral("take-out %1").arg(api.handle(r).status);
                    return true;
                });
            });
        QVERIFY(server.start());
        core::Api::instance().setBaseUrl(server.baseUrl());
        QVERIFY(testsupport::signInAsDemo(api));
        core::Offline offline;
        core::installOfflineHooks(&offline);
        runTask(offline.load());
        auto* store = new core::Store();
        store->setTicker(std::make_unique<storetest::ManualTicker>());
        store->setRetryTicker(std::make_unique<storetest::ManualTicker>());
        store->setOfflineLink(core::OfflineLink{
            .load = [&offline] { return offline.load(); },
            .startFlush = [&offline] { offline.flush(); },
            .flush = [&offline] { return offline.flush(); },
            .ownQueue = [&offline] { return offline.ownQueue(); },
            .holdWrites = [&offline](QObject* context, std::function<bool(const QJsonObject&)> holds) {
                offline.holdWrites(context, std::move(holds));
            },
            .adoptServerId = [&offline](QString localId, QString serverId) {
                return offline.adoptServerId(std::move(localId), std::move(serverId));
            },
        });
        const auto cleanup = qScopeGuard([&] {
            (void)QTest::qWaitFor([&] { return !store->busy() && !offline.flushing(); }, 10000);
            QTest::qWait(20);
            delete store;
            core::installOfflineHooks(nullptr);
            runTask(core::Session::instance().signOut());
        });
        runTask(store->start());
        runTask(store->sync());
        down = openedAway;
        runTask(store->openShift(100000));
        const QString id = store->shift()->value("id").toString();
        QVERIFY(!id.isEmpty());
        QCOMPARE(id.startsWith("local-"), openedAway);

        down = true;
        const QJsonValue takenOut = runTask(sales::postShiftExpense(id, QJsonObject{{"amount", 20000}, {"category", "Taxi"}}, "take-out-1"));
        QVERIFY(sales::isQueuedAnswer(takenOut));
        QCOMPARE(offline.ownQueue().size(), 1);
        if (!closedAway) down = false;
        const QJsonValue closed = runTask(sales::closeShiftWithCash(store, id, 75000, "close-1"));
        QVERIFY(sales::isQueuedAnswer(closed));
        QVERIFY(store->shiftPending());

        down = false;
        runTask(store->flush());
        QTRY_VERIFY(store->outbox().isEmpty() && offline.ownQueue().isEmpty());
        QCOMPARE(applied, (QStringList{"take-out 201", "close 200"}));
        QVERIFY(offline.ownRejected().isEmpty());
        QVERIFY(store->rejected().isEmpty());
        const QJsonObject shift = runTask(core::Api::instance().get("/shifts/" + opened, {}, false)).toObject();
        QCOMPARE(shift.value("status").toString(), QString("closed"));
        QCOMPARE(shift.value("expenseEntries").toArray().size(), 1);
        QCOMPARE(shift.value("expectedCash").toDouble(), 80000.0);
        QCOMPARE(shift.value("countedCash").toDouble(), 75000.0);
    }
};

KESTROVA_TEST(OfflineRoadTest)
#include "test_offline_road.moc"
