#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// A customer's dated events: the body of every event write and what the card
// shows while a write waits in the offline queue.
namespace customers {

inline constexpr int kEventTitleMax = 120;

// {"title": the trimmed title, "date": the day as yyyy-MM-dd}.
QJsonObject eventBody(const QString& title, const QDate& date);

// The events of a record (entries as they stand, objects or not).
QJsonArray eventsOf(const QJsonObject& customer);

// The record after a queued add: the body with the answer's id and "_queued"
// appended to its events.
QJsonObject withQueuedAdd(const QJsonObject& customer, const QJsonObject& body, const QJsonValue& id);
// After a queued edit: the first event with that id merged with the body and
// marked "_queued"; unchanged when none has it.
QJsonObject withQueuedEdit(const QJsonObject& customer, const QString& eventId, const QJsonObject& body);
// After a queued delete: every event object with that id left out.
QJsonObject withQueuedDelete(const QJsonObject& customer, const QString& eventId);

// The second line of an event row: the day and month of its date and, when
// queued, the "queued" text, joined by " · ".
QString eventSubtitle(const QJsonObject& event);

// The event dialog's rules.
struct EventDraft {
    QString title;
    std::optional<QDate> date;
    bool ready() const { return !title.trimmed().isEmpty() && date.has_value(); }
    // The picker's first and last day.
    static QDate firstDay() { return QDate(1920, 1, 1); }
    static QDate lastDay(const QDate& today = QDate::currentDate()) { return QDate(today.year() + 5, 1, 1); }
};

// The date an edited event opens with: its date text's own calendar day.
std::optional<QDate> eventDate(const QJsonObject& event);

}  // namespace customers
