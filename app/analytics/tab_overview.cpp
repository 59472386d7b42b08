/*
 * Builds the sales overview tab from many separate analytics answers, and handles choosing its
 * period and editing the shop's own holidays. period_ and custom_ determine span(), requests()
 * turns that into queries under fixed keys, and the card builders read the answers by those keys
 * when body() runs. Dialogs and writes are coroutines, which check that the tab still exists after
 * waiting. Holiday changes that were queued offline are kept in two local lists laid over the
 * loaded calendar until the next load. The choice between calendar and store insights is made in
 * both requests() and body() and has to agree.
 */
#include "analytics/an_parts.h"
#include "analytics/analytics_hooks.h"
#include "analytics/analytics_screen.h"
#include "analytics/analytics_tabs.h"

#include "core/translations.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/api_lang.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/session.h"
#include "core/ui_language.h"
#include "kit/date_picker.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/theme.h"

#include <QPointer>
#include <memory>
#include <QLineEdit>
#include <QToolButton>
#include <QJsonArray>
#include <QPushButton>
#include <QGridLayout>
#include <QPainter>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace analytics {

using namespace parts;

namespace {

QString cur()
{
    return core::Session::instance().currency();
}

// The date may be invalid when the field is missing or unreadable, so callers test isValid()
// before showing it.
QDate dateOf(const QJsonObject& o, const char* key)
{
    return localDay(str(o, key));
}


// A customer segment's tile: the segment's colour faintly under its text,
// opening the segment's customers when it has any.
class SegmentTile : public QWidget {
public:
    // An empty onTap makes a plain tile: no hand cursor, no keyboard focus and no reaction to
    // clicks or keys.
    SegmentTile(QColor color, QWidget* content, std::function<void()> onTap)
        : color_(std::move(color)), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("segmentTile"));
        auto* l = new QVBoxLayout(this);
        // The one pixel margin keeps the content off the border that paintEvent() draws.
        l->setContentsMargins(1, 1, 1, 1);
        l->addWidget(content);
        // Tiles of a row grow together when a description needs more lines.
        setMinimumHeight(150);
        if (onTap_) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }
    bool tappable() const { return bool(onTap_); }

protected:
    // Fits the height to the wrapped text at the present width. With a base of 162 a narrow tile
    // needing 190 rises to 190, and falls back to 162 once it is wide enough again.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // At least the height the grid gave; more when a description needs
        // more lines, and the other tiles of the row grow with it.
        if (base_ == 0) {
            // Remembered at the first resize, when the grid has already set its height. Lifting
            // the maximum is needed as well, or a fixed height would stop the tile from growing.
            base_ = minimumHeight();
            setMaximumHeight(QWIDGETSIZE_MAX);
        }
        // The base also covers a layout that reports no height for a width, which Qt signals with
        // a negative number.
        const int needed = std::max(base_, layout()->totalHeightForWidth(width()));
        // A new minimum can cause another resize, so it is set only when it differs and the
        // sequence settles.
        if (needed != minimumHeight()) setMinimumHeight(needed);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color_;
        fill.setAlphaF(0.06f);
        QColor border = color_;
        // The stronger border is the sign of keyboard focus, which a tappable tile can take.
        border.setAlphaF(hasFocus() ? 0.8f : 0.25f);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // Half a pixel inward puts the one pixel pen on whole pixels and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Acts on release within the tile, so dragging off before letting go cancels the tap.
        if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (onTap_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
            onTap_();
            return;
        }
        // Other keys go to the base class, which lets the parent have them, for example for
        // scrolling.
        QWidget::keyPressEvent(e);
    }

private:
    QColor color_;
    std::function<void()> onTap_;
    // Zero means that no resize has come yet; afterwards it holds the height the tile never goes
    // below.
    int base_ = 0;
};

// One customer of a segment: name, contact and habits, the money spent.
QWidget* segmentEntry(const QJsonObject& c, std::function<void()> onTap)
{
    const QString habits = str(c, "phone") + QStringLiteral(" · ") + asSent(c.value(QLatin1String("frequency")))
        + QStringLiteral("× · ") + asSent(c.value(QLatin1String("recencyDays"))) + QLatin1Char(' ') + tx("an_days_short");
    auto* entry = row({{column({text(str(c, "name")), grey(habits, 13)}, 2), 1},
                       {text(money(c.value(QLatin1String("monetary"))), 14, 600, rgb(kBlue)), 0}},
                      12);
    entry->setObjectName(QStringLiteral("segmentEntry"));
    entry->layout()->setContentsMargins(0, 10, 0, 10);
    // findChild() gives null when it finds no such label, hence the test.
    if (auto* t = entry->findChild<ClampText*>()) t->setTapAction(onTap);
    entry->setCursor(Qt::PointingHandCursor);
    return entry;
}

// The customers of one segment in a sheet; an entry closes it and opens the
// customer's card.
QCoro::Task<> showSegmentSheet(QWidget* from, QString title, QList<QJsonObject> customers)
{
    // The tab may be closed while the sheet is open, and this pointer then turns null.
    QPointer<QWidget> origin(from);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("segmentSheet"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(8);
    v->addWidget(text(title + QStringLiteral(" · ") + QString::number(customers.size()) + QLatin1Char(' ')
                          + tx("an_customers_word"),
                      18, 700, style::ink(), 2));
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < customers.size(); ++i) {
        if (i > 0) {
            auto* rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            rule->setFixedHeight(1);
            rows->addWidget(rule);
        }
        const QString id = str(customers[i], "customerId");
        // The entry's callback holds a guarded pointer to the sheet, so a call after the sheet is
        // gone does nothing.
        QPointer<QWidget> sheet(content);
        rows->addWidget(segmentEntry(customers[i], [sheet, id] {
            // The id travels as the result of closing the sheet and comes out of the co_await
            // below.
            if (sheet) kit::Navigator::popFrom(sheet, id);
        }));
    }
    // Takes the spare height, so a short list stays at the top with its rows at their natural
    // height.
    rows->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("segmentList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    // Three quarters of the window less 80 pixels for the rest of the sheet: a window 800 high
    // allows a list of 520.
    if (origin && origin->window()) scroll->setMaximumHeight(int(origin->window()->height() * 0.75) - 80);
    v->addWidget(scroll, 1);

    auto shown = kit::showAdaptiveModal(from, content, true);
    const QVariant picked = co_await shown;
    // Checked straight after the wait, before the tab is used to open anything.
    if (!origin) co_return;
    const QString id = picked.toString();
    // An empty id, as when the result holds no value, opens nothing.
    if (!id.isEmpty()) openCustomer(origin, id);
}
}  // namespace

OverviewTab::OverviewTab() = default;

// The one place where the period and the custom range become dates. The queries, the shifting and
// the forward arrow build on it.
Span OverviewTab::span() const
{
    return overviewSpan(period_, custom_);
}

// Choosing "custom" changes nothing yet: period_ stays as it was until a range is actually picked,
// so leaving the picker keeps the old view. A preset leaves custom_ in place, so the picker can
// start from it later.
void OverviewTab::choosePeriod(const QString& period)
{
    if (period == QLatin1String("custom")) {
        pickCustom();
        return;
    }
    period_ = period;
    changed();
}

