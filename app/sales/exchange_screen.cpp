/*
 * Shows an exchange on a sale: what comes back, what goes out instead, and the balance between
 * them. The form holds the state and the sums; the screen changes it through small setters, each
 * followed by a full rebuild of the rows. Adding an item opens the picker as a modal, which hands
 * back a variant id through the navigator. Submitting sends the form's data and, on success,
 * closes the screen with true as its result. Both waits can outlast the screen, so each checks a
 * guarded pointer before going on.
 */
#include "sales/exchange_screen.h"

#include "core/store.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "sales/return_dialogs.h"
#include "sales/sale_widgets.h"
#include "sales/shifts_ui.h"
#include "shell/home_shell_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace sales {

using namespace widgets;

namespace {

// Empties a layout for refilling, nested layouts included. Widgets in a nested layout belong to
// the surrounding widget and not to the layout, so deleting the layout alone would leave them on
// the screen.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The widget may be the very stepper or button whose callback led here, so it is
            // deleted later. Hiding it keeps it from showing among the new rows until then.
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

// The texts take all the spare width, which lines the steppers up at the row's end. The row takes
// over the stepper when its layout adds it.
QWidget* stepRow(const QString& title, const QString& second, QWidget* stepper)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("line"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, kit::textStyle(kit::TextRole::labelMedium), row, true));
    texts->addWidget(text(second, muted(kit::TextRole::bodySmall), row));
    line->addLayout(texts, 1);
    line->addWidget(stepper, 0, Qt::AlignVCenter);
    return row;
}

