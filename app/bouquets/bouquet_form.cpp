/*
 * Collects the data of a new bouquet and posts it to be assembled. AssemblyForm keeps the fields
 * as typed text and does the parsing, checking, summing and building of the request without
 * touching widgets. BouquetFormScreen writes each edit into it and rebuilds its body when a line
 * is added or removed or when saving starts or fails. The name, price and copies fields live as
 * long as the screen and are moved from one body to the next, while the line rows are made anew.
 * Saving must pass problem() before doSave() sends body().
 */
#include "bouquets/bouquet_form.h"

#include "bouquets/bouquets_ui.h"
#include "bouquets/listing_editor.h"
#include "bouquets/stem_picker.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/navigator.h"
#include "kit/number_field.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "shell/home_shell_parts.h"
#include "stock/item_picker.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace bouquets {

using ui::t;

// Takes an optional minus and one to nine digits, after trimming: "007" gives 7, while "", "1.5"
// and "+3" give nothing. The limit of nine digits means the conversion cannot overflow. Callers
// pick their own fallback, 0 for a stem and 1 for the copies.
std::optional<qint64> AssemblyForm::wholeNumber(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,9}$"));
    const QString s = text.trimmed();
    if (!whole.match(s).hasMatch()) return std::nullopt;
    return s.toLongLong();
}

// Refuses a null item and a variant already in the list, and returns whether a line was added so
// the screen knows when to redraw. The other methods use l.item unchecked, so no line may hold a
// null item.
bool AssemblyForm::add(const core::ItemPtr& item)
{
    if (!item) return false;
    for (const Line& l : lines)
        if (l.item->variantId == item->variantId) return false;
    lines.append({item, QStringLiteral("1")});
    return true;
}

void AssemblyForm::remove(int index)
{
    if (index >= 0 && index < lines.size()) lines.removeAt(index);
}

// Text that is not a whole number counts as 0: "3" at 500 plus an empty quantity at 900 gives
// 1500.
double AssemblyForm::sum() const
{
    double s = 0;
    for (const Line& l : lines) s += double(wholeNumber(l.qtyText).value_or(0)) * l.item->price;
    return s;
}

// Stores and returns the regrouped text, which problem() and body() later parse back to a number.
// A value of 0 becomes an empty string, so the field clears instead of showing a zero.
QString AssemblyForm::typePrice(const QString& text)
{
    const qint64 v = core::parseMoneyInput(text);
    priceText = v == 0 ? QString() : core::groupDigits(double(v));
    return priceText;
}

// Returns the message to show, or nothing when the form can be sent. It asks for a positive price
// and at least one line with a quantity of 1 or more.
std::optional<QString> AssemblyForm::problem() const
{
    bool any = false;
    for (const Line& l : lines) any = any || wholeNumber(l.qtyText).value_or(0) >= 1;
    if (!any || core::parseMoneyInput(priceText) <= 0) return t("bouquet_fill");
    // An empty copies field means one copy; zero or a negative number is refused.
    const std::optional<qint64> copies = wholeNumber(copiesText);
    if (copies && *copies < 1) return t("qty_required");
    return std::nullopt;
}

QJsonObject AssemblyForm::body() const
{
    QJsonArray components;
    for (const Line& l : lines) {
        const qint64 q = wholeNumber(l.qtyText).value_or(0);
        // Lines below 1 are left out, not sent as zero: "3", "0" and "" give one component.
        // Quantities of at most nine digits fit a double exactly.
        if (q >= 1) components.append(QJsonObject{{QStringLiteral("variantId"), l.item->variantId}, {QStringLiteral("quantity"), double(q)}});
    }
    const QString location = core::Session::instance().locationId();
    QJsonObject body;
    // A blank name leaves the key out altogether, whereas an empty location below is sent as an
    // explicit null.
    if (!name.trimmed().isEmpty()) body.insert(QStringLiteral("name"), name.trimmed());
    body.insert(QStringLiteral("price"), double(core::parseMoneyInput(priceText)));
    body.insert(QStringLiteral("locationId"), location.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(location));
    body.insert(QStringLiteral("components"), components);
    body.insert(QStringLiteral("copies"), double(wholeNumber(copiesText).value_or(1)));
    return body;
}

