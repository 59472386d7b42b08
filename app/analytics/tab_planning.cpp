/*
 * Builds the stock planning tab: it asks the service for a reorder plan, lists its lines and, on
 * the desktop, shows one chosen line in detail beside them. Location, look-back, lead and safety
 * days go into planQuery and need a new answer, while search, filter and the below-only box just
 * rebuild the page from lines already read. Code working on items_, attention_ or planLead_ goes
 * through readPlan first, which refreshes them when a new answer has come. Selecting a line starts
 * a second request for its daily sales, after which refreshDetail redraws the card alone if the
 * page has a slot for it.
 */
#include "analytics/an_parts.h"
#include "analytics/analytics_models.h"
#include "analytics/analytics_tabs.h"

#include "core/translations.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_worker.h"
#include "core/till_data.h"
#include "kit/navigator.h"
#include "analytics/analytics_hooks.h"

#include <QCheckBox>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <cmath>
#include <vector>

namespace analytics {

using namespace parts;

namespace {

// The joiner is written only when there is a variant: with ", " a line reads "Shirt, Red", and one
// without a variant stays "Shirt" with nothing trailing.
QString itemTitle(const QJsonObject& item, const QString& joiner)
{
    const QString variant = str(item, "variantName");
    return str(item, "name") + (variant.isEmpty() ? QString() : joiner + variant);
}

// A plan line of the desktop list: a card, blue while selected; it paints
// its figures itself.
class PlanRow : public AnTableRow {
public:
    // The base row gets no cells here; pcBody lays them out on the card afterwards. Selection is a
    // callback and not a stored flag, so it is asked again at every paint and a plain update() is
    // enough to move the highlight from one row to another.
    PlanRow(std::function<bool()> selected, std::function<void()> onTap)
        : AnTableRow({}, std::nullopt), selected_(std::move(selected)), onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintBackground(QPainter& p) override
    {
        const bool selected = selected_ && selected_();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel in on each side puts the 1 px border on pixel centres; on the bare rect its
        // outer half would fall outside the widget and be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QColor fill = selected ? QColor(0xEA, 0xF0, 0xFF) : QColor(Qt::white);
        if (selected) fill.setAlphaF(0.6f);
        p.fillPath(path, fill);
        p.setPen(QPen(selected ? rgb(kBlue) : style::line(), 1));
        p.drawPath(path);
    }
    void mousePressEvent(QMouseEvent* e) override { pressed_ = e->button() == Qt::LeftButton; }
    // A left click released on the row it pressed; a right click or a press
    // dragged off the row chooses nothing.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const bool tapped = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        // The press is forgotten before the tap runs, and the tap comes last: select may rebuild
        // the page this row sits on, so no member of the row is touched after onTap_.
        pressed_ = false;
        if (tapped && onTap_) onTap_();
    }

private:
    std::function<bool()> selected_;
    std::function<void()> onTap_;
    bool pressed_ = false;
};

QString qtyPcs(double v)
{
    return core::formatQty(v) + QLatin1Char(' ') + tx("pcs");
}

}  // namespace

// Sets up the typing delay and the default purchase action. openPurchase is a replaceable member
// function object; the default opens a form prefilled with one variant and quantity, and opens
// nothing when purchaseForm gives no form.
PlanningTab::PlanningTab()
{
    debounce_.setSingleShot(true);
    debounce_.setInterval(500);
    connect(&debounce_, &QTimer::timeout, this, [this] { startReload(); });
    openPurchase = [this](const QString& variantId, double qty) {
        QWidget* form = purchaseForm({{variantId, qty}});
        if (form) (void)kit::AppRoute::push(this, form, kit::AppRoute::formWidth);
    };
}

PlanningTab::~PlanningTab()
{
    debounce_.stop();
}

