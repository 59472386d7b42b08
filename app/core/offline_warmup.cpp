/*
 * Sends reads to the API while the server can be reached, so that fresh answers are at hand for
 * offline use. warmUp() decides whether a run is due and gives it a serial number; runWarmUp()
 * then works through a fixed list of requests, the reference lists, the open orders and finally
 * the recently stored answers. Both are coroutines, so another call may start while a request is
 * waiting. The shared warmSerial_, warming_ and warmingKey_ tell an overtaken run to stop and keep
 * it from clearing the state of its successor.
 */
#include "core/offline.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/whole_numbers.h"

#include <QSet>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace core {

namespace {

constexpr qint64 kPauseMs = 300'000;            // between complete warm-ups
constexpr qint64 kRecentMs = 259'200'000;       // answers younger than 3 days
constexpr qint64 kAnalyticsSpanMs = 2'592'000'000;  // 30 days
constexpr int kRecentLimit = 250;
// The query asks for 30 rows, so this cap matters when an answer holds more than 40.
constexpr int kOpenOrderLimit = 40;

using Items = QList<QPair<QString, QString>>;

ApiQuery queryOf(const Items& items)
{
    ApiQuery query;
    for (const auto& [name, value] : items) query.insert(name, value);
    return query;
}

// The address that the API client builds for a read, for its cache key.
QString readAddress(const QString& path, const Items& items)
{
    QUrl url(Api::instance().baseUrl() + path);
    QUrlQuery query;
    // Names and values are encoded before they enter the query, so a separator inside a value
    // stays part of it: "a&b" goes in as "a%26b".
    for (const auto& [name, value] : items)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Page, limit and filter match the first "/orders" entry of firstPass(), so the order details are
// taken from the same page.
ApiQuery openOrdersQuery()
{
    return ApiQuery{{QStringLiteral("page"), 1}, {QStringLiteral("limit"), 30}, {QStringLiteral("openOnly"), QStringLiteral("true")}};
}

// Status 0: the server is out of reach.
bool unreachable(const ApiException& e) { return e.status() == 0; }

}  // namespace

// runWarmUp() reads these through Api::all(), not page by page like the lists in firstPass().
const QStringList& Offline::referenceLists()
{
    static const QStringList lists{
        QStringLiteral("/suppliers"), QStringLiteral("/categories"), QStringLiteral("/brands"),
        QStringLiteral("/units"),     QStringLiteral("/tags"),       QStringLiteral("/roles"),
        QStringLiteral("/users"),     QStringLiteral("/currencies"), QStringLiteral("/org-currencies"),
    };
    return lists;
}

QList<Offline::WarmRequest> Offline::firstPass(const QDateTime& now, bool isFlowerShop, const QString& locationId)
{
    const QDateTime local = now.toLocalTime();
    // The range runs from local midnight thirty days back to the end of the local day, and is then
    // written in UTC. At UTC+5 on 10 May it starts at 19:00 UTC on 9 April and ends at
    // 18:59:59.999 UTC on 10 May. Whole days keep the address the same through the day; the
    // current time in it would make a new cache key on each run.
    const QDate firstDay = local.addMSecs(-kAnalyticsSpanMs).date();
    const QString from = QDateTime(firstDay, QTime(0, 0)).toUTC().toString(Qt::ISODateWithMs);
    const QString to = QDateTime(local.date(), QTime(23, 59, 59, 999)).toUTC().toString(Qt::ISODateWithMs);

    const auto at = [&](Items items) {
        // Without a location the parameter is left out (and out of the key).
        Items out;
        for (auto& item : items) {
            if (item.first == QLatin1String("locationId") && locationId.isEmpty()) continue;
            out << item;
        }
        return out;
    };
    const QPair<QString, QString> loc{QStringLiteral("locationId"), locationId};
    const auto p = [](const char* name, const QString& value) { return QPair<QString, QString>(QLatin1String(name), value); };
    const QString t = QStringLiteral("true");

    // The requests go out in this order, and an unreachable server ends the run, so the entries at
    // the top have the best chance of being refreshed. Paths that appear more than once differ in
    // their query and are separate reads.
    QList<WarmRequest> list{
        {QStringLiteral("/organizations/me/dashboard"), {}},
        {QStringLiteral("/orders/stats"), {}},
        {QStringLiteral("/inquiries/unread-count"), {}},
        {QStringLiteral("/inventory/sold-out-count"), {}},
        {QStringLiteral("/sales"), at({loc, p("limit", QStringLiteral("50"))})},
        {QStringLiteral("/orders"), {p("page", QStringLiteral("1")), p("limit", QStringLiteral("30")), p("openOnly", t)}},
        {QStringLiteral("/orders"), {p("noDate", t), p("openOnly", t), p("limit", QStringLiteral("50"))}},
        {QStringLiteral("/orders"), {p("limit", QStringLiteral("200"))}},
        {QStringLiteral("/expenses"), at({loc, p("type", QStringLiteral("expense")), p("page", QStringLiteral("1")), p("limit", QStringLiteral("40"))})},
        {QStringLiteral("/expenses"), at({loc, p("type", QStringLiteral("income")), p("page", QStringLiteral("1")), p("limit", QStringLiteral("40"))})},
        {QStringLiteral("/expenses/categories"), {p("type", QStringLiteral("expense"))}},
        {QStringLiteral("/expenses/categories"), {p("type", QStringLiteral("income"))}},
        {QStringLiteral("/purchase-orders"), at({loc, p("page", QStringLiteral("1")), p("limit", QStringLiteral("30"))})},
        {QStringLiteral("/inquiries"), {p("status", QStringLiteral("new")), p("page", QStringLiteral("1")), p("limit", QStringLiteral("30"))}},
        {QStringLiteral("/inventory/summary"), at({loc})},
        {QStringLiteral("/inventory/movements"), at({loc, p("page", QStringLiteral("1")), p("limit", QStringLiteral("40"))})},
        {QStringLiteral("/stocktakes"), at({loc, p("limit", QStringLiteral("50"))})},
        {QStringLiteral("/shifts"), at({loc, p("page", QStringLiteral("1")), p("limit", QStringLiteral("30"))})},
        {QStringLiteral("/customers"), {p("page", QStringLiteral("1")), p("limit", QStringLiteral("30"))}},
        {QStringLiteral("/notifications"), {p("limit", QStringLiteral("30"))}},
        {QStringLiteral("/loyalty/program"), {}},
        {QStringLiteral("/couriers"), {}},
    };
    // These reports take the date range; the two appended after them are asked without one.
    for (const char* analytics : {"overview", "chart", "profit", "products", "categories", "payment-methods", "funnel",
                                  "hourly", "abc", "channels", "basket", "geo", "concentration", "inquiries"})
        list.append({QStringLiteral("/analytics/") + QLatin1String(analytics), {p("from", from), p("to", to)}});
    list.append({QStringLiteral("/analytics/rfm"), {}});
    list.append({QStringLiteral("/analytics/dead-stock"), {}});
    if (isFlowerShop) list.append({QStringLiteral("/composites"), {p("status", QStringLiteral("available"))}});
    return list;
}

// The token is part of the key, so a new sign-in by the same user counts as another session.
QString Offline::warmKey() const
{
    const Owner who = owner();
    return Api::instance().token() + QLatin1Char('\n') + who.org + QLatin1Char('\n') + who.user;
}

// The parameters are taken by value because the coroutine can outlive the caller's arguments.
QCoro::Task<> Offline::warmUp(bool isFlowerShop, QString locationId)
{
    if (!Api::instance().hasToken()) co_return;
    const QString key = warmKey();
    // A run for another session stops at its next step; it holds nobody up.
    if (warming_ && warmingKey_ == key) co_return;
    // The pause counts from a completed run of the same session. With a run completed at
    // 1,000,000, a call at 1,299,999 returns here and one at 1,300,000 goes on. A run that was cut
    // short sets no time and may be repeated at once.
    if (lastWarmUp_ && lastWarmUpKey_ == key && now_() - *lastWarmUp_ < kPauseMs) co_return;
    // Taking a new serial is what makes an older run stop at its next check.
    const quint64 serial = ++warmSerial_;
    warming_ = true;
    warmingKey_ = key;
    auto finish = [this, serial] {
        // An older run may end after a newer one has begun; it must leave the flag of the newer
        // one alone.
        if (serial == warmSerial_) warming_ = false;
    };
    try {
        co_await runWarmUp(isFlowerShop, locationId, serial);
    } catch (...) {
        // Without this an exception would leave warming_ set, and later calls for the same session
        // would return early.
        finish();
        throw;
    }
    finish();
}

QCoro::Task<> Offline::runWarmUp(bool isFlowerShop, QString locationId, quint64 serial)
{
    Api& api = Api::instance();
    // Owner and key are fixed at the start, since the session can change during a wait.
    const Owner who = owner();
    const QString key = warmKey();
    // Checked after every request: a newer run, or another session, ends
    // this one where it stands.
    const auto over = [&] { return serial != warmSerial_ || warmKey() != key; };
    QSet<QString> fetched;

    // First pass: summaries, first pages and thirty days of analytics.
    for (const WarmRequest& request : firstPass(QDateTime::fromMSecsSinceEpoch(now_()), isFlowerShop, locationId)) {
        if (over()) co_return;
        // Noted before the request is sent, so a read that fails here is not tried again in the
        // last pass.
        fetched.insert(offline::keyOf(readAddress(request.path, request.query), who));
        try {
            co_await api.fetchFresh(request.path, queryOf(request.query));
        } catch (const ApiException& e) {
            // Status 0 gives up the whole run; another error, such as a 403 for this user, skips
            // just this read.
            if (unreachable(e)) co_return;
        }
    }

    // Reference lists, whole.
    for (const QString& path : referenceLists()) {
        if (over()) co_return;
        try {
            co_await api.all(path, true);
        } catch (const ApiException& e) {
            if (unreachable(e)) co_return;
        }
    }

    // Details of the open orders; any failure ends only this step.
    try {
        const QJsonValue open = co_await api.get(QStringLiteral("/orders"), openOrdersQuery());
        QJsonArray rows;
        // An answer that holds no rows leaves the list empty, and the loop does nothing.
        if (const auto listed = offline::rowsOf(open)) rows = *listed;
        for (qsizetype i = 0; i < rows.size() && i < kOpenOrderLimit; ++i) {
            if (over()) co_return;
            if (!rows.at(i).isObject()) continue;
            const QJsonValue id = rows.at(i).toObject().value(QStringLiteral("id"));
            if (id.isNull() || id.isUndefined()) continue;
            co_await api.fetchFresh(QStringLiteral("/orders/") + pathSegment(offline::idText(id)));
        }
    } catch (const ApiException&) {
    }

    if (over()) co_return;
    // A fresh copy of the answers stored in the last three days.
    const qint64 cutoff = now_() - kRecentMs;
    // The addresses are gathered before the first request of this pass: index_ may change during a
    // wait, which could invalidate an iterator into it.
    QList<QPair<qint64, QString>> recent;
    for (auto it = index_.constBegin(); it != index_.constEnd(); ++it) {
        const QJsonArray& entry = it.value();
        // An entry holds the time it was saved, its address, the organization and the user, in
        // that order. Shorter entries are passed over.
        if (fetched.contains(it.key()) || entry.size() < 4) continue;
        // Another owner's answers must not be asked for with this session's token.
        if (entry.at(2).toString() != who.org || entry.at(3).toString() != who.user) continue;
        if (!entry.at(0).isDouble() || !entry.at(1).isString()) continue;
        const qint64 savedAt = wholeNumber(entry.at(0).toDouble());
        if (savedAt > cutoff) recent.append({savedAt, entry.at(1).toString()});
    }
    std::stable_sort(recent.begin(), recent.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // The cut has to follow the sort, newest first: of 300 entries the 50 oldest are dropped.
    if (recent.size() > kRecentLimit) recent.resize(kRecentLimit);

    const QString base = basePath();
    for (const auto& found : recent) {
        if (over()) co_return;
        const QString address = found.second;
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid()) continue;
        const offline::QueryItems items = offline::queryItemsOf(address);
        bool hasQ = false;
        const QString q = offline::queryValue(items, QStringLiteral("q"), &hasQ);
        // When "q" is present its value decides, even if empty; "search" is looked at otherwise.
        const QString search = hasQ ? q : offline::queryValue(items, QStringLiteral("search"));
        if (!search.isEmpty()) continue;  // search results are not refreshed
        // fetchFresh() takes a path without the API base, as in the first pass, so the base is
        // removed from the stored address.
        const QString path = offline::apiPath(url.path(QUrl::FullyEncoded), base);
        if (!offline::cacheable(path)) continue;
        try {
            co_await api.fetchFresh(path, queryOf(items));
        } catch (const ApiException& e) {
            if (unreachable(e)) co_return;
        }
    }

    if (over()) co_return;
    // Reached when no check or unreachable server ended the run; this starts the pause that
    // warmUp() checks.
    lastWarmUp_ = now_();
    lastWarmUpKey_ = key;
}

}  // namespace core
