/*
 * Turns raw order JSON into what the order screens show, and decides which orders a list holds and
 * in what order. Text fields are read through jsonText and delivery moments through localInstant,
 * so days and hours are those of the local time zone. shownOrder fills in queued orders by running
 * their lines through a till cart, and should come before matchesQuery, which reads the status it
 * supplies. The week and board functions group and sort rows already fetched, while the query
 * builders produce the requests for them. Nothing here keeps state between calls except constant
 * tables and patterns built on first use.
 */
#include "orders/order_rules.h"

#include "core/json_util.h"
#include "core/offline_rules.h"
#include "core/translations.h"
#include "till/cart.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace orders {

namespace {

using core::t;
QString field(const QJsonObject& o, const char* key) { return jsonText(o.value(QLatin1String(key))); }
// Pads to two digits with a zero, so 5 gives "05"; a longer number is not cut.
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

QString jsonText(const QJsonValue& value)
{
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Below 9e15 a double still holds whole numbers exactly and the cast to qint64 cannot
        // overflow. So 42.0 gives "42", while 12.5 goes on to the general format and gives "12.5".
        // Ids sent as numbers therefore compare equal to the same ids sent as strings.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    // Booleans become words; null, missing values, arrays and objects fall through to the empty
    // text.
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

std::optional<QDateTime> localInstant(const QJsonValue& value)
{
    const QString text = jsonText(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) return std::nullopt;
    // A text with a zone is shifted here, one without is already read as local time. At two hours
    // ahead of UTC, "2024-05-12T23:00:00Z" becomes 01:00 on 13 May, so the delivery day can differ
    // from the day in the text.
    return at.toLocalTime();
}

QString isoUtc(const QDateTime& moment)
{
    // The format prints only the fields, so the Z has to be added by hand; it is true only because
    // of the toUTC() before it.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QList<QJsonObject> rowsOf(const QJsonValue& answer)
{
    // An answer that is neither a list nor an object with a "data" list turns into an empty array,
    // so the caller gets no rows instead of an error.
    const QJsonArray list = answer.isArray() ? answer.toArray() : answer.toObject().value(QLatin1String("data")).toArray();
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const QJsonValue& v : list)
        if (v.isObject()) out.append(v.toObject());
    return out;
}

// ---- Statuses ----------------------------------------------------------------------------

const QStringList& orderStatuses()
{
    static const QStringList s{QStringLiteral("pending"), QStringLiteral("confirmed"), QStringLiteral("in_delivery"),
                               QStringLiteral("delivered"), QStringLiteral("cancelled")};
    return s;
}

namespace {

// The order body back in a cart: its lines with their prices and groups,
// the pinned group prices, the price set by hand and the discount (the
// customer's share included, so no customer is needed).
void restoreCart(till::Cart& cart, const QJsonObject& body)
{
    QJsonArray lines;
    for (const QJsonValue& v : body.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = v.toObject();
        // The cart uses its own key names: "productName" becomes "name", and below "groupLabel"
        // becomes "group" and "bouquetListingId" becomes "listingId".
        QJsonObject line{{QStringLiteral("variantId"), item.value(QLatin1String("variantId"))},
                         {QStringLiteral("name"), item.value(QLatin1String("productName"))},
                         {QStringLiteral("quantity"), item.value(QLatin1String("quantity"))},
                         {QStringLiteral("unitPrice"), item.value(QLatin1String("unitPrice"))}};
        if (item.value(QLatin1String("groupLabel")).isString()) line.insert(QStringLiteral("group"), item.value(QLatin1String("groupLabel")));
        if (item.contains(QLatin1String("bouquetListingId"))) line.insert(QStringLiteral("listingId"), item.value(QLatin1String("bouquetListingId")));
        lines.append(line);
    }
    QJsonObject held{{QStringLiteral("lines"), lines},
                     {QStringLiteral("discountInput"), body.value(QLatin1String("discount"))},
                     {QStringLiteral("discountIsPercent"), false}};
    // Copied only when the order has them, so that an order without a pinned or hand-set price
    // does not hand the cart an empty value under that key.
    for (const char* key : {"groupPrices", "customTotal"})
        if (body.contains(QLatin1String(key))) held.insert(QLatin1String(key), body.value(QLatin1String(key)));
    // Only the line's price counts: any variant will do.
    cart.restore(held, [](const QString& variantId) { return std::make_shared<core::Item>(core::Item{.variantId = variantId}); });
}

// Whether the order's lines are the ones a queued change sent: the server
// gives every line its amount, the form and the editor send none.
bool linesAsSent(const QJsonObject& order)
{
    const QJsonArray items = order.value(QLatin1String("items")).toArray();
    // none_of is true for an empty list, so without this check an order with no lines would pass
    // as changed here and lose the server's figures.
    if (items.isEmpty()) return false;
    // One line with a "total" is enough to treat the whole set as already counted.
    return std::none_of(items.begin(), items.end(), [](const QJsonValue& item) { return item.toObject().contains(QLatin1String("total")); });
}

}  // namespace

CountedOrder countedOrder(const QJsonObject& order)
{
    till::Cart cart;
    restoreCart(cart, order);
    CountedOrder counted{cart.total(), {}};
    // Amounts are matched to the order's items by position alone. If the cart came back with a
    // different number of lines the positions would not line up, so the list stays empty and
    // shownOrder leaves the items as they are.
    if (cart.lines().size() == order.value(QLatin1String("items")).toArray().size())
        for (const till::CartLinePtr& line : cart.lines()) counted.lineAmounts.append(line->amount());
    return counted;
}

QJsonObject shownOrder(QJsonObject order)
{
    // Only a JSON true marks a queued order; anything else, a missing key included, goes back
    // untouched with the server's figures.
    if (order.value(QLatin1String("_queued")) != QJsonValue(true)) return order;
    if (jsonText(order.value(QLatin1String("status"))).isEmpty()) order.insert(QStringLiteral("status"), QStringLiteral("pending"));
    // Still the body the form sent, or lines a queued change put in place of
    // the server's: the figures the server derives from them are counted
    // here as the form counts them, from the order's own discount, price set
    // by hand and pinned group prices.
    const bool linesSent = linesAsSent(order);
    // The old payment state was judged against the total of the replaced lines. Removing it makes
    // the block below work it out again. linesSent has to be read before that block, because the
    // block writes a "total" into the lines and they would no longer look as sent.
    if (linesSent) order.remove(QStringLiteral("paymentStatus"));
    if (!order.contains(QLatin1String("total")) || linesSent) {
        const CountedOrder counted = countedOrder(order);
        const double total = counted.total;
        order.insert(QStringLiteral("total"), total);
        QJsonArray items = order.value(QLatin1String("items")).toArray();
        if (counted.lineAmounts.size() == items.size()) {
            for (qsizetype i = 0; i < items.size(); ++i) {
                QJsonObject item = items.at(i).toObject();
                // A line that already has an amount keeps it; only the missing ones are filled in.
                if (!item.contains(QLatin1String("total"))) item.insert(QStringLiteral("total"), counted.lineAmounts.at(i));
                // The item above is a copy, so it has to be written back into the array, and the
                // array into the order.
                items.replace(i, item);
            }
            order.insert(QStringLiteral("items"), items);
        }
        if (!order.contains(QLatin1String("paymentStatus"))) {
            const double paid = paidSum(order.value(QLatin1String("payments")).toArray());
            // For a total of 1500, payments of 1500 give paid, 500 gives partial and none gives
            // unpaid. A total of 0 is not called paid, since any sum, even 0, would cover it.
            order.insert(QStringLiteral("paymentStatus"), paid >= total && total > 0 ? QStringLiteral("paid")
                                                          : paid > 0                 ? QStringLiteral("partial")
                                                                                     : QStringLiteral("unpaid"));
        }
    }
    // Payments still waiting to be sent count as paid: an order they pay in
    // full reads as paid, as it will once the server has them.
    const double total = core::asNum(order.value(QLatin1String("total")));
    // This runs for every queued order, also one that kept the server's total and payment state.
    // It can only raise the state to paid and does not lower it.
    if (total > 0 && paidSum(order.value(QLatin1String("payments")).toArray()) >= total)
        order.insert(QStringLiteral("paymentStatus"), QStringLiteral("paid"));
    return order;
}

QList<QJsonObject> shownOrders(QList<QJsonObject> orders)
{
    for (QJsonObject& order : orders) order = shownOrder(std::move(order));
    return orders;
}

bool matchesQuery(const QJsonObject& order, const core::ApiQuery& query)
{
    // A key that was not asked for reads as empty text, so the comparisons with "true" below
    // simply do not apply.
    const auto asked = [&query](const char* key) { return query.value(QLatin1String(key)).toString(); };
    const QString status = field(order, "status");
    // An empty status is not active, so a queued order must have been through shownOrder, which
    // makes it "pending", or it drops out of the open list.
    if (asked("openOnly") == QLatin1String("true") && !isActiveStatus(status)) return false;
    if (query.contains(QStringLiteral("status")) && status != asked("status")) return false;
    // Any text counts as a date here, readable or not. An order with an unreadable date is
    // therefore left out of the undated list, and out of every date range as well.
    const bool dated = !field(order, "deliveryDate").trimmed().isEmpty();
    if (asked("noDate") == QLatin1String("true") && dated) return false;
    const auto at = localInstant(order.value(QLatin1String("deliveryDate")));
    for (const char* key : {"deliveryDateFrom", "deliveryDateTo"}) {
        if (!query.contains(QLatin1String(key))) continue;
        QDateTime bound = QDateTime::fromString(asked(key), Qt::ISODateWithMs);
        if (!bound.isValid()) bound = QDateTime::fromString(asked(key), Qt::ISODate);
        // A bound that cannot be read is ignored and does not empty the list.
        if (!bound.isValid()) continue;
        if (!at) return false;
        const bool upper = QLatin1String(key).endsWith(QLatin1String("To"));
        // Both ends belong to the range, which fits weekSpan, whose end is the last millisecond of
        // the week. Moments are compared as instants, so a UTC bound and a local delivery time can
        // be set against each other directly.
        if (upper ? *at > bound : *at < bound) return false;
    }
    if (query.contains(QStringLiteral("customerId")) && !core::offline::isCustomersOrder(order, asked("customerId"))) return false;
    return true;
}

QList<QJsonObject> matchingQuery(const QList<QJsonObject>& orders, const core::ApiQuery& query)
{
    QList<QJsonObject> out;
    out.reserve(orders.size());
    for (const QJsonObject& o : orders)
        if (matchesQuery(o, query)) out.append(o);
    return out;
}

Followed followOrder(QList<QJsonObject>& rows, const QString& paneId, const QJsonObject& order, bool belongs, bool replace,
                     AddFollowed add)
{
    const QString id = field(order, "id");
    Followed out;
    bool held = false;
    for (qsizetype i = 0; i < rows.size();) {
        const QString rowId = field(rows.at(i), "id");
        // Either id marks the row as this order's. All matching rows are handled, so an order held
        // twice, once under each id, is replaced or removed in both places.
        if (rowId != paneId && rowId != id) {
            ++i;
            continue;
        }
        held = true;
        if (!belongs) {
            // The next row moves into position i, so the index must not advance after a removal.
            rows.removeAt(i);
            ++out.removed;
            out.changed = true;
            continue;
        }
        // An identical row is left alone, so `changed` stays false when nothing on the list would
        // look different.
        if (replace && rows.at(i) != order) {
            rows[i] = order;
            out.changed = true;
        }
        ++i;
    }
    // `held` is also set when the row was found but not replaced, so an order already in the list
    // is not added a second time.
    if (!held && belongs && add != AddFollowed::no) {
        if (add == AddFollowed::front) rows.prepend(order);
        else rows.append(order);
        out.changed = true;
    }
    return out;
}

QString orderStatusLabel(const QString& status) { return core::tr(QStringLiteral("order_status_") + status); }

kit::Tone orderStatusTone(const QString& status)
{
    if (status == QLatin1String("pending")) return kit::Tone::info;
    if (status == QLatin1String("confirmed") || status == QLatin1String("in_delivery")) return kit::Tone::warning;
    if (status == QLatin1String("delivered")) return kit::Tone::success;
    if (status == QLatin1String("cancelled")) return kit::Tone::danger;
    return kit::Tone::neutral;
}

QRgb orderStatusColor(const QString& status)
{
    if (status == QLatin1String("pending")) return kOrange;
    if (status == QLatin1String("confirmed")) return kBlue;
    if (status == QLatin1String("in_delivery")) return kPurple;
    if (status == QLatin1String("delivered")) return kGreen;
    // Cancelled orders and statuses not known here share the grey.
    return kGrey;
}

bool isActiveStatus(const QString& status)
{
    return status == QLatin1String("pending") || status == QLatin1String("confirmed") || status == QLatin1String("in_delivery");
}

QString payStatusLabel(const QString& paymentStatus) { return core::tr(QStringLiteral("pay_status_") + paymentStatus); }
QRgb payStatusColor(const QString& paymentStatus) { return paymentStatus == QLatin1String("paid") ? kPaidGreen : kDueOrange; }

QString boardPayLabel(const QString& paymentStatus)
{
    if (paymentStatus == QLatin1String("paid")) return t("orders_paid");
    if (paymentStatus == QLatin1String("partial")) return t("orders_advance");
    // A missing or unknown payment state is shown as unpaid.
    return t("orders_unpaid");
}

QRgb boardPayColor(const QString& paymentStatus)
{
    if (paymentStatus == QLatin1String("paid")) return kPaidGreen;
    if (paymentStatus == QLatin1String("partial")) return kDueOrange;
    return kUnpaidRed;
}

// ---- Order fields --------------------------------------------------------------------------

QString orderWhen(const QJsonObject& order)
{
    const auto at = localInstant(order.value(QLatin1String("deliveryDate")));
    if (!at) return {};
    QStringList parts{two(at->date().day()) + QLatin1Char('.') + two(at->date().month())};
    const QString slot = field(order, "deliveryTimeSlot").trimmed();
    if (!slot.isEmpty())
        parts << slot;
    else if (at->time().hour() != 0 || at->time().minute() != 0)
        parts << two(at->time().hour()) + QLatin1Char(':') + two(at->time().minute());
    return parts.join(QStringLiteral(" · "));
}

QString orderCustomer(const QJsonObject& order)
{
    const QJsonValue customer = order.value(QLatin1String("customer"));
    if (customer.isObject()) {
        const QJsonValue name = customer.toObject().value(QLatin1String("name"));
        // The fallback is for a null or missing name only; a name that is present but empty is
        // returned as empty. The phone below differs: an empty one does fall back to
        // "customerPhone".
        if (!name.isNull() && !name.isUndefined()) return jsonText(name).trimmed();
    }
    return field(order, "customerName").trimmed();
}

QString orderCustomerPhone(const QJsonObject& order)
{
    const QString phone = jsonText(order.value(QLatin1String("customer")).toObject().value(QLatin1String("phone"))).trimmed();
    return phone.isEmpty() ? field(order, "customerPhone").trimmed() : phone;
}

QString dayMonth(const QDate& day)
{
    const QStringList months = t("v3_months").split(QLatin1Char(','));
    // The names come from a translated, comma-separated text. If it has fewer than twelve parts
    // the month's number is used, which keeps the index in range: 5 May then reads "5 05".
    const QString name = months.size() >= 12 ? months.at(day.month() - 1).trimmed() : two(day.month());
    return QString::number(day.day()) + QLatin1Char(' ') + name;
}

QString weekdayShort(const QDate& day)
{
    const QStringList names = t("weekdays").split(QLatin1Char(','));
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so Wednesday, 3, takes the name at index
    // 2.
    return names.size() >= 7 ? names.at(day.dayOfWeek() - 1).trimmed() : QString::number(day.dayOfWeek());
}

QString tileTime(const QJsonObject& order)
{
    const QString slot = field(order, "deliveryTimeSlot").trimmed();
    // "16:00-17:00" gives "16:00"; a slot without a hyphen is returned whole.
    if (!slot.isEmpty()) return slot.section(QLatin1Char('-'), 0, 0).trimmed();
    const auto at = localInstant(order.value(QLatin1String("deliveryDate")));
    if (at && (at->time().hour() != 0 || at->time().minute() != 0)) return at->toString(QStringLiteral("HH:mm"));
    return {};
}

std::optional<QDate> orderDay(const QJsonObject& order)
{
    const auto at = localInstant(order.value(QLatin1String("deliveryDate")));
    if (!at) return std::nullopt;
    return at->date();
}

bool isPickup(const QJsonObject& order) { return field(order, "deliveryAddress").trimmed().isEmpty(); }

// ---- Money -----------------------------------------------------------------------------------

bool paymentCounts(const QJsonObject& payment)
{
    const QString status = jsonText(payment.value(QLatin1String("status")));
    // Only these two are excluded, so a payment with no status counts. shownOrder relies on this
    // for payments that wait to be sent.
    return status != QLatin1String("refunded") && status != QLatin1String("failed");
}

double paidSum(const QJsonArray& payments)
{
    double sum = 0;
    for (const QJsonValue& p : payments)
        if (paymentCounts(p.toObject())) sum += core::asNum(p.toObject().value(QLatin1String("amount")));
    return sum;
}

QString paymentMethodName(const QJsonObject& payment, const QList<QJsonObject>& methods)
{
    const QString sent = jsonText(payment.value(QLatin1String("paymentMethod")).toObject().value(QLatin1String("name")));
    if (!sent.isEmpty()) return sent;
    const QString id = jsonText(payment.value(QLatin1String("paymentMethodId")));
    if (id.isEmpty()) return {};
    for (const QJsonObject& method : methods)
        if (jsonText(method.value(QLatin1String("id"))) == id) return jsonText(method.value(QLatin1String("name")));
    return {};
}

double leftToPay(double total, const QJsonArray& payments, const QString& paymentStatus)
{
    if (paymentStatus == QLatin1String("paid")) return 0;
    const double left = total - paidSum(payments);
    // With a total of 1000, payments of 1200 leave -200, which becomes 0. Payments that sum to
    // -200 would leave 1200, which is capped at 1000. The inner max keeps that cap from going
    // below 0 when the total itself is negative.
    return std::max(0.0, std::min(left, std::max(total, 0.0)));
}

double leftToPay(const QJsonObject& order)
{
    return leftToPay(core::asNum(order.value(QLatin1String("total"))), order.value(QLatin1String("payments")).toArray(),
                     field(order, "paymentStatus"));
}

// ---- History ----------------------------------------------------------------------------------

QString eventText(const QJsonObject& event)
{
    const QString kind = field(event, "eventType");
    const QString note = field(event, "note").trimmed();
    QString text;
    if (kind == QLatin1String("status_changed")) {
        text = orderStatusLabel(field(event, "toStatus"));
        const QJsonValue from = event.value(QLatin1String("fromStatus"));
        // Without a previous status only the new one is shown, with no arrow.
        if (!from.isUndefined() && !from.isNull()) text = orderStatusLabel(jsonText(from)) + QStringLiteral(" → ") + text;
    } else if (kind == QLatin1String("created")) {
        text = t("event_created");
    } else if (kind == QLatin1String("note_added")) {
        text = t("event_note");
    } else {
        // A kind not known here is still shown, with its underscores turned into spaces:
        // "courier_assigned" reads "courier assigned".
        text = QString(kind).replace(QLatin1Char('_'), QLatin1Char(' '));
    }
    if (!note.isEmpty()) text += QLatin1Char('\n') + note;
    return text;
}

// ---- Weeks ------------------------------------------------------------------------------------

QDate mondayOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

WeekSpan weekSpan(const QDate& monday)
{
    const QDateTime start(monday, QTime(0, 0));
    // Taken from the calendar date, not as 168 hours after the start, which would be off by an
    // hour in a week when the clocks change. For Monday 13 May 2024 at two hours ahead of UTC the
    // span is 2024-05-12T22:00:00.000Z to 2024-05-19T21:59:59.999Z.
    const QDateTime next(monday.addDays(7), QTime(0, 0));
    return {isoUtc(start), isoUtc(next.addMSecs(-1))};
}

core::ApiQuery weekQuery(const QDate& monday)
{
    const WeekSpan span = weekSpan(monday);
    return {{QStringLiteral("deliveryDateFrom"), span.from}, {QStringLiteral("deliveryDateTo"), span.to}, {QStringLiteral("limit"), 100}};
}

core::ApiQuery undatedQuery()
{
    return {{QStringLiteral("noDate"), QStringLiteral("true")}, {QStringLiteral("openOnly"), QStringLiteral("true")}, {QStringLiteral("limit"), 50}};
}

QString weekBarText(const QDate& monday)
{
    const QDate sunday = monday.addDays(6);
    const auto dm = [](const QDate& d) { return two(d.day()) + QLatin1Char('.') + two(d.month()); };
    return dm(monday) + QStringLiteral(" - ") + dm(sunday);
}

QString weekGridTitle(const QDate& monday)
{
    const QDate sunday = monday.addDays(6);
    const QString end = dayMonth(sunday) + QLatin1Char(' ') + QString::number(sunday.year());
    // Within one month it is named once. Otherwise both are named but the year is Sunday's alone,
    // so the week of 30 December 2024 ends in "5 Jan 2025" with no 2024 before it.
    if (monday.month() == sunday.month()) return QString::number(monday.day()) + QStringLiteral("–") + end;
    return dayMonth(monday) + QStringLiteral(" – ") + end;
}

std::optional<int> orderHour(const QJsonObject& order)
{
    // "16:00-17:00" gives 16 and "9:30" gives 9. A slot that does not start with one or two digits
    // and a colon does not match, and the hour then comes from the delivery date.
    static const QRegularExpression lead(QStringLiteral("^(\\d{1,2}):"));
    const QString slot = field(order, "deliveryTimeSlot").trimmed();
    const auto m = lead.match(slot);
    if (m.hasMatch()) return m.captured(1).toInt();
    const auto at = localInstant(order.value(QLatin1String("deliveryDate")));
    if (!at || (at->time().hour() == 0 && at->time().minute() == 0)) return std::nullopt;
    return at->time().hour();
}

QString shortOrderNo(const QJsonObject& order)
{
    // The zeros are taken greedily, but the group needs at least one digit, so "ORD-000" still
    // gives 0. Zeros after another digit stay: "ORD-100" gives 100.
    static const QRegularExpression tail(QStringLiteral("0*(\\d+)$"));
    const QString number = field(order, "number");
    const auto m = tail.match(number);
    if (!m.hasMatch()) return number;
    return QStringLiteral("№") + m.captured(1);
}

namespace {

// Orders with their delivery hours, in hour order (those without an hour
// first), ties in the order given.
using HourOrders = QList<QPair<std::optional<int>, QJsonObject>>;
QList<QJsonObject> byHour(HourOrders keyed)
{
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Two orders without an hour compare as equal, as sorting requires, and the stable sort
        // then keeps their given order.
        if (!a.first) return bool(b.first);
        if (!b.first) return false;
        return *a.first < *b.first;
    });
    QList<QJsonObject> out;
    out.reserve(keyed.size());
    for (const auto& [hour, o] : keyed) out.append(o);
    return out;
}

}  // namespace

