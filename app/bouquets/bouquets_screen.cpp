/*
 * Lists ready bouquets and bouquet listings, with search, paging and a table or cards on a wide
 * window, and a plain status list on a narrow one. BouquetsScreen is the outer widget: by its
 * width it hosts either its own phone body or a BouquetsPcView, which keeps its own tab, search,
 * page and records. A change of tab or status updates that state, redraws and starts load(), which
 * fetches rows and draws again. Replies arrive after a co_await, so they are checked against a
 * QPointer, for a destroyed widget, and a load ticket, for a newer request. Detail screens are
 * pushed as routes, and a result of true makes the list load again.
 */
#include "bouquets/bouquets_screen.h"

#include "bouquets/bouquet_cards.h"
#include "bouquets/bouquet_form.h"
#include "bouquets/bouquet_screen.h"
#include "bouquets/bouquets_ui.h"
#include "bouquets/listing_screen.h"
#include "bouquets/listings_view.h"
#include "bouquets/ready_bouquet.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/text_labels.h"
#include "kit/floating_button.h"
#include "kit/button.h"
#include "kit/desktop_gestures.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/pager.h"
#include "kit/pills.h"
#include "kit/product_thumb.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toolbar.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace bouquets {

using ui::t;

namespace {

constexpr QRgb kInk = 0xFF101828;
constexpr QRgb kMuted = 0xFF667085;

// Null and missing values become an empty string before core::jsonText() is reached, so a record
// without a name can still be searched and drawn.
QString textOf(const QJsonValue& v) { return v.isNull() || v.isUndefined() ? QString() : core::jsonText(v); }

// The raw status is the item's value and the translation its label; setStatus() gets the raw one
// back and uses it in the request.
QList<kit::ToolbarDropdown::Item> statusItems()
{
    QList<kit::ToolbarDropdown::Item> items;
    for (const QString& s : readyStatuses()) items.append({s, core::tr(statusKey(s))});
    return items;
}

// The picture keeps its 40 by 40 size and the name takes the remaining width, so a long name is
// what gives way; the tooltip then has it whole.
QWidget* nameCell(const QString& name, const QString& imageUrl)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* thumb = new kit::ProductThumb(imageUrl, name, 8);
    thumb->setFixedSize(40, 40);
    row->addWidget(thumb);
    auto* title = new kit::TextLine(name, kit::textFont(14, 600), QColor::fromRgba(kInk));
    title->setWholeTextTip(true);
    row->addWidget(title, 1);
    return w;
}

// An amount too wide for its column is drawn smaller, not cut, since a cut amount could be read as
// a different number. The line has no parent yet, which lets table() delete it again for cashiers.
kit::TextLine* moneyCell(double amount, QRgb color, int weight)
{
    auto* l = new kit::TextLine(ui::money(amount), kit::moneyFont(14, weight), QColor::fromRgba(color));
    l->setAlign(kit::TextLine::Align::End);
    l->setOverflow(kit::TextLine::Overflow::ScaleDown);
    return l;
}

kit::TextLine* greyLine(const QString& text)
{
    // A list of stems of any length: cut, and whole in the tooltip.
    auto* line = new kit::TextLine(text, kit::textFont(14), QColor::fromRgba(kMuted));
    line->setWholeTextTip(true);
    return line;
}


}  // namespace

// Case and outer spaces are ignored and a blank query matches everything. The name is tried first,
// then the parts: " Rose " becomes "rose" and finds a bouquet called "Spring" that contains "Red
// roses".
bool bouquetMatches(const QJsonObject& record, const QString& query, bool ready)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    if (textOf(record.value(QLatin1String("name"))).toLower().contains(q)) return true;
    // The two kinds of record name their parts differently: components with a name for ready
    // bouquets, a recipe with productName for listings. The flag must fit the record, or the parts
    // are looked up under the wrong keys.
    const QJsonArray parts = record.value(ready ? QLatin1String("components") : QLatin1String("recipe")).toArray();
    for (const QJsonValue& v : parts)
        if (textOf(v.toObject().value(ready ? QLatin1String("name") : QLatin1String("productName"))).toLower().contains(q)) return true;
    return false;
}

