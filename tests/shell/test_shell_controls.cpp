// The shell's controls against the fake server: the sync badge and the
// refused writes, the shop switcher, the shift status, the profile button and
// sheet, the side menu's entries and badges, the More screen and sign-out.
#include "test_registry.h"
#include "home_shell_fixture.h"
#include "shell_fixture.h"

#include "core/disk.h"
#include "core/formatting.h"
#include "kestrova_build_config.h"
#include "kit/confirm_dialog.h"
#include "core/offline.h"
#include "core/translations.h"
#include "screens.h"
#include "shell/app_drawer.h"
#include "shell/header_controls.h"
#include "shell/home_shell.h"
#include "shell/more_screen.h"
#include "shell/nav_badges.h"
#include "shell/sign_out_flow.h"
#include "shell/sync_badge.h"
#include "kit/toast.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QtTest>

#include <optional>

#include <cerrno>
#include <dlfcn.h>

using namespace kit;
using namespace shell;
using shelltest::RootWindow;
using shelltest::ShellEnv;
using testsupport::FakeReply;
using testsupport::runTask;

namespace {

// The path that unlink() refuses, as a file held open elsewhere is refused:
// it can be written over, not deleted.
QByteArray& keptFromDeletion()
{
    // The local static is built on the first call, so the override below can ask for it however
    // early something is deleted. An empty path, the starting state, refuses nothing.
    static QByteArray path;
    return path;
}

}  // namespace

// Defined in the test program with C linkage, this takes the place of the C library's function for
// calls the dynamic linker resolves by name. It therefore sees deletions made inside libraries
// too, not just those in this file.
extern "C" int unlink(const char* path)
{
    using Unlink = int (*)(const char*);
    // RTLD_NEXT finds the next definition after this one, which is the C library's. Looking up the
    // name in the default way could return this very function and recurse without end. The static
    // keeps the result, so the lookup runs once.
    static const auto real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    // The paths are compared byte for byte, without resolving links or relative parts. The path
    // set by a test must therefore be spelled and encoded just as the deleting code passes it.
    if (!keptFromDeletion().isEmpty() && keptFromDeletion() == path) {
        // Callers read errno after a result of -1, so both are set to look like a real refusal.
        errno = EBUSY;
        return -1;
    }
    return real(path);
}

namespace {

using core::t;

// A window whose root navigator holds one page, as the application's root.
struct PageWindow {
    // The window comes before the navigator because members are initialised in this order and the
    // navigator takes the window's address as its parent. The navigator is then deleted along with
    // the window.
    QWidget window;
    Navigator* nav = new Navigator(&window);
    QWidget* page = new QWidget;

    // The default width of 1200 is well above 700, so tests that don't ask for another size get
    // the menu form of the shop list rather than the sheet.
    explicit PageWindow(int width = 1200, int height = 800)
    {
        // The page goes in as the first route, so a depth of 1 means that every dialog, menu or
        // sheet above it has closed. The tests use that number to see that something was
        // dismissed.
        nav->pushRouteNow(new Route(page));
        window.resize(width, height);
        nav->resize(width, height);
        window.show();
        ShellEnv::settle();
    }
    // Places a control on the page by hand, at its size hint, since the page has no layout. The
    // caller gets the same pointer back with its own type, and the page owns the widget from here
    // on.
    template <typename W>
    W* put(W* widget, QPoint at = {24, 24})
    {
        // Changing the parent leaves a widget invisible, even when the new parent is on screen, so
        // showing it is a separate step after this.
        widget->setParent(page);
        widget->move(at);
        widget->resize(widget->sizeHint());
        // A control that hid itself stays hidden.
        if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) widget->show();
        return widget;
    }
    // Searches the topmost route alone, at any depth of its widget tree, and gives the first
    // match. The result is null when there is no route or when the widget sits in a route further
    // down, so a test can tell that a dialog really is on top.
    template <typename W>
    W* top() const
    {
        Route* route = nav->topRoute();
        return route ? route->findChild<W*>() : nullptr;
    }
};

// Builds one entry as the memberships request returns it. The owner flag and the role are set
// separately, so a test can make them disagree.
QJsonObject membership(const char* id, const char* name, const char* slug, bool owner, const char* role)
{
    return QJsonObject{{"orgId", id}, {"isOwner", owner}, {"role", role},
                       {"org", QJsonObject{{"name", name}, {"slug", slug}}}};
}

}  // namespace

// Each test gets a fresh environment with its own fake server and store, but the offline queue,
// the session and the API client are singletons that outlive it. What a test changes in those has
// to be undone in cleanup() or replaced in init(), or the next test starts with it.
class ShellControlsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShellEnv> env;
    // This is the one queue of the whole process, bound when the test object is made, so its
    // contents carry over from test to test unless they are cleared.
    core::Offline& offline = core::Offline::instance();

    // A write that got no answer waits in the offline queue.
    void queueWrite()
    {
        // The server closes the connection without a reply. That makes the write wait in the
        // queue, whereas a reply with an error such as 422 makes it a refused one.
        env->server->on("POST", "/api/v1/expenses", FakeReply::close());
        const QJsonValue answer = runTask(core::Api::instance().post("/expenses", QJsonObject{{"amount", 5}}));
        // A queued write returns normally with this mark in its answer instead of throwing. A
        // failed check here leaves this helper but not the test that called it.
        QVERIFY(answer.toObject().value("_queued").toBool());
    }

