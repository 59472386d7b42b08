/*
 * Parks the cart as a held sale, lists the held sales and brings one back into the cart. Holding
 * asks for a label and notes, stores the sale and only then clears the cart; resuming goes through
 * resumeHeld(), which parks a cart in use before it restores the other sale. On a PC the list is a
 * page of its own, elsewhere a sheet whose rows are rebuilt whenever HeldSales reports a change.
 * The rows only send signals, and the sheet carries them out. A cart locked by a checkout is
 * refused before it is replaced, and tested again after a wait, since the lock may come at any
 * time.
 */
#include "till/held_dialog.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/till_data.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "till/customer_picker.h"
#include "till/held_page.h"
#include "till/held_sales.h"
#include "till/till_dialogs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace till {

namespace {

using core::t;
QColor col(QRgb v) { return QColor::fromRgba(v); }

constexpr QRgb kDarkOrange = 0xFFE65100;
constexpr char32_t kWarningGlyph = 0xE193;
constexpr char32_t kHoldGlyph = 0xE07F;
constexpr char32_t kBinGlyph = 0xE18E;

// Read from the session at each call, so that a change of currency shows in the next text built.
QString currency() { return core::Session::instance().currency(); }

// An amount as grouped digits and the currency unit, kept left to right.
QString unitMoney(double amount)
{
    // U+202A opens a left-to-right run and U+202C closes it; they must stay paired. Without them a
    // right-to-left text could put the unit on the other side of the number.
    return QChar(0x202A) + core::groupDigits(amount) + QLatin1Char(' ') + core::currencyUnit(currency()) + QChar(0x202C);
}

// Text from people (labels, names) starts where the reading direction
// starts, whatever script it is written in.
QLabel* atStart(QLabel* label)
{
    // The side is already chosen by the reading direction. AlignAbsolute stops Qt from mirroring
    // it a second time in a right-to-left layout.
    const Qt::Alignment side = QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(Qt::AlignAbsolute | side | Qt::AlignVCenter);
    return label;
}

// For steps whose failure must not disturb the caller. A QCoro task is already running when it is
// passed in, so callers can drop the returned task and go on while the step finishes.
QCoro::Task<> quietly(QCoro::Task<> step)
{
    try {
        co_await std::move(step);
    } catch (const std::exception&) {
    }
}

// Takes the name saved in the line, else the title of the store's item, else "?" when the variant
// is no longer known. A variant name is added after a comma: "Tea" with "Green" gives "Tea,
// Green".
QString lineName(const QJsonObject& line, const core::Store& store)
{
    QString name = core::jsonText(line.value(QStringLiteral("name")));
    if (name.isEmpty()) {
        const core::ItemPtr item = store.byVariant(core::jsonText(line.value(QStringLiteral("variantId"))));
        name = item ? item->title() : QStringLiteral("?");
    }
    const QString variant = core::jsonText(line.value(QStringLiteral("variantName")));
    if (!variant.isEmpty()) name += QStringLiteral(", ") + variant;
    return name;
}

}  // namespace

// ---- Environment ------------------------------------------------------------------------

HeldSales& HeldEnv::sales() const { return held ? *held : HeldSales::instance(); }
// A null pointer in the environment stands for the process-wide object, looked up at each call.
core::Store& HeldEnv::shop() const { return store ? *store : core::Store::instance(); }
core::TillData& HeldEnv::data() const { return tillData ? *tillData : core::TillData::instance(); }

// One shared environment, returned by reference so that it can be changed. The coroutines here
// take it by value and so keep the one they started with.
HeldEnv& heldEnv()
{
    static HeldEnv env;
    return env;
}

// Gives the number of lines that could not be restored, or nothing when the cart was locked and
// nothing was restored. "entry" is the held sale to remove, "map" the content to put into the
// cart; the sheet passes the same object for both. All but the cart are copies, which last through
// the waits.
QCoro::Task<std::optional<int>> resumeHeld(HeldEnv env, Cart* cart, QJsonObject entry, QJsonObject map)
{
    QPointer<Cart> target(cart);
    if (!target || target->refuseWhileLocked()) co_return std::nullopt;
    if (!target->isEmpty()) {
        // The cart on the till is parked, never lost.
        auto parking = env.sales().hold(*target);
        // Awaited before the restore: if parking fails, the exception ends the call here, with the
        // cart untouched and the held sale still in the list.
        co_await std::move(parking);
        // A checkout may have taken the cart meanwhile.
        if (!target || target->refuseWhileLocked()) co_return std::nullopt;
    }
    core::Store* shop = &env.shop();
    // Lines are looked up again in the store's present catalog by their variant id; the count of
    // those dropped goes to the toast.
    const int dropped = target->restore(map, [shop](const QString& variantId) { return shop->byVariant(variantId); });
    // The held copy of a customer lacks the personal discount and the
    // loyalty account: the full record follows, and the totals with it.
    if (const std::optional<QJsonObject> customer = target->customer())
        quietly(loadFullCustomer(target.data(), *customer));
    // The held entry is removed only once the cart has its content, so a failure before this point
    // loses neither.
    auto removing = env.sales().remove(entry);
    co_await std::move(removing);
    env.data().refresh();
    co_return dropped;
}

