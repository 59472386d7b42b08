// The till screen against the fake server: the saved cart, scanning and the
// code lookup, the layouts on both sides of their widths, and the undo of a
// dropped group price.

#include "test_registry.h"
#include "shell_fixture.h"
#include "screens.h"
#include "till_env.h"

#include "core/formatting.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/pager.h"
#include "platform/platform_services.h"
#include "kit/navigator.h"
#include "till/payment_sheet.h"
#include "till/receipt_panel.h"
#include "till/till_dialogs.h"
#include "till/till_rules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QListView>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

using namespace tilltest;

namespace {

QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }

// What the receipt list shows, top to bottom: group headers, lines with
// their quantity, empty-group hints, then what lies below the rows.
QStringList receiptRows(till::ReceiptPanel* panel)
{
    QStringList out;
    QLayout* layout = static_cast<QScrollArea*>(panel->listArea())->widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (auto* header = qobject_cast<till::GroupHeader*>(item->widget())) out << QStringLiteral("group ") + header->label();
        else if (auto* row = qobject_cast<till::LineRow*>(item->widget()))
            out << row->line()->item->variantId + QStringLiteral(" x") + QString::number(row->line()->quantity);
        else if (qobject_cast<QLabel*>(item->widget())) out << QStringLiteral("hint");
        else if (item->layout()) out << QStringLiteral("holder");
        else if (item->spacerItem()) out << QStringLiteral("stretch");
        else out << QStringLiteral("?");
    }
    return out;
}

QJsonArray threeProducts()
{
    QJsonArray products;
    products << product("1", "Rose", 100, 20, "111") << product("2", "Tulip", 50, 40, "222")
             << product("3", "Lily", 80, 3, "333");
    return products;
}

// The till open over one product, Cheese (v5), at the price.
void openOverCheese(TillEnv& env, double price)
{
    QJsonArray products;
    products << product("5", "Cheese", price, 10, "555");
    env.serve(products);
    env.startSynced();
    env.open();
}

}  // namespace

class TillScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }

    // A saved cart whose variant is gone comes back without it, silently.
    void savedCartRestoresWithoutGoneVariant()
    {
        TillEnv env;
        env.serve(threeProducts());
        env.putDoc("till_cart", obj(R"({"lines":[
            {"variantId":"v1","quantity":2,"unitPrice":90},
            {"variantId":"gone","quantity":1,"unitPrice":10},
            {"variantId":"v2","quantity":1,"unitPrice":50}],
            "discountInput":0,"discountIsPercent":false,"customer":null,"total":230})"));
        env.startSynced();
        env.open();
        QTRY_COMPARE(env.cart().lines().size(), 2);
        QCOMPARE(env.cart().lines().at(0)->item->variantId, QStringLiteral("v1"));
        QCOMPARE(env.cart().lines().at(0)->unitPrice, 90.0);  // the saved price, not the catalog's
        QCOMPARE(env.cart().lines().at(1)->item->variantId, QStringLiteral("v2"));
        QVERIFY(env.toastText().isEmpty());
    }

    // A burst of edits is written once, 400 ms after the last one, through
    // the document writer; emptying the cart deletes the document.
    void oneWritePerBurst()
    {
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        env.open();
        till::CartKeeper& keeper = till::CartKeeper::instance();
        QTRY_VERIFY(keeper.restored());
        QTRY_VERIFY(!keeper.savePending());  // what opening the till changed
        const int before = keeper.writes();
        const core::ItemPtr rose = env.store->byVariant("v1");
        // Five adds in a row, the events between them handled (waiting
        // between them would let a slow machine reach the save delay).
        for (int i = 0; i < 5; ++i) {
            env.cart().add(rose);
            QCoreApplication::processEvents();
        }
        QVERIFY(keeper.savePending());
        QCOMPARE(keeper.writes(), before);
        QSignalSpy saved(&keeper, &till::CartKeeper::saved);
        QVERIFY(saved.wait(KESTROVA_TRY_TIMEOUT));
        QCOMPARE(keeper.writes(), before + 1);
        const QJsonObject doc = env.doc("till_cart").toObject();
        QCOMPARE(doc.value("lines").toArray().size(), 1);
        QCOMPARE(doc.value("lines").toArray().at(0).toObject().value("quantity").toDouble(), 5.0);

        env.cart().setQty(env.cart().lines().first(), 0);
        QVERIFY(saved.wait(KESTROVA_TRY_TIMEOUT));
        QVERIFY(!env.docExists("till_cart"));
    }

    // Signing out (clearing the catalog) empties the cart and deletes the
    // saved one.
    void signOutClearsCartAndFile()
    {
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        env.open();
        QTRY_VERIFY(till::CartKeeper::instance().restored());
        env.cart().add(env.store->byVariant("v1"));
        QSignalSpy saved(&till::CartKeeper::instance(), &till::CartKeeper::saved);
        QVERIFY(saved.wait(KESTROVA_TRY_TIMEOUT));
        QVERIFY(env.docExists("till_cart"));
        runTask(env.store->clearCatalog());
        QVERIFY(env.cart().isEmpty());
        QVERIFY(!env.docExists("till_cart"));
        QVERIFY(!till::CartKeeper::instance().restored());
        QTest::qWait(500);
        QVERIFY(!env.docExists("till_cart"));
    }

    // The cart belongs to one shop and one user. In memory: a sign-out that
    // left the store as it was (an expired session), then a sign-in. On
    // disk: a saved cart read at start. The same user keeps the cart with
    // its customer; another user or shop starts empty.
    void cartBelongsToItsOwner_data()
    {
        QTest::addColumn<bool>("fromDisk");
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("kept");
        for (const bool disk : {false, true}) {
            const char* where = disk ? "saved: " : "in memory: ";
            QTest::addRow("%ssame user", where) << disk << "o1" << "u1" << true;
            QTest::addRow("%sanother user", where) << disk << "o1" << "u2" << false;
            QTest::addRow("%sanother shop", where) << disk << "o2" << "u1" << false;
        }
    }
    void cartBelongsToItsOwner()
    {
        QFETCH(bool, fromDisk);
        QFETCH(QString, org);
        QFETCH(QString, user);
        QFETCH(bool, kept);
        TillEnv env;
        env.serve(threeProducts());
        const QJsonObject ann{{"id", "c1"}, {"name", "Ann"}, {"phone", "+1555"}};
        if (fromDisk) {
            env.putDoc("till_cart", QJsonObject{{"lines", arr(R"([{"variantId":"v1","quantity":2,"unitPrice":100}])")},
                                                {"customer", ann}, {"orgId", "o1"}, {"userId", "u1"}});
            env.signIn(org, user);
            env.startSynced();
            env.open();
            QTRY_VERIFY(till::CartKeeper::instance().restored());
            QTest::qWait(100);
        } else {
            env.startSynced();
            env.open();
            QTRY_VERIFY(till::CartKeeper::instance().restored());
            env.cart().add(env.store->byVariant("v1"), 2);
            env.cart().setCustomer(ann);
            QSignalSpy saved(&till::CartKeeper::instance(), &till::CartKeeper::saved);
            QVERIFY(saved.wait(KESTROVA_TRY_TIMEOUT));
            runTask(core::Session::instance().signOut());
            env.signIn(org, user);
            runTask(env.store->sync());
            QCoreApplication::processEvents();
        }
        QCOMPARE(env.cart().lines().size(), kept ? 1 : 0);
        QCOMPARE(bool(env.cart().customer()), kept);
        // What this owner adds is saved as theirs.
        env.cart().add(env.store->byVariant("v2"));
        QSignalSpy saved(&till::CartKeeper::instance(), &till::CartKeeper::saved);
        QVERIFY(saved.wait(KESTROVA_TRY_TIMEOUT));
        const QJsonObject doc = env.doc("till_cart").toObject();
        QCOMPARE(doc.value("orgId").toString(), org);
        QCOMPARE(doc.value("userId").toString(), user);
        QCOMPARE(doc.value("lines").toArray().size(), kept ? 2 : 1);
    }

    // The store's reset empties a cart locked for a checkout, and the
    // checkout that was running writes nothing back: when its sale then
    // cannot be stored, the next session still starts empty.
    void resetDuringCheckoutLeavesNoCart()
    {
        TillEnv env;
        env.serve(threeProducts());
        env.server->on("POST", "/api/v1/bouquet-listings/b1/ensure-assembled",
                       FakeReply::json(arr(R"([{"productId":"pb1","variantId":"vb1"}])")).after(400));
        env.server->on("POST", "/api/v1/composites/pb1/disassemble", FakeReply::json(QJsonObject{{"ok", true}}));
        env.startSynced();
        env.open();
        QTRY_VERIFY(till::CartKeeper::instance().restored());
        env.cart().add(env.store->byVariant("v1"));
        env.cart().addBouquet(obj(R"({"id":"b1","name":"Spring","price":300,"recipe":[
            {"variantId":"v2","productName":"Tulip","quantity":2,"price":100}]})"));
        QVERIFY(QDir().mkpath(env.docPath("outbox") + ".tmp"));  // storing fails
        QSignalSpy payDone(env.screen, &till::TillScreen::payDone);
        env.screen->pay();
        till::PaymentSheet* sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            for (till::PaymentSheet* w : env.window->findChildren<till::PaymentSheet*>())
                if (w->isVisible()) sheet = w;
            return sheet != nullptr;
        }, KESTROVA_TRY_TIMEOUT));
        sheet->done();
        QTRY_VERIFY(env.screen->busy());
        QVERIFY(env.cart().locked());
        runTask(env.store->clearCatalog());
        QVERIFY(env.cart().isEmpty());
        QVERIFY(!env.docExists("till_cart"));
        QVERIFY(payDone.wait(KESTROVA_TRY_TIMEOUT));
        QTest::qWait(100);
        QVERIFY(env.cart().isEmpty());
        QVERIFY(!env.docExists("till_cart"));
        QVERIFY(QDir().rmpath(env.docPath("outbox") + ".tmp"));
    }

    // A scanner types each code and Enter: 20 codes give 20 lines in order,
    // each with a click, and the field is empty and focused after each.
    void scannerBurstAddsLinesInOrder()
    {
        TillEnv env;
        QJsonArray products;
        for (int i = 0; i < 20; ++i)
            products << product(QString::number(i + 10), QStringLiteral("Item %1").arg(char('A' + (19 - i))), 10 + i, 5,
                                QStringLiteral("4780%1").arg(i, 4, 10, QLatin1Char('0')));
        env.serve(products);
        env.startSynced();
        int clicks = 0;
        platform::Platform::setClickHandler([&clicks] { ++clicks; });
        env.open();
        for (int i = 0; i < 20; ++i) env.scan(QStringLiteral("4780%1").arg(i, 4, 10, QLatin1Char('0')));
        platform::Platform::setClickHandler({});
        QCOMPARE(env.cart().lines().size(), 20);
        for (int i = 0; i < 20; ++i) QCOMPARE(env.cart().lines().at(i)->item->variantId, QStringLiteral("v%1").arg(i + 10));
        QCOMPARE(clicks, 20);
        QVERIFY(env.screen->catalog()->searchField()->text().isEmpty());
        QVERIFY(env.screen->searchText().isEmpty());
        QCOMPARE(env.server->count("GET", "/api/v1/products"), 1);  // no lookups, only the sync
    }

    // Enter on typed text: a code adds its item with a click, one hit adds
    // it silently, and the field empties; several hits add nothing and keep
    // the text and its matches, with a notice to pick one, and narrowing
    // them to one then adds it. The keys go where the window sends them.
    void singleHitRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("left");  // the field's text after Enter
        QTest::addColumn<QString>("notice");
        QTest::newRow("code") << "222" << 1 << 1 << "" << "";
        QTest::newRow("one hit") << "tul" << 1 << 0 << "" << "";
        QTest::newRow("several hits") << "l" << 0 << 0 << "l" << "till_pick_one";
        QTest::newRow("empty text, many items") << "" << 0 << 0 << "" << "";
    }
    void singleHitRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, left);
        QFETCH(QString, notice);
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        int clicks = 0;
        platform::Platform::setClickHandler([&clicks] { ++clicks; });
        env.open();
        QLineEdit* field = env.screen->catalog()->searchField();
        field->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTEST(int(env.cart().lines().size()), "lines");
        QTEST(clicks, "clicks");
        QCOMPARE(field->text(), left);
        QCOMPARE(env.screen->searchText(), left);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(env.toastText(), notice.isEmpty() ? QString() : text(notice.toUtf8().constData()));
        QTest::qWait(50);
        QCOMPARE(env.server->count("GET", "/api/v1/products"), 1);  // no lookup started
        if (left.isEmpty()) {
            platform::Platform::setClickHandler({});
            return;
        }
        // The matches stay listed; one more letter after the kept text
        // leaves one, Enter adds it.
        QCOMPARE(env.screen->filtered().size(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), "y");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        platform::Platform::setClickHandler({});
        QCOMPARE(env.cart().lines().size(), 1);
        QCOMPARE(env.cart().lines().first()->item->variantId, QStringLiteral("v3"));
        QVERIFY(field->text().isEmpty());
    }

    // A submission that adds nothing keeps its text in the field, selected,
    // so that the cashier sees what was typed and the next scan replaces it:
    // several matches, a code the server does not know or cannot be asked
    // about, and a code handed on from the sale-done screen. A code found
    // online goes into the sale and leaves the field empty.
    void unmatchedTextStaysSelected_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");     // "typed", "handed on"
        QTest::addColumn<QString>("server");  // the lookup's answer: "none", "closed", "found", "" (not asked)
        QTest::addColumn<QString>("notice");
        QTest::newRow("several matches") << "l" << "typed" << "" << "till_pick_one";
        QTest::newRow("unknown to the server") << "999000" << "typed" << "none" << "not_found";
        QTest::newRow("server out of reach") << "BG-19964" << "typed" << "closed" << "not_found";
        QTest::newRow("handed on, unknown") << "12345" << "handed on" << "none" << "not_found";
        QTest::newRow("found online") << "555" << "typed" << "found" << "";
    }
    void unmatchedTextStaysSelected()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, server);
        QFETCH(QString, notice);
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        env.open();
        env.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(env.window.get()));
        if (server == "none") env.server->on("GET", "/api/v1/products", FakeReply::json(QJsonArray()));
        if (server == "closed") env.server->on("GET", "/api/v1/products", FakeReply::close());
        if (server == "found")
            env.server->on("GET", "/api/v1/products", [typed](const testsupport::RecordedRequest& r) {
                if (r.query.hasQueryItem("barcode")) return FakeReply::json(QJsonArray{product("9", "Vase", 700, 1, typed)});
                return FakeReply::json(threeProducts());
            });
        QSignalSpy looked(env.screen, &till::TillScreen::lookupDone);
        QLineEdit* field = env.screen->catalog()->searchField();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        if (how == "typed") {
            QTest::keyClicks(QApplication::focusWidget(), typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            env.screen->takeScannedCode(typed);
        }
        if (!server.isEmpty()) QVERIFY(looked.count() == 1 || looked.wait(KESTROVA_TRY_TIMEOUT));
        QCOMPARE(env.toastText(),
                 notice.isEmpty() ? QString()
                 : notice == "not_found" ? text("not_found") + core::colon() + typed
                                         : text(notice.toUtf8().constData()));
        QCOMPARE(QApplication::focusWidget(), field);
        if (server == "found") {
            QCOMPARE(env.cart().lines().size(), 1);
            QCOMPARE(env.cart().lines().first()->item->variantId, QStringLiteral("v9"));
            QVERIFY(field->text().isEmpty());
            QVERIFY(env.screen->searchText().isEmpty());
            return;
        }
        QVERIFY(env.cart().isEmpty());
        QCOMPARE(field->text(), typed);
        QCOMPARE(field->selectedText(), typed);
        QCOMPARE(env.screen->searchText(), typed);
        // The next scan takes the field's place, whole.
        QTest::keyClicks(QApplication::focusWidget(), "111");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(env.cart().lines().size(), 1);
        QCOMPARE(env.cart().lines().first()->item->variantId, QStringLiteral("v1"));
        QVERIFY(field->text().isEmpty());
        QVERIFY(env.screen->searchText().isEmpty());
    }

    // An unknown code is looked up on the server, with "+" and "&" sent as
    // typed, added, and the store syncs.
    void unknownCodeLookedUpOnline()
    {
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        env.open();
        const QString code = QStringLiteral("+998&x=1");
        env.server->on("GET", "/api/v1/products", [code](const testsupport::RecordedRequest& r) {
            if (r.query.queryItemValue("barcode", QUrl::FullyDecoded) == code)
                return FakeReply::json(QJsonObject{{"data", QJsonArray{product("9", "New vase", 700, 1, code)}}});
            return FakeReply::json(threeProducts());
        });
        QSignalSpy done(env.screen, &till::TillScreen::lookupDone);
        env.scan(code);
        QVERIFY(done.wait(KESTROVA_TRY_TIMEOUT));
        QCOMPARE(env.cart().lines().size(), 1);
        QCOMPARE(env.cart().lines().first()->item->variantId, QStringLiteral("v9"));
        const auto lookups = env.server->requests("GET", "/api/v1/products");
        bool sentAsTyped = false;
        for (const auto& r : lookups)
            if (r.rawTarget.contains("barcode=%2B998%26x%3D1")) sentAsTyped = true;
        QVERIFY2(sentAsTyped, "the code travels fully percent-encoded");
        // The store syncs so that the product reaches the catalog.
        QTRY_VERIFY(env.server->count("GET", "/api/v1/organizations/me") >= 2);
    }

    // Offline: the lookup fails at once with the "not_found" message; nothing
    // is queued and nothing added.
    void offlineLookupShowsNotFound()
    {
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        env.open();
        env.server->on("GET", "/api/v1/products", FakeReply::close());
        const int flushes = env.calls->flushes;
        QSignalSpy done(env.screen, &till::TillScreen::lookupDone);
        env.scan("999000");
        QVERIFY(done.wait(KESTROVA_TRY_TIMEOUT));
        QVERIFY(env.cart().isEmpty());
        QCOMPARE(env.toastText(), text("not_found") + ": 999000");
        for (const auto& r : env.server->requests())
            QVERIFY2(r.method == "GET", "nothing is written");
        QCOMPARE(env.calls->flushes, flushes);  // the offline queue is not asked to send anything
    }

    // The receipt panel stands beside the catalog from 900; below, a bottom
    // bar shows once the cart has a line.
    void panelThreshold_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panel");
        QTest::newRow("899") << 899 << false;
        QTest::newRow("900") << 900 << true;
    }
    void panelThreshold()
    {
        QFETCH(int, width);
        QFETCH(bool, panel);
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        env.open(width, 800);
        QCOMPARE(env.screen->wideLayout(), panel);
        QCOMPARE(env.screen->panel()->isVisible(), panel);
        QVERIFY(!env.screen->bottomBar()->isVisible());
        env.cart().add(env.store->byVariant("v1"));
        QCoreApplication::processEvents();
        QCOMPARE(env.screen->bottomBar()->isVisible(), !panel);
        if (!panel) QCOMPARE(env.screen->bottomTotal()->text(), core::formatMoney(100, core::Session::instance().currency()));
    }

    // The grid pages by 50 from a window 600 wide; narrower it shows all.
    void pagingThreshold_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("shown");
        QTest::newRow("599") << 599 << 1 << 120;
        QTest::newRow("600") << 600 << 3 << 50;
    }
    void pagingThreshold()
    {
        QFETCH(int, width);
        TillEnv env;
        QJsonArray products;
        for (int i = 0; i < 120; ++i) products << product(QString::number(i), QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')), 10, 1);
        env.serve(products);
        env.startSynced();
        env.open(width, 800);
        till::TillCatalog* catalog = env.screen->catalog();
        QCOMPARE(catalog->body(), till::TillCatalog::Body::grid);
        QTEST(catalog->pageCount(), "pages");
        QTEST(catalog->shownItemCount(), "shown");
        if (catalog->pageCount() == 3) {
            catalog->setPage(2);
            QCOMPARE(catalog->shownItemCount(), 20);
            QCOMPARE(catalog->pager()->pageButtons().size(), 3);
            env.screen->catalog()->searchField()->setText("item 1");  // another length: back to the first page
            QCOMPARE(catalog->page(), 0);
        }
    }

    // The panel is compact below 640 high: its totals scroll with the lines.
    void compactThreshold_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("compact");
        QTest::newRow("639") << 639 << true;
        QTest::newRow("640") << 640 << false;
    }
    void compactThreshold()
    {
        QFETCH(int, height);
        QFETCH(bool, compact);
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        env.open(1280, 900);
        env.cart().add(env.store->byVariant("v1"));
        till::ReceiptPanel* panel = env.screen->panel();
        panel->resize(400, height);
        QCoreApplication::processEvents();
        QCOMPARE(panel->compact(), compact);
        QCOMPARE(panel->listArea()->isAncestorOf(panel->totalsBlock()), compact);
        QVERIFY(panel->totalsBlock()->isVisibleTo(panel));
    }

    // Changing a line of a pinned group offers the pin back, also after the
    // till page was built again (a language change): the first screen,
    // destroyed after the second was built, leaves the second's listener.
    void droppedPinOffersUndo_data()
    {
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("one screen") << false;
        QTest::newRow("screen built again") << true;
    }
    void droppedPinOffersUndo()
    {
        QFETCH(bool, rebuilt);
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        env.open();
        if (rebuilt) {
            auto* second = new till::TillScreen(env.store, env.tillData.get());
            env.navigator->pushRouteNow(new kit::Route(second));
            delete env.screen;
            env.screen = second;
            QCoreApplication::processEvents();
        }
        till::Cart& cart = env.cart();
        cart.setActiveGroup(QStringLiteral("Box"));
        cart.add(env.store->byVariant("v1"));
        cart.setGroupPrice(QStringLiteral("Box"), 90);
        cart.setQty(cart.lines().first(), 2);
        QVERIFY(cart.groupPrices().isEmpty());
        kit::ToastBar* bar = kit::currentToast(env.window.get());
        QVERIFY(bar);
        QCOMPARE(bar->text(), text("fl_group_price_reset") + ": Box");
        QCOMPARE(bar->actionLabel(), text("fl_undo"));
        bar->triggerAction();
        QCOMPARE(cart.groupPrices().value(QStringLiteral("Box")), 90.0);
    }

    // Ok pressed unchanged in the base-price and group-price dialogs, which
    // show 1.5 × 333 = 499.5 as 500, overrides nothing.
    void priceDialogsUnchanged_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("base price") << "base";
        QTest::newRow("group price") << "group";
    }
    void priceDialogsUnchanged()
    {
        QFETCH(QString, dialog);
        TillEnv env;
        openOverCheese(env, 333);
        till::Cart& cart = env.cart();
        if (dialog == "group") cart.setActiveGroup(QStringLiteral("Box"));
        cart.add(env.store->byVariant("v5"), 1.5);
        QCOMPARE(cart.subtotal(), 499.5);
        QCOMPARE(cart.total(), 500.0);
        if (dialog == "base") {
            env.screen->panel()->baseButton()->click();
        } else {
            till::GroupHeader* header = nullptr;
            QTRY_VERIFY((header = env.screen->panel()->findChild<till::GroupHeader*>()));
            header->priceButton()->click();
        }
        till::AskDialog* ask = nullptr;
        QTRY_VERIFY((ask = env.window->findChild<till::AskDialog*>()));
        QCOMPARE(ask->field()->text(), core::groupDigits(500));
        ask->okButton()->click();
        QTRY_VERIFY(!env.window->findChild<till::AskDialog*>());
        QVERIFY(!cart.customTotal());
        QVERIFY(cart.groupPrices().isEmpty());
        QCOMPARE(cart.total(), 500.0);
        QCOMPARE(cart.subtotal(), 499.5);
    }

    // The figure a total or discount dialog opens with shows selected: the
    // digits typed replace it and are what the dialog answers.
    void dialogNumbersTypedOver_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("total") << "total";
        QTest::newRow("discount") << "discount";
    }
    void dialogNumbersTypedOver()
    {
        QFETCH(QString, dialog);
        TillEnv env;
        openOverCheese(env, 1000);
        QVERIFY(QTest::qWaitForWindowActive(env.window.get()));
        till::Cart& cart = env.cart();
        cart.add(env.store->byVariant("v5"), 1);
        QLineEdit* field = nullptr;
        till::DiscountDialog* discount = nullptr;
        if (dialog == "total") {
            env.screen->panel()->totalButton()->click();
            till::AskDialog* ask = nullptr;
            QTRY_VERIFY((ask = env.window->findChild<till::AskDialog*>()));
            field = ask->field();
            QCOMPARE(field->text(), core::groupDigits(1000));
        } else {
            cart.setDiscount(10, true);
            env.screen->panel()->discountButton()->click();
            QTRY_VERIFY((discount = env.window->findChild<till::DiscountDialog*>()));
            field = discount->field();
            QCOMPARE(field->text(), QStringLiteral("10"));
        }
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), "15");
        // The discount is confirmed by its button only.
        if (discount) discount->okButton()->click();
        else QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!env.window->findChild<till::AskDialog*>() && !env.window->findChild<till::DiscountDialog*>());
        if (dialog == "total") {
            QCOMPARE(cart.finalTotal(), std::optional<double>(15));
        } else {
            QCOMPARE(cart.discountInput(), 15.0);
            QVERIFY(cart.discountIsPercent());
        }
    }

    // A shift that cannot be kept on this device says so; it is not a
    // matter of the network.
    void shiftBarSaysWhatFailed()
    {
        TillEnv env;
        env.serve(threeProducts(), obj(R"({"shiftsEnabled":true})"));
        env.server->on("POST", "/api/v1/shifts/open", FakeReply::close());
        env.startSynced();
        env.open();
        QTRY_VERIFY(env.screen->shiftBar()->isVisible());
        // A folder where the outbox's temporary file goes: every write fails.
        QVERIFY(QDir().mkpath(env.docPath("outbox") + ".tmp"));
        env.screen->shiftBar()->openButton()->click();
        till::AskDialog* ask = nullptr;
        QTRY_VERIFY((ask = env.window->findChild<till::AskDialog*>()));
        QTest::keyClicks(ask->field(), "5000");
        ask->okButton()->click();
        QTRY_COMPARE(env.toastText(), text("till_local_save_failed"));
        QVERIFY(QDir().rmpath(env.docPath("outbox") + ".tmp"));
    }

    // While the opening asked from the bar waits for the server's answer,
    // the bar's button waits with it: a second tap asks for no second
    // amount and opens nothing. Once the server opened the shift the bar
    // goes; refused, it offers the opening again.
    void shiftBarOpensOnce_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("the server opens it") << false;
        QTest::newRow("the server refuses it") << true;
    }
    void shiftBarOpensOnce()
    {
        QFETCH(bool, refused);
        TillEnv env;
        env.serve(threeProducts(), obj(R"({"shiftsEnabled":true})"));
        auto released = std::make_shared<bool>(false);
        const auto let = [released] { return *released; };
        // A row that fails leaves no request held for the next.
        const auto letGo = qScopeGuard([released] { *released = true; });
        env.server->on("POST", "/api/v1/shifts/open",
                       (refused ? FakeReply::error(422, "Opening cash is too high") : FakeReply::json(obj(R"({"id":"s1","status":"open"})"), 201))
                           .until(let));
        env.startSynced();
        env.open();
        till::ShiftBar* bar = env.screen->shiftBar();
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->openButton()->isEnabled());

        bar->openButton()->click();
        till::AskDialog* ask = nullptr;
        QTRY_VERIFY((ask = env.window->findChild<till::AskDialog*>()));
        QTest::keyClicks(ask->field(), "5000");
        ask->okButton()->click();
        QTRY_COMPARE(env.server->count("POST", "/api/v1/shifts/open"), 1);
        QTRY_VERIFY(!env.window->findChild<till::AskDialog*>());

        // The answer has not come yet.
        QVERIFY(bar->isVisible());
        QVERIFY(!bar->openButton()->isEnabled());
        QVERIFY(!testsupport::grabToPng(env.window.get(), QStringLiteral("till_shift_bar_opening")).isEmpty());
        bar->openButton()->click();
        QCoreApplication::processEvents();
        QVERIFY(!env.window->findChild<till::AskDialog*>());

        *released = true;
        if (refused) {
            QTRY_COMPARE(env.toastText(), QStringLiteral("Opening cash is too high"));
            QVERIFY(bar->isVisible());
            QTRY_VERIFY(bar->openButton()->isEnabled());
        } else {
            QTRY_VERIFY(!bar->isVisible());
            QCOMPARE(env.store->shift()->value("id").toString(), QStringLiteral("s1"));
        }
        QCOMPARE(env.server->count("POST", "/api/v1/shifts/open"), 1);
    }

    // The bar asks for an amount while the shift is opened elsewhere (the
    // shifts page), that opening waiting in the outbox for a cash refund
    // whose request is still open: the store shows the shift at once, the
    // bar goes, and the amount answered afterwards opens nothing. Once the
    // refund was answered, the one opening reaches the server after it.
    void shiftBarOpensNothingOnceAnOpeningWaits()
    {
        TillEnv env;
        env.serve(threeProducts(), obj(R"({"shiftsEnabled":true})"));
        // The API client's own queue: the refund takes its place among the
        // writes as it is asked for.
        core::Offline offline;
        core::installOfflineHooks(&offline);
        const auto uninstall = qScopeGuard([] { core::installOfflineHooks(nullptr); });
        runTask(offline.load());
        auto released = std::make_shared<bool>(false);
        const auto letGo = qScopeGuard([released] { *released = true; });
        auto applied = std::make_shared<QStringList>();
        env.server->on("POST", "/api/v1/sales/x1/return", FakeReply::json(obj(R"({"id":"r1"})"), 201)
                                                               .until([released] { return *released; })
                                                               .answeredBy([applied] {
                                                                   *applied << "refund";
                                                                   return FakeReply::json(obj(R"({"id":"r1"})"), 201);
                                                               }));
        env.server->on("POST", "/api/v1/shifts/open", [applied](const testsupport::RecordedRequest& r) {
            *applied << QStringLiteral("open %1").arg(r.json().toObject().value("openingCash").toDouble());
            return FakeReply::json(obj(R"({"id":"s1","status":"open"})"), 201);
        });
        env.startSynced();
        env.open();
        till::ShiftBar* bar = env.screen->shiftBar();
        QTRY_VERIFY(bar->isVisible());
        // The refund waits for the test, not for its time limit.
        core::Api::instance().setTimeLimitScale(1.0);

        bar->openButton()->click();
        till::AskDialog* ask = nullptr;
        QTRY_VERIFY((ask = env.window->findChild<till::AskDialog*>()));
        auto refunding = core::Api::instance().post("/sales/x1/return", obj(R"({"refundMethodId":"cash","amount":12500})"));
        QTRY_COMPARE(env.server->count("POST", "/api/v1/sales/x1/return"), 1);
        runTask(env.store->openShift(40000));
        QVERIFY(env.store->shift().has_value());
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(env.store->outbox().size(), 1);

        QTest::keyClicks(ask->field(), "50000");
        ask->okButton()->click();
        QTRY_VERIFY(!env.window->findChild<till::AskDialog*>());
        QTest::qWait(50);
        QCOMPARE(env.store->outbox().size(), 1);

        *released = true;
        runTask(std::move(refunding));
        env.flushOut();
        QVERIFY(env.store->outbox().isEmpty());
        QCOMPARE(*applied, (QStringList{"refund", "open 40000"}));
        QCOMPARE(env.store->shift()->value("id").toString(), QStringLiteral("s1"));
    }

    // The receipt list is changed in place, row by row: after every kind of
    // edit it shows what a panel built anew for the same cart shows, and the
    // rows of lines that stay are the same widgets. Between the edits the
    // panel has time to make a row ahead; a new line's row (made ahead or
    // not) shows that line and its buttons change it.
    void receiptRowsFollowEdits()
    {
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        env.open(1280, 900);
        till::Cart& cart = env.cart();
        till::ReceiptPanel* panel = env.screen->panel();
        const auto line = [&cart](const QString& variant) {
            for (const till::CartLinePtr& l : cart.lines())
                if (l->item->variantId == variant) return l;
            return till::CartLinePtr();
        };
        const QList<QPair<const char*, std::function<void()>>> steps{
            {"first line", [&] { cart.add(env.store->byVariant("v1")); }},
            {"second line", [&] { cart.add(env.store->byVariant("v2")); }},
            {"third line", [&] { cart.add(env.store->byVariant("v3")); }},
            {"more of the first", [&] { cart.add(env.store->byVariant("v1")); }},
            {"middle line removed", [&] { cart.setQty(line("v2"), 0); }},
            {"removed line back", [&] { cart.add(env.store->byVariant("v2")); }},
            {"a group", [&] { cart.addGroup(QStringLiteral("Wrap")); }},
            {"a line into the group", [&] { cart.moveLine(line("v3"), QStringLiteral("Wrap")); }},
            {"an empty group", [&] { cart.addGroup(QStringLiteral("Box")); }},
            {"a line into the empty group", [&] { cart.add(env.store->byVariant("v1")); }},
            {"the group deleted", [&] { cart.deleteGroup(QStringLiteral("Wrap")); }},
            {"cleared", [&] { cart.clear(); }},
            {"a line after clearing", [&] { cart.add(env.store->byVariant("v3")); }},
        };
        for (const auto& [name, edit] : steps) {
            QHash<const till::CartLine*, QWidget*> before;
            for (till::LineRow* row : panel->lineRows()) before.insert(row->line().get(), row);
            edit();
            QTest::qWait(80);
            till::ReceiptPanel fresh(cart, {}, env.store, nullptr);
            fresh.resize(panel->size());
            fresh.rebuild();  // at the size given (a hidden widget gets no resize event)
            QVERIFY2(receiptRows(panel) == receiptRows(&fresh),
                     qPrintable(QStringLiteral("%1: %2 / built anew: %3")
                                    .arg(QLatin1String(name), receiptRows(panel).join(QStringLiteral(", ")),
                                         receiptRows(&fresh).join(QStringLiteral(", ")))));
            QVERIFY2(receiptRows(panel).size() > 1 || cart.isEmpty(), name);
            for (till::LineRow* row : panel->lineRows()) {
                QVERIFY2(row->isVisibleTo(panel), name);
                if (before.contains(row->line().get())) QVERIFY2(before.value(row->line().get()) == row, name);
                QStringList texts;
                for (QLabel* label : row->findChildren<QLabel*>()) texts << label->text();
                QVERIFY2(texts.contains(row->line()->item->name), qPrintable(texts.join(QStringLiteral(" | "))));
                QVERIFY2(texts.contains(core::formatQty(row->line()->quantity)), name);
            }
        }
        QCOMPARE(panel->lineRows().size(), 1);
        QTest::mouseClick(panel->lineRows().first()->plusButton(), Qt::LeftButton);
        QCOMPARE(line("v3")->quantity, 2.0);
    }

    // A tap on a tile or a row adds one; two quick taps, which the system
    // takes for a double click, add two, not one.
    void tapsAddOneEach_data()
    {
        QTest::addColumn<bool>("list");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<double>("quantity");
        QTest::newRow("grid, one tap") << false << false << 1.0;
        QTest::newRow("grid, two quick taps") << false << true << 2.0;
        QTest::newRow("list, one tap") << true << false << 1.0;
        QTest::newRow("list, two quick taps") << true << true << 2.0;
    }
    void tapsAddOneEach()
    {
        QFETCH(bool, list);
        QFETCH(bool, twice);
        TillEnv env;
        env.serve(threeProducts());
        env.startSynced();
        env.open();
        till::TillCatalog* catalog = env.screen->catalog();
        catalog->setListView(list);
        const auto body = list ? till::TillCatalog::Body::list : till::TillCatalog::Body::grid;
        QTRY_COMPARE(catalog->body(), body);
        QListView* view = list ? catalog->listWidget() : catalog->gridView();
        QCoreApplication::processEvents();
        const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
        const QString variant = static_cast<const till::CatalogModel*>(view->model())->itemAt(0)->variantId;
        // Through the window, as the system delivers them: the second press
        // of a double click comes as a double click.
        QWindow* window = view->window()->windowHandle();
        QVERIFY(window);
        const QPoint inWindow = view->viewport()->mapTo(view->window(), at);
        if (twice) QTest::mouseDClick(window, Qt::LeftButton, {}, inWindow);
        else QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
        QCOMPARE(env.cart().lines().size(), 1);
        QCOMPARE(env.cart().lines().first()->item->variantId, variant);
        QTEST(env.cart().lines().first()->quantity, "quantity");
    }

    // The list's rows take the width the list has beside its scroll bar: a
    // long list scrolls up and down, never sideways.
    void listRowsFitBesideTheScrollBar_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1254") << 1254;
        QTest::newRow("1600") << 1600;
    }
    void listRowsFitBesideTheScrollBar()
    {
        QFETCH(int, width);
        TillEnv env;
        QJsonArray products;
        for (int i = 0; i < 40; ++i) products << product(QString::number(i), QStringLiteral("Item %1").arg(i), 10, 5);
        env.serve(products);
        env.startSynced();
        env.open(width, 705);
        till::TillCatalog* catalog = env.screen->catalog();
        catalog->setListView(true);
        QTRY_COMPARE(catalog->body(), till::TillCatalog::Body::list);
        QListView* view = catalog->listWidget();
        QTRY_VERIFY(view->verticalScrollBar()->isVisible());
        QCoreApplication::processEvents();
        // Each row spans the room between the list's left edge and its bar,
        // edge to edge: neither cut short nor reaching under the bar.
        const int room = view->verticalScrollBar()->mapTo(view, QPoint(0, 0)).x() - view->viewport()->geometry().left();
        for (const int row : {0, 39}) {
            const QRect rect = view->visualRect(view->model()->index(row, 0));
            QVERIFY2(qAbs(rect.left()) <= 1 && qAbs(rect.width() - room) <= 2,
                     qPrintable(QStringLiteral("row %1: %2 px wide from %3, room %4 px")
                                    .arg(row).arg(rect.width()).arg(rect.left()).arg(room)));
        }
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        QVERIFY(!testsupport::grabToPng(env.window.get(), QStringLiteral("till_list_rows_%1").arg(width)).isEmpty());
    }

    // The in-cart badge figures and the stock figures of the tiles.
    void tileFigures()
    {
        TillEnv env;
        env.server->on("GET", "/api/v1/inventory/reserved", FakeReply::json(obj(R"({"v3":1})")));
        env.serve(threeProducts());
        env.startSynced();
        runTask(env.tillData->refresh());
        env.open();
        env.cart().add(env.store->byVariant("v3"));
        env.cart().add(env.store->byVariant("v3"));
        till::CatalogModel* model = env.screen->catalog()->model();
        int lily = -1;
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->itemAt(i)->variantId == "v3") lily = i;
        QVERIFY(lily >= 0);
        const till::TileData data = model->figures(lily);
        QCOMPARE(data.inCart, 2.0);
        QCOMPARE(data.reserved, 1.0);
        QCOMPARE(*data.available, 2.0);
        const std::optional<till::StockLine> line = till::stockLine(data);
        QCOMPARE(line->tone, till::StockTone::low);
        QVERIFY(line->text.startsWith(text("v3_left") + ": 2"));
    }
};

KESTROVA_TEST(TillScreenTest)
#include "test_till_screen.moc"
