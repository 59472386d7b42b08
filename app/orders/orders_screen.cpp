#include "orders/orders_screen.h"

#include "core/whole_numbers.h"
#include "orders/order_detail_screen.h"
#include "orders/order_form_ui.h"
#include "orders/order_rules.h"
#include "orders/orders_calendar.h"
#include "orders/orders_kanban.h"
#include "orders/orders_widgets.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/json_util.h"
#include "core/offline_rules.h"
#include "core/offline_seam.h"
#include "kit/button.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/lazy_rows.h"
#include "kit/palette.h"
#include "kit/split_view.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toolbar.h"
#include "shell/home_shell_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

namespace orders {

namespace {

// The columns of the wide list, heading and rows alike: the day and time
// slot ("19.12 · 09:00-10:00") and the order number get the room they need
// at the narrowest wide list; a name or an address is cut, whole in its tooltip.
QList<kit::Col> orderTableColumns()
{
    return {{t("col_order_no"), 5}, {t("col_when"), 8}, {t("customer"), 6}, {t("col_delivery"), 6},
            {t("col_status"), 6}, {t("amount"), 6, true}};
}

QString field(const QJsonObject& o, const char* key) { return jsonText(o.value(QLatin1String(key))); }

// Whether the order is the one open beside the list: under its id, or under
// the temporary id the pane was opened by before the queue sent the order
// (the pane keeps the id it was opened by).
bool openBeside(const QWidget* context, const QString& id)
{
    if (kit::SplitView::isOpen(context, id)) return true;
    const kit::SplitView* split = kit::SplitView::of(context);
    if (!split || !split->wide()) return false;
    const QString opened = split->openId().toString();
    if (!core::offline::isLocalId(opened) || id.isEmpty()) return false;
    const QString prefix = QStringLiteral("/orders/");
    return core::offlineHooks().underServerIds(prefix + core::pathSegment(opened)) == prefix + core::pathSegment(id);
}

// The status chips on one line that scrolls sideways when the list is
// narrower than all of them; `chips` gets the column layout they are put in.
QScrollArea* ordersChipLine(QWidget* chips, int sideMargin)
{
    auto* line = new QScrollArea;
    line->setFixedHeight(56);  // the 48 of the chips and room for the sideways scroll bar
    line->setFrameShape(QFrame::NoFrame);
    line->setWidgetResizable(false);
    line->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    line->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    kit::makeTransparent(line);
    auto* column = new QVBoxLayout(chips);
    column->setContentsMargins(sideMargin, 4, sideMargin, 4);
    line->setWidget(chips);
    return line;
}

}  // namespace

OrdersScreen::OrdersScreen(std::function<void()> onNew, QWidget* parent) : QWidget(parent), onNew_(std::move(onNew))
{
    setObjectName(QStringLiteral("ordersScreen"));
    setFocusPolicy(Qt::StrongFocus);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(400);
    connect(searchTimer_, &QTimer::timeout, this, &OrdersScreen::flushSearch);
    kit::detach(this, reload());
}

OrdersScreen::~OrdersScreen() { loads_.invalidate(); }

void OrdersScreen::newOrder()
{
    if (onNew_) onNew_();
}

void OrdersScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = kit::SplitView::isWide(this);
    if (!built_ || wide != wide_) buildChrome();
    // A taller view may leave the rows short of its end.
    QMetaObject::invokeMethod(this, [self = QPointer<OrdersScreen>(this)] {
        if (self) self->scrolled();
    }, Qt::QueuedConnection);
}

void OrdersScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        refresh();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrdersScreen::refresh()
{
    if (mode_ == Mode::kanban && kanban_)
        kit::detach(kanban_, kanban_->load());
    else if (mode_ == Mode::calendar && qobject_cast<OrdersCalendar*>(calendar_))
        kit::detach(calendar_, qobject_cast<OrdersCalendar*>(calendar_)->load());
    else if (mode_ == Mode::calendar && qobject_cast<OrdersWeekGrid*>(calendar_))
        kit::detach(calendar_, qobject_cast<OrdersWeekGrid*>(calendar_)->load(false));
    else
        kit::detach(this, reload());
}

void OrdersScreen::setMode(Mode mode)
{
    if (mode == mode_) return;
    mode_ = mode;
    buildChrome();
}

void OrdersScreen::setFilter(const QString& filter)
{
    if (filter == filter_) return;
    filter_ = filter;
    kit::detach(this, reload());
}

