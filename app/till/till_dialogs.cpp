/*
 * Builds the till's small modal dialogs and turns what they are closed with into typed answers. A
 * dialog closes itself through kit::Navigator::popFrom, with a QVariant as its answer or with none
 * on cancel. The ask functions show it with kit::showAdaptiveModal and pass the pending task to a
 * coroutine that maps the QVariant to an optional. Each dialog and its mapper must therefore agree
 * on the form: a string, a double, or a list of value and percent flag. Removing a cart line works
 * the other way round: the cart changes at once and a toast offers the way back.
 */
#include "till/till_dialogs.h"

#include "core/formatting.h"
#include "core/translations.h"
#include "kit/confirm_dialog.h"
#include "kit/navigator.h"
#include "kit/number_field.h"
#include "kit/palette.h"
#include "kit/text_labels.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace till {

namespace {

using core::t;

// The stretch comes first, so buttons added by the caller gather at the trailing edge.
QHBoxLayout* actionRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    return row;
}

QPushButton* textButton(const QString& label)
{
    auto* b = new QPushButton(label);
    kit::setButtonKind(b, kit::ButtonKind::text);
    return b;
}

QPushButton* filledButton(const QString& label)
{
    auto* b = new QPushButton(label);
    kit::setButtonKind(b, kit::ButtonKind::filled);
    return b;
}

// An empty text and a cancel both come out as none, so a caller cannot use this answer to clear a
// text.
QCoro::Task<std::optional<QString>> textAnswer(QCoro::Task<QVariant> shown)
{
    const QVariant answer = co_await std::move(shown);
    if (!answer.isValid() || answer.toString().isEmpty()) co_return std::nullopt;
    co_return answer.toString();
}

// Only an invalid QVariant counts as cancelled; an amount of 0 is passed on as an answer.
QCoro::Task<std::optional<double>> amountAnswer(QCoro::Task<QVariant> shown)
{
    const QVariant answer = co_await std::move(shown);
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toDouble();
}

QCoro::Task<std::optional<Discount>> discountAnswer(QCoro::Task<QVariant> shown)
{
    const QVariant answer = co_await std::move(shown);
    // A cancelled dialog leaves an invalid QVariant, whose list is empty, so the size check below
    // covers cancelling too.
    const QVariantList parts = answer.toList();
    if (parts.size() != 2) co_return std::nullopt;
    co_return Discount{parts.at(0).toDouble(), parts.at(1).toBool()};
}

}  // namespace

void actionToast(QWidget* context, const QString& message, const QString& actionLabel, std::function<void()> action)
{
    kit::actionToast(context, message, actionLabel, std::move(action), kActionToastMs);
}

void undoToast(QWidget* context, const QString& message, std::function<void()> undo)
{
    actionToast(context, message, t("fl_undo"), std::move(undo));
}

// ---- AskDialog ------------------------------------------------------------------

