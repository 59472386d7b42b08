/*
 * The desktop stock view: a searchable, filtered, paged table with a card for the selected row.
 * Location, search, filter and page are kept as members; a change to one leads to fetch(), which
 * sends them all, and takeRows() stores the answer in model_ and settles the selection. redraw()
 * then brings counters, table and card in line with that state. The table reuses its tiles and
 * makes them as they come into view, while the card is rebuilt each time. Recent moves are loaded
 * per row and kept in moves_ by row id.
 */
#include "stock/stock_pc.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/till_data.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/dates.h"
#include "kit/detached.h"
#include "kit/facts.h"
#include "kit/flow.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/pager.h"
#include "kit/palette.h"
#include "kit/pills.h"
#include "kit/product_thumb.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "stock/adjust_sheet.h"
#include "stock/movements_tab.h"
#include "stock/stock_tab.h"
#include "stock/stock_widgets.h"
#include "stock/transfer_tab.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace stock {

namespace {

QColor toneText(kit::Tone tone) { return kit::toneColors(tone).foreground; }

// The row's unit, "pcs" when its product has none.
QString unitText(const PcRow& r)
{
    const QString unit = stockUnitOf(r.row);
    return unit.isEmpty() ? core::tr(QStringLiteral("sk_pcs")) : unit;
}

// Out is tested before low, so a row that is both gets the danger colour.
QColor availableColor(const PcRow& r)
{
    if (r.out) return toneText(kit::Tone::danger);
    if (r.low) return toneText(kit::Tone::warning);
    return kit::palette::color(kit::palette::ink);
}

kit::TextLine* figure(const QString& text, int weight = 600, const QColor& color = kit::palette::color(kit::palette::ink))
{
    auto* line = new kit::TextLine(text, kit::moneyFont(14, weight), color);
    line->setOverflow(kit::TextLine::Overflow::ScaleDown);
    line->setAlign(kit::TextLine::Align::End);
    return line;
}

// A round badge with the direction's icon.
class DirectionBadge : public QWidget {
public:
    explicit DirectionBadge(bool incoming, QWidget* parent = nullptr) : QWidget(parent), in_(incoming)
    {
        // A square size, so the ellipse drawn over rect() is a circle.
        setFixedSize(30, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const kit::ToneColors tone = kit::toneColors(in_ ? kit::Tone::success : kit::Tone::danger);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tone.background);
        p.drawEllipse(rect());
        kit::paintIcon(p, QRectF(rect()), in_ ? glyph::incoming : glyph::outgoing, 16, tone.foreground);
    }

private:
    bool in_;
};

}  // namespace

