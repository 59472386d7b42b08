/*
 * Sets up both sides of a notification test: canned GET answers on the fake server and a signed-in
 * process-wide session. Rows built by note() are meant to be passed to serveNotifications(), which
 * covers the list and the count; a test that needs the events path routes it itself.
 */
#pragma once

// What the notification tests share: the feed's server paths, notification
// rows, the scripted answers and a signed-in user with given permissions.

#include "core/session.h"

#include "fake_api_server.h"
#include "run_task.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace notificationstest {

inline const QString kList = QStringLiteral("/api/v1/notifications");
inline const QString kCount = QStringLiteral("/api/v1/notifications/unread-count");
inline const QString kEvents = QStringLiteral("/api/v1/customers/events/upcoming");

// Empty body and orderId are left out of the row rather than sent as empty strings. The time is
// written in UTC with milliseconds, so the default becomes "2024-05-01T10:00:00.000Z".
inline QJsonObject note(const QString& id, const QString& type, bool read = false, const QString& title = "T",
                        const QString& body = QString(),
                        const QDateTime& created = QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate),
                        const QString& orderId = QString())
{
    QJsonObject row{{"id", id}, {"type", type}, {"title", title}, {"isRead", read},
                    {"createdAt", created.toUTC().toString(Qt::ISODateWithMs)}};
    if (!body.isEmpty()) row.insert("body", body);
    if (!orderId.isEmpty()) row.insert("orderId", orderId);
    return row;
}

// The list (under "data") and the unread count the feed loads.
inline void serveNotifications(testsupport::FakeApiServer& server, const QJsonArray& rows, int unread)
{
    server.on("GET", kList, testsupport::FakeReply::json(QJsonObject{{"data", rows}}));
    // The count is taken as given, not derived from the rows' isRead, so the two answers can be
    // made to disagree.
    server.on("GET", kCount, testsupport::FakeReply::json(QJsonObject{{"count", unread}}));
}

// Hands the session a ready-made answer with a fixed user, role and organisation, so only the
// permissions differ between calls.
inline void signInWith(const QStringList& permissions)
{
    const QJsonObject answer{{"token", "tok"},
                             {"user", QJsonObject{{"id", "u1"}, {"role", "cashier"},
                                                  {"permissions", QJsonArray::fromStringList(permissions)}}},
                             {"org", QJsonObject{{"id", "o1"}}}};
    testsupport::runTask(core::Session::instance().signIn(answer));
}

}  // namespace notificationstest
