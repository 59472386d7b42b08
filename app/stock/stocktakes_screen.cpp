/*
 * Fetches up to 50 stocktakes of the current location, draws them as a phone list or as a desktop
 * table with a side card, and starts opening and creating them. load() fills rows_ and redraw()
 * builds a new page from it for the present width. Once the desktop page stands, a search, a
 * filter, a selection or a fetched record goes through refreshDesktop(), which changes that page
 * in place. detail() keeps full records in docs_, which the rows and the card read when they are
 * made. The desk pointers lead into content_ and hold until the next redraw(), while search_ and
 * refresh_ belong to the screen and move from page to page. After a wait, the coroutines check a
 * QPointer before they touch members, as the screen may be gone.
 */
#include "stock/stocktakes_screen.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/floating_button.h"
#include "kit/button.h"
#include "kit/dates.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/facts.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/pager.h"
#include "kit/palette.h"
#include "kit/pills.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "shell/home_shell_parts.h"
#include "stock/stock_rules.h"
#include "stock/stock_widgets.h"
#include "stock/stocktake_doc.h"
#include "stock/stocktake_screen.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace stock {

namespace {

// Going through QVariant turns a numeric id and a text id into the same kind of key: 42 and "42"
// both give "42". A missing id gives an empty string, which detail() refuses.
QString idOf(const QJsonObject& o) { return o.value(QLatin1String("id")).toVariant().toString(); }
// Numbers keep their left-to-right order inside right-to-left text.
QString ltr(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }
// The isolate marks around the sign and the digits keep "№12" in one piece when the title around
// it runs right to left.
QString numberOf(const QJsonObject& o) { return ltr(QStringLiteral("№") + o.value(QLatin1String("number")).toVariant().toString()); }

// The status as the document shows it: a draft whose post or cancel waits
// in the offline queue says that it waits.
QString statusOf(const QJsonObject& o)
{
    return stocktakeStatusText(o.value(QLatin1String("status")).toString(), stocktakeClosingWaits(idOf(o)));
}

// The tone comes from the raw status and the text from statusOf(), so a draft that waits in the
// queue changes its wording but keeps the draft's colour.
kit::Pill* statusPill(const QJsonObject& o)
{
    auto* pill = new kit::Pill(statusOf(o), stocktakeTone(o.value(QLatin1String("status")).toString()));
    pill->setScaleToFit(true);
    return pill;
}

// A rounded progress track, 8 pixels high, with the done share painted over it. The value is fixed
// at construction; a new figure needs a new Bar, which buildCard() makes.
class Bar : public QWidget {
public:
    explicit Bar(double progress, QWidget* parent = nullptr) : QWidget(parent), progress_(progress) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::palette::color(kit::palette::rowRule));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        // The share is clamped, so the fill stays inside the track: at 200 wide, 0.4 gives 80
        // pixels and 1.3 gives 200. At zero the method stops with the bare track.
        const qreal w = width() * qBound(0.0, progress_, 1.0);
        if (w <= 0) return;
        p.setBrush(kit::palette::color(kit::palette::accent));
        // In a right-to-left layout the fill starts at the far side: 80 of 200 pixels are drawn
        // from x = 120.
        p.drawRoundedRect(QRectF(layoutDirection() == Qt::RightToLeft ? width() - w : 0, 0, w, height()), 4, 4);
    }

private:
    double progress_;
};

// The caller sets the object name and the minimum width on the returned panel, not on the figure
// inside it.
QWidget* figureBox(const QString& label, const QString& value, std::optional<QColor> color)
{
    auto* figure = new kit::Figure(label, value, color, 20);
    return new kit::Panel(figure, QMargins(12, 10, 12, 10));
}

}  // namespace

