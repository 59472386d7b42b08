/*
 * Lets the shop see its AI credits and set which AI features run and within what limits. The
 * constructor makes the three number fields and starts load(), which fills org_ and the fields;
 * redraw() then builds a new body from org_, loading_, error_ and the shop type. Moving a switch
 * changes org_ at once, while the numbers stay in their fields, and save() reads both to form one
 * request. The fields outlive each body, so redraw() has to take them back before it discards the
 * old one.
 */
#include "settings/settings_ai.h"

#include "settings/settings_rules.h"
#include "settings/settings_ui.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/text_labels.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QVBoxLayout>

namespace settings {


AiPoolsTab::AiPoolsTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aiTab"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    // The fields are made once and belong to the tab, so a redraw does not lose what was typed.
    // They start hidden because redraw() shows just those the shop type has a row for.
    for (int i = 0; i < 3; ++i) {
        auto* edit = ui::lineEdit(QString());
        edit->setObjectName(QStringLiteral("aiField%1").arg(i));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setParent(this);
        edit->hide();
        fields_ << edit;
    }
    redraw();
    kit::detach(this, load());
}

// Takes the type from the session and not from org_, so it does not wait for load(). No
// organization, a missing key and a value that is not a string all come back as the text "null",
// so the result needs no separate check for absence.
QString AiPoolsTab::storeType() const
{
    const std::optional<QJsonObject>& org = core::Session::instance().org();
    if (!org) return QStringLiteral("null");
    const QJsonValue v = org->value(QStringLiteral("storeType"));
    return v.isString() ? v.toString() : QStringLiteral("null");
}

QCoro::Task<> AiPoolsTab::load()
{
    QPointer<AiPoolsTab> self(this);
    try {
        auto request = core::Api::instance().get(QStringLiteral("/organizations/me"));
        const QJsonObject org = (co_await request).toObject();
        // The tab can be closed while the request is under way. The QPointer is then null, and no
        // member may be touched any more.
        if (!self) co_return;
        org_ = org;
        const char* keys[] = {"tryonFreePerCustomer", "bouquetFreePerCustomer", "aiLowCreditThreshold"};
        const int defaults[] = {2, 5, 10};
        // keys, defaults and fields_ run in step: field i shows the value of keys[i], or
        // defaults[i] when the server sends null or leaves the key out. Without
        // bouquetFreePerCustomer, field 1 shows 5; a stored 0 is a value and does not turn into
        // the default.
        for (int i = 0; i < 3; ++i) {
            const QJsonValue v = org.value(QLatin1String(keys[i]));
            fields_.at(i)->setText(v.isNull() || v.isUndefined() ? QString::number(defaults[i]) : textOf(v));
        }
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        error_ = ui::err(e);
    }
    loading_ = false;
    redraw();
}

// Changes the copy in org_ and sends nothing: the value leaves with the next save(). It does not
// redraw either, as the switch that calls it has already moved.
void AiPoolsTab::setSwitch(const QString& key, bool on)
{
    QJsonObject copy = org_;
    copy.insert(key, on);
    org_ = copy;
}

