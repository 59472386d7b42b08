/*
 * Shows the home dashboard: one summary answer is fetched, kept in the screen, and turned into
 * widgets for the current window width. Loading and building are separate steps: load() stores an
 * answer or an error text and calls rebuild(), which reads that state and chooses the wide page,
 * the narrow page, or a spinner or error page. A timer, the retry and refresh buttons, and the
 * return from a sale's detail page lead back to load(), so loads can overlap and the newest one
 * wins. A resize calls rebuild() again without fetching. The narrow page's builders read the
 * stored answer directly, so they may run only once there is one.
 */
#include "reports/dashboard_screen.h"

#include "reports/dashboard_pc.h"
#include "reports/reports_rules.h"
#include "reports/reports_ui.h"

#include "analytics/analytics_values.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/text.h"
#include "shell/feature_registry.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace reports {

using namespace ui;

namespace {

QString currency() { return core::Session::instance().currency(); }
// Asked while widgets are being built, so a change in the user's tabs shows up at the next
// rebuild, not at once.
bool hasTab(const char* key) { return core::Session::instance().tabs().contains(QLatin1String(key)); }

// A figure tile of the narrow layout: label, value (scaled down to fit),
// optional sub line, and the coloured icon square at the end.
class KpiTile : public QWidget {
public:
    KpiTile(const QString& label, const QString& value, const QString& sub, char32_t icon, QRgb color)
    {
        setObjectName(QStringLiteral("dashKpi"));
        // A tile with a sub line needs 16 more in height than one without: 112 against 96.
        setMinimumHeight(sub.isEmpty() ? 96 : 112);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(16, 14, 16, 14);
        h->setSpacing(12);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        // A long caption takes a second line rather than losing its end.
        column->addWidget(para(label, 13, 500, kit::palette::muted, 2));
        value_ = line(value, 24, 700, kit::palette::ink, true);
        value_->setObjectName(QStringLiteral("kpiValue"));
        column->addWidget(value_);
        if (!sub.isEmpty()) {
            auto* s = line(sub, 12, 400, kit::palette::muted);
            s->setObjectName(QStringLiteral("kpiSub"));
            column->addWidget(s);
        }
        column->addStretch(1);
        h->addLayout(column, 1);
        // The colour is read with its alpha byte, so a caller must pass the full 0xFF prefix, as
        // in 0xFF16A34A; with a zero alpha the square would be invisible.
        h->addWidget(iconTile(icon, 40, QColor::fromRgba(color), Qt::white, 10), 0, Qt::AlignTop);
    }
    kit::TextLine* value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the 1-wide outline on whole pixels. Drawn on the bare
        // rectangle, half of the line would fall outside the widget and be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(QColor::fromRgba(kit::palette::line), 1));
        p.drawPath(path);
    }

private:
    kit::TextLine* value_;
};

// A card with a bold title, a divider and the content.
QWidget* panel(const QString& title, QWidget* content, const char* name)
{
    auto* column = vbox({hbox({line(title, 17, 700)}, 0, QMargins(16, 14, 16, 12)), divider(), content});
    auto* card = new kit::Panel(column);
    card->setObjectName(QLatin1String(name));
    return card;
}

// Stands in for a card's list when there are no rows. An icon of 0 means none, and the text then
// stands alone.
QWidget* empty(const QString& text, char32_t icon = 0)
{
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(16, 40, 16, 40);
    v->setSpacing(8);
    if (icon) v->addWidget(glyph(icon, 32, 0xFFD0D5DD), 0, Qt::AlignHCenter);
    auto* l = line(text, 14, 400, kit::palette::muted);
    l->setAlign(kit::TextLine::Align::Center);
    l->setObjectName(QStringLiteral("dashEmpty"));
    v->addWidget(l);
    return column;
}

}  // namespace

