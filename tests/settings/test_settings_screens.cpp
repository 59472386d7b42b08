/*
 * Drives the settings screens against a fake HTTP server and checks what the user sees together
 * with the requests that were sent. A test registers its replies on env->server, shows a widget in
 * the environment's window, acts on it through its methods or by clicks and keys, then compares
 * toasts, route depth, widget state and recorded bodies. Replies have to be registered before the
 * widget that asks for them is shown. The session, the offline queue and the store are
 * process-wide instances, so tests read them directly and compare with a count taken beforehand,
 * or restore them, where leftovers would matter.
 */
#include "test_registry.h"

#include "settings/settings_data.h"
#include "settings/settings_money.h"
#include "settings/settings_online.h"
#include "settings/settings_people.h"
#include "settings/settings_screen.h"
#include "settings/settings_shop.h"
#include "settings/settings_ai.h"
#include "settings/settings_storefront.h"

#include "core/disk.h"
#include "core/formatting.h"
#include "core/store.h"
#include "kit/detached.h"
#include "kit/receipt_preview.h"
#include "kit/settings_kit.h"
#include "platform/platform_services.h"

#include "settings_env.h"
#include "screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTemporaryDir>
#include <QtTest>

using namespace settings;
using namespace settingstest;

// Each private slot is a test, apart from the four Qt hooks and the _data slots, which supply the
// rows for the slot of the same name. Qt Test runs init() and cleanup() around each row, so rows
// share nothing through env. Q_OBJECT in a .cpp file is why the .moc file has to be included at
// the end.
class SettingsScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsEnv> env;

    // Answers only the GET of the shop; a test that saves registers its own PATCH reply. Tests
    // pass another JSON object when a field matters to them, such as a slug or a name with markup
    // in it. It needs env, so it can be called only after init().
    void serveShop(const char* org = R"({"id":"o1","name":"Lilac Petal","phone":"+998901234567","storeType":"flowers",
                                           "defaultCurrency":"UZS","timezone":"Asia/Tashkent","defaultLanguage":"ru"})")
    {
        env->server.on("GET", "/api/v1/organizations/me", FakeReply::json(obj(org)));
    }

