#include "test_registry.h"
#include "auth_fixture.h"

#include "root/kestrova_app.h"
#include "core/offline_seam.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "kestrova_build_config.h"
#include "screens.h"
#include "account/auth_frame.h"
#include "kit/language_picker.h"
#include "account/login_screen.h"
#include "kit/navigator.h"
#include "account/password_reset.h"
#include "account/register_screen.h"
#include "shell/app_drawer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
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

// Kept at namespace scope because a Qt message handler is a plain function pointer and cannot
// carry state of its own.
QStringList captured;
// Collects the text only and does not pass it on, so messages are not printed while this handler
// is installed.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message) { captured << message; }

}  // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test, once per data
// row where there are rows. Each Root is a local of its test, so its window is destroyed before
// cleanup() takes the world down, also when a check fails and returns early.
class SignInTest : public QObject {
    Q_OBJECT
    shelltest::AuthWorld world;
    testsupport::FakeApiServer& server() { return *world.server; }

    // The root as the program shows it, signed out.
    struct Root {
        // Only the window is owned here. The app pointer is a plain view of the widget handed to
        // windowWith, and no test deletes it.
        std::unique_ptr<QWidget> window;
        root::KestrovaApp* app = nullptr;
        // Searches the widget tree at each call and gives null when the app holds no sign-in
        // screen. Comparing a later call with an earlier pointer shows that the screen was kept
        // and not built anew.
        LoginScreen* login() const { return app->findChild<LoginScreen*>(); }
    };
    // The width chooses the layout under test: the default 1280 gives the wide frame with the
    // brand panel, while 800 lies below the limit of 1000 and gives the narrow one.
    Root root(int width = 1280, int height = 860)
    {
        Root r;
        r.app = new root::KestrovaApp;
        r.window = shelltest::windowWith(r.app, width, height);
        return r;
    }
    // Polled inside QTRY_VERIFY while the root changes its page, so the page pointer is checked
    // before it is used. A page without an "orgId" property yields an empty string, which cannot
    // match the ids the tests pass.
    static bool showsShell(const Root& r, const QString& orgId)
    {
        return r.app->page() && r.app->page()->objectName() == QLatin1String("homeShell") &&
               r.app->page()->property("orgId").toString() == orgId;
    }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    // Runs before every data row as well, not just once per slot. The exact counts in the tests,
    // such as one toast or one request, hold only if each row starts from zero.
    void init() { world.setUp(); }
    void cleanup() { world.tearDown(); }

