/*
 * Builds the desktop dashboard from two sources: the summary passed in as dashboard_ and the
 * state_ that load() fills from requests of its own. load() asks for what the user's tabs allow,
 * collects the answers by key and swaps in a complete State before it calls rebuild(). rebuild()
 * then makes the header, the figures and the four cards anew; these read the two sources and don't
 * change them, so new data has to be stored first and drawn after. refresh() runs the caller's
 * reload before load(). Before the first load ends, the page is drawn from the summary and an
 * empty State.
 */
#include "reports/dashboard_pc.h"

#include "reports/reports_rules.h"
#include "reports/reports_ui.h"

#include "analytics/analytics_values.h"
#include "analytics/analytics_widgets.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/translations.h"
#include "core/store.h"
#include "kit/button.h"
#include "kit/flow.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/palette.h"
#include "kit/product_thumb.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHash>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace reports {

using namespace ui;

namespace {

QString currency() { return core::Session::instance().currency(); }

// The greeting and the date on one baseline; the date goes under the
// greeting when the two do not fit side by side (a long greeting in a
// language with long words, the buttons taking the rest of the row).
class GreetingLine : public QWidget {
public:
    GreetingLine(QWidget* hello, QWidget* date) : hello_(hello), date_(date)
    {
        box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(kGap);
        box_->addWidget(hello, 0, Qt::AlignBaseline);
        box_->addWidget(date, 1, Qt::AlignBaseline);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Compares the widths both texts would like with the room there is. With 300 for the
        // greeting and 120 for the date, 300 + 14 + 120 = 434 is enough to stand side by side, and
        // 433 puts the date underneath.
        const bool beside = hello_->sizeHint().width() + kGap + date_->sizeHint().width() <= event->size().width();
        const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Most resizes don't change the outcome, and leaving here spares the layout a needless
        // reset.
        if (box_->direction() == direction) return;
        box_->setDirection(direction);
        box_->setSpacing(beside ? kGap : 2);
        // Baselines can be matched between neighbours in a row. Stacked, the alignment is cleared
        // so that both texts fill the width.
        for (QWidget* w : {hello_, date_}) box_->setAlignment(w, beside ? Qt::AlignBaseline : Qt::Alignment());
    }

private:
    static constexpr int kGap = 14;
    QWidget* hello_;
    QWidget* date_;
    QBoxLayout* box_;
};

// Answers of one load() by request key. A key that is missing reads as a null value, so a failed
// request and one that was not sent look the same.
struct Answers {
    QHash<QString, QJsonValue> values;
};

// Stores one answer under its request's key. The request is taken by value, since the coroutine
// outlives the loop variable it is called with, and the shared pointer keeps the answers alive
// until the last request has ended.
QCoro::Task<> fetch(PcRequest request, std::shared_ptr<Answers> into)
{
    try {
        auto task = core::Api::instance().get(request.path, request.query);
        const QJsonValue v = co_await std::move(task);
        into->values.insert(request.key, v);
    } catch (const core::ApiException&) {
        // An answer that fails counts as absent.
    } catch (...) {
    }
}

// A figure tile: icon square, label, value scaled to fit and the change pill
// beside the value when there is room (200), else under it.
class FigureTile : public QWidget {
public:
    FigureTile(char32_t icon, const QString& label, const QString& value, const QJsonValue& change)
    {
        setObjectName(QStringLiteral("pcFigure"));
        auto* inner = new QWidget;
        auto* h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(14);
        h->addWidget(iconTile(icon, 48, QColor(0xEA, 0xF0, 0xFF), QColor::fromRgba(kit::palette::accent), 10), 0, Qt::AlignTop);
        auto* column = new QWidget;
        auto* v = new QVBoxLayout(column);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        v->addWidget(line(label, 14, 500, kit::palette::muted));
        valueArea_ = new QWidget;
        grid_ = new QGridLayout(valueArea_);
        grid_->setContentsMargins(0, 0, 0, 0);
        value_ = kit::figureLine(value, kit::moneyFont(28, 800), QColor::fromRgba(kit::palette::ink));
        value_->setObjectName(QStringLiteral("figureValue"));
        // Without a usable change there is no pill, and pill_ stays null; the other methods test
        // for that.
        if (const auto c = changePill(change)) {
            pill_ = new kit::Pill(c->text, c->rising ? kit::Tone::success : kit::Tone::danger);
            pill_->setObjectName(QStringLiteral("changePill"));
        }
        place(true);
        // Beside or under by the room the value area is given, once it is
        // given it (the tile's own size comes before its layout's).
        valueArea_->installEventFilter(this);
        v->addWidget(valueArea_);
        v->addStretch(1);
        h->addWidget(column, 1);
        auto* card = new kit::Panel(inner, QMargins(20, 20, 20, 20));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(card);
    }
    kit::Pill* pill() const { return pill_; }

