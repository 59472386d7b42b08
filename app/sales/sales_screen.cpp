#include "sales/sales_screen.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/confirm_dialog.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/lazy_rows.h"
#include "kit/pills.h"
#include "kit/split_view.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toolbar.h"
#include "sales/sale_detail_screen.h"
#include "sales/sale_rules.h"
#include "sales/sale_widgets.h"
#include "sales/shifts_ui.h"
#include "shell/home_shell_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sales {

using namespace widgets;

namespace {

constexpr QRgb kOrange = 0xFFF79009;

QString idOf(const QJsonObject& sale) { return idText(sale.value(QLatin1String("id"))); }

QWidget* heading(const QString& title)
{
    auto* label = text(title, muted(kit::TextRole::labelSmall).withWeight(600));
    label->setObjectName(QStringLiteral("heading"));
    label->setContentsMargins(16, 16, 16, 6);
    return label;
}

// A white row of the list: an optional icon, the title and lines under it,
// and a trailing widget; a click opens it when it opens anything.
class ListRow final : public QWidget {
public:
    ListRow(std::optional<std::pair<char32_t, QRgb>> icon, const QString& title, const QStringList& lines, QWidget* trailing,
            std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), onTap_(std::move(onTap))
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, kit::palette::color(kit::palette::white));
        setPalette(p);
        if (onTap_) setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        if (icon) row->addWidget(kit::iconLabel(icon->first, 20, kit::palette::color(icon->second), this), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* t = line(title, kit::textStyle(kit::TextRole::titleSmall), this);
        t->setObjectName(QStringLiteral("title"));
        texts->addWidget(t);
        for (const QString& l : lines) {
            auto* sub = text(l, muted(kit::TextRole::bodySmall), this, true);
            sub->setObjectName(QStringLiteral("subtitle"));
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
        if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

QList<kit::Col> tableCols()
{
    return {{t("col_receipt"), 2, false}, {t("col_time"), 3, false}, {t("customer"), 3, false},
            {t("payment"), 2, false},     {t("amount"), 3, true},    {t("col_status"), 2, true}};
}

// Puts the new content in place, at the reader's scroll position.
void replaceScrollWidget(QScrollArea* scroll, QWidget* next)
{
    const int scrolledTo = scroll->verticalScrollBar()->value();
    if (QWidget* old = scroll->takeWidget()) shell::discardWidget(old);
    scroll->setWidget(next);
    if (scrolledTo > 0) {
        next->adjustSize();
        scroll->verticalScrollBar()->setValue(scrolledTo);
    }
}

QScrollArea* newScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// The next page is asked for when less than this is left to scroll.
constexpr int kNextPageWithin = 400;
constexpr int kSearchDelayMs = 350;

}  // namespace

core::ApiQuery salesListQuery(const QString& locationId, const QString& search, int page)
{
    core::ApiQuery query{{QStringLiteral("limit"), kSalesPageSize}};
    if (!locationId.isEmpty()) query.insert(QStringLiteral("locationId"), locationId);
    const QString wanted = search.trimmed();
    if (!wanted.isEmpty()) query.insert(QStringLiteral("search"), wanted);
    if (page > 1) query.insert(QStringLiteral("page"), page);
    return query;
}

namespace {

// Whether any of `rows` is held.
bool sharesSale(const QList<QJsonObject>& rows, const QList<QJsonObject>& held)
{
    QSet<QString> ids;
    for (const QJsonObject& sale : held) ids.insert(idOf(sale));
    return std::any_of(rows.begin(), rows.end(), [&ids](const QJsonObject& sale) { return ids.contains(idOf(sale)); });
}

}  // namespace

QList<QJsonObject> appendSales(QList<QJsonObject> held, const QList<QJsonObject>& more)
{
    QSet<QString> ids;
    for (const QJsonObject& sale : std::as_const(held)) ids.insert(idOf(sale));
    for (const QJsonObject& sale : more) {
        const QString id = idOf(sale);
        if (ids.contains(id)) continue;
        ids.insert(id);
        held << sale;
    }
    return held;
}

SalesScreen::SalesScreen(core::Store* store, QWidget* parent)
    : QWidget(parent), store_(store ? store : &core::Store::instance())
{
    setObjectName(QStringLiteral("salesScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 8, 0);
    bar->addStretch(1);
    QAbstractButton* refreshButton = kit::installRefresh(this, [this] { kit::detach(this, refresh()); });
    refreshButton->setObjectName(QStringLiteral("refresh"));
    bar->addWidget(refreshButton);
    column->addLayout(bar);

    stack_ = new QStackedLayout;
    column->addLayout(stack_, 1);

    // The table: a toolbar that stays (the search keeps its focus and text),
    // the heading and the rows.
    tablePage_ = new QWidget(this);
    auto* tableColumn = new QVBoxLayout(tablePage_);
    tableColumn->setContentsMargins(16, 8, 16, 0);
    tableColumn->setSpacing(12);
    toolbar_ = new QGridLayout;
    toolbar_->setHorizontalSpacing(12);
    toolbar_->setVerticalSpacing(8);
    search_ = new kit::ToolbarSearch(t("search_sales"), [this](const QString& text) { setSearch(text); }, tablePage_);
    search_->setObjectName(QStringLiteral("search"));
    chipsHolder_ = new QWidget(tablePage_);
    auto* chipsLayout = new QHBoxLayout(chipsHolder_);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    tableColumn->addLayout(toolbar_);
    auto* tableBox = new QWidget(tablePage_);
    auto* tb = new QVBoxLayout(tableBox);
    tb->setContentsMargins(0, 0, 0, 0);
    tb->setSpacing(0);
    tableHead_ = new kit::TableHead(tableCols(), tableBox);
    tb->addWidget(tableHead_);
    tableScroll_ = newScroll(tableBox);
    tableScroll_->setObjectName(QStringLiteral("tableRows"));
    tb->addWidget(tableScroll_, 1);
    tableColumn->addWidget(tableBox, 1);
    stack_->addWidget(tablePage_);
    placeToolbar();

    // The list: the same search (a narrow window finds an older receipt by
    // its number), then the rows.
    listPage_ = new QWidget(this);
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    listSearch_ = new kit::ToolbarSearch(t("search_sales"), [this](const QString& text) { setSearch(text); }, listPage_);
    listSearch_->setObjectName(QStringLiteral("search"));
    auto* listSearchRow = new QHBoxLayout;
    listSearchRow->setContentsMargins(16, 8, 16, 4);
    listSearchRow->addWidget(listSearch_);
    listColumn->addLayout(listSearchRow);
    listScroll_ = newScroll(listPage_);
    listScroll_->setObjectName(QStringLiteral("salesList"));
    listColumn->addWidget(listScroll_, 1);
    stack_->addWidget(listPage_);
    // Near the end, or a list too short to scroll (a filter leaves few
    // rows, a tall window): the next page.
    for (QScrollArea* scroll : {tableScroll_, listScroll_}) {
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &SalesScreen::scrolledNearEnd);
        connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SalesScreen::scrolledNearEnd);
    }

    // The search asks the server once the typing pauses.
    searchDelay_.setSingleShot(true);
    searchDelay_.setInterval(kSearchDelayMs);
    connect(&searchDelay_, &QTimer::timeout, this, [this] { kit::detach(this, load()); });

    // A store notification (a sync, a flush) rebuilds only when what the
    // list shows of the store changed.
    connect(store_, &core::Store::changed, this, [this] {
        if (storeShown() != shownOfStore_) rebuildWhenShown();
    });
    // A return, exchange or undo the offline queue sent changed its sale on
    // the server: its row loads again (an open detail loads it itself and
    // tells the list).
    if (core::Offline* queue = dynamic_cast<core::Offline*>(&core::offlineHooks())) {
        writesWaiting_ = salesWithWritesWaiting(queue->ownQueue());
        connect(queue, &core::Offline::changed, this, [this, queue] {
            const QSet<QString> now = salesWithWritesWaiting(queue->ownQueue());
            for (const QString& id : std::as_const(writesWaiting_))
                if (!now.contains(id) && !kit::SplitView::isOpen(this, id)) kit::detach(this, reloadSale(id));
            writesWaiting_ = now;
        });
    }
    rebuild();
    kit::detach(this, load());
}

void SalesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    kit::SplitView* split = kit::SplitView::of(this);
    if (split != split_) {
        if (split_) disconnect(split_, nullptr, this, nullptr);
        split_ = split;
        stale_ = false;
        if (split_) connect(split_, &kit::SplitView::scopeChanged, this, [this] {
            // Another sale opened beside the table: only the marked row changes.
            const bool table = kit::SplitView::isWide(this) && store_->outbox().isEmpty() && store_->rejected().isEmpty();
            if (table && table_) markOpenRow();
            else rebuildWhenShown();
        });
        rebuild();
    }
    if (stale_) {
        stale_ = false;
        rebuild();
    }
}

void SalesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeToolbar();
}