// Moves the dates now in view, so stepping away from a preset such as "30d" turns it into a custom
// range. The menu passes -1 for back and +1 for forward.
void OverviewTab::shift(int direction)
{
    custom_ = shiftSpan(span(), direction);
    period_ = QStringLiteral("custom");
    changed();
}

// Both fields are set before changed(), since span() reads them together.
void OverviewTab::setCustomRange(const DateRange& range)
{
    custom_ = range;
    period_ = QStringLiteral("custom");
    changed();
}

// The stored range may come from shift() and not from the picker, so it is clamped before the
// picker is given it.
std::optional<DateRange> OverviewTab::pickerInitial() const
{
    if (!custom_) return std::nullopt;
    return clampToPicker(*custom_);
}

void OverviewTab::pickCustom()
{
    const std::optional<DateRange> initial = pickerInitial();
    // When pickRange is set it answers at once in place of the dialog. An empty answer leaves the
    // period alone.
    if (pickRange) {
        if (const auto chosen = pickRange(initial)) setCustomRange(*chosen);
        return;
    }
    // The kit's picker is a route of the window's navigator: closing this
    // tab (a sign-out) while it is open leaves no nested loop behind.
    kit::detach(this, pickCustomRange(QPointer<OverviewTab>(this), initial));
}

// Works through the guarded pointer and not through this, because the tab can be destroyed while
// the picker is open.
QCoro::Task<> OverviewTab::pickCustomRange(QPointer<OverviewTab> self, std::optional<DateRange> initial)
{
    const QDate today = QDate::currentDate();
    // Without an earlier range the picker opens on the dates from seven days ago to today.
    const kit::DateRange shown = initial ? kit::DateRange{initial->start, initial->end} : kit::DateRange{today.addDays(-7), today};
    auto picked = kit::DateRangePicker::pick(self, shown, pickerEarliest(), today);
    const std::optional<kit::DateRange> chosen = co_await std::move(picked);
    // Needs both a living tab and a chosen range; a dismissed picker leaves the period as it is.
    if (self && chosen) self->setCustomRange({chosen->start, chosen->end});
}

QString OverviewTab::periodLabel() const
{
    // A custom period without dates falls through to the translated word for it.
    if (period_ == QLatin1String("custom") && custom_)
        return fullDate(custom_->start) + QStringLiteral(" - ") + fullDate(custom_->end);
    return core::tr(QStringLiteral("an_p_") + period_);
}

// The first word of each entry is the key the builders pass to value(), the second the path under
// /analytics/, so renaming a key means changing its card too. The customer segments, dead stock
// and store insights are asked without the span, so their queries do not follow the period.
QList<AnTab::Request> OverviewTab::requests()
{
    const Span s = span();
    const QVariantMap q = spanQuery(s);
    const bool pc = pcLayout();
    QList<Request> out;
    const auto get = [&](const char* key, const char* path, const QVariantMap& query) {
        out.append(apiGet(QLatin1String(key), QStringLiteral("/analytics/") + QLatin1String(path), query));
    };
    get("overview", "overview", q);
    get("chart", "chart", q);
    // These answers feed the desktop block: the previous period's line, the profit figure and the
    // insight card.
    if (pc) {
        get("chartPrev", "chart", prevSpanQuery(s));
        get("profit", "profit", q);
        // This one does not fit the helper above: it fetches a whole list and packs it into one
        // JSON array, because a request yields a single JSON value. pcTop() reads it back with
        // toArray().
        out.append({QStringLiteral("aiReports"), []() -> QCoro::Task<QJsonValue> {
                        auto task = core::Api::instance().all(QStringLiteral("/analytics/ai-report"));
                        const QList<QJsonObject> list = co_await std::move(task);
                        QJsonArray array;
                        for (const QJsonObject& o : list) array.append(o);
                        co_return array;
                    }});
    }
    get("products", "products", q);
    get("categories", "categories", q);
    get("payments", "payment-methods", q);
    get("funnel", "funnel", q);
    get("hourly", "hourly", q);
    get("rfm", "rfm", {});
    get("abc", "abc", q);
    get("channels", "channels", q);
    get("basket", "basket", q);
    get("dead", "dead-stock", {});
    get("geo", "geo", q);
    get("concentration", "concentration", q);
    get("inquiries", "inquiries", q);
    // A flower shop loads the holiday calendar, in the interface language, and other shops load
    // store insights. body() makes the same test to pick the card.
    if (core::Session::instance().isFlowerShop())
        get("calendar", "uz-calendar", {{QStringLiteral("lang"), core::apiLang(core::uiLanguage())}});
    else
        get("insights", "store-insights", {});
    return out;
}

QWidget* OverviewTab::pcPeriod()
{
    const QList<Choice> options{{QStringLiteral("7d"), tx("an_p_7d")},
                                {QStringLiteral("30d"), tx("an_p_30d")},
                                {QStringLiteral("90d"), tx("an_p_90d")},
                                {QStringLiteral("1y"), tx("an_p_1y")},
                                {QStringLiteral("custom"), tx("an_p_custom")}};
    std::function<void()> next;
    // Left empty when the span cannot move forward, so the menu is handed no forward action.
    if (canShiftForward(span())) next = [this] { shift(+1); };
    return new PeriodMenu(
        options, period_, periodLabel(),
        [this](const QVariant& v) {
            if (v.toString() == QLatin1String("custom")) {
                pickCustom();
                return;
            }
            // Picking a preset here also drops the custom range, so the picker later opens on its
            // default dates. The presets then reach changed() as they do from the chips.
            period_ = v.toString();
            custom_.reset();
            changed();
        },
        [this] { shift(-1); }, next);
}

QList<QWidget*> OverviewTab::header()
{
    // The desktop layout has its period control in pcPeriod(), so no chips are needed.
    if (isPc()) return {};
    QList<Choice> items;
    for (const char* p : {"7d", "30d", "90d", "1y"}) items.append({QLatin1String(p), core::tr(QStringLiteral("an_p_") + QLatin1String(p))});
    // Once a custom range is in use its chip shows the dates instead of the general word.
    items.append({QStringLiteral("custom"), period_ == QLatin1String("custom") && custom_ ? periodLabel() : tx("an_p_custom")});
    return {chipRow(items, period_, [this](const QVariant& v) { choosePeriod(v.toString()); }), gap(8)};
}

// ---- The desktop block -----------------------------------------------------------