// ---- Desktop view ----------------------------------------------------------------

BouquetsPcView::BouquetsPcView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bouquetsPcView"));
    // The view has to accept focus itself for F5 to reach keyPressEvent() when no child holds the
    // focus.
    setFocusPolicy(Qt::StrongFocus);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(16, 16, 16, 16);
    root_->setSpacing(12);
    redraw();
    ui::run(this, load());
}

// Tab 0 shows ready_, while tabs 1 and 2 both show listings_ and differ in layout. The search is
// applied here to rows already fetched, so typing needs no request; the status filter is applied
// by the request instead.
QList<QJsonObject> BouquetsPcView::rows() const
{
    QList<QJsonObject> out;
    for (const QJsonObject& r : tab_ == 0 ? ready_ : listings_)
        if (bouquetMatches(r, search_, tab_ == 0)) out.append(r);
    return out;
}

void BouquetsPcView::setTab(int tab)
{
    tab_ = tab;
    // The page belongs to the old list, so it starts again at the first one.
    page_ = 0;
    redraw();
    ui::run(this, load());
}

void BouquetsPcView::setStatus(const QString& status)
{
    status_ = status;
    page_ = 0;
    redraw();
    ui::run(this, load());
}

// No load is needed, as both layouts draw the same rows. The page stays too, because table and
// cards are cut to the same page size.
void BouquetsPcView::setGrid(bool grid)
{
    grid_ = grid;
    redraw();
}

void BouquetsPcView::setPage(int page)
{
    page_ = page;
    redrawContent();
}

// Fewer matches mean fewer pages, hence the return to page 0. Redrawing just the content leaves
// the toolbar alone, with the field that is being typed in.
void BouquetsPcView::setSearch(const QString& text)
{
    search_ = text;
    page_ = 0;
    redrawContent();
}

// Fetches the rows of the current tab and draws before and after. The code up to the first
// co_await runs at once, so loading_ is already set when the caller goes on.
QCoro::Task<> BouquetsPcView::load()
{
    QPointer<BouquetsPcView> self(this);
    loading_ = true;
    redrawContent();
    // Remembered before waiting, because tab_ may change before the reply comes. The reply must
    // still go to the list it was requested for.
    const bool ready = tab_ == 0;
    // Ready bouquets and listings count their loads separately. A switch from tab 0 to tab 1
    // therefore doesn't outdate a ready request under way: its rows still land in ready_ and are
    // there when the user returns.
    const auto ticket = ready ? readyLoads_.start() : listingLoads_.start();
    try {
        if (ready) {
            auto request = fetchReadyBouquets(status_);
            QList<QJsonObject> rows = co_await std::move(request);
            // The view may have been destroyed during the wait, so no member may be touched before
            // this check.
            if (!self) co_return;
            if (ticket.isCurrent()) ready_ = std::move(rows);
        } else {
            auto request = core::Api::instance().get(QStringLiteral("/bouquet-listings"));
            const QJsonValue answer = co_await std::move(request);
            if (!self) co_return;
            if (ticket.isCurrent()) {
                listings_.clear();
                for (const QJsonValue& v : answer.toArray()) listings_.append(v.toObject());
            }
        }
        if (ticket.isCurrent()) error_.reset();
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        if (ticket.isCurrent()) error_ = ui::errorText(e);
    }
    loading_ = false;
    redrawContent();
}

