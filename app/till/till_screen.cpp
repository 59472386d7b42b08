/*
 * Builds the till tab, a catalog beside a receipt panel over one shared cart, and keeps both in
 * step with the store, the cart and the window's width. Edits from either side go to the cart,
 * whose change signal comes back through onCart(); changes of the stock and the shift arrive
 * through onStore(). Typed or scanned text lands in search_, which filtered() turns into hits with
 * the help of the last result and an index warmed while idle. A submitted code is tried as a local
 * barcode, then as a single hit, then on the server. The coroutines hold QPointers, since the
 * screen may be gone when they resume.
 */
#include "till/till_screen.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/disk.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/till_data.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/text_labels.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/detached.h"
#include "platform/platform_services.h"
#include "shell/feature_registry.h"
#include "till/cart_keeper.h"
#include "till/till_checkout.h"
#include "till/receipt_panel.h"
#include "till/till_dialogs.h"
#include "till/till_hooks.h"
#include "till/held_dialog.h"
#include "till/held_sales.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace till {

namespace {

using core::t;
QColor col(QRgb v) { return QColor::fromRgba(v); }

constexpr char32_t kShiftIcon = 0xE10C;
constexpr char32_t kOrderIcon = 0xE086;

}  // namespace

// ---- ShiftBar --------------------------------------------------------------------------

ShiftBar::ShiftBar(core::Store* store, QWidget* parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("shiftBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(kit::iconLabel(kShiftIcon, 20, QColor(0xE6, 0x51, 0x00)));
    QLabel* text = kit::plainLabel(t("shift_closed"), kit::textFont(14, 500), kit::palette::ink);
    kit::clampToLines(text, 2);
    row->addWidget(text, 1);
    open_ = new QPushButton(t("open_shift"));
    open_->setObjectName(QStringLiteral("openShiftButton"));
    kit::setButtonKind(open_, kit::ButtonKind::text);
    open_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(open_);
    connect(open_, &QPushButton::clicked, this, [this] { openShift(); });
}

void ShiftBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFF, 0xF3, 0xE0));  // orange, shade 50
}

QCoro::Task<> ShiftBar::openShift()
{
    // One opening at a time: the button waits with the one under way (its
    // answer may take the server's time), so a second tap opens nothing.
    if (!open_->isEnabled()) co_return;
    // The bar can be deleted while the dialog or the server is awaited, so code after a co_await
    // reaches members through this guard and not through this.
    QPointer<ShiftBar> self(this);
    open_->setEnabled(false);
    // The guard lives in the coroutine frame and runs on each way out, a cancelled dialog and a
    // caught error included. Without it an early co_return would leave the button disabled, and
    // the test above would then refuse later taps.
    const auto done = qScopeGuard([self] {
        if (self) self->open_->setEnabled(true);
    });
    // Read into a local before the first wait: the test after the dialog still needs the store
    // when the bar, and store_ with it, may be gone.
    core::Store* store = store_ ? store_ : &core::Store::instance();
    auto asked = askCash(this, t("open_shift"), t("open_shift_hint"));
    // A missing value ends the opening, but an amount of 0 goes through: the test below asks
    // whether there is a value, not how large it is.
    const std::optional<double> amount = co_await std::move(asked);
    // A shift opened meanwhile (the bar is gone): nothing more to open.
    if (!amount || !self || store->shift()) co_return;
    try {
        auto opening = store->openShift(*amount);
        co_await std::move(opening);
    } catch (const core::ApiException& e) {
        // Status 0 is taken as no answer from the server and gets the network text; with any other
        // status, 409 for example, the message carried by the exception is shown.
        if (self) kit::toast(self, e.status() != 0 ? e.message() : t("shift_needs_network"), true);
    } catch (const core::DiskError&) {
        // The shift could not be kept on this device: not a matter of the network.
        if (self) kit::toast(self, t("till_local_save_failed"), true);
    } catch (const std::exception&) {
        if (self) kit::toast(self, kit::detachedErrorText(std::current_exception()), true);
    }
}