// Builds the widgets from top to bottom, then draws once with no rows and starts the first full
// load. The drawing methods use the counters, table, pager and split without null checks, so those
// two calls have to stay last.
StockPc::StockPc(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stockPc"));
    const QString session = core::Session::instance().locationId();
    // Left unset when the session has no location; the summary request then goes out without one.
    if (!session.isEmpty()) loc_ = session;

    auto* main = new QWidget;
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Location and counters.
    topRow_ = new QHBoxLayout;
    topRow_->setSpacing(8);
    QList<kit::ToolbarDropdown::Item> items;
    QString locationName;
    for (const QJsonObject& l : core::Store::instance().locations()) {
        // Ids may be JSON numbers or strings; both are compared as text here and in setLocation().
        const QString id = l.value(QLatin1String("id")).toVariant().toString();
        items.append({id, l.value(QLatin1String("name")).toString()});
        if (loc_ && id == *loc_) locationName = l.value(QLatin1String("name")).toString();
    }
    locationBox_ = new kit::ToolbarDropdown(locationName, items,
                                            [this](const QVariant& v) { setLocation(v.toString()); }, std::nullopt, 260);
    locationBox_->setObjectName(QStringLiteral("stockLocation"));
    topRow_->addWidget(locationBox_);
    topRow_->addStretch(1);
    // The order matters: redraw() writes goods, low and out to positions 0, 1 and 2.
    counters_ << new CounterChip(core::tr(QStringLiteral("sk_goods_count")), 0, kit::Tone::neutral)
              << new CounterChip(core::tr(QStringLiteral("sk_low")), 0, kit::Tone::warning)
              << new CounterChip(core::tr(QStringLiteral("sk_none")), 0, kit::Tone::danger);
    auto* counters = new QWidget;
    auto* countersFlow = new kit::FlowLayout(counters, 8, 8);
    countersFlow->setContentsMargins(0, 0, 0, 0);
    for (CounterChip* c : counters_) countersFlow->addWidget(c);
    topRow_->addWidget(counters);
    column->addLayout(topRow_);
    kit::endOnLineOrBelow(main, topRow_, locationBox_, counters, column);
    // The server searches once the typing pauses.
    searchDelay_.setSingleShot(true);
    searchDelay_.setInterval(StockTab::kSearchDelayMs);
    // Uses loadPage(), not load(): a search leaves the counters as they are, so the summary isn't
    // asked for again.
    connect(&searchDelay_, &QTimer::timeout, this, [this] { kit::detach(this, loadPage()); });

    // Search and the AI insight.
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    search_ = new kit::ToolbarSearch(core::tr(QStringLiteral("search")), [this](const QString& text) { setQuery(text); });
    search_->setObjectName(QStringLiteral("stockPcSearch"));
    searchRow->addWidget(search_, 1);
    auto* ai = kit::toolbarOutlined(QString(), [this] { openInventoryInsight(this, loc_.value_or(QString())); },
                                    glyph::sparkles);
    ai->setObjectName(QStringLiteral("stockPcAi"));
    ai->setToolTip(core::tr(QStringLiteral("an_ai_btn_inventory")));
    ai->setAccessibleName(core::tr(QStringLiteral("an_ai_btn_inventory")));
    ai->setPaddingX(12);
    searchRow->addWidget(ai);
    column->addLayout(searchRow);

    // Filters, the move menu and the history.
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    // The chip index is cast straight to StockFilter and back in setFilter(), so the chips must
    // stand in the order of the enum's values.
    filters_ = new kit::ChipTabs({core::tr(QStringLiteral("sk_filter_all")), core::tr(QStringLiteral("sk_low")),
                                  core::tr(QStringLiteral("sk_none"))},
                                 0, [this](int i) { setFilter(StockFilter(i)); });
    filterRow->addWidget(filters_);
    filterRow->addStretch(1);
    auto* buttons = new QWidget;
    auto* buttonsRow = new kit::FlowLayout(buttons, 8, 8);
    buttonsRow->setContentsMargins(0, 0, 0, 0);
    buttonsRow->addWidget(moveButton(false));
    auto* historyButton = kit::toolbarOutlined(core::tr(QStringLiteral("sk_history")),
                                               [this] { kit::detach(this, history()); }, glyph::history);
    historyButton->setObjectName(QStringLiteral("stockPcHistory"));
    buttonsRow->addWidget(historyButton);
    filterRow->addWidget(buttons);
    column->addLayout(filterRow);
    kit::endOnLineOrBelow(main, filterRow, filters_, buttons, column);

    // The table.
    auto* table = new QWidget;
    auto* tableColumn = new QVBoxLayout(table);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(0);
    // makeTile() repeats these numbers and flags with empty titles; a column added or resized here
    // must change there too, or the heads no longer stand over their figures.
    QList<kit::Col> cols{{core::tr(QStringLiteral("sk_product")), 6, false},
                         {core::tr(QStringLiteral("sk_unit_short")), 2, false},
                         {core::tr(QStringLiteral("on_hand")), 2, true},
                         {core::tr(QStringLiteral("reserve")), 2, true}};
    if (core::Session::instance().isFlowerShop()) cols.append({core::tr(QStringLiteral("sk_in_bouquets")), 2, true});
    cols.append({core::tr(QStringLiteral("sk_available")), 2, true});
    tableColumn->addWidget(new kit::TableHead(cols));
    tableBody_ = new QWidget;
    tableRows_ = new QVBoxLayout(tableBody_);
    tableRows_->setContentsMargins(0, 0, 0, 0);
    tableRows_->setSpacing(0);
    tableRows_->addStretch(1);  // the row tiles go above it
    auto* scroll = new QScrollArea;
    scroll->setWidget(tableBody_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::makeTransparent(scroll);
    // Kept for tilesWanted(), which measures this view to find how many tiles are needed.
    tableScroll_ = scroll;
    // The page's rows below the view get their tiles when the reader comes
    // near them (a scroll, a taller view).
    new RowsGrowth(scroll, [this](bool ahead) { growTiles(ahead); });
    tableState_ = new ListState(scroll);
    tableColumn->addWidget(tableState_, 1);
    pager_ = new kit::PagerFooter(QString(), 0, 1, [this](int p) { setPage(p); });
    tableColumn->addWidget(pager_);
    column->addWidget(new kit::Panel(table), 1);

    // Starts without a side card; redrawCard() adds and removes it through split_. The cast relies
    // on PcSplit using a horizontal box layout.
    auto* split = new kit::PcSplit(main, nullptr, this);
    split_ = static_cast<QHBoxLayout*>(split->layout());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    // The till data supplies the bouquet amounts that inBouquets() reads.
    core::TillData::instance().refresh();
    redraw();
    startLoad();
}

QWidget* StockPc::moveButton(bool outlined)
{
    auto* button = new kit::KitButton(outlined ? kit::KitButton::Kind::Outlined : kit::KitButton::Kind::Filled,
                                      core::tr(QStringLiteral("sk_create_move")), {}, glyph::chevronDown);
    button->setObjectName(outlined ? QStringLiteral("stockCardMove") : QStringLiteral("stockPcMove"));
    button->setMinHeight(40);
    // The action is set after the button exists so that it can hold a guarded pointer to it. The
    // button in the card is destroyed with the card on each redrawCard(), and the guard turns null
    // then.
    QPointer<kit::KitButton> guard(button);
    button->setAction([this, guard, outlined] {
        if (!guard) return;
        QMenu* menu = moveMenu(outlined);
        // A new menu is made for each click with this view as its parent; without the attribute,
        // closed menus would pile up until the view is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(guard->mapToGlobal(QPoint(0, guard->height() + 4)));
    });
    return button;
}

QMenu* StockPc::moveMenu(bool inCard)
{
    Q_UNUSED(inCard);  // both act on the selected row, which the card shows
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("stockMoveMenu"));
    // The target is fixed when the menu opens, so a load that changes the selection while it is
    // open doesn't redirect the action. A selected id that is not among the rows held counts as no
    // selection.
    const std::optional<QString> id = selectedId_ && model_.row(*selectedId_) ? selectedId_ : std::nullopt;
    // An entry without a mode is the transfer, which needs no row. The others do nothing when no
    // row was selected.
    const auto entry = [this, menu, id](const QString& key, const QString& value, std::optional<AdjustMode> mode) {
        QAction* action = menu->addAction(core::tr(key));
        action->setData(value);
        connect(action, &QAction::triggered, this, [this, id, mode] {
            if (!mode) {
                kit::detach(this, transfer());
                return;
            }
            if (id) kit::detach(this, adjust(*id, *mode));
        });
    };
    entry(QStringLiteral("sk_mv_in"), QStringLiteral("in"), AdjustMode::add);
    entry(QStringLiteral("sk_mv_out"), QStringLiteral("out"), AdjustMode::writeOff);
    entry(QStringLiteral("sk_mv_set"), QStringLiteral("set"), AdjustMode::set);
    // A transfer needs a second location to go to.
    if (core::Store::instance().locations().size() > 1)
        entry(QStringLiteral("sk_mv_transfer"), QStringLiteral("transfer"), std::nullopt);
    return menu;
}