// The field is made once and handed out again on later builds, so the typed text survives a
// rebuild. leadText_ is the lasting copy: it is what planQuery reads and what seeds a field that
// has to be made anew. The placeholder is set on each call, because the lead time it quotes comes
// from the latest plan.
QLineEdit* PlanningTab::leadField()
{
    if (!lead_) {
        lead_ = new QLineEdit(leadText_);
        lead_->setObjectName(QStringLiteral("leadField"));
        lead_->setInputMethodHints(Qt::ImhDigitsOnly);
        connect(lead_, &QLineEdit::textEdited, this, [this](const QString& typed) {
            leadText_ = typed;
            editLater();
        });
    }
    const QJsonObject params = asMap(asMap(value("plan")).value("params"));
    QString hint = tx("an_plan_auto");
    // Before the first answer there are no params, and the hint is the bare "auto" text; with
    // leadTimeDays of 7 it ends in the colon and 7.
    if (asMap(value("plan")).value("params").isObject()) hint += core::colon() + asSent(params.value("leadTimeDays"));
    lead_->setPlaceholderText(hint);
    return lead_;
}

// Works like leadField, but with a placeholder-free field: an empty one simply counts as 0 days in
// planQuery.
QLineEdit* PlanningTab::safetyField()
{
    if (!safety_) {
        safety_ = new QLineEdit(safetyText_);
        safety_->setObjectName(QStringLiteral("safetyField"));
        safety_->setInputMethodHints(Qt::ImhDigitsOnly);
        connect(safety_, &QLineEdit::textEdited, this, [this](const QString& typed) {
            safetyText_ = typed;
            editLater();
        });
    }
    return safety_;
}

// Starting a running single-shot timer restarts it, so only a pause in typing reloads. Keys at 0,
// 200 and 400 ms give one reload, at 900 ms.
void PlanningTab::editLater()
{
    debounce_.start();
}

// Look-back and location are part of the query, so their setters go through changed() and not just
// rebuild(), which would redraw the old plan under the new choice.
void PlanningTab::setLookback(int days)
{
    lookback_ = days;
    changed();
}

void PlanningTab::setLocation(const QString& id)
{
    location_ = id;
    changed();
}

// Turns the inputs into query parameters. A lead of "7" sends leadTimeDays=7; an empty,
// non-numeric, zero or negative one leaves the key out, and the lead time then comes back in the
// plan's params. The safety days are sent in every case.
QVariantMap PlanningTab::planQuery() const
{
    QVariantMap q{{QStringLiteral("lookbackDays"), lookback_}};
    bool ok = false;
    const int safety = safetyText_.trimmed().toInt(&ok);
    // ok must be read here, before the lead conversion below overwrites it.
    q.insert(QStringLiteral("safetyDays"), ok ? safety : 0);
    if (!location_.isEmpty()) q.insert(QStringLiteral("locationId"), location_);
    const int lead = leadText_.trimmed().toInt(&ok);
    if (ok && lead > 0) q.insert(QStringLiteral("leadTimeDays"), lead);
    return q;
}

QList<AnTab::Request> PlanningTab::requests()
{
    // The request may be run after the tab is gone, so it holds a QPointer and falls back to an
    // empty query. The lambda has no co_await of its own: it returns the task of get(), so its
    // captures need not outlive the call.
    QPointer<PlanningTab> self(this);
    return {{QStringLiteral("plan"), [self]() -> QCoro::Task<QJsonValue> {
                 // The fields are read when the request is built.
                 const QVariantMap q = self ? self->planQuery() : QVariantMap{};
                 return core::Api::instance().get(QStringLiteral("/analytics/inventory-planning"), q);
             }}};
}

// The desktop's row of inputs, placed by pcBody. The two edit fields are the shared ones from
// leadField and safetyField, so they are moved into the new row on each build, not made again. A
// null picker is left out.
QWidget* PlanningTab::inputRow()
{
    auto* box = new QWidget;
    auto* flow = style::flowLayout(box, 16, 8);
    if (QWidget* picker = locationPicker(location_, [this](const QString& id) { setLocation(id); })) flow->addWidget(picker);
    flow->addWidget(grey(tx("an_plan_lookback")));
    auto* chips = chipRow({{30, tx("an_p_30d")}, {60, tx("an_p_60d")}, {90, tx("an_p_90d_days")}}, lookback_,
                          [this](const QVariant& v) { setLookback(v.toInt()); });
    chips->setFixedWidth(330);
    flow->addWidget(chips);
    const auto field = [](const QString& label, QLineEdit* edit) {
        auto* w = column({grey(label, 12), edit}, 2);
        w->setFixedWidth(200);
        return w;
    };
    flow->addWidget(field(tx("an_plan_lead"), leadField()));
    flow->addWidget(field(tx("an_plan_safety"), safetyField()));
    auto* wrap = column({box}, 0, QMargins(0, 0, 0, 16));
    return wrap;
}

