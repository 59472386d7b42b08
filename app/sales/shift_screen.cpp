/*
 * Shows one shift as a scrolling page of figures and entry cards, and lets the user close it or
 * record an expense while it is open. The record comes from the store's outbox when the shift was
 * opened on this device and still waits there, otherwise from the server. Loading only replaces
 * record_ or error_. rebuild() then draws the page afresh from that state, with the queued cash
 * laid over the record. Store and queue changes, F5, the refresh button and finished actions lead
 * back into load() or rebuild(). Both actions ask for an amount, check again that they are still
 * offered, send, then show the new state.
 */
#include "sales/shift_screen.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "sales/shifts_actions.h"
#include "sales/shifts_cash_dialog.h"
#include "sales/shifts_model.h"
#include "sales/shifts_ui.h"
#include "shell/home_shell_parts.h"
#include "kit/detached.h"
#include "kit/button.h"
#include "kit/facts.h"
#include "kit/layout.h"
#include "kit/pills.h"
#include "kit/text.h"
#include "kit/settings_kit.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

namespace {

using core::t;

// A card with its title in bold and the entries, or a grey note when empty.
QWidget* entriesCard(const QString& title, const QList<EntryRow>& rows, QWidget* parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new kit::CardTitle(title));
    column->addSpacing(6);
    if (rows.isEmpty()) {
        column->addWidget(ui::plainLabel(t("st_none_yet"),
                                         kit::textStyle(kit::TextRole::bodySmall).withColor(kit::palette::color(kShiftGrey))));
    }
    // The rule goes before each row but the first, so three rows get two rules (at i = 1 and i =
    // 2) and a single row gets none.
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) column->addWidget(ui::rule());
        const EntryRow& r = rows.at(i);
        column->addWidget(ui::entryRow(r.title, r.when, r.amount,
                                       r.amountColor ? std::optional<QColor>(QColor::fromRgba(*r.amountColor)) : std::nullopt));
    }
    return new kit::Panel(body, QMargins(16, 14, 16, 14), {}, parent);
}

}  // namespace

// A null store means the shared instance. The outbox and queue helpers are built from store_, not
// from the argument, which may be null, so store_ has to be declared before them in the class.
ShiftScreen::ShiftScreen(const QString& shiftId, core::Store* store, QWidget* parent)
    : QWidget(parent), id_(shiftId), store_(store ? store : &core::Store::instance()), outbox_(store_), queued_(store_)
{
    setObjectName(QStringLiteral("shiftScreen"));
    // A plain QWidget takes no keyboard focus by default. With this the screen can hold it and
    // receive F5 even when no child has focus.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new shell::ShellAppBar(t("shift"), this);
    bar_->setAutoBack(true);
    auto* refresh = new QToolButton(bar_);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kit::icon(ui::kRefreshIcon));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { kit::detach(this, load()); });
    bar_->addAction(refresh);
    column->addWidget(bar_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("shiftScroll"));
    // The content follows the width of the viewport and fills its height when it is shorter, which
    // the stretches in rebuild() rely on to centre the spinner.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll_, 1);
    connect(store_, &core::Store::changed, this, [this] {
        // A shift opened here is read from the outbox: its closing queued
        // shows it closed.
        if (const std::optional<QJsonObject> here = shiftOpenedHere(store_, id_); here && here != record_) {
            record_ = here;
            rebuild();
        } else if (pending() != shownPending_) {
            rebuild();
        }
        // What waited was sent: the server's record holds it.
        if (outbox_.sentSinceLast()) kit::detach(this, load());
    });
    // The cash that waits in the offline queue and the outbox is drawn over
    // the server's figures; once it left its queue the server's record
    // holds it.
    queued_.watch(this, [this](bool left) {
        if (left) kit::detach(this, load());
        else rebuild();
    });
    // Drawn before the load so that the page has its spinner while the server is asked.
    rebuild();
    kit::detach(this, load());
}

// The store is asked without this shift's id, so true may concern another shift. rebuild() narrows
// it down before it shows the queued mark.
bool ShiftScreen::pending() const { return store_->shiftPending(); }

void ShiftScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        kit::detach(this, load());
        // Returning without the base call leaves the event accepted, so the key does not travel on
        // to the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> ShiftScreen::load()
{
    // The screen can be deleted while a request is awaited, so self is tested after the wait
    // before any member is touched.
    QPointer<ShiftScreen> self(this);
    // The ticket is taken before the outbox is looked at, so that a load answered from the outbox
    // also outdates a server request still under way. Its late answer is then dropped instead of
    // overwriting the newer record.
    const kit::LoadGeneration::Ticket ticket = loads_.start();
    // Opened here, its opening still waiting: the server does not know it
    // yet, the outbox does. Once sent, it is read under the server's id.
    if (std::optional<QJsonObject> here = shiftOpenedHere(store_, id_)) {
        record_ = std::move(here);
        error_.reset();
        rebuild();
        co_return;
    }
    try {
        const QJsonValue answer = co_await core::Api::instance().get(QStringLiteral("/shifts/") + core::pathSegment(id_));
        if (!self || !ticket.isCurrent()) co_return;
        if (answer.isObject()) {
            record_ = answer.toObject();
            error_.reset();
        } else if (!record_) {
            error_ = t("no_shifts");
        }
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        // record_ is left alone here. rebuild() shows the error only while no record is held, so a
        // failed reload keeps the last figures on screen.
        error_ = kit::errorText(e);
    }
    rebuild();
}

// The state is remembered as well as applied, because a rebuild in the middle of an action makes
// new buttons and calls this again with busy_. The buttons exist only for an open shift, hence the
// null checks. Not being busy is not enough to enable them: the store must also still offer the
// actions for this shift.
void ShiftScreen::setBusy(bool busy)
{
    busy_ = busy;
    const bool offered = !busy && shiftActionsOffered(store_, id_);
    if (close_) close_->setEnabled(offered);
    if (takeOut_) takeOut_->setEnabled(offered);
}

QCoro::Task<> ShiftScreen::closeShift()
{
    QPointer<ShiftScreen> self(this);
    // The queued cash is counted in, so the amount hinted at matches the one drawn on the page.
    // Without a record the hint says 0.
    const double expected = record_ ? core::asNum(queued_.over(*record_).value(QLatin1String("expectedCash"))) : 0;
    CashDialog::Options options;
    options.title = t("st_shift_close");
    options.hint = t("expected_cash") + core::colon() + core::formatMoney(expected, core::Session::instance().currency());
    // An empty drawer is closed with 0.
    options.keepZero = true;
    const std::optional<CashDialog::Answer> answer = co_await CashDialog::ask(this, options);
    // A dialog left without an answer ends here, before the screen is marked busy or anything is
    // sent.
    if (!self || !answer) co_return;
    // An opening or closing queued meanwhile goes first.
    if (!shiftActionsOffered(store_, id_)) {
        ui::tellAmountDropped(this);
        co_return;
    }
    // The key is asked for with the shift and the counted amount together. It is settled only
    // after the closing went through, so a failed attempt leaves it unsettled for the next try.
    const QString key = closeKey_.keyFor(QJsonObject{{QStringLiteral("shift"), id_}, {QStringLiteral("countedCash"), double(answer->amount)}});
    setBusy(true);
    try {
        auto closing = closeShiftWithCash(store_, id_, answer->amount, key);
        co_await std::move(closing);
        if (!self) co_return;
        closeKey_.settle();
        kit::toast(this, t("st_shift_closed"));
        // Cleared before loading, since the rebuild at the end of load() gives the new buttons the
        // state in busy_ and would otherwise draw them disabled.
        setBusy(false);
        auto loaded = load();
        co_await std::move(loaded);
        co_return;
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        kit::toast(this, kit::errorText(e), true);
    } catch (...) {
        // A disk error and the like: told, and the buttons come back.
        if (!self) co_return;
        kit::toast(this, kit::detachedErrorText(std::current_exception()), true);
    }
    // Both failure paths end here with the screen still alive. The success path has already
    // cleared the state and returned.
    setBusy(false);
}

QCoro::Task<> ShiftScreen::takeOut()
{
    QPointer<ShiftScreen> self(this);
    CashDialog::Options options;
    options.title = t("st_shift_expense");
    options.extraLabel = t("st_shift_expense_cat");
    const std::optional<CashDialog::Answer> answer = co_await CashDialog::ask(this, options);
    if (!self || !answer) co_return;
    const std::optional<QJsonObject> body = shiftExpenseBody(answer->amount, answer->extra);
    // Input that yields no request body ends the action silently, with nothing sent.
    if (!body) co_return;
    if (!shiftActionsOffered(store_, id_)) {
        ui::tellAmountDropped(this);
        co_return;
    }
    // The whole body is part of what the key is made for, so the same amount under another
    // category is a different request.
    const QString key = takeOutKey_.keyFor(QJsonObject{{QStringLiteral("shift"), id_}, {QStringLiteral("body"), *body}});
    setBusy(true);
    try {
        auto posting = postShiftExpense(id_, *body, key);
        const QJsonValue result = co_await std::move(posting);
        if (!self) co_return;
        takeOutKey_.settle();
        const bool queued = isQueuedAnswer(result);
        kit::toast(this, t(queued ? "st_queued" : "st_shift_expense_done"));
        setBusy(false);
        // An answer carrying an id is taken as the updated shift and drawn without another
        // request. A queued answer, or one without an id, goes through load() instead.
        if (!queued && result.isObject() && result.toObject().contains(QLatin1String("id"))) {
            record_ = result.toObject();
            rebuild();
        } else {
            auto loaded = load();
            co_await std::move(loaded);
        }
        co_return;
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        kit::toast(this, kit::errorText(e), true);
    } catch (...) {
        if (!self) co_return;
        kit::toast(this, kit::detachedErrorText(std::current_exception()), true);
    }
    setBusy(false);
}