void SalesScreen::placeToolbar()
{
    // The toolbar spans the screen less the page margins.
    const bool oneRow = width() - 32 >= 720;
    if (oneRow == toolbarOneRow_ && toolbar_->count() > 0) return;
    toolbarOneRow_ = oneRow;
    toolbar_->removeWidget(search_);
    toolbar_->removeWidget(chipsHolder_);
    if (oneRow) {
        toolbar_->addWidget(search_, 0, 0);
        toolbar_->addWidget(chipsHolder_, 0, 1);
        toolbar_->setColumnStretch(0, 1);
        toolbar_->setColumnStretch(1, 0);
    } else {
        toolbar_->addWidget(search_, 0, 0, 1, 2);
        toolbar_->addWidget(chipsHolder_, 1, 0, 1, 2);
    }
}

void SalesScreen::setFilter(const QString& filter)
{
    filter_ = filter;
    rebuild();
}

void SalesScreen::setSearch(const QString& text)
{
    search_text_ = text;
    for (kit::ToolbarSearch* field : {search_, listSearch_})
        if (field->text() != text) field->setText(text);
    if (text.trimmed() != searched_ || loads_ > 0) searchDelay_.start();
}

QCoro::Task<> SalesScreen::load()
{
    QPointer<SalesScreen> self(this);
    const kit::LoadGeneration::Ticket ticket = loadGeneration_.start();
    ++loads_;
    searchDelay_.stop();
    const QString search = search_text_.trimmed();
    const QString locationId = core::Session::instance().locationId();
    try {
        QList<QJsonObject> fresh;
        int pages = 0;
        bool more = false;
        bool keep = false;
        bool met = false;
        // Sales made since the held ones were loaded come first: the pages
        // are asked on until they meet a sale held, and at most as many as
        // are held.
        do {
            auto asked = core::Api::instance().get(QStringLiteral("/sales"), salesListQuery(locationId, search, pages + 1));
            const QJsonValue answer = co_await std::move(asked);
            if (!self) co_return;
            // Only the latest load started applies.
            if (!ticket.isCurrent()) {
                --loads_;
                co_return;
            }
            const QList<QJsonObject> rows = salesOfAnswer(answer);
            // A later page answered empty (offline, from the cache) is not
            // passed: the paging asks it again.
            if (pages > 0 && rows.isEmpty()) break;
            ++pages;
            fresh = appendSales(std::move(fresh), rows);
            // Worked out again at every load: a later page answered empty
            // ends the paging only until then.
            more = rows.size() >= kSalesPageSize;
            keep = sales_ && search == searched_ && page_ > 1;
            met = keep && sharesSale(rows, *sales_);
        } while (keep && !met && more && pages < page_);
        --loads_;
        QList<QJsonObject> loaded = fresh;
        // Every other sale held of the same list stays after them: the
        // sales newer ones pushed off the first page, and a sale opened far
        // down keeps its place. More new sales than that start the list
        // again from its first page.
        if (met) {
            loaded = appendSales(std::move(fresh), *sales_);
            pages = std::max(pages, page_);
        }
        searched_ = search;
        page_ = pages;
        more_ = more;
        // The same answer again: nothing to redraw.
        if (sales_ && !loadFailed_ && *sales_ == loaded) co_return;
        sales_ = std::move(loaded);
        loadFailed_ = false;
    } catch (const core::ApiException&) {
        if (!self) co_return;
        --loads_;
        if (!ticket.isCurrent()) co_return;
        loadFailed_ = true;
    }
    // A screen not shown yet (an answer kept by the client comes at once)
    // is drawn when it is shown, in the place it is shown in.
    rebuildWhenShown();
}