// On tab 0 this assembles a bouquet through the form; on the two listing tabs it opens an empty
// listing, marked by the missing id.
void BouquetsPcView::create()
{
    if (tab_ != 0) {
        openListing(std::nullopt);
        return;
    }
    auto* form = new BouquetFormScreen;
    // The pointer and the form are passed as parameters, not captured: parameters are kept in the
    // coroutine's frame, while captures would die with this temporary lambda at the first
    // suspension.
    ui::run(this, [](QPointer<BouquetsPcView> self, QWidget* form) -> QCoro::Task<> {
        auto pushed = kit::AppRoute::push(self, form, kit::AppRoute::formWidth);
        const QVariant result = co_await std::move(pushed);
        // A screen closed without a result gives an invalid QVariant, which isn't equal to true,
        // so nothing is loaded. self may vanish during load(), but it isn't used afterwards.
        if (self && result == QVariant(true)) co_await self->load();
    }(QPointer<BouquetsPcView>(this), form));
}

void BouquetsPcView::openListing(std::optional<QString> id)
{
    auto* editor = new BouquetListingScreen(std::move(id));
    ui::run(this, [](QPointer<BouquetsPcView> self, QWidget* editor) -> QCoro::Task<> {
        auto pushed = kit::AppRoute::push(self, editor, kit::isPc(self) ? kit::AppRoute::unlimited : kit::AppRoute::detailWidth);
        const QVariant result = co_await std::move(pushed);
        if (!self || result != QVariant(true)) co_return;
        // A changed listing starts a store sync as well as the reload of this list; neither
        // happens when the editor reports no change.
        core::Store::instance().sync();
        co_await self->load();
    }(QPointer<BouquetsPcView>(this), editor));
}

// Takes the whole record, since BouquetScreen is built from it, whereas a listing is opened by its
// id.
void BouquetsPcView::openReady(const QJsonObject& record)
{
    auto* screen = new BouquetScreen(record);
    ui::run(this, [](QPointer<BouquetsPcView> self, QWidget* screen) -> QCoro::Task<> {
        auto pushed = kit::AppRoute::push(self, screen, kit::AppRoute::unlimited);
        const QVariant result = co_await std::move(pushed);
        if (self && result == QVariant(true)) co_await self->load();
    }(QPointer<BouquetsPcView>(this), screen));
}

// Shows the new value at once and sends it afterwards. On failure the old value is put back, the
// view is redrawn and the error appears as a toast; on success nothing more is needed, as the list
// already holds the value.
void BouquetsPcView::publish(const QString& listingId, bool value)
{
    // Looks the listing up by id each time, because a load may replace listings_ between the first
    // call and the undo. It captures this, so the undo must come after the check of self.
    const auto flip = [this, listingId](bool v) {
        for (QJsonObject& l : listings_)
            if (textOf(l.value(QLatin1String("id"))) == listingId) l.insert(QStringLiteral("showOnStorefront"), v);
    };
    flip(value);
    // Redrawn after the switch's own signal has finished.
    QTimer::singleShot(0, this, [this] { redraw(); });
    ui::run(this, [](QPointer<BouquetsPcView> self, QString id, bool value, std::function<void(bool)> flip) -> QCoro::Task<> {
        try {
            const QJsonObject body{{QStringLiteral("showOnStorefront"), value}};
            auto request = core::Api::instance().patch(QStringLiteral("/bouquet-listings/") + core::pathSegment(id), body);
            co_await std::move(request);
        } catch (const core::ApiException& e) {
            if (!self) co_return;
            flip(!value);
            self->redraw();
            ui::toast(self, ui::errorText(e), true);
        }
    }(QPointer<BouquetsPcView>(this), listingId, value, flip));
}

void BouquetsPcView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The number of card columns depends on the width, so a change of width rebuilds the view; a
    // change of height alone is left to the layouts.
    if (event->size().width() != builtWidth_) redraw();
}

void BouquetsPcView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        ui::run(this, load());
        return;
    }
    QWidget::keyPressEvent(event);
}