// With two lines dropped the toast gives the text and the number 2; with none it just says that
// the sale is restored. Without a widget to show it on, nothing happens.
void resumedToast(QWidget* context, int dropped)
{
    if (!context) return;
    if (dropped > 0) kit::toast(context, t("held_dropped") + core::colon() + QString::number(dropped), true);
    else kit::toast(context, t("fl_restored"));
}

// ---- Hold dialog ---------------------------------------------------------------------------

HoldDialog::HoldDialog(const Cart& cart, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("holdDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 8);
    column->setSpacing(8);
    column->addWidget(kit::plainLabel(t("hold"), kit::TextRole::titleLarge));
    column->addSpacing(4);
    column->addWidget(kit::plainLabel(t("fl_hold_label"), kit::TextRole::labelMedium));
    label_ = new QLineEdit;
    label_->setObjectName(QStringLiteral("holdLabel"));
    label_->setPlaceholderText(t("fl_hold_label_hint"));
    // Where the window is too narrow for the whole hint, the tooltip has it.
    label_->setToolTip(label_->placeholderText());
    label_->setMinimumHeight(44);
    column->addWidget(label_);
    column->addSpacing(4);
    column->addWidget(kit::plainLabel(t("notes"), kit::TextRole::labelMedium));
    // Starts with the notes already in the cart, so confirming without an edit keeps them.
    notes_ = new QPlainTextEdit(cart.notes());
    notes_->setObjectName(QStringLiteral("holdNotes"));
    // Tab moves on to the buttons instead of putting a tab character into the notes.
    notes_->setTabChangesFocus(true);
    const int line = QFontMetrics(notes_->font()).lineSpacing();
    // Between two and four lines high: with a line spacing of 17 that is 52 to 86 pixels, and
    // longer notes scroll.
    notes_->setMinimumHeight(line * 2 + 18);
    notes_->setMaximumHeight(line * 4 + 18);
    column->addWidget(notes_);
    // Counted once, when the dialog is built; the text does not follow later changes of the cart.
    summary_ = kit::plainLabel(QString::number(cart.lines().size()) + QLatin1Char(' ') + t("fl_lines") + QStringLiteral(" · ")
                                   + core::formatMoney(cart.total(), currency()),
                               kit::TextRole::bodySmall);
    summary_->setObjectName(QStringLiteral("holdSummary"));
    column->addWidget(summary_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    cancel_ = new QPushButton(t("cancel"));
    kit::setButtonKind(cancel_, kit::ButtonKind::text);
    hold_ = new QPushButton(t("hold"));
    hold_->setObjectName(QStringLiteral("holdConfirm"));
    kit::setButtonKind(hold_, kit::ButtonKind::filled);
    row->addWidget(cancel_);
    row->addWidget(hold_);
    column->addSpacing(4);
    column->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    connect(hold_, &QPushButton::clicked, this, &HoldDialog::accept);
    connect(label_, &QLineEdit::returnPressed, this, &HoldDialog::accept);
    setFocusProxy(label_);
}

void HoldDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    label_->setFocus();
}

void HoldDialog::accept()
{
    // The answer is a list of exactly two texts, label first. holdDialog() tells a confirmed
    // dialog from a cancelled one by that size.
    kit::Navigator::popFrom(this, QVariantList{label_->text(), notes_->toPlainText()});
}

// Does nothing for an empty cart. The screen and the cart are guarded separately: the sale is
// still held and the cart cleared if the screen has gone, only the toast is left out.
QCoro::Task<> holdDialog(QWidget* context, Cart* cart, HeldEnv env)
{
    QPointer<QWidget> screen(context);
    QPointer<Cart> target(cart);
    if (!target || target->isEmpty()) co_return;
    auto* dialog = new HoldDialog(*target);
    kit::ModalRoute::Options options;
    // Wide enough for the field's whole hint in the language shown: the hint,
    // the field's padding and frame (36) and the dialog's sides.
    const QLineEdit* field = dialog->labelField();
    const int hint = int(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(field->placeholderText())));
    // A hint 400 wide gives 400 + 36 + 48 = 484; one of 250 gives 334, and the minimum of 400
    // applies.
    options.width = std::max(400, hint + 36 + 2 * 24);
    auto shown = kit::showAppDialog(context, dialog, options);
    const QVariant answer = co_await std::move(shown);
    const QVariantList texts = answer.toList();
    // Cancelling gives an empty list. The cart is tested again because it may have been locked or
    // destroyed while the dialog was open.
    if (texts.size() != 2 || !target || target->refuseWhileLocked()) co_return;
    // Both optionals hold a value even when the field is empty, so hold() gets an empty text here,
    // whereas resumeHeld() passes no label or notes.
    const std::optional<QString> label = texts.at(0).toString();
    const std::optional<QString> notes = texts.at(1).toString();
    auto holding = env.sales().hold(*target, label, notes);
    co_await std::move(holding);
    if (!target) co_return;
    // Cleared after the sale is stored: if hold() throws, the cart keeps its lines.
    target->clear();
    env.data().refresh();
    if (screen) kit::toast(screen, t("held_saved"));
}

