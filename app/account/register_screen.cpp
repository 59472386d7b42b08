/*
 * Collects the data of a new shop and its first user, posts them and signs in with the answer. The
 * constructor builds the form without captions, and retranslate() fills them at first and on each
 * session change, then calls refresh() for the button states. submit() validates the fields and
 * passes registerShop() to runAuthRequest, whose callback keeps busy_. After signing in,
 * registerShop() returns to the navigator's first screen.
 */
#include "account/register_screen.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/api_lang.h"
#include "core/session.h"
#include "core/translations.h"
#include "account/auth_frame.h"
#include "kit/style.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/text_labels.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace account {

namespace {

constexpr int kCardWidth = 560;
constexpr char32_t kEye = 0xE0BA;
constexpr char32_t kEyeOff = 0xE0BB;

using core::t;

}  // namespace

// Each key serves twice: it is sent as "storeType", and "st_" plus the key names its translation.
// A new entry therefore needs a matching text. The order here is the order in the list, and
// "general" is preselected because a combo box selects the first item added to it.
const QStringList& storeTypes()
{
    static const QStringList types = {
        QStringLiteral("general"),  QStringLiteral("flowers"),     QStringLiteral("clothing"),
        QStringLiteral("shoes"),    QStringLiteral("clothing_and_shoes"), QStringLiteral("electronics"),
        QStringLiteral("pharmacy"), QStringLiteral("cosmetics"),   QStringLiteral("jewelry"),
        QStringLiteral("auto_parts"), QStringLiteral("grocery"),   QStringLiteral("sports"),
        QStringLiteral("furniture"), QStringLiteral("confectionery"),
    };
    return types;
}

RegisterScreen::RegisterScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("registerScreen"));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name"));
    email_ = new QLineEdit;
    email_->setObjectName(QStringLiteral("email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    shop_ = new QLineEdit;
    shop_->setObjectName(QStringLiteral("shopName"));
    type_ = new QComboBox;
    type_->setObjectName(QStringLiteral("storeType"));
    // The key goes into the item's data and the caption stays empty until retranslate() sets it.
    for (const QString& key : storeTypes()) type_->addItem(QString(), key);
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("password"));
    kit::makePasswordField(password_);
    eye_ = password_->addAction(kit::icon(kEye, 20, kit::palette::color(kit::palette::muted)), QLineEdit::TrailingPosition);
    eye_->setObjectName(QStringLiteral("showPassword"));

    nameLabel_ = new AuthLabel(QString());
    emailLabel_ = new AuthLabel(QString());
    shopLabel_ = new AuthLabel(QString());
    typeLabel_ = new AuthLabel(QString());
    passwordLabel_ = new AuthLabel(QString());

    auto* termsRow = new QWidget;
    auto* termsLayout = new QHBoxLayout(termsRow);
    termsLayout->setContentsMargins(0, 0, 0, 0);
    termsLayout->setSpacing(10);
    terms_ = new QCheckBox;
    terms_->setObjectName(QStringLiteral("acceptTerms"));
    termsLink_ = new kit::PlainLabel;
    termsLink_->setObjectName(QStringLiteral("termsLink"));
    termsLink_->setWordWrap(true);
    termsLink_->setTextFormat(Qt::RichText);
    termsLink_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    termsLink_->setFont(kit::textFont(15, 400));
    termsLayout->addWidget(terms_, 0, Qt::AlignTop);
    termsLayout->addWidget(termsLink_, 1);

    submit_ = authButton(AuthButton::filled);
    submit_->setObjectName(QStringLiteral("createShop"));
    haveAccount_ = authButton(AuthButton::text);
    haveAccount_->setObjectName(QStringLiteral("haveAccount"));

    frame_ = new AuthFrame(QString(), std::nullopt,
                           {fieldGroup(nameLabel_, name_), fieldGroup(emailLabel_, email_), fieldGroup(shopLabel_, shop_),
                            fieldGroup(typeLabel_, type_), fieldGroup(passwordLabel_, password_), termsRow, submit_, haveAccount_},
                           true, kCardWidth, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    connect(eye_, &QAction::triggered, this, &RegisterScreen::togglePasswordShown);
    connect(terms_, &QCheckBox::toggled, this, &RegisterScreen::refresh);
    connect(termsLink_, &QLabel::linkActivated, this, [] { LegalNote::open(QStringLiteral("terms")); });
    // Enter does not pass through the submit button, so the conditions refresh() uses to enable
    // that button are repeated here. Keep the two in step.
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        if (terms_->isChecked() && !busy_) submit();
    });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    connect(haveAccount_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    connect(&core::Session::instance(), &core::Session::changed, this, &RegisterScreen::retranslate);
    // Has to come last: it writes to the frame, the labels and the buttons, which must all exist
    // by then.
    retranslate();
}