void StockPc::setLocation(const QString& id)
{
    loc_ = id;
    // The moves kept so far were asked for with the old location's rows. The full load that
    // follows also renews the counters, which depend on the location.
    moves_.clear();
    for (const QJsonObject& l : core::Store::instance().locations())
        if (l.value(QLatin1String("id")).toVariant().toString() == id)
            locationBox_->label()->setText(l.value(QLatin1String("name")).toString());
    startLoad();
}

void StockPc::select(const QString& id)
{
    selectedId_ = id;
    // Drawn before the moves are asked for: the card changes at once, with a spinner if they
    // aren't kept yet. loadMoves() draws it again when they arrive.
    redraw();
    kit::detach(this, loadMoves(id));
}

void StockPc::setQuery(const QString& text)
{
    // Unchanged text must not throw the reader back to the first page.
    if (text == query_) return;
    query_ = text;
    page_ = 0;
    // Starting a running timer begins its interval again, so letters typed in quick succession end
    // in one request.
    searchDelay_.start();
}

// A filter change loads without the search's delay. Since fetch() sends query_ as well and stops
// the timer, text typed just before goes along in the same request.
void StockPc::setFilter(StockFilter filter)
{
    filter_ = filter;
    page_ = 0;
    filters_->setIndex(int(filter));
    kit::detach(this, loadPage());
}

void StockPc::setPage(int page)
{
    // Bounded by the page count of the last redrawTable().
    page_ = StockPcModel::boundPage(page, pages_);
    kit::detach(this, loadPage());
}

