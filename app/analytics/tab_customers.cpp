/*
 * Builds the customer tab from replies stored under short keys: requests() names each call and its
 * key, and body() and pcTop() read the same keys through value(), so both sides must change
 * together. body() lays out the ltv figures, the cohort table and the churn section, and on PC
 * puts the panels of pcTop() in front. The chosen churn window lives in days_, which feeds the
 * churn query, the headline and the chips. churnAnchor_ links the two halves: body() points it at
 * the churn heading, and the button made in pcTop() scrolls there when clicked.
 */
#include "analytics/an_parts.h"
#include "analytics/analytics_models.h"
#include "analytics/analytics_tabs.h"

#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/session.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace analytics {

using namespace parts;

namespace {

// A coloured cell with a centred text.
class HeatText : public QWidget {
public:
    // A width of 0 or less leaves the width to the layout, with 40 as the floor; the height is
    // fixed in both cases.
    HeatText(QString text, QColor fill, QColor color, int width, int height)
        : text_(std::move(text)), fill_(std::move(fill)), color_(std::move(color))
    {
        if (width > 0) setFixedWidth(width);
        setFixedHeight(height);
        // Runs after setFixedWidth(), which sets both limits, and lowers the minimum again: a cell
        // given 64 may end up between 40 and 64 wide.
        setMinimumWidth(40);
    }

protected:
    // Draws the rounded box first and the text over it. A fill with alpha 0 skips the box, which
    // is how the dash from retention() stands on the bare card.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Pulled in by one pixel on each side, so the smoothed edge stays inside the widget and
        // neighbouring cells do not touch.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (fill_.alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            p.fillPath(path, fill_);
        }
        p.setFont(style::font(14, 600));
        p.setPen(color_);
        style::drawText(p, box, Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor fill_, color_;
};

// Makes a month cell for the cohort table in body(). The opacity comes from the parsed number,
// while the label passes the JSON value itself to asSent(), without the whole-number step that
// cohortCell() applies.
QWidget* retention(const QJsonValue& v)
{
    const double value = core::asNum(v);
    QColor fill(0x4C, 0xAF, 0x50);
    fill.setAlphaF(float(retentionOpacity(value)));
    // The negated comparison sends zero, negative numbers and NaN alike to the dash.
    if (!(value > 0)) return new HeatText(QStringLiteral("-"), Qt::transparent, QColor(0, 0, 0, 66), 64, 32);
    return new HeatText(asSent(v) + QLatin1Char('%'), fill, QColor(0x1B, 0x5E, 0x20), 64, 32);
}

// Makes a month cell for the PC cohort table. No value gives a pale box without text, while a real
// 0 is still written as 0%, so a month without data stays distinct from a month in which nobody
// came back. Width 0 lets the grid column decide the size.
QWidget* cohortCell(std::optional<double> value)
{
    if (!value) return new HeatText({}, QColor(0xF2, 0xF5, 0xFB), Qt::transparent, 0, 32);
    QColor fill = rgb(kBlue);
    fill.setAlphaF(float(cohortOpacity(*value)));
    // The text colour is chosen on the unrounded value: 40 gives white, 39.9 still gives the dark
    // ink.
    return new HeatText(QString::number(core::wholeNumber(*value)) + QLatin1Char('%'), fill,
                        *value >= 40 ? QColor(Qt::white) : style::ink(), 0, 32);
}

}  // namespace

CustomersTab::CustomersTab() = default;

// Stores the window before calling changed(), so that requests() builds the churn query with the
// new number of days.
void CustomersTab::setChurnDays(int days)
{
    days_ = days;
    changed();
}

