/*
 * Draws the shifts of a store as a narrow list or a wide desktop page, both fed by one ShiftsList,
 * and lets the desktop page open a shift, take cash out of it and close it. Changes of list or
 * store make the widgets anew, so scroll position, tab, detail and busy flag are kept apart from
 * them. Records are held as received; the desktop page lays waiting cash over them while drawing.
 * An action asks for an amount, checks that it is still allowed, then goes through run(), which
 * withholds the buttons, waits, reloads and redraws.
 */
#include "sales/shifts_screen.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "sales/shift_screen.h"
#include "sales/shifts_actions.h"
#include "sales/shifts_cash_dialog.h"
#include "sales/shifts_list.h"
#include "sales/shifts_model.h"
#include "sales/shifts_ui.h"
#include "kit/detached.h"
#include "kit/dates.h"
#include "shell/home_shell_parts.h"
#include "kit/button.h"
#include "kit/facts.h"
#include "kit/layout.h"
#include "kit/pills.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

namespace {

using core::t;
// Read from the session at each call, so a page made again after a currency change shows the new
// one.
QString currency() { return core::Session::instance().currency(); }
QString money(double v) { return core::formatMoney(v, currency()); }
// A missing id, or one that is not a string, gives an empty string, which openedHereId() also uses
// for "no such shift".
QString idOf(const QJsonObject& row) { return row.value(QLatin1String("id")).toString(); }

// The mark of a shift whose opening or closing waits in the outbox.
QWidget* pendingMark()
{
    // Made without a parent: the layout it is added to gives it one, so a caller must place it or
    // delete it.
    auto* mark = new kit::Pill(t("queued"), kit::Tone::warning);
    mark->setObjectName(QStringLiteral("pending"));
    mark->setToolTip(t("kept_queued"));
    return mark;
}

// A row of the narrow list: when the shift was opened, by whom, and the
// difference (or "shift_open") at the end; a click opens the shift. One
// whose opening waits in the outbox is marked so.
class ShiftRow final : public ui::TapRow {
public:
    ShiftRow(const QJsonObject& shift, std::function<void()> onTap, bool waiting = false, QWidget* parent = nullptr)
        : ui::TapRow(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("shiftRow"));
        setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // An opening time that does not parse leaves "-" as the title; the row stays and can still
        // be tapped.
        const std::optional<QDateTime> opened = kit::parseDate(shift.value(QLatin1String("openedAt")));
        const kit::TextStyle title = kit::textStyle(kit::TextRole::titleSmall);
        auto* titleLine = new kit::TextLine(opened ? core::formatDateTime(*opened) : QStringLiteral("-"), title.font(), title.color, this);
        titleLine->setObjectName(QStringLiteral("title"));
        texts->addWidget(titleLine);
        // The empty fallback replaces personName's usual "-", so a shift without a person drops
        // its second line instead of showing a dash.
        const QString who = personName(shift, QStringLiteral("openedBy"), QString());
        if (!who.isEmpty()) {
            const kit::TextStyle small = ui::muted(kit::TextRole::bodySmall);
            texts->addWidget(new kit::TextLine(who, small.font(), small.color, this));
        }
        line->addLayout(texts, 1);
        if (waiting) line->addWidget(pendingMark());
        // A closed shift that lacks its counted or its expected cash gives no trailing text, and
        // the row then ends after the names.
        if (const auto trailing = shiftRowTrailing(shift, currency())) {
            const kit::TextStyle style = kit::moneyStyle(15, QColor::fromRgba(trailing->color), 600);
            line->addWidget(ui::trailingAmount(trailing->text, style, QStringLiteral("trailing"), this));
        }
    }
};

// A figure with a thin rule on its start side.
QWidget* ruledFigure(const QString& label, const QString& value, int size)
{
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* bar = ui::rule(box);
    // The fixed size of 1 by 48 makes the rule stand upright beside the figure, whatever height
    // the row gets.
    bar->setFixedSize(1, 48);
    line->addWidget(bar);
    line->addWidget(new kit::Figure(label, value, std::nullopt, size), 1);
    return box;
}

// A framed box of the payment-method row: an icon and a figure.
QWidget* methodBox(char32_t icon, const QString& label, const QString& value)
{
    auto* inner = new QWidget;
    auto* line = new QHBoxLayout(inner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(kit::iconLabel(icon, 22, kit::palette::color(kit::palette::accent)));
    line->addWidget(new kit::Figure(label, value, std::nullopt, 20), 1);
    return new kit::Panel(inner, QMargins(14, 12, 14, 12));
}

QWidget* iconText(char32_t icon, const QString& text)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(kit::iconLabel(icon, 16, kit::palette::color(kit::palette::muted)));
    line->addWidget(ui::plainLabel(text, ui::muted(kit::TextRole::bodySmall)), 1);
    return row;
}

