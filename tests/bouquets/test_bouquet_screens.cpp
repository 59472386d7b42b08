/*
 * Puts the bouquet screens in a window over the demo shop's development server and works them
 * through their own methods, mouse clicks and key presses. Each test calls start first, which sets
 * the language, builds the environment, begins recording requests and syncs the store. The checks
 * then compare up to three things: what is visible in the widgets, which requests reached the
 * server, and what the server stored. Answers come asynchronously, so a test waits on a condition
 * for them and uses a short fixed pause for layout. Cleanup destroys the environment and restores
 * Russian.
 */
#include "test_registry.h"

#include "../sales/demo_shop_env.h"

#include "bouquets/bouquet_form.h"
#include "bouquets/bouquet_screen.h"
#include "bouquets/bouquets_screen.h"
#include "bouquets/feature.h"
#include "bouquets/generated_bouquets.h"
#include "bouquets/listing_screen.h"
#include "bouquets/listings_view.h"
#include "bouquets/ready_bouquet.h"
#include "bouquets/recipe_inline.h"
#include "bouquets/stem_picker.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/open_writes.h"
#include "kit/button.h"
#include "kit/settings_kit.h"
#include "kit/toast.h"
#include "shell/feature_registry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

using namespace bouquets;
using salestest::DemoShopEnv;
using testsupport::runTask;

namespace {

// Returns the first widget of that object name that would be visible if root were shown, or null.
// Hidden widgets are passed over, so a null result proves absence from the screen even when a
// hidden widget of the same name still exists.
template <typename T>
T* named(QWidget* root, const QString& name)
{
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root)) return w;
    return nullptr;
}

// Counts by the same visibility rule as named, so rows that are hidden but not yet destroyed do
// not raise the number.
template <typename T>
int countVisible(QWidget* root, const QString& name)
{
    int n = 0;
    for (T* w : root->findChildren<T*>(name)) n += w->isVisibleTo(root) ? 1 : 0;
    return n;
}

// Runs the event loop for a fixed time so that layouts and queued calls can finish. It checks no
// condition, so where a test depends on an answer, wait for that with a QTRY macro and not with a
// longer pause.
void settle(int ms = 150)
{
    QTest::qWait(ms);
    QCoreApplication::processEvents();
}

// The demo shop's listing "Peony cloud" record as the server has it.
QJsonObject readyRecord(const QString& id)
{
    // The record is fetched through the client, so a screen built from it starts with the data an
    // API answer carries. This read is recorded in requests as well.
    auto request = core::Api::instance().get(QStringLiteral("/composites/") + id);
    return runTask(std::move(request)).toObject();
}

}  // namespace