// ---- TillScreen -------------------------------------------------------------------------

TillScreen::TillScreen(core::Store* store, core::TillData* tillData, QWidget* parent)
    : QWidget(parent),
      store_(store ? *store : core::Store::instance()),
      tillData_(tillData ? *tillData : core::TillData::instance()),
      cart_(tillCart())
{
    // Null arguments fall back to the process-wide store and till data. All three sources are held
    // by reference and not owned, so they must outlive the screen. The widgets are built first,
    // because the handlers connected further down and the closing onCart() and onStore() use them
    // without null checks.
    setObjectName(QStringLiteral("tillScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    shiftBar_ = new ShiftBar(&store_);
    column->addWidget(shiftBar_);

    content_ = new QWidget;
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 12, 12);
    row->setSpacing(0);
    core::TillData* data = &tillData_;
    TillCatalog::Actions actions;
    actions.onCategory = [this](std::optional<QString> category) {
        category_ = std::move(category);
        rebuildCatalog();
    };
    actions.onChanged = [this](const QString& text) {
        search_ = text;
        rebuildCatalog();
    };
    actions.onSubmitted = [this](const QString& text) { onSubmit(text); };
    actions.onAdd = [this](const core::ItemPtr& item, double quantity) {
        cart_.add(item, quantity);
        focusSearch();
    };
    actions.onBouquet = [this] { kit::detach(this, pickBouquet()); };
    // The lookup captures the till data and not the screen, so a tile reads the reservation figure
    // current at the time it asks.
    catalog_ = new TillCatalog(std::move(actions), [data](const QString& v) { return data->reservedOf(v); });
    // A search, a scan or a new line lays out its own side only.
    row->addWidget(new kit::SealedBox(catalog_), 1);

    PanelActions panelActions;
    panelActions.pay = [this] { kit::detach(this, pay()); };
    panelActions.order = [this] { order(); };
    panelActions.showHeld = [this] {
        if (!cart_.refuseWhileLocked()) hooks().showHeld(this, cart_);
    };
    panelActions.hold = [this] {
        if (!cart_.refuseWhileLocked()) hooks().hold(this, cart_);
    };
    panelActions.heldCount = [] { return hooks().heldCount(); };
    panelCard_ = new QWidget;
    panelCard_->setObjectName(QStringLiteral("receiptCard"));
    kit::makeCard(panelCard_);
    panelCard_->setFixedWidth(kPanelWidth);
    auto* cardLayout = new QVBoxLayout(panelCard_);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    panel_ = new ReceiptPanel(cart_, panelActions, &store_, &tillData_);
    cardLayout->addWidget(new kit::SealedBox(panel_));
    row->addWidget(panelCard_);
    column->addWidget(content_, 1);

    bottomBar_ = new QWidget;
    bottomBar_->setObjectName(QStringLiteral("tillBottomBar"));
    kit::makeCard(bottomBar_);
    auto* bar = new QHBoxLayout(bottomBar_);
    bar->setContentsMargins(16, 10, 12, 10);
    bar->setSpacing(12);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(0);
    bottomCount_ = kit::plainLabel(QString(), kit::textFont(13, 500), kit::palette::muted);
    bottomTotal_ = kit::plainLabel(QString(), kit::moneyFont(22, 800), kit::palette::ink);
    bottomTotal_->setObjectName(QStringLiteral("bottomTotal"));
    figures->addWidget(bottomCount_);
    figures->addWidget(bottomTotal_);
    bar->addLayout(figures, 1);
    auto* open = new kit::KitButton(kit::KitButton::Kind::Filled, t("v3p_open_receipt"), [this] { openPanelPage(); });
    open->setObjectName(QStringLiteral("openReceiptButton"));
    open->setMinHeight(52);
    open->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(open);
    column->addWidget(bottomBar_);

    // The function keys start the checkout while the focus is in the till.
    const QList<QPair<int, QString>> keys{{Qt::Key_F1, QStringLiteral("cash")},
                                          {Qt::Key_F2, QStringLiteral("card")},
                                          {Qt::Key_F3, QStringLiteral("qr")},
                                          {Qt::Key_F12, QString()}};
    // The shortcuts fire while the focus is on this widget or one of its children, so a dialog in
    // its own window does not start a second checkout. An empty type means no preference: F1 calls
    // pay("cash"), F12 calls pay().
    for (const auto& [key, prefer] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Copied because prefer refers into keys, which ends with the constructor while the
        // connected lambda lives on.
        const QString type = prefer;
        connect(shortcut, &QShortcut::activated, this, [this, type] {
            kit::detach(this, type.isEmpty() ? pay() : pay(type));
        });
    }

    // The saved cart: wired once per store, restored once, saved 400 ms
    // after each edit.
    CartKeeper& keeper = CartKeeper::instance();
    keeper.wire(store_);
    // Comes before the cart's signal is connected, so changes made by restoring do not reach
    // onCart() here; the direct call below catches up with whatever was restored.
    keeper.restore(store_);
    connect(&store_, &core::Store::changed, this, &TillScreen::onStore);
    connect(&cart_, &Cart::changed, this, &TillScreen::onCart);
    // While a sale is being stored the cart takes no edit; the cashier is told why.
    connect(&cart_, &Cart::refused, this, [this] {
        if (isVisible()) kit::toast(this, t("till_busy_wait"));
    });
    connect(&tillData_, &core::TillData::changed, this, [this] { catalog_->refreshFigures(); });
    connect(&heldEnv().sales(), &HeldSales::changed, this, [this] {
        panel_->rebuild();
        if (pagePanel_) pagePanel_->rebuild();
    });
    // The cart outlives this screen. The screen's address serves as the callback's key, and the
    // destructor must clear it with the same key.
    cart_.setOnPinsDropped(this, [self = QPointer<TillScreen>(this)](const Cart::GroupPrices& dropped) {
        if (self) self->onPinsDropped(dropped);
    });
    // Each start() in onCart() begins the 600 ms anew, so a burst of edits gives one validation.
    // With edits at 0, 200 and 500 ms it runs at about 1100 ms.
    validateTimer_.setSingleShot(true);
    validateTimer_.setInterval(kValidateMs);
    connect(&validateTimer_, &QTimer::timeout, this, &TillScreen::validateNow);
    // An interval of 0 fires each time the event loop has dealt with its waiting events, so the
    // index grows between clicks and key presses. warmSearch() stops the timer itself.
    warmTimer_.setInterval(0);
    connect(&warmTimer_, &QTimer::timeout, this, &TillScreen::warmSearch);
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &TillScreen::refreshTillData);
    // The repeating timer first fires after a full 30 seconds, so the first refresh is asked for
    // by hand.
    refreshTillData();
    onCart();
    refreshTimer_.start();

    // The categories' colours and pictures, once.
    QPointer<TillScreen> self(this);
    // The guard is passed as a parameter and not captured: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement, before the answer arrives.
    [](QPointer<TillScreen> self) -> QCoro::Task<> {
        try {
            auto asked = core::Api::instance().all(QStringLiteral("/categories"));
            const QList<QJsonObject> records = co_await std::move(asked);
            if (!self) co_return;
            QHash<QString, QPair<QString, QString>> styles;
            for (const QJsonObject& r : records) {
                const QString color = core::jsonText(r.value(QStringLiteral("color")));
                const QString image = core::jsonText(r.value(QStringLiteral("imageUrl")));
                // Styles are keyed by category name; when two records share a name, the later one
                // replaces the earlier.
                styles.insert(core::jsonText(r.value(QStringLiteral("name"))), {color, image});
            }
            self->catalog_->setStyles(styles);
        } catch (const std::exception&) {
            // The tiles stay plain.
        }
    }(self);

    rebuildLayout();
    onStore();
}

