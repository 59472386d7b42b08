#pragma once

// The rules of the expense and income screens, without a window: the month
// shown on the desktop and its menu, the queries, the category names the
// server suggests, and the body the form sends.

#include "core/api_client.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sales {

inline constexpr QRgb kIncomeGreen = 0xFF388E3C;

// "expense" or "income".
inline const QString kExpenseType = QStringLiteral("expense");
inline const QString kIncomeType = QStringLiteral("income");

// The first day of the date's month.
QDate monthOf(const QDate& day);
// The month's first and last days in the API's form: February 2024 gives
// "2024-02-01" and "2024-02-29".
struct MonthRange {
    QString from;
    QString to;
};
MonthRange monthRange(const QDate& month);
// The month menu: the month of `today` and the eleven before it, newest first.
QList<QDate> monthMenu(const QDate& today);
// "March 2024" from the comma-separated month names of "sk_months"; the
// month's number when they are not exactly twelve.
QString monthLabel(const QDate& month, const QString& monthNames);
QString monthLabel(const QDate& month);

// The category names of an answer of "/expenses/categories": for a map its
// "category", else its "name"; any other element as text; empty names left
// out; nothing when the answer is not a list.
QStringList categoryNames(const QJsonValue& answer);
// The suggestion chips under the category field: the names containing the
// typed text (trimmed, in lower case), or all of them while it is empty; at
// most 16, in the answer's order.
QStringList categorySuggestions(const QStringList& names, const QString& typed);

// The phone list's page: location, type, page and 40 a page.
core::ApiQuery expensePageQuery(const QString& locationId, const QString& type, int page);
// This month's summary from the first day of the month of `today`.
core::ApiQuery expenseSummaryQuery(const QString& locationId, const QDate& today);
// One page of a month on the desktop; the category only when one is chosen.
core::ApiQuery expenseMonthQuery(const QString& locationId, const QString& type, const QDate& month,
                                 const QString& category, int page);

// The rows of a page answer ("data", or the answer itself when it is a list).
QList<QJsonObject> expenseRows(const QJsonValue& answer);
// The rows the server sent, in its order: a page without the records
// created offline that the queue lays over every answer of the path (queued,
// with a "local-" id). A server row with a queued change keeps its place and
// counts toward the page.
QList<QJsonObject> serverExpenseRows(const QList<QJsonObject>& rows);
// The records created offline among `rows` (once each, by id) that belong
// to the month shown: of the type, dated in the month, of the category when
// one is chosen, and at the location when the row names another.
QList<QJsonObject> queuedMonthRows(const QList<QJsonObject>& rows, const QString& locationId, const QString& type,
                                   const QDate& month, const QString& category);
// The sum of the rows' amounts.
double expenseTotal(const QList<QJsonObject>& rows);
// The row's day when its "date" reads as a date.
std::optional<QDate> expenseDay(const QJsonObject& row);

// What the expense form edits.
struct ExpenseDraft {
    QString type;
    QString category;
    QString amountText;
    QString notes;
    QDate date;
    std::optional<QString> locationId;

    // From the list's row (none for a new record of `type`).
    static ExpenseDraft of(const QString& type, const std::optional<QJsonObject>& record,
                           const QString& sessionLocation, const QDate& today);
    // Takes the server's copy of the record.
    void adopt(const QJsonObject& fresh);
    // Nothing to send: an empty category or an amount of 0.
    bool incomplete() const;
    // The body of a save: category, amount, date, notes (null when blank);
    // a new record also its type and, only when chosen, its location; an
    // existing one always its location, null for none.
    QJsonObject body(bool isNew) const;
};

// Only the owner, an admin, or a user marked as the shop's owner may delete.
bool mayDeleteExpense(const QString& role, bool isOwner);

// A record made while offline waits in the queue; it is not fetched.
bool isLocalRecord(const QJsonObject& record);

// The latest day the form's date picker offers: 24 hours after now.
QDate latestExpenseDay(const QDateTime& now);
inline const QDate kEarliestExpenseDay{2020, 1, 1};

}  // namespace sales
