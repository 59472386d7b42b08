#pragma once

#include "customers/customer_events.h"
#include "customers/customer_insights.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace customers {

// The dialog that asks for an event's title and day. Built with the event's
// title and day to change it, without them for a new event.
class EventDialog : public QWidget {
    Q_OBJECT
public:
    EventDialog(std::optional<QString> title, std::optional<QDate> date, QWidget* parent = nullptr);

    // Shows the dialog; the trimmed title and the day, or none when cancelled.
    static QCoro::Task<std::optional<EventDraft>> ask(QWidget* context, std::optional<QString> title = std::nullopt,
                                                     std::optional<QDate> date = std::nullopt);

    QLineEdit* titleField() const { return title_; }
    QPushButton* dateButton() const { return dateButton_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    EventDraft draft() const { return draft_; }
    void setDate(const QDate& date);
    void confirm();

private:
    QCoro::Task<> chooseDate();
    void refresh();

    EventDraft draft_;
    QLineEdit* title_;
    QLabel* counter_;
    QPushButton* dateButton_;
    QPushButton* confirm_;
    QPushButton* cancel_;
};

// The content of the insights dialog for one answer.
class InsightsView : public QWidget {
    Q_OBJECT
public:
    InsightsView(const Insights& insights, const QString& currency, QWidget* parent = nullptr);
    static QCoro::Task<> show(QWidget* context, Insights insights, QString currency);
};

}  // namespace customers