TillScreen::~TillScreen()
{
    refreshTimer_.stop();
    validateTimer_.stop();
    warmTimer_.stop();
    // The pins-dropped callback only pointed here; the cart lives on.
    cart_.clearOnPinsDropped(this);
}

void TillScreen::refreshTillData()
{
    hooks().refreshHeld();
    tillData_.refresh();
}

void TillScreen::onStore()
{
    // The kept hits and positions belong to the item list as it was before this change, so a later
    // search must not narrow them.
    lastFilter_.reset();
    // Warming is skipped when it had reached the end and the list still has the storage that
    // facts_ was read from. This must run before rebuildCatalog(), which renews facts_ and would
    // make a new list look like the old one.
    if (warmed_ > 0 && warmed_ >= store_.items().size() && facts_ && facts_->items == store_.items().constData()) {
        // The same items: their search texts are built already.
    } else {
        warmed_ = 0;
        warmTimer_.start();
    }
    CartKeeper::instance().restore(store_);
    shiftBar_->setVisible(store_.shiftsEnabled() && !store_.shift());
    rebuildCatalog();
    panel_->rebuild();
    if (pagePanel_) pagePanel_->rebuild();
}

void TillScreen::onCart()
{
    // Bouquets kept from a sale that could not be stored belong to that
    // cart: once it is emptied (held, cleared) they are taken apart.
    if (cart_.isEmpty() && !busy_) {
        QPointer<core::Store> store(&store_);
        kit::detach(this, [store]() -> QCoro::Task<> {
            if (!store) co_return;
            auto settling = settleKeptAssembly(store.data(), {}, QString());
            co_await std::move(settling);
        });
    }
    validateTimer_.start();
    // A submitted code brings the whole catalog up to date when it empties
    // the field; the in-cart figures come with it.
    if (!submitting_) catalog_->setInCart(inCartQuantities(cart_));
    refreshBottomBar();
}

