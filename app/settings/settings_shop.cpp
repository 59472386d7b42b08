/*
 * Builds three settings pages: the shop's profile with its till switches and a live receipt
 * preview, the loyalty form, and an editable list of coloured names kept under a REST path given
 * at construction. The constructors draw once, then start load() as a detached coroutine, which
 * fills members and calls redraw(); redraw() drops the old body and builds a new one from those
 * members. The text fields of the two forms outlive the bodies, so typed text survives a redraw.
 * Coroutines that use their tab after a co_await hold a QPointer and test it first, since the tab
 * may be gone by then.
 */
#include "settings/settings_shop.h"

#include "settings/settings_ui.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/photos.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/confirm_dialog.h"
#include "kit/flow.h"
#include "kit/image_url.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/product_thumb.h"
#include "kit/receipt_preview.h"
#include "kit/settings_kit.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "shell/sign_out_flow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace settings {


namespace {

QString field(const QJsonObject& o, const char* key) { return textOf(o.value(QLatin1String(key))); }

// The shop and the catalog's items, whose first priced ones fill the
// receipt preview's sample lines.
kit::ReceiptContext shopReceiptContext()
{
    kit::ReceiptContext context = kit::currentReceiptContext();
    context.items.clear();
    // The preview shows the first three items priced above 0: the rest of a
    // big catalog is not copied on every keystroke of the name.
    for (const core::ItemPtr& item : core::Store::instance().items()) {
        // Prices of 0, 500, 0, 900, 300 and 100 give the samples 500, 900 and 300; the last item
        // is never looked at. A catalog with fewer priced items simply gives fewer lines.
        if (item->price <= 0) continue;
        context.items.append(kit::ReceiptSample{item->title(), item->price});
        if (context.items.size() == 3) break;
    }
    return context;
}

// The fallback stands in only for a missing or non-string value: an empty string from the server
// is returned as it is.
QString orText(const QJsonObject& o, const char* key, const QString& fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

// Keys of the switches inside the organization's settings map. redraw() pairs them by position
// with its own list of labels, so both lists must keep the same order and length. Each key also
// names its row ("sw_posShowHold"), which is how switchRow() finds it.
const char* const kTillKeys[] = {"posShowHold", "posAllowNegativeStock", "shiftsEnabled"};

}  // namespace

// ---- Shop profile ---------------------------------------------------------------------------

ShopTab::ShopTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shopTab"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    // The two fields are made once and have no parent until redraw() adopts them. They stay hidden
    // until a form takes them in.
    name_ = ui::lineEdit(QString());
    name_->setObjectName(QStringLiteral("shopName"));
    phone_ = ui::lineEdit(QString(), QStringLiteral("+998 90 123 45 67"));
    phone_->setObjectName(QStringLiteral("shopPhone"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    name_->hide();
    phone_->hide();
    // Name and phone feed the preview as they are typed. The signal also fires when load() sets a
    // different text.
    connect(name_, &QLineEdit::textChanged, this, [this] { redrawPreview(); });
    connect(phone_, &QLineEdit::textChanged, this, [this] { redrawPreview(); });
    redraw();
    kit::detach(this, load());
}

// Finds a drop-down of the present form by the label key it was built with: "timezone" matches the
// object name "dd_timezone". Null while the spinner or an error is shown, because redraw() empties
// the list and only the form fills it.
QComboBox* ShopTab::dropDown(const QString& labelKey) const
{
    for (const auto& d : dropDowns_)
        if (d && d->objectName() == QStringLiteral("dd_") + labelKey) return d;
    return nullptr;
}

// Takes the server's key, not the label's: "shiftsEnabled" finds "sw_shiftsEnabled". Callers must
// allow for null, as the form may have been replaced while their request ran.
kit::SwitchRow* ShopTab::switchRow(const QString& key) const
{
    for (const auto& s : switches_)
        if (s && s->objectName() == QStringLiteral("sw_") + key) return s;
    return nullptr;
}

// Runs at construction and again on Cancel, where fetching the stored values is what discards the
// unsaved edits. A failure puts the error text in place of the whole form.
QCoro::Task<> ShopTab::load()
{
    QPointer<ShopTab> self(this);
    try {
        auto request = core::Api::instance().get(QStringLiteral("/organizations/me"));
        const QJsonObject org = (co_await request).toObject();
        if (!self) co_return;
        // On a reload the form is still up, so a changed text redraws the preview while the logo
        // is still the old one. The redraw() at the end builds it again from the complete set of
        // values.
        name_->setText(field(org, "name"));
        phone_->setText(field(org, "phone"));
        const QString email = field(org, "email");
        // An empty address counts as none, and the form then leaves the email row out.
        email_ = email.isEmpty() ? std::nullopt : std::optional<QString>(email);
        const QJsonValue logo = org.value(QStringLiteral("logoUrl"));
        logo_ = logo.isString() ? std::optional<QString>(logo.toString()) : std::nullopt;
        currency_ = orText(org, "defaultCurrency", QStringLiteral("UZS"));
        timezone_ = orText(org, "timezone", QStringLiteral("UTC"));
        storeType_ = orText(org, "storeType", QStringLiteral("general"));
        language_ = orText(org, "defaultLanguage", QStringLiteral("ru"));
        alerts_ = org.value(QStringLiteral("dailyAlertsEnabled")).toBool(false);
        settings_ = org.value(QStringLiteral("settings")).toObject();
        loadError_.reset();
        ++revision_;
    } catch (const core::ApiException& e) {
        // The tab can also go away during a request that ends in an exception, so the check is
        // needed on this path as well.
        if (!self) co_return;
        loadError_ = ui::err(e);
    }
    // Reached after success and after a caught error alike; redraw() then chooses between form and
    // error by loadError_.
    loading_ = false;
    redraw();
}

// Makes a labelled drop-down whose items show a text but carry the raw value. `shown` turns a
// value into its text and may be empty, as for time zones and currencies. The choice goes to
// `onChosen`, which here only sets a member: nothing is sent until Save.
QWidget* ShopTab::dropDownRow(const QString& labelKey, const QString& current, const QStringList& options,
                              std::function<QString(const QString&)> shown, std::function<void(const QString&)> onChosen)
{
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("dd_") + labelKey);
    box->setMinimumHeight(44);
    QStringList values = options;
    // A stored value that is not on offer is put first instead of being lost: options UZS and USD
    // with EUR stored give EUR, UZS, USD with index 0 selected. This also means the indexOf()
    // below always finds the value.
    if (!values.contains(current)) values.prepend(current);
    for (const QString& v : values) {
        QString text = shown ? shown(v) : v;
        // A value with an empty label would be a blank line in the list, so its raw value is shown
        // instead.
        if (text.isEmpty()) text = v;
        box->addItem(text, v);
    }
    box->setCurrentIndex(int(values.indexOf(current)));
    // activated() fires only when the user picks an item, unlike currentIndexChanged(), so filling
    // the box and setting its index do not count as a choice.
    connect(box, &QComboBox::activated, this, [box, onChosen](int i) { onChosen(box->itemData(i).toString()); });
    dropDowns_ << box;
    return new kit::FormRow(core::tr(labelKey), std::nullopt, box);
}

void ShopTab::redraw()
{
    // The lasting fields must leave the old body before it is discarded, or they would be
    // destroyed with it. The lookup lists are emptied for the same reason: their widgets belong to
    // that body.
    name_->setParent(this);
    phone_->setParent(this);
    name_->hide();
    phone_->hide();
    ui::discard(body_);
    dropDowns_.clear();
    switches_.clear();
    if (loading_) {
        body_ = ui::spinnerBox();
    } else if (loadError_) {
        body_ = ui::centred(*loadError_);
    } else {
        // The logo row.
        auto* logoBox = new QWidget;
        auto* logoRow = new QHBoxLayout(logoBox);
        logoRow->setContentsMargins(0, 0, 0, 0);
        logoRow->setSpacing(24);
        // logo_ can be unset or hold an empty string, since uploadLogo() stores whatever text the
        // answer gave; both cases pass an empty image address.
        auto* thumb = new kit::ProductThumb(logo_ && !logo_->isEmpty() ? kit::imageUrlOf(*logo_) : QString(), name_->text(), 12,
                                            nullptr, false);
        thumb->setObjectName(QStringLiteral("logo"));
        thumb->setFixedSize(96, 96);
        logoRow->addWidget(thumb);
        auto* logoSide = new QVBoxLayout;
        logoSide->setSpacing(8);
        auto* upload = new QPushButton(core::tr(QStringLiteral("v3_upload_logo")));
        upload->setObjectName(QStringLiteral("uploadLogo"));
        kit::setButtonKind(upload, kit::ButtonKind::outlined);
        connect(upload, &QPushButton::clicked, this, [this] { kit::detach(this, uploadLogo()); });
        logoSide->addWidget(upload, 0, Qt::AlignLeading);
        auto* formats = ui::muted(core::tr(QStringLiteral("v3_logo_formats")));
        formats->setWordWrap(true);
        logoSide->addWidget(formats);
        logoRow->addLayout(logoSide, 1);

        QList<QWidget*> rows{new kit::FormRow(core::tr(QStringLiteral("v3_shop_logo")), std::nullopt, logoBox),
                             new kit::FormRow(core::tr(QStringLiteral("shop_name")), std::nullopt, name_),
                             new kit::FormRow(core::tr(QStringLiteral("phone")), std::nullopt, phone_)};
        // QWidget::setParent() hides a widget and redraw() hid these two explicitly as well, so
        // they have to be shown again in their new rows.
        name_->show();
        phone_->show();
        // The address is for reading only: the field is disabled and save() does not send it.
        if (email_) {
            auto* email = ui::lineEdit(*email_);
            email->setEnabled(false);
            rows << new kit::FormRow(core::tr(QStringLiteral("email")), std::nullopt, email);
        }
        // The label of a type is looked up under "st_" plus its value, so "general" is shown as
        // the translation of "st_general".
        rows << dropDownRow(QStringLiteral("store_type"), storeType_, storeTypeOptions(storeType_),
                            [](const QString& v) { return core::tr(QStringLiteral("st_") + v); },
                            [this](const QString& v) { storeType_ = v; });
        rows << dropDownRow(QStringLiteral("timezone"), timezone_, timeZoneOptions(), {},
                            [this](const QString& v) { timezone_ = v; });
        rows << dropDownRow(QStringLiteral("shop_currency"), currency_, currencyOptions(), {},
                            [this](const QString& v) { currency_ = v; });
        rows << dropDownRow(QStringLiteral("shop_language"), language_, languageOptions(), &languageName,
                            [this](const QString& v) { language_ = v; });
        rows << ui::divider();
        auto* actions = new QWidget;
        auto* actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        actionRow->setSpacing(12);
        actionRow->addStretch(1);
        auto* cancel = new QPushButton(core::tr(QStringLiteral("cancel")));
        cancel->setObjectName(QStringLiteral("cancelButton"));
        kit::setButtonKind(cancel, kit::ButtonKind::outlined);
        cancel->setMinimumHeight(48);
        cancel->setMaximumWidth(160);
        // A redraw can come in the middle of a save, for instance after a logo upload. The new
        // button therefore starts from saving_ and not simply enabled.
        cancel->setEnabled(!saving_);
        connect(cancel, &QPushButton::clicked, this, [this] { kit::detach(this, load()); });
        cancel_ = cancel;
        actionRow->addWidget(cancel, 2);
        // The holder gets the address of saveBox_, which save() later hands to saveWithButton(),
        // and saving_, so that a form drawn during a save knows of it.
        auto* saveHolder = ui::saveHolder(&saveBox_, saving_, [this] { kit::detach(this, save()); });
        saveHolder->setMaximumWidth(240);
        actionRow->addWidget(saveHolder, 3);
        rows << actions;
        auto* form = new kit::SettingsCard(std::nullopt, std::nullopt, nullptr, rows);
        form->setObjectName(QStringLiteral("formCard"));

        // The till switches.
        QList<QWidget*> tillRows;
        // Same order as kTillKeys: index 1 joins "posAllowNegativeStock" to the texts
        // "pos_negative" and "pos_negative_hint".
        const QStringList labels{QStringLiteral("pos_show_hold"), QStringLiteral("pos_negative"), QStringLiteral("pos_shifts")};
        for (int i = 0; i < 3; ++i) {
            const QString key = QLatin1String(kTillKeys[i]);
            // Till switches send their change at once through setFlag(); they take no part in Save
            // and Cancel.
            auto* row = new kit::SwitchRow(core::tr(labels.at(i)), core::tr(labels.at(i) + QStringLiteral("_hint")), tillFlag(settings_, key),
                                           [this, key](bool on) { kit::detach(this, setFlag(key, on)); });
            row->setObjectName(QStringLiteral("sw_") + key);
            switches_ << row;
            tillRows << row;
        }
        auto* alerts = new kit::SwitchRow(core::tr(QStringLiteral("smart_alerts")), core::tr(QStringLiteral("smart_alerts_hint")), alerts_,
                                          [this](bool on) { kit::detach(this, setAlerts(on)); });
        // Named after the server's key like the rows above, because setAlerts() looks the row up
        // by it when it has to turn it back.
        alerts->setObjectName(QStringLiteral("sw_dailyAlertsEnabled"));
        switches_ << alerts;
        tillRows << alerts;
        // Cleared first so that it does not keep pointing at the button of the discarded body. It
        // stays null for roles other than owner, which get no delete button.
        delete_ = nullptr;
        if (core::Session::instance().role() == QLatin1String("owner")) {
            auto* del = new QPushButton(kit::icon(ui::glyph::trash, 18, Qt::white), core::tr(QStringLiteral("delete_shop")));
            del->setObjectName(QStringLiteral("deleteShop"));
            kit::setButtonKind(del, kit::ButtonKind::danger);
            connect(del, &QPushButton::clicked, this, [this] { kit::detach(this, deleteShop()); });
            auto* holder = new QWidget;
            auto* h = new QHBoxLayout(holder);
            h->setContentsMargins(0, 16, 0, 0);
            h->addWidget(del);
            h->addStretch(1);
            tillRows << holder;
            delete_ = del;
        }
        auto* till = new kit::SettingsCard(core::tr(QStringLiteral("till_settings")), std::nullopt, nullptr, tillRows);
        till->setObjectName(QStringLiteral("tillCard"));

        auto* previewHolder = new QWidget;
        // Must be set before redrawPreview() is called below, which puts the receipt into this
        // layout.
        previewBox_ = new QVBoxLayout(previewHolder);
        previewBox_->setContentsMargins(0, 0, 0, 0);
        auto* preview = new kit::SettingsCard(core::tr(QStringLiteral("v3_receipt_preview")), std::nullopt, nullptr, {previewHolder});
        preview->setObjectName(QStringLiteral("previewCard"));
        body_ = new kit::SettingsColumns({form, till}, {preview}, 480, QMargins(0, 0, 0, 16), this);
        redrawPreview();
    }
    root_->addWidget(body_);
}

// Replaces the whole receipt with one made from the fields' present text, saved or not. Without a
// preview box, as before the first form is drawn, a text change has nothing to update.
void ShopTab::redrawPreview()
{
    if (!previewBox_) return;
    kit::clearLayout(previewBox_);
    preview_ = new kit::ReceiptPreview(name_->text(), logo_, QStringList{phone_->text()}, 48, shopReceiptContext());
    previewBox_->addWidget(preview_, 0, Qt::AlignHCenter);
}

// Sends the fields and drop-down values as one PATCH, then merges the result into the session. A
// second call during a running save returns at once, and a name that fails shopNameOk() is
// reported without any request.
QCoro::Task<> ShopTab::save()
{
    if (saving_) co_return;
    if (!shopNameOk(name_->text())) {
        ui::error(this, core::tr(QStringLiteral("name_required")));
        co_return;
    }
    const QJsonObject body = shopSaveBody(name_->text(), phone_->text(), timezone_, currency_, language_, storeType_);
    // `send` holds its own copy of the body, so edits made during the request do not change it.
    // `again` calls save() anew instead, which checks and reads the form afresh.
    const std::function<QCoro::Task<>()> send = [body]() -> QCoro::Task<> {
        // Taken before the request, so it stands for the session that asked and not the one
        // present when the answer arrives.
        const core::Session::Ticket asked = core::Session::instance().ticket();
        auto request = core::Api::instance().patch(QStringLiteral("/organizations/me"), body);
        const QJsonValue answer = co_await request;
        // If the answer is not an object, the values just sent are merged in its place.
        auto merge = core::Session::instance().mergeOrg(answer.isObject() ? answer.toObject() : body, asked);
        co_await merge;
    };
    const std::function<void()> again = [this] { kit::detach(this, save()); };
    QPointer<ShopTab> self(this);
    // Cancel would reload the form under the save that is running.
    if (cancel_) cancel_->setEnabled(false);
    auto saving = ui::saveWithButton(this, &saving_, saveBox_, again, send);
    co_await saving;
    // A redraw may have put a new button in cancel_ while the save ran, so it is read again
    // through self.
    if (self && self->cancel_) self->cancel_->setEnabled(!self->saving_);
}

// Stores one till switch. The new value goes into settings_ before the request, so a redraw in the
// meantime shows it; an ApiException puts the old one back. The key is taken by value because the
// coroutine outlives the caller's string.
QCoro::Task<> ShopTab::setFlag(QString key, bool value)
{
    QPointer<ShopTab> self(this);
    const QJsonValue before = settings_.value(key);
    QJsonObject next = settings_;
    next.insert(key, value);
    settings_ = next;
    const core::Session::Ticket asked = core::Session::instance().ticket();
    try {
        auto request = core::Api::instance().patch(QStringLiteral("/organizations/me"), QJsonObject{{key, value}});
        const QJsonValue answer = co_await request;
        QJsonObject merged = answer.toObject();
        // For posShowHold switched on, the echo is {"posShowHold": true} with no "settings". It is
        // rebuilt as {"settings": {..., "posShowHold": true}} from the session's map, so the other
        // settings stay in it.
        if (!merged.contains(QStringLiteral("settings"))) {
            // A queued answer echoes the body: the switch lives in the settings map.
            QJsonObject s = core::Session::instance().org().value_or(QJsonObject()).value(QStringLiteral("settings")).toObject();
            s.insert(key, value);
            merged = QJsonObject{{QStringLiteral("settings"), s}};
        }
        auto merge = core::Session::instance().mergeOrg(merged, asked);
        co_await merge;
        ui::syncStore();
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // Only this key is undone, on the map as it is now, so another switch flipped during the
        // request keeps its value. A key that was absent before is removed again, not stored as
        // false.
        QJsonObject back = settings_;
        if (before.isUndefined()) back.remove(key);
        else back.insert(key, before);
        settings_ = back;
        if (kit::SwitchRow* row = switchRow(key)) row->setValue(tillFlag(settings_, key));
        ui::error(this, ui::err(e));
    }
}

// Works like setFlag(), but the value is a field of the organization itself and not of its
// settings map. The state to return to is taken as the opposite of the new one.
QCoro::Task<> ShopTab::setAlerts(bool value)
{
    QPointer<ShopTab> self(this);
    alerts_ = value;
    try {
        auto request = core::Api::instance().patch(QStringLiteral("/organizations/me"),
                                                   QJsonObject{{QStringLiteral("dailyAlertsEnabled"), value}});
        co_await request;
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        alerts_ = !value;
        if (kit::SwitchRow* row = switchRow(QStringLiteral("dailyAlertsEnabled"))) row->setValue(alerts_);
        ui::error(this, ui::err(e));
    }
}

// Uploads the logo at once, apart from Save, whose body is built without it. No answer from
// pickAndUpload() ends the method with nothing changed. The redraw keeps unsaved name and phone
// text, since those fields are carried over.
QCoro::Task<> ShopTab::uploadLogo()
{
    QPointer<ShopTab> self(this);
    const core::Session::Ticket asked = core::Session::instance().ticket();
    auto uploading = ui::pickAndUpload(this, 1000, QStringLiteral("/organizations/me/logo"), QStringLiteral("logo.jpg"));
    const std::optional<QJsonObject> answer = co_await uploading;
    if (!self || !answer) co_return;
    const QString url = field(*answer, "logoUrl");
    logo_ = url;
    redraw();
    auto merge = core::Session::instance().mergeOrg(QJsonObject{{QStringLiteral("logoUrl"), url}}, asked);
    co_await merge;
    // The merge was another suspension, so the tab is checked once more before a notice is shown
    // on it.
    if (self) ui::notice(self, core::tr(QStringLiteral("st_saved")));
}

// Asks first, then deletes, and signs out only after the request has succeeded. An ApiException
// leaves the user signed in with the error shown.
QCoro::Task<> ShopTab::deleteShop()
{
    QPointer<ShopTab> self(this);
    const kit::ConfirmDialog::Texts q{core::tr(QStringLiteral("delete_shop_q")), core::tr(QStringLiteral("delete_shop_note")),
                                      core::tr(QStringLiteral("cancel")), core::tr(QStringLiteral("delete"))};
    auto asked = kit::confirm(this, q, true);
    const bool yes = co_await asked;
    if (!self || !yes) co_return;
    try {
        // Never queued: the shop is gone only when the server says so, and
        // only then does the sign-out follow.
        auto request = core::Api::instance().del(QStringLiteral("/organizations/me"), false);
        co_await request;
    } catch (const core::ApiException& e) {
        if (self) ui::error(self, ui::err(e));
        co_return;
    }
    // Signing out takes this tab down: what fails in it is told on the window.
    if (self) shell::signOutFlowDetached(self);
}

// ---- Loyalty --------------------------------------------------------------------------------

LoyaltyTab::LoyaltyTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loyaltyTab"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    // The order is fixed: 0 is the name, then earn, redeem, minimum, maximum and largest share.
    // fields(), setFields() and the keys in redraw() all count on it.
    for (int i = 0; i < 6; ++i) {
        auto* edit = ui::lineEdit(QString());
        edit->setObjectName(QStringLiteral("loyaltyField%1").arg(i));
        // This only suggests a digit keyboard to input methods; it does not stop other text from
        // being entered.
        if (i > 0) edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->hide();
        edit->setParent(this);
        fields_ << edit;
    }
    // Default texts go in first because they may be what the user sees: a failed load still shows
    // the form, and an answer that is not an object leaves the fields alone.
    setFields(LoyaltyFields{});
    redraw();
    kit::detach(this, load());
}