QList<QJsonObject> ordersOfDay(const QList<QJsonObject>& week, const QDate& day)
{
    HourOrders keyed;
    // An order without a readable date has no day, which equals no date, so it is left out.
    for (const QJsonObject& o : week)
        if (orderDay(o) == day) keyed.append({orderHour(o), o});
    return byHour(std::move(keyed));
}

QList<QList<QJsonObject>> ordersByDay(const QList<QJsonObject>& week, const QDate& monday)
{
    QList<HourOrders> keyed(7);
    for (const QJsonObject& o : week) {
        const auto day = orderDay(o);
        if (!day) continue;
        const qint64 i = monday.daysTo(*day);
        // Days before Monday give a negative number and those after Sunday 7 or more; the check
        // keeps the index within the seven lists. A Wednesday order lands at 2. The hour is stored
        // beside the order so that sorting does not parse it again at each comparison.
        if (i >= 0 && i < 7) keyed[i].append({orderHour(o), o});
    }
    QList<QList<QJsonObject>> out(7);
    for (int i = 0; i < 7; ++i) out[i] = byHour(std::move(keyed[i]));
    return out;
}

QList<QJsonObject> calendarDayOrders(const QList<QJsonObject>& week, const QDate& day)
{
    QList<QJsonObject> out;
    for (const QJsonObject& o : week)
        if (orderDay(o) == day) out.append(o);
    const auto key = [](const QJsonObject& o) {
        const QJsonValue slot = o.value(QLatin1String("deliveryTimeSlot"));
        // Only a null or missing slot falls back to the date text. The texts are compared exactly
        // as they were sent, without trimming or conversion to local time.
        return (slot.isNull() || slot.isUndefined()) ? jsonText(o.value(QLatin1String("deliveryDate"))) : jsonText(slot);
    };
    std::stable_sort(out.begin(), out.end(), [&key](const QJsonObject& a, const QJsonObject& b) {
        return QString::compare(key(a), key(b), Qt::CaseSensitive) < 0;
    });
    return out;
}