// ---- Held row -------------------------------------------------------------------------------

HeldRow::HeldRow(const QJsonObject& entry, const core::Store& store, QWidget* parent) : QWidget(parent), entry_(entry)
{
    setObjectName(QStringLiteral("heldRow"));
    setCursor(Qt::PointingHandCursor);
    const bool error = entry.value(QStringLiteral("state")).toString() == QLatin1String("error");
    const bool local = entry.value(QStringLiteral("source")).toString() == QLatin1String("local");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(14);
    QLabel* icon = error ? kit::iconLabel(kWarningGlyph, 24, col(kDarkOrange)) : kit::iconLabel(kHoldGlyph, 24);
    icon->setObjectName(error ? QStringLiteral("heldWarning") : QStringLiteral("heldIcon"));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    title_ = kit::plainLabel(heldRowTitle(entry, true), kit::TextRole::titleSmall);
    title_->setObjectName(QStringLiteral("heldTitle"));
    title_->setWordWrap(true);
    atStart(title_);
    text->addWidget(title_);
    // Left empty here: refreshSummary() fills it at the end of the constructor and again whenever
    // the row opens or closes.
    summary_ = kit::plainLabel(QString(), kit::TextRole::bodyMedium);
    summary_->setObjectName(QStringLiteral("heldSummary"));
    summary_->setCursor(Qt::PointingHandCursor);
    atStart(summary_);
    text->addWidget(summary_);
    QStringList when;
    // A missing time or name is left out together with its separator, so either can stand alone.
    if (const std::optional<QDateTime> at = heldSavedAt(entry)) when << core::formatDateTime(*at);
    const QString heldBy = core::jsonText(entry.value(QStringLiteral("heldBy")));
    if (!heldBy.isEmpty()) when << heldBy;
    time_ = kit::plainLabel(when.join(QStringLiteral(" · ")), kit::TextRole::bodySmall);
    time_->setObjectName(QStringLiteral("heldTime"));
    time_->setWordWrap(true);
    atStart(time_);
    text->addWidget(time_);
    QString state;
    // An error takes precedence over the local source: an entry with both shows the error text,
    // not the queued one. With neither, the label is hidden.
    if (error) state = t("fl_held_device_only") + core::colon() + core::jsonText(entry.value(QStringLiteral("error")));
    else if (local) state = t("fl_held_queued");
    state_ = kit::plainLabel(state, kit::textFont(14, 500), kDarkOrange);
    state_->setObjectName(QStringLiteral("heldState"));
    state_->setWordWrap(true);
    atStart(state_);
    state_->setVisible(!state.isEmpty());
    text->addWidget(state_);

    // The lines are built with the row and start hidden, so opening it only changes their
    // visibility. Their names are looked up now, and later catalog changes do not reach them until
    // the row is rebuilt.
    lines_ = new QWidget;
    lines_->setObjectName(QStringLiteral("heldLines"));
    auto* lines = new QVBoxLayout(lines_);
    lines->setContentsMargins(0, 6, 0, 0);
    lines->setSpacing(4);
    for (const QJsonValue& value : entry.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject line = value.toObject();
        auto* item = new QHBoxLayout;
        item->setSpacing(12);
        QLabel* name = kit::plainLabel(lineName(line, store), kit::textFont(14, 400), kit::palette::ink);
        name->setWordWrap(true);
        atStart(name);
        item->addWidget(name, 1);
        QLabel* figures = kit::plainLabel(core::formatQty(core::asNum(line.value(QStringLiteral("quantity"))))
                                              + QStringLiteral(" × ")
                                              + unitMoney(core::asNum(line.value(QStringLiteral("unitPrice")))),
                                          kit::textFont(14, 400), kit::palette::muted);
        item->addWidget(figures, 0, Qt::AlignTop);
        lines->addLayout(item);
    }
    lines_->hide();
    text->addWidget(lines_);
    row->addLayout(text, 1);

    delete_ = new QToolButton;
    delete_->setObjectName(QStringLiteral("heldDelete"));
    delete_->setIcon(kit::icon(kBinGlyph, 20, col(kit::palette::ink)));
    delete_->setIconSize(QSize(20, 20));
    delete_->setFixedSize(40, 40);
    delete_->setAutoRaise(true);
    delete_->setToolTip(t("delete"));
    delete_->setCursor(Qt::PointingHandCursor);
    // The row does not delete anything itself: the sheet asks first and then removes the entry.
    connect(delete_, &QToolButton::clicked, this, &HeldRow::deleteAsked);
    row->addWidget(delete_, 0, Qt::AlignVCenter);
    refreshSummary();
}