QList<QWidget*> PlanningTab::header()
{
    // On the desktop the inputs are part of the body, through inputRow, so the header adds
    // nothing; the calls only make sure that both fields exist and that the lead hint follows the
    // latest plan.
    if (isPc()) {
        leadField();
        safetyField();
        return {};
    }
    QList<QWidget*> out{grey(tx("an_plan_help"), 14, 4), gap(12)};
    out << locationPicker(location_, [this](const QString& id) { setLocation(id); });
    out << grey(tx("an_plan_lookback"));
    out << chipRow({{30, tx("an_p_30d")}, {60, tx("an_p_60d")}, {90, tx("an_p_90d_days")}}, lookback_,
                   [this](const QVariant& v) { setLookback(v.toInt()); })
        << gap(8);
    out << equalRow({{column({grey(tx("an_plan_lead"), 12), leadField()}, 2), 1},
                     {column({grey(tx("an_plan_safety"), 12), safetyField()}, 2), 1}},
                    12);
    const QJsonValue paramsValue = asMap(value("plan")).value("params");
    if (paramsValue.isObject()) {
        const QJsonObject params = paramsValue.toObject();
        // Tells where the lead time came from. Only "history" and "manual" have their own wording;
        // any other value, a missing one included, reads as the default.
        const QString source = str(params, "leadTimeSource");
        const char* key = source == QLatin1String("history") ? "an_src_history"
                          : source == QLatin1String("manual") ? "an_src_manual"
                                                              : "an_src_default";
        out << gap(6)
            << grey(tx("an_plan_lead_note") + core::colon() + asSent(params.value("leadTimeDays")) + QStringLiteral(" (") +
                        tx(key) + QLatin1Char(')'),
                    14, 2);
    }
    out << gap(12);
    return out;
}

// Builds the narrow layout: four summary figures, the below-only box and a table. The figures come
// from the plan's summary, so they do not change when the box hides lines; the filtering happens
// here, on the lines already read.
QList<QWidget*> PlanningTab::phoneBody()
{
    readPlan();
    const QJsonObject plan = asMap(value("plan"));
    const QJsonObject summary = asMap(plan.value("summary"));
    const double lead = planLead_;
    QList<QWidget*> out;
    out << kpiGrid({new Kpi({tx("an_plan_total"), core::groupDigits(num(summary, "totalSkus"))}),
                    new Kpi({tx("an_plan_below"), core::groupDigits(num(summary, "belowReorder")), std::nullopt, false, rgb(kRed)}),
                    new Kpi({tx("an_plan_critical"), core::groupDigits(num(summary, "critical")), std::nullopt, false, rgb(kAmber)}),
                    new Kpi({tx("an_plan_out"), core::groupDigits(num(summary, "outOfStock")), std::nullopt, false, rgb(0xFF607D8B)})},
                   4, windowWidth(), 84);
    auto* onlyBelow = new QCheckBox(tx("an_plan_only_below"));
    onlyBelow->setObjectName(QStringLiteral("onlyBelow"));
    onlyBelow->setChecked(onlyBelow_);
    connect(onlyBelow, &QCheckBox::toggled, this, [this](bool on) {
        onlyBelow_ = on;
        // The rebuild replaces the page that holds this box, so it is handed to later() and not
        // run inside the box's own signal.
        later([this] { rebuild(); });
    });
    out << onlyBelow << gap(8);
    QList<QJsonObject> shown;
    if (!onlyBelow_) shown = items_;
    else
        for (const QJsonObject& item : std::as_const(items_))
            if (item.value("belowReorder").toBool()) shown << item;
    // A row per item: made as the reader scrolls to it.
    QWidget* self = this;
    // The table calls this after phoneBody has returned, so it captures the list and the lead time
    // by value. A newer plan replacing items_ cannot shift the indexes under rows not yet made,
    // and the copy is cheap because QList shares its data.
    const auto planRow = [self, shown, lead](int index) -> AnRow {
        const QJsonObject& item = shown.at(index);
        const bool below = item.value("belowReorder").toBool();
        const QString id = str(item, "productId");
        const double stock = num(item, "stock");
        const QJsonValue days = item.value("daysUntilStockout");
        AnCell daysCell;
        // A missing figure means no sales to forecast from, which is not the same as 0 days left.
        // It must be caught before the comparison below, where it would have to be read as a
        // number.
        if (days.isNull() || days.isUndefined()) daysCell = AnCell::styled(tx("an_plan_no_sales"), 400, rgb(kGrey), Qt::AlignTrailing);
        else {
            // Urgent means that the stock runs out no later than a new delivery could arrive: with
            // a lead time of 7, both 5 and 7 days left are bold red, and 8 is plain.
            const bool urgent = core::asNum(days) <= lead;
            daysCell = AnCell::styled(asSent(days), urgent ? 700 : 400, urgent ? rgb(kRed) : style::ink(), Qt::AlignTrailing);
        }
        const double suggested = num(item, "suggestedQty");
        return {{AnCell::linked(itemTitle(item, QStringLiteral(" · ")), [self, id] { openProduct(self, id); }),
                 AnCell::styled(qtyPcs(stock), 400, stock <= 0 ? rgb(kRed) : style::ink(), Qt::AlignTrailing),
                 num(item, "avgDailySales") > 0 ? core::formatQty(num(item, "avgDailySales")) : QStringLiteral("-"), daysCell,
                 num(item, "reorderPoint") > 0 ? core::formatQty(num(item, "reorderPoint")) : QStringLiteral("-"),
                 suggested > 0 ? AnCell::badged(QStringLiteral("+") + core::formatQty(suggested), rgb(kBlue))
                               : AnCell(QStringLiteral("-"))},
                [self, id] { openProduct(self, id); },
                below ? std::optional<QColor>(rgb(0xFFF44336)) : std::nullopt};
    };
    if (shown.isEmpty()) out << new AnCard({}, emptyLine(tx("an_plan_empty")));
    else
        out << new AnCard({}, new AnTable({tx("an_col_product"), tx("an_col_stock"), tx("an_plan_velocity"), tx("an_plan_days_left"),
                                           tx("an_plan_reorder"), tx("an_plan_suggested")},
                                          int(shown.size()), planRow, {4, 2, 2, 2, 2, 2}, windowWidth() >= 700));
    return out;
}