// Returns the texts as typed, neither trimmed nor parsed; save() leaves the conversion to
// loyaltyBody().
LoyaltyFields LoyaltyTab::fields() const
{
    LoyaltyFields f;
    f.name = fields_.at(0)->text();
    f.earn = fields_.at(1)->text();
    f.redeem = fields_.at(2)->text();
    f.minimum = fields_.at(3)->text();
    f.maximum = fields_.at(4)->text();
    f.maxShare = fields_.at(5)->text();
    return f;
}

void LoyaltyTab::setFields(const LoyaltyFields& f)
{
    fields_.at(0)->setText(f.name);
    fields_.at(1)->setText(f.earn);
    fields_.at(2)->setText(f.redeem);
    fields_.at(3)->setText(f.minimum);
    fields_.at(4)->setText(f.maximum);
    fields_.at(5)->setText(f.maxShare);
}

QCoro::Task<> LoyaltyTab::load()
{
    QPointer<LoyaltyTab> self(this);
    try {
        auto request = core::Api::instance().get(QStringLiteral("/loyalty/program"));
        const QJsonValue program = co_await request;
        if (!self) co_return;
        if (program.isObject()) setFields(loyaltyFieldsFrom(program, fields()));
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        loadError_ = ui::err(e);
    }
    loading_ = false;
    redraw();
}