QWidget* heading(const QString& text, int px)
{
    return ui::plainLabel(text, kit::textStyle(kit::TextRole::titleLarge).withSize(px).withWeight(700));
}

}  // namespace

// ---- ShiftsScreen -------------------------------------------------------------

ShiftsScreen::ShiftsScreen(core::Store* store, QWidget* parent)
    : QWidget(parent), store_(store ? store : &core::Store::instance()), list_(new ShiftsList(this)), outbox_(store_)
{
    // A null store has been replaced by the shared instance by now, so store_ can be used without
    // a check. outbox_ is built from store_, which therefore has to stay declared before it in the
    // class.
    setObjectName(QStringLiteral("shiftsScreen"));
    // Without a focus policy the widget could not take keyboard focus by click or Tab, and F5 in
    // keyPressEvent() would depend on a child passing the key up.
    setFocusPolicy(Qt::StrongFocus);
    // A list kept from before the shift was opened still shows it, with its
    // take-out and closing, while the server cannot be reached.
    list_->setCurrentShift([store = QPointer<core::Store>(store_)] {
        // The callback is kept by the list, so it holds the store weakly and answers "no shift"
        // once the store is gone.
        return store ? store->shift() : std::optional<QJsonObject>();
    });
    stack_ = new QStackedLayout(this);

    narrow_ = new QWidget(this);
    auto* column = new QVBoxLayout(narrow_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 8, 0);
    bar->addStretch(1);
    bar->addWidget(ui::refreshButton(narrow_, [this] { kit::detach(this, list_->load()); }));
    column->addLayout(bar);
    scroll_ = ui::listScroll(narrow_, QStringLiteral("shiftsList"));
    column->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ShiftsScreen::scrolled);
    // The range changes when rows are added or the window grows. Listening to it as well lets a
    // list too short to scroll ask for its next page, since its value would not move.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ShiftsScreen::scrolled);
    stack_->addWidget(narrow_);

    // The desktop page works on the same list and store as the narrow one, so a page loaded
    // through either is there for both. It is made before the first rebuildNarrow(), which asks it
    // for the shift opened here.
    pc_ = new ShiftsPc(list_, store_, this);
    connect(pc_, &ShiftsPc::shiftTapped, this, &ShiftsScreen::openShift);
    stack_->addWidget(pc_);

    connect(list_, &ShiftsList::changed, this, [this] {
        // The hidden page is made again only when it is shown.
        if (wide_) narrowStale_ = true;
        else rebuildNarrow();
        // The desktop page has no stale flag as the narrow one has, so it is made again even while
        // hidden. The order of the two is free: openedHereId() reads the list and the store, not
        // what was drawn.
        pc_->rebuild();
    });
    // A store notification (each sync, each flush) redraws the desktop page
    // only when the pending state it shows changed. When what waited was
    // sent (an opening or closing, the last queued sale) the server holds
    // it: the list and the open shift's detail load again.
    connect(store_, &core::Store::changed, this, [this] {
        // A shift opened here, or its closing queued, changes what the
        // narrow list shows first.
        if (pc_->openedHereId() != narrowOpenedHere_) {
            // While the narrow page is hidden, narrowOpenedHere_ keeps its old id, so later
            // notifications may come here again; setting the flag twice does no harm.
            if (wide_) narrowStale_ = true;
            else rebuildNarrow();
        }
        // The live values are compared with those the last rebuild() noted. Redrawing on each
        // notification would throw away and make again the whole page for nothing.
        if (pc_->pending() != pc_->shownPending() || pc_->openedHereId() != pc_->shownOpenedHere()) pc_->rebuild();
        if (outbox_.sentSinceLast()) kit::detach(pc_, pc_->reload());
    });
    // Both pages are made once before the first load, so there is something to show while the
    // request runs; the list's changed signal redraws them afterwards.
    rebuildNarrow();
    pc_->rebuild();
    kit::detach(this, list_->load());
}

void ShiftsScreen::openShift(const QString& id)
{
    // The detail screen gets this page's store, so a store handed to the constructor is the one
    // used there too.
    kit::AppRoute::push(this, new ShiftScreen(id, store_), kit::AppRoute::detailWidth);
}

void ShiftsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLayout();
}

void ShiftsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The layout is chosen on showing as well as on resizing, so a page that is shown without a
    // change of size still gets the right one. Calling placeLayout() twice is harmless.
    placeLayout();
}

void ShiftsScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        // F5 is used up here; other keys go on to the base class, which lets a parent handle them.
        kit::detach(this, list_->load());
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShiftsScreen::placeLayout()
{
    // wide_ is set first because scrolled() and the change handlers decide by it. A stale narrow
    // page is then made again before it becomes the current one, so old rows are not shown.
    wide_ = kit::isPc(this);
    if (!wide_ && narrowStale_) rebuildNarrow();
    stack_->setCurrentWidget(wide_ ? static_cast<QWidget*>(pc_) : narrow_);
}

void ShiftsScreen::scrolled()
{
    // The hidden narrow page's bar can still signal, for instance when its range changes, and must
    // not load pages then.
    if (wide_) return;
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // The pixels still below the visible part: with a maximum of 2000 and a value of 1700, 300 are
    // left. wantsMore() decides from this distance whether the next page is due.
    const double extentAfter = bar->maximum() - bar->value();
    // An empty list is left to the constructor, the refresh button and F5; otherwise the signals
    // of an empty page would ask for page() + 1.
    if (list_->items().isEmpty() || !list_->wantsMore(extentAfter)) return;
    kit::detach(this, list_->load(list_->page() + 1));
}

void ShiftsScreen::rebuildNarrow()
{
    narrowStale_ = false;
    // Read before the content is swapped, because setWidget() below deletes the old content and
    // the bar's position may go with it.
    const int scrolledTo = scroll_->verticalScrollBar()->value();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("shiftsContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<QJsonObject>& items = list_->items();
    // A shift opened here whose opening waits stands first: the server does
    // not list it yet, and it is closed from its detail.
    narrowOpenedHere_ = pc_ ? pc_->openedHereId() : QString();
    // The record is looked up only when the id is not empty, that is, when the list holds no open
    // shift. This keeps the shift from standing in the page twice once the server lists it.
    const std::optional<QJsonObject> here = narrowOpenedHere_.isEmpty() ? std::nullopt : currentShiftOpenedHere(store_);
    // The loading, error or "no_shifts" state needs both to be absent: a shift opened here is
    // shown even when the list could not be loaded.
    if (items.isEmpty() && !here) {
        ui::addListState(column, list_->loading(), list_->error(), t("no_shifts"));
    } else {
        if (here) {
            // The id is copied into the callback, since the row outlives this local record.
            const QString id = idOf(*here);
            column->addWidget(new ShiftRow(*here, [this, id] { openShift(id); }, true));
        }
        for (int i = 0; i < items.size(); ++i) {
            // A rule goes between two rows and not above the first: three listed shifts get two
            // rules, or three when a shift opened here stands above them.
            if (i > 0 || here) column->addWidget(ui::rule());
            const QString id = idOf(items.at(i));
            column->addWidget(new ShiftRow(items.at(i), [this, id] { openShift(id); }));
        }
        column->addStretch(1);
    }
    // The scroll area takes ownership of the new content and deletes the one it held, so pointers
    // to old rows end here.
    scroll_->setWidget(content);
    // The bar keeps the value within its range, so a position past the end of a shorter list does
    // no harm.
    scroll_->verticalScrollBar()->setValue(scrolledTo);
}

// ---- ShiftsPc -------------------------------------------------------------------

ShiftsPc::ShiftsPc(ShiftsList* list, core::Store* store, QWidget* parent)
    : QWidget(parent), list_(list), store_(store), queued_(store)
{
    setObjectName(QStringLiteral("shiftsPc"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The cash that waits in the offline queue and the outbox is drawn over
    // the server's figures; once it left its queue the server's figures
    // hold it.
    queued_.watch(this, [this](bool left) {
        // Cash that left its queue is gone from the overlay, so a mere redraw would show figures
        // without it until the server's record is read again.
        if (left) kit::detach(this, reload());
        else rebuild();
    });
}

bool ShiftsPc::pending() const { return store_->shiftPending(); }

void ShiftsPc::setTab(int tab)
{
    // Makes the whole body again, the tab chips included, so it must not run directly inside a
    // chip's own callback.
    tab_ = tab;
    rebuild();
}

QString ShiftsPc::openedHereId() const
{
    // The server's list shows its open shift first.
    if (openShiftIndex(list_->items()) >= 0) return {};
    // Reached when no listed shift is open. The result is empty as well when nothing was opened
    // here, and callers compare it with the id they last drew to see a change.
    const std::optional<QJsonObject> here = currentShiftOpenedHere(store_);
    return here ? idOf(*here) : QString();
}

std::optional<QJsonObject> ShiftsPc::cardShift() const
{
    // A listed open shift wins over one opened here. The same overlay is used in each case, laid
    // over a fresh copy, so repeated drawing does not add the waiting cash again.
    const int open = openShiftIndex(list_->items());
    if (open < 0) {
        // Opened here while the server was away: its opening waits, and the
        // server does not list it yet.
        const std::optional<QJsonObject> here = currentShiftOpenedHere(store_);
        return here ? std::optional<QJsonObject>(queued_.over(*here)) : std::nullopt;
    }
    const QJsonObject& row = list_->items().at(open);
    // detail_ may still belong to a shift that was open earlier, so it counts only when its id
    // matches; until then the list's row fills the card.
    if (detail_ && idOf(*detail_) == idOf(row)) return queued_.over(*detail_);
    return queued_.over(row);
}

void ShiftsPc::rebuild()
{
    // Noted before the early return below, so the store's handler also compares correctly while
    // the spinner is shown.
    shownPending_ = pending();
    shownOpenedHere_ = openedHereId();
    // The reader stays where they were in the history.
    int scrolledTo = 0;
    // The scroll area is found by its object name. The expenses tab has none, so coming from there
    // starts the history at the top.
    if (body_)
        if (auto* old = body_->findChild<QScrollArea*>(QStringLiteral("shiftsTab"))) scrolledTo = old->verticalScrollBar()->value();
    if (body_) shell::discardWidget(body_);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("shiftsPcBody"));
    layout()->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(16);

    // The spinner stands in for the first load only; with rows already there, a reload leaves them
    // in view. Nothing below is needed yet, as an empty list has no open shift to fetch.
    if (list_->items().isEmpty() && list_->loading()) {
        column->addStretch(1);
        column->addWidget(new kit::Spinner(kit::palette::color(kit::palette::accent), 28, 3), 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    }

    auto* top = new QHBoxLayout;
    top->addWidget(new kit::ChipTabs({t("sk_shifts"), t("expenses")}, tab_, [this](int i) {
        // The callback runs inside the chips that rebuild() is about to discard, so the switch
        // waits for the event loop and the chips can finish first.
        QTimer::singleShot(0, this, [this, i] { setTab(i); });
    }));
    top->addStretch(1);
    column->addLayout(top);
    QWidget* shown = tab_ == 0 ? shiftsTab() : expensesTab();
    column->addWidget(shown, 1);
    // expensesTab() returns a plain widget, so the cast gives null there and only the history gets
    // its position back.
    if (auto* scroll = qobject_cast<QScrollArea*>(shown); scroll && scrolledTo > 0) {
        // The new widgets have not been laid out yet. Sizing them now gives the bar its range;
        // without it setValue() would be cut to the old or empty range and the history would jump
        // to the top.
        body_->adjustSize();
        scroll->widget()->adjustSize();
        scroll->verticalScrollBar()->setValue(scrolledTo);
    }

    // The open shift's full record, once per shift.
    const int open = openShiftIndex(list_->items());
    if (open >= 0) {
        const QString id = idOf(list_->items().at(open));
        if (id != detailId_) {
            // Set before the load starts, so further rebuilds in the meantime do not ask again. It
            // also stays after a failed load: a rebuild does not retry, but reload() does.
            detailId_ = id;
            QTimer::singleShot(0, this, [this, id] { kit::detach(this, loadDetail(id)); });
        }
    }
}

QCoro::Task<> ShiftsPc::loadDetail(QString id)
{
    // The page can be destroyed while the answer is awaited; the QPointer then turns null. The id
    // is taken by value for the same reason, as a reference could dangle after the first
    // suspension.
    QPointer<ShiftsPc> self(this);
    detailId_ = id;
    // Starting a load makes the tickets of earlier ones outdated, so a slow old answer cannot
    // overwrite a newer one.
    const kit::LoadGeneration::Ticket ticket = detailLoads_.start();
    try {
        const QJsonValue answer = co_await core::Api::instance().get(QStringLiteral("/shifts/") + core::pathSegment(id));
        if (!self || !ticket.isCurrent() || detailId_ != id) co_return;
        // An answer that is not an object is ignored, and the last detail stays.
        if (answer.isObject()) {
            detail_ = answer.toObject();
            replaceCurrentCard();
        }
    } catch (const core::ApiException&) {
        // The card keeps the list's figures.
    }
}

void ShiftsPc::replaceCurrentCard()
{
    // The shifts tab shows the detail in its card alone; the expenses tab
    // is made of it.
    QWidget* card = tab_ == 0 && body_ ? body_->findChild<QWidget*>(QStringLiteral("currentShiftCard")) : nullptr;
    QLayout* column = card && card->parentWidget() ? card->parentWidget()->layout() : nullptr;
    if (!column) {
        // Taken on the expenses tab and when no card has been drawn yet. It does not go round in
        // circles: detailId_ already names this shift, so the rebuild starts no second load for
        // it.
        rebuild();
        return;
    }
    // Swapping the card alone leaves the history and its scroll position untouched when the detail
    // arrives.
    QWidget* next = currentCard();
    shell::replaceWidget(column, card, next);
}

QWidget* ShiftsPc::shiftsTab()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(16);
    column->addWidget(currentCard());
    column->addWidget(historyTable());
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    // rebuild() looks the area up by this name to keep the reader's position, so the two must
    // change together.
    scroll->setObjectName(QStringLiteral("shiftsTab"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

QWidget* ShiftsPc::currentCard()
{
    const std::optional<QJsonObject> shift = cardShift();
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("currentShift"));
    // Without an open shift the card shrinks to a line with the opening button.
    if (!shift) {
        auto* line = new QHBoxLayout(inner);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(kit::iconLabel(ui::kWalletIcon, 24, kit::palette::color(kit::palette::muted)));
        line->addWidget(heading(t("sk_no_open_shift"), 17), 1);
        if (pending()) line->addWidget(pendingMark());
        // An empty function withholds the opening while an action runs or while an opening or
        // closing already waits; a second one could otherwise be queued behind it.
        auto* open = kit::toolbarPrimary(t("open_shift"), busy_ || pending() ? std::function<void()>() : [this] {
            kit::detach(this, openShift());
        }, ui::kOpenShiftIcon);
        open->setObjectName(QStringLiteral("openShift"));
        open->setFixedWidth(240);
        line->addWidget(open);
        auto* panel = new kit::Panel(inner, QMargins(20, 16, 20, 16));
        // The same name as on the full card below, because replaceCurrentCard() finds either by
        // it.
        panel->setObjectName(QStringLiteral("currentShiftCard"));
        return panel;
    }

    const QList<QJsonObject>& items = list_->items();
    // One opened here comes after every shift the server listed.
    const int open = openShiftIndex(items);
    // With 12 shifts loaded, one opened here becomes number 13, while a listed open shift in first
    // place is number 12. The number thus depends on how many rows are loaded.
    const int number = open < 0 ? int(items.size()) + 1 : shiftNumber(open, int(items.size()));
    // Both buttons hang on this one check. It is made again after the dialog closes, since the
    // answer can change while the dialog is open.
    const bool offered = !busy_ && shiftActionsOffered(store_, idOf(*shift));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    auto* left = new QWidget;
    left->setFixedWidth(260);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(6);
    // The waiting mark takes the place of the "open" pill.
    leftColumn->addWidget(pending() ? pendingMark() : new kit::Pill(t("shift_open"), kit::Tone::success), 0, Qt::AlignLeading);
    auto* title = heading(t("sk_shift_n").replace(QStringLiteral("{n}"), QString::number(number)), 28);
    title->setObjectName(QStringLiteral("shiftNumber"));
    leftColumn->addWidget(title);
    if (const auto opened = kit::parseDate(shift->value(QLatin1String("openedAt"))))
        leftColumn->addWidget(iconText(ui::kClockIcon, t("sk_opened_at").replace(QStringLiteral("{t}"), kit::humanDate(*opened, true))));
    leftColumn->addWidget(iconText(ui::kUserIcon, t("sk_cashier_is").replace(QStringLiteral("{n}"), personName(*shift, QStringLiteral("openedBy")))));
    top->addWidget(left);
    top->addWidget(ruledFigure(t("sk_opening_cash"), money(core::asNum(shift->value(QLatin1String("openingCash")))), 24), 1);
    top->addWidget(ruledFigure(t("sk_shift_sales"), money(shiftSalesTotal(*shift)), 24), 1);
    top->addWidget(ruledFigure(t("sk_cash_out"), money(shiftCashOut(*shift)), 24), 1);
    // Waiting cash is already in this figure, as cardShift() laid it over the record; closeShift()
    // shows the same sum as its hint.
    top->addWidget(ruledFigure(t("sk_expected_cash"), money(core::asNum(shift->value(QLatin1String("expectedCash")))), 24), 1);
    column->addLayout(top);
    column->addWidget(ui::rule());
    column->addWidget(heading(t("sk_by_method"), 20));
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(12);
    boxes->addWidget(methodBox(ui::kCashIcon, t("sk_cash"), money(core::asNum(shift->value(QLatin1String("cashSales"))))), 1);
    boxes->addWidget(methodBox(ui::kCardIcon, t("sk_noncash"), money(core::asNum(shift->value(QLatin1String("nonCashSales"))))), 1);
    boxes->addWidget(methodBox(ui::kTakeOutIcon, t("sk_cash_out"), money(shiftCashOut(*shift))), 1);
    column->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* out = new kit::KitButton(kit::KitButton::Kind::Outlined, t("sk_take_out"),
                                     offered ? [this] { kit::detach(this, takeOut()); } : std::function<void()>(), ui::kTakeOutIcon);
    out->setObjectName(QStringLiteral("takeOut"));
    auto* close = new kit::KitButton(kit::KitButton::Kind::Filled, t("sk_close_shift"),
                                       offered ? [this] { kit::detach(this, closeShift()); } : std::function<void()>(), ui::kCloseShiftIcon);
    close->setObjectName(QStringLiteral("closeShift"));
    buttons->addWidget(out, 1);
    buttons->addWidget(close, 2);
    column->addLayout(buttons);
    auto* panel = new kit::Panel(inner, QMargins(20, 20, 20, 20));
    panel->setObjectName(QStringLiteral("currentShiftCard"));
    return panel;
}

QWidget* ShiftsPc::historyTable()
{
    // The number needs little room, the cashier's name more; the period
    // takes two lines, its start over its end.
    const QList<kit::Col> cols{{QStringLiteral("№"), 1, false},          {t("sk_period"), 4, false},
                                 {t("cashier"), 4, false},                  {t("sk_opening_cash"), 3, true},
                                 {t("sk_shift_sales"), 3, true},            {t("sk_cash_out"), 3, true},
                                 {t("sk_counted_cash"), 3, true},           {t("col_status"), 2, true}};
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("history"));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto* title = heading(t("sk_shift_history"), 20);
    title->setContentsMargins(16, 14, 16, 12);
    column->addWidget(title);
    column->addWidget(new kit::TableHead(cols));
    const QList<QJsonObject>& items = list_->items();
    if (items.isEmpty()) {
        // A failed load shows its own message here, and an empty list without an error shows
        // "no_shifts".
        auto* note = ui::plainLabel(list_->error().value_or(t("no_shifts")), ui::muted(kit::TextRole::bodyMedium));
        note->setObjectName(QStringLiteral("note"));
        note->setContentsMargins(16, 16, 16, 16);
        column->addWidget(note);
    }
    const auto moneyCell = [](const QString& text, int weight) {
        const kit::TextStyle style = kit::moneyStyle(14, kit::palette::color(kit::palette::ink), weight);
        auto* cell = new kit::TextLine(text, style.font(), style.color);
        cell->setAlign(kit::TextLine::Align::End);
        cell->setOverflow(kit::TextLine::Overflow::ScaleDown);
        return cell;
    };
    for (int i = 0; i < items.size(); ++i) {
        // Waiting cash is laid over a copy of the row, so the list itself keeps the server's
        // figures.
        const QJsonObject s = queued_.over(items.at(i));
        const kit::TextStyle semi = kit::textStyle(kit::TextRole::labelMedium).withWeight(600);
        auto* number = new kit::TextLine(QStringLiteral("№") + QString::number(shiftNumber(i, int(items.size()))), semi.font(), semi.color);
        auto* status = isOpenShift(s) ? new kit::Pill(t("sk_open"), kit::Tone::success) : new kit::Pill(t("sk_closed"), kit::Tone::neutral);
        status->setScaleToFit(true);
        // An opening cash that is absent or null leaves its cell blank, while a present 0 is shown
        // as an amount.
        const QJsonValue opening = s.value(QLatin1String("openingCash"));
        auto* period = new QWidget;
        period->setObjectName(QStringLiteral("period"));
        auto* periodLines = new QVBoxLayout(period);
        periodLines->setContentsMargins(0, 0, 0, 0);
        periodLines->setSpacing(0);
        const QFont cellFont = kit::textFont(14);
        const QColor cellInk = kit::palette::color(kit::palette::ink);
        // The separator must match the one shiftPeriod() joins with, spaces included, or both
        // times would end up on one line. An open shift without a closing time gives one line, and
        // a period without readable dates gives none.
        for (const QString& part : shiftPeriod(s).split(QStringLiteral("  –  "), Qt::SkipEmptyParts)) {
            auto* when = new kit::TextLine(part, cellFont, cellInk);
            when->setOverflow(kit::TextLine::Overflow::ScaleDown);
            periodLines->addWidget(when);
        }
        const QString cashier = personName(s, QStringLiteral("openedBy"), QString());
        auto* cashierCell = new kit::TextLine(cashier, cellFont, cellInk);
        cashierCell->setObjectName(QStringLiteral("cashier"));
        cashierCell->setToolTip(cashier);
        const QList<kit::Cell> cells{
            number,
            period,
            cashierCell,
            moneyCell(opening.isUndefined() || opening.isNull() ? QString() : money(core::asNum(opening)), 700),
            moneyCell(money(shiftSalesTotal(s)), 700),
            moneyCell(money(shiftCashOut(s)), 700),
            moneyCell(countedCell(s, currency()), 600),
            status};
        // Captured by value, since the callback runs long after this loop's record is gone.
        const QString id = idOf(s);
        auto* row = new kit::TableRowTile(cols, cells, [this, id] { Q_EMIT shiftTapped(id); });
        row->setObjectName(QStringLiteral("historyRow"));
        column->addWidget(row);
    }
    return new kit::Panel(inner);
}

QWidget* ShiftsPc::expensesTab()
{
    const std::optional<QJsonObject> open = [this]() -> std::optional<QJsonObject> {
        const int i = openShiftIndex(list_->items());
        // For a shift opened here this is the card's record, with the waiting cash already laid
        // over it.
        if (i < 0) return openedHereId().isEmpty() ? std::nullopt : cardShift();
        // A listed row lends just its id here; the expense entries are taken from the detail.
        return std::optional<QJsonObject>(list_->items().at(i));
    }();
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("shiftExpenses"));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->addWidget(heading(t("sk_shift_expenses"), 17), 1);
    if (open) {
        const bool offered = !busy_ && shiftActionsOffered(store_, idOf(*open));
        auto* out = kit::toolbarPrimary(t("sk_take_out"), offered ? [this] { kit::detach(this, takeOut()); } : std::function<void()>(),
                                        ui::kTakeOutIcon);
        out->setObjectName(QStringLiteral("takeOut"));
        header->addWidget(out);
    }
    column->addLayout(header);
    const QList<kit::Col> cols{{t("col_date"), 3, false}, {t("sk_category"), 5, false}, {t("sk_amount"), 3, true}};
    column->addWidget(new kit::TableHead(cols));
    QList<ShiftExpenseCells> rows;
    // The detail is used only when it belongs to this shift, so the empty note stands until it has
    // arrived. The "_local" case below needs no overlay of its own, because its record came
    // through cardShift().
    if (open && detail_ && idOf(*detail_) == idOf(*open)) rows = shiftExpenseCells(queued_.over(*detail_), currency());
    // One opened here has no record on the server: what waits is all of it.
    else if (open && open->value(QLatin1String("_local")).toBool()) rows = shiftExpenseCells(*open, currency());
    if (rows.isEmpty()) {
        auto* note = ui::centredNote(t("st_none_yet"));
        note->setContentsMargins(16, 24, 16, 24);
        column->addWidget(note);
    }
    for (const ShiftExpenseCells& r : rows) {
        const kit::TextStyle red = kit::moneyStyle(14, kit::palette::color(kEntryRed), 600);
        auto* amount = new kit::TextLine(r.amount, red.font(), red.color);
        amount->setAlign(kit::TextLine::Align::End);
        amount->setOverflow(kit::TextLine::Overflow::ScaleDown);
        auto* row = new kit::TableRowTile(cols, {r.when, r.what, amount});
        row->setObjectName(QStringLiteral("expenseRow"));
        column->addWidget(row);
    }
    auto* panel = new kit::Panel(inner);
    // The holder's stretch keeps the panel at the top at its own height; without it the panel
    // would be pulled down the whole page.
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 16);
    holderColumn->addWidget(panel);
    holderColumn->addStretch(1);
    return holder;
}

// Runs one action with the buttons withheld. The action is taken by value on purpose: a coroutine
// lambda reads its captures from the function object, so that object must live in this frame until
// the task has ended.
QCoro::Task<> ShiftsPc::run(std::function<QCoro::Task<>()> action)
{
    QPointer<ShiftsPc> self(this);
    // Set before the rebuild, which draws the buttons without callbacks while it is true.
    busy_ = true;
    rebuild();
    bool done = false;
    try {
        QCoro::Task<> running = action();
        co_await std::move(running);
        done = true;
    } catch (const core::ApiException& e) {
        if (self) kit::toast(this, kit::errorText(e), true);
    } catch (...) {
        // Whatever failed (a disk error too), the buttons come back.
        if (self) kit::toast(this, kit::detachedErrorText(std::current_exception()), true);
    }
    // Only a successful action reloads. busy_ is still true during that time, so the buttons
    // return together with the new figures and not with the old ones.
    if (done && self) {
        auto reloading = reload();
        co_await std::move(reloading);
    }
    // Reached after success and failure alike, so an error leaves the page usable; a page
    // destroyed meanwhile is not touched.
    if (!self) co_return;
    busy_ = false;
    rebuild();
}

QCoro::Task<> ShiftsPc::reload()
{
    QPointer<ShiftsPc> self(this);
    // The first page is loaded before the detail, because only the fresh list tells which shift is
    // open now.
    auto listing = list_->load(1);
    co_await std::move(listing);
    if (!self) co_return;
    const int open = openShiftIndex(list_->items());
    if (open < 0) co_return;
    // Asked for explicitly, as rebuild() fetches a shift's detail just once and would keep the old
    // figures for the same id.
    auto loading = loadDetail(idOf(list_->items().at(open)));
    co_await std::move(loading);
}

QCoro::Task<> ShiftsPc::openShift()
{
    QPointer<ShiftsPc> self(this);
    CashDialog::Options options;
    options.title = t("open_shift");
    options.hint = t("open_shift_hint");
    options.regroup = false;
    const std::optional<CashDialog::Answer> answer = co_await CashDialog::ask(this, options);
    // Nothing is done when the dialog was cancelled or the page went away while it was open.
    if (!self || !answer) co_return;
    // A sync or another screen may have queued an opening or closing during the dialog. The typed
    // amount is then dropped, and the user is told so.
    if (pending()) {
        ui::tellAmountDropped(this);
        co_return;
    }
    const qint64 cash = answer->amount;
    // Nothing of the page is used after this await, so the action needs no QPointer of its own,
    // unlike the two below.
    std::function<QCoro::Task<>()> action = [this, cash]() -> QCoro::Task<> { co_await store_->openShift(double(cash)); };
    co_await run(std::move(action));
}

QCoro::Task<> ShiftsPc::takeOut()
{
    QPointer<ShiftsPc> self(this);
    const std::optional<QJsonObject> shift = cardShift();
    if (!shift) co_return;
    // Fixed before the dialog opens, so the cash is booked on the shift the user was looking at,
    // even if the list changes meanwhile.
    const QString id = idOf(*shift);
    CashDialog::Options options;
    options.title = t("sk_take_out");
    options.extraLabel = t("st_shift_expense_cat");
    options.regroup = false;
    const std::optional<CashDialog::Answer> answer = co_await CashDialog::ask(this, options);
    if (!self || !answer) co_return;
    // An amount of 0 or less gives no body, and the action ends here without a message or a
    // request.
    const std::optional<QJsonObject> body = shiftExpenseBody(answer->amount, answer->extra);
    if (!body) co_return;
    // An opening or closing queued meanwhile goes first.
    if (!shiftActionsOffered(store_, id)) {
        ui::tellAmountDropped(this);
        co_return;
    }
    // The key is asked for by shift, amount and category together, so changing one of them makes
    // it a different request. It is settled below only after the post has returned; an error skips
    // that step.
    const QString key = takeOutKey_.keyFor(QJsonObject{{QStringLiteral("shift"), id}, {QStringLiteral("body"), *body}});
    std::function<QCoro::Task<>()> action = [this, id, body, key]() -> QCoro::Task<> {
        QPointer<ShiftsPc> page(this);
        auto posting = postShiftExpense(id, *body, key);
        const QJsonValue answer = co_await std::move(posting);
        // takeOutKey_ belongs to the page, so it must not be settled once the page is gone.
        if (!page) co_return;
        takeOutKey_.settle();
        // A write that was put in the queue instead of reaching the server gets its own message.
        kit::toast(page, t(isQueuedAnswer(answer) ? "st_queued" : "st_shift_expense_done"));
    };
    co_await run(std::move(action));
}

QCoro::Task<> ShiftsPc::closeShift()
{
    QPointer<ShiftsPc> self(this);
    const std::optional<QJsonObject> shift = cardShift();
    if (!shift) co_return;
    const QString id = idOf(*shift);
    CashDialog::Options options;
    options.title = t("sk_close_shift");
    // Taken when the dialog opens, with waiting cash included; it is not updated while the user
    // counts.
    options.hint = t("sk_expected_cash") + core::colon() + money(core::asNum(shift->value(QLatin1String("expectedCash"))));
    options.regroup = false;
    const std::optional<CashDialog::Answer> answer = co_await CashDialog::ask(this, options);
    if (!self || !answer) co_return;
    // Checked again for the same reason as in takeOut(): the shift may have been closed, or its
    // closing queued, while the dialog was open.
    if (!shiftActionsOffered(store_, id)) {
        ui::tellAmountDropped(this);
        co_return;
    }
    const qint64 counted = answer->amount;
    // Keyed by shift and counted cash: trying again with 95000 after an error asks for the same
    // content, while a corrected 96000 is a new one.
    const QString key = closeKey_.keyFor(QJsonObject{{QStringLiteral("shift"), id}, {QStringLiteral("countedCash"), double(counted)}});
    std::function<QCoro::Task<>()> action = [this, id, counted, key]() -> QCoro::Task<> {
        QPointer<ShiftsPc> page(this);
        auto closing = closeShiftWithCash(store_, id, counted, key);
        co_await std::move(closing);
        if (!page) co_return;
        // Reached only when the closing returned without an error; after a failure the key stays
        // unsettled for the next attempt.
        closeKey_.settle();
        kit::toast(page, t("st_shift_closed"));
    };
    // On success run() reloads the list, which moves the shift from the card to the history.
    co_await run(std::move(action));
}

}  // namespace sales