    // As narrow as the tile may be with the pill under the value: a row that
    // gives less than the pill beside needs puts it under.
    QSize minimumSizeHint() const override
    {
        QSize size = QWidget::minimumSizeHint();
        if (pill_ && beside_) {
            const int value = value_->minimumSizeHint().width();
            const int pill = pill_->minimumSizeHint().width();
            // Takes away the width of the pair side by side and leaves that of the wider one. With
            // a value of 90, a gap of 8 and a pill of 60, 90 + 8 + 60 - 90 = 68 comes off, which
            // turns 158 into 90.
            size.rwidth() -= value + grid_->horizontalSpacing() + pill - std::max(value, pill);
        }
        return size;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // At 200 the pill stands beside the value, at 199 under it. The event is passed on, so the
        // area still lays itself out.
        if (watched == valueArea_ && event->type() == QEvent::Resize) place(valueArea_->width() >= 200);
        return QWidget::eventFilter(watched, event);
    }

private:
    // Arranges value and pill in the grid: the value stays in the top left cell, and the pill goes
    // to its right or below it.
    void place(bool beside)
    {
        // beside_ starts out true, so the grid has to be checked for being empty as well;
        // otherwise the first place(true) would return without adding anything.
        if (beside == beside_ && grid_->count() > 0) return;
        beside_ = beside;
        // Taking a widget out of a layout does not delete it or change its parent, so both can be
        // added again in their new cells.
        grid_->removeWidget(value_);
        if (pill_) grid_->removeWidget(pill_);
        grid_->addWidget(value_, 0, 0);
        if (pill_) {
            if (beside) {
                grid_->setHorizontalSpacing(8);
                grid_->addWidget(pill_, 0, 1, Qt::AlignVCenter);
            } else {
                grid_->setVerticalSpacing(4);
                grid_->addWidget(pill_, 1, 0, Qt::AlignLeft);
            }
        }
        // The value's column takes the spare width and the pill keeps its own.
        grid_->setColumnStretch(0, 1);
        grid_->setColumnStretch(1, 0);
    }

    QWidget* valueArea_;
    QGridLayout* grid_;
    kit::TextLine* value_;
    kit::Pill* pill_ = nullptr;
    bool beside_ = true;
};

// The badge of an attention row: the count in the tone's colours.
QWidget* countBadge(int count, kit::Tone tone)
{
    const kit::ToneColors c = kit::toneColors(tone);
    QWidget* badge = filledBadge(QString::number(count), c.background, c.foreground);
    // Names the text inside the badge, not the badge. It is looked up by type, so filledBadge()
    // has to keep a kit::TextLine among its children.
    badge->findChild<kit::TextLine*>()->setObjectName(QStringLiteral("attentionCount"));
    return badge;
}

QString twoDigitsDate(const QDate& d)
{
    return analytics::dayMonth(d);
}

}  // namespace