BouquetFormScreen::BouquetFormScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bouquetFormScreen"));
    // add() and doSave() go through close and pickItem instead of calling the navigator or the
    // picker directly, so giving these members another function changes where they lead.
    close = [this](std::optional<bool> result) { kit::Navigator::popFrom(this, result ? QVariant(*result) : QVariant()); };
    pickItem = [](QWidget* context) { return stock::pickItem(context); };
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    auto* bar = new shell::ShellAppBar(t("new_bouquet"));
    bar->setAutoBack(true);
    root_->addWidget(bar);

    // The three fields are created once, with the screen as parent, so their text survives each
    // redraw().
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("bouquetName"));
    name_->setMinimumHeight(44);
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { form_.name = text; });
    price_ = new QLineEdit(this);
    price_->setObjectName(QStringLiteral("bouquetPrice"));
    price_->setMinimumHeight(44);
    price_->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(price_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString wanted = form_.typePrice(text);
        if (wanted != text) {
            // setText() does not emit textEdited, so this cannot call the handler again. It runs
            // only when the text differs, which leaves the cursor alone otherwise.
            price_->setText(wanted);
            price_->setCursorPosition(int(wanted.size()));
        }
    });
    copies_ = new QLineEdit(form_.copiesText, this);
    copies_->setObjectName(QStringLiteral("bouquetCopies"));
    copies_->setMinimumHeight(44);
    copies_->setInputMethodHints(Qt::ImhDigitsOnly);
    kit::selectOnFirstFocus(copies_);
    connect(copies_, &QLineEdit::textEdited, this, [this](const QString& text) { form_.copiesText = text; });
    redraw();
}

