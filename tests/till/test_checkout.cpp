// The checkout against the fake server: a whole sale from the scanner to the
// printer and the server, a fractional cart paid in whole units, a sale that
// cannot be stored, the refusals, and the order hand-off's answers.

#include "test_registry.h"
#include "shell_fixture.h"
#include "till_env.h"
#include "../sales/demo_shop_env.h"

#include "core/formatting.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "shell/header_controls.h"
#include "shell/home_shell_store.h"
#include "shell/sign_out_flow.h"
#include "shell/feature_registry.h"
#include "till/customer_picker.h"
#include "till/held_dialog.h"
#include "till/held_sales.h"
#include "till/payment_sheet.h"
#include "till/receipt_panel.h"
#include "till/receipt_printer.h"
#include "till/sale_done.h"
#include "till/till_checkout.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QTcpServer>
#include <QTcpSocket>

using namespace tilltest;

namespace {

QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }

QJsonArray twoProducts()
{
    QJsonArray products;
    products << product("1", "Rose", 100, 20, "111") << product("2", "Tulip", 50, 40, "222");
    return products;
}

void serveMethods(TillEnv& env)
{
    env.server->on("GET", "/api/v1/payment-methods", FakeReply::json(arr(R"([
        {"id":"pm-cash","name":"Cash","type":"cash","isActive":true},
        {"id":"pm-card","name":"Card","type":"card","isActive":true},
        {"id":"pm-pts","name":"Points","type":"loyalty","isActive":true}])")));
}

// Bouquet "b1" assembled as product pb1, restocked and taken apart, each
// answered; gives the three addresses.
struct AssemblyPaths {
    QString ensure, restock, apart;
};
AssemblyPaths serveAssembly(TillEnv& env)
{
    const AssemblyPaths paths{"/api/v1/bouquet-listings/b1/ensure-assembled", "/api/v1/composites/pb1/restock",
                              "/api/v1/composites/pb1/disassemble"};
    env.server->on("POST", paths.ensure, FakeReply::json(arr(R"([{"productId":"pb1","variantId":"vb1"}])")));
    env.server->on("POST", paths.restock, FakeReply::json(obj(R"({"ok":true})")));
    env.server->on("POST", paths.apart, FakeReply::json(obj(R"({"ok":true})")));
    return paths;
}

template <typename T>
T* waitFor(QWidget* root)
{
    T* found = nullptr;
    QTest::qWaitFor([&] {
        for (T* w : root->findChildren<T*>())
            if (w->isVisible()) found = w;
        return found != nullptr;
    }, 5000);
    return found;
}

}  // namespace

class CheckoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }

    // Scan two items, pick a customer with points, pay cash and points,
    // see the sale done, print on a local printer, and find the sale on the
    // server under its client id as the Idempotency-Key.
    void wholeRoad()
    {
        TillEnv env;
        // The store's tests give a request 1 s; the fake server answers on this
        // thread, and in an instrumented build on a busy machine the customer's
        // record can take longer than that, so the picker kept the short record
        // it had. Nothing on this road waits for a limit to run out.
        core::Api::instance().setTimeLimitScale(0.25);
        env.serve(twoProducts());
        serveMethods(env);
        env.server->on("GET", "/api/v1/customers", FakeReply::json(arr(R"([{"id":"c9","name":"Vera","phone":"+998 90 111"}])")));
        env.server->on("GET", "/api/v1/customers/c9",
                       FakeReply::json(obj(R"({"id":"c9","name":"Vera","phone":"+998 90 111","loyaltyAccount":{"balance":100}})")));
        env.server->on("GET", "/api/v1/loyalty/program",
                       FakeReply::json(obj(R"({"isActive":true,"maxRedeemPercent":50,"redeemRate":1,"minRedeem":0})")));
        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-1","number":"101"})")));
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QByteArray printed;
        QObject::connect(&printer, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = printer.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, [&printed, s] { printed += s->readAll(); });
        });
        till::PrinterSettings settings;
        settings.host = "127.0.0.1";
        settings.port = printer.serverPort();
        settings.autoPrint = true;
        settings.save();
        env.startSynced();
        runTask(env.tillData->refresh());
        env.open();

        env.scan("111");
        env.scan("222");
        QCOMPARE(env.cart().lines().size(), 2);

        till::CustomerPicker* picker = env.screen->panel()->customerPicker();
        picker->pick();
        auto* search = waitFor<till::CustomerSearch>(env.window.get());
        QVERIFY(search);
        QTest::keyClicks(search->queryField(), "ver");
        QCOMPARE(search->shown().size(), 1);
        search->choose(1);
        QTRY_VERIFY(env.cart().customer() && env.cart().customer()->contains("loyaltyAccount"));
        QCOMPARE(picker->subtitleLabel()->text().contains(text("fl_points_balance")), true);

        QTest::keyClick(env.screen->catalog()->searchField(), Qt::Key_F1);
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        QCOMPARE(sheet->model().due(), qint64(150));
        QCOMPARE(sheet->model().loyaltyCap(), 50.0);
        QCOMPARE(sheet->model().parts().first().id(), QStringLiteral("pm-cash"));
        int points = -1;
        for (int i = 0; i < sheet->model().methods().size(); ++i)
            if (sheet->model().methods().at(i).value("id") == "pm-pts") points = i;
        sheet->tapMethod(points);
        QCOMPARE(sheet->model().parts().size(), 2);
        QCOMPARE(sheet->model().parts().at(0).value(), qint64(100));
        QCOMPARE(sheet->model().parts().at(1).value(), qint64(50));
        QTest::keyClick(sheet, Qt::Key_Return);

        auto* done = waitFor<till::SaleDoneScreen>(env.window.get());
        QVERIFY(done);
        QVERIFY(env.cart().isEmpty());
        QCOMPARE(done->receipt().total, 150.0);
        QCOMPARE(done->receipt().payments.size(), 2);
        QCOMPARE(done->receipt().payments.at(1).name, QStringLiteral("Points"));
        QTRY_VERIFY(printed.contains("Rose"));
        QVERIFY(printed.startsWith("\x1b@"));
        QTRY_COMPARE(env.server->count("POST", "/api/v1/sales"), 1);
        const auto sale = env.server->requests("POST", "/api/v1/sales").first();
        const QJsonObject body = sale.json().toObject();
        QCOMPARE(QString::fromLatin1(sale.header("idempotency-key")), body.value("clientId").toString());
        QCOMPARE(body.value("customerId").toString(), QStringLiteral("c9"));
        QCOMPARE(body.value("payments").toArray().size(), 2);
        QTest::keyClick(done, Qt::Key_Return);
        QTRY_VERIFY(!done->isVisible());
        QTRY_VERIFY(env.screen->catalog()->searchField()->hasFocus());
    }

    // 1.5 × 333 is 499.5 in the lines and 500 to pay: in cash with change,
    // and split with a card; the sale reports 500 as its custom total.
    void fractionalCartPaidWhole_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("cash with change") << false;
        QTest::newRow("cash and card") << true;
    }
    void fractionalCartPaidWhole()
    {
        QFETCH(bool, split);
        TillEnv env;
        QJsonArray products;
        products << product("5", "Cheese", 333, 10, "555");
        env.serve(products);
        serveMethods(env);
        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-2"})")));
        env.startSynced();
        env.open();
        env.cart().add(env.store->byVariant("v5"), 1.5);
        QCOMPARE(env.cart().total(), 500.0);
        QCOMPARE(env.screen->panel()->payButton()->text(), text("pay") + " " + core::formatMoney(500, core::Session::instance().currency()));
        env.screen->pay(QStringLiteral("cash"));
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        QCOMPARE(sheet->model().due(), qint64(500));
        if (split) {
            sheet->model().setAmountText(0, "200");
            sheet->tapMethod(1);  // the card takes the 300 left
            sheet->model().quick(0, 1000);
        } else {
            sheet->model().quick(0, 1000);
        }
        QVERIFY(sheet->model().ready());
        sheet->done();
        auto* done = waitFor<till::SaleDoneScreen>(env.window.get());
        QVERIFY(done);
        QCOMPARE(done->change(), split ? 800.0 : 500.0);
        QTRY_COMPARE(env.server->count("POST", "/api/v1/sales"), 1);
        const QJsonObject body = env.server->requests("POST", "/api/v1/sales").first().json().toObject();
        double paid = 0;
        for (const QJsonValue& p : body.value("payments").toArray()) paid += p.toObject().value("amount").toDouble();
        QCOMPARE(paid, 500.0);
        QCOMPARE(body.value("customTotal").toDouble(), 500.0);
        QCOMPARE(body.value("items").toArray().first().toObject().value("quantity").toDouble(), 1.5);
    }

    // A sale that cannot be stored (the outbox cannot be written) leaves the
    // cart, clears the busy state and says so.
    void unstoredSaleKeepsTheCart()
    {
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        env.startSynced();
        env.open();
        env.cart().add(env.store->byVariant("v1"));
        // A folder where the outbox's temporary file goes: every write fails.
        QVERIFY(QDir().mkpath(env.docPath("outbox") + ".tmp"));
        env.screen->pay();
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        QSignalSpy payDone(env.screen, &till::TillScreen::payDone);
        sheet->done();
        QVERIFY(payDone.wait(KESTROVA_TRY_TIMEOUT));
        QVERIFY(!env.screen->busy());
        QCOMPARE(env.cart().lines().size(), 1);
        QVERIFY(!env.toastText().isEmpty());
        QVERIFY(!waitFor<till::SaleDoneScreen>(env.window.get()));
        QVERIFY(QDir().rmpath(env.docPath("outbox") + ".tmp"));
    }

    // Dead variants are refused with their removal offered; bouquets without
    // stems are refused.
    void refusals()
    {
        TillEnv env;
        env.server->on("POST", "/api/v1/products/validate-variants", FakeReply::json(obj(R"({"dead":["v2"]})")));
        env.serve(twoProducts());
        serveMethods(env);
        env.startSynced();
        env.open();
        env.cart().add(env.store->byVariant("v1"));
        env.cart().add(env.store->byVariant("v2"));
        QTRY_VERIFY(env.tillData->dead().contains("v2"));
        QSignalSpy payDone(env.screen, &till::TillScreen::payDone);
        env.screen->pay();
        QCOMPARE(payDone.size(), 1);
        kit::ToastBar* bar = kit::currentToast(env.window.get());
        QVERIFY(bar);
        QCOMPARE(bar->text(), text("fl_dead_in_cart"));
        QCOMPARE(bar->actionLabel(), text("fl_remove_dead"));
        bar->triggerAction();
        QCOMPARE(env.cart().lines().size(), 1);
        QCOMPARE(env.cart().lines().first()->item->variantId, QStringLiteral("v1"));

        env.cart().addBouquet(obj(R"({"id":"b1","name":"Spring","price":300,"recipe":[{"variantId":"v1","productName":"Rose","quantity":1,"price":100}]})"));
        till::CartLinePtr bouquet = env.cart().lines().last();
        env.cart().setPartQty(bouquet, bouquet->parts->first(), 0);
        env.screen->pay();
        QTRY_COMPARE(env.toastText(), text("bouquet_empty"));
        QVERIFY(!waitFor<till::PaymentSheet>(env.window.get()));
    }


    // Bouquets are assembled on the server before the sale: a listing once
    // with its lines' quantities added up; a refusal or no connection keeps
    // the cart and lets the cashier pay again.
    void bouquets_data()
    {
        QTest::addColumn<QString>("answer");  // "ok", "offline", "short", "bad"
        QTest::addColumn<QString>("message");
        QTest::newRow("assembled") << "ok" << "";
        QTest::newRow("no connection") << "offline" << "bouquet_needs_network";
        QTest::newRow("short of a stem") << "short" << "bouquet_short: Rose";
        QTest::newRow("answer of the wrong shape") << "bad" << "bouquet_short: ";
    }
    void bouquets()
    {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-3"})")));
        const QString ensure = "/api/v1/bouquet-listings/b1/ensure-assembled";
        if (answer == "ok") env.server->on("POST", ensure, FakeReply::json(arr(R"([{"productId":"pb1","variantId":"vb1"}])")));
        if (answer == "offline") env.server->on("POST", ensure, FakeReply::close());
        if (answer == "short")
            env.server->on("POST", ensure, FakeReply::json(obj(R"({"message":"Not enough","shortages":[{"variantId":"v1","needed":3}]})"), 409));
        if (answer == "bad") env.server->on("POST", ensure, FakeReply::json(obj(R"({"unexpected":true})")));
        env.server->on("POST", "/api/v1/composites/pb1/restock", FakeReply::json(obj(R"({"ok":true})")));
        env.server->on("POST", "/api/v1/composites/pb1/disassemble", FakeReply::json(obj(R"({"ok":true})")));
        env.startSynced();
        env.open();
        env.cart().add(env.store->byVariant("v2"));
        env.cart().addGroup("A");
        env.cart().addBouquet(obj(R"({"id":"b1","name":"Spring","price":300,"recipe":[
            {"variantId":"v1","productName":"Rose","quantity":2,"price":100},
            {"variantId":"v2","productName":"Tulip","quantity":2,"price":50}]})"));
        // A duplicated group: the same listing twice.
        env.cart().duplicateGroup("A 2", "copy");
        const int lines = int(env.cart().lines().size());
        QCOMPARE(lines, 3);
        const auto requests = till::bouquetRequests(env.cart());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().quantity, 2.0);

        QSignalSpy payDone(env.screen, &till::TillScreen::payDone);
        env.screen->pay();
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        sheet->done();
        if (!message.isEmpty()) {
            QVERIFY(payDone.wait(KESTROVA_TRY_TIMEOUT));
            QVERIFY(!env.screen->busy());
            QCOMPARE(env.cart().lines().size(), lines);
            QString expected = message;
            expected.replace("bouquet_needs_network", text("bouquet_needs_network")).replace("bouquet_short", text("bouquet_short"));
            QVERIFY2(env.toastText().startsWith(expected), qPrintable(env.toastText()));
            QCOMPARE(env.server->count("POST", "/api/v1/sales"), 0);
            QCOMPARE(env.store->outbox().size(), 0);
            return;
        }
        QVERIFY(waitFor<till::SaleDoneScreen>(env.window.get()));
        QVERIFY(env.cart().isEmpty());
        QCOMPARE(env.server->count("POST", ensure), 1);
        const auto restock = env.server->requests("POST", "/api/v1/composites/pb1/restock");
        QCOMPARE(restock.size(), 1);
        QCOMPARE(restock.first().json().toObject().value("copies").toDouble(), 1.0);
        QTRY_COMPARE(env.server->count("POST", "/api/v1/sales"), 1);
        const QJsonObject body = env.server->requests("POST", "/api/v1/sales").first().json().toObject();
        int assembled = 0;
        for (const QJsonValue& item : body.value("items").toArray())
            if (item.toObject().value("variantId").toString() == "vb1") ++assembled;
        QCOMPARE(assembled, 2);
        QCOMPARE(body.value("notes").toString().count('\n') + 1, 2);
    }

    // What the sheet is opened with: the key's preferred method, the
    // customer's points balance and cap.
    void sheetArguments_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("firstPart");
        QTest::addColumn<bool>("balanceShown");
        QTest::addColumn<double>("cap");
        QTest::newRow("F1, no customer") << int(Qt::Key_F1) << "" << "cash" << false << 0.0;
        QTest::newRow("F2, customer without an account") << int(Qt::Key_F2) << R"({"id":"c1","name":"Ann"})" << "card" << false << 0.0;
        QTest::newRow("F12, customer with points") << int(Qt::Key_F12)
                                                 << R"({"id":"c2","name":"Bo","loyaltyAccount":{"balance":"40"}})" << "cash" << true << 20.0;
    }
    void sheetArguments()
    {
        QFETCH(int, key);
        QFETCH(QString, customer);
        QFETCH(QString, firstPart);
        QFETCH(bool, balanceShown);
        QFETCH(double, cap);
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        env.server->on("GET", "/api/v1/loyalty/program",
                       FakeReply::json(obj(R"({"isActive":true,"maxRedeemPercent":50,"redeemRate":1,"minRedeem":0})")));
        env.startSynced();
        runTask(env.tillData->refresh());
        env.open();
        env.cart().add(env.store->byVariant("v1"));
        if (!customer.isEmpty()) env.cart().setCustomer(obj(customer.toUtf8()));
        QTest::keyClick(env.screen->catalog()->searchField(), Qt::Key(key));
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        QCOMPARE(sheet->model().parts().first().type(), firstPart);
        QCOMPARE(sheet->model().loyaltyBalance().has_value(), balanceShown);
        QCOMPARE(sheet->model().loyaltyCap(), cap);
        // A second function key while the sheet is open opens no other.
        QTest::keyClick(env.screen->catalog()->searchField(), Qt::Key_F1);
        QTest::qWait(50);
        QCOMPARE(env.window->findChildren<till::PaymentSheet*>().size(), 1);
        kit::Navigator::popFrom(sheet);
        QTest::qWait(50);
        QCOMPARE(env.cart().lines().size(), 1);
        QVERIFY(!env.screen->busy());
    }

    // Without a connection the sale is kept in the outbox and the sale-done
    // screen says it is queued; automatic printing without a printer host
    // prints nothing and says nothing.
    void offlineSale()
    {
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        till::PrinterSettings settings;
        settings.host = "";
        settings.autoPrint = true;
        settings.save();
        env.startSynced();
        env.server->on("GET", "/api/v1/products", FakeReply::close());
        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env.store->sync());
        QVERIFY(!env.store->online());
        env.open();
        env.cart().add(env.store->byVariant("v1"), 2);
        env.screen->pay();
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        sheet->done();
        auto* done = waitFor<till::SaleDoneScreen>(env.window.get());
        QVERIFY(done);
        QVERIFY(done->queued());
        QVERIFY(env.cart().isEmpty());
        QCOMPARE(env.store->outbox().size(), 1);
        QVERIFY(salestest::DemoShopEnv::textsIn(done).contains(text("sale_queued")));
        QTest::qWait(100);
        QVERIFY(env.toastText().isEmpty());
    }

    // The receipt of the cart: the discount is what lies between the lines
    // and the amount paid; a total set above the lines shows no discount.
    void receipt_data()
    {
        QTest::addColumn<double>("finalTotal");  // 0: none
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("total");
        QTest::newRow("plain") << 0.0 << 0.0 << 1000.0 << 0.0 << 1000.0;
        QTest::newRow("10 % off") << 0.0 << 10.0 << 1000.0 << 100.0 << 900.0;
        QTest::newRow("total set above") << 1200.0 << 0.0 << 1200.0 << 0.0 << 1200.0;
        QTest::newRow("total set below") << 800.0 << 0.0 << 1000.0 << 200.0 << 800.0;
    }
    void receipt()
    {
        QFETCH(double, finalTotal);
        QFETCH(double, percent);
        QFETCH(double, subtotal);
        QFETCH(double, discount);
        QFETCH(double, total);
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        env.startSynced();
        env.cart().add(env.store->byVariant("v1"), 10);
        if (percent > 0) env.cart().setDiscount(percent, true);
        if (finalTotal > 0) env.cart().setFinalTotal(finalTotal);
        const QJsonArray payments = arr(R"([{"paymentMethodId":"pm-cash","amount":500,"tenderedAmount":1000},
                                            {"paymentMethodId":"gone","amount":100}])");
        const till::ReceiptData r = till::receiptFor(env.cart(), payments, *env.store);
        QCOMPARE(r.subtotal, subtotal);
        QCOMPARE(r.discount, discount);
        QCOMPARE(r.total, total);
        QVERIFY(!r.number);
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(r.lines.first().lineTotal, 1000.0);
        QCOMPARE(r.payments.size(), 2);
        QCOMPARE(r.payments.at(0).name, QStringLiteral("Cash"));
        QCOMPARE(r.payments.at(0).tenderedAmount, std::optional<double>(1000));
        QCOMPARE(r.payments.at(1).name, text("payment"));
        QVERIFY(!r.payments.at(1).tenderedAmount);
    }


    // A saved cart that names a sale the store already holds was paid before
    // the program stopped: it does not come back. One whose sale is not
    // there comes back to be paid.
    void paidCartNotRestored_data()
    {
        QTest::addColumn<QString>("where");  // outbox, rejected, sales_sent, nowhere
        QTest::addColumn<bool>("restored");
        QTest::newRow("in the outbox") << "outbox" << false;
        QTest::newRow("refused") << "rejected" << false;
        // Sent before the till came back (the program stopped between storing
        // the sale and dropping the saved cart): never charged again.
        QTest::newRow("already sent") << "sales_sent" << false;
        QTest::newRow("not stored") << "nowhere" << true;
    }
    void paidCartNotRestored()
    {
        QFETCH(QString, where);
        QFETCH(bool, restored);
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        env.server->on("POST", "/api/v1/sales", FakeReply::never());
        QJsonObject saved{{"lines", arr(R"([{"variantId":"v1","productId":"1","name":"Rose","quantity":2,"unitPrice":100}])")},
                          {"checkoutId", "k-1"}};
        env.putDoc("till_cart", saved);
        const QJsonObject sale{{"clientId", "k-1"}, {"locationId", "L1"}, {"items", QJsonArray()}, {"payments", QJsonArray()},
                               {"_owner", QJsonObject{{"orgId", "o1"}, {"userId", "u1"}}}};
        if (where == "sales_sent") env.putDoc(where, QJsonArray{"k-0", "k-1"});
        else if (where != "nowhere") env.putDoc(where, QJsonArray{sale});
        env.startSynced();
        env.open();
        QTRY_VERIFY(till::CartKeeper::instance().restored());
        QTest::qWait(100);
        QCOMPARE(!env.cart().isEmpty(), restored);
        QCOMPARE(env.docExists("till_cart"), restored);
    }

    // The order form answers with a number, with a queued order (no number),
    // or with nothing.
    void orderAnswers_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("message");  // empty: cart kept, no message
        QTest::newRow("number") << QVariant(QStringLiteral("A-17")) << "order_created №A-17";
        QTest::newRow("queued, empty number") << QVariant(QString()) << "order_created · fl_queued";
        QTest::newRow("queued, null") << QVariant(QStringLiteral("null")) << "order_created · fl_queued";
        QTest::newRow("left") << QVariant() << "";
    }
    void orderAnswers()
    {
        QFETCH(QVariant, answer);
        QFETCH(QString, message);
        TillEnv env;
        env.serve(twoProducts());
        env.startSynced();
        env.open();
        env.cart().add(env.store->byVariant("v1"));
        bool gotCart = false;
        bool answered = false;
        shell::features::setPageFactory("order_form", [answer, &gotCart, &answered](QObject* subject) {
            auto* page = new QWidget;
            gotCart = qobject_cast<till::Cart*>(subject) != nullptr;
            QTimer::singleShot(50, page, [page, answer, &answered] {
                kit::Navigator::popFrom(page, answer);
                answered = true;
            });
            return page;
        });
        env.screen->order();
        QTRY_VERIFY(answered);
        // The till reads the answer a loop turn or two later.
        if (!message.isEmpty()) QTRY_VERIFY(env.cart().isEmpty());
        else QTest::qWait(100);
        shell::features::setPageFactory("order_form", {});
        QVERIFY2(gotCart, "the order form gets the till's cart");
        if (message.isEmpty()) {
            QCOMPARE(env.cart().lines().size(), 1);
            return;
        }
        QVERIFY(env.cart().isEmpty());
        QString expected = message;
        expected.replace("order_created", text("order_created")).replace("fl_queued", text("fl_queued"));
        QCOMPARE(env.toastText(), expected);
        QVERIFY(!env.toastText().contains("null"));
    }

    // The sale is the cart as it stood when the payment was confirmed: an
    // edit, a scan, a hold or a clear while the bouquets are assembled is
    // refused with a notice; a customer's record arriving while the sheet is
    // open changes the total, and the sheet opens again with the new due.
    void saleIsWhatWasPaid_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("quantity edited") << "edit";
        QTest::newRow("code scanned") << "scan";
        QTest::newRow("cart held") << "hold";
        QTest::newRow("cart cleared") << "clear";
        QTest::newRow("customer record arrives") << "customer";
    }
    void saleIsWhatWasPaid()
    {
        QFETCH(QString, meanwhile);
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-5"})")));
        env.server->on("POST", "/api/v1/bouquet-listings/b1/ensure-assembled",
                       FakeReply::json(arr(R"([{"productId":"pb1","variantId":"vb1"}])")).after(400));
        env.startSynced();
        env.open();
        env.cart().add(env.store->byVariant("v1"));
        env.cart().addBouquet(obj(R"({"id":"b1","name":"Spring","price":300,"recipe":[
            {"variantId":"v1","productName":"Rose","quantity":2,"price":100},
            {"variantId":"v2","productName":"Tulip","quantity":2,"price":50}]})"));
        QCOMPARE(env.cart().total(), 400.0);
        env.screen->pay(QStringLiteral("cash"));
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        double total = 400;
        if (meanwhile == "customer") {
            env.cart().setCustomer(obj(R"({"id":"c1","name":"Ann","personalDiscount":10})"));
            total = 360;
            sheet->done();
            QTRY_COMPARE(env.toastText(), text("till_total_changed"));
            QTRY_VERIFY((sheet = waitFor<till::PaymentSheet>(env.window.get())) && sheet->model().due() == 360);
            QCOMPARE(env.server->count("POST", "/api/v1/bouquet-listings/b1/ensure-assembled"), 0);
        }
        sheet->done();
        QTRY_VERIFY(env.screen->busy());
        if (meanwhile == "edit") env.cart().setQty(env.cart().lines().first(), 5);
        if (meanwhile == "scan") env.scan("222");
        if (meanwhile == "hold") env.screen->panel()->holdButton()->click();
        if (meanwhile == "clear") env.screen->panel()->clearButton()->click();
        if (meanwhile != "customer") {
            QCOMPARE(env.toastText(), text("till_busy_wait"));
            QCOMPARE(env.cart().lines().size(), 2);
        }
        auto* done = waitFor<till::SaleDoneScreen>(env.window.get());
        QVERIFY(done);
        QCOMPARE(done->receipt().total, total);
        QCOMPARE(done->receipt().lines.size(), 2);
        QVERIFY(!env.window->findChild<till::HoldDialog*>());
        QVERIFY(env.cart().isEmpty());
        QVERIFY(!env.cart().locked());
        QTRY_COMPARE(env.server->count("POST", "/api/v1/sales"), 1);
        const QJsonObject body = env.server->requests("POST", "/api/v1/sales").first().json().toObject();
        const QJsonArray items = body.value("items").toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toObject().value("variantId").toString(), QStringLiteral("v1"));
        QCOMPARE(items.at(0).toObject().value("quantity").toDouble(), 1.0);
        QCOMPARE(items.at(1).toObject().value("variantId").toString(), QStringLiteral("vb1"));
        double paid = 0;
        for (const QJsonValue& p : body.value("payments").toArray()) paid += p.toObject().value("amount").toDouble();
        QCOMPARE(paid, total);
        QCOMPARE(env.server->count("POST", "/api/v1/bouquet-listings/b1/ensure-assembled"), 1);
    }

    // Bouquets assembled for a sale that was not stored, then the cart is
    // paid again as it was, or on a till screen closed and opened again (the
    // bouquets are used again, never assembled twice), or changes before it
    // is paid: parked with the hold button and resumed from the held sales
    // (parking empties the cart, which takes them apart), its quantity
    // changed, or the bouquet taken out and other goods sold. Every stem is
    // counted once: what was assembled and not taken apart is exactly what
    // was sold.
    void assemblyAfterUnstoredSaleCountedOnce_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("sold");
        QTest::newRow("paid again as it was") << "none" << 2;
        QTest::newRow("held and resumed") << "hold" << 2;
        QTest::newRow("quantity changed") << "quantity" << 3;
        QTest::newRow("screen opened again") << "reopen" << 2;
        QTest::newRow("bouquet taken out") << "remove" << 0;
    }

    void assemblyAfterUnstoredSaleCountedOnce()
    {
        QFETCH(QString, change);
        QFETCH(int, sold);
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-8"})")));
        const auto [ensure, restock, apart] = serveAssembly(env);
        env.startSynced();
        env.open();
        env.cart().addBouquet(obj(R"({"id":"b1","name":"Spring","price":300,"recipe":[
            {"variantId":"v1","productName":"Rose","quantity":2,"price":100}]})"));
        env.cart().setQty(env.cart().lines().first(), 2);
        QVERIFY(QDir().mkpath(env.docPath("outbox") + ".tmp"));
        QSignalSpy payDone(env.screen, &till::TillScreen::payDone);
        env.screen->pay();
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        sheet->done();
        QVERIFY(payDone.wait(KESTROVA_TRY_TIMEOUT));
        QCOMPARE(env.cart().lines().size(), 1);
        QCOMPARE(env.server->count("POST", ensure), 1);
        QVERIFY(env.docExists("till_assembly"));  // a restart does not lose them
        QVERIFY(QDir().rmpath(env.docPath("outbox") + ".tmp"));

        if (change == "hold") {
            // Parked on this device only: the server takes no held sale now.
            env.server->on("POST", "/api/v1/held-sales", FakeReply::error(503, "later"));
            env.server->on("GET", "/api/v1/held-sales", FakeReply::json(QJsonArray()));
            till::HeldSales held(env.store);
            till::heldEnv() = till::HeldEnv{&held, env.store, env.tillData.get()};
            struct Restore {
                till::HeldSales* held;
                ~Restore()
                {
                    (void)QTest::qWaitFor([this] { return !held->flushing(); }, KESTROVA_TRY_TIMEOUT);
                    till::heldEnv() = till::HeldEnv{};
                }
            } restore{&held};
            env.screen->panel()->holdButton()->click();
            auto* dialog = waitFor<till::HoldDialog>(env.window.get());
            QVERIFY(dialog);
            dialog->accept();
            QTRY_VERIFY(env.cart().isEmpty());
            QTRY_COMPARE(held.count(), 1);
            QTRY_COMPARE(env.server->count("POST", apart), 2);
            QTRY_VERIFY(!env.docExists("till_assembly"));
            const QJsonObject entry = held.all().first();
            QCOMPARE(runTask(till::resumeHeld(till::heldEnv(), &env.cart(), entry, entry)), std::optional<int>(0));
            QCOMPARE(held.count(), 0);
            QCOMPARE(env.cart().lines().size(), 1);
            QVERIFY(env.cart().lines().first()->isBouquet());
            QCOMPARE(env.cart().lines().first()->quantity, 2.0);
        } else if (change == "quantity") {
            env.cart().setQty(env.cart().lines().first(), 3);
        } else if (change == "remove") {
            env.cart().add(env.store->byVariant("v2"));
            env.cart().setQty(env.cart().lines().first(), 0);
        } else if (change == "reopen") {
            const QPointer<till::TillScreen> before(env.screen);
            env.closeScreen();
            QVERIFY(!before);
            env.open();
            // The new screen shows the cart it pays.
            QTRY_VERIFY(env.screen->panel()->payButton()->isEnabled());
        }
        payDone.clear();
        env.screen->pay();
        QVERIFY((sheet = waitFor<till::PaymentSheet>(env.window.get())));
        sheet->done();
        QVERIFY(waitFor<till::SaleDoneScreen>(env.window.get()));
        QTRY_COMPARE(env.server->count("POST", "/api/v1/sales"), 1);
        const auto kept = [&] {
            int made = env.server->count("POST", ensure);
            for (const testsupport::RecordedRequest& r : env.server->requests("POST", restock))
                made += r.json().toObject().value("copies").toInt();
            return made - env.server->count("POST", apart);
        };
        QTest::qWait(50);
        QTRY_COMPARE(kept(), sold);
        const QJsonObject body = env.server->requests("POST", "/api/v1/sales").first().json().toObject();
        const QJsonObject first = body.value("items").toArray().first().toObject();
        if (sold > 0) QCOMPARE(first.value("quantity").toDouble(), double(sold));
        else QCOMPARE(first.value("variantId").toString(), QStringLiteral("v2"));
        if (change == "none" || change == "reopen") {
            QCOMPARE(first.value("variantId").toString(), QStringLiteral("vb1"));
            QCOMPARE(env.server->count("POST", ensure), 1);
            QCOMPARE(env.server->count("POST", apart), 0);
        }
        // Each copy taken apart once, under its own key.
        QSet<QByteArray> keys;
        for (const testsupport::RecordedRequest& r : env.server->requests("POST", apart)) keys.insert(r.header("Idempotency-Key"));
        QCOMPARE(keys.size(), env.server->count("POST", apart));
        QTRY_VERIFY(!env.docExists("till_assembly"));
    }

    // Bouquets kept from a sale that was not stored which the next bouquet
    // sale cannot use: the server refuses to take them apart (no piece left
    // in stock, the composite deleted), or some of them were taken apart
    // already. The sale goes on, online, with as many bouquets assembled as
    // it sells, and the record is gone.
    void keptBouquetsNotUsable_data()
    {
        QTest::addColumn<int>("apartStatus");  // the answer to taking a kept copy apart
        QTest::addColumn<int>("keptCopies");   // what the record says is still assembled
        QTest::addColumn<int>("onServer");     // what the server really holds of it
        QTest::addColumn<double>("quantity");  // the bouquets sold now
        QTest::newRow("refused: no piece in stock") << 400 << 2 << 0 << 3.0;
        QTest::newRow("refused: composite deleted") << 404 << 2 << 0 << 3.0;
        QTest::newRow("half taken apart") << 200 << 1 << 1 << 2.0;
    }
    void keptBouquetsNotUsable()
    {
        QFETCH(int, apartStatus);
        QFETCH(int, keptCopies);
        QFETCH(int, onServer);
        QFETCH(double, quantity);
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-10"})")));
        const auto [ensure, restock, apart] = serveAssembly(env);
        const QString keptApart = "/api/v1/composites/pb0/disassemble";
        env.server->on("POST", keptApart, apartStatus == 200 ? FakeReply::json(obj(R"({"ok":true})"))
                                                             : FakeReply::error(apartStatus, "No piece in stock"));
        // Two bouquets kept for a sale that was not stored.
        env.putDoc("till_assembly", QJsonObject{{"id", "k1"},
                                                {"orgId", "o1"},
                                                {"locationId", "L1"},
                                                {"requests", arr(R"([{"listingId":"b1","quantity":2}])")},
                                                {"variants", obj(R"({"b1":"vb0"})")},
                                                {"composites", QJsonArray{QJsonObject{{"productId", "pb0"}, {"copies", keptCopies}}}}});
        env.startSynced();
        // The cart is filled before the screen opens: an empty cart on the
        // screen would take the kept bouquets apart before the sale.
        env.cart().addBouquet(obj(R"({"id":"b1","name":"Spring","price":300,"recipe":[
            {"variantId":"v1","productName":"Rose","quantity":2,"price":100}]})"));
        env.cart().setQty(env.cart().lines().first(), quantity);
        env.open();
        env.screen->pay();
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        sheet->done();
        QVERIFY2(waitFor<till::SaleDoneScreen>(env.window.get()), qPrintable(env.toastText()));
        QVERIFY(env.cart().isEmpty());
        QTRY_COMPARE(env.server->count("POST", "/api/v1/sales"), 1);
        const QJsonObject first =
            env.server->requests("POST", "/api/v1/sales").first().json().toObject().value("items").toArray().first().toObject();
        QCOMPARE(first.value("variantId").toString(), QStringLiteral("vb1"));
        QCOMPARE(first.value("quantity").toDouble(), quantity);
        // Nothing of the kept copies stays assembled; what is assembled now
        // is what was sold.
        QCOMPARE(env.server->count("POST", keptApart), keptCopies);
        QCOMPARE(onServer - (apartStatus == 200 ? env.server->count("POST", keptApart) : 0), 0);
        int made = env.server->count("POST", ensure);
        for (const testsupport::RecordedRequest& r : env.server->requests("POST", restock))
            made += r.json().toObject().value("copies").toInt();
        QCOMPARE(made - env.server->count("POST", apart), int(quantity));
        QTRY_VERIFY(!env.docExists("till_assembly"));
    }

    // A bouquet sale paid by one user and still assembling when that user
    // signs out, or switches to another shop, is stored as that user's: it
    // is not sent for anybody else and reaches the server once they sign in
    // again.
    void paidSaleKeepsItsOwner_data()
    {
        QTest::addColumn<bool>("otherShop");
        QTest::newRow("signed out") << false;
        QTest::newRow("another shop") << true;
    }
    void paidSaleKeepsItsOwner()
    {
        QFETCH(bool, otherShop);
        TillEnv env;
        // The assembly's answer is held while the user leaves; the request
        // waits for it well within its time limit.
        core::Api::instance().setTimeLimitScale(0.25);
        env.serve(twoProducts());
        serveMethods(env);
        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-11"})")));
        const QString ensure = "/api/v1/bouquet-listings/b1/ensure-assembled";
        bool answer = false;
        env.server->on("POST", ensure,
                       FakeReply::json(arr(R"([{"productId":"pb1","variantId":"vb1"}])")).until([&answer] { return answer; }));
        env.startSynced();
        env.open();
        env.cart().addBouquet(obj(R"({"id":"b1","name":"Spring","price":300,"recipe":[
            {"variantId":"v1","productName":"Rose","quantity":2,"price":100}]})"));
        env.screen->pay();
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        sheet->done();
        QTRY_COMPARE(env.server->count("POST", ensure), 1);

        runTask(env.store->clearCatalog());
        if (otherShop) env.signIn(QStringLiteral("o2"), QStringLiteral("u2"));
        else runTask(core::Session::instance().signOut());
        answer = true;
        // Paid, so stored: the sale-done screen says so.
        QVERIFY(waitFor<till::SaleDoneScreen>(env.window.get()));
        if (otherShop) {
            env.startSynced();
            env.flushOut();
            QCOMPARE(env.server->count("POST", "/api/v1/sales"), 0);
            runTask(env.store->clearCatalog());
        }

        env.signIn();
        env.startSynced();
        env.flushOut();
        QTRY_COMPARE(env.server->count("POST", "/api/v1/sales"), 1);
        const testsupport::RecordedRequest sale = env.server->requests("POST", "/api/v1/sales").first();
        QCOMPARE(sale.header("Authorization"), QByteArray("Bearer tok-o1u1"));
        QCOMPARE(sale.json().toObject().value("items").toArray().first().toObject().value("variantId").toString(),
                 QStringLiteral("vb1"));
    }

    // A sign-out or a switch of shop asked for while a paid sale of two
    // bouquets is being assembled waits, telling so, until the sale is
    // stored: every request of the assembly goes out under the session that
    // took the payment (the switch ends that session's token on the server),
    // nothing is taken apart, and the sale reaches the server once its user
    // signs in again.
    void leavingWaitsForThePaidSale_data()
    {
        QTest::addColumn<bool>("otherShop");
        QTest::newRow("signed out") << false;
        QTest::newRow("another shop") << true;
    }
    void leavingWaitsForThePaidSale()
    {
        QFETCH(bool, otherShop);
        // The server's answers read these as long as it runs.
        bool answer = false;
        bool switched = false;
        TillEnv env;
        core::Api::instance().setTimeLimitScale(0.25);
        shell::CoreStoreLink link(*env.store);
        shell::ShellStore::install(&link);
        const auto uninstall = qScopeGuard([] { shell::ShellStore::install(nullptr); });
        env.serve(twoProducts());
        serveMethods(env);
        // Not sent now: the sale waits in the outbox.
        env.server->on("POST", "/api/v1/sales", FakeReply::error(503, "later"));
        env.server->on("POST", "/api/v1/bouquet-listings/b1/ensure-assembled",
                       FakeReply::json(arr(R"([{"productId":"pb1","variantId":"vb1"}])")).until([&answer] { return answer; }));
        // The paying session's token, until the switch ends it.
        const auto paying = [&switched](const testsupport::RecordedRequest& r) {
            return !switched && r.header("Authorization") == QByteArray("Bearer tok-o1u1");
        };
        env.server->on("POST", "/api/v1/bouquet-listings/b2/ensure-assembled", [paying](const testsupport::RecordedRequest& r) {
            return paying(r) ? FakeReply::json(arr(R"([{"productId":"pb2","variantId":"vb2"}])")) : FakeReply::error(401, "Unauthorized");
        });
        env.server->on("POST", "/api/v1/composites/*", [paying](const testsupport::RecordedRequest& r) {
            return paying(r) ? FakeReply::json(obj(R"({"ok":true})")) : FakeReply::error(401, "Unauthorized");
        });
        env.server->on("GET", "/api/v1/auth/me/memberships",
                       FakeReply::json(arr(R"([{"orgId":"o2","role":"owner","org":{"name":"Rosa","slug":"rosa"}}])")));
        env.server->on("POST", "/api/v1/auth/me/active-org", [&switched](const testsupport::RecordedRequest&) {
            switched = true;
            return FakeReply::json(obj(R"({"token":"tok-o2u1","user":{"id":"u1","role":"owner"},"org":{"id":"o2","name":"Rosa"}})"));
        });
        env.startSynced();
        env.open();
        env.cart().addBouquet(obj(R"({"id":"b1","name":"Spring","price":300,"recipe":[
            {"variantId":"v1","productName":"Rose","quantity":2,"price":100}]})"));
        env.cart().addBouquet(obj(R"({"id":"b2","name":"Summer","price":200,"recipe":[
            {"variantId":"v2","productName":"Tulip","quantity":3,"price":50}]})"));
        env.screen->pay();
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        sheet->done();
        QTRY_COMPARE(env.server->count("POST", "/api/v1/bouquet-listings/b1/ensure-assembled"), 1);

        QCoro::Task<> leaving = otherShop ? shell::ShopSwitcher::pick(env.screen) : shell::signOutFlow(env.screen);
        if (otherShop) {
            auto* menu = waitFor<shell::ShopMenu>(env.window.get());
            QVERIFY(menu);
            QTest::mouseClick(menu->rows().first(), Qt::LeftButton);
        }
        QTRY_COMPARE(env.toastText(), text("till_busy_wait"));
        QVERIFY(core::Session::instance().signedIn());
        QCOMPARE(core::Session::instance().orgId(), QStringLiteral("o1"));
        QCOMPARE(env.server->count("POST", "/api/v1/auth/me/active-org"), 0);
        answer = true;
        if (!otherShop) {
            // The sale now waits to be sent: the usual question comes first.
            auto* question = waitFor<kit::ConfirmDialog>(env.window.get());
            QVERIFY(question);
            QCOMPARE(question->messageLabel()->text(), text("sign_out_queue"));
            QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
        }
        runTask(std::move(leaving));
        QCOMPARE(core::Session::instance().orgId(), otherShop ? QStringLiteral("o2") : QString());
        QCOMPARE(env.server->count("POST", "/api/v1/bouquet-listings/b2/ensure-assembled"), 1);
        QCOMPARE(env.server->requests("POST", "/api/v1/bouquet-listings/b2/ensure-assembled").first().header("Authorization"),
                 QByteArray("Bearer tok-o1u1"));
        QCOMPARE(env.server->count("POST", "/api/v1/composites/pb1/disassemble"), 0);

        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-12"})")));
        env.signIn();
        env.startSynced();
        env.flushOut();
        QVERIFY(env.store->outbox().isEmpty());
        const testsupport::RecordedRequest sale = env.server->requests("POST", "/api/v1/sales").last();
        QCOMPARE(sale.header("Authorization"), QByteArray("Bearer tok-o1u1"));
        QStringList variants;
        for (const QJsonValue& item : sale.json().toObject().value("items").toArray())
            variants << item.toObject().value("variantId").toString();
        QCOMPARE(variants, QStringList({"vb1", "vb2"}));
    }

    // Once a sign-out or a switch of shop has started, a payment is refused
    // with the wait message and nothing is sold, also when its sheet opened
    // before and is confirmed after: the leaving waited only for the sales
    // it knew of, and this one's requests would go out under the next shop's
    // token or an ended one. Once the switch failed or the sign-out was
    // declined, the till takes payments again.
    void paymentWhileLeavingIsRefused_data()
    {
        QTest::addColumn<bool>("otherShop");
        QTest::addColumn<bool>("sheetFirst");  // the sheet was open when the leaving started
        QTest::newRow("switch, then pay") << true << false;
        QTest::newRow("sheet open, then switch") << true << true;
        QTest::newRow("sign-out, then pay") << false << false;
    }
    void paymentWhileLeavingIsRefused()
    {
        QFETCH(bool, otherShop);
        QFETCH(bool, sheetFirst);
        bool answer = false;  // read by the server as long as it runs
        TillEnv env;
        core::Api::instance().setTimeLimitScale(0.25);
        shell::CoreStoreLink link(*env.store);
        shell::ShellStore::install(&link);
        const auto uninstall = qScopeGuard([] { shell::ShellStore::install(nullptr); });
        env.serve(twoProducts());
        serveMethods(env);
        // Not sent now: a sale waits in the outbox.
        env.server->on("POST", "/api/v1/sales", FakeReply::error(503, "later"));
        env.server->on("GET", "/api/v1/auth/me/memberships",
                       FakeReply::json(arr(R"([{"orgId":"o2","role":"owner","org":{"name":"Rosa","slug":"rosa"}}])")));
        // The switch is refused, once the test lets the answer go.
        env.server->on("POST", "/api/v1/auth/me/active-org",
                       FakeReply::error(403, "Not a member").until([&answer] { return answer; }));
        env.startSynced();
        // An unsent sale: the sign-out stops at its question.
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), {}));
        env.open();
        env.scan("111");
        QCOMPARE(env.cart().lines().size(), 1);
        QSignalSpy paid(env.screen, &till::TillScreen::payDone);

        QPointer<till::PaymentSheet> shownSheet;
        if (sheetFirst) {
            env.screen->pay();
            shownSheet = waitFor<till::PaymentSheet>(env.window.get());
            QVERIFY(shownSheet);
        }
        QCoro::Task<> leaving = otherShop ? shell::ShopSwitcher::pick(env.screen) : shell::signOutFlow(env.screen);
        kit::ConfirmDialog* question = nullptr;
        if (otherShop) {
            auto* menu = waitFor<shell::ShopMenu>(env.window.get());
            QVERIFY(menu);
            QTest::mouseClick(menu->rows().first(), Qt::LeftButton);
            QTRY_COMPARE(env.server->count("POST", "/api/v1/auth/me/active-org"), 1);
        } else {
            question = waitFor<kit::ConfirmDialog>(env.window.get());
            QVERIFY(question);
            QCOMPARE(question->messageLabel()->text(), text("sign_out_queue"));
        }
        if (sheetFirst) shownSheet->done();
        else env.screen->pay();
        QTRY_COMPARE(paid.count(), 1);
        QCOMPARE(env.toastText(), text("till_busy_wait"));
        QCOMPARE(env.store->outbox().size(), 1);  // the earlier sale only
        QCOMPARE(env.cart().lines().size(), 1);
        QVERIFY(!core::Session::instance().held());

        if (otherShop) answer = true;
        else QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
        runTask(std::move(leaving));
        QVERIFY(core::Session::instance().signedIn());
        QCOMPARE(core::Session::instance().orgId(), QStringLiteral("o1"));
        // The till takes payments again.
        QTRY_VERIFY(!shownSheet || !shownSheet->isVisible());
        env.screen->pay();
        auto* again = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(again);
        again->done();
        QVERIFY(waitFor<till::SaleDoneScreen>(env.window.get()));
        QCOMPARE(env.store->outbox().size(), 2);
        QVERIFY(env.cart().isEmpty());
    }

    // The receipt is printed and the till data refreshed once the sale is
    // stored, even when the till screen went away meanwhile.
    void autoPrintOutlivesTheScreen()
    {
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-7"})")));
        env.server->on("POST", "/api/v1/bouquet-listings/b1/ensure-assembled",
                       FakeReply::json(arr(R"([{"productId":"pb1","variantId":"vb1"}])")).after(300));
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QByteArray printed;
        QObject::connect(&printer, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = printer.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, [&printed, s] { printed += s->readAll(); });
        });
        till::PrinterSettings settings;
        settings.host = "127.0.0.1";
        settings.port = printer.serverPort();
        settings.autoPrint = true;
        settings.save();
        env.startSynced();
        env.open();
        env.cart().add(env.store->byVariant("v2"));
        env.cart().addBouquet(obj(R"({"id":"b1","name":"Spring","price":300,"recipe":[
            {"variantId":"v1","productName":"Rose","quantity":2,"price":100}]})"));
        // The refresh the sale starts is the first one asked for after the
        // sale empties the cart, with no other refresh running then (the
        // screen's own, from opening, is over before paying).
        QTRY_VERIFY(!env.tillData->refreshing());
        int atSale = -1;
        bool idleAtSale = false;
        const QMetaObject::Connection watch = QObject::connect(&env.cart(), &till::Cart::changed, [&] {
            if (atSale >= 0 || !env.cart().isEmpty()) return;
            atSale = env.server->count("GET", "/api/v1/inventory/reserved");
            idleAtSale = !env.tillData->refreshing();
        });
        env.screen->pay();
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        sheet->done();
        QTRY_VERIFY(env.screen->busy());
        env.closeScreen();
        QTRY_COMPARE(env.store->outbox().size() + env.server->count("POST", "/api/v1/sales"), 1);
        QTRY_VERIFY(printed.contains("Tulip"));
        QTRY_VERIFY(atSale >= 0);
        QObject::disconnect(watch);
        QVERIFY(idleAtSale);
        QTRY_VERIFY(env.server->count("GET", "/api/v1/inventory/reserved") > atSale);
        QVERIFY(env.cart().isEmpty());
        QVERIFY(!env.cart().locked());
        till::PrinterSettings cleared;
        cleared.save();
    }

    // The keyboard alone, as the window dispatches keys: a scanned code and
    // Enter, F1, Enter on the payment sheet, Enter on the sale-done screen,
    // and the search field is ready for the next code.
    void keyboardAlone()
    {
        TillEnv env;
        env.serve(twoProducts());
        serveMethods(env);
        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-8"})")));
        env.startSynced();
        env.open();
        env.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(env.window.get()));
        QTRY_COMPARE(QApplication::focusWidget(), env.screen->catalog()->searchField());
        QTest::keyClicks(QApplication::focusWidget(), "111");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(env.cart().lines().size(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        QCOMPARE(QApplication::focusWidget(), sheet);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto* done = waitFor<till::SaleDoneScreen>(env.window.get());
        QVERIFY(done);
        QTRY_COMPARE(QApplication::focusWidget(), done->newReceiptButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!env.window->findChild<till::SaleDoneScreen*>());
        QTRY_COMPARE(QApplication::focusWidget(), env.screen->catalog()->searchField());
        QVERIFY(env.cart().isEmpty());
        QTRY_COMPARE(env.server->count("POST", "/api/v1/sales"), 1);
        const QJsonObject body = env.server->requests("POST", "/api/v1/sales").first().json().toObject();
        QCOMPARE(body.value("payments").toArray().first().toObject().value("amount").toDouble(), 100.0);
    }
    // A scanner used while the sale-done screen is open: its code closes the
    // screen and is the next sale's first line, never lost. A code the shop
    // does not know is asked for online, as from the search field. Digits
    // typed by hand and Enter only close the screen.
    void scanOnSaleDone_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lookups");
        QTest::newRow("known code") << "4780000000017" << true << 1 << 0;
        QTest::newRow("unknown code") << "4780000000024" << true << 0 << 1;
        QTest::newRow("typed by hand") << "4780000000017" << false << 0 << 0;
    }
    void scanOnSaleDone()
    {
        QFETCH(QString, code);
        QFETCH(bool, fast);
        QFETCH(int, lines);
        QFETCH(int, lookups);
        TillEnv env;
        QJsonArray products = twoProducts();
        products << product("3", "Lily", 250, 10, "4780000000017");
        env.serve(products);
        serveMethods(env);
        env.server->on("POST", "/api/v1/sales", FakeReply::json(obj(R"({"id":"sale-9"})")));
        env.startSynced();
        env.server->on("GET", "/api/v1/products", FakeReply::json(QJsonArray()));  // a barcode asked online
        env.server->clearLog();
        env.open();
        env.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(env.window.get()));
        env.cart().add(env.store->byVariant("v1"));
        env.screen->pay();
        auto* sheet = waitFor<till::PaymentSheet>(env.window.get());
        QVERIFY(sheet);
        sheet->done();
        auto* done = waitFor<till::SaleDoneScreen>(env.window.get());
        QVERIFY(done);
        QTRY_COMPARE(QApplication::focusWidget(), done->newReceiptButton());
        for (const QChar c : code) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            if (!fast) QTest::qWait(till::ScanBurst::kGapMs + 30);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!env.window->findChild<till::SaleDoneScreen*>());
        QTRY_COMPARE(env.cart().lines().size(), lines);
        if (lines) QCOMPARE(env.cart().lines().first()->item->variantId, QStringLiteral("v3"));
        QTRY_COMPARE(int(env.server->requests("GET", "/api/v1/products").size()), lookups);
        QTRY_COMPARE(QApplication::focusWidget(), env.screen->catalog()->searchField());
        // A code nobody knows stays in the field for the cashier to see.
        QCOMPARE(env.screen->catalog()->searchField()->text(), lookups ? code : QString());
    }

    // The same road on a real X display (a virtual one): the till runs in a
    // child process on the xcb platform, where the window's focus is as
    // strict as on a cashier's screen. Skipped when no display can be started.
    void keyboardAloneOnX()
    {
        if (qEnvironmentVariableIsSet("KESTROVA_XCB_CHILD")) QSKIP("run in the child");
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) QSKIP("Xvfb is not installed");
        QProcess display;
        display.setProcessChannelMode(QProcess::SeparateChannels);
        // Xvfb picks a free display and writes its number on the descriptor.
        display.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!display.waitForStarted(5000)) QSKIP("Xvfb does not start");
        QByteArray number;
        QTest::qWaitFor([&] {
            number += display.readAllStandardOutput();
            return number.contains('\n') || display.state() == QProcess::NotRunning;
        }, 10000);
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        if (!ok) {
            display.kill();
            display.waitForFinished(3000);
            QSKIP("Xvfb gave no display");
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KESTROVA_XCB_CHILD", "1");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", QStringLiteral(":%1").arg(n));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"CheckoutTest", "keyboardAlone"});
        QVERIFY(child.waitForStarted(5000));
        const bool finished = child.waitForFinished(120000);
        const QByteArray said = child.readAll();
        display.terminate();
        display.waitForFinished(5000);
        QVERIFY2(finished, said.constData());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, said.constData());
        QVERIFY2(said.contains("PASS   : CheckoutTest::keyboardAlone()"), said.constData());
    }
};

KESTROVA_TEST(CheckoutTest)
#include "test_checkout.moc"