void StockPc::startLoad() { kit::detach(this, load()); }

// With the summary, for when the counters may have changed: first load, location, adjustment or
// transfer.
QCoro::Task<> StockPc::load() { return fetch(true); }

// Rows alone, for search, filter and paging; counts_ keeps its last values.
QCoro::Task<> StockPc::loadPage() { return fetch(false); }

// Loads the page described by loc_, query_, filter_ and page_, and on request the counters too.
// The ticket lets the latest call win: an older answer or error that arrives later is dropped
// without a trace. As in the other coroutines here, self has to be tested after a wait before
// members are used.
QCoro::Task<> StockPc::fetch(bool withCounts)
{
    QPointer<StockPc> self(this);
    const auto ticket = loads_.start();
    // This request already carries the current text; a pending search would send the same thing
    // again.
    searchDelay_.stop();
    loading_ = true;
    redrawTable();
    // A copy, because page_ may move on during the wait and the answer must be judged by the page
    // that was asked for.
    const int page = page_;
    const core::ApiQuery query = stockPcQuery(loc_, query_, filter_, page);
    core::ApiQuery summaryQuery;
    if (loc_) summaryQuery.insert(QStringLiteral("locationId"), *loc_);
    try {
        // Both at once; then wait for both.
        auto call = core::Api::instance().get(QStringLiteral("/inventory"), query);
        // A QCoro task runs until its first suspension as soon as it is called, so the summary
        // request is on its way before the first co_await. Awaiting each call where it is made
        // would add up their waiting times.
        std::optional<QCoro::Task<QJsonValue>> summaryCall;
        if (withCounts) summaryCall.emplace(core::Api::instance().get(QStringLiteral("/inventory/summary"), summaryQuery));
        const QJsonValue answer = co_await call;
        QJsonValue summary;
        if (summaryCall) {
            auto& waiting = *summaryCall;
            summary = co_await waiting;
        }
        if (!self || !ticket.isCurrent()) co_return;
        if (withCounts) counts_ = stockCountsOf(summary.toObject());
        QList<QJsonObject> rows;
        for (const QJsonValue& v : answer.toObject().value(QLatin1String("data")).toArray()) rows.append(v.toObject());
        total_ = stockTotalOf(answer, page);
        // A page past the end (the rows became fewer): the last page instead.
        const int pages = StockPcModel::pageCount(total_);
        // Pages count from 0: if page 3 comes back empty and the total now makes 3 pages, page 2
        // is loaded instead. An empty page inside the range is accepted as it is, which keeps this
        // from asking again and again. The counters were stored above, so loadPage() is enough.
        if (rows.isEmpty() && page > 0 && page >= pages) {
            page_ = pages - 1;
            kit::detach(this, loadPage());
            co_return;
        }
        takeRows(rows);
        // The selected row's moves are asked for before the card is drawn: a
        // kept answer comes at once and the card is drawn once, with them.
        std::optional<QCoro::Task<>> moves;
        if (selectedId_) {
            // The flag covers just the part of loadMoves() that runs before it first suspends. An
            // answer that comes later finds it false and redraws the card itself.
            holdCard_ = true;
            moves.emplace(loadMoves(*selectedId_));
            holdCard_ = false;
        }
        redraw();
        // Waiting here means load() is finished only when the card's moves are settled too. No
        // member is used after this point.
        if (moves) co_await *moves;
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        // The rows from the last good load stay in the model; the error text goes to the table's
        // state through redrawTable().
        error_ = kit::errorText(e);
        loading_ = false;
        redraw();
    }
}

// Shows the given rows as the whole stock, without the server: total and counters are worked out
// from the rows. With 5 rows, the goods counter reads 5.
void StockPc::applyRows(const QList<QJsonObject>& rows)
{
    takeRows(rows);
    total_ = model_.rows().size();
    counts_ = StockCounts{total_, model_.lowCount(), model_.outCount()};
    redraw();
}

// Stores rows and ends the loading and error states, but draws nothing; the callers redraw when
// the total and counters are set as well.
void StockPc::takeRows(const QList<QJsonObject>& rows)
{
    model_.setRows(rows);
    // The selection survives when its row is on the new page. Otherwise the first row is taken, or
    // none when the page is empty, so after this selectedId_ is either unset or names a row in the
    // model.
    if (!selectedId_ || !model_.row(*selectedId_))
        selectedId_ = model_.rows().isEmpty() ? std::nullopt : std::optional<QString>(model_.rows().first().id);
    error_.reset();
    loading_ = false;
}