QWidget* OverviewTab::revenuePc()
{
    // Draws the present period over the previous one. The present period sets the number of
    // points, and without any points there is no chart even if the previous period had some.
    const QList<QJsonObject> points = asList(value("chart"));
    const QList<QJsonObject> prev = asList(value("chartPrev"));
    QWidget* legend = row({{legendLine(rgb(kBlue), tx("v4_current_period"), false), 0},
                           {legendLine(rgb(kGrey), tx("v4_prev_period"), true), 0}},
                          16);
    if (points.isEmpty()) return panelOf({pcTitle(tx("an_kpi_revenue"), legend), emptyLine(tx("an_no_data_period"))});
    AnChart::Spec spec;
    spec.kind = ChartKind::Line;
    spec.height = 280;
    spec.tipOnTap = true;
    ChartSeries before{tx("v4_prev_period"), {}, rgb(kGrey), true, false};
    ChartSeries now{tx("v4_current_period"), {}, rgb(kBlue), false, true};
    for (int i = 0; i < points.size(); ++i) {
        const QDate d = dateOf(points[i], "date");
        spec.labels << dayMonth(d.isValid() ? d : QDate::currentDate());
        // The periods are matched by position and not by date: the first day stands against the
        // first day. With 30 points now and 28 before, the last two have no earlier value and stay
        // gaps, not zeros.
        before.values << (i < prev.size() ? ChartValue(num(prev[i], "revenue")) : std::nullopt);
        now.values << num(points[i], "revenue");
    }
    spec.series = {before, now};
    // Both lists are captured by value, as the chart asks for the text after this method has
    // ended. The dash marks a day with no counterpart.
    spec.tip = [points, prev](int i) {
        if (i < 0 || i >= points.size()) return QString();
        const QDate d = dateOf(points[i], "date");
        return (d.isValid() ? fullDate(d) : QString()) + QStringLiteral(" · ") + money(points[i].value("revenue")) +
               QStringLiteral(" · ") + tx("v4_prev_period") + core::colon() +
               (i < prev.size() ? money(prev[i].value("revenue")) : QStringLiteral("-"));
    };
    return panelOf({pcTitle(tx("an_kpi_revenue"), legend), chart(QStringLiteral("revenuePc"), spec)});
}

QWidget* OverviewTab::categoriesPc()
{
    QList<QJsonObject> cats = asList(value("categories"));
    // Largest first, before the list is shortened to its leading entries. Categories with equal
    // revenue keep the order they came in.
    std::stable_sort(cats.begin(), cats.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return num(a, "revenue") > num(b, "revenue"); });
    QList<NamedAmount> rows;
    for (const QJsonObject& c : cats) rows.append({c.contains("name") ? str(c, "name") : QStringLiteral("-"), num(c, "revenue"), c});
    rows = withOther(rows, 5, tx("v4_other"));
    // Summed from the rows left after withOther(), so the shares relate to what the card shows.
    double total = 0;
    for (const NamedAmount& r : rows) total += r.amount;
    QList<QWidget*> items{pcTitle(tx("v4_categories_by_revenue"))};
    if (rows.isEmpty()) items << emptyLine(tx("an_no_data"));
    for (const NamedAmount& r : rows) {
        auto* name = text(r.name, 14, 500);
        name->setFixedWidth(120);
        auto* share = text(sharePercent(r.amount, total), 14, 600, style::ink(), 1, Qt::AlignTrailing);
        share->setFixedWidth(56);
        auto* amount = text(core::formatMoney(r.amount, cur()), 14, 500, style::ink(), 1, Qt::AlignTrailing);
        amount->setFixedWidth(140);
        // The bar takes a fraction: 200 of 800 is 0.25. With a total of zero it gets zero instead
        // of a division by it.
        items << row({{name, 0}, {bar(total > 0 ? r.amount / total : 0, 12), 1}, {share, 0}, {amount, 0}}, 10) << gap(10);
    }
    return panelOf(items);
}

QWidget* OverviewTab::bestsellers()
{
    // Takes the first five in the order the server sent; a shorter list is simply taken whole.
    const QList<QJsonObject> rows = asList(value("products")).mid(0, 5);
    // The share is measured against the revenue of the whole period and not of these five rows, so
    // the column need not reach 100. A product with 250 of 1000 shows 25.0%, and without a total
    // the cell stays empty.
    const double total = num(asMap(value("overview")), "revenue");
    QList<AnRow> table;
    for (const QJsonObject& p : rows) {
        const QString title = productTitle(p);
        table.append({{row({{style::productThumb(imageOf(str(p, "productId")), title, 48, 36, 6), 0}, {text(title, 14, 500, style::ink(), 2), 1}}, 10),
                       core::formatQty(num(p, "quantity")),
                       AnCell::styled(core::formatMoney(num(p, "revenue"), cur()), 700, style::ink(), Qt::AlignTrailing),
                       AnCell::styled(total > 0 ? QString::number(num(p, "revenue") / total * 100, 'f', 1) + QLatin1Char('%') : QString(),
                                      400, rgb(kGrey), Qt::AlignTrailing)}});
    }
    QList<QWidget*> items{pcTitle(tx("v4_bestsellers"))};
    if (table.isEmpty()) items << emptyLine(tx("an_no_data"));
    else
        items << new AnTable({tx("an_col_product"), tx("v4_col_sales"), tx("v4_col_revenue"), tx("an_col_share")}, table,
                             {5, 2, 3, 2}, true);
    return panelOf(items);
}

QList<QWidget*> OverviewTab::pcTop()
{
    const QJsonObject ov = asMap(value("overview"));
    const QJsonObject changes = asMap(ov.value("changes"));
    const QJsonValue profitValue = value("profit");
    // Tells a missing profit from a profit of zero: without totals the card shows a dash.
    const bool hasTotals = profitValue.isObject() && profitValue.toObject().value("totals").isObject();
    const QJsonObject totals = asMap(asMap(profitValue).value("totals"));
    const auto card = [](char32_t icon, const QString& label, const QString& value, const QJsonValue& change) {
        QWidget* line;
        // A card without a numeric change gets an empty line of 20 pixels in its place, so its
        // figure stays level with its neighbours. The profit card relies on this by passing an
        // empty value.
        if (!change.isDouble()) {
            line = new QWidget;
            line->setFixedHeight(20);
        } else {
            const double c = change.toDouble();
            // No change at all counts as a rise and is drawn in green.
            const bool rise = c >= 0;
            line = row({{style::icon(rise ? 57745 : 57744, 16, rgb(rise ? 0xFF12B76A : 0xFFF04438)), 0},
                        {text(pcChangeText(c), 14, 600, rgb(rise ? 0xFF027A48 : 0xFFB42318)), 0},
                        {grey(tx("v4_vs_prev"), 14, 2), 1}},
                       4);
            line->setObjectName(QStringLiteral("kpiChange"));
        }
        return figurePanel(icon, label, value, nullptr, QColor(0xEA, 0xF0, 0xFF), rgb(kBlue), 28, line);
    };
    QWidget* figures = style::tileRow({card(57495, tx("an_kpi_revenue"), money(ov.value("revenue")), changes.value("revenue")),
                                       card(58019, tx("v4_profit"), hasTotals ? money(totals.value("grossProfit")) : QStringLiteral("-"),
                                            QJsonValue()),
                                       card(57692, tx("v4_sales_count"), core::groupDigits(num(ov, "orderCount")), changes.value("orderCount")),
                                       card(58796, tx("an_kpi_aov"), money(ov.value("aov")), changes.value("aov"))});
    // The insight card comes with the AI reports; until they are installed its
    // place holds the title and the no-report line.
    QWidget* insight = nullptr;
    if (hasInsightCard()) {
        // The callback has to start from the card, which does not exist until insightCard()
        // returns. The shared holder is passed in empty and filled afterwards, and its guarded
        // pointer turns null if the card is deleted.
        auto holder = std::make_shared<QPointer<QWidget>>();
        insight = insightCard(value("aiReports").toArray(), [holder] {
            // Climbs from the card through its parents to the screen that owns the tabs. If there
            // is none, or the card is gone, the tap does nothing.
            for (QWidget* w = holder->data(); w; w = w->parentWidget())
                if (auto* screen = qobject_cast<AnalyticsScreen*>(w)) {
                    screen->setCurrentIndex(7);
                    return;
                }
        });
        *holder = insight;
    }
    // Covers both cases: no card installed, and an installed one that returned null.
    if (!insight) insight = panelOf({pcTitle(tx("v4_ai_insight")), grey(tx("v4_no_ai_report"), 14, 3)});
    return {figures, gap(16), equalRow({{revenuePc(), 3}, {categoriesPc(), 2}}), gap(16),
            equalRow({{bestsellers(), 3}, {insight, 2}}), gap(16)};
}

