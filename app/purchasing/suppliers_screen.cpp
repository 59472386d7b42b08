/*
 * Lists the suppliers as a phone list or as a desktop table with a side card. SuppliersScreen
 * chooses by kit::isPc and swaps the layouts when a resize changes the answer; the desktop view
 * loads its own data and joins suppliers, purchase orders and ledger balances. In both, a
 * FilteredRows pool makes the rows from a fixed copy of the list, so a search changes only which
 * rows show, while new data needs a new pool. Screens opened from here report a change by their
 * result or by the changedData signal, and either one leads to a reload.
 */
#include "purchasing/suppliers_screen.h"

#include "purchasing/filtered_rows.h"
#include "purchasing/purchase_form_screen.h"
#include "purchasing/purchase_order.h"
#include "purchasing/purchasing_ui.h"
#include "purchasing/supplier_edit_screen.h"
#include "purchasing/supplier_payment.h"
#include "purchasing/supplier_screen.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store_json.h"
#include "kit/floating_button.h"
#include "kit/button.h"
#include "kit/dates.h"
#include "kit/desktop_gestures.h"
#include "kit/facts.h"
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

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace purchasing {

namespace {

QString str(const QJsonObject& o, const char* key) { return core::jsonText(o.value(QLatin1String(key))); }


// The tinted debt block of the card; tapping it pays the supplier.
class DebtBlock : public QWidget {
public:
    DebtBlock(QRgb fill, std::function<void()> onTap) : fill_(fill), onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    // Paints only the rounded box, so the parent's background shows at the corners.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(box, QColor::fromRgba(fill_));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the position is tested: dragging off the block before letting go calls the payment
        // off.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    QRgb fill_;
    std::function<void()> onTap_;
};

// A contact line of the card: icon, label and the value at the end.
QWidget* contactLine(char32_t glyph, const QString& caption, const QString& value)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    h->addWidget(kit::iconLabel(glyph, 16, QColor::fromRgba(kit::palette::muted)));
    h->addWidget(label(caption, 13, 400, kit::palette::muted));
    QLabel* v = label(value, 14, 500, kit::palette::ink, true);
    // The value has all the width the caption leaves and is set against the far end of it.
    v->setAlignment(endAlignment());
    h->addWidget(v, 1);
    return w;
}

// The side card takes a list of widgets, not a layout, so its spacing has to be a widget too.
QWidget* gap(int height)
{
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// An unknown debt gives a dash and an overpaid one counts as nothing owed: -30 is printed as 0.
// The side card does not use this and shows the 30 under its own caption.
QString debtText(const Debt& debt)
{
    return debt ? core::formatMoney(std::max(0.0, *debt), shopCurrency()) : QStringLiteral("—");
}

}  // namespace

// ---- The tab (phone list) ----------------------------------------------------------------

SuppliersScreen::SuppliersScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("suppliersScreen"));
    setFocusPolicy(Qt::StrongFocus);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    // Normally the first resizeEvent() builds the layout. If none has come by the next turn of the
    // event loop, it is built here; with the screen as context, the call is dropped if the screen
    // is deleted first.
    QMetaObject::invokeMethod(this, [this] {
        if (!built_) buildLayout();
    }, Qt::QueuedConnection);
    // The answer may come before there is a layout: fillRows() then does nothing, and
    // buildLayout() fills the list from the stored fields.
    kit::detach(this, load());
}

void SuppliersScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = kit::isPc(this);
    // Only the first resize and a change between phone and desktop build anew; other resizes leave
    // the widgets alone.
    if (!built_ || wide != wide_) buildLayout();
}