// Makes the whole content anew from record_, error_ and the queue, so callers change that state
// first and then call this. setWidget() deletes the previous content, and the buttons with it.
void ShiftScreen::rebuild()
{
    const QString currency = core::Session::instance().currency();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("shiftContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    // These point into the content about to be replaced. They stay null unless the shift is open,
    // which is how setBusy() knows there are no buttons.
    close_ = nullptr;
    takeOut_ = nullptr;
    // Kept for the store's change handler, which redraws when the waiting state differs from the
    // one drawn here.
    shownPending_ = pending();

    if (!record_) {
        bar_->setTitle(t("shift"));
        if (error_) {
            column->addWidget(ui::centredNote(*error_), 1);
        } else {
            auto* spinner = new kit::Spinner(kit::palette::color(kit::palette::accent), 28, 3);
            column->addStretch(1);
            column->addWidget(spinner, 0, Qt::AlignCenter);
            column->addStretch(1);
        }
        scroll_->setWidget(content);
        return;
    }

    // The overlaid shift stays local and is not written back to record_, so the next rebuild
    // starts from the plain record and does not count the queued cash twice.
    const QJsonObject shift = queued_.over(*record_);
    bar_->setTitle(shiftTitle(shift));

    // The figures.
    auto* figures = new QWidget;
    figures->setObjectName(QStringLiteral("figures"));
    auto* rows = new QVBoxLayout(figures);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const FigureRow& r : shiftFigureRows(shift, currency)) {
        if (r.isDivider()) {
            rows->addSpacing(4);
            rows->addWidget(ui::rule());
            rows->addSpacing(4);
            continue;
        }
        auto* fact = new kit::FactRow(core::tr(r.labelKey), r.value, false,
                                        r.color ? std::optional<QColor>(QColor::fromRgba(*r.color)) : std::nullopt);
        // The untranslated key names the row, so it can be found whatever the language.
        fact->setObjectName(r.labelKey);
        fact->label()->setTextColor(kit::palette::color(kShiftGrey));
        QFont valueFont = fact->value()->textFont();
        valueFont.setWeight(r.bold ? QFont::Bold : QFont::Medium);
        fact->value()->setTextFont(valueFont);
        rows->addWidget(fact);
    }
    column->addWidget(new kit::Panel(figures, QMargins(16, 14, 16, 14)));

    // One opened here waits until its opening (and closing) were sent.
    if (shownPending_ && (isOpenShift(shift) || shift.value(QLatin1String("_local")).toBool())) {
        auto* mark = new kit::Pill(t("queued"), kit::Tone::warning);
        mark->setObjectName(QStringLiteral("pending"));
        mark->setToolTip(t("kept_queued"));
        column->addWidget(mark, 0, Qt::AlignLeading);
    }
    if (isOpenShift(shift)) {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        takeOut_ = new kit::KitButton(kit::KitButton::Kind::Outlined, t("st_shift_expense"),
                                        [this] { kit::detach(this, takeOut()); });
        takeOut_->setObjectName(QStringLiteral("takeOut"));
        close_ = new kit::KitButton(kit::KitButton::Kind::Filled, t("st_shift_close"),
                                      [this] { kit::detach(this, closeShift()); });
        close_->setObjectName(QStringLiteral("closeShift"));
        buttons->addWidget(takeOut_, 1);
        buttons->addWidget(close_, 1);
        column->addLayout(buttons);
        // New buttons start out enabled, so the current busy and offered state is applied to them
        // at once.
        setBusy(busy_);
    }

    column->addWidget(entriesCard(t("st_shift_sales"), shiftSaleRows(shift, currency), content));
    // No value leaves the refunds card out, while an empty list still draws it with the grey note.
    // The suppliers card below is left out when its list is empty.
    if (const auto refunds = shiftRefundRows(shift, currency)) {
        QWidget* card = entriesCard(t("returns"), *refunds, content);
        card->setObjectName(QStringLiteral("refunds"));
        column->addWidget(card);
    }
    column->addWidget(entriesCard(t("st_shift_expenses"), shiftExpenseRows(shift, currency), content));
    const QList<EntryRow> suppliers = shiftSupplierRows(shift, currency);
    if (!suppliers.isEmpty()) column->addWidget(entriesCard(t("supplier_payments"), suppliers, content));
    column->addStretch(1);
    scroll_->setWidget(content);
}

}  // namespace sales
