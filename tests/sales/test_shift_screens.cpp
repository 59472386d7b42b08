// The shifts tab and the shift detail, driven against the development
// server (the demo shop) and the fake server: a day at the till on the
// desktop page, the narrow list and the detail, and a shift opened offline
// behind queued sales and closed online.

#include "sales/feature.h"
#include "test_registry.h"
#include "demo_shop_env.h"
#include "shift_dialogs.h"

#include "core/offline.h"
#include "sales/shift_screen.h"
#include "shell/feature_registry.h"
#include "sales/shifts_cash_dialog.h"
#include "sales/shifts_list.h"
#include "sales/shifts_model.h"
#include "sales/shifts_screen.h"
#include "kit/button.h"
#include "kit/facts.h"
#include "kit/table.h"
#include "kit/toast.h"

#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

using namespace salestest;
using namespace shifttest;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

// A window holding a navigator, as the shell holds a tab's pages, with the
// page pushed on it and shown.
struct PageWindow {
    QWidget window;
    kit::Navigator* navigator;
    PageWindow(QWidget* page, QSize size) : navigator(new kit::Navigator(&window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        (void)navigator->push(page);
        window.resize(size);
        window.show();
    }
};

}  // namespace

class ShiftScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init() { DemoShopEnv::setLanguage("ru"); }

    // The shell gets the two tabs from the feature.
    void tabsAreRegistered()
    {
        sales::registerFeature();
        QVERIFY(!shell::features::isPlaceholder("shifts"));
        QVERIFY(!shell::features::isPlaceholder("expenses"));
    }

    // The desktop page through a day: none open, opened, cash taken out,
    // closed short; in Russian and Arabic.
    void desktopDay_data() { testsupport::languageRows(); }
    void desktopDay()
    {
        QFETCH(QString, lang);
        DemoShopEnv::setLanguage(lang);
        DemoShopEnv env;
        auto* screen = new sales::ShiftsScreen(env.store);
        env.show(screen, 1280);
        QTRY_VERIFY(!screen->list()->loading());
        QVERIFY(screen->wide());
        sales::ShiftsPc* pc = screen->desktop();
        QVERIFY(!pc->cardShift());
        QTRY_VERIFY(env.showsText(core::tr("sk_no_open_shift")));
        QCOMPARE(pc->findChildren<kit::TableRowTile*>("historyRow").size(), 3);
        QTRY_VERIFY(env.showsText(QStringLiteral("№3")));
        QTRY_VERIFY(env.showsText(QStringLiteral("№1")));
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "shifts_desktop_none_open_" + lang);
        // The desktop width every main screen is drawn at as well.
        testsupport::grabToPng(&env.window, "shifts_1400_" + lang, 1400, env.window.height());

        // Opened with 100 000 in the drawer.
        auto* open = pc->findChild<kit::KitButton*>("openShift");
        QVERIFY(open);
        open->click();
        QVERIFY(answerCashDialog(&env.window, "100000"));
        QTRY_VERIFY(pc->cardShift().has_value());
        QTRY_VERIFY(!pc->busy());
        QCOMPARE(env.store->shift()->value("openingCash").toDouble(), 100000.0);
        QTRY_VERIFY(env.showsText(core::tr("sk_shift_n").replace("{n}", "4")));

        // A cash sale and a card sale at the main shop.
        const QString location = core::Session::instance().locationId();
        const QJsonObject sale{{"locationId", location},
                               {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 1}}}},
                               {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 60000}},
                                                       QJsonObject{{"paymentMethodId", "pm-card"}, {"amount", 25000}}}}};
        runTask(env.store->addSale(sale, QJsonObject{{"total", 85000}, {"lines", 1}}));
        QTRY_VERIFY(env.store->outbox().isEmpty());

        // 15 000 taken out for a taxi.
        pc->findChild<kit::KitButton*>("takeOut")->click();
        QVERIFY(answerCashDialog(&env.window, "15000", "Taxi"));
        QTRY_COMPARE(toastText(&env.window), core::tr("st_shift_expense_done"));
        QTRY_VERIFY(!pc->busy());
        QTRY_COMPARE(core::asNum(pc->cardShift()->value("expectedCash")), 145000.0);
        QTRY_VERIFY(env.showsText(core::formatMoney(145000, "UZS")));
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "shifts_desktop_open_" + lang);

        pc->setTab(1);
        QTRY_COMPARE(pc->findChildren<kit::TableRowTile*>("expenseRow").size(), 1);
        QTRY_VERIFY(env.showsText("-" + core::formatMoney(15000, "UZS")));
        testsupport::grabToPng(&env.window, "shifts_desktop_expenses_" + lang);
        pc->setTab(0);

        // Closed with 140 000 counted: 5 000 short.
        const QString id = pc->cardShift()->value("id").toString();
        pc->findChild<kit::KitButton*>("closeShift")->click();
        QVERIFY(answerCashDialog(&env.window, "140000"));
        QTRY_COMPARE(toastText(&env.window), core::tr("st_shift_closed"));
        QTRY_VERIFY(!pc->busy());
        QVERIFY(!pc->cardShift());
        QVERIFY(!env.store->shift());
        QCOMPARE(screen->list()->items().first().value("countedCash").toDouble(), 140000.0);

        // Its detail, narrow, shows the shortage in red.
        env.window.resize(420, 860);
        QTRY_VERIFY(!screen->wide());
        screen->openShift(id);
        ShiftScreenProbe probe(&env.window);
        QTRY_VERIFY(probe.screen() && probe.screen()->record());
        QTRY_VERIFY(env.showsText(core::formatMoney(-5000, "UZS")));
        QVERIFY(!env.showsText(core::tr("st_shift_exact")));
        // The server books refunds and cash taken on orders apart: their rows
        // and the refunds' card, empty on this day.
        QVERIFY(env.showsText(core::tr("st_shift_order_payments")) && env.showsText(core::tr("st_shift_refunds")));
        QVERIFY(probe.screen()->findChild<QWidget*>("refunds"));
        QVERIFY(!probe.screen()->closeButton());
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "shift_detail_narrow_" + lang);
    }

    // The narrow list pages near its end and opens a row's detail, whose
    // empty drawer can be closed with 0.
    void narrowListAndDetail()
    {
        DemoShopEnv env;
        // 35 more closed shifts, so the list has two pages.
        for (int i = 0; i < 35; ++i) {
            const QJsonObject opened = runTask(core::Api::instance().post(
                "/shifts/open", QJsonObject{{"locationId", "loc-main"}, {"openingCash", 0}}, core::PostOptions{.queue = false})).toObject();
            runTask(core::Api::instance().post("/shifts/" + opened.value("id").toString() + "/close",
                                               QJsonObject{{"countedCash", i % 2 ? 10 : 0}}, core::PostOptions{.queue = false}));
        }
        runTask(core::Api::instance().post("/shifts/open", QJsonObject{{"locationId", "loc-main"}, {"openingCash", 0}},
                                           core::PostOptions{.queue = false}));
        auto* screen = new sales::ShiftsScreen(env.store);
        env.show(screen, 420, 860);
        QTRY_VERIFY(!screen->list()->loading());
        QVERIFY(!screen->wide());
        QCOMPARE(screen->list()->items().size(), 30);
        QVERIFY(screen->list()->hasMore());
        QTRY_VERIFY(env.showsText(core::tr("shift_open")));
        testsupport::grabToPng(&env.window, "shifts_narrow_ru");
        QScrollBar* bar = screen->narrowList()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(screen->list()->items().size(), 39);
        QTRY_VERIFY(!screen->list()->hasMore());

        // The open shift's detail: closed with an empty drawer.
        const QString openId = screen->list()->items().first().value("id").toString();
        screen->openShift(openId);
        ShiftScreenProbe probe(&env.window);
        QTRY_VERIFY(probe.screen() && probe.screen()->record());
        QVERIFY(probe.screen()->closeButton());
        probe.screen()->closeButton()->click();
        QVERIFY(answerCashDialog(&env.window, "0"));
        QTRY_COMPARE(toastText(&env.window), core::tr("st_shift_closed"));
        QTRY_COMPARE(probe.screen()->record()->value("status").toString(), QString("closed"));
        QCOMPARE(probe.screen()->record()->value("countedCash").toDouble(), 0.0);
        QVERIFY(!probe.screen()->closeButton());
        QTRY_VERIFY(env.showsText(core::formatMoney(0, "UZS") + " · " + core::tr("st_shift_exact")));
    }

    // A take-out of 0 asks for nothing further and sends nothing: the field
    // does not take a lone 0, "save" keeps the dialog open, and no cash
    // leaves the shift.
    void takeOutOfZeroIsNotSent()
    {
        DemoShopEnv env;
        const QJsonObject opened = runTask(core::Api::instance().post(
            "/shifts/open", QJsonObject{{"locationId", "loc-main"}, {"openingCash", 0}}, core::PostOptions{.queue = false})).toObject();
        const QString id = opened.value("id").toString();
        auto* detail = new sales::ShiftScreen(id, env.store);
        env.show(detail, 420, 860);
        QTRY_VERIFY(detail->record());
        detail->takeOutButton()->click();
        sales::CashDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = env.dialog<sales::CashDialog>()));
        QTest::keyClicks(dialog->amountField(), "0");
        QCOMPARE(dialog->amountField()->text(), QString());  // 0 empties the field
        dialog->extraField()->setText("Taxi");
        dialog->saveButton()->click();  // nothing to take out: stays open
        QTest::qWait(50);
        QVERIFY(dialog->isVisible());
        QTest::keyClick(dialog->amountField(), Qt::Key_Return);  // nor does Enter send it
        QTest::qWait(50);
        QVERIFY(env.dialog<sales::CashDialog>() == dialog && dialog->isVisible());
        QTest::keyClicks(dialog->amountField(), "12345");
        QCOMPARE(dialog->amountField()->text(), QString("12 345"));
        dialog->cancelButton()->click();
        QTRY_VERIFY(!env.dialog<sales::CashDialog>());
        QVERIFY(!detail->busy());
    }

    // Against the fake server: a shift opened while sales wait in the
    // outbox is queued behind them, and the card shows it as pending; once
    // they are sent the page loads the server's list again and shows the
    // shift open. Closed while a sale
    // waits again, the closing waits behind it: the shift shows as pending,
    // with neither closing nor take-out, until both are sent; then the page
    // shows it closed, again without a refresh.
    void openedAndClosedOfflineBehindSales()
    {
        storetest::StoreEnv env;
        env.signIn("o1", "u1", "L1");
        env.serveCatalog(QJsonArray{storetest::StoreEnv::product("1", "Aster", 10)}, storetest::obj(R"({"shiftsEnabled":true})"));
        env.startSynced();
        QList<QJsonObject> shifts;
        env.server->on("GET", "/api/v1/shifts", [&shifts](const RecordedRequest&) {
            QJsonArray items;
            for (const QJsonObject& s : shifts) items.append(s);
            return FakeReply::json(QJsonObject{{"items", items}});
        });
        env.server->on("GET", "/api/v1/shifts/*", [&shifts](const RecordedRequest&) {
            return shifts.isEmpty() ? FakeReply::error(404, "Not found") : FakeReply::json(shifts.first());
        });
        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), {}));
        runTask(env.store->flush());

        auto* screen = new sales::ShiftsScreen(env.store);
        PageWindow page(screen, QSize(1200, 800));
        QWidget& window = page.window;
        kit::Navigator* navigator = page.navigator;
        QTRY_VERIFY(!screen->list()->loading());
        sales::ShiftsPc* pc = screen->desktop();
        pc->findChild<kit::KitButton*>("openShift")->click();
        QVERIFY(answerCashDialog(&window, "0"));
        QTRY_VERIFY(!pc->busy());
        QTRY_VERIFY(env.store->shift().has_value());
        QTRY_VERIFY(!pc->busy());
        QVERIFY(env.store->shift()->value("id").toString().startsWith("local-"));
        QCOMPARE(env.store->outbox().size(), 2);
        QCOMPARE(env.server->count("POST", "/api/v1/shifts/open"), 0);
        // The card shows the shift opened here, waiting, with its closing.
        QTRY_VERIFY(pc->cardShift().has_value());
        QCOMPARE(pc->cardShift()->value("id").toString(), env.store->shift()->value("id").toString());
        QVERIFY(pc->findChild<QWidget*>("pending"));
        QVERIFY(pc->findChild<kit::KitButton*>("closeShift")->isEnabled());

        // Back online: the sale, then the opening.
        env.server->on("POST", "/api/v1/sales", FakeReply::json(storetest::obj(R"({"id":"x"})"), 201));
        env.server->on("POST", "/api/v1/shifts/open", [&shifts](const RecordedRequest& r) {
            QJsonObject shift{{"id", "s8"}, {"status", "open"}, {"openingCash", r.json().toObject().value("openingCash")}, {"expectedCash", 0}};
            shifts.prepend(shift);
            return FakeReply::json(shift, 201);
        });
        env.server->on("POST", "/api/v1/shifts/s8/close", [&shifts](const RecordedRequest& r) {
            shifts.first().insert("status", "closed");
            shifts.first().insert("countedCash", r.json().toObject().value("countedCash"));
            return FakeReply::json(shifts.first());
        });
        // A flush still running from the offline attempts (the store retries
        // by itself) may end first; the next one sends what waits.
        for (int i = 0; i < 5 && env.store->shift()->value("id").toString() != "s8"; ++i) runTask(env.store->flush());
        QCOMPARE(env.store->shift()->value("id").toString(), QString("s8"));
        QTRY_VERIFY(pc->cardShift().has_value());
        QTRY_VERIFY(!pc->findChild<QWidget*>("pending"));
        QVERIFY(pc->findChild<kit::KitButton*>("closeShift")->isEnabled());

        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), {}));
        pc->findChild<kit::KitButton*>("closeShift")->click();
        QVERIFY(answerCashDialog(&window, "0"));
        QTRY_VERIFY(!pc->busy());
        QTRY_VERIFY(pc->findChild<QWidget*>("pending"));
        QCOMPARE(env.server->count("POST", "/api/v1/shifts/s8/close"), 0);
        QVERIFY(pc->cardShift().has_value());  // the server still lists it open
        QVERIFY(!pc->findChild<kit::KitButton*>("closeShift")->isEnabled());
        QVERIFY(!pc->findChild<kit::KitButton*>("takeOut")->isEnabled());

        env.server->on("POST", "/api/v1/sales", FakeReply::json(storetest::obj(R"({"id":"y"})"), 201));
        env.flushOut();
        QTRY_COMPARE(env.server->count("POST", "/api/v1/shifts/s8/close"), 1);
        QCOMPARE(env.server->requests("POST", "/api/v1/shifts/s8/close").first().json().toObject(), storetest::obj(R"({"countedCash":0})"));
        QVERIFY(env.store->outbox().isEmpty());
        QVERIFY(!env.store->shift());
        QTRY_VERIFY(!pc->cardShift());
        QTRY_VERIFY(!pc->findChild<QWidget*>("pending"));
        QCOMPARE(screen->list()->items().first().value("status").toString(), QString("closed"));
        QStringList order;
        for (const auto& r : env.server->requests())
            if (r.method == "POST") order << r.path;
        // The first sale went before the opening, the second before the closing.
        QCOMPARE(order.count("/api/v1/shifts/open"), 1);
        QVERIFY(order.indexOf("/api/v1/sales") < order.indexOf("/api/v1/shifts/open"));
        QVERIFY(order.lastIndexOf("/api/v1/sales") < order.indexOf("/api/v1/shifts/s8/close"));
        delete navigator;
    }

    // The phone detail against the fake server. A take-out answered twice
    // with a proxy's 502 carries one key. An opening queued while the
    // take-out dialog is open drops the amount with a word; while it waits
    // the shift shows as pending, with neither closing nor take-out; once
    // it is sent the shift loads again. On the store's own shift a closing
    // that cannot be stored clears busy, a sale that waited loads the shift
    // again once sent, and a closing queued behind a sale leaves the
    // server's shift open and pending until it is sent; then the detail
    // shows it closed.
    void phoneDetailFollowsTheOutbox()
    {
        storetest::StoreEnv env;
        env.signIn("o1", "u1", "L1");
        env.serveCatalog(QJsonArray{storetest::StoreEnv::product("1", "Aster", 10)}, storetest::obj(R"({"shiftsEnabled":true})"));
        env.startSynced();
        QHash<QString, QJsonObject> shifts{
            {"s3", storetest::obj(R"({"id":"s3","status":"open","openingCash":0,"expectedCash":0,"locationId":"L1"})")}};
        env.server->on("GET", "/api/v1/shifts/*", [&shifts](const RecordedRequest& r) {
            const QString id = r.path.section('/', -1);
            return shifts.contains(id) ? FakeReply::json(shifts.value(id)) : FakeReply::error(404, "Not found");
        });
        env.server->on("POST", "/api/v1/shifts/s3/expense", FakeReply::error(502, "Bad gateway"));

        auto* detail = new sales::ShiftScreen("s3", env.store);
        PageWindow page(detail, QSize(420, 860));
        QWidget& window = page.window;
        kit::Navigator* navigator = page.navigator;
        QTRY_VERIFY(detail->record() && detail->takeOutButton());

        for (int i = 1; i <= 2; ++i) {
            QTRY_VERIFY(!detail->busy());
            detail->takeOutButton()->click();
            QVERIFY(answerCashDialog(&window, "500", "Taxi"));
            QTRY_COMPARE(env.server->count("POST", "/api/v1/shifts/s3/expense"), i);
            QTRY_VERIFY(!detail->busy());
        }
        const QList<RecordedRequest> tries = env.server->requests("POST", "/api/v1/shifts/s3/expense");
        QVERIFY(!tries.first().header("Idempotency-Key").isEmpty());
        QCOMPARE(tries.last().header("Idempotency-Key"), tries.first().header("Idempotency-Key"));

        detail->takeOutButton()->click();
        QTRY_VERIFY(!window.findChildren<sales::CashDialog*>().isEmpty() && window.findChildren<sales::CashDialog*>().last()->isVisible());
        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), {}));
        runTask(env.store->openShift(0));
        QCOMPARE(env.store->outbox().size(), 2);
        QVERIFY(answerCashDialog(&window, "700", "Taxi"));
        QTRY_COMPARE(toastText(&window), core::tr("st_pending_amount_dropped"));
        QCOMPARE(env.server->count("POST", "/api/v1/shifts/s3/expense"), 2);
        QVERIFY(detail->pending());
        QTRY_VERIFY(detail->findChild<QWidget*>("pending"));
        QVERIFY(!detail->closeButton()->isEnabled());
        QVERIFY(!detail->takeOutButton()->isEnabled());
        testsupport::grabToPng(&window, "shift_detail_amount_dropped_ru");

        const int reads = env.server->count("GET", "/api/v1/shifts/s3");
        env.server->on("POST", "/api/v1/sales", FakeReply::json(storetest::obj(R"({"id":"x"})"), 201));
        env.server->on("POST", "/api/v1/shifts/open", [&shifts](const RecordedRequest&) {
            shifts.insert("s9", storetest::obj(R"({"id":"s9","status":"open","openingCash":0,"expectedCash":0,"locationId":"L1"})"));
            return FakeReply::json(shifts.value("s9"), 201);
        });
        env.flushOut();
        QVERIFY(env.store->outbox().isEmpty());
        QTRY_VERIFY(env.server->count("GET", "/api/v1/shifts/s3") > reads);
        QTRY_VERIFY(!detail->findChild<QWidget*>("pending"));
        QVERIFY(detail->closeButton()->isEnabled());
        QVERIFY(detail->takeOutButton()->isEnabled());

        // The store's own shift.
        QCOMPARE(env.store->shift()->value("id").toString(), QString("s9"));
        auto* own = new sales::ShiftScreen("s9", env.store);
        (void)navigator->push(own);
        QTRY_VERIFY(own->isVisible() && own->record() && own->closeButton());
        env.server->on("POST", "/api/v1/shifts/s9/close", FakeReply::close());
        QVERIFY(QDir().mkpath(env.docPath("outbox") + ".tmp"));
        own->closeButton()->click();
        QVERIFY(answerCashDialog(&window, "0"));
        QTRY_VERIFY(env.server->count("POST", "/api/v1/shifts/s9/close") >= 1);  // busy from here on
        QTRY_VERIFY(!own->busy());
        QVERIFY(own->closeButton()->isEnabled());
        QVERIFY(env.store->outbox().isEmpty());
        QVERIFY(env.store->shift().has_value());
        QVERIFY(QDir().rmdir(env.docPath("outbox") + ".tmp"));

        // A sale that waited is sent: the shift, whose cash holds it now,
        // loads again.
        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), {}));
        const int ownReads = env.server->count("GET", "/api/v1/shifts/s9");
        env.server->on("POST", "/api/v1/sales", FakeReply::json(storetest::obj(R"({"id":"w"})"), 201));
        env.flushOut();
        QVERIFY(env.store->outbox().isEmpty());
        QTRY_VERIFY(env.server->count("GET", "/api/v1/shifts/s9") > ownReads);

        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), {}));
        own->closeButton()->click();
        QVERIFY(answerCashDialog(&window, "0"));
        QTRY_COMPARE(toastText(&window), core::tr("st_shift_closed"));
        QTRY_VERIFY(!own->busy());
        QTRY_VERIFY(own->findChild<QWidget*>("pending"));
        QCOMPARE(own->record()->value("status").toString(), QString("open"));
        QVERIFY(!own->closeButton()->isEnabled());
        QVERIFY(!own->takeOutButton()->isEnabled());

        env.server->on("POST", "/api/v1/sales", FakeReply::json(storetest::obj(R"({"id":"z"})"), 201));
        env.server->on("POST", "/api/v1/shifts/s9/close", [&shifts](const RecordedRequest& r) {
            shifts["s9"].insert("status", "closed");
            shifts["s9"].insert("countedCash", r.json().toObject().value("countedCash"));
            return FakeReply::json(shifts.value("s9"));
        });
        env.flushOut();
        QVERIFY(env.store->outbox().isEmpty());
        QTRY_COMPARE(own->record()->value("status").toString(), QString("closed"));
        QVERIFY(!own->closeButton());
        QVERIFY(!own->findChild<QWidget*>("pending"));
        delete navigator;
    }

    // Against the fake server, the desktop page of an open shift "s3" that
    // is not the store's current one: a take-out and a closing answered
    // with a proxy's 502 and answered again the same way carry the same
    // key (a different answer gets a new one); a disk error clears the busy
    // flag; an opening waiting in the outbox shows the shift as pending and
    // offers neither opening nor closing.
    void shiftWritesKeepTheirKeyAndWaitForTheOutbox()
    {
        storetest::StoreEnv env;
        env.signIn("o1", "u1", "L1");
        env.serveCatalog(QJsonArray{storetest::StoreEnv::product("1", "Aster", 10)}, storetest::obj(R"({"shiftsEnabled":true})"));
        env.startSynced();
        QList<QJsonObject> shifts{storetest::obj(R"({"id":"s3","status":"open","openingCash":0,"expectedCash":0,"locationId":"L1"})")};
        env.server->on("GET", "/api/v1/shifts", [&shifts](const RecordedRequest&) {
            QJsonArray items;
            for (const QJsonObject& s : shifts) items.append(s);
            return FakeReply::json(QJsonObject{{"items", items}});
        });
        env.server->on("GET", "/api/v1/shifts/*", [&shifts](const RecordedRequest&) {
            return shifts.isEmpty() ? FakeReply::error(404, "Not found") : FakeReply::json(shifts.first());
        });
        env.server->on("POST", "/api/v1/shifts/s3/expense", FakeReply::error(502, "Bad gateway"));
        env.server->on("POST", "/api/v1/shifts/s3/close", FakeReply::error(502, "Bad gateway"));

        auto* screen = new sales::ShiftsScreen(env.store);
        PageWindow page(screen, QSize(1200, 800));
        QWidget& window = page.window;
        kit::Navigator* navigator = page.navigator;
        sales::ShiftsPc* pc = screen->desktop();
        QTRY_VERIFY(pc->cardShift().has_value());
        QVERIFY(!env.store->shift());

        const auto keysOf = [&env](const char* path) {
            QList<QByteArray> keys;
            for (const RecordedRequest& r : env.server->requests("POST", path)) keys << r.header("Idempotency-Key");
            return keys;
        };
        const QList<std::pair<QString, QString>> answers{{"500", "Taxi"}, {"500", "Taxi"}, {"700", "Taxi"}};
        for (const auto& [amount, what] : answers) {
            QTRY_VERIFY(!pc->busy());
            pc->findChild<kit::KitButton*>("takeOut")->click();
            QVERIFY(answerCashDialog(&window, amount, what));
            QTRY_VERIFY(!pc->busy());
        }
        QTRY_COMPARE(keysOf("/api/v1/shifts/s3/expense").size(), 3);
        QList<QByteArray> keys = keysOf("/api/v1/shifts/s3/expense");
        QCOMPARE(keys.at(1), keys.at(0));
        QVERIFY(keys.at(2) != keys.at(0));

        for (int i = 0; i < 2; ++i) {
            QTRY_VERIFY(!pc->busy());
            pc->findChild<kit::KitButton*>("closeShift")->click();
            QVERIFY(answerCashDialog(&window, "300"));
            QTRY_VERIFY(!pc->busy());
        }
        QTRY_COMPARE(keysOf("/api/v1/shifts/s3/close").size(), 2);
        keys = keysOf("/api/v1/shifts/s3/close");
        QCOMPARE(keys.at(1), keys.at(0));

        // The server lists no open shift; an opening that cannot be stored
        // is told, and the button comes back.
        shifts.clear();
        runTask(screen->list()->load());
        QTRY_VERIFY(!pc->cardShift());
        env.server->on("POST", "/api/v1/shifts/open", FakeReply::close());
        QVERIFY(QDir().mkpath(env.docPath("outbox") + ".tmp"));
        pc->findChild<kit::KitButton*>("openShift")->click();
        QVERIFY(answerCashDialog(&window, "100"));
        QTRY_VERIFY(env.server->count("POST", "/api/v1/shifts/open") >= 1);  // busy from here on
        QTRY_VERIFY(!pc->busy());
        QVERIFY(env.store->outbox().isEmpty());
        QVERIFY(!env.store->shift());
        QVERIFY(pc->findChild<kit::KitButton*>("openShift")->isEnabled());
        QVERIFY(QDir().rmdir(env.docPath("outbox") + ".tmp"));

        // Offline, the opening is queued: the card shows the shift opened
        // here as pending, with its closing, and offers no second opening.
        pc->findChild<kit::KitButton*>("openShift")->click();
        QVERIFY(answerCashDialog(&window, "100"));
        QTRY_COMPARE(env.store->outbox().size(), 1);
        QTRY_VERIFY(!pc->busy());
        QVERIFY(pc->pending());
        QTRY_VERIFY(pc->findChild<QWidget*>("pending"));
        QVERIFY(pc->cardShift().has_value());
        QCOMPARE(pc->cardShift()->value("id").toString(), env.store->shift()->value("id").toString());
        QVERIFY(!pc->findChild<kit::KitButton*>("openShift"));
        QVERIFY(pc->findChild<kit::KitButton*>("closeShift")->isEnabled());
        QCOMPARE(env.store->outbox().size(), 1);

        // The server lists the shift meanwhile: no closing either.
        shifts << storetest::obj(R"({"id":"s4","status":"open","openingCash":100,"expectedCash":100,"locationId":"L1"})");
        runTask(screen->list()->load());
        QTRY_VERIFY(pc->cardShift().has_value());
        QVERIFY(!pc->findChild<kit::KitButton*>("closeShift")->isEnabled());
        QVERIFY(pc->findChild<QWidget*>("pending"));
        delete navigator;
    }

    // The expected cash of an open shift with 100 000 opening cash and
    // 180 000 of cash sales, on the desktop card, in both close dialogs and
    // on the detail: cash taken out of it (or paid from its till), a cash
    // sale waiting in the outbox and a cash refund waiting in the offline
    // queue while the server cannot be reached are already laid over it;
    // once the server has them and the queues are empty, the server's
    // figure stands alone.
    void expectedCashCountsQueuedCashOutOnce_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("cashOut");  // expenses and supplier payments
        QTest::newRow("take-out queued") << "take-out" << false << 250000.0 << 30000.0;
        QTest::newRow("take-out sent, in the server's figure") << "take-out" << true << 250000.0 << 30000.0;
        QTest::newRow("supplier paid from the till, queued") << "till" << false << 250000.0 << 30000.0;
        QTest::newRow("cash sale with change waiting in the outbox") << "sale" << false << 291000.0 << 0.0;
        QTest::newRow("cash refund queued") << "refund" << false << 267500.0 << 0.0;
        QTest::newRow("nothing taken out") << "none" << false << 280000.0 << 0.0;
    }
    void expectedCashCountsQueuedCashOutOnce()
    {
        QFETCH(QString, write);
        QFETCH(bool, answered);
        QFETCH(double, expected);
        QFETCH(double, cashOut);
        storetest::StoreEnv env;
        env.signIn("o1", "u1", "L1");
        env.serveCatalog(QJsonArray{storetest::StoreEnv::product("1", "Aster", 10)}, storetest::obj(R"({"shiftsEnabled":true})"));
        env.server->on("GET", "/api/v1/payment-methods",
                       FakeReply::json(storetest::arr(R"([{"id":"cash","type":"cash"},{"id":"card","type":"card"}])")));
        env.startSynced();
        core::Offline offline;
        core::installOfflineHooks(&offline);
        const auto uninstall = qScopeGuard([] { core::installOfflineHooks(nullptr); });
        runTask(offline.load());

        // The server's shift, with what it applied of the writes.
        QJsonObject shift = storetest::obj(R"({"id":"s3","status":"open","locationId":"L1","openingCash":100000,
            "cashSales":180000,"nonCashSales":0,"expenses":0,"supplierPayments":0,"expectedCash":280000,
            "expenseEntries":[],"supplierPaymentEntries":[]})");
        bool down = false;
        const auto takeOut = [&](const QString& figure, const QString& list, const RecordedRequest& r) {
            if (down) return FakeReply::close();
            const double amount = r.json().toObject().value("amount").toDouble();
            shift.insert(figure, shift.value(figure).toDouble() + amount);
            shift.insert("expectedCash", shift.value("expectedCash").toDouble() - amount);
            QJsonArray rows = shift.value(list).toArray();
            rows.append(QJsonObject{{"amount", amount}, {"category", "Taxi"}, {"createdAt", "2026-03-02T10:00:00Z"}});
            shift.insert(list, rows);
            return FakeReply::json(shift, 201);
        };
        // Cash into the drawer (below 0: out of it) on a figure of its own.
        const auto cashIn = [&](const QString& figure, double amount) {
            if (down) return FakeReply::close();
            shift.insert(figure, shift.value(figure).toDouble() + std::abs(amount));
            shift.insert("expectedCash", shift.value("expectedCash").toDouble() + amount);
            return FakeReply::json(QJsonObject{{"id", "x2"}}, 201);
        };
        env.server->on("GET", "/api/v1/shifts", [&](const RecordedRequest&) {
            return down ? FakeReply::close() : FakeReply::json(QJsonObject{{"items", QJsonArray{shift}}});
        });
        env.server->on("GET", "/api/v1/shifts/s3", [&](const RecordedRequest&) { return down ? FakeReply::close() : FakeReply::json(shift); });
        env.server->on("POST", "/api/v1/shifts/s3/expense",
                       [&](const RecordedRequest& r) { return takeOut("expenses", "expenseEntries", r); });
        env.server->on("POST", "/api/v1/suppliers/p1/payments",
                       [&](const RecordedRequest& r) { return takeOut("supplierPayments", "supplierPaymentEntries", r); });
        env.server->on("POST", "/api/v1/sales", [&](const RecordedRequest&) { return cashIn("cashSales", 11000); });
        env.server->on("POST", "/api/v1/sales/x1/return", [&](const RecordedRequest&) { return cashIn("refundsTotal", -12500); });
        // A sale of two units paid in cash, read before: its record is kept.
        env.server->on("GET", "/api/v1/sales/x1", FakeReply::json(storetest::obj(R"({"id":"x1","locationId":"L1",
            "items":[{"id":"i1","variantId":"v1","quantity":2,"total":25000}],
            "payments":[{"paymentMethodId":"cash","amount":25000}]})")));
        if (write == "refund") runTask(core::Api::instance().get("/sales/x1"));

        auto* screen = new sales::ShiftsScreen(env.store);
        PageWindow page(screen, QSize(1200, 800));
        QWidget& window = page.window;
        kit::Navigator* navigator = page.navigator;
        sales::ShiftsPc* pc = screen->desktop();
        QTRY_VERIFY(pc->detail().has_value());

        down = !answered;
        if (write == "take-out") {
            pc->findChild<kit::KitButton*>("takeOut")->click();
            QVERIFY(answerCashDialog(&window, "30000", "Taxi"));
            QTRY_VERIFY(env.server->count("POST", "/api/v1/shifts/s3/expense") >= 1);
            QTRY_COMPARE(offline.ownQueue().size(), answered ? 0 : 1);
            QTRY_VERIFY(!pc->busy());
        } else if (write == "till") {
            const QJsonObject body{{"amount", 30000}, {"method", "cash"}, {"shiftId", "s3"}};
            QVERIFY(sales::isQueuedAnswer(runTask(core::Api::instance().post("/suppliers/p1/payments", body))));
        } else if (write == "sale") {
            const QJsonObject paid{{"paymentMethodId", "cash"}, {"amount", 11000}, {"tenderedAmount", 20000}};
            QJsonObject sale = storetest::StoreEnv::sale("v1", 1);
            sale.insert("payments", QJsonArray{paid});
            runTask(env.store->addSale(sale, QJsonObject{{"total", 11000}}));
            QTRY_VERIFY(!env.store->busy());
            QCOMPARE(env.store->outbox().size(), 1);
        } else if (write == "refund") {
            const QJsonObject back{{"refundMethodId", "cash"},
                                   {"items", QJsonArray{QJsonObject{{"orderItemId", "i1"}, {"variantId", "v1"}, {"quantity", 1}}}}};
            QVERIFY(sales::isQueuedAnswer(runTask(core::Api::instance().post("/sales/x1/return", back))));
        }

        const QString currency = core::Session::instance().currency();
        const auto hintShows = [&](double amount) {
            QStringList texts;
            for (auto* d : window.findChildren<sales::CashDialog*>())
                if (d->isVisible())
                    for (auto* label : d->findChildren<QLabel*>()) texts << label->text();
            return texts.join('\n').contains(core::formatMoney(amount, currency));
        };
        const auto cancelDialogs = [&] {
            for (auto* d : window.findChildren<sales::CashDialog*>())
                if (d->isVisible()) d->cancelButton()->click();
            QTRY_VERIFY(!hintShows(expected));
        };
        QTRY_COMPARE(core::asNum(pc->cardShift()->value("expectedCash")), expected);
        QCOMPARE(core::asNum(pc->cardShift()->value("expenses")) + core::asNum(pc->cardShift()->value("supplierPayments")), cashOut);
        pc->findChild<kit::KitButton*>("closeShift")->click();
        QTRY_VERIFY(hintShows(expected));
        cancelDialogs();

        auto* detail = new sales::ShiftScreen("s3", env.store);
        (void)navigator->push(detail);
        QTRY_VERIFY(detail->isVisible() && detail->record() && detail->closeButton());
        const auto detailExpected = [&] {
            auto* row = detail->findChild<kit::FactRow*>("expected_cash");
            return row ? row->value()->text() : QString();
        };
        QCOMPARE(detailExpected(), core::formatMoney(expected, currency));
        detail->closeButton()->click();
        QTRY_VERIFY(hintShows(expected));
        cancelDialogs();
        testsupport::grabToPng(&window, "shift_queued_cash_out_" + QString(QTest::currentDataTag()).section(',', 0, 0).replace(' ', '_'));

        // The server back, once what was tried meanwhile has ended, and the
        // queues sent: its figure, and the cash out listed once.
        QTRY_VERIFY(!offline.flushing() && !env.store->busy());
        down = false;
        runTask(env.store->flush());
        runTask(offline.flush());
        QVERIFY(offline.ownQueue().isEmpty());
        QVERIFY(env.store->outbox().isEmpty());
        QTRY_COMPARE(core::asNum(detail->record()->value("expectedCash")), expected);
        QTRY_COMPARE(detailExpected(), core::formatMoney(expected, currency));
        QTRY_COMPARE(core::asNum(pc->cardShift()->value("expectedCash")), expected);
        const QJsonObject shown = pc->cardShift().value();
        QCOMPARE(shown.value("expenseEntries").toArray().size() + shown.value("supplierPaymentEntries").toArray().size(),
                 cashOut > 0 ? 1 : 0);
        delete navigator;
    }

    // A list kept from before the shift was opened (read again while the
    // server cannot be reached) still shows the store's open shift, with
    // its take-out and closing, in both layouts.
    void openShiftShownOverAnOldList()
    {
        storetest::StoreEnv env;
        env.signIn("o1", "u1", "L1");
        env.serveCatalog(QJsonArray{storetest::StoreEnv::product("1", "Aster", 10)}, storetest::obj(R"({"shiftsEnabled":true})"));
        env.startSynced();
        const QJsonObject opened = storetest::obj(R"({"id":"s3","status":"open","locationId":"L1","openingCash":100000,
            "cashSales":0,"nonCashSales":0,"expenses":0,"supplierPayments":0,"expectedCash":100000})");
        env.server->on("POST", "/api/v1/shifts/open", FakeReply::json(opened, 201));
        env.server->on("GET", "/api/v1/shifts/current", FakeReply::json(opened));
        runTask(env.store->openShift(100000));
        QTRY_COMPARE(env.store->shift().value_or(QJsonObject()).value("id").toString(), QString("s3"));
        env.server->on("GET", "/api/v1/shifts",
                       FakeReply::json(storetest::obj(R"({"items":[{"id":"s1","status":"closed","openingCash":5000,"countedCash":5000}]})")));
        env.server->on("GET", "/api/v1/shifts/*", FakeReply::close());

        auto* screen = new sales::ShiftsScreen(env.store);
        PageWindow page(screen, QSize(1200, 800));
        QWidget& window = page.window;
        kit::Navigator* navigator = page.navigator;
        QTRY_VERIFY(!screen->list()->loading() && !screen->list()->items().isEmpty());
        sales::ShiftsPc* pc = screen->desktop();
        QTRY_VERIFY(pc->cardShift().has_value());
        QCOMPARE(pc->cardShift()->value("id").toString(), QString("s3"));
        QVERIFY(!pc->findChild<kit::KitButton*>("openShift"));
        QVERIFY(pc->findChild<kit::KitButton*>("takeOut")->isEnabled());
        QVERIFY(pc->findChild<kit::KitButton*>("closeShift")->isEnabled());
        QStringList ids;
        for (const QJsonObject& row : screen->list()->items()) ids << row.value("id").toString();
        QCOMPARE(ids, (QStringList{"s3", "s1"}));
        testsupport::grabToPng(&window, "shifts_open_over_old_list");
        delete navigator;
    }

    // The desktop history keeps its place: a store notification that does
    // not change the pending state leaves the page as it is, and a reload
    // of the list keeps the scroll position.
    void historyKeepsItsPlace()
    {
        storetest::StoreEnv env;
        env.signIn("o1", "u1", "L1");
        env.serveCatalog(QJsonArray{storetest::StoreEnv::product("1", "Aster", 10)}, storetest::obj(R"({"shiftsEnabled":true})"));
        env.startSynced();
        QJsonArray items;
        for (int i = 0; i < 40; ++i)
            items.append(QJsonObject{{"id", QStringLiteral("h%1").arg(i)}, {"status", "closed"}, {"openingCash", 0},
                                     {"openedAt", "2026-05-01T08:00:00Z"}, {"closedAt", "2026-05-01T20:00:00Z"}});
        env.server->on("GET", "/api/v1/shifts", FakeReply::json(QJsonObject{{"items", items}}));

        auto* screen = new sales::ShiftsScreen(env.store);
        PageWindow page(screen, QSize(1200, 700));
        kit::Navigator* navigator = page.navigator;
        QTRY_VERIFY(!screen->list()->loading() && screen->list()->items().size() == 40);
        sales::ShiftsPc* pc = screen->desktop();
        QScrollArea* scroll = nullptr;
        QTRY_VERIFY((scroll = pc->findChild<QScrollArea*>("shiftsTab")) && scroll->verticalScrollBar()->maximum() > 800);
        scroll->verticalScrollBar()->setValue(700);

        Q_EMIT env.store->changed();
        runTask(env.store->sync());
        QTest::qWait(50);
        QCOMPARE(pc->findChild<QScrollArea*>("shiftsTab"), scroll);
        QCOMPARE(scroll->verticalScrollBar()->value(), 700);

        runTask(screen->list()->load());
        QTRY_VERIFY((scroll = pc->findChild<QScrollArea*>("shiftsTab")) && scroll->isVisible());
        QTRY_COMPARE(scroll->verticalScrollBar()->value(), 700);
        delete navigator;
    }

private:
    // Finds the shift detail pushed on the window's navigator.
    class ShiftScreenProbe {
    public:
        explicit ShiftScreenProbe(QWidget* window) : window_(window) {}
        sales::ShiftScreen* screen() const
        {
            const auto found = window_->findChildren<sales::ShiftScreen*>();
            return found.isEmpty() ? nullptr : found.last();
        }

    private:
        QWidget* window_;
    };
};

KESTROVA_TEST(ShiftScreensTest)
#include "test_shift_screens.moc"