// ---- Sales sections ------------------------------------------------------------

QWidget* OverviewTab::kpis()
{
    const QJsonObject ov = asMap(value("overview"));
    const QJsonObject changes = asMap(ov.value("changes"));
    // A change that is missing or not a number becomes an empty optional, so the tile can tell
    // "unknown" from a change of zero.
    const auto change = [&](const char* key) {
        const QJsonValue v = changes.value(QLatin1String(key));
        return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
    };
    return kpiGrid({new Kpi({tx("an_kpi_revenue"), money(ov.value("revenue")), change("revenue"), true}),
                    new Kpi({tx("an_kpi_orders"), core::groupDigits(num(ov, "orderCount")), change("orderCount"), true}),
                    new Kpi({tx("an_kpi_units"), core::formatQty(num(ov, "unitsSold")), change("unitsSold"), true}),
                    new Kpi({tx("an_kpi_new_customers"), core::groupDigits(num(ov, "newCustomers")), change("newCustomers"), true}),
                    new Kpi({tx("an_kpi_aov"), money(ov.value("aov")), change("aov"), true})},
                   5, windowWidth(), 120);
}

QWidget* OverviewTab::revenue()
{
    // The single-line counterpart of revenuePc(): it reads the same "chart" answer but has no
    // previous period, and its tip adds the number of orders.
    const QList<QJsonObject> points = asList(value("chart"));
    if (points.isEmpty()) return new AnCard(tx("an_chart_revenue"), emptyLine(tx("an_no_data_period")));
    AnChart::Spec spec;
    spec.kind = ChartKind::Line;
    spec.height = 220;
    spec.legend = true;
    ChartSeries s{tx("an_kpi_revenue"), {}, rgb(kBlue), false, true};
    for (const QJsonObject& p : points) {
        const QDate d = dateOf(p, "date");
        spec.labels << dayMonth(d.isValid() ? d : QDate::currentDate());
        s.values << num(p, "revenue");
    }
    spec.series = {s};
    // Captured by value for the later calls. A point without a count reads as 0 orders.
    spec.tip = [points](int i) {
        if (i < 0 || i >= points.size()) return QString();
        const QDate d = dateOf(points[i], "date");
        return (d.isValid() ? fullDate(d) : QString()) + QStringLiteral(" · ") + money(points[i].value("revenue")) +
               QStringLiteral(" · ") + (points[i].contains("count") ? asSent(points[i].value("count")) : QStringLiteral("0")) +
               QLatin1Char(' ') + tx("an_orders_word");
    };
    return new AnCard(tx("an_chart_revenue"), chart(QStringLiteral("revenue"), spec));
}

QWidget* OverviewTab::topProducts()
{
    // Keeps the server's order and takes ten at most. The text shows the formatted sum, while the
    // plain number beside it is what the bar is drawn from.
    const QList<QJsonObject> rows = asList(value("products")).mid(0, 10);
    if (rows.isEmpty()) return new AnCard(tx("an_chart_top_products"), emptyLine(tx("an_no_data")));
    QList<Bars::Row> bars;
    for (const QJsonObject& p : rows) bars.append({productTitle(p), money(p.value("revenue")), num(p, "revenue")});
    return new AnCard(tx("an_chart_top_products"), new Bars(bars, false));
}

// Reads the same "products" answer as topProducts() but ranks by quantity. Without products it
// returns null and no card, so the list made by body() can contain a null entry.
QWidget* OverviewTab::topByQty()
{
    QList<QJsonObject> rows = asList(value("products"));
    if (rows.isEmpty()) return nullptr;
    // Sorts a local copy, which leaves the order seen by the other product cards alone.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return num(a, "quantity") > num(b, "quantity"); });
    QList<AnRow> table;
    for (int i = 0; i < std::min<int>(10, int(rows.size())); ++i)
        table.append({{QString::number(i + 1) + QStringLiteral(". ") + productTitle(rows[i]), money(rows[i].value("revenue")),
                       core::formatQty(num(rows[i], "quantity"))}});
    return new AnCard(tx("an_chart_top_qty"), new AnTable({tx("an_col_product"), tx("an_kpi_revenue"), tx("an_col_qty")}, table,
                                                          {4, 2, 1}, windowWidth() >= 700));
}

QWidget* OverviewTab::categories()
{
    const QList<QJsonObject> rows = asList(value("categories"));
    if (rows.isEmpty()) return new AnCard(tx("an_chart_categories"), emptyLine(tx("an_no_data")));
    QList<Bars::Row> bars;
    // A category without a name field is shown as a dash and still counts.
    for (const QJsonObject& c : rows)
        bars.append({c.contains("name") ? str(c, "name") : QStringLiteral("-"), money(c.value("revenue")), num(c, "revenue")});
    return new AnCard(tx("an_chart_categories"), new Bars(bars, false));
}

QWidget* OverviewTab::payments()
{
    QList<NamedAmount> rows;
    for (const QJsonObject& p : asList(value("payments"))) rows.append({paymentLabel(p), num(p, "amount"), p});
    // Shortened before the total and the ring are made, so ring, legend and percentages describe
    // the same rows.
    rows = withOther(rows, 6, tx("an_other"));
    if (rows.isEmpty()) return new AnCard(tx("an_chart_payments"), emptyLine(tx("an_no_data")));
    double total = 0;
    QList<double> values;
    for (const NamedAmount& r : rows) {
        total += r.amount;
        values << r.amount;
    }
    // The empty widgets on both sides take equal stretch and so keep the ring in the middle.
    QList<QWidget*> items{row({{new QWidget, 1}, {new Donut(values, shortNum(total), 180), 0}, {new QWidget, 1}}), gap(12)};
    for (int i = 0; i < rows.size(); ++i) {
        auto* share = grey(sharePercent(rows[i].amount, total), 14, 1, Qt::AlignTrailing);
        share->setFixedWidth(44);
        // The dot takes its colour by position, so the legend must keep the order of the values
        // given to the ring.
        items << row({{legendDot(chart::donutColor(i), QString()), 0},
                      {text(rows[i].name), 1},
                      {text(money(rows[i].amount), 14, 600), 0},
                      {share, 0}},
                     8)
              << gap(6);
    }
    return new AnCard(tx("an_chart_payments"), columnOf(items));
}

