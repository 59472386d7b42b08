/*
 * Drives the profile screen through its fields and buttons while a scripted fake server answers
 * its requests. A typical test signs a made-up user into the one core::Session, registers the
 * server's replies, shows the screen in a window, edits and clicks, then compares request bodies,
 * field errors, toasts and the session's own copy of the user. Sign-in and replies have to be in
 * place before the steps that use them, because the screen fills its fields from the session and
 * sends as soon as a button is clicked. Delayed or held replies keep a request in flight long
 * enough to look at the state in between.
 */
#include "test_registry.h"
#include "auth_fixture.h"

#include "core/translations.h"
#include "kestrova_build_config.h"
#include "screens.h"
#include "account/invitations_banner.h"
#include "account/profile_screen.h"
#include "core/disk.h"
#include "kit/navigator.h"
#include "shell/sign_out_flow.h"
#include "kit/settings_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kit;
using namespace shell;
using namespace account;
using shelltest::HeldToasts;
using testsupport::FakeReply;

namespace {

using core::t;

// Adjacent string literals are joined at compile time, so the domain macro has to expand to a
// literal, not to a variable or a call.
const QString kPlaceholder = QStringLiteral("998901234567@" KESTROVA_PHONE_SIGNIN_DOMAIN);

// E-mail and phone are QJsonValue, not QString, so that a test can pass a JSON null, as the
// server's answer for an emptied phone does. The same shape serves as the signed-in user and as
// the body of a PATCH reply.
QJsonObject user(const QJsonValue& email, const QJsonValue& phone = QJsonValue("+998 90 123 45 67"))
{
    return QJsonObject{{"id", "u1"}, {"name", "Dilnoza Karimova"}, {"email", email}, {"phone", phone}, {"role", "owner"}};
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of its data
// table, so the world is set up anew for every row, while the theme is set once in initTestCase().
class ProfileTest : public QObject {
    Q_OBJECT
    shelltest::AuthWorld world;
    testsupport::FakeApiServer& server() { return *world.server; }

    // Takes the ready sign-in answer for org-1 and puts the given user in it; insert() replaces a
    // "user" already there. Going through Session::signIn() gives the screen a session made the
    // same way as by a real answer.
    void signIn(const QJsonObject& u)
    {
        QJsonObject answer = shelltest::signInAnswer("org-1");
        answer.insert("user", u);
        testsupport::runTask(core::Session::instance().signIn(answer));
    }
    // The window goes away with this struct, so keep the result in a local for as long as the
    // screen pointer is used.
    struct Shown {
        ProfileScreen* screen;
        std::unique_ptr<QWidget> window;
    };
    Shown show(bool embedded = true, int width = 1100, int height = 1000)
    {
        auto* screen = new ProfileScreen(embedded);
        return {screen, shelltest::windowWith(screen, width, height)};
    }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init() { world.setUp(); }
    void cleanup() { world.tearDown(); }

    void helpers()
    {
        QVERIFY(isPhonePlaceholderEmail(kPlaceholder));
        // An ordinary address is a real e-mail, and a null value is no placeholder either.
        QVERIFY(!isPhonePlaceholderEmail(QString("owner@example.com")));
        QVERIFY(!isPhonePlaceholderEmail(QJsonValue()));
        // This text ends with the sign-in domain, but its host is longer: "sub" stands directly
        // before it. A check for the ending alone, without the "@", would wrongly accept it.
        QVERIFY(!isPhonePlaceholderEmail(QString("x@sub" KESTROVA_PHONE_SIGNIN_DOMAIN)));
        // All three texts are trimmed. The extra parentheses around the object are needed because
        // the preprocessor would otherwise split the macro's arguments at the commas inside the
        // braces.
        QCOMPARE(profilePayload(" Ali  ", " a@b.c ", " +998 "), (QJsonObject{{"name", "Ali"}, {"email", "a@b.c"}, {"phone", "+998"}}));
        // Blank e-mail and blank phone are treated differently: the e-mail key is left out, which
        // asks for no change, while the phone is sent as null, which clears it.
        QCOMPARE(profilePayload("Ali", "  ", "  "), (QJsonObject{{"name", "Ali"}, {"phone", QJsonValue::Null}}));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // Only the first two words count and their letters are upper-cased: "dilnoza bekovna
        // karimova" gives D and B, and the third word is dropped.
        QTest::newRow("three words") << "dilnoza bekovna karimova" << "DB";
        QTest::newRow("one word") << "Rustam" << "R";
        // A name with no words still yields a visible character instead of an empty label.
        QTest::newRow("blanks only") << "   " << "?";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QJsonObject u = user("a@b.c");
        u.insert("name", name);
        signIn(u);
        auto shown = show();
        QCOMPARE(shown.screen->initialsLabel()->text(), initials);
    }

    // A phone sign-up sees an empty e-mail field with the hint; saving then
    // sends no "email"; an emptied phone goes as null; the heading follows
    // the stored user after the save.
    void saveFromPhoneSignUp()
    {
        signIn(user(kPlaceholder));
        QJsonObject saved = user(kPlaceholder, QJsonValue::Null);
        saved.insert("name", "Dilnoza K.");
        // The 150 ms delay keeps the save in flight while the spinner and the disabled button are
        // checked below.
        server().on("PATCH", "/api/v1/users/me", FakeReply::json(saved).after(150));
        auto shown = show();
        ProfileScreen* screen = shown.screen;
        QCOMPARE(screen->emailField()->text(), QString());
        QCOMPARE(screen->emailField()->placeholderText(), t("ac_email_not_set"));
        QCOMPARE(screen->nameHeading()->text(), QStringLiteral("Dilnoza Karimova"));
        QCOMPARE(screen->roleHeading()->text(), core::Session::instance().roleLabel());
        // The stored e-mail is the placeholder while the field is empty, yet the untouched form
        // must count as clean. Comparing the field with the raw stored value would enable the
        // button at once.
        QVERIFY(!screen->saveButton()->isEnabled());
        testsupport::grabToPng(shown.window.get(), "profile_wide");
        testsupport::grabToPng(shown.window.get(), "profile_narrow", 420, 1200);
        shown.window->resize(1100, 1000);

        screen->nameField()->setText("Dilnoza K.");
        screen->phoneField()->clear();
        QVERIFY(screen->dirty());
        screen->saveButton()->click();
        QVERIFY(screen->saving());
        QVERIFY(!screen->saveButton()->isEnabled());
        QVERIFY(screen->saveButton()->findChild<Spinner*>()->isVisible());
        QTRY_VERIFY(!screen->saving());
        const auto request = server().requests("PATCH", "/api/v1/users/me").first();
        // Comparing the whole object, not single keys, is what proves that no "email" was sent.
        QCOMPARE(request.json().toObject(), (QJsonObject{{"name", "Dilnoza K."}, {"phone", QJsonValue::Null}}));
        QCOMPARE(core::Session::instance().user()->value("name").toString(), QStringLiteral("Dilnoza K."));
        QCOMPARE(screen->nameHeading()->text(), QStringLiteral("Dilnoza K."));
        QCOMPARE(screen->initialsLabel()->text(), QStringLiteral("DK"));
        // The saved user is now what the fields are compared with, so the same texts that were
        // dirty before the save are clean after it.
        QVERIFY(!screen->dirty());
        QVERIFY(!screen->saveButton()->isEnabled());
        QCOMPARE(HeldToasts::text(shown.window.get()), t("ac_profile_saved"));
        QVERIFY(!HeldToasts::isError(shown.window.get()));
    }

    // A save whose answer comes back after the user signed out, switched
    // shop or opened the shop of an invitation is not merged into the
    // session current then, nor into its stored copy.
    void lateSaveStaysInItsSession_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("signed out") << "out";
        QTest::newRow("another shop") << "shop";
        QTest::newRow("by invitation") << "invitation";
    }
    void lateSaveStaysInItsSession()
    {
        QFETCH(QString, change);
        signIn(user("owner@example.com"));
        // The reply's condition captures this flag by reference, so the PATCH stays unanswered
        // until the test sets it to true further down.
        bool answer = false;
        QJsonObject saved = user("saved@example.com", "+998 99 000 00 00");
        saved.insert("name", "Dilnoza Saved");
        server().on("PATCH", "/api/v1/users/me", FakeReply::json(saved).until([&answer] { return answer; }));
        server().on("GET", "/api/v1/invitations/mine",
                    FakeReply::json(QJsonArray{QJsonObject{{"token", "t1"}, {"orgId", "org-2"}, {"orgName", "Green"}}}));
        server().on("POST", "/api/v1/invitations/t1/accept", FakeReply::json(QJsonObject{{"orgId", "org-2"}}));
        server().on("POST", "/api/v1/auth/me/active-org", FakeReply::json(shelltest::signInAnswer("org-2")));
        auto shown = show();
        shown.screen->nameField()->setText("Dilnoza Saved");
        shown.screen->saveButton()->click();
        // The request must have reached the server before the session changes; otherwise the test
        // would not cover an answer that arrives late.
        QTRY_COMPARE(server().count("PATCH", "/api/v1/users/me"), 1);

        std::unique_ptr<QWidget> host;
        if (change == "out") {
            shown.screen->signOutButton()->click();
            QTRY_VERIFY(!core::Session::instance().signedIn());
        } else if (change == "shop") {
            testsupport::runTask(shell::switchShop(shelltest::signInAnswer("org-2"), core::Session::instance().ticket()));
        } else {
            InvitationsBanner::resetShared();
            // The confirmation dialog is looked up inside the host window, so the banner sits on a
            // route of a navigator of its own, apart from the profile window whose save is still
            // pending.
            auto* navigator = new Navigator;
            auto* page = new QWidget;
            auto* banner = new InvitationsBanner;
            (new QVBoxLayout(page))->addWidget(banner);
            navigator->pushRouteNow(new Route(page));
            host = shelltest::windowWith(navigator, 1280, 800);
            // The button appears only once the list of invitations has been answered, hence the
            // wait before it is clicked.
            QTRY_VERIFY(banner->acceptButton(0));
            banner->acceptButton(0)->click();
            QWidget* question = nullptr;
            // The assignment inside the condition is repeated on each try, so the pointer is set
            // as soon as the dialog exists. The second pair of parentheses marks it as intended.
            QTRY_VERIFY((question = host->findChild<QWidget*>("confirmDialog")));
            question->findChild<QPushButton*>("confirmButton")->click();
        }
        // Wait for the change to finish before taking the snapshots below; taken earlier, they
        // would hold the old session and differ for reasons unrelated to the save.
        QTRY_COMPARE(core::Session::instance().orgId(), change == "out" ? QString() : QStringLiteral("org-2"));
        const std::optional<QJsonObject> before = core::Session::instance().user();
        const std::optional<QJsonValue> stored = testsupport::runTask(core::Disk::read(QStringLiteral("session")));
        // The spy starts after the session change, so a count above zero can only come from what
        // happens once the save is answered.
        QSignalSpy changed(&core::Session::instance(), &core::Session::changed);
        answer = true;
        // The end of saving() shows that the late answer has been handled. Without this wait the
        // comparisons below would pass simply because nothing had happened yet.
        QTRY_VERIFY(!shown.screen->saving());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(core::Session::instance().user(), before);
        QCOMPARE(testsupport::runTask(core::Disk::read(QStringLiteral("session"))), stored);
    }

    // Editing a field and restoring its text makes the form clean again.
    void dirtyFollowsTheTexts()
    {
        signIn(user("owner@example.com"));
        auto shown = show();
        ProfileScreen* screen = shown.screen;
        QCOMPARE(screen->emailField()->text(), QStringLiteral("owner@example.com"));
        screen->emailField()->setText("owner@example.co");
        QVERIFY(screen->saveButton()->isEnabled());
        screen->emailField()->setText("owner@example.com");
        QVERIFY(!screen->saveButton()->isEnabled());
    }

    // The error columns hold translation keys, and an empty key means that the field must show no
    // error. Every row changes the name from "Dilnoza Karimova", so the form is dirty and the save
    // button can be clicked.
    void checksBeforeSending_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("emailError");
        QTest::newRow("one-letter name") << "D" << "owner@example.com" << "ac_name_short" << "";
        // Six characters as typed, but one after trimming: the length that counts is that of the
        // trimmed name.
        QTest::newRow("name of blanks") << "   x  " << "" << "ac_name_short" << "";
        QTest::newRow("host without dot") << "Dilnoza" << "owner@localhost" << "" << "ac_email_bad";
        // Both fields are checked even when the first one fails, so the user sees both errors at
        // once. This address has a dot in its host and fails on the blank before the "@".
        QTest::newRow("both") << "D" << "a b@c.d" << "ac_name_short" << "ac_email_bad";
        QTest::newRow("empty e-mail passes") << "Dilnoza" << "" << "" << "";
    }
    void checksBeforeSending()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, nameError);
        QFETCH(QString, emailError);
        signIn(user("owner@example.com"));
        server().on("PATCH", "/api/v1/users/me", FakeReply::json(user(email)));
        auto shown = show();
        ProfileScreen* screen = shown.screen;
        screen->nameField()->setText(name);
        screen->emailField()->setText(email);
        screen->saveButton()->click();
        QCOMPARE(screen->errorText("name"), nameError.isEmpty() ? QString() : t(qPrintable(nameError)));
        QCOMPARE(screen->errorText("email"), emailError.isEmpty() ? QString() : t(qPrintable(emailError)));
        const bool sends = nameError.isEmpty() && emailError.isEmpty();
        // Only a valid form starts a save to wait for; in the other rows the click ends with the
        // field errors and the count stays 0.
        if (sends) QTRY_VERIFY(!screen->saving());
        QCOMPARE(server().count("PATCH", "/api/v1/users/me"), sends ? 1 : 0);
        if (!sends) testsupport::grabToPng(shown.window.get(), "profile_errors_wide");
    }

    // A refused or unanswered save maps the server's words to one text and
    // keeps the edits, so the button stays enabled; it is never queued.
    void saveFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // Status 0 is this table's own mark for a connection closed without an answer.
        QTest::newRow("no answer") << 0 << "" << "ac_offline_profile";
        QTest::newRow("e-mail taken") << 409 << "Email already in use" << "ac_email_taken";
        // The message names both the e-mail and the phone, in mixed case. The e-mail is matched
        // first and without regard to case, so its text is the one shown.
        QTest::newRow("e-mail wins over phone") << 409 << "EMAIL ALREADY used; phone registered" << "ac_email_taken";
        QTest::newRow("phone taken") << 409 << "This Phone is already Registered" << "ac_phone_taken";
        QTest::newRow("anything else") << 400 << "name must be shorter" << "ac_profile_error";
    }
    void saveFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        signIn(user("owner@example.com"));
        server().on("PATCH", "/api/v1/users/me", status == 0 ? FakeReply::close() : FakeReply::error(status, message));
        // The hooks record what would be put in the queue; the empty list at the end proves that a
        // failed save, even one without an answer, is not kept for later.
        auto hooks = std::make_unique<shelltest::QueueEverything>();
        auto s = show();
        s.screen->phoneField()->setText("+998 91 000 00 00");
        s.screen->saveButton()->click();
        QTRY_VERIFY(!s.screen->saving());
        QCOMPARE(HeldToasts::text(s.window.get()), t(qPrintable(shown)));
        QVERIFY(HeldToasts::isError(s.window.get()));
        QVERIFY(s.screen->saveButton()->isEnabled());
        QCOMPARE(s.screen->phoneField()->text(), QStringLiteral("+998 91 000 00 00"));
        // The edit stays in the field only: the session keeps the old phone until the server
        // accepts a new one.
        QCOMPARE(core::Session::instance().user()->value("phone").toString(), QStringLiteral("+998 90 123 45 67"));
        QCOMPARE(hooks->queued, QStringList());
    }

    void password_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("reply");  // -1 not sent, 0 no answer, else the status
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        QTest::newRow("seven characters") << "1234567" << -1 << "ac_password_min" << "";
        // Passwords are not trimmed, unlike names: eight blanks meet the minimum of eight and are
        // sent exactly as typed, which the check of the request body confirms.
        QTest::newRow("eight blanks pass") << "        " << 200 << "" << "ac_password_changed";
        QTest::newRow("refused") << "new secret" << 400 << "" << "ac_password_error";
        QTest::newRow("no answer") << "new secret" << 0 << "" << "ac_offline_profile";
    }
    void password()
    {
        QFETCH(QString, typed);
        QFETCH(int, reply);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        signIn(user("owner@example.com"));
        server().on("PATCH", "/api/v1/users/me/password",
                    reply == 0     ? FakeReply::close()
                    : reply == 200 ? FakeReply::json(QJsonObject{{"ok", true}}).after(100)
                                   : FakeReply::error(reply, "weak"));
        auto hooks = std::make_unique<shelltest::QueueEverything>();
        auto s = show();
        s.screen->passwordField()->setText(typed);
        s.screen->passwordButton()->click();
        QCOMPARE(s.screen->errorText("password"), error.isEmpty() ? QString() : t(qPrintable(error)));
        // A password that is too short stops at the field error, so there is no request, toast or
        // busy state to check.
        if (reply < 0) {
            QCOMPARE(server().count("PATCH", "/api/v1/users/me/password"), 0);
            return;
        }
        // Checked directly after the click, before the event loop can deliver a reply, so it holds
        // even for the replies without a delay.
        QVERIFY(s.screen->changingPassword());
        QVERIFY(!s.screen->passwordButton()->isEnabled());
        QTRY_VERIFY(!s.screen->changingPassword());
        QCOMPARE(server().last()->json().toObject(), (QJsonObject{{"newPassword", typed}}));
        QCOMPARE(HeldToasts::text(s.window.get()), t(qPrintable(shown)));
        // The field is emptied only after a success; after a refusal or no answer the text stays,
        // so the user can try again.
        QCOMPARE(s.screen->passwordField()->text(), reply == 200 ? QString() : typed);
        QVERIFY(s.screen->passwordButton()->isEnabled());
        QCOMPARE(hooks->queued, QStringList());
    }

    // A save and a password change run side by side, each with its own flag.
    void saveAndPasswordTogether()
    {
        signIn(user("owner@example.com"));
        // Both replies take 200 ms, so the two requests overlap and both flags can be seen set at
        // the same moment.
        server().on("PATCH", "/api/v1/users/me", FakeReply::json(user("owner@example.com")).after(200));
        server().on("PATCH", "/api/v1/users/me/password", FakeReply::json(QJsonObject()).after(200));
        auto s = show();
        s.screen->nameField()->setText("Dilnoza Karimova-Ali");
        s.screen->saveButton()->click();
        s.screen->passwordField()->setText("another secret");
        s.screen->passwordButton()->click();
        QVERIFY(s.screen->saving() && s.screen->changingPassword());
        QTRY_VERIFY(!s.screen->saving() && !s.screen->changingPassword());
    }

    // The language field shows the session's language and the page form has
    // its own bar; signing out goes through the sign-out flow.
    void languageAndSignOut()
    {
        signIn(user("owner@example.com"));
        // The only test that shows the screen with embedded set to false, as a page of its own.
        auto s = show(false, 800, 1000);
        QCOMPARE(s.screen->languageField()->text(), QStringLiteral("English"));
        core::Session::instance().setLang("ru");
        // The open screen follows the session's language by itself; it is not built again by the
        // test. The e-mail check below makes sure that the field's text survives the switch.
        QCOMPARE(s.screen->languageField()->text(), QStringLiteral("Русский"));
        QCOMPARE(s.screen->signOutButton()->text(), core::tr("v3_sign_out_account"));
        QCOMPARE(s.screen->emailField()->text(), QStringLiteral("owner@example.com"));
        QVERIFY(s.screen->findChildren<QLabel*>().size() > 0);
        // Looks for a visible label with the new language's text, since a hidden one left in the
        // widget tree would prove nothing about what the user sees.
        bool translatedCard = false;
        for (QLabel* label : s.screen->findChildren<QLabel*>())
            translatedCard = translatedCard || (label->isVisible() && label->text() == core::tr("ac_account_info"));
        QVERIFY(translatedCard);
        testsupport::grabToPng(s.window.get(), "profile_page_ru_narrow", 800, 1000);
        s.screen->signOutButton()->click();
        QTRY_VERIFY(!core::Session::instance().signedIn());
        // The whole list is compared, so signing out must call the store exactly once, with
        // nothing before or after it.
        QCOMPARE(world.store->calls, QStringList{"clearCatalog"});
    }
};

// Q_OBJECT is used inside a .cpp file here, so the generated .moc has to be included after the
// class, as the next line does; without it the class's meta-object code would be missing at link
// time.
KESTROVA_TEST(ProfileTest)
#include "test_profile.moc"
