// What the order screens send and how they take the answers, against the
// fake server over real HTTP: the new order from the till's cart, the status
// moves of the detail with their bodies and the payment of what is due, the
// editor's one PATCH, the board's refused move, the list's queries and pages,
// and the inquiries' requests.

#include "test_registry.h"

#include "../till/cart_fixture.h"
#include "auth_fixture.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"
#include "shell_fixture.h"

#include "bouquets/feature.h"
#include "bouquets/generated_bouquets.h"
#include "customers/customer_screen.h"
#include "orders/feature.h"
#include "orders/inquiries_screen.h"
#include "orders/order_detail_screen.h"
#include "orders/order_edit_screen.h"
#include "orders/order_form_screen.h"
#include "orders/order_form_ui.h"
#include "orders/order_payload.h"
#include "orders/order_payment.h"
#include "orders/order_rules.h"
#include "orders/orders_calendar.h"
#include "orders/orders_kanban.h"
#include "orders/orders_screen.h"
#include "orders/orders_widgets.h"
#include "shell/feature_registry.h"

#include "core/api_client.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "kit/navigator.h"
#include "kit/split_view.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toast.h"
#include "till/cart.h"
#include "till/payment_sheet.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>

#include <cmath>
#include <cstring>
#include <memory>
#include <QToolButton>
#include "kit/settings_kit.h"
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace orders;
using testsupport::FakeReply;

namespace {

// Text that does not parse gives an empty object, so compare whole bodies with care: a broken
// literal equals an empty body.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
const QString kApi = QStringLiteral("/api/v1");

// Uninstalls a test's own queue once no flush of it is on its way: a run
// still waiting for an answer would wake after the queue is gone.
auto uninstallWhenSettled(core::Offline& offline)
{
    // Holds the queue by reference, so the guard must be declared after it: locals go in reverse
    // order, and the wait then runs while the queue still exists. Being a guard, it also runs when
    // a failed check leaves the test early.
    return qScopeGuard([&offline] {
        (void)QTest::qWaitFor([&offline] { return !offline.flushing(); }, KESTROVA_TRY_TIMEOUT);
        // The result of the wait is ignored: after a timeout the hooks are removed all the same.
        core::installOfflineHooks(nullptr);
    });
}

// Whether the order o1 and its history, as last read, are kept for reading
// while the server is away.
bool keptForTheWayBack(const core::Offline& offline)
{
    int kept = 0;
    for (auto it = offline.index().cbegin(); it != offline.index().cend(); ++it) {
        // The second element of an index entry is read as the address of the request. An address
        // ending in /orders/o1/events does not end in /orders/o1, so one entry cannot stand for
        // both.
        const QString address = it.value().at(1).toString();
        if (address.endsWith("/orders/o1") || address.endsWith("/orders/o1/events")) ++kept;
    }
    return kept == 2;
}

// Gives the newest body sent with this method and path, so a test that sends several checks each
// before the next. Without such a request the object is empty, which fails the comparison instead
// of reading past a list.
QJsonObject sentBody(testsupport::FakeApiServer& server, const QByteArray& method, const QString& path)
{
    const auto list = server.requests(method, kApi + path);
    return list.isEmpty() ? QJsonObject() : list.last().json().toObject();
}

// An order's detail whose memory, once the screen is deleted, is filled
// with a pattern and kept until the test releases it, instead of going back
// to the heap with the bytes the screen left there: a step that still reads
// the closed screen reads no screen and stops the test, as it would under
// a memory checker.
class PoisonedDetail : public OrderDetailScreen {
public:
    using OrderDetailScreen::OrderDetailScreen;
    // The destructors are virtual, so this operator is chosen even when the screen is deleted
    // through a base pointer, and size is that of the whole object. It runs after the destructors,
    // which is why overwriting the bytes disturbs no regular teardown.
    static void operator delete(void* gone, std::size_t size)
    {
        std::memset(gone, 0x5a, size);
        kept().append(gone);
    }
    // The class declares no operator new, so the memory came from the global one and goes back
    // through the global delete. The list is emptied afterwards so that a second call frees
    // nothing twice.
    static void release()
    {
        for (void* gone : std::as_const(kept())) ::operator delete(gone);
        kept().clear();
    }

private:
    // Shared by the two static functions, and therefore by the poisoned screens of the whole run:
    // release() frees the memory of each one deleted so far.
    static QList<void*>& kept()
    {
        static QList<void*> memory;
        return memory;
    }
};

// A window with a navigator whose first page is a plain page; screens are
// pushed above it so that they can close.
struct Stage {
    // Deletes the window when the test ends. The navigator beside it is a plain pointer that Stage
    // does not delete itself, to be used only while the window lives.
    std::unique_ptr<QWidget> window;
    kit::Navigator* navigator = nullptr;
    explicit Stage(int width = 1280, int height = 900)
    {
        navigator = new kit::Navigator;
        // A first route has to be there before anything is pushed, since push() starts from the
        // page of the top route.
        navigator->pushRouteNow(new kit::Route(new QWidget));
        window = shelltest::windowWith(navigator, width, height);
    }
    // The task ends with the value the page closes with. A test that needs the value keeps the
    // task and runs it after the step that closes the page; the others discard it and watch the
    // screen instead.
    QCoro::Task<QVariant> push(QWidget* page) { return kit::AppRoute::push(navigator->topRoute()->page(), page, kit::AppRoute::unlimited); }
};

// The order most detail tests start from: 30000 of the 100000 counts as paid and the refunded
// 20000 does not, so 70000 is due. The courier k-gone is not among those serveOrder offers, and
// the line's note is there to see whether the editor carries it through.
const char* kOrder = R"({"id":"o1","number":"ORD-000007","status":"pending","total":100000,
    "payments":[{"amount":30000,"paymentMethod":{"name":"Cash"}},{"amount":20000,"status":"refunded"}],
    "courierRef":{"id":"k-gone","name":"Old courier"},
    "items":[{"productId":"p1","variantId":"v1","productName":"Roses","unitPrice":5000,"quantity":20,"total":100000,"lineNote":"no ribbon"}]})";

// A change of an order as the server applies it: its status, and the
// payments it carries added to the order's own.
void applyChange(QJsonObject& order, const QJsonObject& change)
{
    // Inserting an undefined value removes the key, so a change applied here must carry a status.
    order.insert("status", change.value("status"));
    QJsonArray payments = order.value("payments").toArray();
    for (const QJsonValue& p : change.value("payments").toArray()) payments.append(p);
    order.insert("payments", payments);
    // A shortcut in place of a sum: the orders used with it start with one advance, and the second
    // payment covers the rest. With a part payment as the second one this would call the order
    // paid too early.
    if (payments.size() > 1) order.insert("paymentStatus", "paid");
}

}  // namespace

// Each test gets a fresh world and a signed-in session from init(), sets the server's answers, and
// only then pushes a screen, because a screen starts asking as it opens. Setting an answer again
// for the same method and path takes the place of the earlier one, which several tests use to
// change the server halfway. What a screen sent is then read from the server's log, and waits are
// needed because requests go over real HTTP.
class OrderRequestsTest : public QObject {
    Q_OBJECT
    shelltest::AuthWorld world;

    // Answers what a detail of o1 reads while it loads: the order, its history and the couriers,
    // of whom k2 is inactive and should not be offered. The PATCH is accepted but changes nothing
    // here, so a reload shows the order as it was given.
    void serveOrder(const QJsonObject& order)
    {
        world.server->on("GET", kApi + "/orders/o1", FakeReply::json(order));
        world.server->on("GET", kApi + "/orders/o1/events", FakeReply::json(QJsonArray{}));
        world.server->on("GET", kApi + "/couriers",
                         FakeReply::json(QJsonArray{QJsonObject{{"id", "k1"}, {"name", "Rustam"}, {"phone", "+998 90"}},
                                                    QJsonObject{{"id", "k2"}, {"name", "Off"}, {"isActive", false}}}));
        world.server->on("PATCH", kApi + "/orders/o1", FakeReply::json(QJsonObject{{"ok", true}}));
    }

    // The orders list answers `count` pending orders, 30 to a page.
    void serveOrderPages(int count)
    {
        // The list is captured by value below, because the handler goes on answering after this
        // function has returned.
        QList<QJsonObject> all;
        for (int i = 0; i < count; ++i) all << QJsonObject{{"id", QString("o%1").arg(i)}, {"number", QString::number(i)}, {"status", "pending"}};
        world.server->on("GET", kApi + "/orders", [all, count](const testsupport::RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            QJsonArray data;
            // Pages count from 1: of 65 orders, page 3 covers the indexes 60 to 64, and a page
            // beyond the end comes back empty. A request must carry its page, as a missing one
            // would read as 0 and start at -30.
            for (int i = (page - 1) * 30; i < std::min<int>(page * 30, all.size()); ++i) data.append(all.at(i));
            return FakeReply::json(QJsonObject{{"data", data}, {"total", count}});
        });
    }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    // The sign-in is run to its end here, so a screen built by the test finds the session and its
    // location in place.
    void init()
    {
        world.setUp();
        core::setUiLanguage(QStringLiteral("en"));
        testsupport::runTask(core::Session::instance().signIn(shelltest::signInAnswer()));
    }
    void cleanup()
    {
        // The hook and the factories are global and most hold references to locals of the test
        // that set them, so they are dropped before another test can call them.
        setPaymentSheetHook({});
        shell::features::setRecipeInlineFactory({});
        shell::features::setGeneratedBouquetsFactory({});
        world.tearDown();
    }

    // ---- The new-order form -------------------------------------------------------------------