// The last three replies serve pcTop() alone, so other layouts do not ask for them. Funnel and
// overview use a fixed 30 days and do not follow days_, which narrows the churn call only.
QList<AnTab::Request> CustomersTab::requests()
{
    QList<Request> out{apiGet(QStringLiteral("ltv"), QStringLiteral("/analytics/ltv")),
                       apiGet(QStringLiteral("churn"), QStringLiteral("/analytics/churn"),
                              {{QStringLiteral("days"), QString::number(days_)}})};
    if (pcLayout()) {
        out.append(apiGet(QStringLiteral("rfm"), QStringLiteral("/analytics/rfm")));
        out.append(apiGet(QStringLiteral("funnel"), QStringLiteral("/analytics/funnel"), lastDays(30)));
        out.append(apiGet(QStringLiteral("overview"), QStringLiteral("/analytics/overview"), lastDays(30)));
    }
    return out;
}

// Builds the PC panels in reading order: the figures, then cohorts beside segments, then the best
// customers beside the churn summary. Both pairs share the width 3 to 2. The churn summary uses
// the same reply as the churn section in body(), so their counts agree.
QList<QWidget*> CustomersTab::pcTop()
{
    const QJsonObject ltv = asMap(value("ltv"));
    const QJsonObject funnel = asMap(value("funnel"));
    const QJsonObject overview = asMap(value("overview"));
    const QJsonObject rfm = asMap(value("rfm"));
    const QJsonObject counts = asMap(rfm.value("counts"));
    const QJsonObject churn = asMap(value("churn"));

    QWidget* figures = style::tileRow({figurePanel(0xE1A4, tx("v4_cu_active"), core::groupDigits(num(funnel, "activePeriod"))),
                                       figurePanel(0xE1A2, tx("an_rfm_new"), core::groupDigits(num(overview, "newCustomers"))),
                                       figurePanel(0xE145, tx("v4_cu_repeat"),
                                                   QString::number(core::wholeNumber(num(ltv, "repeatShare"))) + QLatin1Char('%')),
                                       figurePanel(0xE5AC, tx("an_kpi_aov"), money(overview.value("aov")))});

    const auto head = [](const char* title, const char* sub) {
        return column({text(tx(title), 20, 800, style::ink(), 2), grey(tx(sub), 14, 2)}, 2, QMargins(0, 0, 0, 16));
    };

    // Cohorts: the newest six.
    const QList<QJsonObject> cohorts = asList(ltv.value("cohorts"));
    QList<QWidget*> cohortItems{head("v4_cohort_title", "v4_cohort_sub")};
    if (cohorts.isEmpty()) {
        cohortItems << emptyLine(tx("an_no_data"));
    } else {
        auto* table = new QWidget;
        auto* grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(2);
        grid->setVerticalSpacing(2);
        grid->setColumnMinimumWidth(0, 110);
        grid->addWidget(grey(tx("v4_cohort")), 0, 0);
        // Months 0 to 3 land in grid columns 1 to 4, because column 0 holds the cohort name. Equal
        // stretch gives the four months the same share of the width.
        for (int n = 0; n < 4; ++n) {
            grid->addWidget(grey(tx("v4_month_n").replace(QStringLiteral("{n}"), QString::number(n)), 14, 1, Qt::AlignHCenter), 0, n + 1);
            grid->setColumnStretch(n + 1, 1);
        }
        // Takes the tail of the list: with 9 cohorts it starts at index 3 and keeps 3 to 8. These
        // are the newest six as long as the reply lists the oldest cohort first.
        const QList<QJsonObject> last = cohorts.size() > 6 ? cohorts.mid(cohorts.size() - 6) : cohorts;
        for (int r = 0; r < last.size(); ++r) {
            const QJsonObject& c = last[r];
            grid->addWidget(text(monthLabel(str(c, "cohort")) + QStringLiteral(" · ") + asSent(c.value("size")), 14, 500), r + 1, 0);
            // Month 0 is the cohort itself, so it is a constant 100 and not read from the reply.
            grid->addWidget(cohortCell(100.0), r + 1, 1);
            const char* keys[] = {"m1", "m2", "m3"};
            for (int k = 0; k < 3; ++k) {
                const QJsonValue v = c.value(QLatin1String(keys[k]));
                // Missing and null both become an empty optional before asNum() can turn them into
                // a number that would be drawn as a percentage.
                grid->addWidget(cohortCell(v.isUndefined() || v.isNull() ? std::nullopt : std::optional<double>(core::asNum(v))),
                                r + 1, k + 2);
            }
        }
        cohortItems << table;
    }
    QWidget* cohortPanel = panelOf(cohortItems);

    struct Seg {
        const char* label;
        double count;
    };
    // Four bars are made from five counts: champions are added to the loyal customers. With 10
    // new, 5 champions, 15 loyal, 10 at risk and 10 hibernating the total is 50 and the second bar
    // stands for 20.
    const Seg segs[] = {{"an_rfm_new", num(counts, "newCustomers")},
                        {"an_rfm_loyal", num(counts, "champions") + num(counts, "loyal")},
                        {"an_rfm_at_risk", num(counts, "atRisk")},
                        {"an_rfm_sleeping", num(counts, "hibernating")}};
    double total = 0;
    for (const Seg& s : segs) total += s.count;
    QList<QWidget*> segItems{head("v4_segments", "v4_segments_sub")};
    for (const Seg& s : segs) {
        // A long segment name goes on to a second line.
        auto* label = text(tx(s.label), 14, 500, style::ink(), 2);
        label->setFixedWidth(130);
        // The label takes a percentage and the bar below a fraction: 20 out of 50 gives 40 here
        // and 0.4 there. A total of 0 gives 0 in both and avoids the division.
        auto* pct = text(QString::number(total > 0 ? core::wholeNumber(s.count / total * 100) : 0) + QStringLiteral("% (") +
                             core::groupDigits(s.count) + QLatin1Char(')'),
                         14, 600, style::ink(), 1, Qt::AlignTrailing);
        pct->setFixedWidth(110);
        segItems << row({{label, 0}, {bar(total > 0 ? s.count / total : 0, 24), 1}, {pct, 0}}, 12) << gap(12);
    }
    QWidget* segPanel = panelOf(segItems);

    // The five customers who spent most.
    QList<QJsonObject> candidates;
    // A top customer can sit in any of the five groups, so the lists are joined before sorting.
    for (const char* key : {"champions", "loyal", "atRisk", "newCustomers", "hibernating"})
        candidates << asList(rfm.value(QLatin1String(key)));
    // Highest spending first. The sort is stable, so customers with equal amounts keep the order
    // of the groups above, a champion before a loyal customer.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return num(a, "monetary") > num(b, "monetary"); });
    QList<AnRow> rows;
    for (int i = 0; i < std::min<int>(5, int(candidates.size())); ++i) {
        const QJsonObject& c = candidates[i];
        QString name = str(c, "name");
        if (name.isEmpty()) name = str(c, "phone");
        if (name.isEmpty()) name = QStringLiteral("-");
        // The date is counted back from now: 3 days become 259200 seconds. The cast to qint64
        // comes before the multiplication, since a 32-bit product would overflow from 24856 days
        // on.
        const QDate last = QDateTime::currentDateTime().addSecs(-qint64(core::wholeCount(num(c, "recencyDays"))) * 86400).date();
        // Copied out of the row because the click handler runs after the local candidates list is
        // gone.
        const QString id = str(c, "customerId");
        QWidget* self = this;
        rows.append({{QString::number(i + 1), name, core::groupDigits(num(c, "frequency")),
                      AnCell::styled(money(c.value("monetary")), 600, style::ink(), Qt::AlignTrailing),
                      AnCell::styled(fullDate(last), 400, rgb(kGrey), Qt::AlignTrailing)},
                     [self, id] { openCustomer(self, id); }});
    }
    QList<QWidget*> ratingItems{head("v4_rating", "v4_rating_sub")};
    if (rows.isEmpty()) ratingItems << emptyLine(tx("an_no_data"));
    else
        ratingItems << new AnTable({QStringLiteral("№"), tx("an_col_customer"), tx("v4_col_purchases"), tx("v4_col_revenue"),
                                    tx("v4_col_last_visit")},
                                   rows, {1, 5, 2, 3, 3}, true, 2);
    QWidget* ratingPanel = panelOf(ratingItems);

    const double churned = num(churn, "churnedCount");
    QString headline = churned > 0 ? tx("v4_churn_head").replace(QStringLiteral("{n}"), core::groupDigits(churned))
                                    : tx("v4_churn_none");
    // Filled in after the choice between the two texts, so either of them may contain {d}.
    headline.replace(QStringLiteral("{d}"), QString::number(days_));
    QList<QWidget*> churnItems{row({{style::icon(0xE1A4, 28, rgb(kBlue)), 0}, {text(headline, 20, 800, style::ink(), 3), 1}}, 16)};
    if (churned > 0) {
        churnItems << gap(8) << grey(tx("v4_churn_text"), 14, 4);
        auto* open = style::outlinedButton(tx("v4_churn_open"), [this] {
            // Read at click time, not when the button is made: body() sets the anchor only after
            // pcTop() has returned.
            if (!churnAnchor_) return;
            QScrollBar* bar = scrollArea()->verticalScrollBar();
            // Mapping to the scrolled content, not to the viewport, gives a position that does not
            // depend on how far the page is scrolled now, which is what the bar's value measures.
            const int target = churnAnchor_->mapTo(scrollArea()->widget(), QPoint(0, 0)).y();
            // With no start value set, the animation begins at the bar's current value. The bar is
            // its parent, so it also goes away if the page is rebuilt while it is moving.
            auto* anim = new QPropertyAnimation(bar, "value", bar);
            anim->setDuration(300);
            // A heading near the end of the page cannot reach the top: a target of 1800 with a
            // maximum of 1500 stops at 1500, and the movement uses its full duration.
            anim->setEndValue(std::min(target, bar->maximum()));
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        });
        open->setObjectName(QStringLiteral("churnOpen"));
        churnItems << gap(12) << open;
    }
    QWidget* churnPanel = panelOf(churnItems);

    return {figures, gap(16), equalRow({{cohortPanel, 3}, {segPanel, 2}}), gap(16),
            equalRow({{ratingPanel, 3}, {churnPanel, 2}}), gap(16)};
}