// Search and filter are not in planQuery; they only choose among the lines at hand, so a rebuild
// is enough and no request is made.
void PlanningTab::setSearch(const QString& text)
{
    search_ = text;
    rebuild();
}

void PlanningTab::setFilter(const QString& filter)
{
    filter_ = filter;
    rebuild();
}

// Unpacks the plan once per answer: as long as version() is the one already read, it returns at
// once, so callers may call it freely. Reading a new plan replaces items_, which ends the life of
// any pointer lineOf gave out before.
void PlanningTab::readPlan()
{
    if (planVersion_ == version()) return;
    planVersion_ = version();
    const QJsonObject plan = asMap(value("plan"));
    PlanLines lines = planLines(plan.value("items"));
    items_ = std::move(lines.items);
    attention_ = std::move(lines.attention);
    planLead_ = num(asMap(plan.value("params")), "leadTimeDays");
    // The filtered list was made from the old items_; without this, an unchanged search would go
    // on showing lines of the previous plan.
    listedValid_ = false;
}

// Gives the desktop's lines. A blank search with the filter "all" needs no filtering and returns
// the list planLines prepared; anything else is filtered by planList and kept until the text, the
// filter or the plan changes. The result is a reference to a member, so code that runs later must
// hold a copy.
const QList<QJsonObject>& PlanningTab::listed()
{
    readPlan();
    if (search_.trimmed().isEmpty() && filter_ == QLatin1String("all")) return attention_;
    if (!listedValid_ || listedSearch_ != search_ || listedFilter_ != filter_) {
        listed_ = planList(items_, search_, filter_);
        listedSearch_ = search_;
        listedFilter_ = filter_;
        listedValid_ = true;
    }
    return listed_;
}

