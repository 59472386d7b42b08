// The till's pickers: the bouquet showcase, the customer row with its search
// page and quick add, and the bouquet line with its stems.

#include "test_registry.h"
#include "screens.h"
#include "shell_fixture.h"
#include "till_env.h"
#include "../sales/demo_shop_env.h"

#include "core/formatting.h"
#include "customers/customer_edit_screen.h"
#include "kit/toast.h"
#include "till/bouquet_picker.h"
#include "till/customer_picker.h"
#include "till/receipt_panel.h"
#include "till/stem_search.h"
#include "till/till_catalog.h"
#include "till/till_rules.h"

#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tilltest;

namespace {

// Exercises the till's pickers on two levels: free functions that filter, sort and format are
// called on plain records, and the widgets are driven in a real window over a TillEnv with a fake
// server. For the widgets, server answers are registered first, then the store is synced, and only
// then is the till opened. A picker opened from the till runs as a task held in a local while the
// test types and chooses in it, and the outcome is read back from the cart. Panel rows are fetched
// again after the cart changes, since a pointer from before the change may no longer be the row on
// show.
QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }

// Keeps the order of the records, so comparing names also checks sorting. A record without a name
// gives an empty string and still counts.
QStringList names(const QList<QJsonObject>& records)
{
    QStringList out;
    for (const QJsonObject& r : records) out << r.value("name").toString();
    return out;
}

// The counts come in the forms the code must accept: a number, a number as text ("3"), and a text
// that is no number ("many"). Only b2 and b3 can be made, and both stand after b1, which cannot,
// so sorting has something to move.
const char* kListings = R"([
    {"id":"b1","name":"Spring rose mix","price":300,"availableCount":0,"isActive":true,"recipe":[]},
    {"id":"b2","name":"Roses 15","price":450,"availableCount":"3","isActive":true,"recipe":[]},
    {"id":"b3","name":"Tulips","price":200,"availableCount":2,"isActive":true,"recipe":[]},
    {"id":"b4","name":"Peonies","price":500,"availableCount":"many","isActive":true,"recipe":[]}])";

// A flower shop with the listings above and a customer list.
void flowerShop(TillEnv& env, const QJsonObject& settings = {})
{
    // The order matters: sign in, register the answers, then sync. A route registered after
    // startSynced() would come too late for the first load.
    env.signIn("o1", "u1", "L1", "flowers");
    QJsonArray products;
    // The numbers are price and stock: the tulip costs 50 with 40 in stock, the eucalyptus costs
    // 30 with none. The tests refer to these products by the variant ids v1, v2 and v3.
    products << product("1", "Rose", 100, 20, "111") << product("2", "Tulip", 50, 40, "222")
             << product("3", "Eucalyptus", 30, 0, "333");
    env.serve(products, settings);
    env.server->on("GET", "/api/v1/bouquet-listings", FakeReply::json(arr(kListings)));
    env.server->on("GET", "/api/v1/customers", FakeReply::json(arr(R"([
        {"id":"c1","name":"Ann Lee","phone":"+998 90 123-45-67"},
        {"id":"c2","name":"Boris","phone":"+998 91 000 00 00"}])")));
    env.startSynced();
}

}  // namespace