// Builds the page from top to bottom out of the stored replies. An empty cohort or customer list
// gets a line of text in place of its table, so the sections keep their order.
QList<QWidget*> CustomersTab::body()
{
    QList<QWidget*> out;
    if (isPc()) out << pcTop();
    const QJsonObject ltv = asMap(value("ltv"));
    const QJsonObject churn = asMap(value("churn"));
    out << sectionTitle(tx("an_ltv_title"));
    out << kpiGrid({new Kpi({tx("an_ltv_avg"), money(ltv.value("avgLtv"))}),
                    new Kpi({tx("an_ltv_new"), money(ltv.value("newLtv"))}),
                    new Kpi({tx("an_ltv_repeat"), money(ltv.value("repeatLtv")), std::nullopt, false, rgb(kGreen)}),
                    new Kpi({tx("an_ltv_share"), asSent(ltv.value("repeatShare")) + QLatin1Char('%')})},
                   4, windowWidth());
    const QList<QJsonObject> cohorts = asList(ltv.value("cohorts"));
    QWidget* cohortBody;
    if (cohorts.isEmpty()) {
        cohortBody = emptyLine(tx("an_no_data"));
    } else {
        auto* table = new QWidget;
        auto* grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(4);
        const char* heads[] = {"an_cohort_first", "an_cohort_size", "an_cohort_m1", "an_cohort_m2", "an_cohort_m3"};
        // Every heading and month keeps its whole width: a narrow window
        // scrolls the table sideways instead.
        const auto whole = [](QWidget* w) {
            w->setMinimumWidth(w->sizeHint().width());
            return w;
        };
        for (int i = 0; i < 5; ++i) grid->addWidget(whole(text(tx(heads[i]), 14, 600, rgb(kGrey))), 0, i);
        // Shows the whole cohort list, unlike the six rows on PC. Row 0 holds the headings, hence
        // r + 1.
        for (int r = 0; r < cohorts.size(); ++r) {
            const QJsonObject& c = cohorts[r];
            grid->addWidget(whole(text(monthLabel(str(c, "cohort")))), r + 1, 0, Qt::AlignVCenter);
            grid->addWidget(text(asSent(c.value("size"))), r + 1, 1, Qt::AlignVCenter);
            grid->addWidget(retention(c.value("m1")), r + 1, 2);
            grid->addWidget(retention(c.value("m2")), r + 1, 3);
            grid->addWidget(retention(c.value("m3")), r + 1, 4);
        }
        // Column 5 has no widgets; it takes the spare width so that the five real columns stay
        // together on the leading side.
        grid->setColumnStretch(5, 1);
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(table);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The vertical bar is switched off, so the area has to be tall enough for the full table;
        // the extra 16 leaves room for the sideways bar.
        scroll->setMinimumHeight(table->sizeHint().height() + 16);
        cohortBody = scroll;
    }
    out << new AnCard(tx("an_cohort_title"), column({grey(tx("an_cohort_help"), 14, 3), gap(8), cohortBody}));
    QWidget* anchor = sectionTitle(tx("an_churn_title"), tx("an_churn_help"));
    // Set again on each build, so the PC button aims at the heading of the current page.
    churnAnchor_ = anchor;
    out << anchor;
    out << chipRow({{30, tx("an_p_30d")}, {60, tx("an_p_60d")}, {90, tx("an_p_90d_days")}}, days_,
                   [this](const QVariant& v) { setChurnDays(v.toInt()); })
        << gap(8);
    out << kpiGrid({new Kpi({tx("an_churn_count"), core::groupDigits(num(churn, "churnedCount")), std::nullopt, false, rgb(kRed)}),
                    new Kpi({tx("an_churn_value"), money(churn.value("valueAtRisk")), std::nullopt, false, rgb(kAmber)}),
                    new Kpi({tx("an_churn_avg"), money(churn.value("avgPerCustomer"))})},
                   3, windowWidth());
    const QList<QJsonObject> customers = asList(churn.value("customers"));
    if (customers.isEmpty()) {
        out << new AnCard({}, emptyLine(tx("an_no_data")));
    } else {
        // A row per customer: made as the reader scrolls to it.
        QWidget* self = this;
        // Holds the customers by value: the table asks for rows after body() has returned. The
        // list is implicitly shared, so the copy is cheap. The valid indexes are those below the
        // size passed to the table.
        const auto churnRow = [self, customers](int index) -> AnRow {
            const QJsonObject& c = customers.at(index);
            QString name = str(c, "name");
            const QString phone = str(c, "phone");
            if (!phone.isEmpty()) name += QStringLiteral(" · ") + phone;
            const QDateTime at = parseMoment(str(c, "lastOrderAt"));
            const QString id = str(c, "customerId");
            return {{AnCell::linked(name, [self, id] { openCustomer(self, id); }),
                     at.isValid() ? fullDate(at.timeSpec() == Qt::LocalTime ? at.date() : at.toLocalTime().date())
                                  : QStringLiteral("-"),
                     AnCell::styled(asSent(c.value("daysSince")) + QLatin1Char(' ') + tx("an_days_short"), 400, rgb(kRed),
                                    Qt::AlignTrailing),
                     asSent(c.value("orderCount")),
                     core::formatMoney(num(c, "totalSpent"), core::Session::instance().currency())},
                    [self, id] { openCustomer(self, id); }};
        };
        out << new AnCard({}, new AnTable({tx("an_col_customer"), tx("an_col_last_order"), tx("an_col_days_ago"),
                                           tx("an_col_orders"), tx("an_col_spent")},
                                          int(customers.size()), churnRow, {4, 2, 2, 1, 2}, windowWidth() >= 700));
    }
    return out;
}

}  // namespace analytics