// Fetches up to six moves of the row's variant at the row's location. The id is taken by value
// because the callers pass the selection, which may change during the wait.
QCoro::Task<> StockPc::loadMoves(QString id)
{
    // A kept answer is final until adjust() removes it or setLocation() clears them all.
    if (moves_.contains(id)) co_return;
    const auto row = rowById(id);
    if (!row) co_return;
    QPointer<StockPc> self(this);
    const core::ApiQuery query{{QStringLiteral("variantId"), row->row.value(QLatin1String("variantId")).toVariant()},
                               {QStringLiteral("locationId"), row->row.value(QLatin1String("locationId")).toVariant()},
                               {QStringLiteral("page"), 1},
                               {QStringLiteral("limit"), 6}};
    try {
        auto call = core::Api::instance().get(QStringLiteral("/inventory/movements"), query);
        const QJsonValue answer = co_await call;
        if (!self) co_return;
        QList<QJsonObject> list;
        for (const QJsonValue& v : answer.toObject().value(QLatin1String("data")).toArray()) list.append(v.toObject());
        // Stored even if another row has been selected meanwhile; it is filed under its own id and
        // serves the next visit. The card is redrawn just for the row it shows.
        moves_.insert(id, list);
        if (selectedId_ == id && !holdCard_) redrawCard();
    } catch (const core::ApiException&) {
        // Silent: the card keeps its spinner and the next selection asks again.
    }
}

QCoro::Task<> StockPc::adjust(QString id, AdjustMode mode)
{
    // A copy of the row: the sheet may stay open across a load that replaces the model's rows.
    const auto row = rowById(id);
    if (!row) co_return;
    QPointer<StockPc> self(this);
    auto* sheet = new AdjustSheet(row->row, mode);
    auto shown = kit::showAdaptiveModal(this, sheet, true, true);
    const QVariant result = co_await shown;
    // The sheet closes with true after a save; any other result leaves stock and kept moves alone.
    if (!self || result != QVariant(true)) co_return;
    // Must come before the reload: fetch() calls loadMoves() for the selected row, which would
    // return early and leave the old list in the card.
    moves_.remove(id);
    auto reload = load();
    co_await reload;
    core::Store::instance().sync();
}

QCoro::Task<> StockPc::transfer()
{
    QPointer<StockPc> self(this);
    auto* page = new TitledPage(core::tr(QStringLiteral("sk_mv_transfer")), new TransferTab);
    auto pushed = kit::AppRoute::push(this, page, kit::AppRoute::detailWidth);
    co_await pushed;
    if (!self) co_return;
    // The route's result isn't looked at, so closing the page reloads whether or not anything was
    // moved.
    startLoad();
}

QCoro::Task<> StockPc::history()
{
    auto* page = new TitledPage(core::tr(QStringLiteral("sk_history")), new MovementsTab);
    auto pushed = kit::AppRoute::push(this, page, kit::AppRoute::detailWidth);
    co_await pushed;
}

// Returns a copy because the model's pointer would not outlast the next takeRows(), while callers
// hold the row across waits.
std::optional<PcRow> StockPc::rowById(const QString& id) const
{
    if (const PcRow* r = model_.row(id)) return *r;
    return std::nullopt;
}

double StockPc::inBouquets(const PcRow& row) const
{
    // A variant that isn't in the till data counts as 0.
    return core::TillData::instance().byVariant().value(row.row.value(QLatin1String("variantId")).toVariant().toString(), 0.0);
}

void StockPc::redraw()
{
    counters_[0]->setNumber(counts_.goods);
    counters_[1]->setNumber(counts_.low);
    counters_[2]->setNumber(counts_.out);
    redrawTable();
    redrawCard();
}