    // The rule the rows pin down: everything but digits is dropped and a single plus is put in
    // front. "+99 8a9+0" keeps 9, 9, 8, 9, 0 and becomes "+99890". With no digits the plus still
    // comes, so the result is "+" and not empty.
    void phoneDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("blanks, brackets, dashes") << "+998 (90) 123-45-67" << "+998901234567";
        QTest::newRow("without the plus") << "998901234567" << "+998901234567";
        QTest::newRow("the untouched prefix") << "+998 " << "+998";
        QTest::newRow("letters and a second plus") << "+99 8a9+0" << "+99890";
        QTest::newRow("nothing") << "" << "+";
        QTest::newRow("no length limit") << "1234567890123456789" << "+1234567890123456789";
    }
    // The function is static, so the rows need neither a window nor a server answer.
    void phoneDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(LoginScreen::phoneDigits(typed), sent);
    }

    // The phone way end to end: the code is asked for, the phone locks, the
    // code is verified and the root replaces the sign-in screen by the shell.
    void signInByPhoneCode()
    {
        server().on("POST", "/api/v1/auth/phone/request-otp", FakeReply::json(QJsonObject{{"ok", true}}));
        // The id given here is the one showsShell waits for at the end, which ties the page shown
        // to this very answer.
        server().on("POST", "/api/v1/auth/phone/verify", FakeReply::json(shelltest::signInAnswer("org-9")));
        Root r = root();
        LoginScreen* login = r.login();
        QVERIFY(login);
        QCOMPARE(login->way(), LoginScreen::Way::phone);
        QCOMPARE(login->phoneField()->text(), QStringLiteral("+998 "));
        QVERIFY(login->getCodeButton()->isVisible());
        QVERIFY(!login->codeField()->isVisible());
        QVERIFY(!login->signInButton()->isVisible());

        login->phoneField()->setText("+998 (90) 123-45-67");
        login->getCodeButton()->click();
        // The flag turns true only once the reply is in. By then the request has been recorded, so
        // first() below has something to return.
        QTRY_VERIFY(login->codeSent());
        const QJsonObject otp = server().requests("POST", "/api/v1/auth/phone/request-otp").first().json().toObject();
        // Compares the whole object, so an extra or missing field fails too. The number goes out
        // in its normalised form, not as it stands in the field.
        QCOMPARE(otp, (QJsonObject{{"phone", "+998901234567"}, {"lang", "en"}}));
        QVERIFY(!login->phoneField()->isEnabled());
        QVERIFY(!login->getCodeButton()->isVisible());
        QVERIFY(login->codeField()->isVisible());
        // Focus is reported only in an active window, and a test window may not become active on
        // every desktop. The second half accepts that case.
        QVERIFY(login->codeField()->hasFocus() || !r.window->isActiveWindow());
        QVERIFY(login->signInButton()->isVisible());
        testsupport::grabToPng(r.window.get(), "sign_in_code_sent_wide");

        // The blanks around the digits are typed on purpose: the request checked below must carry
        // "123456" without them.
        QTest::keyClicks(login->codeField(), " 123456 ");
        // Return in the code field has to do the same as a click on the sign-in button.
        QTest::keyClick(login->codeField(), Qt::Key_Return);
        QTRY_VERIFY(showsShell(r, "org-9"));
        const QJsonObject verify = server().requests("POST", "/api/v1/auth/phone/verify").first().json().toObject();
        QCOMPARE(verify, (QJsonObject{{"phone", "+998901234567"}, {"code", "123456"}, {"lang", "en"}}));
        QCOMPARE(core::Session::instance().locationId(), QStringLiteral("loc-1"));
        // Success is silent: neither the code request nor the verification raises a toast.
        QCOMPARE(world.toasts.shown, 0);
    }

    // The two fields are treated differently. The address loses its outer blanks before sending,
    // while the password goes out exactly as typed, since a blank may be part of it.
    void signInByEmail()
    {
        server().on("POST", "/api/v1/auth/login", FakeReply::json(shelltest::signInAnswer("org-5")));
        Root r = root(800, 900);
        LoginScreen* login = r.login();
        login->switchButton()->click();
        QCOMPARE(login->way(), LoginScreen::Way::email);
        QVERIFY(login->emailField()->isVisible());
        QVERIFY(login->forgotButton()->isVisible());
        QVERIFY(!login->phoneField()->isVisible());
        // The button names the way it leads to, not the current one, so in the e-mail way it
        // offers the phone.
        QCOMPARE(login->switchButton()->text(), t("by_phone"));
        login->emailField()->setText("  owner@example.com ");
        login->passwordField()->setText(" pass word ");
        testsupport::grabToPng(r.window.get(), "sign_in_email_narrow");
        login->signInButton()->click();
        QTRY_VERIFY(showsShell(r, "org-5"));
        const QJsonObject body = server().requests("POST", "/api/v1/auth/login").first().json().toObject();
        QCOMPARE(body, (QJsonObject{{"email", "owner@example.com"}, {"password", " pass word "}}));
    }

    // Only an answer with both a token and a shop takes the user past the
    // sign-in screen; anything else ends the attempt without a message.
    void answerWithoutShopStays_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QJsonObject noOrg = shelltest::signInAnswer();
        // Overwrites only the "org" entry; the rest of the normal sign-in answer stays, so this
        // row tests the shop check by itself.
        noOrg.insert("org", QJsonValue::Null);
        QTest::newRow("token without a shop") << QJsonValue(noOrg);
        QTest::newRow("a list") << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("empty answer") << QJsonValue();
    }
    void answerWithoutShopStays()
    {
        QFETCH(QJsonValue, answer);
        server().on("POST", "/api/v1/auth/phone/request-otp", FakeReply::json(QJsonObject()));
        server().on("POST", "/api/v1/auth/phone/verify", answer.isUndefined() ? FakeReply::empty() : FakeReply::json(answer));
        Root r = root();
        LoginScreen* login = r.login();
        // Nothing is typed in this test. The prefix "+998 " goes out as "+998", and the
        // verification is sent with the code field still empty, so the screen leaves judging both
        // to the server.
        login->getCodeButton()->click();
        QTRY_VERIFY(login->codeSent());
        QCOMPARE(server().last()->json().toObject().value("phone").toString(), QStringLiteral("+998"));
        login->signInButton()->click();
        QTRY_VERIFY(!login->busy());
        // Waiting for the end of the busy state would also pass if no request had been made; the
        // count proves that one was sent and answered.
        QCOMPARE(server().count("POST", "/api/v1/auth/phone/verify"), 1);
        // The same pointer as before: the screen stayed in place and was not replaced by a fresh
        // one.
        QCOMPARE(r.login(), login);
        QVERIFY(!core::Session::instance().signedIn());
        QCOMPARE(world.toasts.shown, 0);
        QVERIFY(login->signInButton()->isEnabled());
    }

    // A failed request shows exactly one error toast: the server's message,
    // or "no_connection" when no answer came; the buttons work again after.
    void failureShowsOneToast_data()
    {
        // Three actions times three kinds of failure give nine rows. A refusal is expected to show
        // the server's own text; the other two rows of each action carry a translation key.
        QTest::addColumn<int>("action");  // 0 get code, 1 verify, 2 e-mail sign-in
        QTest::addColumn<int>("reply");   // 0 refused, 1 connection dropped, 2 timed out
        QTest::addColumn<QString>("expected");
        const char* actions[] = {"get code", "verify", "e-mail"};
        for (int a = 0; a < 3; ++a) {
            QTest::addRow("%s, refused", actions[a]) << a << 0 << "Wrong code or password";
            QTest::addRow("%s, dropped", actions[a]) << a << 1 << "no_connection";
            QTest::addRow("%s, timed out", actions[a]) << a << 2 << "no_connection";
        }
    }
    void failureShowsOneToast()
    {
        QFETCH(int, action);
        QFETCH(int, reply);
        QFETCH(QString, expected);
        // The key is translated here and not in the data slot, because Qt Test calls the data slot
        // before init(), when the world for the row is not yet set up.
        if (expected == QLatin1String("no_connection")) expected = t("no_connection");
        const FakeReply failure = reply == 0 ? FakeReply::error(400, "Wrong code or password")
                                  : reply == 1 ? FakeReply::close()
                                               : FakeReply::never();
        // The never-answering reply ends only by the time limit. Shortened like this, it ends well
        // inside the 5000 ms waited for below.
        core::Api::instance().setTimeLimitScale(0.05);  // 20 s become 1 s
        const QString path = action == 0   ? "/api/v1/auth/phone/request-otp"
                             : action == 1 ? "/api/v1/auth/phone/verify"
                                           : "/api/v1/auth/login";
        // The order matters. For "verify" the first step must succeed so that the second can fail.
        // For "get code" both calls name the same path, and the failure registered last has to
        // take the place of this good answer.
        server().on("POST", "/api/v1/auth/phone/request-otp", FakeReply::json(QJsonObject()));
        server().on("POST", path, failure);
        Root r = root();
        LoginScreen* login = r.login();
        // The sign-in button of the phone way appears only after a code was sent, so this step has
        // to be completed before the verification can be tried.
        if (action == 1) {
            login->getCodeButton()->click();
            QTRY_VERIFY(login->codeSent());
        }
        if (action == 2) login->switchButton()->click();
        (action == 0 ? login->getCodeButton() : login->signInButton())->click();
        // Checked without waiting: the screen must become busy within the click itself, before the
        // event loop runs again.
        QVERIFY(login->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!login->busy(), 5000);
        QCOMPARE(HeldToasts::text(r.window.get()), expected);
        QVERIFY(HeldToasts::isError(r.window.get()));
        QCOMPARE(world.toasts.shown, 1);
        QCOMPARE(world.toasts.replaced, 0);
        for (QPushButton* b : {login->getCodeButton(), login->signInButton(), login->switchButton(), login->createShopButton()})
            QVERIFY(b->isEnabled());
        // After a failed verification (action 1) the screen stays at the code step, so the user
        // can try again without asking for a new code. For actions 0 and 2 no code was ever sent
        // and the flag is false.
        QCOMPARE(login->codeSent(), action == 1);  // a failed get code leaves the phone editable
        QVERIFY(!core::Session::instance().signedIn());
    }

    // While a request runs every button is disabled: get code, sign in,
    // forgot password, the switch and create shop.
    void busyDisablesButtons()
    {
        // The answer is held back so that the checks on the disabled buttons run while the request
        // is still open.
        server().on("POST", "/api/v1/auth/login", FakeReply::error(401, "Invalid email or password").after(400));
        Root r = root();
        LoginScreen* login = r.login();
        login->switchButton()->click();
        login->passwordField()->setText("x");
        // The e-mail field is left empty and Return still starts the request, so an empty address
        // is not stopped on this screen.
        QTest::keyClick(login->passwordField(), Qt::Key_Return);
        QVERIFY(login->busy());
        // The get-code button is hidden in the e-mail way but is still checked, since being
        // enabled does not depend on being visible. The button's object name is printed on
        // failure, as the loop would otherwise not tell which one it was.
        for (QPushButton* b : {login->getCodeButton(), login->signInButton(), login->forgotButton(), login->switchButton(),
                               login->createShopButton()})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QTest::keyClick(login->passwordField(), Qt::Key_Return);  // no second request
        testsupport::grabToPng(r.window.get(), "sign_in_busy_wide");
        QTRY_VERIFY(!login->busy());
        // Counted only after the reply, so a second request set off by the Return above would have
        // shown up by now.
        QCOMPARE(server().count("POST", "/api/v1/auth/login"), 1);
        for (QPushButton* b : {login->signInButton(), login->forgotButton(), login->switchButton(), login->createShopButton()})
            QVERIFY(b->isEnabled());
    }

    // Switching the way always returns to "no code sent"; the texts stay.
    void switchingWays()
    {
        server().on("POST", "/api/v1/auth/phone/request-otp", FakeReply::json(QJsonObject()));
        Root r = root();
        LoginScreen* login = r.login();
        login->phoneField()->setText("+998 90 111");
        login->getCodeButton()->click();
        QTRY_VERIFY(login->codeSent());
        // Typed to see that the text outlives both switches, although the field is hidden
        // afterwards.
        login->codeField()->setText("42");
        login->switchButton()->click();
        login->emailField()->setText("a@b.c");
        login->switchButton()->click();
        // A code had been sent to this number, yet after e-mail and back the phone is editable
        // again and a new code must be asked for. Only the step is reset: "42" is still in the
        // hidden code field.
        QVERIFY(!login->codeSent());
        QVERIFY(login->phoneField()->isEnabled());
        QVERIFY(login->getCodeButton()->isVisible());
        QVERIFY(!login->codeField()->isVisible());
        QCOMPARE(login->phoneField()->text(), QStringLiteral("+998 90 111"));
        QCOMPARE(login->codeField()->text(), QStringLiteral("42"));
        QCOMPARE(login->emailField()->text(), QStringLiteral("a@b.c"));
    }

    void legalLinks()
    {
        Root r = root();
        auto* note = r.login()->findChild<LegalNote*>();
        QVERIFY(note);
        // The note is rich text, so a translation is escaped before it goes in and the expected
        // text has to be escaped the same way.
        QVERIFY(note->text().contains(t("v3_terms").toHtmlEscaped()));
        QVERIFY(note->text().contains(t("v3_and") + " <a href"));
        // The Arabic "و" joins the word after it: no blank in between.
        const QString before = core::uiLanguage();
        // Sets the language of the texts directly, so the note has to be told to rebuild itself;
        // the same is done again after switching back.
        core::setUiLanguage(QStringLiteral("ar"));
        note->retranslate();
        // The text is kept and the language restored before anything is checked. A failing check
        // returns from the function at once and would otherwise leave Arabic on for the tests that
        // follow.
        const QString arabic = note->text();
        core::setUiLanguage(before);
        note->retranslate();
        QVERIFY2(arabic.contains(QStringLiteral("\u0648<a href")), qPrintable(arabic));
        // Emits the signal a click on the link would cause, which spares finding the link's
        // position inside the text. The argument is the link target, and it is appended to the web
        // base to form the address.
        Q_EMIT note->linkActivated("terms");
        Q_EMIT note->linkActivated("privacy");
        QCOMPARE(world.platform->urls->launched,
                 (QList<QUrl>{QUrl(KESTROVA_WEB_BASE "terms"), QUrl(KESTROVA_WEB_BASE "privacy")}));
    }

    // 999 wide is narrow (logo in the card, no brand panel); 1000 wide shows
    // the brand panel over 400 of it.
    void wideAndNarrowFrame()
    {
        Root r = root(999, 800);
        AuthFrame* frame = r.login()->frame();
        QCoreApplication::processEvents();
        QVERIFY(!frame->isWide());
        QVERIFY(frame->logo()->isVisible());
        // The cast gives null for any other widget class, so this checks the kind of logo and not
        // just that one is there.
        QVERIFY(qobject_cast<shell::AppLogo*>(frame->logo()));  // the application logo, not the letter mark
        QCOMPARE(frame->logo()->size(), QSize(64, 64));
        QVERIFY(!frame->brandPanel()->isVisible());
        QVERIFY(frame->languagePicker()->isVisible());
        QVERIFY(!frame->barBackButton()->isVisible());
        // One pixel more crosses the limit in the living window. The change of layout comes with
        // later events, hence the waiting checks.
        r.window->resize(1000, 800);
        QTRY_VERIFY(frame->isWide());
        QTRY_COMPARE(frame->brandPanel()->width(), 400);
        QVERIFY(!frame->logo()->isVisible());
        QVERIFY(frame->languagePicker()->isVisible());
        QVERIFY(!frame->wideBackButton()->isVisible());
        // Beside the 400 of the panel 600 are left, yet the card stops growing at 460.
        QVERIFY(frame->card()->width() <= 460);
        testsupport::grabToPng(r.window.get(), "sign_in_wide", 1280, 800);
        testsupport::grabToPng(r.window.get(), "sign_in_narrow", 420, 860);
        // After the picture at 420 the wide layout has to come back, so the switch works in both
        // directions.
        r.window->resize(1280, 800);
        QTRY_VERIFY(frame->isWide());
    }

    // A title that wraps at the card's width gets the height of its lines:
    // nothing in the card is cut or drawn over, in any language or width.
    void cardGivesItsTitleItsLines_data()
    {
        // Three languages times three widths give nine rows, named like "ar 420". The widths cover
        // the roomy wide frame, its lower limit and a narrow window.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const char* lang : {"ru", "en", "ar"})
            for (int width : {1280, 1000, 420}) QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(lang).arg(width))) << lang << width;
    }
    void cardGivesItsTitleItsLines()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        core::Session::instance().setLang(lang);
        // Runs however the function is left, also on a failed check. It is declared before the
        // root, so it acts after the window has been destroyed.
        const auto restore = qScopeGuard([] { core::Session::instance().setLang("ru"); });
        Root r = root(width, 860);
        AuthFrame* frame = r.login()->frame();
        // heightForWidth needs the width the layout has really assigned; before that the
        // comparison below would mean nothing.
        QTRY_VERIFY(frame->titleLabel()->isVisible() && frame->titleLabel()->width() > 0);
        QCoreApplication::processEvents();
        QLabel* title = frame->titleLabel();
        // For a wrapping label heightForWidth gives the height its lines need at this width. Less
        // than that means the last line is cut.
        QVERIFY2(title->height() >= title->heightForWidth(title->width()),
                 qPrintable(QStringLiteral("%1: %2 of %3").arg(title->text()).arg(title->height()).arg(title->heightForWidth(title->width()))));
        // The card's parts one under the other, none over the next.
        QList<QWidget*> parts;
        // Direct children only: a nested widget's position is relative to its own parent and could
        // not be compared with the others.
        for (QWidget* w : frame->card()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible()) parts << w;
        // The child list follows the object tree and not the screen, so it is sorted from top to
        // bottom before neighbours are compared.
        std::sort(parts.begin(), parts.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        // QRect::bottom() is the last row inside the widget, y + height - 1. A part at y 0 with
        // height 20 ends at 19, so the next may start at 20: touching passes, one shared row
        // fails.
        for (qsizetype i = 1; i < parts.size(); ++i)
            QVERIFY2(parts[i - 1]->geometry().bottom() < parts[i]->y(),
                     qPrintable(QStringLiteral("%1 runs into %2").arg(parts[i - 1]->objectName(), parts[i]->objectName())));
        // Both values are in the coordinates of the card's parent, so the card must end inside it
        // and not run out below.
        QVERIFY(frame->card()->geometry().bottom() <= frame->card()->parentWidget()->height());
        testsupport::grabToPng(r.window.get(), QStringLiteral("sign_in_%1_%2").arg(lang).arg(width));
    }

    // The language picker changes the texts of the screen in place.
    void followsTheLanguage()
    {
        Root r = root();
        LoginScreen* login = r.login();
        // The checks follow without waiting, so the texts must have changed by the time setLang
        // returns.
        core::Session::instance().setLang("ru");
        // Qualified on purpose: inside a QObject class a bare tr() would find QObject::tr and not
        // the application's own function.
        QCOMPARE(login->frame()->titleLabel()->text(), core::tr("login_title"));
        QCOMPARE(login->getCodeButton()->text(), core::tr("get_code"));
        QCOMPARE(login->frame()->languagePicker()->text(), languageName("ru"));
        QCOMPARE(r.login(), login);
        testsupport::grabToPng(r.window.get(), "sign_in_ru_wide");
    }

    // "forgot_password" opens the reset with the address typed so far; the
    // reset refuses an address without "@", sends a good one and shows its
    // sent state, and "sign_in" returns to the sign-in screen as it was.
    void passwordReset()
    {
        // The delay keeps the request open long enough to see the send button disabled further
        // down.
        server().on("POST", "/api/v1/auth/forgot-password", FakeReply::json(QJsonObject{{"ok", true}}).after(150));
        Root r = root();
        LoginScreen* login = r.login();
        login->switchButton()->click();
        login->emailField()->setText("  owner@example.com  ");
        login->passwordField()->setText("typed");
        login->forgotButton()->click();
        ForgotPasswordScreen* reset = nullptr;
        // The assignment sits inside the condition so that the search is repeated at each poll
        // until the new route has built its screen.
        QTRY_VERIFY((reset = r.app->findChild<ForgotPasswordScreen*>()) != nullptr);
        auto* route = qobject_cast<AppRoute*>(Navigator::routeOf(reset));
        QVERIFY(route);
        QCOMPARE(route->maxWidth(), AppRoute::formWidth);
        // The address arrives without its outer blanks, while the field it came from keeps them,
        // as the end of this test checks.
        QCOMPARE(reset->emailField()->text(), QStringLiteral("owner@example.com"));
        QCOMPARE(reset->frame()->subtitleLabel()->text(), t("forgot_hint"));
        // In its 640 column of a wide window the frame is narrow, so the card
        // keeps its width instead of sitting beside a brand panel.
        QTRY_VERIFY(reset->frame()->barBackButton()->isVisible());
        QVERIFY(!reset->frame()->brandPanel()->isVisible());
        QTRY_COMPARE(reset->frame()->card()->width(), 460);
        testsupport::grabToPng(r.window.get(), "password_reset_wide");

        reset->emailField()->setText("owner.example.com");
        reset->sendButton()->click();
        // Read straight after the click: the address is refused on the screen itself, before any
        // request is made, as the count of 0 confirms.
        QCOMPARE(HeldToasts::text(r.window.get()), t("fill_all"));
        QCOMPARE(server().count("POST", "/api/v1/auth/forgot-password"), 0);

        reset->emailField()->setText(" owner@example.com ");
        QTest::keyClick(reset->emailField(), Qt::Key_Return);
        QVERIFY(!reset->sendButton()->isEnabled());
        QTRY_VERIFY(reset->sent());
        QCOMPARE(server().last()->json().toObject(), (QJsonObject{{"email", "owner@example.com"}}));
        QCOMPARE(reset->frame()->subtitleLabel()->text(), t("link_sent"));
        QVERIFY(!reset->sendButton()->isVisible());
        QVERIFY(!reset->emailField()->isVisible());
        QVERIFY(reset->signInButton()->isVisible());
        testsupport::grabToPng(r.window.get(), "password_reset_sent_narrow", 420, 800);
        // The screen is deleted when its route closes, which would leave the plain pointer
        // dangling. QPointer turns null at that moment and can be waited on.
        QPointer<ForgotPasswordScreen> gone(reset);
        reset->signInButton()->click();
        QTRY_VERIFY(gone.isNull());
        // The sign-in screen stayed alive beneath the reset, so both its texts, blanks included,
        // are as they were typed.
        QCOMPARE(login->emailField()->text(), QStringLiteral("  owner@example.com  "));
        QCOMPARE(login->passwordField()->text(), QStringLiteral("typed"));
    }

    void passwordResetFailures_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("refused") << true;
        QTest::newRow("no answer") << false;
    }
    void passwordResetFailures()
    {
        QFETCH(bool, answered);
        server().on("POST", "/api/v1/auth/forgot-password",
                    answered ? FakeReply::error(429, "Too many requests") : FakeReply::close());
        // Shown in a window of its own without the root, as these failures involve no navigation.
        // The address given to the constructor is put into the field.
        auto* reset = new ForgotPasswordScreen("a@b.c");
        auto window = shelltest::windowWith(reset, 700, 700);
        reset->sendButton()->click();
        QTRY_VERIFY(!reset->busy());
        QCOMPARE(HeldToasts::text(window.get()), answered ? QStringLiteral("Too many requests") : t("no_connection"));
        // After either failure the form stays open with its address and a working button, so the
        // user can simply send again.
        QVERIFY(!reset->sent());
        QVERIFY(reset->sendButton()->isEnabled());
        QCOMPARE(reset->emailField()->text(), QStringLiteral("a@b.c"));
    }

    // Registration: the checks, the terms box, the request and the way back
    // to the root, which then shows the new shop.
    void registrationChecks_data()
    {
        // What the rows establish: shop and name are measured without outer blanks, so "  A  "
        // counts as one letter and is refused. The address only needs an "@". The password is
        // measured as typed, so five characters fail and six blanks pass. If both kinds of fault
        // are present, "fill_all" comes before "password_min".
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");  // empty: sent
        QTest::newRow("one-letter shop") << "A" << "Ali" << "a@b.c" << "secret" << "fill_all";
        QTest::newRow("one letter in blanks") << "  A  " << "Ali" << "a@b.c" << "secret" << "fill_all";
        QTest::newRow("short name") << "Rosa" << " B " << "a@b.c" << "secret" << "fill_all";
        QTest::newRow("e-mail without @") << "Rosa" << "Ali" << "ab.c" << "secret" << "fill_all";
        QTest::newRow("five-letter password") << "Rosa" << "Ali" << "a@b.c" << "12345" << "password_min";
        QTest::newRow("short name and password") << "Rosa" << "A" << "a@b.c" << "12345" << "fill_all";
        QTest::newRow("a single @ passes") << "Rosa" << "Ali" << "@" << "123456" << "";
        QTest::newRow("six blanks pass") << "Rosa" << "Ali" << "a@b.c" << "      " << "";
    }
    void registrationChecks()
    {
        QFETCH(QString, shop);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        // The accepted rows are answered with a refusal too, which keeps the screen open so that
        // the request and toast can be checked. Whether the form was passed shows in the request
        // count.
        server().on("POST", "/api/v1/auth/register", FakeReply::error(409, "Email already registered"));
        auto* screen = new RegisterScreen;
        auto window = shelltest::windowWith(screen, 1280, 900);
        screen->shopField()->setText(shop);
        screen->nameField()->setText(name);
        screen->emailField()->setText(email);
        screen->passwordField()->setText(password);
        // Ticked in each row, because without the terms the button is disabled and the click would
        // do nothing.
        screen->termsBox()->setChecked(true);
        screen->submitButton()->click();
        if (!toast.isEmpty()) {
            QCOMPARE(HeldToasts::text(window.get()), t(qPrintable(toast)));
            QCOMPARE(server().count("POST", "/api/v1/auth/register"), 0);
            // A refused form keeps the text as typed; the trimming for the check does not reach
            // the field.
            QCOMPARE(screen->shopField()->text(), shop);
            return;
        }
        QTRY_VERIFY(!screen->busy());
        QCOMPARE(server().count("POST", "/api/v1/auth/register"), 1);
        QCOMPARE(HeldToasts::text(window.get()), QStringLiteral("Email already registered"));
        // For the row of six blanks this shows that the password is sent unchanged and not trimmed
        // down to nothing.
        QCOMPARE(server().last()->json().toObject().value("password").toString(), password);
    }

    void registrationSignsInAndReturnsToTheRoot()
    {
        // Answered with 201 and after a delay: "created" must count as success like 200, and the
        // open request lets the disabled buttons be checked.
        server().on("POST", "/api/v1/auth/register", FakeReply::json(shelltest::signInAnswer("org-new"), 201).after(100));
        Root r = root();
        r.login()->createShopButton()->click();
        RegisterScreen* screen = nullptr;
        QTRY_VERIFY((screen = r.app->findChild<RegisterScreen*>()) != nullptr);
        QCOMPARE(qobject_cast<AppRoute*>(Navigator::routeOf(screen))->maxWidth(), AppRoute::unlimited);
        // The box has one entry per item of storeTypes(), in the same order. It shows translated
        // names, while storeType() returns the untranslated key that is sent.
        QCOMPARE(screen->storeTypeBox()->count(), storeTypes().size());
        QCOMPARE(screen->storeTypeBox()->itemText(1), t("st_flowers"));
        QCOMPARE(screen->storeType(), QStringLiteral("general"));
        QVERIFY(!screen->submitButton()->isEnabled());

        screen->nameField()->setText(" Ali Valiyev ");
        screen->emailField()->setText(" ali@example.com ");
        screen->shopField()->setText(" Rosa Nova ");
        screen->passwordField()->setText(" secret ");
        QVERIFY(!screen->passwordShown());
        screen->togglePasswordShown();
        QCOMPARE(screen->passwordField()->echoMode(), QLineEdit::Normal);
        QTest::keyClick(screen->passwordField(), Qt::Key_Return);  // terms not accepted: nothing
        QCOMPARE(server().count("POST", "/api/v1/auth/register"), 0);
        testsupport::grabToPng(r.window.get(), "register_wide");
        testsupport::grabToPng(r.window.get(), "register_narrow", 420, 1100);
        // Back to the wide size after the narrow picture, so the rest of the test runs in the
        // layout it began with.
        r.window->resize(1280, 860);

        Q_EMIT screen->termsLink()->linkActivated("terms");
        QCOMPARE(world.platform->urls->launched, (QList<QUrl>{QUrl(KESTROVA_WEB_BASE "terms")}));
        screen->termsBox()->setChecked(true);
        QVERIFY(screen->submitButton()->isEnabled());
        QTest::keyClick(screen->passwordField(), Qt::Key_Return);
        QVERIFY(!screen->submitButton()->isEnabled());
        QVERIFY(!screen->haveAccountButton()->isEnabled());
        QTRY_VERIFY(showsShell(r, "org-new"));
        // Shop, name and address are sent without their outer blanks, the password with them. The
        // store type was not touched, so the preselected "general" goes out.
        QCOMPARE(server().requests("POST", "/api/v1/auth/register").first().json().toObject(),
                 (QJsonObject{{"orgName", "Rosa Nova"}, {"name", "Ali Valiyev"}, {"email", "ali@example.com"},
                              {"password", " secret "}, {"storeType", "general"}, {"language", "en"}}));
        // The shell can appear before the registration screen is gone, so its removal is awaited
        // separately. Depth 1 then means that only the root's own page is left and there is no
        // form to go back to.
        QTRY_VERIFY(r.app->findChild<RegisterScreen*>() == nullptr);
        QCOMPARE(r.app->findChild<Navigator*>("rootNavigator")->depth(), 1);
    }

    // Follows a chosen store type into the request, then leaves through the "have account" button
    // after the connection was dropped. That button must work again once the failed request has
    // ended.
    void registrationStoreTypeAndWayBack()
    {
        server().on("POST", "/api/v1/auth/register", FakeReply::close());
        Root r = root(800, 900);
        r.login()->createShopButton()->click();
        RegisterScreen* screen = nullptr;
        QTRY_VERIFY((screen = r.app->findChild<RegisterScreen*>()) != nullptr);
        QTRY_VERIFY(screen->frame()->barBackButton()->isVisible());
        QVERIFY(!screen->frame()->languagePicker()->isVisible());
        // The index is looked up by key, so the test does not depend on where "auto_parts" stands
        // in the list. It relies on the box and storeTypes() having the same order.
        screen->storeTypeBox()->setCurrentIndex(storeTypes().indexOf("auto_parts"));
        screen->shopField()->setText("Motor");
        screen->nameField()->setText("Ali");
        screen->emailField()->setText("a@b.c");
        screen->passwordField()->setText("secret");
        screen->termsBox()->setChecked(true);
        screen->submitButton()->click();
        QTRY_VERIFY(!screen->busy());
        QCOMPARE(server().last()->json().toObject().value("storeType").toString(), QStringLiteral("auto_parts"));
        QCOMPARE(HeldToasts::text(r.window.get()), t("no_connection"));
        QPointer<RegisterScreen> gone(screen);
        screen->haveAccountButton()->click();
        QTRY_VERIFY(gone.isNull());
        QVERIFY(r.login()->isVisible());
    }

    // A password never reaches a log, the offline queue or a document: after
    // a refused and a timed-out sign-in, a timed-out registration and a
    // sign-in that succeeds, nothing the application wrote or printed holds it.
    void passwordStaysSecret()
    {
        // The time in milliseconds makes the text different in each run, so a match further down
        // can only come from this password.
        const QString secret = QStringLiteral("S3cret-pass-%1").arg(QDateTime::currentMSecsSinceEpoch());
        auto hooks = std::make_unique<shelltest::QueueEverything>();
        captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
        // By the 20 s named above, the limit shrinks to 0.2 s, which keeps the unanswered requests
        // in this test short.
        core::Api::instance().setTimeLimitScale(0.01);
        // The answers are used up in this order: the loop below takes the refusal and the timeout,
        // and the last click takes the success.
        server().onSequence("POST", "/api/v1/auth/login",
                            {FakeReply::error(401, "Invalid email or password"), FakeReply::never(),
                             FakeReply::json(shelltest::signInAnswer("org-2"))});
        server().on("POST", "/api/v1/auth/register", FakeReply::never());

        Root r = root();
        LoginScreen* login = r.login();
        login->switchButton()->click();
        login->emailField()->setText("owner@example.com");
        login->passwordField()->setText(secret);
        for (int attempt = 0; attempt < 2; ++attempt) {
            login->signInButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!login->busy(), 5000);
        }
        // Opened in a separate window so that the sign-in screen stays as it is for its third
        // attempt.
        auto* reg = new RegisterScreen;
        auto regWindow = shelltest::windowWith(reg, 900, 900);
        reg->shopField()->setText("Rosa");
        reg->nameField()->setText("Ali");
        reg->emailField()->setText("a@b.c");
        reg->passwordField()->setText(secret);
        reg->termsBox()->setChecked(true);
        reg->submitButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!reg->busy(), 5000);
        // The password is not typed again: the field still holds it after the two failed attempts.
        login->signInButton()->click();  // this time it signs in and the session is stored
        QTRY_VERIFY(showsShell(r, "org-2"));
        qInstallMessageHandler(previous);
        // Copied out first, because the list belongs to the hooks object destroyed on the next
        // line.
        const QStringList queued = hooks->queued;
        hooks.reset();

        QCOMPARE(server().count("POST", "/api/v1/auth/login"), 3);
        // Proves that the password really was sent. Without this the searches below could pass
        // simply because it was never used.
        QVERIFY(server().requests("POST", "/api/v1/auth/login").last().body.contains(secret.toUtf8()));
        QCOMPARE(queued, QStringList());
        for (const QString& line : std::as_const(captured)) QVERIFY2(!line.contains(secret), qPrintable(line));
        // Walks the whole platform directory, hidden files and subdirectories included, since a
        // stored document may lie at any depth.
        QDirIterator files(world.platform->dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int seen = 0;
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(f.fileName()));
            // Also looks for the Base64 form of the password, which a plain text search would
            // miss.
            QVERIFY2(!bytes.contains(secret.toUtf8().toBase64()), qPrintable(f.fileName()));
            ++seen;
        }
        // With no files the loop above would check nothing and still pass, so at least one must
        // have been read.
        QVERIFY(seen > 0);  // the session document at least
    }
};

KESTROVA_TEST(SignInTest)
#include "test_sign_in.moc"
