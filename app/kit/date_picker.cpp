/*
 * Lets the user choose a day or a span of days from month calendars in a dialog. The static pick
 * functions show a picker and await its closing: the confirming button passes the choice through
 * the navigator as a QVariant, and closing without a value becomes an empty optional. Initial
 * values are brought inside the offered days before they reach a calendar. In the range picker the
 * start calendar drives the lower limit of the end calendar, and changes in either refresh the
 * heading.
 */
#include "kit/date_picker.h"

#include "core/translations.h"
#include "kit/dates.h"
#include "kit/navigator.h"
#include "kit/text_labels.h"
#include "kit/theme.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "core/ui_language.h"

namespace kit {

// An invalid bound means no limit on that side. A missing day becomes the first one, or the last
// when there is no first; with neither, the result stays invalid. For 1 to 31 May, 3 June gives 31
// May.
QDate boundDay(const QDate& day, const QDate& first, const QDate& last)
{
    if (!day.isValid()) return first.isValid() ? first : last;
    if (first.isValid() && day < first) return first;
    if (last.isValid() && day > last) return last;
    return day;
}

namespace {

// Compared with the width of the whole range picker, margins included, not with the space left for
// the calendars.
constexpr int kSideBySideWidth = 560;

// A month calendar offering the days first..last, in the interface
// language, with the application's month arrows (turned for right-to-left).
QCalendarWidget* boundedCalendar(const QDate& first, const QDate& last, const QDate& selected, QWidget* parent)
{
    auto* calendar = new QCalendarWidget(parent);
    calendar->setLocale(QLocale(core::uiLanguage()));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    // A bound that is not valid is left out, and the calendar keeps its own default limit there.
    if (first.isValid()) calendar->setMinimumDate(first);
    if (last.isValid()) calendar->setMaximumDate(last);
    calendar->setSelectedDate(boundDay(selected, first, last));
    calendar->setMinimumSize(260, 300);
    const bool rtl = parent->layoutDirection() == Qt::RightToLeft;
    // The arrows are found by the object names Qt gives its internal buttons. Should a name not
    // match, findChild returns null and the calendar keeps its own arrow.
    if (auto* prev = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(icon(rtl ? icons::chevronRight : icons::chevronLeft, 20));
    if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(icon(rtl ? icons::chevronLeft : icons::chevronRight, 20));
    return calendar;
}

// Cancel and a confirming button at the end of a picker; cancel closes it
// with nothing.
QHBoxLayout* actionRow(QWidget* page, const QString& confirmKey, QPushButton** cancel, QPushButton** confirm)
{
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    *cancel = new QPushButton(core::tr(QStringLiteral("cancel")), page);
    (*cancel)->setObjectName(QStringLiteral("cancel"));
    setButtonKind(*cancel, ButtonKind::text);
    *confirm = new QPushButton(core::tr(confirmKey), page);
    (*confirm)->setObjectName(confirmKey);
    setButtonKind(*confirm, ButtonKind::filled);
    actions->addWidget(*cancel);
    actions->addWidget(*confirm);
    // Popping without a value is what the pick functions read as no choice. The confirming button
    // is left for each picker to connect, since each passes a value of a different type.
    QObject::connect(*cancel, &QPushButton::clicked, page, [page] { Navigator::popFrom(page); });
    return actions;
}

// Noon exists even on days when a clock change skips midnight, so the text names the day that was
// given.
QString dayText(const QDate& day) { return humanDate(QDateTime(day, QTime(12, 0)), false, true); }

}  // namespace

// The missing end is filled in first, then both are bounded, then ordered. With 1 to 15 May
// offered, a start of 20 May without an end becomes 20 to 20 May and then 15 to 15 May; 10 to 5
// May becomes 5 to 10 May.
DateRange boundRange(const DateRange& range, const QDate& first, const QDate& last)
{
    QDate start = range.start.isValid() ? range.start : range.end;
    QDate end = range.end.isValid() ? range.end : range.start;
    start = boundDay(start, first, last);
    end = boundDay(end, first, last);
    if (end < start) std::swap(start, end);
    return {start, end};
}

DatePicker::DatePicker(const QDate& initial, const QDate& first, const QDate& last, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("datePicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(12);
    calendar_ = boundedCalendar(first, last, initial, this);
    calendar_->setObjectName(QStringLiteral("calendar"));
    column->addWidget(calendar_);
    column->addLayout(actionRow(this, QStringLiteral("ok"), &cancel_, &ok_));
    connect(ok_, &QPushButton::clicked, this, [this] { Navigator::popFrom(this, calendar_->selectedDate()); });
    // The calendar emits activated on a double click or Enter, so the day closes the picker
    // without the button.
    connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& day) { Navigator::popFrom(this, day); });
}

QCoro::Task<std::optional<QDate>> DatePicker::pick(QWidget* context, QDate initial, QDate first, QDate last)
{
    ModalRoute::Options options;
    options.closeButton = false;
    const QVariant chosen = co_await showAppDialog(context, new DatePicker(initial, first, last), options);
    // Only a close that carried a day gives a valid variant; the others end as no choice.
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toDate();
}

// ---- DateRangePicker -----------------------------------------------------

DateRangePicker::DateRangePicker(const DateRange& initial, const QDate& first, const QDate& last, QWidget* parent)
    : QWidget(parent), last_(last)
{
    setObjectName(QStringLiteral("dateRangePicker"));
    // Bounded and ordered up front, because the start is used below as the earliest day of the end
    // calendar.
    const DateRange range = boundRange(initial, first, last);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(12);
    heading_ = plainLabel(QString(), TextRole::titleMedium, this);
    heading_->setObjectName(QStringLiteral("rangeHeading"));
    column->addWidget(heading_);
    calendars_ = new QBoxLayout(QBoxLayout::TopToBottom);
    calendars_->setSpacing(16);
    start_ = boundedCalendar(first, last, range.start, this);
    start_->setObjectName(QStringLiteral("startCalendar"));
    end_ = boundedCalendar(range.start, last, range.end, this);
    end_->setObjectName(QStringLiteral("endCalendar"));
    calendars_->addWidget(start_);
    calendars_->addWidget(end_);
    column->addLayout(calendars_);
    column->addLayout(actionRow(this, QStringLiteral("done"), &cancel_, &done_));
    // Connected only after both calendars have their dates, so setting them up triggers neither
    // slot. The heading is therefore filled by the explicit showRange() call at the end.
    connect(start_, &QCalendarWidget::selectionChanged, this, &DateRangePicker::startChanged);
    connect(end_, &QCalendarWidget::selectionChanged, this, &DateRangePicker::showRange);
    connect(done_, &QPushButton::clicked, this, [this] { Navigator::popFrom(this, QVariant::fromValue(this->range())); });
    showRange();
}

DateRange DateRangePicker::range() const { return {start_->selectedDate(), end_->selectedDate()}; }

bool DateRangePicker::isSideBySide() const { return calendars_->direction() == QBoxLayout::LeftToRight; }

void DateRangePicker::startChanged()
{
    // The last day may not come before the first: its calendar starts at
    // the first day (and moves a last day that is now too early).
    const QDate start = start_->selectedDate();
    // Read before the limits change, because setDateRange() can move the selection by itself.
    const QDate end = end_->selectedDate();
    // Without a last day, the end of the year 9999 stands in: setDateRange() does nothing when
    // either date is invalid.
    end_->setDateRange(start, last_.isValid() ? last_ : QDate(9999, 12, 31));
    // With 3 to 10 May chosen, moving the start to 12 May moves the end to 12 May, while moving it
    // to 5 May leaves the end at 10 May.
    end_->setSelectedDate(end < start ? start : end);
    // Needed even though the end calendar's signal also leads here: when the end day stays put,
    // that signal does not fire.
    showRange();
}

void DateRangePicker::showRange()
{
    const DateRange r = range();
    // A range of one day is shown as a single date, without the dash.
    heading_->setText(r.start == r.end ? dayText(r.start)
                                       : dayText(r.start) + QStringLiteral(" \u2013 ") + dayText(r.end));
}

void DateRangePicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A width of exactly 560 already puts the calendars side by side; 559 stacks them.
    const auto direction = event->size().width() >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (calendars_->direction() != direction) calendars_->setDirection(direction);
}

QCoro::Task<std::optional<DateRange>> DateRangePicker::pick(QWidget* context, DateRange initial, QDate first, QDate last)
{
    ModalRoute::Options options;
    options.closeButton = false;
    options.width = 640;
    auto shown = showAppDialog(context, new DateRangePicker(initial, first, last), options);
    const QVariant answer = co_await shown;
    // A dialog closed without a range gives an empty variant, which cannot convert to DateRange.
    if (!answer.canConvert<DateRange>()) co_return std::nullopt;
    co_return answer.value<DateRange>();
}

}  // namespace kit