StocktakesScreen::StocktakesScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stocktakesScreen"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // The field is made once and lives as long as the screen, so its text outlasts the pages. It
    // stays hidden until buildDesktop() puts it into a toolbar; the phone page has no search.
    search_ = new kit::ToolbarSearch(core::tr(QStringLiteral("sk_st_search")), [this](const QString& t) { setQuery(t); });
    search_->setObjectName(QStringLiteral("stocktakesSearch"));
    search_->setParent(this);
    search_->hide();
    // Pull to refresh (the phone list): F5 and the button above the list.
    refresh_ = kit::installRefresh(this, [this] { kit::detach(this, load()); });
    refresh_->hide();
    // A post or cancel of a listed stocktake went into the offline queue or
    // left it: the rows say so at once, and what the queue sent is loaded
    // again (the server closed the stocktake, or refused and kept a draft).
    if (auto* queue = dynamic_cast<core::Offline*>(&core::offlineHooks()))
        connect(queue, &core::Offline::changed, this, [this] {
            // Compares the waiting rows now with those last drawn. With closing_ {A, B} and now
            // {B, C}, A has left the queue: its cached record is dropped and the list is loaded
            // again, and the redraw after that load also shows C as waiting. If rows only joined
            // the queue, a redraw is enough.
            const QSet<QString> now = closingRows();
            if (now == closing_) return;
            QSet<QString> sent = closing_;
            sent.subtract(now);
            // Stored before the load starts, so another change signal during the wait does not
            // count the same rows as sent again.
            closing_ = now;
            for (const QString& id : std::as_const(sent)) {
                docs_.remove(id);
                failed_.remove(id);
            }
            if (!sent.isEmpty()) kit::detach(this, load());
            else if (content_) redraw();
        });
    // The page is made at the first size, when the window tells which one
    // (a kept answer may have come by then).
    kit::detach(this, load());
}

// Looks at loaded rows only. Queue entries for other records therefore leave the set as it is, and
// the change handler ends early.
QSet<QString> StocktakesScreen::closingRows() const
{
    QSet<QString> out;
    for (const QJsonObject& r : rows_)
        if (stocktakeClosingWaits(idOf(r))) out.insert(idOf(r));
    return out;
}

void StocktakesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The first resize builds the page. Later ones rebuild it only when the window crosses between
    // phone and desktop width; within one layout the Qt layouts do the stretching.
    if (!content_ || kit::isPc(this) != desktop_) redraw();
}

// Loads may overlap, since refresh, the queue and a closed document can all start one. The newest
// wins: a reply whose ticket is no longer current is dropped, whether it succeeded or failed, and
// leaves rows_, error_ and loading_ untouched.
QCoro::Task<> StocktakesScreen::load()
{
    QPointer<StocktakesScreen> self(this);
    const auto ticket = loads_.start();
    core::ApiQuery query{{QStringLiteral("limit"), 50}};
    const QString location = core::Session::instance().locationId();
    if (!location.isEmpty()) query.insert(QStringLiteral("locationId"), location);
    try {
        auto call = core::Api::instance().get(QStringLiteral("/stocktakes"), query);
        const QJsonValue answer = co_await call;
        if (!self || !ticket.isCurrent()) co_return;
        // The rows are replaced as a whole, but docs_ stays, so records already fetched are not
        // asked for again. Whoever knows that a record may have changed removes it from docs_
        // before calling load().
        rows_.clear();
        for (const QJsonValue& v : answer.toObject().value(QLatin1String("items")).toArray()) rows_.append(v.toObject());
        error_.reset();
        failed_.clear();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        // A failure keeps the earlier rows, so a failed refresh does not empty the list. It also
        // keeps failed_, which is cleared on success.
        error_ = kit::errorText(e);
    }
    // This is not set back to true by a later load, so a refresh leaves the present list in view
    // instead of returning to the loading state.
    loading_ = false;
    // Before the first resize there is no page to draw. The members keep the result, and the first
    // redraw() picks it up.
    if (content_) redraw();
}

// Adds one full record to docs_ and brings the page up to date. It is cheap to call often, as
// refreshDesktop() does after each change: a record that is known, under way or failed ends at the
// check below.
QCoro::Task<> StocktakesScreen::detail(QString id)
{
    // One request per record at a time; a failure waits for the next load.
    if (id.isEmpty() || docs_.contains(id) || asking_.contains(id) || failed_.contains(id)) co_return;
    QPointer<StocktakesScreen> self(this);
    // Marked before the wait, so a second call for the same id during the request stops at the
    // check above. Both the success and the failure path must remove it, or the record could not
    // be asked for again.
    asking_.insert(id);
    try {
        auto call = core::Api::instance().get(QStringLiteral("/stocktakes/") + core::pathSegment(id));
        const QJsonValue answer = co_await call;
        if (!self) co_return;
        asking_.remove(id);
        // An answer without content counts as a failure. Stored in docs_, it would pass for a full
        // record and the card would take its figures from nothing.
        if (!answer.isObject() || answer.toObject().isEmpty()) {
            failed_.insert(id);
            co_return;
        }
        docs_.insert(id, answer.toObject());
        // The answer came while redraw() was still building, so storing it is enough:
        // buildDesktop() reads docs_ when it makes the rows and the card. Touching the page here
        // would reach into one that is half made.
        if (building_) co_return;
        if (!desktopBuilt()) {
            if (content_) redraw();
            co_return;
        }
        // The row's differences and the card take the full record.
        for (const DeskRow& row : std::as_const(deskRows_))
            if (row.id == id)
                for (const QJsonObject& r : std::as_const(rows_))
                    if (idOf(r) == id) row.diff->setText(ltr(diffText(r, docs_.value(id))));
        // The card is made again because cardShows_ goes from {id, false} to {id, true}. That call
        // ends in detail() for the selected record; for this id it stops at once, since docs_ now
        // holds it, so the two methods do not call each other endlessly.
        refreshDesktop();
    } catch (const core::ApiException&) {
        if (!self) co_return;
        asking_.remove(id);
        failed_.insert(id);
    }
}

