#pragma once

#include <QDate>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QCalendarWidget;
class QPushButton;

namespace kit {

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

// The initial day held to the days a picker offers.
QDate boundDay(const QDate& day, const QDate& first, const QDate& last);

}  // namespace kit
