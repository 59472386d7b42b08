/*
 * Lists purchase orders in two layouts: PurchasesScreen shows a phone list with status chips that
 * loads further pages on scrolling, and on a wide window puts PurchasesPc in its place, with
 * filters, a table and a side card. Each view holds its own rows and filter values and asks the
 * server again when a filter changes. A ticket from loads_ marks every list request, so an answer
 * overtaken by a newer request is dropped. In the desktop view load() settles the selection,
 * detail() fills the caches details_ and debts_, and rebuildSide() draws the card from them. Both
 * views reload after a pushed page reports a change.
 */
#include "purchasing/purchases_screen.h"

#include "purchasing/purchase_form_screen.h"
#include "purchasing/purchase_screen.h"
#include "purchasing/purchasing_ui.h"
#include "purchasing/supplier_payment.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/floating_button.h"
#include "kit/button.h"
#include "kit/dates.h"
#include "kit/desktop_gestures.h"
#include "kit/facts.h"
#include "kit/flow.h"
#include "kit/layout.h"
#include "kit/lazy_rows.h"
#include "kit/load_generation.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/pager.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "shell/home_shell_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace purchasing {

namespace {

QString str(const QJsonObject& o, const char* key) { return core::jsonText(o.value(QLatin1String(key))); }
double num(const QJsonObject& o, const char* key) { return core::asNum(o.value(QLatin1String(key))); }

// The static inside the function is made on first use, so the opener can be set at any time during
// start-up. Returning a reference lets the setter write to the same object that openAiInsight()
// reads; it is empty until then.
std::function<void(QWidget*, const QString&)>& aiOpener()
{
    static std::function<void(QWidget*, const QString&)> opener;
    return opener;
}

// A missing or null supplier becomes an empty object through toObject(), so the lookup needs no
// test of its own.
QString supplierName(const QJsonObject& row) { return core::jsonText(row.value(QLatin1String("supplier")).toObject().value(QLatin1String("name"))); }


// The chip strip: scrolls sideways, also with the ordinary mouse wheel.
class SideScroll : public QScrollArea {
protected:
    // The stronger axis moves the strip by half its angle: one notch down on an ordinary wheel,
    // -120, moves it 60 pixels onward. When both are equal the vertical one counts. Accepting the
    // event keeps it from also scrolling whatever holds the strip.
    void wheelEvent(QWheelEvent* e) override
    {
        const QPoint d = e->angleDelta();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - (std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()) / 2);
        e->accept();
    }
};

// A box with a thin border (the side card's supplier and debt blocks).
class Box : public QWidget {
public:
    explicit Box(QRgb fill = kit::palette::white, QRgb border = kit::palette::line) : fill_(fill), border_(border) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn half a pixel inside the edge, because a pen 1 pixel wide is centred on its path:
        // on the bare edge half of the line would be cut off and the rest blurred.
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(box, QColor::fromRgba(fill_));
        p.setPen(QPen(QColor::fromRgba(border_), 1));
        p.drawPath(box);
    }

private:
    QRgb fill_;
    QRgb border_;
};

}  // namespace

// ---- The tab -------------------------------------------------------------------------

void PurchasesScreen::setAiInsightOpener(std::function<void(QWidget*, const QString&)> opener) { aiOpener() = std::move(opener); }

// Shared by the phone chip and the desktop toolbar. Without an opener set, a placeholder page is
// pushed instead, so the button still leads somewhere.
void PurchasesScreen::openAiInsight(QWidget* context)
{
    if (const auto& opener = aiOpener()) {
        opener(context, core::Session::instance().locationId());
        return;
    }
    (void)kit::AppRoute::push(context, shell::namedPlaceholderPage(icon::sparkles, t("an_ai_btn_purchases"), true), kit::AppRoute::detailWidth);
}

PurchasesScreen::PurchasesScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("purchasesScreen"));
    setFocusPolicy(Qt::StrongFocus);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    // The layout depends on the width, which is not settled in the constructor. The first resize
    // usually builds it; this queued call does so when no resize has come by the time the event
    // loop runs.
    QMetaObject::invokeMethod(this, [this] {
        if (!built_) buildLayout();
    }, Qt::QueuedConnection);
}

// Rebuilds when the window crosses between phone and desktop width; other resizes leave the layout
// and its scroll position alone.
void PurchasesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = kit::isPc(this);
    if (!built_ || wide != wide_) buildLayout();
}

