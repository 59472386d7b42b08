/*
 * Shows two forecasts. The monthly one arrives ready-made in the reply f, and monthly() only draws
 * it with its band and insights. The daily one, shown on PC, is worked out on the client:
 * dailyPc() turns past days into weekday statistics, those into forecast days, and these into
 * totals, chart and peaks. setMonths() and setLocation() alter the queries and call changed(),
 * while setHorizon() needs no new data and calls rebuild(). body() joins the parts, with the daily
 * forecast first.
 */
#include "analytics/an_parts.h"
#include "analytics/analytics_models.h"
#include "analytics/analytics_tabs.h"

#include "core/translations.h"
#include "core/formatting.h"
#include "core/session.h"

#include <cmath>

namespace analytics {

using namespace parts;

ForecastTab::ForecastTab() = default;

void ForecastTab::setMonths(int months)
{
    months_ = months;
    changed();
}

// The horizon appears in no request: the daily forecast is computed from days already loaded, so
// rebuilding the page is enough.
void ForecastTab::setHorizon(int days)
{
    horizon_ = days;
    rebuild();
}

void ForecastTab::setLocation(const QString& id)
{
    location_ = id;
    changed();
}

QList<AnTab::Request> ForecastTab::requests()
{
    QVariantMap q{{QStringLiteral("months"), months_}};
    // With no location chosen the parameter is left out altogether instead of being sent empty.
    if (!location_.isEmpty()) q.insert(QStringLiteral("locationId"), location_);
    QList<Request> out{apiGet(QStringLiteral("f"), QStringLiteral("/analytics/forecast"), q)};
    // 56 days are eight whole weeks, a span in which each weekday comes up equally often, which
    // suits the weekday means in dailyPc().
    if (pcLayout()) out.append(apiGet(QStringLiteral("daily"), QStringLiteral("/analytics/chart"), lastDays(56, location_)));
    return out;
}

// On PC the header offers the horizon and the location in one row; the choice of months sits
// further down, in body(). The other layout has no daily forecast and so gets the months control
// here.
QList<QWidget*> ForecastTab::header()
{
    QList<QWidget*> out;
    // Segment 1 stands for 6 months and segment 0 for 3; a months_ value other than 6 shows as
    // segment 0.
    auto* monthsControl = style::segments({tx("an_fc_m3"), tx("an_fc_m6")}, months_ == 6 ? 1 : 0,
                                          [this](int i) { setMonths(i == 1 ? 6 : 3); });
    if (isPc()) {
        const auto nextN = [](int n) { return tx("v4_fc_next_n").replace(QStringLiteral("{n}"), QString::number(n)); };
        auto* horizon = new PeriodMenu({{7, nextN(7)}, {14, nextN(14)}, {30, nextN(30)}}, horizon_, nextN(horizon_),
                                       [this](const QVariant& v) { setHorizon(v.toInt()); });
        horizon->setObjectName(QStringLiteral("horizonMenu"));
        QWidget* picker = locationPicker(location_, [this](const QString& id) { setLocation(id); });
        auto* box = new QWidget;
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 16);
        h->setSpacing(16);
        h->addWidget(grey(tx("v4_fc_horizon")), 0, Qt::AlignVCenter);
        h->addWidget(horizon, 0, Qt::AlignVCenter);
        // The picker may be null. The stretch then takes its place and keeps the label and the
        // menu on the leading side.
        if (picker) h->addWidget(picker, 1, Qt::AlignVCenter);
        else h->addStretch(1);
        // Built before the branch but not placed in this layout, so no parent would ever delete
        // it.
        delete monthsControl;
        out << box;
        return out;
    }
    out << grey(tx("an_fc_help"), 14, 4) << gap(12);
    out << locationPicker(location_, [this](const QString& id) { setLocation(id); });
    out << monthsControl << gap(12);
    return out;
}