AskDialog::AskDialog(Kind kind, const QString& title, const QString& hint, const QString& initial, QWidget* parent)
    : QWidget(parent), kind_(kind)
{
    setObjectName(QStringLiteral("tillAskDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 8);
    column->setSpacing(12);
    column->addWidget(kit::plainLabel(title, kit::TextRole::titleLarge));
    if (!hint.isEmpty()) {
        QLabel* h = kit::plainLabel(hint, kit::textStyle(kit::TextRole::bodySmall).font(), kit::palette::muted);
        h->setWordWrap(true);
        column->addWidget(h);
    }
    field_ = new QLineEdit(initial);
    field_->setObjectName(QStringLiteral("askField"));
    // The limit also cuts a longer initial text. The hint for amounts only steers on-screen
    // keyboards and filters nothing; the text is turned into a number in accept().
    if (kind == Kind::text) field_->setMaxLength(100);
    else field_->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(field_);
    auto* row = actionRow();
    QPushButton* cancel = textButton(t("cancel"));
    ok_ = filledButton(t("ok"));
    ok_->setObjectName(QStringLiteral("askOk"));
    row->addWidget(cancel);
    row->addWidget(ok_);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    connect(ok_, &QPushButton::clicked, this, &AskDialog::accept);
    connect(field_, &QLineEdit::returnPressed, this, &AskDialog::accept);
    setFocusProxy(field_);
}

// Selecting the whole text lets the first key typed replace the initial value.
void AskDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
    field_->selectAll();
}

// Both the ok button and Return end here. Trimming turns a text of blanks into an empty one, which
// textAnswer then reports as none.
void AskDialog::accept()
{
    if (kind_ == Kind::text) {
        kit::Navigator::popFrom(this, field_->text().trimmed());
        return;
    }
    kit::Navigator::popFrom(this, double(core::parseMoneyInput(field_->text())));
}

QCoro::Task<std::optional<QString>> askText(QWidget* context, const QString& title, const QString& initial)
{
    auto* dialog = new AskDialog(AskDialog::Kind::text, title, {}, initial);
    return textAnswer(kit::showAdaptiveModal(context, dialog));
}

// Repeats the round trip of askAmount, groupDigits out and parseMoneyInput back, so a caller can
// tell an unchanged answer from an edited one. If the formatting in askAmount or the parsing in
// accept() changes, this must change with it.
double shownAmount(double initial) { return initial > 0 ? double(core::parseMoneyInput(core::groupDigits(initial))) : 0.0; }

// Not a coroutine itself: the reference parameters are used up before it returns, and only the
// task handed to amountAnswer by value lives on.
QCoro::Task<std::optional<double>> askAmount(QWidget* context, const QString& title, double initial)
{
    auto* dialog = new AskDialog(AskDialog::Kind::amount, title, {}, initial > 0 ? core::groupDigits(initial) : QString());
    return amountAnswer(kit::showAdaptiveModal(context, dialog));
}

QCoro::Task<std::optional<double>> askCash(QWidget* context, const QString& title, const QString& hint)
{
    auto* dialog = new AskDialog(AskDialog::Kind::amount, title, hint, {});
    return amountAnswer(kit::showAdaptiveModal(context, dialog));
}

// ---- DiscountDialog ------------------------------------------------------------

DiscountDialog::DiscountDialog(bool percent, const QString& initial, const QString& currency, QWidget* parent)
    : QWidget(parent), percent_(percent)
{
    setObjectName(QStringLiteral("discountDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 8);
    column->setSpacing(12);
    column->addWidget(kit::plainLabel(t("discount"), kit::TextRole::titleLarge));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    percentSegment_ = new QPushButton(QStringLiteral("%"));
    amountSegment_ = new QPushButton(currency);
    for (QPushButton* s : {percentSegment_, amountSegment_}) {
        kit::setButtonKind(s, kit::ButtonKind::segment);
        s->setCheckable(true);
        segments->addWidget(s, 1);
    }
    column->addLayout(segments);
    field_ = new QLineEdit(initial);
    field_->setObjectName(QStringLiteral("discountField"));
    field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    kit::selectOnFirstFocus(field_);
    column->addWidget(field_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    reset_ = textButton(t("fl_reset"));
    QPushButton* cancel = textButton(t("cancel"));
    ok_ = filledButton(t("ok"));
    row->addWidget(reset_);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(ok_);
    column->addLayout(row);
    connect(percentSegment_, &QPushButton::clicked, this, [this] { setPercent(true); });
    connect(amountSegment_, &QPushButton::clicked, this, [this] { setPercent(false); });
    // Reset closes the dialog at once with a discount of 0 in the current mode. That is an answer,
    // unlike cancel, so the caller receives a Discount to apply.
    connect(reset_, &QPushButton::clicked, this,
            [this] { kit::Navigator::popFrom(this, QVariantList{0.0, percent_}); });
    connect(cancel, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    connect(ok_, &QPushButton::clicked, this, [this] {
        const Discount d = typed();
        // discountAnswer reads the list by position: the value first, then the percent flag.
        kit::Navigator::popFrom(this, QVariantList{d.value, d.percent});
    });
    // setChecked does not emit clicked, so setPercent is not run here and the initial text stays
    // in the field.
    percentSegment_->setChecked(percent_);
    amountSegment_->setChecked(!percent_);
    setFocusProxy(field_);
}

void DiscountDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
}

// Both segments are set explicitly because a click toggles a checkable button: clicking the active
// one would otherwise leave it unchecked. The field is emptied since a percentage makes no sense
// as an amount or the reverse; this also happens when the active segment is clicked again.
void DiscountDialog::setPercent(bool percent)
{
    percent_ = percent;
    percentSegment_->setChecked(percent);
    amountSegment_->setChecked(!percent);
    field_->clear();
    field_->setFocus();
}

// A percentage that cannot be read counts as 0 and the rest is held within 0 to 100, so 150
// becomes 100. An amount gets no upper limit here.
Discount DiscountDialog::typed() const
{
    if (percent_) return {std::clamp(core::parseQtyInput(field_->text()).value_or(0.0), 0.0, 100.0), true};
    return {double(core::parseMoneyInput(field_->text())), false};
}

// Without a discount on the cart the dialog opens empty in percent mode; otherwise it opens in the
// mode and with the figure the cart holds.
QCoro::Task<std::optional<Discount>> askDiscount(QWidget* context, const Cart& cart, const QString& currency)
{
    const bool hasInput = cart.discountInput() > 0;
    auto* dialog = new DiscountDialog(hasInput ? cart.discountIsPercent() : true,
                                      hasInput ? core::formatQty(cart.discountInput()) : QString(), currency);
    return discountAnswer(kit::showAdaptiveModal(context, dialog));
}

QCoro::Task<bool> confirmAsk(QWidget* context, const QString& title, const QString& message, bool danger)
{
    const kit::ConfirmDialog::Texts texts{title, message, t("cancel"), t("ok")};
    return kit::confirm(context, texts, danger);
}

// ---- Removal with undo ------------------------------------------------------------

void removeOrDecrement(QWidget* context, Cart& cart, const CartLinePtr& line, bool all)
{
    // A quantity of 3 becomes 2 without a toast. A fraction above 1 also steps down, 1.5 to 0.5,
    // and the next call then removes the line, as it does for exactly 1.
    if (line->quantity > 1 && !all) {
        cart.setQty(line, line->quantity - 1);
        return;
    }
    // Position, group and quantity must be read before the quantity is set to 0, because the undo
    // needs them as they were while the line was still in the cart.
    const qsizetype index = cart.lines().indexOf(line);
    const std::optional<QString> group = line->group;
    const double quantity = line->quantity;
    cart.setQty(line, 0);
    // The toast can outlive the cart, so the undo holds it through a QPointer and does nothing
    // once it is gone. The line pointer is captured by copy, since the caller's reference may have
    // ended by then.
    QPointer<Cart> target(&cart);
    undoToast(context, line->item->title(), [target, line, index, group, quantity] {
        if (!target) return;
        // The line gets its old group and quantity back before it is inserted, so the cart never
        // takes it in with a quantity of 0.
        line->group = group;
        line->quantity = quantity;
        target->insertLine(index, line);
    });
}

}  // namespace till