// Throws away the current layout and makes the one for the present width. rows_, page_ and status_
// belong to the screen and outlive the change, so the phone list comes back as it was. PurchasesPc
// keeps its state in itself and therefore starts afresh each time it is made.
void PurchasesScreen::buildLayout()
{
    // Read before built_ is set, or the first build could not be told from later ones.
    const bool first = !built_;
    built_ = true;
    wide_ = kit::isPc(this);
    if (content_) shell::discardWidget(content_);
    if (fab_) shell::discardWidget(fab_);
    // These pointers led into the discarded page. fillRows() and maybeNextPage() take null as a
    // sign that there is no phone layout, so an answer to load() that arrives in the desktop
    // layout updates rows_ without touching widgets.
    pc_ = nullptr;
    scroll_ = nullptr;
    rowsColumn_ = nullptr;
    rowWidgets_.clear();
    if (wide_) {
        pc_ = new PurchasesPc;
        content_ = pc_;
        outer_->addWidget(pc_);
        return;
    }
    auto* page = new QWidget;
    content_ = page;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("chipStrip"));
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(16, 8, 16, 8);
    chipRow->setSpacing(6);
    chipRow->setSizeConstraint(QLayout::SetFixedSize);
    auto* ai = new QPushButton(t("an_ai_btn_purchases"));
    ai->setObjectName(QStringLiteral("aiChip"));
    ai->setIcon(kit::icon(icon::sparkles, 16, QColor::fromRgba(kit::palette::accent)));
    kit::setButtonKind(ai, kit::ButtonKind::outlined);
    ai->setMinimumHeight(36);
    ai->setMaximumHeight(36);
    connect(ai, &QPushButton::clicked, this, [this] { openAiInsight(this); });
    chipRow->addWidget(ai, 0, Qt::AlignTop);
    // An invalid QVariant stands for all statuses. It reads back as an empty string, which is how
    // status_ expresses the same thing.
    QList<kit::FilterChips::Item> items{{QVariant(), t("all"), std::nullopt}};
    for (const QString& s : statuses()) items.append({s, core::tr(statusKey(s)), std::nullopt});
    auto* filter = new kit::FilterChips(items, status_.isEmpty() ? QVariant() : QVariant(status_),
                                        [this](const QVariant& v) { setStatus(v.toString()); });
    filter->setObjectName(QStringLiteral("statusChips"));
    statusChips_ = filter;
    chipRow->addWidget(filter);
    QAbstractButton* refresh = kit::installRefresh(page, [this] { kit::detach(this, load(1)); });
    chipRow->addWidget(refresh);
    auto* strip = new SideScroll;
    strip->setWidget(chips);
    // Not resizable, so the chips keep their natural width and can reach beyond the strip.
    // SideScroll moves them through the horizontal bar, which works although the bar is hidden.
    strip->setWidgetResizable(false);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFixedHeight(56);
    kit::makeTransparent(strip);
    column->addWidget(strip);

    auto* list = new QWidget;
    rowsColumn_ = new QVBoxLayout(list);
    rowsColumn_->setContentsMargins(0, 0, 0, 88);
    rowsColumn_->setSpacing(0);
    scroll_ = scrollAround(list);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeNextPage(true); });
    column->addWidget(scroll_, 1);
    outer_->addWidget(page);

    fab_ = kit::floatingButton(this, icon::plus, [this] { kit::detach(this, open()); });
    fab_->setObjectName(QStringLiteral("newPurchase"));
    fab_->setToolTip(t("new_purchase"));
    fillRows();
    // Rows already held are shown without a request. If the desktop layout was built first, first
    // is false here, but rows_ is still empty, and that starts the load.
    if (first || rows_.isEmpty()) kit::detach(this, load(1));
}

// Starts again from page 1. The rows of the former status stay visible until the new answer
// replaces them.
void PurchasesScreen::setStatus(const QString& status)
{
    status_ = status;
    if (statusChips_) statusChips_->setSelected(status_.isEmpty() ? QVariant() : QVariant(status_));
    kit::detach(this, load(1));
}

// Page 1 replaces the list and later pages are added to it. Starting a ticket makes the earlier
// ones stale, so of two overlapping requests only the newer one changes the state. The older one
// returns without clearing loading_, because the newer one is still under way.
QCoro::Task<> PurchasesScreen::load(int page)
{
    QPointer<PurchasesScreen> self(this);
    const auto ticket = loads_.start();
    loading_ = true;
    // Lets an empty list show that it is loading; rows already there are drawn again as they are.
    fillRows();
    try {
        auto request = core::Api::instance().get(QStringLiteral("/purchase-orders"),
                                                 phoneQuery(core::Session::instance().locationId(), page, status_));
        const QJsonValue answer = co_await std::move(request);
        if (!self || !ticket.isCurrent()) co_return;
        const QList<QJsonObject> got = core::objectsOf(answer.toObject().value(QLatin1String("data")));
        if (page == 1) self->rows_.clear();
        self->rows_ += got;
        self->page_ = page;
        // 30 or more rows are taken as a sign that another page follows, 29 end the list. With
        // pages of 30 and exactly 60 orders, a third request comes back empty and ends it.
        self->hasMore_ = got.size() >= 30;
        self->nextPageFailed_ = false;
        self->error_.clear();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        self->error_ = kit::errorText(e);
        // page_ has not moved, so the next attempt asks for the same page again. A failure on page
        // 1 is not marked as a failed next page.
        self->nextPageFailed_ = page > 1;
    }
    self->loading_ = false;
    self->fillRows();
    Q_EMIT self->rowsChanged();
}

// Asks for the next page when less than 400 pixels of the list remain below the view. After a
// failed page only a scroll by the user tries again: the refill that follows the failure also ends
// up here, and without this rule it would repeat the request endlessly.
void PurchasesScreen::maybeNextPage(bool byScroll)
{
    if (!scroll_ || !hasMore_ || loading_) return;
    if (nextPageFailed_ && !byScroll) return;
    // From the rows' own height: the scroll bar's range lags behind a refill.
    QWidget* content = scroll_->widget();
    const int height = content && content->layout() ? content->layout()->sizeHint().height() : 0;
    // Rows 2000 high in a view of 700 scrolled to 1000 leave 300, so the next page loads; scrolled
    // to 800 they leave 500 and nothing happens. A list shorter than the view gives 0, so pages
    // follow until the view is filled or none are left.
    const int distance = std::max(0, height - scroll_->viewport()->height() - scroll_->verticalScrollBar()->value());
    if (distance < 400) kit::detach(this, load(page_ + 1));
}

