/*
 * Drives the product list, the product editor and the category, brand and courier tabs as real
 * widgets in an offscreen-style host window, against canned server answers. Each test fills the
 * shared store or registers replies on the fake server, builds a screen, puts it in a host of a
 * chosen size, waits for loading to finish, then acts on the widgets. It checks the widgets' state
 * and, where something is written, the requests the server logged. Data must be in place before
 * the screen is built, because loading starts on its own. The store, session and layout direction
 * are process-wide, so they are put back after each test.
 */
#include "test_registry.h"
#include "../core/api_test_fixture.h"
#include "core/offline.h"
#include "screen_host.h"
#include "catalog/catalog_settings.h"
#include "catalog/product_edit_screen.h"
#include "catalog/products_screen.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/pager.h"
#include "kit/text.h"
#include "kit/language_picker.h"
#include "kit/toast.h"
#include "kit/navigator.h"

#include "shell_fixture.h"
#include "catalog_env.h"
#include "screens.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtTest>

using namespace catalog;
using namespace catalogtest;

namespace {

using Host = testsupport::ScreenHost;

// Builds n products whose stock, price and category depend on the last digit k of the index, so
// expected counts can be worked out by hand. For i = 12, k is 2: price 13000, SKU "SK-012", 1 in
// stock at L1 and 10 at L2.
QJsonArray demoProducts(int n)
{
    QJsonArray out;
    const char* names[] = {"Rose Freedom", "Tulip Strong Gold", "Peony Sarah", "Chrysanthemum", "Gypsophila",
                           "Eucalyptus", "Vase Glass", "Ribbon", "Card", "Delivery"};
    for (int i = 0; i < n; ++i) {
        const int k = i % 10;
        // Stock at L1 is k - 1, so every ten products cover -1, 0 and 1 to 8. L2 holds a flat 10,
        // which would lift every total to 9 or more if a screen added the locations together; the
        // low-stock count in productList depends on that not happening.
        QJsonObject variant{{"id", QStringLiteral("v%1").arg(i)},
                            {"price", 12000 + 500 * k},
                            {"sku", QStringLiteral("SK-%1").arg(i, 3, 10, QLatin1Char('0'))},
                            {"inventory", QJsonArray{QJsonObject{{"locationId", "L1"}, {"quantity", k - 1}},
                                                     QJsonObject{{"locationId", "L2"}, {"quantity", 10}}}}};
        QJsonObject p{{"id", QStringLiteral("p%1").arg(i)},
                      {"name", QStringLiteral("%1 %2").arg(QString::fromLatin1(names[k])).arg(i)},
                      {"category", QJsonObject{{"id", "c"}, {"name", k < 6 ? "Cut flowers" : "Gifts"}}},
                      {"variants", QJsonArray{variant}}};
        // The tenth product of each ten is a service. It still carries stock figures, 8 at L1, so
        // a screen has to look at the flag and not at the quantity.
        if (k == 9) p.insert("isService", true);
        out.append(p);
    }
    return out;
}

// Loads the store as if a sync had just answered and waits for the task to end, so a screen built
// afterwards finds the data there. The two locations are set even when the product array is empty.
void fillStore(const QJsonArray& products)
{
    core::Store::SyncAnswers answers;
    for (const QJsonValue& v : products) answers.products.append(v.toObject());
    answers.locations = {QJsonObject{{"id", "L1"}, {"name", "Main shop"}}, QJsonObject{{"id", "L2"}, {"name", "Kiosk"}}};
    runTask(core::Store::instance().adoptSyncAnswers(answers));
}

// Changes the session language and the application's layout direction together; changing one alone
// would give Arabic texts in a left-to-right layout or the reverse. Tests call it before they
// build a screen.
void setLanguage(const QString& lang)
{
    core::Session::instance().setLang(lang);
    QGuiApplication::setLayoutDirection(kit::layoutDirectionFor(lang));
}

}  // namespace