void AiPoolsTab::redraw()
{
    ui::keepFields(this, fields_);
    ui::discard(body_);
    const QString type = storeType();
    const bool tryon = isTryonType(type);
    const bool bouquet = isBouquetType(type);
    // The order matters: org_ has no data while loading or after a failed first load, so both
    // cases are dealt with before any card reads it.
    if (loading_) {
        body_ = ui::spinnerBox();
    } else if (error_) {
        body_ = ui::centred(*error_);
    } else if (!tryon && !bouquet) {
        body_ = ui::centred(core::tr(QStringLiteral("ai_not_for_type")));
    } else {
        const auto credits = [](const QString& label, const QJsonValue& value) {
            auto* row = new QWidget;
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 4, 0, 4);
            h->addWidget(kit::plainLabel(label, kit::textStyle(kit::TextRole::titleMedium).font(), kit::palette::ink), 1);
            h->addWidget(kit::plainLabel(core::groupDigits(core::asNum(value)), kit::moneyStyle(28).font(), kit::palette::ink));
            return row;
        };
        QList<QWidget*> balances;
        if (tryon) balances << credits(core::tr(QStringLiteral("ai_tryon")), org_.value(QStringLiteral("tryonCredits")));
        if (bouquet) balances << credits(core::tr(QStringLiteral("ai_bouquets")), org_.value(QStringLiteral("bouquetCredits")));
        auto* creditsCard = new kit::SettingsCard(core::tr(QStringLiteral("v3_ai_credits")), std::nullopt, nullptr, balances);
        creditsCard->setObjectName(QStringLiteral("creditsCard"));

        const auto sw = [this](const QString& label, const QString& key, char32_t icon, bool fallback) {
            // The fallback stands in for a key that is missing or not a boolean, and is for
            // display: org_ gets the key when the switch is moved. A missing tryonAllowTopup thus
            // shows as on, a missing bouquetAllowTopup as off.
            const QJsonValue v = org_.value(key);
            auto* row = new kit::SwitchRow(core::tr(label), std::nullopt, v.isBool() ? v.toBool() : fallback,
                                           [this, key](bool on) { setSwitch(key, on); },
                                           new kit::IconTile(icon, kit::palette::color(kit::palette::ink)));
            row->setObjectName(QStringLiteral("sw_") + key);
            return row;
        };
        QList<QWidget*> switches;
        if (tryon) {
            switches << sw(QStringLiteral("ai_tryon_on"), QStringLiteral("tryonEnabled"), 57802, false);
            switches << sw(QStringLiteral("ai_allow_topup"), QStringLiteral("tryonAllowTopup"), 57692, true);
        }
        if (bouquet) {
            switches << sw(QStringLiteral("ai_bouquet_on"), QStringLiteral("bouquetGeneratorEnabled"), 58068, false);
            switches << sw(QStringLiteral("ai_allow_topup"), QStringLiteral("bouquetAllowTopup"), 57692, false);
        }
        switches << sw(QStringLiteral("ai_low_alert"), QStringLiteral("aiLowCreditAlertEnabled"), 57433, true);
        auto* featuresCard = new kit::SettingsCard(core::tr(QStringLiteral("v3_ai_features")), std::nullopt, nullptr, switches);
        featuresCard->setObjectName(QStringLiteral("featuresCard"));

        QList<QWidget*> params;
        if (tryon) {
            fields_.at(0)->show();
            params << new kit::FormRow(core::tr(QStringLiteral("ai_trial_per_customer")) + QStringLiteral(" (")
                                           + core::tr(QStringLiteral("ai_tryon_on")) + QLatin1Char(')'),
                                       std::nullopt, fields_.at(0));
        }
        if (bouquet) {
            fields_.at(1)->show();
            params << new kit::FormRow(core::tr(QStringLiteral("ai_trial_per_customer")), std::nullopt, fields_.at(1));
        }
        fields_.at(2)->show();
        params << new kit::FormRow(core::tr(QStringLiteral("ai_low_threshold")), std::nullopt, fields_.at(2));
        auto* note = new QWidget;
        auto* n = new QHBoxLayout(note);
        n->setContentsMargins(12, 12, 12, 12);
        n->setSpacing(10);
        n->addWidget(kit::iconLabel(ui::glyph::info, 20, kit::palette::color(kit::palette::accent)), 0, Qt::AlignTop);
        auto* noteText = ui::muted(core::tr(QStringLiteral("ai_credits_note")));
        noteText->setWordWrap(true);
        n->addWidget(noteText, 1);
        // A plain QWidget fills itself with its palette's Window colour just when this is on;
        // without it the colour set below would not show.
        note->setAutoFillBackground(true);
        QPalette pal = note->palette();
        pal.setColor(QPalette::Window, kit::palette::color(kit::palette::selectionFill));
        note->setPalette(pal);
        params << note;
        auto* saveHolder = ui::saveHolder(&saveBox_, saving_, [this] { kit::detach(this, save()); });
        params << saveHolder;
        auto* paramsCard = new kit::SettingsCard(core::tr(QStringLiteral("v3_ai_params")), std::nullopt, nullptr, params);
        paramsCard->setObjectName(QStringLiteral("paramsCard"));
        body_ = new kit::SettingsColumns({creditsCard, featuresCard, paramsCard}, {}, 0, QMargins(0, 0, 0, 16), this);
    }
    root_->addWidget(body_);
}

QCoro::Task<> AiPoolsTab::save()
{
    if (saving_) co_return;
    // The body is put together before anything is sent, so edits made during the request wait for
    // the next save.
    const QJsonObject body = aiBody(storeType(), org_, fields_.at(0)->text(), fields_.at(1)->text(), fields_.at(2)->text());
    const std::function<QCoro::Task<>()> send = [body]() -> QCoro::Task<> {
        auto request = core::Api::instance().patch(QStringLiteral("/organizations/me"), body);
        co_await request;
    };
    // Calls save() from the start, so it reads the fields and switches anew instead of repeating
    // the body above.
    const std::function<void()> again = [this] { kit::detach(this, save()); };
    auto saving = ui::saveWithButton(this, &saving_, saveBox_, again, send);
    co_await saving;
}

}  // namespace settings