void OrdersScreen::onSearch(const QString& text)
{
    typed_ = text;
    // The field rebuilt with the applied text (a mode or width change) asks
    // for nothing new.
    if (typed_ == search_) {
        searchTimer_->stop();
        return;
    }
    searchTimer_->start();
}

void OrdersScreen::flushSearch()
{
    searchTimer_->stop();
    search_ = typed_;
    if (kanban_) kanban_->setSearch(search_);
    kit::detach(this, reload());
}

QCoro::Task<> OrdersScreen::reload()
{
    orders_.clear();
    total_ = 0;
    filteredOut_ = 0;
    followedOut_ = 0;
    failed_ = false;
    // A load still running for the old filter or search is superseded: its
    // answer is dropped and the current one starts when it ends.
    loads_.invalidate();
    if (loading_) {
        again_ = true;
        fillRows();
        co_return;
    }
    auto loading = load();
    co_await std::move(loading);
}

QCoro::Task<> OrdersScreen::load()
{
    if (loading_) co_return;
    if (!orders_.isEmpty() && orders_.size() >= total_) co_return;
    QPointer<OrdersScreen> self(this);
    loading_ = true;
    again_ = false;
    fillRows();
    const auto ticket = loads_.start();
    // Rows left out here held their places in the pages read: the next page
    // starts after them.
    const core::ApiQuery query = listQuery(filter_, search_, int(orders_.size()) + filteredOut_ + followedOut_);
    try {
        auto asked = core::Api::instance().get(QStringLiteral("/orders"), query);
        const QJsonValue answer = co_await std::move(asked);
        if (!self) co_return;
        if (ticket.isCurrent()) {
            // An answer of another shape counts as a failed load.
            if (!answer.isObject()) throw core::ApiException(0, QString());
            // Rows laid over the answer here (kept copies, writes still
            // queued) are shown only under the filter they match; the count
            // follows the rows shown.
            const QList<QJsonObject> rows = shownOrders(rowsOf(answer));
            const QList<QJsonObject> kept = matchingQuery(rows, query);
            self->filteredOut_ += int(rows.size() - kept.size());
            self->orders_.append(kept);
            const int counted = core::wholeCount(core::asNum(answer.toObject().value(QLatin1String("total"))));
            self->total_ = std::max(int(self->orders_.size()), counted - self->filteredOut_);
            self->failed_ = false;
        }
    } catch (const core::ApiException&) {
        if (!self) co_return;
        if (ticket.isCurrent()) self->failed_ = true;
    }
    if (!self) co_return;
    self->loading_ = false;
    if (self->again_) {
        self->again_ = false;
        auto next = self->load();
        co_await std::move(next);
        co_return;
    }
    self->fillRows();
    Q_EMIT self->loaded();
}

QCoro::Task<> OrdersScreen::open(QJsonObject order)
{
    QPointer<OrdersScreen> self(this);
    const QString id = field(order, "id");
    if (id.isEmpty()) co_return;
    auto opened = kit::SplitView::open(this, [self, id]() -> QWidget* { return self ? self->detailFor(id) : new OrderDetailScreen(id); },
                                       id, kit::AppRoute::detailWidth);
    co_await std::move(opened);
    if (!self) co_return;
    auto again = self->reload();
    co_await std::move(again);
}

QWidget* OrdersScreen::modeSwitch()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("modeSwitch"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
        Mode mode;
        char32_t glyph;
        const char* tip;
        const char* name;
    } segments[] = {{Mode::list, icon::list, "orders_view_list", "modeList"},
                    {Mode::calendar, icon::calendar, "orders_view_calendar", "modeCalendar"},
                    {Mode::kanban, icon::kanban, "orders_view_kanban", "modeKanban"}};
    // One segment is lit at a time: a click on the lit one leaves it lit.
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    for (const auto& s : segments) {
        auto* b = new QPushButton;
        b->setObjectName(QLatin1String(s.name));
        b->setCheckable(true);
        b->setChecked(mode_ == s.mode);
        group->addButton(b);
        kit::setButtonKind(b, kit::ButtonKind::segment);
        b->setIcon(kit::icon(s.glyph, 18, mode_ == s.mode ? Qt::white : QColor::fromRgba(kit::palette::ink)));
        b->setToolTip(t(s.tip));
        b->setFixedHeight(44);
        const Mode mode = s.mode;
        connect(b, &QPushButton::clicked, this, [this, mode] {
            QMetaObject::invokeMethod(this, [this, mode] { setMode(mode); }, Qt::QueuedConnection);
        });
        row->addWidget(b);
    }
    return box;
}