QList<std::optional<int>> hourRows(const QList<QJsonObject>& week)
{
    QList<int> hours;
    for (int h = 9; h <= 19; ++h) hours << h;
    bool undated = false;
    for (const QJsonObject& o : week) {
        const auto h = orderHour(o);
        if (h) {
            // An order at 21 adds one row after 19, and a second order at 21 adds none. Added
            // hours go to the end of the list, hence the sort below.
            if (!hours.contains(*h)) hours << *h;
        } else {
            // Despite the variable's name, this also covers an order with a delivery day but no
            // hour.
            undated = true;
        }
    }
    std::sort(hours.begin(), hours.end());
    QList<std::optional<int>> rows;
    if (undated) rows << std::nullopt;
    for (int h : hours) rows << h;
    return rows;
}

QList<QJsonObject> withoutCancelled(const QList<QJsonObject>& rows)
{
    QList<QJsonObject> out;
    for (const QJsonObject& o : rows)
        if (field(o, "status") != QLatin1String("cancelled")) out.append(o);
    return out;
}

// ---- Board ------------------------------------------------------------------------------------

QList<QJsonObject> columnOrders(const QList<QJsonObject>& orders, const QString& status)
{
    QList<QJsonObject> out;
    for (const QJsonObject& o : orders)
        if (field(o, "status") == status) out.append(o);
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const auto da = localInstant(a.value(QLatin1String("deliveryDate")));
        const auto db = localInstant(b.value(QLatin1String("deliveryDate")));
        if (da && db) return *da < *db;
        // A dated order goes before an undated one. Two undated ones are equal and keep the order
        // they came in.
        return bool(da) && !db;
    });
    return out;
}