void SuppliersScreen::buildLayout()
{
    built_ = true;
    wide_ = kit::isPc(this);
    const QString typed = search_ ? search_->text() : QString();
    delete phoneRows_;  // with whatever fill it still has queued
    if (content_) shell::discardWidget(content_);
    if (fab_) shell::discardWidget(fab_);
    // These pointed into the content just discarded. While the desktop view is up they stay null,
    // and fillRows() tells by rowsColumn_ that there is no phone list to fill.
    pc_ = nullptr;
    search_ = nullptr;
    rowsColumn_ = nullptr;
    scroll_ = nullptr;
    emptyNote_ = nullptr;
    if (wide_) {
        // The desktop view brings its own search, refresh and add button and loads for itself, so
        // nothing more is built here.
        pc_ = new SuppliersPc;
        content_ = pc_;
        outer_->addWidget(pc_);
        return;
    }
    auto* page = new QWidget;
    content_ = page;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(16, 12, 16, 8);
    search_ = new kit::ToolbarSearch(t("customer_search"), [this](const QString&) { applySearch(); });
    search_->setObjectName(QStringLiteral("search"));
    search_->setText(typed);
    topRow->addWidget(search_, 1);
    // Tied to the page rather than the screen, so that it goes away with this layout.
    topRow->addWidget(kit::installRefresh(page, [this] { kit::detach(this, load()); }));
    column->addWidget(top);
    auto* list = new QWidget;
    rowsColumn_ = new QVBoxLayout(list);
    // The bottom margin lets the last row scroll clear of the floating button.
    rowsColumn_->setContentsMargins(0, 0, 0, 88);
    rowsColumn_->setSpacing(0);
    // The stretch keeps a short list at the top. fillRows() counts on it being the last item.
    rowsColumn_->addStretch();
    scroll_ = scrollAround(list);
    column->addWidget(scroll_, 1);
    // In place of the rows when none shows, centred above the add button's room.
    emptyNote_ = new QWidget;
    auto* noteColumn = new QVBoxLayout(emptyNote_);
    noteColumn->setContentsMargins(0, 0, 0, 88);
    noteColumn->setSpacing(0);
    column->addWidget(emptyNote_, 1);
    outer_->addWidget(page);
    fab_ = kit::floatingButton(this, icon::plus, [this] { kit::detach(this, open()); });
    fab_->setObjectName(QStringLiteral("newSupplier"));
    fab_->setToolTip(t("new_supplier"));
    // Shows what load() has already brought, or the note in its loading state.
    fillRows();
}

// Refills the phone list. A failure keeps the suppliers already loaded and only sets error_, which
// the note uses when no row shows.
QCoro::Task<> SuppliersScreen::load()
{
    QPointer<SuppliersScreen> self(this);
    try {
        auto request = core::Api::instance().all(QStringLiteral("/suppliers"));
        const QList<QJsonObject> list = co_await std::move(request);
        if (!self) co_return;
        self->suppliers_ = list;
        self->error_.clear();
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        self->error_ = kit::errorText(e);
    }
    // Cleared after a failure as well, so that the note can go from loading to the error.
    self->loading_ = false;
    self->fillRows();
    Q_EMIT self->rowsChanged();
}