void TillScreen::validateNow()
{
    // Bouquet lines are left out. A variant standing on two lines is asked about once.
    QStringList ids;
    for (const CartLinePtr& line : cart_.lines())
        if (!line->isBouquet()) ids << line->item->variantId;
    ids.removeDuplicates();
    tillData_.validate(ids);
}

void TillScreen::onPinsDropped(const Cart::GroupPrices& dropped)
{
    // The undo may be tapped long after this call has returned, so the lambda keeps its own copy
    // of the prices and a guarded pointer to the cart, and needs nothing from the screen.
    QPointer<Cart> cart(&cart_);
    const Cart::GroupPrices pins = dropped;
    undoToast(this, t("fl_group_price_reset") + core::colon() + QStringList(dropped.keys()).join(QStringLiteral(", ")),
              [cart, pins] {
                  if (cart) cart->restorePins(pins);
              });
}

QList<core::ItemPtr> TillScreen::filtered() const
{
    // Trimming and lower-casing come first so that "Rose " and "rose" share one kept result. With
    // neither text nor category the store's list is returned as it is and lastFilter_ stays
    // untouched.
    const QString query = search_.trimmed().toLower();
    const QList<core::ItemPtr>& items = store_.items();
    if (query.isEmpty() && !category_) return items;
    if (lastFilter_ && lastFilter_->query == query && lastFilter_->category == category_) return lastFilter_->hits;
    // A query that holds the last one can only narrow its hits.
    const bool narrower = lastFilter_ && lastFilter_->category == category_ && query.contains(lastFilter_->query);
    // A blank query with a category, or a query with a null character, is answered by a plain scan
    // instead of the index. This way knows no positions, so an empty list is kept for them.
    if (query.isEmpty() || query.contains(QChar(0))) {
        QList<core::ItemPtr> hits = filterItems(narrower ? lastFilter_->hits : items, search_, category_);
        lastFilter_ = LastFilter{query, category_, hits, {}};
        return hits;
    }
    // If warming has not got far enough for the index to cover the list, the whole index is built
    // here at once, and this one search takes the time for it.
    if (!index_.covers(items)) {
        index_.reset(items);
        index_.extend(items.size());
    }
    // Empty positions beside existing hits mean the last result came from the plain scan;
    // searching within them would find nothing. Say a category alone gave 12 hits and "r" is
    // typed: the query is narrower, yet the whole index is searched and the category applied after
    // it. Going from "r" to "ro" then starts from the kept positions, which are already limited to
    // the category.
    const bool fromPositions = narrower && (!lastFilter_->positions.isEmpty() || lastFilter_->hits.isEmpty());
    QList<int> positions = index_.find(query, fromPositions ? &lastFilter_->positions : nullptr);
    if (category_ && !fromPositions)
        positions.removeIf([&](int i) { return items.at(i)->category != category_; });
    QList<core::ItemPtr> hits;
    hits.reserve(positions.size());
    for (int i : std::as_const(positions)) hits << items.at(i);
    lastFilter_ = LastFilter{query, category_, hits, positions};
    return hits;
}