QWidget* OverviewTab::hourly()
{
    const QList<QJsonObject> rows = asList(value("hourly"));
    if (rows.isEmpty()) return new AnCard(tx("an_chart_hourly"), emptyLine(tx("an_no_data")));
    // Prefers the label the server sent and builds one from the hour otherwise. The axis and the
    // tip share it, so they name an hour alike.
    const auto label = [](const QJsonObject& r) {
        return r.contains("label") ? str(r, "label") : hourLabel(core::wholeCount(num(r, "hour")));
    };
    AnChart::Spec spec;
    spec.kind = ChartKind::Columns;
    spec.height = 180;
    spec.legend = true;
    ChartSeries s{tx("an_kpi_revenue"), {}, rgb(kBlue)};
    for (const QJsonObject& r : rows) {
        spec.labels << label(r);
        s.values << num(r, "revenue");
    }
    spec.series = {s};
    spec.tip = [rows, label](int i) {
        if (i < 0 || i >= rows.size()) return QString();
        return label(rows[i]) + QStringLiteral(" · ") + money(rows[i].value("revenue")) + QStringLiteral(" · ") +
               (rows[i].contains("count") ? asSent(rows[i].value("count")) : QStringLiteral("0")) + QLatin1Char(' ') +
               tx("an_orders_word");
    };
    return new AnCard(tx("an_chart_hourly"), chart(QStringLiteral("hourly"), spec));
}

QWidget* OverviewTab::funnel()
{
    const QJsonObject f = asMap(value("funnel"));
    const double total = num(f, "total");
    // Leaving here also protects the division by total below.
    if (total == 0) return new AnCard(tx("an_chart_funnel"), emptyLine(tx("an_no_data")));
    QList<Bars::Row> rows;
    const std::pair<const char*, const char*> steps[] = {{"an_funnel_total", "total"},
                                                         {"an_funnel_active", "activePeriod"},
                                                         {"an_funnel_repeat", "repeatAll"},
                                                         {"an_funnel_loyal", "loyal"}};
    // Each step is measured against the total and not against the step before it: with a total of
    // 200, 30 loyal customers read "30 (15%)".
    for (const auto& [label, key] : steps) {
        const double v = num(f, key);
        rows.append({tx(label), core::groupDigits(v) + QStringLiteral(" (") + QString::number(core::wholeNumber(v / total * 100)) +
                                    QStringLiteral("%)"),
                     v});
    }
    return new AnCard(tx("an_chart_funnel"), new Bars(rows, false));
}

QWidget* OverviewTab::channels()
{
    const QList<QJsonObject> rows = asList(value("channels"));
    if (rows.isEmpty()) return new AnCard(tx("an_channels_title"), emptyLine(tx("an_no_data")));
    double total = 0;
    // Summed first, as each row's percentage needs the complete total.
    for (const QJsonObject& r : rows) total += num(r, "revenue");
    QList<Bars::Row> bars;
    for (const QJsonObject& r : rows) {
        const QString ch = str(r, "channel");
        // Only these four channels have their translation key built from the code. Another one is
        // shown as the server sent it.
        const bool known = ch == QLatin1String("pos") || ch == QLatin1String("manual") || ch == QLatin1String("online") ||
                           ch == QLatin1String("import");
        const QString name = known ? core::tr(QStringLiteral("an_channel_") + ch) : ch;
        // Percentages are made whole row by row, so they need not add up to 100: three equal
        // channels show 33% each.
        bars.append({name + QStringLiteral(" · ") + (r.contains("count") ? asSent(r.value("count")) : QStringLiteral("0")) +
                         QStringLiteral(" · ") + money(r.value("aov")),
                     money(r.value("revenue")) + QStringLiteral("  ") +
                         QString::number(total > 0 ? core::wholeNumber(num(r, "revenue") / total * 100) : 0) + QLatin1Char('%'),
                     num(r, "revenue")});
    }
    return new AnCard(tx("an_channels_title"), new Bars(bars, true));
}

QWidget* OverviewTab::basket()
{
    // Each entry is a pair of products, a and b, with the number of times the server counted them
    // together. Six are shown at most, in the order received.
    const QList<QJsonObject> rows = asList(value("basket")).mid(0, 6);
    if (rows.isEmpty()) return new AnCard(tx("an_basket_title"), emptyLine(tx("an_basket_empty")));
    QList<QWidget*> items;
    for (const QJsonObject& r : rows)
        items << row({{column({text(str(r, "a"), 14, 500), grey(QStringLiteral("+ ") + str(r, "b"))}, 2), 1},
                      {badge(QStringLiteral("×") + asSent(r.value("count")), rgb(kBlue)), 0}},
                     8)
              << gap(10);
    return new AnCard(tx("an_basket_title"), columnOf(items));
}

QWidget* OverviewTab::geo()
{
    const QList<QJsonObject> rows = asList(value("geo")).mid(0, 8);
    if (rows.isEmpty()) return new AnCard(tx("an_geo_title"), emptyLine(tx("an_geo_empty")));
    QList<Bars::Row> bars;
    // The bar is given the count and not the revenue, unlike the product and category cards.
    for (const QJsonObject& r : rows)
        bars.append({str(r, "district"), asSent(r.value("count")) + QStringLiteral(" · ") + money(r.value("revenue")), num(r, "count")});
    return new AnCard(tx("an_geo_title"), new Bars(bars, false));
}

// ---- Customers and stock ---------------------------------------------------------

QWidget* OverviewTab::abc()
{
    const QJsonObject a = asMap(value("abc"));
    // Tints the background with the text's own colour at 8 percent. The palette entry shows only
    // because autoFillBackground is on; a plain widget would not paint it.
    const auto tile = [](const QJsonValue& v, const char* label, QRgb color) {
        auto* t = column({text(asSent(v), 20, 700, rgb(color), 1, Qt::AlignHCenter), text(tx(label), 12, 400, rgb(color), 2, Qt::AlignHCenter)},
                         2, QMargins(8, 10, 8, 10));
        t->setAutoFillBackground(true);
        QPalette pal = t->palette();
        QColor fill = rgb(color);
        fill.setAlphaF(0.08f);
        pal.setColor(QPalette::Window, fill);
        t->setPalette(pal);
        return t;
    };
    QList<QWidget*> items{equalRow({{tile(a.value("a"), "an_abc_a", kGreen), 1},
                                    {tile(a.value("b"), "an_abc_b", 0xFFFF8F00), 1},
                                    {tile(a.value("c"), "an_abc_c", kGrey), 1}},
                                   8),
                          gap(8)};
    const QList<QJsonObject> top = asList(a.value("topA")).mid(0, 5);
    if (top.isEmpty()) items << emptyLine(tx("an_no_data"));
    QWidget* self = this;
    for (const QJsonObject& r : top) {
        const QString id = str(r, "productId");
        std::function<void()> tap;
        // A row without a product id gets an empty action, so its name is shown without leading
        // anywhere.
        if (!id.isEmpty()) tap = [self, id] { openProduct(self, id); };
        auto* share = text(asSent(r.value("share")) + QLatin1Char('%'), 14, 600, rgb(kGreen), 1, Qt::AlignTrailing);
        share->setFixedWidth(52);
        items << row({{column({link(str(r, "name"), tap), grey(money(r.value("revenue")))}), 1}, {share, 0}}) << gap(6);
    }
    return new AnCard(tx("an_abc_title"), columnOf(items));
}