void HeldRow::refreshSummary()
{
    const int count = int(entry_.value(QStringLiteral("lines")).toArray().size());
    summary_->setText(QString(expanded_ ? QStringLiteral("▴") : QStringLiteral("▾")) + QLatin1Char(' ')
                      + QString::number(count) + QLatin1Char(' ') + t("fl_lines") + QStringLiteral(" · ")
                      + core::formatMoney(heldEntryTotal(entry_), currency()));
}

// The flag is set first, because refreshSummary() reads it to choose the arrow.
void HeldRow::setExpanded(bool expanded)
{
    expanded_ = expanded;
    lines_->setVisible(expanded);
    refreshSummary();
}

// A tap on the summary opens or closes the lines, and a tap elsewhere in the row asks to resume
// the sale. A release outside the row does nothing.
void HeldRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The event's position is relative to the row, so it is converted to the label's own
    // coordinates before the test.
    const QPoint at = summary_->mapFrom(this, event->position().toPoint());
    if (summary_->rect().contains(at)) {
        setExpanded(!expanded_);
        return;
    }
    Q_EMIT resumeAsked();
}

void HeldRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A divider on the last pixel row: in a row 64 high it lies at y = 63.
    p.fillRect(QRect(0, height() - 1, width(), 1), col(kit::palette::line));
}

// ---- Held sheet -----------------------------------------------------------------------------

