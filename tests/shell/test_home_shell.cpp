// The home shell inside the application's root, against the fake server: its
// tabs and page, the layouts by window size, pushed pages and openTab, the
// staleness refresh through a real background revalidation, the expired
// session and a shop switch that builds the shell for the new shop.
#include "test_registry.h"
#include "home_shell_fixture.h"
#include "shell_fixture.h"

#include "core/disk.h"
#include "core/offline.h"
#include "core/store.h"
#include "core/translations.h"
#include "shell/app_drawer.h"
#include "shell/header_controls.h"
#include "shell/home_shell.h"
#include "shell/home_shell_parts.h"
#include "shell/nav_badges.h"
#include "kit/split_view.h"
#include "kit/toast.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <optional>

using namespace kit;
using namespace shell;
using shelltest::RootWindow;
using shelltest::ShellEnv;
using testsupport::FakeReply;
using testsupport::runTask;

namespace {

// A line edit serves as the page because its text tells a test which builder made it, and because
// it can hold the keyboard focus that the staleness test needs.
QWidget* labelledPage(const QString& text)
{
    auto* page = new QLineEdit(text);
    page->setObjectName(QStringLiteral("probePage"));
    return page;
}

}  // namespace

// Each test signs in through a fresh ShellEnv, then builds a RootWindow, which goes out of scope
// before cleanup() drops the environment. The debounce, the clocks, the toast scheduler, the tab
// factories and the installed store are static or process-wide, so a test that changes one puts it
// back itself, unless cleanup() does.
class HomeShellTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShellEnv> env;
    // Added to the real time by the clock that initTestCase installs. Tests move it to make the
    // shell believe that seconds have passed, and init() sets it back to 0.
    qint64 clockOffsetMs = 0;
    // Counts up over the whole run and is not reset between tests, so each probe answer differs
    // from the one before it.
    int probe = 0;

    // A background revalidation that finds a changed answer: the API's
    // staleness signal rises.
    void raiseStaleness()
    {
        core::Api& api = core::Api::instance();
        const int before = api.revision();
        // Repeats the request until the revision rises, at most 50 times. The 20 ms waits run the
        // event loop so that the background work can finish; together they allow about one second
        // besides the requests.
        for (int i = 0; i < 50 && api.revision() == before; ++i) {
            runTask(api.get(QStringLiteral("/stale-probe")));
            QTest::qWait(20);
        }
        // On failure this macro returns from the helper, not from the test that called it, so the
        // test's later checks still run.
        QVERIFY(api.revision() > before);
    }