QCoro::Task<> SalesScreen::loadMore()
{
    // One page at a time, and none while the first page loads again.
    if (!sales_ || !more_ || loadingMore_ || loads_ > 0) co_return;
    QPointer<SalesScreen> self(this);
    const kit::LoadGeneration::Ticket ticket = loadGeneration_.start();
    loadingMore_ = true;
    bool added = false;
    // A full page of sales held already (newer sales pushed them down) is
    // passed and the next one asked; as many such pages as the sales held
    // fill at most, so that a list that only repeats itself ends.
    int passed = 0;
    const QString locationId = core::Session::instance().locationId();
    try {
        while (!added) {
            const int page = page_ + 1;
            auto asked = core::Api::instance().get(QStringLiteral("/sales"), salesListQuery(locationId, searched_, page));
            const QJsonValue answer = co_await std::move(asked);
            if (!self) co_return;
            if (!ticket.isCurrent() || !sales_) break;
            const QList<QJsonObject> rows = salesOfAnswer(answer);
            const qsizetype held = sales_->size();
            sales_ = appendSales(std::move(*sales_), rows);
            added = sales_->size() > held;
            const bool full = rows.size() >= kSalesPageSize;
            // A page that is not full and added nothing (an empty answer kept
            // offline) is not passed: it is asked again once a first page
            // says there is more.
            if (added || full) page_ = page;
            more_ = full && (added || ++passed <= held / kSalesPageSize);
            if (!more_) break;
        }
    } catch (const core::ApiException&) {
        // The next scroll asks again.
    }
    if (!self) co_return;
    loadingMore_ = false;
    if (added) rebuildWhenShown();
}

