/*
 * Holds one shared feed of notifications, the unread count and today's customer events for the
 * current organisation and user. While at least one user is attached, timers repeat load() and
 * loadEvents(); each successful load replaces the rows, passes unseen ones through takeNew() to
 * the registered handler and then emits changed(). Requests are coroutines, so the session may
 * change while they wait: each load remembers the session key and drops its answer if the key has
 * moved on. The helpers at the end turn rows into colours, targets and texts.
 */
#include "core/notifications.h"

#include "core/api_client.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/translations.h"

#include <QJsonArray>

#include <cmath>

namespace core {

namespace {

const QString kNotifications = QStringLiteral("/notifications");

// Brings text and number ids to one form for the seen set and for paths. With 17 significant
// digits a whole number such as 1234567 prints without an exponent.
QString idText(const QJsonValue& id)
{
    if (id.isString()) return id.toString();
    if (id.isDouble()) return QString::number(id.toDouble(), 'g', 17);
    return {};
}

// Only the boolean true counts as read; a missing field, 1 or "true" leaves the row unread.
bool isRead(const QJsonObject& row) { return row.value(QStringLiteral("isRead")) == QJsonValue(true); }

// A read that never fails: none when the request did not succeed.
QCoro::Task<std::optional<QJsonValue>> tryGet(QString path, ApiQuery query = {})
{
    // path and query are parameters by value, so the coroutine keeps its own copies while it is
    // suspended.
    try {
        co_return co_await Api::instance().get(path, query);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> tryPost(QString path)
{
    try {
        co_await Api::instance().post(path, QJsonObject());
    } catch (...) {
        // The row stays read here until the next load brings the server's view.
    }
}

}  // namespace

NotificationsFeed& NotificationsFeed::instance()
{
    // Never deleted, so the reference stays valid until the process ends.
    static NotificationsFeed* feed = new NotificationsFeed;
    return *feed;
}

NotificationsFeed::NotificationsFeed()
{
    sessionKey_ = currentSessionKey();
    connect(&Session::instance(), &Session::changed, this, &NotificationsFeed::followSession);
}

QString NotificationsFeed::currentSessionKey()
{
    const Session& session = Session::instance();
    const QJsonValue user = session.user() ? session.user()->value(QStringLiteral("id")) : QJsonValue();
    // The line break keeps the two ids apart: organisation 1 with user 23 must not give the same
    // key as 12 with 3. Without a user the second part is empty.
    return session.orgId() + QLatin1Char('\n') + idText(user);
}

void NotificationsFeed::followSession()
{
    const QString key = currentSessionKey();
    // A session change that leaves both the organisation and the user as they were keeps the rows.
    if (key == sessionKey_) return;
    sessionKey_ = key;
    // Another shop or user: nothing of the previous one is shown, and what
    // the new one already has is taken in quietly by the next load.
    items_.clear();
    todayEvents_.clear();
    unreadCount_ = 0;
    seenIds_.clear();
    seeding_ = true;
    emit changed();
}

void NotificationsFeed::attach()
{
    // Only the first user starts the loads and timers. Each attach() needs one matching detach().
    if (attachCount_++ > 0) return;
    // Starts over with the seen ids, so whatever arrived while nobody was attached is not
    // announced as new.
    seeding_ = true;
    seenIds_.clear();
    // Not awaited: a QCoro task starts at once and continues by itself after its first suspension.
    load();
    loadEvents();
    pollTimer_ = ServiceTimers::start(kPollInterval, true, [this] { load(); });
    eventsTimer_ = ServiceTimers::start(kEventsInterval, true, [this] { loadEvents(); });
}

void NotificationsFeed::detach()
{
    if (--attachCount_ > 0) return;
    // Brings the count back to zero after a surplus detach(), which would otherwise make the next
    // attach() miss its start.
    attachCount_ = 0;
    pollTimer_.reset();
    eventsTimer_.reset();
}

QCoro::Task<> NotificationsFeed::load()
{
    // Both requests run side by side.
    auto listTask = tryGet(kNotifications, {{QStringLiteral("limit"), 20}});
    auto countTask = tryGet(kNotifications + QStringLiteral("/unread-count"));
    // Read before the first co_await, while it still names the session the requests were made for.
    const QString key = sessionKey_;
    const std::optional<QJsonValue> list = co_await std::move(listTask);
    const std::optional<QJsonValue> count = co_await std::move(countTask);
    // If either request fails, the rows and the count both stay as they were, so one is never
    // updated without the other.
    if (!list || !count || key != sessionKey_) co_return;
    items_ = notificationRows(*list);
    if (count->isObject()) unreadCount_ = wholeCount(asNum(count->toObject().value(QStringLiteral("count"))));
    // The handler runs before changed() is emitted, with the rows and the count already updated.
    takeNew();
    emit changed();
}

void NotificationsFeed::takeNew()
{
    // The first load after a start or a session change only records ids. If it brings 5 and 6 and
    // the next brings 5, 6 and an unread 7, only 7 is new.
    if (seeding_) {
        for (const QJsonObject& row : std::as_const(items_)) seenIds_.insert(idText(row.value(QStringLiteral("id"))));
        seeding_ = false;
        return;
    }
    QList<QJsonObject> fresh;
    for (const QJsonObject& row : std::as_const(items_)) {
        const QString id = idText(row.value(QStringLiteral("id")));
        // A read row is skipped without being recorded, so it can still be announced if it later
        // comes back unread.
        if (seenIds_.contains(id) || isRead(row)) continue;
        seenIds_.insert(id);
        // Quiet types are already recorded as seen at this point, but never reach the handler.
        if (!isQuietNotification(row.value(QStringLiteral("type")).toString())) fresh.append(row);
    }
    // With no handler set the rows are dropped; being recorded as seen, they are not announced
    // later either.
    if (!fresh.isEmpty() && fresh_) fresh_(fresh);
}

QCoro::Task<> NotificationsFeed::loadEvents()
{
    const QString key = sessionKey_;
    const std::optional<QJsonValue> answer = co_await tryGet(QStringLiteral("/customers/events/upcoming"));
    if (!answer || key != sessionKey_) co_return;
    QList<QJsonObject> today;
    for (const QJsonObject& row : notificationRows(*answer))
        if (eventDaysUntil(row) == 0) today.append(row);
    todayEvents_ = today;
    emit changed();
}

QCoro::Task<> NotificationsFeed::markRead(QJsonObject row)
{
    if (isRead(row)) co_return;
    const QJsonValue id = row.value(QStringLiteral("id"));
    // Marks the row before the server answers, so listeners see the change at once. The parameter
    // is a copy, so the stored row has to be found by its id.
    for (QJsonObject& item : items_)
        if (item.value(QStringLiteral("id")) == id) item.insert(QStringLiteral("isRead"), true);
    if (unreadCount_ > 0) --unreadCount_;
    emit changed();
    co_await tryPost(kNotifications + QLatin1Char('/') + pathSegment(idText(id)) + QStringLiteral("/read"));
    // Waits for the post to finish first, so that the reload reflects it. If the post failed, the
    // reload brings back the server's state.
    co_await load();
}

QCoro::Task<> NotificationsFeed::readAll()
{
    for (QJsonObject& item : items_) item.insert(QStringLiteral("isRead"), true);
    unreadCount_ = 0;
    emit changed();
    co_await tryPost(kNotifications + QStringLiteral("/read-all"));
    co_await load();
}

void NotificationsFeed::setFresh(const QObject* owner, FreshHandler handler)
{
    // The owner serves only as a token for comparison and is never dereferenced. A later call
    // replaces the earlier handler.
    freshOwner_ = owner;
    fresh_ = std::move(handler);
}

void NotificationsFeed::clearFresh(const QObject* owner)
{
    // An owner that has already been replaced cannot remove its successor's handler.
    if (freshOwner_ != owner) return;
    freshOwner_ = nullptr;
    fresh_ = {};
}

void NotificationsFeed::reset()
{
    // Puts the feed back to its initial state whatever the number of attached users, and without
    // emitting changed().
    items_.clear();
    todayEvents_.clear();
    unreadCount_ = 0;
    seenIds_.clear();
    seeding_ = true;
    attachCount_ = 0;
    fresh_ = {};
    freshOwner_ = nullptr;
    pollTimer_.reset();
    eventsTimer_.reset();
    sessionKey_ = currentSessionKey();
}

bool isQuietNotification(const QString& type)
{
    static const QSet<QString> quiet{QStringLiteral("revenue_drop"), QStringLiteral("sales_record_day"),
                                     QStringLiteral("dead_stock"), QStringLiteral("low_stock"),
                                     QStringLiteral("vip_inactive")};
    // Used twice: takeNew() holds these types back from the handler, and notificationTarget()
    // sends them to analytics.
    return quiet.contains(type);
}

NotificationLook notificationLook(const QString& type)
{
    // Shades 100 and 800 of the palette's amber, indigo, green, red and grey.
    static const NotificationLook amber{0xE059, QColor(0xFF, 0xEC, 0xB3), QColor(0xFF, 0x8F, 0x00)};
    static const NotificationLook indigo{0xE1D2, QColor(0xC5, 0xCA, 0xE9), QColor(0x28, 0x35, 0x93)};
    static const NotificationLook green{0xE194, QColor(0xC8, 0xE6, 0xC9), QColor(0x2E, 0x7D, 0x32)};
    static const NotificationLook grey{0xE059, QColor(0xF5, 0xF5, 0xF5), QColor(0x42, 0x42, 0x42)};
    if (type == QLatin1String("order_new")) return amber;
    if (type == QLatin1String("courier_accepted")) return indigo;
    if (type == QLatin1String("courier_delivered")) return green;
    if (type == QLatin1String("ai_credits_low")) return {0xE412, amber.background, amber.foreground};
    if (type == QLatin1String("ai_credits_empty")) return {0xE412, QColor(0xFF, 0xCD, 0xD2), QColor(0xC6, 0x28, 0x28)};
    return grey;
}

std::optional<NotificationTarget> notificationTarget(const QString& type, const QJsonValue& orderId)
{
    Session& session = Session::instance();
    // An order id outranks the type: a low_stock row with an order id leads to the order. Only a
    // non-empty text counts here; other values fall through to the type.
    if (orderId.isString() && !orderId.toString().isEmpty()) {
        // Without the orders tab there is no target at all; the type is not tried instead.
        if (!session.tabs().contains(QStringLiteral("orders"))) return std::nullopt;
        return NotificationTarget{NotificationTarget::Kind::Order, orderId.toString()};
    }
    if (isQuietNotification(type)) {
        if (!session.can(QStringLiteral("analytics"))) return std::nullopt;
        return NotificationTarget{NotificationTarget::Kind::Analytics, {}};
    }
    if (type == QLatin1String("ai_credits_low") || type == QLatin1String("ai_credits_empty")) {
        if (!session.can(QStringLiteral("settings"))) return std::nullopt;
        return NotificationTarget{NotificationTarget::Kind::AiPage, {}};
    }
    return std::nullopt;
}

QString relativeTime(const QDateTime& time, const QDateTime& now)
{
    const qint64 minutes = time.secsTo(now) / 60;  // truncated; negative in the future
    auto text = [](const char* key, qint64 n) {
        return core::tr(QString::fromLatin1(key)).replace(QStringLiteral("{n}"), QString::number(n));
    };
    // Covers times in the future too, since their minutes are zero or negative.
    if (minutes < 1) return core::tr(QStringLiteral("home_ago_now"));
    if (minutes < 60) return text("home_ago_min", minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24) return text("home_ago_h", hours);
    // Both divisions round down: 150 minutes are 2 hours, and 1500 minutes are 25 hours and so 1
    // day.
    return text("home_ago_d", hours / 24);
}

QList<QJsonObject> notificationRows(const QJsonValue& answer)
{
    // Accepts a bare list or an object holding it under "data"; any other answer gives no rows.
    const QJsonArray list = answer.isArray() ? answer.toArray() : answer.toObject().value(QStringLiteral("data")).toArray();
    QList<QJsonObject> rows;
    rows.reserve(list.size());
    // An element that is not an object becomes an empty one, so there are as many rows as
    // elements.
    for (const QJsonValue& v : list) rows.append(v.toObject());
    return rows;
}

double eventDaysUntil(const QJsonObject& event) { return asNum(event.value(QStringLiteral("daysUntil"))); }

QString freshNotificationText(const QList<QJsonObject>& rows)
{
    if (rows.isEmpty()) return {};
    const QJsonObject& first = rows.first();
    QString text = first.value(QStringLiteral("title")).toString();
    const QJsonValue body = first.value(QStringLiteral("body"));
    if (body.isString() && !body.toString().isEmpty()) text += QStringLiteral(". ") + body.toString();
    // Three rows give the first one's text followed by " (+2)". arg() is applied to the suffix
    // alone, so a %1 in a title stays untouched.
    if (rows.size() > 1) text += QStringLiteral(" (+%1)").arg(rows.size() - 1);
    return text;
}

}  // namespace core