// Draws the phone list from rows_ and does nothing in the desktop layout. An error is handed on
// only while the list is empty; when a later page fails, the rows stay as they are.
void PurchasesScreen::fillRows()
{
    if (!rowsColumn_) return;
    kit::clearLayout(rowsColumn_);
    rowWidgets_.clear();
    if (rows_.isEmpty()) {
        addEmptyNote(rowsColumn_, loading_, error_, t("no_purchases"));
        return;
    }
    for (const QJsonObject& row : std::as_const(rows_)) {
        QWidget* tile = rowTile(row);
        rowWidgets_ << tile;
        rowsColumn_->addWidget(tile);
    }
    rowsColumn_->addStretch();
    // Queued so that the check runs after the caller has finished and the new tiles are in the
    // layout. The refill at the start of load() normally asks for nothing here, as loading_ is set
    // by then.
    QMetaObject::invokeMethod(this, [this] { maybeNextPage(); }, Qt::QueuedConnection);
}

QWidget* PurchasesScreen::rowTile(const QJsonObject& row)
{
    // Copied for the click handler, which runs long after the reference to the row has ended.
    const QString id = str(row, "id");
    auto* tile = new TapRow([this, id] { kit::detach(this, open(id)); });
    tile->setObjectName(QStringLiteral("purchaseRow"));
    auto* h = new QHBoxLayout(tile);
    h->setContentsMargins(16, 10, 16, 10);
    h->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QString title = str(row, "number");
    // The separator is added together with the supplier, so an order without one shows its bare
    // number.
    if (row.value(QLatin1String("supplier")).isObject()) title += QStringLiteral(" · ") + supplierName(row);
    QLabel* titleLabel = label(title, 15, 500);
    titleLabel->setObjectName(QStringLiteral("title"));
    texts->addWidget(titleLabel);
    QLabel* sub = label(dayOf(row.value(QLatin1String("createdAt"))) + QStringLiteral(" · ") + core::formatQty(num(row, "unitsCount"))
                            + QLatin1Char(' ') + t("pcs"),
                        13, 400, kit::palette::muted);
    sub->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(4);
    const OrderMoney m = orderMoney(row, shopCurrency());
    QLabel* total = label(m.money(num(row, "total")), 14, 600);
    total->setObjectName(QStringLiteral("total"));
    total->setAlignment(endAlignment());
    trailing->addWidget(total, 0, Qt::AlignTrailing);
    trailing->addWidget(statusPill(str(row, "status")), 0, Qt::AlignTrailing);
    h->addLayout(trailing);
    return tile;
}

// An empty id opens the form for a new order, any other the order's own page. The list goes back
// to page 1 afterwards, since a new or deleted order shifts the rows of the later pages.
QCoro::Task<> PurchasesScreen::open(QString id)
{
    QPointer<PurchasesScreen> self(this);
    // The flag is shared because the signal handler and this coroutine both hold it and either may
    // outlast the other. It covers the case where the page is left without a true result although
    // the order was changed.
    auto changed = std::make_shared<bool>(false);
    QWidget* page = nullptr;
    if (id.isEmpty()) {
        page = new PurchaseFormScreen;
    } else {
        auto* detail = new PurchaseScreen(id);
        connect(detail, &PurchaseScreen::changedOrder, this, [changed] { *changed = true; });
        page = detail;
    }
    auto pushed = kit::AppRoute::push(this, page, kit::AppRoute::formWidth);
    const QVariant result = co_await std::move(pushed);
    if (!self) co_return;
    if (result.toBool() || *changed) kit::detach(self, self->load(1));
}

// ---- Desktop view ------------------------------------------------------------------------

