/*
 * Turns a customer's JSON record into the figures and rows the card shows, and holds that record
 * with its sales and orders as the server answers. The loads are coroutines that store their
 * answer and emit changed(), on which a view can read the accessors again. A generation number
 * taken at the start of a load lets a later load make the earlier answer be dropped. Event writes
 * end in one of two ways: an answer marked "_queued" is laid over the held record, any other is
 * followed by a fresh load().
 */
#include "customers/customer_card.h"

#include "customers/customer_events.h"
#include "customers/customer_record.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/offline_rules.h"
#include "core/translations.h"

#include <QPointer>

#include <cmath>

namespace customers {

namespace {

// Status 0 is told with the translated "need_online" text; any other status keeps the exception's
// own message.
QString errText(const core::ApiException& e)
{
    return e.status() == 0 ? core::tr(QStringLiteral("need_online")) : e.message();
}

}  // namespace

// With visitCount 4 and totalSpent 1000 the customer is not regular yet (4 < 5) and the average
// check is 250.
CustomerStats statsOf(const QJsonObject& customer)
{
    CustomerStats s;
    s.visits = core::asNum(customer.value(QLatin1String("visitCount")));
    s.spent = core::asNum(customer.value(QLatin1String("totalSpent")));
    s.regular = s.visits >= kRegularVisits;
    // Without visits there is nothing to divide by; the average stays unset and dataRows() leaves
    // its row out.
    if (s.visits > 0) s.averageCheck = std::round(s.spent / s.visits);
    s.discount = discountText(customer.value(QLatin1String("personalDiscount")));
    const QJsonValue account = customer.value(QLatin1String("loyaltyAccount"));
    // An account at balance 0 still sets the figure, which keeps it apart from having no account.
    if (account.isObject()) s.loyalty = core::asNum(account.toObject().value(QLatin1String("balance")));
    return s;
}

QList<DataRow> dataRows(const QJsonObject& c)
{
    // Trimmed, so a value of spaces alone counts as empty and its row is dropped at the end.
    const auto field = [&c](const char* key) { return jsonText(c.value(QLatin1String(key))).trimmed(); };
    const CustomerStats stats = statsOf(c);
    QList<DataRow> rows{
        {core::tr(QStringLiteral("phone")), field("phone")},
        {core::tr(QStringLiteral("email")), field("email")},
        {core::tr(QStringLiteral("gender")), genderLabel(c.value(QLatin1String("gender")))},
        {QStringLiteral("Instagram"), field("instagram")},
        {QStringLiteral("Telegram"), field("telegram")},
        {core::tr(QStringLiteral("address")), field("address")},
        {core::tr(QStringLiteral("clothing_size")), field("clothingSize")},
        {core::tr(QStringLiteral("shoe_size")), field("shoeSize")},
    };
    // Tests whether there is an average, not its size: an average of 0 still gets a row.
    if (stats.averageCheck)
        rows.append({core::tr(QStringLiteral("avg_check")), QString::number(*stats.averageCheck, 'f', 0), true, *stats.averageCheck});
    rows.append({core::tr(QStringLiteral("personal_discount")), stats.discount});
    if (const auto last = instant(c.value(QLatin1String("lastVisitAt"))))
        rows.append({core::tr(QStringLiteral("last_visit")), core::formatDateTime(*last)});
    rows.append({core::tr(QStringLiteral("cu_member_since")), localDay(c.value(QLatin1String("createdAt")))});
    // Rows are dropped in one place after all are built, so the code above can add them without
    // testing each value.
    rows.removeIf([](const DataRow& r) { return r.value.isEmpty(); });
    return rows;
}

// path_ is built from id_, not from the moved-from parameter; this works because id_ is declared
// before path_ and so is initialised first.
CustomerCard::CustomerCard(QString id, QObject* parent)
    : QObject(parent), id_(std::move(id)), path_(QStringLiteral("/customers/") + core::pathSegment(id_))
{
}

// On failure the record held before stays and loadError_ is set; changed() is emitted in both
// cases, but not for an outdated answer.
QCoro::Task<> CustomerCard::load()
{
    // The card may be deleted while the request is awaited, so no member is touched afterwards
    // before this pointer is tested.
    QPointer<CustomerCard> self(this);
    const quint64 gen = ++recordGen_;
    try {
        auto request = core::Api::instance().get(path_);
        const QJsonValue answer = co_await std::move(request);
        if (!self || gen != recordGen_) co_return;
        // Thrown to reach the handler below. The status is not 0, so errText() shows the message
        // given here.
        if (!answer.isObject()) throw core::ApiException(500, core::tr(QStringLiteral("need_online")));
        record_ = answer.toObject();
    } catch (const core::ApiException& e) {
        if (!self || gen != recordGen_) co_return;
        loadError_ = errText(e);
    }
    Q_EMIT changed();
}

// Page 1 starts the list anew, and a further page is appended to it. A failure keeps the sales
// held so far.
QCoro::Task<> CustomerCard::loadSales(int page)
{
    QPointer<CustomerCard> self(this);
    // Further pages share the generation of the list they extend, so a page 2 asked for before a
    // refresh is dropped when it answers after it.
    if (page == 1) ++salesGen_;
    const quint64 gen = salesGen_;
    ++salesRunning_;
    salesLoading_ = true;
    Q_EMIT changed();
    try {
        auto request = core::Api::instance().get(path_ + QStringLiteral("/sales"),
                                                 {{QStringLiteral("page"), page}, {QStringLiteral("limit"), kSalesPageSize}});
        const QJsonValue answer = co_await std::move(request);
        if (!self) co_return;
        // An outdated answer is skipped without returning, because the count of running loads must
        // still go down below.
        if (gen == salesGen_) {
            // Cleared when the new page is here, not when it is asked for, so the old rows stay
            // visible meanwhile.
            if (page == 1) sales_.clear();
            sales_ << maps(answer);
            salesPage_ = page;
            // An answer without a total counts the rows held as all there are, which makes
            // salesLeft() 0. With a total of 45 and 20 rows held it is 25.
            salesTotal_ = answer.isObject() ? core::wholeCount(core::asNum(answer.toObject().value(QLatin1String("total"))))
                                            : int(sales_.size());
        }
    } catch (const core::ApiException&) {
        if (!self) co_return;
    }
    // Loading ends with the last running load: of two, the first to finish leaves 1 and the flag
    // stays set.
    salesLoading_ = --salesRunning_ > 0;
    Q_EMIT changed();
}

QCoro::Task<> CustomerCard::loadOrders()
{
    QPointer<CustomerCard> self(this);
    const quint64 gen = ++ordersGen_;
    try {
        auto request = core::Api::instance().get(QStringLiteral("/orders"),
                                                 {{QStringLiteral("customerId"), id_}, {QStringLiteral("limit"), kOrdersLimit}});
        const QJsonValue answer = co_await std::move(request);
        if (!self || gen != ordersGen_) co_return;
        orders_.clear();
        for (const QJsonObject& order : maps(answer))
            // The server picks them by the customer; rows laid over its
            // answer here (an order taken while it was away, which every
            // list of orders gets) are picked the same way.
            if (core::offline::isCustomersOrder(order, id_)) orders_.append(order);
    } catch (const core::ApiException&) {
        // The orders held before stay as they are, so there is no change to signal.
        co_return;
    }
    Q_EMIT changed();
}

// QCoro tasks start when called, so the three requests are under way before the first is awaited.
QCoro::Task<> CustomerCard::refresh()
{
    auto record = load();
    auto sales = loadSales(1);
    auto orders = loadOrders();
    co_await std::move(record);
    co_await std::move(sales);
    co_await std::move(orders);
}

// Errors pass to the caller, and neither the held data nor changed() is touched here.
QCoro::Task<> CustomerCard::remove()
{
    auto request = core::Api::instance().del(path_);
    co_await std::move(request);
}

// An event id makes this a PATCH of that event, none a POST of a new one.
QCoro::Task<CustomerCard::EventOutcome> CustomerCard::saveEvent(std::optional<QString> eventId, QString title, QDate date)
{
    QPointer<CustomerCard> self(this);
    const QJsonObject body = eventBody(title, date);
    EventOutcome out;
    QJsonValue answer;
    try {
        if (eventId) {
            auto request = core::Api::instance().patch(path_ + QStringLiteral("/events/") + core::pathSegment(*eventId), body);
            answer = co_await std::move(request);
        } else {
            auto request = core::Api::instance().post(path_ + QStringLiteral("/events"), body);
            answer = co_await std::move(request);
        }
    } catch (const core::ApiException& e) {
        // Works on locals alone, so it needs no test of self.
        out.error = errText(e);
        co_return out;
    }
    if (!self) co_return out;
    const QJsonObject a = answer.toObject();
    if (a.value(QLatin1String("_queued")).toBool()) {
        // The record may not have been loaded yet; the event is then laid over an empty object.
        const QJsonObject shown = record_.value_or(QJsonObject());
        record_ = eventId ? withQueuedEdit(shown, *eventId, body) : withQueuedAdd(shown, body, a.value(QLatin1String("id")));
        out.queued = true;
        out.toastKey = QStringLiteral("queued");
        Q_EMIT changed();
        co_return out;
    }
    out.toastKey = eventId ? QStringLiteral("cu_event_saved") : QStringLiteral("cu_event_added");
    // Awaited, so the caller gets the outcome after the reload. A failed reload goes to
    // loadError_, not to the outcome's error.
    auto reload = load();
    co_await std::move(reload);
    co_return out;
}

// Follows the same two endings as saveEvent(), but leaves toastKey empty in both.
QCoro::Task<CustomerCard::EventOutcome> CustomerCard::deleteEvent(QString eventId)
{
    QPointer<CustomerCard> self(this);
    EventOutcome out;
    QJsonValue answer;
    try {
        auto request = core::Api::instance().del(path_ + QStringLiteral("/events/") + core::pathSegment(eventId));
        answer = co_await std::move(request);
    } catch (const core::ApiException& e) {
        out.error = errText(e);
        co_return out;
    }
    if (!self) co_return out;
    if (answer.toObject().value(QLatin1String("_queued")).toBool()) {
        record_ = withQueuedDelete(record_.value_or(QJsonObject()), eventId);
        out.queued = true;
        Q_EMIT changed();
        co_return out;
    }
    auto reload = load();
    co_await std::move(reload);
    co_return out;
}

}  // namespace customers