// Shows the document and waits until it closes. The user may have counted, posted or cancelled
// there, so the cached record is dropped before the list is loaded; the redraw that follows asks
// for it anew if it is selected.
QCoro::Task<> StocktakesScreen::open(QString id)
{
    QPointer<StocktakesScreen> self(this);
    auto pushed = kit::AppRoute::push(this, new StocktakeScreen(id), kit::AppRoute::unlimited);
    co_await pushed;
    if (!self) co_return;
    docs_.remove(id);
    failed_.remove(id);
    kit::detach(this, load());
}

QCoro::Task<> StocktakesScreen::create()
{
    QPointer<StocktakesScreen> self(this);
    auto* sheet = new NewStocktakeSheet;
    auto asked = kit::showAdaptiveModal(this, sheet, true, true);
    const QVariant result = co_await asked;
    // A sheet closed without a choice gives an invalid result, and nothing is created. confirm()
    // closes it with a map, which is valid even with the defaults.
    if (!self || !result.isValid()) co_return;
    const QVariantMap choice = result.toMap();
    const QString location = core::Session::instance().locationId();
    // With no current location the key is still sent, as JSON null, unlike in load(), which leaves
    // the parameter out. The keys "fill" and "blind" must match those confirm() puts into the map.
    const QJsonObject body{{QStringLiteral("locationId"), location.isEmpty() ? QJsonValue() : QJsonValue(location)},
                           {QStringLiteral("fill"), choice.value(QStringLiteral("fill")).toString()},
                           {QStringLiteral("blind"), choice.value(QStringLiteral("blind")).toBool()}};
    try {
        auto sent = core::Api::instance().post(QStringLiteral("/stocktakes"), body);
        const QJsonValue answer = co_await sent;
        if (!self) co_return;
        // Waits until the new document closes, so create() ends only then. The reload comes from
        // open() and needs no second one here.
        auto opening = open(idOf(answer.toObject()));
        co_await opening;
    } catch (const core::ApiException& e) {
        if (self) kit::toast(this, kit::errorText(e), true);
    }
}

// The built desktop page is changed in place, which keeps its tiles and scroll area; otherwise the
// page is built anew. Without a page the value is just kept for the first build.
void StocktakesScreen::setFilter(const QString& filter)
{
    filter_ = filter;
    if (desktopBuilt()) refreshDesktop();
    else if (content_) redraw();
}

void StocktakesScreen::setQuery(const QString& text)
{
    query_ = text;
    if (desktopBuilt()) refreshDesktop();
    else if (content_) redraw();
}

// The id is kept even if the filter hides that row; selected() decides what is shown for it.
void StocktakesScreen::select(const QString& id)
{
    selectedId_ = id;
    if (desktopBuilt()) refreshDesktop();
    else if (content_) redraw();
}

// True when the desk pointers may be used. deskState_ is null on a phone page and in the early
// part of a redraw, and the width check fails when the window has already crossed to the other
// layout but the page has not been rebuilt.
bool StocktakesScreen::desktopBuilt() const { return content_ && desktop_ && deskState_ && kit::isPc(this) == desktop_; }

// Keeps the order of rows_. The test is the same one makeDeskRow() uses to show or hide a tile, so
// the footer's count and the table agree.
QList<QJsonObject> StocktakesScreen::shown() const
{
    QList<QJsonObject> out;
    for (const QJsonObject& r : rows_)
        if (stocktakePasses(r, filter_, query_)) out << r;
    return out;
}