PurchasesPc::PurchasesPc(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("purchasesPc"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    // Each new search text starts the 350 milliseconds again, so a request goes out after a pause
    // in typing and not for every letter.
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(350);
    connect(debounce_, &QTimer::timeout, this, [this] { kit::detach(this, load()); });
    // Has to exist before buildFrame(), because toolbar() places it in its row. A refresh also
    // empties details_, otherwise detail() would answer from the cache and the card would not be
    // fetched again.
    refresh_ = kit::installRefresh(this, [this] {
        details_.clear();
        kit::detach(this, load());
    });
    buildFrame();
    kit::detach(this, load());
    kit::detach(this, loadSuppliers());
}

// The list serves only the supplier filter. A failure is passed over quietly: the filter then
// offers all suppliers as its single choice and the rest of the view works as before.
QCoro::Task<> PurchasesPc::loadSuppliers()
{
    QPointer<PurchasesPc> self(this);
    try {
        auto request = core::Api::instance().all(QStringLiteral("/suppliers"));
        const QList<QJsonObject> list = co_await std::move(request);
        if (!self) co_return;
        self->suppliers_ = list;
        self->rebuildFilters();
    } catch (const core::ApiException&) {
    }
}

// Stores the choice, remakes the dropdowns because their labels show it, and loads at once. The
// setters for supplier and status below work the same way.
void PurchasesPc::setPeriod(Period period)
{
    period_ = period;
    rebuildFilters();
    kit::detach(this, load());
}

// An empty id means all suppliers; it comes from the first item of the dropdown, whose invalid
// QVariant turns into an empty string.
void PurchasesPc::setSupplier(const QString& supplierId)
{
    supplierId_ = supplierId;
    rebuildFilters();
    kit::detach(this, load());
}

void PurchasesPc::setStatus(const QString& status)
{
    status_ = status;
    rebuildFilters();
    kit::detach(this, load());
}

// Nothing is rebuilt, and the request waits for the timer. If another filter is changed before it
// fires, that load already carries the new text.
void PurchasesPc::setSearch(const QString& text)
{
    search_text_ = text;
    debounce_->start();
}

// Fetches the rows for the chosen filters, then settles the selection, the table and the card, in
// this order. The selected order stays selected if it is among the new rows; otherwise the first
// row takes its place, or none when there are no rows. After an error the earlier rows remain.
// loaded() comes last, after detail() has ended, and is not emitted for an overtaken request.
QCoro::Task<> PurchasesPc::load()
{
    QPointer<PurchasesPc> self(this);
    const auto ticket = loads_.start();
    ++loadsStarted_;
    loading_ = true;
    // Rows on screen stay while the next ones load: only an empty table
    // shows that it is loading.
    if (rows_.isEmpty()) rebuildTable();
    bool ok = false;
    // Stays true when the request fails, so the table is rebuilt and an empty one can show the
    // error.
    bool tableChanged = true;
    const QString selectedBefore = selectedId_;
    try {
        auto request = core::Api::instance().get(QStringLiteral("/purchase-orders"),
                                                 desktopQuery(core::Session::instance().locationId(), status_, supplierId_, search_text_,
                                                              period_, QDate::currentDate()));
        const QJsonValue answer = co_await std::move(request);
        if (!self || !ticket.isCurrent()) co_return;
        QList<QJsonObject> rows = core::objectsOf(answer.toObject().value(QLatin1String("data")));
        // An empty answer counts as a change because the note must turn from the loading mark into
        // its final text. The comparison has to come before the new rows are moved in and the old
        // error is cleared.
        tableChanged = rows.isEmpty() || rows != self->rows_ || !self->error_.isEmpty();
        self->rows_ = std::move(rows);
        bool present = false;
        for (const QJsonObject& r : std::as_const(self->rows_)) present = present || str(r, "id") == self->selectedId_;
        if (!present) self->selectedId_ = self->rows_.isEmpty() ? QString() : str(self->rows_.first(), "id");
        self->error_.clear();
        ok = true;
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        self->error_ = kit::errorText(e);
    }
    self->loading_ = false;
    // The same answer again leaves the table as it is, and the card stays
    // while it shows the same record.
    if (tableChanged) self->rebuildTable();
    QJsonObject selectedRow;
    for (const QJsonObject& r : std::as_const(self->rows_))
        if (str(r, "id") == self->selectedId_) selectedRow = r;
    // The card is out of date when another order is selected, when there is no card, or when the
    // list's row differs from the one it was built for.
    const bool sideStale = self->selectedId_ != selectedBefore || !self->side_ || selectedRow != self->sideRecord_;
    if (ok && !self->selectedId_.isEmpty()) {
        // detail() begins to run as soon as it is called and goes on to its first wait. A changed
        // count after the call shows that it has rebuilt the card already, which spares a second
        // build.
        const int sideBuilds = self->sideBuilds_;
        auto fetched = self->detail(self->selectedId_);
        // A full record at hand at once has made the card already; else the
        // card shows the row until the record comes.
        if (sideStale && self->sideBuilds_ == sideBuilds) self->rebuildSide();
        co_await std::move(fetched);
    } else if (sideStale) {
        self->rebuildSide();
    }
    if (self && ticket.isCurrent()) Q_EMIT self->loaded();
}

// Fills the caches for one order and redraws the card if that order is still selected. First comes
// the record, then the ledger of its supplier; debts_ is keyed by supplier, so orders from the
// same one share the figure. With fresh set, a cached record is passed over and both are asked
// again.
QCoro::Task<> PurchasesPc::detail(QString id, bool fresh)
{
    QPointer<PurchasesPc> self(this);
    QJsonObject record;
    if (details_.contains(id) && !fresh) {
        // Known already; only a ledger that could not be read is asked again.
        record = details_.value(id);
        // Three cases for the debt: a held figure, zero included, needs no request; an entry
        // without a figure was tried and failed, so the ledger is asked again below; no entry
        // means that an earlier call is still waiting for it.
        const QString supplierId = str(record, "supplierId");
        if (supplierId.isEmpty() || !debts_.contains(supplierId) || debts_.value(supplierId)) co_return;
    } else {
        try {
            auto request = core::Api::instance().get(QStringLiteral("/purchase-orders/") + core::pathSegment(id));
            const QJsonValue answer = co_await std::move(request);
            if (!self) co_return;
            record = answer.toObject();
        } catch (const core::ApiException&) {
            // Nothing is cached, so the next pick of this order asks again. Until then the card
            // shows what the list's row holds.
            co_return;
        }
    }
    // The record is kept even when the ledger cannot be read: the card then
    // shows the debt as unknown.
    self->details_.insert(id, record);
    const QString supplierId = str(record, "supplierId");
    if (!supplierId.isEmpty()) {
        try {
            auto ledger = core::Api::instance().get(QStringLiteral("/suppliers/") + core::pathSegment(supplierId) + QStringLiteral("/ledger"),
                                                    debtQuery(QDate::currentDate()));
            const QJsonValue answer = co_await std::move(ledger);
            if (!self) co_return;
            self->debts_.insert(supplierId, core::asNum(answer.toObject().value(QLatin1String("closingBalance"))));
        } catch (const core::ApiException&) {
            if (!self) co_return;
            // The entry without a figure differs from a missing one: card() shows it as a dash,
            // and the next call for this supplier tries again.
            self->debts_.insert(supplierId, std::nullopt);
        }
    }
    // Another order may have been picked during the waits. Then only the caches gain from this
    // call and the visible card stays.
    if (id == self->selectedId_) self->rebuildSide();
    Q_EMIT self->detailLoaded(id);
}

// Marks the existing tiles anew instead of rebuilding the table, which keeps its scroll position.
// The card is drawn at once from what is known, and detail() redraws it when more arrives.
void PurchasesPc::pick(const QString& id)
{
    selectedId_ = id;
    for (int i = 0; i < tableRows_.size(); ++i)
        if (auto* tile = qobject_cast<kit::TableRowTile*>(tableRows_.at(i))) tile->setSelected(tableRowIds_.value(i) == id, false);
    rebuildSide();
    kit::detach(this, detail(id));
}

QCoro::Task<> PurchasesPc::push(QWidget* screen)
{
    QPointer<PurchasesPc> self(this);
    auto changed = std::make_shared<bool>(false);
    // Only the order's page has this signal; the form tells of a saved order by its result alone.
    if (auto* detailScreen = qobject_cast<PurchaseScreen*>(screen))
        connect(detailScreen, &PurchaseScreen::changedOrder, this, [changed] { *changed = true; });
    auto pushed = kit::AppRoute::push(this, screen, kit::AppRoute::detailWidth);
    const QVariant result = co_await std::move(pushed);
    if (!self || !(result.toBool() || *changed)) co_return;
    // Emptied before the reload, because load() calls detail() without fresh, and that would take
    // the old record from the cache.
    self->details_.clear();
    auto reload = self->load();
    co_await std::move(reload);
}

// Works on the selected order, preferring the full record to the list's row, and ends without a
// dialog when there is no supplier object.
QCoro::Task<> PurchasesPc::pay()
{
    QJsonObject record;
    for (const QJsonObject& r : std::as_const(rows_))
        if (str(r, "id") == selectedId_) record = r;
    if (details_.contains(selectedId_)) record = details_.value(selectedId_);
    const QJsonValue supplier = record.value(QLatin1String("supplier"));
    if (!supplier.isObject()) co_return;
    // The selection can move while the payment dialog is open; the refresh afterwards belongs to
    // the order it was opened for.
    const QString orderId = selectedId_;
    QPointer<PurchasesPc> self(this);
    auto shown = showSupplierPayment(this, core::jsonText(supplier.toObject().value(QLatin1String("id"))));
    const bool saved = co_await std::move(shown);
    if (!self || !saved) co_return;
    kit::toast(self, t("cu_sp_payment_added"));
    // Without fresh the call would return at once, since the debt is known already, and the card
    // would keep the figure from before the payment.
    auto refreshed = self->detail(orderId, true);
    co_await std::move(refreshed);
}

// The toolbar and the frame of the table are made once and stay; later changes replace the filter
// bar, the rows and the side card. table() has to come before rebuildTable(), which writes to the
// note, the footer and the column made there.
void PurchasesPc::buildFrame()
{
    auto* main = new QWidget;
    mainColumn_ = new QVBoxLayout(main);
    mainColumn_->setContentsMargins(0, 0, 0, 0);
    mainColumn_->setSpacing(0);
    mainColumn_->addWidget(toolbar());
    mainColumn_->addSpacing(12);
    filters_ = filters();
    mainColumn_->addWidget(filters_);
    mainColumn_->addSpacing(16);
    table_ = table();
    mainColumn_->addWidget(table_, 1);
    rebuildTable();
    auto* split = new kit::PcSplit(main, nullptr);
    split_ = split;
    outer_->addWidget(split);
}

void PurchasesPc::rebuildFilters()
{
    // The dropdown that had the focus keeps it in its new make.
    QWidget* focused = QApplication::focusWidget();
    const QString focusedName = focused && filters_ && filters_->isAncestorOf(focused) ? focused->objectName() : QString();
    QWidget* next = filters();
    // replaceWidget() puts the new bar in the same place and hands back the old layout item, which
    // the caller must delete. The old bar itself is not deleted by that and is discarded
    // separately.
    delete mainColumn_->replaceWidget(filters_, next);
    shell::discardWidget(filters_);
    filters_ = next;
    if (!focusedName.isEmpty())
        if (auto* again = next->findChild<QWidget*>(focusedName)) again->setFocus();
}

// Draws the table for rows_ and reuses the tiles whose records have not changed, so a reload costs
// little. An empty table gives way to the note, where the loading mark goes before the error and
// the error before the text for no purchases.
void PurchasesPc::rebuildTable()
{
    const bool empty = rows_.isEmpty();
    tableNoteText_->setText(loading_ ? QStringLiteral("…") : !error_.isEmpty() ? error_ : t("no_purchases"));
    tableNote_->setVisible(empty);
    tableScroll_->setVisible(!empty);
    footer_->setLabel(t("sk_po_count").replace(QLatin1String("{n}"), QString::number(rows_.size())));

    // The rows made for records that come again unchanged are kept aside
    // (out of the column, hidden); the others go.
    QHash<QString, QJsonObject> incoming;
    for (const QJsonObject& r : std::as_const(rows_)) incoming.insert(str(r, "id"), r);
    auto kept = std::make_shared<QHash<QString, QWidget*>>();
    for (qsizetype k = 0; k < tableRows_.size(); ++k) {
        QWidget* tile = tableRows_.at(k);
        const QString& id = tableRowIds_.at(k);
        rowsColumn_->removeWidget(tile);
        // The id alone is not enough: a tile whose record differs, for example in status, would
        // show old values. Of two tiles with the same id the first is kept and the second goes.
        if (!kept->contains(id) && incoming.contains(id) && incoming.value(id) == tableRowRecords_.at(k)) {
            tile->hide();
            kept->insert(id, tile);
        } else {
            shell::discardWidget(tile);
        }
    }
    tableRows_.clear();
    tableRowIds_.clear();
    tableRowRecords_.clear();
    // The former pool made its tiles from the former rows; it goes before a new one is set on the
    // same scroll area and column.
    delete rowPool_;

    const QList<kit::Col> cols = tableColumns();
    const QString base = shopCurrency();
    // The pool's function below keeps this copy. It makes tiles later, as the user scrolls, and
    // its indexes must go on fitting even after load() has put other rows into rows_.
    const QList<QJsonObject> rows = rows_;
    QWidget* list = rowsColumn_->parentWidget();
    // Rows are made as the reader scrolls to them.
    rowPool_ = new FilteredRows(tableScroll_, rowsColumn_, int(rows.size()), [this, rows, cols, base, kept, list](int i) -> QWidget* {
        const QJsonObject& r = rows.at(i);
        const QString id = str(r, "id");
        kit::TableRowTile* tile = nullptr;
        // take() removes the tile from kept, so what is left there in the end is what nobody used.
        // The selection may have moved since the tile was made and is marked anew. The cast holds
        // because tableRows_ is filled only here, with TableRowTile objects.
        if (QWidget* again = kept->take(id)) {
            tile = static_cast<kit::TableRowTile*>(again);
            tile->setSelected(id == selectedId_, false);
        } else {
            const auto at = kit::parseDate(r.value(QLatin1String("createdAt")));
            auto* number = new kit::TextLine(str(r, "number"), kit::textFont(14, 600), QColor::fromRgba(kit::palette::ink));
            kit::Pill* pill = statusPill(str(r, "status"));
            pill->setScaleToFit(true);
            const OrderMoney m = orderMoney(r, base);
            tile = new kit::TableRowTile(cols,
                                         {kit::Cell(number), kit::Cell(isolate(supplierName(r))),
                                          kit::Cell(at ? kit::humanDate(at->toLocalTime()) : QString()),
                                          kit::Cell(figureCell(core::formatQty(num(r, "unitsCount")) + QLatin1Char(' ') + t("pcs"), 500)),
                                          kit::Cell(figureCell(m.money(num(r, "total")), 600)), kit::Cell(pill)},
                                         [this, id] { pick(id); }, id == selectedId_, list);
            tile->setObjectName(QStringLiteral("purchaseRow"));
        }
        // The three lists grow together and must stay parallel: pick() and the next rebuild match
        // tile, id and record by position. They cover only the rows made so far, so rows_ can be
        // longer.
        tableRows_ << tile;
        tableRowIds_ << id;
        tableRowRecords_ << r;
        return tile;
    });
    // Every index is shown, since the server has already applied the filters.
    QList<int> all;
    all.reserve(rows.size());
    for (int i = 0; i < int(rows.size()); ++i) all << i;
    rowPool_->setShown(all);
    // Kept rows the view did not reach go too: they are made again when it does.
    for (QWidget* tile : std::as_const(*kept)) shell::discardWidget(tile);
    // The pool's function shares this hash. It is emptied so that later scrolling makes new tiles
    // instead of taking discarded ones.
    kept->clear();
}

// Replaces the card, or just removes it when the selected order is not among the rows. sideRecord_
// keeps the row from the list even when the card is drawn from the full record, because load()
// compares it with a row of the list.
void PurchasesPc::rebuildSide()
{
    ++sideBuilds_;
    kit::SideCard* side = nullptr;
    sideRecord_ = QJsonObject();
    for (const QJsonObject& r : std::as_const(rows_))
        if (str(r, "id") == selectedId_) {
            side = static_cast<kit::SideCard*>(card(r));
            sideRecord_ = r;
        }
    // Relies on the split using a box layout, as the card is added at its end.
    auto* row = static_cast<QBoxLayout*>(split_->layout());
    if (side_) {
        row->removeWidget(side_);
        shell::discardWidget(side_);
    }
    side_ = side;
    if (side) {
        side->setFixedWidth(380);
        row->addWidget(side);
        side->show();
    }
}

QWidget* PurchasesPc::toolbar()
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    kit::KitButton* add = kit::toolbarPrimary(t("sk_purchase_btn"), [this] { kit::detach(this, push(new PurchaseFormScreen)); });
    add->setObjectName(QStringLiteral("newPurchase"));
    row->addWidget(add);
    if (!search_) {
        search_ = new kit::ToolbarSearch(t("sk_po_search"), [this](const QString& text) { setSearch(text); });
        search_->setObjectName(QStringLiteral("search"));
        // Signals are blocked so that putting the stored text back is not taken for typing, which
        // would start a search.
        search_->blockSignals(true);
        search_->setText(search_text_);
        search_->blockSignals(false);
    }
    row->addWidget(search_, 1);
    kit::KitButton* ai = kit::toolbarOutlined(QString(), [this] { PurchasesScreen::openAiInsight(this); }, icon::sparkles);
    ai->setObjectName(QStringLiteral("aiButton"));
    ai->setToolTip(t("an_ai_btn_purchases"));
    ai->setPaddingX(12);
    row->addWidget(ai);
    row->addWidget(refresh_);
    refresh_->show();
    return bar;
}