DashboardPc::DashboardPc(QJsonObject dashboard, std::function<void(const QString&)> onOpenTab,
                         std::function<QCoro::Task<>()> onReload, QWidget* parent)
    : QWidget(parent), dashboard_(std::move(dashboard)), onOpenTab_(std::move(onOpenTab)), onReload_(std::move(onReload))
{
    setObjectName(QStringLiteral("dashboardPc"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->addWidget(scroll_);
    // Read before rebuild(), which leaves out the buttons, links and attention rows whose tab is
    // not in this list.
    tabs_ = core::Session::instance().tabs();
    rebuild();
    // The page is already drawn from the summary at this point; load() adds the rest and draws it
    // again.
    kit::detach(this, load());
}

bool DashboardPc::hasTab(const QString& key) const
{
    return tabs_.contains(key);
}

// Shows the new summary at once, together with the state of the last load, and then fetches that
// state anew.
void DashboardPc::setDashboard(QJsonObject dashboard)
{
    dashboard_ = std::move(dashboard);
    rebuild();
    kit::detach(this, load());
}

// Fetches the page's own answers and replaces state_ as a whole. Nothing on screen changes until
// all requests have ended.
QCoro::Task<> DashboardPc::load()
{
    QPointer<DashboardPc> self(this);
    const auto ticket = loads_.start();
    // Read again on each load, so that a change in the user's tabs reaches both the requests below
    // and the next rebuild().
    tabs_ = core::Session::instance().tabs();
    auto answers = std::make_shared<Answers>();
    std::vector<QCoro::Task<>> running;
    for (const PcRequest& r : pcRequests(tabs_)) running.push_back(fetch(r, answers));
    // The tasks began when they were made, so the requests run side by side and this loop waits
    // for the last of them. fetch() swallows its exceptions, so one failed request does not end
    // the loop early.
    for (auto& task : running) co_await task;
    // The page may be gone, or a newer load may have begun. In both cases these answers are
    // dropped, and self is tested first because the ticket belongs to a load of that page.
    if (!self || !ticket.isCurrent()) co_return;
    // Tells a missing answer from an empty object. today and week keep that difference in the
    // State; for the other answers a missing one is treated as an empty object.
    const auto object = [&](const char* key) -> std::optional<QJsonObject> {
        const QJsonValue v = answers->values.value(QLatin1String(key));
        if (!v.isObject()) return std::nullopt;
        return v.toObject();
    };
    // Filled from scratch rather than by changing state_, so a part whose request failed becomes
    // empty instead of keeping its old figures next to new ones.
    State s;
    s.today = object("today");
    s.week = object("week");
    s.chart = analytics::asList(answers->values.value(QStringLiteral("chart")));
    const QJsonObject deliveries = object("deliveries").value_or(QJsonObject());
    s.deliveries = analytics::asList(deliveries.value(QLatin1String("data")));
    // The total comes from the answer and not from the length of the list, so the orders figure
    // can be higher than the number of rows shown.
    s.deliveriesTotal = asInt(deliveries.value(QLatin1String("total")));
    s.open = analytics::asList(object("open").value_or(QJsonObject()).value(QLatin1String("data")));
    s.unread = asInt(object("inquiries").value_or(QJsonObject()).value(QLatin1String("count")));
    s.lowStock = lowStockCount(object("planning").value_or(QJsonObject()));
    self->state_ = std::move(s);
    ++self->finished_;
    self->rebuild();
}

// Runs the caller's reload first and this page's requests after it. Without a reload function it
// goes straight to load().
QCoro::Task<> DashboardPc::refresh()
{
    QPointer<DashboardPc> self(this);
    if (onReload_) {
        auto reload = onReload_();
        co_await std::move(reload);
    }
    // The reload may take long enough for the page to be closed, so it is checked before load() is
    // called on it.
    if (!self) co_return;
    co_await self->load();
}

// Throws the whole content away and builds it again from dashboard_, state_ and tabs_. Widgets
// made here live until the next call, so no pointer to them should be kept in the page.
void DashboardPc::rebuild()
{
    // Remembers how far the user has scrolled before the old content goes. On the first call there
    // is no content yet and the position is 0.
    const int y = scroll_->widget() ? scroll_->verticalScrollBar()->value() : 0;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(header(content));
    column->addWidget(figures());
    // Puts two cards side by side and shares the width 3 to 2, so that both rows of cards have the
    // same dividing line.
    const auto pairRow = [](QWidget* a, QWidget* b) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(16);
        h->addWidget(a, 3);
        h->addWidget(b, 2);
        return row;
    };
    column->addWidget(pairRow(ordersCard(), attentionCard()));
    column->addWidget(pairRow(weekCard(), topCard()));
    column->addStretch(1);
    // QScrollArea deletes its previous widget when it is given a new one, which is what removes
    // the old cards.
    scroll_->setWidget(content);
    // Has to follow setWidget(), since the position applies to the new content. The scroll bar
    // cuts a value beyond its range to the nearest end.
    scroll_->verticalScrollBar()->setValue(y);
}

// Makes the greeting and the row of buttons. The page is passed in because the refresh gesture is
// installed on the whole content, while its button is placed in this row.
QWidget* DashboardPc::header(QWidget* page)
{
    const QJsonObject user = core::Session::instance().user().value_or(QJsonObject());
    auto* hello = line(greeting(QTime::currentTime().hour(), asText(user.value(QLatin1String("name")))), 32, 800);
    hello->setObjectName(QStringLiteral("pcGreeting"));
    auto* date = line(dateLine(QDate::currentDate()), 17, 500, kit::palette::muted);
    date->setObjectName(QStringLiteral("pcDate"));
    auto* left = new GreetingLine(hello, date);

    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(left, 1);
    // Pull to refresh: the summary first, then this page's answers.
    QAbstractButton* refreshButton = kit::installRefresh(page, [this] {
        // The flag lives in DashboardPc and not in the button, because a refresh rebuilds the
        // header while it is still running and the new button must find it set.
        if (busy_) return;
        busy_ = true;
        // The closing step holds a QPointer, as it may run after the page has been destroyed.
        kit::detach(this, this->refresh(), [self = QPointer<DashboardPc>(this)] {
            if (self) self->busy_ = false;
        });
    });
    refreshButton->setObjectName(QStringLiteral("pcRefresh"));
    h->addWidget(refreshButton);
    // Makes a button handler that opens the given tab. It keeps the bare pointer, so it has to be
    // called with string literals, which last as long as the program.
    const auto open = [this](const char* tab) {
        return [this, tab] {
            if (onOpenTab_) onOpenTab_(QLatin1String(tab));
        };
    };
    if (hasTab(QStringLiteral("till"))) {
        auto* b = new kit::KitButton(kit::KitButton::Kind::Filled, t("home_new_sale"), open("till"), 57661);
        b->setObjectName(QStringLiteral("pcNewSale"));
        h->addWidget(b);
    }
    // Needs both tabs: the order belongs to the orders, but the button opens the till, which a
    // user without that tab could not reach.
    if (hasTab(QStringLiteral("orders")) && hasTab(QStringLiteral("till"))) {
        auto* b = new kit::KitButton(kit::KitButton::Kind::Outlined, t("v4_new_order"), open("till"), 57691);
        b->setObjectName(QStringLiteral("pcNewOrder"));
        h->addWidget(b);
    }
    if (hasTab(QStringLiteral("purchases"))) {
        auto* b = new kit::KitButton(kit::KitButton::Kind::Outlined, t("v4_receive"), open("purchases"), 57641);
        b->setObjectName(QStringLiteral("pcReceive"));
        h->addWidget(b);
    }
    return row;
}

// Takes today's figures from the page's own answer and falls back to the summary for revenue and
// receipts, field by field. If today's answer lacks orderCount but has revenue, the receipts come
// from completed_sales_count and the revenue stays with today.
QWidget* DashboardPc::figures()
{
    const QJsonObject today = state_.today.value_or(QJsonObject());
    const QJsonObject changes = analytics::asMap(today.value(QLatin1String("changes")));
    const bool hasToday = state_.today.has_value();
    const QString revenue = analytics::money(hasToday && today.contains(QLatin1String("revenue"))
                                                 ? today.value(QLatin1String("revenue"))
                                                 : dashboard_.value(QLatin1String("today_revenue")));
    const QString receipts = core::groupDigits(core::asNum(hasToday && today.contains(QLatin1String("orderCount"))
                                                               ? today.value(QLatin1String("orderCount"))
                                                               : dashboard_.value(QLatin1String("completed_sales_count"))));
    // The average and the changes are read from today's answer alone; the summary is not asked for
    // them.
    const QString aov = analytics::money(today.value(QLatin1String("aov")));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("pcFigures"));
    // Four of equal width in a row, or two by two, or one a row, where a row
    // leaves a figure too little room.
    auto* tiles = new kit::TileRowLayout(row, 0, 16);
    tiles->addWidget(new FigureTile(58019, t("v4_sales_today"), revenue, changes.value(QLatin1String("revenue"))));
    tiles->addWidget(new FigureTile(58796, t("an_col_receipts"), receipts, changes.value(QLatin1String("orderCount"))));
    // The State holds no change for the orders, so a null value goes where the other tiles pass
    // theirs.
    tiles->addWidget(new FigureTile(57691, t("v4_orders_today"), core::groupDigits(state_.deliveriesTotal), QJsonValue()));
    tiles->addWidget(new FigureTile(57495, t("an_kpi_aov"), aov, changes.value(QLatin1String("aov"))));
    return row;
}