void StockPc::redrawTable()
{
    // The rows held are the page the server found for the search and the
    // filter.
    QList<int> held(qsizetype(std::min<qsizetype>(model_.rows().size(), StockPcModel::kPageSize)));
    // Fills in the row indexes, so three rows give 0, 1, 2. shown_ maps a table slot to an index
    // in the model's rows.
    std::iota(held.begin(), held.end(), 0);
    shown_ = held;
    pages_ = StockPcModel::pageCount(total_);
    const int page = StockPcModel::boundPage(page_, pages_);

    // The tiles of the page stay and are filled in place: building fifty rows of
    // widgets on every keystroke costs more than the search itself.
    setUpdatesEnabled(false);
    const bool flowers = core::Session::instance().isFlowerShop();
    // A shop type with another number of columns can't use the old tiles, so they are all dropped.
    // tiles_ and tileIds_ are cleared together because both are indexed by slot.
    if (flowers != tilesForFlowers_ && !tiles_.isEmpty()) {
        for (const RowTile& t : std::as_const(tiles_)) {
            tableRows_->removeWidget(t.tile);
            t.tile->hide();
            t.tile->deleteLater();
        }
        tiles_.clear();
        tileIds_.clear();
    }
    tilesForFlowers_ = flowers;
    // Tiles for the rows in view and a little more; the rest of the page
    // gets its tiles as the reader scrolls.
    const int wanted = std::min(int(shown_.size()), tilesWanted(false));
    while (tiles_.size() < wanted) {
        const RowTile t = makeTile(int(tiles_.size()), flowers);
        // Inserted by index so that the tile lands above the stretch at the end of the layout.
        tableRows_->insertWidget(int(tiles_.size()), t.tile);
        tiles_.append(t);
        tileIds_.append(QString());
    }
    // Runs over all tiles and not just the rows shown, because fillSlot() also hides the ones left
    // over.
    for (int slot = 0; slot < tiles_.size(); ++slot) fillSlot(slot, flowers);
    setUpdatesEnabled(true);

    // The error takes the place of the "not found" text.
    tableState_->show(shown_.isEmpty(), loading_, error_.value_or(core::tr(QStringLiteral("not_found"))));
    pager_->setLabel(core::tr(QStringLiteral("sk_goods_count")) + core::colon() + QString::number(total_));
    pager_->setPage(page, pages_);
}

int StockPc::tilesWanted(bool ahead) const
{
    // Before the first tile exists there is nothing to measure, so a height of 56 is assumed.
    // Afterwards the first tile's size hint counts, raised to its minimum height if that is
    // larger.
    const int rowHeight = tiles_.isEmpty() ? 56 : tiles_.first().tile->sizeHint().expandedTo(tiles_.first().tile->minimumSize()).height();
    return rowsToFill(tableScroll_, this, rowHeight, ahead);
}

// Adds the missing tiles after a scroll or a resize. Tiles already there are left untouched, since
// redrawTable() has filled them; the new ones take the column set of the existing tiles from
// tilesForFlowers_.
void StockPc::growTiles(bool ahead)
{
    const int wanted = std::min(int(shown_.size()), tilesWanted(ahead));
    if (tiles_.size() >= wanted) return;
    const bool flowers = tilesForFlowers_;
    tableBody_->setUpdatesEnabled(false);
    while (tiles_.size() < wanted) {
        const int slot = int(tiles_.size());
        const RowTile t = makeTile(slot, flowers);
        tableRows_->insertWidget(slot, t.tile);
        tiles_.append(t);
        tileIds_.append(QString());
        // Comes after both appends: fillSlot() reads tiles_ and writes tileIds_ at this slot.
        fillSlot(slot, flowers);
    }
    tableBody_->setUpdatesEnabled(true);
}

// Brings one tile in line with the row at its slot, or empties it when the page has fewer rows
// than there are tiles.
void StockPc::fillSlot(int slot, bool flowers)
{
    const RowTile& t = tiles_.at(slot);
    if (slot >= shown_.size()) {
        t.tile->hide();
        // The object name and the id are cleared with the tile hidden, so a spare tile no longer
        // answers to its former row's name and a tap on it selects nothing.
        t.tile->setObjectName(QString());
        t.tile->setSelected(false, false);
        tileIds_[slot].clear();
        return;
    }
    // Two steps: the slot gives an index from shown_, and that index gives the row in the model.
    const PcRow& r = model_.rows().at(shown_.at(slot));
    fillTile(t, r, flowers);
    // The tap handler reads this id, so it must be renewed whenever the tile gets another row.
    tileIds_[slot] = r.id;
    t.tile->setSelected(selectedId_ && *selectedId_ == r.id, false);
    t.tile->setObjectName(QStringLiteral("stockRow_") + r.id);
    t.tile->show();
}