void TillScreen::warmSearch()
{
    const QList<core::ItemPtr>& items = store_.items();
    if (warmed_ == 0 && !index_.covers(items)) index_.reset(items);
    // Takes up to 2000 items a tick. For 5000 items the ends are 2000, 4000 and 5000, and the
    // third tick stops the timer. An empty list gives an end of 0 and stops at the first tick.
    const qsizetype end = std::min(items.size(), warmed_ + 2000);
    if (index_.extend(end - warmed_) || end >= items.size()) warmTimer_.stop();
    warmed_ = end;
}

CatalogInput TillScreen::catalogInput() const
{
    CatalogInput in;
    in.items = filtered();
    // A sale changes the stock, not the items' categories: the facts hold
    // while the store keeps the same list of items.
    const QList<core::ItemPtr>& items = store_.items();
    if (!facts_ || facts_->items != items.constData() || facts_->count != items.size()) {
        QHash<QString, int> counts = categoryCounts(items);
        // The braces are evaluated from left to right, so categoriesOf() reads counts before it is
        // moved into the last field. Putting the fields of StoreFacts in another order would hand
        // it an emptied hash.
        facts_ = StoreFacts{items.constData(), items.size(), categoriesOf(counts), std::move(counts)};
    }
    in.categories = facts_->categories;
    in.categoryCounts = facts_->counts;
    in.storeItemCount = int(store_.items().size());
    in.category = category_;
    in.search = search_;
    in.inCart = inCartQuantities(cart_);
    in.locationId = core::Session::instance().locationId();
    in.currency = core::Session::instance().currency();
    in.bouquets = core::Session::instance().isFlowerShop();
    return in;
}

void TillScreen::rebuildCatalog() { catalog_->setInput(catalogInput()); }

void TillScreen::rebuildLayout()
{
    // The window's width decides, not the till's own: in a 950 wide window with a side menu the
    // till may be 800 wide and still show the panel. If the till is itself the window, its own
    // width is used.
    const QWidget* w = window();
    const int width = w && w != this ? w->width() : this->width();
    wide_ = width >= kPanelBreakpoint;
    panelCard_->setVisible(wide_);
    content_->layout()->setContentsMargins(0, 0, wide_ ? 12 : 0, wide_ ? 12 : 0);
    refreshBottomBar();
}

void TillScreen::refreshBottomBar()
{
    // Needs wide_ to be current, which is why rebuildLayout() sets it first. While the bar is
    // hidden its texts may be out of date; they are written again by the call that shows it.
    const bool show = !wide_ && !cart_.isEmpty();
    bottomBar_->setVisible(show);
    if (!show) return;
    const QString cur = core::Session::instance().currency();
    bottomCount_->setText(t("v3p_cart") + QStringLiteral(" · ") + core::formatQty(cart_.count()) + QStringLiteral(" ")
                          + t("pcs"));
    bottomTotal_->setText(core::formatMoney(cart_.total(), cur));
}

void TillScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuildLayout();
}

void TillScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The constructor may have measured the till before it stood in its final window, so the
    // layout is decided again once it is shown.
    rebuildLayout();
    focusSearch();
}

