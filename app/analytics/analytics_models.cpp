/*
 * Turns the analytics answers into plain values that pages can draw. Revenue days pass through
 * weekday statistics into forecast days, and from those into totals and peaks. Plan lines are
 * ranked by urgency, with the last plan kept between calls, and the filtered list goes through the
 * same ordering. The remaining functions sum sales by day and work out the heat map's hours,
 * labels and opacities.
 */
#include "analytics/analytics_models.h"

#include "analytics/analytics_values.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/store_worker.h"

#include <QJsonArray>

#include <algorithm>
#include <vector>
#include <cmath>

namespace analytics {

QList<PastDay> pastDays(const QList<QJsonObject>& days, const QDateTime& today)
{
    QList<PastDay> out;
    for (const QJsonObject& d : days) {
        const QDateTime moment = parseMoment(d.value(QStringLiteral("date")).toVariant().toString());
        // The comparison is strict, so a moment equal to `today` is left out, as is a date that
        // can't be parsed.
        if (!moment.isValid() || !(moment < today)) continue;
        // A moment in local time keeps its own date. Others go by UTC: 23:30 at offset -02:00 is
        // 01:30 UTC and counts for the following day.
        const QDate date = moment.timeSpec() == Qt::LocalTime ? moment.date() : moment.toUTC().date();
        out.append({date, core::asNum(d.value(QStringLiteral("revenue")))});
    }
    return out;
}

bool hasHistory(const QList<PastDay>& past)
{
    return std::any_of(past.begin(), past.end(), [](const PastDay& d) { return d.revenue != 0; });
}

WeekdayStats weekdayStats(const QList<PastDay>& past)
{
    // Indexed by dayOfWeek(), which gives 1 to 7 for a valid date and 0 for an invalid one; slot 0
    // is never read below.
    std::array<QList<double>, 8> samples;
    for (const PastDay& d : past) samples[d.date.dayOfWeek()].append(d.revenue);
    WeekdayStats stats;
    for (int w = 1; w <= 7; ++w) {
        const QList<double>& s = samples[w];
        if (s.isEmpty()) continue;
        double sum = 0;
        for (double v : s) sum += v;
        const double mean = sum / s.size();
        stats.mean[w] = mean;
        // One sample has no spread: the deviation stays 0, and the division by n - 1 below would
        // be by zero.
        if (s.size() < 2) continue;
        double sq = 0;
        for (double v : s) sq += (v - mean) * (v - mean);
        // Sample deviation: revenues 100 and 140 have mean 120 and squares summing to 800, so sd
        // is sqrt(800 / 1), about 28.3.
        stats.sd[w] = std::sqrt(sq / (s.size() - 1));
    }
    return stats;
}

QList<ForecastDay> forecastDays(const WeekdayStats& stats, const QDate& today, int horizon)
{
    QList<ForecastDay> out;
    for (int k = 0; k < horizon; ++k) {
        const QDate date = today.addDays(k);
        const int w = date.dayOfWeek();
        const double m = stats.mean[w], s = stats.sd[w];
        // The band is one deviation either side, cut at 0 below: mean 20 with sd 30 gives 0 to 50.
        out.append({date, m, std::max(0.0, m - s), m + s});
    }
    return out;
}

// Adds the daily bounds as they are, so low and high describe every day landing on the same edge
// of its band at once. As each lower bound is already cut at 0, low can't be negative.
ForecastTotals forecastTotals(const QList<ForecastDay>& days)
{
    ForecastTotals t;
    for (const ForecastDay& d : days) {
        t.expected += d.mean;
        t.low += d.lower;
        t.high += d.upper;
    }
    return t;
}

QList<ForecastDay> peakDays(const QList<ForecastDay>& days)
{
    QList<ForecastDay> byMean = days;
    std::stable_sort(byMean.begin(), byMean.end(), [](const ForecastDay& a, const ForecastDay& b) {
        // On equal means the earlier date ranks first, which decides who gets the fourth place.
        if (a.mean != b.mean) return a.mean > b.mean;
        return a.date < b.date;
    });
    QList<ForecastDay> out;
    for (const ForecastDay& d : byMean) {
        if (!(d.mean > 0)) continue;
        out.append(d);
        if (out.size() == 4) break;
    }
    std::sort(out.begin(), out.end(), [](const ForecastDay& a, const ForecastDay& b) { return a.date < b.date; });
    return out;
}

namespace {
int planRank(const QJsonObject& item)
{
    if (item.value(QLatin1StringView("belowReorder")).toBool()) return 0;
    if (core::asNum(item.value(QLatin1StringView("suggestedQty"))) > 0) return 1;
    return 2;
}
double stockoutDays(const QJsonObject& item)
{
    const QJsonValue v = item.value(QLatin1StringView("daysUntilStockout"));
    // A line without a stock-out forecast sorts behind the others of its rank.
    if (v.isNull() || v.isUndefined()) return 1e9;
    return core::asNum(v);
}
}  // namespace

int attentionFirst(const QJsonObject& a, const QJsonObject& b)
{
    const int ra = planRank(a), rb = planRank(b);
    if (ra != rb) return ra - rb;
    const double da = stockoutDays(a), db = stockoutDays(b);
    return da < db ? -1 : (da > db ? 1 : 0);
}

QList<QJsonObject> attentionOrder(QList<QJsonObject> items)
{
    // The order of attentionFirst, its keys read once per item (a big
    // shop's plan has an item per variant).
    struct Keyed {
        int rank;
        double days;
        qsizetype at;
    };
    std::vector<Keyed> keys(size_t(items.size()));
    const QList<QJsonObject>& lines = items;
    // Each index writes only its own slot, so the parts need no lock. Reading through the const
    // reference keeps the list from detaching while threads share it.
    core::forEachInParts(lines.size(), [&](qsizetype i) { keys[size_t(i)] = {planRank(lines.at(i)), stockoutDays(lines.at(i)), i}; });
    // Lines equal in rank and days keep their listed order, because the sort is stable.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.days < b.days;
    });
    // Copied in order on several threads too: each copy touches its line's
    // data, scattered over the answer.
    QList<QJsonObject> out(items.size());
    // Taken once before the parallel part: data() may detach the list, which must not happen
    // inside the threads.
    QJsonObject* ordered = out.data();
    core::forEachInParts(lines.size(), [&](qsizetype i) { ordered[i] = lines.at(keys[size_t(i)].at); });
    return out;
}