// Makes a card's heading, with an optional widget beside the title and a link at the far end. The
// link needs both a text and a tab the user has, so a card can leave it out by passing no text.
QWidget* DashboardPc::cardTitle(const QString& title, const QString& link, const QString& tab, QWidget* extra)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 12);
    h->setSpacing(12);
    h->addWidget(line(title, 20, 800));
    if (extra) h->addWidget(extra);
    h->addStretch(1);
    if (!link.isEmpty() && hasTab(tab)) {
        // tab is captured by value, because the reference passed in ends with this call while the
        // link stays.
        auto* b = new TapArea([this, tab] {
            if (onOpenTab_) onOpenTab_(tab);
        });
        b->setObjectName(QStringLiteral("cardLink"));
        auto* bh = new QHBoxLayout(b);
        bh->setContentsMargins(8, 4, 0, 4);
        bh->setSpacing(4);
        bh->addWidget(line(link, 14, 600, kit::palette::accent));
        bh->addWidget(glyph(57455, 16, kit::palette::accent));
        h->addWidget(b);
    }
    return row;
}

QWidget* DashboardPc::ordersCard()
{
    // The head and the rows share this list, which keeps their columns in line. The cells of a row
    // further down must follow the same order and number.
    const QList<kit::Col> cols{{t("v4_col_order"), 3}, {t("an_col_customer"), 4}, {t("v4_col_items"), 4},
                               {t("v4_col_delivery"), 4}, {t("col_status"), 3}};
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(cardTitle(t("v4_today_orders"), t("v4_all_orders"), QStringLiteral("orders")));
    v->addWidget(new kit::TableHead(cols));
    if (state_.deliveries.isEmpty()) {
        auto* none = line(t("v4_no_orders_today"), 14, 400, kit::palette::muted);
        none->setObjectName(QStringLiteral("noOrdersToday"));
        none->setAlign(kit::TextLine::Align::Center);
        none->setMinimumHeight(72);
        v->addWidget(none);
    }
    for (const QJsonObject& order : state_.deliveries) {
        QString customer = asText(order.value(QLatin1String("customerName")));
        // The name is looked for in customerName, then in the nested customer object, and a dash
        // stands in when both are empty.
        if (customer.isEmpty()) customer = asText(analytics::asMap(order.value(QLatin1String("customer"))).value(QLatin1String("name")));
        if (customer.isEmpty()) customer = QStringLiteral("-");
        // The number is read whole: in a narrow column it shrinks.
        auto* number = line(asText(order.value(QLatin1String("number"))), 14, 600, kit::palette::accent);
        number->setOverflow(kit::TextLine::Overflow::ScaleDown);
        number->setObjectName(QStringLiteral("orderNumber"));
        // The items and the slot take a second line in a narrow column rather
        // than losing their ends.
        auto* items = para(orderItems(order), 14, 400, kit::palette::ink, 2);
        // The text is limited to two lines, so the tooltip carries it in full.
        items->setToolTip(orderItems(order));
        auto* when = para(deliveryTime(order), 14, 400, kit::palette::muted, 2);
        // A tap on any row opens the orders tab as a whole; the order itself is not passed on.
        auto* row = new kit::TableRowTile(cols, {kit::Cell(number), kit::Cell(customer), kit::Cell(items), kit::Cell(when),
                                                 kit::Cell(orderStatusPill(asText(order.value(QLatin1String("status")))))},
                                          [this] {
                                              if (onOpenTab_) onOpenTab_(QStringLiteral("orders"));
                                          });
        row->setObjectName(QStringLiteral("deliveryRow"));
        v->addWidget(row);
    }
    v->addStretch(1);
    auto* card = new kit::Panel(column, QMargins(20, 20, 20, 20));
    card->setObjectName(QStringLiteral("pcOrdersCard"));
    return card;
}