// Makes the bar anew from the current choices. It reads the members and changes none, so
// rebuildFilters() can call it at any time.
QWidget* PurchasesPc::filters()
{
    // The three filters wrap onto a second line beside a narrow column.
    auto* bar = new QWidget;
    auto* row = new kit::FlowLayout(bar, 12, 8);
    row->setContentsMargins(0, 0, 0, 0);
    QList<kit::ToolbarDropdown::Item> periods;
    // The period travels through the dropdown as its int value and is cast back in the callback.
    for (Period p : {Period::month, Period::prev, Period::quarter, Period::all}) periods.append({int(p), core::tr(periodKey(p))});
    auto* period = new kit::ToolbarDropdown(core::tr(periodKey(period_)), periods, [this](const QVariant& v) { setPeriod(Period(v.toInt())); },
                                            icon::calendar, 230);
    // The names given to the dropdowns must stay the same from one make to the next:
    // rebuildFilters() uses them to return the focus.
    period->setObjectName(QStringLiteral("period"));
    row->addWidget(period);
    // Stays at this text until the chosen supplier turns up in the list, so a filter set before
    // loadSuppliers() has answered gets its name on the next make.
    QString supplierLabel = t("sk_all_suppliers");
    QList<kit::ToolbarDropdown::Item> suppliers{{QVariant(), t("sk_all_suppliers")}};
    for (const QJsonObject& s : std::as_const(suppliers_)) {
        suppliers.append({str(s, "id"), str(s, "name")});
        if (str(s, "id") == supplierId_ && !supplierId_.isEmpty()) supplierLabel = str(s, "name");
    }
    auto* supplier = new kit::ToolbarDropdown(supplierLabel, suppliers, [this](const QVariant& v) { setSupplier(v.toString()); }, std::nullopt, 220);
    supplier->setObjectName(QStringLiteral("supplierFilter"));
    row->addWidget(supplier);
    QList<kit::ToolbarDropdown::Item> states{{QVariant(), t("sk_all_statuses")}};
    for (const QString& s : statuses()) states.append({s, core::tr(statusKey(s))});
    auto* status = new kit::ToolbarDropdown(status_.isEmpty() ? t("sk_all_statuses") : core::tr(statusKey(status_)), states,
                                            [this](const QVariant& v) { setStatus(v.toString()); }, std::nullopt, 200);
    status->setObjectName(QStringLiteral("statusFilter"));
    row->addWidget(status);
    return bar;
}