// Draws the monthly history and forecast as one line chart, followed by the insights when the
// reply has them. Used by both layouts.
QList<QWidget*> ForecastTab::monthly()
{
    const QJsonObject f = asMap(value("f"));
    // Only a JSON true passes; a missing field, a null or the number 1 leads to the short notice.
    if (f.value("enoughData") != QJsonValue(true)) return {new AnCard({}, emptyLine(tx("an_fc_not_enough")))};
    const QList<QJsonObject> hist = asList(f.value("history"));
    const QList<QJsonObject> fc = asList(f.value("forecast"));
    const int h = int(hist.size());
    AnChart::Spec spec;
    spec.kind = ChartKind::Line;
    spec.height = 280;
    spec.legend = true;
    ChartSeries history{tx("an_fc_history"), {}, rgb(kBlue)};
    ChartSeries forecast{tx("an_fc_forecast"), {}, rgb(kBlue), true};
    // The two lines share one axis and are padded with gaps. With 3 past and 2 future months there
    // are 5 labels: the history has 3 values and 2 gaps, the forecast 2 gaps and 3 values. The
    // last past month belongs to both lines, so the dashed one starts where the solid one ends,
    // and the band opens there with zero width.
    for (int i = 0; i < h; ++i) {
        spec.labels << monthLabel(str(hist[i], "ym"));
        history.values << num(hist[i], "revenue");
        const bool last = i == h - 1;
        forecast.values << (last ? ChartValue(num(hist[i], "revenue")) : std::nullopt);
        spec.band << (last ? BandPair(QPair<double, double>(num(hist[i], "revenue"), num(hist[i], "revenue"))) : std::nullopt);
    }
    for (const QJsonObject& m : fc) {
        spec.labels << monthLabel(str(m, "ym"));
        history.values << std::nullopt;
        forecast.values << num(m, "revenue");
        spec.band << BandPair(QPair<double, double>(num(m, "lower"), num(m, "upper")));
    }
    spec.series = {history, forecast};
    const QStringList labels = spec.labels;
    // Indexes below h are history; the rest are shifted into the forecast, so with h = 3 index 4
    // reads fc[1]. The lists are captured by value because the chart calls this later.
    spec.tip = [labels, hist, fc, h](int i) {
        if (i < 0 || i >= labels.size()) return QString();
        if (i < h)
            return labels[i] + QStringLiteral(" · ") + tx("an_fc_history") + core::colon() + money(hist[i].value("revenue"));
        const QJsonObject& m = fc[i - h];
        return labels[i] + QStringLiteral(" · ") + tx("an_fc_forecast") + core::colon() + money(m.value("revenue")) +
               QStringLiteral(" (") + money(m.value("lower")) + QStringLiteral(" - ") + money(m.value("upper")) + QLatin1Char(')');
    };
    QList<QWidget*> out{new AnCard({}, chart(QStringLiteral("monthly"), spec))};
    if (!f.value("insights").isObject()) return out;
    const QJsonObject ins = f.value("insights").toObject();
    QList<QPair<char32_t, QString>> lines;
    const double t = num(ins, "trendMonthlyPct");
    // A change of less than half a percent either way is called flat. Exactly 0.5 is already a
    // rise and -0.5 a fall.
    if (std::abs(t) < 0.5) lines.append({0xE191, tx("an_fc_flat")});
    else
        lines.append({0xE191, tx(t > 0 ? "an_fc_up" : "an_fc_down")
                                  .replace(QStringLiteral("{pct}"), QString::number(std::abs(t), 'g', 15))});
    // The sentence needs both the month and the percentage, so with one of them missing it is left
    // out.
    if (ins.contains("peakMonth") && ins.contains("peakUpliftPct"))
        lines.append({0xE2BD, tx("an_fc_peak")
                                  .replace(QStringLiteral("{month}"), core::tr(QStringLiteral("an_monl_") + str(ins, "peakMonth")))
                                  .replace(QStringLiteral("{pct}"), asSent(ins.value("peakUpliftPct")))});
    if (ins.contains("yoyPct")) {
        const double g = num(ins, "yoyPct");
        // No change from last year counts as up.
        lines.append({0xE1F5, tx(g >= 0 ? "an_fc_yoy_up" : "an_fc_yoy_down")
                                  .replace(QStringLiteral("{pct}"), QString::number(std::abs(g), 'g', 15))});
    }
    auto* next = new QWidget;
    next->setObjectName(QStringLiteral("fcNext"));
    auto* nh = new QHBoxLayout(next);
    nh->setContentsMargins(12, 10, 12, 10);
    nh->addWidget(text(tx("an_fc_next"), 14, 400, style::ink(), 2), 1);
    nh->addWidget(text(money(ins.value("nextMonthForecast")), 16, 700, rgb(kBlue)), 0);
    // A plain widget paints its palette background only with this switched on; without it the pale
    // blue below would not be seen.
    next->setAutoFillBackground(true);
    QPalette pal = next->palette();
    QColor pale = rgb(kBlue);
    pale.setAlphaF(0.08f);
    pal.setColor(QPalette::Window, pale);
    next->setPalette(pal);
    QList<QWidget*> items{next, gap(8)};
    for (const auto& [glyph, line] : lines)
        items << row({{style::icon(glyph, 16, rgb(kGrey)), 0}, {text(line, 14, 400, style::ink(), 3), 1}}, 8);
    out << new AnCard(tx("an_fc_insights"), columnOf(items, 6));
    return out;
}