void SalesScreen::scrolledNearEnd()
{
    if (!sales_ || !more_ || loadingMore_ || loads_ > 0) return;
    // The rows are made as the reader nears them: the next page waits
    // until every held sale has its row.
    const kit::LazyRows* lazy = table_ ? tableLazy_.data() : listLazy_.data();
    if (lazy && lazy->made() < lazy->count()) return;
    const QScrollBar* bar = (table_ ? tableScroll_ : listScroll_)->verticalScrollBar();
    if (bar->maximum() - bar->value() >= kNextPageWithin) return;
    kit::detach(this, loadMore());
}

QCoro::Task<> SalesScreen::refresh()
{
    QPointer<SalesScreen> self(this);
    auto flushed = store_->flush();
    co_await std::move(flushed);
    if (!self) co_return;
    auto loaded = load();
    co_await std::move(loaded);
}

QCoro::Task<> SalesScreen::openSale(QJsonObject sale)
{
    QPointer<SalesScreen> self(this);
    const QString id = idOf(sale);
    auto opened = kit::SplitView::open(this, [self, id] { return self ? self->detailOf(id) : new SaleDetailScreen(id); }, id);
    co_await std::move(opened);
    if (!self) co_return;
    auto loaded = load();
    co_await std::move(loaded);
}

QCoro::Task<> SalesScreen::retryRejected(QString clientId)
{
    auto retried = store_->retryRejected(clientId);
    co_await std::move(retried);
}

QCoro::Task<> SalesScreen::dismissRejected(QString clientId)
{
    QPointer<SalesScreen> self(this);
    // The refused sale exists nowhere but here (a refused closing loses its
    // counted cash): say so, and that the action deletes it.
    const QString note = dismissNoteKey(store_->rejected(), clientId);
    const kit::ConfirmDialog::Texts question{t("rejected"), core::tr(note), t("cancel"), t("delete")};
    auto asked = kit::confirm(this, question, true);
    const bool yes = co_await std::move(asked);
    if (!self || !yes) co_return;
    auto dismissed = store_->dismissRejected(clientId);
    co_await std::move(dismissed);
}