// Makes an empty tile for a slot; fillTile() puts in the texts. Its cells must match cols in
// number and order.
StockPc::RowTile StockPc::makeTile(int slot, bool flowers)
{
    QList<kit::Col> cols{{QString(), 6, false}, {QString(), 2, false}, {QString(), 2, true}, {QString(), 2, true}};
    if (flowers) cols.append({QString(), 2, true});
    cols.append({QString(), 2, true});
    RowTile t;
    auto* product = new QWidget;
    auto* productRow = new QHBoxLayout(product);
    productRow->setContentsMargins(0, 0, 0, 0);
    productRow->setSpacing(10);
    t.thumb = new kit::ProductThumb(QString(), QString(), 8);
    t.thumb->setFixedSize(36, 36);
    productRow->addWidget(t.thumb);
    t.name = new kit::TextLine(QString(), kit::textFont(14, 600), kit::palette::color(kit::palette::ink));
    productRow->addWidget(t.name, 1);
    t.unit = new kit::TextLine(core::tr(QStringLiteral("sk_pcs")), kit::textFont(14),
                               kit::palette::color(kit::palette::muted));
    QList<kit::Cell> cells{product, t.unit};
    // On hand, reserved and available, with the bouquets before available in a flower shop. The
    // last one is always the available amount and is set bolder.
    const int figures = flowers ? 4 : 3;
    for (int i = 0; i < figures; ++i) {
        const bool available = i == figures - 1;
        t.figures << figure(QString(), available ? 800 : 600);
        cells.append(t.figures.last());
    }
    // The handler keeps the slot and not a row id, because the tile shows different rows over
    // time. The id is looked up at the moment of the tap.
    t.tile = new kit::TableRowTile(cols, cells, [this, slot] {
        if (slot < tileIds_.size() && !tileIds_.at(slot).isEmpty()) select(tileIds_.at(slot));
    });
    return t;
}

void StockPc::fillTile(const RowTile& t, const PcRow& r, bool flowers)
{
    const QString image = r.row.value(QLatin1String("variant")).toObject().value(QLatin1String("product")).toObject()
                              .value(QLatin1String("imageUrl")).toString();
    t.thumb->setProduct(image, r.name);
    t.name->setText(r.name);
    t.name->setToolTip(r.name);  // a long name is cut to its cell
    t.unit->setText(unitText(r));
    // The index walks over the figures in the order makeTile() made them. Available ends up at 2,
    // or at 3 when the bouquets take 2.
    int i = 0;
    t.figures.at(i++)->setText(core::formatQty(core::asNum(r.row.value(QLatin1String("quantity")))));
    t.figures.at(i++)->setText(core::formatQty(core::asNum(r.row.value(QLatin1String("reserved")))));
    if (flowers) t.figures.at(i++)->setText(core::formatQty(inBouquets(r)));
    t.figures.at(i)->setText(core::formatQty(r.free));
    t.figures.at(i)->setTextColor(availableColor(r));
}