// A row of the chooser: the item's title and its price; a click chooses it.
class PickerRow final : public QWidget {
public:
    PickerRow(const QString& title, const QString& price, std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("pickerRow"));
        setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(8, 10, 8, 10);
        line->setSpacing(12);
        line->addWidget(widgets::line(title, kit::textStyle(kit::TextRole::labelMedium), this), 1);
        line->addWidget(endLine(price, kit::moneyStyle(14, kit::palette::color(kit::palette::ink), 600), this));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// ---- ExchangeScreen -----------------------------------------------------------------

ExchangeScreen::ExchangeScreen(const QJsonObject& sale, core::Store* store, QWidget* parent)
    : QWidget(parent), form_(sale, (store ? store : &core::Store::instance())->paymentMethods()),
      store_(store ? store : &core::Store::instance())
{
    // A null store stands for the shared one. The initialisers above each test the argument
    // instead of reading store_, so they do not depend on the order of the members.
    setObjectName(QStringLiteral("exchangeScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new shell::ShellAppBar(t("exchange"), this);
    bar->setAutoBack(true);
    column->addWidget(bar);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    rows_ = new QVBoxLayout(inner);
    rows_->setContentsMargins(16, 16, 16, 24);
    rows_->setSpacing(8);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    auto* footer = new QWidget(this);
    auto* fl = new QVBoxLayout(footer);
    fl->setContentsMargins(16, 8, 16, 16);
    submit_ = new QPushButton(t("exchange"), footer);
    submit_->setObjectName(QStringLiteral("submit"));
    kit::setButtonKind(submit_, kit::ButtonKind::filled);
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    fl->addWidget(submit_);
    column->addWidget(footer);
    // Must come last, since it fills rows_ and sets the state of submit_.
    rebuild();
}

// Called from the stepper that the rebuild then replaces, which works because clearLayout puts off
// the deletion.
void ExchangeScreen::setBack(const QString& orderItemId, int qty)
{
    form_.setBack(orderItemId, qty);
    rebuild();
}

// The index is a position in the form's new items. The steppers capture it when they are built, so
// the rows have to be built anew whenever that list changes.
void ExchangeScreen::setNewQty(int index, int qty)
{
    form_.setNewQty(index, qty);
    rebuild();
}

void ExchangeScreen::addItem(const core::ItemPtr& item)
{
    form_.add(item);
    rebuild();
}

void ExchangeScreen::chooseMethod(const QString& id)
{
    form_.chooseMethod(id);
    rebuild();
}

// Draws everything again from the form, so no row has to be updated in place. Whatever changes the
// form or busy_ has to call this afterwards, or the balance and the button would show the earlier
// state.
void ExchangeScreen::rebuild()
{
    clearLayout(rows_);
    rows_->addWidget(text(t("exchange_back"), kit::textStyle(kit::TextRole::titleSmall).withWeight(700)));
    for (const ReturnableLine& line : form_.lines()) {
        // The id is copied because the stepper's callback runs long after this loop has ended.
        const QString id = line.orderItemId;
        auto* stepper = new Stepper(form_.back(id), 0, line.maxQty, false, [this, id](int q) { setBack(id, q); });
        rows_->addWidget(stepRow(line.title, money(line.unitRefund), stepper));
    }
    rows_->addWidget(rule());
    auto* newHead = new QHBoxLayout;
    newHead->addWidget(text(t("exchange_new"), kit::textStyle(kit::TextRole::titleSmall).withWeight(700)), 1);
    auto* add = new QPushButton(t("add"));
    add->setObjectName(QStringLiteral("add"));
    add->setIcon(kit::icon(kPlusIcon, 18, kit::palette::color(kit::palette::accent)));
    kit::setButtonKind(add, kit::ButtonKind::text);
    connect(add, &QPushButton::clicked, this, [this] { kit::detach(this, pickItem()); });
    newHead->addWidget(add);
    rows_->addLayout(newHead);
    for (int i = 0; i < form_.newItems().size(); ++i) {
        const ExchangeForm::NewItem& entry = form_.newItems().at(i);
        // The lower bound is 0, so a quantity can be stepped down to nothing as well as up to
        // kMaxNewQty.
        auto* stepper = new Stepper(entry.qty, 0, ExchangeForm::kMaxNewQty, false, [this, i](int q) { setNewQty(i, q); });
        auto* row = stepRow(entry.item->title(), money(entry.item->price), stepper);
        row->setObjectName(QStringLiteral("newItem"));
        rows_->addWidget(row);
    }
    rows_->addWidget(rule());
    // The sign gives the direction: above zero the customer pays, below zero money goes back. A
    // diff of 15 asks for a payment method and shows 15 to pay; a diff of -10 asks for a refund
    // method and shows 10 to refund, the sign being dropped by abs. At zero there is no method to
    // choose.
    const double diff = form_.diff();
    const QList<QJsonObject>& methods = store_->paymentMethods();
    if (diff != 0 && !methods.isEmpty()) {
        rows_->addWidget(text(t(diff > 0 ? "exchange_pay_method" : "refund_method"), muted(kit::TextRole::labelSmall)));
        rows_->addWidget(methodsBox(methods, form_.shownMethodId(), [this](const QString& id) { chooseMethod(id); }));
    }
    const QString balance = diff == 0 ? t("exchange_even")
                                      : t(diff > 0 ? "exchange_to_pay" : "exchange_to_refund") + core::colon() +
                                            money(std::abs(diff));
    auto* balanceLabel = text(balance, kit::textStyle(kit::TextRole::headlineSmall).withWeight(800), nullptr, true);
    balanceLabel->setObjectName(QStringLiteral("balance"));
    rows_->addWidget(balanceLabel);
    rows_->addStretch(1);
    // The button is off while a submission is under way and while the form is not ready to send.
    submit_->setEnabled(!busy_ && form_.canSubmit());
}

QCoro::Task<> ExchangeScreen::pickItem()
{
    QPointer<ExchangeScreen> self(this);
    auto shown = kit::showAdaptiveModal(this, new ExchangeItemPicker(store_), true, true);
    const QVariant chosen = co_await std::move(shown);
    // The chosen value is invalid when the picker closes without a choice. The screen is checked
    // first, since it may have gone while the modal was open.
    if (!self || !chosen.isValid()) co_return;
    // The picker returns only an id, so the item is looked up in the store; if none is found,
    // nothing is added.
    if (core::ItemPtr item = store_->byVariant(chosen.toString())) addItem(item);
}

QCoro::Task<> ExchangeScreen::submit()
{
    // busy_ is set before the first wait, so a second call during the sending ends here.
    if (busy_ || !form_.canSubmit()) co_return;
    QPointer<ExchangeScreen> self(this);
    busy_ = true;
    rebuild();
    auto sent = sendSaleWrite(form_.path(), form_.body(), form_.clientId());
    const QString error = co_await std::move(sent);
    // No member may be touched before this check, because the screen can be closed while the
    // request runs.
    if (!self) co_return;
    if (error.isEmpty()) {
        kit::toast(this, t("exchange_done"));
        // busy_ stays set on this path, so the button cannot send the exchange again while the
        // screen closes.
        kit::Navigator::popFrom(this, true);
        co_return;
    }
    // After a failure the form still holds the quantities and the method, and the same exchange
    // can be sent again.
    busy_ = false;
    rebuild();
    kit::toast(this, error, true);
}

// ---- ExchangeItemPicker ------------------------------------------------------------------

ExchangeItemPicker::ExchangeItemPicker(core::Store* store, QWidget* parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("itemPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(8);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(t("search"));
    search_->addAction(kit::icon(kSearchIcon, 18, kit::palette::color(kit::palette::muted)), QLineEdit::LeadingPosition);
    search_->setMinimumHeight(44);
    column->addWidget(search_);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    list_ = new QVBoxLayout(inner);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    scroll->setWidget(inner);
    scroll->setMinimumHeight(360);
    column->addWidget(scroll, 1);
    connect(search_, &QLineEdit::textChanged, this, [this] { refill(); });
    // Return takes the top match, so an item can be picked from the keyboard alone. With no
    // matches it does nothing.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (!shown_.isEmpty()) choose(0);
    });
    refill();
}

void ExchangeItemPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    search_->setFocus();
}

int ExchangeItemPicker::rowCount() const { return int(shown_.size()); }

// The variant id passed here is the value pickItem is waiting for. A row outside the shown matches
// is ignored and the picker stays open.
void ExchangeItemPicker::choose(int row)
{
    if (row < 0 || row >= shown_.size()) return;
    kit::Navigator::popFrom(this, shown_.at(row)->variantId);
}

void ExchangeItemPicker::refill()
{
    clearLayout(list_);
    // The rows call choose with their position in shown_, so the list and the rows are always
    // replaced together.
    shown_ = pickerMatches(store_->items(), search_->text());
    for (int i = 0; i < shown_.size(); ++i) {
        const core::ItemPtr& item = shown_.at(i);
        list_->addWidget(new PickerRow(item->title(), money(item->price), [this, i] { choose(i); }));
    }
    // The stretch takes the spare height, so a few matches stay together at the top.
    list_->addStretch(1);
}

}  // namespace sales
