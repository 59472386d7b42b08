#include "kit/date_picker.h"

#include "core/translations.h"
#include "kit/navigator.h"
#include "kit/theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ui_language.h"

namespace kit {

QDate boundDay(const QDate& day, const QDate& first, const QDate& last)
{
    if (!day.isValid()) return first.isValid() ? first : last;
    if (first.isValid() && day < first) return first;
    if (last.isValid() && day > last) return last;
    return day;
}

DatePicker::DatePicker(const QDate& initial, const QDate& first, const QDate& last, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("datePicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(12);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("calendar"));
    // Month and day names in the interface language.
    calendar_->setLocale(QLocale(core::uiLanguage()));
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(false);
    if (first.isValid()) calendar_->setMinimumDate(first);
    if (last.isValid()) calendar_->setMaximumDate(last);
    calendar_->setSelectedDate(boundDay(initial, first, last));
    calendar_->setMinimumHeight(300);
    // The month arrows in the application's icons, turned for right-to-left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (auto* prev = calendar_->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(icon(rtl ? icons::chevronRight : icons::chevronLeft, 20));
    if (auto* next = calendar_->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(icon(rtl ? icons::chevronLeft : icons::chevronRight, 20));
    column->addWidget(calendar_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new QPushButton(core::tr(QStringLiteral("cancel")), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    setButtonKind(cancel_, ButtonKind::text);
    ok_ = new QPushButton(core::tr(QStringLiteral("ok")), this);
    ok_->setObjectName(QStringLiteral("ok"));
    setButtonKind(ok_, ButtonKind::filled);
    actions->addWidget(cancel_);
    actions->addWidget(ok_);
    column->addLayout(actions);

    connect(cancel_, &QPushButton::clicked, this, [this] { Navigator::popFrom(this); });
    connect(ok_, &QPushButton::clicked, this, [this] { Navigator::popFrom(this, calendar_->selectedDate()); });
    connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& day) { Navigator::popFrom(this, day); });
}

QCoro::Task<std::optional<QDate>> DatePicker::pick(QWidget* context, QDate initial, QDate first, QDate last)
{
    ModalRoute::Options options;
    options.closeButton = false;
    const QVariant chosen = co_await showAppDialog(context, new DatePicker(initial, first, last), options);
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toDate();
}

}  // namespace kit
