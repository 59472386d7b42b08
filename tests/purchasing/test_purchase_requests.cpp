// What the purchase order form and the payment dialog send, against the fake
// server over real HTTP: an order in US dollars with an extra cost received at
// once, a receiving that fails and is tried again (one order on the server),
// and a payment to a supplier out of a till shift's cash.

#include "test_registry.h"
#include "../core/api_test_fixture.h"
#include "../core/store_env.h"
#include "auth_fixture.h"
#include "shell_fixture.h"

#include "purchasing/purchase_form_screen.h"
#include "purchasing/purchase_screen.h"
#include "purchasing/purchases_screen.h"
#include "purchasing/purchasing_ui.h"
#include "purchasing/supplier_payment.h"
#include "purchasing/suppliers_screen.h"

#include "core/formatting.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "fake_platform.h"
#include "kit/confirm_dialog.h"
#include "kit/navigator.h"
#include "kit/pills.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "run_task.h"
#include "screen_host.h"
#include "screens.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <QToolButton>
#include <QtTest>

using namespace purchasing;
using testsupport::FakeReply;
using testsupport::runTask;

namespace {

// Text that does not parse, or whose top level is an array, gives an empty object and no error. A
// typing mistake in a literal therefore shows up later as a body or reply without fields.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Gives an empty string while no toast is shown, so a test can poll it with QTRY_COMPARE before
// the toast exists.
QString toastText(QWidget* window)
{
    kit::ToastBar* bar = kit::currentToast(window);
    return bar ? bar->text() : QString();
}

// The product id is derived from the variant: item("v-peony", "Peony") gets "p-v-peony". An empty
// variant name is stored as no value, not as an empty string.
core::ItemPtr item(const QString& variant, const QString& name, const QString& variantName = {})
{
    return std::make_shared<core::Item>(core::Item{.variantId = variant, .productId = "p-" + variant, .name = name,
                                                   .variantName = variantName.isEmpty() ? std::nullopt : std::optional<QString>(variantName)});
}

// A window with a navigator whose first page is the screen.
struct Host {
    // Owns what the test shows. Letting the Host go out of scope closes the screen, and
    // closedDuringSaveReceivesTheCreatedOrder depends on that; navigator and route must not be
    // used afterwards.
    std::unique_ptr<QWidget> window;
    kit::Navigator* navigator = nullptr;
    kit::Route* route = nullptr;
    Host(QWidget* content, int width = 640, int height = 900)
    {
        navigator = new kit::Navigator;
        // A blank page goes below the screen, so that closing the screen leaves the navigator a
        // page to return to and the route can deliver its result.
        navigator->pushRouteNow(new kit::Route(new QWidget));
        route = new kit::AppRoute(content, kit::AppRoute::formWidth);
        navigator->pushRouteNow(route);
        window = shelltest::windowWith(navigator, width, height);
    }
};

}  // namespace