private Q_SLOTS:
    // Runs once, before the first init(), so the theme is in place before any widget is built.
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        // A new environment for each row: no recorded request, reply or open route is carried over
        // from the one before.
        env = std::make_unique<SettingsEnv>();
        env->signIn();
        env->server.on("GET", "/api/v1/invitations", FakeReply::json(QJsonArray()));
    }
    // Qt calls this after a failed check too, since a failing check only returns from the test
    // slot. The environment is therefore torn down before the next init() in either case.
    void cleanup() { env.reset(); }

    // A wide window opens on the shop group with its first tab; narrowed it
    // lists the groups, whose pages show a strip only for several tabs.
    void wideAndNarrow()
    {
        serveShop();
        auto* screen = env->show(new SettingsScreen, 1280, 800);
        // The layout follows from resize events, so the state is awaited instead of read right
        // after show().
        QTRY_VERIFY(screen->isWide());
        QCOMPARE(screen->selectedGroup(), QStringLiteral("tab_shop"));
        auto* page = qobject_cast<SettingsGroupPage*>(screen->pane()->topRoute()->page());
        QVERIFY(page);
        QCOMPARE(page->selectedIndex(), 0);
        QVERIFY(qobject_cast<ShopTab*>(page->content()));
        QVERIFY(page->tabStrip());

        // An editor open in the pane stays while its group is tapped again
        // and goes when another group is chosen.
        screen->pane()->pushRouteNow(new kit::AppRoute(new QWidget, kit::AppRoute::formWidth));
        // Depth 2 is the group's page with the editor on top of it.
        QCOMPARE(screen->pane()->depth(), 2);
        screen->selectGroup(QStringLiteral("tab_shop"));
        QCOMPARE(screen->pane()->depth(), 2);
        screen->selectGroup(QStringLiteral("tab_data"));
        QTRY_COMPARE(screen->pane()->depth(), 1);
        auto* dataPage = qobject_cast<SettingsGroupPage*>(screen->pane()->topRoute()->page());
        // The data group has a single tab, so even the wide layout draws no strip for it.
        QVERIFY(!dataPage->tabStrip());
        QVERIFY(qobject_cast<DataTab*>(dataPage->content()));

        // 900 is already narrow for this screen, unlike for PaymentMethodsTab, which is wide from
        // 900 on.
        env->window->resize(900, 800);
        QTRY_VERIFY(!screen->isWide());
        screen->openGroup(QStringLiteral("v3_sg_ai"));
        // Narrow, a group opens as a route on the window's navigator and not in the screen's own
        // pane, so the depth is read from env->navigator.
        QTRY_COMPARE(env->navigator->depth(), 2);
        auto* narrowPage = env->navigator->topRoute()->page()->findChild<SettingsGroupPage*>();
        QVERIFY(narrowPage);
        QVERIFY(!narrowPage->tabStrip());
        QCOMPARE(narrowPage->layout()->contentsMargins(), QMargins(12, 12, 12, 12));

        env->navigator->pop();
        env->window->resize(1280, 800);
        QTRY_VERIFY(screen->isWide());
        // Widening starts from the shop group again; neither tab_data, chosen before, nor
        // v3_sg_ai, opened while narrow, is kept as the selection.
        QCOMPARE(screen->selectedGroup(), QStringLiteral("tab_shop"));
    }

    // Selecting another tab and back creates the tab's view again, which loads again.
    void tabsLoadAgain()
    {
        // All three lists are served empty, so that the roles tab can finish loading whichever of
        // them it reads.
        env->server.on("GET", "/api/v1/roles", FakeReply::json(QJsonArray()));
        env->server.on("GET", "/api/v1/locations", FakeReply::json(QJsonArray()));
        env->server.on("GET", "/api/v1/users", FakeReply::json(QJsonArray()));
        serveShop();
        auto* page = env->show(new SettingsGroupPage(QStringLiteral("tab_shop"), true));
        page->selectTab(3);
        QVERIFY(qobject_cast<RolesTab*>(page->content()));
        // The first request must have arrived before the tab is left. Otherwise the view could go
        // before it had asked, and the count of 2 below would no longer show that the second view
        // loaded for itself.
        QTRY_COMPARE(env->server.count("GET", "/api/v1/roles"), 1);
        page->selectTab(0);
        page->selectTab(3);
        QTRY_COMPARE(env->server.count("GET", "/api/v1/roles"), 2);
        // An index past the last tab is ignored: the selection stays at 3.
        page->selectTab(9);
        QCOMPARE(page->selectedIndex(), 3);
    }

    // A list that loses its last entry shows no bar: F5 goes with the old
    // refresh button and reads nothing that was freed with it.
    void refreshKeyGoesWithTheLastEntry_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("tab");  // 0 tags and sources, 1 currencies, 2 roles
        QTest::addRow("tags") << "/tags" << 0;
        QTest::addRow("order sources") << "/order-sources" << 0;
        QTest::addRow("customer sources") << "/customer-sources" << 0;
        QTest::addRow("currencies") << "/org-currencies" << 1;
        QTest::addRow("roles") << "/roles" << 2;
    }
    // Shows a list with one entry, empties it on the server and refreshes by the button. The
    // button must vanish, its shortcut must be dead, and pressing F5 must not add to the one
    // request that the click made.
    void refreshKeyGoesWithTheLastEntry()
    {
        QFETCH(QString, path);
        QFETCH(int, tab);
        // One row carries the fields for all the lists under test. The reply reads rows by
        // reference at the time of each request, so assigning to it later changes the next answer
        // without registering a new reply.
        QJsonArray rows{QJsonObject{{"id", "e1"}, {"name", "Only one"}, {"code", "USD"}, {"currencyCode", "USD"}}};
        env->server.on("GET", "/api/v1" + path, [&rows](const testsupport::RecordedRequest&) { return FakeReply::json(rows); });
        env->server.on("GET", "/api/v1/currencies", FakeReply::json(QJsonArray{QJsonObject{{"code", "USD"}}}));
        // The casts give the conditional one common type; pointers to three different tab classes
        // would not compile there.
        QWidget* page = tab == 0   ? static_cast<QWidget*>(new NamedColorTab(path, QStringLiteral("tags_empty")))
                        : tab == 1 ? static_cast<QWidget*>(new CurrenciesTab)
                                   : static_cast<QWidget*>(new RolesTab);
        env->show(page, 900, 700);
        // Guarded, because the button is destroyed when the list is drawn anew.
        QPointer<QAbstractButton> refresh;
        QTRY_VERIFY((refresh = page->findChild<QAbstractButton*>(QStringLiteral("refreshButton"))) != nullptr);
        // Counted once the list is on screen, so the checks below depend only on the requests made
        // after this point.
        const int loads = env->server.count("GET", "/api/v1" + path);

        rows = QJsonArray();  // the last entry was deleted
        // The cached copy of the one-entry list goes too, so that the refresh has to take the
        // empty list from the server.
        runTask(core::Offline::instance().clearCache());
        refresh->click();
        QTRY_VERIFY(page->findChildren<QAbstractButton*>(QStringLiteral("refreshButton")).isEmpty());
        // An old shortcut may still be a child of the page while its deletion is pending. That is
        // allowed, but it must be disabled by then.
        for (QShortcut* key : page->findChildren<QShortcut*>(QStringLiteral("refreshShortcut")))
            QVERIFY(!key->isEnabled());
        QTRY_COMPARE(env->server.count("GET", "/api/v1" + path), loads + 1);
        page->setFocus();
        QTest::keyClick(page, Qt::Key_F5);
        // That something does not happen cannot be awaited, so a stray request gets 50 ms to show
        // up before the count is compared.
        QTest::qWait(50);
        QCOMPARE(env->server.count("GET", "/api/v1" + path), loads + 1);
    }

    // The two rows sit on either side of the limit: 899 is the last narrow width and 900 the first
    // wide one.
    void paymentMethodsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("899") << 899 << false;
        QTest::newRow("900") << 900 << true;
    }
    // A wide tab has an editor at its side and so needs a selection from the start: it takes the
    // first row, pm1. A narrow tab must have no side editor.
    void paymentMethodsWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        env->server.on("GET", "/api/v1/payment-methods",
                       FakeReply::json(arr(R"([{"id":"pm1","name":"Cash","type":"cash"},{"id":"pm2","name":"Card","type":"card","isActive":false}])")));
        auto* tab = env->show(new PaymentMethodsTab, width, 700);
        QTRY_COMPARE(tab->state().rows.size(), 2);
        QCOMPARE(tab->isWide(), wide);
        QCOMPARE(tab->sideEditor() != nullptr, wide);
        if (wide) QCOMPARE(tab->selection().value_or(""), QStringLiteral("pm1"));
    }

    // A method that sales used cannot go: the server's 409 reads "pm_in_use".
    void paymentMethodInUse()
    {
        env->server.on("DELETE", "/api/v1/payment-methods/pm1", FakeReply::error(409, "Payment method is used by sales"));
        auto* editor = env->show(new PaymentMethodEditScreen(obj(R"({"id":"pm1","name":"Cash","type":"cash"})"), false));
        QCOMPARE(editor->type(), QStringLiteral("cash"));
        // remove() is started but not awaited yet: it stops at the confirmation dialog. Running it
        // to its end here would wait for an answer that only the next line gives.
        auto removing = editor->remove();
        QVERIFY(env->answer("confirmButton"));
        runTask(std::move(removing));
        QTRY_COMPARE(env->toastText(), core::tr("pm_in_use"));
        QCOMPARE(env->navigator->depth(), 1);
    }

    // A switched method that the server refuses goes back and says why.
    void paymentSwitchFails()
    {
        // The row has no isActive field and still counts as active, so the switch starts as on.
        env->server.on("GET", "/api/v1/payment-methods", FakeReply::json(arr(R"([{"id":"pm1","name":"Cash","type":"cash"}])")));
        env->server.on("PATCH", "/api/v1/payment-methods/pm1", FakeReply::error(400, "Nope"));
        auto* tab = env->show(new PaymentMethodsTab, 1000, 700);
        QTRY_COMPARE(tab->state().rows.size(), 1);
        // runTask() returns once the refusal has been handled, so the row and the toast can be
        // compared at once.
        runTask(tab->toggle(QStringLiteral("pm1"), false));
        QVERIFY(isActiveRecord(tab->state().rows.first()));
        QCOMPARE(env->toastText(), QStringLiteral("Nope"));
    }

    // A cashier is created online with the password in the body; offline
    // the editor says "need_online" and nothing waits in the queue.
    void createCashier_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    // Fills in the editor and saves. Online it must close and have posted exactly the expected
    // body; offline it must stay open, ready for another try, with the password nowhere in the
    // queue.
    void createCashier()
    {
        QFETCH(bool, online);
        // Offline is played by a server that closes the connection without an answer.
        env->server.on("POST", "/api/v1/users",
                       online ? FakeReply::json(obj(R"({"id":"u9","name":"Aziza"})"), 201) : FakeReply::close());
        const QList<QJsonObject> locations{obj(R"({"id":"L1","name":"Main"})"), obj(R"({"id":"L2","name":"Kiosk"})")};
        auto* editor = new UserEditScreen(std::nullopt, {obj(R"({"id":"r1","name":"Florist"})")}, locations);
        // An empty route goes below the editor, so that closing the editor shows as a drop in
        // depth from 2 to 1.
        env->navigator->pushRouteNow(new kit::Route(new QWidget));
        env->window->resize(900, 700);
        env->window->show();
        env->navigator->pushRouteNow(new kit::AppRoute(editor, kit::AppRoute::formWidth));
        // A new user starts as a cashier with a fixed role, not with the custom role r1 that was
        // passed in.
        QCOMPARE(editor->roleChoice(), QStringLiteral("fixed:cashier"));
        QCOMPARE(editor->locationBoxes().size(), 2);
        QCOMPARE(editor->passwordField()->echoMode(), QLineEdit::Password);
        // The spaces around the name must be gone in the posted body.
        editor->nameField()->setText(" Aziza ");
        editor->emailField()->setText("aziza@demo.uz");
        editor->passwordField()->setText("s3cret-pass");
        // Ticking only the second box must give locationIds of just L2.
        editor->locationBoxes().at(1)->setChecked(true);
        // Compared with the size after the save, so entries already in the queue do not matter.
        const int queued = int(core::Offline::instance().ownQueue().size());
        runTask(editor->save());
        if (online) {
            QTRY_COMPARE(env->navigator->depth(), 1);
            // The whole object is compared, so an extra field in the body fails the test as much
            // as a missing one.
            const QJsonObject body = env->server.requests("POST", "/api/v1/users").first().json().toObject();
            QCOMPARE(body, obj(R"({"name":"Aziza","role":"cashier","locationIds":["L2"],"email":"aziza@demo.uz","password":"s3cret-pass"})"));
        } else {
            QTRY_COMPARE(env->toastText(), core::tr("need_online"));
            QCOMPARE(env->navigator->depth(), 2);
            QVERIFY(!editor->busy());
            QCOMPARE(int(core::Offline::instance().ownQueue().size()), queued);
            // Each queued entry is searched as JSON text, which finds the password under whatever
            // key or depth it might be stored.
            for (const QJsonObject& entry : core::Offline::instance().queue())
                QVERIFY(!QJsonDocument(entry).toJson().contains("s3cret-pass"));
        }
    }

    // A till switch that the server refuses returns to what it was.
    void tillSwitchRollsBack()
    {
        serveShop();
        env->server.on("PATCH", "/api/v1/organizations/me", FakeReply::error(500, "Server is tired"));
        auto* tab = env->show(new ShopTab);
        QTRY_VERIFY(!tab->loading());
        kit::SwitchRow* hold = tab->switchRow(QStringLiteral("posShowHold"));
        QVERIFY(hold);
        QVERIFY(hold->toggle()->isChecked());  // no settings: the hold switch reads on
        hold->toggle()->click();
        // The toast comes with the refusal, so once it is there the switch can be checked for its
        // return.
        QTRY_COMPARE(env->toastText(), QStringLiteral("Server is tired"));
        QVERIFY(hold->toggle()->isChecked());
        // Rolling back leaves no entry for the flag, not even one set to true: the settings are as
        // empty as before the tap.
        QVERIFY(tab->tillSettings().isEmpty());
        // Only the flag that was tapped is sent, not the whole set of till settings.
        QCOMPARE(env->server.requests("PATCH", "/api/v1/organizations/me").first().json().toObject(),
                 obj(R"({"posShowHold":false})"));
    }

    // A save, a till switch or a logo whose answer comes back after the
    // owner signed out, or after another shop or user was signed in, is not
    // merged into the session current then: its shop keeps its own name,
    // currency, store type and settings, on screen and in its stored copy.
    void lateAnswerStaysInItsSession_data()
    {
        QTest::addColumn<QString>("action");  // save, flag, logo
        QTest::addColumn<QString>("change");  // out, shop, user
        // Every action meets every change, which makes nine rows.
        for (const char* action : {"save", "flag", "logo"})
            for (const char* change : {"out", "shop", "user"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(action, change))) << action << change;
    }
    // Starts a request, changes the session while the answer is held back, then lets the answer
    // in. Nothing may differ from the state noted just before the release: no signal, the same
    // shop, the same stored session.
    void lateAnswerStaysInItsSession()
    {
        QFETCH(QString, action);
        QFETCH(QString, change);
        serveShop();
        // The replies below wait until this turns true. It is captured by reference, so setting it
        // further down releases them.
        bool answer = false;
        const auto held = [&answer] { return answer; };
        // Currency, store type and settings all differ from those of the sessions signed in below,
        // so a merge of any of them would show.
        env->server.on("PATCH", "/api/v1/organizations/me",
                       FakeReply::json(obj(R"({"id":"o1","name":"Lilac Petal","defaultCurrency":"EUR","storeType":"general",
                                               "settings":{"shiftsEnabled":true,"posShowHold":false}})")).until(held));
        env->server.on("POST", "/api/v1/organizations/me/logo",
                       FakeReply::json(QJsonObject{{"logoUrl", "https://cdn.example.com/lilac.png"}}).until(held));
        // The logo row needs a real picture on disk: a 40 by 40 image is written and its path is
        // what the platform's image source gives out next.
        QTemporaryDir folder;
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        env->platform->images->next = folder.filePath(QStringLiteral("logo.png"));
        QVERIFY(picture.save(env->platform->images->next));
        auto* tab = env->show(new ShopTab);
        QTRY_VERIFY(!tab->loading());

        // The task starts running when it is created, so the request goes out while the first
        // session is still current.
        QCoro::Task<> running = action == "save" ? tab->save()
                              : action == "flag" ? tab->setFlag(QStringLiteral("shiftsEnabled"), true)
                                                 : tab->uploadLogo();
        const QString path = action == "logo" ? "/api/v1/organizations/me/logo" : "/api/v1/organizations/me";
        // The session may change only after the request has reached the server; before that it
        // would not be a late answer.
        QTRY_COMPARE(env->server.count(action == "logo" ? "POST" : "PATCH", path), 1);
        core::Session& session = core::Session::instance();
        if (change == "out") {
            runTask(session.signOut());
        } else {
            // Only one id changes per row. With "shop" the same user moves to o2. With "user" the
            // shop stays o1, the very id the held answer carries, so comparing shop ids alone
            // would let that answer through.
            const bool shop = change == "shop";
            runTask(session.signIn(QJsonObject{
                {"token", "tok-next"},
                {"user", QJsonObject{{"id", shop ? env->userId : QStringLiteral("other")}, {"name", "Bekzod"}, {"role", "owner"}}},
                {"org", QJsonObject{{"id", shop ? "o2" : "o1"}, {"name", "Rosa"}, {"storeType", "flowers"}, {"currency", "UZS"}}}}));
        }
        // Noted after the change of session and before the answer, so the change itself is part of
        // the expected state.
        const std::optional<QJsonObject> org = session.org();
        const std::optional<QJsonValue> stored = runTask(core::Disk::read(QStringLiteral("session")));
        // Created only now, so the signals of the sign-out or sign-in above are not counted.
        QSignalSpy changed(&session, &core::Session::changed);
        answer = true;
        // The action has to finish normally even though its session is gone; only then do the
        // checks mean that the answer was dropped.
        runTask(std::move(running));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(session.org(), org);
        // Holds after a plain sign-out too, so UZS is what the session reports with nobody signed
        // in.
        QCOMPARE(session.currency(), QStringLiteral("UZS"));
        QCOMPARE(runTask(core::Disk::read(QStringLiteral("session"))), stored);
    }

    // The receipt preview takes the catalog's first three priced items and
    // their total; the shop's name shows as typed; Cancel waits for a save.
    void shopPreviewAndSaving()
    {
        core::Store::SyncAnswers answers;
        const auto product = [](const char* id, const QString& name, double price) {
            return QJsonObject{{"id", id}, {"name", name}, {"variants", QJsonArray{QJsonObject{{"id", QString::fromLatin1(id) + "v"}, {"price", price}}}}};
        };
        // The gift card costs 0 and is passed over. The next three give 15000 + 9000 + 2000 =
        // 26000, and the vase is a fourth priced item that must not be counted.
        answers.products = {product("p1", QStringLiteral("Gift card"), 0), product("p2", QStringLiteral("Rose"), 15000),
                            product("p3", QStringLiteral("Tulip"), 9000), product("p4", QStringLiteral("Ribbon"), 2000),
                            product("p5", QStringLiteral("Vase"), 50000)};
        runTask(core::Store::instance().adoptSyncAnswers(answers));
        serveShop(R"({"id":"o1","name":"<b>Lilac</b>","phone":"+998901234567","storeType":"flowers"})");
        // The delay keeps the save running long enough for the state in between to be checked.
        env->server.on("PATCH", "/api/v1/organizations/me", FakeReply::json(obj(R"({"id":"o1","name":"<b>Lilac</b>"})")).after(400));
        auto* tab = env->show(new ShopTab);
        QTRY_VERIFY(!tab->loading());
        QTRY_VERIFY(tab->preview());
        QCOMPARE(tab->preview()->sampleLineCount(), 3);
        QCOMPARE(tab->preview()->totalText(), core::formatMoney(26000, core::Session::instance().currency()));
        // The label is found by its raw text, tags included. The format is checked as well,
        // because a QLabel left to detect the format itself would draw this name in bold instead
        // of showing the tags.
        QLabel* name = nullptr;
        for (QLabel* l : tab->preview()->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("<b>Lilac</b>")) name = l;
        QVERIFY(name);
        QCOMPARE(name->textFormat(), Qt::PlainText);

        auto* cancel = tab->findChild<QPushButton*>("cancelButton");
        QVERIFY(cancel && cancel->isEnabled());
        // Started but not awaited, so that the form can be looked at while the save is running.
        auto saving = tab->save();
        QVERIFY(tab->saving());
        QVERIFY(!cancel->isEnabled());
        runTask(std::move(saving));
        QVERIFY(!tab->saving());
        // The button is looked up again, because the form may be built anew after a save and the
        // old pointer could be gone.
        QTRY_VERIFY(tab->findChild<QPushButton*>("cancelButton") && tab->findChild<QPushButton*>("cancelButton")->isEnabled());
        // The store is shared by the whole process, so the products are taken out again for the
        // tests that follow.
        runTask(core::Store::instance().adoptSyncAnswers({}));
    }

    // A name of one character is refused before anything is sent.
    void shopNameGuard()
    {
        serveShop();
        auto* tab = env->show(new ShopTab);
        QTRY_VERIFY(!tab->loading());
        // Three characters as typed, one after trimming: the length that counts is the trimmed
        // one.
        tab->nameField()->setText(" A ");
        runTask(tab->save());
        QCOMPARE(env->toastText(), core::tr("name_required"));
        QCOMPARE(env->server.count("PATCH", "/api/v1/organizations/me"), 0);
    }

    // Deleting the shop is never queued: offline it says so and the owner stays signed in.
    void shopDeletionOffline()
    {
        serveShop();
        // A closed connection stands for being offline.
        env->server.on("DELETE", "/api/v1/organizations/me", FakeReply::close());
        auto* tab = env->show(new ShopTab);
        QTRY_VERIFY(!tab->loading());
        QVERIFY(tab->deleteButton());
        auto deleting = tab->deleteShop();
        QVERIFY(env->answer("confirmButton"));
        runTask(std::move(deleting));
        QTRY_COMPARE(env->toastText(), core::tr("need_online"));
        QVERIFY(core::Session::instance().signedIn());
        // The request did go out. At least one is asked for, as the number of attempts is not what
        // this test is about.
        QVERIFY(env->server.count("DELETE", "/api/v1/organizations/me") >= 1);
        QVERIFY(core::Offline::instance().ownQueue().isEmpty());
    }

    // A deleted shop signs the owner out, which takes the settings down: a
    // session file that cannot be deleted then is told on the window.
    void shopDeletionSignOutFailureShows()
    {
        serveShop();
        env->server.on("DELETE", "/api/v1/organizations/me", FakeReply::json(QJsonObject()));
        // Turns null when the tab is deleted, which the lambda and the check below rely on.
        QPointer<ShopTab> tab = env->show(new ShopTab);
        QTRY_VERIFY(!tab->loading());
        // A folder where the session file is: it can be neither deleted nor written over.
        const QString session =
            QDir(platform::Platform::folders().applicationSupport()).filePath(QStringLiteral("kestrova/session.json"));
        // This also proves that the path is right: removal fails if sign-in has not written a
        // session file there.
        QVERIFY(QFile::remove(session));
        // The inner folder keeps the outer one from being empty, since an empty folder could still
        // be removed.
        QVERIFY(QDir().mkpath(session + QStringLiteral("/kept")));
        // Runs on an early return too, so that a failed check does not leave the folder in the way
        // of later sessions.
        const auto unstick = qScopeGuard([session] { QDir(session).removeRecursively(); });
        // The tab goes with the shell, as the root takes it down.
        const auto watch = connect(&core::Session::instance(), &core::Session::changed, this, [tab] {
            if (!tab) return;
            tab->hide();
            tab->setParent(nullptr);
            tab->deleteLater();
        });
        // The context object is the test class, which outlives this slot, so the connection has to
        // be cut by hand.
        const auto release = qScopeGuard([watch] { disconnect(watch); });
        // Not run with runTask(): the tab goes away during the deletion, so the task is handed to
        // kit::detach() and its effects are awaited one by one below.
        kit::detach(tab, tab->deleteShop());
        QVERIFY(env->answer("confirmButton"));
        QTRY_VERIFY(!core::Session::instance().signedIn());
        QTRY_VERIFY(tab.isNull());
        // The toast is looked for on the window, as the tab that started the deletion no longer
        // exists.
        QTRY_VERIFY(kit::currentToast(env->window.get()));
        QVERIFY(kit::currentToast(env->window.get())->isError());
    }

    // The sign-in from init() gives the button, as shopDeletionOffline() checks; a manager must
    // not get it. The role is changed before the tab is built.
    void managerSeesNoDeletion()
    {
        env->signIn(QStringLiteral("manager"));
        serveShop();
        auto* tab = env->show(new ShopTab);
        QTRY_VERIFY(!tab->loading());
        QVERIFY(!tab->deleteButton());
    }

    // Stored merchant keys never come into the form; saving without typing
    // one sends none, and the write is never queued.
    void merchantKeysMasked()
    {
        env->server.on("GET", "/api/v1/organizations/me/payment-settings",
                       FakeReply::json(obj(R"({"click":{"merchantId":"m1","serviceId":"s1","secretKey":"live-secret-1234"},"payme":null})")));
        env->server.on("PATCH", "/api/v1/organizations/me/payment-settings", FakeReply::close());
        auto* tab = env->show(new OnlinePaymentsTab);
        QTRY_VERIFY(!tab->loading());
        // Field 0 is the merchant id, which is shown as stored. Field 2 is the secret key: its
        // text stays empty and only the placeholder tells that a key is stored.
        QCOMPARE(tab->field(0)->text(), QStringLiteral("m1"));
        QVERIFY(tab->field(2)->text().isEmpty());
        QCOMPARE(tab->field(2)->placeholderText(), OnlinePaymentsTab::storedKeyMask());
        QCOMPARE(tab->field(2)->echoMode(), QLineEdit::Password);
        // Showing the keys changes only how typed text is drawn; the stored key must not turn up
        // in any label either.
        tab->setShowKeys(true);
        QCOMPARE(tab->field(2)->echoMode(), QLineEdit::Normal);
        QVERIFY(!tab->findChildren<QLabel*>().count() || [&] {
            for (QLabel* l : tab->findChildren<QLabel*>())
                if (l->text().contains("live-secret")) return false;
            return true;
        }());
        runTask(tab->save());
        QTRY_COMPARE(env->toastText(), core::tr("need_online"));
        const QJsonObject sent = env->server.requests("PATCH", "/api/v1/organizations/me/payment-settings").first().json().toObject();
        // The body is compared whole: no secretKey at all, not even an empty one, and payme still
        // null as it was loaded.
        QCOMPARE(sent, obj(R"({"click":{"merchantId":"m1","serviceId":"s1"},"payme":null})"));
        QVERIFY(core::Offline::instance().ownQueue().isEmpty());
    }

    // The rename dialog: each change clears the verdict; only a checked,
    // available address can be saved; an empty one is never sent.
    void slugRename()
    {
        // Only the exact text "bloom" is free, so an ok verdict also proves that the dialog
        // trimmed the candidate and put it in lower case.
        env->server.on("GET", "/api/v1/organizations/me/slug-availability", [](const testsupport::RecordedRequest& r) {
            const QString candidate = r.query.queryItemValue("candidate");
            return FakeReply::json(QJsonObject{{"available", candidate == "bloom"}, {"reason", candidate == "bloom" ? "ok" : "taken"}});
        });
        auto* dialog = env->show(new SlugDialog(QStringLiteral("flora")), 520, 320);
        auto* save = dialog->saveButton();
        // The dialog opens on the present address, flora, which has no verdict and is nothing to
        // save.
        QVERIFY(!save->isEnabled());
        dialog->field()->setText(" Bloom ");
        QTRY_COMPARE(dialog->check().verdict.value_or(""), QStringLiteral("ok"));
        QTRY_VERIFY(dialog->saveButton()->isEnabled());
        testsupport::grabToPng(env->window.get(), "settings_slug_dialog_ru");
        dialog->field()->setText("Bloo");
        // Checked at once, without waiting: the old verdict must go with the keystroke itself.
        // Otherwise Save would stay enabled for "Bloo" on the strength of the answer for "bloom".
        QVERIFY(!dialog->check().verdict);
        QVERIFY(!dialog->saveButton()->isEnabled());
        QTRY_COMPARE(dialog->check().verdict.value_or(""), QStringLiteral("taken"));
        QVERIFY(!dialog->saveButton()->isEnabled());
        // From here on no further question may be sent, neither for blanks nor for the address the
        // shop already has.
        const int asked = env->server.count("GET", "/api/v1/organizations/me/slug-availability");
        dialog->field()->setText("   ");
        dialog->field()->setText("flora");
        QTest::qWait(50);
        QCOMPARE(env->server.count("GET", "/api/v1/organizations/me/slug-availability"), asked);
        QVERIFY(!dialog->saveButton()->isEnabled());
    }

    // A tag is added and renamed through its dialog: a new one is posted with
    // its colour, an existing one patched at its own id; a blank name sends
    // nothing.
    void tagDialog()
    {
        // A small server-side list: POST appends to it and GET returns it as it is at that moment.
        // PATCH leaves it alone, so the tag is still listed as Wedding after a rename.
        QJsonArray tags;
        env->server.on("GET", "/api/v1/tags", [&](const testsupport::RecordedRequest&) { return FakeReply::json(tags); });
        env->server.on("POST", "/api/v1/tags", [&](const testsupport::RecordedRequest& r) {
            QJsonObject tag = r.json().toObject();
            tag.insert("id", "t1");
            tags.append(tag);
            return FakeReply::json(tag, 201);
        });
        env->server.on("PATCH", "/api/v1/tags/t1", FakeReply::json(QJsonObject{{"id", "t1"}}));
        auto* tab = env->show(new NamedColorTab(QStringLiteral("/tags"), QStringLiteral("tags_empty")), 900, 700);
        const auto fillIn = [&](const QString& name) {
            QLineEdit* field = nullptr;
            QTRY_VERIFY((field = env->window->findChild<QLineEdit*>("entryName")) != nullptr);
            field->setText(name);
        };
        // Finds the button by its translated text and returns only when the dialog is gone, so the
        // next edit() cannot meet the old dialog.
        const auto press = [&](const QString& text) {
            auto* dialog = env->window->findChild<QWidget*>("entryDialog");
            QVERIFY(dialog);
            QPushButton* button = nullptr;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == text) button = b;
            QVERIFY(button);
            button->click();
            QTRY_VERIFY(!env->window->findChild<QWidget*>("entryDialog"));
        };
        const QString save = core::tr(QStringLiteral("save"));

        // A blank name closes the dialog like any save, but nothing may be posted.
        tab->edit(std::nullopt);
        fillIn(QStringLiteral("  "));
        press(save);
        QTest::qWait(50);
        QCOMPARE(env->server.count("POST", "/api/v1/tags"), 0);

        tab->edit(std::nullopt);
        fillIn(QStringLiteral(" Wedding "));
        testsupport::grabToPng(env->window.get(), "settings_tag_dialog_ru");
        press(save);
        QTRY_COMPARE(env->server.count("POST", "/api/v1/tags"), 1);
        const QJsonObject posted = env->server.requests("POST", "/api/v1/tags").first().json().toObject();
        QCOMPARE(posted.value("name").toString(), QStringLiteral("Wedding"));
        // No colour was picked, so the dialog must supply one of its own in the # form.
        QVERIFY(posted.value("color").toString().startsWith('#'));
        // The entry appears once the list has been read again after the POST; the edits below need
        // it.
        QTRY_COMPARE(tab->entries().size(), 1);

        // Cancel comes first: the changed name must be dropped without a PATCH.
        tab->edit(tab->entries().first());
        fillIn(QStringLiteral("Wedding day"));
        press(core::tr(QStringLiteral("cancel")));
        QTest::qWait(50);
        QCOMPARE(env->server.count("PATCH", "/api/v1/tags/t1"), 0);
        tab->edit(tab->entries().first());
        fillIn(QStringLiteral("Wedding day"));
        press(save);
        QTRY_COMPARE(env->server.count("PATCH", "/api/v1/tags/t1"), 1);
        QCOMPARE(env->server.requests("PATCH", "/api/v1/tags/t1").first().json().toObject().value("name").toString(),
                 QStringLiteral("Wedding day"));
        // The list is read again after each save: wait for that read, so that
        // a late one is not counted in a later step.
        const auto listedSinceSave = [&] {
            int reads = 0;
            for (const testsupport::RecordedRequest& r : env->server.requests()) {
                if (r.method == "PATCH" && r.path == QLatin1String("/api/v1/tags/t1")) reads = 0;
                else if (r.method == "GET" && r.path == QLatin1String("/api/v1/tags")) ++reads;
            }
            return reads;
        };
        QTRY_VERIFY(listedSinceSave() > 0);

        // What the field held when Save was pressed is what goes.
        tab->edit(tab->entries().first());
        fillIn(QStringLiteral("Anniversary"));
        QLineEdit* field = env->window->findChild<QLineEdit*>("entryName");
        // Clicked directly and not through press(), which waits for the dialog to close. The field
        // must be changed right after the click, while it still exists.
        env->window->findChild<QWidget*>("entryDialog")->findChild<QPushButton*>("saveEntry")->click();
        field->setText(QStringLiteral("typed after Save"));
        QTRY_COMPARE(env->server.count("PATCH", "/api/v1/tags/t1"), 2);
        // Count the refreshes from the read that follows this save.
        QTRY_VERIFY(listedSinceSave() > 0);
        QCOMPARE(env->server.requests("PATCH", "/api/v1/tags/t1").last().json().toObject().value("name").toString(),
                 QStringLiteral("Anniversary"));

        // With entries the list can be fetched again, by its button and by F5
        // (also after the list was drawn anew).
        QTRY_VERIFY(tab->findChild<QAbstractButton*>("refreshButton"));
        // The baseline for both ways of refreshing: the button must bring it to one more, F5 to
        // two more.
        const int loads = env->server.count("GET", "/api/v1/tags");
        tab->findChild<QAbstractButton*>("refreshButton")->click();
        QTRY_COMPARE(env->server.count("GET", "/api/v1/tags"), loads + 1);
        QTRY_VERIFY(tab->findChild<QAbstractButton*>("refreshButton"));
        tab->activateWindow();
        // The button is looked up anew, as the refresh before has redrawn the list. The key press
        // goes to whatever has the focus, or to the tab if nothing has.
        tab->findChild<QAbstractButton*>("refreshButton")->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : tab, Qt::Key_F5);
        QTRY_COMPARE(env->server.count("GET", "/api/v1/tags"), loads + 2);
    }

    // The role templates fill the editor; none stays lit after its tap.
    void roleTemplatesStayUnlit_data()
    {
        // Each row is a sequence of template indexes to tap. Tapping the same one twice matters
        // because a checkable button would change its state with each tap.
        QTest::addColumn<QList<int>>("taps");
        QTest::newRow("first") << QList<int>{0};
        QTest::newRow("last") << QList<int>{int(roleTemplates().size()) - 1};
        QTest::newRow("first, then second") << QList<int>{0, 1};
        QTest::newRow("second twice") << QList<int>{1, 1};
    }
    // Taps the templates in turn and checks after each tap that no chip is lit, then compares the
    // editor with the last template tapped.
    void roleTemplatesStayUnlit()
    {
        QFETCH(QList<int>, taps);
        auto* editor = env->show(new RoleEditScreen(std::nullopt));
        QVERIFY(editor->templatesRow());
        for (int i : taps) {
            auto* chip = editor->findChild<QPushButton*>("template_" + roleTemplates().at(i).labelKey);
            QVERIFY(chip);
            QTest::mouseClick(chip, Qt::LeftButton);
            // All the chips are checked and not only the tapped one, so a light that moved to a
            // neighbour is found as well.
            for (const RoleTemplate& t : roleTemplates())
                QVERIFY2(!editor->findChild<QPushButton*>("template_" + t.labelKey)->isChecked(), qPrintable(t.labelKey));
        }
        const RoleTemplate& last = roleTemplates().at(taps.last());
        QCOMPARE(editor->nameField()->text(), core::tr(last.labelKey));
        // The sets must be equal: a second template replaces the permissions of the first and does
        // not add to them. After taps 0 and 1 only the sections of template 1 are left.
        QCOMPARE(editor->permissions(), QSet<QString>(last.sections.begin(), last.sections.end()));
    }

    // A storefront switch the server refuses flips back.
    void storefrontSwitchFails()
    {
        serveShop(R"({"id":"o1","name":"Lilac","slug":"lilac","publicCatalogEnabled":false})");
        env->server.on("GET", "/api/v1/custom-domains", FakeReply::json(obj(R"({"data":[],"includedSlots":1,"usedSlots":1})")));
        env->server.on("PATCH", "/api/v1/organizations/me", FakeReply::error(422, "Not now"));
        auto* tab = env->show(new StorefrontTab);
        QTRY_VERIFY(!tab->loading());
        // One included slot less one used leaves 0.
        QCOMPARE(tab->freeSlots(), 0);
        runTask(tab->patch(QJsonObject{{"publicCatalogEnabled", true}}));
        // The refused value must not stay in the tab's copy of the shop either.
        QCOMPARE(tab->org().value("publicCatalogEnabled").toBool(), false);
        QCOMPARE(env->toastText(), QStringLiteral("Not now"));
    }

    // The own-colour chip opens a dialog; it is never left lit, whatever
    // the dialog ends with, and the default chip stays as the saved colour.
    void storefrontOwnColourChip_data()
    {
        // The status matters only where a valid colour is typed; in the first two rows no request
        // is made.
        QTest::addColumn<QString>("typed");  // empty: cancelled
        QTest::addColumn<int>("answer");     // the server's status for the save
        QTest::addColumn<bool>("saved");
        QTest::newRow("cancelled") << QString() << 200 << false;
        QTest::newRow("not a colour") << "red" << 200 << false;
        QTest::newRow("refused") << "#123456" << 422 << false;
        QTest::newRow("saved") << "#123456" << 200 << true;
    }
    // Opens the dialog from the chip, ends it in one of four ways and checks the chips, the number
    // of requests and the colour the tab holds afterwards.
    void storefrontOwnColourChip()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        serveShop(R"({"id":"o1","name":"Lilac","slug":"lilac","publicAccentColor":null})");
        env->server.on("GET", "/api/v1/custom-domains", FakeReply::json(obj(R"({"data":[],"includedSlots":1,"usedSlots":0})")));
        // A successful answer is an empty object, so the colour found at the end is the one the
        // tab sent and not one read back from this reply.
        env->server.on("PATCH", "/api/v1/organizations/me",
                       answer == 200 ? FakeReply::json(obj("{}")) : FakeReply::error(answer, "Not now"));
        auto* tab = env->show(new StorefrontTab);
        QTRY_VERIFY(!tab->loading());
        // Chips are looked up afresh each time and hidden ones skipped, because the tab may redraw
        // them and an old chip can still be among its children.
        const auto shown = [tab](const char* name) -> QPushButton* {
            for (QPushButton* b : tab->findChildren<QPushButton*>(QLatin1String(name)))
                if (b->isVisible()) return b;
            return nullptr;
        };
        QTRY_VERIFY(shown("accentOwn") && shown("accentDefault"));
        QVERIFY(shown("accentDefault")->isChecked());
        QVERIFY(!shown("accentOwn")->isChecked());

        QTest::mouseClick(shown("accentOwn"), Qt::LeftButton);
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = env->window->findChild<QWidget*>("ownColourDialog")) && dialog->isVisible());
        // The click must not light the chip even while the dialog is open.
        QVERIFY(!shown("accentOwn")->isChecked());
        if (typed.isEmpty()) {
            QPushButton* cancel = nullptr;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == core::tr("cancel")) cancel = b;
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else {
            auto* hex = dialog->findChild<QLineEdit*>("hexField");
            // Typed key by key, as a user would, so that whatever limits the field's input takes
            // part.
            hex->clear();
            QTest::keyClicks(hex, typed);
            QTest::mouseClick(dialog->findChild<QPushButton*>("saveColour"), Qt::LeftButton);
        }
        QTRY_VERIFY(!env->window->findChild<QWidget*>("ownColourDialog") ||
                    !env->window->findChild<QWidget*>("ownColourDialog")->isVisible());
        if (typed == "red") QTRY_COMPARE(env->toastText(), core::tr("st_colour_bad"));
        if (answer != 200) QTRY_COMPARE(env->toastText(), QStringLiteral("Not now"));
        // A valid colour is sent once whether or not the server accepts it; a cancelled dialog and
        // "red" must not reach the server.
        if (!typed.isEmpty() && typed.startsWith('#')) QTRY_COMPARE(env->server.count("PATCH", "/api/v1/organizations/me"), 1);
        else QCOMPARE(env->server.count("PATCH", "/api/v1/organizations/me"), 0);
        // Leaves time for a late redraw that might light the wrong chip.
        QTest::qWait(50);
        QTRY_VERIFY(shown("accentOwn") && shown("accentDefault"));
        QVERIFY(!shown("accentOwn")->isChecked());
        // A saved colour takes the light off the default chip. The own chip shows it by an icon
        // instead of being lit, so after a save neither is checked.
        QCOMPARE(shown("accentDefault")->isChecked(), !saved);
        QCOMPARE(!shown("accentOwn")->icon().isNull(), saved);
        QCOMPARE(tab->org().value("publicAccentColor").toString(), saved ? typed : QString());
    }

    // The title and the description show how much of their room is used.
    void storefrontCounters()
    {
        serveShop(R"({"id":"o1","name":"Lilac","slug":"lilac","publicStoreTitle":"Lilac flowers"})");
        env->server.on("GET", "/api/v1/custom-domains", FakeReply::json(obj(R"({"data":[],"includedSlots":1,"usedSlots":0})")));
        auto* tab = env->show(new StorefrontTab);
        QTRY_VERIFY(!tab->loading());
        QTRY_VERIFY(tab->titleCounter() && tab->titleCounter()->isVisible());
        // "Lilac flowers" has 13 characters with its space.
        QCOMPARE(tab->titleCounter()->text(), QStringLiteral("13/70"));
        QCOMPARE(tab->descriptionCounter()->text(), QStringLiteral("0/160"));
        auto* title = tab->findChild<QLineEdit*>("sfField3");
        title->clear();
        // Typing 80 characters must stop at 70, and the counter must show what was kept, not what
        // was typed.
        QTest::keyClicks(title, QString(80, QLatin1Char('a')));
        QCOMPARE(title->text().size(), 70);
        QCOMPARE(tab->titleCounter()->text(), QStringLiteral("70/70"));
        tab->descriptionField()->setPlainText(QStringLiteral("Fresh"));
        QCOMPARE(tab->descriptionCounter()->text(), QStringLiteral("5/160"));
    }

    // A custom domain the server refuses: its message, and no reload.
    void customDomainRefused()
    {
        serveShop(R"({"id":"o1","name":"Lilac","slug":"lilac","publicCatalogEnabled":true})");
        // Two slots and none used, so there is room for the domain and only the server's refusal
        // can stop it.
        env->server.on("GET", "/api/v1/custom-domains", FakeReply::json(obj(R"({"data":[],"includedSlots":2,"usedSlots":0})")));
        env->server.on("POST", "/api/v1/custom-domains", FakeReply::error(422, "This host is not allowed"));
        auto* tab = env->show(new StorefrontTab);
        QTRY_VERIFY(!tab->loading());
        // Taken after the first load; the refusal must leave this number as it is.
        const int loads = env->server.count("GET", "/api/v1/custom-domains");
        tab->addDomain();
        QLineEdit* host = nullptr;
        QTRY_VERIFY((host = env->window->findChild<QLineEdit*>("hostField")) != nullptr);
        // Spaces and capitals must be gone in the posted domain.
        host->setText(" Shop.Example.COM ");
        env->window->findChild<QWidget*>("domainDialog")->findChild<QPushButton*>("addButton")->click();
        QTRY_COMPARE(env->server.count("POST", "/api/v1/custom-domains"), 1);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(env->server.requests("POST", "/api/v1/custom-domains")[0].json().toObject(), (QJsonObject{{"domain", "shop.example.com"}}));
        QTRY_COMPARE(env->toastText(), QStringLiteral("This host is not allowed"));
        QCOMPARE(env->server.count("GET", "/api/v1/custom-domains"), loads);
    }

    // What the AI tab offers follows the store type.
    void aiByStoreType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("switches");
        // The names are compared as a list, so their order on the tab counts as well.
        QTest::newRow("flowers") << "flowers"
                                 << QStringList{"sw_bouquetGeneratorEnabled", "sw_bouquetAllowTopup", "sw_aiLowCreditAlertEnabled"};
        QTest::newRow("clothing and shoes") << "clothing_and_shoes"
                                            << QStringList{"sw_tryonEnabled", "sw_tryonAllowTopup", "sw_aiLowCreditAlertEnabled"};
        QTest::newRow("general") << "general" << QStringList{};
    }
    // Collects the switches the tab shows for a store type. Where there are none, the tab has to
    // say that AI is not for this type instead of staying blank.
    void aiByStoreType()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, switches);
        // The type under test comes from this sign-in. serveShop() answers "flowers" in every row,
        // so the tab must go by the session to pass the other two.
        env->signIn(QStringLiteral("owner"), type);
        serveShop();
        auto* tab = env->show(new AiPoolsTab);
        QTRY_VERIFY(!tab->loading());
        QTest::qWait(50);
        QStringList shown;
        for (kit::SwitchRow* row : tab->findChildren<kit::SwitchRow*>())
            if (row->isVisibleTo(tab)) shown << row->objectName();
        QCOMPARE(shown, switches);
        if (switches.isEmpty()) {
            bool said = false;
            for (QLabel* l : tab->findChildren<QLabel*>()) said = said || l->text() == core::tr("ai_not_for_type");
            QVERIFY(said);
        }
    }

    // Exports land in a private folder of their own, under the file's kind.
    void exportGoesToPrivateFolder()
    {
        // This is the storage figure for the data tab; the export itself is served separately
        // below as plain bytes.
        env->server.on("GET", "/api/v1/organizations/me/storage", FakeReply::json(obj(R"({"usedBytes":2048,"limitBytes":0})")));
        env->server.on("GET", "/api/v1/export/products.xlsx", FakeReply::text("PK-sheet", 200, "application/octet-stream"));
        auto* tab = env->show(new DataTab);
        runTask(tab->exportKind(QStringLiteral("products")));
        QCOMPARE(env->platform->share->files.size(), 1);
        const QFileInfo file(tab->lastFile());
        QCOMPARE(file.fileName(), QStringLiteral("products.xlsx"));
        // The folder must lie below the temporary folder but not be that folder itself.
        QVERIFY(file.absolutePath() != QDir(env->platform->folders->temp).absolutePath());
        QVERIFY(file.absolutePath().startsWith(QDir(env->platform->folders->temp).absolutePath()));
        // The file is still there for a share that reads it later.
        QFile written(tab->lastFile());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("PK-sheet"));
        QVERIFY(!tab->exporting());
        QVERIFY(env->toastText().isEmpty());

        // A copy that fails, then a file that cannot be written, say so.
        env->platform->share->result = platform::ShareResult::Unavailable;
        runTask(tab->exportKind(QStringLiteral("products")));
        QTRY_COMPARE(env->toastText(), core::tr("dom_failed"));
        // The first message has to be gone before the next failure, since both use the same text
        // and the old toast would satisfy the later check.
        QTRY_VERIFY_WITH_TIMEOUT(env->toastText().isEmpty(), 8000);
        env->platform->share->result = platform::ShareResult::Saved;
        const int shared = int(env->platform->share->files.size());
        // On Linux no folder can be created under /proc, so writing the file fails there. Nothing
        // may then be handed to the share, which is why its count was taken before.
        env->platform->folders->temp = QStringLiteral("/proc/kestrova-no-such-folder");
        runTask(tab->exportKind(QStringLiteral("products")));
        QCOMPARE(int(env->platform->share->files.size()), shared);
        QTRY_COMPARE(env->toastText(), core::tr("dom_failed"));
        // The busy state must end after a failure too, or no further export could be started.
        QVERIFY(!tab->exporting());
    }
};

KESTROVA_TEST(SettingsScreensTest)
#include "test_settings_screens.moc"