    void formPostsTheTillCart()
    {
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{QJsonObject{{"id", "k1"}, {"name", "Rustam"}}}));
        // An answer with the wrong shape: the form must still load and simply have no sources to
        // offer.
        world.server->on("GET", kApi + "/order-sources", FakeReply::json(QJsonObject{{"data", "not a list"}}));
        world.server->on("POST", kApi + "/orders", FakeReply::json(QJsonObject{{"id", "o9"}, {"number", "ORD-000009"}}, 201));
        till::Cart cart;
        // 3 × 25000 + 10000 makes 85000, so the advance tried below, 85001, is over by one.
        cart.add(tilltest::item("v1", 25000, "Rose"), 3);
        cart.add(tilltest::item("v2", 10000, "Tulip"), 1);
        cart.setCustomer(obj(R"({"id":"c1","name":"Ann","phone":"+998901234567"})"));
        Stage stage;
        auto* form = new OrderFormScreen(&cart);
        auto pushed = stage.push(form);
        // The signal waits for answers that come in while events are processed, that is inside
        // wait(), so a spy made after the push still catches it.
        QSignalSpy lists(form, &OrderFormScreen::listsLoaded);
        QVERIFY(lists.wait(KESTROVA_TRY_TIMEOUT));
        QVERIFY(form->wide());
        QCOMPARE(form->couriers().size(), 1);
        QVERIFY(form->sources().isEmpty());
        QCOMPARE(form->input("customer")->text(), QStringLiteral("Ann"));
        QCOMPARE(form->input("phone")->text(), QStringLiteral("+998901234567"));

        // An advance above the total is refused without a request.
        form->input("advance")->setText("85 001");
        form->createButton()->click();
        QTRY_COMPARE(shelltest::HeldToasts::text(stage.window.get()), core::tr("advance_too_big"));
        QCOMPARE(world.server->count("POST", kApi + "/orders"), 0);

        // Emptied again, so that the accepted order has no advance; the body should then have no
        // payments at all, not one of zero.
        form->input("advance")->setText("");
        // Filled in before the switch to pickup. The field is then hidden with its text still in
        // it, and that text must not reach the server.
        form->input("address")->setText(" Main street 1 ");
        form->setDelivery(false);
        QVERIFY(!form->input("address")->isVisible());
        form->input("recipient")->setText("  Bob ");
        form->setDeliveryDay(QDate(2030, 5, 14));
        form->setCourier(QStringLiteral("k1"));
        form->createButton()->click();
        // The form closes itself once the order is accepted and hands its number to whoever pushed
        // it, so running the task also waits for the request.
        const QVariant number = testsupport::runTask(std::move(pushed));
        QCOMPARE(number.toString(), QStringLiteral("ORD-000009"));
        const QJsonObject body = sentBody(*world.server, "POST", "/orders");
        QCOMPARE(body.value("customerId").toString(), QStringLiteral("c1"));
        // The blanks typed around the name are trimmed away.
        QCOMPARE(body.value("recipientName").toString(), QStringLiteral("Bob"));
        QVERIFY(!body.contains("deliveryAddress"));  // pickup
        QVERIFY(!body.contains("payments"));
        QCOMPARE(body.value("courierId").toString(), QStringLiteral("k1"));
        QCOMPARE(body.value("items").toArray().size(), 2);
        QCOMPARE(body.value("locationId").toString(), QStringLiteral("loc-1"));
        QCOMPARE(cart.lines().size(), 2);  // the till clears its cart itself
    }

    // An order that waits in the offline queue has no number: the form
    // answers an empty text, never "null".
    void formQueuedOrderHasNoNumber()
    {
        shelltest::QueueEverything queue;
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));
        world.server->on("GET", kApi + "/order-sources", FakeReply::json(QJsonArray{}));
        // The connection is dropped without an answer, which is what sends the order to the queue
        // instead of to an error message.
        world.server->on("POST", kApi + "/orders", FakeReply::close());
        till::Cart cart;
        cart.add(tilltest::item("v1", 25000, "Rose"), 1);
        Stage stage;
        auto* form = new OrderFormScreen(&cart);
        auto pushed = stage.push(form);
        QTRY_VERIFY(form->createButton());
        form->createButton()->click();
        const QVariant number = testsupport::runTask(std::move(pushed));
        // An invalid value would also read as an empty text, so validity is checked first: the
        // form did answer, and its answer is empty.
        QVERIFY(number.isValid());
        QCOMPARE(number.toString(), QString());
        QCOMPARE(queue.queued.size(), 1);
    }

    void formServerRefusalKeepsTheForm()
    {
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));
        world.server->on("GET", kApi + "/order-sources", FakeReply::json(QJsonArray{}));
        world.server->on("POST", kApi + "/orders", FakeReply::error(400, "Location is closed"));
        till::Cart cart;
        cart.add(tilltest::item("v1", 25000, "Rose"), 1);
        Stage stage;
        auto* form = new OrderFormScreen(&cart);
        (void)stage.push(form);
        QTRY_VERIFY(form->createButton());
        form->input("card_text")->setText("Happy day");
        form->createButton()->click();
        QTRY_COMPARE(shelltest::HeldToasts::text(stage.window.get()), QStringLiteral("Location is closed"));
        // After a refusal the form must be ready for another try: no longer busy, the typed text
        // in place and the button enabled.
        QVERIFY(!form->busy());
        QCOMPARE(form->input("card_text")->text(), QStringLiteral("Happy day"));
        QVERIFY(form->createButton()->isEnabled());
    }

    void advanceMethodChoice_data()
    {
        QTest::addColumn<QString>("methods");
        QTest::addColumn<QString>("chosen");
        // Cash is chosen by its type, not by its place: here it comes second and still wins.
        QTest::newRow("cash after card") << R"([{"id":"card","type":"card"},{"id":"cash","type":"cash"}])" << "cash";
        // Without cash the first method of the list is taken; with an empty list there is no
        // choice, which value_or below turns into an empty text.
        QTest::newRow("no cash") << R"([{"id":"card","type":"card"},{"id":"click","type":"click"}])" << "card";
        QTest::newRow("none") << "[]" << "";
    }
    void advanceMethodChoice()
    {
        QFETCH(QString, methods);
        QFETCH(QString, chosen);
        QList<QJsonObject> list;
        for (const QJsonValue& v : QJsonDocument::fromJson(methods.toUtf8()).array()) list << v.toObject();
        QCOMPARE(defaultAdvanceMethod(list).value_or(QString()), chosen);
        // A courier without isActive counts as active, so a and c remain and b alone is left out.
        QCOMPARE(activeCouriers(QJsonDocument::fromJson(R"([{"id":"a"},{"id":"b","isActive":false},{"id":"c","isActive":true}])").array()).size(), 2);
        // The couriers may also come wrapped in data. Anything that is no list, like the text
        // below, gives no couriers rather than a failure.
        QCOMPARE(activeCouriers(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "a"}}}}}).size(), 1);
        QVERIFY(activeCouriers(QJsonValue("text")).isEmpty());
    }

    // ---- The detail ---------------------------------------------------------------------------------

    void detailMovesSendTheirBodies_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("confirm") << "pending" << "confirm" << R"({"status":"confirmed"})" << "order_updated";
        QTest::newRow("send to delivery") << "confirmed" << "deliver" << R"({"status":"in_delivery"})" << "order_updated";
    }
    void detailMovesSendTheirBodies()
    {
        QFETCH(QString, status);
        QFETCH(QString, entry);
        QFETCH(QString, body);
        QFETCH(QString, toast);
        QJsonObject order = obj(kOrder);
        order.insert("status", status);
        serveOrder(order);
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->order().has_value());
        // runMenu() is given the entry by name, so this first makes sure that the reader could
        // have picked it at this status.
        QVERIFY(detailMenu(status).contains(entry));
        detail->runMenu(entry);
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 1);
        // The whole object is compared: a field sent in addition to the status would fail as well.
        QCOMPARE(sentBody(*world.server, "PATCH", "/orders/o1"), QJsonDocument::fromJson(body.toUtf8()).object());
        QTRY_COMPARE(shelltest::HeldToasts::text(stage.window.get()), core::tr(toast));
        // Lets the move finish before the stage and its screen are destroyed.
        QTRY_VERIFY(!detail->busy());
    }

    // An order taken while the server was away waits in the offline queue,
    // which answers its record as it was sent: no status, no total, no
    // history. Its detail opens as a new order at the price the form showed,
    // its actions queue behind it, and "Mark ready" takes what the advance
    // left to pay; an order the server has keeps failing without its
    // history.
    void detailOfAnOrderTakenOffline_data()
    {
        QTest::addColumn<QJsonObject>("queued");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("due");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("sent");

        // What the queue holds is the body as it was sent, so the fields the server fills in are
        // taken out.
        QJsonObject sentAsIs = obj(kOrder);
        for (const char* filled : {"number", "status", "total"}) sentAsIs.remove(filled);
        // The record has no total, so 100000 must come from its line. The 30000 in cash counts and
        // the refunded 20000 does not, which leaves 70000.
        QTest::newRow("confirmed") << sentAsIs << 100000.0 << 70000.0 << "confirm" << obj(R"({"status":"confirmed"})");

        // 100 000 of roses less 5 000 off, 50 000 paid in cash at once.
        till::Cart cart;
        cart.add(tilltest::item("v1", 5000, "Roses"), 20);
        // With false the 5000 is an amount and not a percentage: 100000 less 5000 is 95000, and
        // 45000 is left after the advance.
        cart.setDiscount(5000, false);
        const QJsonArray advance{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 50000}}};
        const QJsonObject taken = orderPayload(cart, OrderInputs{.locationId = "loc-1", .customerName = "Ann", .payments = advance});
        QTest::newRow("marked ready with an advance")
            << taken << 95000.0 << 45000.0 << "ready"
            << obj(R"({"status":"delivered","payments":[{"paymentMethodId":"pm-cash","amount":45000}]})");
    }
    void detailOfAnOrderTakenOffline()
    {
        QFETCH(QJsonObject, queued);
        QFETCH(double, total);
        QFETCH(double, due);
        QFETCH(QString, action);
        QFETCH(QJsonObject, sent);
        // These two fields set the record apart from one of the server's: a local id and the mark
        // that it is still queued.
        queued.insert("id", "local-1");
        queued.insert("_queued", true);
        // Dropped once the order was answered: its history is not to be had.
        bool answered = false;
        world.server->on("GET", kApi + "/orders/local-1", [&](const testsupport::RecordedRequest&) {
            answered = true;
            return FakeReply::json(queued);
        });
        world.server->on("GET", kApi + "/orders/local-1/events", FakeReply::close().until([&] { return answered; }));
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));
        world.server->on("PATCH", kApi + "/orders/local-1", FakeReply::json(QJsonObject{{"_queued", true}}));
        // Stays -1 unless the payment sheet is asked for. The hook below answers in its place at
        // once, notes the amount it was asked and returns one cash payment that covers it.
        qint64 asked = -1;
        setPaymentSheetHook([&asked](QWidget*, qint64 owed) -> QCoro::Task<std::optional<QJsonArray>> {
            asked = owed;
            co_return QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", owed}}};
        });
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen("local-1");
        (void)stage.push(detail);
        // Waits for either outcome, so that a failed load shows its message in the next check
        // instead of running into the timeout.
        QTRY_VERIFY(detail->order().has_value() || !detail->errorText().isEmpty());
        QCOMPARE(detail->errorText(), QString());
        // The record has no status; a queued order without one is shown as new.
        QCOMPARE(detail->order()->value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(detail->findChild<QLabel*>("total")->text(), money(total));
        QCOMPARE(detail->due(), due);
        QCOMPARE(detail->findChild<QLabel*>("due")->text(), money(due));
        QCOMPARE(shownOrder(obj(kOrder)), obj(kOrder));  // the server's record as it is
        testsupport::grabToPng(stage.window.get(), QStringLiteral("order_taken_offline_") + action);
        // Completing goes through the button, since the menu of a pending order has no such entry.
        if (action == QLatin1String("ready")) {
            QVERIFY(detail->markReadyButton());
            detail->markReadyButton()->click();
        } else {
            detail->runMenu(action);
        }
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/orders/local-1"), 1);
        QCOMPARE(sentBody(*world.server, "PATCH", "/orders/local-1"), sent);
        // Confirming must not open the payment sheet, so there the amount is still at its starting
        // value.
        QCOMPARE(asked, action == QLatin1String("ready") ? qint64(due) : qint64(-1));

        world.server->on("GET", kApi + "/orders/o1", FakeReply::json(obj(kOrder)));
        world.server->on("GET", kApi + "/orders/o1/events", FakeReply::close());
        auto* known = new OrderDetailScreen("o1");
        (void)stage.push(known);
        QTRY_VERIFY(!known->errorText().isEmpty());
        QVERIFY(!known->order());
    }

    // Marked ready while the server is away, a 95 000 order with a 50 000
    // advance, taken offline or known to the server: the reloaded detail
    // keeps the advance beside the 45 000 just taken and leaves nothing to
    // pay.
    void markedReadyWhileTheServerIsAway_data()
    {
        QTest::addColumn<bool>("takenOffline");
        QTest::newRow("taken offline") << true;
        QTest::newRow("known to the server") << false;
    }
    void markedReadyWhileTheServerIsAway()
    {
        QFETCH(bool, takenOffline);
        // The order of the declarations matters at the end of the test: the stage goes first, then
        // the guard waits for a running flush and removes the hooks, and the queue goes last.
        core::Offline offline;
        core::installOfflineHooks(&offline);
        const auto uninstall = uninstallWhenSettled(offline);
        // The queue's stored state is read to the end before any request passes through it.
        testsupport::runTask(offline.load());
        const QJsonArray advance{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 50000}}};
        const QJsonObject known = obj(R"({"id":"o1","number":"ORD-000007","status":"pending","total":95000,"paymentStatus":"partial",
            "payments":[{"amount":50000,"paymentMethod":{"name":"Cash"}}]})");
        // The order taken offline meets a dead server from the start. The known one has to be read
        // once first, so for it the link drops further down.
        bool down = takenOffline;
        world.server->on("GET", kApi + "/orders/o1", [&](const testsupport::RecordedRequest&) {
            return down ? FakeReply::close() : FakeReply::json(known);
        });
        world.server->on("GET", kApi + "/orders/o1/events", [&](const testsupport::RecordedRequest&) {
            return down ? FakeReply::close() : FakeReply::json(QJsonArray{});
        });
        // Writes get no answer in either row, so both the creation and the completion have to go
        // through the queue.
        for (const QByteArray method : {QByteArray("POST"), QByteArray("PATCH")})
            world.server->on(method, kApi + "/orders*", FakeReply::close());
        // The server is of no help for a local id: what the detail shows of such an order must
        // come from the queue.
        world.server->on("GET", kApi + "/orders/local-*", FakeReply::close());
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));
        QString id = QStringLiteral("o1");
        if (takenOffline) {
            till::Cart cart;
            cart.add(tilltest::item("v1", 5000, "Roses"), 20);
            cart.setDiscount(5000, false);
            const QJsonObject taken = orderPayload(cart, OrderInputs{.locationId = "loc-1", .customerName = "Ann", .payments = advance});
            // The post gets no answer, yet the call returns a record: the queue took the order
            // over and gave it an id starting with local-.
            id = testsupport::runTask(core::Api::instance().post("/orders", taken)).toObject().value("id").toString();
            QVERIFY(id.startsWith("local-"));
        }
        qint64 asked = -1;
        setPaymentSheetHook([&asked](QWidget*, qint64 owed) -> QCoro::Task<std::optional<QJsonArray>> {
            asked = owed;
            co_return QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", owed}}};
        });
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen(id);
        (void)stage.push(detail);
        QTRY_VERIFY(detail->order().has_value() || !detail->errorText().isEmpty());
        QCOMPARE(detail->errorText(), QString());
        QCOMPARE(detail->due(), 45000.0);
        if (!takenOffline) {
            // The order and its history as last read, kept for the way back.
            QTRY_VERIFY(keptForTheWayBack(offline));
            // Dropped only after both answers were kept, because the reload that follows the write
            // will have nothing else to start from.
            down = true;
        }

        QVERIFY(detail->markReadyButton());
        detail->markReadyButton()->click();
        // For the order taken offline the queue holds its creation and the completion; for the
        // known one, the completion alone.
        QTRY_COMPARE(offline.queue().size(), takenOffline ? 2 : 1);
        QCOMPARE(asked, qint64(45000));
        // Just the new payment is sent. Repeating the advance here would have it counted twice.
        QCOMPARE(offline.queue().last().value("body").toObject(),
                 obj(R"({"status":"delivered","payments":[{"paymentMethodId":"pm-cash","amount":45000}]})"));
        // The server is silent, so this status can come only from the order as last held with the
        // queued change laid over it.
        QTRY_COMPARE(detail->order()->value("status").toString(), QStringLiteral("delivered"));
        QCOMPARE(detail->due(), 0.0);
        QVERIFY(!detail->findChild<QLabel*>("due"));
        QCOMPARE(detail->order()->value("paymentStatus").toString(), QStringLiteral("paid"));
        QStringList paid;
        // The advance comes first and the new payment after it; a reload that replaced the
        // payments instead of adding to them would show one row.
        for (QLabel* l : detail->findChildren<QLabel*>("paidRow")) paid << l->text();
        QCOMPARE(paid, (QStringList{money(50000), money(45000)}));
    }

    // A 95 000 order known to the server, with a 50 000 advance, gets a
    // 20 000 line in the editor while the server is away and is then marked
    // ready on the same detail: the sheet asks the new rest, 65 000, and the
    // queued completion carries it; the detail shows the order as the queue
    // will leave it, 115 000 and paid.
    void editedThenMarkedReadyWhileTheServerIsAway()
    {
        // Declared ahead of the guard and the stage, so that it is destroyed after both.
        core::Offline offline;
        core::installOfflineHooks(&offline);
        const auto uninstall = uninstallWhenSettled(offline);
        testsupport::runTask(offline.load());
        const QJsonObject known = obj(R"({"id":"o1","number":"ORD-000007","status":"confirmed","total":95000,"paymentStatus":"partial",
            "payments":[{"amount":50000,"paymentMethod":{"name":"Cash"}}],
            "items":[{"id":"it1","productId":"p1","variantId":"v1","productName":"Roses","unitPrice":5000,"quantity":19,"total":95000}]})");
        bool down = false;
        world.server->on("GET", kApi + "/orders/o1", [&](const testsupport::RecordedRequest&) {
            return down ? FakeReply::close() : FakeReply::json(known);
        });
        world.server->on("GET", kApi + "/orders/o1/events", [&](const testsupport::RecordedRequest&) {
            return down ? FakeReply::close() : FakeReply::json(QJsonArray{});
        });
        world.server->on("PATCH", kApi + "/orders/o1", FakeReply::close());
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));
        qint64 asked = -1;
        setPaymentSheetHook([&asked](QWidget*, qint64 owed) -> QCoro::Task<std::optional<QJsonArray>> {
            asked = owed;
            co_return QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", owed}}};
        });
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->order().has_value());
        QCOMPARE(detail->due(), 45000.0);
        // The order and its history as last read, kept for the way back.
        QTRY_VERIFY(keptForTheWayBack(offline));
        // From here the editor and the completion work on kept data: reads and writes alike go
        // unanswered.
        down = true;

        QVERIFY(detail->editButton());
        detail->editButton()->click();
        OrderEditScreen* editor = nullptr;
        // The assignment inside the condition is repeated with each try, until the editor has
        // opened and its button has been built.
        QTRY_VERIFY((editor = stage.window->findChild<OrderEditScreen*>()) && editor->saveButton());
        // No quantity is set on the line; the rest checked below shows that it counts once.
        EditLine tulips;
        tulips.productId = "p2";
        tulips.variantId = "v2";
        tulips.productName = "Tulips";
        tulips.price = 20000;
        editor->addLine(tulips);
        // 95000 + 20000 - 50000 is 65000, worked out in the editor before anything is saved.
        QCOMPARE(editor->left(), 65000.0);
        editor->saveButton()->click();
        QTRY_COMPARE(offline.queue().size(), 1);
        // The detail reads the order again after the editor closes, and the queued edit has to be
        // laid over the kept record, which still says 95000.
        QTRY_COMPARE(detail->due(), 65000.0);
        QCOMPARE(detail->order()->value("total").toDouble(), 115000.0);

        // The button may be missing or disabled until the edit has settled, so both are waited for
        // before the click.
        QTRY_VERIFY(detail->markReadyButton() && detail->markReadyButton()->isEnabled());
        detail->markReadyButton()->click();
        QTRY_COMPARE(offline.queue().size(), 2);
        QCOMPARE(asked, qint64(65000));
        // 65000 and not 45000: the rest is counted from the edited total, although the server has
        // not heard of the edit yet.
        QCOMPARE(offline.queue().last().value("body").toObject(),
                 obj(R"({"status":"delivered","payments":[{"paymentMethodId":"pm-cash","amount":65000}]})"));
        QTRY_COMPARE(detail->order()->value("status").toString(), QStringLiteral("delivered"));
        QCOMPARE(detail->due(), 0.0);
        QCOMPARE(detail->order()->value("paymentStatus").toString(), QStringLiteral("paid"));
    }

    // An order taken while the server was away, its detail still open under
    // the local id once the queue sent the order: confirmed from there, the
    // change reaches the order under the id the server gave it, nothing is
    // refused, and the detail reads the server's order.
    void detailUnderTheLocalIdAfterTheOrderWasSent()
    {
        core::Offline offline;
        core::installOfflineHooks(&offline);
        const auto uninstall = uninstallWhenSettled(offline);
        testsupport::runTask(offline.load());
        bool down = true;
        QJsonObject placed = obj(kOrder);
        // The server names the order differently from the till, which is what the whole test turns
        // on.
        placed.insert("id", "o9");
        // One handler for all order addresses. Once the link is up it takes the creation and knows
        // o9 alone; anything else, the local id included, gets a 404, so a request under the old
        // id cannot pass unnoticed.
        const auto answer = [&](const testsupport::RecordedRequest& r) {
            if (down) return FakeReply::close();
            if (r.method == "POST") return FakeReply::json(placed, 201);
            if (r.path == kApi + "/orders/o9/events") return FakeReply::json(QJsonArray{});
            if (r.path == kApi + "/orders/o9") return FakeReply::json(r.method == "GET" ? placed : QJsonObject{{"ok", true}});
            return FakeReply::error(404, "Order not found");
        };
        for (const QByteArray method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PATCH")})
            world.server->on(method, kApi + "/orders*", answer);
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));

        QJsonObject taken = obj(kOrder);
        // The fields that the server gives an order are taken out, which leaves what a till would
        // send.
        for (const char* filled : {"id", "number", "status", "total"}) taken.remove(filled);
        const QString localId = testsupport::runTask(core::Api::instance().post("/orders", taken)).toObject().value("id").toString();
        QVERIFY(localId.startsWith("local-"));
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen(localId);
        (void)stage.push(detail);
        QTRY_VERIFY(detail->order().has_value() || !detail->errorText().isEmpty());
        QCOMPARE(detail->errorText(), QString());

        down = false;
        // A flush started while the server was away may still be ending: it
        // is joined, and the next one sends the order.
        for (int i = 0; i < 5 && !offline.queue().isEmpty(); ++i) testsupport::runTask(offline.flush());
        QVERIFY(offline.queue().isEmpty());
        // Sent: the detail reads the server's order by itself.
        QTRY_COMPARE(world.server->count("GET", kApi + "/orders/o9"), 1);
        QTRY_COMPARE(detail->order()->value("number").toString(), QStringLiteral("ORD-000007"));
        // The screen was opened under the local id and has not been replaced, so this checks that
        // its later writes use the server's id.
        detail->runMenu("confirm");
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/orders/o9"), 1);
        QCOMPARE(sentBody(*world.server, "PATCH", "/orders/o9"), obj(R"({"status":"confirmed"})"));
        // Nothing may go out under the id the server does not know; such a request would come back
        // as a refusal.
        QCOMPARE(world.server->count("PATCH", kApi + "/orders/" + localId), 0);
        QVERIFY(offline.queue().isEmpty() && offline.rejected().isEmpty());
        // One read came when the queue had sent the order, and the second follows the
        // confirmation.
        QTRY_COMPARE(world.server->count("GET", kApi + "/orders/o9"), 2);
        QTRY_VERIFY(!detail->busy());
        QCOMPARE(detail->order()->value("number").toString(), QStringLiteral("ORD-000007"));
    }

    // An order of 120 000 with 30 000 paid in cash, taken while the server
    // was away, its pane open under the local id beside the list. Either
    // the queue sent it and the server went away again, or the server is
    // back but the order still waits in the queue. Confirmed and marked
    // ready on that pane, paying the 90 000 left: the pane and its list row
    // show each step as the queue will leave it, nothing is asked twice,
    // the order leaves the open orders once done and stays on the board
    // under its stage;
    // once sent, the pane shows the server's number by itself.
    void paneFollowsWhatWasQueuedOnIt_data()
    {
        QTest::addColumn<bool>("sentFirst");
        QTest::newRow("sent, then changed offline") << true;
        QTest::newRow("changed online while its creation waits") << false;
    }
    void paneFollowsWhatWasQueuedOnIt()
    {
        QFETCH(bool, sentFirst);
        core::Offline offline;
        core::installOfflineHooks(&offline);
        const auto uninstall = uninstallWhenSettled(offline);
        testsupport::runTask(offline.load());

        till::Cart cart;
        // 20 × 6000 makes 120000; with the advance of 30000 there is 90000 left to pay.
        cart.add(tilltest::item("v1", 6000, "Roses"), 20);
        const QJsonArray advance{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 30000}}};
        const QJsonObject taken = orderPayload(cart, OrderInputs{.locationId = "loc-1", .customerName = "Ann", .payments = advance});
        const QJsonObject other = obj(R"({"id":"o1","number":"ORD-000001","status":"pending","total":10000,"paymentStatus":"unpaid"})");
        // The server's record once it took the order, changed by the writes it gets.
        QJsonObject placed = taken;
        placed.insert("id", "o9");
        placed.insert("number", "ORD-000009");
        placed.insert("status", "pending");
        placed.insert("total", 120000);
        QJsonArray lines;
        // The server's lines carry a total of their own. The cart has a single line, so the
        // order's 120000 is also the line's; a second line would need its own figure.
        for (const QJsonValue& line : taken.value("items").toArray()) {
            QJsonObject counted = line.toObject();
            counted.insert("total", 120000);
            lines.append(counted);
        }
        placed.insert("items", lines);
        placed.insert("paymentStatus", "partial");
        // The server answers a payment with the name of its method where the till sent an id, so
        // the pane has to cope with both forms.
        placed.insert("payments", QJsonArray{QJsonObject{{"amount", 30000}, {"paymentMethod", QJsonObject{{"name", "Cash"}}}}});
        bool down = false;           // nothing answers
        bool onlyCreations = false;  // only a creation is answered
        bool accepts = false;        // a creation is taken (else "busy")
        bool created = false;
        // The switches above decide what the till meets: with down nothing answers, with
        // onlyCreations reads and changes are dropped, and accepts chooses between 201 and 503 for
        // a creation. The 503 is how an order goes on waiting in the queue while the server
        // already answers reads.
        const auto answer = [&](const testsupport::RecordedRequest& r) {
            if (down || (onlyCreations && r.method != "POST")) return FakeReply::close();
            if (r.method == "POST") {
                if (!accepts) return FakeReply::error(503, "Busy");
                created = true;
                return FakeReply::json(placed, 201);
            }
            if (r.path == kApi + "/orders") {
                // The order joins the list once it has been created, ahead of the other one; until
                // then the server lists just the other.
                QJsonArray rows{other};
                if (created) rows.prepend(placed);
                return FakeReply::json(QJsonObject{{"data", rows}, {"total", rows.size()}});
            }
            if (created && r.path == kApi + "/orders/o9/events") return FakeReply::json(QJsonArray{});
            if (created && r.path == kApi + "/orders/o9") {
                // The record is held by reference, so a change is seen by the reads that come
                // after it.
                if (r.method == "PATCH") applyChange(placed, r.json().toObject());
                return FakeReply::json(placed);
            }
            return FakeReply::error(404, "Order not found");
        };
        for (const QByteArray method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PATCH")})
            world.server->on(method, kApi + "/orders*", answer);
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));
        int sheets = 0;
        qint64 asked = -1;
        setPaymentSheetHook([&](QWidget*, qint64 owed) -> QCoro::Task<std::optional<QJsonArray>> {
            ++sheets;
            asked = owed;
            co_return QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", owed}}};
        });

        // The table's first page and the board, as last read from the server.
        testsupport::runTask(core::Api::instance().get("/orders", listQuery("open", {}, 0)));
        // This query and the one above have to be the same as those the board and the table send
        // later: answers are kept by address, and one kept under different parameters would not be
        // found offline.
        testsupport::runTask(core::Api::instance().get("/orders", core::ApiQuery{{"limit", 200}}));
        // The lambda is called in place and runs again on each try. It compares the path without
        // its query, so the two lists count as two entries.
        QTRY_VERIFY([&] {
            int kept = 0;
            for (auto it = offline.index().cbegin(); it != offline.index().cend(); ++it)
                if (QUrl(it.value().at(1).toString()).path() == kApi + "/orders") ++kept;
            return kept == 2;
        }());

        // Down before the order is placed, so that it gets a local id and waits in the queue.
        down = true;
        const QString localId = testsupport::runTask(core::Api::instance().post("/orders", taken)).toObject().value("id").toString();
        QVERIFY(localId.startsWith("local-"));
        if (!sentFirst) down = false;  // back, but the order is not taken yet
        Stage stage(1280, 900);
        auto* list = new OrdersScreen({});
        auto* split = new kit::SplitView(list, 460);
        (void)stage.push(split);
        // The one order the server lists and the queued one, which is laid over the answer and
        // stands first.
        QTRY_COMPARE(list->orders().size(), 2);
        QCOMPARE(list->orders().first().value("id").toString(), localId);
        // Nothing is tapped: beside a wide list the first order opens in the pane by itself.
        QTRY_VERIFY(split->pane() && split->pane()->findChild<OrderDetailScreen*>());
        // This same screen is followed to the end of the test, through the change from the local
        // id to the server's.
        QPointer<OrderDetailScreen> detail = split->pane()->findChild<OrderDetailScreen*>();
        QCOMPARE(detail->orderId(), localId);
        QTRY_VERIFY(detail->order().has_value() || !detail->errorText().isEmpty());
        QCOMPARE(detail->errorText(), QString());
        QCOMPARE(detail->due(), 90000.0);
        // Looks the order up under either id, since the list changes from one to the other on its
        // own time. An empty object means that the list does not show it.
        const auto row = [&]() -> QJsonObject {
            for (const QJsonObject& o : list->orders())
                if (o.value("id").toString() == localId || o.value("id").toString() == QLatin1String("o9")) return o;
            return {};
        };

        if (sentFirst) {
            down = false;
            // The creation gets through but reads are still dropped, so the number that appears
            // below can come only from the answer to the creation.
            onlyCreations = true;
            accepts = true;
            for (int i = 0; i < 5 && !offline.queue().isEmpty(); ++i) testsupport::runTask(offline.flush());
            QVERIFY(offline.queue().isEmpty());
            QVERIFY(created);
            down = true;
            // Sent: the pane and its row show the server's number without a refresh.
            QTRY_COMPARE(detail->order()->value("number").toString(), QStringLiteral("ORD-000009"));
            QCOMPARE(detail->errorText(), QString());
            QTRY_COMPARE(row().value("number").toString(), QStringLiteral("ORD-000009"));
            // The row stays marked as the one open beside the list.
            kit::TableRowTile* tile = nullptr;
            // Orders and row widgets are matched by their index. Both sizes are checked because
            // there may be fewer widgets than orders.
            for (qsizetype i = 0; i < list->orders().size() && i < list->rows().size(); ++i)
                if (list->orders().at(i).value("id").toString() == QLatin1String("o9"))
                    tile = qobject_cast<kit::TableRowTile*>(list->rows().at(i));
            QVERIFY(tile);
            QVERIFY(tile->isSelected());
        }
        // Changes must be queued under the server's id as soon as it is known, and under the local
        // one while the creation still waits.
        const QString queuedPath = QStringLiteral("/orders/") + (sentFirst ? QStringLiteral("o9") : localId);

        detail->runMenu("confirm");
        // The queue may already hold the creation, so it is not enough that it has something: the
        // last entry must be the change of this order.
        QTRY_VERIFY(!offline.queue().isEmpty() && offline.queue().last().value("path").toString() == queuedPath);
        QTRY_VERIFY(!detail->busy());
        QCOMPARE(shelltest::HeldToasts::text(stage.window.get()), core::tr("order_updated"));
        QCOMPARE(detail->errorText(), QString());
        QCOMPARE(detail->order()->value("status").toString(), QStringLiteral("confirmed"));
        QCOMPARE(detail->due(), 90000.0);
        QTRY_COMPARE(row().value("status").toString(), QStringLiteral("confirmed"));

        QVERIFY(detail->markReadyButton());
        // The size differs between the rows, because in one of them the creation is still queued
        // too; what counts is that the completion adds one entry.
        const qsizetype before = offline.queue().size();
        detail->markReadyButton()->click();
        QTRY_COMPARE(offline.queue().size(), before + 1);
        // The confirmation carries no payment, so the sheet still asks for what the advance left:
        // 120000 - 30000.
        QCOMPARE(asked, qint64(90000));
        QCOMPARE(offline.queue().last().value("path").toString(), queuedPath);
        QCOMPARE(offline.queue().last().value("body").toObject(),
                 obj(R"({"status":"delivered","payments":[{"paymentMethodId":"pm-cash","amount":90000}]})"));
        QTRY_VERIFY(!detail->busy());
        QCOMPARE(detail->errorText(), QString());
        QCOMPARE(detail->order()->value("status").toString(), QStringLiteral("delivered"));
        QCOMPARE(detail->due(), 0.0);
        QVERIFY(!detail->findChild<QLabel*>("due"));
        QStringList paid;
        for (QLabel* l : detail->findChildren<QLabel*>("paidRow")) paid << l->text();
        QCOMPARE(paid, (QStringList{money(30000), money(90000)}));
        // Nothing offered again: no mark ready, no menu entry.
        QVERIFY(!detail->markReadyButton());
        // A delivered order has no entries, yet the menu object is still there, so both are
        // checked.
        QVERIFY(detail->menu() && detail->menu()->actions().isEmpty());
        QCOMPARE(sheets, 1);
        // Done, it leaves the list of open orders at once.
        QTRY_VERIFY(row().isEmpty());
        // The count goes down together with the row, from two orders to the one the server listed
        // first.
        QCOMPARE(list->total(), 1);
        testsupport::grabToPng(stage.window.get(), QStringLiteral("order_pane_follows_the_queue_") + (sentFirst ? "sent" : "waiting"));

        if (sentFirst) {
            // Offline the sent order stays out of the open orders, and on
            // the board under its stage.
            list->refresh();
            QTRY_VERIFY(!list->loading() && list->orders().size() == 1);
            QVERIFY(row().isEmpty());
            // And it opens under the server's id, as the queue will leave it.
            auto* again = new OrderDetailScreen("o9");
            (void)stage.push(again);
            // A new screen has no memory of what the pane showed, and the server is down again;
            // the order has to be put together from what was kept and what is queued.
            QTRY_VERIFY(again->order().has_value() || !again->errorText().isEmpty());
            QCOMPARE(again->errorText(), QString());
            QCOMPARE(again->order()->value("number").toString(), QStringLiteral("ORD-000009"));
            QCOMPARE(again->order()->value("status").toString(), QStringLiteral("delivered"));
            QCOMPARE(again->due(), 0.0);
            QVERIFY(!again->markReadyButton());
        } else {
            // The order is taken now: the changes follow it under the
            // server's id and the pane shows the server's order.
            accepts = true;
            for (int i = 0; i < 5 && !offline.queue().isEmpty(); ++i) testsupport::runTask(offline.flush());
            QVERIFY(offline.queue().isEmpty() && offline.rejected().isEmpty());
            // The confirmation and the completion. They were queued under the local id and must be
            // readdressed once the creation has been answered.
            QCOMPARE(world.server->count("PATCH", kApi + "/orders/o9"), 2);
            QCOMPARE(world.server->count("PATCH", kApi + "/orders/" + localId), 0);
            // The local id does not reach the server even as a read, although the pane was open
            // under it all along while the server answered.
            QCOMPARE(world.server->count("GET", kApi + "/orders/" + localId), 0);
            QTRY_COMPARE(detail->order()->value("number").toString(), QStringLiteral("ORD-000009"));
            QCOMPARE(detail->order()->value("status").toString(), QStringLiteral("delivered"));
            QCOMPARE(detail->due(), 0.0);
        }
        list->setMode(OrdersScreen::Mode::kanban);
        QTRY_VERIFY(list->kanban());
        // Unlike the list of open orders, the board shows finished ones too, so here the order
        // must be found, and with its last status.
        QTRY_VERIFY([&] {
            for (const QJsonObject& o : list->kanban()->orders())
                if (o.value("id").toString() == QLatin1String("o9")) return o.value("status").toString() == QLatin1String("delivered");
            return false;
        }());
    }

    // An order of 120 000 with 30 000 paid in cash is confirmed and then
    // marked done paying the 90 000 left: taken while the server was away
    // and sent by the queue once it answers again, or known to the server
    // and changed online. The link flaps as the writes are answered (the
    // pane's reads after each get no answer) and then drops before the
    // orders are read again: the pane, the Open list, the board and the
    // calendar show the order as this till left it, delivered and paid,
    // and a pane opened on it offers no second payment.
    void sentChangesStayWhenTheLinkDropsAgain_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("taken offline, sent by the queue") << true;
        QTest::newRow("known to the server, changed online") << false;
    }
    void sentChangesStayWhenTheLinkDropsAgain()
    {
        QFETCH(bool, queued);
        core::Offline offline;
        core::installOfflineHooks(&offline);
        const auto uninstall = uninstallWhenSettled(offline);
        testsupport::runTask(offline.load());

        till::Cart cart;
        cart.add(tilltest::item("v1", 6000, "Roses"), 20);
        const QJsonArray advance{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 30000}}};
        // Due today, so that the calendar's current week has to contain it.
        const QJsonObject taken = orderPayload(
            cart, OrderInputs{.locationId = "loc-1", .customerName = "Ann", .deliveryDay = QDate::currentDate(), .payments = advance});
        // The id under which the server knows the order. For the one taken offline the pane starts
        // from a local id instead, which is kept apart in paneId.
        const QString id = queued ? QStringLiteral("o9") : QStringLiteral("o1");
        // The server's record of the order, changed by the writes it gets.
        QJsonObject placed = taken;
        placed.insert("id", id);
        placed.insert("number", "ORD-000009");
        placed.insert("status", "pending");
        placed.insert("total", 120000);
        QJsonArray lines;
        // With a single line in the cart, the total of the order is also the total of the line.
        for (const QJsonValue& line : taken.value("items").toArray()) {
            QJsonObject counted = line.toObject();
            counted.insert("total", 120000);
            lines.append(counted);
        }
        placed.insert("items", lines);
        placed.insert("paymentStatus", "partial");
        placed.insert("payments", QJsonArray{QJsonObject{{"amount", 30000}, {"paymentMethod", QJsonObject{{"name", "Cash"}}}}});
        const QJsonObject other = obj(R"({"id":"o2","number":"ORD-000002","status":"pending","total":10000,"paymentStatus":"unpaid"})");
        // An order taken offline is unknown to the server until its creation arrives. Up to then
        // its address gets a 404 and the lists leave it out.
        bool known = !queued;
        bool down = false;        // nothing answers
        bool onlyWrites = false;  // only writes are answered
        const auto answer = [&](const testsupport::RecordedRequest& r) {
            // With onlyWrites the till learns that its change was accepted but cannot read the
            // order back, the state in which an outdated copy would show up.
            if (down || (onlyWrites && r.method == "GET")) return FakeReply::close();
            if (r.method == "POST") {
                known = true;
                return FakeReply::json(placed, 201);
            }
            if (r.path == kApi + "/orders") {
                QJsonArray rows;
                for (const QJsonObject& o : known ? QList<QJsonObject>{placed, other} : QList<QJsonObject>{other}) {
                    // Filters the way the screens ask: noDate leaves out orders with a delivery
                    // day, and openOnly on the next line those whose status is no longer active.
                    if (r.query.hasQueryItem("noDate") && o.contains("deliveryDate")) continue;
                    if (r.query.hasQueryItem("openOnly") && !isActiveStatus(o.value("status").toString())) continue;
                    rows.append(o);
                }
                return FakeReply::json(QJsonObject{{"data", rows}, {"total", rows.size()}});
            }
            if (known && r.path == kApi + "/orders/" + id + "/events") return FakeReply::json(QJsonArray{});
            if (known && r.path == kApi + "/orders/" + id) {
                if (r.method == "PATCH") applyChange(placed, r.json().toObject());
                return FakeReply::json(placed);
            }
            return FakeReply::error(404, "Order not found");
        };
        for (const QByteArray method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PATCH")})
            world.server->on(method, kApi + "/orders*", answer);
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));
        int sheets = 0;
        setPaymentSheetHook([&](QWidget*, qint64 owed) -> QCoro::Task<std::optional<QJsonArray>> {
            ++sheets;
            co_return QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", owed}}};
        });

        // The table's first page, the board and the week, as last read.
        const WeekSpan span = weekSpan(mondayOf(QDate::currentDate()));
        // The first page of open orders, the board, the calendar's week and the orders without a
        // day, asked as the screens ask them later. Answers are kept by address, so a parameter
        // that differed would leave that screen with nothing to show once the link is gone.
        const QList<core::ApiQuery> lists{listQuery("open", {}, 0),
                                          core::ApiQuery{{"limit", 200}},
                                          core::ApiQuery{{"deliveryDateFrom", span.from}, {"deliveryDateTo", span.to}, {"limit", 100}},
                                          core::ApiQuery{{"noDate", "true"}, {"openOnly", "true"}, {"limit", 50}}};
        for (const core::ApiQuery& query : lists) testsupport::runTask(core::Api::instance().get("/orders", query));
        // Keeping an answer may end after the answer itself was delivered, so the test waits until
        // the four lists are in the index before it drops the link.
        QTRY_VERIFY([&] {
            int kept = 0;
            for (auto it = offline.index().cbegin(); it != offline.index().cend(); ++it)
                if (QUrl(it.value().at(1).toString()).path() == kApi + "/orders") ++kept;
            return kept == lists.size();
        }());

        QString paneId = id;
        if (queued) {
            down = true;
            // The order is now in the queue, and the pane opens under the id it was given there.
            paneId = testsupport::runTask(core::Api::instance().post("/orders", taken)).toObject().value("id").toString();
            QVERIFY(paneId.startsWith("local-"));
        }
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen(paneId);
        (void)stage.push(detail);
        QTRY_VERIFY(detail->order().has_value() || !detail->errorText().isEmpty());
        QCOMPARE(detail->errorText(), QString());
        QCOMPARE(detail->due(), 90000.0);
        if (!queued) QTRY_VERIFY(keptForTheWayBack(offline));
        // From here on reads get no answer; writes made online are answered.
        if (!queued) onlyWrites = true;

        detail->runMenu("confirm");
        QTRY_VERIFY(!detail->busy());
        QCOMPARE(detail->errorText(), QString());
        // No read was answered after the change, so the new status cannot have come from reading
        // the order again.
        QCOMPARE(detail->order()->value("status").toString(), QStringLiteral("confirmed"));
        QCOMPARE(detail->due(), 90000.0);
        QVERIFY(detail->markReadyButton());
        detail->markReadyButton()->click();
        QTRY_COMPARE(sheets, 1);
        QTRY_VERIFY(!detail->busy());
        if (queued) {
            // The creation, the confirmation and the completion, to be sent in that order.
            QCOMPARE(offline.queue().size(), 3);
            down = false;
            onlyWrites = true;
            // The pane reads the order again as each write leaves the queue.
            for (int i = 0; i < 5 && !offline.queue().isEmpty(); ++i) testsupport::runTask(offline.flush());
            QVERIFY(offline.queue().isEmpty() && offline.rejected().isEmpty());
            // The queue is empty by now, yet the pane may still be reading; the spy waits for one
            // more load to end before the pane is checked.
            QSignalSpy loaded(detail, &OrderDetailScreen::loaded);
            QTRY_VERIFY(!loaded.isEmpty());
        }
        // Counted under the server's id in both rows, so the changes queued under a local id must
        // have been readdressed, and none was sent twice.
        QCOMPARE(world.server->count("PATCH", kApi + "/orders/" + id), 2);
        QCOMPARE(detail->errorText(), QString());
        QCOMPARE(detail->order()->value("status").toString(), QStringLiteral("delivered"));
        QCOMPARE(detail->due(), 0.0);
        QVERIFY(!detail->markReadyButton());

        // The link drops before the orders are read again.
        down = true;
        // Looks for the order in a list: a copy found there must be delivered, paid and have
        // nothing left. Not finding it is accepted when required is false, because a list of open
        // orders may well leave out a finished one, while the board and the calendar have to show
        // it.
        const auto shownDone = [&](const QList<QJsonObject>& orders, bool required) {
            bool found = false;
            for (const QJsonObject& o : orders) {
                if (o.value("id").toString() != id) continue;
                found = true;
                if (o.value("status").toString() != QLatin1String("delivered")) return false;
                if (o.value("paymentStatus").toString() != QLatin1String("paid") || leftToPay(o) != 0) return false;
            }
            return found || !required;
        };
        auto* list = new OrdersScreen({});
        (void)stage.push(list);
        // Waits for orders as well as for the end of the load; the other order is in the kept
        // answer, so the list cannot rightly be empty.
        QTRY_VERIFY(!list->loading() && !list->orders().isEmpty());
        // Where the Open list shows it, it shows it done.
        QVERIFY(shownDone(list->orders(), false));
        auto* board = new OrdersKanban(QString(), {});
        (void)stage.push(board);
        QTRY_VERIFY(!board->loading() && !board->orders().isEmpty());
        QVERIFY(shownDone(board->orders(), true));
        auto* calendar = new OrdersCalendar;
        (void)stage.push(calendar);
        // The calendar reads two lists, and both must be found among the kept answers for it not
        // to count as failed.
        QTRY_VERIFY(!calendar->loading() && !calendar->weekOrders().isEmpty());
        QVERIFY(!calendar->failed());
        QVERIFY(shownDone(calendar->weekOrders(), true));
        auto* again = new OrderDetailScreen(id);
        (void)stage.push(again);
        QTRY_VERIFY(again->order().has_value() || !again->errorText().isEmpty());
        QCOMPARE(again->errorText(), QString());
        QCOMPARE(again->order()->value("status").toString(), QStringLiteral("delivered"));
        QCOMPARE(again->due(), 0.0);
        QVERIFY(!again->markReadyButton());
        // One sheet in the whole test: no screen that was opened later asked for the money again.
        QCOMPARE(sheets, 1);
    }

    void detailMenus()
    {
        // The order of the entries is compared too. A cancelled order can just be restored, and
        // delivered and draft offer nothing.
        QCOMPARE(detailMenu("pending"), QStringList({"edit", "confirm", "cancel"}));
        QCOMPARE(detailMenu("confirmed"), QStringList({"edit", "deliver", "cancel"}));
        QCOMPARE(detailMenu("in_delivery"), QStringList({"edit", "cancel"}));
        QCOMPARE(detailMenu("cancelled"), QStringList({"restore"}));
        QVERIFY(detailMenu("delivered").isEmpty());
        QVERIFY(detailMenu("draft").isEmpty());
    }

    // The due amount counts no refunded payment: 100000 less 30000.
    void markReadyPaysWhatIsDue()
    {
        serveOrder(obj(kOrder));
        qint64 asked = -1;
        setPaymentSheetHook([&asked](QWidget*, qint64 due) -> QCoro::Task<std::optional<QJsonArray>> {
            asked = due;
            // The cash handed over is more than the amount. What the order is credited with has to
            // be the 70000, not the 100000.
            co_return QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", due}, {"tenderedAmount", 100000}}};
        });
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->markReadyButton());
        QCOMPARE(detail->due(), 70000.0);
        // A courier no longer active shows no courier, the switch is still offered.
        QVERIFY(detail->courierChoice());
        // Index 0 stands for no courier. Of the two couriers served one is inactive, and the
        // order's own is not among them, so the choice holds "none" and one name.
        QCOMPARE(detail->courierChoice()->currentIndex(), 0);
        QCOMPARE(detail->courierChoice()->count(), 2);
        QVERIFY(detail->collectsSwitch());
        QVERIFY(!detail->actionsSideBySide());  // 468 inside the margins: stacked
        detail->markReadyButton()->click();
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 1);
        QCOMPARE(asked, qint64(70000));
        const QJsonObject body = sentBody(*world.server, "PATCH", "/orders/o1");
        QCOMPARE(body.value("status").toString(), QStringLiteral("delivered"));
        QCOMPARE(body.value("payments").toArray().first().toObject().value("amount").toInt(), 70000);
        QTRY_COMPARE(shelltest::HeldToasts::text(stage.window.get()), core::tr("order_done"));
    }

    void markReadyWithoutDueOrWithoutPaying()
    {
        QJsonObject paid = obj(kOrder);
        // One payment for the whole total, so nothing is due: no sheet opens and the body has no
        // payments.
        paid.insert("payments", QJsonArray{QJsonObject{{"amount", 100000}}});
        serveOrder(paid);
        int sheets = 0;
        bool pay = false;
        setPaymentSheetHook([&](QWidget*, qint64) -> QCoro::Task<std::optional<QJsonArray>> {
            ++sheets;
            // No value means that the sheet was closed without paying, and completing the order
            // stops there.
            co_return pay ? std::optional<QJsonArray>(QJsonArray{}) : std::nullopt;
        });
        Stage stage(900, 900);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->markReadyButton());
        // The stage is 900 wide here, which gives the two buttons room beside each other.
        QVERIFY(detail->actionsSideBySide());
        detail->markReadyButton()->click();
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 1);
        QCOMPARE(sheets, 0);
        QCOMPARE(sentBody(*world.server, "PATCH", "/orders/o1"), obj(R"({"status":"delivered"})"));

        // Something due, and the sheet closed without paying: nothing is sent.
        world.server->clearLog();
        // The order with 70000 due takes the place of the paid one, for a second detail that reads
        // it afresh.
        serveOrder(obj(kOrder));
        auto* second = new OrderDetailScreen("o1");
        (void)stage.push(second);
        QTRY_VERIFY(second->markReadyButton());
        second->markReadyButton()->click();
        QTRY_COMPARE(sheets, 1);
        // A request that must not come cannot be waited for, so a wrong one is given 100 ms to
        // arrive.
        QTest::qWait(100);
        QCOMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 0);
    }

    // Without a stand-in the till's own payment sheet opens for the due
    // amount; closing it sends nothing.
    void tillPaymentSheetOpens()
    {
        serveOrder(obj(kOrder));
        Stage stage(1280, 900);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->markReadyButton());
        detail->markReadyButton()->click();
        till::PaymentSheet* sheet = nullptr;
        // cleanup() removes the payment hook after each test and this one sets none, so the sheet
        // that opens is the till's.
        QTRY_VERIFY((sheet = stage.window->findChild<till::PaymentSheet*>()));
        QCOMPARE(sheet->model().due(), qint64(70000));
        // Closed without a result, which the detail has to treat as not paid and drop its busy
        // state.
        kit::Navigator::popFrom(sheet);
        QTest::qWait(100);
        QCOMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 0);
        QVERIFY(!detail->busy());
    }

    // The phone calendar without an answer shows the orders' text; a later
    // load that succeeds shows the orders.
    void calendarFailsThenLoads()
    {
        world.server->on("GET", kApi + "/orders", FakeReply::error(503, "down"));
        Stage stage(420, 800);
        auto* calendar = new OrdersCalendar;
        (void)stage.push(calendar);
        QTRY_VERIFY(calendar->failed());
        QVERIFY(calendar->tiles().isEmpty());
        const auto sent = world.server->requests("GET", kApi + "/orders");
        // The week and the orders without a day are asked separately.
        QCOMPARE(sent.size(), 2);
        const WeekSpan span = weekSpan(mondayOf(QDate::currentDate()));
        bool weekAsked = false;
        // The two requests may arrive in either order, so both are searched for the week's. The
        // values are decoded first, because the address may carry them percent-encoded.
        for (const auto& r : sent)
            if (r.query.queryItemValue("deliveryDateFrom", QUrl::FullyDecoded) == span.from && r.query.queryItemValue("deliveryDateTo", QUrl::FullyDecoded) == span.to &&
                r.query.queryItemValue("limit") == "100")
                weekAsked = true;
        QVERIFY2(weekAsked, qPrintable(sent.first().rawTarget + " / " + sent.last().rawTarget + " want " + span.from));
        // Noon by local time, written as UTC: turned back into local time it falls on today in
        // whichever zone the test runs.
        const QString today = QDateTime(QDate::currentDate(), QTime(12, 0)).toUTC().toString(Qt::ISODate);
        world.server->on("GET", kApi + "/orders", [today](const testsupport::RecordedRequest& r) {
            // Just the week's request gets the orders; returning them here as well would show them
            // a second time as undated.
            if (r.query.hasQueryItem("noDate")) return FakeReply::json(QJsonObject{{"data", QJsonArray{}}});
            return FakeReply::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "a"}, {"status", "pending"}, {"deliveryDate", today}},
                                                                   QJsonObject{{"id", "b"}, {"status", "cancelled"}, {"deliveryDate", today}}}}});
        });
        auto again = calendar->load();
        testsupport::runTask(std::move(again));
        QVERIFY(!calendar->failed());
        QCOMPARE(calendar->tiles().size(), 1);  // the cancelled one is left out
    }

    // The order of 95 000 taken while the server is away, with 50 000 paid
    // at once, as the offline queue lays it over every list: the list, the
    // board and the calendar show its price and what is left to pay.
    void listsShowTheFormsPriceOfAnOrderTakenOffline()
    {
        till::Cart cart;
        cart.add(tilltest::item("v1", 5000, "Roses"), 20);
        cart.setDiscount(5000, false);
        const QJsonArray advance{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 50000}}};
        // Has no total, status or payment status, as the payload is what the till sends. The lists
        // have to work these out: 20 × 5000 less 5000 is 95000.
        QJsonObject queued =
            orderPayload(cart, OrderInputs{.locationId = "loc-1", .deliveryDay = QDate::currentDate(), .payments = advance});
        queued.insert("id", "local-1");
        queued.insert("_queued", true);
        // No queue is installed in this test. The server returns the queued record itself, in the
        // form in which the lists would get it from the queue.
        world.server->on("GET", kApi + "/orders", FakeReply::json(QJsonObject{{"data", QJsonArray{queued}}, {"total", 1}}));
        Stage stage(420, 800);
        auto* list = new OrdersScreen({});
        (void)stage.push(list);
        QTRY_COMPARE(list->orders().size(), 1);
        QTRY_VERIFY(list->findChild<kit::TextLine*>("tileTotal"));
        QCOMPARE(list->findChild<kit::TextLine*>("tileTotal")->text(), money(95000));
        QVERIFY(list->findChild<QLabel*>("tileLeft"));
        // 95000 less the 50000 paid at once.
        QCOMPARE(list->findChild<QLabel*>("tileLeft")->text(), money(45000));

        auto* board = new OrdersKanban(QString(), {});
        (void)stage.push(board);
        QTRY_COMPARE(board->orders().size(), 1);
        QCOMPARE(board->orders().first().value("total").toDouble(), 95000.0);
        // Derived, since the record has no payment status: something is paid, but not the whole
        // price.
        QCOMPARE(board->orders().first().value("paymentStatus").toString(), QStringLiteral("partial"));

        auto* calendar = new OrdersCalendar;
        (void)stage.push(calendar);
        QTRY_COMPARE(calendar->weekOrders().size(), 1);
        QCOMPARE(calendar->weekOrders().first().value("total").toDouble(), 95000.0);
    }

    // A search typed while the board loads: only the answer for the current
    // text is shown.
    void kanbanKeepsTheCurrentSearch()
    {
        world.server->on("GET", kApi + "/orders", [](const testsupport::RecordedRequest& r) {
            // The search text comes back as the order's id, so the id on the board tells which
            // answer it is showing.
            const QString q = r.query.queryItemValue("q");
            FakeReply reply = FakeReply::json(QJsonArray{QJsonObject{{"id", q.isEmpty() ? "all" : q}, {"status", "pending"}}});
            // The answer without a search is 300 ms late and therefore comes in after the one for
            // the typed text.
            if (q.isEmpty()) reply.after(300);
            return reply;
        });
        Stage stage(1440, 800);
        auto* board = new OrdersKanban(QString(), {});
        (void)stage.push(board);
        board->setSearch("rose");
        QTRY_COMPARE(board->orders().size(), 1);
        // Longer than the 300 ms delay: by now the outdated answer has arrived and must have been
        // dropped.
        QTest::qWait(400);
        QCOMPARE(board->orders().first().value("id").toString(), QStringLiteral("rose"));
    }

    void cancelAsksForAReason_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("body");
        QTest::newRow("reason trimmed") << "  Customer changed plans " << R"({"status":"cancelled","eventNote":"Customer changed plans"})";
        // Nothing is left after trimming, so the note is omitted from the body instead of being
        // sent empty, and the order is cancelled all the same.
        QTest::newRow("blank reason") << "   " << R"({"status":"cancelled"})";
    }
    void cancelAsksForAReason()
    {
        QFETCH(QString, reason);
        QFETCH(QString, body);
        serveOrder(obj(kOrder));
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->order().has_value());
        detail->runMenu("cancel");
        QPlainTextEdit* note = nullptr;
        // The dialog opens some time after the menu entry was run, so its field is looked for
        // until it is there.
        QTRY_VERIFY((note = stage.window->findChild<QPlainTextEdit*>("note")));
        note->setPlainText(reason);
        stage.window->findChild<kit::KitButton*>("noteConfirm")->click();
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 1);
        QCOMPARE(sentBody(*world.server, "PATCH", "/orders/o1"), QJsonDocument::fromJson(body.toUtf8()).object());
    }

    void restoreAsksFirst()
    {
        QJsonObject cancelled = obj(kOrder);
        cancelled.insert("status", "cancelled");
        serveOrder(cancelled);
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->restoreButton());
        // A cancelled order must be restored before it can be completed, so the other button is
        // not offered.
        QVERIFY(!detail->markReadyButton());
        detail->restoreButton()->click();
        kit::ConfirmDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = stage.window->findChild<kit::ConfirmDialog*>()));
        dialog->confirmButton()->click();
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 1);
        // Restoring leads back to pending; nothing in the request tells which status the order had
        // before it was cancelled.
        QCOMPARE(sentBody(*world.server, "PATCH", "/orders/o1"), obj(R"({"status":"pending"})"));
        QTRY_COMPARE(shelltest::HeldToasts::text(stage.window.get()), core::tr("order_restored"));
    }

    void courierChoiceAndSwitch()
    {
        QJsonObject order = obj(kOrder);
        order.insert("courierRef", QJsonObject{{"id", "k1"}, {"name", "Rustam"}});
        order.insert("courierCollectsPayment", false);
        serveOrder(order);
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->courierChoice());
        // The name and the phone as one entry, with the order's own courier preselected.
        QCOMPARE(detail->courierChoice()->currentText(), QStringLiteral("Rustam · +998 90"));
        QVERIFY(!detail->collectsSwitch()->isChecked());
        // The signal a choice by the user gives, sent here directly. Index 0 is no courier, and it
        // must go out as an explicit null, since a missing key would not tell the server to remove
        // the courier.
        detail->courierChoice()->activated(0);
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 1);
        QCOMPARE(sentBody(*world.server, "PATCH", "/orders/o1"), obj(R"({"courierId":null})"));
    }

    // A failing events request fails the load; a failing couriers request
    // only hides the courier controls; a wrong shape is a failure too.
    void detailLoadFailures()
    {
        world.server->on("GET", kApi + "/orders/o1", FakeReply::json(obj(kOrder)));
        world.server->on("GET", kApi + "/orders/o1/events", FakeReply::error(500, "Events are down"));
        // Fails in the three parts of this test, so the first two failures below also show that
        // the history's error is the one reported.
        world.server->on("GET", kApi + "/couriers", FakeReply::error(500, "x"));
        Stage stage(500, 900);
        auto* failing = new OrderDetailScreen("o1");
        (void)stage.push(failing);
        QTRY_COMPARE(failing->errorText(), QStringLiteral("Events are down"));
        QVERIFY(!failing->order());

        // A valid answer, but an object where a list belongs. There is no server message to show,
        // so the general text appears.
        world.server->on("GET", kApi + "/orders/o1/events", FakeReply::json(QJsonObject{{"oops", 1}}));
        auto* shaped = new OrderDetailScreen("o1");
        (void)stage.push(shaped);
        QTRY_COMPARE(shaped->errorText(), core::tr("orders_need_network"));

        // The history is right again while the couriers still fail, which must not keep the order
        // from showing.
        world.server->on("GET", kApi + "/orders/o1/events", FakeReply::json(QJsonArray{}));
        auto* noCouriers = new OrderDetailScreen("o1");
        (void)stage.push(noCouriers);
        QTRY_VERIFY(noCouriers->order().has_value());
        QVERIFY(!noCouriers->courierChoice());
    }

    // A detail closed while its order is still on the way (back on the
    // phone, another order picked in the list) drops the late answer: the
    // step that waited for it touches nothing of the closed screen.
    void detailClosedWhileItLoads()
    {
        bool released = false;
        bool answered = false;
        // until() holds the answer back until the test lets it go, and answeredBy() notes the
        // moment at which it is given.
        world.server->on("GET", kApi + "/orders/o1", FakeReply::json(obj(kOrder)).until([&] { return released; }).answeredBy([&] {
            answered = true;
            return FakeReply::json(obj(kOrder));
        }));
        world.server->on("GET", kApi + "/orders/o1/events", FakeReply::json(QJsonArray{}));
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));
        Stage stage(500, 900);
        // A guard, so that the kept memory is freed even when a check leaves the test early.
        const auto releaseClosed = qScopeGuard([] { PoisonedDetail::release(); });
        QPointer<OrderDetailScreen> detail = new PoisonedDetail("o1");
        (void)stage.push(detail);
        // Closes the screen only once its request has reached the server, so that a load is
        // certainly waiting for an answer.
        QTRY_COMPARE(world.server->count("GET", kApi + "/orders/o1"), 1);
        kit::Navigator::popFrom(detail);
        // The screen may be deleted some time after it was popped; its memory is overwritten at
        // that moment, before the answer is let go.
        QTRY_VERIFY(detail.isNull());
        released = true;
        QTRY_VERIFY(answered);
        // The late answer has come in once a new detail of the same order
        // has loaded after it.
        world.server->on("GET", kApi + "/orders/o1", FakeReply::json(obj(kOrder)));
        // Goes through the same steps as the closed screen, after the late answer. Had that answer
        // been delivered into the overwritten memory, the test would not get this far.
        auto* again = new OrderDetailScreen("o1");
        (void)stage.push(again);
        QTRY_VERIFY(again->order().has_value());
        QCOMPARE(again->order()->value("number").toString(), QStringLiteral("ORD-000007"));
    }

    // The "Paid" rows agree with what is left to pay: a refunded or failed
    // payment is no money received.
    void detailPaidRowsLeaveOutReturnedMoney_data()
    {
        QTest::addColumn<QString>("payments");
        QTest::addColumn<QList<double>>("rows");
        QTest::addColumn<double>("due");
        QTest::newRow("cash and a refunded card")
            << R"([{"amount":30000,"paymentMethod":{"name":"Cash"}},{"amount":20000,"status":"refunded","paymentMethod":{"name":"Card"}}])"
            << QList<double>{30000} << 70000.0;
        // With no payment that counts there is still one row, showing zero, and not none.
        QTest::newRow("only a failed one") << R"([{"amount":50000,"status":"failed"}])" << QList<double>{0} << 100000.0;
        // A payment without a status counts just like a completed one.
        QTest::newRow("two counted") << R"([{"amount":30000},{"amount":20000,"status":"completed"}])" << QList<double>{30000, 20000}
                                     << 50000.0;
    }
    void detailPaidRowsLeaveOutReturnedMoney()
    {
        QFETCH(QString, payments);
        QFETCH(QList<double>, rows);
        QFETCH(double, due);
        QJsonObject order = obj(kOrder);
        order.insert("payments", QJsonDocument::fromJson(payments.toUtf8()).array());
        serveOrder(order);
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->order().has_value());
        QStringList shown;
        // The rows are compared in order and number, so a refunded payment shown as an extra row
        // would fail.
        for (QLabel* l : detail->findChildren<QLabel*>("paidRow")) shown << l->text();
        QStringList wanted;
        for (double amount : rows) wanted << money(amount);
        QCOMPARE(shown, wanted);
        QCOMPARE(detail->due(), due);
        QCOMPARE(detail->findChild<QLabel*>("due")->text(), money(due));
    }

    // Which lines show a composition: a ready bouquet's product, or a
    // listing line without a product (the key absent or null alike).
    void detailLineCompositions_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("asked");
        // The last column reads as the kind, the id and the number of parts in the snapshot,
        // joined the way the factory below joins them. This line brings its own composition of one
        // part.
        QTest::newRow("listing, product null") << R"({"bouquetListingId":"L1","product":null,"composition":[{"name":"Rose"}]})"
                                               << "listing L1 1";
        QTest::newRow("listing, no product key") << R"({"bouquetListingId":"L1"})" << "listing L1 0";
        // An ordinary product on a listing line: the product decides, and no composition is asked
        // for.
        QTest::newRow("listing with a product") << R"({"bouquetListingId":"L1","product":{"id":"p1"}})" << "";
        // With a composite product and a listing on the same line, the product wins.
        QTest::newRow("composite and a listing")
            << R"({"bouquetListingId":"L1","product":{"id":"c1","productType":"composite"}})" << "composite c1 0";
    }
    void detailLineCompositions()
    {
        QFETCH(QString, item);
        QFETCH(QString, asked);
        QStringList calls;
        // Notes what the detail asks for instead of building a real composition. The size of the
        // snapshot tells whether the line's own composition was handed over.
        shell::features::setRecipeInlineFactory(
            [&calls](const std::optional<QString>& compositeId, const std::optional<QString>& listingId, const QJsonArray& snapshot) -> QWidget* {
                calls << (compositeId ? "composite " + *compositeId : "listing " + listingId.value_or("?")) + " " +
                             QString::number(snapshot.size());
                return new QWidget;
            });
        QJsonObject order = obj(kOrder);
        QJsonObject line = QJsonDocument::fromJson(item.toUtf8()).object();
        line.insert("productName", "Bouquet");
        line.insert("unitPrice", 100000);
        line.insert("quantity", 1);
        order.insert("items", QJsonArray{line});
        serveOrder(order);
        Stage stage(500, 900);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->order().has_value());
        // The exact list is compared, so a composition asked for twice fails as well.
        QCOMPARE(calls, asked.isEmpty() ? QStringList() : QStringList{asked});
    }

    // A redraw (a courier change, F5) keeps the generated bouquets card and
    // the compositions: no new card, no new request, an open composition
    // stays open, and an assembly that runs cannot be started twice.
    void detailKeepsItsCardsAcrossRedraws()
    {
        QJsonObject answer = shelltest::signInAnswer();
        QJsonObject org = answer.value("org").toObject();
        org.insert("storeType", "flowers");
        answer.insert("org", org);
        // Signs in over the session from init(), because the kind of store is part of the sign-in
        // answer and the bouquets card is expected in a flower shop.
        testsupport::runTask(core::Session::instance().signIn(answer));
        QVERIFY(core::Session::instance().isFlowerShop());
        // Registers the factory through which the detail gets its bouquets card; cleanup() takes
        // it out again.
        bouquets::registerFeature();
        QList<QPointer<QWidget>> recipes;
        shell::features::setRecipeInlineFactory(
            [&recipes](const std::optional<QString>&, const std::optional<QString>&, const QJsonArray&) -> QWidget* {
                auto* made = new QWidget;
                recipes << made;
                return made;
            });
        QJsonObject order = obj(kOrder);
        QJsonArray items = order.value("items").toArray();
        // A listing line without a product, which asks for a composition. The roses line does not,
        // so one composition is expected in all.
        items.append(obj(R"({"bouquetListingId":"L1","productName":"Spring","unitPrice":1,"quantity":1})"));
        order.insert("items", items);
        serveOrder(order);
        const QJsonObject bouquet{{"id", "gb1"}, {"orderId", "o1"}, {"status", "generated"}, {"name", "Pastel"}};
        world.server->on("GET", kApi + "/generated-bouquets/by-order/o1", FakeReply::json(QJsonArray{bouquet}));
        bool assembleAnswers = false;
        // Held back until the test allows it, so that the assembly is still running while the
        // order reloads. The answer in the end is a refusal.
        world.server->on("POST", kApi + "/generated-bouquets/gb1/assemble",
                         FakeReply::error(409, "Not enough stems").until([&assembleAnswers] { return assembleAnswers; }));
        Stage stage(500, 1400);
        auto* detail = new OrderDetailScreen("o1");
        (void)stage.push(detail);
        QTRY_VERIFY(detail->courierChoice());
        bouquets::GeneratedBouquetsCard* card = nullptr;
        QTRY_VERIFY((card = detail->findChild<bouquets::GeneratedBouquetsCard*>()));
        QTRY_COMPARE(card->bouquets().size(), 1);
        QCOMPARE(recipes.size(), 1);
        card->assemble(card->bouquets().first());
        QTRY_COMPARE(world.server->count("POST", kApi + "/generated-bouquets/gb1/assemble"), 1);

        // The courier changes while the assembly runs: the order reloads.
        detail->courierChoice()->activated(1);
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 1);
        QTRY_VERIFY(!detail->busy());
        // The first load and the reload after the courier's change.
        QCOMPARE(world.server->count("GET", kApi + "/orders/o1"), 2);
        auto* after = detail->findChild<bouquets::GeneratedBouquetsCard*>();
        // The same object, not an equal one: a new card would have forgotten that an assembly is
        // running.
        QCOMPARE(after, card);
        QTRY_VERIFY(card->isVisible());
        QVERIFY(card->assemblingId().has_value());
        card->assemble(card->bouquets().first());  // the button of the redrawn view
        // The card has not asked for its bouquets again, and on the next line no second
        // composition was made.
        QCOMPARE(world.server->count("GET", kApi + "/generated-bouquets/by-order/o1"), 1);
        QCOMPARE(recipes.size(), 1);
        QTRY_VERIFY(recipes.first() && recipes.first()->isVisible());
        assembleAnswers = true;
        QTRY_VERIFY(!card->assemblingId().has_value());
        // assemble() was called twice, but while the first call was running the second sent
        // nothing.
        QCOMPARE(world.server->count("POST", kApi + "/generated-bouquets/gb1/assemble"), 1);
    }

    // "Create order" on a customer card puts that customer on the till's
    // cart before the till opens.
    void customerCardStartsAnOrderAtTheTill()
    {
        orders::registerFeature();
        world.server->on("GET", kApi + "/customers/c1",
                         FakeReply::json(obj(R"({"id":"c1","name":"Ann","phone":"+998901234567","personalDiscount":10})")));
        world.server->on("GET", kApi + "/customers/c1/sales", FakeReply::json(QJsonArray{}));
        world.server->on("GET", kApi + "/orders", FakeReply::json(QJsonArray{}));
        // This cart is shared by the whole program. It is cleared first so that the checks cannot
        // pass on an earlier customer, and once more at the end for the tests that follow.
        till::tillCart().setCustomer(std::nullopt);
        Stage stage(640, 900);
        auto* card = new customers::CustomerScreen("c1");
        (void)stage.push(card);
        QPushButton* create = nullptr;
        QTRY_VERIFY((create = card->findChild<QPushButton*>("createOrder")));
        create->click();
        // Checked right after the click, without waiting: the customer has to be on the cart by
        // the time the till could open.
        QVERIFY(till::tillCart().customer().has_value());
        QCOMPARE(till::tillCart().customer()->value("id").toString(), QStringLiteral("c1"));
        QCOMPARE(till::tillCart().customer()->value("name").toString(), QStringLiteral("Ann"));
        till::tillCart().setCustomer(std::nullopt);
    }

    // ---- The editor -------------------------------------------------------------------------------

    void editorSavesOnePatch()
    {
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));
        world.server->on("PATCH", kApi + "/orders/o1", FakeReply::json(QJsonObject{}));
        QJsonObject order = obj(kOrder);
        QJsonArray items = order.value("items").toArray();
        // A fractional price and the server's own fields of a line.
        items.append(obj(R"({"id":"it-2","productName":"Greens","unitPrice":1499.5,"quantity":1.5,"total":2249.25,
                             "product":null,"composition":[{"variantId":"g","quantity":2}]})"));
        order.insert("items", items);
        Stage stage(1280, 900);
        auto* editor = new OrderEditScreen(order);
        auto pushed = stage.push(editor);
        QTRY_VERIFY(editor->saveButton());
        // The refunded payment does not count. With the second line, 1.5 × 1499.5 = 2249.25, the
        // total is rounded to 102249, which leaves 72249 for the check below.
        QCOMPARE(editor->paid(), 30000.0);
        // The order's total is in whole units, as the server counts it.
        QCOMPARE(editor->left(), std::round(100000.0 + 1499.5 * 1.5) - 30000);
        QVERIFY(editor->priceField(0));
        // The letter is dropped and the digits are grouped as they are entered.
        editor->priceField(0)->setText("6000a");
        QCOMPARE(editor->priceField(0)->text(), QStringLiteral("6 000"));
        editor->input("customer")->setText("");
        editor->saveButton()->click();
        // The editor closes with true once the order has been saved, so this also waits for the
        // PATCH.
        QCOMPARE(testsupport::runTask(std::move(pushed)).toBool(), true);
        QCOMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 1);
        const QJsonObject body = sentBody(*world.server, "PATCH", "/orders/o1");
        // An emptied name is left out of the body and not sent as an empty text.
        QVERIFY(!body.contains("customerName"));
        // The order's courier is not among those served, here an empty list. Saving the order for
        // another reason must not take the courier off it.
        QCOMPARE(body.value("courierId").toString(), QStringLiteral("k-gone"));
        const QJsonArray sent = body.value("items").toArray();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).toObject().value("unitPrice").toDouble(), 6000.0);
        QCOMPARE(sent.at(0).toObject().value("lineNote").toString(), QStringLiteral("no ribbon"));
        // Untouched: 1.5 stays 1.5 and 1499.5 stays 1499.5; only the fields of
        // a line's body are sent.
        QCOMPARE(sent.at(1).toObject(), obj(R"({"productName":"Greens","unitPrice":1499.5,"quantity":1.5,
                                                 "composition":[{"variantId":"g","quantity":2}]})"));
        const QJsonObject first = sent.at(0).toObject();
        // Kept in a variable because the set below is built from its begin and end, which must
        // belong to the same list.
        const QStringList keys = first.keys();
        // Compared as sets, so the order of the keys does not matter. The line's total is missing
        // on purpose: it is not among the fields a line is sent with.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 QSet<QString>({"productId", "variantId", "productName", "unitPrice", "quantity", "lineNote"}));
    }

    void editorRefusesAnEmptyOrder()
    {
        world.server->on("GET", kApi + "/couriers", FakeReply::json(QJsonArray{}));
        Stage stage(600, 900);
        auto* editor = new OrderEditScreen(obj(kOrder));
        (void)stage.push(editor);
        QTRY_VERIFY(editor->saveButton());
        QVERIFY(!editor->wide());
        // Removes the only line, which leaves an order without items.
        editor->removeLine(0);
        editor->saveButton()->click();
        QTRY_COMPARE(shelltest::HeldToasts::text(stage.window.get()), core::tr("add_items_first"));
        QCOMPARE(world.server->count("PATCH", kApi + "/orders/o1"), 0);
    }

    // ---- The board ------------------------------------------------------------------------------------

    void kanbanRefusedMoveRollsBack()
    {
        world.server->on("GET", kApi + "/orders",
                         FakeReply::json(QJsonArray{obj(R"({"id":"a","status":"pending","number":"1"})"),
                                                    obj(R"({"id":"b","status":"confirmed","number":"2"})")}));
        // The refusal comes 100 ms late, so the board can be seen with the card already moved.
        world.server->on("PATCH", kApi + "/orders/a", FakeReply::error(409, "Pay first").after(100));
        Stage stage(1440, 800);
        auto* board = new OrdersKanban(QString(), {});
        (void)stage.push(board);
        QTRY_COMPARE(board->orders().size(), 2);
        QCOMPARE(board->columnWidth(), 273.6);
        QVERIFY(!columnAccepts("pending", "pending"));
        // A card is not accepted by the column it is already in, while finishing a pending order
        // directly is allowed.
        QVERIFY(columnAccepts("delivered", "pending"));
        // The move starts with the call and not when the task is run, so the card is in its new
        // column before the server has answered.
        auto moved = board->move("a", "delivered");
        QCOMPARE(columnOrders(board->orders(), "delivered").size(), 1);  // at once
        testsupport::runTask(std::move(moved));
        QCOMPARE(sentBody(*world.server, "PATCH", "/orders/a"), obj(R"({"status":"delivered"})"));
        // The refusal puts the card back where it came from, and the server's message says why.
        QCOMPARE(columnOrders(board->orders(), "pending").size(), 1);
        QCOMPARE(shelltest::HeldToasts::text(stage.window.get()), QStringLiteral("Pay first"));

        // A tick while a card is held sends nothing.
        const int before = world.server->count("GET", kApi + "/orders");
        board->setDragged(QStringLiteral("b"));
        board->tick();
        QTest::qWait(50);
        QCOMPARE(world.server->count("GET", kApi + "/orders"), before);
        board->setDragged(std::nullopt);
        // With the card let go, the same tick asks for the orders once.
        board->tick();
        QTRY_COMPARE(world.server->count("GET", kApi + "/orders"), before + 1);
    }

    // ---- The list --------------------------------------------------------------------------------------

    void listPagesToTheEnd()
    {
        serveOrderPages(65);
        Stage stage(420, 800);
        auto* screen = new OrdersScreen({});
        (void)stage.push(screen);
        QTRY_COMPARE(screen->orders().size(), 30);
        // The first page is already there: the second brings 60, and the third ends at 65 because
        // it holds just 5.
        for (int expected : {60, 65}) {
            auto next = screen->load();
            testsupport::runTask(std::move(next));
            QCOMPARE(screen->orders().size(), expected);
        }
        // The list already has as many orders as the total says, so this load must end without a
        // request, which keeps the count at three.
        auto none = screen->load();
        testsupport::runTask(std::move(none));
        const auto pages = world.server->requests("GET", kApi + "/orders");
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages.at(2).query.queryItemValue("page"), QStringLiteral("3"));
        QCOMPARE(pages.at(0).query.queryItemValue("openOnly"), QStringLiteral("true"));
    }

    // A filter or search change during a running load never leaves the list
    // empty: the old answer is dropped and the current load follows it.
    void supersededLoadStartsTheCurrentOne()
    {
        world.server->on("GET", kApi + "/orders", [](const testsupport::RecordedRequest& r) {
            const QString status = r.query.queryItemValue("status");
            const QString q = r.query.queryItemValue("q");
            // The row repeats the filter it was asked with, so the list shows which answer it has
            // taken.
            QJsonObject row{{"id", "x"}, {"number", status + q}, {"status", status.isEmpty() ? "pending" : status}};
            FakeReply reply = FakeReply::json(QJsonObject{{"data", QJsonArray{row}}, {"total", 1}});
            // Just the first load sends no status, so it is the slow one and is still running when
            // the filter changes.
            if (status.isEmpty()) reply.after(300);
            return reply;
        });
        Stage stage(420, 800);
        auto* screen = new OrdersScreen({});
        (void)stage.push(screen);
        // Makes sure that a load is running; otherwise the filter change would have nothing to
        // supersede.
        QTRY_VERIFY(screen->loading());
        screen->setFilter("delivered");
        // A search of blanks is no search: the last request must not carry q. flushSearch()
        // applies it without waiting for the typing pause.
        screen->onSearch("  ");
        screen->flushSearch();
        QTRY_VERIFY(!screen->loading() && !screen->orders().isEmpty());
        QCOMPARE(screen->orders().first().value("status").toString(), QStringLiteral("delivered"));
        const auto sent = world.server->requests("GET", kApi + "/orders");
        QVERIFY(!sent.last().query.hasQueryItem("q"));
        QVERIFY(!sent.last().query.hasQueryItem("openOnly"));
    }

    void searchWaitsForTheTyping()
    {
        world.server->on("GET", kApi + "/orders", FakeReply::json(QJsonObject{{"data", QJsonArray{}}, {"total", 0}}));
        Stage stage(420, 800);
        auto* screen = new OrdersScreen({});
        (void)stage.push(screen);
        QTRY_COMPARE(world.server->count("GET", kApi + "/orders"), 1);
        QTRY_VERIFY(!screen->loading());
        // The strokes come 100 ms apart, less than the typing pause, so each one puts the request
        // off again.
        screen->onSearch("r");
        QTest::qWait(100);
        screen->onSearch("ro");
        QTest::qWait(100);
        screen->onSearch("ros");
        QTRY_COMPARE_WITH_TIMEOUT(world.server->count("GET", kApi + "/orders"), 2, 2000);
        // Long enough for a request left over from the first two strokes to show up, which would
        // make the count 3.
        QTest::qWait(500);
        QCOMPARE(world.server->count("GET", kApi + "/orders"), 2);
        QCOMPARE(world.server->requests("GET", kApi + "/orders").last().query.queryItemValue("q"), QStringLiteral("ros"));
        screen->setFilter("open");  // the current filter: nothing
        QTest::qWait(50);
        QCOMPARE(world.server->count("GET", kApi + "/orders"), 2);
    }

    // A first page that does not fill a tall view asks for the next one
    // without a scroll.
    void listFillsATallView()
    {
        // 40 orders make one full page and one of 10.
        serveOrderPages(40);
        Stage stage(420, 800);
        auto* screen = new OrdersScreen({});
        (void)stage.push(screen);
        QTRY_COMPARE(screen->orders().size(), 30);
        QTest::qWait(200);
        QCOMPARE(screen->orders().size(), 30);  // a view that scrolls waits for the scroll
        // Far taller than 40 rows, so the first page leaves room and the next has to be fetched
        // because of the size alone.
        stage.window->resize(420, 8000);
        QTRY_COMPARE(screen->orders().size(), 40);
        // Nothing to scroll at the end: the second page cannot have been brought by a scroll.
        QCOMPARE(screen->scrollArea()->verticalScrollBar()->maximum(), 0);
        QTest::qWait(200);
        QCOMPARE(world.server->count("GET", kApi + "/orders"), 2);
    }

    // Rebuilding the search field (wide and narrow) applies nothing again:
    // no new request, the pages already held stay.
    void searchFieldRebuildAsksNothing()
    {
        serveOrderPages(65);
        // In the wide layout an order may open beside the list and ask for its detail. That gets
        // an answer too, under an address which the counts below do not include.
        world.server->on("GET", kApi + "/orders/*", FakeReply::error(404, "x"));
        Stage stage(420, 800);
        auto* screen = new OrdersScreen({});
        (void)stage.push(new kit::SplitView(screen, 460));
        QTRY_COMPARE(screen->orders().size(), 30);
        screen->onSearch("ros");
        screen->flushSearch();
        QTRY_VERIFY(!screen->loading() && screen->orders().size() == 30);
        auto next = screen->load();
        testsupport::runTask(std::move(next));
        QCOMPARE(screen->orders().size(), 60);
        // The requests up to here, to be compared after the field has been rebuilt twice.
        const int asked = world.server->count("GET", kApi + "/orders");
        // Once to wide and once back. Each time the new field must take over the text without
        // reporting it as typed.
        for (int width : {1360, 420}) {
            stage.window->resize(width, 800);
            QTRY_COMPARE(screen->wide(), width == 1360);
            QCOMPARE(screen->findChild<QLineEdit*>("search")->text(), QStringLiteral("ros"));
        }
        QTest::qWait(700);  // longer than the typing pause
        QVERIFY2(world.server->count("GET", kApi + "/orders") == asked,
                 qPrintable(world.server->requests("GET", kApi + "/orders").last().rawTarget));
        QCOMPARE(screen->orders().size(), 60);
    }

    // A page that failed is asked again on the reader's next scroll, once
    // per scroll: a failure alone asks nothing.
    void failedPageRetriesOnTheNextScroll_data()
    {
        QTest::addColumn<bool>("inquiries");
        QTest::newRow("orders") << false;
        QTest::newRow("inquiries") << true;
    }
    void failedPageRetriesOnTheNextScroll()
    {
        QFETCH(bool, inquiries);
        const QString path = kApi + (inquiries ? "/inquiries" : "/orders");
        // Shared with the handler, which counts it down: the second page fails twice and succeeds
        // on the third try.
        auto failures = std::make_shared<int>(2);
        world.server->on("GET", path, [failures, inquiries](const testsupport::RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            if (page == 2 && *failures > 0) {
                --*failures;
                return FakeReply::error(503, "Unavailable");
            }
            QJsonArray data;
            // 30 on the first page and 10 on the second make the total of 40.
            for (int i = 0; i < (page == 1 ? 30 : 10); ++i)
                data.append(QJsonObject{{"id", QString("r%1-%2").arg(page).arg(i)}, {"number", QString::number(i)},
                                        {"status", inquiries ? "new" : "pending"}, {"customerName", "Ann"}});
            return FakeReply::json(QJsonObject{{"data", data}, {"total", 40}});
        });
        Stage stage(420, 800);
        // The two screens are held here as plain widgets, so the helpers below cast back by the
        // same flag. The flag must not change after this line.
        QWidget* screen = inquiries ? static_cast<QWidget*>(new InquiriesScreen()) : static_cast<QWidget*>(new OrdersScreen({}));
        (void)stage.push(screen);
        const auto scrollArea = [&] {
            return inquiries ? static_cast<InquiriesScreen*>(screen)->scrollArea() : static_cast<OrdersScreen*>(screen)->scrollArea();
        };
        const auto rows = [&] {
            return inquiries ? int(static_cast<InquiriesScreen*>(screen)->inquiries().size()) : int(static_cast<OrdersScreen*>(screen)->orders().size());
        };
        const auto pages = [&] {
            int n = 0;
            // Counts requests for page 2, the failed ones included.
            for (const auto& r : world.server->requests("GET", path)) n += r.query.queryItemValue("page") == "2";
            return n;
        };
        QTRY_COMPARE(rows(), 30);
        // The reader scrolls to the end (rows made as they come near grow
        // the list) until the page is asked for.
        const auto readerScrollsUntil = [&](int asked) {
            QScrollBar* bar = scrollArea()->verticalScrollBar();
            // Bounded, so that a list which never asks ends the loop after about 5 seconds and
            // lets the check after it fail.
            for (int i = 0; i < 100 && pages() < asked; ++i) {
                // Acts on the bar as a user would: unlike setValue(), it is also reported as a
                // triggered action.
                bar->triggerAction(QAbstractSlider::SliderToMaximum);
                QTest::qWait(50);
            }
        };
        readerScrollsUntil(1);
        QTRY_COMPARE(pages(), 1);
        // Time for a retry that nobody asked for; the count must not move.
        QTest::qWait(300);
        QCOMPARE(pages(), 1);  // failed: nothing more until the reader scrolls
        readerScrollsUntil(2);
        QTRY_COMPARE(pages(), 2);
        QTest::qWait(300);
        QCOMPARE(pages(), 2);
        // The failures are used up, so this try brings the 10 rows that were missing.
        readerScrollsUntil(3);
        QTRY_COMPARE(rows(), 40);
        QCOMPARE(pages(), 3);
    }

    void listFailureShowsTheOrdersText()
    {
        world.server->on("GET", kApi + "/orders", FakeReply::json(QJsonArray{}));  // wrong shape
        Stage stage(420, 800);
        auto* screen = new OrdersScreen({});
        (void)stage.push(screen);
        QTRY_VERIFY(screen->failed());
        QVERIFY(screen->orders().isEmpty());
    }

    // ---- Inquiries ------------------------------------------------------------------------------------

    // Inquiries: a first page that leaves a tall view unfilled brings the next.
    void inquiriesFillATallView()
    {
        world.server->on("GET", kApi + "/inquiries", [](const testsupport::RecordedRequest& r) {
            const int page = r.query.queryItemValue("page").toInt();
            QJsonArray data;
            // A full page first and then a short one, 35 rows in all.
            for (int i = 0; i < (page == 1 ? 30 : 5); ++i)
                data.append(QJsonObject{{"id", QString("q%1-%2").arg(page).arg(i)}, {"status", "new"}, {"customerName", "Ann"}});
            // The answer has no total, so the end of the list must be told from the short page; a
            // third request would show in the count below.
            return FakeReply::json(QJsonObject{{"data", data}});
        });
        Stage stage(420, 8000);
        auto* screen = new InquiriesScreen();
        (void)stage.push(screen);
        QTRY_COMPARE(screen->rowWidgets().size(), 35);
        QTest::qWait(200);
        QCOMPARE(world.server->count("GET", kApi + "/inquiries"), 2);
    }

    void inquiryRules()
    {
        QCOMPARE(inquiriesQuery(QStringLiteral("new"), 1), (QVariantMap{{"status", "new"}, {"page", 1}, {"limit", 30}}));
        QCOMPARE(inquiriesQuery(std::nullopt, 2), (QVariantMap{{"page", 2}, {"limit", 30}}));
        // Asking for the status spam is not enough: includeSpam has to go along with it.
        QCOMPARE(inquiriesQuery(QStringLiteral("spam"), 1), (QVariantMap{{"status", "spam"}, {"includeSpam", "true"}, {"page", 1}, {"limit", 30}}));
        QCOMPARE(inquiryBarActions("new"), QStringList({"order", "take", "resolve"}));
        QCOMPARE(inquiryBarActions("resolved"), QStringList({"order", "reopen"}));
        QCOMPARE(inquiryMenuActions("new"), QStringList({"spam"}));
        QCOMPARE(inquiryMenuActions("spam"), QStringList({"reopen"}));
        QCOMPARE(inquiryMenuActions("resolved"), QStringList({"spam", "reopen"}));
        // A leading plus and the digits are kept and the rest is dropped. A text without digits
        // gives no link at all.
        QCOMPARE(telUrl(" +998 (90) 555-12-34 "), QStringLiteral("tel:+998905551234"));
        QCOMPARE(telUrl("call me"), QString());
    }

    void inquiryCustomerByPhone_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("customer");
        // With the country code cut off, the number becomes 905551234, the same as the stored 90
        // 555 12 34 without its blanks.
        QTest::newRow("country code, national stored") << "+998 (90) 555-12-34" << "national";
        // Fewer digits are compared with the end of the stored number. The customer stored as 34
        // comes first in the list and is still not taken for a match.
        QTest::newRow("four digits") << "1234" << "national";
        QTest::newRow("no digits") << "none" << "";
        QTest::newRow("nobody") << "+998 77 000 00 00" << "";
    }
    void inquiryCustomerByPhone()
    {
        QFETCH(QString, phone);
        QFETCH(QString, customer);
        // Two of these have the same number written differently. The expected answer is the one
        // that comes first, so their order matters.
        const QList<QJsonObject> customers{obj(R"({"id":"short","phone":"34"})"), obj(R"({"id":"national","phone":"90 555 12 34"})"),
                                           obj(R"({"id":"full","phone":"+998905551234"})")};
        const auto found = customerForPhone(customers, phone);
        QCOMPARE(found ? found->value("id").toString() : QString(), customer);
        QCOMPARE(phoneKey("+998 (90) 555-12-34").value_or(""), QStringLiteral("905551234"));
    }

    void inquiryActionsSendTheirBodies()
    {
        // Of the four notes just n1 may be deleted: n2 has another author, n3 is a call entry, and
        // n4 is still waiting in the queue.
        QJsonObject inquiry = obj(R"({"id":"i1","status":"new","customerName":"Kamola","customerPhone":"+998 90 555 12 34",
            "message":"<b>white</b> peonies","notes":[{"id":"n1","body":"mine","authorId":"u1"},{"id":"n2","body":"theirs","authorId":"u2"},
            {"id":"n3","body":"log","kind":"call","authorId":"u1"},{"id":"n4","body":"later","authorId":"u1","_queued":true}]})");
        world.server->on("GET", kApi + "/inquiries/i1", FakeReply::json(inquiry));
        world.server->on("PATCH", kApi + "/inquiries/i1", FakeReply::json(QJsonObject{}));
        world.server->on("POST", kApi + "/inquiries/i1/notes", FakeReply::json(QJsonObject{{"id", "n5"}}));
        world.server->on("DELETE", kApi + "/inquiries/notes/n1", FakeReply::json(QJsonObject{}));
        QString opened;
        Stage stage(500, 900);
        // The callback receives the key of the section to open, so the test can see where the
        // order action leads without a shell around the screen.
        auto* screen = new InquiryScreen("i1", [&opened](const QString& key) { opened = key; });
        (void)stage.push(screen);
        QTRY_VERIFY(screen->inquiry().has_value());
        QCOMPARE(screen->barButtons().size(), 3);
        QCOMPARE(screen->menuEntries(), QStringList({"spam"}));
        QCOMPARE(screen->deleteButtons().size(), 1);  // only the signed-in user's own, sent note

        screen->noteField()->setPlainText("   ");
        // The task ends by itself without a request, so running it is enough before the count is
        // checked.
        auto blank = screen->addNote();
        testsupport::runTask(std::move(blank));
        QCOMPARE(world.server->count("POST", kApi + "/inquiries/i1/notes"), 0);
        // The blanks around the text are trimmed for the request, and the field is emptied once
        // the note has been accepted.
        screen->noteField()->setPlainText("  call back at 5 ");
        auto note = screen->addNote();
        testsupport::runTask(std::move(note));
        QCOMPARE(sentBody(*world.server, "POST", "/inquiries/i1/notes"), obj(R"({"body":"call back at 5"})"));
        QCOMPARE(screen->noteField()->toPlainText(), QString());

        // Resolving needs an outcome, so nothing is sent yet: the picker opens first, and its
        // buttons are found by the name of the outcome.
        screen->runAction("resolve");
        QWidget* picker = nullptr;
        QTRY_VERIFY((picker = stage.window->findChild<QWidget*>("outcomePicker")));
        picker->findChild<QAbstractButton*>("no_purchase")->click();
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/inquiries/i1"), 1);
        QCOMPARE(sentBody(*world.server, "PATCH", "/inquiries/i1"), obj(R"({"status":"resolved","outcome":"no_purchase"})"));
        // The action has to end before the next one starts, so that the two requests are not mixed
        // up in the log.
        QTRY_VERIFY(!screen->busy());

        screen->runAction("spam");
        // No picker this time: marking as spam is sent at once, as the second PATCH.
        QTRY_COMPARE(world.server->count("PATCH", kApi + "/inquiries/i1"), 2);
        QCOMPARE(sentBody(*world.server, "PATCH", "/inquiries/i1"), obj(R"({"status":"spam"})"));
        QTRY_VERIFY(!screen->busy());

        auto removed = screen->deleteNote("n1");
        testsupport::runTask(std::move(removed));
        QCOMPARE(world.server->count("DELETE", kApi + "/inquiries/notes/n1"), 1);

        screen->runAction("order");
        // Checked without waiting: the order action goes straight through the callback.
        QCOMPARE(opened, QStringLiteral("till"));

        // The phone opens only as a tel: link of "+" and digits.
        stage.window->findChild<QToolButton*>("phoneLink")->click();
        QCOMPARE(world.platform->urls->launched.last(), QUrl("tel:+998905551234"));
        // The message is plain text.
        auto* message = stage.window->findChild<QLabel*>("message");
        // The message above contains bold markup written by a customer. As plain text it is shown
        // literally, not interpreted.
        QCOMPARE(message->textFormat(), Qt::PlainText);
    }

    void inquiriesListQueries()
    {
        // Exactly one full page and no total, from which the screen has to conclude that there may
        // be more.
        QJsonArray page;
        for (int i = 0; i < 30; ++i) page.append(QJsonObject{{"id", QString("i%1").arg(i)}, {"status", "new"}});
        world.server->on("GET", kApi + "/inquiries", FakeReply::json(QJsonObject{{"data", page}}));
        Stage stage(420, 800);
        auto* screen = new InquiriesScreen();
        (void)stage.push(screen);
        QTRY_COMPARE(screen->inquiries().size(), 30);
        QVERIFY(screen->hasMore());
        const auto first = world.server->requests("GET", kApi + "/inquiries").first();
        QCOMPARE(first.query.queryItemValue("status"), QStringLiteral("new"));
        QCOMPARE(first.query.queryItemValue("limit"), QStringLiteral("30"));
        // The server repeats the same 30 rows for page 2, and they are appended as they come,
        // which gives 60.
        auto next = screen->load(2);
        testsupport::runTask(std::move(next));
        QCOMPARE(screen->inquiries().size(), 60);
        // No filter means the inquiries of every status but spam, so neither status nor
        // includeSpam may be in the query.
        screen->setFilter(std::nullopt);
        QTRY_COMPARE(world.server->count("GET", kApi + "/inquiries"), 3);
        const auto all = world.server->requests("GET", kApi + "/inquiries").last();
        QVERIFY(!all.query.hasQueryItem("status"));
        QVERIFY(!all.query.hasQueryItem("includeSpam"));
    }
};

KESTROVA_TEST(OrderRequestsTest)

#include "test_order_requests.moc"