private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        // The replacement drops the callback it is given, so nothing handed to the scheduler ever
        // runs. A toast can then be read after the flow that raised it has finished, however long
        // that took.
        setToastScheduler([](QObject*, int, std::function<void()>) {});
    }
    void init()
    {
        env = std::make_unique<ShellEnv>();
        // With no shop passed, the session ends up in shop "o1", named "Lola Flowers", with the
        // token "tok". Tests below compare against these values to show that a failed switch left
        // the session alone.
        env->signIn(R"({"id":"u1","role":"owner","name":"Aziza Karimova"})");
        runTask(offline.load());
    }
    void cleanup()
    {
        // Whatever this test left in the offline queue is sent or dropped.
        env->server->on("POST", "/api/v1/expenses", FakeReply::json(QJsonObject{{"id", "e1"}}));
        // The flush comes before the loop so that a write refused during it is dropped there too.
        // Both need the server, so the environment goes last.
        runTask(offline.flush());
        // The list from rejected() also holds refusals that belong to another shop, which
        // ownRejected() would leave out.
        for (const QJsonObject& entry : offline.rejected()) runTask(offline.dismissRejected(entry.value("id").toString()));
        // Closed connections may have left the queue taking the server for unreachable, and that
        // state would outlast this test.
        offline.markReachable(true);
        env.reset();
    }

    // ---- Sync badge ------------------------------------------------------------

    void badgeStates_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("rejected");
        QTest::addColumn<bool>("syncing");
        // The kind travels as a plain int, so the enum needs no meta-type registration to be a
        // test column. An icon of 0 stands for no icon.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<uint>("icon");
        QTest::addColumn<bool>("opensRejected");
        const int hidden = int(SyncBadgeState::Kind::hidden), spinner = int(SyncBadgeState::Kind::spinner),
                  chip = int(SyncBadgeState::Kind::chip);
        QTest::newRow("all sent") << true << 0 << 0 << false << hidden << "" << 0u << false;
        QTest::newRow("syncing") << true << 0 << 0 << true << spinner << "" << 0u << false;
        QTest::newRow("offline alone") << false << 0 << 0 << false << chip << t("offline") << 0xE08Du << false;
        // Syncing is true here as well, yet the chip is expected: being offline wins over the
        // spinner.
        QTest::newRow("offline with three queued")
            << false << 3 << 0 << true << chip << t("offline") + " · " + t("queued") + ": 3" << 0xE08Du << false;
        // With nothing else to report, the refusal brings its own icon, 0xE091, and a tap leads to
        // the dialog.
        QTest::newRow("one refused while online")
            << true << 0 << 1 << false << chip << t("rejected") + ": 1" << 0xE091u << true;
        // The parts keep the order offline, queued, refused. The icon is the offline one, but a
        // tap still opens the refused writes, so icon and action are decided separately.
        QTest::newRow("everything") << false << 2 << 4 << false << chip
                                    << t("offline") + " · " + t("queued") + ": 2 · " + t("rejected") + ": 4" << 0xE08Du
                                    << true;
    }
    void badgeStates()
    {
        QFETCH(bool, online);
        QFETCH(int, queued);
        QFETCH(int, rejected);
        QFETCH(bool, syncing);
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(uint, icon);
        QFETCH(bool, opensRejected);
        // The state is worked out from these four values alone, which lets each combination be
        // checked without a store, a queue or a widget.
        const SyncBadgeState s = syncBadgeState(online, queued, rejected, syncing);
        QCOMPARE(int(s.kind), kind);
        QCOMPARE(s.label, label);
        QCOMPARE(uint(s.icon), icon);
        QCOMPARE(s.opensRejected, opensRejected);
    }

    // The badge follows the store and the write queue; a refused write opens
    // the live dialog, where sending it again takes its row away.
    void badgeAndRefusedWrites()
    {
        PageWindow w;
        auto* badge = w.put(new SyncBadge);
        // With nothing to report the badge has hidden itself, and put() respects that. A badge
        // shown by force would make this check fail.
        QVERIFY(!badge->isVisible());
        env->store->syncing_ = true;
        // The fake store's fields are plain members, so changing one tells nobody. The badge
        // recomputes its state when notify() is called.
        env->store->notify();
        QCOMPARE(badge->state().kind, SyncBadgeState::Kind::spinner);
        QVERIFY(badge->isVisible());
        env->store->syncing_ = false;
        env->store->online_ = false;
        env->store->notify();
        QCOMPARE(badge->text(), t("offline"));
        QCOMPARE(badge->state().icon, char32_t(0xE08D));
        badge->resize(badge->sizeHint());  // outside a layout nothing sizes it
        // Emptying the record first means the comparison after the click sees what the click did
        // and nothing from before.
        env->store->calls.clear();
        QTest::mouseClick(badge, Qt::LeftButton);
        // With nothing refused, a tap on the chip asks the store to sync, even while it is
        // offline.
        QCOMPARE(env->store->calls, QStringList({"sync"}));

        env->store->outbox_ = 2;
        queueWrite();
        // The count adds both sources: 2 unsent in the store and 1 write in the offline queue make
        // 3. The store is not notified in between, so the new number has to come from the change
        // in the queue.
        QTRY_COMPARE(badge->text(), t("offline") + " · " + t("queued") + ": 3");

        // The server refuses the write when the queue is sent.
        env->server->on("POST", "/api/v1/expenses", FakeReply::error(422, "Amount too small"));
        // A 422 is an answer, so the write leaves the queue and joins the refused ones. The
        // connection closed earlier had left it waiting.
        runTask(offline.flush());
        env->store->online_ = true;
        env->store->outbox_ = 0;
        env->store->notify();
        // The store is online with an empty outbox and the queue was flushed, so the refusal is
        // the one part left in the label.
        QCOMPARE(badge->text(), t("rejected") + ": 1");
        QCOMPARE(badge->state().icon, char32_t(0xE091));
        env->store->calls.clear();
        badge->resize(badge->sizeHint());
        QTest::mouseClick(badge, Qt::LeftButton);
        QVERIFY(env->store->calls.isEmpty());  // no sync: the dialog opens
        auto* dialog = w.top<RejectedWritesDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->rows().size(), 1);
        // The labels are read by position: the first names the method and path of the write, the
        // second gives the server's reason.
        QVERIFY(dialog->rows()[0]->findChildren<QLabel*>().at(0)->text().startsWith("POST /expenses"));
        QCOMPARE(dialog->rows()[0]->findChildren<QLabel*>().at(1)->text(), QStringLiteral("Amount too small"));
        QVERIFY(!testsupport::grabToPng(&w.window, "sync_rejected_dialog", 1200, 800).isEmpty());

        // Sending again meets a closed connection this time. The write goes back to the queue
        // rather than being refused anew, so its row disappears and the badge counts 1 queued.
        env->server->on("POST", "/api/v1/expenses", FakeReply::close());
        QTest::mouseClick(dialog->rows()[0]->findChild<QToolButton*>("retry"), Qt::LeftButton);
        QTRY_COMPARE(dialog->rows().size(), 0);
        QCOMPARE(w.top<RejectedWritesDialog>(), dialog);  // stays open, empty
        QTRY_VERIFY(badge->text().contains(t("queued") + ": 1"));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_COMPARE(w.nav->depth(), 1);
    }

    // Short of room, the chip puts its parts on two lines before it cuts
    // any; a cut text is whole in the tooltip. The shop switcher likewise.
    void shortOfRoomTextsStayReadable_data()
    {
        // The column holds "hint", "minimum" or a width in pixels written as text, because the
        // first two depend on the font and the translation and can't be given as numbers.
        QTest::addColumn<QString>("fit");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("whole width") << "hint" << 1 << false;
        QTest::newRow("least width") << "minimum" << 2 << false;
        QTest::newRow("narrower still") << "60" << 2 << true;
    }
    void shortOfRoomTextsStayReadable()
    {
        QFETCH(QString, fit);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        PageWindow w;
        auto* badge = w.put(new SyncBadge);
        env->store->online_ = false;
        env->store->outbox_ = 2;
        env->store->notify();
        const QString label = t("offline") + " · " + t("queued") + ": 2";
        QCOMPARE(badge->text(), label);
        // The words are turned into the badge's own measures, and anything else is read as a
        // number, so "60" gives 60 pixels.
        const int width = fit == "hint" ? badge->sizeHint().width()
                        : fit == "minimum" ? badge->minimumSizeHint().width() : fit.toInt();
        badge->resize(width, badge->sizeHint().height());
        const QStringList shown = badge->shownLines();
        QCOMPARE(shown.size(), lines);
        // The label breaks where the separator stood, so joining the lines with it gives back the
        // full label unless something was cut. This holds for one line as well as two.
        QCOMPARE(shown.join(" · ") != label, cut);
        // Two lines need more height, so the badge raises its minimum to at least 40 while it is
        // split and stays under that with one line.
        QCOMPARE(badge->minimumHeight() >= 40, lines > 1);
        QCOMPARE(badge->toolTip(), cut ? label : QString());

        auto* switcher = w.put(new ShopSwitcher);
        QVERIFY(!switcher->text().isEmpty());
        // The switcher has two cases here, not three: its full width or 80 pixels. In the "least
        // width" row it is therefore cut and has a tooltip although the badge beside it is not.
        switcher->resize(fit == "hint" ? switcher->sizeHint().width() : 80, switcher->height());
        QCOMPARE(switcher->toolTip(), fit == "hint" ? QString() : switcher->text());
    }

    // A refusal of another shop's write is that shop's business: neither the
    // badge nor its dialog shows it here.
    void badgeCountsOnlyThisShopsRefusals()
    {
        queueWrite();
        env->server->on("POST", "/api/v1/expenses", FakeReply::error(422, "Amount too small"));
        runTask(offline.flush());
        // At this point the shop that made the write is still signed in, so its own list holds the
        // refusal.
        QCOMPARE(offline.ownRejected().size(), 1);
        env->signIn(R"({"id":"u1","role":"owner","name":"Aziza Karimova"})", R"({"id":"o2","name":"Rosa"})");
        PageWindow w;
        auto* badge = w.put(new SyncBadge);
        env->store->notify();
        // The refusal is still stored after the change of shop. The badge and the dialog filter it
        // out, they don't delete it.
        QCOMPARE(offline.rejected().size(), 1);
        QCOMPARE(badge->state().kind, SyncBadgeState::Kind::hidden);
        RejectedWritesDialog dialog;
        QCOMPARE(dialog.rows().size(), 0);
        // Back in the first shop the refusal is there again, and cleaned up.
        env->signIn(R"({"id":"u1","role":"owner","name":"Aziza Karimova"})");
        // The notification makes the badge count again for the shop that is now signed in.
        env->store->notify();
        QCOMPARE(badge->text(), t("rejected") + ": 1");
    }

    void droppingARefusedWrite()
    {
        queueWrite();
        // The refusal comes as a 400 whose message is a list instead of one string, and it must
        // still be recorded as a refused write.
        env->server->on("POST", "/api/v1/expenses", FakeReply::json(QJsonObject{{"message", QJsonArray{"a", "b"}}}, 400));
        runTask(offline.flush());
        QCOMPARE(offline.rejected().size(), 1);
        PageWindow w;
        showRejected(w.page);
        auto* dialog = w.top<RejectedWritesDialog>();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->rows()[0]->findChild<QToolButton*>("drop"), Qt::LeftButton);
        QTRY_COMPARE(dialog->rows().size(), 0);
        QCOMPARE(offline.rejected().size(), 0);
        // Dropping must not put the write back in the queue, as sending it again does, so both
        // lists are checked.
        QCOMPARE(offline.ownQueue().size(), 0);
    }

    // ---- Shop switcher -------------------------------------------------------------

    void membershipSubtitles()
    {
        // The membership says both owner and cashier, and the owner flag wins over the role. The
        // next case has no such flag and shows its role.
        QCOMPARE(membershipSubtitle(membership("o1", "Lola", "lola", true, "cashier")),
                 "lola" + QStringLiteral(KESTROVA_STOREFRONT_SUFFIX) + " · " + t("role_owner"));
        QCOMPARE(membershipSubtitle(membership("o2", "Rosa", "rosa", false, "manager")),
                 "rosa" + QStringLiteral(KESTROVA_STOREFRONT_SUFFIX) + " · " + t("role_manager"));
        // The limit is 300: a switcher of 299 gets a menu of 320, while one of 300 or more wide
        // enough gets a menu of its own width.
        QCOMPARE(ShopSwitcher::menuWidthFor(299), 320);
        QCOMPARE(ShopSwitcher::menuWidthFor(300), 300);
    }

    void menuWidthFollowsTheSwitcher_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("menu");
        QTest::newRow("299") << 299 << 320;
        QTest::newRow("300") << 300 << 300;
    }
    void menuWidthFollowsTheSwitcher()
    {
        QFETCH(int, width);
        QFETCH(int, menu);
        env->server->on("GET", "/api/v1/auth/me/memberships",
                        FakeReply::json(QJsonArray{membership("o1", "Lola Flowers", "lola", true, "owner")}));
        PageWindow w;
        auto* switcher = w.put(new ShopSwitcher);
        switcher->setFixedWidth(width);
        // The task runs up to the open menu without being awaited. It is kept in a variable and
        // handed to runTask() after the click, because it ends when the person chooses or
        // dismisses.
        auto pick = ShopSwitcher::pick(switcher);
        QTRY_VERIFY(w.top<ShopMenu>());
        auto* shown = w.top<ShopMenu>();
        QCOMPARE(shown->card()->width(), menu);
        QCOMPARE(shown->card()->x(), 24);
        // The card hangs under the switcher: put() placed that at 24, and a gap of 4 is added
        // below its height. Its left edge lines up with the switcher's.
        QCOMPARE(shown->card()->y(), 24 + switcher->height() + 4);
        QCOMPARE(shown->rows().size(), 1);
        QVERIFY(!testsupport::grabToPng(&w.window, QStringLiteral("shop_menu_%1").arg(width), 1200, 800).isEmpty());
        // The only shop is the current one: choosing it sends nothing.
        QTest::mouseClick(shown->rows()[0], Qt::LeftButton);
        runTask(std::move(pick));
        // Zero requests shows that the choice was compared with the current shop before anything
        // was sent.
        QCOMPARE(env->server->count("POST", "/api/v1/auth/me/active-org"), 0);
    }

    void dismissingOrFailingSendsNothing()
    {
        env->server->on("GET", "/api/v1/auth/me/memberships", FakeReply::error(500, "down"));
        PageWindow w;
        auto* switcher = w.put(new ShopSwitcher);
        auto pick = ShopSwitcher::pick(switcher);
        QTRY_VERIFY(w.top<ShopMenu>());
        auto* menu = w.top<ShopMenu>();
        // The menu opens although the list could not be loaded. It falls back to the current shop
        // as plain text, so there is nothing to click.
        QCOMPARE(menu->rows().size(), 0);  // only the current shop, not selectable
        QVERIFY(menu->card()->findChild<QLabel*>() != nullptr);
        QStringList texts;
        for (QLabel* l : menu->card()->findChildren<QLabel*>()) texts << l->text();
        QCOMPARE(texts, QStringList({t("shops"), "Lola Flowers"}));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes straight to the menu, so the test does not depend on which widget has the
        // focus.
        QApplication::sendEvent(menu, &escape);
        // The task has to end when the menu is dismissed. If it kept waiting for a choice, this
        // call would not return normally.
        runTask(std::move(pick));
        QCOMPARE(w.nav->depth(), 1);
        QCOMPARE(env->server->count("POST", "/api/v1/auth/me/active-org"), 0);
    }

    // Below 700 the list opens as a sheet; a failed switch changes nothing.
    void sheetFormAndFailedSwitch()
    {
        env->server->on("GET", "/api/v1/auth/me/memberships",
                        FakeReply::json(QJsonArray{membership("o1", "Lola Flowers", "lola", true, "owner"),
                                                   membership("o2", "Rosa", "rosa", false, "cashier")}));
        env->server->on("POST", "/api/v1/auth/me/active-org", FakeReply::error(403, "Not a member"));
        // A location is set so that the test can see it survive: a switch that cleared it too
        // early would lose it even though the server refused.
        runTask(core::Session::instance().setLocation("loc-1"));
        // One pixel below 700, this is the widest window that still gets the sheet.
        PageWindow w(699, 800);
        auto* switcher = w.put(new ShopSwitcher);
        auto pick = ShopSwitcher::pick(switcher);
        QTRY_VERIFY(w.top<ShopSheet>());
        auto* sheet = w.top<ShopSheet>();
        QCOMPARE(sheet->rows().size(), 2);
        QVERIFY(!testsupport::grabToPng(&w.window, "shop_sheet_699", 699, 800).isEmpty());
        env->store->calls.clear();
        QTest::mouseClick(sheet->rows()[1], Qt::LeftButton);
        runTask(std::move(pick));
        QCOMPARE(env->server->count("POST", "/api/v1/auth/me/active-org"), 1);
        QCOMPARE(core::Session::instance().orgId(), QStringLiteral("o1"));
        QCOMPARE(core::Session::instance().locationId(), QStringLiteral("loc-1"));
        // An empty record means the store was neither stopped nor cleared before the server's
        // answer was known.
        QVERIFY(env->store->calls.isEmpty());
        ToastBar* bar = currentToast(&w.window);
        QVERIFY(bar);
        // The toast carries the server's own words here, not a general text of the application.
        QCOMPARE(bar->text(), QStringLiteral("Not a member"));
        QVERIFY(bar->isError());
    }

    // The server answered but the new session cannot be saved: the old shop
    // stays whole (token, shop, location), its store starts again and the
    // cashier is told.
    void switchThatCannotBeTaken()
    {
        env->server->on("GET", "/api/v1/auth/me/memberships",
                        FakeReply::json(QJsonArray{membership("o2", "Rosa", "rosa", false, "cashier")}));
        env->server->on("POST", "/api/v1/auth/me/active-org",
                        FakeReply::json(QJsonObject{{"token", "tok-o2"},
                                                    {"user", QJsonObject{{"id", "u1"}, {"role", "cashier"}}},
                                                    {"org", QJsonObject{{"id", "o2"}, {"name", "Rosa"}}}}));
        runTask(core::Session::instance().setLocation("loc-1"));
        const QString token = core::Api::instance().token();
        // A folder is put where the save wants its temporary file. A folder can't be opened for
        // writing, so the save fails after the server has already agreed to the switch.
        const QString blocker = env->platform->folders->support + QStringLiteral("/kestrova/session.json.tmp");
        QVERIFY(QDir().mkpath(blocker));  // the save cannot open its file
        PageWindow w;
        auto* switcher = w.put(new ShopSwitcher);
        env->store->calls.clear();
        auto pick = ShopSwitcher::pick(switcher);
        QTRY_VERIFY(w.top<ShopMenu>());
        // The list holds Rosa alone, so the first row is the other shop and not the current one.
        QTest::mouseClick(w.top<ShopMenu>()->rows()[0], Qt::LeftButton);
        runTask(std::move(pick));
        // The folder has to go again or later saves of the session in this environment would fail
        // as well.
        QDir().rmdir(blocker);
        QCOMPARE(core::Session::instance().orgId(), QStringLiteral("o1"));
        QCOMPARE(core::Session::instance().locationId(), QStringLiteral("loc-1"));
        QCOMPARE(core::Api::instance().token(), token);
        // The catalog was already cleared for the switch when the save failed, so the store must
        // be started again or the old shop would be left without its data.
        QCOMPARE(env->store->calls, QStringList({"clearCatalog", "start"}));
        ToastBar* bar = currentToast(&w.window);
        QVERIFY(bar);
        QCOMPARE(bar->text(), t("dom_failed"));
        QVERIFY(bar->isError());
    }

    // The answer to a switch that comes back after a sign-out is the ended
    // session's: it is dropped, also when the next person at the till has
    // signed in meanwhile. Nobody is signed in to the other shop, nothing
    // is stored for it, and the catalog of whoever is there stays.
    void lateSwitchAnswerAfterSignOut_data()
    {
        QTest::addColumn<bool>("nextSignsIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("the next person signed in") << true;
    }
    void lateSwitchAnswerAfterSignOut()
    {
        QFETCH(bool, nextSignsIn);
        bool answer = false;  // read by the server as long as it runs
        env->server->on("GET", "/api/v1/auth/me/memberships",
                        FakeReply::json(QJsonArray{membership("o2", "Rosa", "rosa", false, "cashier")}));
        // The reply is held back until the flag turns true, which lets the test place a sign-out
        // between the request and its answer.
        env->server->on("POST", "/api/v1/auth/me/active-org",
                        FakeReply::json(QJsonObject{{"token", "tok-o2"},
                                                    {"user", QJsonObject{{"id", "u1"}, {"role", "cashier"}}},
                                                    {"org", QJsonObject{{"id", "o2"}, {"name", "Rosa"}}}})
                            .until([&answer] { return answer; }));
        PageWindow w;
        auto* switcher = w.put(new ShopSwitcher);
        auto pick = ShopSwitcher::pick(switcher);
        QTRY_VERIFY(w.top<ShopMenu>());
        QTest::mouseClick(w.top<ShopMenu>()->rows()[0], Qt::LeftButton);
        // The request must have reached the server before the sign-out. Otherwise the sign-out
        // might come first and there would be no late answer to drop.
        QTRY_COMPARE(env->server->count("POST", "/api/v1/auth/me/active-org"), 1);
        runTask(signOutFlow(&w.window));
        QVERIFY(!core::Session::instance().signedIn());
        // The next person signs in to the same shop with the same token, so neither of those tells
        // the two sessions apart. The user id, u2 against u1, is what shows whose session is kept.
        if (nextSignsIn) env->signIn(R"({"id":"u2","role":"cashier","name":"Next"})");
        // Signing out clears the catalog and is recorded, so the record is emptied before the late
        // answer is let through.
        env->store->calls.clear();
        answer = true;
        runTask(std::move(pick));
        // The stored file is read as well as the session in memory, because a late answer could be
        // written to disk and take effect at the next start.
        const std::optional<QJsonValue> stored = runTask(core::Disk::read(QStringLiteral("session")));
        if (nextSignsIn) {
            QCOMPARE(core::Session::instance().orgId(), QStringLiteral("o1"));
            QCOMPARE(core::Session::instance().user()->value("id"), QJsonValue("u2"));
            QCOMPARE(core::Api::instance().token(), QStringLiteral("tok"));
            QVERIFY(stored);
            QCOMPARE(stored->toObject().value("org").toObject().value("id"), QJsonValue("o1"));
            QCOMPARE(stored->toObject().value("user").toObject().value("id"), QJsonValue("u2"));
        } else {
            QVERIFY(!core::Session::instance().signedIn());
            QVERIFY(core::Api::instance().token().isEmpty());
            QVERIFY(!stored);
        }
        QVERIFY(env->store->calls.isEmpty());
        // The person now at the till did not ask for the switch, so its end is not reported
        // either.
        QVERIFY(!currentToast(&w.window));
    }

    void switchWithoutAnswerShowsNeedOnline()
    {
        env->server->on("GET", "/api/v1/auth/me/memberships",
                        FakeReply::json(QJsonArray{membership("o2", "Rosa", "rosa", false, "cashier")}));
        // The same closed connection that puts an expense in the queue must not do so here: a
        // switch of shop carried out later, unasked, would surprise whoever is at the till.
        env->server->on("POST", "/api/v1/auth/me/active-org", FakeReply::close());
        PageWindow w;
        auto* switcher = w.put(new ShopSwitcher);
        auto pick = ShopSwitcher::pick(switcher);
        QTRY_VERIFY(w.top<ShopMenu>());
        QTest::mouseClick(w.top<ShopMenu>()->rows()[0], Qt::LeftButton);
        runTask(std::move(pick));
        QCOMPARE(currentToast(&w.window)->text(), t("need_online"));
        QCOMPARE(offline.ownQueue().size(), 0);  // never queued
        QCOMPARE(core::Session::instance().orgId(), QStringLiteral("o1"));
    }

    // ---- Shift status, profile button and sheet ------------------------------------------

    void shiftStatus()
    {
        PageWindow w;
        auto* status = w.put(new ShiftStatus);
        QVERIFY(!status->isVisible());
        // Besides hiding, the control asks for no space while shifts are turned off.
        QCOMPARE(status->sizeHint(), QSize(0, 0));
        env->store->shiftsEnabled_ = true;
        env->store->notify();
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), t("shift_is_closed"));
        // Any shift object counts as open, and its absence as closed; no status field is given
        // here.
        env->store->shift_ = QJsonObject{{"id", "s1"}};
        env->store->notify();
        QCOMPARE(status->text(), t("shift_is_open"));
        status->resize(status->sizeHint());
        int taps = 0;
        // The first click comes before an action is set and must neither crash nor be counted, so
        // two clicks give 1 tap.
        QTest::mouseClick(status, Qt::LeftButton);  // no action: nothing happens
        status->setOnTap([&] { ++taps; });
        QTest::mouseClick(status, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    // In the header the chip selects the shifts tab when the user has it.
    void shiftStatusInTheHeader_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("after");
        QTest::newRow("owner") << QByteArray(R"({"role":"owner"})") << "shifts";
        // The cashier has no shifts tab, so the click leaves the till selected instead of choosing
        // a tab that isn't there.
        QTest::newRow("cashier") << QByteArray(R"({"role":"cashier"})") << "till";
    }
    void shiftStatusInTheHeader()
    {
        QFETCH(QByteArray, user);
        QFETCH(QString, after);
        env->store->shiftsEnabled_ = true;
        // This sign-in replaces the owner from init() and has to come before the window is made,
        // so that the shell is built for the right user.
        env->signIn(user.constData());
        RootWindow app(1280, 800);
        auto* status = app.shell()->findChild<ShiftStatus*>();
        QVERIFY(status && status->isVisible());
        QTest::mouseClick(status, Qt::LeftButton);
        QCOMPARE(app.shell()->selectedKey(), after);
    }

    void profileButtonAndSheet()
    {
        RootWindow app(1280, 800);
        HomeShell* shell = app.shell();
        auto* button = shell->findChild<ProfileButton*>();
        QVERIFY(button->showsName());
        // The button shortens the full name to its first word, while the sheet shows all of it.
        QCOMPARE(button->text(), QStringLiteral("Aziza"));
        QTest::mouseClick(button, Qt::LeftButton);
        auto* sheet = app.rootNavigator()->topRoute()->findChild<ProfileSheet*>();
        QVERIFY(sheet);
        QCOMPARE(sheet->userRow()->title(), QStringLiteral("Aziza Karimova"));
        QCOMPARE(sheet->userRow()->subtitle(), t("role_owner"));
        QVERIFY(!testsupport::grabToPng(app.window.get(), "profile_sheet_1280", 1280, 800).isEmpty());

        // The user row opens the profile under the header.
        QTest::mouseClick(sheet->userRow(), Qt::LeftButton);
        // Two navigators are at work: the sheet leaves the root one, which returns to depth 1, and
        // the profile goes on the inner one, which rises to 2. That is why the header stays and
        // changes its title.
        QTRY_COMPARE(app.rootNavigator()->depth(), 1);
        QCOMPARE(shell->innerNavigator()->depth(), 2);
        QCOMPARE(shell->headerTitle(), t("v3_my_profile"));
        shell->innerNavigator()->pop();
        QTRY_COMPARE(shell->headerTitle(), t("till"));

        // The settings row pushes the More screen in an 840 route.
        QTest::mouseClick(button, Qt::LeftButton);
        // The sheet opened earlier has been closed, so its pointer is no longer good and the new
        // one is looked up.
        sheet = app.rootNavigator()->topRoute()->findChild<ProfileSheet*>();
        QTest::mouseClick(sheet->settingsRow(), Qt::LeftButton);
        auto* route = qobject_cast<AppRoute*>(app.rootNavigator()->topRoute());
        QVERIFY(route);
        QCOMPARE(route->maxWidth(), 840.0);
        QVERIFY(qobject_cast<MoreScreen*>(route->page()));
        app.rootNavigator()->pop();

        // Sign-out with nothing unsent signs out at once.
        QTRY_COMPARE(app.rootNavigator()->depth(), 1);
        QTest::mouseClick(button, Qt::LeftButton);
        sheet = app.rootNavigator()->topRoute()->findChild<ProfileSheet*>();
        env->store->calls.clear();
        QTest::mouseClick(sheet->signOutRow(), Qt::LeftButton);
        QTRY_VERIFY(!core::Session::instance().signedIn());
        // Clearing the catalog is the single call expected, in contrast to the failed switch
        // above, which also starts the store again.
        QCOMPARE(env->store->calls, QStringList({"clearCatalog"}));
    }

    void userWithoutAName()
    {
        env->signIn(R"({"role":"owner"})");
        PageWindow w;
        auto* button = w.put(new ProfileButton(true));
        // A user without a name gives an empty text, not a placeholder.
        QCOMPARE(button->text(), QString());
        auto* narrow = w.put(new ProfileButton(false), {200, 24});
        QCOMPARE(narrow->sizeHint(), QSize(40, 40));
    }

    // ---- Side menu ---------------------------------------------------------------------

    void drawerEntries()
    {
        // A height of 1000 is enough for the roomy form of the menu, with rows of 40 and no
        // scrolling. The resize to 949 further down brings the dense form with rows of 36.
        RootWindow app(1280, 1000);
        HomeShell* shell = app.shell();
        AppDrawer* drawer = shell->drawer();
        QVERIFY(!drawer->config().compact);
        QVERIFY(!drawer->entriesScroll());
        QCOMPARE(drawer->tabRow("sales")->height(), 40);
        QCOMPARE(drawer->settingsEntry()->label(), t("nav_settings"));
        QTest::mouseClick(drawer->settingsEntry(), Qt::LeftButton);
        QCOMPARE(shell->selectedKey(), QStringLiteral("settings"));
        QVERIFY(shell->drawer()->settingsEntry()->isSelected());
        QCOMPARE(shell->drawer()->groupTitles(), QStringList({t("grp_goods")}));
        app.resize(1280, 949);
        QVERIFY(shell->drawer()->entriesScroll());
        QCOMPARE(shell->drawer()->tabRow("sales")->height(), 36);
        QTest::mouseClick(shell->drawer()->helpEntry(), Qt::LeftButton);
        // value(0) gives an empty URL when nothing was opened, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QCOMPARE(env->platform->urls->launched.value(0), QUrl(QStringLiteral(KESTROVA_SUPPORT_CHAT)));

        // The shop row opens the list anchored to the whole menu, kept inside the window.
        env->server->on("GET", "/api/v1/auth/me/memberships",
                        FakeReply::json(QJsonArray{membership("o1", "Lola Flowers", "lola", true, "owner")}));
        QTest::mouseClick(shell->drawer()->orgRow(), Qt::LeftButton);
        QTRY_VERIFY(app.rootNavigator()->topRoute()->findChild<ShopMenu*>());
        auto* menu = app.rootNavigator()->topRoute()->findChild<ShopMenu*>();
        // At 232 the anchor is below the limit of 300, so the menu takes its width of 320, wider
        // than what it hangs from.
        QCOMPARE(menu->card()->width(), 320);  // the menu is 232 wide
        QCOMPARE(menu->card()->x(), 0);
        QVERIFY(menu->card()->geometry().bottom() < app.window->height());
        // Keeping the card inside the window must be done by moving it, not by squeezing it below
        // the height its contents need.
        QVERIFY(menu->card()->height() >= menu->card()->sizeHint().height());
    }

    void drawerWithoutSettings()
    {
        // An empty list of permissions takes the tabs away even from an owner, which leaves "more"
        // as the one screen to start on.
        env->signIn(R"({"role":"owner","permissions":[]})");
        RootWindow app(1280, 800);
        AppDrawer* drawer = app.shell()->drawer();
        QVERIFY(drawer->tabRows().isEmpty());  // "more" alone: no tab rows
        QCOMPARE(app.shell()->selectedKey(), QStringLiteral("more"));
        QVERIFY(qobject_cast<MoreScreen*>(app.shell()->page()));
        // The label differs from the one in the test above because the entry does something else
        // here: with no settings tab to select, it pushes the More screen as a route.
        QCOMPARE(drawer->settingsEntry()->label(), t("settings_group"));
        QTest::mouseClick(drawer->settingsEntry(), Qt::LeftButton);
        auto* route = qobject_cast<AppRoute*>(app.rootNavigator()->topRoute());
        QVERIFY(route && qobject_cast<MoreScreen*>(route->page()));
        QCOMPARE(route->maxWidth(), 840.0);
    }

    void drawerBadges()
    {
        // The replies are registered before the window is built, so they are in place for the
        // first time the counters are fetched. 1200 is above what the badge spells out and shows
        // as "999+", and 0 shows no badge.
        env->server->on("GET", "/api/v1/orders/stats", FakeReply::json(QJsonObject{{"pending", 1200}}));
        env->server->on("GET", "/api/v1/inquiries/unread-count", FakeReply::json(QJsonObject{{"count", 0}}));
        RootWindow app(1280, 800);
        AppDrawer* drawer = app.shell()->drawer();
        QTRY_COMPARE(drawer->tabRow("orders")->badgeText(), QStringLiteral("999+"));
        QCOMPARE(drawer->tabRow("inquiries")->badgeText(), QString());
        QCOMPARE(drawer->tabRow("sales")->badgeText(), QString());
        QTest::mouseClick(drawer->toggleButton(), Qt::LeftButton);
        // The collapsed row keeps its badge text, so the count stays available in the narrow menu.
        QVERIFY(app.shell()->drawer()->tabRow("orders")->isCollapsed());
        QCOMPARE(app.shell()->drawer()->tabRow("orders")->badgeText(), QStringLiteral("999+"));
        // Right to left, the count still reads "999+" (looked at in the picture).
        app.window->setLayoutDirection(Qt::RightToLeft);
        // The menu was collapsed above, so this click widens it again for the picture, now right
        // to left.
        QTest::mouseClick(drawer->toggleButton(), Qt::LeftButton);
        QVERIFY(!testsupport::grabToPng(app.window.get(), "drawer_badges_rtl", 1280, 800).isEmpty());
    }

    // ---- More screen and sign-out ---------------------------------------------------------

    void moreScreenRows()
    {
        // The chosen location is not in the store's list, so its name is unknown and the row shows
        // dots instead.
        runTask(core::Session::instance().setLocation("L9"));
        env->store->locations_ = {QJsonObject{{"id", "L1"}, {"name", "Main"}}};
        PageWindow w;
        auto* more = w.put(new MoreScreen);
        more->resize(800, 700);
        QCOMPARE(more->locationRow()->subtitle(), QStringLiteral("..."));
        QVERIFY(!more->locationRow()->hasChevron());
        QTest::mouseClick(more->locationRow(), Qt::LeftButton);
        // With a single location there is nothing to choose: the row has no chevron and a click
        // opens no dialog.
        QCOMPARE(w.nav->depth(), 1);
        QCOMPARE(more->syncRow()->subtitle(), t("never"));
        QCOMPARE(more->versionLabel()->text(), t("version") + " 1.1.0");

        const QDateTime at(QDate(2026, 3, 2), QTime(9, 7));
        env->store->syncedAt_ = at;
        env->store->outbox_ = 3;
        env->store->syncing_ = true;
        env->store->notify();
        // The pending part is added while something waits, here 3, and disappears again once the
        // outbox is at 0.
        QCOMPARE(more->syncRow()->subtitle(), core::formatDateTime(at) + " · " + t("pending_count") + ": 3");
        // While a sync runs the button is absent rather than disabled, so the accessor gives null
        // and a second sync can't be started from here.
        QVERIFY(!more->syncButton());
        env->store->syncing_ = false;
        env->store->outbox_ = 0;
        env->store->notify();
        QCOMPARE(more->syncRow()->subtitle(), core::formatDateTime(at));
        QVERIFY(more->syncButton());
        env->store->calls.clear();
        QTest::mouseClick(more->syncButton(), Qt::LeftButton);
        QCOMPARE(env->store->calls, QStringList({"sync"}));

        QTest::mouseClick(more->printerRow(), Qt::LeftButton);
        auto* route = qobject_cast<AppRoute*>(w.nav->topRoute());
        QVERIFY(route);
        QCOMPARE(route->maxWidth(), 840.0);
        // The page is recognised by a property holding its title, which avoids depending on its
        // class.
        QCOMPARE(route->page()->property("placeholderTitle").toString(), t("printer"));
    }

    void choosingALocation()
    {
        runTask(core::Session::instance().setLocation("L1"));
        env->store->locations_ = {QJsonObject{{"id", "L1"}, {"name", "Main"}},
                                  QJsonObject{{"id", "L2"}, {"name", "Old"}, {"isActive", false}},
                                  QJsonObject{{"id", "L3"}, {"name", "Bazaar"}, {"isActive", true}}};
        PageWindow w;
        auto* more = w.put(new MoreScreen);
        more->resize(800, 700);
        QCOMPARE(more->locationRow()->subtitle(), QStringLiteral("Main"));
        QVERIFY(more->locationRow()->hasChevron());
        QTest::mouseClick(more->locationRow(), Qt::LeftButton);
        auto* dialog = w.top<LocationDialog>();
        QVERIFY(dialog);
        // A location without the isActive field counts as active, so "Main" stays and only the one
        // marked false goes. Row 1 of the dialog is therefore the third entry of the store's list.
        QCOMPARE(dialog->rows().size(), 2);  // the inactive one is left out
        QCOMPARE(dialog->rows()[1]->text(), QStringLiteral("Bazaar"));
        env->store->calls.clear();
        QTest::mouseClick(dialog->rows()[1], Qt::LeftButton);
        // The shift belongs to a location, so the store is asked to load it again after the
        // choice, and nothing else of the store is touched.
        QTRY_COMPARE(env->store->calls, QStringList({"reloadShift"}));
        QCOMPARE(core::Session::instance().locationId(), QStringLiteral("L3"));
        QCOMPARE(more->locationRow()->subtitle(), QStringLiteral("Bazaar"));
    }

    // With unsent writes sign-out asks first; "cancel" keeps everything.
    void signOutAsksWithUnsentWrites_data()
    {
        QTest::addColumn<int>("outbox");
        QTest::addColumn<bool>("queuedWrite");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("question");  // what the question says waits
        QTest::newRow("unsent sales, cancel") << 3 << false << false << "sign_out_queue";
        QTest::newRow("unsent sales, sign out") << 3 << false << true << "sign_out_queue";
        // One queued write is enough for the wording that speaks of changes, whether or not sales
        // wait too; sales alone get the other question.
        QTest::newRow("a queued write, sign out") << 0 << true << true << "sign_out_queue_changes";
        QTest::newRow("sales and a queued write, cancel") << 2 << true << false << "sign_out_queue_changes";
    }
    void signOutAsksWithUnsentWrites()
    {
        QFETCH(int, outbox);
        QFETCH(bool, queuedWrite);
        QFETCH(bool, confirm);
        QFETCH(QString, question);
        env->store->outbox_ = outbox;
        if (queuedWrite) queueWrite();
        // Both sources are added up: the last row has 2 sales and 1 queued write, so 3.
        QCOMPARE(unsentWrites(), outbox + (queuedWrite ? 1 : 0));
        PageWindow w;
        auto* more = w.put(new MoreScreen);
        more->resize(800, 700);
        env->store->calls.clear();
        QTest::mouseClick(more->signOutRow(), Qt::LeftButton);
        auto* dialog = w.top<kit::ConfirmDialog>();
        QVERIFY(dialog);
        // The expected text is looked up from a key known at run time, and compared with what the
        // dialog displays.
        QCOMPARE(dialog->messageLabel()->text(), core::tr(question));
        if (!confirm) {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            QTRY_COMPARE(w.nav->depth(), 1);
            QVERIFY(core::Session::instance().signedIn());
            // Cancelling must come before any effect, so not even the catalog may have been
            // cleared while the question was open.
            QVERIFY(env->store->calls.isEmpty());
            return;
        }
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!core::Session::instance().signedIn());
        QCOMPARE(env->store->calls, QStringList({"clearCatalog"}));
        QCOMPARE(env->store->outbox_, outbox);  // the unsent sales stay
        env->signIn(R"({"id":"u1","role":"owner"})");  // the queued write is sent after the next sign-in
        // Of the rows that confirm, the one with a queued write finds it still waiting here, and
        // the one with sales alone finds 0.
        QCOMPARE(offline.ownQueue().size(), queuedWrite ? 1 : 0);
    }

    // Sign-out goes through even when a stored file cannot be deleted, and
    // says what failed on the window that is up, while the screen that
    // started it is taken down as the root does. A session file that stays
    // signs nobody in at the next start.
    void signOutWithFilesThatStay_data()
    {
        QTest::addColumn<bool>("catalogStays");
        QTest::addColumn<QString>("sessionStays");  // "", "held": a file that cannot be deleted, "folder": a folder in its place
        QTest::newRow("catalog") << true << "";
        QTest::newRow("session held") << false << "held";
        QTest::newRow("session folder") << false << "folder";
        QTest::newRow("both") << true << "held";
    }
    void signOutWithFilesThatStay()
    {
        QFETCH(bool, catalogStays);
        QFETCH(QString, sessionStays);
        env->store->clearFails_ = catalogStays;
        std::optional<shelltest::StuckSessionFile> stuck;
        const QString sessionPath =
            QDir(platform::Platform::folders().applicationSupport()).filePath(QStringLiteral("kestrova/session.json"));
        if (sessionStays == "folder") {
            // The optional makes the obstacle exist in the "folder" row alone, and keeps it in
            // place until the end of the test.
            stuck.emplace();
            // First proves that the obstacle works. If the file could be removed after all, the
            // rest would pass without testing anything.
            QVERIFY_THROWS_EXCEPTION(core::DiskError, runTask(core::Disk::remove(QStringLiteral("session"))));
        }
        if (sessionStays == "held") {
            // Without a file there would be nothing to refuse, and the sign-out would succeed in
            // the ordinary way.
            QVERIFY(QFile::exists(sessionPath));
            keptFromDeletion() = QFile::encodeName(sessionPath);
        }
        // The guard runs however the test ends, also when a check returns early. A path left
        // behind would make deletions fail in later tests.
        const auto release = qScopeGuard([] { keptFromDeletion().clear(); });
        int told = 0;
        PageWindow w;
        // The screen is deleted while the test still refers to it, so a QPointer is used, which
        // turns null at that moment.
        QPointer<MoreScreen> more = w.put(new MoreScreen);
        more->resize(800, 700);
        // The screen goes with the shell, as the root takes it down.
        const auto watch = connect(&core::Session::instance(), &core::Session::changed, this, [&told, more] {
            // The count shows that the session reports the sign-out once, and not again for the
            // file that stayed.
            ++told;
            if (!more) return;
            more->hide();
            more->setParent(nullptr);
            // Deletion is put off to the event loop because this handler may run inside the
            // sign-out the screen itself started, and deleting it at once would pull it away under
            // its own code.
            more->deleteLater();
        });
        env->store->calls.clear();
        QTest::mouseClick(more->signOutRow(), Qt::LeftButton);
        QTRY_VERIFY(!core::Session::instance().signedIn());
        QTRY_COMPARE(told, 1);
        // The handler must be gone before the session is loaded below, since it refers to a local
        // counter and is meant for the sign-out alone.
        disconnect(watch);
        QTRY_VERIFY(more.isNull());
        QCOMPARE(env->store->calls.first(), QStringLiteral("clearCatalog"));
        // When the catalog can't be cleared, the store has to be stopped explicitly so that it
        // doesn't go on working for a session that has ended.
        if (catalogStays) QVERIFY(env->store->calls.contains("stop"));
        ToastBar* bar = nullptr;
        // The screen that started the sign-out has been detached from this window, so the message
        // has to find its way here without it.
        QTRY_VERIFY((bar = currentToast(&w.window)) != nullptr);
        QVERIFY(bar->isError());
        QVERIFY(bar->isVisible());
        env->store->clearFails_ = false;
        if (sessionStays == "held") {
            // The file is still there, which is the point of this row: the load below must not
            // sign anybody in although the file exists. The refusal is lifted first, so that the
            // load may deal with the file.
            QVERIFY(QFile::exists(sessionPath));
            keptFromDeletion().clear();
        }
        // The next start signs nobody in.
        runTask(core::Session::instance().load());
        QVERIFY(!core::Session::instance().signedIn());
        QVERIFY(core::Api::instance().token().isEmpty());
    }

    void moreScreenPicture()
    {
        runTask(core::Session::instance().setLocation("L1"));
        env->store->locations_ = {QJsonObject{{"id", "L1"}, {"name", "Main shop"}},
                                  QJsonObject{{"id", "L3"}, {"name", "Bazaar"}}};
        env->store->syncedAt_ = QDateTime(QDate(2026, 3, 2), QTime(9, 7));
        env->store->outbox_ = 2;
        PageWindow w(1200, 800);
        // The same screen is pictured twice, first as a pushed route with its limited width, then
        // filling a narrow window from edge to edge.
        AppRoute::push(w.page, new MoreScreen, AppRoute::detailWidth);
        QVERIFY(!testsupport::grabToPng(&w.window, "more_screen_1200", 1200, 800).isEmpty());
        PageWindow narrow(420, 800);
        auto* more = narrow.put(new MoreScreen, {0, 0});
        more->resize(420, 800);
        QVERIFY(!testsupport::grabToPng(&narrow.window, "more_screen_420", 420, 800).isEmpty());
    }
};

// The .moc include below has to stay: a Q_OBJECT class declared in a source file gets its
// meta-object code from there, and Qt finds the test slots through it.
KESTROVA_TEST(ShellControlsTest)
#include "test_shell_controls.moc"