// Builds the header and one row per record for the current tab. Header and cells are listed in the
// same order, and for cashiers the same columns are taken out of both.
QWidget* BouquetsPcView::table(const QList<QJsonObject>& records)
{
    auto* panelBody = new QWidget;
    auto* col = new QVBoxLayout(panelBody);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const bool ready = tab_ == 0;
    // Cashiers see no cost or margin.
    const bool cashier = ui::isCashier();
    QList<kit::Col> cols = ready ? QList<kit::Col>{{t("bq3_bouquet_col"), 4}, {t("recipe"), 5}, {t("price"), 2, true},
                                                   {t("cost_price"), 2, true}, {t("bq3_in_stock"), 2, true}}
                                 : QList<kit::Col>{{t("bq3_bouquet_col"), 4}, {t("recipe"), 5}, {t("cost_price"), 2, true},
                                                   {t("price"), 2, true}, {t("bq3_difference"), 2, true}, {t("can_make"), 2, true}};
    // Without cells it shortens the header list, with cells it shortens just that row. The header
    // list is thus trimmed once, although every row passes it in again.
    const auto hide = [cashier](QList<kit::Col>& c, QList<kit::Cell>* cells, QList<int> columns) {
        if (!cashier) return;
        // Removal goes from the highest index down, so the remaining indexes stay valid. With 2
        // and 4, going upwards would remove cost first, shift the rest left and then take "can
        // make" at 4 in place of the difference.
        std::sort(columns.rbegin(), columns.rend());
        for (int i : columns) {
            if (cells) {
                // The cell hasn't been handed to a row yet and its widget has no parent, so
                // nothing else would delete it.
                delete cells->at(i).widget;
                cells->removeAt(i);
            } else {
                c.removeAt(i);
            }
        }
    };
    // For listings the difference goes along with the cost, because price minus difference would
    // give the cost away: 50 minus 20 is 30. These indexes must follow any change in the order of
    // columns above.
    const QList<int> costColumns = ready ? QList<int>{3} : QList<int>{2, 4};
    hide(cols, nullptr, costColumns);
    col->addWidget(new kit::TableHead(cols));
    auto* rowsW = new QWidget;
    auto* rows = new QVBoxLayout(rowsW);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const QJsonObject& r : records) {
        const QString name = textOf(r.value(QLatin1String("name")));
        QList<kit::Cell> cells;
        if (ready) {
            const QJsonArray components = r.value(QLatin1String("components")).toArray();
            auto* stock = new kit::TextLine(core::formatQty(core::asNum(r.value(QLatin1String("stock")))) + QLatin1Char(' ') + t("pcs"),
                                            kit::textFont(14, 700), QColor::fromRgba(kInk));
            stock->setAlign(kit::TextLine::Align::End);
            cells = {kit::Cell(nameCell(name, bouquetPhoto(r).value_or(QString()))), kit::Cell(greyLine(componentsLine(components))),
                     kit::Cell(moneyCell(core::asNum(r.value(QLatin1String("price"))), kInk, 700)),
                     kit::Cell(moneyCell(bouquetCost(components), kMuted, 500)), kit::Cell(stock)};
            hide(cols, &cells, costColumns);
            // The record is copied into the handler, which outlives the list passed to this
            // method.
            rows->addWidget(new kit::TableRowTile(cols, cells, [this, r] { openReady(r); }));
        } else {
            const QJsonArray recipe = r.value(QLatin1String("recipe")).toArray();
            const double cost = bouquetCost(recipe);
            const double price = core::asNum(r.value(QLatin1String("price")));
            const double available = core::asNum(r.value(QLatin1String("availableCount")));
            auto* pill = new kit::Pill(core::formatQty(available) + QLatin1Char(' ') + t("pcs"), available > 0 ? kit::Tone::success : kit::Tone::danger);
            pill->setObjectName(QStringLiteral("canMakePill"));
            // The difference is price minus cost: a price of 50 with a cost of 60 gives -10 in
            // red, while an exact 0 counts as green.
            cells = {kit::Cell(nameCell(name, textOf(r.value(QLatin1String("imageUrl"))))), kit::Cell(greyLine(recipeLine(recipe))),
                     kit::Cell(moneyCell(cost, kMuted, 500)), kit::Cell(moneyCell(price, kInk, 600)),
                     kit::Cell(moneyCell(price - cost, price - cost >= 0 ? 0xFF027A48 : 0xFFB42318, 600)), kit::Cell(pill)};
            hide(cols, &cells, costColumns);
            const QString id = textOf(r.value(QLatin1String("id")));
            rows->addWidget(new kit::TableRowTile(cols, cells, [this, id] { openListing(id); }));
        }
    }
    rows->addStretch(1);
    col->addWidget(ui::scrolling(rowsW), 1);
    return panelBody;
}

