#pragma once

#include "core/api_client.h"
#include "kit/pills.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The order record as every order screen reads it: statuses with their
// labels, tones and colours, delivery times, customer names, money left to
// pay, local weeks and the requests the lists send. Free of widgets.
namespace orders {

// ---- Reading values ---------------------------------------------------------------

// A JSON value as text: strings as they are, numbers without a fraction as
// whole numbers, anything else (null included) empty.
QString jsonText(const QJsonValue& value);
// An ISO-8601 instant (with or without milliseconds or zone) in local time;
// none when missing or unreadable.
std::optional<QDateTime> localInstant(const QJsonValue& value);
// The instant in UTC as "2024-05-12T19:00:00.000Z".
QString isoUtc(const QDateTime& moment);
// The rows of an answer: a list, or an object's "data" list; objects only.
QList<QJsonObject> rowsOf(const QJsonValue& answer);

// ---- Statuses ------------------------------------------------------------------------

inline constexpr QRgb kOrange = 0xFFF57C00;
inline constexpr QRgb kBlue = 0xFF1976D2;
inline constexpr QRgb kPurple = 0xFF8E24AA;
inline constexpr QRgb kGreen = 0xFF388E3C;
inline constexpr QRgb kGrey = 0xFF667085;
inline constexpr QRgb kPaidGreen = 0xFF12B76A;
inline constexpr QRgb kDueOrange = 0xFFF79009;
inline constexpr QRgb kUnpaidRed = 0xFFF04438;

// The five statuses of the board and the filters, in their order.
const QStringList& orderStatuses();
// Orders as a list or the detail shows them: one taken here that waits in
// the offline queue has only what was sent, and is a new order ("pending")
// until the server answers with its own record; its total, line totals and
// payment state are counted from what was sent, as the order form counted
// them. So are those of an order the server knows whose lines a queued
// change replaced (the editor's lines carry no amounts): the server counts
// them again when the change arrives. Any other queued change keeps the
// server's figures.
QList<QJsonObject> shownOrders(QList<QJsonObject> orders);
QJsonObject shownOrder(QJsonObject order);
// What the server counts for an order from its lines ("items": unit price,
// quantity and group), the way the order form counts a cart: a group whose
// price was pinned ("groupPrices") counts that price, a total set by hand
// ("customTotal") replaces the lines', and the order's discount comes off.
// The total in whole units, and each line's amount in the lines' order
// (none when a line cannot be counted).
struct CountedOrder {
    double total = 0;
    QList<double> lineAmounts;
};
CountedOrder countedOrder(const QJsonObject& order);
// Whether the order belongs to the list asked for with `query`: its status
// ("openOnly", "status"), its delivery day ("noDate", "deliveryDateFrom",
// "deliveryDateTo") and its customer ("customerId"). The server picks the
// rows it answers by them; rows laid over an answer here (an order taken or
// changed while the server is away, a stored copy, the order a pane
// changed) must be picked the same way. An order that names no customer
// belongs to none when it was taken here and not sent yet; the server's own
// row that names none was picked by the server.
bool matchesQuery(const QJsonObject& order, const core::ApiQuery& query);
// The orders that belong to the list, in their order.
QList<QJsonObject> matchingQuery(const QList<QJsonObject>& orders, const core::ApiQuery& query);
// Where an order a pane changed goes among rows read before: the rows
// holding it (under the pane's id `paneId` or its own) take it (with
// `replace`) or leave (when it no longer `belongs`); when none holds it and
// it belongs it is added at the front or the back, or not at all.
enum class AddFollowed { no, front, back };
struct Followed {
    bool changed = false;
    int removed = 0;  // rows taken out
};
Followed followOrder(QList<QJsonObject>& rows, const QString& paneId, const QJsonObject& order, bool belongs, bool replace,
                     AddFollowed add);
QString orderStatusLabel(const QString& status);
kit::Tone orderStatusTone(const QString& status);
QRgb orderStatusColor(const QString& status);
// Pending, confirmed and in delivery.
bool isActiveStatus(const QString& status);

// The payment state as the detail names it ("pay_status_" + value) and its colour.
QString payStatusLabel(const QString& paymentStatus);
QRgb payStatusColor(const QString& paymentStatus);
// The payment state as a board card names it: paid, advance or unpaid.
QString boardPayLabel(const QString& paymentStatus);
QRgb boardPayColor(const QString& paymentStatus);

// ---- Order fields -------------------------------------------------------------------

// "05.03 · 16:00-17:00", "05.03 · 16:00", "05.03" or empty without a date.
QString orderWhen(const QJsonObject& order);
// The customer object's name when present and not null, else "customerName"; trimmed.
QString orderCustomer(const QJsonObject& order);
// "customer.phone", else "customerPhone", trimmed.
QString orderCustomerPhone(const QJsonObject& order);
// "5 May": the day and the month's name from "v3_months".
QString dayMonth(const QDate& day);
// The weekday's abbreviation from "weekdays" (Monday first).
QString weekdayShort(const QDate& day);
// The time a card shows: the slot's start, or the date's local hh:mm when
// its time is not midnight, else empty.
QString tileTime(const QJsonObject& order);
// The local day of the delivery; none without a readable date.
std::optional<QDate> orderDay(const QJsonObject& order);
// Whether the trimmed address is empty (pickup at the shop).
bool isPickup(const QJsonObject& order);

// ---- Money --------------------------------------------------------------------------

// Whether a payment counts towards what was paid: refunded and failed ones do not.
bool paymentCounts(const QJsonObject& payment);
// The sum of the counted payments' amounts.
double paidSum(const QJsonArray& payments);
// The name of a payment's method: the one the server sent with it, else,
// for a payment still waiting to be sent ("paymentMethodId" only), the name
// of that method among `methods`; empty when neither is known.
QString paymentMethodName(const QJsonObject& payment, const QList<QJsonObject>& methods);
// What is left to pay: nothing once the server marks the order paid;
// otherwise the total less the counted payments, never below 0 nor above
// the total. The one rule of the card, the detail and the editor.
double leftToPay(const QJsonObject& order);
// The same for an amount that is not the order's own total (the editor's lines).
double leftToPay(double total, const QJsonArray& payments, const QString& paymentStatus = {});

// ---- History --------------------------------------------------------------------------

// One line of the order's history, with the note on a second line.
QString eventText(const QJsonObject& event);

// ---- Weeks ---------------------------------------------------------------------------

// The Monday of the day's calendar week.
QDate mondayOf(const QDate& day);
// The local week from Monday 00:00 to the next Monday 00:00 less 1 ms, as
// UTC texts: days are added in the calendar, so a week across a change of
// daylight saving time still ends at its own Sunday's last millisecond.
struct WeekSpan {
    QString from;
    QString to;
};
WeekSpan weekSpan(const QDate& monday);
// The query of a week's orders (the phone calendar and the desktop grid):
// delivered from Monday 00:00 to Sunday's last millisecond, 100 at most.
core::ApiQuery weekQuery(const QDate& monday);
// The query of the open orders without a date (the phone calendar), 50 at most.
core::ApiQuery undatedQuery();
// The week bar of the phone calendar: "13.05 - 19.05".
QString weekBarText(const QDate& monday);
// The title of the desktop grid: "13–19 May 2024", "29 Apr – 5 May 2024".
QString weekGridTitle(const QDate& monday);

// The delivery hour: the slot's leading hour, else the local hour of a date
// whose time is not midnight; none otherwise.
std::optional<int> orderHour(const QJsonObject& order);
// "№123" for "ORD-000123"; the number unchanged when it ends in no digit.
QString shortOrderNo(const QJsonObject& order);
// The week's orders of one day, sorted by hour, orders without an hour first
// (ties keep the answer's order).
QList<QJsonObject> ordersOfDay(const QList<QJsonObject>& week, const QDate& day);
// The week's orders of the seven days from `monday`, each day as ordersOfDay
// gives it (every order's day and hour read once).
QList<QList<QJsonObject>> ordersByDay(const QList<QJsonObject>& week, const QDate& monday);
// The phone calendar's list of a day: sorted by the slot text, or the date
// text when there is no slot.
QList<QJsonObject> calendarDayOrders(const QList<QJsonObject>& week, const QDate& day);
// The hour rows of the grid: 9 to 19 with every order's hour added, sorted;
// a row for orders without an hour (none) first when there are such orders.
QList<std::optional<int>> hourRows(const QList<QJsonObject>& week);
// Rows whose status is not "cancelled".
QList<QJsonObject> withoutCancelled(const QList<QJsonObject>& rows);

// ---- Board --------------------------------------------------------------------------

// The orders of a column: that status, dated ones first, earliest first.
QList<QJsonObject> columnOrders(const QList<QJsonObject>& orders, const QString& status);
// The width of a column on a board this wide.
qreal kanbanColumnWidth(qreal boardWidth);

// ---- List ----------------------------------------------------------------------------

inline constexpr int kPageSize = 30;
// The list filters: "open" then the five statuses.
const QStringList& orderFilters();
QString filterLabel(const QString& filter);
// The query of the next page of the list.
core::ApiQuery listQuery(const QString& filter, const QString& search, int held);

}  // namespace orders
