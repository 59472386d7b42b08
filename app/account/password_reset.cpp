/*
 * Shows a one-field form that posts an e-mail address and, after a good answer, turns into a
 * confirmation with a way back. The constructor builds the widgets without captions; retranslate()
 * fills them, at first and on each session change, and ends in refresh(), which maps busy_ and
 * sent_ to what is visible and enabled. send() checks the address, then runAuthRequest gets a
 * callback that keeps busy_ and a factory for request(), which sets sent_.
 */
#include "account/password_reset.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/translations.h"
#include "account/auth_frame.h"
#include "kit/navigator.h"
#include "kit/toast.h"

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

ForgotPasswordScreen::ForgotPasswordScreen(const QString& email, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("forgotPasswordScreen"));
    email_ = new QLineEdit(email);
    email_->setObjectName(QStringLiteral("email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    label_ = new AuthLabel(QString());
    emailGroup_ = fieldGroup(label_, email_);
    send_ = authButton(AuthButton::filled);
    send_->setObjectName(QStringLiteral("sendLink"));
    signIn_ = authButton(AuthButton::outlinedPrimary);
    signIn_->setObjectName(QStringLiteral("backToSignIn"));

    frame_ = new AuthFrame(QString(), QString(), {emailGroup_, send_, signIn_}, true, kCardWidth, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    connect(send_, &QPushButton::clicked, this, [this] { send(); });
    // Enter in the field bypasses the disabled button, so busy_ is tested here too; without it a
    // second request could start during the first.
    connect(email_, &QLineEdit::returnPressed, this, [this] {
        if (!busy_) send();
    });
    connect(signIn_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    connect(&core::Session::instance(), &core::Session::changed, this, &ForgotPasswordScreen::retranslate);
    retranslate();
}

void ForgotPasswordScreen::retranslate()
{
    frame_->setTitle(t("forgot_password"));
    label_->setText(t("email"));
    send_->setText(t("send_link"));
    signIn_->setText(t("sign_in"));
    refresh();
}

void ForgotPasswordScreen::refresh()
{
    frame_->setSubtitle(sent_ ? t("link_sent") : t("forgot_hint"));
    emailGroup_->setVisible(!sent_);
    send_->setVisible(!sent_);
    send_->setEnabled(!busy_);
    signIn_->setVisible(sent_);
}

QCoro::Task<> ForgotPasswordScreen::send()
{
    // Only the presence of "@" matters here: "a@" passes, "a.b" does not.
    if (!email_->text().contains(QLatin1Char('@'))) {
        kit::toast(this, t("fill_all"), true);
        co_return;
    }
    co_await runAuthRequest(
        this,
        [this](bool busy) {
            busy_ = busy;
            refresh();
        },
        [this] { return request(); });
}

// Any answer in 2xx counts as sent, whatever it holds.
QCoro::Task<> ForgotPasswordScreen::request()
{
    QPointer<ForgotPasswordScreen> self(this);
    const QString path = QStringLiteral("/auth/forgot-password");
    const QJsonObject body{{QStringLiteral("email"), email_->text().trimmed()}};
    co_await core::Api::instance().post(path, body, {.queue = false});
    // An exception from post() skips this line, so the form stays for another try. Nothing is
    // redrawn until refresh() runs next.
    if (self) sent_ = true;
}

}  // namespace account
