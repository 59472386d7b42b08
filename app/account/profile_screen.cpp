/*
 * Lets the signed-in user edit the profile, change the password, pick a language and sign out. The
 * constructor creates the long-lived field blocks, arrange() places them in translated cards, and
 * then the fields are filled and baseline_ is taken. After that follow() reacts to session changes
 * and refresh() derives the button states from dirty(), saving_ and changing_. save() and
 * changePassword() are independent coroutines with their own flag and spinner; both report through
 * toasts and check that the screen still exists after waiting.
 */
#include "account/profile_screen.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/translations.h"
#include "kestrova_build_config.h"
#include "account/auth_frame.h"
#include "shell/home_shell_parts.h"
#include "kit/initials.h"
#include "kit/layout.h"
#include "kit/style.h"
#include "kit/text_labels.h"
#include "kit/language_picker.h"
#include "kit/settings_kit.h"
#include "shell/sign_out_flow.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace account {

namespace {

using core::t;

// Accepts a number as well as a string. With 15 significant digits, 998901234567 comes out as
// "998901234567", while the default precision of 6 would give "9.98901e+11". A missing user, a
// missing key or another JSON type gives an empty string.
QString text(const std::optional<QJsonObject>& user, const char* key)
{
    const QJsonValue v = user ? user->value(QLatin1String(key)) : QJsonValue();
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// The explicit hide() matters twice: the label stays hidden when its parents are shown, and
// errorText() reads that flag to tell whether there is an error.
QLabel* errorLabel(QWidget* parent)
{
    auto* label = new kit::PlainLabel(parent);
    label->setWordWrap(true);
    label->setFont(kit::textFont(13, 400));
    kit::pinTextColor(label, kit::palette::color(kit::palette::errorRed));
    label->hide();
    return label;
}

// A field with its error line under it, as one child of a form row.
QWidget* withNote(QLineEdit* field, QLabel* note)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(field);
    layout->addWidget(note);
    return box;
}

}  // namespace

// A value that is not a string becomes an empty address, which cannot end in "@" and a domain, so
// the result is false.
bool isPhonePlaceholderEmail(const QJsonValue& value)
{
    const QString email = value.isString() ? value.toString() : QString();
    return email.endsWith(QLatin1Char('@') + QStringLiteral(KESTROVA_PHONE_SIGNIN_DOMAIN));
}

QJsonObject profilePayload(const QString& name, const QString& email, const QString& phone)
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), name.trimmed());
    // The two empty cases differ on purpose: an empty phone is sent as null, an empty e-mail is
    // left out. A phone sign-up sees an empty e-mail field, so saving just a new name must not
    // send an e-mail. For " ab ", "" and " " the body is {"name":"ab","phone":null}.
    if (!email.trimmed().isEmpty()) body.insert(QStringLiteral("email"), email.trimmed());
    body.insert(QStringLiteral("phone"), phone.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(phone.trimmed()));
    return body;
}