// Returns null when no line has the variant. The pointer leads into items_, so use it before a new
// plan is read. The cache keeps an index along with the plan version and the id it was found for,
// and a miss is remembered too, as -1.
const QJsonObject* PlanningTab::lineOf(const QString& variantId)
{
    readPlan();
    // The first line of the variant, looked for on several threads when it
    // is asked (once per selection; an index of every line cost the page's
    // first build more than all the looking since).
    if (foundVersion_ != planVersion_ || foundId_ != variantId) {
        // Starts at the size of the list, an index no line has, which therefore stands for "not
        // found".
        std::atomic<qsizetype> first{items_.size()};
        const QList<QJsonObject>& lines = items_;
        core::forEachInParts(lines.size(), [&](qsizetype i) {
            // A stale value read here costs no more than one needless comparison; the exchange
            // below decides the result.
            if (i > first.load(std::memory_order_relaxed) || str(lines.at(i), "variantId") != variantId) return;
            // Lowers first to i unless a smaller index is there already; a failed exchange reloads
            // known and tries again. With matches at 3 and 8 the result is 3 in either order: 8 is
            // lowered to 3, or 8 finds 3 and stops.
            qsizetype known = first.load();
            while (i < known && !first.compare_exchange_weak(known, i)) {
            }
        });
        found_ = first.load() < items_.size() ? first.load() : -1;
        foundVersion_ = planVersion_;
        foundId_ = variantId;
    }
    return found_ < 0 ? nullptr : &items_.at(found_);
}

QString PlanningTab::imageOfLine(const QJsonObject& line)
{
    // The variant's own picture; one without shows its product's, looked up
    // once for all the cards.
    if (const core::ItemPtr item = core::Store::instance().byVariant(str(line, "variantId")))
        if (item->imageUrl && !item->imageUrl->isEmpty()) return *item->imageUrl;
    // Read again after a catalog sync: a picture added since shows.
    if (!images_ || imagesSyncedAt_ != core::Store::instance().syncedAt()) {
        imagesSyncedAt_ = core::Store::instance().syncedAt();
        images_.emplace();
        // The first picture met for a product is kept, and later variants do not replace it. A
        // product without any is absent from the hash, and the lookup at the end then gives an
        // empty string.
        for (const auto& i : core::Store::instance().items())
            if (i && i->imageUrl && !i->imageUrl->isEmpty() && !images_->contains(i->productId))
                images_->insert(i->productId, *i->imageUrl);
    }
    return images_->value(str(line, "productId"));
}

QString PlanningTab::defaultVariant()
{
    readPlan();
    // A line without a variant cannot be shown in detail (its sales are asked
    // by variant): the most urgent line that has one, if any.
    for (const QJsonObject& line : std::as_const(attention_)) {
        const QString id = str(line, "variantId");
        if (!id.isEmpty()) return id;
    }
    return {};
}

// Selects a line and asks for its sales. With a detail slot on the page, only the rows are
// repainted and the card replaced, so the list keeps its scroll position; without one, the whole
// page is built again. An empty id is ignored, since sales are asked by variant.
void PlanningTab::select(const QString& variantId)
{
    if (variantId.isEmpty()) return;
    selected_ = variantId;
    // Set before loadSales, which runs at once up to its first real wait and may finish within the
    // call. The flag still being true afterwards is how the end of this method knows that the card
    // has not been drawn yet.
    salesLoading_ = true;
    if (!detailSlot_) {
        loadSales(variantId);
        rebuild();
        return;
    }
    // Repainting is enough, as each row asks for its selected state while painting. Rows not yet
    // made by the lazy list will ask when they are first shown.
    if (planRows_)
        for (QWidget* row : planRows_->findChildren<QWidget*>(QStringLiteral("planRow"))) row->update();
    loadSales(variantId);
    // An answer at hand has shown the card already.
    if (salesLoading_ && selected_ == variantId) refreshDetail();
}