private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        // Short enough for quick tests: the fixed waits of 150 and 200 ms further down outlast it,
        // so a refresh that was going to happen would have happened by then.
        HomeShell::setStaleDebounceMs(40);
        // The offset is read on every call, so a test can change it after the shell is built and
        // the next reading already uses it.
        HomeShell::setClock([this] { return QDateTime::currentDateTime().addMSecs(clockOffsetMs); });
        setToastScheduler([](QObject*, int, std::function<void()>) {});  // toasts stay while the test looks
    }
    void init()
    {
        env = std::make_unique<ShellEnv>();
        clockOffsetMs = 0;
        // The body carries a growing number, n = 1, then 2, then 3, so a repeated request brings
        // content that differs from what was received before.
        env->server->on("GET", "/api/v1/stale-probe", [this](const testsupport::RecordedRequest&) {
            return FakeReply::json(QJsonObject{{"n", ++probe}});
        });
        // Offline is one process-wide instance, so its load is repeated once this test's
        // environment exists.
        runTask(core::Offline::instance().load());
    }
    void cleanup()
    {
        // A factory can capture a test's local variables by reference, as screensReachTheShell
        // does, so it must not outlive the test. cleanup() also runs after a failed test.
        features::setTabFactory(QStringLiteral("till"), {});
        env.reset();
    }

    // Follows what a new shell sets going: the store's start comes first, then the user is fetched
    // again and the badges load. With no factory set, the first tab shows a placeholder page.
    void startsTheServices()
    {
        env->signIn(R"({"role":"owner","name":"Aziza Karimova"})");
        // The user given at sign-in has no roleName, so finding "Boss" in the session later proves
        // that this answer arrived there. The handler has to be in place before the window starts
        // the request.
        env->server->on("GET", "/api/v1/auth/me", FakeReply::json(QJsonObject{{"role", "owner"}, {"roleName", "Boss"}}));
        RootWindow app;
        HomeShell* shell = app.shell();
        QVERIFY(shell);
        QCOMPARE(shell->property("orgId").toString(), QStringLiteral("o1"));
        // value(0) gives an empty string for an empty list, so a missing call fails the comparison
        // instead of stopping the program.
        QCOMPARE(env->store->calls.value(0), QStringLiteral("start"));
        QTRY_COMPARE(env->server->count("GET", "/api/v1/auth/me"), 1);
        QTRY_COMPARE(core::Session::instance().user()->value("roleName").toString(), QStringLiteral("Boss"));
        QVERIFY(NavBadges::instance().started());
        QTRY_VERIFY(env->server->count("GET", "/api/v1/orders/stats") >= 1);
        QCOMPARE(shell->selectedKey(), QStringLiteral("till"));
        QVERIFY(features::isPlaceholder("till"));
        QCOMPARE(shell->page()->property("placeholderTitle").toString(), core::tr("till"));
        QCOMPARE(shell->headerTitle(), core::tr("till"));
    }

    // Tabs appear and disappear with the store's shift setting; the
    // selection keeps its position, falling back to the last tab.
    void selectionFollowsThePosition()
    {
        // The tab needs the store's setting here as well as the cashier's sign-in: with the
        // setting on the tabs are till and shifts, with it off just till.
        env->store->shiftsEnabled_ = true;
        env->signIn(R"({"role":"cashier","permissions":["pos","shifts"]})");
        RootWindow app;
        HomeShell* shell = app.shell();
        QCOMPARE(shell->visibleKeys(), QStringList({"till", "shifts"}));
        shell->setTab(1);
        QCOMPARE(shell->selectedKey(), QStringLiteral("shifts"));
        env->store->shiftsEnabled_ = false;
        // Changing the field alone tells nobody; the shell works out its tabs again on this
        // notification. Position 1 is now past the end of a one-tab list, so the selection becomes
        // position 0, till.
        env->store->notify();
        QCOMPARE(shell->visibleKeys(), QStringList({"till"}));
        QCOMPARE(shell->selectedKey(), QStringLiteral("till"));
        QCOMPARE(shell->headerTitle(), core::tr("till"));
    }

    // Separates two kinds of change: a store notification leaves the page object alone, while
    // setting the language replaces it and keeps the selected tab.
    void pageIsCreatedAnew()
    {
        env->signIn(R"({"role":"owner"})");
        RootWindow app;
        HomeShell* shell = app.shell();
        shell->selectTab(QStringLiteral("orders"));
        // The pointer turns null when the page is destroyed, which lets the end of the test prove
        // that the old page was deleted and not merely replaced.
        QPointer<QWidget> orders = shell->page();
        auto* split = qobject_cast<SplitView*>(shell->pageFrame());
        QVERIFY(split);
        QCOMPARE(split->objectName(), QStringLiteral("orders"));
        QCOMPARE(split->paneWidth(), 460);
        env->store->notify();  // a store change keeps the page
        QCOMPARE(shell->page(), orders.data());
        core::Session::instance().setLang("en");
        QVERIFY(shell->page() != orders.data());
        QCOMPARE(shell->selectedKey(), QStringLiteral("orders"));
        QCOMPARE(shell->headerTitle(), QStringLiteral("Orders"));
        // The old page can outlive the switch for a moment, so its end is waited for.
        QTRY_VERIFY(orders.isNull());
        // Session is shared by all tests in the process, so the language is set again for those
        // that follow.
        core::Session::instance().setLang("ru");
    }

    // A tab switch moves the menu's selected look and keeps its rows; the
    // page it leaves is deleted after the event, and no lookup by name finds
    // it meanwhile.
    void switchKeepsTheMenu()
    {
        env->signIn(R"({"role":"owner"})");
        RootWindow app;
        HomeShell* shell = app.shell();
        shell->selectTab(QStringLiteral("orders"));
        QPointer<QWidget> page = shell->pageFrame();
        AppDrawer* drawer = shell->drawer();
        // Holding the rows themselves shows whether the menu was rebuilt: new rows would make the
        // lookup after the switch return other objects than these.
        QPointer<DrawerItem> orders = drawer->tabRow(QStringLiteral("orders"));
        QPointer<DrawerItem> reports = drawer->tabRow(QStringLiteral("reports"));
        QVERIFY(orders && reports);
        QVERIFY(orders->isSelected() && !reports->isSelected());
        shell->selectTab(QStringLiteral("reports"));
        QCOMPARE(drawer->tabRow(QStringLiteral("orders")), orders.data());
        QVERIFY(!orders->isSelected());
        QVERIFY(reports->isSelected());
        // No event has run since the switch, so the old frame must still exist here, already
        // hidden. The search by name has to miss it even so, and the wait at the end lets the
        // deletion take place.
        QVERIFY(page && page->isHidden());
        QVERIFY(!shell->findChild<QWidget*>(QStringLiteral("orders")));
        QTRY_VERIFY(page.isNull());
    }

    // The dashboard's and the orders screen's actions select tabs.
    void screensReachTheShell()
    {
        FeatureContext seen;
        // Set before the window is built, because the shell calls the factory while making its
        // first page. The context is copied out so that the test can call its actions as a screen
        // would.
        features::setTabFactory(QStringLiteral("till"), [&](const FeatureContext& context) {
            seen = context;
            return labelledPage("till");
        });
        env->signIn(R"({"role":"owner"})");
        RootWindow app;
        HomeShell* shell = app.shell();
        seen.openTab(QStringLiteral("reports"));
        QCOMPARE(shell->selectedKey(), QStringLiteral("reports"));
        // An unknown key leaves the selection where it was.
        seen.openTab(QStringLiteral("no-such-tab"));
        QCOMPARE(shell->selectedKey(), QStringLiteral("reports"));
        seen.newOrder();
        QCOMPARE(shell->selectedKey(), QStringLiteral("till"));
    }

    // The rows lie on both sides of two borders. At 700 the wide layout begins with a narrow rail;
    // at 1000 the rail gives way to the full menu and the toggle appears.
    void layoutsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<bool>("toggle");
        QTest::newRow("699: app bar and drawer") << 699 << false << false << false;
        QTest::newRow("700: rail without toggle") << 700 << true << true << false;
        QTest::newRow("999: rail without toggle") << 999 << true << true << false;
        QTest::newRow("1000: full menu with toggle") << 1000 << true << false << true;
    }
    void layoutsByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(bool, rail);
        QFETCH(bool, toggle);
        env->signIn(R"({"role":"owner"})");
        RootWindow app(1280, 800);
        // The window starts wide and is then resized, so the layout under test is reached by a
        // live change and not by construction alone.
        app.resize(width, 800);
        HomeShell* shell = app.shell();
        QCOMPARE(shell->isWideLayout(), wide);
        QCOMPARE(shell->innerNavigator() != nullptr, wide);
        AppDrawer* drawer = shell->drawer();
        QVERIFY(drawer);
        QCOMPARE(drawer->config().desktop, wide);
        QCOMPARE(drawer->config().collapsed, rail);
        QCOMPARE(drawer->toggleButton() != nullptr, toggle);
        // The phone drawer has the shop row too; it is missing just in the rail, which is 76 wide
        // instead of 232.
        QCOMPARE(drawer->orgRow() != nullptr, !rail);
        if (wide) {
            QCOMPARE(shell->header()->height(), HomeShell::kHeaderHeight);
            QCOMPARE(drawer->width(), rail ? 76 : 232);
        } else {
            QVERIFY(!shell->drawerOpen());
            QTest::mouseClick(shell->appBar()->leadingButton(), Qt::LeftButton);
            QVERIFY(shell->drawerOpen());
            QCOMPARE(drawer->width(), 232);
        }
        // The page survives the change of layout.
        QPointer<QWidget> page = shell->page();
        // Crosses the 700 border in the opposite direction: the wide rows shrink to 600 and the
        // 699 row grows to 1100. The same page object must move into the new layout.
        app.resize(wide ? 600 : 1100, 800);
        QCOMPARE(shell->isWideLayout(), !wide);
        QCOMPARE(shell->page(), page.data());
        QVERIFY(page->isVisible());
    }

    void collapsedMenuIsRemembered()
    {
        // Stored before the shell is built, so that the shell finds it at the start. At 1280 the
        // width alone would give the full menu, so a collapsed menu here comes from this
        // preference.
        env->platform->preferences->values.insert("menu_collapsed", true);
        env->signIn(R"({"role":"owner"})");
        RootWindow app(1280, 800);
        HomeShell* shell = app.shell();
        QVERIFY(shell->collapsed());
        QVERIFY(shell->drawer()->config().collapsed);
        QTest::mouseClick(shell->drawer()->toggleButton(), Qt::LeftButton);
        QVERIFY(!shell->collapsed());
        QCOMPARE(shell->drawer()->width(), 232);
        QCOMPARE(env->platform->preferences->values.value("menu_collapsed"), QVariant(false));
    }

    // A tap in the phone drawer closes it before the tab changes.
    void phoneDrawerClosesFirst()
    {
        env->signIn(R"({"role":"owner"})");
        RootWindow app(420, 800);
        HomeShell* shell = app.shell();
        shell->openDrawer();
        // Starts as true so that the test also fails if the selection handler is never called.
        bool openWhenSelected = true;
        AppDrawer* drawer = shell->drawer();
        const auto select = drawer->onSelect;
        // Wraps the drawer's own handler to note whether the drawer is open at the moment of
        // selection, then passes the position on. Without the saved copy the tab would not change.
        drawer->onSelect = [&, select](int position) {
            openWhenSelected = shell->drawerOpen();
            select(position);
        };
        QTest::mouseClick(drawer->tabRow("sales"), Qt::LeftButton);
        QVERIFY(!openWhenSelected);
        QCOMPARE(shell->selectedKey(), QStringLiteral("sales"));
        QCOMPARE(shell->appBar()->title(), core::tr("sales"));
    }

    // The layout decides which builder is used and where the page goes: the embedded one under the
    // shell's header when wide, the standalone one on the root navigator when narrow.
    void pushPageUnderTheHeader()
    {
        env->signIn(R"({"role":"owner"})");
        RootWindow app(1280, 800);
        HomeShell* shell = app.shell();
        NavBadges::instance().setClock([] { return QDateTime::currentDateTime().addDays(1); });
        // The push happens at once, and the returned task ends when the page is popped. It is
        // therefore kept and run to its end only after the pop.
        auto task = HomeShell::pushPage(
            shell, [] { return labelledPage("standalone"); }, QStringLiteral("v3_my_profile"),
            [] { return labelledPage("embedded"); });
        // The tab's own page counts as one route, so one pushed page makes two.
        QCOMPARE(shell->innerNavigator()->depth(), 2);
        QCOMPARE(shell->headerTitle(), core::tr("v3_my_profile"));
        auto* page = shell->innerNavigator()->topRoute()->page();
        QCOMPARE(qobject_cast<QLineEdit*>(page)->text(), QStringLiteral("embedded"));
        QTRY_VERIFY(!NavBadges::instance().loading());
        // Cleared once the first load has ended, so that the single request counted later belongs
        // to the pop.
        env->server->clearLog();
        shell->innerNavigator()->pop();
        runTask(std::move(task));
        QCOMPARE(shell->headerTitle(), core::tr("till"));
        // Every pop under the header refreshes the badges (unforced).
        QTRY_COMPARE(env->server->count("GET", "/api/v1/orders/stats"), 1);
        NavBadges::instance().setClock({});

        // Below 700 there is no inner navigator, so the same call puts its page over the whole
        // shell, in a route at most 640 wide.
        app.resize(600, 800);
        auto narrow = HomeShell::pushPage(
            shell, [] { return labelledPage("standalone"); }, QStringLiteral("v3_my_profile"),
            [] { return labelledPage("embedded"); });
        Route* top = app.rootNavigator()->topRoute();
        auto* route = qobject_cast<AppRoute*>(top);
        QVERIFY(route);
        QCOMPARE(route->maxWidth(), 640.0);
        QCOMPARE(qobject_cast<QLineEdit*>(route->page())->text(), QStringLiteral("standalone"));
        app.rootNavigator()->pop();
        runTask(std::move(narrow));
    }

    void pushPageWithoutAShell()
    {
        QWidget window;
        auto* nav = new Navigator(&window);
        auto* base = new QWidget;
        // This base route gives the navigator a depth of 1: the push makes it 2, the pop brings it
        // back to 1, and openTab must leave it there.
        nav->pushRouteNow(new Route(base));
        window.resize(1200, 800);
        window.show();
        // The current shell is static state, so this also requires that the shells of earlier
        // tests have been taken out of it.
        QVERIFY(!HomeShell::current());
        auto task = HomeShell::pushPage(base, [] { return labelledPage("standalone"); }, QStringLiteral("x"),
                                        [] { return labelledPage("embedded"); });
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(qobject_cast<AppRoute*>(nav->topRoute())->maxWidth(), 640.0);
        nav->pop();
        runTask(std::move(task));
        HomeShell::openTab(base, QStringLiteral("till"));  // nothing to do
        QCOMPARE(nav->depth(), 1);
    }

    // openTab closes dialogs and pushed pages even when the tab is hidden.
    void openTabClosesRoutes()
    {
        // This cashier has no access to analytics, so the request below closes the routes and
        // leaves till selected.
        env->signIn(R"({"role":"cashier"})");
        RootWindow app(1280, 800);
        HomeShell* shell = app.shell();
        shell->innerNavigator()->push(labelledPage("pushed"));
        showAppDialog(shell, labelledPage("dialog"), {});
        QCOMPARE(app.rootNavigator()->depth(), 2);
        // The page passed as the starting point is itself on a route that the call closes.
        HomeShell::openTab(shell->innerNavigator()->topRoute()->page(), QStringLiteral("analytics"));
        QCOMPARE(app.rootNavigator()->depth(), 1);
        QCOMPARE(shell->innerNavigator()->depth(), 1);
        QCOMPARE(shell->selectedKey(), QStringLiteral("till"));
    }

    void tabSwitchResetsTheBaseline()
    {
        env->signIn(R"({"role":"owner"})");
        RootWindow app(1280, 800);
        HomeShell* shell = app.shell();
        shell->innerNavigator()->push(labelledPage("pushed"));
        clockOffsetMs = 60000;
        const int index = shell->selectedIndex();
        shell->setTab(index);  // the same tab: pushed pages close, the baseline moves
        QCOMPARE(shell->innerNavigator()->depth(), 1);
        // The clock was moved 60 s ahead, so the baseline must lie within 2 s of now plus 60 s. A
        // baseline that had stayed put would be off by about 60 s.
        QVERIFY(qAbs(shell->staleness().pageSince().msecsTo(QDateTime::currentDateTime().addSecs(60))) < 2000);
    }

    void stalenessRefreshesThePage()
    {
        env->signIn(R"({"role":"owner"})");
        RootWindow app(1280, 800);
        HomeShell* shell = app.shell();
        QPointer<QWidget> page = shell->page();
        raiseStaleness();
        // The decision is made after the debounce, so the count is waited for. The refresh builds
        // a new page and keeps the tab.
        QTRY_COMPARE(shell->refreshCount(), 1);
        QVERIFY(shell->page() != page.data());
        QCOMPARE(shell->selectedKey(), QStringLiteral("till"));

        // Less than 20 s later: dropped, and not retried.
        page = shell->page();
        raiseStaleness();
        QTest::qWait(150);
        QCOMPARE(shell->refreshCount(), 1);
        QCOMPARE(shell->page(), page.data());

        // Time counts from the first refresh: an offset of 20 s plus the real time spent since
        // then reaches the limit, so this signal refreshes again.
        clockOffsetMs = 20000;
        raiseStaleness();
        QTRY_COMPARE(shell->refreshCount(), 2);
    }

    // A burst of signals makes one decision after the last of them.
    void burstMakesOneDecision()
    {
        env->signIn(R"({"role":"owner"})");
        RootWindow app(1280, 800);
        HomeShell* shell = app.shell();
        // Raising the signal takes at least one 20 ms wait, so a 40 ms debounce could run out
        // between the two signals. 300 ms leaves room for both.
        HomeShell::setStaleDebounceMs(300);
        raiseStaleness();
        // Puts the second signal beyond the 20 s limit. If each signal made its own decision, the
        // second would refresh too and the count would reach 2.
        clockOffsetMs = 30000;
        raiseStaleness();
        QCOMPARE(shell->refreshCount(), 0);
        QTRY_COMPARE(shell->refreshCount(), 1);
        QTest::qWait(400);
        QCOMPARE(shell->refreshCount(), 1);
        // The debounce is static, so the value from initTestCase is restored for the tests that
        // follow.
        HomeShell::setStaleDebounceMs(40);
    }

    void stalenessBlockers_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("text field focused") << "focus";
        QTest::newRow("dialog over the shell") << "dialog";
        QTest::newRow("page pushed under the header") << "pushed";
        QTest::newRow("change long after the tab switch") << "late";
    }
    void stalenessBlockers()
    {
        QFETCH(QString, blocker);
        // The till page has to be a text field, since the focus case gives it the keyboard focus.
        features::setTabFactory(QStringLiteral("till"), [](const FeatureContext&) { return labelledPage("till"); });
        env->signIn(R"({"role":"owner"})");
        RootWindow app(1280, 800);
        HomeShell* shell = app.shell();
        // A widget gets keyboard focus only in an active window.
        app.window->activateWindow();
        if (blocker == "focus") {
            shell->page()->setFocus();
            QTRY_VERIFY(shell->page()->hasFocus());
        } else if (blocker == "dialog") {
            showAppDialog(shell, new QWidget, {});
        } else if (blocker == "pushed") {
            shell->innerNavigator()->push(new QWidget);
        } else {
            // With the clock 10 s back, selecting the tab records a baseline 10 s in the past.
            // Once the clock is right again, the change arrives about 10 s after the switch and
            // must not refresh the page.
            clockOffsetMs = -10000;
            shell->setTab(0);  // the page's baseline lies 10 s before the change
            clockOffsetMs = 0;
        }
        raiseStaleness();
        QTest::qWait(200);
        QCOMPARE(shell->refreshCount(), 0);
    }

    void expiredSessionSignsOut_data()
    {
        QTest::addColumn<bool>("fileStays");
        QTest::newRow("file deleted") << false;
        QTest::newRow("file cannot be deleted") << true;
    }
    void expiredSessionSignsOut()
    {
        QFETCH(bool, fileStays);
        env->signIn(R"({"role":"owner"})");
        // Declared before the window, so it is destroyed after it, and the file stays stuck for as
        // long as the shell exists.
        std::optional<shelltest::StuckSessionFile> stuck;
        if (fileStays) stuck.emplace();
        RootWindow app(1280, 800);
        QPointer<HomeShell> shell = app.shell();
        // Drops the calls made while the shell started, so that the exact list below holds only
        // what the expiry causes.
        env->store->calls.clear();
        env->store->expired_ = true;
        env->store->notify();
        // Both calls are made before notify() returns: first the flag is cleared, then the store
        // is stopped. The sign-out itself takes longer and is waited for.
        QCOMPARE(env->store->calls, QStringList({"sessionExpired=false", "stop"}));
        QTRY_VERIFY(!core::Session::instance().signedIn());
        QCOMPARE(app.root->page()->objectName(), QStringLiteral("loginScreen"));
        ToastBar* bar = currentToast(app.window.get());
        QVERIFY(bar);
        QCOMPARE(bar->text(), core::tr("session_expired"));
        QVERIFY(bar->isError());
        env->store->notify();  // the flag was cleared: nothing repeats
        QCOMPARE(env->store->calls, QStringList({"sessionExpired=false", "stop"}));
        QTRY_VERIFY(shell.isNull());
        QVERIFY(!HomeShell::current());
    }

    // Unsent sales that could not be read are moved aside: the shell says
    // where they are, also for a file found before it was built, and once.
    void damagedUnsentDataIsTold()
    {
        env->signIn(R"({"role":"owner"})");
        const QString folder = env->platform->folders->support + "/kestrova";
        QDir().mkpath(folder);
        // Writes an array that breaks off inside its first object, so it cannot be parsed. The
        // file is closed when the lambda ends, before anything reads it.
        auto damage = [&](const QString& name) {
            QFile file(folder + "/" + name + ".json");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[{\"clientId\":\"lost-sale\"");
        };
        damage("outbox");
        // Read before the window exists, so the damage is recorded with no shell there to report
        // it. The shell built afterwards has to pick it up.
        QVERIFY(!runTask(core::Disk::read("outbox")));
        // The list is process-wide and may hold earlier entries, so the test asks for at least one
        // and takes the last.
        QCOMPARE(core::DamagedDocuments::instance().files().size() >= 1, true);
        const QString early = core::DamagedDocuments::instance().files().last();

        RootWindow app(1280, 800);
        QTRY_VERIFY(currentToast(app.window.get()));
        ToastBar* bar = currentToast(app.window.get());
        QVERIFY(bar->isError());
        QVERIFY(bar->text().contains(QDir::toNativeSeparators(early)));
        QVERIFY(bar->text().startsWith(core::tr("pending_count")));

        // The toast on screen makes way for the next one (it stays on its own).
        setToastScheduler([](QObject* owner, int ms, std::function<void()> run) {
            // Runs just the exit timer, on the next turn of the event loop, and leaves the 3 s
            // timer unrun. The first toast thus goes away because a newer one is waiting, not
            // because its time is up.
            if (ms == kit::kToastExitMs) QTimer::singleShot(0, owner, std::move(run));
        });
        damage("customer_outbox");
        QVERIFY(!runTask(core::Disk::read("customer_outbox")));
        const QString late = core::DamagedDocuments::instance().files().last();
        QVERIFY(late != early);
        QTRY_VERIFY(currentToast(app.window.get())
                    && currentToast(app.window.get())->text().contains(QDir::toNativeSeparators(late)));
        // The unreadable file must still be on disk at the place the toast names.
        QVERIFY(QFile::exists(late));
        // Puts back the scheduler from initTestCase, which runs no timers, because the setting is
        // static.
        setToastScheduler([](QObject*, int, std::function<void()>) {});
    }

    // The catalog store's sync is answered with 401: the shell signs out and
    // stops the store's periodic sync; the catalog stays on this device.
    void expiredSessionFromTheStore()
    {
        env->signIn(R"({"id":"u1","role":"owner"})");
        runTask(core::Disk::write("catalog", QJsonObject{{"products", QJsonArray{}}}));
        core::Store store;
        CoreStoreLink link(store);
        // Replaces the environment's store with a real one living in this function, so it has to
        // be undone before the link and the store go out of scope.
        ShellStore::install(&link);
        env->server->on("GET", "/api/v1/products", FakeReply::error(401, "Unauthorized"));
        {
            // The inner block destroys the window and its shell while the link is still installed;
            // the environment's store comes back after that.
            RootWindow app(1280, 800);
            QTRY_VERIFY(!core::Session::instance().signedIn());
            QVERIFY(!store.sessionExpired());
            QVERIFY(!store.ticking());
            QCOMPARE(app.root->page()->objectName(), QStringLiteral("loginScreen"));
            QCOMPARE(currentToast(app.window.get())->text(), core::tr("session_expired"));
            const std::optional<QJsonValue> catalog = runTask(core::Disk::read("catalog"));
            QVERIFY(catalog && catalog->isObject());
        }
        ShellStore::install(env->store.get());
        // The store is a local variable, so a sync still under way gets up to 10 s to finish
        // before the store is destroyed.
        QTest::qWaitFor([&] { return !store.busy(); }, 10000);
    }

    // Choosing another shop posts the switch, clears the catalog and signs in
    // to the new shop: the root builds a new shell for it.
    void shopSwitchRebuildsTheShell()
    {
        env->signIn(R"({"role":"owner","name":"Aziza"})");
        core::Session& session = core::Session::instance();
        // A location is set beforehand so that the empty one after the switch shows it was
        // dropped.
        runTask(session.setLocation("loc-1"));
        env->server->on("GET", "/api/v1/auth/me/memberships", FakeReply::json(QJsonArray{
            QJsonObject{{"orgId", "o1"}, {"isOwner", true}, {"role", "cashier"},
                        {"org", QJsonObject{{"name", "Lola Flowers"}, {"slug", "lola"}}}},
            QJsonObject{{"orgId", "o2"}, {"isOwner", false}, {"role", "manager"},
                        {"org", QJsonObject{{"name", "Rosa"}, {"slug", "rosa"}}}}}));
        // The answer has the form of a sign-in: a new user role, shop and token. The checks below
        // find each of them in the running program.
        env->server->on("POST", "/api/v1/auth/me/active-org",
                        FakeReply::json(shelltest::signInAnswer(shelltest::json(R"({"role":"manager","name":"Aziza"})"),
                                                                shelltest::json(R"({"id":"o2","name":"Rosa"})"), "tok-2")));
        RootWindow app(1280, 800);
        QPointer<HomeShell> old = app.shell();
        auto* switcher = old->findChild<ShopSwitcher*>();
        QVERIFY(switcher);
        QTest::mouseClick(switcher, Qt::LeftButton);
        QTRY_VERIFY(app.root->findChild<ShopMenu*>());
        auto* menu = app.root->findChild<ShopMenu*>();
        QCOMPARE(menu->rows().size(), 2);
        QCOMPARE(menu->card()->width(), ShopSwitcher::menuWidthFor(switcher->width()));
        // Forgets the first shell's calls, so that position 0 is the first thing the switch does:
        // clearing the catalog, ahead of the new shell's start.
        env->store->calls.clear();
        // Row 1 is Rosa, the second membership in the answer, so the posted body must name o2.
        QTest::mouseClick(menu->rows().at(1), Qt::LeftButton);
        QTRY_COMPARE(session.orgId(), QStringLiteral("o2"));
        const auto posts = env->server->requests("POST", "/api/v1/auth/me/active-org");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].json().toObject(), QJsonObject({{"orgId", "o2"}}));
        QCOMPARE(env->store->calls.value(0), QStringLiteral("clearCatalog"));
        QCOMPARE(session.locationId(), QString());
        QCOMPARE(core::Api::instance().token(), QStringLiteral("tok-2"));
        HomeShell* fresh = app.shell();
        // The old shell may still exist at this point; its deletion is waited for further down,
        // and the new one must be a different object.
        QVERIFY(fresh && fresh != old.data());
        QCOMPARE(fresh->property("orgId").toString(), QStringLiteral("o2"));
        QCOMPARE(app.root->page(), fresh);
        QVERIFY(env->store->calls.contains("start"));
        QVERIFY(!fresh->visibleKeys().contains("settings"));  // a manager now
        QTRY_VERIFY(old.isNull());
        QVERIFY(NavBadges::instance().started());  // the old shell's end leaves the new one's badges running
    }
};

KESTROVA_TEST(HomeShellTest)
#include "test_home_shell.moc"