// The bouquet screens against the development server's demo flower shop,
// with PNGs of each (Russian, and Arabic right to left).
class BouquetScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoShopEnv> env;
    QStringList requests;  // "METHOD path" of every request the server answered

    // The language is set before the environment is built, so everything in it starts in that
    // language. The trace is attached afterwards: requests made while the environment was being
    // set up are not recorded, but those of the sync below are.
    void start(const QString& lang)
    {
        DemoShopEnv::setLanguage(lang);
        env = std::make_unique<DemoShopEnv>();
        requests.clear();
        env->server.trace = [this](const QByteArray& method, const QString& path, int) {
            QString shortPath = path;
            // The prefix is 7 characters long, so "/api/v1/composites/x" is recorded as
            // "/composites/x", the form that count expects.
            if (shortPath.startsWith(QLatin1String("/api/v1"))) shortPath = shortPath.mid(7);
            requests << QString::fromLatin1(method) + QLatin1Char(' ') + shortPath;
        };
        runTask(core::Store::instance().sync());
    }
    // Compares the whole string, method and path together, so a request whose recorded path
    // differs in any way is not counted.
    int count(const QString& request) const
    {
        int n = 0;
        for (const QString& r : requests) n += r == request ? 1 : 0;
        return n;
    }
    // The keys found become the failure message. Call it again after a change of size or tab,
    // because another layout can bring in texts that the first one did not show.
    void checkTexts()
    {
        QVERIFY2(env->rawKeys().isEmpty(), qPrintable(env->rawKeys().join(QStringLiteral(", "))));
    }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    // The environment goes first, while its language is still set. Russian is then restored so
    // that an Arabic row does not leak into whatever runs next.
    void cleanup()
    {
        env.reset();
        DemoShopEnv::setLanguage(QStringLiteral("ru"));
    }

    // Qt Test finds a test's rows by the test's name plus "_data", so each test that runs in both
    // languages needs its own slot forwarding here. Each row is a full run, with init and cleanup
    // around it.
    void langs_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << QStringLiteral("ru");
        QTest::newRow("ar") << QStringLiteral("ar");
    }

    void listingEditor_data() { langs_data(); }
    void listingEditor()
    {
        QFETCH(QString, lang);
        start(lang);
        auto* screen = new BouquetListingScreen(QStringLiteral("bl-010"));
        env->show(screen, 480, 900);
        // The listing arrives over HTTP after the screen is shown. Until loading ends, the fields
        // and recipe rows checked below cannot be relied on.
        QTRY_VERIFY(!screen->editor()->loading);
        settle();
        QVERIFY(!screen->isWidePage());
        QVERIFY(env->showsText(core::tr(QStringLiteral("fl_edit_listing"))));
        QCOMPARE(countVisible<QWidget>(screen, QStringLiteral("recipeRow")), 4);
        // The name is shop data and not interface text, so the Russian name is expected in the
        // Arabic run too.
        QCOMPARE(screen->nameField(QStringLiteral("ru"))->text(), QStringLiteral("Пионовое облако"));
        QCOMPARE(screen->priceField()->text(), QStringLiteral("480 000"));
        QVERIFY(named<QWidget>(screen, QStringLiteral("activeSwitch")));
        QVERIFY(named<QWidget>(screen, QStringLiteral("customerPays")));
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquet_listing_narrow_") + lang, 480, 1400);

        // The same screen is widened instead of a new one being opened, so this also proves that
        // the switch to the wide layout keeps the loaded listing.
        env->window.resize(1360, 900);
        settle();
        QVERIFY(screen->isWidePage());
        QVERIFY(named<QWidget>(screen, QStringLiteral("listingPreview")));
        QCOMPARE(named<kit::TextLine>(screen, QStringLiteral("wideTitle"))->text(), QStringLiteral("Пионовое облако"));
        QVERIFY(named<QWidget>(screen, QStringLiteral("discountResult")));
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquet_listing_wide_") + lang, 1360, 1000);
    }

    // Stems of 1 200 and -3 in stock: the recipe's "stock" lines and the
    // stem picker's read each number in its order in Arabic as in Russian
    // (once "200 1" and "3-").
    void numbersReadInOrder_data() { langs_data(); }
    void numbersReadInOrder()
    {
        QFETCH(QString, lang);
        start(lang);
        // The mode "set" writes absolute quantities, so the stocks are 1200 and -3 whatever the
        // fixture had.
        const QString location = core::Session::instance().locationId();
        const QJsonObject body{{"items", QJsonArray{QJsonObject{{"variantId", "var-008-1"}, {"locationId", location}, {"quantity", 1200}, {"mode", "set"}},
                                                    QJsonObject{{"variantId", "var-017-1"}, {"locationId", location}, {"quantity", -3}, {"mode", "set"}}}}};
        runTask(core::Api::instance().patch(QStringLiteral("/inventory"), body, false));
        // The server has the new stocks, but the store still holds those of its last sync. Without
        // this one the screens would show the old numbers.
        runTask(core::Store::instance().sync());
        auto* screen = new BouquetListingScreen(QStringLiteral("bl-010"));
        env->show(screen, 480, 900);
        QTRY_VERIFY(!screen->editor()->loading);
        settle();
        QStringList subtitles;
        for (QLabel* sub : screen->findChildren<QLabel*>(QStringLiteral("recipeSubtitle"))) subtitles << sub->text();
        // Makes sure both numbers are on screen, exactly once each, because the order check below
        // would also pass if they were missing. The dot in "1.200" matches any one character, so
        // the test does not depend on which separator groups the thousands.
        QVERIFY2(subtitles.filter(QRegularExpression("1.200")).size() == 1 && subtitles.filter("-3").size() == 1, qPrintable(subtitles.join(" / ")));
        int numbers = 0;
        QStringList problems;
        for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("recipeRow")))
            if (row->isVisibleTo(screen)) problems << testsupport::numbersOutOfOrderOn(row);
        QVERIFY2(problems.isEmpty(), qPrintable("recipe: " + problems.join("\n")));
        testsupport::grabToPng(&env->window, QStringLiteral("bouquet_listing_numbers_") + lang, 480, 1400);

        auto* picker = new StemPicker({}, {});
        env->show(picker, 480, 900);
        for (const QString variant : {QStringLiteral("var-008-1"), QStringLiteral("var-017-1")}) {
            const core::ItemPtr item = core::Store::instance().byVariant(variant);
            QVERIFY(item);
            // Not each item has a SKU, so the name is the fallback search text.
            picker->search()->setText(item->sku.value_or(item->name));
            settle();
            problems = testsupport::numbersOutOfOrderOn(picker, &numbers);
            QVERIFY2(problems.isEmpty(), qPrintable("stem picker: " + problems.join("\n")));
            // Guards against an empty pass: a picker that showed no numbers would have none out of
            // order.
            QVERIFY(numbers > 0);
            QVERIFY(std::any_of(picker->shown().begin(), picker->shown().end(), [&](const core::ItemPtr& shown) { return shown->variantId == variant; }));
        }
    }

    // A cashier sees neither the cost nor the margin.
    void cashierSeesNoCost()
    {
        start(QStringLiteral("ru"));
        // Only the client's session changes: the token and org stay, and the user gets the cashier
        // role. The server still receives the same token, so it is the screens that must leave the
        // cost out.
        const QJsonObject user{{"id", "u-cashier"}, {"role", "cashier"}};
        QJsonObject answer{{"token", core::Api::instance().token()}, {"user", user}, {"org", *core::Session::instance().org()}};
        runTask(core::Session::instance().signIn(answer));
        auto* screen = new BouquetListingScreen(QStringLiteral("bl-010"));
        env->show(screen, 480, 900);
        QTRY_VERIFY(!screen->editor()->loading);
        settle();
        QVERIFY(!env->showsText(core::tr(QStringLiteral("fl_components_cost"))));
        QVERIFY(!env->showsText(core::tr(QStringLiteral("fl_margin"))));
        // What the customer pays must still be there, which shows that the page did load and that
        // only the cost and margin are held back.
        QVERIFY(env->showsText(core::tr(QStringLiteral("fl_customer_pays"))));
        // The wide layout arranges its own figures, so hiding the cost in the narrow one proves
        // nothing about it.
        env->window.resize(1360, 900);
        settle();
        QVERIFY(!env->showsText(core::tr(QStringLiteral("fl_components_cost"))));

        auto* ready = new BouquetScreen(readyRecord(QStringLiteral("bq-demo-1")));
        env->show(ready, 1360, 900);
        settle();
        QVERIFY(ready->isDesktop());
        QVERIFY(named<QWidget>(ready, QStringLiteral("priceFigure")));
        QVERIFY(!named<QWidget>(ready, QStringLiteral("costFigure")));
        QVERIFY(!named<QWidget>(ready, QStringLiteral("differenceFigure")));
        QVERIFY(!env->showsText(core::tr(QStringLiteral("cost_price"))));
    }

    void newListingSaved()
    {
        start(QStringLiteral("ru"));
        auto* screen = new BouquetListingScreen(std::nullopt);
        std::optional<bool> closed;
        // The optional separates "not closed yet" from "closed with false". Closing without a
        // result is stored as false, so only a reported change passes the check below.
        screen->close = [&closed](std::optional<bool> r) { closed = r.value_or(false); };
        env->show(screen, 480, 900);
        settle();
        QVERIFY(env->showsText(core::tr(QStringLiteral("fl_new_listing"))));
        // A listing that is not saved yet offers no active switch, unlike the existing one in
        // listingEditor.
        QVERIFY(!named<QWidget>(screen, QStringLiteral("activeSwitch")));
        auto* save = named<kit::KitButton>(screen, QStringLiteral("saveListing"));
        QVERIFY(save && !save->isEnabled());
        // Nobody types a price here: the one stem added brings its 12 000 into the price field.
        // The listing still lacks a name, which is typed next.
        screen->editor()->addItem(*core::Store::instance().byVariant(QStringLiteral("var-009-1")));
        settle(50);
        QCOMPARE(screen->priceField()->text(), QStringLiteral("12 000"));
        QTest::keyClicks(screen->nameField(QStringLiteral("ru")), QStringLiteral("Gerbera mix"));
        settle(50);
        // Found by name again and not through the earlier pointer, so the check holds even if the
        // edits rebuilt the button.
        QVERIFY(named<kit::KitButton>(screen, QStringLiteral("saveListing"))->isEnabled());
        screen->save();
        QTRY_VERIFY(closed.has_value());
        QVERIFY(*closed);
        const auto rows = env->server.api().rows(QStringLiteral("org-demo"), QStringLiteral("bouquetListings"));
        // The server appends new rows, so the saved listing is the last one.
        QCOMPARE(rows.last().value("name").toString(), QStringLiteral("Gerbera mix"));
    }

    void bouquetsTab_data() { langs_data(); }
    void bouquetsTab()
    {
        QFETCH(QString, lang);
        start(lang);
        auto* screen = new BouquetsScreen;
        env->show(screen, 480, 900);
        settle(300);
        QVERIFY(!screen->isDesktop());
        QTRY_COMPARE(countVisible<QWidget>(screen, QStringLiteral("listingCard")), 4);
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquets_listings_grid_") + lang, 480, 900);

        // On the narrow page a section is chosen by its key. The list is fetched after the choice,
        // hence the wait before its rows are counted.
        screen->select(QStringLiteral("available"));
        QTRY_VERIFY(!screen->loading());
        settle();
        QCOMPARE(countVisible<QWidget>(screen, QStringLiteral("readyRow")), 2);
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquets_tab_available_") + lang, 480, 900);

        env->window.resize(1360, 900);
        settle(300);
        QVERIFY(screen->isDesktop());
        // The desktop view loads its own data once the window is wide, so the narrow page having
        // finished loading says nothing about it.
        BouquetsPcView* pc = screen->pcView();
        QTRY_VERIFY(!pc->loading());
        settle();
        QCOMPARE(countVisible<QWidget>(pc, QStringLiteral("readyCard")), 2);
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquets_desktop_ready_") + lang, 1360, 900);
        // Tab 2 holds the listings and tab 1 the recipes, while the ready bouquets are what the
        // view opens with. Each switch is followed by a wait, since counting during a load could
        // see the wrong number of cards.
        pc->setTab(2);
        QTRY_VERIFY(!pc->loading());
        settle();
        QCOMPARE(countVisible<QWidget>(pc, QStringLiteral("listingCard")), 4);
        testsupport::grabToPng(&env->window, QStringLiteral("bouquets_desktop_listings_") + lang, 1360, 900);
        pc->setTab(1);
        QTRY_VERIFY(!pc->loading());
        settle();
        QCOMPARE(countVisible<QWidget>(pc, QStringLiteral("canMakePill")), 4);
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquets_desktop_recipes_") + lang, 1360, 900);
        pc->setSearch(QStringLiteral("пион"));
        settle();
    }

    void publishSwitchRollsBack()
    {
        start(QStringLiteral("ru"));
        auto* pc = new BouquetsPcView;
        env->show(pc, 1360, 900);
        pc->setTab(2);
        QTRY_VERIFY(!pc->loading());
        // Reads the view's own copy of the listings and not the server's, because the test is
        // about what the switch shows before and after the answer. An unknown id counts as off.
        const auto isOn = [pc](const QString& id) {
            for (const QJsonObject& l : pc->listings())
                if (l.value("id").toString() == id) return l.value("showOnStorefront").toBool();
            return false;
        };
        pc->publish(QStringLiteral("bl-010"), false);
        // The view changes at once, with no wait for the server. The stored row follows a little
        // later, so that check has to poll. It reads the last row, which is bl-010 in the demo
        // shop.
        QVERIFY(!isOn(QStringLiteral("bl-010")));
        QTRY_VERIFY(!env->server.api().rows("org-demo", "bouquetListings").last().value("showOnStorefront").toBool());
        // Its answer is in, not only applied by the server: a change of the
        // listing made while it is still open would wait behind it in the
        // queue instead of going out.
        QTRY_VERIFY(core::OpenWrites::instance().entries().isEmpty());
        // A refusal flips the switch back and says why.
        env->server.api().route("PATCH", QStringLiteral("/bouquet-listings/:id"),
                                 [](testsupport::DevApi::Call&) { return testsupport::DevApi::error(409, QStringLiteral("Listing is locked")); });
        // From here the replaced route answers a listing change with 409. The switch must go on
        // immediately and come back off when the refusal arrives, so both states are checked, in
        // that order.
        pc->publish(QStringLiteral("bl-010"), true);
        QVERIFY(isOn(QStringLiteral("bl-010")));  // at once, before the answer
        QTRY_VERIFY(!isOn(QStringLiteral("bl-010")));
        QTRY_VERIFY(kit::currentToast(&env->window));
        QCOMPARE(kit::currentToast(&env->window)->text(), QStringLiteral("Listing is locked"));
        // One request for the accepted change and one for the refused one: a refusal is not sent
        // again.
        QCOMPARE(count(QStringLiteral("PATCH /bouquet-listings/bl-010")), 2);
        QVERIFY(!env->server.api().rows("org-demo", "bouquetListings").last().value("showOnStorefront").toBool());
    }

    void assemblyForm_data() { langs_data(); }
    void assemblyForm()
    {
        QFETCH(QString, lang);
        start(lang);
        auto* form = new BouquetFormScreen;
        QList<core::ItemPtr> picks{core::Store::instance().byVariant(QStringLiteral("var-001-2")),
                                   core::Store::instance().byVariant(QStringLiteral("var-018-1")),
                                   core::Store::instance().byVariant(QStringLiteral("var-025-1"))};
        // Replaces the stem picker, so no dialog opens and each call hands over the next item. The
        // list is captured by reference and has three entries, so add may be called three times at
        // most.
        form->pickItem = [&picks](QWidget*) -> QCoro::Task<core::ItemPtr> {
            core::ItemPtr next = picks.takeFirst();
            co_return next;
        };
        std::optional<bool> closed;
        form->close = [&closed](std::optional<bool> r) { closed = r; };
        env->show(form, 640, 900);
        for (int i = 0; i < 3; ++i) {
            form->add();
            // Lets the picked item land on the form before the next add starts, which keeps the
            // lines in the order of the picks.
            settle(30);
        }
        QCOMPARE(form->form().lines.size(), 3);
        // Keyboard focus exists only in an active window. Without this wait, the focusWidget
        // checks below could find nothing.
        QVERIFY(QTest::qWaitForWindowActive(&env->window));
        QTest::keyClicks(form->nameField(), QStringLiteral("Scarlet roses"));
        QTest::keyClicks(form->priceField(), QStringLiteral("450000"));
        QCOMPARE(form->priceField()->text(), QStringLiteral("450 000"));
        // The copies and the stems a line opens with ("1") are typed over
        // from the first click on their fields.
        const QList<QLineEdit*> stems = form->findChildren<QLineEdit*>(QStringLiteral("formLineQty"));
        QCOMPARE(stems.size(), 3);
        QCOMPARE(form->copiesField()->text(), QStringLiteral("1"));
        // Keys go to whatever has the focus, as a user's would. If a click only placed the cursor,
        // typing 3 beside the opening 1 would give 13 or 31, so an exact "3" proves that the old
        // text was selected. The third line is left at 1.
        for (const auto& [field, typed] : {std::pair{form->copiesField(), "3"}, std::pair{stems.at(0), "11"},
                                           std::pair{stems.at(1), "5"}}) {
            QCOMPARE(field->text(), QStringLiteral("1"));
            QTest::mouseClick(field, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), field);
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(typed));
        }
        QCOMPARE(form->form().copiesText, QStringLiteral("3"));
        QCOMPARE(form->form().lines.at(0).qtyText, QStringLiteral("11"));
        QCOMPARE(form->form().lines.at(1).qtyText, QStringLiteral("5"));
        settle();
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquet_assembly_form_") + lang, 640, 900);
        form->save();
        QTRY_VERIFY(closed.has_value());
        // Read back from the server after the form has closed. The new bouquet comes first in the
        // list, and its stock equals the 3 copies typed.
        const QList<QJsonObject> available = runTask(fetchReadyBouquets(QStringLiteral("available")));
        QCOMPARE(available.first().value("name").toString(), QStringLiteral("Scarlet roses"));
        QCOMPARE(available.first().value("stock").toDouble(), 3.0);
    }

    void readyBouquet_data() { langs_data(); }
    void readyBouquet()
    {
        QFETCH(QString, lang);
        start(lang);
        auto* screen = new BouquetScreen(readyRecord(QStringLiteral("bq-demo-1")));
        std::optional<bool> closed;
        screen->close = [&closed](bool r) { closed = r; };
        env->show(screen, 480, 900);
        settle();
        QVERIFY(!screen->isDesktop());
        QCOMPARE(countVisible<QWidget>(screen, QStringLiteral("componentRow")), 4);
        QVERIFY(named<QWidget>(screen, QStringLiteral("makeMore")));
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquet_ready_phone_") + lang, 480, 900);
        env->window.resize(1360, 900);
        settle();
        QVERIFY(screen->isDesktop());
        QVERIFY(named<QWidget>(screen, QStringLiteral("materials")));
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquet_ready_desktop_") + lang, 1360, 900);

        // Copies: 0 or a negative number never goes out.
        screen->answer = [](const QString&) { return std::optional<QString>(QStringLiteral("0")); };
        screen->restock();
        // There is no event to wait for when nothing should be sent, so a fixed pause gives a
        // wrong request time to appear in the count.
        settle();
        QCOMPARE(count(QStringLiteral("POST /composites/bq-demo-1/restock")), 0);
        // Fifteen roses a bouquet with twelve in stock: the refusal names them.
        screen->answer = [](const QString&) { return std::optional<QString>(QStringLiteral("2")); };
        // Two more copies need 2 × 15 = 30 roses, so this request does go out and the server
        // refuses it.
        screen->restock();
        QTRY_COMPARE(count(QStringLiteral("POST /composites/bq-demo-1/restock")), 1);
        QTRY_VERIFY(kit::currentToast(&env->window) && kit::currentToast(&env->window)->text().contains(QStringLiteral("Rose Freedom")));
        QVERIFY(kit::currentToast(&env->window)->isError());
        // The record is compared only once the operation has ended. The refused restock must leave
        // the stock at 2.
        QTRY_VERIFY(!screen->ops()->busy);
        QCOMPARE(screen->ops()->record.value("stock").toDouble(), 2.0);
        screen->back();
        // An unset value reads as true here, so the line fails both when the screen did not close
        // and when it closed claiming a change.
        QVERIFY(!closed.value_or(true));
    }

    // The shell's Back key closes the page with whether anything changed,
    // so the lists behind it reload.
    void readyBouquetBackKey_data()
    {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("untouched") << false;
        QTest::newRow("renamed") << true;
    }
    void readyBouquetBackKey()
    {
        QFETCH(bool, renamed);
        start(QStringLiteral("ru"));
        // An empty page at the bottom gives Back something to return to when the bouquet screen is
        // popped.
        env->show(new QWidget, 480, 900);
        auto* screen = new BouquetScreen(readyRecord(QStringLiteral("bq-demo-1")));
        // The task finishes when the pushed page is popped, so it is kept and awaited only after
        // Back. Awaiting it here would block the test.
        auto pushed = kit::AppRoute::push(env->navigator->topRoute()->page(), screen, kit::AppRoute::formWidth);
        settle();
        if (renamed) {
            screen->answer = [](const QString&) { return std::optional<QString>(QStringLiteral("Morning roses")); };
            screen->rename();
            QTRY_COMPARE(screen->ops()->record.value("name").toString(), QStringLiteral("Morning roses"));
            // Back is pressed only after the rename has ended, so the result reflects a finished
            // operation and not one still under way.
            QTRY_VERIFY(!screen->ops()->busy);
        }
        QVERIFY(env->navigator->back());
        const QVariant result = runTask(std::move(pushed));
        // The untouched row has to deliver an explicit false. A missing value would also convert
        // to false, so validity is checked first.
        QVERIFY(result.isValid());
        QCOMPARE(result.toBool(), renamed);
    }

    void recipeInlineInASaleDetail_data() { langs_data(); }
    void recipeInlineInASaleDetail()
    {
        QFETCH(QString, lang);
        start(lang);
        // The widgets below are requested through the shell's feature functions, so the bouquets
        // have to register with the shell first.
        bouquets::registerFeature();
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(16, 16, 16, 16);
        col->addWidget(new QLabel(QStringLiteral("Red roses, 15 × 1")));
        // Given only a bouquet's id and no snapshot, the view has to fetch its lines. That is why
        // its header carries no count before it is opened, while the one with a snapshot shows (2)
        // straight away.
        QWidget* fetched = shell::features::recipeInline(QStringLiteral("bq-demo-1"), std::nullopt, {});
        QVERIFY(fetched);
        col->addWidget(fetched);
        col->addWidget(new QLabel(QStringLiteral("Peony cloud × 1")));
        // The two lines differ on purpose in their form: one has "name" with its quantity as a
        // string, the other "productName" with a number. The empty variantName must add nothing to
        // "Peony".
        const QJsonArray snapshot{QJsonObject{{"productId", "prd-008"}, {"name", "Peony"}, {"variantName", ""}, {"quantity", "7"}},
                                  QJsonObject{{"productName", "Kraft paper"}, {"quantity", 2}}};
        auto* stored = qobject_cast<RecipeInline*>(shell::features::recipeInline(std::nullopt, QStringLiteral("bl-010"), snapshot));
        col->addWidget(stored);
        col->addStretch(1);
        env->show(page, 480, 600);
        QCOMPARE(stored->headerText(), core::tr(QStringLiteral("composition")) + QStringLiteral(" (2)"));
        auto* inlineView = qobject_cast<RecipeInline*>(fetched);
        QCOMPARE(inlineView->headerText(), core::tr(QStringLiteral("composition")));
        inlineView->toggle();
        stored->toggle();
        // Opening the view starts the fetch, and lines stays empty until the answer is in.
        QTRY_VERIFY(inlineView->lines().has_value());
        settle();
        QCOMPARE(inlineView->lines()->size(), 4);
        QCOMPARE(compositionLineName(stored->lines()->at(0)), QStringLiteral("Peony"));
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquet_recipe_inline_") + lang, 480, 600);
    }

    void generatedCard_data() { langs_data(); }
    void generatedCard()
    {
        QFETCH(QString, lang);
        start(lang);
        bouquets::registerFeature();
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        auto* card = qobject_cast<GeneratedBouquetsCard*>(shell::features::generatedBouquetsCard(QStringLiteral("ord-demo-1")));
        QVERIFY(card);
        col->addWidget(card);
        col->addStretch(1);
        env->show(page, 560, 1000);
        // The card loads the order's bouquets by itself. One of the two is already assembled, so
        // one finished line and one assemble button are expected.
        QTRY_COMPARE(card->bouquets().size(), 2);
        settle();
        QCOMPARE(countVisible<QWidget>(card, QStringLiteral("assembledLine")), 1);
        QCOMPARE(countVisible<QWidget>(card, QStringLiteral("assemble")), 1);
        checkTexts();
        testsupport::grabToPng(&env->window, QStringLiteral("bouquet_generated_card_") + lang, 560, 1000);

        // Edited through its controls and left by Back: the card shows what it
        // showed, and the server keeps the recipe it had.
        const QJsonObject before = card->bouquets().first();
        // Takes the visible names, quantities and budget as "object name:text" in the order found,
        // so one comparison covers changed, missing and moved lines.
        const auto shownOf = [card] {
            QStringList out;
            for (QLabel* l : card->findChildren<QLabel*>())
                if (l->isVisibleTo(card) && (l->objectName() == "recipeLineName" || l->objectName() == "recipeLineQty" ||
                                             l->objectName() == "budgetLine"))
                    out << l->objectName() + ':' + l->text();
            return out;
        };
        // Looks at the server's stored row, since a card that looks unchanged would not show that
        // an edit had been saved. A missing row gives an empty object.
        const auto storedRecipe = [this] {
            for (const QJsonObject& g : env->server.api().rows("org-demo", "generatedBouquets"))
                if (g.value("id").toString() == "gb-demo-1") return g;
            return QJsonObject();
        };
        const QStringList shownBefore = shownOf();
        const QJsonObject storedBefore = storedRecipe();
        QVERIFY(!shownBefore.isEmpty());
        card->edit(before);
        GeneratedRecipeEditor* editor = nullptr;
        // The editor opens asynchronously, so the search is repeated until it is found. The
        // doubled parentheses mark the assignment inside the condition as intended.
        QTRY_VERIFY((editor = env->window.findChild<GeneratedRecipeEditor*>()));
        settle();
        const int lines = countVisible<QWidget>(editor, QStringLiteral("generatedLine"));
        QVERIFY(lines >= 2);
        named<QToolButton>(editor, QStringLiteral("removeLine"))->click();
        QTRY_COMPARE(countVisible<QWidget>(editor, QStringLiteral("generatedLine")), lines - 1);
        // Plus on the first line shows one stem more.
        const double stems = core::asNum(editor->recipe().lines.first().value("quantity"));
        // Searched anew at each call, because an edit may replace the row widgets and a kept
        // pointer could dangle. The cast gives both returns one type, which the lambda's deduced
        // return type requires.
        const auto firstLine = [editor] {
            for (QWidget* line : editor->findChildren<QWidget*>(QStringLiteral("generatedLine")))
                if (line->isVisibleTo(editor)) return line;
            return static_cast<QWidget*>(nullptr);
        };
        const auto firstQuantity = [&firstLine] {
            QWidget* line = firstLine();
            QLabel* qty = line ? named<QLabel>(line, QStringLiteral("quantity")) : nullptr;
            return qty ? qty->text() : QString();
        };
        // The expected text goes through the same formatter as a quantity on screen. Checking it
        // before the click shows that the later value comes from the plus.
        QCOMPARE(firstQuantity(), core::formatQty(stems));
        named<QToolButton>(firstLine(), QStringLiteral("plus"))->click();
        QTRY_COMPARE(firstQuantity(), core::formatQty(stems + 1));
        // With the price typed as well, a removed line, a changed quantity and a new price are all
        // waiting when Back is pressed.
        QTest::keyClicks(editor->priceField(), QStringLiteral("7"));
        testsupport::grabToPng(&env->window, QStringLiteral("bouquet_generated_editor_") + lang, 560, 1000);
        QVERIFY(env->navigator->back());
        // Either ending will do: the editor may already be destroyed or may only be hidden while
        // it waits for deletion.
        QTRY_VERIFY(!env->window.findChild<GeneratedRecipeEditor*>() || !env->window.findChild<GeneratedRecipeEditor*>()->isVisible());
        settle();
        // The discarded edit is checked on four levels: the texts shown, the card's own record,
        // the server's row, and the absence of any recipe request. The last also rules out a save
        // that was undone afterwards.
        QCOMPARE(shownOf(), shownBefore);
        QCOMPARE(card->bouquets().first(), before);
        QCOMPARE(storedRecipe(), storedBefore);
        QCOMPARE(count(QStringLiteral("PATCH /generated-bouquets/gb-demo-1/recipe")), 0);

        // The record taken before the edit can still be used, since nothing changed. The card
        // first clears its assembling id and then shows the second bouquet as assembled, so both
        // are waited for.
        card->assemble(before);
        QTRY_VERIFY(!card->assemblingId());
        QTRY_COMPARE(countVisible<QWidget>(card, QStringLiteral("assembledLine")), 2);
    }
};

KESTROVA_TEST(BouquetScreensTest)
#include "test_bouquet_screens.moc"