// root_ has to exist before rebuild(), which adds the page to it. With no answer and no error yet,
// that first rebuild shows the spinner, and the load started next replaces it. The timer then
// repeats the load for as long as the screen lives, as it is a child of the screen.
DashboardScreen::DashboardScreen(std::function<void(const QString&)> onOpenTab, QWidget* parent)
    : QWidget(parent), onOpenTab_(std::move(onOpenTab)), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("dashboardScreen"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    timer_->setInterval(kReloadMs);
    connect(timer_, &QTimer::timeout, this, [this] { kit::detach(this, load()); });
    rebuild();
    kit::detach(this, load());
    timer_->start();
}

// The layout follows the whole window and not this widget, which may be narrower than the window
// around it. A width of zero falls back to the widget's own.
int DashboardScreen::windowWidth() const
{
    const int w = window()->width();
    return w > 0 ? w : width();
}

// Gives 2 for the wide page, 1 for a narrow page with room for columns side by side, and 0 for the
// tightest one. The wide test comes first because such a width would also pass the 900 test. For
// example, 899 gives 0, and 900 gives 1 unless isPcWidth() already accepts it. The 900 here must
// match the one in narrow() and tiles(), or crossing it would not trigger the rebuild they need.
int DashboardScreen::classFor(int width) const
{
    if (kit::isPcWidth(width)) return 2;
    return width >= 900 ? 1 : 0;
}

// Fetches the summary and stores the result. The screen may be destroyed while the request is
// under way, so after the wait nothing of it is touched until the guarded pointer has been
// checked. Starting a load takes a new ticket, which makes the earlier ones out of date; a late
// answer or a late failure from those is dropped.
QCoro::Task<> DashboardScreen::load()
{
    QPointer<DashboardScreen> self(this);
    const auto ticket = loads_.start();
    ++started_;
    try {
        auto task = core::Api::instance().get(QStringLiteral("/organizations/me/dashboard"));
        const QJsonValue answer = co_await std::move(task);
        // A load started after this one owns the screen.
        if (!self || !ticket.isCurrent()) co_return;
        if (!answer.isObject()) co_return;
        self->answer_ = answer.toObject();
        // An old error must go along with the new answer, as rebuild() reads both fields.
        self->error_.clear();
        self->rebuild();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        // Status 0 is shown as the text about needing a connection; with another status the
        // exception's own message is shown.
        self->error_ = e.status() != 0 ? e.message() : t("need_online");
        // With an answer on screen a failure shows nothing.
        if (!self->answer_) self->rebuild();
    }
}

void DashboardScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilding only when the class changes keeps a window drag cheap. It matters most on the
    // wide page, where a rebuild hands over the summary again and so makes that page repeat its
    // own requests.
    if (classFor(windowWidth()) != class_) rebuild();
}

// Makes the page match answer_, error_ and the window width. class_ is recorded first, so that the
// next resize compares against what is really on screen. The wide page needs an answer; without
// one, even a wide window gets the spinner or the error page.
void DashboardScreen::rebuild()
{
    class_ = classFor(windowWidth());
    if (answer_ && class_ == 2) {
        // An existing wide page is kept and given the new summary, so a periodic reload does not
        // replace its widgets from here.
        if (pc_) {
            pc_->setDashboard(*answer_);
            return;
        }
        if (body_) body_->deleteLater();
        // The wide page calls this for its refresh. Its load() ends in rebuild(), which passes the
        // new summary back through setDashboard(). The guarded pointer turns the call into nothing
        // if the screen is already gone.
        pc_ = new DashboardPc(*answer_, onOpenTab_, [self = QPointer<DashboardScreen>(this)]() -> QCoro::Task<> {
            if (self) co_await self->load();
        });
        body_ = pc_;
        root_->addWidget(pc_);
        return;
    }
    int scrollY = 0;
    if (scroll_) scrollY = scroll_->verticalScrollBar()->value();
    if (body_) {
        // deleteLater() takes effect only when control returns to the event loop. Until then the
        // old body is still in the layout, so it is hidden to keep it from sharing the space with
        // the new one.
        body_->hide();
        body_->deleteLater();
    }
    // body_ may have been the wide page. Left set, pc_ would make the next wide rebuild feed a
    // page that is being deleted instead of creating one.
    pc_ = nullptr;
    if (answer_) {
        body_ = narrow();
        root_->addWidget(body_);
        if (scroll_) scroll_->verticalScrollBar()->setValue(scrollY);
        return;
    }
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addStretch(1);
    // A retry does not clear error_ beforehand, so the message stays on screen until the new load
    // succeeds or fails. The stretches above and below centre the content vertically.
    if (!error_.isEmpty()) {
        auto* text = line(error_, 15, 400, kit::palette::muted);
        text->setAlign(kit::TextLine::Align::Center);
        text->setObjectName(QStringLiteral("dashError"));
        v->addWidget(text);
        auto* retry = new kit::KitButton(kit::KitButton::Kind::Outlined, t("home_retry"), [this] { kit::detach(this, load()); });
        retry->setObjectName(QStringLiteral("dashRetry"));
        v->addWidget(retry, 0, Qt::AlignHCenter);
    } else {
        v->addWidget(new kit::Spinner(QColor::fromRgba(kit::palette::accent), 32, 3), 0, Qt::AlignCenter);
    }
    v->addStretch(1);
    body_ = page;
    root_->addWidget(page);
}