// Makes the part below the tabs from the current state: a spinner or message when there are no
// rows, else one page as a table or as cards with the pager below. The caller puts the result into
// contentBox_.
QWidget* BouquetsPcView::content()
{
    const QList<QJsonObject> all = rows();
    if (all.isEmpty()) {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->addStretch(1);
        // The spinner appears just when there is nothing to show; rows from an earlier load stay
        // visible during a reload.
        if (loading_) {
            col->addWidget(new kit::Spinner(QColor(0x25, 0x63, 0xEB), 28, 3), 0, Qt::AlignCenter);
        } else {
            // An error comes before the other texts, so a failed load isn't presented as an empty
            // list. Next comes a search without matches, then the tab's own text.
            const QString text = error_                 ? *error_
                                 : !search_.isEmpty()  ? t("not_found")
                                 : tab_ == 0           ? t("no_bouquets")
                                                       : t("fl_listings_empty");
            QLabel* empty = ui::label(text, 15, 400, kMuted, true);
            empty->setObjectName(QStringLiteral("emptyText"));
            empty->setAlignment(Qt::AlignCenter);
            col->addWidget(empty);
        }
        col->addStretch(1);
        return new kit::Panel(inner);
    }
    const int pages = kit::pageCountOf(all.size());
    // load() doesn't reset page_, so a reload that returns fewer rows can leave it past the end.
    // The bounded value is used for both the rows and the pager.
    const int page = kit::boundPage(page_, pages);
    const QList<QJsonObject> shown = kit::pageOf(all, page, kit::kListPageSize);
    auto* pager = new kit::PagerFooter(t("bq3_count").replace(QStringLiteral("{n}"), QString::number(all.size())), page, pages,
                                       [this](int p) { setPage(p); });
    pager->setObjectName(QStringLiteral("pager"));
    // The recipes tab is shown as a table whatever grid_ says, which is why redraw() gives it no
    // view switch.
    const bool cards = grid_ && tab_ != 1;
    if (!cards) {
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(table(shown), 1);
        auto* line = new QFrame;
        line->setFixedHeight(1);
        line->setFrameShape(QFrame::HLine);
        col->addWidget(line);
        auto* foot = new QHBoxLayout;
        foot->setContentsMargins(12, 0, 12, 0);
        foot->addWidget(pager);
        col->addLayout(foot);
        return new kit::Panel(inner);
    }
    // The 32 are the root layout's left and right margins of 16. At a width of 1600 that leaves
    // 1568, which holds 3 ready cards of 400 or 4 listing cards of 380.
    const int avail = std::max(320, width() - 32);
    const int columns = std::clamp(avail / (tab_ == 0 ? 400 : 380), 1, 6);
    auto* gridW = new QWidget;
    auto* grid = new QGridLayout(gridW);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(16);
    for (int i = 0; i < shown.size(); ++i) {
        const QJsonObject& r = shown.at(i);
        QWidget* card;
        if (tab_ == 0) {
            card = readyCard(r, [this, r] { openReady(r); });
        } else {
            const QString id = textOf(r.value(QLatin1String("id")));
            card = listingCard(r, [this, id] { openListing(id); }, [this, id](bool v) { publish(id, v); });
        }
        // Fills row by row: with 3 columns, card 4 goes to row 1, column 1.
        grid->addWidget(card, i / columns, i % columns, Qt::AlignTop);
    }
    // Equal stretch keeps the cards equally wide, also when a page has fewer cards than columns.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    // The empty row after the last one takes the spare height, so the cards stay at the top. For 7
    // cards in 3 columns, (7 + 2) / 3 is 3, and rows 0 to 2 are in use.
    grid->setRowStretch(int((shown.size() + columns - 1) / columns), 1);
    auto* wrap = new QWidget;
    auto* col = new QVBoxLayout(wrap);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(ui::scrolling(gridW), 1);
    col->addWidget(pager);
    return wrap;
}

