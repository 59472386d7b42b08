/*
 * Holds two dialogs: one asks for an event's title and day, the other shows the customer insights.
 * Each has a static coroutine that builds the widget, hands it to a modal and waits until it
 * closes; the buttons inside close it through Navigator::popFrom(). The event dialog keeps its
 * input in draft_, and each change runs refresh() to bring the counter, the date button and the
 * confirm button in line. A confirmed event travels through the modal as two strings, which ask()
 * turns back into a draft.
 */
#include "customers/customer_dialogs.h"

#include "customers/customer_record.h"
#include "customers/customers_widgets.h"

#include "core/formatting.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/date_picker.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace customers {

namespace {

using core::t;

}  // namespace

// A missing title, not a missing date, marks a new event and picks the heading and the confirm
// button's label.
EventDialog::EventDialog(std::optional<QString> title, std::optional<QDate> date, QWidget* parent) : QWidget(parent)
{
    const bool isNew = !title.has_value();
    draft_.title = title.value_or(QString());
    draft_.date = date;
    setObjectName(QStringLiteral("eventDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 8);
    column->setSpacing(12);
    column->addWidget(plainLabel(isNew ? t("cu_new_event") : t("cu_edit_event"), 20, 600));

    auto* label = plainLabel(t("cu_event_title"), 14, 500, kit::palette::muted);
    column->addWidget(label);
    title_ = new QLineEdit(draft_.title);
    title_->setPlaceholderText(t("cu_event_title_hint"));
    title_->setMaxLength(kEventTitleMax);
    column->addWidget(title_);
    counter_ = plainLabel(QString(), 12, 400, kit::palette::muted);
    counter_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    column->addWidget(counter_);

    dateButton_ = new QPushButton;
    dateButton_->setIcon(kit::icon(icon::calendar, 18, QColor::fromRgba(kit::palette::accent)));
    kit::setButtonKind(dateButton_, kit::ButtonKind::outlined);
    column->addWidget(dateButton_);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    cancel_ = new QPushButton(t("cancel"));
    kit::setButtonKind(cancel_, kit::ButtonKind::text);
    confirm_ = new QPushButton(isNew ? t("add") : t("save"));
    kit::setButtonKind(confirm_, kit::ButtonKind::filled);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addSpacing(8);
    column->addLayout(actions);

    // Connected after the field got its first text, so the constructor calls refresh() itself at
    // the end.
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) {
        draft_.title = text;
        refresh();
    });
    // Enter reaches confirm() even while the button is disabled, which is why confirm() tests the
    // draft again.
    connect(title_, &QLineEdit::returnPressed, this, &EventDialog::confirm);
    // Closes without a value, which ask() reports as none.
    connect(cancel_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    connect(confirm_, &QPushButton::clicked, this, &EventDialog::confirm);
    connect(dateButton_, &QPushButton::clicked, this, [this] { kit::detach(this, [this] { return chooseDate(); }); });
    refresh();
    // Queued, because the dialog is not on the screen yet while it is being constructed.
    QMetaObject::invokeMethod(title_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

void EventDialog::refresh()
{
    // size() counts UTF-16 units, so an emoji outside the basic plane adds 2 to the counter.
    counter_->setText(QStringLiteral("%1/%2").arg(draft_.title.size()).arg(kEventTitleMax));
    dateButton_->setText(draft_.date ? dayText(*draft_.date) : t("date"));
    confirm_->setEnabled(draft_.ready());
}

// The day goes through here so that the button's text and the confirm button follow it.
void EventDialog::setDate(const QDate& date)
{
    draft_.date = date;
    refresh();
}

// Needs ready() to be false without a day, since the date is dereferenced below. The title is
// trimmed on the way out, while the field keeps what was typed.
void EventDialog::confirm()
{
    if (!draft_.ready()) return;
    EventDraft out{draft_.title.trimmed(), draft_.date};
    kit::Navigator::popFrom(this, QVariant::fromValue(QStringList{out.title, isoDay(*out.date)}));
}

// The picker opens at the draft's day, or at today when there is none. Leaving it without a choice
// keeps the draft as it was.
QCoro::Task<> EventDialog::chooseDate()
{
    QPointer<EventDialog> self(this);
    auto picked = kit::DatePicker::pick(this, draft_.date.value_or(QDate::currentDate()), EventDraft::firstDay(), EventDraft::lastDay());
    const std::optional<QDate> day = co_await std::move(picked);
    if (!self || !day) co_return;
    self->setDate(*day);
}

QCoro::Task<std::optional<EventDraft>> EventDialog::ask(QWidget* context, std::optional<QString> title,
                                                       std::optional<QDate> date)
{
    auto* dialog = new EventDialog(std::move(title), date);
    auto shown = kit::showAdaptiveModal(context, dialog);
    const QVariant value = co_await std::move(shown);
    const QStringList parts = value.toStringList();
    // A confirmed dialog gives exactly two strings, title and day. A close without a value gives
    // an empty list and so no draft.
    if (parts.size() != 2) co_return std::nullopt;
    // Reads the day back in ISO form, the counterpart of isoDay() in confirm(); the two must stay
    // in step.
    co_return EventDraft{parts.at(0), QDate::fromString(parts.at(1), Qt::ISODate)};
}

// An error takes the place of the whole answer: neither the summary nor the customers at risk are
// shown with it.
InsightsView::InsightsView(const Insights& insights, const QString& currency, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("insightsView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 8);
    outer->setSpacing(12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(kit::iconLabel(icon::insights, 22, QColor::fromRgba(kit::palette::accent)));
    heading->addWidget(plainLabel(t("cu_ai_title"), 20, 600), 1);
    outer->addLayout(heading);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!insights.error.isEmpty()) {
        column->addWidget(plainLabel(insights.error, 15, 400, kit::palette::errorRed, true));
    } else {
        column->addWidget(plainLabel(insights.summary, 15, 400, kit::palette::ink, true));
        column->addWidget(plainLabel(insights.newThisWeek, 15, 600, kit::palette::ink, true));
        // The heading belongs to the rows, so without rows both are left out.
        if (!insights.atRisk.isEmpty()) {
            column->addSpacing(4);
            column->addWidget(plainLabel(t("cu_at_risk"), 16, 700));
            for (const AtRiskRow& r : insights.atRisk) {
                auto* row = new QWidget;
                row->setObjectName(QStringLiteral("atRiskRow"));
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 4, 0, 4);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                texts->addWidget(plainLabel(r.title, 15, 600));
                texts->addWidget(plainLabel(r.subtitle, 13, 400, kit::palette::muted));
                // The stretch gives the texts the spare width and pushes the amount to the far
                // edge.
                line->addLayout(texts, 1);
                auto* amount = plainLabel(core::formatMoney(r.spent, currency), 15, 700);
                amount->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
                line->addWidget(amount);
                column->addWidget(row);
            }
        }
    }
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read after the body is filled, as the hint depends on its rows. A body of 200 gives a
    // minimum of 208; one of 600 is held to 420 and scrolls.
    scroll->setMinimumHeight(std::min(420, body->sizeHint().height() + 8));
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* dismiss = new QPushButton(t("dismiss"));
    dismiss->setObjectName(QStringLiteral("dismiss"));
    kit::setButtonKind(dismiss, kit::ButtonKind::text);
    connect(dismiss, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    actions->addWidget(dismiss);
    outer->addLayout(actions);
}

// Takes its arguments by value, so the coroutine has its own copies while the dialog is open. It
// finishes when the dialog closes.
QCoro::Task<> InsightsView::show(QWidget* context, Insights insights, QString currency)
{
    auto* view = new InsightsView(insights, currency);
    kit::ModalRoute::Options options;
    options.width = 568;  // 520 of content and the margins
    auto shown = kit::showAppDialog(context, view, options);
    co_await std::move(shown);
}

}  // namespace customers