// Falls back to the first shown row without changing selectedId_. With rows A, B, C and B
// selected, a filter that hides B puts A into the card, and clearing the filter brings B back.
// Empty only when no row passes.
std::optional<QJsonObject> StocktakesScreen::selected() const
{
    const QList<QJsonObject> list = shown();
    if (list.isEmpty()) return std::nullopt;
    if (selectedId_)
        for (const QJsonObject& r : list)
            if (idOf(r) == *selectedId_) return r;
    return list.first();
}

// Throws the present page away and builds one for the current width. The order matters: the
// lasting widgets are taken out first, then the old page goes, then the desk pointers are cleared,
// and only then is the new page built.
void StocktakesScreen::redraw()
{
    desktop_ = kit::isPc(this);
    closing_ = closingRows();
    search_->setPlaceholderText(core::tr(QStringLiteral("sk_st_search")));
    // Read before the field is hidden, as hiding takes the focus away. It is given back at the
    // end, so typing can go on after a redraw.
    const bool searchFocus = search_->hasFocus();
    search_->hide();
    // The field may sit inside the old page. Left there, it would be deleted together with it, and
    // so would refresh_ below.
    search_->setParent(this);
    refresh_->hide();
    refresh_->setParent(this);
    if (content_) {
        column_->removeWidget(content_);
        content_->hide();
        // Deleted later, not at once, since the redraw may have been started by a control inside
        // this page whose handler is still running.
        content_->deleteLater();
    }
    // The tiles and parts belong to the old page. Clearing them here makes desktopBuilt() false
    // and growDeskRows() idle until buildDesktop() has set new ones.
    deskRows_.clear();
    deskRowsColumn_ = nullptr;
    deskScroll_ = nullptr;
    deskTabs_ = nullptr;
    deskState_ = nullptr;
    deskFooter_ = nullptr;
    deskSplit_ = nullptr;
    deskCard_ = nullptr;
    cardShows_.reset();
    // The selected record is asked for first: a kept answer comes at once
    // and goes into the card as it is made.
    building_ = true;
    if (desktop_)
        if (const auto s = selected()) kit::detach(this, detail(idOf(*s)));
    content_ = desktop_ ? buildDesktop() : buildPhone();
    building_ = false;
    column_->addWidget(content_);
    if (searchFocus) search_->setFocus();
}

// Lists every loaded row; the filter and the query apply to the desktop only. A tap opens the
// document directly, as there is no side card.
QWidget* StocktakesScreen::buildPhone()
{
    auto* page = new QWidget;
    auto* list = new RowsView(page);
    list->setObjectName(QStringLiteral("stocktakesList"));
    QList<ListRow> rows;
    QStringList ids;
    for (const QJsonObject& r : rows_) {
        ListRow row;
        row.title = numberOf(r);
        const QJsonValue note = r.value(QLatin1String("note"));
        if (!note.isNull() && !note.isUndefined()) row.title += QStringLiteral(" · ") + note.toVariant().toString();
        row.subtitle << kit::dayText(r.value(QLatin1String("createdAt")).toVariant());
        row.trailing = statusOf(r);
        row.pill = stocktakeTone(r.value(QLatin1String("status")).toString());
        rows << row;
        ids << idOf(r);
    }
    list->rowsModel()->setRows(rows);
    // The ids are captured by value next to the rows, so an index means the row as drawn, whatever
    // happens to rows_ afterwards. An index outside the list is ignored.
    list->onTap = [this, ids](int i) {
        if (i >= 0 && i < ids.size()) kit::detach(this, open(ids.at(i)));
    };
    auto* state = new ListState(list);
    state->show(rows_.isEmpty(), loading_, error_.value_or(core::tr(QStringLiteral("no_stocktakes"))));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    if (!rows_.isEmpty()) {
        // Adding it to the column makes the page its parent, and redraw() takes it back before the
        // page goes. It has to be shown explicitly because redraw() hid it.
        refresh_->setParent(nullptr);
        column->addWidget(refresh_, 0, Qt::AlignTrailing);
        refresh_->show();
    }
    column->addWidget(state);
    // The floating create button at the bottom end corner.
    QAbstractButton* add = kit::floatingButton(page, glyph::plus, [this] { kit::detach(this, create()); });
    add->setObjectName(QStringLiteral("stocktakesCreate"));
    add->setToolTip(core::tr(QStringLiteral("new_stocktake")));
    return page;
}

