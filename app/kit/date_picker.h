#pragma once

#include <QDate>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QBoxLayout;
class QCalendarWidget;
class QLabel;
class QPushButton;

namespace kit {

// A span of days, both ends included.
struct DateRange {
    QDate start;
    QDate end;
    bool operator==(const DateRange&) const = default;
};

// The date picker of every screen: a month calendar in a dialog whose days
// run from `first` to `last`, opened at the initial day (kept within those
// days). Double-clicking a day, Enter or "ok" closes it with the day shown
// as selected; "cancel", Escape and the barrier close it without one.
class DatePicker : public QWidget {
    Q_OBJECT
public:
    DatePicker(const QDate& initial, const QDate& first, const QDate& last, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return calendar_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Shows the picker over the context's window; the chosen day, or none.
    static QCoro::Task<std::optional<QDate>> pick(QWidget* context, QDate initial, QDate first, QDate last);

private:
    QCalendarWidget* calendar_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Two calendars, the first day and the last day of a range, both within
// `first`..`last`; the last day's calendar offers no day before the first
// day, and a first day past the last day moves the last day with it. The
// heading shows the range as chosen so far. Side by side when there is
// room, else stacked. "done" closes it with the range.
class DateRangePicker : public QWidget {
    Q_OBJECT
public:
    DateRangePicker(const DateRange& initial, const QDate& first, const QDate& last, QWidget* parent = nullptr);

    QCalendarWidget* startCalendar() const { return start_; }
    QCalendarWidget* endCalendar() const { return end_; }
    DateRange range() const;
    QLabel* heading() const { return heading_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool isSideBySide() const;

    // Shows the picker over the context's window; the chosen range, or none.
    static QCoro::Task<std::optional<DateRange>> pick(QWidget* context, DateRange initial, QDate first, QDate last);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void startChanged();
    void showRange();

    QDate last_;
    QBoxLayout* calendars_;
    QCalendarWidget* start_;
    QCalendarWidget* end_;
    QLabel* heading_;
    QPushButton* done_;
    QPushButton* cancel_;
};

// The initial day held to the days a picker offers.
QDate boundDay(const QDate& day, const QDate& first, const QDate& last);
// Both ends held to `first`..`last` and put in order; a missing end takes
// the other one (both missing: `first`).
DateRange boundRange(const DateRange& range, const QDate& first, const QDate& last);

}  // namespace kit