QWidget* OverviewTab::rfm()
{
    // The answer holds the sizes under "counts" and each segment's customers in a list under the
    // segment's own key, so one key serves both lookups.
    const QJsonObject r = asMap(value("rfm"));
    const QJsonObject counts = asMap(r.value("counts"));
    // The title is a translation key, and the same key with "_hint" added gives the description.
    struct Seg {
        const char* key;
        const char* title;
        QRgb color;
    };
    const Seg segs[] = {{"champions", "an_rfm_champions", 0xFF4CAF50},
                        {"loyal", "an_rfm_loyal", 0xFF2196F3},
                        {"atRisk", "an_rfm_at_risk", 0xFFF44336},
                        {"newCustomers", "an_rfm_new", kBlue},
                        {"hibernating", "an_rfm_sleeping", 0xFF607D8B}};
    QList<QWidget*> tiles;
    for (const Seg& s : segs) {
        // The large number on the tile comes from the counts. The customer list supplies the
        // names, three at most here, and the entries of the sheet.
        const int count = core::wholeCount(num(counts, s.key));
        const QList<QJsonObject> customers = asList(r.value(QLatin1String(s.key)));
        QList<QWidget*> lines{text(tx(s.title), 14, 700, rgb(s.color)), text(QString::number(count), 22, 700),
                              grey(core::tr(QLatin1String(s.title) + QStringLiteral("_hint")), 12, 4)};
        for (int i = 0; i < std::min<int>(3, int(customers.size())); ++i) lines << text(str(customers[i], "name"));
        auto* inner = columnOf(lines, 2, QMargins(12, 10, 12, 10));
        // The cast depends on columnOf() making a vertical box layout. The stretch keeps the lines
        // at the top when the tile grows with its row.
        static_cast<QVBoxLayout*>(inner->layout())->addStretch(1);
        std::function<void()> tap;
        // An empty segment gets no action, and SegmentTile then stays inert.
        if (count != 0) {
            QPointer<QWidget> self(this);
            const QString title = tx(s.title);
            // The customers are copied into the action, so the sheet shows the list this tile was
            // built from.
            tap = [self, title, customers] {
                if (self) kit::detach(self, showSegmentSheet(self, title, customers));
            };
        }
        tiles << new SegmentTile(rgb(s.color), inner, std::move(tap));
    }
    return new AnCard(tx("an_rfm_title"), kpiGrid(tiles, 5, windowWidth(), 150 + 12));
}

QWidget* OverviewTab::concentration()
{
    const QJsonObject c = asMap(value("concentration"));
    const double topShare = num(c, "topShare");
    // Tested from the top down: 35 is red, 20 and 25 are amber, 19.9 is green. The warning below
    // starts at the same 20, so the two limits belong together.
    const QRgb color = topShare >= 30 ? kRed : topShare >= 20 ? kAmber : kGreen;
    // The 'g' format drops trailing zeros: 20 prints as "20" and 23.5 as "23.5". With a share of
    // zero there is no text at all.
    QWidget* trailing = topShare > 0 ? text(QString::number(topShare, 'g', 15) + QStringLiteral("% ") + tx("an_conc_top_share"), 14, 600,
                                            rgb(color))
                                     : nullptr;
    const QList<QJsonObject> top = asList(c.value("top"));
    if (top.isEmpty()) return new AnCard(tx("an_conc_title"), emptyLine(tx("an_no_data")), trailing);
    QList<QWidget*> items;
    if (topShare >= 20) {
        auto* warn = column({text(tx("an_conc_warn"), 14, 400, rgb(kAmber), 4)}, 0, QMargins(12, 10, 12, 10));
        warn->setAutoFillBackground(true);
        QPalette pal = warn->palette();
        // An alpha of 31 out of 255 leaves about 12 percent of the colour, enough for a tint
        // behind the text.
        pal.setColor(QPalette::Window, QColor(0xFF, 0xC1, 0x07, 31));
        warn->setPalette(pal);
        items << warn << gap(8);
    }
    QWidget* self = this;
    // The position shown is the place in the received list plus one, so the ranking is the
    // server's and is not sorted again here.
    for (int i = 0; i < top.size(); ++i) {
        const QString id = str(top[i], "customerId");
        std::function<void()> tap;
        if (!id.isEmpty()) tap = [self, id] { openCustomer(self, id); };
        auto* pos = grey(QString::number(i + 1) + QLatin1Char('.'));
        pos->setFixedWidth(24);
        auto* share = text(asSent(top[i].value("share")) + QLatin1Char('%'), 14, 600, style::ink(), 1, Qt::AlignTrailing);
        share->setFixedWidth(48);
        items << row({{pos, 0}, {column({link(str(top[i], "name"), tap), grey(money(top[i].value("revenue")))}), 1}, {share, 0}}) << gap(6);
    }
    return new AnCard(tx("an_conc_title"), columnOf(items), trailing);
}

QWidget* OverviewTab::inquiries()
{
    // Unlike most cards here this one has no line for missing data; it shows its three figures and
    // the conversion whatever the answer holds.
    const QJsonObject q = asMap(value("inquiries"));
    const auto figure = [](const QJsonValue& v, const char* caption, QColor color) {
        return column({text(asSent(v), 22, 700, std::move(color), 1, Qt::AlignHCenter), grey(tx(caption), 14, 2, Qt::AlignHCenter)}, 2);
    };
    auto* conv = row({{text(tx("an_inq_conversion"), 14, 400, style::ink(), 2), 1},
                      {text(asSent(q.value("conversionRate")) + QLatin1Char('%'), 16, 700, rgb(kBlue)), 0}});
    auto* box = column({conv}, 0, QMargins(12, 10, 12, 10));
    // Without this flag the page colour put into the palette below would not be painted.
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, style::page());
    box->setPalette(pal);
    return new AnCard(tx("an_inq_title"), column({equalRow({{figure(q.value("total"), "an_inq_total", style::ink()), 1},
                                                             {figure(q.value("resolved"), "an_inq_resolved", rgb(kBlue)), 1},
                                                             {figure(q.value("sold"), "an_inq_sold", rgb(kGreen)), 1}},
                                                            8),
                                                   gap(12), box}));
}

QWidget* OverviewTab::deadStock()
{
    const QJsonObject d = asMap(value("dead"));
    // The frozen sum is the server's figure for the stock as a whole. The card lists six items at
    // most, so their sums can come to less.
    const double frozen = num(d, "totalFrozen");
    QWidget* trailing = frozen > 0 ? text(tx("an_dead_frozen") + core::colon() + money(frozen), 14, 400, rgb(kAmber)) : nullptr;
    const QList<QJsonObject> items = asList(d.value("items")).mid(0, 6);
    if (items.isEmpty()) return new AnCard(tx("an_dead_title"), emptyLine(tx("an_dead_empty"), rgb(kGreen)), trailing);
    QList<QWidget*> rows;
    QWidget* self = this;
    for (const QJsonObject& i : items) {
        const QString id = str(i, "productId");
        std::function<void()> tap;
        if (!id.isEmpty()) tap = [self, id] { openProduct(self, id); };
        rows << row({{column({link(str(i, "name"), tap), grey(core::formatQty(num(i, "qty")) + QLatin1Char(' ') + tx("pcs"))}), 1},
                     {text(money(i.value("frozenSum")), 14, 600, rgb(kAmber)), 0}})
             << gap(6);
    }
    return new AnCard(tx("an_dead_title"), columnOf(rows), trailing);
}