// Builds the toolbar, the filter tabs, the table and the card. It fills the desk pointers as it
// goes, which growDeskRows() and refreshDesktop() rely on.
QWidget* StocktakesScreen::buildDesktop()
{
    auto* main = new QWidget;
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    search_->setParent(nullptr);
    toolbar->addWidget(search_, 1);
    search_->show();
    auto* create = kit::toolbarPrimary(core::tr(QStringLiteral("sk_stocktake_btn")), [this] { kit::detach(this, this->create()); });
    create->setObjectName(QStringLiteral("stocktakesCreate"));
    toolbar->addWidget(create);
    column->addLayout(toolbar);
    // The order must match the tab labels below and the same list in refreshDesktop(), as the tab
    // index is the only link between them. An unknown filter gives -1, which becomes tab 0, "all".
    const QStringList filters{QStringLiteral("all"), QStringLiteral("work"), QStringLiteral("done")};
    auto* tabs = new kit::ChipTabs({core::tr(QStringLiteral("sk_filter_all")), core::tr(QStringLiteral("sk_st_in_work")),
                                    core::tr(QStringLiteral("sk_st_done"))},
                                   int(qMax(0, filters.indexOf(filter_))),
                                   [this, filters](int i) { setFilter(filters.value(i)); });
    tabs->setObjectName(QStringLiteral("stocktakesFilters"));
    column->addWidget(tabs);
    deskTabs_ = tabs;

    deskCols_ = QList<kit::Col>{{QStringLiteral("№"), 2, false},
                               {core::tr(QStringLiteral("sk_shop")), 4, false},
                               {core::tr(QStringLiteral("col_date")), 3, false},
                               {core::tr(QStringLiteral("sk_responsible")), 3, false},
                               {core::tr(QStringLiteral("sk_positions")), 2, true},
                               {core::tr(QStringLiteral("sk_discrepancy")), 3, true},
                               {core::tr(QStringLiteral("col_status")), 3, true}};
    // The frame goes into the screen before the rows go into it: a part put
    // into its parent is restyled with everything it already holds.
    auto* table = new QWidget;
    auto* tableColumn = new QVBoxLayout(table);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(0);
    column->addWidget(new kit::Panel(table), 1);
    // The split starts without a side part. The card is added to its layout later and can be
    // replaced there without touching the table. The cast below holds only while the split uses a
    // QHBoxLayout.
    auto* split = new kit::PcSplit(main, nullptr, this);
    deskSplit_ = static_cast<QHBoxLayout*>(split->layout());
    tableColumn->addWidget(new kit::TableHead(deskCols_));
    auto* rowsBox = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rowsBox);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    // The stretch stays last and pushes the tiles to the top. makeDeskRow() inserts before it, at
    // the index equal to the number of tiles made.
    rowsColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(rowsBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::makeTransparent(scroll);
    auto* state = new ListState(scroll);
    tableColumn->addWidget(state, 1);
    deskState_ = state;
    // Tiles for the loaded rows in their order, as far as the view shows them;
    // a search or a filter only hides some.
    const QList<QJsonObject> list = shown();
    const auto current = selected();
    // Both pointers must be set before growDeskRows(): it returns at once without the column and
    // measures the view through the scroll area.
    deskRowsColumn_ = rowsColumn;
    deskScroll_ = scroll;
    growDeskRows(false);
    new RowsGrowth(scroll, [this](bool ahead) { growDeskRows(ahead); });
    state->show(list.isEmpty(), loading_, error_.value_or(core::tr(QStringLiteral("no_stocktakes"))));
    QString count = core::tr(QStringLiteral("sk_st_count"));
    count.replace(QStringLiteral("{n}"), QString::number(list.size()));
    auto* footer = new kit::PagerFooter(count, 0, 1);
    footer->setObjectName(QStringLiteral("stocktakesFooter"));
    tableColumn->addWidget(footer);
    deskFooter_ = footer;

    if (!current) return split;
    deskCard_ = buildCard(*current);
    // Notes which record the card shows and whether the full one was at hand, so refreshDesktop()
    // can tell if the card is out of date.
    cardShows_ = std::make_pair(idOf(*current), docs_.contains(idOf(*current)));
    deskSplit_->addWidget(deskCard_);
    return split;
}