// Unlike the shop form, a load error does not replace this form but appears above it, and the
// fields stay usable. The fields must be taken out before the old body is discarded, as they are
// reused in the next one.
void LoyaltyTab::redraw()
{
    ui::keepFields(this, fields_);
    ui::discard(body_);
    if (loading_) {
        body_ = ui::spinnerBox();
        root_->addWidget(body_);
        return;
    }
    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {16, 16, 16, 16}, 0);
    auto* hint = ui::muted(core::tr(QStringLiteral("loyalty_hint")));
    hint->setWordWrap(true);
    col->addWidget(hint);
    col->addSpacing(12);
    if (loadError_) {
        auto* e = kit::plainLabel(*loadError_, kit::textStyle(kit::TextRole::bodyMedium).font(), 0xFFD32F2F);
        e->setWordWrap(true);
        col->addWidget(e);
        col->addSpacing(12);
    }
    col->addWidget(ui::captioned(core::tr(QStringLiteral("loyalty_name")), fields_.at(0)));
    fields_.at(0)->show();
    col->addSpacing(12);
    const char* keys[] = {"loyalty_earn", "loyalty_redeem", "loyalty_min", "loyalty_max", "loyalty_max_pct"};
    for (int i = 0; i < 5; ++i) {
        // keys[i] describes field i + 1, because field 0 is the name placed above.
        QLineEdit* edit = fields_.at(i + 1);
        const QString key = QLatin1String(keys[i]);
        auto* box = new QWidget;
        auto* b = new QVBoxLayout(box);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(4);
        b->addWidget(kit::plainLabel(core::tr(key), kit::TextRole::labelMedium));
        auto* line = new QHBoxLayout;
        line->addWidget(edit, 1);
        // The percent sign goes with the first and last of the five, earn and the largest share;
        // the three between are plain numbers.
        if (i == 0 || i == 4) line->addWidget(ui::muted(QStringLiteral("%"), 16));
        b->addLayout(line);
        auto* h = ui::muted(core::tr(key + QStringLiteral("_hint")));
        h->setWordWrap(true);
        b->addWidget(h);
        edit->show();
        col->addWidget(box);
        col->addSpacing(12);
    }
    auto* saveHolder = ui::saveHolder(&saveBox_, saving_, [this] { kit::detach(this, save()); });
    col->addWidget(saveHolder);
    col->addStretch(1);
    body_ = area;
    root_->addWidget(body_);
}