PlanLines planLines(const QJsonValue& items)
{
    struct Kept {
        QJsonArray from;
        PlanLines lines;
    };
    // Shared by all callers and used without a lock, so calls have to come from one thread.
    static Kept kept;
    const QJsonArray from = items.toArray();
    // An answer shared with the one read last compares at once; an equal
    // one made anew (read again, or sent again unchanged) is compared
    // line by line, still less work than ordering it again.
    if (kept.from.size() == from.size() && kept.from == from) return kept.lines;
    PlanLines lines;
    lines.items = asList(items);
    lines.attention = attentionOrder(lines.items);
    kept = {from, lines};
    return lines;
}

QList<QJsonObject> planList(const QList<QJsonObject>& items, const QString& search, const QString& filter)
{
    const QString q = search.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonObject& item : items) {
        if (!q.isEmpty()) {
            // Joined with a space so that a search can span both: "shirt red" finds name "Shirt"
            // with variant "Red".
            const QString text = (item.value(QStringLiteral("name")).toVariant().toString() + QLatin1Char(' ') +
                                  item.value(QStringLiteral("variantName")).toVariant().toString())
                                     .toLower();
            if (!text.contains(q)) continue;
        }
        if (filter == QLatin1String("attention") && !item.value(QStringLiteral("belowReorder")).toBool()) continue;
        if (filter == QLatin1String("order") && !(core::asNum(item.value(QStringLiteral("suggestedQty"))) > 0)) continue;
        // Keeps lines with stock of 0 or below. A filter matching none of the three names, such as
        // "all", drops nothing.
        if (filter == QLatin1String("out") && core::asNum(item.value(QStringLiteral("stock"))) > 0) continue;
        out.append(item);
    }
    return attentionOrder(out);
}

std::array<double, 14> dailySales(const QList<QJsonObject>& movements, const QDate& today)
{
    std::array<double, 14> totals{};
    // Thirteen days back makes index 0 the oldest day and index 13 today; later days fall outside
    // and are skipped.
    const QDate from = today.addDays(-13);
    for (const QJsonObject& m : movements) {
        const QDate day = localDay(m.value(QStringLiteral("createdAt")).toVariant().toString());
        if (!day.isValid()) continue;
        const qint64 index = from.daysTo(day);
        if (index < 0 || index > 13) continue;
        // The sign is ignored: quantities -3 and 2 on one day add up to 5.
        totals[size_t(index)] += std::abs(core::asNum(m.value(QStringLiteral("quantity"))));
    }
    return totals;
}

QList<QJsonObject> movementRows(const QJsonValue& answer)
{
    return asList(answer.isObject() ? answer.toObject().value(QStringLiteral("data")) : answer);
}

QPair<int, int> heatHours(const QList<QJsonObject>& cells)
{
    // Start values outside the range of hours let the first accepted hour set both ends; hi still
    // at -1 means no hour counted.
    int lo = 24, hi = -1;
    for (const QJsonObject& c : cells) {
        if (!(core::asNum(c.value(QStringLiteral("count"))) > 0) && !(core::asNum(c.value(QStringLiteral("revenue"))) > 0))
            continue;
        const int h = core::wholeCount(core::asNum(c.value(QStringLiteral("hour"))));
        if (h < 0 || h > 23) continue;
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    if (hi < 0) return {0, 23};
    return {lo, hi};
}

bool heatHourLabelled(int hour, int hourCount)
{
    // Beyond 14 columns the labels follow the clock, not the column position: hours 9 to 23 are 15
    // columns, labelled at 9, 12, 15, 18 and 21.
    return hourCount <= 14 || hour % 3 == 0;
}

double heatOpacity(double value, double scaleMax)
{
    if (!(value > 0)) return 0;
    // Any positive value starts from 0.12 so that it stays visible: 5 on a scale of 10 gives 0.12
    // + 0.44 = 0.56. A scale below 1 counts as 1, which also avoids dividing by zero.
    return 0.12 + 0.88 * std::clamp(value / std::max(1.0, scaleMax), 0.0, 1.0);
}

double retentionOpacity(double value)
{
    if (!(value > 0)) return 0;
    // Each limit belongs to the step above it: exactly 25 gets 0.38.
    if (value < 10) return 0.10;
    if (value < 25) return 0.22;
    if (value < 50) return 0.38;
    return 0.55;
}

double cohortOpacity(double value)
{
    // Unlike the other two, a value of 0 still gets a fill of 0.12; 50 gives 0.56, and from 100 up
    // it is 1.
    return 0.12 + 0.88 * std::clamp(value / 100.0, 0.0, 1.0);
}

}  // namespace analytics