// Brings the built page in line with the filter, the query, the selection and docs_. Callers check
// desktopBuilt() first, as the desk pointers are used here without a null check.
void StocktakesScreen::refreshDesktop()
{
    const QList<QJsonObject> list = shown();
    const auto current = selected();
    const QString currentId = current ? idOf(*current) : QString();
    QSet<QString> passing;
    for (const QJsonObject& r : list) passing.insert(idOf(r));
    for (const DeskRow& row : std::as_const(deskRows_)) {
        // Tiles that do not pass are hidden, not deleted, so undoing a search costs no rebuilding.
        row.tile->setVisible(passing.contains(row.id));
        row.tile->setSelected(current && row.id == currentId, false);
    }
    // Comes after the loop above because it counts the tiles not hidden. A narrow search can leave
    // too few of them, and then more rows have to be made.
    growDeskRows(false);
    const QStringList filters{QStringLiteral("all"), QStringLiteral("work"), QStringLiteral("done")};
    deskTabs_->setIndex(int(qMax(0, filters.indexOf(filter_))));
    deskState_->show(list.isEmpty(), loading_, error_.value_or(core::tr(QStringLiteral("no_stocktakes"))));
    QString count = core::tr(QStringLiteral("sk_st_count"));
    count.replace(QStringLiteral("{n}"), QString::number(list.size()));
    deskFooter_->setLabel(count);

    const std::optional<std::pair<QString, bool>> shows =
        current ? std::optional<std::pair<QString, bool>>(std::make_pair(currentId, docs_.contains(currentId))) : std::nullopt;
    // Going from {"7", false} to {"7", true} means the full record of 7 came, and going to {"9",
    // false} means another record was selected; both need a new card. When the pair is the same,
    // the card stays as it is.
    if (shows != cardShows_) {
        if (deskCard_) {
            deskSplit_->removeWidget(deskCard_);
            shell::discardWidget(deskCard_);
            deskCard_ = nullptr;
        }
        if (current) {
            deskCard_ = buildCard(*current);
            deskSplit_->addWidget(deskCard_);
        }
        cardShows_ = shows;
    }
    // Kept last, because a reply that is ready at once calls refreshDesktop() again from within.
    // By then cardShows_ and the card are settled, so that inner call can replace them cleanly.
    if (current) kit::detach(this, detail(currentId));
}

// Tiles are made strictly in the order of rows_, so tile i belongs to row i and the number of
// tiles tells which row is next. This holds because nothing is skipped: a row that does not pass
// gets a hidden tile.
void StocktakesScreen::growDeskRows(bool ahead)
{
    if (!deskRowsColumn_ || deskRows_.size() >= rows_.size()) return;
    // isHidden() reports what was set on the tile itself. isVisible() would also be false while
    // the screen is not yet on display, and the count would stay at zero.
    int passing = 0;
    for (const DeskRow& row : std::as_const(deskRows_))
        if (!row.tile->isHidden()) ++passing;
    // Before there is a tile to measure, 56 stands in for the row height. Afterwards the first
    // tile gives it, as the larger of its size hint and its minimum height.
    const int rowHeight = deskRows_.isEmpty() ? 56 : deskRows_.first().tile->sizeHint().expandedTo(deskRows_.first().tile->minimumSize()).height();
    const int wanted = rowsToFill(deskScroll_, this, rowHeight, ahead);
    if (passing >= wanted) return;
    const auto current = selected();
    const QString currentId = current ? idOf(*current) : QString();
    // Counts the passing rows, not the tiles: if 12 are wanted and every third row passes, 36
    // tiles are made. The loop moves on because makeDeskRow() appends to deskRows_, and it ends at
    // the last loaded row at the latest.
    while (passing < wanted && deskRows_.size() < rows_.size()) {
        const QJsonObject& r = rows_.at(deskRows_.size());
        makeDeskRow(r, current && idOf(r) == currentId);
        if (!deskRows_.last().tile->isHidden()) ++passing;
    }
}