// Each test sets the fake server's replies, opens a screen or dialog in a Host, drives its widgets
// and then reads the requests the server recorded. What init() installs is shared by all the
// tests; a later reply for the same method and path takes the place of an earlier one.
class PurchaseRequestsTest : public QObject {
    Q_OBJECT
    ApiTestFixture fx;
    // exportOrder reads the shared files and the temporary folder from it.
    // paymentFromAShiftOpenedHere replaces it with a new one, so don't keep pointers into it from
    // one test to the next.
    std::unique_ptr<testsupport::FakePlatform> platform;
    // Written both by the sync handler in init() and by a test's own handler for the closed page,
    // so that the order between the two can be compared.
    QStringList events;
    // Answers for the item picker, taken from the front. When it is empty the picker returns null,
    // as if nothing had been chosen.
    QList<core::ItemPtr> picks;

private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        platform = std::make_unique<testsupport::FakePlatform>();
        // When this check fails, Qt Test runs none of the test functions, so they can rely on a
        // started server.
        QVERIFY(fx.server.start());
        // Several checks depend on English: the text "Main shop" stands beside translated
        // captions, and the export is expected to ask for lang "en".
        core::setUiLanguage(QStringLiteral("en"));
    }
    void init()
    {
        fx.reset(QStringLiteral("tok"));
        // The session supplies what the screens don't ask for: UZS as the currency that foreign
        // totals are converted to, and loc-1 as the location that orders and lists are sent with.
        runTask(core::Session::instance().signIn(obj(R"({"token":"tok","user":{"id":"u1","name":"Aziza","role":"owner"},
            "org":{"id":"o1","name":"Lola","currency":"UZS","storeType":"flowers"},"location":{"id":"loc-1","name":"Main"}})")));
        events.clear();
        // The sync takes 60 ms between its two events. A form that did not wait for it would close
        // in that gap, and "closed" would come before "sync ended".
        setStoreLink(StoreLink{.sync = [this]() -> QCoro::Task<> {
                                   events << "sync started";
                                   QTimer timer;
                                   timer.setSingleShot(true);
                                   timer.start(60);
                                   co_await qCoro(&timer, &QTimer::timeout);
                                   events << "sync ended";
                               },
                               .shiftsEnabled = [] { return true; },
                               .locations = [] {
                                   // Two points, so the payment dialog is expected to ask for the
                                   // current shift twice, once for each.
                                   return QList<QJsonObject>{obj(R"({"id":"loc-1","name":"Main shop"})"), obj(R"({"id":"loc-2","name":"Kiosk"})")};
                               },
                               .byVariant = [](const QString& id) { return id == "v-rose" ? item("v-rose", "Rose", "Red") : nullptr; }});
        picks.clear();
        // The picker is set for the class, not for one form, and its lambda uses this object's
        // picks. cleanup() therefore has to clear it.
        PurchaseFormScreen::setItemPicker([this](QWidget*) -> QCoro::Task<core::ItemPtr> {
            co_return picks.isEmpty() ? nullptr : picks.takeFirst();
        });
        fx.server.on("GET", "/api/v1/currencies", FakeReply::json(QJsonArray{obj(R"({"code":"UZS","name":"Sum"})"), obj(R"({"code":"USD","name":"Dollar","symbol":"$"})")}));
        // The second supplier is inactive, which lets the order form's test see that it is left
        // out, while the desktop supplier list still counts both.
        fx.server.on("GET", "/api/v1/suppliers", FakeReply::json(obj(R"({"data":[{"id":"s1","name":"Holland Bloom"},{"id":"s2","name":"Old","isActive":false}]})")));
        // No rate is known for any currency, so choosing USD leaves the rate field empty until the
        // test fills it in.
        fx.server.on("GET", "/api/v1/exchange-rates/latest", FakeReply::json(QJsonArray()));
    }
    void cleanup()
    {
        runTask(core::Session::instance().signOut());
        // Some tests put a lambda into the link that refers to a Store local to them. Dropping the
        // link here, after each test, keeps that reference from being used once the Store is gone.
        setStoreLink(std::nullopt);
        PurchaseFormScreen::setItemPicker({});
        fx.tearDown();
    }
    // The interface language is shared by the whole process, so it is set to a fixed value for
    // whatever runs after this class.
    void cleanupTestCase() { core::setUiLanguage(QStringLiteral("ru")); }

    // An order in dollars with an extra cost, received at once: the creation
    // body, then the receiving of the created id with {}, and the form closes
    // only once the store's sync has ended.
    void usdOrderWithExtraCostReceived()
    {
        // The id in this answer is the only source of po-7: the receive path below can be right
        // only if the form took it from here.
        fx.server.on("POST", "/api/v1/purchase-orders", FakeReply::json(obj(R"({"id":"po-7","number":"PO-7"})"), 201));
        fx.server.on("POST", "/api/v1/purchase-orders/po-7/receive", FakeReply::json(obj(R"({"id":"po-7","status":"received"})")));
        // The link's byVariant knows v-rose alone, so the preset line for v-missing finds no item.
        // The quantity 2.4 has to become 3.
        auto* form = new PurchaseFormScreen("s1", {{"v-rose", 2.4}, {"v-missing", 5}});
        Host host(form);
        QSignalSpy lists(form, &PurchaseFormScreen::listsLoaded);
        // wait() counts only a signal that arrives while it runs, so nothing between creating the
        // form and this line may let the lists finish loading.
        QVERIFY(lists.wait(KESTROVA_TRY_TIMEOUT));
        // The inactive supplier is not offered; the preset one stays chosen.
        QCOMPARE(form->supplierBox()->count(), 2);
        QCOMPARE(form->supplierBox()->currentData().toString(), QString("s1"));
        // The preset: rounded up to a whole number; the unknown variant dropped.
        QCOMPARE(form->draft().lines.size(), 1);
        QCOMPARE(form->field("line", 0, "qty")->text(), QString("3"));

        form->setCurrency("USD");
        QVERIFY(form->rateField()->isVisibleTo(form));
        QCOMPARE(form->rateField()->text(), QString());  // no known rate
        form->rateField()->setText("12650");
        form->field("line", 0, "qty")->setText("10");
        // The field removes what is not part of a number even when the text is set by code: "2x5"
        // becomes "25".
        form->field("line", 0, "cost")->setText("2x5");
        QCOMPARE(form->field("line", 0, "cost")->text(), QString("25"));
        // The second pick is the variant that the preset already put on the form. Two calls to
        // addItem thus leave two lines and not three.
        picks << item("v-peony", "Peony") << item("v-rose", "Rose", "Red");
        runTask(form->addItem());
        runTask(form->addItem());  // already on the form: nothing added
        QCOMPARE(form->draft().lines.size(), 2);
        // Only the cost is filled in for the picked peony. Its quantity stays at the default,
        // which the expected body shows to be 1.
        form->field("line", 1, "cost")->setText("3");
        form->addExtraCost();
        // The spaces around the label are there to be trimmed: the body below expects "Air
        // freight".
        form->field("extra", 0, "label")->setText(" Air freight ");
        form->field("extra", 0, "amount")->setText("45");
        // The second entry of the menu is the one sent as "by_value". The test picks it by
        // position, so reordering the menu changes what is tested.
        form->findChild<QToolButton*>("extra:0:mode")->findChild<QMenu*>()->actions().at(1)->trigger();
        form->setExpected(QDate(2025, 3, 14));
        // Roses 10 x 25 = 250, one peony at 3 and the freight at 45 give 298 dollars; the extra
        // cost counts towards the total.
        QCOMPARE(form->totalLabel()->text(), core::tr("total") + ": " + core::formatMoney(250 + 3 + 45, "USD"));
        // 298 x 12650 = 3 769 700 in the organisation's own currency.
        QCOMPARE(form->convertedLabel()->text(), "= " + core::formatMoney(298.0 * 12650, "UZS"));

        QSignalSpy closed(host.navigator, &kit::Navigator::popped);
        // A second connection beside the spy: the spy is there to wait on, while this one writes
        // into events so that closing can be placed after the sync.
        QObject::connect(host.navigator, &kit::Navigator::popped, this, [this] { events << "closed"; });
        form->receiveButton()->click();
        QVERIFY(closed.wait(KESTROVA_TRY_TIMEOUT));
        // The route's result tells the page that opened the form that something was saved.
        QCOMPARE(host.route->result().value().toBool(), true);
        QCOMPARE(events, (QStringList{"sync started", "sync ended", "closed"}));

        const auto created = fx.server.requests("POST", "/api/v1/purchase-orders");
        QCOMPARE(created.size(), 1);
        // The whole object is compared, so a field too many fails as well as one missing. Key
        // order does not matter, but the order of the lines does. The date is sent as midnight
        // without a time zone.
        QCOMPARE(created.first().json().toObject(), obj(R"({"locationId":"loc-1","supplierId":"s1","expectedAt":"2025-03-14T00:00:00.000",
            "currency":"USD","exchangeRate":12650,
            "items":[{"variantId":"v-rose","quantityOrdered":10,"costPrice":25},{"variantId":"v-peony","quantityOrdered":1,"costPrice":3}],
            "extraCosts":[{"label":"Air freight","amount":45,"mode":"by_value"}]})"));
        const auto received = fx.server.requests("POST", "/api/v1/purchase-orders/po-7/receive");
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().json().toObject(), QJsonObject());
        // The key lets a server recognise a repeated receiving of the same goods; here only its
        // presence is checked.
        QCOMPARE(received.first().header("idempotency-key").isEmpty(), false);
    }

    // The receiving fails after the order was created: the error shows, the
    // form stays, and trying again receives the same order without creating
    // a second one.
    void receiveFailureThenRetry()
    {
        fx.server.on("POST", "/api/v1/purchase-orders", FakeReply::json(obj(R"({"id":"po-9"})"), 201));
        // The replies are given out in order: the first receiving fails and the second succeeds.
        fx.server.onSequence("POST", "/api/v1/purchase-orders/po-9/receive",
                             {FakeReply::error(500, "Stock service unavailable"), FakeReply::json(QJsonObject())});
        // No supplier is passed, and the body must then leave out supplierId altogether instead of
        // sending an empty one.
        auto* form = new PurchaseFormScreen({}, {{"v-rose", 4}});
        Host host(form);
        QSignalSpy failed(form, &PurchaseFormScreen::saveFailed);
        form->receiveButton()->click();
        QVERIFY(failed.wait(KESTROVA_TRY_TIMEOUT));
        // Both have to be released after a failure, or the second click below could not start
        // anything.
        QVERIFY(!form->saving());
        QVERIFY(form->receiveButton()->isEnabled());
        // The id kept here is what makes the retry skip the creation and go straight to the
        // receiving.
        QCOMPARE(form->createdId(), QString("po-9"));
        QTRY_COMPARE(toastText(host.window.get()), QString("Stock service unavailable"));
        QVERIFY(!fx.server.requests("POST", "/api/v1/purchase-orders").first().json().toObject().contains("supplierId"));
        // The order exists: its lines are locked and the form says so.
        QVERIFY(form->createdNotice()->isVisible());
        // The retry sends only the receiving, so a change made to the lines now would never reach
        // the order. That is why the inputs are disabled and only opening the order or receiving
        // again is left.
        QVERIFY(!form->field("line", 0, "qty")->isEnabled());
        QVERIFY(!form->supplierBox()->isEnabled());
        QVERIFY(!form->findChild<QPushButton*>("addItem")->isEnabled());
        QVERIFY(form->findChild<QPushButton*>("openCreated")->isEnabled());

        QSignalSpy closed(host.navigator, &kit::Navigator::popped);
        form->receiveButton()->click();
        QVERIFY(closed.wait(KESTROVA_TRY_TIMEOUT));
        // Over both clicks the server saw one creation and two receivings.
        QCOMPARE(fx.server.count("POST", "/api/v1/purchase-orders"), 1);
        QCOMPARE(fx.server.count("POST", "/api/v1/purchase-orders/po-9/receive"), 2);
        QCOMPARE(host.route->result().value().toBool(), true);
    }

    // The form closed while its order is being created: the receive that
    // follows goes to the created order, never to an empty id.
    void closedDuringSaveReceivesTheCreatedOrder()
    {
        // The answer is held back for 200 ms, which leaves time to destroy the form while the
        // creation is still unanswered.
        fx.server.on("POST", "/api/v1/purchase-orders", FakeReply(FakeReply::json(obj(R"({"id":"po-5"})"), 201)).after(200));
        fx.server.on("POST", "/api/v1/purchase-orders/po-5/receive", FakeReply::json(QJsonObject()));
        {
            auto* form = new PurchaseFormScreen({}, {{"v-rose", 4}});
            Host host(form);
            form->receiveButton()->click();
            // The request has to have reached the server before the scope ends; closing earlier
            // would test a form that never sent anything.
            QTRY_COMPARE(fx.server.count("POST", "/api/v1/purchase-orders"), 1);
        }  // closed while the creation is under way
        QTRY_COMPARE(fx.server.count("POST", "/api/v1/purchase-orders/po-5/receive"), 1);
        // Leaves time for a stray request to arrive before the log is read.
        QTest::qWait(100);
        // An empty id would show as two slashes in a row, as in "purchase-orders//receive", so no
        // recorded path may contain them.
        for (const auto& r : fx.server.requests())
            QVERIFY2(!r.path.contains("//"), qPrintable(r.path));
    }

    // The created order opens from the locked form.
    void createdOrderOpens()
    {
        fx.server.on("POST", "/api/v1/purchase-orders", FakeReply::json(obj(R"({"id":"po-9"})"), 201));
        // The receiving is refused on purpose: it leaves the form open and locked, with the button
        // that opens the created order.
        fx.server.on("POST", "/api/v1/purchase-orders/po-9/receive", FakeReply::error(500, "Stock service unavailable"));
        fx.server.on("GET", "/api/v1/purchase-orders/po-9", FakeReply::json(obj(R"({"id":"po-9","status":"draft","items":[]})")));
        auto* form = new PurchaseFormScreen({}, {{"v-rose", 4}});
        Host host(form);
        QSignalSpy failed(form, &PurchaseFormScreen::saveFailed);
        form->receiveButton()->click();
        QVERIFY(failed.wait(KESTROVA_TRY_TIMEOUT));
        form->findChild<QPushButton*>("openCreated")->click();
        QTRY_VERIFY(host.window->findChild<PurchaseScreen*>());
        QTRY_COMPARE(fx.server.count("GET", "/api/v1/purchase-orders/po-9"), 1);
    }

    // Nothing is sent for a form without a line that can be saved, nor for a
    // foreign currency without a rate.
    void refusedBeforeSending()
    {
        auto* form = new PurchaseFormScreen;
        Host host(form);
        form->addNewProductLine();
        // The new product has a quantity but no name, so it does not count as a line that can be
        // saved, and the form answers as if it were empty.
        form->field("new", 0, "qty")->setText("5");
        form->saveDraftButton()->click();
        QTRY_COMPARE(toastText(host.window.get()), core::tr("add_items_first"));
        // With a name the line is accepted, and the next check, the one for the exchange rate,
        // becomes the one that refuses.
        form->field("new", 0, "name")->setText("Ranunculus");
        form->setCurrency("USD");
        form->saveDraftButton()->click();
        QTRY_COMPARE(toastText(host.window.get()), core::tr("cu_rate_required"));
        // Counted after both refusals, so neither of them may have sent anything.
        QCOMPARE(fx.server.count("POST", "/api/v1/purchase-orders"), 0);
        // Going back to the organisation's own currency sets the rate to 1 and hides the field, so
        // no rate has to be typed.
        form->setCurrency("UZS");
        QCOMPARE(form->rateField()->text(), QString("1"));
        QVERIFY(!form->rateField()->isVisibleTo(form));
    }

    // A cash payment out of the open shift of one of the shop's points.
    void paymentFromTillShift()
    {
        // Only loc-1 has an open shift; the other point answers with JSON null, which has to be
        // read as "none open" and not as an error.
        fx.server.on("GET", "/api/v1/shifts/current", [](const testsupport::RecordedRequest& r) {
            if (r.query.queryItemValue("locationId") == "loc-1") return FakeReply::json(obj(R"({"id":"sh-1","status":"open"})"));
            return FakeReply::json(QJsonValue(QJsonValue::Null));
        });
        fx.server.on("POST", "/api/v1/suppliers/s1/payments", FakeReply::json(obj(R"({"id":"pay-1"})"), 201));
        auto* context = new QWidget;
        Host host(context);
        bool saved = false;
        bool done = false;
        // The coroutine uses its captures through the lambda object, so the lambda is kept in a
        // named variable that outlives the task. Calling a temporary lambda would leave the
        // captures dangling after the first suspension.
        auto run = [&]() -> QCoro::Task<> {
            auto shown = showSupplierPayment(context, "s1");
            saved = co_await std::move(shown);
            done = true;
        };
        // The call returns at the first suspension, with the dialog still waiting for the user,
        // and the test goes on to play the user.
        auto task = run();
        PaymentDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = host.window->findChild<PaymentDialog*>()));
        QTRY_VERIFY(dialog->shiftsLoaded());
        // Two points were asked and one shift came back. It is offered as a pair of the shift's id
        // and the name of its point, not the name of the session's location.
        QCOMPARE(dialog->openShifts().size(), 1);
        QCOMPARE(dialog->openShifts().first(), qMakePair(QString("sh-1"), QString("Main shop")));
        QVERIFY(dialog->tillChoice()->isVisibleTo(dialog));
        QCOMPARE(fx.server.count("GET", "/api/v1/shifts/current"), 2);

        // The minus sign and the letter are dropped and the digits grouped, so "-150k000" reads as
        // 150 000. The request carries it as the plain number 150000.
        dialog->amountField()->setText("-150k000");
        QCOMPARE(dialog->amountField()->text(), QString("150 000"));
        dialog->setShift("sh-1");
        // Leaving cash has to forget the chosen shift, not just hide it. Otherwise returning to
        // cash would book the payment to a till that the user no longer sees chosen.
        dialog->setMethod("card");  // the shift choice goes with the method
        QVERIFY(!dialog->tillChoice()->isVisibleTo(dialog));
        dialog->setMethod("cash");
        QCOMPARE(dialog->shiftBox()->currentText(), core::tr("cu_sp_not_from_till"));
        dialog->shiftBox()->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the test emits it itself.
        emit dialog->shiftBox()->activated(1);
        dialog->noteField()->setText("  flowers for March ");
        dialog->setPaidAt(QDate(2025, 3, 4));
        dialog->saveButton()->click();
        // Waits for the coroutine to finish and not just for the request, since saved is set only
        // when showSupplierPayment has returned.
        QTRY_VERIFY(done);
        QVERIFY(saved);
        QCOMPARE(fx.server.requests("POST", "/api/v1/suppliers/s1/payments").first().json().toObject(),
                 obj(R"({"amount":150000,"method":"cash","paidAt":"2025-03-04","note":"flowers for March","shiftId":"sh-1"})"));
    }

    // The till's shift was closed here and its closing has not reached the
    // server: unanswered, it waits in the outbox; refused, it waits for a
    // retry. The server (or the copy kept of its answer) still lists the
    // shift as open, but the dialog offers only the other point's shift: the
    // payment would be booked before the count, as a surplus of the closed
    // shift and a shortage of the next.
    void paymentNotFromAShiftClosedHere_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("closing waits") << false;
        QTest::newRow("closing refused") << true;
    }
    void paymentNotFromAShiftClosedHere()
    {
        QFETCH(bool, refused);
        core::Store store;
        store.setTicker(std::make_unique<storetest::ManualTicker>());
        store.setRetryTicker(std::make_unique<storetest::ManualTicker>());
        store.setOfflineLink(storetest::quietOfflineLink());
        // Declared after the store and therefore run before its destructor: it waits up to 10
        // seconds for the store to finish its work, also when a failed check leaves the test
        // early.
        const auto idle = qScopeGuard([&store] { (void)QTest::qWaitFor([&store] { return !store.busy(); }, 10000); });
        fx.server.on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"sh-1","status":"open"})"), 201));
        runTask(store.openShift(100000));
        QCOMPARE(store.shift()->value("id").toString(), QString("sh-1"));
        // The connection is closed without an answer, so the store cannot tell whether the closing
        // arrived and has to keep it queued.
        fx.server.on("POST", "/api/v1/shifts/sh-1/close", FakeReply::close());
        QVERIFY(runTask(store.closeShift(100000)).value("_queued").toBool());
        if (refused) {
            // The attempt that went unanswered has to end first. Then the reply changes to a
            // refusal, and the flush moves the closing from the outbox to the rejected list.
            QTRY_VERIFY(!store.busy());
            fx.server.on("POST", "/api/v1/shifts/sh-1/close", FakeReply::error(409, "Shift is being counted"));
            runTask(store.flush());
            QCOMPARE(store.rejected().size(), 1);
        }
        // One closing waits in the outbox, or none once it was refused, yet closingWaits has to be
        // true for sh-1 in both rows.
        QCOMPARE(store.outbox().size(), refused ? 0 : 1);
        QVERIFY(store.closingWaits("sh-1"));
        QVERIFY(!store.closingWaits("sh-2"));
        // The server still lists sh-1 as open at loc-1, so it is the dialog that has to leave it
        // out.
        fx.server.on("GET", "/api/v1/shifts/current", [](const testsupport::RecordedRequest& r) {
            return FakeReply::json(r.query.queryItemValue("locationId") == "loc-1" ? obj(R"({"id":"sh-1","status":"open"})")
                                                                                  : obj(R"({"id":"sh-2","status":"open"})"));
        });
        // Starts from the link made in init() and adds only tillShifts, so that the two points and
        // their names stay in place.
        StoreLink link = storeLink();
        link.tillShifts = [&store] { return tillShiftsOf(store); };
        setStoreLink(link);

        auto* dialog = new PaymentDialog("s1");
        Host host(dialog, 420, 640);
        QTRY_VERIFY(dialog->shiftsLoaded());
        // Both points were asked: sh-1 is missing because it was filtered out, not because its
        // point was skipped.
        QCOMPARE(fx.server.count("GET", "/api/v1/shifts/current"), 2);
        QCOMPARE(dialog->openShifts(), (QList<QPair<QString, QString>>{{"sh-2", "Kiosk"}}));
        QVERIFY(dialog->tillChoice()->isVisibleTo(dialog));
        // The first entry means "not from a till" and carries no shift, so one offered shift makes
        // two entries.
        QCOMPARE(dialog->shiftBox()->count(), 2);
        QCOMPARE(dialog->shiftBox()->itemText(0), core::tr("cu_sp_not_from_till"));
        QCOMPARE(dialog->shiftBox()->itemText(1), QString("Kiosk"));
        QCOMPARE(dialog->shiftBox()->findData("sh-1"), -1);
        testsupport::grabToPng(host.window.get(), QStringLiteral("supplier_payment_closed_here_%1").arg(refused ? "refused" : "waits"));
    }

    // The till's shift opened while the server was away has only its local
    // id: the dialog offers it at the till's point, and the cash paid from it
    // waits in the offline queue for the opening, also once the server
    // answers again while the opening is not sent yet. Then it reaches the
    // server under the id the server gave the shift, after the opening and
    // before the shift's closing made here meanwhile, so the closing adds up.
    void paymentFromAShiftOpenedHere_data()
    {
        QTest::addColumn<bool>("back");
        QTest::newRow("server away") << false;
        QTest::newRow("server back, the opening not sent yet") << true;
    }
    void paymentFromAShiftOpenedHere()
    {
        QFETCH(bool, back);
        // Documents of their own: no outbox left by an earlier test.
        platform.reset();
        // The old fake was destroyed on the line before. Assigning alone would build the new one
        // while the old one still existed.
        platform = std::make_unique<testsupport::FakePlatform>();
        core::Offline offline;
        core::installOfflineHooks(&offline);
        // Puts the fixture's hooks back before the local Offline is destroyed, as this guard is
        // declared after it and so runs first.
        const auto uninstall = qScopeGuard([this] { core::installOfflineHooks(fx.hooks.get()); });
        runTask(offline.load());

        // One switch for the three handlers below: while it is true, each of them drops the
        // connection and records nothing in applied or paid.
        bool down = true;
        QStringList applied;
        QList<QJsonObject> paid;
        fx.server.on("POST", "/api/v1/shifts/*", [&](const testsupport::RecordedRequest& r) {
            if (down) return FakeReply::close();
            if (r.path.endsWith("/open")) {
                applied << "open";
                return FakeReply::json(obj(R"({"id":"sh-9","status":"open","locationId":"loc-1"})"), 201);
            }
            // The path splits at its slashes into "", "api", "v1", "shifts", "sh-9", "close", so
            // section 4 is the shift's id. A closing sent under the local id would show up here.
            applied << "close " + r.path.section('/', 4, 4);
            return FakeReply::json(obj(R"({"id":"sh-9","status":"closed"})"));
        });
        fx.server.on("POST", "/api/v1/suppliers/s1/payments", [&](const testsupport::RecordedRequest& r) {
            if (down) return FakeReply::close();
            applied << "paid " + r.json().toObject().value("shiftId").toString();
            paid << r.json().toObject();
            return FakeReply::json(obj(R"({"id":"pay-1"})"), 201);
        });
        fx.server.on("GET", "/api/v1/shifts/current", [&](const testsupport::RecordedRequest& r) {
            if (down) return FakeReply::close();
            // The server does not know the shift opened here.
            return FakeReply::json(r.query.queryItemValue("locationId") == "loc-2" ? QJsonValue(obj(R"({"id":"sh-2","status":"open"})"))
                                                                                  : QJsonValue(QJsonValue::Null));
        });

        auto* store = new core::Store;
        // The guards run in reverse order. The window is already gone by then; this one waits
        // until neither the store nor the offline queue is working, lets the event loop run 20 ms
        // more and deletes the store, all before the Offline it uses is destroyed.
        const auto gone = qScopeGuard([store, &offline] {
            (void)QTest::qWaitFor([&] { return !store->busy() && !offline.flushing(); }, 10000);
            QTest::qWait(20);
            delete store;
        });
        store->setTicker(std::make_unique<storetest::ManualTicker>());
        store->setRetryTicker(std::make_unique<storetest::ManualTicker>());
        // The store and the payment dialog have to share one Offline, since the payment must be
        // ordered against the opening and closing that the store sends.
        store->setOfflineLink(storetest::linkTo(offline));
        runTask(store->start());
        // The server is down, so no id comes back and the shift gets one made here, beginning with
        // "local-".
        runTask(store->openShift(100000));
        const QString localId = store->shift()->value("id").toString();
        QVERIFY(localId.startsWith("local-"));
        // The failed attempt to send the opening has to be over before the server may answer
        // again; otherwise it could still get through, and the second row would not test an unsent
        // opening.
        QTRY_VERIFY(!store->busy());
        down = !back;

        StoreLink link = storeLink();
        link.tillShifts = [store] { return tillShiftsOf(*store); };
        setStoreLink(link);
        // A QPointer, because a successful save deletes the dialog: the pointer turning null is
        // how the test sees that it closed.
        QPointer<PaymentDialog> dialog = new PaymentDialog("s1");
        Host host(dialog, 420, 640);
        QTRY_VERIFY(dialog->shiftsLoaded());
        // The local shift comes from the store and is offered in both rows. The shift at the kiosk
        // is known only from the server, so it is expected only when the server answers.
        QList<QPair<QString, QString>> offered{{localId, "Main shop"}};
        if (back) offered << qMakePair(QString("sh-2"), QString("Kiosk"));
        QCOMPARE(dialog->openShifts(), offered);
        QVERIFY(dialog->tillChoice()->isVisibleTo(dialog));
        QCOMPARE(dialog->shiftBox()->itemText(1), QString("Main shop"));
        dialog->amountField()->setText("15000");
        dialog->shiftBox()->setCurrentIndex(1);
        emit dialog->shiftBox()->activated(1);
        QCOMPARE(dialog->chosenShift(), localId);
        QVERIFY(!dialog->noTillLine()->isVisibleTo(dialog));
        testsupport::grabToPng(host.window.get(), QStringLiteral("supplier_payment_opened_here_%1").arg(back ? "back" : "away"));
        dialog->saveButton()->click();
        // Kept back for the opening, whether the server answers or not.
        QTRY_VERIFY(!dialog);
        // The queued body still carries the local id. It can be replaced only once the server has
        // answered the opening.
        QTRY_COMPARE(offline.ownQueue().size(), 1);
        QCOMPARE(offline.ownQueue().first().value("body").toObject().value("shiftId").toString(), localId);
        // Not even an attempt is made, though in the second row the server would have answered: it
        // would have been given a shift id it does not know.
        QCOMPARE(fx.server.count("POST", "/api/v1/suppliers/s1/payments"), 0);

        // Closed here before the server had any of it.
        down = true;
        // The count matches the payment: 100000 at the opening less 15000 paid out leaves 85000.
        // Closing before the payment was booked would look like a shortage of 15000.
        QVERIFY(runTask(store->closeShift(85000)).value("_queued").toBool());
        // Lets the unanswered attempts end while the server is still down, so that the order below
        // comes from the one flush and not from a request caught halfway.
        QTRY_VERIFY(!store->busy() && !offline.flushing());
        down = false;
        runTask(store->flush());
        QTRY_VERIFY(store->outbox().isEmpty() && offline.ownQueue().isEmpty() && !offline.flushing());
        // The payment sits in a different queue from the opening and the closing, yet has to go
        // between them, and both it and the closing have to use sh-9 in place of the local id.
        QCOMPARE(applied, (QStringList{"open", "paid sh-9", "close sh-9"}));
        QCOMPARE(paid.size(), 1);
        QCOMPARE(paid.first().value("amount").toInteger(), 15000);
        // Neither queue may have given up on an entry; an empty outbox alone would not tell a sent
        // entry from a refused one.
        QVERIFY(store->rejected().isEmpty());
        QVERIFY(offline.ownRejected().isEmpty());
    }

    // Where no shift can be offered for a cash payment, the dialog says why
    // in place of the till choice: none is open (the till's own, closed here,
    // is not open either), or no point's shift could be read. A payment by
    // card names no till and says nothing of it.
    void paymentWithNoShiftSaysWhy_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("server");  // "none" open, the till's shift "closed here", "away"
        QTest::addColumn<QString>("key");
        QTest::newRow("none open") << "en" << "none" << "cu_sp_no_open_till";
        QTest::newRow("the till's closed here") << "en" << "closed here" << "cu_sp_no_open_till";
        QTest::newRow("the till's opened here, its opening refused") << "en" << "opening refused" << "cu_sp_no_open_till";
        QTest::newRow("not read") << "en" << "away" << "cu_sp_till_unread";
        // The other languages check that the reason is translated and that a text of another
        // length, or one written from right to left, still fits in the dialog.
        QTest::newRow("none open, ru") << "ru" << "none" << "cu_sp_no_open_till";
        QTest::newRow("not read, ar") << "ar" << "away" << "cu_sp_till_unread";
    }
    void paymentWithNoShiftSaysWhy()
    {
        QFETCH(QString, lang);
        QFETCH(QString, server);
        QFETCH(QString, key);
        testsupport::setScreenLanguage(lang);
        // Puts English back however the test ends, as the following tests compare English texts.
        const auto english = qScopeGuard([] { testsupport::setScreenLanguage("en"); });
        core::Store store;
        store.setTicker(std::make_unique<storetest::ManualTicker>());
        store.setRetryTicker(std::make_unique<storetest::ManualTicker>());
        store.setOfflineLink(storetest::quietOfflineLink());
        const auto idle = qScopeGuard([&store] { (void)QTest::qWaitFor([&store] { return !store.busy(); }, 10000); });
        fx.server.on("GET", "/api/v1/shifts/current", [server](const testsupport::RecordedRequest& r) {
            if (server == "away") return FakeReply::close();
            // The server has not had the closing made here yet.
            return FakeReply::json(server == "closed here" && r.query.queryItemValue("locationId") == "loc-1"
                                       ? QJsonValue(obj(R"({"id":"sh-1","status":"open"})"))
                                       : QJsonValue(QJsonValue::Null));
        });
        // Only two kinds of row need a shift made first. For "none" and "away" the store stays
        // without one, and the server's answer alone decides which reason is shown.
        if (server == "closed here") {
            fx.server.on("POST", "/api/v1/shifts/open", FakeReply::json(obj(R"({"id":"sh-1","status":"open"})"), 201));
            runTask(store.openShift(100000));
            fx.server.on("POST", "/api/v1/shifts/sh-1/close", FakeReply::close());
            QVERIFY(runTask(store.closeShift(100000)).value("_queued").toBool());
        } else if (server == "opening refused") {
            // Opened while the server was away, then refused: nothing may
            // be paid from a shift the server never opened.
            fx.server.on("POST", "/api/v1/shifts/open", FakeReply::close());
            runTask(store.openShift(100000));
            QVERIFY(store.shift()->value("id").toString().startsWith("local-"));
            QTRY_VERIFY(!store.busy());
            // The opening waits under a local id until this refusal. The flush then moves it to
            // the rejected list, after which the shift must no longer be offered.
            fx.server.on("POST", "/api/v1/shifts/open", FakeReply::error(403, "Shifts are closed at this location"));
            runTask(store.flush());
            QCOMPARE(store.rejected().size(), 1);
            QVERIFY(store.outbox().isEmpty());
            // Forgets the requests made while preparing the shift, so that the log starts with the
            // dialog's own.
            fx.server.clearLog();
        }
        StoreLink link = storeLink();
        link.tillShifts = [&store] { return tillShiftsOf(store); };
        setStoreLink(link);

        auto* dialog = new PaymentDialog("s1");
        Host host(dialog, 420, 640);
        QTRY_VERIFY(dialog->shiftsLoaded());
        // Every point asked (a dropped request may be sent once more).
        QVERIFY(fx.server.count("GET", "/api/v1/shifts/current") >= 2);
        QVERIFY(dialog->openShifts().isEmpty());
        QVERIFY(!dialog->tillChoice()->isVisibleTo(dialog));
        auto* why = dialog->findChild<QLabel*>("noTill");
        QVERIFY(why);
        QVERIFY(why->isVisibleTo(dialog));
        QCOMPARE(why->text(), core::tr(key));
        // Comparing with core::tr(key) alone would also pass for a missing translation if the key
        // itself came back as the text, so the bare key is ruled out here.
        QVERIFY(!why->text().isEmpty() && why->text() != key);
        // Whole within the dialog, not cut at its edges.
        QVERIFY(why->wordWrap());
        // The label wraps, so its height has to cover all the lines that its text needs at the
        // width it was given.
        QVERIFY(why->height() >= why->heightForWidth(why->width()));
        // Every caption in the row's language, none left in English.
        if (lang != "en") {
            const char* keys[] = {"pay_supplier", "amount", "cu_sp_method", "pm_cash", "note", "cu_sp_from_till",
                                  "cu_sp_from_till_hint", "cu_sp_not_from_till", "cu_sp_no_open_till", "cu_sp_till_unread"};
            // The English texts are read by switching the language for a moment and then back.
            // This list is a separate variable that hides the guard of the same name declared
            // above.
            QStringList english;
            core::setUiLanguage("en");
            for (const char* k : keys) english << core::tr(k);
            core::setUiLanguage(lang);
            // Looks at visible labels only; the texts of buttons and of the shift box are not
            // covered by this loop.
            for (QLabel* shown : dialog->findChildren<QLabel*>())
                if (shown->isVisibleTo(dialog)) QVERIFY2(!english.contains(shown->text()), qPrintable(shown->text()));
        }
        // Spaces are not wanted in the picture's name: "closed here" in English ends as
        // "closed_here_en".
        testsupport::grabToPng(host.window.get(), QStringLiteral("supplier_payment_no_till_%1_%2")
                                                      .arg(QString(server).replace(' ', '_'), lang));
        // The reason belongs to cash alone: it goes away with the method and has to come back with
        // it.
        dialog->setMethod("card");
        QVERIFY(!why->isVisibleTo(dialog));
        dialog->setMethod("cash");
        QVERIFY(why->isVisibleTo(dialog));
    }

    // A failed save keeps the dialog open; an empty amount sends nothing.
    void paymentRefusedAndFailed()
    {
        // With shifts switched off, the dialog must neither show the till choice nor ask for a
        // shift, which the count of 0 below confirms.
        setStoreLink(StoreLink{.shiftsEnabled = [] { return false; }});
        fx.server.on("POST", "/api/v1/suppliers/s1/payments", FakeReply::error(400, "Supplier is archived"));
        auto* context = new QWidget;
        Host host(context);
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            auto shown = showSupplierPayment(context, "s1");
            co_await std::move(shown);
            done = true;
        };
        auto task = run();
        PaymentDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = host.window->findChild<PaymentDialog*>()));
        QVERIFY(!dialog->tillChoice()->isVisibleTo(dialog));
        // Zero is cleared by the field itself, so saving meets an empty amount and stops with a
        // message before any request.
        dialog->amountField()->setText("0");
        QCOMPARE(dialog->amountField()->text(), QString());
        dialog->saveButton()->click();
        QTRY_COMPARE(toastText(host.window.get()), core::tr("amount_required"));
        dialog->amountField()->setText("500");
        QSignalSpy failed(dialog, &PaymentDialog::saveFailed);
        dialog->saveButton()->click();
        QVERIFY(failed.wait(KESTROVA_TRY_TIMEOUT));
        QVERIFY(!dialog->saving());
        // The typed amount survives the failure, so the user can try again, and the coroutine
        // behind the dialog is still waiting.
        QCOMPARE(dialog->amountField()->text(), QString("500"));
        QVERIFY(!done);
        QCOMPARE(fx.server.count("GET", "/api/v1/shifts/current"), 0);
        QVERIFY(!fx.server.requests("POST", "/api/v1/suppliers/s1/payments").first().json().toObject().contains("shiftId"));
        // Cancelling lets showSupplierPayment return, so the coroutine is finished before the
        // local variables it refers to go away.
        dialog->cancelButton()->click();
        QTRY_VERIFY(done);
    }

    // The phone list pages by 30: a full first page asks for the next one near
    // the end of the list; an empty page ends the paging and keeps the rows.
    void phoneListPaging()
    {
        // The first page has 30 rows and every other page none. Row 0 has no supplier, units or
        // date and an unknown status, to see what a row shows when fields are missing.
        fx.server.on("GET", "/api/v1/purchase-orders", [](const testsupport::RecordedRequest& r) {
            QJsonArray rows;
            if (r.query.queryItemValue("page") == "1")
                for (int i = 0; i < 30; ++i)
                    rows.append(i == 0 ? QJsonObject{{"id", "po-0"}, {"number", "PO-0"}, {"total", 5}, {"status", "weird"}}
                                       : QJsonObject{{"id", QString("po-%1").arg(i)}, {"number", QString("PO-%1").arg(i)},
                                                     {"supplier", QJsonObject{{"name", "Flora"}}}, {"unitsCount", 3}, {"total", 1000},
                                                     {"status", "draft"}, {"createdAt", "2025-03-04T10:00:00Z"}});
            return FakeReply::json(QJsonObject{{"data", rows}});
        });
        auto* screen = new PurchasesScreen;
        Host host(screen, 420, 800);
        QTRY_VERIFY(!screen->loading() && screen->rows().size() == 30);
        // 30 rows for a limit of 30 is a full page, so there may be more. Only a further request
        // can tell that there are none.
        QVERIFY(screen->hasMore());
        const auto first = fx.server.requests("GET", "/api/v1/purchase-orders").first().query;
        QCOMPARE(first.queryItemValue("limit"), QString("30"));
        QCOMPARE(first.queryItemValue("locationId"), QString("loc-1"));
        QVERIFY(!first.hasQueryItem("status"));
        // A row without supplier and units: the number alone, 0 units, neutral.
        QWidget* bare = screen->rowWidgets().first();
        QCOMPARE(bare->findChild<QLabel*>("title")->text(), QString("PO-0"));
        QVERIFY(bare->findChild<QLabel*>("subtitle")->text().endsWith("0 " + core::tr("pcs")));
        QCOMPARE(bare->findChild<kit::Pill*>()->tone(), kit::Tone::neutral);
        QCOMPARE(screen->rowWidgets().at(1)->findChild<QLabel*>("title")->text(), QString("PO-1 · Flora"));

        QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
        // The content has to be well taller than the window, or the start of the list would
        // already be near its end and the second page would load without a scroll.
        QTRY_VERIFY(bar->maximum() > 400);
        QTest::qWait(50);
        // Still a single request after the pause: the next page is not fetched before the user
        // comes near the end.
        QCOMPARE(fx.server.count("GET", "/api/v1/purchase-orders"), 1);
        bar->setValue(bar->maximum());
        QTRY_COMPARE(fx.server.count("GET", "/api/v1/purchase-orders"), 2);
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(fx.server.requests("GET", "/api/v1/purchase-orders").last().query.queryItemValue("page"), QString("2"));
        QVERIFY(!screen->hasMore());
        // The empty second page only ends the paging; the 30 rows already shown stay.
        QCOMPARE(screen->rows().size(), 30);
        QTest::qWait(100);
        // The list still stands at its end, where a wrong hasMore would have led to a third
        // request during the pause.
        QCOMPARE(fx.server.count("GET", "/api/v1/purchase-orders"), 2);
    }

    // A next page that fails is asked for again on the next scroll, never in
    // a loop of its own.
    void phoneFailedPageWaitsForAScroll()
    {
        // The first page is full, so the list goes on to ask for page 2, which fails each time.
        fx.server.on("GET", "/api/v1/purchase-orders", [](const testsupport::RecordedRequest& r) {
            if (r.query.queryItemValue("page") != "1") return FakeReply::error(500, "down");
            QJsonArray rows;
            for (int i = 0; i < 30; ++i)
                rows.append(QJsonObject{{"id", QString("po-%1").arg(i)}, {"number", QString("PO-%1").arg(i)}, {"status", "draft"}});
            return FakeReply::json(QJsonObject{{"data", rows}});
        });
        auto* screen = new PurchasesScreen;
        Host host(screen, 420, 800);
        QTRY_VERIFY(!screen->loading() && screen->rows().size() == 30);
        QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 400);
        bar->setValue(bar->maximum());
        QTRY_COMPARE(fx.server.count("GET", "/api/v1/purchase-orders"), 2);
        QTRY_VERIFY(!screen->loading());
        // The scroll bar still stands at the end, so a list that retried by itself would have sent
        // another request within these 300 ms.
        QTest::qWait(300);
        QCOMPARE(fx.server.count("GET", "/api/v1/purchase-orders"), 2);
        QCOMPARE(screen->rows().size(), 30);
        // One step up and not the same value: a scroll bar emits no change when it is set to the
        // value it already has, and then no new request would follow.
        bar->setValue(bar->maximum() - 1);
        QTRY_COMPARE(fx.server.count("GET", "/api/v1/purchase-orders"), 3);
        QTRY_VERIFY(!screen->loading());
        QTest::qWait(300);
        QCOMPARE(fx.server.count("GET", "/api/v1/purchase-orders"), 3);
    }

    // The desktop search fields stay the same fields while the lists reload
    // around them: the cursor stays where the user put it. A debt whose
    // ledger could not be read is asked for again on the next selection.
    void desktopSearchKeepsItsCursorAndLedgersRetry()
    {
        fx.server.on("GET", "/api/v1/purchase-orders", FakeReply::json(obj(R"({"data":[
            {"id":"po-1","number":"PO-1","supplierId":"s1","supplier":{"id":"s1","name":"Holland Bloom"},"status":"draft","total":10}]})")));
        fx.server.on("GET", "/api/v1/purchase-orders/po-1", FakeReply::json(obj(R"({"id":"po-1","number":"PO-1","supplierId":"s1",
            "supplier":{"id":"s1","name":"Holland Bloom"},"status":"draft","total":10,"items":[]})")));
        // Shared by the two screens in turn: the supplier list takes the failure and 700, the
        // purchase list the failure and 800. One ledger request too many shifts every later
        // answer.
        fx.server.onSequence("GET", "/api/v1/suppliers/s1/ledger",
                             {FakeReply::error(500, "down"), FakeReply::json(obj(R"({"closingBalance":700})")),
                              FakeReply::error(500, "down"), FakeReply::json(obj(R"({"closingBalance":800})"))});
        fx.server.on("GET", "/api/v1/suppliers/s2/ledger", FakeReply::json(obj(R"({"closingBalance":0})")));

        {
            auto* screen = new SuppliersScreen;
            Host host(screen, 1360, 860);
            QTRY_VERIFY(screen->desktop());
            SuppliersPc* pc = screen->desktop();
            QTRY_VERIFY(!pc->loading() && pc->suppliers().size() == 2);
            // The entry exists without a value: the debt was asked for and could not be read,
            // which differs both from not asked yet and from a debt of 0.
            QVERIFY(pc->debts().contains("s1") && !pc->debts().value("s1"));
            pc->select("s1");
            // value_or(-1) turns a debt that is still unread into a number that can't match, so
            // the check keeps polling.
            QTRY_COMPARE(pc->debts().value("s1").value_or(-1), 700.0);

            auto* field = pc->findChild<QLineEdit*>("search");
            QVERIFY(field);
            field->setFocus();
            QTest::keyClicks(field, "Holl");
            // The same object and not just an equal one: a field built anew would lose the focus
            // and the cursor.
            QCOMPARE(pc->findChild<QLineEdit*>("search"), field);
            // The cursor goes behind the H of "Holl", so the next key gives "Hxoll" with the
            // cursor at 2. A field that was refilled would have it at the end.
            field->setCursorPosition(1);
            QTest::keyClick(field, Qt::Key_X);
            QCOMPARE(field->text(), QString("Hxoll"));
            QCOMPARE(field->cursorPosition(), 2);
            // No supplier contains "Hxoll". Once the x is deleted again, "Holl" finds Holland
            // Bloom.
            QCOMPARE(pc->shownRows().size(), 0);
            QTest::keyClick(field, Qt::Key_Backspace);
            QCOMPARE(field->cursorPosition(), 1);
            QCOMPARE(pc->shownRows().size(), 1);
        }

        auto* screen = new PurchasesScreen;
        Host host(screen, 1360, 860);
        QTRY_VERIFY(screen->desktop());
        PurchasesPc* pc = screen->desktop();
        QTRY_VERIFY(!pc->loading() && pc->rows().size() == 1);
        QTRY_VERIFY(pc->details().contains("po-1"));
        QTRY_VERIFY(pc->debts().contains("s1"));
        QVERIFY(!pc->debts().value("s1"));  // the third ledger answer failed
        // Picking the order asks for its supplier's ledger again, which now gets the last reply of
        // the sequence.
        pc->pick("po-1");
        QTRY_COMPARE(pc->debts().value("s1").value_or(-1), 800.0);

        kit::ToolbarSearch* field = pc->searchField();
        field->setFocus();
        QTest::keyClicks(field, "PO-1");
        field->setCursorPosition(2);
        const int before = pc->loadsStarted();
        QSignalSpy loaded(pc, &PurchasesPc::loaded);
        // Typing leads to a reload that may start at once or later. One still to come is seen by
        // the counter, and one already under way by its loaded signal.
        QTRY_VERIFY(pc->loadsStarted() > before || loaded.count() > 0);
        QTRY_VERIFY(!pc->loading());
        QTest::qWait(100);
        QCOMPARE(pc->searchField(), field);
        QCOMPARE(field->text(), QString("PO-1"));
        // The cursor stays at 2, in the middle of "PO-1", after the rows were replaced.
        QCOMPARE(field->cursorPosition(), 2);
    }

    // Export: the file goes to a folder of its own with a safe name; a failed
    // download clears the busy state and says why.
    void exportOrder()
    {
        // CON is a device name on Windows and can't be used for a file by itself; the expected
        // name puts "purchase_" before it.
        fx.server.on("GET", "/api/v1/purchase-orders/po-1", FakeReply::json(obj(R"({"id":"po-1","number":"CON","status":"draft","items":[]})")));
        fx.server.onSequence("GET", "/api/v1/purchase-orders/po-1/export.xlsx",
                             {FakeReply::text("PK-bytes", 200, "application/octet-stream"), FakeReply::error(503, "Busy")});
        auto* screen = new PurchaseScreen("po-1");
        Host host(screen);
        QTRY_VERIFY(screen->order().has_value());
        runTask(screen->exportOrder());
        QVERIFY(!screen->exporting());
        QCOMPARE(platform->share->files.size(), 1);
        const QString path = platform->share->files.first();
        QCOMPARE(QFileInfo(path).fileName(), QString("purchase_CON.xlsx"));
        QVERIFY(QFileInfo(path).absolutePath() != QDir(platform->folders->temp).absolutePath());
        // Together with the check above: the folder lies below the temporary one but is not that
        // folder itself.
        QVERIFY(QFileInfo(path).absolutePath().startsWith(QDir(platform->folders->temp).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("PK-bytes"));
        // The sheet is made by the server, so the language of the interface has to go along with
        // the request.
        QCOMPARE(fx.server.requests("GET", "/api/v1/purchase-orders/po-1/export.xlsx").first().query.queryItemValue("lang"), QString("en"));

        runTask(screen->exportOrder());
        QVERIFY(!screen->exporting());
        QVERIFY(screen->exportButton()->isEnabled());
        // The toast gives the status code and not the text "Busy" from the reply, unlike the
        // failed saves above, which show the server's own message.
        QTRY_COMPARE(toastText(host.window.get()), QString("HTTP 503"));
        // The count is still 1, so the failed download was not passed on to be shared.
        QCOMPARE(platform->share->files.size(), 1);

        // Leaving without a change answers false.
        QVERIFY(host.navigator->back());
        QCOMPARE(host.route->result().value().toBool(), false);
    }

    // Cancelling asks first; declining sends nothing; after a cancel the
    // order is reloaded and leaving answers true.
    void cancelAsksThenReloads()
    {
        // The second answer alone says "canceled", so the status checked below can only come from
        // a new request and not from the screen's own assumption.
        fx.server.onSequence("GET", "/api/v1/purchase-orders/po-2",
                             {FakeReply::json(obj(R"({"id":"po-2","number":"PO-2","status":"sent","items":[]})")),
                              FakeReply::json(obj(R"({"id":"po-2","number":"PO-2","status":"canceled","items":[]})"))});
        fx.server.on("POST", "/api/v1/purchase-orders/po-2/cancel", FakeReply::json(QJsonObject()));
        auto* screen = new PurchaseScreen("po-2");
        Host host(screen);
        QTRY_VERIFY(screen->order().has_value());
        // The buttons follow the status: a sent order can be received or cancelled, but not
        // deleted.
        QVERIFY(screen->actionButton("receive") && screen->actionButton("cancelOrder"));
        QVERIFY(!screen->actionButton("delete"));

        // The task is held and not awaited here, because it is waiting for the dialog that the
        // test has still to answer; runTask below lets it finish.
        auto declined = screen->cancelOrder();
        kit::ConfirmDialog* ask = nullptr;
        QTRY_VERIFY((ask = host.window->findChild<kit::ConfirmDialog*>()));
        QCOMPARE(ask->titleLabel()->text(), core::tr("cancel_po_q"));
        ask->cancelButton()->click();
        runTask(std::move(declined));
        QCOMPARE(fx.server.count("POST", "/api/v1/purchase-orders/po-2/cancel"), 0);

        QSignalSpy done(screen, &PurchaseScreen::actionDone);
        auto confirmed = screen->cancelOrder();
        QTRY_VERIFY((ask = host.window->findChild<kit::ConfirmDialog*>()));
        ask->confirmButton()->click();
        // Waits for the signal at the end of the action, so the checks below see the reloaded
        // order.
        QVERIFY(done.wait(KESTROVA_TRY_TIMEOUT));
        QCOMPARE(fx.server.requests("POST", "/api/v1/purchase-orders/po-2/cancel").first().json().toObject(), QJsonObject());
        QCOMPARE(screen->order()->value("status").toString(), QString("canceled"));
        // A cancelled order offers neither receiving nor its reversal, so the buttons were rebuilt
        // with the new status.
        QVERIFY(screen->actionButton("receive") == nullptr && screen->actionButton("unpost") == nullptr);
        QVERIFY(screen->changed());
        QVERIFY(host.navigator->back());
        QCOMPARE(host.route->result().value().toBool(), true);
    }
};

KESTROVA_TEST(PurchaseRequestsTest)
#include "test_purchase_requests.moc"