ProfileScreen::ProfileScreen(bool embedded, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("profileScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kit::palette::color(kit::palette::page));
    setPalette(pal);

    // 1. The heading: initials, a divider, the name and the role.
    auto* heading = new QWidget;
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(24);
    initials_ = new kit::PlainLabel;
    initials_->setObjectName(QStringLiteral("initials"));
    initials_->setFixedSize(96, 96);
    initials_->setAlignment(Qt::AlignCenter);
    initials_->setFont(kit::textFont(32, 800));
    headingRow->addWidget(initials_);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(64);
    headingRow->addWidget(divider);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    heading_ = new kit::PlainLabel;
    heading_->setObjectName(QStringLiteral("userName"));
    heading_->setWordWrap(true);
    heading_->setFont(kit::textFont(28, 700));
    kit::pinTextColor(heading_, kit::palette::color(kit::palette::ink));
    role_ = new kit::PlainLabel;
    role_->setObjectName(QStringLiteral("roleLabel"));
    role_->setFont(kit::textFont(17, 400));
    kit::pinTextColor(role_, kit::palette::color(kit::palette::muted));
    names->addWidget(heading_);
    names->addWidget(role_);
    headingRow->addLayout(names, 1);
    heading_block_ = heading;

    // 2. Account info.
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name"));
    email_ = new QLineEdit;
    email_->setObjectName(QStringLiteral("email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    phone_ = new QLineEdit;
    phone_->setObjectName(QStringLiteral("phone"));
    phone_->setPlaceholderText(QStringLiteral("+998 90 123 45 67"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    nameError_ = errorLabel(this);
    emailError_ = errorLabel(this);
    nameBlock_ = withNote(name_, nameError_);
    emailBlock_ = withNote(email_, emailError_);
    save_ = authButton(AuthButton::filled);
    save_->setObjectName(QStringLiteral("save"));
    saveSpinner_ = attachSpinner(save_, Qt::white);
    saveBlock_ = new QWidget;
    auto* saveLayout = new QVBoxLayout(saveBlock_);
    saveLayout->setContentsMargins(0, 8, 0, 0);
    saveLayout->addWidget(save_);

    // 3. Security.
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("newPassword"));
    kit::makePasswordField(password_);
    passwordNote_ = new kit::PlainLabel;
    passwordNote_->setWordWrap(true);
    passwordNote_->setFont(kit::textFont(13, 400));
    passwordButton_ = authButton(AuthButton::outlinedPrimary);
    passwordButton_->setObjectName(QStringLiteral("updatePassword"));
    passwordSpinner_ = attachSpinner(passwordButton_, kit::palette::color(kit::palette::accent));
    passwordBlock_ = new QWidget;
    auto* passwordLayout = new QHBoxLayout(passwordBlock_);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->setSpacing(12);
    passwordLayout->addWidget(withNote(password_, passwordNote_), 1);
    passwordLayout->addWidget(passwordButton_, 0, Qt::AlignTop);

    // 4. The language, as a closed drop-down field.
    language_ = new QPushButton;
    language_->setObjectName(QStringLiteral("language"));
    language_->setCursor(Qt::PointingHandCursor);
    // Fixed left to right so that the stretch before the chevron keeps it at the right edge, even
    // when the application's layout is mirrored.
    language_->setLayoutDirection(Qt::LeftToRight);
    auto* chevronBox = new QHBoxLayout(language_);
    chevronBox->setContentsMargins(0, 0, 12, 0);
    chevronBox->addStretch(1);
    chevronBox->addWidget(kit::iconLabel(kit::icons::chevronDown, 20, kit::palette::color(kit::palette::muted), language_));

    // 5. Signing out.
    signOut_ = new QPushButton;
    signOut_->setObjectName(QStringLiteral("signOut"));
    kit::setButtonKind(signOut_, kit::ButtonKind::dangerText);
    signOut_->setCursor(Qt::PointingHandCursor);

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    kit::makeTransparent(scroll_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!embedded) {
        bar_ = new shell::ShellAppBar(QString(), this);
        bar_->setAutoBack(true);
        layout->addWidget(bar_);
    }
    layout->addWidget(scroll_, 1);
    // Must come after all the blocks exist, since arrange() reparents each of them through its
    // pointer. It also puts the guidance under the password field.
    arrange();

    // The fields are filled once; the placeholder address of a phone
    // sign-up is never shown.
    const auto& user = core::Session::instance().user();
    name_->setText(text(user, "name"));
    email_->setText(user && isPhonePlaceholderEmail(user->value(QLatin1String("email"))) ? QString() : text(user, "email"));
    phone_->setText(text(user, "phone"));
    // Taken from the fields, not from the stored user, so an address hidden above does not count
    // as an edit. It has to follow the three setText() calls, or the untouched form would already
    // be dirty.
    baseline_ = snapshot();

    for (QLineEdit* f : {name_, email_, phone_}) connect(f, &QLineEdit::textChanged, this, &ProfileScreen::refresh);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(passwordButton_, &QPushButton::clicked, this, [this] { changePassword(); });
    connect(language_, &QPushButton::clicked, this, [this] { kit::pickLanguage(this); });
    connect(signOut_, &QPushButton::clicked, this, [this] { shell::signOutFlowDetached(this); });
    // follow() does not refill the fields, so what the user has typed but not saved survives a
    // session change.
    connect(&core::Session::instance(), &core::Session::changed, this, &ProfileScreen::follow);
    follow();
}

// The texts are joined untrimmed, so even an added space makes the form dirty. The separator keeps
// text moved between fields apart: name "ab" alone gives "ab||", name "a" with e-mail "b" gives
// "a|b|".
QString ProfileScreen::snapshot() const
{
    return name_->text() + QLatin1Char('|') + email_->text() + QLatin1Char('|') + phone_->text();
}

bool ProfileScreen::dirty() const { return snapshot() != baseline_; }

QString ProfileScreen::errorText(const QString& field) const
{
    // isHidden() tells the label's own state; isVisible() would also be false while the screen
    // itself is not shown. The password note is visible with or without an error, so its error is
    // kept in passwordError_ instead.
    if (field == QLatin1String("name")) return !nameError_->isHidden() ? nameError_->text() : QString();
    if (field == QLatin1String("email")) return !emailError_->isHidden() ? emailError_->text() : QString();
    if (field == QLatin1String("password")) return passwordError_;
    return {};
}

// The cards around the fields, in the current language. The fields, their
// notes and the buttons stay; only what carries a fixed text is made anew.
void ProfileScreen::arrange()
{
    // Remembered so that follow() rebuilds the cards when the language differs, and not on each
    // session change.
    lang_ = core::Session::instance().lang();
    const QList<QWidget*> blocks = {heading_block_, nameBlock_, emailBlock_, phone_, saveBlock_, passwordBlock_, language_, signOut_};
    // The blocks must leave the old cards before the old list is deleted, because a deleted
    // QWidget takes its children with it and the member pointers would dangle. On the first call
    // there is no old list and takeWidget() returns null.
    for (QWidget* block : blocks) block->setParent(this);
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();

    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(16, 16, 16, 16);
    listLayout->setSpacing(12);
    listLayout->addWidget(new kit::Panel(heading_block_, QMargins(24, 24, 24, 24)));
    listLayout->addWidget(new kit::SettingsCard(t("ac_account_info"), std::nullopt, nullptr,
                                           {new kit::FormRow(t("name"), std::nullopt, nameBlock_),
                                            new kit::FormRow(t("email"), std::nullopt, emailBlock_),
                                            new kit::FormRow(t("phone"), std::nullopt, phone_), saveBlock_}));
    listLayout->addWidget(new kit::SettingsCard(t("v3_security"), std::nullopt, nullptr,
                                           {new kit::FormRow(t("ac_password_title"), std::nullopt, passwordBlock_)}));
    listLayout->addWidget(new kit::Panel(new kit::FormRow(t("v3_app_language"), std::nullopt, language_), QMargins(24, 16, 24, 4)));
    listLayout->addWidget(signOut_, 0, Qt::AlignHCenter);
    listLayout->addStretch(1);
    scroll_->setWidget(list);
    // setParent() hides a widget, so each block has to be shown again. The name and e-mail notes
    // sit inside their blocks and keep their own hidden flag, so this does not reveal an empty
    // error line.
    for (QWidget* block : blocks) block->show();

    if (bar_) bar_->setTitle(t("ac_profile"));
    email_->setPlaceholderText(t("ac_email_not_set"));
    password_->setPlaceholderText(t("ac_new_password"));
    signOut_->setText(t("v3_sign_out_account"));
    // Puts the note into the new language without losing its state. The length message is the one
    // error changePassword() sets, so a non-empty passwordError_ can be rebuilt from that key.
    setError(password_, passwordNote_, passwordError_.isEmpty() ? QString() : t("ac_password_min"));
}

// The heading and the language follow the stored user and the session.
void ProfileScreen::follow()
{
    const core::Session& session = core::Session::instance();
    // Runs before the texts below are set; arrange() stores the new language, so the next call
    // with the same one skips the rebuild.
    if (session.lang() != lang_) arrange();
    const QString name = text(session.user(), "name");
    initials_->setText(kit::initialsOf(name));
    heading_->setText(name);
    role_->setText(session.roleLabel());
    language_->setText(kit::languageName(session.lang()));
    refresh();
}

// The single place that turns state into button looks, so it must be called after each change of
// saving_ or changing_. Disabling the buttons is also what prevents a second request, since save()
// and changePassword() are reached through their clicks alone. A caption is blanked while its
// spinner shows.
void ProfileScreen::refresh()
{
    save_->setEnabled(dirty() && !saving_);
    save_->setText(saving_ ? QString() : t("save"));
    saveSpinner_->setVisible(saving_);
    passwordButton_->setEnabled(!changing_);
    passwordButton_->setText(changing_ ? QString() : t("ac_password_update"));
    passwordSpinner_->setVisible(changing_);
}

void ProfileScreen::setError(QLineEdit* field, QLabel* label, const QString& error)
{
    field->setProperty("error", !error.isEmpty());
    // A style sheet does not notice a changed dynamic property by itself; unpolish and polish make
    // the style evaluate the field again with the new "error" value.
    field->style()->unpolish(field);
    field->style()->polish(field);
    if (label == passwordNote_) {
        // The guidance stands under the field until an error takes its place.
        passwordError_ = error;
        label->setText(error.isEmpty() ? t("ac_password_min") : error);
        kit::pinTextColor(label, kit::palette::color(error.isEmpty() ? kit::palette::muted : kit::palette::errorRed));
        label->show();
        return;
    }
    label->setText(error);
    label->setVisible(!error.isEmpty());
}

QCoro::Task<> ProfileScreen::save()
{
    const QString email = email_->text().trimmed();
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString nameError = name_->text().trimmed().size() < 2 ? t("ac_name_short") : QString();
    const QString emailError = !email.isEmpty() && !pattern.match(email).hasMatch() ? t("ac_email_bad") : QString();
    // Both results are applied before the early return, so two bad fields are marked together and
    // a corrected one loses its old mark.
    setError(name_, nameError_, nameError);
    setError(email_, emailError_, emailError);
    if (!nameError.isEmpty() || !emailError.isEmpty()) co_return;

    QPointer<ProfileScreen> self(this);
    saving_ = true;
    refresh();
    const QString path = QStringLiteral("/users/me");
    const QJsonObject body = profilePayload(name_->text(), email, phone_->text());
    // Taken before the request is sent, so it belongs to the session that asked; by the time the
    // answer arrives the session may have changed.
    const core::Session::Ticket asked = core::Session::instance().ticket();
    try {
        const QJsonValue answer = co_await core::Api::instance().patch(path, body, false);
        // Done even when the screen is gone, because the stored user belongs to the session and
        // not to this widget.
        if (answer.isObject()) co_await core::Session::instance().mergeUser(answer.toObject(), asked);
        if (self) {
            baseline_ = snapshot();
            kit::toast(self, t("ac_profile_saved"));
        }
    } catch (const core::ApiException& e) {
        if (self) {
            // Lower-cased because the tests below are case-sensitive. Order decides: status 0 wins
            // whatever the text says, then the e-mail test, then the phone test. "Email already
            // registered" gives "ac_email_taken", "Phone is registered" gives "ac_phone_taken",
            // and anything else the general error.
            const QString message = e.message().toLower();
            const char* key = e.status() == 0                                                            ? "ac_offline_profile"
                              : message.contains(QLatin1String("email already"))                         ? "ac_email_taken"
                              : message.contains(QLatin1String("phone")) && message.contains(QLatin1String("registered")) ? "ac_phone_taken"
                                                                                                         : "ac_profile_error";
            kit::toast(self, t(key), true);
        }
    } catch (...) {
    }
    // Success and both handlers meet here, so the flag is cleared after a failure too; otherwise
    // the button would keep spinning. The guard comes first because members may not be touched
    // once the widget is destroyed.
    if (!self) co_return;
    saving_ = false;
    refresh();
}

QCoro::Task<> ProfileScreen::changePassword()
{
    const QString password = password_->text();  // not trimmed
    // Spaces count, so seven letters and a space make 8 and pass. size() counts UTF-16 units, so a
    // character outside the basic plane counts as two.
    if (password.size() < 8) {
        setError(password_, passwordNote_, t("ac_password_min"));
        co_return;
    }
    // Removes the mark of an earlier short attempt and brings the muted guidance back before the
    // request starts.
    setError(password_, passwordNote_, QString());
    QPointer<ProfileScreen> self(this);
    changing_ = true;
    refresh();
    const QString path = QStringLiteral("/users/me/password");
    const QJsonObject body{{QStringLiteral("newPassword"), password}};
    try {
        co_await core::Api::instance().patch(path, body, false);
        if (self) {
            // Cleared on success alone; after a failure the text stays in the field for another
            // try.
            password_->clear();
            kit::toast(self, t("ac_password_changed"));
        }
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, t(e.status() == 0 ? "ac_offline_profile" : "ac_password_error"), true);
    } catch (...) {
    }
    if (!self) co_return;
    changing_ = false;
    refresh();
}

}  // namespace account
