/*
 * Signs a user in with a code sent to a phone or with e-mail and password, on one page. way_ and
 * codeSent_ decide which fields show and busy_ whether the buttons work; refresh() applies all
 * three and has to follow a change to any of them. Buttons and Enter go through start(), which
 * refuses a second request, to run(), which picks the request. The phone way takes two requests,
 * requestCode() and then verify(); the e-mail way takes one. Both end by handing the server's
 * answer to Session::signIn().
 */
#include "account/login_screen.h"

#include "core/api_client.h"
#include "core/api_lang.h"
#include "core/session.h"
#include "core/translations.h"
#include "account/auth_frame.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "account/password_reset.h"
#include "account/register_screen.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace account {

namespace {

constexpr int kCardWidth = 460;

using core::t;

}  // namespace

// Brings a typed number into the form the server gets: "+998 90 123-45-67" becomes
// "+998901234567". The plus is put in front whether or not it was typed, and a text without digits
// gives just "+". Only the digits 0 to 9 count, not those of other scripts.
QString LoginScreen::phoneDigits(const QString& text)
{
    QString out = QStringLiteral("+");
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginScreen"));

    // The prefix is ordinary text that the user can change; phoneDigits() drops its blank.
    phone_ = new QLineEdit(QStringLiteral("+998 "));
    phone_->setObjectName(QStringLiteral("phone"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    code_ = new QLineEdit;
    code_->setObjectName(QStringLiteral("code"));
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    email_ = new QLineEdit;
    email_->setObjectName(QStringLiteral("email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("password"));
    kit::makePasswordField(password_);

    // Labels, buttons and the title start empty; retranslate() fills them at the end of the
    // constructor and again on every Session::changed.
    phoneLabel_ = new AuthLabel(QString());
    codeLabel_ = new AuthLabel(QString());
    emailLabel_ = new AuthLabel(QString());
    passwordLabel_ = new AuthLabel(QString());
    phoneGroup_ = fieldGroup(phoneLabel_, phone_);
    codeGroup_ = fieldGroup(codeLabel_, code_);
    emailGroup_ = fieldGroup(emailLabel_, email_);
    passwordGroup_ = fieldGroup(passwordLabel_, password_);

    getCode_ = authButton(AuthButton::filled);
    getCode_->setObjectName(QStringLiteral("getCode"));
    signIn_ = authButton(AuthButton::filled);
    signIn_->setObjectName(QStringLiteral("signIn"));
    forgot_ = authButton(AuthButton::text);
    forgot_->setObjectName(QStringLiteral("forgotPassword"));
    switch_ = authButton(AuthButton::text);
    switch_->setObjectName(QStringLiteral("switchWay"));
    createShop_ = authButton(AuthButton::outlinedPrimary);
    createShop_->setObjectName(QStringLiteral("createShop"));

    // The widgets of both ways are created once and then only shown or hidden, which is why typed
    // text survives a switch.
    frame_ = new AuthFrame(QString(), std::nullopt,
                           {phoneGroup_, getCode_, codeGroup_, emailGroup_, passwordGroup_, signIn_, forgot_, switch_, createShop_},
                           false, kCardWidth, new LegalNote, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    connect(getCode_, &QPushButton::clicked, this, [this] { start(Action::requestCode); });
    // The way is read at the click, since this one button serves both. Enter needs no such test:
    // the code field shows only in the phone way, the password field only in the e-mail way.
    connect(signIn_, &QPushButton::clicked, this, [this] { start(way_ == Way::phone ? Action::verify : Action::emailLogin); });
    connect(code_, &QLineEdit::returnPressed, this, [this] { start(Action::verify); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { start(Action::emailLogin); });
    connect(forgot_, &QPushButton::clicked, this, &LoginScreen::openForgotPassword);
    connect(switch_, &QPushButton::clicked, this, &LoginScreen::switchWay);
    connect(createShop_, &QPushButton::clicked, this, &LoginScreen::openRegistration);
    connect(&core::Session::instance(), &core::Session::changed, this, &LoginScreen::retranslate);

    // Has to come after all widgets exist, as it writes to each label and the frame.
    retranslate();
    refresh();
}

void LoginScreen::retranslate()
{
    frame_->setTitle(t("login_title"));
    phoneLabel_->setText(t("v3_phone_number"));
    codeLabel_->setText(t("code"));
    emailLabel_->setText(t("email"));
    passwordLabel_->setText(t("password"));
    getCode_->setText(t("get_code"));
    signIn_->setText(t("sign_in"));
    forgot_->setText(t("forgot_password"));
    createShop_->setText(t("create_shop"));
    // The text of switch_ depends on the way as well as the language, so it is set in refresh().
    refresh();
}

// Shows what the way and the state call for and disables every button while
// a request runs. The texts typed so far always stay.
void LoginScreen::refresh()
{
    const bool phone = way_ == Way::phone;
    phoneGroup_->setVisible(phone);
    // Locked once a code is sent, so verify() sends the number that the code was requested for.
    // switchWay() unlocks it by clearing codeSent_.
    phone_->setReadOnly(codeSent_);
    phone_->setEnabled(!codeSent_);
    getCode_->setVisible(phone && !codeSent_);
    codeGroup_->setVisible(phone && codeSent_);
    emailGroup_->setVisible(!phone);
    passwordGroup_->setVisible(!phone);
    // The phone way offers this button only after getCode_ has given place to the code field; the
    // e-mail way has it from the start.
    signIn_->setVisible(!phone || codeSent_);
    forgot_->setVisible(!phone);
    switch_->setText(phone ? t("by_email") : t("by_phone"));
    // The text fields stay enabled, so Enter still arrives during a request and start() has to
    // stop it.
    for (QPushButton* b : {getCode_, signIn_, forgot_, switch_, createShop_}) b->setEnabled(!busy_);
}

void LoginScreen::switchWay()
{
    way_ = way_ == Way::phone ? Way::email : Way::phone;
    // Going to e-mail and back therefore starts with requesting a new code, though the old one
    // stays in its field.
    codeSent_ = false;
    refresh();
}

void LoginScreen::start(Action action)
{
    if (busy_) return;  // Enter while a request runs does not send a second one
    run(action);
}

// Gives runAuthRequest() two callbacks: one keeps busy_ and the buttons in step with the request,
// the other creates the request that belongs to the action.
QCoro::Task<> LoginScreen::run(Action action)
{
    co_await runAuthRequest(
        this,
        [this](bool busy) {
            busy_ = busy;
            refresh();
        },
        [this, action] {
            switch (action) {
            case Action::requestCode:
                return requestCode();
            case Action::verify:
                return verify();
            case Action::emailLogin:
                // Leaves the switch instead of returning, so that the function ends in a return on
                // every path.
                break;
            }
            return emailLogin();
        });
}

QCoro::Task<> LoginScreen::requestCode()
{
    // The page can be deleted during the request, and the lines after the wait use its members.
    QPointer<LoginScreen> self(this);
    const QJsonObject body{{QStringLiteral("phone"), phoneDigits(phone_->text())},
                           {QStringLiteral("lang"), core::apiLang(core::Session::instance().lang())}};
    co_await core::Api::instance().post(QStringLiteral("/auth/phone/request-otp"), body, {.queue = false});
    if (!self) co_return;
    // Reached only when the request did not throw; after a failure the page stays at the number
    // and the code can be requested again.
    codeSent_ = true;
    refresh();
    // Follows refresh(), which has just made the code field visible.
    code_->setFocus();
}

QCoro::Task<> LoginScreen::verify()
{
    // Goes through phoneDigits() again, so the number has the same form as in requestCode().
    // Blanks around a pasted code are cut.
    const QJsonObject body{{QStringLiteral("phone"), phoneDigits(phone_->text())},
                           {QStringLiteral("code"), code_->text().trimmed()},
                           {QStringLiteral("lang"), core::apiLang(core::Session::instance().lang())}};
    const QJsonValue answer = co_await core::Api::instance().post(QStringLiteral("/auth/phone/verify"), body, {.queue = false});
    // An answer that is no object signs nobody in. After the waits only locals and the session are
    // used, so no QPointer is needed here.
    if (answer.isObject()) co_await core::Session::instance().signIn(answer.toObject());
}

QCoro::Task<> LoginScreen::emailLogin()
{
    // The password goes exactly as typed.
    const QJsonObject body{{QStringLiteral("email"), email_->text().trimmed()}, {QStringLiteral("password"), password_->text()}};
    // As in verify(), nothing of the page is touched after this wait.
    const QJsonValue answer = co_await core::Api::instance().post(QStringLiteral("/auth/login"), body, {.queue = false});
    if (answer.isObject()) co_await core::Session::instance().signIn(answer.toObject());
}

void LoginScreen::openForgotPassword()
{
    // Hands over the address typed so far, which may be empty.
    kit::AppRoute::push(this, new ForgotPasswordScreen(email_->text().trimmed()), kit::AppRoute::formWidth);
}

void LoginScreen::openRegistration() { kit::AppRoute::push(this, new RegisterScreen, kit::AppRoute::unlimited); }

}  // namespace account