QWidget* SalesScreen::detailOf(const QString& id)
{
    auto* detail = new SaleDetailScreen(id, store_);
    connect(detail, &SaleDetailScreen::saleChanged, this, &SalesScreen::applySale);
    return detail;
}

void SalesScreen::applySale(const QJsonObject& sale)
{
    if (!sales_) return;
    const QString id = idOf(sale);
    bool found = false;
    for (QJsonObject& row : *sales_) {
        if (idOf(row) != id) continue;
        // The list's row keeps what only the list's answer carries.
        for (auto it = sale.begin(); it != sale.end(); ++it) row.insert(it.key(), it.value());
        found = true;
    }
    if (found) rebuildWhenShown();
}

QCoro::Task<> SalesScreen::reloadSale(QString id)
{
    QPointer<SalesScreen> self(this);
    try {
        auto asked = core::Api::instance().get(QStringLiteral("/sales/") + core::pathSegment(id), {}, false);
        const QJsonValue answer = co_await std::move(asked);
        if (!self || !answer.isObject()) co_return;
        self->applySale(answer.toObject());
    } catch (const core::ApiException&) {
        // The next load of the list brings it.
    }
}

void SalesScreen::markOpenRow()
{
    for (auto it = madeRows_.cbegin(); it != madeRows_.cend(); ++it)
        if (it->row) it->row->setSelected(kit::SplitView::isOpen(this, it.key()), false);
}

QString SalesScreen::emptyText() const
{
    return t(sales_ && sales_->isEmpty() && !searched_.isEmpty() ? "not_found" : "no_sales");
}

QList<QJsonObject> SalesScreen::storeShown() const { return store_->outbox() + store_->rejected(); }

void SalesScreen::rebuildWhenShown()
{
    // A screen under a pushed page (or not shown yet) makes nothing: a sale
    // at the till would otherwise make every held sale's row again.
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    rebuild();
}

void SalesScreen::rebuild()
{
    stale_ = false;
    shownOfStore_ = storeShown();
    const bool wide = kit::SplitView::isWide(this);
    const bool wasTable = table_;
    kit::ToolbarSearch* typingIn = search_->hasFocus() ? search_ : listSearch_->hasFocus() ? listSearch_ : nullptr;
    table_ = wide && store_->outbox().isEmpty() && store_->rejected().isEmpty();
    if (table_) {
        rebuildTable();
        stack_->setCurrentWidget(tablePage_);
    } else {
        rebuildList();
        stack_->setCurrentWidget(listPage_);
    }
    // The typing goes on in the search of the layout now shown.
    if (typingIn && table_ != wasTable) {
        kit::ToolbarSearch* now = searchField();
        now->setFocus();
        now->setCursorPosition(typingIn->cursorPosition());
    }
    // Once laid out: rows that leave nothing to scroll (a filter that shows
    // few of the sales held) bring the next page, which would otherwise
    // never be asked for.
    QMetaObject::invokeMethod(
        this, [this] {
            if (isVisible()) scrolledNearEnd();
        },
        Qt::QueuedConnection);
}

