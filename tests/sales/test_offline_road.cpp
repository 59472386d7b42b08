// A day with the server away, against the development server's demo shop:
// a shift opened and a sale rung up while no answer comes, and an earlier
// sale returned meanwhile from its detail beside the sales table. Once the
// server answers again and the queues are sent, the shifts page, the sale's
// detail and its row in the sales list show what the server holds, without
// a refresh.

#include "test_registry.h"
#include "demo_shop_env.h"
#include "shift_dialogs.h"

#include "core/offline.h"
#include "kit/split_view.h"
#include "kit/button.h"
#include "kit/facts.h"
#include "kit/table.h"
#include "kit/toast.h"
#include "purchasing/purchasing_ui.h"
#include "purchasing/supplier_payment.h"
#include "sales/sale_detail_screen.h"
#include "sales/sale_return_page.h"
#include "sales/sales_screen.h"
#include "sales/shift_screen.h"
#include "sales/shifts_actions.h"
#include "sales/shifts_list.h"
#include "sales/shifts_screen.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScopeGuard>
#include <QTcpServer>

using namespace salestest;
using namespace shifttest;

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

// The development server's demo shop behind a link that is taken down and
// brought back at will, signed in as its owner, with an offline queue and a
// catalog store of their own. On this link a write of the offline queue that
// moves a drawer's cash takes a while to apply, unless a closing arrived
// meanwhile, which then overtook it. What the server applied of the drawer's
// writes is listed in order: "open", "close", "sale" (the outbox's),
// "take-out", "order" (placed with payments), "order paid" and "refund",
// followed by the status when it was refused.
struct SlowLinkShop {
    testsupport::FakePlatform platform;
    testsupport::DevApi api{testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath())};
    testsupport::FakeApiServer server;
    core::Offline offline;
    core::Store* store = nullptr;
    bool down = false;
    bool closeArrived = false;
    QString refusal;     // openings are refused with it, when set
    bool hang = false;   // while away, a refund's request waits for `released` before it is dropped
    bool released = false;
    bool hung = false;   // a refund's request was held
    QStringList opened;  // the ids the server gave the shifts it opened
    QStringList applied;
    bool holdChange = false;  // the next opening's or closing's answer waits for `changeLet`
    bool changeLet = false;
    bool changeHeld = false;  // such an answer was held

    SlowLinkShop()
    {
        for (const QByteArray method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PATCH"), QByteArray("DELETE")})
            server.on(method, "/api/v1/*", [this](const testsupport::RecordedRequest& r) { return answer(r); });
    }
    ~SlowLinkShop()
    {
        if (store) {
            (void)QTest::qWaitFor([&] { return !store->busy() && !offline.flushing(); }, 10000);
            QTest::qWait(20);
            delete store;
        }
        core::installOfflineHooks(nullptr);
        runTask(core::Session::instance().signOut());
    }

    bool start()
    {
        // Two writes never share a moment on the server: what arrived after
        // a closing is never booked on the shift it closed.
        api.now = [last = std::make_shared<QDateTime>()] {
            QDateTime t = QDateTime::currentDateTimeUtc();
            if (last->isValid() && t <= *last) t = last->addMSecs(1);
            *last = t;
            return t;
        };
        if (!server.start()) return false;
        core::Api::instance().setBaseUrl(server.baseUrl());
        if (!testsupport::signInAsDemo(api)) return false;
        core::installOfflineHooks(&offline);
        runTask(offline.load());
        store = new core::Store();
        store->setTicker(std::make_unique<storetest::ManualTicker>());
        store->setRetryTicker(std::make_unique<storetest::ManualTicker>());
        store->setOfflineLink(storetest::linkTo(offline));
        runTask(store->start());
        runTask(store->sync());
        return true;
    }

    // The drawer's write a request is, or empty.
    static QString drawerWrite(const testsupport::RecordedRequest& r)
    {
        const QString path = r.path.mid(QStringLiteral("/api/v1").size());
        if (r.method == "POST" && path == "/shifts/open") return "open";
        if (r.method == "POST" && path.endsWith("/close")) return "close";
        if (r.method == "POST" && path.endsWith("/expense")) return "take-out";
        if (r.method == "POST" && path == "/sales") return "sale";
        if (r.method == "POST" && path.startsWith("/sales/") && path.endsWith("/return")) return "refund";
        if (r.method == "POST" && path.startsWith("/suppliers/") && path.endsWith("/payments") && r.json().toObject().contains("shiftId"))
            return "supplier paid";
        const bool paid = !r.json().toObject().value("payments").toArray().isEmpty();
        if (r.method == "POST" && path == "/orders" && paid) return "order";
        if (r.method == "PATCH" && path.startsWith("/orders/") && paid) return "order paid";
        // A change of an order's status, recorded as it arrives.
        const QString status = r.json().toObject().value("status").toString();
        if (r.method == "PATCH" && path.startsWith("/orders/") && !status.isEmpty()) return "order " + status;
        return {};
    }

    testsupport::FakeReply answer(const testsupport::RecordedRequest& r)
    {
        const QString what = drawerWrite(r);
        if (down && hang && what == "refund") {
            hang = false;
            hung = true;
            return testsupport::FakeReply::close().until([this] { return released; });
        }
        // The network layer sends a request whose connection dropped once
        // more: dropped too, until the refund is queued.
        if (hung && what == "refund" && offline.ownQueue().isEmpty()) return testsupport::FakeReply::close();
        if (down) return testsupport::FakeReply::close();
        if (what == "open" && !refusal.isEmpty()) return testsupport::FakeReply::error(403, refusal);
        const auto record = [this, what](const testsupport::FakeReply& done) {
            applied << (done.status < 300 ? what : QStringLiteral("%1 %2").arg(what).arg(done.status));
        };
        if (what.isEmpty()) return api.handle(r);
        if (holdChange && (what == "open" || what == "close")) {
            // Applied once the test lets it go.
            holdChange = false;
            changeHeld = true;
            if (what == "close") closeArrived = true;
            return testsupport::FakeReply::json(QJsonObject{}, 201)
                .until([this] { return changeLet; })
                .answeredBy([this, r, what, record] {
                    const testsupport::FakeReply done = api.handle(r);
                    if (what == "open") opened << QJsonDocument::fromJson(done.body).object().value("id").toString();
                    record(done);
                    return done;
                });
        }
        if (what == "open" || what == "close" || what == "sale" || (what.startsWith("order ") && what != "order paid")) {
            if (what == "close") closeArrived = true;
            const testsupport::FakeReply done = api.handle(r);
            if (what == "open") opened << QJsonDocument::fromJson(done.body).object().value("id").toString();
            record(done);
            return done;
        }
        // A slow link: applied a while after it arrived, or at once after a
        // closing that overtook it.
        QElapsedTimer since;
        since.start();
        return testsupport::FakeReply::json(QJsonObject{}, 201)
            .until([this, since] { return closeArrived || since.elapsed() >= 300; })
            .answeredBy([this, r, record] {
                const testsupport::FakeReply done = api.handle(r);
                record(done);
                return done;
            });
    }

    // The server's record of a shift, read past the cache.
    QJsonObject shift(const QString& id)
    {
        return runTask(core::Api::instance().get("/shifts/" + core::pathSegment(id), {}, false)).toObject();
    }
};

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
        // The card shows the shift opened here, with the sale's cash.
        QTRY_VERIFY(pc->cardShift().has_value());
        QCOMPARE(pc->cardShift()->value("id").toString(), env.store->shift()->value("id").toString());
        QTRY_COMPARE(core::asNum(pc->cardShift()->value("expectedCash")), 110000.0);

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

    // A shift opened on the shifts page with 300 000 while the server is
    // away, a cash sale of 60 000 rung, 20 000 taken out on the page and a
    // supplier paid 15 000 from the shift, the server still away: the card
    // (on a phone, the first row of the list and its detail) shows the shift
    // opened here as waiting, with the 325 000 its drawer holds, and closes
    // it; the closing waits behind the opening. Once the server is back and
    // the queues are sent, it has the shift opened once and closed once,
    // counted as expected, and the page shows that without a refresh.
    void aShiftOpenedAwayIsClosedAway_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("closed on the desktop card") << false;
        QTest::newRow("closed on the phone's detail") << true;
    }
    void aShiftOpenedAwayIsClosedAway()
    {
        QFETCH(bool, phone);
        SlowLinkShop shop;
        QVERIFY(shop.start());
        core::Store* store = shop.store;
        const QString currency = core::Session::instance().currency();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new kit::Navigator(&window);
        layout->addWidget(navigator);
        auto* screen = new sales::ShiftsScreen(store);
        (void)navigator->push(screen);
        window.resize(1280, 800);
        window.show();
        QTRY_VERIFY(!screen->list()->loading() && !screen->list()->items().isEmpty());
        sales::ShiftsPc* pc = screen->desktop();
        QVERIFY(screen->wide());
        QVERIFY(!pc->cardShift());
        const int listed = int(screen->list()->items().size());
        const auto rawKeys = [&] {
            static const QRegularExpression key(QStringLiteral("^[a-z]+(_[a-z0-9]+)+$"));
            QStringList out;
            for (const QString& t : DemoShopEnv::textsIn(&window))
                if (key.match(t).hasMatch()) out << t;
            return out;
        };

        shop.down = true;
        pc->findChild<kit::KitButton*>("openShift")->click();
        QVERIFY(answerCashDialog(&window, "300000"));
        QTRY_VERIFY(store->shift().has_value());
        QTRY_VERIFY(!pc->busy());
        const QString localId = store->shift()->value("id").toString();
        QVERIFY(localId.startsWith("local-"));
        QTRY_VERIFY(pc->cardShift().has_value());
        QCOMPARE(pc->cardShift()->value("id").toString(), localId);
        QVERIFY(pc->findChild<QWidget*>("pending"));
        QVERIFY(!pc->findChild<kit::KitButton*>("openShift"));

        runTask(store->addSale(QJsonObject{{"locationId", core::Session::instance().locationId()},
                                           {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 1}, {"unitPrice", 60000}}}},
                                           {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 60000}}}}},
                               QJsonObject{{"total", 60000}, {"lines", 1}}));
        pc->findChild<kit::KitButton*>("takeOut")->click();
        QVERIFY(answerCashDialog(&window, "20000", "Taxi"));
        QTRY_COMPARE(toastText(&window), core::tr("st_queued"));
        QTRY_VERIFY(!pc->busy());
        const QJsonObject paid{{"amount", 15000}, {"method", "cash"}, {"paidAt", QDate::currentDate().toString(Qt::ISODate)}, {"shiftId", localId}};
        QVERIFY(sales::isQueuedAnswer(runTask(core::Api::instance().post("/suppliers/sup-101/payments", paid))));
        const double drawer = 300000 + 60000 - 20000 - 15000;
        QTRY_COMPARE(core::asNum(pc->cardShift()->value("expectedCash")), drawer);
        QCOMPARE(core::asNum(pc->cardShift()->value("openingCash")), 300000.0);
        QTRY_VERIFY(DemoShopEnv::textsIn(&window).contains(core::formatMoney(drawer, currency)));
        QVERIFY(DemoShopEnv::textsIn(&window).contains(core::tr("sk_shift_n").replace("{n}", QString::number(listed + 1))));
        QVERIFY(pc->findChild<QWidget*>("pending"));
        QVERIFY(pc->findChild<kit::KitButton*>("closeShift")->isEnabled());
        QVERIFY(pc->findChild<kit::KitButton*>("takeOut")->isEnabled());
        QVERIFY(rawKeys().isEmpty());

        if (!phone) {
            testsupport::grabToPng(&window, "shift_opened_here_card_ru");
            // Its expenses: the cash taken out, waiting.
            pc->setTab(1);
            QTRY_COMPARE(pc->findChildren<kit::TableRowTile*>("expenseRow").size(), 1);
            QVERIFY(pc->findChild<kit::KitButton*>("takeOut")->isEnabled());
            QTRY_VERIFY(DemoShopEnv::textsIn(&window).contains("-" + core::formatMoney(20000, currency)));
            pc->setTab(0);
            pc->findChild<kit::KitButton*>("closeShift")->click();
            QTRY_VERIFY(cashDialogTexts(&window).contains(core::formatMoney(drawer, currency)));
            QVERIFY(answerCashDialog(&window, QString::number(qint64(drawer))));
            QTRY_COMPARE(toastText(&window), core::tr("st_shift_closed"));
            QTRY_VERIFY(!pc->busy());
            QVERIFY(!pc->cardShift());
            QVERIFY(pc->findChild<QWidget*>("pending"));
        } else {
            window.resize(420, 860);
            QTRY_VERIFY(!screen->wide());
            // The first row of the list is the shift opened here, waiting.
            QWidget* row = nullptr;
            QTRY_VERIFY((row = screen->narrowList()->findChild<QWidget*>("shiftRow")) && row->isVisible());
            QVERIFY(row->findChild<QWidget*>("pending"));
            QVERIFY(rawKeys().isEmpty());
            testsupport::grabToPng(&window, "shifts_narrow_opened_here_ru");
            QTest::mouseClick(row, Qt::LeftButton);
            sales::ShiftScreen* detail = nullptr;
            QTRY_VERIFY((detail = visible<sales::ShiftScreen>(&window)) && detail->record() && detail->closeButton());
            QCOMPARE(detail->shiftId(), localId);
            QVERIFY(detail->closeButton()->isEnabled());
            QVERIFY(detail->takeOutButton()->isEnabled());
            QVERIFY(detail->findChild<QWidget*>("pending"));
            QTRY_COMPARE(detail->findChild<kit::FactRow*>("expected_cash")->value()->text(), core::formatMoney(drawer, currency));
            QVERIFY(rawKeys().isEmpty());
            testsupport::grabToPng(&window, "shift_opened_here_phone_ru");
            detail->closeButton()->click();
            QTRY_VERIFY(cashDialogTexts(&window).contains(core::formatMoney(drawer, currency)));
            QVERIFY(answerCashDialog(&window, QString::number(qint64(drawer))));
            QTRY_COMPARE(toastText(&window), core::tr("st_shift_closed"));
            QTRY_COMPARE(detail->record()->value("status").toString(), QString("closed"));
            QVERIFY(!detail->closeButton());
            QVERIFY(detail->findChild<QWidget*>("pending"));
            QVERIFY(DemoShopEnv::textsIn(&window).contains(core::formatMoney(0, currency) + " · " + core::tr("st_shift_exact")));
        }
        QVERIFY(!store->shift());
        QCOMPARE(store->outbox().size(), 3);  // the opening, the sale, the closing

        // Back, once what was tried meanwhile has ended.
        QTRY_VERIFY(!store->busy() && !shop.offline.flushing());
        shop.down = false;
        runTask(store->flush());
        QTRY_VERIFY(store->outbox().isEmpty() && shop.offline.ownQueue().isEmpty() && !shop.offline.flushing());
        QVERIFY(store->rejected().isEmpty());
        QVERIFY(shop.offline.ownRejected().isEmpty());
        QCOMPARE(shop.opened.size(), 1);
        QCOMPARE(shop.applied.first(), QString("open"));
        QCOMPARE(shop.applied.last(), QString("close"));
        QStringList between = shop.applied.mid(1, shop.applied.size() - 2);
        std::sort(between.begin(), between.end());
        QCOMPARE(between, (QStringList{"sale", "supplier paid", "take-out"}));
        const QJsonObject shift = shop.shift(shop.opened.first());
        QCOMPARE(shift.value("status").toString(), QString("closed"));
        QCOMPARE(shift.value("expectedCash").toDouble(), drawer);
        QCOMPARE(shift.value("countedCash").toDouble(), drawer);

        // The page shows the server's records, without a refresh.
        if (!phone) {
            QTRY_VERIFY(!pc->findChild<QWidget*>("pending"));
            QTRY_COMPARE(screen->list()->items().first().value("id").toString(), shop.opened.first());
            QTRY_VERIFY([&] {
                auto* open = pc->findChild<kit::KitButton*>("openShift");
                return open && open->isEnabled();
            }());
        } else {
            auto* detail = visible<sales::ShiftScreen>(&window);
            QTRY_COMPARE(detail->record()->value("id").toString(), shop.opened.first());
            QTRY_VERIFY(!detail->findChild<QWidget*>("pending"));
        }
        delete navigator;
    }

    // An opening or closing sent at once whose answer is held by the
    // server: a sale rung and a return made meanwhile reach the server only
    // once it was answered, as they would behind it in the outbox. The
    // closed shift holds neither; the opened one holds each.
    void writesMadeWhileAShiftChangeIsAnsweredGoAfterIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("write");
        QTest::addColumn<double>("cash");  // what the write moves in the drawer
        for (const char* change : {"close", "open"}) {
            QTest::addRow("%s, a cash sale meanwhile", change) << change << "sale" << 11000.0;
            QTest::addRow("%s, a cash refund meanwhile", change) << change << "refund" << -12500.0;
        }
    }
    void writesMadeWhileAShiftChangeIsAnsweredGoAfterIt()
    {
        QFETCH(QString, change);
        QFETCH(QString, write);
        QFETCH(double, cash);
        SlowLinkShop shop;
        QVERIFY(shop.start());
        core::Store* store = shop.store;
        // Online: a sale of two bouquets at 12 500 paid in cash, before the
        // shift, read once (kept in the cache).
        QJsonObject sold = runTask(core::Api::instance().post(
            "/sales", QJsonObject{{"locationId", "loc-main"},
                                  {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 2}, {"unitPrice", 12500}}}},
                                  {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 25000}}}}})).toObject();
        const QString saleId = sold.value("id").toString();
        sold = runTask(core::Api::instance().get("/sales/" + saleId)).toObject();
        const QString itemId = sold.value("items").toArray().first().toObject().value("id").toString();
        QVERIFY(!itemId.isEmpty());
        QString first;
        if (change == "close") {
            runTask(store->openShift(100000));
            first = store->shift()->value("id").toString();
            QVERIFY(!first.isEmpty() && !first.startsWith("local-"));
        }
        QTRY_VERIFY(!store->busy() && !shop.offline.flushing());
        shop.applied.clear();

        // The change's request reaches the server, which holds its answer.
        shop.holdChange = true;
        const auto changing = [&]() -> QCoro::Task<> {
            if (change == "open") co_await store->openShift(40000);
            else co_await store->closeShift(100000);
        };
        auto changed = changing();
        QTRY_VERIFY(shop.changeHeld);
        if (write == "sale") {
            runTask(store->addSale(QJsonObject{{"locationId", "loc-main"},
                                               {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 1}, {"unitPrice", 11000}}}},
                                               {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 11000}}}}},
                                   QJsonObject{{"total", 11000}}));
        } else {
            const QJsonObject back{{"reason", "not_satisfied"},
                                   {"refundMethodId", "pm-cash"},
                                   {"clientId", "return-1"},
                                   {"items", QJsonArray{QJsonObject{{"orderItemId", itemId}, {"variantId", "var-001-2"}, {"quantity", 1}}}}};
            runTask(core::Api::instance().post("/sales/" + saleId + "/return", back));
        }
        // Nothing of it reaches the server while the answer is held.
        (void)QTest::qWaitFor([&] { return !shop.applied.isEmpty(); }, 500);
        shop.changeLet = true;
        runTask(std::move(changed));
        QTRY_VERIFY(!store->busy() && !shop.offline.flushing());
        runTask(store->flush());
        QTRY_VERIFY(store->outbox().isEmpty() && shop.offline.ownQueue().isEmpty() && !shop.offline.flushing());

        QCOMPARE(shop.applied, (QStringList{change, write}));
        QVERIFY(store->rejected().isEmpty());
        QVERIFY(shop.offline.ownRejected().isEmpty());
        if (change == "close") {
            const QJsonObject closed = shop.shift(first);
            QCOMPARE(closed.value("status").toString(), QString("closed"));
            QCOMPARE(closed.value("expectedCash").toDouble(), 100000.0);
            QVERIFY(!store->shift());
        } else {
            QCOMPARE(shop.opened.size(), 1);
            QCOMPARE(store->shift()->value("id").toString(), shop.opened.first());
            QCOMPARE(shop.shift(shop.opened.first()).value("expectedCash").toDouble(), 40000 + cash);
        }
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
        SlowLinkShop shop;
        QVERIFY(shop.start());
        core::Store* store = shop.store;
        shop.down = openedAway;
        runTask(store->openShift(100000));
        const QString id = store->shift()->value("id").toString();
        QVERIFY(!id.isEmpty());
        QCOMPARE(id.startsWith("local-"), openedAway);

        shop.down = true;
        const QJsonValue takenOut = runTask(sales::postShiftExpense(id, QJsonObject{{"amount", 20000}, {"category", "Taxi"}}, "take-out-1"));
        QVERIFY(sales::isQueuedAnswer(takenOut));
        QCOMPARE(shop.offline.ownQueue().size(), 1);
        if (!closedAway) shop.down = false;
        const QJsonValue closed = runTask(sales::closeShiftWithCash(store, id, 75000, "close-1"));
        QVERIFY(sales::isQueuedAnswer(closed));
        QVERIFY(store->shiftPending());

        QTRY_VERIFY(!store->busy() && !shop.offline.flushing());
        shop.down = false;
        runTask(store->flush());
        QTRY_VERIFY(store->outbox().isEmpty() && shop.offline.ownQueue().isEmpty());
        QCOMPARE(shop.applied, (QStringList{"open", "take-out", "close"}));
        QVERIFY(shop.offline.ownRejected().isEmpty());
        QVERIFY(store->rejected().isEmpty());
        const QJsonObject shift = shop.shift(shop.opened.first());
        QCOMPARE(shift.value("status").toString(), QString("closed"));
        QCOMPARE(shift.value("expenseEntries").toArray().size(), 1);
        QCOMPARE(shift.value("expectedCash").toDouble(), 80000.0);
        QCOMPARE(shift.value("countedCash").toDouble(), 75000.0);
    }

    // A day of a shift opened with 100 000, with the server away from the
    // start: writes that move the drawer's cash, each made before or after
    // the shift's closing and before or after the next shift's opening (with
    // 40 000), held in the sales outbox or the offline queue, and changes of
    // an order taken meanwhile. While the server is away the expected cash
    // shown for the shift counts what was made before its closing, once;
    // once it is back each write reaches the server after what happened
    // before it, on a link where the offline queue's writes take a while to
    // apply, a change of an order after the order, under the server's id.
    // The closed shift holds what was made before its closing, the next one
    // what was made after its opening, and what was made in between lands on
    // neither, as it would have online.
    //
    // Events: "up" brings the server back without sending what waits (what
    // follows is made online while the queues still hold the day), "down"
    // takes it away again; "slow refund" is a refund made while the server
    // is away whose request waits, unanswered, until the next closing or
    // opening was made (which waits for it a while), and is queued only
    // then; "confirm", "move" and "cancel" change the status of the order
    // last taken with an advance; "move back" moves the order completed with
    // cash back to delivery.
    void drawerCashReachesTheServerInTheOrderItHappened_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("applied");  // in order, "|" around what may come in any order
        QTest::newRow("take-out, then the closing") << QStringList{"take-out", "close"} << QStringList{"take-out", "close"};
        QTest::newRow("cash advance, then the closing") << QStringList{"advance", "close"} << QStringList{"order", "close"};
        QTest::newRow("order completed with cash, then the closing")
            << QStringList{"complete", "close"} << QStringList{"order paid", "close"};
        QTest::newRow("cash refund, then the closing") << QStringList{"refund", "close"} << QStringList{"refund", "close"};
        QTest::newRow("cash sale, then the closing") << QStringList{"sale", "close"} << QStringList{"sale", "close"};
        QTest::newRow("closed and opened, then a take-out")
            << QStringList{"close", "open", "take-out"} << QStringList{"close", "open", "take-out"};
        QTest::newRow("closed and opened, then a cash advance")
            << QStringList{"close", "open", "advance"} << QStringList{"close", "open", "order"};
        QTest::newRow("closed and opened, then an order completed with cash")
            << QStringList{"close", "open", "complete"} << QStringList{"close", "open", "order paid"};
        QTest::newRow("closed and opened, then a cash refund")
            << QStringList{"close", "open", "refund"} << QStringList{"close", "open", "refund"};
        QTest::newRow("closed and opened, then a cash sale") << QStringList{"close", "open", "sale"} << QStringList{"close", "open", "sale"};
        QTest::newRow("closed, then a cash refund, then opened")
            << QStringList{"close", "refund", "open"} << QStringList{"close", "refund", "open"};
        QTest::newRow("closed, then a cash advance, then opened")
            << QStringList{"close", "advance", "open"} << QStringList{"close", "order", "open"};
        QTest::newRow("closed, then an order completed with cash, then opened")
            << QStringList{"close", "complete", "open"} << QStringList{"close", "order paid", "open"};
        QTest::newRow("a day of each")
            << QStringList{"take-out", "advance", "sale", "refund", "complete", "close", "open", "refund", "sale", "advance", "take-out"}
            << QStringList{"|", "take-out", "order", "sale", "refund", "order paid", "|", "close", "open",
                           "|", "refund", "sale", "order", "take-out", "|"};
        // A change of an order kept back behind a shift change goes after
        // the order (a change that moves no cash, in any order with the
        // shift changes).
        QTest::newRow("closed, an advance, then the order confirmed")
            << QStringList{"close", "advance", "confirm"} << QStringList{"close", "order", "order confirmed"};
        QTest::newRow("closed, an advance, then the order moved and confirmed, then opened")
            << QStringList{"close", "advance", "move", "open", "confirm"}
            << QStringList{"close", "order", "order in_delivery", "|", "open", "order confirmed", "|"};
        QTest::newRow("closed and opened, an advance, then the order cancelled")
            << QStringList{"close", "open", "advance", "cancel"} << QStringList{"close", "open", "order", "order cancelled"};
        // Made once the server answers again, while the queues still hold
        // the closing: behind it, as if made offline.
        QTest::newRow("closed away, then a cash refund online")
            << QStringList{"close", "up", "refund"} << QStringList{"close", "refund"};
        QTest::newRow("closed away, then an advance and its confirmation online")
            << QStringList{"close", "up", "advance", "confirm"} << QStringList{"close", "order", "order confirmed"};
        QTest::newRow("closed away, then opened and an order completed online")
            << QStringList{"close", "open", "up", "complete"} << QStringList{"close", "open", "order paid"};
        // Its request timed out once the closing (or the opening) was made:
        // it was made before, and goes before it.
        QTest::newRow("a refund that timed out after the closing was made")
            << QStringList{"slow refund", "close"} << QStringList{"refund", "close"};
        QTest::newRow("closed online, then a refund that timed out after the next opening was made")
            << QStringList{"up", "close", "down", "slow refund", "open"} << QStringList{"close", "refund", "open"};
        // A supplier paid in cash with the till's shift named as the till
        // that paid, when the payment dialog offers it: before the closing
        // it goes before it; once the closing was made here, the closed
        // shift (still open for the server, or in the copy kept of its
        // answer) is not offered, nor anything at this point while the next
        // opening waits.
        QTest::newRow("supplier paid from the till, then the closing")
            << QStringList{"pay supplier", "close"} << QStringList{"supplier paid", "close"};
        QTest::newRow("closed, then a supplier paid") << QStringList{"close", "pay supplier"} << QStringList{"close"};
        QTest::newRow("closed away, then a supplier paid online") << QStringList{"close", "up", "pay supplier"} << QStringList{"close"};
        QTest::newRow("closed and opened, then a supplier paid")
            << QStringList{"close", "open", "pay supplier"} << QStringList{"close", "open"};
        // The next shift, opened here while the server is away, is offered
        // under its local id: the payment waits for the opening and goes
        // under the server's id, before that shift's closing.
        QTest::newRow("closed and opened, then a supplier paid from the new shift")
            << QStringList{"close", "open", "pay supplier here"} << QStringList{"close", "open", "supplier paid"};
        QTest::newRow("closed and opened, a supplier paid from the new shift, then closed")
            << QStringList{"close", "open", "pay supplier here", "close"} << QStringList{"close", "open", "supplier paid", "close"};
        // Its request still open as the server answers again and the shift
        // is closed (or the next one opened) with nothing queued: the
        // closing (the opening) waits until the refund is queued, then
        // behind it.
        QTest::newRow("a refund still waiting for its answer as the shift is closed online")
            << QStringList{"slow refund", "up", "close"} << QStringList{"refund", "close"};
        QTest::newRow("a refund still waiting for its answer as the next shift is opened online")
            << QStringList{"up", "close", "down", "slow refund", "up", "open"} << QStringList{"close", "refund", "open"};
        // The order's payment held behind the closing keeps back the later
        // change of the order, made offline or online: the order ends as it
        // was left.
        QTest::newRow("closed, an order completed with cash, then moved back")
            << QStringList{"close", "complete", "move back"} << QStringList{"close", "order paid", "order in_delivery"};
        QTest::newRow("closed away, an order completed with cash and moved back online")
            << QStringList{"close", "up", "complete", "move back"} << QStringList{"close", "order paid", "order in_delivery"};
        // The next opening is refused: cash taken out of that shift is
        // refused with it, and nothing waits for it for good.
        QTest::newRow("the next opening refused")
            << QStringList{"close", "open", "take-out", "close", "sale", "refund"} << QStringList{"close", "|", "sale", "refund", "|"};
    }
    void drawerCashReachesTheServerInTheOrderItHappened()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, applied);
        SlowLinkShop shop;
        QVERIFY(shop.start());
        core::Store* store = shop.store;
        const bool refused = QByteArray(QTest::currentDataTag()).contains("refused");

        // Online: a sale of two bouquets at 12 500 paid in cash before the
        // shift, an order without payment, and the shift opened.
        QJsonObject sold = runTask(core::Api::instance().post(
            "/sales", QJsonObject{{"locationId", "loc-main"},
                                  {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 2}, {"unitPrice", 12500}}}},
                                  {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 25000}}}}})).toObject();
        const QString saleId = sold.value("id").toString();
        sold = runTask(core::Api::instance().get("/sales/" + saleId)).toObject();  // kept in the cache
        const QString itemId = sold.value("items").toArray().first().toObject().value("id").toString();
        QVERIFY(!itemId.isEmpty());
        const QString orderId =
            runTask(core::Api::instance().post("/orders", QJsonObject{{"locationId", "loc-main"},
                                                                      {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 1}}}}}))
                .toObject().value("id").toString();
        QVERIFY(!orderId.isEmpty());
        runTask(store->openShift(100000));
        const QString first = store->shift()->value("id").toString();
        QVERIFY(!first.isEmpty() && !first.startsWith("local-"));
        const QJsonObject shown = runTask(core::Api::instance().get("/shifts/" + first)).toObject();
        QCOMPARE(shown.value("expectedCash").toDouble(), 100000.0);
        if (events.contains("pay supplier") || events.contains("pay supplier here")) {
            // The payment dialog lists the shifts of the store's locations,
            // what this store knows of its shift, and the current shift as
            // the server last answered (offline: the copy kept of it).
            runTask(store->reloadShift());
            purchasing::StoreLink link;
            link.shiftsEnabled = [store] { return store->shiftsEnabled(); };
            link.locations = [store] { return store->locations(); };
            link.tillShifts = [store] { return purchasing::tillShiftsOf(*store); };
            purchasing::setStoreLink(link);
        }
        const auto unlink = qScopeGuard([] { purchasing::setStoreLink(std::nullopt); });
        shop.applied.clear();
        if (refused) shop.refusal = "Shifts are closed at this location";

        // The server goes away; the screens follow what waits.
        shop.down = true;
        QWidget screen;
        sales::QueuedCashFollower follower(store);
        follower.watch(&screen, [](bool) {});
        const QJsonArray advance{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 50000}}};
        double before = 0;   // the cash moved before the closing
        double between = 0;  // between the closing and the next opening
        double after = 0;    // and after that opening
        bool closed = false;
        bool reopened = false;
        int refunds = 0;
        QString takenOrder;  // the id the order last taken with an advance was given
        std::optional<QCoro::Task<QJsonValue>> slow;
        const auto refund = [&] {
            const QJsonObject back{{"reason", "not_satisfied"},
                                   {"refundMethodId", "pm-cash"},
                                   {"clientId", QString("return-%1").arg(++refunds)},
                                   {"items", QJsonArray{QJsonObject{{"orderItemId", itemId}, {"variantId", "var-001-2"}, {"quantity", 1}}}}};
            return core::Api::instance().post("/sales/" + saleId + "/return", back);
        };
        // What a write made offline answers; online it may also be the
        // server's own answer.
        const auto done = [&](const QJsonValue& answer) { return shop.down ? sales::isQueuedAnswer(answer) : answer.isObject(); };
        // The first shift is closed with what its drawer holds; the next one
        // with its opening cash.
        const auto changeShift = [&](QString which) -> QCoro::Task<QJsonValue> {
            if (which == "open") {
                co_await store->openShift(40000);
                co_return QJsonValue();
            }
            co_return co_await store->closeShift(closed ? 40000 : 100000 + before);
        };
        for (const QString& event : events) {
            // Events a moment apart, as at a till.
            QTest::qWait(2);
            double cash = 0;
            if (event == "take-out") {
                cash = -20000;
                const QString id = store->shift()->value("id").toString();
                QVERIFY(done(runTask(sales::postShiftExpense(id, QJsonObject{{"amount", 20000}}, "take-out-" + id))));
            } else if (event == "advance") {
                cash = 50000;
                const QJsonObject order{{"locationId", "loc-main"},
                                        {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 4}}}},
                                        {"payments", advance}};
                const QJsonValue answer = runTask(core::Api::instance().post("/orders", order));
                QVERIFY(done(answer));
                takenOrder = answer.toObject().value("id").toString();
                QVERIFY(!takenOrder.isEmpty());
            } else if (event == "confirm" || event == "move" || event == "cancel") {
                const QString status = event == "confirm" ? "confirmed" : event == "move" ? "in_delivery" : "cancelled";
                QVERIFY(done(runTask(core::Api::instance().patch("/orders/" + core::pathSegment(takenOrder), QJsonObject{{"status", status}}))));
            } else if (event == "move back") {
                QVERIFY(done(runTask(core::Api::instance().patch("/orders/" + orderId, QJsonObject{{"status", "in_delivery"}}))));
            } else if (event == "complete") {
                cash = 30000;
                const QJsonObject paid{{"status", "delivered"},
                                       {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 30000}}}}};
                QVERIFY(done(runTask(core::Api::instance().patch("/orders/" + orderId, paid))));
            } else if (event == "refund") {
                cash = -12500;
                QVERIFY(done(runTask(refund())));
            } else if (event == "slow refund") {
                cash = -12500;
                shop.hang = true;
                slow.emplace(refund());
                QVERIFY(QTest::qWaitFor([&] { return !shop.hang; }, 5000));  // its request waits at the server
            } else if (event == "pay supplier" || event == "pay supplier here") {
                purchasing::PaymentDialog dialog("sup-101");
                QTRY_VERIFY(dialog.shiftsLoaded());
                dialog.amountField()->setText("15000");
                const bool here = event == "pay supplier here";
                const int till = dialog.shiftBox()->findData(here ? store->shift()->value("id").toString() : first);
                // The shift is offered until it is closed here; the till's
                // shift open here, also under its local id.
                QCOMPARE(till >= 0, here || !closed);
                if (till >= 0) {
                    cash = -15000;
                    dialog.shiftBox()->setCurrentIndex(till);
                    emit dialog.shiftBox()->activated(till);
                }
                QSignalSpy failed(&dialog, &purchasing::PaymentDialog::saveFailed);
                runTask(dialog.save());
                QCOMPARE(failed.count(), 0);
            } else if (event == "sale") {
                cash = 11000;
                QJsonObject tendered{{"paymentMethodId", "pm-cash"}, {"amount", 11000}, {"tenderedAmount", 20000}};
                runTask(store->addSale(QJsonObject{{"locationId", "loc-main"},
                                                   {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 1}, {"unitPrice", 11000}}}},
                                                   {"payments", QJsonArray{tendered}}},
                                       QJsonObject{{"total", 11000}}));
            } else if (event == "close" || event == "open") {
                auto changing = changeShift(event);
                if (slow) {
                    // Nothing reaches the server while the refund's request
                    // is open; then it ends unanswered, and the refund is
                    // queued.
                    const qsizetype applied = shop.applied.size();
                    (void)QTest::qWaitFor([&] { return shop.applied.size() > applied; }, 500);
                    shop.released = true;
                    QVERIFY(sales::isQueuedAnswer(runTask(std::move(*slow))));
                    slow.reset();
                    shop.hung = false;
                }
                const QJsonValue answer = runTask(std::move(changing));
                if (event == "close") {
                    QVERIFY(done(answer));
                    closed = true;
                } else {
                    QVERIFY(store->shift()->value("id").toString().startsWith("local-"));
                    reopened = true;
                }
            } else if (event == "up" || event == "down") {
                shop.down = event == "down";
            }
            (!closed ? before : !reopened ? between : after) += cash;
            if (!slow) QTRY_COMPARE(core::asNum(follower.over(shown).value("expectedCash")), 100000 + before);
        }
        // Back, once what was tried meanwhile has ended: the outbox first,
        // then whatever the offline queue still holds.
        QTRY_VERIFY(!store->busy() && !shop.offline.flushing());
        shop.down = false;
        runTask(store->flush());
        QTRY_VERIFY(store->outbox().isEmpty() && shop.offline.ownQueue().isEmpty() && !shop.offline.flushing());

        // What reached the server, in the order it happened: between the
        // marks "|" in any order.
        QStringList got = shop.applied;
        QStringList want;
        qsizetype from = -1;
        for (const QString& step : applied) {
            if (step != "|") {
                want << step;
                continue;
            }
            if (from < 0) {
                from = want.size();
                continue;
            }
            if (got.size() >= want.size()) std::sort(got.begin() + from, got.begin() + want.size());
            std::sort(want.begin() + from, want.end());
            from = -1;
        }
        QCOMPARE(got, want);

        // The closed shift holds what was made before its closing, the next
        // one what was made after it; the sales made before the shift hold
        // the rest of the drawer's cash, so the two add up.
        const QJsonObject firstShift = shop.shift(first);
        QCOMPARE(firstShift.value("status").toString(), QString("closed"));
        QCOMPARE(firstShift.value("expectedCash").toDouble(), 100000 + before);
        QCOMPARE(firstShift.value("countedCash").toDouble(), 100000 + before);
        if (refused) {
            QCOMPARE(shop.opened.size(), 1);
            // The opening and the closing of the shift it would have opened,
            // and the cash taken out of it: refused with it, for the user to
            // retry or dismiss.
            QCOMPARE(store->rejected().size(), 2);
            QCOMPARE(store->rejected().first().value("_kind").toString(), QString("shift_open"));
            QCOMPARE(store->rejected().last().value("_kind").toString(), QString("shift_close"));
            QCOMPARE(store->rejected().last().value("_error").toString(), shop.refusal);
            const QList<QJsonObject> takeOuts = shop.offline.ownRejected();
            QCOMPARE(takeOuts.size(), 1);
            QVERIFY(takeOuts.first().value("path").toString().endsWith("/expense"));
            QCOMPARE(takeOuts.first().value("_error").toString(), shop.refusal);

            // Sent again once the location takes it: the shift opens, the
            // cash taken out of it goes under the server's id, and it closes.
            shop.refusal.clear();
            shop.applied.clear();
            runTask(store->retryRejected(store->rejected().first().value("clientId").toString()));
            runTask(store->flush());
            QTRY_VERIFY(store->outbox().isEmpty() && shop.offline.ownQueue().isEmpty() && !shop.offline.flushing());
            QCOMPARE(shop.applied, (QStringList{"open", "take-out", "close"}));
            QVERIFY(store->rejected().isEmpty());
            QVERIFY(shop.offline.ownRejected().isEmpty());
            const QJsonObject next = shop.shift(shop.opened.last());
            QCOMPARE(next.value("status").toString(), QString("closed"));
            QCOMPARE(next.value("expectedCash").toDouble(), 40000 - 20000.0);
            QCOMPARE(next.value("countedCash").toDouble(), 40000.0);
        } else {
            QVERIFY(store->rejected().isEmpty());
            QVERIFY(shop.offline.ownRejected().isEmpty());
            if (events.contains("open")) {
                QCOMPARE(shop.opened.size(), 2);
                QCOMPARE(shop.shift(shop.opened.last()).value("expectedCash").toDouble(), 40000 + after);
            }
        }
        if (events.contains("move back"))
            QCOMPARE(runTask(core::Api::instance().get("/orders/" + orderId, {}, false)).toObject().value("status").toString(),
                     QString("in_delivery"));
        Q_UNUSED(between);
    }
};

KESTROVA_TEST(OfflineRoadTest)
#include "test_offline_road.moc"