void OrdersScreen::buildChrome()
{
    built_ = true;
    wide_ = kit::SplitView::isWide(this);
    // Built again only on a change of width or mode (the mode buttons ask
    // for it after their click): none of its widgets is at work here, so
    // the old one goes at once.
    if (chrome_) {
        chrome_->hide();
        delete chrome_;
        chrome_ = nullptr;
    }
    rows_.clear();
    rowOrders_.clear();
    spareRows_.clear();  // they go with the old chrome
    rowsColumn_ = nullptr;
    scroll_ = nullptr;
    filterChips_ = nullptr;
    chips_ = nullptr;
    chipsFilter_.clear();
    chrome_ = new QWidget;
    outer_->addWidget(chrome_);
    auto* column = new QVBoxLayout(chrome_);
    column->setSpacing(10);
    const auto open = [this](const QJsonObject& o) { kit::detach(this, this->open(o)); };

    QAbstractButton* refresh = kit::installRefresh(chrome_, [this] { this->refresh(); });
    refresh->setObjectName(QStringLiteral("refresh"));

    if (wide_) {
        kit::SplitView* split = kit::SplitView::of(this);
        if (split && split != watchedSplit_) {
            watchedSplit_ = split;
            connect(split, &kit::SplitView::scopeChanged, this, [this] {
                if (mode_ == Mode::list) scopeChanged();
            });
        }
        column->setContentsMargins(16, 16, 16, 16);
        if (mode_ == Mode::calendar) {
            refresh->hide();
            QPointer<OrdersScreen> self(this);
            auto* grid = new OrdersWeekGrid({modeSwitch()}, open, [self](const QDate& day, const QList<QJsonObject>& orders) {
                if (!self) return;
                const auto openOrder = [self](const QJsonObject& o) {
                    if (self) kit::detach(self, self->open(o));
                };
                const auto onNew = [self] {
                    if (self) self->newOrder();
                };
                kit::detach(self, kit::SplitView::open(self, [day, orders, openOrder, onNew] { return new DayOrders(day, orders, openOrder, onNew); },
                                                       QStringLiteral("day")));
            });
            calendar_ = grid;
            connect(grid, &OrdersWeekGrid::loaded, this, &OrdersScreen::placeFollowed);
            column->addWidget(new kit::Panel(grid), 1);
            return;
        }
        auto* body = new QWidget;
        auto* inner = new QVBoxLayout(body);
        inner->setContentsMargins(16, 16, 16, 0);
        inner->setSpacing(12);
        auto* toolbar = new QHBoxLayout;
        toolbar->setSpacing(10);
        auto* search = new kit::ToolbarSearch(t("search_orders"), [this](const QString& text) { onSearch(text); });
        search->setObjectName(QStringLiteral("search"));
        search->setText(search_);
        toolbar->addWidget(search, 1);
        toolbar->addWidget(refresh);
        toolbar->addWidget(modeSwitch());
        auto* add = kit::toolbarPrimary(t("v3_new_order"), [this] { newOrder(); });
        add->setObjectName(QStringLiteral("newOrder"));
        toolbar->addWidget(add);
        inner->addLayout(toolbar);
        if (mode_ == Mode::kanban) {
            auto* board = new OrdersKanban(search_, open);
            kanban_ = board;
            connect(board, &OrdersKanban::loaded, this, &OrdersScreen::placeFollowed);
            inner->addWidget(board, 1);
            column->addWidget(new kit::Panel(body), 1);
            return;
        }
        // The status chips keep one line, as on the phone: a line that
        // scrolls sideways when the list is narrower than all of them.
        filterChips_ = new QWidget;
        QScrollArea* chipScroll = ordersChipLine(filterChips_, 0);
        chipScroll->setObjectName(QStringLiteral("filterLine"));
        inner->addWidget(chipScroll);
        inner->addWidget(new kit::TableHead(orderTableColumns()));
        QVBoxLayout* rows = nullptr;
        auto* scroll = scrollColumn(&rows);
        scroll_ = scroll;
        rowsColumn_ = rows;
        inner->addWidget(scroll, 1);
        column->addWidget(new kit::Panel(body), 1);
    } else {
        column->setContentsMargins(0, 12, 0, 0);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(16, 0, 16, 0);
        head->setSpacing(8);
        // The buttons leave a narrow window too little room for the search
        // field's hint: it takes a row of its own under them.
        head->addStretch(1);
        head->addWidget(refresh);
        head->addWidget(modeSwitch());
        auto* add = new QToolButton;
        add->setObjectName(QStringLiteral("newOrder"));
        add->setIcon(kit::icon(icon::plus, 22, QColor::fromRgba(kit::palette::accent)));
        add->setIconSize(QSize(22, 22));
        add->setToolTip(t("v3_new_order"));
        add->setMinimumSize(48, 48);
        connect(add, &QToolButton::clicked, this, [this] { newOrder(); });
        head->addWidget(add);
        column->addLayout(head);
        if (mode_ != Mode::calendar) {
            auto* search = new kit::ToolbarSearch(t("search_orders"), [this](const QString& text) { onSearch(text); });
            search->setObjectName(QStringLiteral("search"));
            search->setText(search_);
            auto* searchRow = new QHBoxLayout;
            searchRow->setContentsMargins(16, 0, 16, 0);
            searchRow->addWidget(search);
            column->addLayout(searchRow);
        }
        if (mode_ == Mode::calendar) {
            auto* calendar = new OrdersCalendar;
            calendar_ = calendar;
            column->addWidget(calendar, 1);
            return;
        }
        if (mode_ == Mode::kanban) {
            auto* board = new OrdersKanban(search_, open);
            kanban_ = board;
            connect(board, &OrdersKanban::loaded, this, &OrdersScreen::placeFollowed);
            column->addWidget(board, 1);
            return;
        }
        filterChips_ = new QWidget;
        QScrollArea* chipScroll = ordersChipLine(filterChips_, 16);
        column->addWidget(chipScroll);
        QVBoxLayout* rows = nullptr;
        auto* scroll = scrollColumn(&rows, {16, 4, 16, 16}, 10);
        scroll_ = scroll;
        rowsColumn_ = rows;
        column->addWidget(scroll, 1);
    }
    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, scroll_, [this] { scrolled(); });
    connect(bar, &QScrollBar::rangeChanged, scroll_, [this] { scrolled(); });
    // The reader's own scroll (wheel, keys, the bar) tries a failed page again.
    connect(bar, &QScrollBar::actionTriggered, scroll_, [this] { scrolled(true); });
    fillRows();
}

