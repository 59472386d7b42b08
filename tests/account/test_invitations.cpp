/*
 * Tests inviting a person to the shop, the list of pending invitations and the banner with the
 * invitations a user has received. The widget tests program the answers of a fake server, put the
 * widget into a Host window, press its buttons and then check the requests, the session and the
 * toasts. init() gives each test a signed-in user of org-1 and an empty banner list, which is
 * shared by all banners and would otherwise carry over. Answers arrive through the event loop, so
 * results are polled with the QTRY macros, while checks of what happens at once use the plain
 * ones.
 */
#include "test_registry.h"
#include "auth_fixture.h"

#include "core/disk.h"
#include "core/translations.h"
#include "screens.h"
#include "account/invitations.h"
#include "account/invitations_banner.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"
#include "shell/sign_out_flow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kit;
using namespace shell;
using namespace account;
using shelltest::HeldToasts;
using testsupport::FakeReply;

namespace {

using core::t;

// A window whose root navigator holds a page with the widget, so that pages
// and dialogs open over it as they do in the application.
struct Host {
    // The window goes with the Host. bannerListBelongsToItsUser relies on this to take the first
    // banner away before it signs out.
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    explicit Host(QWidget* content, int width = 1280, int height = 800)
    {
        navigator = new Navigator;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // Takes up the spare height, so the widget under test sits at the top instead of being
        // stretched over the page.
        layout->addStretch(1);
        navigator->pushRouteNow(new Route(page));
        window = shelltest::windowWith(navigator, width, height);
    }
};

// Answers the question of the dialog on screen: yes, no, or dismissed.
bool answerQuestion(QWidget* window, const char* button)
{
    // The button is given by its object name, "confirmButton" or "cancelButton"; "dismiss" presses
    // Escape instead. The question may appear only after a server answer, so it is waited for.
    // False means that no question came or it has no such button. Its closing is not waited for: a
    // test that opens another question must first see this one gone.
    QWidget* question = nullptr;
    if (!QTest::qWaitFor([&] { return (question = window->findChild<QWidget*>("confirmDialog")) != nullptr; }, KESTROVA_TRY_TIMEOUT)) return false;
    if (QByteArray(button) == "dismiss") {
        QTest::keyClick(question, Qt::Key_Escape);
        return true;
    }
    auto* b = question->findChild<QPushButton*>(QLatin1String(button));
    if (!b) return false;
    b->click();
    return true;
}

// A row as the server lists it for the invited user. The token goes into the accept and reject
// paths, the orgId is the shop to switch to.
QJsonObject invitation(const QString& token, const QString& org, const QString& orgName, const QString& who = "Bekzod")
{
    return QJsonObject{{"token", token}, {"orgId", org}, {"orgName", orgName}, {"inviterName", who}};
}

// A stored copy of every read, as the offline cache keeps "/invitations/mine":
// without its tokens. Installed for the life of the object.
struct StoredWithoutTokens : core::OfflineHooks {
    // Initialized before the constructor body installs this object, so it holds the hooks that
    // were there before, and the destructor can put them back.
    core::OfflineHooks* previous = &core::offlineHooks();
    QJsonArray copy;
    StoredWithoutTokens() { core::installOfflineHooks(this); }
    ~StoredWithoutTokens() override { core::installOfflineHooks(previous); }
    bool cacheable(const QString&) const override { return true; }
    QCoro::Task<std::optional<core::CachedAnswer>> peek(QString) override
    {
        // Gives the same copy whatever path is asked for, so a test should read only the one list
        // while this is installed.
        co_return core::CachedAnswer{copy, QDateTime::currentMSecsSinceEpoch() + 60000};
    }
};

}  // namespace

// Each test starts from init() and ends with cleanup(). The server, the session and the fake
// platform services are reached through world.
class InvitationsTest : public QObject {
    Q_OBJECT
    shelltest::AuthWorld world;
    // The banner's clock, in microseconds: 61'000'000 more is 61 seconds later. init() doesn't set
    // it back, so tests may rely on differences only.
    qint64 nowUs = 1'700'000'000'000'000;
    testsupport::FakeApiServer& server() { return *world.server; }