// Rebuilds toolbar, tabs and content from the current state. The search field is the one widget
// carried over, so its text survives.
void BouquetsPcView::redraw()
{
    // resizeEvent() and redrawContent() compare against this width to tell whether the layout
    // still fits.
    builtWidth_ = width();
    const bool hadFocus = searchField_ && searchField_->hasFocus();
    if (body_) {
        // Moved out of the old body first, or it would be deleted together with it.
        if (searchField_) searchField_->setParent(this);
        body_->hide();
        // Deleted later, not at once, because a click on a widget inside this body may be what
        // called redraw().
        body_->deleteLater();
    }
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(12);
    if (!searchField_) {
        searchField_ = new kit::ToolbarSearch(t("bq3_search"), [this](const QString& text) { setSearch(text); });
        searchField_->setObjectName(QStringLiteral("bouquetSearch"));
    }
    toolbar->addWidget(searchField_, 1);
    if (tab_ != 1) {
        auto* sw = new kit::ViewSwitch(grid_, [this](bool g) { setGrid(g); });
        sw->setObjectName(QStringLiteral("viewSwitch"));
        toolbar->addWidget(sw);
    }
    auto* createButton = kit::toolbarPrimary(tab_ == 0 ? t("bq3_assemble_btn") : t("bq3_listing_btn"), [this] { create(); });
    createButton->setObjectName(QStringLiteral("createButton"));
    toolbar->addWidget(createButton);
    col->addLayout(toolbar);

    auto* tabsRow = new QHBoxLayout;
    // The order of the labels fixes what tab_ means: 0 ready, 1 recipes, 2 listings.
    auto* tabs = new kit::ChipTabs({t("bq3_ready"), t("bq3_recipes"), t("bq3_listings")}, tab_, [this](int i) { setTab(i); });
    tabs->setObjectName(QStringLiteral("bouquetTabs"));
    tabsRow->addWidget(tabs);
    tabsRow->addStretch(1);
    // The status is part of the ready request alone, so the listing tabs have no filter for it.
    if (tab_ == 0) {
        auto* status = new kit::ToolbarDropdown(t("bq3_status_is").replace(QStringLiteral("{v}"), core::tr(statusKey(status_))), statusItems(),
                                                [this](const QVariant& v) { setStatus(v.toString()); }, std::nullopt, 220);
        status->setObjectName(QStringLiteral("statusFilter"));
        tabsRow->addWidget(status);
    }
    col->addLayout(tabsRow);
    col->addSpacing(4);
    contentBox_ = new QVBoxLayout;
    contentBox_->setContentsMargins(0, 0, 0, 0);
    content_ = content();
    contentBox_->addWidget(content_);
    col->addLayout(contentBox_, 1);
    body_ = body;
    root_->addWidget(body, 1);
    // Moving the field to another parent costs it the focus, so it is given back once the new body
    // is in place.
    if (hadFocus) searchField_->setFocus();
}

// Replaces just the content and keeps the toolbar. It falls back to a full redraw() when nothing
// is built yet or the width has changed since.
void BouquetsPcView::redrawContent()
{
    if (!body_ || !contentBox_ || width() != builtWidth_) {
        redraw();
        return;
    }
    if (content_) {
        contentBox_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = content();
    contentBox_->addWidget(content_);
}

// ---- The tab ---------------------------------------------------------------------

BouquetsScreen::BouquetsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bouquetsScreen"));
    setFocusPolicy(Qt::StrongFocus);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    // load() normally draws at once, but for the "listings" status it returns before drawing. This
    // makes sure that something is built in that case too.
    QTimer::singleShot(0, this, [this] {
        if (!built_) redraw();
    });
    ui::run(this, load());
}

