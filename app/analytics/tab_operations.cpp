/*
 * Builds the operations tab: a card for the average order value, a weekday-by-hour heat map and a
 * table of employees. requests() names each load with a key such as "ops" or "emp", and the card
 * builders read the answers back through value() with the same key. A new period or location
 * alters the query and goes through changed(). A new measure or a tapped cell works on data
 * already loaded and goes through rebuild(). body() builds the three cards first and then either
 * lists them or hands them to the desktop layout, which adds totals and order stages around them.
 */
#include "analytics/an_parts.h"
#include "analytics/analytics_models.h"
#include "analytics/analytics_tabs.h"

#include "core/translations.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace analytics {

using namespace parts;

namespace {

// The value of a choice is its length in days, the same number days_ holds. The list is made anew
// on each call, so its labels are looked up at that moment.
const QList<Choice> kPeriods()
{
    return {{30, tx("an_p_30d")}, {90, tx("an_p_90d")}, {365, tx("an_p_1y_short")}};
}

// Both figures start at zero, so a pair the server did not send reads as an empty cell.
struct HeatCell {
    double count = 0, revenue = 0;
};

// The weekday-by-hour grid; a tap selects a (weekday, hour) pair.
class HeatGrid : public QWidget {
public:
    HeatGrid(QHash<int, HeatCell> cells, int firstHour, int lastHour, bool revenue, std::optional<QPair<int, int>> selected,
             std::function<void(int, int)> onSelect)
        : cells_(std::move(cells)), first_(firstHour), last_(lastHour), revenue_(revenue), selected_(selected),
          onSelect_(std::move(onSelect))
    {
        // The largest value of the shown measure is the full end of the colour scale. The floor of
        // 1 below keeps the scale above zero when the cells hold nothing but zeros.
        for (const HeatCell& c : cells_) max_ = std::max(max_, revenue_ ? c.revenue : c.count);
        max_ = std::max(1.0, max_);
        // The weekday column is as wide as its longest name needs.
        const QFontMetricsF fm(style::font(12, 400));
        // Starts from 34 pixels and grows only for a longer name, so short weekday names still get
        // a column of 34.
        for (int d = 1; d <= 7; ++d) labelWidth_ = std::max(labelWidth_, int(std::ceil(fm.horizontalAdvance(dowLabel(d)))));
        // Below 22 pixels a column the grid stops shrinking and the scroll area around it scrolls.
        // With labels 34 wide and hours 8 to 20 that is 36 + 13 * 22 = 322 pixels.
        setMinimumWidth(gridStart() + 22 * hours());
        // An hour line of 18 pixels and seven rows of 24, 186 in total. Painting and hit testing
        // repeat these numbers, so they must change together.
        setFixedHeight(18 + 7 * 24);
        setCursor(Qt::PointingHandCursor);
        // Painting and hit testing both count x from the left edge, so the direction is fixed
        // whatever the language.
        setLayoutDirection(Qt::LeftToRight);
    }
    // Both ends are shown, so hours 9 to 9 make one column. The last hour must not be less than
    // the first, since columnWidth() divides by this.
    int hours() const { return last_ - first_ + 1; }
    int gridStart() const { return labelWidth_ + 2; }
    // Columns share the width left after the labels and may be fractional, so they fill the grid
    // without a leftover strip.
    qreal columnWidth() const { return qreal(width() - gridStart()) / hours(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(style::font(12, 400));
        p.setPen(rgb(kGrey));
        const qreal cw = columnWidth();
        for (int h = first_; h <= last_; ++h)
            if (heatHourLabelled(h, hours()))
                style::drawText(p, QRectF(gridStart() + (h - first_) * cw, 0, cw, 16), Qt::AlignCenter, QString::number(h));
        for (int d = 1; d <= 7; ++d) {
            const qreal y = 18 + (d - 1) * 24;
            // Set again for each row, because the outline of a selected cell leaves its own pen
            // behind.
            p.setPen(rgb(kGrey));
            style::drawText(p, QRectF(0, y, labelWidth_, 24), Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, dowLabel(d));
            for (int h = first_; h <= last_; ++h) {
                const QRectF box(gridStart() + (h - first_) * cw + 1, y + 1, cw - 2, 22);
                // Weekday 3 at hour 14 is looked up as 314. A missing key gives a default cell
                // with zeros.
                const HeatCell c = cells_.value(d * 100 + h);
                const double v = revenue_ ? c.revenue : c.count;
                QColor fill = QColor(0xF1, 0xF2, 0xF6);
                // A cell without a value keeps the light grey, so it differs from a cell with a
                // small value, which gets a faint blue.
                if (v > 0) {
                    fill = rgb(kBlue);
                    fill.setAlphaF(float(heatOpacity(v, max_)));
                }
                QPainterPath path;
                path.addRoundedRect(box, 3, 3);
                p.fillPath(path, fill);
                if (selected_ && selected_->first == d && selected_->second == h) {
                    p.setPen(QPen(style::ink(), 1.5));
                    p.drawPath(path);
                }
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Finds the cell by undoing the arithmetic of paintEvent(). The label column and hour line
        // are refused before dividing, because int() cuts toward zero and would count a point just
        // left of the grid as the first hour.
        const QPointF pos = e->position();
        if (pos.x() < gridStart() || pos.y() < 18) return;
        // With the grid starting at 36, columns 22 wide and a first hour of 8, x = 100 gives
        // int(64 / 22) = 2, so hour 10.
        const int h = first_ + int((pos.x() - gridStart()) / columnWidth());
        const int d = 1 + int((pos.y() - 18) / 24);
        // A press may be released outside the widget, so the result is checked too: y = 186 would
        // give weekday 8.
        if (h < first_ || h > last_ || d < 1 || d > 7) return;
        // Kept as the last step, since the callback leads to a rebuild of the tab that shows this
        // grid.
        if (onSelect_) onSelect_(d, h);
    }

private:
    // Keyed by weekday * 100 + hour, which stays unique while hours are below 100. heatCard()
    // fills it with the same formula.
    QHash<int, HeatCell> cells_;
    int first_, last_;
    bool revenue_;
    std::optional<QPair<int, int>> selected_;
    std::function<void(int, int)> onSelect_;
    double max_ = 1;
    int labelWidth_ = 34;
};

}  // namespace

// openTab may be empty; the new order button checks it before calling.
OperationsTab::OperationsTab(std::function<void(const QString&)> openTab) : openTab_(std::move(openTab)) {}

// The period is part of the query that requests() builds, hence changed() and not just rebuild().
void OperationsTab::setDays(int days)
{
    days_ = days;
    changed();
}

void OperationsTab::setLocation(const QString& id)
{
    location_ = id;
    changed();
}

// The loaded cells carry both count and revenue, so switching between them needs no new query.
void OperationsTab::setRevenueMeasure(bool revenue)
{
    revenue_ = revenue;
    rebuild();
}

// The choice is kept in the tab and not in the grid, so that a newly built grid can outline it
// again. It also outlasts a change of period or location.
void OperationsTab::selectCell(int dow, int hour)
{
    cell_ = QPair<int, int>(dow, hour);
    rebuild();
}

QList<AnTab::Request> OperationsTab::requests()
{
    const QVariantMap q = lastDays(days_, location_);
    QList<Request> out{apiGet(QStringLiteral("ops"), QStringLiteral("/analytics/operations"), q),
                       apiGet(QStringLiteral("emp"), QStringLiteral("/analytics/employees"), q)};
    if (pcLayout()) {
        // The same endpoint is asked twice under two keys. "stats" is limited to delivery dates
        // within the period, while "pipeline" has no query, so the stage counts do not follow the
        // chosen period.
        out.append(apiGet(QStringLiteral("stats"), QStringLiteral("/orders/stats"),
                          {{QStringLiteral("deliveryDateFrom"), q.value(QStringLiteral("from"))},
                           {QStringLiteral("deliveryDateTo"), q.value(QStringLiteral("to"))}}));
        out.append(apiGet(QStringLiteral("pipeline"), QStringLiteral("/orders/stats")));
    }
    return out;
}

QWidget* OperationsTab::pcPeriod()
{
    // The first period's label stands in if days_ matches none of the choices.
    QString label = kPeriods().first().label;
    for (const Choice& c : kPeriods())
        if (c.value.toInt() == days_) label = c.label;
    return new PeriodMenu(kPeriods(), days_, tx("v4_period") + core::colon() + label,
                          [this](const QVariant& v) { setDays(v.toInt()); });
}

QList<QWidget*> OperationsTab::header()
{
    QList<QWidget*> out{locationPicker(location_, [this](const QString& id) { setLocation(id); })};
    if (!isPc()) out << chipRow(kPeriods(), days_, [this](const QVariant& v) { setDays(v.toInt()); });
    out << gap(8);
    return out;
}

// Gives the hint while nothing is selected, the weekday and hour alone when the loaded data lacks
// that cell, and the full figures otherwise. If a pair came twice the later one wins, as it does
// in the grid's hash.
QString OperationsTab::selectionText() const
{
    if (!cell_) return tx("an_heat_tap");
    QString t = dowLabel(cell_->first) + QLatin1Char(' ') + hourLabel(cell_->second);
    for (const QJsonObject& c : asList(asMap(asMap(value("ops")).value("heatmap")).value("cells"))) {
        if (core::wholeCount(num(c, "dow")) != cell_->first || core::wholeCount(num(c, "hour")) != cell_->second) continue;
        const double count = num(c, "count"), revenue = num(c, "revenue");
        // The average is worked out here from the cell: 1000 over 3 orders shows as 333. A cell
        // without orders shows zero instead of dividing by it.
        t = dowLabel(cell_->first) + QLatin1Char(' ') + hourLabel(cell_->second) + QStringLiteral(" · ") + asSent(c.value("count")) +
            QLatin1Char(' ') + tx("an_cell_orders") + QStringLiteral(" · ") + money(revenue) + QStringLiteral(" · ") +
            tx("an_cell_aov") + QLatin1Char(' ') + money(count > 0 ? std::round(revenue / count) : 0.0);
    }
    return t;
}

QWidget* OperationsTab::aovCard()
{
    const QList<QJsonObject> trend = asList(asMap(value("ops")).value("aovTrend"));
    if (trend.isEmpty()) return new AnCard(tx("an_ops_aov"), emptyLine(tx("an_empty_period")));
    AnChart::Spec spec;
    spec.kind = ChartKind::Line;
    spec.height = 220;
    spec.legend = true;
    ChartSeries aov{tx("an_kpi_aov"), {}, rgb(kBlue), false, true};
    for (const QJsonObject& d : trend) {
        const QDate day = localDay(str(d, "date"));
        // Labels and values are matched by position, so a point with an unreadable date still gets
        // a label, today's.
        spec.labels << dayMonth(day.isValid() ? day : QDate::currentDate());
        const QJsonValue v = d.value("aov");
        // A day without an average becomes a missing value and not a zero, which would read as a
        // real average of nothing.
        aov.values << (v.isUndefined() || v.isNull() ? std::nullopt : ChartValue(core::asNum(v)));
    }
    spec.series = {aov};
    // The list is captured by value, because the chart calls this later, after the method has
    // returned.
    spec.tip = [trend](int i) {
        if (i < 0 || i >= trend.size()) return QString();
        const QJsonObject& d = trend[i];
        const QDate day = localDay(str(d, "date"));
        const QJsonValue v = d.value("aov");
        return (day.isValid() ? fullDate(day) : QString()) + QStringLiteral(" · ") + tx("an_cell_aov") + QLatin1Char(' ') +
               (v.isUndefined() || v.isNull() ? QStringLiteral("-") : money(v)) + QStringLiteral(" · ") +
               (d.contains("count") ? asSent(d.value("count")) : QStringLiteral("0")) + QLatin1Char(' ') + tx("an_cell_orders");
    };
    return new AnCard(tx("an_ops_aov"), chart(QStringLiteral("aov"), spec));
}

QWidget* OperationsTab::heatCard()
{
    const QJsonObject ops = asMap(value("ops"));
    const QList<QJsonObject> cells = asList(asMap(ops.value("heatmap")).value("cells"));
    auto* seg = style::segments({tx("an_metric_count"), tx("an_metric_revenue")}, revenue_ ? 1 : 0,
                                [this](int i) { setRevenueMeasure(i == 1); });
    seg->setFixedWidth(260);
    QList<QWidget*> items{grey(tx("an_heat_help"), 14, 3), gap(8)};
    if (cells.isEmpty()) {
        items << emptyLine(tx("an_empty_period"));
    } else {
        QHash<int, HeatCell> byPair;
        // Must give the key that HeatGrid looks up. Inserting a pair again replaces the earlier
        // one.
        for (const QJsonObject& c : cells)
            byPair.insert(core::wholeCount(std::trunc(num(c, "dow")) * 100 + core::wholeCount(num(c, "hour"))), {num(c, "count"), num(c, "revenue")});
        const auto span = heatHours(cells);
        auto* sel = text(selectionText(), 14, 600, style::ink(), 2);
        sel->setObjectName(QStringLiteral("heatSelection"));
        items << sel << gap(8);
        // The grid only reports a tap. selectCell() stores it and rebuilds, and the new grid
        // receives the choice through cell_.
        auto* grid = new HeatGrid(byPair, span.first, span.second, revenue_, cell_,
                                  [this](int d, int h) { selectCell(d, h); });
        grid->setObjectName(QStringLiteral("heatGrid"));
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(grid);
        // The vertical bar is off, so the viewport has to hold the full grid: 186 + 14 = 200
        // pixels.
        scroll->setFixedHeight(grid->height() + 14);
        scroll->setLayoutDirection(Qt::LeftToRight);
        items << scroll;
    }
    const QJsonObject ins = asMap(ops.value("insight"));
    // The server may leave an insight out, so each sentence needs its own fields present before
    // its placeholders are filled.
    if (ins.contains("peakDow") && ins.contains("peakHour"))
        items << gap(10)
              << text(QStringLiteral("• ") + tx("an_ops_peak")
                                                  .replace(QStringLiteral("{day}"), dowLabel(core::wholeCount(num(ins, "peakDow"))))
                                                  .replace(QStringLiteral("{hour}"), hourLabel(core::wholeCount(num(ins, "peakHour"))))
                                                  .replace(QStringLiteral("{count}"), asSent(ins.value("peakCount"))),
                      14, 400, style::ink(), 2);
    if (ins.contains("peakAovDow") && ins.contains("peakAovHour") && ins.contains("peakAovValue"))
        items << gap(4)
              << text(QStringLiteral("• ") + tx("an_ops_aov_peak")
                                                  .replace(QStringLiteral("{day}"), dowLabel(core::wholeCount(num(ins, "peakAovDow"))))
                                                  .replace(QStringLiteral("{hour}"), hourLabel(core::wholeCount(num(ins, "peakAovHour"))))
                                                  .replace(QStringLiteral("{value}"), money(ins.value("peakAovValue"))),
                      14, 400, style::ink(), 2);
    return new AnCard(tx("an_heat_title"), columnOf(items), seg);
}

QWidget* OperationsTab::employeesCard()
{
    const QList<QJsonObject> emp = asList(value("emp"));
    if (emp.isEmpty()) return new AnCard(tx("an_emp_title"), emptyLine(tx("an_emp_empty")));
    QList<AnRow> rows;
    for (const QJsonObject& e : emp)
        rows.append({{str(e, "name"), core::groupDigits(num(e, "orderCount")), money(e.value("revenue")), money(e.value("aov"))}});
    return new AnCard(tx("an_emp_title"), new AnTable({tx("an_col_employee"), tx("an_col_receipts"), tx("an_kpi_revenue"),
                                                       tx("an_kpi_aov")},
                                                      rows, {}, windowWidth() >= 700));
}

QList<QWidget*> OperationsTab::opsPcLayout(QWidget* heat, QWidget* employees, QWidget* aov)
{
    const QList<QJsonObject> trend = asList(asMap(value("ops")).value("aovTrend"));
    const QJsonObject stats = asMap(value("stats"));
    const QJsonObject pipeline = asMap(value("pipeline"));
    // Receipts and revenue are summed over the trend's days, so the average below weighs days by
    // their receipts. One receipt of 100 and three worth 60 together give 160 / 4 = 40, not the 60
    // that averaging 100 and 20 would give.
    double receipts = 0, revenue = 0;
    for (const QJsonObject& d : trend) {
        receipts += num(d, "count");
        revenue += num(d, "revenue");
    }
    // The order total is the sum of the five statuses, cancelled ones included.
    const double orders = num(stats, "pending") + num(stats, "confirmed") + num(stats, "inDelivery") +
                          num(stats, "delivered") + num(stats, "cancelled");
    // Two rows of two (four in a row leave their labels no room beside the
    // heat map's column), or one a row where two leave a figure too little.
    QWidget* figures = style::tileRow({figurePanel(0xE15C, tx("v4_orders_n"), core::groupDigits(orders)),
                                       figurePanel(0xE3D3, tx("an_col_receipts"), core::groupDigits(receipts)),
                                       figurePanel(0xE5AC, tx("an_kpi_aov"), money(receipts > 0 ? std::round(revenue / receipts) : 0.0)),
                                       figurePanel(0xE084, tx("v4_cancels"), core::groupDigits(num(stats, "cancelled")))},
                                      2);
    QWidget* left = column({figures, gap(16), heat, employees});

    // The key is the field read from the pipeline answer; the label is a translation key.
    struct Stage {
        const char* label;
        const char* key;
        QRgb color;
        char32_t icon;
    };
    const Stage stages[] = {{"order_status_pending", "pending", kBlue, 0xE0CC},
                            {"order_status_confirmed", "confirmed", kBlue, 0xE154},
                            {"order_status_in_delivery", "inDelivery", kBlue, 0xE194},
                            {"order_status_delivered", "delivered", 0xFF12B76A, 0xE226}};
    QList<QWidget*> stageItems{pcTitle(tx("v4_order_stages"))};
    for (const Stage& s : stages) {
        // Inside this loop the local name hides the tab's value() method.
        auto* value = new ClampText(core::groupDigits(num(pipeline, s.key)), 20, 800, style::ink(), 1, Qt::AlignTrailing);
        stageItems << style::panel(row({{style::icon(s.icon, 20, rgb(s.color)), 0}, {text(tx(s.label), 16, 500), 1}, {value, 0}}, 12), 12)
                   << gap(8);
    }
    auto* newOrder = style::filledButton(tx("v4_new_order"), [this] {
        if (openTab_) openTab_(QStringLiteral("till"));
    });
    newOrder->setObjectName(QStringLiteral("newOrder"));
    stageItems << gap(8) << newOrder;
    QWidget* right = panelOf(stageItems);
    right->setFixedWidth(400);

    auto* top = new QWidget;
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    // Top alignment keeps the shorter column from being stretched to the height of the taller one.
    // The left one takes the spare width beside the fixed 400 pixels.
    h->addWidget(left, 1, Qt::AlignTop);
    h->addWidget(right, 0, Qt::AlignTop);
    return {top, aov};
}

QList<QWidget*> OperationsTab::body()
{
    // The cards are built once and then placed, since a widget can sit in one layout only. The
    // desktop layout puts the average order value last, the other one puts it first.
    QWidget* aov = aovCard();
    QWidget* heat = heatCard();
    QWidget* employees = employeesCard();
    if (isPc()) return opsPcLayout(heat, employees, aov);
    return {aov, heat, employees};
}

}  // namespace analytics
