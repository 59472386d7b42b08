#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <optional>

namespace analytics {

// ---- The daily revenue forecast: one mean and spread per weekday ----

struct PastDay {
    QDate date;
    double revenue = 0;
};
struct ForecastDay {
    QDate date;
    double mean = 0;
    double lower = 0;
    double upper = 0;
};

// The listed days that lie before `today`, in the answer's order; a date with
// a zone counts by its UTC calendar day.
QList<PastDay> pastDays(const QList<QJsonObject>& days, const QDateTime& today);

struct WeekdayStats {
    std::array<double, 8> mean{};  // by weekday 1..7
    std::array<double, 8> sd{};
};
WeekdayStats weekdayStats(const QList<PastDay>& past);
// From today (the first forecast day) for `horizon` days.
QList<ForecastDay> forecastDays(const WeekdayStats& stats, const QDate& today, int horizon);
struct ForecastTotals {
    double expected = 0, low = 0, high = 0;
};
ForecastTotals forecastTotals(const QList<ForecastDay>& days);
// The four days of highest mean above 0, in date order.
QList<ForecastDay> peakDays(const QList<ForecastDay>& days);
// Whether there is any history worth forecasting from.
bool hasHistory(const QList<PastDay>& past);

// ---- Inventory planning ----

// Negative when a comes first: below the reorder point, then something to
// order, then the rest; within a rank the sooner stock-out first.
int attentionFirst(const QJsonObject& a, const QJsonObject& b);
QList<QJsonObject> attentionOrder(QList<QJsonObject> items);
// A plan's lines as listed and in attention order.
struct PlanLines {
    QList<QJsonObject> items;
    QList<QJsonObject> attention;
};
// The lines of a plan's "items". The last plan read is kept with its lines:
// a page made again over the same answer finds them read and ordered.
PlanLines planLines(const QJsonValue& items);
// Plan lines after the search text and the filter ("all", "attention",
// "order", "out"), in attention order.
QList<QJsonObject> planList(const QList<QJsonObject>& items, const QString& search, const QString& filter);
// Sales movements summed into 14 local calendar days, today last.
std::array<double, 14> dailySales(const QList<QJsonObject>& movements, const QDate& today);
// The rows of a movements answer: a map's "data", or the bare list.
QList<QJsonObject> movementRows(const QJsonValue& answer);

// ---- Operations heat map ----

// The first and last hour shown: the span of hours that had a sale or
// revenue, every hour between included; 0..23 without any.
QPair<int, int> heatHours(const QList<QJsonObject>& cells);
// Whether the hour column carries a label.
bool heatHourLabelled(int hour, int hourCount);
// The fill opacity of a heat cell (value over the scale maximum).
double heatOpacity(double value, double scaleMax);

// ---- Customers ----

// The phone retention cell's green opacity; 0 means no fill.
double retentionOpacity(double value);
// The desktop cohort cell's blue opacity.
double cohortOpacity(double value);

}  // namespace analytics