void SalesScreen::rebuildTable()
{
    const QList<QJsonObject> all = sales_.value_or(QList<QJsonObject>());
    const SalesCounts counts = salesCounts(all);
    // The chips change only with their counts; another filter is only
    // another chip selected.
    const QList<int> chipCounts{counts.all, counts.paid, counts.returns};
    if (chips_ && chipCounts == chipsCounts_) {
        chips_->setSelected(filter_);
    } else {
        if (QLayoutItem* old = chipsHolder_->layout()->takeAt(0)) {
            if (old->widget()) shell::discardWidget(old->widget());
            delete old;
        }
        chips_ = new kit::FilterChips({{QStringLiteral("all"), t("all"), counts.all},
                                       {QStringLiteral("paid"), t("paid_plural"), counts.paid},
                                       {QStringLiteral("returns"), t("returns"), counts.returns}},
                                      filter_, [this](const QVariant& v) { setFilter(v.toString()); }, chipsHolder_);
        chips_->setObjectName(QStringLiteral("chips"));
        chipsHolder_->layout()->addWidget(chips_);
        chipsCounts_ = chipCounts;
    }

    QScrollArea* rowsScroll = tableScroll_;
    // The body stays: the rows made for the sales shown before step aside
    // (hidden) and come back when a search or filter shows them again.
    if (!tableBody_) {
        tableBody_ = new QWidget;
        tableBody_->setObjectName(QStringLiteral("tableBody"));
        tableBodyColumn_ = new QVBoxLayout(tableBody_);
        tableBodyColumn_->setContentsMargins(0, 0, 0, 16);
        tableBodyColumn_->setSpacing(0);
        replaceScrollWidget(rowsScroll, tableBody_);
    }
    delete tableLazy_;
    while (QLayoutItem* item = tableBodyColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (qobject_cast<kit::TableRowTile*>(w)) w->hide();
            else shell::discardWidget(w);
        }
        delete item;
    }
    // Rows of sales no longer listed, or listed with other data, go.
    QSet<QString> listed;
    for (const QJsonObject& sale : all) listed.insert(idOf(sale));
    for (auto it = madeRows_.begin(); it != madeRows_.end();) {
        if (!it->row || !listed.contains(it.key())) {
            if (it->row) shell::discardWidget(it->row);
            it = madeRows_.erase(it);
        } else {
            ++it;
        }
    }

    QVBoxLayout* column = tableBodyColumn_;
    // The held sales are the server's answer to the search already.
    const QList<QJsonObject> shown = shownSales(all, filter_, QString());
    if (!sales_) {
        column->addWidget(ui::centredNote(loadFailed_ ? t("no_connection") : QStringLiteral("…")), 1);
    } else if (shown.isEmpty()) {
        column->addWidget(ui::centredNote(emptyText()), 1);
    } else {
        const QList<kit::Col> cols = tableCols();
        const QDateTime now = QDateTime::currentDateTime();
        column->addStretch(1);
        // Rows are made as the reader scrolls to them (from where the list
        // was scrolled to).
        tableLazy_ = new kit::LazyRows(rowsScroll, column, 0, int(shown.size()), [this, shown, cols, now](int i) -> QWidget* {
            const QJsonObject& sale = shown.at(i);
            const QString id = idOf(sale);
            auto made = madeRows_.find(id);
            if (made != madeRows_.end() && made->row && made->sale == sale) {
                made->row->setSelected(kit::SplitView::isOpen(this, id), false);
                made->row->show();
                return made->row;
            }
            if (made != madeRows_.end() && made->row) shell::discardWidget(made->row);
            auto* number = line(core::jsonText(sale.value(QLatin1String("number"))),
                                kit::textStyle(kit::TextRole::labelMedium).withWeight(600).withColor(kit::palette::color(kit::palette::accent)));
            const std::optional<QDateTime> at = saleMoment(sale);
            const QString customer = saleCustomerName(sale);
            QWidget* customerCell = customer.isEmpty() ? static_cast<QWidget*>(line(t("no_customer"), muted(kit::TextRole::bodySmall)))
                                                       : static_cast<QWidget*>(line(customer, kit::textStyle(kit::TextRole::labelMedium)));
            auto* pill = saleStatusPill(sale.value(QLatin1String("status")).toString());
            pill->setScaleToFit(true);
            auto* row = new kit::TableRowTile(
                cols,
                {number, at ? ltr(core::formatShortDateTime(*at, now)) : QString(), customerCell, salePaymentLabel(sale),
                 money(core::asNum(sale.value(QLatin1String("total")))), pill},
                [this, sale] { kit::detach(this, openSale(sale)); }, kit::SplitView::isOpen(this, id));
            row->setObjectName(QStringLiteral("saleRow"));
            madeRows_.insert(id, MadeRow{sale, row});
            return row;
        });
        const QJsonObject first = shown.first();
        const QString firstId = idOf(first);
        QPointer<SalesScreen> self(this);
        core::Store* store = store_;
        kit::SplitView::openFirst(this, [self, firstId, store] {
            return self ? self->detailOf(firstId) : new SaleDetailScreen(firstId, store);
        }, firstId);
    }
}