void StocktakesScreen::makeDeskRow(const QJsonObject& r, bool selected)
{
    const QString id = idOf(r);
    const std::optional<QJsonObject> full = docs_.contains(id) ? std::optional<QJsonObject>(docs_.value(id)) : std::nullopt;
    QString date;
    // A missing or unreadable date leaves the cell blank instead of dropping the row.
    if (const auto at = kit::parseDate(r.value(QLatin1String("createdAt")))) date = kit::humanDate(*at);
    auto* number = new kit::TextLine(numberOf(r), kit::textFont(14, 700), kit::palette::color(kit::palette::ink));
    auto* positions = new kit::TextLine(QString::number(core::wholeNumber(core::asNum(r.value(QLatin1String("itemsCount"))))),
                                        kit::moneyFont(14, 700), kit::palette::color(kit::palette::ink));
    positions->setAlign(kit::TextLine::Align::End);
    // Kept in DeskRow, since the difference can change once the full record comes; detail() then
    // sets its text without making the tile again.
    auto* diff = new kit::TextLine(ltr(diffText(r, full)), kit::moneyFont(14, 600), kit::palette::color(kit::palette::ink));
    diff->setAlign(kit::TextLine::Align::End);
    QList<kit::Cell> cells{number,
                           r.value(QLatin1String("location")).toObject().value(QLatin1String("name")).toString(),
                           date,
                           r.value(QLatin1String("createdBy")).toObject().value(QLatin1String("name")).toString(),
                           positions,
                           diff,
                           statusPill(r)};
    auto* tile = new kit::TableRowTile(deskCols_, cells, [this, id] { select(id); }, selected);
    tile->setObjectName(QStringLiteral("stocktakeRow_") + id);
    // Shop and person names of any length: cut, and whole in the tooltip.
    for (int c : {1, 3})
        if (auto* name = qobject_cast<kit::TextLine*>(tile->cellWidget(c))) name->setWholeTextTip(true);
    tile->setVisible(stocktakePasses(r, filter_, query_));
    // The index is read before the row is appended below. In the other order it would point past
    // the stretch.
    deskRowsColumn_->insertWidget(int(deskRows_.size()), tile);
    deskRows_.append(DeskRow{id, tile, diff});
}

// Works from the list row alone and takes better figures from the full record once docs_ has it.
// The card does not update itself: refreshDesktop() or redraw() makes another.
QWidget* StocktakesScreen::buildCard(const QJsonObject& r)
{
    // The side card of the selected stocktake.
    const QString id = idOf(r);
    const std::optional<QJsonObject> full = docs_.contains(id) ? std::optional<QJsonObject>(docs_.value(id)) : std::nullopt;
    const ListFigures figures = listFigures(r, full);
    QList<QWidget*> children;
    auto* head = new QWidget;
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 8);
    headRow->addWidget(kit::plainLabel(numberOf(r), kit::textFont(22, 800), kit::palette::ink), 1);
    headRow->addWidget(statusPill(r));
    children << head;
    children << new kit::FactRow(core::tr(QStringLiteral("sk_shop")),
                                 r.value(QLatin1String("location")).toObject().value(QLatin1String("name")).toString());
    if (const auto at = kit::parseDate(r.value(QLatin1String("createdAt"))))
        children << new kit::FactRow(core::tr(QStringLiteral("col_date")), kit::humanDate(*at, false, true));
    children << new kit::FactRow(core::tr(QStringLiteral("sk_responsible")),
                                 r.value(QLatin1String("createdBy")).toObject().value(QLatin1String("name")).toString());
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    children << rule;
    auto* progressHead = new QWidget;
    auto* progressRow = new QHBoxLayout(progressHead);
    progressRow->setContentsMargins(0, 12, 0, 8);
    progressRow->addWidget(kit::plainLabel(core::tr(QStringLiteral("sk_progress")), kit::textFont(17, 700), kit::palette::ink), 1);
    QString nOfM = core::tr(QStringLiteral("sk_n_of_m"));
    nOfM.replace(QStringLiteral("{n}"), QString::number(figures.counted)).replace(QStringLiteral("{m}"), QString::number(figures.total));
    auto* progressText = kit::plainLabel(nOfM, kit::moneyFont(14, 700), kit::palette::ink);
    progressText->setObjectName(QStringLiteral("stocktakesProgress"));
    progressRow->addWidget(progressText);
    children << progressHead;
    children << new Bar(figures.progress);
    auto* percent = kit::plainLabel(QString::number(figures.percent()) + QStringLiteral("%"), kit::TextRole::bodySmall);
    percent->setObjectName(QStringLiteral("stocktakesPercent"));
    percent->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    children << percent;
    auto* boxes = new QWidget;
    auto* boxesRow = new QHBoxLayout(boxes);
    boxesRow->setContentsMargins(0, 8, 0, 8);
    boxesRow->setSpacing(8);
    // With 40 positions of which 12 are counted, this box shows 28.
    auto* notChecked = figureBox(core::tr(QStringLiteral("sk_not_checked")), QString::number(figures.total - figures.counted),
                                 std::nullopt);
    notChecked->setObjectName(QStringLiteral("stocktakesNotChecked"));
    // Each figure keeps the room of its label; what is left is shared.
    notChecked->setMinimumWidth(notChecked->sizeHint().width());
    boxesRow->addWidget(notChecked, 1);
    // Three cases: an unknown number shows "-", a known 0 shows "0" in the usual colour, and 1 or
    // more is shown in the warning colour.
    const std::optional<QColor> warn = figures.differing && *figures.differing >= 1
                                           ? std::optional<QColor>(kit::toneColors(kit::Tone::warning).foreground)
                                           : std::nullopt;
    auto* found = figureBox(core::tr(QStringLiteral("sk_found_diff")),
                            figures.differing ? QString::number(*figures.differing) : QStringLiteral("-"), warn);
    found->setObjectName(QStringLiteral("stocktakesFoundDiff"));
    found->setMinimumWidth(found->sizeHint().width());
    boxesRow->addWidget(found, 1);
    children << boxes;
    auto* positions = new kit::FactRow(core::tr(QStringLiteral("sk_positions")), QString::number(figures.total));
    positions->setObjectName(QStringLiteral("stocktakesPositions"));
    children << positions;
    // Opens the same document as the main button below; the two differ in wording and look.
    auto* details = new kit::KitButton(kit::KitButton::Kind::Outlined, core::tr(QStringLiteral("sk_st_details")),
                                       [this, id] { kit::detach(this, open(id)); }, glyph::details);
    details->setObjectName(QStringLiteral("stocktakesDetails"));
    children << details;
    // Counting goes on only in a draft whose post or cancel does not wait.
    const bool counting = r.value(QLatin1String("status")).toString() == QLatin1String("draft") && !stocktakeClosingWaits(id);
    auto* actions = new kit::CardActions({core::tr(counting ? QStringLiteral("sk_continue") : QStringLiteral("sk_open_btn")),
                                          [this, id] { kit::detach(this, open(id)); }});
    actions->setObjectName(QStringLiteral("stocktakesOpen"));
    auto* card = new kit::SideCard(children, actions);
    card->setObjectName(QStringLiteral("stocktakesCard"));
    card->setFixedWidth(380);
    return card;
}