// The old rows are dropped first, so the spinner shows instead of bouquets of the previous status.
void BouquetsScreen::select(const QString& status)
{
    status_ = status;
    ready_.clear();
    redraw();
    ui::run(this, load());
}

QCoro::Task<> BouquetsScreen::load()
{
    // Listings are fetched by BouquetListingsView itself, which phoneBody() creates for this
    // status.
    if (status_ == QLatin1String("listings")) co_return;
    QPointer<BouquetsScreen> self(this);
    const auto ticket = loads_.start();
    loading_ = true;
    redraw();
    try {
        auto request = fetchReadyBouquets(status_);
        QList<QJsonObject> rows = co_await std::move(request);
        // An outdated reply leaves without touching loading_, which now belongs to the newer
        // request.
        if (!self || !ticket.isCurrent()) co_return;
        ready_ = std::move(rows);
        error_.reset();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        error_ = ui::errorText(e);
    }
    loading_ = false;
    redraw();
}

// For listings the embedded view opens its own editor; otherwise the form is pushed and the list
// loads again if it returns true.
void BouquetsScreen::create()
{
    if (status_ == QLatin1String("listings")) {
        if (listings_) listings_->open(std::nullopt);
        return;
    }
    auto* form = new BouquetFormScreen;
    ui::run(this, [](QPointer<BouquetsScreen> self, QWidget* form) -> QCoro::Task<> {
        auto pushed = kit::AppRoute::push(self, form, kit::AppRoute::formWidth);
        const QVariant result = co_await std::move(pushed);
        if (self && result == QVariant(true)) co_await self->load();
    }(QPointer<BouquetsScreen>(this), form));
}

void BouquetsScreen::open(const QJsonObject& record)
{
    auto* screen = new BouquetScreen(record);
    ui::run(this, [](QPointer<BouquetsScreen> self, QWidget* screen) -> QCoro::Task<> {
        auto pushed = kit::AppRoute::push(self, screen, kit::AppRoute::detailWidth);
        const QVariant result = co_await std::move(pushed);
        if (self && result == QVariant(true)) co_await self->load();
    }(QPointer<BouquetsScreen>(this), screen));
}

void BouquetsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Redraws just when the width crosses the desktop limit or nothing is built yet; within one
    // mode the layouts adapt by themselves.
    if (!built_ || kit::isPcWidth(event->size().width()) != desktop_) redraw();
}