// Lists what waits for the user: low stock, unread inquiries and unpaid orders. A row is left out
// when its tab is missing, but not when its count is 0.
QWidget* DashboardPc::attentionCard()
{
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(cardTitle(t("v4_attention")));
    // Count and open sum are worked out here from the open orders, while the other two counts come
    // ready from load().
    const Unpaid unpaid = unpaidOrders(state_.open);
    // tab and title point to string literals. The title is a translation key that is looked up
    // when the row is drawn, whereas sub already holds finished text.
    struct Row {
        const char* tab;
        kit::Tone tone;
        char32_t icon;
        const char* title;
        QString sub;
        int count;
    };
    const QList<Row> rows{
        {"inventory", kit::Tone::danger, 57441, "v4_att_low",
         fill(t("v4_att_low_sub"), {{QStringLiteral("n"), QString::number(state_.lowStock)}}), state_.lowStock},
        {"inquiries", kit::Tone::info, 57615, "v4_att_inq",
         fill(t("v4_att_inq_sub"), {{QStringLiteral("n"), QString::number(state_.unread)}}), state_.unread},
        {"orders", kit::Tone::warning, 57514, "v4_att_unpaid",
         fill(t("v4_att_unpaid_sub"),
              {{QStringLiteral("n"), QString::number(unpaid.count)}, {QStringLiteral("sum"), analytics::money(unpaid.due)}}),
         unpaid.count},
    };
    for (const Row& r : rows) {
        // A string of its own for the handler and the object name, which becomes
        // attention_inventory for the first row.
        const QString tab = QLatin1String(r.tab);
        if (!hasTab(tab)) continue;
        const kit::ToneColors c = kit::toneColors(r.tone);
        auto* tile = new TapArea([this, tab] {
            if (onOpenTab_) onOpenTab_(tab);
        });
        tile->setObjectName(QStringLiteral("attention_") + tab);
        auto* h = new QHBoxLayout(tile);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        h->addWidget(iconTile(r.icon, 44, c.background, c.foreground, 10));
        h->addWidget(vbox({line(t(r.title), 15, 700), line(r.sub, 13, 400, kit::palette::muted)}, 2), 1);
        h->addWidget(countBadge(r.count, r.tone));
        h->addWidget(glyph(57455, 18, kit::palette::muted));
        auto* framed = new kit::Panel(tile);
        v->addWidget(framed);
    }
    v->addStretch(1);
    auto* card = new kit::Panel(column, QMargins(20, 20, 20, 20));
    card->setObjectName(QStringLiteral("pcAttention"));
    return card;
}