// Qt Test runs the private slots as tests, apart from the set-up and clean-up slots and those
// ending in _data, which supply rows. init and cleanup run around every row, not just every
// function, so each row starts with a new env.
class CatalogScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CatalogEnv> env;

    // Registers one full product, p1, with two variants, its usage and its stock movements. Call
    // it before building an editor for p1. A test that needs a different p1 registers its own
    // reply for the same path afterwards, as the photo menu test does.
    void serveProduct()
    {
        env->server.on("GET", "/api/v1/products/p1", FakeReply::json(obj(R"({
            "id":"p1","name":"Rose Freedom","hasVariants":true,"categoryId":"c1","brandId":"b1","unitId":"pcs",
            "description":"Long stem, from Ecuador","showOnStorefront":true,"badge":"bestseller","sortOrder":2,
            "images":["/u/1/image.webp","/u/2/image.webp"],
            "variants":[{"id":"v1","name":"Red, 50 cm","sku":"RF-50","barcode":"2001234567893","price":18000,"costPrice":9000,
                         "inventory":[{"locationId":"L1","quantity":12},{"locationId":"L2","quantity":30}]},
                        {"id":"v2","name":"Red, 70 cm","sku":"RF-70","price":25000,
                         "inventory":[{"locationId":"L1","quantity":4}]}]})")));
        env->server.on("GET", "/api/v1/products/p1/usage", FakeReply::json(obj(R"({
            "reservations":[{"isHeld":true,"heldLabel":"Table 3","quantity":2},{"orderNumber":1042,"quantity":5}],
            "listings":[{"id":"l1","name":"Spring bouquet","perUnit":7}]})")));
        // The same two movements answer every request to this path, so an editor that asks once
        // per variant ends up with four for the two variants of p1.
        env->server.on("GET", "/api/v1/inventory/movements", FakeReply::json(obj(R"({"data":[
            {"type":"sale","createdAt":"2024-05-02T10:00:00Z","quantity":-2,"quantityBefore":14,"quantityAfter":12,
             "location":{"name":"Main shop"},"user":{"name":"Aziza"}},
            {"type":"purchase","createdAt":"2024-05-01T09:00:00Z","quantity":10,"quantityBefore":4,"quantityAfter":14,
             "notes":"Morning delivery"}]})")));
    }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    // Prepares the replies the screens ask for while loading, so a test only adds what it is
    // about. Everything goes through env->server, hence env is made first. A cashier test signs in
    // again over the default sign-in done here.
    void init()
    {
        env = std::make_unique<CatalogEnv>();
        env->signIn();
        env->serveLists();
        // The status answer names only p3, as inactive. Products it leaves out count as active
        // wherever a test reads activeById with a default of true.
        env->server.on("GET", "/api/v1/products", FakeReply::json(arr(R"([{"id":"p3","isActive":false}])")));
        env->server.on("GET", "/api/v1/composites/flower-usage", FakeReply::json(obj(R"({"byVariant":{}})")));
        env->server.on("GET", "/api/v1/inventory/reserved", FakeReply::json(obj("{}")));
        setLanguage(QStringLiteral("ru"));
    }
    // Session and Store are singletons that outlive env, so the language and products a test left
    // in them would otherwise reach the next test.
    void cleanup()
    {
        setLanguage(QStringLiteral("ru"));
        fillStore({});
        env.reset();
    }

    void productList_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << QStringLiteral("ru");
        QTest::newRow("ar") << QStringLiteral("ar");
    }
    // Takes one screen through table, grid and phone layouts without rebuilding it, so the steps
    // depend on each other: the low filter set in the grid is still on when the window narrows,
    // and is lifted only after the phone list has been counted.
    void productList()
    {
        QFETCH(QString, lang);
        setLanguage(lang);
        fillStore(demoProducts(120));
        auto* screen = new ProductsScreen;
        QList<std::optional<QString>> opened;
        // The callback keeps a reference to opened, which is declared before host and so is
        // destroyed after it.
        screen->openEditor = [&opened](std::optional<QString> id) { opened << id; };
        Host host(screen, 1280, 800);
        QVERIFY(screen->isDesktop());
        QTRY_VERIFY(screen->list()->statusRequested);
        // The default of true makes this wait for the real answer: while p3 is still missing from
        // the map the value reads true and the comparison keeps retrying.
        QTRY_COMPARE(screen->list()->activeById.value(QStringLiteral("p3"), true), false);
        // The table holds one page of 50 rows, while the pager's label counts all 120 products.
        QCOMPARE(screen->table()->model()->rowCount(), 50);
        QCOMPARE(screen->pager()->label()->text(), core::tr("sk_products_count").replace("{n}", "120"));
        screen->tapTableRow(0, 0);
        QVERIFY(screen->selectionBar()->isVisible());
        QCOMPARE(screen->selectionLabel()->text(), core::tr("sk_selected_n").replace("{n}", "1"));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "catalog_products_table_" + lang).isEmpty());
        // A tap in column 0 ticked the row above; a tap in column 2 opens the editor. The count of
        // 1 also shows that the tick opened nothing.
        screen->tapTableRow(1, 2);
        QCOMPARE(opened.size(), 1);

        screen->list()->gridView = true;
        screen->list()->setFilter(StockFilter::low);
        QVERIFY(screen->grid()->isVisible());
        // Stock at L1 is 1, 2 and 3 for k = 2, 3 and 4, so three of every ten products match, and
        // 120 products give 12 x 3 = 36.
        QCOMPARE(screen->grid()->model()->rowCount(), 36);  // stock 1 to 3 of every ten; services never
        QVERIFY(!testsupport::grabToPng(host.window.get(), "catalog_products_grid_" + lang).isEmpty());

        host.window->resize(420, 800);
        QTRY_VERIFY(!screen->isDesktop());
        QCOMPARE(screen->searchField()->objectName(), QStringLiteral("phoneSearch"));
        QVERIFY(screen->addButton());
        QCOMPARE(screen->phoneList()->model()->rowCount(), 36);  // the filter is kept across layouts
        screen->list()->setFilter(StockFilter::all);
        QVERIFY(!testsupport::grabToPng(host.window.get(), "catalog_products_phone_" + lang).isEmpty());
        // None of the demo names contains this text, so the list runs empty and the message must
        // take its place.
        screen->searchField()->setText(QStringLiteral("no such thing"));
        QVERIFY(screen->emptyLabel()->isVisible());
        QCOMPARE(screen->emptyLabel()->text(), core::tr("not_found"));
    }

    // Stock of 2 400 with 1 200 held, and stock of -3: the table's stock
    // and held columns, the grid's "available" line and the phone row's
    // stock read each number in its order in Arabic as in Russian (once
    // "200 1" and "3-").
    void numbersReadInOrder_data() { testsupport::languageRows(); }
    void numbersReadInOrder()
    {
        QFETCH(QString, lang);
        setLanguage(lang);
        QJsonArray products = demoProducts(2);
        // Gives product i a single stock figure at L1, dropping L2. QJson containers are values,
        // so at() and toArray() return copies; each changed level has to be written back into the
        // one above it, or products would stay as it was.
        const auto stocked = [&products](int i, int quantity) {
            QJsonObject p = products.at(i).toObject();
            QJsonArray variants = p.value("variants").toArray();
            QJsonObject v = variants.at(0).toObject();
            v.insert("inventory", QJsonArray{QJsonObject{{"locationId", "L1"}, {"quantity", quantity}}});
            variants.replace(0, v);
            p.insert("variants", variants);
            products.replace(i, p);
        };
        stocked(0, 2400);
        stocked(1, -3);
        fillStore(products);
        auto* screen = new ProductsScreen;
        // Holds 1 200 of the first variant and none of the second. That leaves 2 400 - 1 200 = 1
        // 200 available for the first and -3 for the second, the figures looked for below. The
        // function is set directly on the list, so refresh() follows to have it counted.
        screen->list()->reservedOf = [](const QString& variant) { return variant == QLatin1String("v0") ? 1200.0 : 0.0; };
        screen->list()->refresh();
        Host host(screen, 1280, 800);
        QVERIFY(screen->isDesktop());
        QTRY_COMPARE(screen->table()->model()->rowCount(), 2);
        QCOMPARE(screen->table()->layoutDirection(), lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // What each view paints, and the texts it must show in their order.
        const auto problems = [](QListView* view, const QStringList& texts) {
            const QStringList lines = testsupport::paintedLines(view->viewport());
            QStringList out;
            for (const QString& text : texts)
                for (const QString& n : testsupport::numbersOutOfOrder(lines, text)) out << n + " in " + lines.join(" / ");
            return out;
        };
        const QString pcs = core::tr("pcs");
        QStringList found = problems(screen->table(), {"1 200", "-3"});
        QVERIFY2(found.isEmpty(), qPrintable("table: " + found.join("\n")));
        testsupport::grabToPng(host.window.get(), "catalog_products_numbers_table_" + lang);

        screen->list()->gridView = true;
        screen->list()->refresh();
        QTRY_VERIFY(screen->grid()->isVisible());
        // The label, colon and number are looked for as one text, because it is the mix of Arabic
        // words and digits on one line that can reorder a number or move its minus sign.
        found = problems(screen->grid(), {core::tr("available") + core::colon() + "1 200", core::tr("available") + core::colon() + "-3"});
        QVERIFY2(found.isEmpty(), qPrintable("grid: " + found.join("\n")));

        host.window->resize(420, 800);
        QTRY_VERIFY(!screen->isDesktop());
        QTRY_VERIFY(screen->phoneList()->isVisible());
        QTRY_COMPARE(screen->phoneList()->model()->rowCount(), 2);
        // Lets the event loop run a little after the rows appear, so the phone list has settled in
        // its new layout before its painting is read.
        QTest::qWait(50);
        found = problems(screen->phoneList(), {"2 400 " + pcs, "-3 " + pcs, core::tr("fl_held_short") + core::colon() + "1 200"});
        QVERIFY2(found.isEmpty(), qPrintable("phone: " + found.join("\n")));
        testsupport::grabToPng(host.window.get(), "catalog_products_numbers_phone_" + lang);
    }

    // The products screen made at 420 wide, on a store already loaded (a
    // first visit after the window was narrowed): its rows show at once.
    void narrowFirstVisitShowsTheRows()
    {
        fillStore(demoProducts(12));
        auto* screen = new ProductsScreen;
        Host host(screen, 420, 800);
        QVERIFY(!screen->isDesktop());
        QTRY_VERIFY(screen->phoneList()->isVisible());
        QVERIFY(screen->phoneList()->model()->rowCount() > 0);
        QVERIFY(!screen->emptyLabel()->isVisible());
        QVERIFY(!testsupport::grabToPng(host.window.get(), "catalog_products_first_narrow").isEmpty());
    }

    // Checks the read-only rule on several levels: no add button, taps that open nothing, no show
    // or hide buttons, and no change sent, queued or made locally.
    void cashierListIsReadOnly()
    {
        env->signIn(QStringLiteral("cashier"));
        fillStore(demoProducts(12));
        auto* screen = new ProductsScreen;
        int opened = 0;
        screen->openEditor = [&opened](std::optional<QString>) { ++opened; };
        Host host(screen, 1280, 800);
        QVERIFY(!screen->canEdit());
        QVERIFY(!screen->addButton());
        screen->tapTableRow(0, 2);
        screen->tapTableRow(0, 7);
        QCOMPARE(opened, 0);
        // A ticked row offers no show or hide.
        screen->tapTableRow(0, 0);
        QVERIFY(screen->selectionBar()->isVisible());
        QVERIFY(!screen->selectionBar()->findChild<QWidget*>("hideSelected"));
        QVERIFY(!screen->selectionBar()->findChild<QWidget*>("showSelected"));
        // Gives a request sent by mistake time to reach the server; without the wait, the zero
        // counts below could pass too early. The offline queue is checked too, because a write
        // could be held there and never show up in the server's log.
        QTest::qWait(100);
        QCOMPARE(env->server.count("PATCH", "/api/v1/products/p0"), 0);
        QCOMPARE(core::Offline::instance().ownQueue().size(), 0);
        QCOMPARE(screen->list()->activeById.value(QStringLiteral("p0"), true), true);
        QVERIFY(!testsupport::grabToPng(host.window.get(), "catalog_products_cashier").isEmpty());
    }

    void productEditor_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        QTest::newRow("new_1280") << false << 1280 << "ru";
        QTest::newRow("new_420") << false << 420 << "ru";
        QTest::newRow("existing_1280") << true << 1280 << "ru";
        QTest::newRow("existing_420") << true << 420 << "ru";
        QTest::newRow("existing_1280_ar") << true << 1280 << "ar";
    }
    // Opens the editor for a new or an existing product at desktop and phone width. The desktop
    // form is split into tabs that are visited in turn; the narrow form is one long page.
    void productEditor()
    {
        QFETCH(bool, existing);
        QFETCH(int, width);
        QFETCH(QString, lang);
        setLanguage(lang);
        fillStore(demoProducts(3));
        serveProduct();
        // nullopt opens an empty form for a new product; an id makes the editor load that product
        // from the server.
        auto* screen = new ProductEditScreen(existing ? std::optional<QString>(QStringLiteral("p1")) : std::nullopt);
        Host host(screen, width, 900);
        QTRY_VERIFY(!screen->editor()->loading);
        QCOMPARE(screen->isDesktopForm(), width >= 1000);
        if (existing) {
            QTRY_COMPARE(screen->editor()->movements.size(), 4);  // two per variant
            QVERIFY(screen->editor()->usage);
            QCOMPARE(screen->findChild<QLineEdit*>("nameField")->text(), QStringLiteral("Rose Freedom"));
        }
        const QString name = QStringLiteral("catalog_editor_%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(!testsupport::grabToPng(host.window.get(), name, width, 900).isEmpty());
        if (screen->isDesktopForm()) {
            screen->setPcTab(1);
            // The served product has two variants. A new product already starts with one card.
            QCOMPARE(screen->findChildren<QWidget*>("variantCard").size(), existing ? 2 : 1);
            QVERIFY(!testsupport::grabToPng(host.window.get(), name + "_variants", width, 900).isEmpty());
            screen->setPcTab(2);
            // Stock movements belong to a saved product, so the card must be missing for a new
            // one.
            QCOMPARE(screen->findChild<QWidget*>("movementsCard") != nullptr, existing);
            QVERIFY(!testsupport::grabToPng(host.window.get(), name + "_stock", width, 900).isEmpty());
            if (existing) {
                // A recipe row of the usage card opens that listing's editor.
                QStringList openedListings;
                // The opener is global and this one refers to a list local to this block, so it is
                // cleared again below before the list goes out of scope.
                catalog::setListingOpener([&openedListings](QWidget*, const QString& id) { openedListings << id; });
                auto* recipe = screen->findChild<QWidget*>("usageListing_l1");
                QVERIFY(recipe);
                QTRY_VERIFY(recipe->isVisible());
                QTest::mouseClick(recipe, Qt::LeftButton, {}, recipe->rect().center());
                // The row must answer to the keyboard as well as the mouse. Click and Return each
                // open l1 once, which is why the id is expected twice.
                recipe->setFocus();
                QTest::keyClick(recipe, Qt::Key_Return);
                catalog::setListingOpener({});
                QCOMPARE(openedListings, (QStringList{"l1", "l1"}));
            }
        } else {
            // Grabs the narrow form again in a window 2600 high, so the part that lies below the
            // fold at 900 gets into a picture too.
            QVERIFY(!testsupport::grabToPng(host.window.get(), name + "_end", width, 2600).isEmpty());
        }
        // Looks for translation keys shown in place of their text. The pattern needs lower-case
        // words or digits joined by at least one underscore and nothing else: "name_required"
        // fails the test, "Rose Freedom" and "pcs" pass. Hidden labels are skipped.
        for (QLabel* l : host.window->findChildren<QLabel*>())
            QVERIFY2(!l->isVisible() || !l->text().contains(QRegularExpression("^[a-z0-9]+(_[a-z0-9]+)+$")), qPrintable(l->text()));
    }

    // The editor saves what was typed through its own buttons and closes with true.
    void editorSavesAndCloses()
    {
        env->server.on("POST", "/api/v1/products", FakeReply::json(obj(R"({"id":"p7","variants":[{"id":"v7"}]})"), 201));
        auto* screen = new ProductEditScreen(std::nullopt);
        // Two levels of optional keep two facts apart: the outer one is set once close has been
        // called, the inner one is the result it was given. A close without a result would still
        // count as closed but fail the comparison with true.
        std::optional<std::optional<bool>> closed;
        screen->close = [&closed](std::optional<bool> r) { closed = r; };
        // Replaces the store sync with a coroutine that returns at once, so the save depends only
        // on the POST answered here.
        screen->editor()->syncStore = []() -> QCoro::Task<> { co_return; };
        Host host(screen, 1280, 900);
        QTRY_VERIFY(!screen->editor()->loading);
        // The first save has no name and must be refused with a message, leaving the form open for
        // the typing that follows.
        screen->save();
        QTRY_VERIFY(kit::currentToast(host.window.get()));
        QCOMPARE(kit::currentToast(host.window.get())->text(), core::tr("name_required"));
        auto* name = screen->findChild<QLineEdit*>("nameField");
        QTest::keyClicks(name, QStringLiteral("Peony"));
        auto* price = screen->findChild<QLineEdit*>("priceField");
        QTest::keyClicks(price, QStringLiteral("12500"));
        // The field groups the digits while they are typed; the request checked below must still
        // carry the plain number 12500.
        QCOMPARE(price->text(), QStringLiteral("12 500"));
        screen->findChild<QAbstractButton*>("generateBarcode")->click();
        const QString barcode = screen->findChild<QLineEdit*>("barcodeField")->text();
        QVERIFY(barcode.startsWith("200") && barcode.size() == 13);
        screen->save();
        QTRY_VERIFY(closed.has_value());
        QCOMPARE(*closed, std::optional<bool>(true));
        // Taking the first POST also proves that the refused save sent nothing: had it posted, its
        // body would come first and its name would not be "Peony".
        const QJsonObject body = env->server.requests("POST", "/api/v1/products").first().json().toObject();
        QCOMPARE(body.value("name").toString(), QStringLiteral("Peony"));
        QCOMPARE(body.value("variant").toObject().value("price").toDouble(), 12500.0);
        QCOMPARE(body.value("variant").toObject().value("barcode").toString(), barcode);
    }

    // The server's answer includes a cost price, yet a cashier's form must not contain the cost
    // field at all. Save and delete are absent too, not merely disabled, and the name can be read
    // but not edited.
    void cashierEditorIsReadOnly()
    {
        env->signIn(QStringLiteral("cashier"));
        serveProduct();
        auto* screen = new ProductEditScreen(QStringLiteral("p1"));
        Host host(screen, 1280, 900);
        QTRY_VERIFY(!screen->editor()->loading);
        QVERIFY(!screen->findChild<QWidget*>("saveProduct"));
        QVERIFY(!screen->findChild<QWidget*>("deleteProduct"));
        QVERIFY(!screen->findChild<QWidget*>("costField"));
        QVERIFY(screen->findChild<QLineEdit*>("nameField")->isReadOnly());
        QVERIFY(!testsupport::grabToPng(host.window.get(), "catalog_editor_cashier").isEmpty());
    }

    // The photo menu acts on the photo tapped, found by its address when the
    // user chooses: an earlier delete answered while the menu is open moves
    // the photos, and "delete" still deletes the one tapped.
    void photoMenuActsOnTheTappedPhoto()
    {
        serveProduct();
        // Replaces the product registered by serveProduct with one that has three photos, enough
        // for a delete to shift the tapped one.
        env->server.on("GET", "/api/v1/products/p1", FakeReply::json(obj(R"({
            "id":"p1","name":"Rose","images":["/u/a.webp","/u/b.webp","/u/c.webp"],
            "variants":[{"id":"v1","price":18000}]})")));
        // Deletes go by position, and position 0 is hit twice. The first answer is held back so
        // the menu can open meanwhile, and leaves b and c; the second, for b now at position 0,
        // leaves c.
        env->server.onSequence("DELETE", "/api/v1/products/p1/images/0",
                               {FakeReply(FakeReply::json(obj(R"({"images":["/u/b.webp","/u/c.webp"]})"))).after(200),
                                FakeReply::json(obj(R"({"images":["/u/c.webp"]})"))});
        // This reply is there to expose a position remembered from the moment of the tap: deleting
        // at 1 after the shift would remove c and leave b, so the final comparison would fail.
        env->server.on("DELETE", "/api/v1/products/p1/images/1", FakeReply::json(obj(R"({"images":["/u/b.webp"]})")));
        auto* screen = new ProductEditScreen(QStringLiteral("p1"));
        Host host(screen, 420, 900);
        QTRY_VERIFY(!screen->editor()->loading);
        env->server.clearLog();
        // Starts deleting the first photo without waiting for it. The task is kept and run to its
        // end further down, after the menu's own delete has been clicked.
        auto first = screen->editor()->removePhoto("/u/a.webp");
        screen->photoMenu(1);  // "/u/b.webp"
        QTest::qWait(50);
        // The menu is searched for under every top-level widget, as it need not be inside the host
        // window. The QPointer turns null if the button is destroyed while the test waits.
        QPointer<QPushButton> remove;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = top->findChild<QWidget*>("photoMenu"))
                remove = menu->findChild<QPushButton*>("delete");
        QVERIFY(remove);
        // Waits until the first delete has been answered and b has moved from position 1 to 0.
        // Only then is "delete" clicked, which is the order of events this test is about.
        QTRY_COMPARE(screen->editor()->form.images, (QStringList{"/u/b.webp", "/u/c.webp"}));
        remove->click();
        runTask(std::move(first));
        QTRY_COMPARE(screen->editor()->form.images, QStringList{"/u/c.webp"});
        QCOMPARE(env->writes(), (QStringList{"DELETE /products/p1/images/0", "DELETE /products/p1/images/0"}));
    }

    void categories_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        QTest::newRow("1100") << 1100 << "ru";
        QTest::newRow("700") << 700 << "ru";
        QTest::newRow("1100_ar") << 1100 << "ar";
    }
    // Checks the category tree in wide and narrow layouts: which rows show, what is selected at
    // the start, and how folding and searching change the rows.
    void categories()
    {
        QFETCH(int, width);
        QFETCH(QString, lang);
        setLanguage(lang);
        fillStore(demoProducts(20));
        // c1 has two children, c4 stands alone, and c5 names itself as its parent. A tree built
        // down from the roots never reaches c5, so four of the five rows show and the loop must
        // not hang the tab.
        QJsonArray list = arr(R"([{"id":"c1","name":"Cut flowers","showOnStorefront":true},
            {"id":"c2","name":"Roses","parentId":"c1"},{"id":"c3","name":"Tulips","parentId":"c1","showOnStorefront":false},
            {"id":"c4","name":"Gifts"},{"id":"c5","name":"Loop","parentId":"c5"}])");
        QJsonObject first = list[0].toObject();
        first.insert("color", "#ef4444");
        list[0] = first;
        env->server.on("GET", "/api/v1/categories", FakeReply::json(list));
        auto* tab = new CategoriesTab;
        Host host(tab, width, 760);
        QTRY_VERIFY(!tab->categories()->loading);
        QCOMPARE(tab->shownRows().size(), 4);
        QCOMPARE(tab->isWide(), width >= 900);
        // Only the wide layout has room for an editor beside the tree, and it opens on the first
        // category without a click.
        if (tab->isWide()) {
            QTRY_VERIFY(tab->sideEditor());
            QCOMPARE(*tab->selectedId(), QStringLiteral("c1"));
            QCOMPARE(tab->sideEditor()->editor()->draft.name, QStringLiteral("Cut flowers"));
        }
        QVERIFY(!testsupport::grabToPng(host.window.get(), "catalog_categories_" + QString::fromLatin1(QTest::currentDataTag())).isEmpty());
        tab->toggle(QStringLiteral("c1"));
        // Folding c1 hides its two children and leaves c1 and c4.
        QCOMPARE(tab->shownRows().size(), 2);
        tab->searchField()->setText(QStringLiteral("ros"));
        // Only "Roses" contains the typed text. It is found although its parent is still folded,
        // and it is listed without that parent.
        QCOMPARE(tab->shownRows().size(), 1);
    }

    void categorySideEditorSaves()
    {
        env->server.on("GET", "/api/v1/categories", FakeReply::json(arr(R"([{"id":"c1","name":"Cut flowers"}])")));
        env->server.on("PATCH", "/api/v1/categories/c1", FakeReply::json(obj(R"({"id":"c1"})")));
        auto* tab = new CategoriesTab;
        Host host(tab, 1100, 760);
        QTRY_VERIFY(tab->sideEditor());
        // The revision is read before saving, as the test waits for it to grow by one to know that
        // the save went through.
        const int revision = tab->editorRevision();
        tab->sideEditor()->editor()->draft.name = QStringLiteral("Хиты");
        tab->sideEditor()->save();
        QTRY_COMPARE(tab->editorRevision(), revision + 1);
        // The slug is derived from the name by transliteration, letter by letter here: Х to h, и
        // to i, т to t, ы to y.
        QCOMPARE(env->server.requests("PATCH", "/api/v1/categories/c1").first().json().toObject().value("slug").toString(),
                 QStringLiteral("hity"));
    }

    // Covers a filled list and an empty one with two tabs in turn; the server's reply is changed
    // between them, and the first tab stays open.
    void brands()
    {
        env->server.on("GET", "/api/v1/brands", FakeReply::json(arr(R"([{"id":"b1","name":"Holland Growers","description":"Twice a week"},
            {"id":"b2","name":"Ecuador Roses","description":""}])")));
        auto* tab = new BrandsTab;
        Host host(tab, 700, 600);
        QTRY_COMPARE(tab->listView()->count(), 3);  // two rows and the room for the add button
        QCOMPARE(tab->listView()->item(1)->text(), QStringLiteral("Ecuador Roses"));  // no empty second line
        QVERIFY(!testsupport::grabToPng(host.window.get(), "catalog_brands").isEmpty());
        env->server.on("GET", "/api/v1/brands", FakeReply::json(arr("[]")));
        // The emptied list comes from the server: the copy the first tab stored
        // (when its disk write was quick enough) would stand in for it, and be
        // checked again in the background after this test has ended.
        core::OfflineHooks* offline = &core::offlineHooks();
        core::OfflineHooks uncached;
        core::installOfflineHooks(&uncached);
        // Puts the hooks back on every way out, including the early return of a failed check.
        // Locals go in reverse order, so the second host goes first, then the hooks are restored,
        // and only then is uncached destroyed.
        const auto reinstall = qScopeGuard([offline] { core::installOfflineHooks(offline); });
        auto* empty = new BrandsTab;
        Host other(empty, 700, 600);
        QTRY_VERIFY(!empty->brands()->loading);
        QVERIFY(empty->brands()->rows.isEmpty());
        QVERIFY(empty->emptyLabel()->isVisible());
        QCOMPARE(empty->emptyLabel()->text(), core::tr("no_brands"));
    }

    void couriers_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << QStringLiteral("ru");
        QTest::newRow("ar") << QStringLiteral("ar");
    }
    void couriers()
    {
        QFETCH(QString, lang);
        setLanguage(lang);
        env->server.on("GET", "/api/v1/couriers", FakeReply::json(arr(R"([{"id":"k1","name":"Rustam","phone":"+998 90 123 45 67","token":"tok-1"},
            {"id":"k2","name":"Dilnoza","token":"tok-2"}])")));
        // The tab reads past the offline cache: the tokens never reach it.
        RecordingOfflineHooks hooks;
        core::installOfflineHooks(&hooks);
        auto* tab = new CouriersTab;
        Host host(tab, 700, 600);
        // Waiting for the rows means the request has been answered, so any use of the cache along
        // the way would already be in the recorder when it is checked.
        QTRY_COMPARE(tab->listView()->count(), 3);  // two rows and the room for the add button
        core::installOfflineHooks(nullptr);
        QVERIFY(hooks.peeked.isEmpty());
        QVERIFY(hooks.remembered.isEmpty());
        QVERIFY(!testsupport::grabToPng(host.window.get(), "catalog_couriers_" + lang).isEmpty());
        // The dialog of an existing courier: copying the link puts it on the clipboard.
        tab->edit(tab->couriers()->rows.first());
        QWidget* dialog = nullptr;
        // The assignment inside the check is repeated with each retry, so dialog is set as soon as
        // the dialog exists. The extra parentheses keep it a single expression.
        QTRY_VERIFY((dialog = host.window->findChild<QWidget*>("courierDialog")));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "catalog_courier_dialog_" + lang).isEmpty());
        dialog->findChild<QAbstractButton*>("copyLink")->click();
        // The link ends in the token of the row being edited, so this also shows that the dialog
        // was opened for the first courier.
        QTRY_VERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("/courier/tok-1")));
        QTRY_VERIFY(kit::currentToast(host.window.get()));
        QCOMPARE(kit::currentToast(host.window.get())->text(), core::tr("link_copied"));
        QCOMPARE(env->server.count("GET", "/api/v1/couriers"), 1);  // not reloaded
    }

    // The name is filled in, so the three-digit PIN is the only thing left to refuse. The message
    // must appear and nothing may be posted.
    void courierPinIsChecked()
    {
        env->server.on("GET", "/api/v1/couriers", FakeReply::json(arr("[]")));
        auto* tab = new CouriersTab;
        Host host(tab, 700, 600);
        QTRY_VERIFY(!tab->couriers()->loading);
        QCOMPARE(tab->emptyLabel()->text(), core::tr("no_couriers"));
        tab->edit(std::nullopt);
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = host.window->findChild<QWidget*>("courierDialog")));
        dialog->findChild<QLineEdit*>("courierName")->setText(QStringLiteral("Aziz"));
        dialog->findChild<QLineEdit*>("courierPin")->setText(QStringLiteral("123"));
        dialog->findChild<QAbstractButton*>("saveButton")->click();
        QTRY_VERIFY(kit::currentToast(host.window.get()));
        QCOMPARE(kit::currentToast(host.window.get())->text(), core::tr("courier_pin_need"));
        QCOMPARE(env->server.count("POST", "/api/v1/couriers"), 0);
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
KESTROVA_TEST(CatalogScreensTest)
#include "test_catalog_screens.moc"