void OrdersScreen::scrolled(bool byReader)
{
    // After a failed page only the reader's next scroll asks again: a
    // relayout never does, so a lost connection makes no request loop.
    if (!scroll_ || mode_ != Mode::list || loading_ || (failed_ && !byReader)) return;
    if (orders_.isEmpty() || orders_.size() >= total_) return;
    // Near the end, or a page that does not fill the view (nothing to
    // scroll): the next page.
    if (!scroll_->isVisible() || scroll_->viewport()->height() <= 0) return;
    // Rows still to be made lie below the view.
    if (lazyRows_ && lazyRows_->made() < lazyRows_->count()) return;
    // Rows just added show a moment later; until then they take no room.
    for (QWidget* row : std::as_const(rows_))
        if (row->isHidden()) return;
    // How much of the rows lies below the view, from the rows' own height:
    // the scroll range may still be that of a layout in progress. A page
    // that does not fill the view has nothing below it.
    const int rowsHeight = scroll_->widget() ? scroll_->widget()->sizeHint().height() : 0;
    const int below = rowsHeight - scroll_->verticalScrollBar()->value() - scroll_->viewport()->height();
    if (below < 300) kit::detach(this, load());
}

QWidget* OrdersScreen::tableRow(const QJsonObject& order)
{
    // "Pickup" is read whole: in a narrow column it shrinks.
    const auto pickupCell = [] {
        auto* pickup = new kit::TextLine(t("pickup"), kit::textFont(14, 400), QColor::fromRgba(kit::palette::muted));
        pickup->setOverflow(kit::TextLine::Overflow::ScaleDown);
        return pickup;
    };
    const QString id = field(order, "id");
    auto* number = new kit::TextLine(field(order, "number"), kit::textFont(14, 600), QColor::fromRgba(kit::palette::ink));
    number->setOverflow(kit::TextLine::Overflow::ScaleDown);  // the whole number, smaller when it must
    const QString customer = orderCustomer(order);
    const QString address = field(order, "deliveryAddress").trimmed();
    // The whole day and slot always; smaller only on a list narrower than its columns were laid out for.
    auto* when = new kit::TextLine(orderWhen(order), kit::textFont(14), QColor::fromRgba(kit::palette::ink));
    when->setAlign(kit::TextLine::Align::Left);
    when->setOverflow(kit::TextLine::Overflow::ScaleDown);
    QList<kit::Cell> cells{number, when,
                           customer.isEmpty() ? kit::Cell(new kit::TextLine(t("no_customer"), kit::textFont(14, 400), QColor::fromRgba(kit::palette::muted)))
                                              : kit::Cell(freeTextCell(customer)),
                           address.isEmpty() ? kit::Cell(pickupCell())
                                             : kit::Cell(freeTextCell(address)),
                           orderStatusPill(field(order, "status")), kit::Cell(money(core::asNum(order.value(QLatin1String("total")))))};
    auto* row = new kit::TableRowTile(orderTableColumns(), cells, [this, order] { kit::detach(this, open(order)); }, openBeside(this, id));
    row->setObjectName(QStringLiteral("orderRow"));
    return row;
}