void SalesScreen::rebuildList()
{
    delete listLazy_;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("listBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(1);
    const QString cur = currency();
    const QDateTime now = QDateTime::currentDateTime();

    const QList<QJsonObject> outbox = store_->outbox();
    if (!outbox.isEmpty()) {
        column->addWidget(heading(t("queued") + QStringLiteral(" (") + QString::number(outbox.size()) + QStringLiteral(")")));
        for (const QJsonObject& entry : queuedSales(outbox)) {
            PendingRow r = pendingRow(entry, cur, now);
            r.lines[0] = ltr(r.lines[0]);
            auto* row = new ListRow(std::make_pair(kQueuedIcon, kOrange), r.title, r.lines, nullptr, {});
            row->setObjectName(QStringLiteral("queuedRow"));
            column->addWidget(row);
        }
    }
    const QList<QJsonObject> rejected = store_->rejected();
    if (!rejected.isEmpty()) {
        column->addWidget(heading(t("rejected")));
        for (const QJsonObject& entry : rejected) {
            PendingRow r = pendingRow(entry, cur, now);
            r.lines[0] = ltr(r.lines[0]);
            auto* buttons = new QWidget;
            auto* bl = new QHBoxLayout(buttons);
            bl->setContentsMargins(0, 0, 0, 0);
            bl->setSpacing(4);
            auto* retry = new QPushButton(kit::icon(kRefreshIcon, 16, kit::palette::color(kit::palette::accent)), t("retry"), buttons);
            retry->setObjectName(QStringLiteral("retry"));
            kit::setButtonKind(retry, kit::ButtonKind::text);
            auto* dismiss = new QPushButton(t("dismiss"), buttons);
            dismiss->setObjectName(QStringLiteral("dismiss"));
            kit::setButtonKind(dismiss, kit::ButtonKind::text);
            const QString clientId = r.clientId;
            connect(retry, &QPushButton::clicked, this, [this, clientId] { kit::detach(this, retryRejected(clientId)); });
            connect(dismiss, &QPushButton::clicked, this, [this, clientId] { kit::detach(this, dismissRejected(clientId)); });
            bl->addWidget(retry);
            bl->addWidget(dismiss);
            auto* row = new ListRow(std::make_pair(kRejectedIcon, kit::palette::errorRed), r.title, r.lines, buttons, {});
            row->setObjectName(QStringLiteral("rejectedRow"));
            column->addWidget(row);
        }
    }
    column->addWidget(heading(t("recent_sales")));
    if (!sales_) {
        auto* note = ui::centredNote(loadFailed_ ? t("no_connection") : QStringLiteral("…"));
        note->setMinimumHeight(80);
        column->addWidget(note);
    } else if (sales_->isEmpty()) {
        auto* note = ui::centredNote(emptyText());
        note->setMinimumHeight(80);
        column->addWidget(note);
    }
    column->addStretch(1);
    if (sales_ && !sales_->isEmpty()) {
        // Rows are made as the reader scrolls to them (from where the list
        // was scrolled to), before the stretch.
        const QList<QJsonObject> held = *sales_;
        listLazy_ = new kit::LazyRows(listScroll_, column, column->count() - 1, int(held.size()), [this, held, now](int i) -> QWidget* {
            const QJsonObject& sale = held.at(i);
            const SaleRow r = saleRow(sale, now);
            auto* total = endLine(money(core::asNum(sale.value(QLatin1String("total")))),
                                  kit::moneyStyle(15, kit::palette::color(r.greyTotal ? kit::palette::muted : kit::palette::ink), 700));
            total->setObjectName(QStringLiteral("total"));
            auto* row = new ListRow(std::nullopt, r.title, {ltr(r.subtitle)}, total, [this, sale] { kit::detach(this, openSale(sale)); });
            row->setObjectName(QStringLiteral("saleRow"));
            return row;
        });
    }
    replaceScrollWidget(listScroll_, body);
}

}  // namespace sales