// Replaces the card in the slot without touching the list. It relies on the slot belonging to the
// page now shown, which body() ensures by clearing the pointer before each build.
void PlanningTab::refreshDetail()
{
    // The page being built makes the card itself.
    if (buildingPage_) return;
    if (!detailSlot_) {
        rebuild();
        return;
    }
    QLayout* slot = detailSlot_->layout();
    // takeAt hands over the layout item, which is deleted here, but not its widget. The widget is
    // hidden now and deleted from the event loop, because the call may come from inside that card;
    // hiding keeps the old card from showing beside the new one meanwhile.
    while (QLayoutItem* item = slot->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QJsonObject* line = lineOf(selected_);
    if (!line || selected_.isEmpty()) {
        detailSlot_->hide();
        return;
    }
    slot->addWidget(detailCard(*line, planLead_));
    detailSlot_->show();
}

// Loads the sales of one variant for the last 14 days. The id is taken by value because the
// coroutine outlives the call, and a reference could dangle after the wait.
QCoro::Task<> PlanningTab::loadSales(QString variantId)
{
    QPointer<PlanningTab> self(this);
    ++movementLoads_;
    const QDate today = QDate::currentDate();
    // Today counts as the fourteenth day, hence 13 days back: on 20 March the window starts on 7
    // March at midnight. The same today goes to dailySales, so a wait that crosses midnight does
    // not shift the days.
    const QDateTime from = QDateTime(today, QTime(0, 0)).addSecs(-13 * 24 * 3600);
    QVariantMap q{{QStringLiteral("variantId"), variantId},
                  {QStringLiteral("type"), QStringLiteral("sale")},
                  {QStringLiteral("from"), isoUtc(from)},
                  {QStringLiteral("limit"), 500}};
    const QString location = core::Session::instance().locationId();
    if (!location.isEmpty()) q.insert(QStringLiteral("locationId"), location);
    std::array<double, 14> totals{};
    try {
        auto task = core::Api::instance().get(QStringLiteral("/inventory/movements"), q);
        const QJsonValue answer = co_await std::move(task);
        totals = dailySales(movementRows(answer), today);
    } catch (const core::ApiException&) {
        // The chart shows zero days.
    }
    // While waiting, the tab may have been destroyed or another line chosen. Such a late answer is
    // dropped, or it would put one variant's sales on the card of another.
    if (!self || self->selected_ != variantId) co_return;
    self->daySales_ = totals;
    self->salesLoading_ = false;
    self->refreshDetail();
}

// Builds the card from a plan line and from daySales_, which loadSales fills. The line is a
// reference into items_, so whatever the callbacks need later is copied out of it first.
QWidget* PlanningTab::detailCard(const QJsonObject& item, double lead)
{
    const QString variantId = str(item, "variantId");
    const double reserved = core::TillData::instance().reservedOf(variantId);
    QList<QWidget*> items;
    items << row({{style::productThumb(imageOf(str(item, "productId")), str(item, "name"), 64, 64, 6), 0},
                  {column({text(str(item, "name"), 20, 800, style::ink(), 2), grey(tx("an3_forecast"))}), 1}},
                 16);
    items << gap(12);
    AnChart::Spec spec;
    spec.kind = ChartKind::Line;
    spec.height = 170;
    spec.legend = true;
    spec.tipOnTap = true;
    ChartSeries sold{tx("an3_sold"), {}, rgb(kBlue), false, true};
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 14; ++i) {
        // Labels run from oldest to newest, matching the order of daySales_: i = 0 is 13 days ago
        // and i = 13 is today.
        spec.labels << dayMonth(now.addSecs(-qint64(13 - i) * 24 * 3600).date());
        sold.values << daySales_[size_t(i)];
    }
    spec.series = {sold};
    // The tip is asked for while the chart is on screen, long after this method returns, so it
    // works on its own copies of the labels and figures.
    const QStringList labels = spec.labels;
    const auto sales = daySales_;
    spec.tip = [labels, sales](int i) {
        if (i < 0 || i >= labels.size()) return QString();
        return labels[i] + core::colon() + core::formatQty(sales[size_t(i)]) + QLatin1Char(' ') + tx("pcs");
    };
    items << chart(QStringLiteral("daySales"), spec) << gap(12);
    const double perDay = num(item, "avgDailySales"), reorder = num(item, "reorderPoint"), suggested = num(item, "suggestedQty");
    QList<QWidget*> facts{factLine(tx("an3_per_day"), perDay > 0 ? qtyPcs(perDay) : QStringLiteral("-")),
                          factLine(tx("an3_lead"), core::formatQty(lead) + QLatin1Char(' ') + tx("an_days_short")),
                          factLine(tx("an3_reorder_point"), reorder > 0 ? qtyPcs(reorder) : QStringLiteral("-")), gap(8),
                          row({{text(tx("an3_suggested"), 16, 800), 1},
                               {text(suggested > 0 ? qtyPcs(suggested) : QStringLiteral("-"), 22, 800, rgb(kBlue)), 0}})};
    if (reserved > 0) facts << grey(tx("an3_with_reserve").replace(QStringLiteral("{n}"), core::formatQty(reserved)), 14, 2);
    items << style::panel(columnOf(facts), 12) << gap(16);
    // With nothing suggested the form still opens, with a quantity of 1; a suggestion of 12 opens
    // it with 12.
    auto* create = style::filledButton(tx("an3_create_purchase"), [this, variantId, suggested] {
        if (openPurchase) openPurchase(variantId, suggested > 0 ? suggested : 1);
    });
    create->setObjectName(QStringLiteral("createPurchase"));
    items << create << gap(12);
    items << row({{style::icon(0xE0F9, 18, rgb(kGrey)), 0}, {grey(tx("an3_plan_note"), 14, 4), 1}}, 8, Qt::AlignTop);
    return panelOf(items);
}

