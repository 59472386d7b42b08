/*
 * Holds the rules for expenses and incomes without any widgets: month arithmetic, the queries for
 * the lists, reading the answers, and the draft behind the form. Answers pass through expenseRows,
 * after which rows created offline are told apart from the server's, so that paging counts server
 * rows only. A draft is made from a record or from defaults, may adopt a fresher record, and is
 * turned into a request body once it is complete. The functions keep no shared state; what they
 * need, such as today's date, is passed in.
 */
#include "sales/expense_model.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/translations.h"
#include "kit/dates.h"

#include <QJsonArray>

namespace sales {

namespace {

// Gives one text form to values the server may send in different types: 42 and "42" both become
// "42". Null, missing values, arrays and objects become an empty string, which callers treat as
// not given.
QString text(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// An empty filter becomes an invalid QVariant, so the query can tell "no filter" from a real
// value.
QVariant orNone(const QString& value) { return value.isEmpty() ? QVariant() : QVariant(value); }

}  // namespace

QDate monthOf(const QDate& day) { return QDate(day.year(), day.month(), 1); }

MonthRange monthRange(const QDate& month)
{
    const QDate first = monthOf(month);
    // Both ends are inclusive. Going to the first of the next month and back one day finds the
    // length of the month: for February in a leap year, 1 March less one day is the 29th.
    return {core::isoDay(first), core::isoDay(first.addMonths(1).addDays(-1))};
}

QList<QDate> monthMenu(const QDate& today)
{
    QList<QDate> out;
    const QDate first = monthOf(today);
    // Newest first, crossing the year where needed: from March the list runs back to April of the
    // year before. Every entry is a first of the month, so it compares equal to a monthOf result.
    for (int i = 0; i < 12; ++i) out << first.addMonths(-i);
    return out;
}

QString monthLabel(const QDate& month, const QString& monthNames)
{
    const QStringList names = monthNames.split(QLatin1Char(','));
    const QString year = QString::number(month.year());
    // The translation must hold exactly twelve names, indexed from 0 while months count from 1.
    // With any other number the month is shown as a figure, so March gives "3" and the year.
    if (names.size() == 12) return names.at(month.month() - 1) + QLatin1Char(' ') + year;
    return QString::number(month.month()) + QLatin1Char(' ') + year;
}

QString monthLabel(const QDate& month) { return monthLabel(month, core::tr(QStringLiteral("sk_months"))); }

QStringList categoryNames(const QJsonValue& answer)
{
    QStringList out;
    if (!answer.isArray()) return out;
    for (const QJsonValue& v : answer.toArray()) {
        QString name;
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            const QJsonValue category = o.value(QLatin1String("category"));
            // Entries may be plain values or objects. "category" wins over "name" unless it is
            // missing or null; an empty "category" does not fall back, and the entry is skipped
            // below.
            name = text(!category.isUndefined() && !category.isNull() ? category : o.value(QLatin1String("name")));
        } else {
            name = text(v);
        }
        if (!name.isEmpty()) out << name;
    }
    return out;
}

QStringList categorySuggestions(const QStringList& names, const QString& typed)
{
    const QString needle = typed.trimmed().toLower();
    QStringList out;
    for (const QString& name : names) {
        // At most 16 names, in the order they came. An empty field matches every name, so it shows
        // the first 16; otherwise case is ignored and "en" finds "Rent".
        if (out.size() >= 16) break;
        if (needle.isEmpty() || name.toLower().contains(needle)) out << name;
    }
    return out;
}

// The limit of 40 must stay equal to ExpensePages::kPageSize, which takes a full page as the sign
// that more follow.
core::ApiQuery expensePageQuery(const QString& locationId, const QString& type, int page)
{
    return {{QStringLiteral("locationId"), orNone(locationId)},
            {QStringLiteral("type"), type},
            {QStringLiteral("page"), page},
            {QStringLiteral("limit"), 40}};
}

core::ApiQuery expenseSummaryQuery(const QString& locationId, const QDate& today)
{
    // Only the start of the month is sent; there is no "to" in this query.
    return {{QStringLiteral("locationId"), orNone(locationId)}, {QStringLiteral("from"), core::isoDay(monthOf(today))}};
}

// The limit of 200 must stay equal to MonthExpenses::kPageSize: that loop stops at a page shorter
// than this, so a smaller limit here would end it early and leave the total short.
core::ApiQuery expenseMonthQuery(const QString& locationId, const QString& type, const QDate& month,
                                 const QString& category, int page)
{
    const MonthRange range = monthRange(month);
    return {{QStringLiteral("locationId"), orNone(locationId)},
            {QStringLiteral("type"), type},
            {QStringLiteral("from"), range.from},
            {QStringLiteral("to"), range.to},
            {QStringLiteral("category"), orNone(category)},
            {QStringLiteral("page"), page},
            {QStringLiteral("limit"), 200}};
}

QList<QJsonObject> expenseRows(const QJsonValue& answer)
{
    // Accepts a bare array or an object with the array under "data". Anything else gives no rows,
    // as toArray is then empty.
    const QJsonValue list = answer.isObject() ? answer.toObject().value(QLatin1String("data")) : answer;
    QList<QJsonObject> rows;
    for (const QJsonValue& v : list.toArray())
        if (v.isObject()) rows << v.toObject();
    return rows;
}

namespace {

// A record created while offline, laid over every answer of the list until
// the queue has sent it. A queued change of a server record is not one: the
// server's row carries it in its own place.
bool isQueuedCreation(const QJsonObject& row)
{
    return row.value(QLatin1String("_queued")).toBool() && isLocalRecord(row);
}

}  // namespace

// Page sizes are judged on this result: 40 server rows with 2 offline ones on top still count as
// 40.
QList<QJsonObject> serverExpenseRows(const QList<QJsonObject>& rows)
{
    QList<QJsonObject> out;
    for (const QJsonObject& row : rows)
        if (!isQueuedCreation(row)) out << row;
    return out;
}

// Applies the month query's filters on this side, because rows created offline are laid over
// answers whatever was asked for. A row without a readable date belongs to no month and is left
// out.
QList<QJsonObject> queuedMonthRows(const QList<QJsonObject>& rows, const QString& locationId, const QString& type,
                                   const QDate& month, const QString& category)
{
    QList<QJsonObject> out;
    QStringList seen;
    const QDate first = monthOf(month);
    for (const QJsonObject& row : rows) {
        if (!isQueuedCreation(row)) continue;
        if (text(row.value(QLatin1String("type"))) != type) continue;
        const std::optional<QDate> day = expenseDay(row);
        if (!day || monthOf(*day) != first) continue;
        if (!category.isEmpty() && text(row.value(QLatin1String("category"))).trimmed() != category.trimmed()) continue;
        const QString at = text(row.value(QLatin1String("locationId")));
        // A row is dropped only when both locations are known and differ.
        if (!locationId.isEmpty() && !at.isEmpty() && at != locationId) continue;
        const QString id = text(row.value(QLatin1String("id")));
        // Repeated ids are kept once, the first winning. Rows without an id cannot be compared, so
        // all of them stay.
        if (!id.isEmpty()) {
            if (seen.contains(id)) continue;
            seen << id;
        }
        out << row;
    }
    return out;
}

double expenseTotal(const QList<QJsonObject>& rows)
{
    double total = 0;
    for (const QJsonObject& row : rows) total += core::asNum(row.value(QLatin1String("amount")));
    return total;
}

std::optional<QDate> expenseDay(const QJsonObject& row)
{
    const std::optional<QDateTime> t = kit::parseDate(row.value(QLatin1String("date")));
    if (!t) return std::nullopt;
    return t->date();
}

// The record's values win over the defaults. A record without a location does not take the
// session's, so saving an edit does not quietly move it there; a record without a readable date
// starts at today.
ExpenseDraft ExpenseDraft::of(const QString& type, const std::optional<QJsonObject>& record, const QString& sessionLocation,
                              const QDate& today)
{
    ExpenseDraft d;
    d.type = type;
    d.date = today;
    if (!record) {
        if (!sessionLocation.isEmpty()) d.locationId = sessionLocation;
        return d;
    }
    const QJsonValue recordType = record->value(QLatin1String("type"));
    if (!recordType.isUndefined() && !recordType.isNull()) d.type = text(recordType);
    d.category = text(record->value(QLatin1String("category")));
    d.amountText = core::groupDigits(core::asNum(record->value(QLatin1String("amount"))));
    d.notes = text(record->value(QLatin1String("notes")));
    if (auto day = expenseDay(*record)) d.date = *day;
    const QString location = text(record->value(QLatin1String("locationId")));
    if (!location.isEmpty()) d.locationId = location;
    return d;
}

// Replaces the draft's values, so a missing category or note becomes empty and a missing location
// is cleared. The date and type are kept when the fresh record gives none.
void ExpenseDraft::adopt(const QJsonObject& fresh)
{
    category = text(fresh.value(QLatin1String("category")));
    amountText = core::groupDigits(core::asNum(fresh.value(QLatin1String("amount"))));
    notes = text(fresh.value(QLatin1String("notes")));
    if (auto day = expenseDay(fresh)) date = *day;
    const QString location = text(fresh.value(QLatin1String("locationId")));
    locationId = location.isEmpty() ? std::nullopt : std::optional<QString>(location);
    const QJsonValue freshType = fresh.value(QLatin1String("type"));
    if (!freshType.isUndefined() && !freshType.isNull()) type = text(freshType);
}

// A category of spaces only counts as empty, and an amount of 0 is refused like a missing one.
bool ExpenseDraft::incomplete() const { return category.trimmed().isEmpty() || core::parseMoneyInput(amountText) <= 0; }

QJsonObject ExpenseDraft::body(bool isNew) const
{
    const QString trimmedNotes = notes.trimmed();
    QJsonObject out{{QStringLiteral("category"), category.trimmed()},
                    {QStringLiteral("amount"), double(core::parseMoneyInput(amountText))},
                    {QStringLiteral("date"), core::isoDay(date)},
                    {QStringLiteral("notes"), trimmedNotes.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmedNotes)}};
    // The type is sent on creation only. A new record without a location omits the field, while a
    // change sends null, so that clearing the location is stated in the request.
    if (isNew) {
        out.insert(QStringLiteral("type"), type);
        if (locationId) out.insert(QStringLiteral("locationId"), *locationId);
    } else {
        out.insert(QStringLiteral("locationId"), locationId ? QJsonValue(*locationId) : QJsonValue(QJsonValue::Null));
    }
    return out;
}

bool mayDeleteExpense(const QString& role, bool isOwner)
{
    // The isOwner flag is enough by itself, whatever the role says.
    return role == QLatin1String("owner") || role == QLatin1String("admin") || isOwner;
}

// A missing id gives an empty text and a numeric id gives digits, so neither counts as local.
bool isLocalRecord(const QJsonObject& record) { return text(record.value(QLatin1String("id"))).startsWith(QLatin1String("local")); }

// Lets tomorrow be chosen: at ten in the morning on the 14th the latest day is the 15th.
QDate latestExpenseDay(const QDateTime& now) { return now.addSecs(24 * 3600).date(); }

}  // namespace sales