void BouquetFormScreen::redraw()
{
    // Takes the shared fields out of the old body first. Left inside, they would be deleted with
    // it and the pointers would dangle.
    for (QLineEdit* f : {name_, price_, copies_}) {
        f->hide();
        f->setParent(this);
    }
    if (body_) {
        body_->hide();
        // Deleted later because redraw() can run from the click of a remove button inside this
        // very body, which must outlive its own signal.
        body_->deleteLater();
    }
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    col->addWidget(ui::label(t("product_name"), 14, 600));
    // Needed after the hide() above, since an explicitly hidden widget stays hidden when it joins
    // a new layout.
    name_->show();
    col->addWidget(name_);
    col->addSpacing(4);
    for (int i = 0; i < form_.lines.size(); ++i) {
        const AssemblyForm::Line& line = form_.lines.at(i);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* title = ui::label(line.item->title(), 15, 500);
        title->setObjectName(QStringLiteral("formLineTitle"));
        row->addWidget(title, 1);
        auto* qty = new QLineEdit(line.qtyText);
        qty->setObjectName(QStringLiteral("formLineQty"));
        qty->setFixedWidth(80);
        qty->setMinimumHeight(40);
        qty->setAlignment(Qt::AlignCenter);
        qty->setInputMethodHints(Qt::ImhDigitsOnly);
        kit::selectOnFirstFocus(qty);
        // The row is known by its index, which holds because each added or removed line rebuilds
        // the rows. Typing updates only the sum label; a full redraw would replace the field being
        // typed in and lose its focus.
        connect(qty, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (i >= form_.lines.size()) return;
            form_.lines[i].qtyText = text;
            if (auto* sum = body_ ? body_->findChild<QLabel*>(QStringLiteral("stemsSum")) : nullptr)
                sum->setText(t("stems_sum") + core::colon() + ui::money(form_.sum()));
        });
        row->addWidget(qty);
        QToolButton* del = ui::iconButton(ui::glyph::close, t("delete"), 0xFF667085, 18);
        del->setObjectName(QStringLiteral("removeFormLine"));
        connect(del, &QToolButton::clicked, this, [this, i] {
            form_.remove(i);
            // The lines after the removed one move down by one, so their rows need handlers with
            // new indexes.
            redraw();
        });
        row->addWidget(del);
        col->addLayout(row);
    }
    auto* add = new kit::KitButton(kit::KitButton::Kind::Outlined, t("add_stem"), [this] { this->add(); }, ui::glyph::plus);
    add->setObjectName(QStringLiteral("addItem"));
    add->setMinHeight(44);
    col->addWidget(add);
    if (!form_.lines.isEmpty()) {
        QLabel* sum = ui::label(t("stems_sum") + core::colon() + ui::money(form_.sum()), 14, 400, 0xFF667085);
        sum->setObjectName(QStringLiteral("stemsSum"));
        col->addWidget(sum);
    }
    col->addSpacing(4);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    auto* priceBox = new QVBoxLayout;
    priceBox->addWidget(ui::label(t("price"), 14, 600));
    price_->show();
    priceBox->addWidget(price_);
    auto* copiesBox = new QVBoxLayout;
    copiesBox->addWidget(ui::label(t("copies"), 14, 600));
    copies_->show();
    copiesBox->addWidget(copies_);
    fields->addLayout(priceBox, 2);
    fields->addLayout(copiesBox, 1);
    col->addLayout(fields);
    col->addSpacing(12);
    // While saving, the button has neither text nor action and shows a spinner instead.
    auto* assemble = new kit::KitButton(kit::KitButton::Kind::Filled, saving_ ? QString() : t("assemble"),
                                        saving_ ? std::function<void()>() : [this] { save(); });
    assemble->setObjectName(QStringLiteral("assembleButton"));
    if (saving_) {
        auto* ring = new QHBoxLayout(assemble);
        ring->addWidget(new kit::Spinner(Qt::white, 20, 2), 0, Qt::AlignCenter);
    }
    col->addWidget(assemble);
    col->addStretch(1);
    body_ = ui::scrolling(content);
    root_->addWidget(body_, 1);
}

void BouquetFormScreen::add()
{
    // The pointer is passed as a parameter, not captured: parameters are copied into the
    // coroutine, whereas captures would vanish with the temporary lambda while the picker is open.
    // The screen may be gone by the time an item comes back, hence the check after the wait.
    ui::run(this, [](QPointer<BouquetFormScreen> self) -> QCoro::Task<> {
        auto picking = self->pickItem(self);
        const core::ItemPtr item = co_await std::move(picking);
        if (!self || !item) co_return;
        if (self->form_.add(item)) self->redraw();
    }(QPointer<BouquetFormScreen>(this)));
}

void BouquetFormScreen::save()
{
    // Stops a second request while one is running.
    if (saving_) return;
    if (const std::optional<QString> problem = form_.problem()) {
        ui::toast(this, *problem, true);
        return;
    }
    ui::run(this, doSave());
}

QCoro::Task<> BouquetFormScreen::doSave()
{
    QPointer<BouquetFormScreen> self(this);
    saving_ = true;
    redraw();
    // Taken before the wait, so edits made while the request runs do not change what is sent.
    const QJsonObject body = form_.body();
    try {
        auto request = core::Api::instance().post(QStringLiteral("/composites"), body);
        co_await std::move(request);
        // Runs even if the screen has been closed meanwhile, because the post has succeeded by
        // then. saving_ stays true on this path, so nothing can be sent again while the screen
        // closes.
        core::Store::instance().sync();
        if (self) close(true);
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // Must be reset before redraw(), which reads it to bring the button back. The typed values
        // are still in form_, so the user can try again.
        saving_ = false;
        redraw();
        ui::toast(this, ui::errorText(e), true);
    }
}

}  // namespace bouquets