// The head and the rows both take their columns from here, which keeps them in line. The order
// must match the cells that rebuildTable() puts together.
QList<kit::Col> PurchasesPc::tableColumns()
{
    return {{QStringLiteral("№"), 3}, {t("sk_supplier"), 4}, {t("col_date"), 3},
            {t("sk_qty"), 2, true}, {t("sk_amount"), 3, true}, {t("col_status"), 3, true}};
}

QWidget* PurchasesPc::table()
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new kit::TableHead(tableColumns()));
    // The rows, or in their place a note: "…" while loading, the error, or
    // that there are none.
    auto* list = new QWidget;
    rowsColumn_ = new QVBoxLayout(list);
    rowsColumn_->setContentsMargins(0, 4, 0, 4);
    rowsColumn_->setSpacing(0);
    rowsColumn_->addStretch();
    tableScroll_ = scrollAround(list);
    column->addWidget(tableScroll_, 1);
    tableNote_ = new QWidget;
    auto* noteColumn = new QVBoxLayout(tableNote_);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    noteColumn->setSpacing(0);
    // Made once in its loading form. Later only the text changes, through the label found by the
    // name below; rebuildTable() uses that pointer without a test, so the name must match the one
    // addEmptyNote() gives.
    addEmptyNote(noteColumn, true, QString(), QString());
    tableNoteText_ = tableNote_->findChild<QLabel*>(QStringLiteral("emptyText"));
    column->addWidget(tableNote_, 1);
    footer_ = new kit::PagerFooter(QString(), 0, 1);
    footer_->setObjectName(QStringLiteral("footer"));
    column->addWidget(footer_);
    return new kit::Panel(inner);
}

