/*
 * Shows the form for one supplier and sends it to the server, as a new record or as a change to
 * the one passed in. Whether record_ is set decides the title, the presence of the active box and
 * the request that save() makes. save() checks the name, copies the fields, locks the button and
 * waits for the answer; success closes the screen with true, while an API error unlocks the form,
 * shows the message and emits saveFailed(). The screen may be destroyed during the wait, so what
 * follows it goes through a guarded pointer.
 */
#include "purchasing/supplier_edit_screen.h"

#include "purchasing/purchasing_ui.h"
#include "purchasing/supplier_model.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/store_json.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "shell/home_shell_parts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace purchasing {

SupplierEditScreen::SupplierEditScreen(std::optional<QJsonObject> record, QWidget* parent) : QWidget(parent), record_(std::move(record))
{
    setObjectName(QStringLiteral("supplierEditScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new shell::ShellAppBar(isNew() ? t("new_supplier") : t("edit_supplier"));
    bar->setAutoBack(true);
    outer->addWidget(bar);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(14);
    // Without a record each field starts empty, so both modes build the form with the same lines.
    const auto value = [this](const char* key) { return record_ ? core::jsonText(record_->value(QLatin1String(key))) : QString(); };
    name_ = new QLineEdit(value("name"));
    name_->setObjectName(QStringLiteral("name"));
    phone_ = new QLineEdit(value("phone"));
    phone_->setObjectName(QStringLiteral("phone"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    email_ = new QLineEdit(value("email"));
    email_->setObjectName(QStringLiteral("email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    notes_ = new QPlainTextEdit(value("notes"));
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setTabChangesFocus(true);
    // Sizes the notes between two and four text lines plus 24 pixels: a line spacing of 20 gives
    // 64 to 104.
    const int line = QFontMetrics(notes_->font()).lineSpacing();
    notes_->setMinimumHeight(line * 2 + 24);
    notes_->setMaximumHeight(line * 4 + 24);
    column->addWidget(labelled(t("name"), name_));
    column->addWidget(labelled(t("phone"), phone_));
    column->addWidget(labelled(t("email"), email_));
    column->addWidget(labelled(t("notes"), notes_));
    // active_ stays null for a new supplier, which save() has to test for.
    if (!isNew()) {
        active_ = new QCheckBox(t("active"));
        active_->setObjectName(QStringLiteral("active"));
        active_->setChecked(isActive(*record_));
        column->addWidget(active_);
    }
    save_ = new QPushButton(t("save"));
    save_->setObjectName(QStringLiteral("save"));
    kit::setButtonKind(save_, kit::ButtonKind::filled);
    save_->setMinimumHeight(52);
    connect(save_, &QPushButton::clicked, this, [this] { kit::detach(this, save()); });
    column->addSpacing(8);
    column->addWidget(save_);
    column->addStretch();
    outer->addWidget(scrollAround(body), 1);
}

void SupplierEditScreen::setSaving(bool saving)
{
    // The flag, not the disabled button, is what stops a second save(), since save() is public and
    // can be called without a click.
    saving_ = saving;
    save_->setEnabled(!saving);
    save_->setText(saving ? QStringLiteral("…") : t("save"));
}

QCoro::Task<> SupplierEditScreen::save()
{
    if (saving_) co_return;
    // A name of blanks counts as missing, because the request bodies trim it as well.
    if (name_->text().trimmed().isEmpty()) {
        kit::toast(this, t("name_required"), true);
        co_return;
    }
    // Copied before the wait, so the request does not depend on later edits. The `true` for a new
    // supplier goes no further: createSupplierBody() leaves the active state out.
    const SupplierFields fields{name_->text(), phone_->text(), email_->text(), notes_->toPlainText(), active_ ? active_->isChecked() : true};
    QPointer<SupplierEditScreen> self(this);
    setSaving(true);
    try {
        core::Api& api = core::Api::instance();
        if (isNew()) {
            auto sent = api.post(QStringLiteral("/suppliers"), createSupplierBody(fields));
            co_await std::move(sent);
        } else {
            auto sent = api.patch(QStringLiteral("/suppliers/") + core::pathSegment(core::jsonText(record_->value(QLatin1String("id")))),
                                  changeSupplierBody(fields));
            co_await std::move(sent);
        }
        // The saving state is left on after a success, so the button cannot send the supplier
        // again while the screen closes.
        if (self) kit::Navigator::popFrom(self, true);
    } catch (const core::ApiException& e) {
        // `this` may be gone after the wait; members are reached through `self` from here.
        if (!self) co_return;
        self->setSaving(false);
        kit::toast(self, kit::errorText(e), true);
        Q_EMIT self->saveFailed();
    }
}

}  // namespace purchasing