// ---- NewStocktakeSheet -----------------------------------------------------------------

NewStocktakeSheet::NewStocktakeSheet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("newStocktakeSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    column->addWidget(kit::plainLabel(core::tr(QStringLiteral("new_stocktake")), kit::textFont(18, 700), kit::palette::ink));
    // The order must match the labels below. The first mode is also the initial value of fill_, so
    // confirming without touching the tabs sends what tab 0 shows.
    const QStringList modes{QStringLiteral("in_stock"), QStringLiteral("all"), QStringLiteral("none")};
    modes_ = new kit::SegmentTabs({core::tr(QStringLiteral("fill_in_stock")), core::tr(QStringLiteral("fill_all_items")),
                                   core::tr(QStringLiteral("fill_none"))},
                                  0, [this, modes](int i) {
                                      // The handler stores the mode and then moves the highlight
                                      // itself, so the tabs and fill_ stay in step. The switch
                                      // below works the same way with blindOn_.
                                      fill_ = modes.value(i);
                                      modes_->setIndex(i);
                                  });
    column->addWidget(modes_);
    blind_ = new kit::SwitchRow(core::tr(QStringLiteral("blind_count")), core::tr(QStringLiteral("blind_hint")), false,
                                [this](bool on) {
                                    blindOn_ = on;
                                    blind_->setValue(on);
                                });
    column->addWidget(blind_);
    auto* create = new kit::KitButton(kit::KitButton::Kind::Filled, core::tr(QStringLiteral("create")), [this] { confirm(); });
    create->setObjectName(QStringLiteral("newStocktakeCreate"));
    column->addWidget(create);
}

// Hands the choice to create(), which waits for it, by closing the sheet with a map. Nothing is
// sent to the server from here.
void NewStocktakeSheet::confirm()
{
    kit::Navigator::popFrom(this, QVariantMap{{QStringLiteral("fill"), fill_}, {QStringLiteral("blind"), blindOn_}});
}

}  // namespace stock