QWidget* OverviewTab::storeInsights()
{
    const QJsonObject ins = asMap(value("insights"));
    // A missing kind is treated as low stock, and a kind not known here ends in the same branch
    // for title, icon and rows. A new kind has to be added in each of these places.
    const QString kind = ins.contains("kind") ? str(ins, "kind") : QStringLiteral("low_stock");
    const char* title = kind == QLatin1String("birthdays") ? "an_ins_birthdays" : kind == QLatin1String("dead_stock") ? "an_ins_dead" : "an_ins_low";
    const char32_t glyph = kind == QLatin1String("birthdays") ? 58180 : kind == QLatin1String("dead_stock") ? 57747 : 57641;
    const QList<QJsonObject> items = asList(ins.value("items"));
    if (items.isEmpty()) return new AnCard(tx(title), emptyLine(tx("an_ins_empty")), style::icon(glyph, 18, rgb(kBlue)));
    QList<QWidget*> rows;
    for (const QJsonObject& i : items) {
        QString left = str(i, "name");
        QString right;
        QColor color = rgb(kGrey);
        if (kind == QLatin1String("birthdays")) {
            // Zero days is written as "today" and not as a count.
            right = num(i, "daysUntil") == 0 ? tx("an_today") : asSent(i.value("daysUntil")) + QLatin1Char(' ') + tx("an_days_short");
        } else if (kind == QLatin1String("dead_stock")) {
            // An item without daysIdle has no number of days to show, so the infinity sign takes
            // its place.
            right = core::formatQty(num(i, "qty")) + QStringLiteral(" · ") +
                    (i.contains("daysIdle") ? asSent(i.value("daysIdle")) : QStringLiteral("∞")) + QLatin1Char(' ') + tx("an_days_short");
        } else {
            if (i.contains("location")) left += QStringLiteral(" · ") + str(i, "location");
            right = core::formatQty(num(i, "qty"));
            // Red marks an item that has run out, orange one that is merely low; zero already
            // counts as run out.
            color = rgb(num(i, "qty") <= 0 ? 0xFFF44336 : 0xFFEF6C00);
        }
        rows << row({{text(left), 1}, {text(right, 14, 600, color), 0}}) << gap(6);
    }
    return new AnCard(tx(title), columnOf(rows), style::icon(glyph, 18, rgb(kBlue)));
}

// Counts the days to the next such date, with today giving 0. On 20 December a holiday on 7
// January has passed for this year, so next year's is taken: 18 days. The month must be 1 to 12.
int daysUntil(int month, int day, const QDate& today)
{
    // Adding days to the first of the month always lands on a real date, where building it
    // directly could give an invalid one. 29 February becomes 1 March in an ordinary year.
    QDate d = QDate(today.year(), month, 1).addDays(day - 1);
    if (d < today) d = QDate(today.year() + 1, month, 1).addDays(day - 1);
    return int(today.daysTo(d));
}

// Turns the typed fields into the JSON that is sent, or nothing when they do not make a holiday.
// The form uses it both to enable its button and to read the result, so the two cannot disagree. A
// day is checked against 1 to 31 whatever the month, and daysUntil() carries surplus days into the
// next one.
std::optional<QJsonObject> holidayOf(const QString& name, const QString& day, const QString& month, const QString& note)
{
    bool dayOk = false, monthOk = false;
    const int d = day.trimmed().toInt(&dayOk);
    const int m = month.trimmed().toInt(&monthOk);
    if (name.trimmed().isEmpty() || !dayOk || !monthOk || d < 1 || d > 31 || m < 1 || m > 12) return std::nullopt;
    QJsonObject h{{"name", name.trimmed()}, {"month", m}, {"day", d}};
    // A blank note is left out of the object instead of being sent as an empty text.
    if (!note.trimmed().isEmpty()) h.insert(QStringLiteral("note"), note.trimmed());
    return h;
}

// Lays the offline changes over the loaded calendar: added holidays are joined on, deleted ones
// dropped by id, and the result is put in order of nearness. Holidays equally near keep their
// order.
QList<QJsonObject> OverviewTab::holidayList() const
{
    QList<QJsonObject> list;
    for (const QJsonObject& h : asList(value("calendar")) + addedHolidays_)
        if (!hiddenHolidays_.contains(str(h, "id"))) list.append(h);
    std::stable_sort(list.begin(), list.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return num(a, "daysUntil") < num(b, "daysUntil"); });
    return list;
}

namespace {

// The shop's own holiday: name, day, month and note. "save" (only while the
// fields make a holiday) closes it with the holiday read from the fields at
// that moment.
QWidget* holidayForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("holidayDialog"));
    auto* v = new QVBoxLayout(form);
    v->setContentsMargins(24, 0, 24, 0);
    v->setSpacing(12);
    v->addWidget(text(tx("an_cal_add"), 17, 600));
    const auto field = [&](const char* label, QLineEdit* edit) { v->addWidget(column({grey(tx(label), 12), edit}, 2)); };
    auto* name = new QLineEdit;
    auto* day = new QLineEdit;
    auto* month = new QLineEdit;
    auto* note = new QLineEdit;
    name->setObjectName(QStringLiteral("holidayName"));
    day->setObjectName(QStringLiteral("holidayDay"));
    month->setObjectName(QStringLiteral("holidayMonth"));
    note->setObjectName(QStringLiteral("holidayNote"));
    // The hint only steers on-screen keyboards. Letters can still be typed, so holidayOf() has to
    // refuse them.
    day->setInputMethodHints(Qt::ImhDigitsOnly);
    month->setInputMethodHints(Qt::ImhDigitsOnly);
    field("an_cal_name", name);
    v->addWidget(row({{column({grey(tx("an_cal_day"), 12), day}, 2), 1}, {column({grey(tx("an_cal_month"), 12), month}, 2), 1}}, 12));
    field("an_cal_note", note);
    auto* cancel = new QPushButton(tx("cancel"));
    cancel->setObjectName(QStringLiteral("holidayCancel"));
    auto* save = new QPushButton(tx("save"));
    save->setObjectName(QStringLiteral("holidaySave"));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    kit::setButtonKind(save, kit::ButtonKind::filled);
    QObject::connect(cancel, &QPushButton::clicked, form, [form] { kit::Navigator::popFrom(form); });
    // The fields are read again at the click, and nothing closes unless they still make a holiday.
    // The holiday itself is the result the dialog hands back.
    QObject::connect(save, &QPushButton::clicked, form, [form, name, day, month, note] {
        if (const auto holiday = holidayOf(name->text(), day->text(), month->text(), note->text()))
            kit::Navigator::popFrom(form, QVariant(*holiday));
    });
    // The note is passed empty because it has no bearing on whether the fields are complete.
    const auto check = [=] { save->setEnabled(holidayOf(name->text(), day->text(), month->text(), {}).has_value()); };
    for (QLineEdit* e : {name, day, month}) {
        QObject::connect(e, &QLineEdit::textChanged, form, check);
        // Return goes through the button's click, which does nothing while the button is disabled.
        QObject::connect(e, &QLineEdit::returnPressed, save, &QPushButton::click);
    }
    QObject::connect(note, &QLineEdit::returnPressed, save, &QPushButton::click);
    // Run once by hand, since the empty fields have not sent a change yet and the button would
    // start out enabled.
    check();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    v->addLayout(buttons);
    name->setFocus();
    return form;
}

}  // namespace