// Works out and shows the daily forecast. The statistics use the full list of past days, while the
// chart shows the last 14 of them at most.
QList<QWidget*> ForecastTab::dailyPc()
{
    // Read once and passed both to pastDays() and to forecastDays(), so past and future meet at
    // the same day even if midnight passes in between.
    const QDate today = QDate::currentDate();
    const QList<PastDay> past = pastDays(asList(value("daily")), QDateTime(today, QTime(0, 0)));
    // Has to stay ahead of shown.last() below, which needs at least one day.
    if (!hasHistory(past)) return {panelOf({emptyLine(tx("v4_fc_no_history"))})};
    const WeekdayStats stats = weekdayStats(past);
    const QList<ForecastDay> days = forecastDays(stats, today, horizon_);
    const QList<PastDay> shown = past.size() > 14 ? past.mid(past.size() - 14) : past;
    const double r = shown.last().revenue;
    // Summed over the same days that the chart draws, so the expected amount and its interval
    // follow the chosen horizon.
    const ForecastTotals totals = forecastTotals(days);

    QWidget* summaryValue = style::moneyLine(money(totals.expected), 32, 800, style::ink(), false);
    QWidget* summary = panelOf({text(tx("v4_fc_expected"), 17, 600), gap(8), summaryValue, gap(8),
                                grey(tx("v4_fc_interval")
                                         .replace(QStringLiteral("{a}"), money(totals.low))
                                         .replace(QStringLiteral("{b}"), money(totals.high)),
                                     14, 3)});
    summary->setFixedWidth(380);

    AnChart::Spec spec;
    spec.kind = ChartKind::Line;
    spec.height = 260;
    spec.tipOnTap = true;
    ChartSeries fact{tx("v4_fc_fact"), {}, rgb(kBlue), false, true};
    ChartSeries fcs{tx("v4_fc_forecast"), {}, rgb(kBlue), true, false};
    for (int i = 0; i < shown.size(); ++i) {
        spec.labels << dayMonth(shown[i].date);
        fact.values << shown[i].revenue;
        const bool last = i == shown.size() - 1;
        // Joins the lines as monthly() does. With 14 past days and a horizon of 7, the forecast
        // starts at index 13 with the last real revenue, and its own values follow from index 14.
        fcs.values << (last ? ChartValue(r) : std::nullopt);
        spec.band << (last ? BandPair(QPair<double, double>(r, r)) : std::nullopt);
    }
    for (const ForecastDay& d : days) {
        spec.labels << dayMonth(d.date);
        fact.values << std::nullopt;
        fcs.values << d.mean;
        spec.band << BandPair(QPair<double, double>(d.lower, d.upper));
    }
    spec.series = {fact, fcs};
    const QStringList labels = spec.labels;
    const int p = int(shown.size());
    // p is the number of past points: with p = 14, index 16 reads days[2].
    spec.tip = [labels, shown, days, p](int i) {
        if (i < 0 || i >= labels.size()) return QString();
        if (i < p) return labels[i] + QStringLiteral(" · ") + money(shown[i].revenue);
        const ForecastDay& d = days[i - p];
        return labels[i] + QStringLiteral(" · ") + money(d.mean) + QStringLiteral(" (") + money(d.lower) +
               QStringLiteral(" - ") + money(d.upper) + QLatin1Char(')');
    };
    auto* legend = new QWidget;
    auto* flow = style::flowLayout(legend, 24, 8);
    flow->addWidget(legendLine(rgb(kBlue), tx("v4_fc_fact"), false));
    flow->addWidget(legendLine(rgb(kBlue), tx("v4_fc_forecast"), true));
    flow->addWidget(legendDot(QColor(0xEA, 0xF0, 0xFF), tx("v4_fc_band")));
    QWidget* chartPanel = panelOf({chart(QStringLiteral("daily"), spec), gap(12), legend});

    AnChart::Spec dow;
    dow.kind = ChartKind::Columns;
    dow.height = 220;
    dow.tipOnTap = true;
    ChartSeries means{tx("v4_fc_by_dow_hint"), {}, rgb(kBlue)};
    // Weekdays count from 1 to 7 as in QDate, Monday first, and index stats.mean directly. Chart
    // positions count from 0, so the tip below adds 1: position 0 is Monday.
    for (int w = 1; w <= 7; ++w) {
        dow.labels << dowLabel(w);
        means.values << stats.mean[size_t(w)];
    }
    dow.series = {means};
    dow.tip = [stats](int i) {
        if (i < 0 || i > 6) return QString();
        return dowLabel(i + 1) + QStringLiteral(" · ") + money(stats.mean[size_t(i + 1)]);
    };
    QWidget* weekdays = panelOf({text(tx("v4_fc_by_dow"), 20, 800), grey(tx("v4_fc_by_dow_hint"), 14, 2), gap(16),
                                 chart(QStringLiteral("weekdays"), dow)});
    const QList<ForecastDay> peaks = peakDays(days);
    QList<QWidget*> peakItems{text(tx("v4_fc_peaks"), 20, 800), gap(12)};
    if (peaks.isEmpty()) peakItems << emptyLine(tx("an_no_data"));
    for (int i = 0; i < peaks.size(); ++i) {
        const ForecastDay& d = peaks[i];
        auto* day = text(dayMonth(d.date) + QStringLiteral(", ") + dowLabel(d.date.dayOfWeek()), 14, 600);
        // A fixed width makes the texts after the dates line up from row to row.
        day->setFixedWidth(96);
        auto* line = row({{style::icon(0xE063, 20, style::ink()), 0},
                          {day, 0},
                          {grey(tx("v4_fc_peak")), 1},
                          {text(QStringLiteral("≈ ") + core::formatMoney(d.mean, core::Session::instance().currency()), 16, 800), 0}},
                         10);
        line->setMinimumHeight(44);
        // A thin line goes above each row but the first: three peaks get two lines.
        if (i > 0) {
            auto* rule = new QWidget;
            rule->setFixedHeight(1);
            rule->setAutoFillBackground(true);
            QPalette pal = rule->palette();
            pal.setColor(QPalette::Window, style::line());
            rule->setPalette(pal);
            peakItems << rule;
        }
        peakItems << line;
    }
    QWidget* peakPanel = panelOf(peakItems);

    auto* note = new QWidget;
    note->setAutoFillBackground(true);
    QPalette pal = note->palette();
    pal.setColor(QPalette::Window, QColor(0xEA, 0xF0, 0xFF));
    note->setPalette(pal);
    auto* nh = new QHBoxLayout(note);
    nh->setContentsMargins(16, 12, 16, 12);
    nh->addWidget(style::icon(0xE0F9, 20, rgb(kBlue)), 0, Qt::AlignTop);
    nh->addWidget(text(tx("v4_fc_based"), 14, 400, style::ink(), 3), 1);

    // The summary keeps its fixed 380 with stretch 0, and the chart takes the remaining width.
    return {equalRow({{summary, 0}, {chartPanel, 1}}), gap(16), equalRow({{weekdays, 3}, {peakPanel, 2}}), gap(16), note};
}

QList<QWidget*> ForecastTab::body()
{
    if (!isPc()) return monthly();
    QList<QWidget*> out = dailyPc();
    out << sectionTitle(tx("v4_fc_monthly"), tx("an_fc_help"));
    // Takes the place of the control that header() drops on PC, next to the monthly chart it
    // governs. The daily forecast above does not depend on it.
    auto* seg = style::segments({tx("an_fc_m3"), tx("an_fc_m6")}, months_ == 6 ? 1 : 0,
                                [this](int i) { setMonths(i == 1 ? 6 : 3); });
    seg->setFixedWidth(420);
    out << seg << gap(12);
    out << monthly();
    return out;
}

}  // namespace analytics