void TillScreen::focusSearch()
{
    // Adding an item can end here while another tab is in front; the visibility test keeps a
    // hidden till from asking for the focus.
    if (QLineEdit* field = catalog_->searchField(); field && isVisible()) field->setFocus();
}

void TillScreen::setBusy(bool busy)
{
    // busy_ is read by onCart() and by a panel page being opened, the lock makes the cart refuse
    // edits, and the panel shows the state. The three must change together.
    busy_ = busy;
    cart_.setLocked(busy);
    panel_->setBusy(busy);
}

// ---- Scanning ---------------------------------------------------------------------------

void TillScreen::onSubmit(const QString& text)
{
    // While this is set, onCart() leaves the in-cart figures alone, as clearSearch() rebuilds the
    // whole catalog afterwards. Each early return has to reset it, or later edits would stop
    // updating the tiles.
    submitting_ = true;
    if (const core::ItemPtr item = store_.byBarcode(text)) {
        cart_.add(item, 1);
        platform::Platform::click();
    } else {
        // The hits come from search_ and not from text, so the caller must have put the submitted
        // text there first. Typing does it through onChanged, takeScannedCode() by hand.
        const QList<core::ItemPtr> hits = filtered();
        const QString code = text.trimmed();
        if (hits.size() == 1) {
            cart_.add(hits.first(), 1);
        } else if (hits.isEmpty() && !code.isEmpty()) {
            // Nothing here knows the code: it stays while the server is asked.
            submitting_ = false;
            keepSearchSelected();
            lookupOnline(code);
            return;
        } else if (hits.size() > 1 && !code.isEmpty()) {
            // Several items match what was typed: the text and its matches
            // stay for the cashier to pick one.
            submitting_ = false;
            kit::toast(this, t("till_pick_one"));
            keepSearchSelected();
            return;
        }
    }
    submitting_ = false;
    clearSearch();
    catalog_->searchField()->setFocus();
}

void TillScreen::clearSearch()
{
    // Emptying the field rebuilds the catalog through its change; an empty
    // field does not tell of one.
    if (catalog_->searchField()->text().isEmpty()) {
        search_.clear();
        rebuildCatalog();
    } else {
        catalog_->searchField()->clear();
        // Normally onChanged has emptied search_ by now. If the field's change has not been passed
        // on yet, the search is emptied here, so the catalog is whole when this returns.
        if (!search_.isEmpty()) {
            search_.clear();
            rebuildCatalog();
        }
    }
}

void TillScreen::keepSearchSelected()
{
    // A text that added nothing is kept for the cashier to see, selected so
    // that the next scan takes its place instead of joining it.
    QLineEdit* field = catalog_->searchField();
    field->setFocus();
    field->selectAll();
}

void TillScreen::takeScannedCode(const QString& code)
{
    QLineEdit* field = catalog_->searchField();
    {
        // With the field's signals blocked, setting the text does not rebuild the catalog for a
        // code that is about to be submitted. search_ is therefore set by hand below.
        const QSignalBlocker quiet(field);
        field->setText(code);
    }
    search_ = code;
    onSubmit(code);
}