HeldSheet::HeldSheet(Cart& cart, HeldEnv env, QWidget* toastContext, QWidget* parent)
    : QWidget(parent), cart_(cart), env_(env), toastContext_(toastContext)
{
    setObjectName(QStringLiteral("heldSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* title = kit::plainLabel(t("v3_held_receipts"), kit::TextRole::titleLarge);
    title->setContentsMargins(16, 0, 48, 0);
    column->addWidget(title);
    empty_ = kit::plainLabel(t("held_empty"), kit::TextRole::bodyMedium);
    empty_->setObjectName(QStringLiteral("heldEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    kit::applyTextStyle(empty_, kit::textStyle(kit::TextRole::bodyMedium).withColor(col(kit::palette::muted)));
    column->addWidget(empty_, 1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listBox_ = new QWidget;
    // Ignored lets the box be narrower than its texts ask for. It then takes the width of the
    // viewport and long names wrap, which matters because there is no horizontal scroll bar.
    listBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    list_ = new QVBoxLayout(listBox_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    // The stretch stays last and takes up the free height, so a few rows keep to the top.
    list_->addStretch(1);
    scroll->setWidget(listBox_);
    kit::makeTransparent(scroll);
    scroll_ = scroll;
    column->addWidget(scroll, 1);
    // Changes made elsewhere reach the open sheet this way too. Having the sheet as receiver ends
    // the connection when it is destroyed.
    connect(&env_.sales(), &HeldSales::changed, this, &HeldSheet::rebuild);
    rebuild();
}

// The order is that on screen. The stretch at the end has no widget and is skipped by the cast.
QList<HeldRow*> HeldSheet::rows() const
{
    QList<HeldRow*> out;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* row = qobject_cast<HeldRow*>(list_->itemAt(i)->widget())) out << row;
    return out;
}

void HeldSheet::rebuild()
{
    // Rows that were open stay open.
    QSet<QString> open;
    // rows() returns its own list, so taking rows out of the layout does not disturb the loop.
    for (HeldRow* row : rows()) {
        if (row->expanded()) open.insert(core::jsonText(row->entry().value(QStringLiteral("id"))));
        list_->removeWidget(row);
        row->hide();
        // A rebuild may start inside a row's own signal, so the row is hidden now and deleted
        // later, when control is back in the event loop.
        row->deleteLater();
    }
    const QList<QJsonObject> all = env_.sales().all();
    empty_->setVisible(all.isEmpty());
    scroll_->setVisible(!all.isEmpty());
    int at = 0;
    for (const QJsonObject& entry : all) {
        auto* row = new HeldRow(entry, env_.shop(), listBox_);
        if (open.contains(core::jsonText(entry.value(QStringLiteral("id"))))) row->setExpanded(true);
        // The entry is captured by value: the row it came from may be replaced while the task
        // still runs.
        connect(row, &HeldRow::resumeAsked, this, [this, entry] { kit::detach(this, resume(entry)); });
        connect(row, &HeldRow::deleteAsked, this, [this, entry] { kit::detach(this, remove(entry)); });
        // "at" counts up from 0, so the rows keep the order of the entries and stay before the
        // stretch.
        list_->insertWidget(at++, row);
    }
}

// busy_ lets one resume run at a time, so a double tap does not restore the sale twice. What is
// needed after the wait is copied first, as the sheet may be closed meanwhile.
QCoro::Task<> HeldSheet::resume(QJsonObject entry)
{
    if (busy_) co_return;
    busy_ = true;
    QPointer<HeldSheet> self(this);
    QPointer<QWidget> screen = toastContext_;
    const HeldEnv env = env_;
    std::optional<int> dropped;
    try {
        auto going = resumeHeld(env, &cart_, entry, entry);
        dropped = co_await std::move(going);
    } catch (...) {
        // The sheet becomes usable again before the error goes on to the caller, so another try is
        // possible.
        if (self) {
            self->busy_ = false;
            Q_EMIT self->settled();
        }
        throw;
    }
    if (!self) co_return;
    busy_ = false;
    Q_EMIT settled();
    // Refused: the list stays open and nothing is said to be restored.
    if (!dropped) co_return;
    kit::Navigator::popFrom(this);
    // Shown on the widget given for toasts, because the sheet itself has just been closed.
    resumedToast(screen ? screen.data() : nullptr, *dropped);
}

// Does nothing while a resume is running. The rows are not touched here; rebuild() does that when
// HeldSales reports the change.
QCoro::Task<> HeldSheet::remove(QJsonObject entry)
{
    if (busy_) co_return;
    QPointer<HeldSheet> self(this);
    const HeldEnv env = env_;
    auto asked = confirmAsk(this, t("fl_discard_held"), heldRowTitle(entry, false), true);
    const bool yes = co_await std::move(asked);
    // If the sheet was closed during the question, nothing is removed, even after a yes.
    if (!self) co_return;
    if (yes) {
        auto removing = env.sales().remove(entry);
        co_await std::move(removing);
        env.data().refresh();
    }
    // Sent after a "no" as well, so it marks the end of the question and not a removal.
    if (self) Q_EMIT self->settled();
}

// ---- Opening ----------------------------------------------------------------------------------

QCoro::Task<> showHeld(QWidget* context, Cart* cart, HeldEnv env)
{
    if (!context || !cart) co_return;
    if (kit::isPc(context)) {
        auto* page = new HeldReceiptsPage(*cart, env, context);
        auto pushed = kit::AppRoute::push(context, page, kit::AppRoute::unlimited);
        co_await std::move(pushed);
        co_return;
    }
    // Not awaited: the sheet opens at once with the entries known so far and rebuilds when
    // HeldSales reports a change. A failed refresh leaves those entries in place.
    quietly(env.sales().refresh());
    auto* sheet = new HeldSheet(*cart, env, context);
    const QWidget* window = context->window();
    const int height = window ? window->height() : 600;
    // A window 800 high gives 640 - 48 = 592; one of 300 would give 192, so the minimum of 240
    // applies.
    sheet->setFixedHeight(std::max(240, int(height * 0.8) - 48));
    auto shown = kit::showAdaptiveModal(context, sheet, true, true);
    co_await std::move(shown);
}

}  // namespace till