    void signIn()
    {
        // Waits for the sign-in to finish, so the session is ready when this returns.
        testsupport::runTask(core::Session::instance().signIn(shelltest::signInAnswer("org-1")));
    }
    // Pushes the invite page over the host and gives it and its result.
    InviteScreen* openInvite(Host& host, std::function<void()> withPassword, QCoro::Task<QVariant>* result)
    {
        // The task handed out through result stays open until the page closes and then gives the
        // value the page closed with. An empty withPassword is allowed; the form's button for it
        // is then disabled.
        auto* screen = new InviteScreen(std::move(withPassword));
        *result = AppRoute::push(host.navigator->topRoute()->page(), screen, AppRoute::formWidth);
        return screen;
    }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        // The world comes first because the sign-in at the end needs it. The banner's list and
        // clock are static, so they are set anew for each test.
        world.setUp();
        InvitationsBanner::resetShared();
        InvitationsBanner::setClock([this] { return nowUs; });
        signIn();
    }
    void cleanup()
    {
        // The clock function captures this test object, so it is taken out before the world is
        // torn down.
        InvitationsBanner::setClock(nullptr);
        world.tearDown();
    }

    void contactCheck_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // An address may have blanks around it but not inside, and needs something before a single
        // @ and a dot after it.
        QTest::newRow("e-mail") << "email" << "ali@example.com" << true;
        QTest::newRow("e-mail in blanks") << "email" << "  ali@example.com " << true;
        QTest::newRow("no dot after @") << "email" << "ali@example" << false;
        QTest::newRow("two @") << "email" << "ali@x@example.com" << false;
        QTest::newRow("blank inside") << "email" << "ali vali@example.com" << false;
        QTest::newRow("nothing before @") << "email" << "@example.com" << false;
        // Only digits count for a phone, whatever stands between them: "90 123 45 6" has eight and
        // passes, "12-34-56" has six and fails.
        QTest::newRow("seven digits") << "phone" << "90 123 45 6" << true;
        QTest::newRow("six digits") << "phone" << "12-34-56" << false;
        QTest::newRow("letters ignored") << "phone" << "tel: 9a0b1c2d3e4f5g6" << true;
        QTest::newRow("e-mail as phone") << "phone" << "ali@example.com" << false;
    }
    void contactCheck()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(validInviteContact(kind, text), valid);
    }

    // The whole road of an e-mail invitation: the form, the request, the
    // link with copy and share, and the result true for the caller.
    void inviteByEmail()
    {
        // The answer comes 100 ms late, so the form can be looked at while the request is still
        // out.
        server().on("POST", "/api/v1/invitations",
                    FakeReply::json(QJsonObject{{"id", "inv-1"}, {"inviteUrl", "https://kestrova.app/invite/abc"}}, 201).after(100));
        Host host(new QLabel("team"));
        QCoro::Task<QVariant> result;
        bool other = false;
        InviteScreen* screen = openInvite(host, [&other] { other = true; }, &result);
        QTRY_VERIFY(screen->isVisible());
        // An invitation starts as an e-mail to a cashier. The request further down shows that a
        // changed role is really sent.
        QCOMPARE(screen->kind(), QStringLiteral("email"));
        QCOMPARE(screen->role(), QStringLiteral("cashier"));
        QVERIFY(!screen->sendButton()->isEnabled());
        // A field gets the focus only in an active window, and not every desktop activates a
        // test's window, so an inactive one is let through.
        QTRY_VERIFY(screen->contactField()->hasFocus() || !host.window->isActiveWindow());
        screen->contactField()->setText("ali@example");
        QVERIFY(!screen->sendButton()->isEnabled());
        // The blanks don't block sending; the request checked below carries the address without
        // them.
        screen->contactField()->setText("  ali@example.com ");
        QVERIFY(screen->sendButton()->isEnabled());
        QTest::mouseClick(screen->roleRow("manager"), Qt::LeftButton);
        QCOMPARE(screen->role(), QStringLiteral("manager"));
        testsupport::grabToPng(host.window.get(), "invite_form_wide");
        testsupport::grabToPng(host.window.get(), "invite_form_narrow", 420, 800);
        // Puts the window back to its wide size after the narrow picture, so the rest of the test
        // runs in the wide layout.
        host.window->resize(1280, 800);
        // This button only calls the caller's function. The form stays open, and the test goes on
        // to send from it.
        screen->withPasswordButton()->click();
        QVERIFY(other);

        screen->sendButton()->click();
        // Busy is set by the click itself, before any event runs, so a second click can't send the
        // invitation twice.
        QVERIFY(screen->busy());
        QVERIFY(!screen->sendButton()->isEnabled());
        QTRY_VERIFY(screen->created());
        // Compares the whole body, so an extra field would fail too. The parentheses around the
        // object keep its commas from splitting the macro's arguments.
        QCOMPARE(server().last()->json().toObject(), (QJsonObject{{"email", "ali@example.com"}, {"role", "manager"}}));
        QCOMPARE(screen->link(), QStringLiteral("https://kestrova.app/invite/abc"));
        QVERIFY(screen->linkLabel()->isVisible());
        QVERIFY(screen->copyButton()->isVisible());
        screen->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), screen->link());
        QCOMPARE(HeldToasts::text(host.window.get()), t("link_copied"));
        screen->shareButton()->click();
        QCOMPARE(world.platform->share->texts, QStringList{screen->link()});
        testsupport::grabToPng(host.window.get(), "invite_sent_wide");
        testsupport::grabToPng(host.window.get(), "invite_sent_narrow", 420, 800);
        // Closing the page by this button ends the task from openInvite(), and true tells the
        // caller that an invitation was made.
        screen->backToTeamButton()->click();
        QCOMPARE(testsupport::runTask(std::move(result)).toBool(), true);
    }

    // Switching the kind empties the field; a phone goes as typed.
    void inviteByPhoneWithoutLink()
    {
        // The answer has no inviteUrl. The invitation still counts as created; the form just has
        // no link to offer.
        server().on("POST", "/api/v1/invitations", FakeReply::json(QJsonObject{{"id", "inv-2"}}));
        Host host(new QLabel("team"), 800, 800);
        QCoro::Task<QVariant> result;
        InviteScreen* screen = openInvite(host, {}, &result);
        // No function was passed for the way with a password, so its button must be off.
        QVERIFY(!screen->withPasswordButton()->isEnabled());
        // A valid address first, so that the disabled button after the switch comes from the
        // emptied field.
        screen->contactField()->setText("x@y.z");
        screen->kindButton("phone")->click();
        QCOMPARE(screen->kind(), QStringLiteral("phone"));
        QCOMPARE(screen->contactField()->text(), QString());
        QVERIFY(!screen->sendButton()->isEnabled());
        screen->contactField()->setText("  +998 90 123-45-67 ");
        // Return in the field sends the form just as the button does.
        QTest::keyClick(screen->contactField(), Qt::Key_Return);
        QTRY_VERIFY(screen->created());
        // Blanks at the ends are cut off, those inside and the dashes stay. The body has "phone"
        // in place of "email".
        QCOMPARE(server().last()->json().toObject(), (QJsonObject{{"phone", "+998 90 123-45-67"}, {"role", "cashier"}}));
        QVERIFY(!screen->linkLabel()->isVisible());
        QVERIFY(!screen->copyButton()->isVisible());
        QVERIFY(!screen->shareButton()->isVisible());
        screen->appBar()->leadingButton()->click();  // the bar's back: still true once created
        QCOMPARE(testsupport::runTask(std::move(result)).toBool(), true);
    }

    void inviteFailures_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("refused") << true;
        QTest::newRow("no answer") << false;
    }
    void inviteFailures()
    {
        QFETCH(bool, answered);
        // Two kinds of failure: an answer with an error text, and a connection closed without an
        // answer.
        server().on("POST", "/api/v1/invitations", answered ? FakeReply::error(409, "Already a member") : FakeReply::close());
        Host host(new QLabel("team"));
        QCoro::Task<QVariant> result;
        InviteScreen* screen = openInvite(host, {}, &result);
        screen->contactField()->setText("ali@example.com");
        screen->sendButton()->click();
        QTRY_VERIFY(!screen->busy());
        // The server's own words are shown when it gave any; without an answer the form says that
        // a connection is needed.
        QCOMPARE(HeldToasts::text(host.window.get()), answered ? QStringLiteral("Already a member") : t("need_online"));
        QVERIFY(!screen->created());
        // The contact is kept and the button works again, so the user can retry without typing.
        QCOMPARE(screen->contactField()->text(), QStringLiteral("ali@example.com"));
        QVERIFY(screen->sendButton()->isEnabled());
        QTest::keyClick(screen, Qt::Key_Escape);  // closing before an invitation exists gives false
        QCOMPARE(testsupport::runTask(std::move(result)).toBool(), false);
    }

    // The pending list: shown only with rows, each with its subtitle; a
    // revoke asks first and removes the row; rows revoke independently.
    void pendingInvites()
    {
        // Three shapes of a row: complete; by phone, without an inviter and with a date that can't
        // be read; and one without a date.
        const QJsonArray rows{
            QJsonObject{{"id", "i1"}, {"email", "ali@example.com"}, {"role", "manager"}, {"inviterName", "Dilnoza"},
                        {"expiresAt", "2030-03-07T10:00:00"}},
            QJsonObject{{"id", "i2"}, {"phone", "+998 90 555 44 33"}, {"role", "cashier"}, {"expiresAt", "soon"}},
            QJsonObject{{"id", "i3"}, {"email", "vali@example.com"}, {"role", "admin"}, {"inviterName", "Dilnoza"}}};
        server().on("GET", "/api/v1/invitations", FakeReply::json(rows));
        // The long delay keeps this revoke open while the question for i2 is asked and confirmed.
        // The checks that both run side by side depend on it.
        server().on("DELETE", "/api/v1/invitations/i1", FakeReply::json(QJsonObject{{"ok", true}}).after(300));
        server().on("DELETE", "/api/v1/invitations/i2", FakeReply::json(QJsonObject{{"ok", true}}).after(50));
        auto* pending = new PendingInvites;
        // Hidden until rows have arrived, so a shop without open invitations shows no empty frame.
        QVERIFY(pending->isHidden());
        Host host(pending, 900, 700);
        QSignalSpy loaded(pending, &PendingInvites::loaded);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(pending->invitations().size(), 3);
        QVERIFY(pending->isVisible());
        // The parts are the role, the inviter and the date as day, month and year:
        // 2030-03-07T10:00:00 becomes 07.03.2030.
        QCOMPARE(pendingInviteSubtitle(rows.at(0).toObject()),
                 t("role_manager") + " · " + t("cu_inv_by") + " Dilnoza · " + t("cu_inv_expires") + " 07.03.2030");
        // A missing inviter and an unreadable date leave their places empty after the labels,
        // hence the two blanks in the middle and the one at the end.
        QCOMPARE(pendingInviteSubtitle(rows.at(1).toObject()),
                 t("role_cashier") + " · " + t("cu_inv_by") + "  · " + t("cu_inv_expires") + " ");
        testsupport::grabToPng(host.window.get(), "pending_invites_wide");
        testsupport::grabToPng(host.window.get(), "pending_invites_narrow", 400, 600);
        host.window->resize(900, 700);

        // Dismissing the question changes nothing.
        pending->revokeButton("i1")->click();
        QVERIFY(answerQuestion(host.window.get(), "cancelButton"));
        // Waits until the question is gone. Otherwise the next answerQuestion() could find this
        // closing dialog instead of the new one.
        QTRY_VERIFY(!host.window->findChild<QWidget*>("confirmDialog"));
        QCOMPARE(server().count("DELETE", "/api/v1/invitations/i1"), 0);

        pending->revokeButton("i1")->click();
        QVERIFY(answerQuestion(host.window.get(), "confirmButton"));
        // The row is marked only after the confirmation, and its button is off while the DELETE is
        // out, so the same row can't be revoked twice.
        QTRY_VERIFY(pending->revoking("i1"));
        QVERIFY(!pending->revokeButton("i1")->isEnabled());
        QTRY_VERIFY(!host.window->findChild<QWidget*>("confirmDialog"));
        pending->revokeButton("i2")->click();
        QVERIFY(answerQuestion(host.window.get(), "confirmButton"));
        QTRY_VERIFY(pending->revoking("i2"));
        // Starting the revoke of i2 must not free the button of i1, and i3, which nobody touched,
        // stays usable.
        QVERIFY(!pending->revokeButton("i1")->isEnabled());
        QVERIFY(pending->revokeButton("i3")->isEnabled());
        QTRY_VERIFY(!pending->revoking("i1") && !pending->revoking("i2"));
        QCOMPARE(pending->invitations().size(), 1);
        // The rows go by their id and not by position: whichever answer came first, i3 is the one
        // left.
        QCOMPARE(pending->invitations().first().value("id").toString(), QStringLiteral("i3"));
        world.toasts.finishExits();
        // One toast for each completed revoke; the question answered with cancel showed none.
        QCOMPARE(world.toasts.shown, 2);
        QCOMPARE(HeldToasts::text(host.window.get()), t("cu_inv_cancelled"));
        QVERIFY(!HeldToasts::isError(host.window.get()));
    }

    // Revoking without a connection: the DELETE waits in the offline queue
    // and the row goes at once.
    void revokeOffline()
    {
        server().on("GET", "/api/v1/invitations",
                    FakeReply::json(QJsonArray{QJsonObject{{"id", "i9"}, {"email", "a@b.c"}, {"role", "cashier"}}}));
        // The server closes the connection on the DELETE, so the row can only go because the
        // request was queued.
        server().on("DELETE", "/api/v1/invitations/i9", FakeReply::close());
        // Installed before the list loads and in force until the test ends. It records each queued
        // request as text that starts with the method and the path.
        auto hooks = std::make_unique<shelltest::QueueEverything>();
        auto* pending = new PendingInvites;
        Host host(pending, 900, 700);
        QTRY_COMPARE(pending->invitations().size(), 1);
        pending->revokeButton("i9")->click();
        QVERIFY(answerQuestion(host.window.get(), "confirmButton"));
        QTRY_VERIFY(pending->invitations().isEmpty());
        QCOMPARE(hooks->queued.size(), 1);
        // The queue holds the path without the /api/v1 in front of it.
        QVERIFY(hooks->queued.first().startsWith("DELETE /invitations/i9"));
        // The user sees the same message as after a revoke that the server confirmed.
        QCOMPARE(HeldToasts::text(host.window.get()), t("cu_inv_cancelled"));
        // The last row is gone, so the widget hides again.
        QVERIFY(pending->isHidden());
    }

    void pendingNotAList()
    {
        // A list wrapped in an object is not unwrapped: it counts as no rows. The load still ends
        // with its signal.
        server().on("GET", "/api/v1/invitations", FakeReply::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "x"}}}}}));
        auto* pending = new PendingInvites;
        Host host(pending);
        QSignalSpy loaded(pending, &PendingInvites::loaded);
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY(pending->invitations().isEmpty());
        QVERIFY(pending->isHidden());
    }

    // ---- The banner ----------------------------------------------------------

    // The shared list is asked for again only when a banner is created more
    // than 60 s after the last successful load.
    void bannerLoadsOncePerMinute_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<int>("requests");
        QTest::newRow("59 s") << 59 << 1;
        // Exactly 60 seconds is still within the limit; only more than that asks the server again.
        QTest::newRow("60 s") << 60 << 1;
        QTest::newRow("61 s") << 61 << 2;
    }
    void bannerLoadsOncePerMinute()
    {
        QFETCH(int, secondsLater);
        QFETCH(int, requests);
        server().on("GET", "/api/v1/invitations/mine", FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green Corner")}));
        auto* first = new InvitationsBanner;
        Host host(first);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 1);
        // Moves the clock before the second banner is built, because the age of the list is judged
        // when a banner is created.
        nowUs += qint64(secondsLater) * 1'000'000;
        auto* second = new InvitationsBanner;
        Host other(second);
        // The second banner is visible at once from the shared list, also in the row where a new
        // request goes out.
        QVERIFY(second->isVisible());
        QCOMPARE(second->stripText(0), invitationText(invitation("t1", "org-2", "Green Corner")));
        // The second load may take its time on a busy machine; none more follows.
        QTRY_COMPARE(server().count("GET", "/api/v1/invitations/mine"), requests);
        // Gives a surplus request time to show up. Without the wait, a count that is right at this
        // moment would prove little.
        QTest::qWait(100);
        QCOMPARE(server().count("GET", "/api/v1/invitations/mine"), requests);
    }

    // The list belongs to its user: after signing out, or with another
    // user signed in, a new banner shows nothing of it and asks again.
    void bannerListBelongsToItsUser_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("signed out") << false;
        QTest::newRow("another user") << true;
    }
    void bannerListBelongsToItsUser()
    {
        QFETCH(bool, otherUser);
        server().on("GET", "/api/v1/invitations/mine", FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green Corner")}));
        {
            // The inner block takes the first banner away with its window, so the later request
            // can only come from the second.
            auto* first = new InvitationsBanner;
            Host host(first);
            QTRY_COMPARE(InvitationsBanner::invitations().size(), 1);
        }
        testsupport::runTask(core::Session::instance().signOut());
        // The list is empty as soon as the sign-out is done, before a new banner asks for it.
        QVERIFY(InvitationsBanner::invitations().isEmpty());
        if (otherUser) {
            QJsonObject answer = shelltest::signInAnswer("org-1");
            // Another user of the same shop: the list has to follow the user's id and not the
            // shop.
            answer.insert("user", QJsonObject{{"id", "u2"}, {"name", "Bobur"}, {"role", "cashier"}});
            testsupport::runTask(core::Session::instance().signIn(answer));
        }
        // From here on the server has nothing to list, so a visible strip could only come from the
        // first user's list.
        server().on("GET", "/api/v1/invitations/mine", FakeReply::json(QJsonArray{}));
        auto* second = new InvitationsBanner;
        Host other(second);
        QVERIFY(!second->isVisible());
        // The clock has not moved, so within the same minute only the change of user can explain
        // the second request.
        QTRY_COMPARE(server().count("GET", "/api/v1/invitations/mine"), 2);
        QVERIFY(InvitationsBanner::invitations().isEmpty());
        // Both rows end with a user signed in.
        if (!otherUser) signIn();
    }

    void bannerTexts()
    {
        // The key is removed and not just empty, as in an answer that doesn't name the shop at
        // all.
        QJsonObject noShop = invitation("t2", "org-3", "", "Bekzod Umarov");
        noShop.remove("orgName");
        server().on("GET", "/api/v1/invitations/mine",
                    FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green Corner Market"), noShop}));
        auto* banner = new InvitationsBanner;
        Host host(banner);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 2);
        // The expected text is built from the translation itself, so the test holds in whatever
        // language it runs.
        QCOMPARE(banner->stripText(0), t("home_inv_text").replace("{who}", "Bekzod").replace("{shop}", "Green Corner Market"));
        // Without a shop name the placeholder is replaced by nothing; the braces must never reach
        // the user.
        QCOMPARE(banner->stripText(1), t("home_inv_text").replace("{who}", "Bekzod Umarov").replace("{shop}", ""));
        QVERIFY(!banner->stripText(1).contains('{'));
        testsupport::grabToPng(host.window.get(), "invitations_banner_wide", 1280, 300);
        testsupport::grabToPng(host.window.get(), "invitations_banner_narrow", 400, 300);
    }

    void bannerAnswerNotAListEmpties()
    {
        // Two answers in turn: a good list for the first banner, then an object where a list
        // belongs.
        server().onSequence("GET", "/api/v1/invitations/mine",
                            {FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green")}), FakeReply::json(QJsonObject())});
        auto* banner = new InvitationsBanner;
        Host host(banner);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 1);
        // Just past the minute, so the second banner loads again instead of using the shared list.
        nowUs += 61'000'000;
        auto* again = new InvitationsBanner;
        Host other(again);
        // An answer that is not a list empties the shared one instead of leaving the old
        // invitations up.
        QTRY_VERIFY(InvitationsBanner::invitations().isEmpty());
        QTRY_VERIFY(again->isHidden());
    }

    // Accepting disables every strip's buttons, the accepted one shows the
    // spinner; "later" keeps the shop, and the strip is gone.
    void acceptAndStay()
    {
        server().on("GET", "/api/v1/invitations/mine",
                    FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green"), invitation("t2", "org-3", "Blue")}));
        // The delay leaves time to check and picture the strips while the answer is still out.
        server().on("POST", "/api/v1/invitations/t1/accept", FakeReply::json(QJsonObject{{"orgId", "org-2"}}).after(300));
        auto* banner = new InvitationsBanner;
        Host host(banner);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 2);
        banner->acceptButton(0)->click();
        // handling() gives the token of the invitation being answered, and an empty string when
        // there is none.
        QCOMPARE(banner->handling(), QStringLiteral("t1"));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!banner->acceptButton(i)->isEnabled());
            QVERIFY(!banner->declineButton(i)->isEnabled());
        }
        QCOMPARE(banner->acceptButton(0)->text(), QString());  // the spinner stands in for it
        QCOMPARE(banner->acceptButton(1)->text(), t("home_accept"));
        QVERIFY(banner->acceptButton(0)->findChild<Spinner*>());
        QVERIFY(!banner->acceptButton(1)->findChild<Spinner*>());
        testsupport::grabToPng(host.window.get(), "invitations_banner_accepting", 1280, 300);
        // The question whether to open the new shop comes after the server has accepted. Cancel
        // means staying, not taking the acceptance back.
        QVERIFY(answerQuestion(host.window.get(), "cancelButton"));
        QTRY_VERIFY(!host.window->findChild<QWidget*>("confirmDialog"));
        QCOMPARE(InvitationsBanner::invitations().size(), 1);
        // The accepted invitation has left the list, so the other one moves up to index 0 and can
        // be answered again.
        QCOMPARE(banner->stripText(0), invitationText(invitation("t2", "org-3", "Blue")));
        QVERIFY(banner->acceptButton(0)->isEnabled());
        // Staying leaves everything in place: no switch request, the same shop and an untouched
        // catalog.
        QCOMPARE(server().count("POST", "/api/v1/auth/me/active-org"), 0);
        QCOMPARE(core::Session::instance().orgId(), QStringLiteral("org-1"));
        QCOMPARE(world.store->calls, QStringList());
    }

    // "Open": the switch goes to the answer's shop, else the invitation's;
    // the catalog is cleared and the location forgotten before signing in.
    void acceptAndOpen_data()
    {
        QTest::addColumn<QJsonValue>("acceptAnswer");
        QTest::addColumn<QString>("switchTo");  // empty: no switch
        QTest::newRow("answer's shop") << QJsonValue(QJsonObject{{"orgId", "org-7"}}) << "org-7";
        // The answer names no shop, so the invitation's orgId is used; an answer that isn't an
        // object is treated the same way.
        QTest::newRow("invitation's shop") << QJsonValue(QJsonObject{{"ok", true}}) << "org-2";
        QTest::newRow("not an object") << QJsonValue(QJsonArray()) << "org-2";
    }
    void acceptAndOpen()
    {
        QFETCH(QJsonValue, acceptAnswer);
        QFETCH(QString, switchTo);
        server().on("GET", "/api/v1/invitations/mine", FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green")}));
        server().on("POST", "/api/v1/invitations/t1/accept", FakeReply::json(acceptAnswer));
        QJsonObject answer = shelltest::signInAnswer(switchTo);
        // The sign-in answer brings no location. One left over from the old shop would therefore
        // show up in the check at the end.
        answer.remove("location");
        server().on("POST", "/api/v1/auth/me/active-org", FakeReply::json(answer));
        // Makes sure that there is a location to forget; otherwise the empty one at the end would
        // prove nothing.
        QCOMPARE(core::Session::instance().locationId(), QStringLiteral("loc-1"));
        auto* banner = new InvitationsBanner;
        Host host(banner);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 1);
        QSignalSpy changed(&core::Session::instance(), &core::Session::changed);
        banner->acceptButton(0)->click();
        QVERIFY(answerQuestion(host.window.get(), "confirmButton"));
        QTRY_COMPARE(core::Session::instance().orgId(), switchTo);
        const auto switchRequest = server().requests("POST", "/api/v1/auth/me/active-org").first();
        QCOMPARE(switchRequest.json().toObject(), (QJsonObject{{"orgId", switchTo}}));
        // The switch carries an idempotency key, by which a server can recognize a repeated
        // request.
        QVERIFY(!switchRequest.header("idempotency-key").isEmpty());
        // The catalog is cleared exactly once, and nothing else is asked of the store.
        QCOMPARE(world.store->calls, QStringList{"clearCatalog"});
        QCOMPARE(core::Session::instance().locationId(), QString());  // cleared, and the answer brought none
        QVERIFY(InvitationsBanner::invitations().isEmpty());
    }

    // "Open" while a paid sale is still being completed in this shop waits,
    // telling so, and switches once the sale is stored: the switch ends the
    // token the sale's requests go out with.
    void acceptAndOpenWaitsForTheSessionsWork()
    {
        server().on("GET", "/api/v1/invitations/mine", FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green")}));
        server().on("POST", "/api/v1/invitations/t1/accept", FakeReply::json(QJsonObject{{"orgId", "org-2"}}));
        server().on("POST", "/api/v1/auth/me/active-org", FakeReply::json(shelltest::signInAnswer("org-2")));
        // A hold stands for the sale in progress. Kept in an optional, it can be let go in the
        // middle of the test.
        std::optional<core::Session::Hold> sale;
        sale.emplace(core::Session::instance().hold());
        auto* banner = new InvitationsBanner;
        Host host(banner);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 1);
        banner->acceptButton(0)->click();
        QVERIFY(answerQuestion(host.window.get(), "confirmButton"));
        // The toast tells the user to wait and is not an error. Until the hold is gone, no request
        // goes out and the shop stays.
        QTRY_COMPARE(HeldToasts::text(host.window.get()), t("till_busy_wait"));
        QVERIFY(!HeldToasts::isError(host.window.get()));
        QCOMPARE(server().count("POST", "/api/v1/auth/me/active-org"), 0);
        QCOMPARE(core::Session::instance().orgId(), QStringLiteral("org-1"));
        // Letting go is enough: the waiting switch goes on by itself, without another click, and
        // sends one request.
        sale.reset();
        QTRY_COMPARE(core::Session::instance().orgId(), QStringLiteral("org-2"));
        QCOMPARE(server().count("POST", "/api/v1/auth/me/active-org"), 1);
    }

    // "Open" whose switch answer comes back after a sign-out is dropped: the
    // till stays signed out, nothing is stored for the other shop and the
    // catalog is not cleared again. While the switch waits, the session is
    // being left: no payment starts in it.
    void acceptAndOpenAnswerAfterSignOut()
    {
        bool answer = false;  // read by the server as long as it runs
        server().on("GET", "/api/v1/invitations/mine", FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green")}));
        server().on("POST", "/api/v1/invitations/t1/accept", FakeReply::json(QJsonObject{{"orgId", "org-2"}}));
        // The server holds this answer back until the flag is set, so the sign-out can take place
        // while the switch is waiting.
        server().on("POST", "/api/v1/auth/me/active-org",
                    FakeReply::json(shelltest::signInAnswer("org-2")).until([&answer] { return answer; }));
        auto* banner = new InvitationsBanner;
        Host host(banner);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 1);
        // Called directly instead of by a click, so that the test has the task and can wait for
        // its very end.
        auto accepting = banner->accept(InvitationsBanner::invitations().first());
        QVERIFY(answerQuestion(host.window.get(), "confirmButton"));
        // The request has reached the server by now, so the sign-out below really falls between
        // the request and its answer.
        QTRY_COMPARE(server().count("POST", "/api/v1/auth/me/active-org"), 1);
        QVERIFY(core::Session::instance().leaving());
        QVERIFY(!core::Session::instance().tryHold());
        testsupport::runTask(shell::signOutFlow(host.window.get()));
        QVERIFY(!core::Session::instance().signedIn());
        // Forgets what the store was asked so far. What is in the list at the end comes from the
        // late answer alone.
        world.store->calls.clear();
        answer = true;
        // Checking earlier would prove nothing: only when the task has ended has the late answer
        // been dealt with.
        testsupport::runTask(std::move(accepting));
        QVERIFY(!core::Session::instance().signedIn());
        QVERIFY(core::Api::instance().token().isEmpty());
        // A session written to disk here would sign the till in again at its next start.
        QVERIFY(!testsupport::runTask(core::Disk::read(QStringLiteral("session"))));
        QVERIFY(world.store->calls.isEmpty());
        // The mark is taken back even though the switch was dropped; left standing, it would keep
        // refusing holds and so payments.
        QVERIFY(!core::Session::instance().leaving());
    }

    void acceptWithoutAnyShopDoesNotSwitch()
    {
        // Neither the invitation nor the answer to accepting it names a shop, so there is nothing
        // to switch to. The question is asked all the same.
        QJsonObject inv = invitation("t1", "", "Green");
        inv.remove("orgId");
        server().on("GET", "/api/v1/invitations/mine", FakeReply::json(QJsonArray{inv}));
        server().on("POST", "/api/v1/invitations/t1/accept", FakeReply::json(QJsonObject{{"ok", true}}));
        auto* banner = new InvitationsBanner;
        Host host(banner);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 1);
        banner->acceptButton(0)->click();
        QVERIFY(answerQuestion(host.window.get(), "confirmButton"));
        QTRY_VERIFY(!host.window->findChild<QWidget*>("confirmDialog"));
        // Nothing marks a request that isn't sent, so the test waits a moment before it counts.
        QTest::qWait(100);
        QCOMPARE(server().count("POST", "/api/v1/auth/me/active-org"), 0);
        QCOMPARE(core::Session::instance().orgId(), QStringLiteral("org-1"));
    }

    // Failures: the accept or decline itself (the invitation stays), or the
    // switch after a good accept (the invitation is gone, the shop stays).
    void failures_data()
    {
        QTest::addColumn<QString>("step");  // accept, decline, switch
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("left");
        for (const char* step : {"accept", "decline", "switch"}) {
            // Once accepted, the invitation is gone even if the switch fails; a failed accept or
            // decline keeps it.
            const int left = QByteArray(step) == "switch" ? 0 : 1;
            // Three steps, each refused and without a connection, make six rows.
            QTest::addRow("%s refused", step) << step << true << left;
            QTest::addRow("%s without connection", step) << step << false << left;
        }
    }
    void failures()
    {
        QFETCH(QString, step);
        QFETCH(bool, answered);
        QFETCH(int, left);
        const FakeReply failure = answered ? FakeReply::error(410, "This invitation is no longer valid") : FakeReply::close();
        server().on("GET", "/api/v1/invitations/mine", FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green")}));
        // Accepting fails only in its own rows. For "switch" it has to succeed, or the failing
        // switch would never be reached.
        server().on("POST", "/api/v1/invitations/t1/accept",
                    step == "accept" ? failure : FakeReply::json(QJsonObject{{"orgId", "org-2"}}));
        server().on("POST", "/api/v1/invitations/t1/reject", failure);
        server().on("POST", "/api/v1/auth/me/active-org", failure);
        // These hooks would take any request offered to the offline queue. The empty list at the
        // end shows that answering an invitation or switching shops is not put off for later.
        auto hooks = std::make_unique<shelltest::QueueEverything>();
        auto* banner = new InvitationsBanner;
        Host host(banner);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 1);
        if (step == "decline") {
            banner->declineButton(0)->click();
        } else {
            banner->acceptButton(0)->click();
            // Only a successful accept leads to the question, so the other steps must not wait for
            // one.
            if (step == "switch") QVERIFY(answerQuestion(host.window.get(), "confirmButton"));
        }
        QTRY_VERIFY(!HeldToasts::text(host.window.get()).isEmpty());
        QCOMPARE(HeldToasts::text(host.window.get()), answered ? QStringLiteral("This invitation is no longer valid") : t("need_online"));
        QVERIFY(HeldToasts::isError(host.window.get()));
        // Cleared after a failure too; otherwise the buttons of every strip would stay disabled.
        QTRY_COMPARE(banner->handling(), QString());
        QCOMPARE(InvitationsBanner::invitations().size(), left);
        QCOMPARE(core::Session::instance().orgId(), QStringLiteral("org-1"));
        QCOMPARE(hooks->queued, QStringList());
        // A failed switch must not clear the catalog: the user goes on working in the old shop.
        QCOMPARE(world.store->calls, QStringList());
        if (left) QVERIFY(banner->acceptButton(0)->isEnabled());
    }

    // The stored copy of the list holds no tokens: shown from it, the
    // banner asks the server itself for them, and answering uses them.
    // Without a connection the invitations still show, and answering one
    // asks nothing of the server.
    void storedListWithoutTokens_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void storedListWithoutTokens()
    {
        QFETCH(bool, online);
        StoredWithoutTokens hooks;
        QJsonObject stored = invitation("t1", "org-2", "Green");
        // The stored copy lacks just the token, so the strip's text can be complete while accept
        // and reject have no path to call.
        stored.remove("token");
        hooks.copy = QJsonArray{stored};
        server().on("GET", "/api/v1/invitations/mine",
                    online ? FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green")}) : FakeReply::close());
        server().on("POST", "/api/v1/invitations/t1/reject", FakeReply::json(QJsonObject{{"ok", true}}));
        auto* banner = new InvitationsBanner;
        Host host(banner);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 1);
        // The server is asked although a stored copy was at hand.
        QTRY_VERIFY(server().count("GET", "/api/v1/invitations/mine") >= 1);
        // Online, the token arrives with the server's own list and takes the place of the stored
        // row. Offline it stays empty.
        QTRY_COMPARE(InvitationsBanner::invitations().first().value("token").toString(), online ? "t1" : "");
        QCOMPARE(banner->stripText(0), invitationText(invitation("t1", "org-2", "Green")));
        banner->declineButton(0)->click();
        if (online) {
            QTRY_VERIFY(InvitationsBanner::invitations().isEmpty());
            QCOMPARE(server().count("POST", "/api/v1/invitations/t1/reject"), 1);
        } else {
            QTRY_VERIFY(!HeldToasts::text(host.window.get()).isEmpty());
            // Without a token the user gets an error and the invitation stays in the list.
            QVERIFY(HeldToasts::isError(host.window.get()));
            QCOMPARE(InvitationsBanner::invitations().size(), 1);
            // No POST was even tried, although the server would have accepted a reject.
            for (const auto& r : server().requests()) QCOMPARE(r.method, QByteArray("GET"));
        }
    }

    void decline()
    {
        server().on("GET", "/api/v1/invitations/mine", FakeReply::json(QJsonArray{invitation("t1", "org-2", "Green")}));
        server().on("POST", "/api/v1/invitations/t1/reject", FakeReply::json(QJsonObject{{"ok", true}}));
        auto* banner = new InvitationsBanner;
        Host host(banner);
        QTRY_COMPARE(InvitationsBanner::invitations().size(), 1);
        banner->declineButton(0)->click();
        QTRY_VERIFY(InvitationsBanner::invitations().isEmpty());
        QTRY_VERIFY(banner->isHidden());
        // The reject goes out with an empty JSON object as its body; the token is in the path.
        QCOMPARE(server().last()->json().toObject(), QJsonObject());
        // A successful decline is silent: the strip disappearing is the only sign.
        QCOMPARE(world.toasts.shown, 0);
    }
};

// Registers the class with the test program. The .moc include after it is needed because a class
// with Q_OBJECT is defined in this source file and not in a header.
KESTROVA_TEST(InvitationsTest)
#include "test_invitations.moc"