// Throws the card away and builds a new one for the selected row; without a selected row the side
// stays empty. Widgets inside the card therefore live only until the next redraw, and pointers to
// them must not be kept unguarded.
void StockPc::redrawCard()
{
    const auto row = selectedId_ ? rowById(*selectedId_) : std::nullopt;
    if (card_) {
        split_->removeWidget(card_);
        // Hidden right away, since deleteLater leaves the old card alive for a moment while the
        // new one is put in its place.
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
    }
    if (!row) return;
    const PcRow& r = *row;
    QList<QWidget*> children;

    // Name and the small menu.
    auto* head = new QWidget;
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    auto* name = kit::plainLabel(r.name, kit::textFont(22, 800), kit::palette::ink);
    name->setWordWrap(true);
    headRow->addWidget(name, 1);
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("stockCardMore"));
    more->setIcon(kit::icon(glyph::more, 20, kit::palette::color(kit::palette::muted)));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    auto* moreMenu = new QMenu(more);
    QAction* setAction = moreMenu->addAction(core::tr(QStringLiteral("sk_mv_set")));
    setAction->setData(QStringLiteral("adj"));
    // A copy for the handler below; r refers to a local that is gone when the menu is used.
    const QString id = r.id;
    connect(setAction, &QAction::triggered, this, [this, id] { kit::detach(this, adjust(id, AdjustMode::set)); });
    more->setMenu(moreMenu);
    headRow->addWidget(more, 0, Qt::AlignTop);
    children << head;

    // The picture beside the facts.
    auto* facts = new QWidget;
    auto* factsRow = new QHBoxLayout(facts);
    factsRow->setContentsMargins(0, 12, 0, 12);
    factsRow->setSpacing(12);
    const QString image = r.row.value(QLatin1String("variant")).toObject().value(QLatin1String("product")).toObject()
                              .value(QLatin1String("imageUrl")).toString();
    auto* thumb = new kit::ProductThumb(image, r.name, 12);
    thumb->setFixedSize(120, 120);
    factsRow->addWidget(thumb, 0, Qt::AlignTop);
    auto* factColumn = new QVBoxLayout;
    factColumn->setSpacing(4);
    factColumn->addWidget(new kit::FactRow(core::tr(QStringLiteral("sk_unit_short")), unitText(r)));
    factColumn->addWidget(new kit::FactRow(core::tr(QStringLiteral("on_hand")),
                                           core::formatQty(core::asNum(r.row.value(QLatin1String("quantity"))))));
    factColumn->addWidget(new kit::FactRow(core::tr(QStringLiteral("reserve")),
                                           core::formatQty(core::asNum(r.row.value(QLatin1String("reserved"))))));
    if (core::Session::instance().isFlowerShop())
        factColumn->addWidget(new kit::FactRow(core::tr(QStringLiteral("sk_in_bouquets")), core::formatQty(inBouquets(r))));
    factColumn->addWidget(new kit::FactRow(core::tr(QStringLiteral("sk_available")), core::formatQty(r.free), true,
                                           availableColor(r)));
    factColumn->addStretch(1);
    factsRow->addLayout(factColumn, 1);
    children << facts;
    children << moveButton(true);
    children << new kit::CardTitle(core::tr(QStringLiteral("sk_recent_moves")));

    // Three cases: no entry means the answer isn't here yet and shows a spinner, an empty list
    // means the row has no moves, and anything else is listed.
    const auto moves = moves_.constFind(r.id);
    if (moves == moves_.constEnd()) {
        auto* wait = new QWidget;
        auto* waitRow = new QHBoxLayout(wait);
        waitRow->addWidget(new kit::Spinner(kit::palette::color(kit::palette::accent), 24, 2.5), 0, Qt::AlignCenter);
        wait->setObjectName(QStringLiteral("stockCardMovesLoading"));
        children << wait;
    } else if (moves->isEmpty()) {
        auto* none = kit::plainLabel(core::tr(QStringLiteral("sk_no_moves")), kit::TextRole::bodySmall);
        none->setObjectName(QStringLiteral("stockCardNoMoves"));
        children << none;
    } else {
        for (const QJsonObject& m : *moves) {
            const bool in = movementIncoming(m);
            auto* line = new QWidget;
            line->setObjectName(QStringLiteral("stockCardMove_") + m.value(QLatin1String("type")).toString());
            auto* lineRow = new QHBoxLayout(line);
            lineRow->setContentsMargins(0, 8, 0, 8);
            lineRow->setSpacing(10);
            lineRow->addWidget(new DirectionBadge(in));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(new kit::TextLine(core::tr(QStringLiteral("mv_") + m.value(QLatin1String("type")).toString()),
                                               kit::textFont(14, 700), kit::palette::color(kit::palette::ink)));
            // Collected first and joined afterwards, so a missing date or name leaves no stray
            // separator.
            QStringList parts;
            if (const auto at = kit::parseDate(m.value(QLatin1String("createdAt")))) parts << kit::humanDate(*at, true);
            // The reference's name is preferred; the location's name is used when the reference is
            // null or absent.
            const QJsonValue ref = m.value(QLatin1String("referenceName"));
            if (!ref.isNull() && !ref.isUndefined()) parts << ref.toVariant().toString();
            else if (m.value(QLatin1String("location")).isObject())
                parts << m.value(QLatin1String("location")).toObject().value(QLatin1String("name")).toString();
            texts->addWidget(new kit::TextLine(parts.join(QStringLiteral(" · ")), kit::textFont(13),
                                               kit::palette::color(kit::palette::muted)));
            lineRow->addLayout(texts, 1);
            // The sign follows the direction and the number loses its own, so an outgoing -3 of a
            // row in "kg" reads as a minus sign, 3 and the unit, not with two signs.
            const QString amount = (in ? QStringLiteral("+") : QString(QChar(0x2212)))
                                   + core::formatQty(std::abs(core::asNum(m.value(QLatin1String("quantity")))))
                                   + QLatin1Char(' ') + unitText(r);
            auto* figureLine = new kit::TextLine(amount, kit::moneyFont(14, 700), kit::palette::color(kit::palette::ink));
            lineRow->addWidget(figureLine);
            children << line;
        }
    }
    card_ = new kit::SideCard(children);
    card_->setObjectName(QStringLiteral("stockCard"));
    card_->setFixedWidth(380);
    split_->addWidget(card_);
}

}  // namespace stock