QCoro::Task<> TillScreen::lookupOnline(QString code)
{
    // The code is taken by value because it must outlive the wait. The cart is reached by a plain
    // pointer, as it lives on without the screen: a product found after the till was closed is
    // still added.
    QPointer<TillScreen> self(this);
    core::Store* store = &store_;
    QPointer<core::Store> storeGuard(store);
    Cart* cart = &cart_;
    core::ItemPtr chosen;
    try {
        const core::ApiQuery query{{QStringLiteral("barcode"), code}};
        auto asked = core::Api::instance().get(QStringLiteral("/products"), query, false);
        const QJsonValue answer = co_await std::move(asked);
        QList<core::ItemPtr> items;
        for (const QJsonObject& product : recordsOf(answer)) core::appendItemsOf(product, items);
        chosen = chooseLookupItem(items, code);
    } catch (const std::exception&) {
        // A failed request ends like an answer without a match: the cashier gets the same "not
        // found" message with the code.
        chosen = nullptr;
    }
    // The field may hold another code by now: only this one's text is
    // cleared or selected again.
    QLineEdit* field = self ? self->catalog_->searchField() : nullptr;
    // If code A is being looked up and B stands in the field when the answer comes, A's item is
    // added and B's text is left alone.
    const bool stillShown = field && field->text().trimmed() == code;
    if (chosen) {
        cart->add(chosen, 1);
        if (storeGuard) storeGuard->sync();
        if (stillShown) self->clearSearch();
    } else if (self) {
        kit::toast(self, t("not_found") + core::colon() + code, true);
        if (stillShown && field->hasFocus()) field->selectAll();
    }
    if (self) Q_EMIT self->lookupDone();
}

// ---- Order, panel page, bouquets ------------------------------------------------------

QCoro::Task<> TillScreen::order()
{
    // The empty cart is tested first, so the refusal message of a locked cart does not appear when
    // there is nothing to order.
    if (cart_.isEmpty() || cart_.refuseWhileLocked()) co_return;
    QPointer<TillScreen> self(this);
    QWidget* page = shell::features::featurePage(QStringLiteral("order_form"), &cart_, kOrderIcon, t("make_order"));
    auto pushed = kit::AppRoute::push(this, page, kit::isPc(this) ? kit::AppRoute::unlimited : kit::AppRoute::formWidth);
    const QVariant answer = co_await std::move(pushed);
    if (!self) co_return;
    const QString number = answer.toString().trimmed();
    // A page left without an order and an order without a number both give an empty text, so
    // validity is tested before the number is looked at. The cart is emptied after this point, so
    // leaving the page keeps it.
    if (!answer.isValid() || answer.isNull()) co_return;
    self->cart_.clear();
    self->tillData_.refresh();
    // An order kept for sending later has no number yet.
    if (number.isEmpty() || number == QLatin1String("null"))
        kit::toast(self, t("order_created") + QStringLiteral(" · ") + t("fl_queued"));
    else
        kit::toast(self, t("order_created") + QStringLiteral(" №") + number);
}

QCoro::Task<> TillScreen::openPanelPage()
{
    QPointer<TillScreen> self(this);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("receiptPage"));
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> pageGuard(page);
    PanelActions actions;
    actions.back = [pageGuard] {
        if (pageGuard) kit::Navigator::popFrom(pageGuard);
    };
    // The page is closed before the checkout starts, so the payment opens over the till and not
    // over the receipt page. The same order holds for the order form below.
    actions.pay = [pageGuard, self] {
        if (pageGuard) kit::Navigator::popFrom(pageGuard);
        if (self) kit::detach(self, self->pay());
    };
    actions.order = [pageGuard, self] {
        if (pageGuard) kit::Navigator::popFrom(pageGuard);
        if (self) self->order();
    };
    actions.showHeld = [self] {
        if (self && !self->cart_.refuseWhileLocked()) hooks().showHeld(self, self->cart_);
    };
    actions.hold = [self] {
        if (self && !self->cart_.refuseWhileLocked()) hooks().hold(self, self->cart_);
    };
    actions.heldCount = [] { return hooks().heldCount(); };
    auto* panel = new ReceiptPanel(cart_, actions, &store_, &tillData_);
    // setBusy() reaches the panel beside the catalog; a page opened while a sale is being stored
    // takes over the state here.
    panel->setBusy(busy_);
    layout->addWidget(panel);
    // A QPointer that turns null when the page's panel is destroyed, so onStore() and the held
    // sales' handler stop rebuilding it without being told.
    pagePanel_ = panel;
    auto pushed = kit::AppRoute::push(this, page, kit::AppRoute::detailWidth);
    co_await std::move(pushed);
    // The wait ends when the page is closed; the focus then returns to the search field, ready for
    // the next scan.
    if (self) self->focusSearch();
}

}  // namespace till