// Builds the wide page: title, inputs, and the list beside the detail card. The selection is
// settled before any row is made, so rows and card agree from the first paint.
QWidget* PlanningTab::pcBody()
{
    readPlan();
    const QJsonObject plan = asMap(value("plan"));
    const double lead = planLead_;
    if ((selected_.isEmpty() || !lineOf(selected_)) && !items_.isEmpty()) {
        // None chosen yet, or the plan changed under the selection: the most
        // urgent line is chosen, and its card made with the page (its sales
        // too when the answer is at hand), not after the page's first paint.
        const QString id = defaultVariant();
        if (!id.isEmpty()) {
            selected_ = id;
            salesLoading_ = true;
            // If the answer is at hand, loadSales reaches refreshDetail within this call, while
            // detailSlot_ is still null, and that would start a rebuild from inside the build. The
            // flag stops it. It is lowered right after, so that an answer arriving later does
            // redraw the card.
            buildingPage_ = true;
            loadSales(id);
            buildingPage_ = false;
        }
    }

    QList<QWidget*> listItems;
    // Taken from the plan's summary, so the banner counts the whole plan whatever the search and
    // filter leave in the list.
    const double belowCount = num(asMap(plan.value("summary")), "belowReorder");
    if (belowCount > 0) {
        auto* banner = new QWidget;
        banner->setAutoFillBackground(true);
        QPalette pal = banner->palette();
        pal.setColor(QPalette::Window, QColor(0xFE, 0xF0, 0xC7));
        banner->setPalette(pal);
        auto* h = new QHBoxLayout(banner);
        h->setContentsMargins(16, 12, 16, 12);
        h->addWidget(style::icon(0xE193, 22, rgb(0xFFF79009)));
        h->addWidget(text(tx("an3_attention").replace(QStringLiteral("{n}"), core::groupDigits(belowCount)), 17, 800, style::ink(), 2), 1);
        listItems << banner << gap(16);
    }
    // Kept across builds like the lead field: every keystroke rebuilds the page, and a new field
    // each time would lose the cursor.
    if (!searchField_) {
        searchField_ = new QLineEdit(search_);
        searchField_->setObjectName(QStringLiteral("planSearch"));
        searchField_->setMinimumHeight(44);
        connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& t) {
            search_ = t;
            later([this] { rebuild(); });
        });
    }
    QLineEdit* search = searchField_;
    search->setPlaceholderText(tx("an3_find_product"));
    QList<Choice> filters;
    for (const char* f : {"all", "attention", "order", "out"})
        filters.append({QString::fromLatin1(f), core::tr(QStringLiteral("an3_f_") + QLatin1String(f))});
    auto* filter = new PeriodMenu(filters, filter_, core::tr(QStringLiteral("an3_f_") + filter_),
                                  [this](const QVariant& v) { setFilter(v.toString()); });
    filter->setFixedWidth(220);
    QList<QWidget*> panelItems{row({{search, 1}, {filter, 0}}, 12), gap(12)};
    // Only the heading of the list: a table without rows. Its stretches 5, 2, 2, 2, 3 must stay
    // equal to those given to the cells of each card below, or headings and figures drift apart.
    panelItems << new AnTable({tx("an_col_product"), tx("an_col_stock"), tx("an3_days_left"), tx("reserve"), tx("an3_suggested")}, {},
                              {5, 2, 2, 2, 3}, true, 5);
    const QList<QJsonObject> listed = this->listed();
    if (listed.isEmpty()) panelItems << emptyLine(tx("an_plan_empty"));
    // A card per item: made as the reader scrolls to it.
    const auto planCard = [this, listed, lead](int index) -> QWidget* {
        const QJsonObject& item = listed.at(index);
        const QString vid = str(item, "variantId");
        auto* holder = new QWidget;
        auto* spaced = new QVBoxLayout(holder);
        spaced->setContentsMargins(0, 0, 0, 0);
        spaced->setSpacing(0);
        spaced->addWidget(gap(4));
        auto* card = new PlanRow([this, vid] { return vid == selected_; }, [this, vid] { select(vid); });
        spaced->addWidget(card);
        card->setObjectName(QStringLiteral("planRow"));
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(12, 8, 12, 8);
        h->setSpacing(8);
        const double stock = num(item, "stock");
        const QJsonValue days = item.value("daysUntilStockout");
        AnCell daysCell;
        if (days.isNull() || days.isUndefined()) daysCell = AnCell::styled(tx("an_plan_no_sales"), 400, rgb(kGrey));
        else
            daysCell = AnCell::styled(asSent(days) + QLatin1Char(' ') + tx("an_days_short"), 400,
                                      core::asNum(days) <= lead ? rgb(0xFFF04438) : style::ink());
        const double suggested = num(item, "suggestedQty");
        auto* product = row({{style::productThumb(imageOfLine(item), str(item, "name"), 48, 48, 6), 0},
                             {text(itemTitle(item, QStringLiteral(", ")), 14, 700, style::ink(), 2), 1}},
                            12);
        // Ignoring the width hint lets the stretch of 5 alone set the column's width; a long name
        // would otherwise widen it and push that row's figures out of line with the heading.
        product->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(product, 5);
        // The figures as text views over the card's height would show them.
        const auto figure = [card, h](AnCell cell, int stretch) {
            cell.align = Qt::AlignLeading;
            card->addPaintedCell(h, cell, Qt::AlignLeading, stretch, true);
        };
        AnCell stockCell = AnCell::styled(core::formatQty(stock), 800, stock <= 0 ? rgb(0xFFF04438) : style::ink());
        stockCell.size = 16;
        figure(stockCell, 2);
        figure(daysCell, 2);
        figure(AnCell::styled(core::formatQty(core::TillData::instance().reservedOf(vid)), 400, style::ink()), 2);
        figure(AnCell::styled(suggested > 0 ? qtyPcs(suggested) : QStringLiteral("-"), 800, style::ink()), 3);
        return holder;
    };
    if (!listed.isEmpty()) {
        auto* rows = new AnLazyRows(int(listed.size()), planCard);
        // Remembered so that select can find the rows to repaint; it stays null when the list is
        // empty.
        planRows_ = rows;
        panelItems << rows;
    }
    listItems << panelOf(panelItems, 16);
    QWidget* list = columnOf(listItems);

    auto* right = new QWidget;
    right->setObjectName(QStringLiteral("planDetail"));
    auto* slot = new QVBoxLayout(right);
    slot->setContentsMargins(0, 0, 0, 0);
    right->setFixedWidth(420);
    detailSlot_ = right;
    auto* bodyRow = new QWidget;
    auto* h = new QHBoxLayout(bodyRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    h->addWidget(list, 1, Qt::AlignTop);
    h->addWidget(right, 0, Qt::AlignTop);
    if (const QJsonObject* line = selected_.isEmpty() ? nullptr : lineOf(selected_)) slot->addWidget(detailCard(*line, lead));
    else right->hide();
    return column({text(tx("an3_planning"), 32, 800), gap(12), inputRow(), bodyRow});
}

QList<QWidget*> PlanningTab::body()
{
    // The slot and the rows belong to the page being replaced. Cleared first, they cannot be used
    // by a late sales answer, and on the phone they stay null.
    detailSlot_ = nullptr;
    planRows_ = nullptr;
    if (isPc()) return {pcBody()};
    return phoneBody();
}

}  // namespace analytics