QCoro::Task<> OverviewTab::addHoliday()
{
    // Checked after each wait below; the tab may go away while the dialog is open or the request
    // is under way.
    QPointer<OverviewTab> self(this);
    std::optional<QJsonObject> holiday;
    // When askHoliday is set it supplies the answer in place of the dialog.
    if (askHoliday) {
        holiday = askHoliday();
    } else {
        kit::ModalRoute::Options options;
        options.width = 420;
        auto shown = kit::showAppDialog(this, holidayForm(), options);
        const QVariant answer = co_await std::move(shown);
        // Closing without saving gives no usable object, so holiday stays empty and nothing is
        // sent.
        if (answer.canConvert<QJsonObject>() && !answer.toJsonObject().isEmpty()) holiday = answer.toJsonObject();
    }
    if (!holiday || !self) co_return;
    try {
        auto task = core::Api::instance().post(QStringLiteral("/analytics/custom-holidays"), *holiday);
        const QJsonValue answer = co_await std::move(task);
        if (!self) co_return;
        // A queued answer means the server has not got the holiday yet, so a reload would not show
        // it. A local copy is shown in the meantime.
        if (answer.isObject() && answer.toObject().value(QStringLiteral("_queued")).toBool()) {
            QJsonObject shown = *holiday;
            // The copy is given the fields the card reads from the server's entries. Without the
            // id and the custom mark it would have no delete button, and deleteHoliday() could not
            // find it again.
            shown.insert(QStringLiteral("id"), answer.toObject().value(QStringLiteral("id")));
            shown.insert(QStringLiteral("custom"), true);
            shown.insert(QStringLiteral("_queued"), true);
            shown.insert(QStringLiteral("daysUntil"), daysUntil(holiday->value("month").toInt(), holiday->value("day").toInt()));
            self->addedHolidays_.append(shown);
            self->rebuild();
        } else {
            // The server has answered, so its calendar is loaded again and brings the new holiday
            // with its own fields.
            self->startReload();
        }
    } catch (const core::ApiException& e) {
        // The tab may be gone by the time the error arrives, and then there is nowhere to show it.
        if (self) style::toast(self, errorText(e), true);
    }
}

// Takes the id by value, because the coroutine goes on after the caller's string may have ended.
QCoro::Task<> OverviewTab::deleteHoliday(QString id)
{
    QPointer<OverviewTab> self(this);
    try {
        auto task = core::Api::instance().del(QStringLiteral("/analytics/custom-holidays/") + core::pathSegment(id));
        const QJsonValue answer = co_await std::move(task);
        if (!self) co_return;
        if (answer.isObject() && answer.toObject().value(QStringLiteral("_queued")).toBool()) {
            // Both lists are needed: hiding the id covers an entry from the loaded calendar, and
            // the removal below drops one that was itself added offline.
            self->hiddenHolidays_.append(id);
            self->addedHolidays_.erase(std::remove_if(self->addedHolidays_.begin(), self->addedHolidays_.end(),
                                                      [&](const QJsonObject& h) { return str(h, "id") == id; }),
                                       self->addedHolidays_.end());
            self->rebuild();
        } else {
            self->startReload();
        }
    } catch (const core::ApiException& e) {
        if (self) style::toast(self, errorText(e), true);
    }
}

QWidget* OverviewTab::holidays()
{
    // What was written offline shows until the next load brings the server's calendar.
    if (holidaysVersion_ != version()) {
        // The lists belong to one load. Comparing versions lets them outlast a plain rebuild() and
        // clears them when a new answer is shown.
        holidaysVersion_ = version();
        addedHolidays_.clear();
        hiddenHolidays_.clear();
    }
    const QList<QJsonObject> list = holidayList();
    QList<QWidget*> rows;
    if (list.isEmpty()) rows << emptyLine(tx("an_no_data"));
    for (const QJsonObject& h : list) {
        const double days = num(h, "daysUntil");
        // Up to 7 days is red, 8 to 30 orange, later ones grey.
        const QRgb color = days <= 7 ? kRed : days <= 30 ? 0xFFFF6F00 : kGrey;
        QList<std::pair<QWidget*, int>> nameRow{{text(str(h, "name"), 14, 500), 0}};
        // The badges add up: a holiday added offline carries both the "yours" and the "queued"
        // one.
        if (h.value("custom").toBool()) nameRow.push_back({badge(tx("an_cal_yours"), rgb(kBlue)), 0});
        if (h.value("_queued").toBool()) nameRow.push_back({badge(tx("an_queued"), rgb(0xFFEF6C00)), 0});
        QWidget* name = equalRow(nameRow, 6);
        // The cast depends on equalRow() making a horizontal box layout. The trailing stretch
        // keeps the badges next to the name instead of spread over the row.
        static_cast<QHBoxLayout*>(name->layout())->addStretch(1);
        QList<QWidget*> left{name};
        if (!str(h, "note").isEmpty()) left << grey(str(h, "note"), 14, 2);
        // Stays null for holidays that cannot be deleted, and row() is then passed a null widget.
        QWidget* remove = nullptr;
        const QString id = str(h, "id");
        // Only the shop's own holidays can be deleted, and the id is needed for the request's
        // path.
        if (h.value("custom").toBool() && !id.isEmpty()) {
            auto* b = new QToolButton;
            b->setObjectName(QStringLiteral("holidayDelete"));
            b->setToolTip(tx("delete"));
            b->setAutoRaise(true);
            b->setFixedSize(32, 32);
            auto* glyph = style::icon(57742, 18, rgb(kGrey));
            // The icon is a widget lying on the button and would take the clicks; this lets them
            // through.
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* gl = new QHBoxLayout(b);
            gl->setContentsMargins(0, 0, 0, 0);
            gl->addWidget(glyph, 0, Qt::AlignCenter);
            connect(b, &QToolButton::clicked, this, [this, id] { deleteHoliday(id); });
            remove = b;
        }
        rows << row({{columnOf(left, 2), 1},
                     {badge(tx("an_cal_in") + QLatin1Char(' ') + asSent(h.value("daysUntil")) + QLatin1Char(' ') + tx("an_days_short"),
                            rgb(color)),
                      0},
                     {remove, 0}})
             << gap(8);
    }
    auto* add = new QToolButton;
    add->setObjectName(QStringLiteral("holidayAdd"));
    add->setText(tx("an_cal_add"));
    add->setAutoRaise(true);
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QToolButton::clicked, this, [this] { kit::detach(this, addHoliday()); });
    return new AnCard(tx("an_cal_title"), columnOf(rows), add);
}

QList<QWidget*> OverviewTab::body()
{
    const int w = windowWidth();
    // Must follow the same test as requests(), because only one of the two answers was asked for.
    QWidget* lastLeft = core::Session::instance().isFlowerShop() ? holidays() : storeInsights();
    QList<QWidget*> tail{sectionTitle(tx("an_deep")), rfm(),           pair(abc(), channels(), w),
                         pair(basket(), deadStock(), w), pair(geo(), concentration(), w), pair(lastLeft, inquiries(), w)};
    QList<QWidget*> out;
    // The desktop block already shows products and categories in its own form, so this branch
    // leaves out topProducts() and categories(), as well as kpis() and revenue(). The tail is
    // common to both layouts.
    if (isPc()) {
        out << pcTop();
        out << pair(payments(), funnel(), w) << topByQty() << hourly();
    } else {
        out << kpis() << revenue() << pair(topProducts(), payments(), w) << topByQty() << pair(funnel(), categories(), w)
            << hourly();
    }
    out << tail;
    return out;
}

}  // namespace analytics