// Adds up the revenue of the chart's days for the heading and draws them as columns. Days of 120,
// 80 and 0 give a sum of 200.
QWidget* DashboardPc::weekCard()
{
    double sum = 0;
    QStringList labels;
    QList<analytics::ChartValue> values;
    QList<QDate> days;
    // labels, values and days grow by one entry per point, so one index stands for the same day in
    // all of them and in state_.chart.
    for (const QJsonObject& p : state_.chart) {
        const double revenue = core::asNum(p.value(QLatin1String("revenue")));
        sum += revenue;
        QDate d = analytics::localDay(asText(p.value(QLatin1String("date"))));
        // A date that cannot be read is replaced by the current one instead of being skipped,
        // which keeps the lists equally long.
        if (!d.isValid()) d = QDate::currentDate();
        days << d;
        labels << twoDigitsDate(d);
        values << revenue;
    }
    auto* total = kit::figureLine(analytics::money(sum), kit::moneyFont(20, 800), QColor::fromRgba(kit::palette::ink));
    total->setObjectName(QStringLiteral("weekSum"));
    QWidget* extra = total;
    // If the week's answer, its changes or the revenue entry is missing, the lookup ends in an
    // empty value rather than an error, and the sum stands alone.
    if (const auto c = changePill(analytics::asMap(state_.week.value_or(QJsonObject()).value(QLatin1String("changes"))).value(QLatin1String("revenue")))) {
        auto* pill = new kit::Pill(c->text, c->rising ? kit::Tone::success : kit::Tone::danger);
        pill->setObjectName(QStringLiteral("weekPill"));
        extra = hbox({total, pill}, 8);
    }
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(cardTitle(t("v4_week_sales"), {}, {}, extra));
    if (state_.chart.isEmpty()) {
        v->addWidget(analytics::emptyLine(t("an_no_data")));
    } else {
        analytics::AnChart::Spec spec;
        spec.kind = analytics::ChartKind::Columns;
        spec.height = 220;
        spec.legend = false;
        spec.tipOnTap = true;
        spec.labels = labels;
        spec.series = {analytics::ChartSeries{t("an_kpi_revenue"), values, QColor::fromRgba(kit::palette::accent), false, false}};
        // The tip runs long after this method has returned, so it gets copies of the points and
        // days and does not depend on state_, which the next load replaces.
        const QList<QJsonObject> points = state_.chart;
        spec.tip = [points, days](int i) {
            // An index outside the points gives an empty tip. Index 2 joins the third day with the
            // revenue of the third point.
            if (i < 0 || i >= points.size()) return QString();
            return analytics::dayMonth(days[i]) + QStringLiteral(" · ") + analytics::money(points[i].value(QLatin1String("revenue")));
        };
        auto* chart = new analytics::AnChart(spec);
        chart->setObjectName(QStringLiteral("weekChart"));
        v->addWidget(chart);
    }
    v->addStretch(1);
    auto* card = new kit::Panel(column, QMargins(20, 20, 20, 20));
    card->setObjectName(QStringLiteral("pcWeek"));
    return card;
}