// Reads the item's data and not its caption, so the value sent does not depend on the language.
QString RegisterScreen::storeType() const { return type_->currentData().toString(); }

void RegisterScreen::togglePasswordShown()
{
    shown_ = !shown_;
    password_->setEchoMode(shown_ ? QLineEdit::Normal : QLineEdit::Password);
    eye_->setIcon(kit::icon(shown_ ? kEyeOff : kEye, 20, kit::palette::color(kit::palette::muted)));
}

void RegisterScreen::retranslate()
{
    frame_->setTitle(t("create_shop"));
    nameLabel_->setText(t("your_name"));
    emailLabel_->setText(t("email"));
    shopLabel_->setText(t("shop_name"));
    typeLabel_->setText(t("store_type"));
    passwordLabel_->setText(t("password"));
    password_->setPlaceholderText(t("password_min"));
    // Only the captions change; the data and the selected item stay, so a type already chosen
    // survives a language switch. The key "auto_parts" is looked up as "st_auto_parts".
    for (int i = 0; i < type_->count(); ++i)
        type_->setItemText(i, core::tr(QStringLiteral("st_") + type_->itemData(i).toString()));
    // The label renders rich text, so the translation is escaped; a "<" or "&" in it would
    // otherwise be read as markup. Both values go into one arg() call, which does not search the
    // inserted text for further place markers.
    termsLink_->setText(QStringLiteral("<a href=\"terms\" style=\"color:%1; text-decoration: underline;\">%2</a>")
                            .arg(kit::palette::color(kit::palette::accent).name(), t("v3_terms_accept").toHtmlEscaped()));
    submit_->setText(t("create_shop"));
    haveAccount_->setText(t("have_account"));
    refresh();
}

void RegisterScreen::refresh()
{
    submit_->setEnabled(terms_->isChecked() && !busy_);
    // Blocked during a request so that this button cannot close the screen while the answer is
    // pending.
    haveAccount_->setEnabled(!busy_);
}

QCoro::Task<> RegisterScreen::submit()
{
    // Lengths are taken after trimming, as the values are sent: " a " counts as 1 and is refused.
    // The e-mail needs no more than an "@". These checks come before runAuthRequest, so a refused
    // form does not become busy.
    if (shop_->text().trimmed().size() < 2 || name_->text().trimmed().size() < 2 || !email_->text().contains(QLatin1Char('@'))) {
        kit::toast(this, t("fill_all"), true);
        co_return;
    }
    // Measured untrimmed because the password is sent exactly as typed; spaces count towards the
    // 6.
    if (password_->text().size() < 6) {
        kit::toast(this, t("password_min"), true);
        co_return;
    }
    co_await runAuthRequest(
        this,
        [this](bool busy) {
            busy_ = busy;
            refresh();
        },
        [this] { return registerShop(); });
}

QCoro::Task<> RegisterScreen::registerShop()
{
    QPointer<RegisterScreen> self(this);
    const QString path = QStringLiteral("/auth/register");
    // The fields are read before the first co_await, while the screen is certain to exist; after
    // it, members may be used only through self.
    const QJsonObject body{{QStringLiteral("orgName"), shop_->text().trimmed()},
                           {QStringLiteral("name"), name_->text().trimmed()},
                           {QStringLiteral("email"), email_->text().trimmed()},
                           {QStringLiteral("password"), password_->text()},
                           {QStringLiteral("storeType"), storeType()},
                           {QStringLiteral("language"), core::apiLang(core::Session::instance().lang())}};
    const QJsonValue answer = co_await core::Api::instance().post(path, body, {.queue = false});
    if (answer.isObject()) co_await core::Session::instance().signIn(answer.toObject());
    // Back to the root, which by now shows the new shop.
    if (self)
        if (kit::Navigator* nav = kit::Navigator::of(self)) nav->popToFirst();
}

}  // namespace account