void OrdersScreen::scopeChanged()
{
    // Another order opened beside the list: only the highlight moves; the
    // rows are built anew when the list changes between the table and cards.
    if (kit::SplitView::isWide(this) != wide_) {
        fillRows();
        return;
    }
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (auto* row = qobject_cast<kit::TableRowTile*>(rows_.at(i)))
            row->setSelected(openBeside(this, field(rowOrders_.at(i), "id")), false);
}

void OrdersScreen::dropSpareRows()
{
    for (const auto& spare : std::as_const(spareRows_))
        if (spare.second) shell::discardWidget(spare.second);
    spareRows_.clear();
}

void OrdersScreen::fillRows()
{
    if (filterChips_) {
        QLayout* l = filterChips_->layout();
        // The chips of the same filter only change their count; another
        // filter builds them anew.
        kit::FilterChips* chips = chipsFilter_ == filter_ ? chips_.data() : nullptr;
        const auto countOf = [this](const QString& f) {
            std::optional<qint64> count;
            if (wide_ && f == filter_ && !loading_) count = total_;
            return count;
        };
        if (chips && chips->chipCount() == orderFilters().size()) {
            for (int i = 0; i < chips->chipCount(); ++i) {
                const auto count = countOf(orderFilters().at(i));
                chips->chip(i)->setCount(count ? QString::number(*count) : QString());
            }
        } else {
            while (QLayoutItem* item = l->takeAt(0)) {
                if (item->widget()) shell::discardWidget(item->widget());
                delete item;
            }
            QList<kit::FilterChips::Item> items;
            for (const QString& f : orderFilters()) items.append({QVariant(f), filterLabel(f), countOf(f)});
            chips = new kit::FilterChips(items, QVariant(filter_), [this](const QVariant& v) { setFilter(v.toString()); });
            chips->setObjectName(QStringLiteral("filters"));
            l->addWidget(chips);
            chips_ = chips;
            chipsFilter_ = filter_;
        }
        // One line that scrolls sideways: as wide as all the chips.
        int width = wide_ ? 0 : 32;
        for (int i = 0; i < chips->chipCount(); ++i) width += chips->chip(i)->sizeHint().width() + 8;
        filterChips_->resize(width, 48);
    }
    if (!rowsColumn_) return;
    // The rows made go aside, hidden, until the answer shows which of their
    // orders come again.
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        QWidget* row = rows_.at(i);
        rowsColumn_->removeWidget(row);
        row->hide();
        const QString id = field(rowOrders_.at(i), "id");
        if (auto spare = spareRows_.take(id); spare.second) shell::discardWidget(spare.second);
        spareRows_.insert(id, {rowOrders_.at(i), row});
    }
    rows_.clear();
    rowOrders_.clear();
    delete lazyRows_;
    kit::clearLayout(rowsColumn_);
    if (orders_.isEmpty()) {
        if (loading_) {
            rowsColumn_->addWidget(centredSpinner());
        } else {
            rowsColumn_->addWidget(centredText(failed_ ? t("orders_need_network") : t("no_orders")));
            dropSpareRows();
        }
        rowsColumn_->addStretch(1);
        return;
    }
    // Rows are made as the reader scrolls to them.
    const QList<QJsonObject> orders = orders_;
    lazyRows_ = new kit::LazyRows(scroll_, rowsColumn_, 0, int(orders.size()), [this, orders](int i) -> QWidget* {
        const QJsonObject& o = orders.at(i);
        const QString id = field(o, "id");
        QWidget* row = nullptr;
        if (auto spare = spareRows_.take(id); spare.second && spare.first == o) {
            row = spare.second;
            if (auto* tile = qobject_cast<kit::TableRowTile*>(row)) tile->setSelected(openBeside(this, id), false);
            row->show();
        } else {
            if (spare.second) shell::discardWidget(spare.second);
            row = wide_ ? tableRow(o) : new OrderTile(o, [this, o] { kit::detach(this, open(o)); });
        }
        rows_ << row;
        rowOrders_ << o;
        return row;
    });
    // Once the last rows are made, a list that still leaves the view
    // unfilled asks for the next page.
    connect(lazyRows_, &kit::LazyRows::rowsMade, this, [self = QPointer<OrdersScreen>(this)] {
        QMetaObject::invokeMethod(self, [self] {
            if (self) self->scrolled();
        }, Qt::QueuedConnection);
    });
    // Rows the view did not reach are made anew when it does.
    dropSpareRows();
    if (loading_) rowsColumn_->addWidget(centredSpinner());
    rowsColumn_->addStretch(1);
    // Once the rows show, a page that leaves the view unfilled asks for the
    // next (the scroll range does not change then).
    QMetaObject::invokeMethod(this, [self = QPointer<OrdersScreen>(this)] {
        if (self) self->scrolled();
    }, Qt::QueuedConnection);
    if (wide_) {
        const QString id = field(orders_.first(), "id");
        kit::SplitView::openFirst(this, [self = QPointer<OrdersScreen>(this), id]() -> QWidget* {
            return self ? self->detailFor(id) : new OrderDetailScreen(id);
        }, id);
    }
}