QCoro::Task<> LoyaltyTab::save()
{
    if (saving_) co_return;
    // One reading of the fields serves both the name check and the body.
    const LoyaltyFields f = fields();
    if (f.name.trimmed().isEmpty()) {
        ui::error(this, core::tr(QStringLiteral("name_required")));
        co_return;
    }
    const QJsonObject body = loyaltyBody(f);
    const std::function<QCoro::Task<>()> send = [body]() -> QCoro::Task<> {
        auto request = core::Api::instance().put(QStringLiteral("/loyalty/program"), body);
        co_await request;
    };
    const std::function<void()> again = [this] { kit::detach(this, save()); };
    auto saving = ui::saveWithButton(this, &saving_, saveBox_, again, send);
    co_await saving;
}

// ---- Tags and sources -----------------------------------------------------------------------

NamedColorTab::NamedColorTab(QString path, QString emptyKey, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), emptyKey_(std::move(emptyKey))
{
    setObjectName(QStringLiteral("namedColorTab"));
    // Sets column_, which redraw() fills, so it has to come before the first redraw.
    ui::listBody(this, &column_);
    ui::floatingButton(this, ui::glyph::add, [this] { edit(std::nullopt); });
    redraw();
    kit::detach(this, load());
}

QCoro::Task<> NamedColorTab::load()
{
    QPointer<NamedColorTab> self(this);
    // Loads can overlap: the first one, a retry and the one after an edit. Only the latest ticket
    // may write, so a slow older answer cannot replace newer rows, nor an older error hide them.
    const auto ticket = loads_.start();
    try {
        auto request = core::Api::instance().all(path_);
        QList<QJsonObject> rows = co_await request;
        if (!self || !ticket.isCurrent()) co_return;
        entries_ = rows;
        loadError_.reset();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        // entries_ is left as it was, so rows from an earlier load are not lost by a failed one.
        loadError_ = ui::err(e);
    }
    loading_ = false;
    redraw();
}