// Draws from the full record when detail() has cached it and from the list's row otherwise, so the
// card can appear before the record arrives. The result has to be a SideCard, because
// rebuildSide() casts it to one.
QWidget* PurchasesPc::card(const QJsonObject& row)
{
    const QString id = str(row, "id");
    const QJsonObject record = details_.contains(id) ? details_.value(id) : row;
    const OrderMoney m = orderMoney(record, shopCurrency());
    const QString base = shopCurrency();
    const QJsonValue supplierValue = record.value(QLatin1String("supplier"));
    const bool hasSupplier = supplierValue.isObject();
    const QString supplierId = hasSupplier ? core::jsonText(supplierValue.toObject().value(QLatin1String("id"))) : QString();
    QList<QWidget*> children;

    auto* head = new QWidget;
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(8);
    QLabel* number = label(str(record, "number"), 22, 800);
    number->setObjectName(QStringLiteral("cardNumber"));
    headRow->addWidget(number, 1);
    headRow->addWidget(statusPill(str(record, "status"), true));
    children << head;

    if (hasSupplier) {
        auto* box = new Box;
        box->setObjectName(QStringLiteral("supplierBox"));
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(12, 12, 12, 12);
        h->setSpacing(12);
        h->addWidget(kit::iconLabel(icon::truck, 20, QColor::fromRgba(kit::palette::muted)));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(t("sk_supplier"), 12, 400, kit::palette::muted));
        texts->addWidget(label(isolate(core::jsonText(supplierValue.toObject().value(QLatin1String("name")))), 14, 700, kit::palette::ink, true));
        h->addLayout(texts, 1);
        auto* spacer = new QWidget;
        spacer->setFixedHeight(4);
        children << spacer << box;
    }

    auto* facts = new QWidget;
    auto* factColumn = new QVBoxLayout(facts);
    factColumn->setContentsMargins(0, 8, 0, 0);
    factColumn->setSpacing(4);
    if (const auto at = kit::parseDate(record.value(QLatin1String("createdAt"))))
        factColumn->addWidget(new kit::FactRow(t("sk_po_date"), kit::humanDate(at->toLocalTime(), false, true)));
    factColumn->addWidget(new kit::FactRow(t("sk_po_sum"), m.money(num(record, "total"))));
    // Extra costs get a line only above zero.
    if (num(record, "extraCostsTotal") > 0) factColumn->addWidget(new kit::FactRow(t("sk_extra_costs"), m.money(num(record, "extraCostsTotal"))));
    Debt debt;
    bool debtKnownOrTried = false;
    // Without an entry in debts_ the line is left out, as the ledger has not answered yet. An
    // entry without a figure shows a dash.
    if (hasSupplier && debts_.contains(supplierId)) {
        debtKnownOrTried = true;
        debt = debts_.value(supplierId);
        // The debt is in the shop's currency, not the order's. A balance of -50 reads as 0 and,
        // like a zero or an unknown one, is muted; 50 is shown as it is in the ink colour.
        QString value = debt ? core::formatMoney(std::max(0.0, *debt), base) : QStringLiteral("—");
        auto* fact = new kit::FactRow(t("sk_supplier_debt"), value, false,
                                      QColor::fromRgba(debt && *debt > 0 ? kit::palette::ink : kit::palette::muted));
        fact->setObjectName(QStringLiteral("debtFact"));
        factColumn->addWidget(fact);
    }
    children << facts;

    const QList<QJsonObject> items = core::objectsOf(record.value(QLatin1String("items")));
    auto* goodsTitle = new kit::CardTitle(t("sk_goods_n").replace(QLatin1String("{n}"), QString::number(items.size())));
    children << goodsTitle;
    if (!items.isEmpty()) {
        QList<QStringList> lines;
        for (const QJsonObject& item : items) {
            // The presence of the field decides, not its value: a line with 10 ordered and
            // quantityReceived 0 shows 0, and one without that field shows 10.
            const double qty = item.contains(QLatin1String("quantityReceived")) ? num(item, "quantityReceived") : num(item, "quantityOrdered");
            lines << QStringList{itemName(item), core::formatQtyOf(qty, item.value(QLatin1String("variant")).toObject()),
                                 core::groupDigits(num(item, "costPrice")),
                                 core::groupDigits(num(item, "total"))};
        }
        auto* mini = new kit::MiniTable({{t("sk_product"), 5}, {t("sk_qty"), 3, true}, {t("sk_price"), 2, true}, {t("sk_amount"), 3, true}}, lines);
        mini->setObjectName(QStringLiteral("goods"));
        // Product names of any length: cut, and whole in the tooltip.
        for (int r = 0; r < mini->rowCount(); ++r) mini->cell(r, 0)->setWholeTextTip(true);
        children << mini;
    }
    auto* totals = new QWidget;
    auto* totalColumn = new QVBoxLayout(totals);
    totalColumn->setContentsMargins(0, 12, 0, 0);
    totalColumn->setSpacing(4);
    auto* total = new kit::FactRow(t("total"), m.money(grandTotal(record)), true);
    total->setObjectName(QStringLiteral("totalFact"));
    totalColumn->addWidget(total);
    if (m.foreign) {
        // The first two characters of the converted text are left out here, so a change to how
        // m.converted() begins its text has to be matched in this line.
        auto* converted = new kit::FactRow(isolate(m.rateLine(base)), m.converted(grandTotal(record), base).mid(2));
        converted->setObjectName(QStringLiteral("convertedFact"));
        totalColumn->addWidget(converted);
    }
    // A debt above zero is repeated in bold under the total; an unknown or settled one appears
    // only among the facts.
    if (debtKnownOrTried && debt && *debt > 0) {
        auto* owed = new kit::FactRow(t("sk_supplier_debt"), core::formatMoney(*debt, base), true);
        owed->setObjectName(QStringLiteral("debtTotal"));
        totalColumn->addWidget(owed);
    }
    children << totals;

    // Stays an empty function when the order has no supplier, since pay() would have nobody to
    // pay.
    std::function<void()> payAction;
    if (hasSupplier) payAction = [this] { kit::detach(this, pay()); };
    // The second action makes the order's page when it is clicked, not in advance, and holds its
    // own copy of the id, because the row is only a reference.
    auto* actions = new kit::CardActions({t("sk_add_payment"), payAction},
                                         kit::CardActions::Action{t("sk_open_btn"), [this, id] { kit::detach(this, push(new PurchaseScreen(id))); }});
    actions->setObjectName(QStringLiteral("cardActions"));
    auto* side = new kit::SideCard(children, actions);
    side->setObjectName(QStringLiteral("purchaseCard"));
    return side;
}

}  // namespace purchasing
