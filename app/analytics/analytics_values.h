#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace core {
class ApiException;
}

namespace analytics {

// Reading the loosely typed answers of the analytics endpoints, and the
// texts and queries every analytics screen (and the dashboards) share.

// The object, or an empty one for anything else (a missing answer included).
QJsonObject asMap(const QJsonValue& value);
// The objects of a list, in order; other elements, and any value that is not
// a list, give nothing.
QList<QJsonObject> asList(const QJsonValue& value);

// Halves away from zero.
double roundHalfAway(double value);

// The filled fractions of a short list of revenue bars (the best five
// products): each revenue's share of `total`, the revenue of every product,
// held within 0 and 1; all empty when the total is 0 or less.
QList<double> shareBarFractions(const QList<double>& revenues, double total);

// The amount in the shop's currency, as every analytics figure shows money.
QString money(const QJsonValue& value);
QString money(double value);

// A compact number for axes and tiles: 1 500 -> "1.5" + thousands word,
// 2 000 000 -> "2" + millions word, 999.6 -> "1000".
QString shortNum(double value);

QString two(int n);
// "05.03"
QString dayMonth(const QDate& date);
// "05.03.2024"
QString fullDate(const QDate& date);
// "2024-03" -> the short name of March and "24"; a text without "-" stays as it is.
QString monthLabel(const QString& ym);
// 1 (Monday) .. 7 (Sunday)
QString dowLabel(int weekday);
// "07:00"
QString hourLabel(int hour);

// A date text (a day, or a date-time with or without a zone) as a moment;
// invalid when it does not parse.
QDateTime parseMoment(const QString& text);
// The local calendar day of a date text; a moment with a zone is turned into
// local time first. Invalid when it does not parse.
QDate localDay(const QString& text);

// The range query of the last `days` days: from local midnight of the day
// `days` × 24 h before `now` to the end of today, both in UTC with
// milliseconds; "locationId" only when given.
QVariantMap lastDays(int days, const QString& locationId = {}, const QDateTime& now = QDateTime::currentDateTime());
// The span just before lastDays(days): n calendar days ending the day before it starts.
QVariantMap prevDays(int days, const QString& locationId = {}, const QDateTime& now = QDateTime::currentDateTime());
// A moment as the API's range text: UTC, ISO-8601 with milliseconds and "Z".
QString isoUtc(const QDateTime& moment);
// The moment of a local date and time in the zone of `like`.
QDateTime atLocal(const QDate& date, const QTime& time, const QDateTime& like);

// The text a tab shows for a failed load: the server's message, or the
// offline text when no answer came.
QString errorText(const core::ApiException& error);

// (current − previous) ÷ previous in whole percent; none when previous ≤ 0.
std::optional<int> changePct(double current, double previous);
// "+12.3%" / "-0.0%": the change line of a figure tile.
QString kpiChangeText(double change);
// "+12,3% " / "−3,1% ": the comparison line of a desktop figure card.
QString pcChangeText(double change);
// "+50%" / "−100%"
QString trendText(int percent);
// Whether a trend label is shown in the success tone.
bool trendGood(int percent, bool bad);

// A product's title: the name, and " · " with the variant when that is
// neither empty nor the name again (ignoring case).
QString productTitle(const QJsonObject& row);

// A payment method's label: the translated kind for cash, card and transfer,
// else its own name.
QString paymentLabel(const QJsonObject& row);

// A share of a total in whole percent, "" when the total is not above 0.
QString sharePercent(double value, double total);

// A number as the server sent it (an integer without decimals, a fraction
// with its own), "0" when missing.
QString asSent(const QJsonValue& value);

// Rows and an amount field: when there are more than `limit` rows, the first
// limit − 1 stay and one row named `otherName` carries the sum of the rest.
struct NamedAmount {
    QString name;
    double amount = 0;
    QJsonObject row;  // the original row; empty for the combined one
};
QList<NamedAmount> withOther(const QList<NamedAmount>& rows, int limit, const QString& otherName);

// Columns of a grid of figure tiles at a window width.
int kpiColumns(int windowWidth, int columns);

// The overview tab's period: "7d", "30d", "90d", "1y" or "custom".
struct Span {
    QDateTime start;
    QDateTime end;
};
struct DateRange {
    QDate start;
    QDate end;
    bool operator==(const DateRange&) const = default;
};
Span overviewSpan(const QString& period, const std::optional<DateRange>& custom,
                  const QDateTime& now = QDateTime::currentDateTime());
QVariantMap spanQuery(const Span& span);
// The span of the same length ending one millisecond before it.
QVariantMap prevSpanQuery(const Span& span);
// The span moved back (−1) or forward (+1) by its own length in calendar days.
DateRange shiftSpan(const Span& span, int direction);
// Whether the forward arrow applies: the span ends before today.
bool canShiftForward(const Span& span, const QDateTime& now = QDateTime::currentDateTime());
// A range held inside the date-range picker's bounds (a year back to today).
DateRange clampToPicker(const DateRange& range, const QDateTime& now = QDateTime::currentDateTime());
QDate pickerEarliest(const QDateTime& now = QDateTime::currentDateTime());

}  // namespace analytics
