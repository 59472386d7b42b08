/*
 * Shows and saves the merchant details for Click and Payme. The constructor makes five line edits
 * that live as long as the tab, and redraw() rebuilds the page around them after load() has filled
 * them. Their index is the shared key: 0 to 2 belong to Click, 3 and 4 to Payme, and 2 and 4 are
 * the secrets. A stored secret is shown only as a placeholder mask, while a flag remembers that it
 * exists and goes to merchantBody() with the typed text.
 */
#include "settings/settings_online.h"

#include "settings/settings_ui.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/settings_kit.h"

#include <QLabel>
#include <QScrollArea>
#include <QPushButton>
#include <QLineEdit>
#include <QVBoxLayout>

namespace settings {


namespace {
const QString kPath = QStringLiteral("/organizations/me/payment-settings");
}

OnlinePaymentsTab::OnlinePaymentsTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("onlinePaymentsTab"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        auto* edit = ui::lineEdit(QString());
        edit->setObjectName(QStringLiteral("merchantField%1").arg(i));
        edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        // Parented and hidden until redraw() places it in a form.
        edit->setParent(this);
        edit->hide();
        fields_ << edit;
    }
    for (int i : {2, 4}) {
        fields_.at(i)->setEchoMode(QLineEdit::Password);
        // This call replaces the hints set above instead of adding to them, so the predictive text
        // hint is repeated.
        fields_.at(i)->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    }
    redraw();
    kit::detach(this, load());
}

// Eight bullets whatever the length of the real key, so the mask tells nothing about it.
QString OnlinePaymentsTab::storedKeyMask() { return QString(8, QChar(0x2022)); }

MerchantFields OnlinePaymentsTab::fields() const
{
    MerchantFields f;
    f.clickMerchant = fields_.at(0)->text();
    f.clickService = fields_.at(1)->text();
    f.clickSecret = fields_.at(2)->text();
    f.paymeMerchant = fields_.at(3)->text();
    f.paymeSecret = fields_.at(4)->text();
    // An empty secret field does not show whether a key is stored, so the flags travel along.
    f.clickSecretStored = clickStored_;
    f.paymeSecretStored = paymeStored_;
    return f;
}

void OnlinePaymentsTab::setShowKeys(bool on)
{
    // Remembered so that the switch built by the next redraw() starts in the same position.
    showKeys_ = on;
    // Only what the user types here can be shown; a stored key never is.
    for (int i : {2, 4}) fields_.at(i)->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
}

QCoro::Task<> OnlinePaymentsTab::load()
{
    // The tab may be destroyed while the request runs, so this is checked after the wait, on
    // success and on failure, before any member is touched.
    QPointer<OnlinePaymentsTab> self(this);
    try {
        // Never answered from or written to the response cache.
        auto request = core::Api::instance().get(kPath, {}, false);
        const QJsonValue record = co_await request;
        if (!self) co_return;
        const MerchantFields f = merchantFieldsFrom(record);
        fields_.at(0)->setText(f.clickMerchant);
        fields_.at(1)->setText(f.clickService);
        fields_.at(3)->setText(f.paymeMerchant);
        clickStored_ = f.clickSecretStored;
        paymeStored_ = f.paymeSecretStored;
        // The mask is a placeholder and not text, so text() stays empty and save() cannot send the
        // bullets as a key.
        fields_.at(2)->setPlaceholderText(clickStored_ ? storedKeyMask() : QString());
        fields_.at(4)->setPlaceholderText(paymeStored_ ? storedKeyMask() : QString());
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        error_ = ui::err(e);
    }
    loading_ = false;
    redraw();
}

void OnlinePaymentsTab::redraw()
{
    // The edits must leave the old body before it is discarded, because the next form uses the
    // same ones.
    ui::keepFields(this, fields_);
    ui::discard(body_);
    if (loading_ || error_) {
        // Loading takes precedence; error_ is dereferenced only when loading is over, and then it
        // is known to be set.
        body_ = loading_ ? ui::spinnerBox() : ui::centred(*error_);
        root_->addWidget(body_);
        return;
    }
    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {16, 16, 16, 16}, 10);
    auto* hint = ui::muted(core::tr(QStringLiteral("online_pay_hint")));
    hint->setWordWrap(true);
    col->addWidget(hint);
    // Same order as fields_: label 2 is Click's secret, label 4 is Payme's.
    const QStringList labels{QStringLiteral("Merchant ID"), QStringLiteral("Service ID"), core::tr(QStringLiteral("secret_key")),
                             QStringLiteral("Merchant ID"), core::tr(QStringLiteral("secret_key"))};
    for (int i = 0; i < 5; ++i) {
        if (i == 0) col->addWidget(ui::bold(QStringLiteral("Click")));
        if (i == 3) col->addWidget(ui::bold(QStringLiteral("Payme")));
        fields_.at(i)->show();
        col->addWidget(ui::captioned(labels.at(i), fields_.at(i)));
    }
    auto* show = new kit::SwitchRow(core::tr(QStringLiteral("show_keys")), std::nullopt, showKeys_, [this](bool on) { setShowKeys(on); });
    show->setObjectName(QStringLiteral("showKeys"));
    col->addWidget(show);
    auto* saveHolder = ui::saveHolder(&saveBox_, saving_, [this] { kit::detach(this, save()); });
    col->addWidget(saveHolder);
    col->addStretch(1);
    body_ = area;
    root_->addWidget(body_);
}

QCoro::Task<> OnlinePaymentsTab::save()
{
    // A second press during a running save does nothing.
    if (saving_) co_return;
    // Read before any wait, so typing during the request does not alter what is sent.
    const QJsonObject body = merchantBody(fields());
    // The captured body lives in the lambda object, not in its coroutine frame; send is a local
    // here and so outlives the awaited call.
    const std::function<QCoro::Task<>()> send = [body]() -> QCoro::Task<> {
        // Never queued: the keys travel now or not at all.
        auto request = core::Api::instance().patch(kPath, body, false);
        co_await request;
    };
    // Goes through save() again, so a repeat reads the fields afresh.
    const std::function<void()> again = [this] { kit::detach(this, save()); };
    auto saving = ui::saveWithButton(this, &saving_, saveBox_, again, send);
    co_await saving;
}

}  // namespace settings