void SuppliersScreen::fillRows()
{
    if (!rowsColumn_) return;
    while (rowsColumn_->count() > 1)  // all but the closing stretch
        if (QLayoutItem* item = rowsColumn_->takeAt(0)) {
            // takeAt() hands over the layout item alone: its widget remains a child of the list
            // until discarded, and the item is ours to delete.
            shell::discardWidget(item->widget());
            delete item;
        }
    delete phoneRows_;
    kit::clearLayout(emptyNote_->layout());
    addEmptyNote(static_cast<QVBoxLayout*>(emptyNote_->layout()), loading_, error_, t("no_suppliers"));
    // Rows are made later, as they are needed, so the row maker keeps its own copy of the list.
    // Its indexes are the ones applySearch() passes to setShown().
    const QList<QJsonObject> suppliers = suppliers_;
    QWidget* list = rowsColumn_->parentWidget();
    phoneRows_ = new FilteredRows(scroll_, rowsColumn_, int(suppliers.size()), [this, suppliers, list](int i) -> QWidget* {
        const QJsonObject& s = suppliers.at(i);
        auto* row = new TapRow([this, s] { kit::detach(this, open(s)); }, list);
        row->setObjectName(QStringLiteral("supplierRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 10, 12, 10);
        h->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Inactive suppliers stay in the list and differ only by the muted name.
        QLabel* name = label(str(s, "name"), 15, 600, isActive(s) ? kit::palette::ink : kit::palette::muted);
        name->setObjectName(QStringLiteral("name"));
        texts->addWidget(name);
        if (!str(s, "phone").isEmpty()) texts->addWidget(label(str(s, "phone"), 13, 400, kit::palette::muted));
        h->addLayout(texts, 1);
        // The arrow points the way the next page lies, which is to the left in a right-to-left
        // layout.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        h->addWidget(kit::iconLabel(rtl ? kit::icons::chevronLeft : kit::icons::chevronRight, 18, QColor::fromRgba(kit::palette::muted)));
        return row;
    });
    // A new pool knows nothing of the text already typed, so the search is applied to it again.
    applySearch();
}

// Turns the search text into row indexes: if the first and third of three suppliers match, the
// pool gets 0 and 2.
void SuppliersScreen::applySearch()
{
    if (!phoneRows_) return;
    const QString search = search_ ? search_->text() : QString();
    QList<int> shown;
    for (int i = 0; i < suppliers_.size(); ++i)
        if (matchesSearch(suppliers_.at(i), search)) shown << i;
    phoneRows_->setShown(shown);
    // List and note share the same place in the column, so exactly one of them is visible.
    scroll_->setVisible(!shown.isEmpty());
    emptyNote_->setVisible(shown.isEmpty());
}

// Opens the supplier's ledger, or the form for a new one when no supplier is given, and reloads
// only if something changed.
QCoro::Task<> SuppliersScreen::open(std::optional<QJsonObject> supplier)
{
    QPointer<SuppliersScreen> self(this);
    // Shared with the signal's handler, which lives as long as the page does and may still run
    // after this coroutine has ended.
    auto changed = std::make_shared<bool>(false);
    QWidget* page = nullptr;
    if (supplier) {
        auto* ledger = new SupplierScreen(*supplier);
        // The signal counts beside the result, so a change is noticed even if the page closes
        // without answering true.
        connect(ledger, &SupplierScreen::changedData, this, [changed] { *changed = true; });
        page = ledger;
    } else {
        page = new SupplierEditScreen;
    }
    auto pushed = kit::AppRoute::push(this, page, kit::AppRoute::formWidth);
    const QVariant result = co_await std::move(pushed);
    if (!self || !(result.toBool() || *changed)) co_return;
    auto reload = self->load();
    co_await std::move(reload);
}

// ---- Desktop view ---------------------------------------------------------------------------

SuppliersPc::SuppliersPc(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("suppliersPc"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    refresh_ = kit::installRefresh(this, [this] { kit::detach(this, load()); });
    // Answers at hand (kept from before) build the view once with them;
    // else it shows that it is loading until they come.
    kit::detach(this, load());
    if (!split_) rebuild();
}

// Worked out from the data and not read from the widgets, since rows not yet scrolled to have
// none.
QList<QJsonObject> SuppliersPc::shownRows() const { return supplierRows(suppliers_, debts_, search_text_, debtOnly_); }

// Collects everything the table and the card show. Suppliers, orders and debts are replaced
// together once all answers are in, so a load that fails or is overtaken leaves the earlier
// figures whole.
QCoro::Task<> SuppliersPc::load()
{
    QPointer<SuppliersPc> self(this);
    const auto ticket = loads_.start();
    // Raised at the start, so that readDebt() can tell that a load began while it was waiting.
    ++loadSerial_;
    try {
        core::Api& api = core::Api::instance();
        // Both requests are under way before the first is awaited, so the wait is that of the
        // slower one and not the sum.
        auto suppliersRequest = api.all(QStringLiteral("/suppliers"));
        auto ordersRequest = api.get(QStringLiteral("/purchase-orders"), core::ApiQuery{{QStringLiteral("page"), 1}, {QStringLiteral("limit"), 200}});
        const QList<QJsonObject> suppliers = co_await std::move(suppliersRequest);
        const QJsonValue ordersAnswer = co_await std::move(ordersRequest);
        if (!self || !ticket.isCurrent()) co_return;
        const auto grouped = ordersBySupplier(core::objectsOf(ordersAnswer.toObject().value(QLatin1String("data"))));
        // One ledger request per supplier, all at once.
        std::vector<QCoro::Task<QJsonValue>> ledgers;
        const QVariantMap query = debtQuery(QDate::currentDate());
        for (const QJsonObject& s : suppliers)
            ledgers.push_back(api.get(QStringLiteral("/suppliers/") + core::pathSegment(str(s, "id")) + QStringLiteral("/ledger"), query));
        QHash<QString, Debt> debts;
        // Request i belongs to supplier i. They are awaited in that order, and it does not matter
        // which answer arrives first.
        for (size_t i = 0; i < ledgers.size(); ++i) {
            Debt debt;
            // Caught inside the loop, so that one failed ledger leaves one debt unknown instead of
            // ending the whole load.
            try {
                const QJsonValue answer = co_await std::move(ledgers[i]);
                debt = core::asNum(answer.toObject().value(QLatin1String("closingBalance")));
            } catch (const core::ApiException&) {
                // Unknown: shown as such, never as a settled 0.
            }
            // Stored even when unknown: an entry without a value shows a dash and is asked for
            // again by select(), while a supplier without an entry is read as owing 0.
            debts.insert(str(suppliers.at(qsizetype(i)), "id"), debt);
        }
        // Tested again because the ledgers were awaited since the last test, long enough for the
        // view to close or a newer load to start.
        if (!self || !ticket.isCurrent()) co_return;
        self->suppliers_ = suppliers;
        self->orders_ = grouped;
        self->debts_ = debts;
        // selected_ is a copy of the supplier's data, so it is looked up again by id to get the
        // new values. If that supplier is gone the first one is selected, and with an empty list
        // none is.
        const QString before = self->selected_ ? str(*self->selected_, "id") : QString();
        self->selected_.reset();
        for (const QJsonObject& s : suppliers)
            if (!before.isEmpty() && str(s, "id") == before) self->selected_ = s;
        if (!self->selected_ && !suppliers.isEmpty()) self->selected_ = suppliers.first();
        self->error_.clear();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        self->error_ = kit::errorText(e);
    }
    self->loading_ = false;
    // The toolbar stays as it is: the rows and the card show the new figures.
    if (!self->split_) {
        self->rebuild();
    } else {
        self->rebuildRows();
        self->rebuildSide();
    }
    // Also sent after a failure, when the earlier rows stay; an overtaken load sends nothing.
    Q_EMIT self->loaded();
}

void SuppliersPc::setSearch(const QString& text)
{
    search_text_ = text;
    // The card stays and so do the rows made: they are only shown or hidden.
    applySearch();
}

// Builds everything anew, since the dropdown's caption names the filter in force and the pool
// needs a different set of suppliers.
void SuppliersPc::setDebtOnly(bool on)
{
    debtOnly_ = on;
    rebuild();
}

// Makes the supplier with this id the one on the card and goes back to the purchases tab. An id
// that is not in the list leaves the selection as it was.
void SuppliersPc::select(const QString& id)
{
    for (const QJsonObject& s : std::as_const(suppliers_))
        if (str(s, "id") == id) selected_ = s;
    tab_ = 0;
    if (split_ && rowsBox_) {
        // Only rows already made are marked here; a row made later reads selected_ itself.
        for (int i = 0; i < tableRows_.size(); ++i)
            if (auto* tile = qobject_cast<kit::TableRowTile*>(tableRows_.at(i))) tile->setSelected(tableRowIds_.value(i) == id, false);
        rebuildSide();
    } else {
        rebuild();
    }
    // A debt that could not be read is asked for again.
    if (debts_.contains(id) && !debts_.value(id)) kit::detach(this, readDebt(id));
}

// Asks for one supplier's balance alone, after the load could not get it.
QCoro::Task<> SuppliersPc::readDebt(QString id)
{
    QPointer<SuppliersPc> self(this);
    // Only remembers the serial and takes no ticket from loads_, since that would outdate a load
    // under way.
    const quint64 loadsBefore = loadSerial_;
    try {
        auto request = core::Api::instance().get(QStringLiteral("/suppliers/") + core::pathSegment(id) + QStringLiteral("/ledger"),
                                                 debtQuery(QDate::currentDate()));
        const QJsonValue answer = co_await std::move(request);
        // A reload meanwhile brings its own figure.
        if (!self || self->loadSerial_ != loadsBefore) co_return;
        self->debts_.insert(id, core::asNum(answer.toObject().value(QLatin1String("closingBalance"))));
    } catch (const core::ApiException&) {
        // No message is shown: the dash stays, and selecting the supplier again makes another try.
        co_return;  // still unknown
    }
    // The whole row set is made anew, not just one cell, because the debt filter depends on the
    // figure that has just come in.
    self->rebuildRows();
    self->rebuildSide();
    Q_EMIT self->loaded();
}

void SuppliersPc::setCardTab(int tab)
{
    tab_ = tab;
    // The table does not depend on the tab, so it keeps its rows and scroll position.
    rebuildSide();
}

QCoro::Task<> SuppliersPc::pay()
{
    if (!selected_) co_return;
    QPointer<SuppliersPc> self(this);
    // The id is read before the dialog opens, so selecting another supplier meanwhile does not
    // change who is paid.
    auto shown = showSupplierPayment(this, str(*selected_, "id"));
    const bool saved = co_await std::move(shown);
    if (!self || !saved) co_return;
    kit::toast(self, t("cu_sp_payment_added"));
    auto reload = self->load();
    co_await std::move(reload);
}

// Opens a screen from the card or the toolbar and reloads after a change. Ledgers also announce
// changes by signal; the forms answer by their result alone.
QCoro::Task<> SuppliersPc::push(QWidget* screen)
{
    QPointer<SuppliersPc> self(this);
    auto changed = std::make_shared<bool>(false);
    if (auto* ledger = qobject_cast<SupplierScreen*>(screen))
        connect(ledger, &SupplierScreen::changedData, this, [changed] { *changed = true; });
    auto pushed = kit::AppRoute::push(this, screen, kit::AppRoute::detailWidth);
    const QVariant result = co_await std::move(pushed);
    if (!self || !(result.toBool() || *changed)) co_return;
    auto reload = self->load();
    co_await std::move(reload);
}

// Replaces toolbar, rows and card in one go. It serves the first build and the debt filter; where
// only figures change, rebuildRows() and rebuildSide() do less.
void SuppliersPc::rebuild()
{
    // The old rows' pool goes now: a fill it still has queued would add rows
    // of the old table to the ones listed here.
    delete rowPool_;
    refresh_->setParent(this);  // kept across rebuilds: the F5 shortcut uses it
    // The search field is kept too: typing in it is never interrupted.
    KeptField kept;
    // Must come before the old split is discarded, because the field sits in that split's toolbar.
    kept.takeOut(search_, this);
    if (split_) {
        outer_->removeWidget(split_);
        shell::discardWidget(split_);
    }
    tableRows_.clear();
    tableRowIds_.clear();
    // The card went with the old split. This has to be cleared before card() runs below, which
    // sets it anew; with nothing selected it stays null.
    side_ = nullptr;
    auto* split = new kit::PcSplit(table(), selected_ ? static_cast<kit::SideCard*>(card(*selected_)) : nullptr);
    split_ = split;
    outer_->addWidget(split);
    // Comes last, when table() has put the field into the new toolbar.
    kept.putBack(search_);
}

// Swaps the part below the toolbar, so the search field and the filter are not touched.
void SuppliersPc::rebuildRows()
{
    if (!split_ || !rowsBox_) {
        rebuild();
        return;
    }
    // The pool goes before its lists are cleared, since its row maker appends to them.
    delete rowPool_;
    tableRows_.clear();
    tableRowIds_.clear();
    QWidget* next = makeRows();
    // replaceWidget() returns the old layout item, which the caller must delete. The old widget
    // does not go with it and is discarded separately.
    delete tableColumn_->replaceWidget(rowsBox_, next);
    shell::discardWidget(rowsBox_);
    rowsBox_ = next;
    next->show();  // with the rows it shows, now rather than after the next event
}

void SuppliersPc::applySearch()
{
    // Without a pool the rows are made first. makeRows() calls back here once rowPool_ is set, so
    // this goes round only once.
    if (!rowPool_) {
        rebuildRows();
        return;
    }
    // The indexes count within tableSuppliers_, the list the pool was made from. If the debt
    // filter leaves the second and fourth supplier, index 1 means the fourth.
    QList<int> shown;
    for (int i = 0; i < tableSuppliers_.size(); ++i)
        if (matchesSearch(tableSuppliers_.at(i), search_text_)) shown << i;
    rowPool_->setShown(shown);
    if (scroll_) scroll_->setVisible(!shown.isEmpty());
    if (emptyNote_) emptyNote_->setVisible(shown.isEmpty());
    // Counts the rows that pass both filter and search: 12 matches out of 40 suppliers show 12.
    if (footer_) footer_->setLabel(t("sk_suppliers_count").replace(QLatin1String("{n}"), QString::number(shown.size())));
}

// Replaces the card alone, so the table keeps its place.
void SuppliersPc::rebuildSide()
{
    if (!split_) {
        rebuild();
        return;
    }
    auto* row = static_cast<QBoxLayout*>(split_->layout());
    if (side_) {
        // The card being replaced may hold the very tabs whose click is being handled, by way of
        // setCardTab().
        row->removeWidget(side_);
        shell::discardWidget(side_);
        side_ = nullptr;
    }
    if (!selected_) return;
    QWidget* side = card(*selected_);
    // This card is added after PcSplit was made and so does not pass through its constructor; its
    // width is fixed here.
    side->setFixedWidth(380);
    row->addWidget(side);
    // A widget added to a layout already on screen would otherwise appear only after a later
    // event.
    side->show();
}

// Makes the toolbar and the rows below it. The search field and the refresh button are moved in
// from the previous toolbar and not made again.
QWidget* SuppliersPc::table()
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    if (!search_) {
        search_ = new kit::ToolbarSearch(t("sk_supplier_search"), [this](const QString& text) { setSearch(text); });
        search_->setObjectName(QStringLiteral("search"));
        // Signals are blocked because setting the text would call setSearch() while there is no
        // pool and no split yet, and that would lead back into rebuild() in the middle of this
        // build.
        search_->blockSignals(true);
        search_->setText(search_text_);
        search_->blockSignals(false);
    }
    row->addWidget(search_, 1);
    auto* filter = new kit::ToolbarDropdown(debtOnly_ ? t("sk_filter_debt") : t("sk_filter"),
                                            {{false, t("sk_filter_all")}, {true, t("sk_filter_debt")}},
                                            [this](const QVariant& v) { setDebtOnly(v.toBool()); }, icon::filter);
    filter->setObjectName(QStringLiteral("debtFilter"));
    row->addWidget(filter);
    kit::KitButton* add = kit::toolbarPrimary(t("sk_supplier_btn"), [this] { kit::detach(this, push(new SupplierEditScreen)); });
    add->setObjectName(QStringLiteral("newSupplier"));
    row->addWidget(add);
    row->addWidget(refresh_);
    // rebuild() took the button out with setParent(), which hides a widget, so it has to be shown
    // again.
    refresh_->show();
    column->addWidget(bar);

    // Kept for rebuildRows(), which exchanges rowsBox_ within this column.
    tableColumn_ = column;
    rowsBox_ = makeRows();
    column->addWidget(rowsBox_, 1);
    return new kit::Panel(inner);
}

// Makes the table head, the scrolled rows, the note and the footer, and points scroll_,
// emptyNote_, rowPool_ and footer_ at the new ones for applySearch(). The caller puts the box into
// the column.
QWidget* SuppliersPc::makeRows()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The cells of each row below must follow this column order.
    const QList<kit::Col> cols{{t("sk_name"), 4}, {t("sk_phone"), 3}, {t("sk_purchases"), 2, true},
                               {t("sk_purchases_sum"), 3, true}, {t("sk_debt"), 3, true}};
    column->addWidget(new kit::TableHead(cols));
    // Every supplier the debt filter lets through, in the table's order; a
    // search only shows and hides their rows.
    tableSuppliers_ = supplierRows(suppliers_, debts_, QString(), debtOnly_);
    const QString base = shopCurrency();
    const QList<QJsonObject> rows = tableSuppliers_;
    auto* list = new QWidget;
    auto* rowsColumn = new QVBoxLayout(list);
    rowsColumn->setContentsMargins(0, 4, 0, 4);
    rowsColumn->setSpacing(0);
    rowsColumn->addStretch();
    QScrollArea* scroll = scrollAround(list);
    scroll_ = scroll;
    column->addWidget(scroll, 1);
    auto* note = new QWidget;
    auto* noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    noteColumn->setSpacing(0);
    addEmptyNote(noteColumn, loading_, error_, t("no_suppliers"));
    emptyNote_ = note;
    column->addWidget(note, 1);
    // Rows are made as the reader scrolls to them.
    rowPool_ = new FilteredRows(scroll, rowsColumn, int(rows.size()), [this, rows, cols, base](int i) -> QWidget* {
        const QJsonObject& s = rows.at(i);
        const QString id = str(s, "id");
        const QList<QJsonObject> orders = orders_.value(id);
        MoneySum sum;
        for (const QJsonObject& o : orders) sum.add(o, core::asNum(o.value(QLatin1String("total"))), base);
        // A supplier with no entry counts as owing 0, and an entry without a value gives a dash.
        // Only a debt above 0 is printed in full ink; zero, overpaid and unknown are muted.
        const Debt debt = debts_.value(id, Debt(0.0));
        const auto figure = [](const QString& text, QRgb color) { return figureCell(text, 700, color); };
        auto* name = new kit::TextLine(isolate(str(s, "name")), kit::textFont(14, 700), QColor::fromRgba(isActive(s) ? kit::palette::ink : kit::palette::muted));
        // Read when the row is made, so a row first scrolled to after a click on another supplier
        // gets the right mark.
        const QString selectedId = selected_ ? str(*selected_, "id") : QString();
        auto* tile = new kit::TableRowTile(cols,
                                           {kit::Cell(name), kit::Cell(isolate(str(s, "phone"))), kit::Cell(figure(QString::number(orders.size()), kit::palette::ink)),
                                            kit::Cell(figure(sum.text(base), kit::palette::ink)),
                                            kit::Cell(figure(debtText(debt), debt && *debt > 0 ? kit::palette::ink : kit::palette::muted))},
                                           [this, id] { select(id); }, id == selectedId);
        tile->setObjectName(QStringLiteral("supplierRow"));
        // Tile and id are appended together, in the order the rows are made, which need not be the
        // table's order. select() matches the two lists by position.
        tableRows_ << tile;
        tableRowIds_ << id;
        return tile;
    });
    // The caption starts empty; applySearch() below writes the count into it.
    auto* footer = new kit::PagerFooter(QString(), 0, 1);
    footer->setObjectName(QStringLiteral("footer"));
    footer_ = footer;
    column->addWidget(footer);
    // Comes last, as it needs the pool, the list, the note and the footer of this new box.
    applySearch();
    return box;
}

// Builds the side card from the stored orders, debts and current tab, without a request. It is
// called with *selected_, so pay(), which reads selected_, pays the supplier the card shows.
QWidget* SuppliersPc::card(const QJsonObject& s)
{
    const QString id = str(s, "id");
    const QString base = shopCurrency();
    QList<QWidget*> children;

    auto* head = new QWidget;
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    QLabel* name = label(str(s, "name"), 22, 800, kit::palette::ink, true);
    name->setObjectName(QStringLiteral("cardName"));
    headRow->addWidget(name, 1);
    QToolButton* menuButton = iconButton(icon::more, QString());
    menuButton->setObjectName(QStringLiteral("cardMenu"));
    // The button owns the menu, so both go when the card is replaced; it opens at the button's
    // lower left corner.
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("cardMenuList"));
    connect(menuButton, &QToolButton::clicked, menuButton,
            [menuButton, menu] { menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height()))); });
    // The supplier is captured by copy, because s refers to selected_, which the next load or
    // selection replaces.
    menu->addAction(t("sk_act"), this, [this, s] { kit::detach(this, push(new SupplierScreen(s))); });
    menu->addAction(t("pay_supplier"), this, [this] { kit::detach(this, pay()); });
    headRow->addWidget(menuButton, 0, Qt::AlignTop);
    children << head;
    if (!str(s, "notes").isEmpty()) children << gap(4) << label(str(s, "notes"), 14, 400, kit::palette::muted, true);
    children << gap(8);
    const std::pair<const char*, std::pair<char32_t, const char*>> contacts[] = {
        {"phone", {icon::phone, "sk_phone"}}, {"email", {icon::mail, "sk_email"}}, {"address", {icon::mapPin, "sk_address"}}};
    // An empty contact takes no line here; the data tab lists it with a hyphen.
    for (const auto& [key, look] : contacts)
        if (!str(s, key).isEmpty()) children << contactLine(look.first, t(look.second), str(s, key));

    // The block has three looks. A debt of 150 shows 150 in the owing colours; 0 or -30 shows 0 or
    // 30 in the settled colours, the latter under the overpaid caption; an unknown debt is a muted
    // dash.
    const Debt debt = debts_.value(id, Debt(0.0));
    const bool owes = debt && *debt > 0;
    const QRgb ink = debt ? (owes ? 0xFFB54708 : 0xFF027A48) : kit::palette::muted;
    auto* block = new DebtBlock(debt ? (owes ? 0xFFFEF3E2 : 0xFFE7F7EE) : 0xFFF1F3F6, [this] { kit::detach(this, pay()); });
    block->setObjectName(QStringLiteral("debtBlock"));
    auto* blockRow = new QHBoxLayout(block);
    blockRow->setContentsMargins(14, 12, 14, 12);
    blockRow->setSpacing(10);
    blockRow->addWidget(kit::iconLabel(icon::wallet, 20, QColor::fromRgba(ink)));
    QLabel* caption = label(debt && *debt < 0 ? t("sk_overpaid") : t("sk_debt"), 14, 600, ink);
    caption->setObjectName(QStringLiteral("debtCaption"));
    blockRow->addWidget(caption, 1);
    // The sign is dropped because the caption already tells debt from overpayment.
    QLabel* amount = label(debt ? core::formatMoney(std::abs(*debt), base) : QStringLiteral("—"), 20, 800, ink);
    amount->setObjectName(QStringLiteral("debtAmount"));
    blockRow->addWidget(amount);
    children << gap(12) << block << gap(12);

    // A change of tab builds a new card, so tab_ is passed in to open it on the tab just chosen.
    auto* tabs = new kit::SegmentTabs({t("sk_purchases"), t("sk_data")}, tab_, [this](int i) { setCardTab(i); });
    tabs->setObjectName(QStringLiteral("cardTabs"));
    children << tabs << gap(8);
    if (tab_ == 0) {
        children << new kit::CardTitle(t("sk_recent_purchases"));
        const QList<QJsonObject> recent = recentOrders(orders_.value(id));
        if (recent.isEmpty()) {
            children << label(t("sk_no_purchases"), 14, 400, kit::palette::muted);
        } else {
            QList<QStringList> lines;
            for (const QJsonObject& o : recent) {
                // The time is turned into local time before the day is taken, so an order made
                // late in the evening elsewhere can show the next day here. A date that cannot be
                // read leaves the cell empty.
                const auto at = kit::parseDate(o.value(QLatin1String("createdAt")));
                lines << QStringList{str(o, "number"), at ? kit::humanDate(at->toLocalTime()) : QString(),
                                     orderMoney(o, base).money(core::asNum(o.value(QLatin1String("total"))))};
            }
            auto* mini = new kit::MiniTable({{t("sk_number"), 4}, {t("col_date"), 4}, {t("sk_amount"), 4, true}}, lines);
            mini->setObjectName(QStringLiteral("recent"));
            children << mini;
        }
    } else {
        // Holds s by reference, which is enough because it is used only before card() returns.
        const auto value = [&s](const char* key) {
            const QString v = str(s, key);
            return v.isEmpty() ? QStringLiteral("-") : v;
        };
        children << new kit::FactRow(t("sk_name"), str(s, "name")) << new kit::FactRow(t("sk_phone"), value("phone"))
                 << new kit::FactRow(t("sk_email"), value("email")) << new kit::FactRow(t("sk_address"), value("address"))
                 << new kit::FactRow(t("sk_notes"), value("notes"));
    }
    // The purchase form gets the id alone, the edit form a copy of the whole supplier; both go
    // through push(), so a saved form reloads the table.
    auto* actions = new kit::CardActions({t("sk_new_purchase"), [this, id] { kit::detach(this, push(new PurchaseFormScreen(id))); }},
                                         kit::CardActions::Action{t("sk_edit"), [this, s] { kit::detach(this, push(new SupplierEditScreen(s))); }});
    actions->setObjectName(QStringLiteral("cardActions"));
    auto* side = new kit::SideCard(children, actions);
    side->setObjectName(QStringLiteral("supplierCard"));
    // Remembered so that rebuildSide() can find and remove this card later; placing it is left to
    // the caller.
    side_ = side;
    return side;
}

}  // namespace purchasing
