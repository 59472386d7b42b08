/*
 * Turns the JSON answers of the analytics endpoints into plain values, and plain values into the
 * texts and queries the screens use. The readers accept a value of the wrong type and give
 * something empty instead of failing. The text helpers round and format without keeping state;
 * amounts and words come from the current session and translations. The period functions work on
 * calendar days in the zone of the `now` they are given, set each end to the first or last
 * millisecond of its day, and leave the change to UTC to isoUtc as the last step.
 */
#include "analytics/analytics_values.h"

#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store_worker.h"
#include "core/translations.h"

#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <vector>

namespace analytics {

namespace {
// A fixed 24 hours, not a calendar day. The callers take the date of the result and set the time
// anew, so an hour gained or lost to a clock change does not stay in the range.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
}

QJsonObject asMap(const QJsonValue& value)
{
    // The check comes first so that null, a number or a list gives an object without keys, on
    // which later value() calls simply find nothing.
    return value.isObject() ? value.toObject() : QJsonObject{};
}

QList<QJsonObject> asList(const QJsonValue& value)
{
    if (!value.isArray()) return {};
    // Read on several threads: a big shop's answers have a line per product
    // or variant.
    const QJsonArray list = value.toArray();
    // One slot per element is made before the parts start, and index i is written by one call
    // alone, so no lock is needed. The flags are char because the packed bits of a vector<bool>
    // would share bytes between threads.
    QList<QJsonObject> out(list.size());
    std::vector<char> isObject(size_t(list.size()), 0);
    QJsonObject* lines = out.data();
    core::forEachInParts(list.size(), [&](qsizetype i) {
        const QJsonValue v = list.at(i);
        if (!v.isObject()) return;
        isObject[size_t(i)] = 1;
        lines[i] = v.toObject();
    });
    // When every element was an object the list goes out as it is. Otherwise it is closed up in
    // order: an object, a number and an object leave flags 1, 0, 1 and give two objects.
    if (std::find(isObject.begin(), isObject.end(), 0) == isObject.end()) return out;
    QList<QJsonObject> objects;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (isObject[size_t(i)]) objects.append(std::move(lines[i]));
    return objects;
}

QList<double> shareBarFractions(const QList<double>& revenues, double total)
{
    QList<double> out;
    out.reserve(revenues.size());
    // A revenue of 30 in a total of 120 gives 0.25; a negative revenue gives 0 and one above the
    // total gives 1.
    for (double r : revenues) out << (total > 0 ? std::clamp(r / total, 0.0, 1.0) : 0.0);
    return out;
}

double roundHalfAway(double value)
{
    return std::round(value);
}

QString money(double value)
{
    return core::formatMoney(value, core::Session::instance().currency());
}

QString money(const QJsonValue& value)
{
    return money(core::asNum(value));
}

QString shortNum(double value)
{
    // The unit is chosen from the size before rounding, and the sign stays on the scaled value:
    // -1500 becomes "-1.5" with the thousands word, and 999 999 becomes "1000" with the same word,
    // not "1" with the millions word.
    const double a = std::abs(value);
    const auto scaled = [](double x, const QString& unit) {
        QString s = QString::number(x, 'f', 1);
        if (s.endsWith(QLatin1String(".0"))) s.chop(2);
        return s + unit;
    };
    if (a >= 1'000'000) return scaled(value / 1'000'000, core::tr(QStringLiteral("an_mln")));
    if (a >= 1'000) return scaled(value / 1'000, core::tr(QStringLiteral("an_thd")));
    return QString::number(core::wholeNumber(value));
}

QString two(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

QString dayMonth(const QDate& date)
{
    return two(date.day()) + QLatin1Char('.') + two(date.month());
}

QString fullDate(const QDate& date)
{
    return dayMonth(date) + QLatin1Char('.') + QString::number(date.year());
}

QString monthLabel(const QString& ym)
{
    const QStringList parts = ym.split(QLatin1Char('-'));
    if (parts.size() < 2) return ym;
    bool ok = false;
    // Reading the month as a number drops its leading zero, so "2024-03" asks for the key
    // an_mon_3. A month that is not a number counts as January.
    int month = parts[1].toInt(&ok);
    if (!ok) month = 1;
    QString year = parts[0];
    if (year.size() == 4) year = year.right(2);
    return core::tr(QStringLiteral("an_mon_") + QString::number(month)) + QLatin1Char(' ') + year;
}

QString dowLabel(int weekday)
{
    return core::tr(QStringLiteral("an_dow_") + QString::number(weekday));
}

QString hourLabel(int hour)
{
    return two(hour) + QStringLiteral(":00");
}

QDateTime parseMoment(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    // The formats are tried from the most exact to a bare date, which stands for local midnight. A
    // text without a zone becomes local time; one with "Z" or an offset keeps that zone.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QDate localDay(const QString& text)
{
    const QDateTime dt = parseMoment(text);
    if (!dt.isValid()) return {};
    // A day can change with the zone: 22:30 UTC on 5 March is already 6 March at UTC+3. A time
    // that is local already is taken as it stands.
    return dt.timeSpec() == Qt::LocalTime ? dt.date() : dt.toLocalTime().date();
}

QDateTime atLocal(const QDate& date, const QTime& time, const QDateTime& like)
{
    if (like.timeSpec() == Qt::LocalTime) return QDateTime(date, time);
    return QDateTime(date, time, like.timeZone());
}

QString isoUtc(const QDateTime& moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

QVariantMap lastDays(int days, const QString& locationId, const QDateTime& now)
{
    // Both end days count. With 7 days and 20 March as today, the range runs from the start of 13
    // March to the end of 20 March.
    const QDate first = now.addMSecs(-qint64(days) * kDayMs).date();
    QVariantMap q;
    q.insert(QStringLiteral("from"), isoUtc(atLocal(first, QTime(0, 0), now)));
    q.insert(QStringLiteral("to"), isoUtc(atLocal(now.date(), QTime(23, 59, 59, 999), now)));
    if (!locationId.isEmpty()) q.insert(QStringLiteral("locationId"), locationId);
    return q;
}

QVariantMap prevDays(int days, const QString& locationId, const QDateTime& now)
{
    // With 7 days and 20 March as today this gives 6 March to 12 March, so it ends the day before
    // lastDays(7) begins and the two ranges share no day.
    const QDate first = now.addMSecs(-2 * qint64(days) * kDayMs).date();
    const QDate last = now.addMSecs(-(qint64(days) + 1) * kDayMs).date();
    QVariantMap q;
    q.insert(QStringLiteral("from"), isoUtc(atLocal(first, QTime(0, 0), now)));
    q.insert(QStringLiteral("to"), isoUtc(atLocal(last, QTime(23, 59, 59, 999), now)));
    if (!locationId.isEmpty()) q.insert(QStringLiteral("locationId"), locationId);
    return q;
}

QString errorText(const core::ApiException& error)
{
    return error.status() != 0 ? error.message() : core::tr(QStringLiteral("an_offline"));
}

std::optional<int> changePct(double current, double previous)
{
    // Written as a negated test so that NaN is turned away too. From 120 to 150 the change is 25.
    if (!(previous > 0)) return std::nullopt;
    return core::wholeCount(roundHalfAway((current - previous) / previous * 100.0));
}

QString kpiChangeText(double change)
{
    return (change >= 0 ? QStringLiteral("+") : QString()) + QString::number(change, 'f', 1) + QLatin1Char('%');
}

QString pcChangeText(double change)
{
    const QString sign = change >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    QString magnitude = QString::number(std::abs(change), 'f', 1);
    // QString::number writes a point in every locale, so the comma is put in by hand. The sign was
    // taken from the change itself, which is why the figure is formatted from its absolute value.
    magnitude.replace(QLatin1Char('.'), QLatin1Char(','));
    return sign + magnitude + QStringLiteral("% ");
}

QString trendText(int percent)
{
    // Widened before abs, since the smallest int has no positive counterpart of its own type.
    return (percent >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::abs(qint64(percent))) +
           QLatin1Char('%');
}

bool trendGood(int percent, bool bad)
{
    // `bad` marks a figure whose growth is unwelcome and turns the answer round: 5 is good, 5 with
    // `bad` is not. Zero counts as growth.
    return (percent >= 0) != bad;
}

QString productTitle(const QJsonObject& row)
{
    // Going through QVariant also gives a text for a name sent as a number, where
    // QJsonValue::toString would give an empty one.
    const QString name = row.value(QStringLiteral("name")).toVariant().toString();
    const QString variant = row.value(QStringLiteral("variantName")).toVariant().toString().trimmed();
    if (variant.isEmpty() || variant.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return name;
    return name + QStringLiteral(" · ") + variant;
}

QString paymentLabel(const QJsonObject& row)
{
    const QString type = row.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("cash") || type == QLatin1String("card") || type == QLatin1String("transfer"))
        return core::tr(QStringLiteral("pm_") + type);
    return row.value(QStringLiteral("name")).toVariant().toString();
}

QString sharePercent(double value, double total)
{
    if (!(total > 0)) return {};
    return QString::number(core::wholeNumber(value / total * 100.0)) + QLatin1Char('%');
}

QString asSent(const QJsonValue& value)
{
    // Fifteen digits keep 12 as "12" and 0.1 as "0.1"; seventeen would bring out the binary
    // remainder of 0.1.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("0");
}

QList<NamedAmount> withOther(const QList<NamedAmount>& rows, int limit, const QString& otherName)
{
    if (rows.size() <= limit) return rows;
    // The result has exactly `limit` rows: with 7 rows and a limit of 5, rows 0 to 3 stay and rows
    // 4 to 6 are summed. The limit must be at least 1, because the sum starts at index limit − 1.
    QList<NamedAmount> out = rows.mid(0, limit - 1);
    NamedAmount other{otherName, 0, {}};
    for (qsizetype i = limit - 1; i < rows.size(); ++i) other.amount += rows[i].amount;
    out.append(other);
    return out;
}

int kpiColumns(int windowWidth, int columns)
{
    if (windowWidth >= 1100) return columns;
    // The middle widths only lower the number asked for, while below 700 the answer is 2 whatever
    // was asked for.
    if (windowWidth >= 700) return std::min(columns, 3);
    return 2;
}

Span overviewSpan(const QString& period, const std::optional<DateRange>& custom, const QDateTime& now)
{
    const QDateTime end = atLocal(now.date(), QTime(23, 59, 59, 999), now);
    if (period == QLatin1String("custom") && custom)
        return {atLocal(custom->start, QTime(0, 0), now), atLocal(custom->end, QTime(23, 59, 59, 999), now)};
    // A year is the fallback: "1y", an unknown period and "custom" without a range all keep 365.
    int n = 365;
    if (period == QLatin1String("7d")) n = 7;
    else if (period == QLatin1String("30d")) n = 30;
    else if (period == QLatin1String("90d")) n = 90;
    const QDate first = now.addMSecs(-qint64(n) * kDayMs).date();
    return {atLocal(first, QTime(0, 0), now), end};
}

QVariantMap spanQuery(const Span& span)
{
    return {{QStringLiteral("from"), isoUtc(span.start)}, {QStringLiteral("to"), isoUtc(span.end)}};
}

QVariantMap prevSpanQuery(const Span& span)
{
    // The length is one millisecond short of whole days, which makes the ends meet: for 8 to 14
    // March, `to` is the last millisecond of 7 March and `from` the first of 1 March, as long as
    // no clock change lies between.
    const qint64 d = span.start.msecsTo(span.end);
    const QDateTime to = span.start.addMSecs(-1);
    const QDateTime from = to.addMSecs(-d);
    return {{QStringLiteral("from"), isoUtc(from)}, {QStringLiteral("to"), isoUtc(to)}};
}

DateRange shiftSpan(const Span& span, int direction)
{
    // Calendar days, so that a change of clock in between cannot shift a day.
    const qint64 days = span.start.date().daysTo(span.end.date()) + 1;
    // For 8 to 14 March `days` is 7, so −1 gives 1 to 7 March and +1 gives 15 to 21 March.
    const QDate start = span.start.date().addDays(direction * days);
    return {start, start.addDays(days - 1)};
}

bool canShiftForward(const Span& span, const QDateTime& now)
{
    return span.end < atLocal(now.date(), QTime(0, 0), now);
}

QDate pickerEarliest(const QDateTime& now)
{
    // 366 days in seconds, so that a full year back stays within reach in a leap year as well.
    return now.addSecs(-31'622'400).date();
}

DateRange clampToPicker(const DateRange& range, const QDateTime& now)
{
    const QDate lo = pickerEarliest(now);
    const QDate hi = now.date();
    // The ends are held separately. Their order is kept, and a range wholly outside the bounds
    // shrinks to the one day at the nearer bound.
    const auto clamp = [&](const QDate& d) { return d < lo ? lo : (d > hi ? hi : d); };
    return {clamp(range.start), clamp(range.end)};
}

}  // namespace analytics
