/*
 * Builds the finance tab from the pnl reply, which carries totals, months and breakEven, and on PC
 * also from the pay reply. setDays() and setLocation() store the choice and call changed();
 * requests() turns both into one query. body() then takes one of two paths: on PC it uses
 * financePc() and a plain month table, otherwise it stacks figures, a chart, the month table and
 * the break-even section. Both paths show numbers from the same reply, so a field renamed there
 * has to be changed in both. The apiGet() helper defined here also serves the customer and
 * forecast tabs.
 */
#include "analytics/an_parts.h"
#include "analytics/analytics_tabs.h"

#include "core/translations.h"
#include "core/api_client.h"
#include "core/formatting.h"
#include "core/session.h"

namespace analytics {

using namespace parts;

namespace {
// A function and not a constant, so the labels are looked up at the time of use and not once at
// program start.
const QList<Choice> kPeriods()
{
    return {{90, tx("an_p_3m")}, {180, tx("an_p_6m")}, {365, tx("an_p_1y_short")}};
}
// Finds the label for a number of days: 180 gives the six-month text. A number outside the list,
// such as 200, falls back to the first entry.
QString periodText(int days)
{
    for (const Choice& c : kPeriods())
        if (c.value.toInt() == days) return c.label;
    return kPeriods().first().label;
}
// Zero counts as profit and is green.
QColor profitColor(double v)
{
    return rgb(v >= 0 ? kGreen : kRed);
}
QString cur()
{
    return core::Session::instance().currency();
}
}  // namespace

// Describes a call without making it: the lambda owns copies of path and query and reaches the API
// when it is run. The key is the name by which a tab later fetches the reply with value().
AnTab::Request apiGet(const QString& key, const QString& path, const QVariantMap& query)
{
    return {key, [path, query]() { return core::Api::instance().get(path, query); }};
}

FinanceTab::FinanceTab() = default;

// days_ is part of the query, so a new period goes through changed() and not just a redraw.
void FinanceTab::setDays(int days)
{
    days_ = days;
    changed();
}

void FinanceTab::setLocation(const QString& id)
{
    location_ = id;
    changed();
}

// Both calls share one query, so the payment split covers the same days and location as the profit
// figures. The split is shown by financePc() alone and is therefore requested for the PC layout
// only.
QList<AnTab::Request> FinanceTab::requests()
{
    const QVariantMap q = lastDays(days_, location_);
    QList<Request> out{apiGet(QStringLiteral("pnl"), QStringLiteral("/analytics/pnl"), q)};
    if (pcLayout()) out.append(apiGet(QStringLiteral("pay"), QStringLiteral("/analytics/payment-methods"), q));
    return out;
}

// The button text carries the current choice, for example the six-month label when days_ is 180,
// and the same period list feeds the menu and the chips in header().
QWidget* FinanceTab::pcPeriod()
{
    return new PeriodMenu(kPeriods(), days_, tx("v4_period") + core::colon() + periodText(days_),
                          [this](const QVariant& v) { setDays(v.toInt()); });
}

QList<QWidget*> FinanceTab::header()
{
    QList<QWidget*> out;
    out << locationPicker(location_, [this](const QString& id) { setLocation(id); });
    // On PC the period is chosen in the menu from pcPeriod(), so the chips would offer the same
    // choice twice.
    if (!isPc()) out << chipRow(kPeriods(), days_, [this](const QVariant& v) { setDays(v.toInt()); }) << gap(8);
    return out;
}

// One row per month, in the order of the reply. amberOpex colours the opex column for the narrow
// layout; on PC body() passes false and the cell stays plain.
QWidget* FinanceTab::monthTable(bool amberOpex)
{
    const QList<QJsonObject> months = asList(asMap(value("pnl")).value("months"));
    QList<AnRow> rows;
    for (const QJsonObject& m : months) {
        // Kept in a variable because the same number supplies both the text and the colour of the
        // last cell.
        const double net = num(m, "netProfit");
        rows.append({{monthLabel(str(m, "ym")), core::formatMoney(num(m, "revenue"), cur()),
                      core::formatMoney(num(m, "cogs"), cur()), core::formatMoney(num(m, "grossProfit"), cur()),
                      amberOpex ? AnCell::styled(core::formatMoney(num(m, "opex"), cur()), 400, rgb(kAmber), Qt::AlignTrailing)
                                : AnCell(core::formatMoney(num(m, "opex"), cur())),
                      AnCell::styled(core::formatMoney(net, cur()), 600, profitColor(net), Qt::AlignTrailing)},
                     {},
                     std::nullopt});
    }
    return new AnCard({}, new AnTable({tx("an_col_month"), tx("an_kpi_revenue"), tx("an_cogs"), tx("an_gross_profit"),
                                       tx("an_opex"), tx("an_net_profit")},
                                      rows, {}, windowWidth() >= 700));
}

// Builds the upper part of the PC page as two columns: tiles, money chart and statement on the
// left, break-even and payment split on the right. The month table is added by body().
QList<QWidget*> FinanceTab::financePc()
{
    const QJsonObject pnl = asMap(value("pnl"));
    const QJsonObject totals = asMap(pnl.value("totals"));
    const QList<QJsonObject> months = asList(pnl.value("months"));

    // Left column.
    QWidget* tiles = style::tileRow({figurePanel(57495, tx("an_kpi_revenue"), money(totals.value("revenue"))),
                                     figurePanel(57641, tx("an_cogs"), money(totals.value("cogs")), nullptr,
                                                 QColor(0xFE, 0xF3, 0xE2), QColor(0xDC, 0x68, 0x03)),
                                     figurePanel(58796, tx("an_opex"), money(totals.value("opex")))});
    QWidget* flowChart;
    if (months.isEmpty()) {
        flowChart = emptyLine(tx("an_empty_period"));
    } else {
        AnChart::Spec spec;
        spec.kind = ChartKind::Columns;
        spec.height = 240;
        spec.tipOnTap = true;
        ChartSeries in{tx("v4_money_in"), {}, rgb(kBlue)}, out{tx("v4_money_out"), {}, rgb(0xFFFDB022)};
        for (const QJsonObject& m : months) {
            spec.labels << monthLabel(str(m, "ym"));
            in.values << num(m, "revenue");
            // The outgoing column holds opex alone; cogs is not added to it. Labels and both value
            // lists grow together, so one index means the same month in the three of them.
            out.values << num(m, "opex");
        }
        spec.series = {in, out};
        // months is captured by value because the chart asks for tips long after this method has
        // returned. An index outside the list gives an empty text.
        spec.tip = [months](int i) {
            if (i < 0 || i >= months.size()) return QString();
            return monthLabel(str(months[i], "ym")) + QStringLiteral(" · ") + money(months[i].value("revenue")) +
                   QStringLiteral(" · ") + money(months[i].value("opex"));
        };
        flowChart = chart(QStringLiteral("cashFlow"), spec);
    }
    QWidget* cashFlow = panelOf({pcTitle(tx("v4_cash_flow"), row({{legendDot(rgb(kBlue), tx("v4_money_in")), 0},
                                                                   {legendDot(rgb(0xFFFDB022), tx("v4_money_out")), 0}},
                                                                  16)),
                                 flowChart});
    // The net profit line is taken from the reply and not worked out from the lines above it.
    QWidget* statement = panelOf({pcTitle(tx("v4_fin_figures")), factLine(tx("an_kpi_revenue"), money(totals.value("revenue"))),
                                  factLine(tx("an_cogs"), money(totals.value("cogs"))),
                                  factLine(tx("an_opex"), money(totals.value("opex"))), gap(8),
                                  factLine(tx("an_net_profit"), money(totals.value("netProfit")), true)});
    QWidget* left = column({tiles, cashFlow, statement}, 16);

    // Right column.
    const QJsonValue beValue = pnl.value("breakEven");
    const QJsonObject be = asMap(beValue);
    QList<QWidget*> beItems{pcTitle(tx("an_be_title"))};
    // No object, a null and an absent field are treated alike: without a monthly break-even amount
    // there is nothing to compare, and one line of text replaces the facts.
    if (!beValue.isObject() || be.value("breakEvenMonthly").isNull() || be.value("breakEvenMonthly").isUndefined()) {
        beItems << emptyLine(tx("an_be_no_opex"));
    } else {
        beItems << factLine(tx("an_be_monthly"), money(be.value("breakEvenMonthly")))
                << factLine(tx("an_be_current"), money(be.value("avgMonthlyRevenue")))
                << factLine(tx("an_be_cm"), asSent(be.value("cmRatio")) + QLatin1Char('%')) << gap(12);
        const bool above = be.value("aboveBreakEven").toBool();
        // The empty widget with stretch 1 takes up the rest of the row, so the pill keeps its own
        // width.
        beItems << row({{style::pill(tx(above ? "an_be_above" : "an_be_below"), above ? 0 : 2, above ? 57745 : 57744), 0},
                        {new QWidget, 1}});
    }
    QWidget* breakEven = panelOf(beItems);

    QList<NamedAmount> entries;
    for (const QJsonObject& e : asList(value("pay"))) entries.append({paymentLabel(e), num(e, "amount"), e});
    // Folding comes before the summing below, so the shares, the number in the ring and the last
    // line are based on the entries really shown. Amounts of 60, 30 and 10 give a total of 100,
    // and the first share is worked out from 60 and 100.
    entries = withOther(entries, 4, tx("v4_other"));
    double total = 0;
    for (const NamedAmount& e : entries) total += e.amount;
    QList<QWidget*> payItems{pcTitle(tx("an_chart_payments"))};
    if (entries.isEmpty()) {
        payItems << emptyLine(tx("an_no_data"));
    } else {
        QList<double> values;
        QList<QWidget*> legend;
        // Values and legend are filled in the same pass, so legend line i describes value i of the
        // ring.
        for (int i = 0; i < entries.size(); ++i) {
            values << entries[i].amount;
            legend << row({{legendDot(chart::donutColor(i), QString()), 0},
                           {text(entries[i].name), 1},
                           {text(sharePercent(entries[i].amount, total), 14, 600, style::ink(), 1, Qt::AlignTrailing), 0}});
        }
        payItems << row({{new Donut(values, shortNum(total), 170), 0}, {columnOf(legend, 8), 1}}, 16);
        payItems << gap(8);
        for (const NamedAmount& e : entries) payItems << factLine(e.name, money(e.amount));
        payItems << gap(8) << factLine(tx("total"), money(total), true);
    }
    QWidget* pay = panelOf(payItems);
    QWidget* right = column({breakEven, pay}, 16);
    // The right column has a fixed width and stretch 0 below, so a wider window benefits the left
    // column with its chart.
    right->setFixedWidth(460);

    auto* top = new QWidget;
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(0, 0, 0, 16);
    h->setSpacing(16);
    // Top alignment keeps the shorter column at its own height and does not stretch it to match
    // the other.
    h->addWidget(left, 1, Qt::AlignTop);
    h->addWidget(right, 0, Qt::AlignTop);
    return {top};
}

// The PC path returns early, so the sections after it belong to the other layout. On PC an empty
// month list drops the table, because the chart panel already says that the period is empty.
QList<QWidget*> FinanceTab::body()
{
    const QJsonObject pnl = asMap(value("pnl"));
    const QJsonObject totals = asMap(pnl.value("totals"));
    const QList<QJsonObject> months = asList(pnl.value("months"));
    QList<QWidget*> out;
    if (isPc()) {
        out << financePc();
        if (!months.isEmpty()) out << monthTable(false);
        return out;
    }
    out << sectionTitle(tx("an_pnl_title"));
    // Supplies both the amount and the colour of the net profit card, so the two cannot disagree.
    const double net = num(totals, "netProfit");
    out << kpiGrid({new Kpi({tx("an_kpi_revenue"), money(totals.value("revenue"))}),
                    new Kpi({tx("an_gross_profit"), money(totals.value("grossProfit")), std::nullopt, false, std::nullopt,
                             tx("an_kpi_revenue") + QStringLiteral(" - ") + tx("an_cogs")}),
                    new Kpi({tx("an_opex"), money(totals.value("opex")), std::nullopt, false, rgb(kAmber)}),
                    new Kpi({tx("an_net_profit"), money(net), std::nullopt, false, profitColor(net),
                             tx("an_net_margin") + core::colon() + asSent(totals.value("marginPct")) + QLatin1Char('%')})},
                   4, windowWidth(), 120);
    if (months.isEmpty()) {
        out << new AnCard({}, emptyLine(tx("an_empty_period")));
    } else {
        AnChart::Spec spec;
        spec.kind = ChartKind::Columns;
        spec.height = 240;
        spec.legend = true;
        QColor pale = rgb(kBlue);
        // Revenue uses the same blue as net profit at 35 percent opacity, which lets the net
        // columns stand out beside it.
        pale.setAlphaF(0.35f);
        ChartSeries revenue{tx("an_kpi_revenue"), {}, pale}, netSeries{tx("an_net_profit"), {}, rgb(kBlue)};
        for (const QJsonObject& m : months) {
            spec.labels << monthLabel(str(m, "ym"));
            revenue.values << num(m, "revenue");
            netSeries.values << num(m, "netProfit");
        }
        spec.series = {revenue, netSeries};
        // Works like the tip in financePc() but names both amounts.
        spec.tip = [months](int i) {
            if (i < 0 || i >= months.size()) return QString();
            return monthLabel(str(months[i], "ym")) + QStringLiteral(" · ") + tx("an_kpi_revenue") + QLatin1Char(' ') +
                   money(months[i].value("revenue")) + QStringLiteral(" · ") + tx("an_net_profit") + QLatin1Char(' ') +
                   money(months[i].value("netProfit"));
        };
        out << new AnCard({}, chart(QStringLiteral("pnl"), spec));
        out << monthTable(true);
    }
    out << sectionTitle(tx("an_be_title"), tx("an_be_help"));
    const QJsonValue beValue = pnl.value("breakEven");
    const QJsonObject be = asMap(beValue);
    // This is the exact opposite of the test in financePc(). Keep the two in step, or one layout
    // would show figures where the other says there are none.
    if (beValue.isObject() && !be.value("breakEvenMonthly").isNull() && !be.value("breakEvenMonthly").isUndefined()) {
        out << kpiGrid({new Kpi({tx("an_be_cm"), asSent(be.value("cmRatio")) + QLatin1Char('%')}),
                        new Kpi({tx("an_be_monthly"), money(be.value("breakEvenMonthly"))}),
                        new Kpi({tx("an_be_daily"), money(be.value("breakEvenDaily"))}),
                        new Kpi({tx("an_be_current"), money(be.value("avgMonthlyRevenue")), std::nullopt, false, rgb(kBlue)})},
                       4, windowWidth());
        const bool above = be.value("aboveBreakEven").toBool();
        // Each bar gets the formatted text and the plain number, both from the same field, so that
        // the two bars can be compared by size.
        out << new AnCard({}, column({row({{badge(tx(above ? "an_be_above" : "an_be_below"), rgb(above ? kGreen : kRed)), 0},
                                           {new QWidget, 1}}),
                                      gap(8),
                                      new Bars({{tx("an_be_current"), money(be.value("avgMonthlyRevenue")), num(be, "avgMonthlyRevenue")},
                                                {tx("an_be_monthly"), money(be.value("breakEvenMonthly")), num(be, "breakEvenMonthly")}},
                                               false)}));
    } else {
        out << new AnCard({}, emptyLine(tx("an_be_no_opex")));
    }
    return out;
}

}  // namespace analytics