// Builds the narrow layout: status chips with the refresh button, then the listings view, a
// spinner or message, or the ready rows.
QWidget* BouquetsScreen::phoneBody()
{
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 0);
    col->setSpacing(12);
    // Chips are matched to these values by index, so labels must have the same order. status_ has
    // to be one of them, else indexOf() gives -1 and no value corresponds to the chosen chip.
    const QStringList values{QStringLiteral("listings"), QStringLiteral("available"), QStringLiteral("sold"), QStringLiteral("written_off")};
    QStringList labels{t("fl_recipes")};
    for (int i = 1; i < values.size(); ++i) labels << core::tr(statusKey(values.at(i)));
    auto* chips = new kit::ChipTabs(labels, int(values.indexOf(status_)), [this, values](int i) { select(values.at(i)); });
    chips->setObjectName(QStringLiteral("statusChips"));
    auto* chipsRow = new QHBoxLayout;
    chipsRow->addWidget(chips, 1);
    // Pull to refresh: F5 and the refresh button.
    QAbstractButton* refresh = kit::installRefresh(body, [this] {
        // The refresh goes to whichever part owns the visible data, since this class's load() does
        // nothing for listings.
        if (status_ == QLatin1String("listings")) {
            if (listings_) ui::run(listings_, listings_->load());
        } else {
            ui::run(this, load());
        }
    });
    refresh->setObjectName(QStringLiteral("refreshButton"));
    chipsRow->addWidget(refresh, 0, Qt::AlignTop);
    col->addLayout(chipsRow);
    if (status_ == QLatin1String("listings")) {
        listings_ = new BouquetListingsView;
        col->addWidget(listings_, 1);
        return body;
    }
    if (ready_.isEmpty()) {
        col->addStretch(1);
        if (loading_) {
            col->addWidget(new kit::Spinner(QColor(0x25, 0x63, 0xEB), 28, 3), 0, Qt::AlignCenter);
        } else {
            QLabel* empty = ui::label(error_ ? *error_ : t("no_bouquets"), 15, 400, kMuted, true);
            empty->setObjectName(QStringLiteral("emptyText"));
            empty->setAlignment(Qt::AlignCenter);
            col->addWidget(empty);
        }
        col->addStretch(1);
        return body;
    }
    auto* listW = new QWidget;
    auto* list = new QVBoxLayout(listW);
    // The 88 at the bottom let the last row scroll clear of the floating button.
    list->setContentsMargins(0, 0, 0, 88);
    list->setSpacing(0);
    for (const QJsonObject& r : ready_) {
        auto* row = new ui::Box({.fill = Qt::white, .border = QColor(0xF0, 0xF2, 0xF5), .radius = 0, .rule = true}, [this, r] { open(r); });
        row->setObjectName(QStringLiteral("readyRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::label(textOf(r.value(QLatin1String("name"))), 15, 600));
        QStringList parts;
        for (const QJsonValue& v : r.value(QLatin1String("components")).toArray()) {
            const QJsonObject c = v.toObject();
            const QJsonValue q = c.value(QLatin1String("quantity"));
            // A quantity sent as a string is shown as it came, so "2.50" stays "2.50"; a number
            // goes through formatQty().
            parts << textOf(c.value(QLatin1String("name"))) + QStringLiteral(" ×") + (q.isString() ? q.toString() : core::formatQty(q.toDouble()));
        }
        QLabel* sub = ui::label(parts.join(QStringLiteral(", ")), 13, 400, kMuted, true);
        sub->setObjectName(QStringLiteral("readySubtitle"));
        kit::clampToLines(sub, 2);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(2);
        QLabel* price = ui::money(core::asNum(r.value(QLatin1String("price"))), 15, 600);
        price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QLabel* stock = ui::label(core::formatQty(core::asNum(r.value(QLatin1String("stock")))) + QLatin1Char(' ') + t("pcs"), 13, 400, kMuted);
        stock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(price);
        right->addWidget(stock);
        line->addLayout(right);
        list->addWidget(row);
    }
    list->addStretch(1);
    col->addWidget(ui::scrolling(listW), 1);
    return body;
}

// Chooses the mode by width and replaces the body and the floating button to match.
void BouquetsScreen::redraw()
{
    built_ = true;
    const bool wide = kit::isPcWidth(width());
    // Without this return, this class's load(), which also redraws, would replace the desktop view
    // and lose its tab, search and page.
    if (wide && desktop_ && pc_) return;  // the desktop view draws itself
    desktop_ = wide;
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    // The button is a child of this widget, not of body_, so it has to be removed separately. The
    // desktop view has its own create button and gets none.
    if (fab_) {
        fab_->hide();
        fab_->deleteLater();
    }
    if (desktop_) {
        pc_ = new BouquetsPcView;
        body_ = pc_;
    } else {
        body_ = phoneBody();
        QAbstractButton* fab = kit::floatingButton(this, ui::glyph::plus, [this] { create(); });
        fab->setObjectName(QStringLiteral("addBouquet"));
        fab_ = fab;
    }
    root_->addWidget(body_);
}

}  // namespace bouquets
