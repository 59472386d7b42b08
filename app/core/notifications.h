#pragma once

#include "core/service_timers.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace core {

// The signed-in shop's server notifications and today's customer events.
// While at least one observer (a bell, the notifications screen) is
// attached, it polls the notifications every 15 s and the events every
// 300 s. Notifications that arrive while it polls are handed to the fresh
// callback (the bell's pop-up); those that existed when polling started never
// are.
class NotificationsFeed : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPollInterval{15};
    static constexpr std::chrono::seconds kEventsInterval{300};

    static NotificationsFeed& instance();

    // Notification rows of the last successful load, in the server's order.
    const QList<QJsonObject>& items() const { return items_; }
    // Customer-event rows of the last successful event load that fall on today.
    const QList<QJsonObject>& todayEvents() const { return todayEvents_; }
    int unreadCount() const { return unreadCount_; }
    // What the bell's badge counts: unread notifications and today's events.
    int badgeCount() const { return unreadCount_ + int(todayEvents_.size()); }
    bool seeding() const { return seeding_; }
    int attachCount() const { return attachCount_; }
    bool polling() const { return bool(pollTimer_); }

    // An observer starts or stops needing the feed; the first attach seeds
    // and starts polling, the last detach stops it.
    void attach();
    void detach();

    // Never fail; a failed request leaves everything as it was.
    QCoro::Task<> load();
    QCoro::Task<> loadEvents();
    QCoro::Task<> markRead(QJsonObject row);
    QCoro::Task<> readAll();

    // The receiver of newly arrived notifications worth a pop-up. `owner`
    // identifies who set it: clearFresh only clears its own.
    using FreshHandler = std::function<void(const QList<QJsonObject>& rows)>;
    void setFresh(const QObject* owner, FreshHandler handler);
    void clearFresh(const QObject* owner);
    const QObject* freshOwner() const { return freshOwner_; }

    // Tests: forgets everything (rows, counts, observers, timers).
    void reset();

Q_SIGNALS:
    void changed();

private:
    NotificationsFeed();
    void takeNew();
    // The organisation and user the rows belong to.
    static QString currentSessionKey();
    // Starts afresh (rows, counts, seen ids, seeding) for another shop or user.
    void followSession();
    QString sessionKey_;

    QList<QJsonObject> items_;
    QList<QJsonObject> todayEvents_;
    int unreadCount_ = 0;
    QSet<QString> seenIds_;
    bool seeding_ = true;
    int attachCount_ = 0;
    FreshHandler fresh_;
    const QObject* freshOwner_ = nullptr;
    std::unique_ptr<ServiceTimers::Handle> pollTimer_;
    std::unique_ptr<ServiceTimers::Handle> eventsTimer_;
};

// Types whose notifications are listed but never pop up.
bool isQuietNotification(const QString& type);

// The look of a notification row by its type: the icon (a code point of the
// icon font) and the avatar's background and icon colours.
struct NotificationLook {
    char32_t icon;
    QColor background;
    QColor foreground;
};
NotificationLook notificationLook(const QString& type);

// The screen a notification opens.
struct NotificationTarget {
    enum class Kind { Order, Analytics, AiPage };
    Kind kind;
    QString orderId;  // for Order
    bool operator==(const NotificationTarget& o) const { return kind == o.kind && orderId == o.orderId; }
};

// With a non-empty text `orderId`: the order, if the user's tabs include
// "orders". Otherwise by type: the analytics screen for the insight types if
// the user may open "analytics", the AI page for the AI credit types if the
// user may open "settings". None in every other case.
std::optional<NotificationTarget> notificationTarget(const QString& type, const QJsonValue& orderId);

// The age of a notification: "home_ago_now" below a minute (also in the
// future), then whole minutes, whole hours up to 23, whole days.
QString relativeTime(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTimeUtc());

// The rows of a list answer: an array, or the array under "data".
QList<QJsonObject> notificationRows(const QJsonValue& answer);

// A customer event's "daysUntil" as a number (a number, or a text holding
// one; anything else 0).
double eventDaysUntil(const QJsonObject& event);

// The toast text for newly arrived rows: the first one's title, ". " and its
// body when it has one, and " (+n)" for the n others.
QString freshNotificationText(const QList<QJsonObject>& rows);

}  // namespace core