// The division by 5 matches the five statuses, so another status would need a change here too. A
// board 1600 wide gives columns of 305.6; below 1392 the minimum of 264 applies and the columns
// together no longer shrink with the board.
qreal kanbanColumnWidth(qreal boardWidth) { return std::max<qreal>(264, (boardWidth - 24 - 48) / 5); }

// ---- List ----------------------------------------------------------------------------------------

const QStringList& orderFilters()
{
    static const QStringList f = [] {
        QStringList l{QStringLiteral("open")};
        // Built from orderStatuses, so a status added there shows up among the filters in the same
        // place.
        l << orderStatuses();
        return l;
    }();
    return f;
}

QString filterLabel(const QString& filter)
{
    return filter == QLatin1String("open") ? t("orders_open") : orderStatusLabel(filter);
}

core::ApiQuery listQuery(const QString& filter, const QString& search, int held)
{
    // Pages count from 1 and `held` is the number of rows already loaded: 0 asks for page 1, 30
    // for page 2, 60 for page 3. The division rounds down, so 45 asks for page 2 again.
    core::ApiQuery q{{QStringLiteral("page"), held / kPageSize + 1}, {QStringLiteral("limit"), kPageSize}};
    if (filter == QLatin1String("open"))
        q.insert(QStringLiteral("openOnly"), QStringLiteral("true"));
    else
        q.insert(QStringLiteral("status"), filter);
    const QString text = search.trimmed();
    // matchesQuery does not look at "q", "page" or "limit", so rows laid over a search answer are
    // not checked against the search text by it.
    if (!text.isEmpty()) q.insert(QStringLiteral("q"), text);
    return q;
}

}  // namespace orders