QWidget* OrdersScreen::detailFor(const QString& id)
{
    auto* detail = new OrderDetailScreen(id);
    QPointer<OrderDetailScreen> shown(detail);
    // The order as the pane last showed it: a change the pane made, and an
    // order it read again that differs (the editor's save reloads it),
    // show in the list, on the board and in the week at once.
    auto seen = std::make_shared<std::optional<QJsonObject>>();
    const auto follows = [this, shown, seen](bool changed) {
        if (!shown || !shown->order()) return;
        const bool first = !seen->has_value();
        const bool differs = first || **seen != *shown->order();
        *seen = *shown->order();
        if (changed || (!first && differs)) follow(shown, *shown->order());
    };
    connect(detail, &OrderDetailScreen::changed, this, [follows] { follows(true); });
    connect(detail, &OrderDetailScreen::loaded, this, [follows] { follows(false); });
    // Reads at hand (copies read a moment ago) fill the pane before it is
    // connected here: that first order is the one it saw first.
    if (detail->order()) *seen = *detail->order();
    return detail;
}

void OrdersScreen::follow(OrderDetailScreen* pane, const QJsonObject& order)
{
    followed_ = pane;
    const QString paneId = pane->orderId();
    // The list's rows, in every mode (the list shows them again on its
    // return): the row takes the pane's order, or leaves a filter it no
    // longer matches.
    const Followed followed =
        followOrder(orders_, paneId, order, matchesQuery(order, listQuery(filter_, search_, 0)), true, AddFollowed::no);
    followedOut_ += followed.removed;
    total_ = std::max(0, total_ - followed.removed);
    if (followed.changed && mode_ == Mode::list) fillRows();
    if (kanban_) kanban_->follow(paneId, order);
    if (auto* grid = qobject_cast<OrdersWeekGrid*>(calendar_)) grid->follow(paneId, order);
}

void OrdersScreen::placeFollowed()
{
    // A board or a week read after the pane changed its order, from a copy
    // kept from before: the order stands where it now belongs.
    if (!followed_ || !followed_->order()) return;
    if (kanban_) kanban_->follow(followed_->orderId(), *followed_->order(), false);
    if (auto* grid = qobject_cast<OrdersWeekGrid*>(calendar_)) grid->follow(followed_->orderId(), *followed_->order(), false);
}

}  // namespace orders