// Shows the best-selling products of the summary, not of state_, so this card changes with
// setDashboard() and does not wait for load().
QWidget* DashboardPc::topCard()
{
    const QList<kit::Col> cols{{t("an_col_product"), 4}, {t("v4_sold"), 2, true}, {t("v4_col_revenue"), 4, true}};
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(cardTitle(t("v4_top_sales"), t("v4_all_products"), QStringLiteral("products")));
    // Takes the first four in the order given; a shorter list is used as it is.
    const QList<QJsonObject> top = analytics::asList(dashboard_.value(QLatin1String("top_products"))).mid(0, 4);
    if (top.isEmpty()) {
        v->addWidget(analytics::emptyLine(t("an_no_data")));
    } else {
        v->addWidget(new kit::TableHead(cols));
        // Pictures by variant, gathered in one pass over the store instead of a search for every
        // row. The first item with a picture wins when several share a variant.
        QHash<QString, QString> images;
        for (const auto& item : core::Store::instance().items())
            if (item && item->imageUrl && !item->imageUrl->isEmpty() && !images.contains(item->variantId))
                images.insert(item->variantId, *item->imageUrl);
        for (const QJsonObject& p : top) {
            const QString name = asText(p.value(QLatin1String("productName")));
            // A variant without a picture yields an empty address here, and the name is passed
            // along as well.
            auto* thumb = new kit::ProductThumb(images.value(asText(p.value(QLatin1String("variantId")))), name, 6);
            thumb->setFixedSize(52, 40);
            // A long name takes a second line beside the picture.
            auto* title = para(name, 14, 500, kit::palette::ink, 2);
            title->setToolTip(name);
            auto* product = hbox({thumb, title}, 10);
            // The title, second in the row, takes the width the fixed picture leaves, so that it
            // can wrap within its column.
            static_cast<QHBoxLayout*>(product->layout())->setStretch(1, 1);
            auto* sold = new kit::TextLine(core::formatQty(core::asNum(p.value(QLatin1String("quantity")))) + QLatin1Char(' ') + t("pcs"),
                                           kit::moneyFont(14, 500), QColor::fromRgba(kit::palette::ink));
            auto* revenue = new kit::TextLine(core::formatMoney(core::asNum(p.value(QLatin1String("revenue"))), currency()),
                                              kit::moneyFont(14, 600), QColor::fromRgba(kit::palette::ink));
            sold->setAlign(kit::TextLine::Align::End);
            revenue->setAlign(kit::TextLine::Align::End);
            // Figures are read whole: in a narrow column they shrink.
            sold->setOverflow(kit::TextLine::Overflow::ScaleDown);
            revenue->setOverflow(kit::TextLine::Overflow::ScaleDown);
            revenue->setObjectName(QStringLiteral("topRevenue"));
            auto* row = new kit::TableRowTile(cols, {kit::Cell(product), kit::Cell(sold), kit::Cell(revenue)});
            row->setObjectName(QStringLiteral("topRow"));
            v->addWidget(row);
        }
    }
    v->addStretch(1);
    auto* card = new kit::Panel(column, QMargins(20, 20, 20, 20));
    card->setObjectName(QStringLiteral("pcTop"));
    return card;
}

}  // namespace reports
