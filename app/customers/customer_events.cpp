/*
 * Builds the body for an event write and, while a write waits in the offline queue, the customer
 * record to show meanwhile. The three withQueued functions share one pattern: take the events
 * array out, change that copy, and put it back under "events" in a copy of the record. The record
 * passed in stays as it was, so a caller must keep the returned one. The readers at the end turn
 * one entry into display text or a date.
 */
#include "customers/customer_events.h"

#include "customers/customer_record.h"

#include "core/translations.h"

#include <QJsonArray>

namespace customers {

QJsonObject eventBody(const QString& title, const QDate& date)
{
    return {{QStringLiteral("title"), title.trimmed()}, {QStringLiteral("date"), isoDay(date)}};
}

QJsonArray eventsOf(const QJsonObject& customer) { return customer.value(QLatin1String("events")).toArray(); }

QJsonObject withQueuedAdd(const QJsonObject& customer, const QJsonObject& body, const QJsonValue& id)
{
    // A record with no "events" array yields an empty one here, so the first queued add also
    // creates the key.
    QJsonArray events = eventsOf(customer);
    QJsonObject entry = body;
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("_queued"), true);
    events.append(entry);
    QJsonObject out = customer;
    out.insert(QStringLiteral("events"), events);
    return out;
}

QJsonObject withQueuedEdit(const QJsonObject& customer, const QString& eventId, const QJsonObject& body)
{
    QJsonArray events = eventsOf(customer);
    for (qsizetype i = 0; i < events.size(); ++i) {
        // Entries that are not objects are stepped over, so they keep their place and content.
        if (!events.at(i).isObject()) continue;
        QJsonObject entry = events.at(i).toObject();
        if (jsonText(entry.value(QLatin1String("id"))) != eventId) continue;
        // Body keys overwrite and the rest stay: {id 7, title "A"} merged with title "B" still has
        // id 7, so later queued writes can find it.
        for (auto it = body.constBegin(); it != body.constEnd(); ++it) entry.insert(it.key(), it.value());
        entry.insert(QStringLiteral("_queued"), true);
        events.replace(i, entry);
        break;
    }
    QJsonObject out = customer;
    out.insert(QStringLiteral("events"), events);
    return out;
}

QJsonObject withQueuedDelete(const QJsonObject& customer, const QString& eventId)
{
    QJsonArray kept;
    for (const QJsonValue& e : eventsOf(customer))
        if (!e.isObject() || jsonText(e.toObject().value(QLatin1String("id"))) != eventId) kept.append(e);
    QJsonObject out = customer;
    out.insert(QStringLiteral("events"), kept);
    return out;
}

QString eventSubtitle(const QJsonObject& event)
{
    QStringList parts;
    const QString day = dayMonth(event.value(QLatin1String("date")));
    if (!day.isEmpty()) parts << day;
    // The flag set by the queued add and edit shows here; an entry without it reads as false.
    if (event.value(QLatin1String("_queued")).toBool()) parts << core::tr(QStringLiteral("queued"));
    return parts.join(QStringLiteral(" · "));
}

std::optional<QDate> eventDate(const QJsonObject& event) { return ownDate(event.value(QLatin1String("date"))); }

}  // namespace customers