// Builds the scrolling page for classes 0 and 1. Requires answer_ to be set, and leaves the new
// scroll area in scroll_ for rebuild().
QWidget* DashboardScreen::narrow()
{
    const int ww = windowWidth();
    const QJsonObject& a = *answer_;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dashNarrow"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);

    auto* date = line(dateLine(QDate::currentDate()), 20, 600, kit::palette::muted);
    date->setObjectName(QStringLiteral("dashDate"));
    // The date is read whole: beside the buttons of a narrow header it shrinks.
    date->setOverflow(kit::TextLine::Overflow::ScaleDown);
    QWidget* newSale = nullptr;
    // Without this tab newSale stays null, and the header is built from the date and the refresh
    // button.
    if (hasTab("till")) {
        auto* b = new kit::KitButton(kit::KitButton::Kind::Filled, t("home_new_sale"),
                                     [this] { if (onOpenTab_) onOpenTab_(QStringLiteral("till")); }, 57661);
        b->setObjectName(QStringLiteral("dashNewSale"));
        b->setMinHeight(44);
        newSale = b;
    }
    // Pull to refresh: F5 and the refresh button of the page.
    QAbstractButton* refresh = kit::installRefresh(scroll, [this] { kit::detach(this, load()); });
    auto* header = hbox({date, refresh, newSale}, 12);
    // Item 0 is the date: it takes the spare width, which pushes the buttons to the end of the
    // row.
    static_cast<QHBoxLayout*>(header->layout())->setStretch(0, 1);
    column->addWidget(header);
    column->addWidget(tiles(ww));

    const int soldOut = asInt(a.value(QLatin1String("sold_out_count")));
    if (soldOut > 0) {
        const bool canOpen = hasTab("inventory");
        // Without the inventory tab the banner still warns but gets an empty handler, and the
        // arrow hint below is left out to match. Both branches are spelled as std::function
        // because a lambda and an empty function have no common type to choose.
        auto* banner = new TapArea(canOpen ? std::function<void()>([this] {
            if (onOpenTab_) onOpenTab_(QStringLiteral("inventory"));
        })
                                           : std::function<void()>());
        banner->setObjectName(QStringLiteral("dashSoldOut"));
        banner->setAutoFillBackground(true);
        QPalette p = banner->palette();
        p.setColor(QPalette::Window, QColor(0xFE, 0xF3, 0xC7));
        banner->setPalette(p);
        auto* h = new QHBoxLayout(banner);
        h->setContentsMargins(14, 12, 14, 12);
        h->setSpacing(10);
        h->addWidget(glyph(57747, 20, 0xFFB45309));
        h->addWidget(line(t("home_sold_out") + core::colon() + QString::number(soldOut), 15, 600, 0xFF92400E), 1);
        if (canOpen) {
            auto* hint = line(t("home_to_stock") + QStringLiteral(" →"), 14, 600, 0xFF92400E);
            hint->setObjectName(QStringLiteral("dashToStock"));
            h->addWidget(hint);
        }
        column->addSpacing(-4);
        column->addWidget(banner);
    }

    QWidget* recent = panel(t("home_recent_sales"), recentSales(), "dashRecent");
    QWidget* top = panel(t("home_top_month"), topProducts(), "dashTop");
    // From 900 up the cards share a row, with sales stretched 2 to 1 against products. Top
    // alignment lets each card keep its own height instead of growing to that of the taller one.
    if (ww >= 900) {
        auto* pair = new QWidget;
        auto* h = new QHBoxLayout(pair);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(16);
        h->addWidget(recent, 2, Qt::AlignTop);
        h->addWidget(top, 1, Qt::AlignTop);
        column->addWidget(pair);
    } else {
        column->addWidget(recent);
        column->addWidget(top);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    scroll_ = scroll;
    return scroll;
}

QWidget* DashboardScreen::tiles(int ww)
{
    const QJsonObject& a = *answer_;
    const double revenue = core::asNum(a.value(QLatin1String("today_revenue")));
    const int completed = asInt(a.value(QLatin1String("completed_sales_count")));
    const int today = asInt(a.value(QLatin1String("today_sales")));
    const double avg = averageSale(revenue, completed);
    // The day's total is mentioned only when it differs from the completed count. With 12 sales of
    // which 10 are completed, the tile shows 10 and the sub line ends in 12; with 10 and 10 there
    // is no sub line.
    const QString sub = today != completed ? t("home_sales_today") + core::colon() + QString::number(today) : QString();
    const QList<QWidget*> list{
        new KpiTile(t("home_revenue_today"), core::formatMoney(revenue, currency()), {}, 57745, 0xFF4F46E5),
        new KpiTile(t("home_sales_done"), QString::number(completed), sub, 57691, 0xFF16A34A),
        new KpiTile(t("home_avg_sale"), avg < 1 ? QStringLiteral("0") : core::formatMoney(avg, currency()), {}, 57788, 0xFF2563EB),
        new KpiTile(t("home_customers"), QString::number(asInt(a.value(QLatin1String("total_customers")))), {}, 57764,
                    0xFF9333EA),
    };
    const int columns = ww >= 900 ? 4 : 2;
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("dashTiles"));
    grid->setProperty("columns", columns);
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(12);
    // Fills row by row. The last tile, i = 3, lands in row 1, column 1 with two columns, and in
    // row 0, column 3 with four.
    for (int i = 0; i < list.size(); ++i) g->addWidget(list[i], i / columns, i % columns);
    for (int c = 0; c < columns; ++c) g->setColumnStretch(c, 1);
    return grid;
}