// Each widget test builds its own TillEnv, so carts, customers and server routes do not carry over
// from one test to another; the language does, and cleanup() resets it.
class TillPickersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void cleanup() { TillEnv::setLanguage("ru"); }

    // Listings that can be made come first, each group in the store's order;
    // the search matches names in any letter case, never the stems.
    void bouquetCandidates_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        // Roses 15 (3) and Tulips (2) keep their order and come first; Spring rose mix (0) and
        // Peonies ("many", read as 0) follow in theirs.
        QTest::newRow("all") << "" << QStringList{"Roses 15", "Tulips", "Spring rose mix", "Peonies"};
        // Both names contain "ros". Spring rose mix is earlier in the store's list but cannot be
        // made, so it comes second here.
        QTest::newRow("ros") << "ROS" << QStringList{"Roses 15", "Spring rose mix"};
        QTest::newRow("spaces trimmed") << "  tulip " << QStringList{"Tulips"};
        QTest::newRow("none") << "lily" << QStringList{};
    }
    void bouquetCandidates()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        QList<QJsonObject> listings;
        for (const QJsonValue& v : arr(kListings)) listings << v.toObject();
        QCOMPARE(names(till::bouquetCandidates(listings, query)), shown);
        // A count sent as text is read as its number, and a text that is no number counts as 0, so
        // such a listing is treated as one that cannot be made.
        QCOMPARE(till::availableCount(listings.at(1)), 3.0);
        QCOMPARE(till::availableCount(listings.at(3)), 0.0);
    }

    // Cards in the cart or that cannot be made are disabled, unless negative
    // stock is allowed; the empty texts tell no listings from no match.
    void bouquetPicker_data()
    {
        QTest::addColumn<bool>("negatives");
        QTest::newRow("negative stock refused") << false;
        QTest::newRow("negative stock allowed") << true;
    }
    void bouquetPicker()
    {
        QFETCH(bool, negatives);
        TillEnv env;
        flowerShop(env, negatives ? obj(R"({"posAllowNegativeStock":true})") : QJsonObject());
        QCOMPARE(env.store->bouquets().size(), 4);
        // The first argument holds the ids of the listings already in the cart, here Tulips.
        till::BouquetPicker picker({"b3"}, env.store);
        picker.resize(720, 600);
        QCOMPARE(names(picker.shown()), (QStringList{"Roses 15", "Tulips", "Spring rose mix", "Peonies"}));
        QList<bool> enabled;
        for (QPushButton* card : picker.cards()) enabled << card->isEnabled();
        // In the order shown: Roses 15 can be made; Tulips is in the cart and stays disabled
        // whatever the setting; Spring rose mix and Peonies have a count of 0, so they follow the
        // setting.
        QCOMPARE(enabled, (QList<bool>{true, false, negatives, negatives}));
        QTest::keyClicks(picker.searchField(), "lily");
        QVERIFY(picker.cards().isEmpty());
        // Listings exist but none matches, hence "not_found". With no listings at all the text is
        // "no_bouquets", see noListings().
        QCOMPARE(picker.emptyLabel()->text(), text("not_found"));
    }

    // The till's button opens the showcase; a picked listing becomes one
    // bouquet line; dismissing adds nothing. Pictures wide and narrow.
    void pickBouquet_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 420;
    }
    void pickBouquet()
    {
        QFETCH(int, width);
        TillEnv env;
        flowerShop(env);
        env.open(width, 800);
        auto task = env.screen->pickBouquet();
        till::BouquetPicker* picker = nullptr;
        // The search runs again on each retry until the picker exists and is visible. The pointer
        // is tested first, so isVisible() is not called on null.
        QTRY_VERIFY((picker = env.window->findChild<till::BouquetPicker*>()) && picker->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(!testsupport::grabToPng(env.window.get(), QStringLiteral("bouquet_picker_%1").arg(width >= 900 ? "wide" : "narrow")).isEmpty());
        QVERIFY(salestest::DemoShopEnv::textsIn(env.window.get()).contains(text("showcase")));
        // The index counts in the order shown, so 2 is Spring rose mix with a count of 0, and the
        // picker stays open.
        picker->choose(2);  // cannot be made: nothing happens
        QVERIFY(picker->isVisible());
        // Index 0 is Roses 15, the listing b2 checked below.
        picker->choose(0);
        QTRY_COMPARE(env.cart().lines().size(), 1);
        QCOMPARE(*env.cart().lines().first()->listingId, QStringLiteral("b2"));
        // Dismissed: nothing more.
        auto again = env.screen->pickBouquet();
        QTRY_VERIFY((picker = env.window->findChild<till::BouquetPicker*>()) && picker->isVisible());
        // Being in the cart disables a card but does not move it: the first card is still Roses
        // 15.
        QCOMPARE(picker->cards().first()->isEnabled(), false);  // in the cart
        kit::Navigator::popFrom(picker);
        // There is no event to wait for when nothing should happen, so a short wait gives a
        // wrongly added line the time to appear.
        QTest::qWait(50);
        QCOMPARE(env.cart().lines().size(), 1);
    }

    // Does not use flowerShop(), because the server must answer with an empty list of listings for
    // the "no_bouquets" text to show.
    void noListings()
    {
        TillEnv env;
        env.signIn("o1", "u1", "L1", "flowers");
        env.serve(QJsonArray{product("1", "Rose", 100, 20)});
        env.server->on("GET", "/api/v1/bouquet-listings", FakeReply::json(QJsonArray()));
        env.startSynced();
        till::BouquetPicker picker({}, env.store);
        QCOMPARE(picker.emptyLabel()->text(), text("no_bouquets"));
    }

    // A phone needs at least four digits; it is stored as a plus and the digits, without spaces or
    // dashes. Fewer digits mean that no phone was given, which is not an error.
    void quickAddPhone_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("phone");  // empty: none
        // The prefill holds only the three digits 998, so leaving it untouched must not store a
        // phone.
        QTest::newRow("prefill untouched") << "+998 " << "";
        QTest::newRow("formatted") << "+998 90 123-45-67" << "+998901234567";
        QTest::newRow("three digits") << "123" << "";
        // The space is dropped, which leaves exactly four digits, the shortest phone accepted, and
        // a plus is put in front although none was typed.
        QTest::newRow("four digits") << "12 34" << "+1234";
    }
    void quickAddPhone()
    {
        QFETCH(QString, typed);
        QFETCH(QString, phone);
        // No phone is read as an empty string, so the table can write "" for it.
        QCOMPARE(till::quickAddPhone(typed).value_or(QString()), phone);
    }

    // Checks the line under a customer's name and the local search on plain records, without a
    // window or a server.
    void customerRules()
    {
        // The discount comes as text here and must still show as 5%. The birthday comes with year,
        // month and day, and shows as day and month only, 07.03.
        const QJsonObject c = obj(R"({"name":"Ann","phone":"+998 90","personalDiscount":"5","birthday":"1990-03-07",
                                      "loyaltyAccount":{"balance":120}})");
        const QString sub = till::customerSubtitle(c);
        QVERIFY(sub.contains(text("fl_personal_discount") + ": 5%"));
        QVERIFY(sub.contains(text("birthday") + ": 07.03"));
        QVERIFY(sub.contains(text("fl_points_balance") + ": 120"));
        QVERIFY(sub.startsWith("+998 90 · "));
        // A discount of 0, a birthday that is no date and a missing phone each add nothing, not
        // even a separator, so the subtitle is empty.
        QCOMPARE(till::customerSubtitle(obj(R"({"name":"Bo","personalDiscount":0,"birthday":"soon"})")), QString());

        QList<QJsonObject> customers;
        for (const QJsonValue& v : arr(R"([{"name":"Ann Lee","phone":"+998 90 123-45-67"},{"name":"Boris","phone":"+998 91 000"},
                                           {"name":"ann marie"}])"))
            customers << v.toObject();
        // The query is also looked for inside the phone: "90 12" occurs in "+998 90 123-45-67" but
        // not in the number of Boris.
        QCOMPARE(names(till::localCustomerMatches(customers, "90 12")), QStringList{"Ann Lee"});
        QCOMPARE(names(till::localCustomerMatches(customers, "ann")), (QStringList{"Ann Lee", "ann marie"}));
        // An empty query matches everyone.
        QCOMPARE(till::localCustomerMatches(customers, "").size(), 3);
        QList<QJsonObject> many;
        for (int i = 0; i < 150; ++i) many << QJsonObject{{"name", QString("Client %1").arg(i)}};
        // All 150 names match, so this pins the limit of 100 and not the matching.
        QCOMPARE(till::localCustomerMatches(many, "client").size(), 100);
    }

    // The search page: the store's matches, then the server's that are not
    // among them; the server is asked once the typing pauses.
    void customerSearch_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 420;
    }
    void customerSearch()
    {
        QFETCH(int, width);
        TillEnv env;
        flowerShop(env);
        env.open(width, 800);
        // A line in the cart gives the personal discount checked at the end something to apply to.
        env.cart().add(env.store->byVariant("v1"));
        // In the narrow layout the receipt panel is a page of its own and must be opened before
        // its customer row can be seen; a depth of 2 means that page lies on top of the till.
        if (width < 900) {
            auto page = env.screen->openPanelPage();
            QTRY_VERIFY(env.navigator->depth() == 2);
        }
        till::CustomerPicker* row = nullptr;
        // The window may hold more than one customer row, so the one on show is taken.
        for (till::CustomerPicker* p : env.window->findChildren<till::CustomerPicker*>())
            if (p->isVisible()) row = p;
        QVERIFY(row);
        QCOMPARE(row->titleLabel()->text(), text("add_customer"));
        auto task = row->pick();
        till::CustomerSearch* search = nullptr;
        QTRY_VERIFY((search = env.window->findChild<till::CustomerSearch*>()) && search->isVisible());
        QCOMPARE(search->shown().size(), 2);
        // Replaces the route after the sync, so the store does not know Anna Server and she can
        // only come from the server's answer.
        env.server->on("GET", "/api/v1/customers", FakeReply::json(arr(R"([{"id":"c1","name":"Ann Lee"},{"id":"c7","name":"Anna Server"}])")));
        // Created before the typing, so that the answer cannot slip by unseen.
        QSignalSpy answered(search, &till::CustomerSearch::serverAnswered);
        QTest::keyClicks(search->queryField(), "An");
        // Read before the server has answered: the store's own matches must show at once.
        QCOMPARE(names(search->shown()), QStringList{"Ann Lee"});
        QVERIFY(answered.wait(KESTROVA_TRY_TIMEOUT));
        // The server also returned c1, which is already listed and must not appear twice; only c7
        // is added, after the store's matches.
        QCOMPARE(names(search->shown()), (QStringList{"Ann Lee", "Anna Server"}));
        // One request for the burst of two keys, with the query as typed.
        const auto asked = env.server->requests("GET", "/api/v1/customers");
        QCOMPARE(asked.last().query.queryItemValue("search", QUrl::FullyDecoded), QStringLiteral("An"));
        QCOMPARE(asked.last().query.queryItemValue("limit"), QStringLiteral("20"));
        QCoreApplication::processEvents();
        QVERIFY(!testsupport::grabToPng(env.window.get(), QStringLiteral("customer_search_%1").arg(width >= 900 ? "wide" : "narrow")).isEmpty());
        // The record found by the search has neither discount nor points. The full one is served
        // here under the customer's own path.
        env.server->on("GET", "/api/v1/customers/c7",
                       FakeReply::json(obj(R"({"id":"c7","name":"Anna Server","personalDiscount":10,"loyaltyAccount":{"balance":7}})")));
        // Index 0 is the quick add entry, as quickAddOffline() shows, so the customers start at 1
        // and Anna Server is 2.
        search->choose(2);
        // Only the full record has "loyaltyAccount", so waiting for this field means waiting for
        // the reload and not just for a customer to be attached.
        QTRY_VERIFY(env.cart().customer() && env.cart().customer()->contains("loyaltyAccount"));
        QTRY_COMPARE(row->titleLabel()->text(), QStringLiteral("Anna Server"));
        QVERIFY(row->subtitleLabel()->text().contains("10%"));
        QVERIFY(row->editButton()->isVisibleTo(row));
        // Clearing takes the personal discount off the totals.
        QVERIFY(env.cart().personalDiscount() > 0);
        QTest::mouseClick(row->clearButton(), Qt::LeftButton);
        QVERIFY(!env.cart().customer());
        QCOMPARE(env.cart().personalDiscount(), 0.0);
    }

    // Quick add works offline: the new customer is attached at once, has no
    // edit button, and the sale carries its local id.
    void quickAddOffline()
    {
        TillEnv env;
        flowerShop(env);
        // The connection is closed without an answer, which is how the server looks to the app
        // when it cannot be reached.
        env.server->on("POST", "/api/v1/customers", FakeReply::close());
        env.open();
        till::CustomerPicker* row = env.screen->panel()->customerPicker();
        auto task = row->pick();
        till::CustomerSearch* search = nullptr;
        QTRY_VERIFY((search = env.window->findChild<till::CustomerSearch*>()) && search->isVisible());
        // The first entry of the search page opens the quick add dialog instead of choosing a
        // customer.
        search->choose(0);
        till::QuickAddDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = env.window->findChild<till::QuickAddDialog*>()) && dialog->isVisible());
        // The prefill stays as it is in this test, and so the new record must have no phone
        // further down.
        QCOMPARE(dialog->phoneField()->text(), QStringLiteral("+998 "));
        // An empty name keeps the dialog open.
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Gives the dialog time to close wrongly before checking that it is still there.
        QTest::qWait(50);
        QVERIFY(dialog->isVisible());
        QTest::keyClicks(dialog->nameField(), "vera petrova");
        // The field itself capitalises each word as it is typed, before anything is saved.
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("Vera Petrova"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(env.cart().customer().has_value());
        const QJsonObject c = *env.cart().customer();
        QCOMPARE(c.value("name").toString(), QStringLiteral("Vera Petrova"));
        QVERIFY(!c.contains("phone"));
        // The record is marked as local, and the edit button must stay hidden for it, as checked
        // below.
        QVERIFY(c.value("_local").toBool());
        // The new customer goes to the front of the store's list, under the same id as in the
        // cart.
        QCOMPARE(env.store->customers().first().value("id"), c.value("id"));
        QVERIFY(!row->editButton()->isVisibleTo(row));
        env.cart().add(env.store->byVariant("v1"));
        const QJsonObject payload = env.cart().toPayload("L1", QJsonArray(), std::nullopt, {});
        QCOMPARE(payload.value("customerId"), c.value("id"));
    }

    // The edit button opens the customer form for the attached record; a
    // save reloads the full record into the cart.
    void editCustomer()
    {
        TillEnv env;
        flowerShop(env);
        // The server already knows the new name while the cart still holds the old one, so the
        // name in the row tells which record is shown.
        env.server->on("GET", "/api/v1/customers/c1", FakeReply::json(obj(R"({"id":"c1","name":"Ann Lee-Park"})")));
        env.server->on("PUT", "/api/v1/customers/c1", FakeReply::json(obj(R"({"id":"c1","name":"Ann Lee-Park"})")));
        env.server->on("PATCH", "/api/v1/customers/c1", FakeReply::json(obj(R"({"id":"c1","name":"Ann Lee-Park"})")));
        env.open();
        env.cart().setCustomer(obj(R"({"id":"c1","name":"Ann Lee"})"));
        till::CustomerPicker* row = env.screen->panel()->customerPicker();
        QVERIFY(row->editButton()->isVisibleTo(row));
        auto task = row->editCustomer();
        customers::CustomerEditScreen* form = nullptr;
        QTRY_VERIFY((form = env.window->findChild<customers::CustomerEditScreen*>()) && form->isVisible());
        // The form is filled from the record in the cart, "Ann Lee", and not with the name the
        // server has.
        QCOMPARE(form->field("name")->text(), QStringLiteral("Ann Lee"));
        // Closing the form with the result true stands for a save: the row must then load the
        // record again and show the server's name.
        kit::Navigator::popFrom(form, true);
        QTRY_COMPARE(row->titleLabel()->text(), QStringLiteral("Ann Lee-Park"));
    }

    // The bouquet line: its stems' count, a stem set to 0 hidden with undo,
    // repricing from the stems, the row's minus with undo.
    void bouquetLine()
    {
        TillEnv env;
        flowerShop(env);
        env.open();
        // The listed price of 450 differs from the sum of its stems, 2 × 100 + 0.5 × 50 + 1 × 30 =
        // 255. This tells whether the line still has the listing's price or was priced anew.
        env.cart().addBouquet(obj(R"({"id":"b2","name":"Roses 15","price":450,"recipe":[
            {"variantId":"v1","productName":"Rose","quantity":2,"price":100},
            {"variantId":"v2","productName":"Tulip","quantity":0.5,"price":50},
            {"variantId":"v3","productName":"Eucalyptus","quantity":1,"price":30}]})"));
        QCoreApplication::processEvents();
        QCOMPARE(env.screen->panel()->bouquetRows().size(), 1);
        till::BouquetRow* row = env.screen->panel()->bouquetRows().first();
        QCOMPARE(row->compositionButton()->text(), text("composition") + " (3)");
        // Until a stem changes, the line keeps the price of the listing.
        QCOMPARE(env.cart().lines().first()->unitPrice, 450.0);
        QTest::mouseClick(row->compositionButton(), Qt::LeftButton);
        QVERIFY(row->expanded());
        QCOMPARE(row->stemRows().size(), 3);
        // The tulip at 0.5: minus makes it 0, hidden, with undo.
        auto* minus = row->stemRows().at(1)->findChild<QToolButton*>("stemMinus");
        // At 0.5 a step of minus stops at 0 instead of going below it.
        QTest::mouseClick(minus, Qt::LeftButton);
        QCoreApplication::processEvents();
        // Changing a stem may replace the row, so it is looked up again before it is read.
        row = env.screen->panel()->bouquetRows().first();
        QCOMPARE(row->stemRows().size(), 2);
        QCOMPARE(env.cart().lines().first()->unitPrice, 230.0);  // 2 × 100 + 1 × 30
        kit::ToastBar* toast = nullptr;
        QTRY_VERIFY((toast = kit::currentToast(env.window.get())));
        // The toast names the stem that was hidden, not the bouquet.
        QCOMPARE(toast->text(), QStringLiteral("Tulip"));
        toast->triggerAction();
        QCoreApplication::processEvents();
        row = env.screen->panel()->bouquetRows().first();
        // The row must stay open through the change and the undo, or the user would lose sight of
        // the stems being edited.
        QVERIFY(row->expanded());
        QCOMPARE(row->stemRows().size(), 3);
        // Undo brings back the tulip at 0.5, which gives 200 + 25 + 30 = 255. The price keeps
        // following the stems and does not return to 450.
        QCOMPARE(env.cart().lines().first()->unitPrice, 255.0);
        QCOMPARE(row->compositionButton()->text(), text("hide_composition"));
        // A stem price of 0 adds nothing.
        env.cart().setPartPrice(env.cart().lines().first(), env.cart().lines().first()->parts->at(2), 0);
        // The eucalyptus was 30 of the 255, so a price of 0 leaves 225; the stem itself stays on
        // the line.
        QCOMPARE(env.cart().lines().first()->unitPrice, 225.0);
        QVERIFY(!testsupport::grabToPng(env.window.get(), QStringLiteral("till_bouquet_line")).isEmpty());
        // The row's minus at 1 removes the bouquet; undo brings it back with its stems.
        QTest::mouseClick(row->findChild<QToolButton*>("minusButton"), Qt::LeftButton);
        QVERIFY(env.cart().isEmpty());
        // The toast about the tulip may still be on show, so the wait is for one with another
        // text; undoing the wrong one would not bring the bouquet back.
        QTRY_VERIFY((toast = kit::currentToast(env.window.get())) && toast->text() != QStringLiteral("Tulip"));
        toast->triggerAction();
        QCOMPARE(env.cart().lines().size(), 1);
        // The stem priced at 0 comes back too.
        QCOMPARE(env.cart().lines().first()->parts->size(), 3);
    }
    // 2 400 roses with 1 200 of them reserved, -3 tulips, a bouquet that can
    // be made 1 200 times and one at -3: the catalog's tiles and rows, the
    // stem search and the showcase read each number in its order in Arabic
    // as in Russian (they once painted "200 1" and "3-").
    void numbersReadInOrder_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("numbers");
        for (const char* lang : {"ru", "ar"}) {
            // The catalog shows what is left after reservations: 2400 - 1200 = 1200. The tulip has
            // no reservation and stays at -3.
            QTest::addRow("grid %s", lang) << lang << "grid" << QStringList{"1 200", "-3"};
            QTest::addRow("list %s", lang) << lang << "list" << QStringList{"1 200", "-3"};
            // The stem search shows the whole stock, 2400, without taking off the reserved 1200.
            QTest::addRow("stems %s", lang) << lang << "stems" << QStringList{"2 400", "-3"};
            QTest::addRow("showcase %s", lang) << lang << "showcase" << QStringList{"1 200", "-3"};
        }
    }
    void numbersReadInOrder()
    {
        QFETCH(QString, lang);
        QFETCH(QString, view);
        QFETCH(QStringList, numbers);
        // Set before the window is built, so that the whole screen gets the direction checked
        // below.
        TillEnv::setLanguage(lang);
        TillEnv env;
        env.signIn("o1", "u1", "L1", "flowers");
        // Reserved amounts are keyed by variant id, here 1200 of v1.
        env.server->on("GET", "/api/v1/inventory/reserved", FakeReply::json(obj(R"({"v1":1200})")));
        env.serve(QJsonArray{product("1", "Rose", 100, 2400, "111"), product("2", "Tulip", 50, -3, "222")});
        env.server->on("GET", "/api/v1/bouquet-listings", FakeReply::json(arr(R"([
            {"id":"b1","name":"Roses","price":300,"availableCount":1200,"isActive":true,"recipe":[]},
            {"id":"b2","name":"Tulips","price":200,"availableCount":-3,"isActive":true,"recipe":[]}])")));
        env.startSynced();
        runTask(env.tillData->refresh());
        env.open(1280, 800);
        QCOMPARE(env.screen->layoutDirection(), lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);

        // The widgets that paint the view's texts.
        QList<QWidget*> painters;
        // Set only for the showcase. It keeps the picker's task beyond its branch, so that it can
        // be finished after the painting was checked.
        std::optional<QCoro::Task<>> picking;
        if (view == "grid" || view == "list") {
            till::TillCatalog* catalog = env.screen->catalog();
            catalog->setListView(view == "list");
            const auto body = view == "list" ? till::TillCatalog::Body::list : till::TillCatalog::Body::grid;
            QTRY_COMPARE(catalog->body(), body);
            QCOMPARE(catalog->shownItemCount(), 2);
            // Item views paint their rows on the viewport and not on the view widget, so the
            // viewport is what must be inspected.
            painters << (view == "list" ? catalog->listWidget() : catalog->gridView())->viewport();
        } else if (view == "stems") {
            auto* search = new till::StemSearch(env.store);
            // Pushed straight onto the navigator, so no bouquet line is needed in the cart to
            // reach the search.
            env.navigator->pushRouteNow(new kit::Route(search));
            QTRY_VERIFY(search->isVisible());
            QCOMPARE(search->shown().size(), 2);
            painters << search->list()->viewport();
        } else {
            picking = env.screen->pickBouquet();
            till::BouquetPicker* picker = nullptr;
            QTRY_VERIFY((picker = env.window->findChild<till::BouquetPicker*>()) && picker->isVisible());
            QCOMPARE(picker->cards().size(), 2);
            for (QPushButton* card : picker->cards()) painters << card;
        }
        QCoreApplication::processEvents();
        QStringList lines;
        for (QWidget* w : std::as_const(painters)) lines << testsupport::paintedLines(w);
        for (const QString& number : numbers)
            QVERIFY2(testsupport::numbersOutOfOrder(lines, number).isEmpty(),
                     qPrintable(number + " is not painted in its order: " + lines.join(" / ")));
        QVERIFY(!testsupport::grabToPng(env.window.get(), QStringLiteral("till_numbers_%1_%2").arg(view, lang)).isEmpty());
        if (picking) {
            // The picker is dismissed first, or the task would go on waiting for a choice; it is
            // then run to its end while the environment still exists.
            kit::Navigator::popFrom(env.window->findChild<till::BouquetPicker*>());
            runTask(std::move(*picking));
        }
    }

    // The stem search: the store's items without services, any letter case,
    // at most 100, each with its price and stock line.
    void stemCandidates()
    {
        // Of 130 items the 65 odd ones are roses and the 65 even ones tulips. Item 1, a rose, is a
        // service, so 64 roses and 129 items in all remain as candidates.
        QList<core::ItemPtr> items;
        for (int i = 0; i < 130; ++i) {
            auto item = std::make_shared<core::Item>();
            item->variantId = QStringLiteral("v%1").arg(i);
            item->name = i % 2 ? QStringLiteral("Rose %1").arg(i) : QStringLiteral("Tulip %1").arg(i);
            item->price = 100 + i;
            item->isService = i == 1;
            item->stock.insert("L1", i);
            items << item;
        }
        // A query of blanks counts as empty and finds all 129 candidates, of which the limit keeps
        // 100.
        const QList<core::ItemPtr> all = till::stemCandidates(items, "  ");
        QCOMPARE(all.size(), 100);
        QCOMPARE(all.at(1)->variantId, QStringLiteral("v2"));  // the service is left out
        const QList<core::ItemPtr> roses = till::stemCandidates(items, " ROSE ");
        // 64 is below the limit of 100, so every rose except the service must be found.
        QCOMPARE(roses.size(), 64);
        // The order of the items is kept: v1 is the service, so v3 is the first rose.
        QCOMPARE(roses.first()->variantId, QStringLiteral("v3"));
        QCOMPARE(till::stemCandidates(items, "rose").size(), roses.size());
        const QString cur = core::Session::instance().currency();
        QCOMPARE(till::stemDetail(*items.at(3), "L1", cur),
                 core::formatMoney(103, cur) + " · " + text("stock") + ": 3");
        // Stock is kept per location. One without an entry, and an empty location id, both read as
        // 0 instead of dropping the stock text.
        QCOMPARE(till::stemDetail(*items.at(3), "L2", cur), core::formatMoney(103, cur) + " · " + text("stock") + ": 0");
        QCOMPARE(till::stemDetail(*items.at(3), "", cur), core::formatMoney(103, cur) + " · " + text("stock") + ": 0");
    }

    // "add_flower" opens the stem search; the list follows the query, Enter
    // moves to the results and Enter there adds the stem.
    void stemSearchAddsAStem()
    {
        TillEnv env;
        flowerShop(env);
        env.open();
        // A focus widget is reported only while the window is active, and the keys below are sent
        // to it.
        env.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(env.window.get()));
        env.cart().addBouquet(obj(R"({"id":"b2","name":"Roses 15","price":450,"recipe":[
            {"variantId":"v1","productName":"Rose","quantity":2,"price":100}]})"));
        QCoreApplication::processEvents();
        till::BouquetRow* row = env.screen->panel()->bouquetRows().first();
        // The button that adds a stem is reached through the opened composition, so the line is
        // opened first and the row looked up again.
        QTest::mouseClick(row->compositionButton(), Qt::LeftButton);
        row = env.screen->panel()->bouquetRows().first();
        auto* add = row->findChild<QPushButton*>("addFlower");
        QVERIFY(add);
        // click() works wherever the button lies, even when it is scrolled out of sight, unlike a
        // simulated mouse click at its position.
        add->click();
        till::StemSearch* search = nullptr;
        QTRY_VERIFY((search = env.window->findChild<till::StemSearch*>()) && search->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search->queryField()));
        // All three products are offered, the eucalyptus with a stock of 0 among them.
        QCOMPARE(search->shown().size(), 3);
        QVERIFY(!testsupport::grabToPng(env.window.get(), QStringLiteral("till_stem_search")).isEmpty());
        QTest::keyClicks(QApplication::focusWidget(), "TUL");
        QCOMPARE(search->shown().size(), 1);
        const QModelIndex first = search->list()->model()->index(0, 0);
        QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("Tulip"));
        // The model gives the name under the display role and the price with the stock line under
        // the user role.
        QCOMPARE(first.data(Qt::UserRole).toString(),
                 core::formatMoney(50, core::Session::instance().currency()) + " · " + text("stock") + ": 40");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The first Enter only moves the focus to the list; no stem is added until the second.
        QVERIFY(search->inResults());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search->list()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(env.cart().lines().first()->parts->size(), 2);
        // The new stem goes after the existing rose, with a quantity of 1.
        QCOMPARE(env.cart().lines().first()->parts->at(1)->variantId, QStringLiteral("v2"));
        QCOMPARE(env.cart().lines().first()->parts->at(1)->quantity, 1.0);
        // Retried because the page leaves the window through the event loop, some time after the
        // stem was added.
        QTRY_VERIFY(!env.window->findChild<till::StemSearch*>());
    }
};

KESTROVA_TEST(TillPickersTest)
#include "test_till_pickers.moc"