void NamedColorTab::redraw()
{
    kit::clearLayout(column_);
    // A false return means there are no rows to draw now, so the method stops here. The callback
    // passed in starts a new load.
    if (!ui::listHead(this, column_, entries_.isEmpty(), loading_, loadError_, core::tr(emptyKey_),
                      [this] { kit::detach(this, load()); }))
        return;
    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {0, 0, 0, 88});
    bool first = true;
    for (const QJsonObject& entry : entries_) {
        if (!first) col->addWidget(ui::divider(16));
        first = false;
        const QJsonValue c = entry.value(QStringLiteral("color"));
        auto* dot = new ui::ColourDot(hexColour(c.isString() ? std::optional<QString>(c.toString()) : std::nullopt), 20, false);
        // Lets clicks on the dot pass through to the row beneath, so that the whole row opens the
        // editor.
        dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The row keeps its own copy of the entry, which stays valid when a later load replaces
        // entries_.
        auto* row = new ui::ListRow(dot, field(entry, "name"), QString(), nullptr, [this, entry] { edit(entry); });
        row->setObjectName(QStringLiteral("entry_") + ui::idOf(entry));
        col->addWidget(row);
    }
    col->addStretch(1);
    column_->addWidget(area, 1);
}

// Opens the dialog for an entry, or for a new one when given nullopt. The dialog only returns a
// map with an action; the request is sent here after it has closed, and the list is then loaded
// again.
void NamedColorTab::edit(std::optional<QJsonObject> entry)
{
    // The lambda captures nothing and takes parameters, because a coroutine keeps copies of its
    // parameters in its frame, while captures would die with this temporary lambda at the first
    // suspension.
    [](QPointer<NamedColorTab> self, std::optional<QJsonObject> entry) -> QCoro::Task<> {
        const QJsonValue stored = entry ? entry->value(QStringLiteral("color")) : QJsonValue();
        // Shared between the circles, which write it, and the code after the dialog, which reads
        // it when the circles may be gone. A new entry starts with a palette colour chosen by the
        // number of entries so far.
        auto colour = std::make_shared<QString>(stored.isString() ? stored.toString()
                                                                  : nextPaletteColour(int(self->entries_.size())));
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("entryDialog"));
        auto* col = ui::dialogColumn(content, entry ? field(*entry, "name") : core::tr(QStringLiteral("add")), 14);
        auto* name = ui::lineEdit(entry ? field(*entry, "name") : QString());
        name->setObjectName(QStringLiteral("entryName"));
        col->addWidget(ui::captioned(core::tr(QStringLiteral("name")), name));
        auto* dots = new QWidget;
        auto* flow = new kit::FlowLayout(dots, 10, 10);
        // The circles are redrawn whenever a colour is picked.
        auto redrawDots = std::make_shared<std::function<void()>>();
        // The function refers to itself only weakly, since a shared pointer inside it would form a
        // cycle and never be freed. The strong one lives in this coroutine's frame, which lasts
        // while the dialog is open.
        std::weak_ptr<std::function<void()>> again = redrawDots;
        *redrawDots = [flow, dots, colour, again] {
            while (QLayoutItem* item = flow->takeAt(0)) {
                // deleteLater() is needed because this runs inside the clicked signal of one of
                // these circles; deleting it at once would destroy the sender while it is still
                // emitting.
                if (item->widget()) item->widget()->deleteLater();
                delete item;
            }
            for (const QString& c : colourPalette()) {
                // The comparison is exact, letter case included. A stored colour outside the
                // palette marks no circle and is sent back unchanged unless another is picked.
                auto* dot = new ui::ColourDot(hexColour(c), 32, *colour == c, dots);
                dot->setObjectName(QStringLiteral("colour_") + c);
                QObject::connect(dot, &QAbstractButton::clicked, dots, [colour, c, again] {
                    *colour = c;
                    if (auto redraw = again.lock()) (*redraw)();
                });
                flow->addWidget(dot);
                dot->show();
            }
        };
        (*redrawDots)();
        col->addWidget(dots);
        auto* buttons = new QHBoxLayout;
        // Only an existing entry gets a Delete button, so the delete branch below can rely on
        // `entry` being set.
        if (entry) {
            auto* del = new QPushButton(core::tr(QStringLiteral("delete")));
            del->setObjectName(QStringLiteral("deleteEntry"));
            kit::setButtonKind(del, kit::ButtonKind::text);
            QObject::connect(del, &QPushButton::clicked, content,
                             [content] { kit::Navigator::popFrom(content, QVariantMap{{QStringLiteral("action"), QStringLiteral("delete")}}); });
            buttons->addWidget(del);
        }
        buttons->addStretch(1);
        // The name is read when Save is pressed: the field goes with the dialog.
        ui::addDialogButtons(buttons, content, core::tr(QStringLiteral("save")), QStringLiteral("saveEntry"), [content, name] {
            kit::Navigator::popFrom(content, QVariantMap{{QStringLiteral("action"), QStringLiteral("save")},
                                                         {QStringLiteral("name"), name->text().trimmed()}});
        });
        col->addLayout(buttons);
        name->setFocus();
        kit::ModalRoute::Options options;
        auto shown = kit::showAppDialog(self, content, options);
        // A dialog closed without a result gives an empty map, so the action is empty and nothing
        // is sent.
        const QVariantMap result = (co_await shown).toMap();
        const QString answer = result.value(QStringLiteral("action")).toString();
        const QString nameText = result.value(QStringLiteral("name")).toString();
        if (!self || answer.isEmpty()) co_return;
        try {
            if (answer == QLatin1String("delete")) {
                const kit::ConfirmDialog::Texts q{core::tr(QStringLiteral("st_delete_q")).replace(QStringLiteral("{n}"), field(*entry, "name")),
                                                  QString(), core::tr(QStringLiteral("cancel")), core::tr(QStringLiteral("delete"))};
                auto asked = kit::confirm(self, q, true);
                const bool yes = co_await asked;
                if (!self || !yes) co_return;
                // The id is escaped as a single path segment: id 7 under path_ "/x" becomes
                // "/x/7".
                auto request = core::Api::instance().del(self->path_ + QLatin1Char('/') + core::pathSegment(ui::idOf(*entry)));
                co_await request;
            } else if (!nameText.isEmpty()) {
                const QJsonObject body{{QStringLiteral("name"), nameText}, {QStringLiteral("color"), *colour}};
                // The entry goes along with the body; it is nullopt when a new record is being
                // added.
                auto request = ui::sendRecord(self->path_, entry, body);
                co_await request;
            }
            if (!self) co_return;
            // load() catches its own ApiException and shows it in the list, so the handler below
            // serves the delete and save requests.
            auto reload = self->load();
            co_await reload;
        } catch (const core::ApiException& e) {
            if (self) ui::error(self, ui::err(e));
        }
    }(QPointer<NamedColorTab>(this), std::move(entry));
}

}  // namespace settings