// Lists the sales in the order of the answer, with a divider before each row but the first. Rows
// open the sale only for users with the sales tab; otherwise they get an empty handler.
QWidget* DashboardScreen::recentSales()
{
    const QList<QJsonObject> sales = analytics::asList(answer_->value(QLatin1String("recent_sales")));
    if (sales.isEmpty()) return empty(t("home_no_sales"));
    const bool canOpen = hasTab("sales");
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (int i = 0; i < sales.size(); ++i) {
        const QJsonObject& sale = sales[i];
        if (i > 0) v->addWidget(divider());
        const QString id = asText(sale.value(QLatin1String("id")));
        // The id is captured by value, since the list that sale refers to is gone by the time the
        // row is tapped.
        auto* row = new TapArea(canOpen ? std::function<void()>([this, id] { kit::detach(this, openSale(id)); }) : std::function<void()>());
        row->setObjectName(QStringLiteral("dashSale"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 10, 16, 10);
        h->setSpacing(12);
        const QJsonObject customer = analytics::asMap(sale.value(QLatin1String("customer")));
        QString who = asText(customer.value(QLatin1String("name")));
        if (who.isEmpty()) who = t("home_walk_in");
        const QDateTime at = analytics::parseMoment(asText(sale.value(QLatin1String("createdAt"))));
        // When the line wraps, the date and time stay together on the second line.
    if (at.isValid()) who += QStringLiteral(" · ") + core::formatDateTime(at).replace(QLatin1Char(' '), QChar::Nbsp);
        auto* texts = vbox({line(asText(sale.value(QLatin1String("number"))), 15, 600, kit::palette::accent),
                            para(who, 13, 400, kit::palette::muted, 2)},
                           2);
        h->addWidget(texts, 1);
        auto* money = line(core::formatMoney(core::asNum(sale.value(QLatin1String("total"))), currency()), 15, 700);
        money->setAlign(kit::TextLine::Align::End);
        auto* end = new QWidget;
        auto* ev = new QVBoxLayout(end);
        ev->setContentsMargins(0, 0, 0, 0);
        ev->setSpacing(4);
        ev->addWidget(money, 0, Qt::AlignRight);
        ev->addWidget(saleStatusPill(asText(sale.value(QLatin1String("status")))), 0, Qt::AlignRight);
        h->addWidget(end);
        v->addWidget(row);
    }
    return column;
}

// The rank is simply the position in the answer plus one. Nothing is sorted here, so the numbers
// are right only if the answer arrives best seller first.
QWidget* DashboardScreen::topProducts()
{
    const QList<QJsonObject> products = analytics::asList(answer_->value(QLatin1String("top_products")));
    if (products.isEmpty()) return empty(t("home_no_top"), 57641);
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (int i = 0; i < products.size(); ++i) {
        const QJsonObject& p = products[i];
        if (i > 0) v->addWidget(divider());
        const QString name = asText(p.value(QLatin1String("productName")));
        const QString variant = asText(p.value(QLatin1String("variantName")));
        QStringList sub;
        // A variant named like its product would repeat the line above, so it is skipped. The row
        // then has one sub line, quantity and revenue, instead of two.
        if (!variant.isEmpty() && variant != name) sub << variant;
        sub << core::formatQty(core::asNum(p.value(QLatin1String("quantity")))) + QLatin1Char(' ') + t("home_pcs")
                   + QStringLiteral(" · ") + core::formatMoney(core::asNum(p.value(QLatin1String("revenue"))), currency());
        auto* rank = iconTile(0, 28, QColor(0xEA, 0xF0, 0xFF), Qt::transparent, 14);
        auto* number = line(QString::number(i + 1), 13, 700, kit::palette::accent);
        number->setAlign(kit::TextLine::Align::Center);
        // The tile is made with icon 0 and serves as a background: the rank number is centred on
        // it through a layout of its own.
        auto* stack = new QGridLayout(rank);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(number, 0, 0);
        auto* texts = new QWidget;
        auto* tv = new QVBoxLayout(texts);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->setSpacing(2);
        tv->addWidget(line(name, 15, 600));
        for (const QString& s : sub) {
            auto* l = line(s, 13, 400, kit::palette::muted);
            l->setObjectName(QStringLiteral("topSub"));
            tv->addWidget(l);
        }
        auto* row = hbox({rank, texts}, 12, QMargins(16, 10, 16, 10));
        static_cast<QHBoxLayout*>(row->layout())->setStretch(1, 1);
        row->setObjectName(QStringLiteral("dashTopRow"));
        v->addWidget(row);
    }
    return column;
}

// Waits for the pushed detail page and then reloads, so that changes made to the sale there reach
// the figures and the list. The screen may have been destroyed during that wait, hence the check
// before load().
QCoro::Task<> DashboardScreen::openSale(QString id)
{
    QPointer<DashboardScreen> self(this);
    auto pushed = kit::AppRoute::push(this, shell::features::saleDetailScreen(id), kit::AppRoute::detailWidth);
    co_await std::move(pushed);
    if (!self) co_return;
    co_await self->load();
}

}  // namespace reports
