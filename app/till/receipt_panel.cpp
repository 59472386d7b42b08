/*
 * Shows a Cart as a list of rows with totals and buttons, and turns clicks into calls on that
 * Cart. The widgets keep no figures of their own: Cart::changed leads to ReceiptPanel::rebuild,
 * which reuses, makes or drops rows and then writes the totals anew. Edits that need a question
 * open a dialog and wait for it in a small coroutine, which checks that the cart is still there
 * before it writes the answer. What lies outside the cart, such as paying or holding, goes through
 * the callbacks in PanelActions.
 */
#include "till/receipt_panel.h"

#include "catalog/catalog_ui.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/till_data.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/product_thumb.h"
#include "kit/settings_kit.h"
#include "kit/text_labels.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "till/customer_picker.h"
#include "till/stem_search.h"
#include "till/till_dialogs.h"
#include "till/till_rules.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace till {

namespace {

using core::t;
// fromRgba keeps the alpha byte, which the QColor constructor for a QRgb would ignore. A colour
// passed here therefore needs its leading FF to be opaque, as the two constants below have.
QColor col(QRgb v) { return QColor::fromRgba(v); }

constexpr QRgb kOrange = 0xFFF79009;
constexpr QRgb kDeepRed = 0xFFD32F2F;

namespace glyph {
// These are private-use code points, to which Unicode assigns no character. They are meant for
// kit::icon and would not read as anything in ordinary text.
constexpr char32_t back = 0xE048;
constexpr char32_t held = 0xE086;      // clipboard list
constexpr char32_t hold = 0xE12E;      // pause
constexpr char32_t trash = 0xE18E;
constexpr char32_t minus = 0xE11C;
constexpr char32_t plus = 0xE13D;
constexpr char32_t move = 0xE334;      // folder input
constexpr char32_t rename = 0xE1F9;
constexpr char32_t duplicate = 0xE09E;
constexpr char32_t reset = 0xE148;
}  // namespace glyph

// Read from the session at each refresh instead of being stored in a widget, so a row shows the
// session's currency as of its last refresh.
QString currency() { return core::Session::instance().currency(); }

// With NoFocus a click leaves the keyboard focus where it was. Without a parent the button must be
// put into a layout soon, as the layout is what gives it an owner; LineRow passes itself to avoid
// that later change of parent.
QToolButton* iconButton(char32_t icon, const QColor& color, const QString& tip, int box = 36, int size = 18,
                        QWidget* parent = nullptr)
{
    auto* b = new QToolButton(parent);
    b->setIcon(kit::icon(icon, size, color));
    b->setIconSize(QSize(size, size));
    b->setFixedSize(box, box);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The square outlined step button of a line.
QToolButton* stepButton(char32_t icon, QWidget* parent = nullptr)
{
    // The empty tip is deliberate in the call's arguments: the glyph stands alone. Auto-raise, set
    // by iconButton, is switched off again so that the frame shows without the pointer over it.
    // Callers replace the object name with one for the button's role.
    QToolButton* b = iconButton(icon, col(kit::palette::ink), QString(), 36, 18, parent);
    b->setAutoRaise(false);
    b->setObjectName(QStringLiteral("stepButton"));
    kit::setKind(b, "step");
    return b;
}

// The look of an amount that can be tapped: plain text in the colour.
void setLinkColor(QPushButton* b, QRgb color)
{
    // The colour is translated into the name of a tone, so only these colours can be told apart.
    // Any other value, kOrange for example, comes out as ink; a new link colour needs its own
    // branch here.
    const char* tone = color == kit::palette::accent     ? "accent"
                     : color == kit::palette::errorRed ? "error"
                     : color == kit::palette::muted    ? "muted"
                                                       : "ink";
    kit::setLook(b, "link", QString::fromLatin1(tone));
}

// The colour is only the starting one. refreshTotals and GroupHeader::refresh call setLinkColor
// again when a figure becomes an override or stops being one.
QPushButton* linkButton(const QString& text, QRgb color, int px = 15, int weight = 600)
{
    auto* b = new QPushButton(text);
    kit::setButtonKind(b, kit::ButtonKind::text);
    b->setFont(kit::moneyFont(px, weight));
    setLinkColor(b, color);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel* moneyLabel(const QString& text, int px, QRgb color = kit::palette::ink, int weight = 700, QWidget* parent = nullptr)
{
    return kit::plainLabel(text, kit::moneyFont(px, weight), color, parent);
}

// The reset chip of an override: the reset glyph and the figure a reset
// brings back.
QToolButton* resetPill()
{
    // Made without a figure and without an action: the constructor of ReceiptPanel connects the
    // click, and refreshTotals fills in the text and decides whether the chip is visible.
    auto* b = new QToolButton;
    kit::setKind(b, "resetPill");
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIcon(kit::icon(glyph::reset, 14, col(kit::palette::accent)));
    b->setIconSize(QSize(14, 14));
    b->setFont(kit::moneyFont(12, 600));
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}


}  // namespace

// ---- LineRow ---------------------------------------------------------------------

LineRow::LineRow(Cart& cart, CartLinePtr line, core::TillData* tillData, QWidget* parent)
    : QWidget(parent), cart_(cart), line_(std::move(line)), tillData_(tillData)
{
    // The line may be null: prepareSpare builds such a row ahead of time, and setLine gives it its
    // line later. Until then nothing may call refresh or editPrice, because both dereference
    // line_.
    setObjectName(QStringLiteral("lineRow"));
    setCursor(Qt::PointingHandCursor);
    // The parts are made on the row itself: a part moved under a new parent
    // takes its style anew, and a scan makes a row.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    // Only the layout that is not for a PC has a picture. The choice is made once, here, so
    // takeSpare compares it with the current layout before it hands out a row made earlier.
    if (!kit::isPc(this)) {
        thumb_ = line_ ? new kit::ProductThumb(line_->item->imageUrl.value_or(QString()), line_->item->name, 8)
                       : new kit::ProductThumb(QString(), QString(), 8);
        thumb_->setFixedSize(56, 56);
        row->addWidget(thumb_, 0, Qt::AlignTop);
    }
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    title_ = kit::plainLabel(QString(), kit::textFont(15, 700), kit::palette::ink, this);
    title_->setWordWrap(true);
    text->addWidget(title_);
    auto* priceRow = new QHBoxLayout;
    priceRow->setSpacing(8);
    price_ = kit::plainLabel(QString(), kit::moneyFont(13, 500), kit::palette::muted, this);
    oldPrice_ = kit::plainLabel(QString(), kit::moneyFont(13, 500), kOrange, this);
    QFont struck = oldPrice_->font();
    // The font is copied, changed and set back, since font() gives a constant reference. Only the
    // old price is struck through; the current price keeps its plain font.
    struck.setStrikeOut(true);
    oldPrice_->setFont(struck);
    price_->setWordWrap(false);
    oldPrice_->setWordWrap(false);
    priceRow->addWidget(price_);
    priceRow->addStretch(1);
    text->addLayout(priceRow);
    // The catalog price, struck through, under an edited price.
    text->addWidget(oldPrice_);
    warning_ = kit::plainLabel(QString(), kit::textFont(12, 600), kit::palette::errorRed, this);
    text->addWidget(warning_);
    row->addLayout(text, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    total_ = moneyLabel(QString(), 15, kit::palette::ink, 700, this);
    total_->setWordWrap(false);
    total_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    right->addWidget(total_);
    auto* steps = new QHBoxLayout;
    steps->setSpacing(4);
    minus_ = stepButton(glyph::minus, this);
    minus_->setObjectName(QStringLiteral("minusButton"));
    qty_ = moneyLabel(QString(), 14, kit::palette::ink, 600, this);
    qty_->setWordWrap(false);
    qty_->setAlignment(Qt::AlignCenter);
    qty_->setMinimumWidth(40);
    qty_->setFixedHeight(36);
    kit::setKind(qty_, "qtyBox");
    plus_ = stepButton(glyph::plus, this);
    plus_->setObjectName(QStringLiteral("plusButton"));
    // Shares its place with the bin: refresh shows one or the other. The menu starts empty and is
    // filled on aboutToShow, so it lists the groups as they are when it opens and not as they were
    // when the row was made.
    move_ = iconButton(glyph::move, col(kit::palette::muted), t("fl_move_to_group"), 36, 18, this);
    move_->setPopupMode(QToolButton::InstantPopup);
    move_->setMenu(new QMenu(move_));
    connect(move_->menu(), &QMenu::aboutToShow, this, &LineRow::fillMoveMenu);
    bin_ = iconButton(glyph::trash, col(kit::palette::muted), t("delete"), 36, 18, this);
    steps->addWidget(minus_);
    steps->addWidget(qty_);
    steps->addWidget(plus_);
    steps->addWidget(move_);
    steps->addWidget(bin_);
    right->addLayout(steps);
    row->addLayout(right);

    // The handlers read line_ when they are clicked, not when they are connected. That is why a
    // spare row, connected while its line was still null, works on the right line after setLine.
    connect(minus_, &QToolButton::clicked, this, [this] { removeOrDecrement(this, cart_, line_); });
    connect(plus_, &QToolButton::clicked, this, [this] { cart_.setQty(line_, line_->quantity + 1); });
    connect(bin_, &QToolButton::clicked, this, [this] { removeOrDecrement(this, cart_, line_, true); });
    // A spare row has nothing to show yet; its first refresh comes from setLine.
    if (line_) refresh();
}

void LineRow::setLine(CartLinePtr line)
{
    // The line must not be null from here on, as the picture and refresh both read its item. The
    // cast holds because the constructor puts nothing but a ProductThumb into thumb_, and a row
    // without a picture skips it.
    line_ = std::move(line);
    if (auto* thumb = static_cast<kit::ProductThumb*>(thumb_))
        thumb->setProduct(line_->item->imageUrl.value_or(QString()), line_->item->name);
    // showTitle works with widths of 80 or more, so -1 matches none of them and the title is sure
    // to be measured for the new line.
    titleWidth_ = -1;
    titleText_.clear();
    refresh();
}

void LineRow::refresh()
{
    // Rewrites every figure of the row from the line and the till data. It is called for a kept
    // row at each rebuild, so it must leave no trace of the former state: each label is either set
    // and shown or hidden.
    const core::Item& item = *line_->item;
    const QString cur = currency();
    const QString locationId = core::Session::instance().locationId();
    // Without till data nothing counts as reserved and no item counts as unavailable.
    const double reserved = tillData_ ? tillData_->reservedOf(item.variantId) : 0.0;
    // Remembered before it is overwritten, to tell at the end whether the tint drawn by paintEvent
    // has to change.
    const bool wasUnavailable = unavailable_;
    unavailable_ = tillData_ && tillData_->dead().contains(item.variantId);
    const std::optional<double> left = stockLeft(*line_, locationId, reserved);

    showTitle();
    price_->setText(core::formatMoney(line_->unitPrice, cur) + QStringLiteral(" × ") + core::formatQty(line_->quantity));
    const bool edited = line_->priceEdited();
    oldPrice_->setVisible(edited);
    if (edited) oldPrice_->setText(core::formatMoney(item.price, cur));
    // Unavailability comes before the stock warning: an item that is both shows only the first, in
    // red.
    if (unavailable_) {
        warning_->setText(t("fl_item_unavailable"));
        kit::setTextColor(warning_, kit::palette::errorRed);
        warning_->show();
    } else if (lowStock(*line_, left, unavailable_)) {
        // left is dereferenced here, so lowStock must answer true only when there is a figure. A
        // left of 3 is shown in orange, a left of -2 in red.
        warning_->setText(t("stock") + core::colon() + core::formatQty(*left));
        kit::setTextColor(warning_, *left < 0 ? kit::palette::errorRed : kOrange);
        warning_->show();
    } else {
        warning_->hide();
    }
    total_->setText(core::formatMoney(line_->amount(), cur));
    qty_->setText(core::formatQty(line_->quantity));
    // While the cart shows groups the row offers moving in place of the bin. The minus button
    // stays in both cases, so a line can still be taken down.
    const bool groups = !cart_.shownGroups().isEmpty();
    move_->setVisible(groups);
    bin_->setVisible(!groups);
    // The labels repaint themselves when their text changes; the row's own
    // painting follows only its availability.
    if (unavailable_ != wasUnavailable) update();
}

void LineRow::resizeEvent(QResizeEvent* event)
{
    // The cut of the title depends on the label's width. A spare row can be resized before it has
    // a line, hence the check.
    QWidget::resizeEvent(event);
    if (line_) showTitle();
}

// The title on at most two lines, cut with an ellipsis; measured again only
// when the title or the room changed.
void LineRow::showTitle()
{
    const QString title = line_->item->title();
    // A label that has not been laid out yet may report a very small width; the floor of 80 keeps
    // the title from being cut to almost nothing.
    const int w = std::max(80, title_->width());
    if (w == titleWidth_ && title == titleText_) return;
    titleWidth_ = w;
    titleText_ = title;
    // Two lines' worth of room, less some slack for the space lost where the first line breaks
    // between words: a label 200 wide allows 200 * 2 - 16 = 384.
    title_->setText(QFontMetrics(title_->font()).elidedText(title, Qt::ElideRight, w * 2 - 16));
}

// The groups a line may move to, and a new one.
void fillMoveMenu(QMenu* menu, Cart& cart, const CartLinePtr& line)
{
    // Shared by both kinds of row and run each time a menu opens. clear deletes the actions the
    // menu owns, and their connections go with them, so repeated openings do not pile up handlers.
    menu->clear();
    // The actions outlive this call, so they hold the cart by a guarded pointer and the line by a
    // shared one. Choosing an action after the cart is gone does nothing.
    QPointer<Cart> target(&cart);
    for (const QString& group : cart.shownGroups()) {
        // A line without a group matches none of the names and is offered all of them; a line in a
        // group is offered the others. The entry for a new group is added in both cases.
        if (line->group == group) continue;
        QAction* a = menu->addAction(group);
        QObject::connect(a, &QAction::triggered, menu, [target, line, group] {
            if (target) target->moveLine(line, group);
        });
    }
    QAction* fresh = menu->addAction(t("fl_new_group"));
    QObject::connect(fresh, &QAction::triggered, menu, [target, line] {
        if (target) target->moveLineToNewGroup(line, t("fl_group"));
    });
}

// The prefix is needed: inside the class the plain name finds this method, which takes no
// arguments, and hides the free function.
void LineRow::fillMoveMenu() { till::fillMoveMenu(move_->menu(), cart_, line_); }

// ---- BouquetRow -------------------------------------------------------------------------

BouquetRow::BouquetRow(Cart& cart, CartLinePtr line, QWidget* parent, core::Store* store)
    : QWidget(parent), cart_(cart), line_(std::move(line)), store_(store)
{
    // Unlike LineRow this row needs its line from the start, because the picture and the refresh
    // at the end read it. The widgets are made without a parent and get one from the layouts.
    setObjectName(QStringLiteral("bouquetRow"));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const QString image = line_->item->imageUrl.value_or(QString());
    if (image.isEmpty()) {
        // A bouquet without a picture: a pink flower.
        QLabel* flower = kit::iconLabel(0xE2D4, 24, QColor(0xEC, 0x40, 0x7A));
        flower->setFixedSize(40, 40);
        row->addWidget(flower);
    } else {
        auto* thumb = new kit::ProductThumb(image, line_->item->name, 8);
        thumb->setFixedSize(40, 40);
        row->addWidget(thumb);
    }
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    title_ = kit::plainLabel(QString(), kit::textFont(15, 700), kit::palette::ink);
    price_ = kit::plainLabel(QString(), kit::moneyFont(13, 500), kit::palette::muted);
    price_->setWordWrap(false);
    text->addWidget(title_);
    text->addWidget(price_);
    row->addLayout(text, 1);
    QToolButton* minus = stepButton(glyph::minus);
    minus->setObjectName(QStringLiteral("minusButton"));
    qty_ = moneyLabel(QString(), 14, kit::palette::ink, 600);
    qty_->setAlignment(Qt::AlignCenter);
    qty_->setMinimumWidth(28);
    QToolButton* plus = stepButton(glyph::plus);
    plus->setObjectName(QStringLiteral("plusButton"));
    move_ = iconButton(glyph::move, col(kit::palette::muted), t("fl_move_to_group"));
    // A click opens the menu directly. As in LineRow it is filled on opening, from the groups of
    // that moment.
    move_->setPopupMode(QToolButton::InstantPopup);
    move_->setMenu(new QMenu(move_));
    connect(move_->menu(), &QMenu::aboutToShow, this, [this] { till::fillMoveMenu(move_->menu(), cart_, line_); });
    row->addWidget(minus);
    row->addWidget(qty_);
    row->addWidget(plus);
    row->addWidget(move_);
    column->addLayout(row);
    toggle_ = new QPushButton;
    toggle_->setObjectName(QStringLiteral("compositionToggle"));
    kit::setButtonKind(toggle_, kit::ButtonKind::text);
    toggle_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(toggle_, 0, Qt::AlignLeading);
    // The contents are made by rebuildStems and thrown away at each refresh; only this box and its
    // layout stay.
    stemsBox_ = new QWidget;
    auto* stems = new QVBoxLayout(stemsBox_);
    // The indent of 50 is the picture's 40 plus the row's spacing of 10, so the stems start under
    // the title.
    stems->setContentsMargins(50, 0, 0, 0);
    stems->setSpacing(2);
    column->addWidget(stemsBox_);
    connect(minus, &QToolButton::clicked, this, [this] { removeOrDecrement(this, cart_, line_); });
    connect(plus, &QToolButton::clicked, this, [this] { cart_.setQty(line_, line_->quantity + 1); });
    connect(toggle_, &QPushButton::clicked, this, [this] { setExpanded(!expanded_); });
    refresh();
}

void BouquetRow::setExpanded(bool expanded)
{
    // Only the flag is stored. refresh then sets the arrow and the caption of the toggle and
    // builds or removes the stems.
    expanded_ = expanded;
    refresh();
}

void BouquetRow::refresh()
{
    const QString cur = currency();
    title_->setText(line_->item->title());
    price_->setText(core::formatMoney(line_->unitPrice, cur) + QStringLiteral(" × ") + core::formatQty(line_->quantity));
    qty_->setText(core::formatQty(line_->quantity));
    move_->setVisible(!cart_.shownGroups().isEmpty());
    // Parts taken down to zero stay in the line but are neither counted nor listed: quantities of
    // 5, 0 and 3 give a caption ending in "(2)". rebuildStems skips the same parts, so the number
    // agrees with the rows.
    int shown = 0;
    if (line_->parts)
        for (const BouquetPartPtr& p : *line_->parts) shown += p->quantity > 0 ? 1 : 0;
    toggle_->setIcon(kit::icon(expanded_ ? kit::icons::chevronUp : kit::icons::chevronDown, 16, col(kit::palette::accent)));
    toggle_->setText(expanded_ ? t("hide_composition") : t("composition") + QStringLiteral(" (%1)").arg(shown));
    rebuildStems();
    update();
}

void BouquetRow::rebuildStems()
{
    // Starts from nothing each time. A click on a stem's button can lead back here through the
    // cart's change, so the old widgets are deleted later, not at once: the button, and the
    // handler still running with its captures, must outlive this call.
    auto* layout = static_cast<QVBoxLayout*>(stemsBox_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop; hiding at once keeps the old stems from showing
            // among the new ones.
            w->hide();
            w->deleteLater();
        }
        // A layout item does not own its widget, so the two are disposed of separately.
        delete item;
    }
    stems_.clear();
    stemsBox_->setVisible(expanded_);
    // A closed row stays empty, which spares making widgets nobody sees. A line without parts gets
    // no button for adding a flower either.
    if (!expanded_ || !line_->parts) return;
    const QString cur = currency();
    // The handlers below keep these copies and not the row's members. The shared pointers keep the
    // line and the part alive even when the cart has let go of them, which is why membership is
    // checked before an answer is written.
    QPointer<Cart> cart(&cart_);
    const CartLinePtr line = line_;
    for (const BouquetPartPtr& part : *line_->parts) {
        if (part->quantity <= 0) continue;
        auto* stem = new QWidget;
        stem->setObjectName(QStringLiteral("stemRow"));
        auto* r = new QHBoxLayout(stem);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(4);
        QLabel* name = kit::plainLabel(part->title(), kit::textFont(13, 500), kit::palette::ink);
        name->setWordWrap(true);
        r->addWidget(name, 1);
        QPushButton* price = linkButton(core::formatMoney(part->unitPrice, cur), kit::palette::accent, 13, 600);
        price->setObjectName(QStringLiteral("stemPrice"));
        connect(price, &QPushButton::clicked, this, [this, cart, line, part] {
            auto asked = askAmount(this, t("price") + core::colon() + part->title(), part->unitPrice);
            // The coroutine takes what it needs as parameters, because those are copied into its
            // frame. Captures would live in the lambda object, which is destroyed at the end of
            // this statement, while the coroutine still waits for the dialog.
            [](QPointer<Cart> cart, CartLinePtr line, BouquetPartPtr part, QCoro::Task<std::optional<double>> asked) -> QCoro::Task<> {
                const std::optional<double> answer = co_await std::move(asked);
                // No answer means that nothing is changed. By the time one comes the cart may be
                // gone or the line removed, and then the answer is dropped.
                if (answer && cart && cart->lines().contains(line)) cart->setPartPrice(line, part, *answer);
            }(cart, line, part, std::move(asked));
        });
        r->addWidget(price);
        QToolButton* minus = iconButton(glyph::minus, col(kit::palette::ink), QString(), 30, 16);
        minus->setObjectName(QStringLiteral("stemMinus"));
        connect(minus, &QToolButton::clicked, this, [this, cart, line, part] {
            if (!cart) return;
            // Kept for the undo, since the part itself holds only the new quantity after the next
            // call.
            const double before = part->quantity;
            cart->setPartQty(line, part, before - 1);
            // The quantity is read back from the part instead of being worked out here. Going from
            // 1 to 0 makes the stem vanish from the list, so an undo is offered that sets 1 again;
            // going from 3 to 2 shows no toast.
            if (part->quantity <= 0)
                undoToast(this, part->title(), [cart, line, part, before] {
                    if (cart && cart->lines().contains(line)) cart->setPartQty(line, part, before);
                });
        });
        r->addWidget(minus);
        r->addWidget(moneyLabel(core::formatQty(part->quantity), 13, kit::palette::ink, 600));
        QToolButton* plus = iconButton(glyph::plus, col(kit::palette::ink), QString(), 30, 16);
        plus->setObjectName(QStringLiteral("stemPlus"));
        // The quantity is read at the click, so it builds on whatever the part holds by then.
        connect(plus, &QToolButton::clicked, this, [cart, line, part] {
            if (cart) cart->setPartQty(line, part, part->quantity + 1);
        });
        r->addWidget(plus);
        layout->addWidget(stem);
        stems_ << stem;
    }
    // Comes after the stems and is rebuilt together with them, so it stays last in the box.
    auto* add = new QPushButton(kit::icon(glyph::plus, 16, col(kit::palette::accent)), t("add_flower"));
    add->setObjectName(QStringLiteral("addFlower"));
    kit::setButtonKind(add, kit::ButtonKind::text);
    add->setFocusPolicy(Qt::NoFocus);
    connect(add, &QPushButton::clicked, this, [this] { kit::detach(this, addFlower()); });
    layout->addWidget(add, 0, Qt::AlignLeading);
}

QCoro::Task<> BouquetRow::addFlower()
{
    // A member coroutine keeps only a bare pointer to its row, and the row may be deleted during
    // the search. The cart and the line are therefore copied before the wait, and no member is
    // touched after it.
    QPointer<Cart> cart(&cart_);
    const CartLinePtr line = line_;
    auto picked = StemSearch::pick(this, store_.data());
    const core::ItemPtr item = co_await std::move(picked);
    // A null item means that nothing was picked. The other two checks are for a cart or a line
    // that went away during the search.
    if (item && cart && cart->lines().contains(line)) cart->addPart(line, *item);
}

void BouquetRow::editPrice()
{
    // Copies the cart and the line for the same reason as addFlower. The dialog starts from the
    // current unit price, and the answer goes to setUnitPrice for the whole bouquet, not to one of
    // its parts.
    QPointer<Cart> cart(&cart_);
    CartLinePtr line = line_;
    auto asked = askAmount(this, t("price"), line->unitPrice);
    [](QPointer<Cart> cart, CartLinePtr line, QCoro::Task<std::optional<double>> asked) -> QCoro::Task<> {
        const std::optional<double> answer = co_await std::move(asked);
        if (answer && cart && cart->lines().contains(line)) cart->setUnitPrice(line, *answer);
    }(cart, line, std::move(asked));
}

void BouquetRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must be inside the row, so a press that is dragged away and let go elsewhere
    // opens nothing. The buttons handle their own clicks, which do not arrive here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) editPrice();
    QWidget::mouseReleaseEvent(event);
}

void BouquetRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(col(kit::palette::rowRule));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

void LineRow::editPrice()
{
    QPointer<LineRow> self(this);
    // A rebuild may delete this row while the dialog is open, so the coroutine is given the cart
    // and the line and never the row.
    QPointer<Cart> cart(&cart_);
    CartLinePtr line = line_;
    auto asked = askAmount(this, t("price"), line->unitPrice);
    [](QPointer<Cart> cart, CartLinePtr line, QCoro::Task<std::optional<double>> asked) -> QCoro::Task<> {
        const std::optional<double> answer = co_await std::move(asked);
        // contains compares pointers: it asks for this very line, not for one with the same
        // product.
        if (!answer || !cart || !cart->lines().contains(line)) co_return;
        cart->setUnitPrice(line, *answer);
    }(cart, line, std::move(asked));
}

void LineRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The whole row acts as a button for its price, with the same rule for releases as BouquetRow.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) editPrice();
    QWidget::mouseReleaseEvent(event);
}

void LineRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The tint is laid down before the rule, so the line at the bottom keeps its full colour. An
    // alpha of 0.06 leaves the text readable over it.
    if (unavailable_) {
        QColor faint = col(kit::palette::errorRed);
        faint.setAlphaF(0.06f);
        p.fillRect(rect(), faint);
    }
    p.setPen(col(kit::palette::rowRule));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

// ---- GroupHeader -------------------------------------------------------------------

GroupHeader::GroupHeader(Cart& cart, const QString& label, QWidget* parent) : QWidget(parent), cart_(cart), label_(label)
{
    // The label is the key under which the cart knows the group: each handler passes it on, and
    // active and refresh look the group up by it. It is not changed in the life of a header;
    // rebuildList makes another header for another name.
    setObjectName(QStringLiteral("groupHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);
    name_ = new QPushButton(label);
    kit::setButtonKind(name_, kit::ButtonKind::text);
    name_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(name_);
    badge_ = kit::plainLabel(t("fl_group_active"), kit::textFont(11, 700), kit::palette::white);
    kit::setKind(badge_, "groupBadge");
    row->addWidget(badge_);
    row->addStretch(1);
    rename_ = iconButton(glyph::rename, col(kit::palette::muted), t("fl_rename_group"), 32, 16);
    duplicate_ = iconButton(glyph::duplicate, col(kit::palette::muted), t("fl_duplicate_group"), 32, 16);
    delete_ = iconButton(glyph::trash, col(kDeepRed), t("fl_delete_group"), 32, 16);
    reset_ = iconButton(glyph::reset, col(kit::palette::accent), QString(), 28, 14);
    price_ = linkButton(QString(), kit::palette::muted, 14);
    for (QWidget* w : std::initializer_list<QWidget*>{rename_, duplicate_, delete_, reset_, price_}) row->addWidget(w);

    // A click on the name only makes the group the active one. The badge and the tint follow when
    // the header is refreshed.
    connect(name_, &QPushButton::clicked, this, [this] { cart_.setActiveGroup(label_); });
    connect(rename_, &QToolButton::clicked, this, [this] {
        QPointer<Cart> cart(&cart_);
        // The old name is copied because the header may be gone when the dialog is answered. The
        // cart needs it to find the group that gets the new one.
        const QString old = label_;
        auto asked = askText(this, t("fl_rename_group"), old);
        [](QPointer<Cart> cart, QString old, QCoro::Task<std::optional<QString>> asked) -> QCoro::Task<> {
            const std::optional<QString> answer = co_await std::move(asked);
            if (answer && cart) cart->renameGroup(old, *answer);
        }(cart, old, std::move(asked));
    });
    connect(duplicate_, &QToolButton::clicked, this, [this] {
        QPointer<Cart> cart(&cart_);
        const QString group = label_;
        QString message = t("fl_duplicate_group_q");
        message.replace(QStringLiteral("{label}"), group);
        auto asked = confirmAsk(this, t("fl_duplicate_group"), message);
        [](QPointer<Cart> cart, QString group, QCoro::Task<bool> asked) -> QCoro::Task<> {
            // A refusal and a cart that has gone away both end here without a copy being made.
            const bool yes = co_await std::move(asked);
            if (yes && cart) cart->duplicateGroup(group, core::tr(QStringLiteral("fl_copy_suffix")));
        }(cart, group, std::move(asked));
    });
    connect(delete_, &QToolButton::clicked, this, [this] {
        QPointer<Cart> cart(&cart_);
        const QString group = label_;
        // Counts lines, not pieces: a line of 12 roses and a line of 1 ribbon make 2 in the
        // question.
        int n = 0;
        for (const CartLinePtr& l : cart_.lines())
            if (l->group == group) ++n;
        QString message = t("fl_delete_group_q");
        message.replace(QStringLiteral("{label}"), group).replace(QStringLiteral("{n}"), QString::number(n));
        auto asked = confirmAsk(this, t("fl_delete_group"), message, true);
        [](QPointer<Cart> cart, QString group, QCoro::Task<bool> asked) -> QCoro::Task<> {
            const bool yes = co_await std::move(asked);
            if (yes && cart) cart->deleteGroup(group);
        }(cart, group, std::move(asked));
    });
    // An empty optional takes the fixed price away, and the group is again worth the sum of its
    // lines.
    connect(reset_, &QToolButton::clicked, this, [this] { cart_.setGroupPrice(label_, std::nullopt); });
    connect(price_, &QPushButton::clicked, this, [this] {
        // Stays 0 when the cart gives no sum for this group. The figures are taken at the click
        // and passed to the coroutine by value, so the answer is compared with what the dialog was
        // opened on.
        double raw = 0;
        for (const GroupSum& s : cart_.rawGroupSums())
            if (s.name == label_) raw = s.sum;
        // A fixed price, where there is one, is what the header shows and so what the dialog
        // starts from; otherwise it is the sum of the lines.
        const auto pin = cart_.groupPrices().constFind(label_);
        const double initial = pin != cart_.groupPrices().cend() ? *pin : raw;
        QPointer<Cart> cart(&cart_);
        const QString group = label_;
        auto asked = askAmount(this, t("price") + core::colon() + group, initial);
        [](QPointer<Cart> cart, QString group, double raw, double shown,
           QCoro::Task<std::optional<double>> asked) -> QCoro::Task<> {
            const std::optional<double> answer = co_await std::move(asked);
            // Ok on the figure as shown (in whole units) changes nothing.
            if (!answer || !cart || *answer == shown) co_return;
            // Typing the sum of the lines removes the fixed price instead of fixing that same
            // figure. With lines of 1500 and a fixed price of 1400, the answer 1400 changes
            // nothing, 1500 goes back to the sum and 1300 becomes the new price.
            if (*answer == raw) cart->setGroupPrice(group, std::nullopt);
            else cart->setGroupPrice(group, *answer);
        }(cart, group, raw, shownAmount(initial), std::move(asked));
    });
    refresh();
}

// Asked of the cart each time and not stored, so when another group becomes active this header
// needs only a refresh to lose its mark.
bool GroupHeader::active() const { return cart_.activeGroup() == label_; }

void GroupHeader::refresh()
{
    const bool on = active();
    kit::setLook(name_, "groupName", on ? QStringLiteral("accent") : QStringLiteral("ink"));
    badge_->setVisible(on);
    // The same look-up as in the price handler: a group missing from the sums counts as 0.
    double raw = 0;
    for (const GroupSum& s : cart_.rawGroupSums())
        if (s.name == label_) raw = s.sum;
    const auto pin = cart_.groupPrices().constFind(label_);
    const bool pinned = pin != cart_.groupPrices().cend();
    // A group worth nothing shows no price and no reset, even when a price is fixed for it. The
    // tip of the reset button names the sum that would come back.
    price_->setVisible(raw > 0);
    reset_->setVisible(raw > 0 && pinned);
    reset_->setToolTip(core::groupDigits(raw));
    price_->setText(core::formatMoney(pinned ? *pin : raw, currency()));
    // The accent colour marks a fixed price, as it does for a fixed final total in refreshTotals.
    setLinkColor(price_, pinned ? kit::palette::accent : kit::palette::muted);
    // paintEvent asks active for its tint, so the header is repainted at each refresh, whether or
    // not the labels changed.
    update();
}

void GroupHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (active()) {
        QColor faint = col(kit::palette::accent);
        faint.setAlphaF(0.06f);
        p.fillRect(rect(), faint);
    }
}

// ---- ReceiptPanel ---------------------------------------------------------------------

ReceiptPanel::ReceiptPanel(Cart& cart, PanelActions actions, core::Store* store, core::TillData* tillData, QWidget* parent)
    : QWidget(parent), cart_(cart), actions_(std::move(actions)), store_(store), tillData_(tillData)
{
    // Builds the fixed frame once: header, buttons, customer, list, totals, then the pay and order
    // buttons. Whatever depends on the cart is left blank here and filled by the rebuild at the
    // end, which is why that call and the connections come last.
    setObjectName(QStringLiteral("receiptPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget;
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(12, 10, 12, 8);
    topColumn->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    back_ = iconButton(glyph::back, col(kit::palette::ink), t("back"), 40, 22);
    back_->setObjectName(QStringLiteral("panelBack"));
    // Settled once: a panel made without a way back does not show the button later. The callbacks
    // in actions_ may each be empty, so they are tested before they are called.
    back_->setVisible(bool(actions_.back));
    connect(back_, &QToolButton::clicked, this, [this] {
        if (actions_.back) actions_.back();
    });
    header->addWidget(back_);
    QLabel* title = kit::plainLabel(t("receipt_title"), kit::textFont(22, 800), kit::palette::ink);
    header->addWidget(title, 1);
    heldMenu_ = iconButton(glyph::held, col(kit::palette::ink), QString(), 40, 22);
    heldMenu_->setObjectName(QStringLiteral("heldMenuButton"));
    heldMenu_->setPopupMode(QToolButton::InstantPopup);
    heldMenu_->setMenu(new QMenu(heldMenu_));
    connect(heldMenu_->menu(), &QMenu::aboutToShow, this, [this] { heldMenuActions(); });
    heldBadge_ = kit::plainLabel(QString(), kit::textFont(11, 700), kit::palette::white, heldMenu_);
    heldBadge_->setObjectName(QStringLiteral("heldBadge"));
    heldBadge_->setAlignment(Qt::AlignCenter);
    kit::setKind(heldBadge_, "heldBadge");
    // The badge is a child of the button and in no layout, so its place is given by hand: 22 + 18
    // = 40 puts its right edge on that of the button, which is 40 wide.
    heldBadge_->setGeometry(22, 0, 18, 16);
    header->addWidget(heldMenu_);
    topColumn->addLayout(header);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    hold_ = new QPushButton(kit::icon(glyph::hold, 18, col(kit::palette::ink)), t("hold_short"));
    clear_ = new QPushButton(kit::icon(glyph::trash, 18, col(kit::palette::ink)), t("clear"));
    for (QPushButton* b : {hold_, clear_}) {
        kit::setButtonKind(b, kit::ButtonKind::outlined);
        b->setMinimumHeight(44);
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b, 1);
    }
    hold_->setObjectName(QStringLiteral("holdButton"));
    clear_->setObjectName(QStringLiteral("clearButton"));
    connect(hold_, &QPushButton::clicked, this, [this] {
        if (actions_.hold) actions_.hold();
    });
    connect(clear_, &QPushButton::clicked, this, [this] { cart_.clear(); });
    topColumn->addLayout(buttons);
    // Gets the same cart as the panel; rebuild refreshes it along with the rest.
    customer_ = new CustomerPicker(cart_, store_);
    topColumn->addWidget(customer_);
    column->addWidget(top);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listBox_ = new QWidget;
    listBox_->setObjectName(QStringLiteral("receiptList"));
    // The rows take the width of the panel, never more.
    listBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A list grown by a line repaints only what it gained: its rows stay
    // where they are.
    listBox_->setAttribute(Qt::WA_StaticContents);
    listLayout_ = new QVBoxLayout(listBox_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    scroll_->setWidget(listBox_);
    kit::makeTransparent(scroll_);
    column->addWidget(scroll_, 1);
    // Takes the same stretch as the scroll area. rebuildList shows exactly one of the two, so the
    // panel's bottom stays in place when the cart becomes empty.
    empty_ = kit::plainLabel(t("cart_empty"), kit::textFont(15, 500), kit::palette::muted);
    empty_->setObjectName(QStringLiteral("cartEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);
    // Not added to a layout here. rebuildList puts it below the rows and takes the layout round it
    // away again, while the button itself is kept.
    addGroup_ = new QPushButton(kit::icon(glyph::plus, 16, col(kit::palette::accent)), t("fl_add_group"));
    addGroup_->setObjectName(QStringLiteral("addGroupButton"));
    kit::setButtonKind(addGroup_, kit::ButtonKind::outlined);
    addGroup_->setFocusPolicy(Qt::NoFocus);
    connect(addGroup_, &QPushButton::clicked, this, [this] { cart_.addGroup(t("fl_group")); });

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto* bottom = new QWidget;
    // Kept as a member because placeTotals takes the totals out of this layout and puts them back
    // at its top.
    bottomLayout_ = new QVBoxLayout(bottom);
    bottomLayout_->setContentsMargins(12, 8, 12, 12);
    bottomLayout_->setSpacing(6);

    // One block that has two homes: above the total at the bottom, or at the end of the scrolled
    // list when the panel is low. The big total and the buttons do not move with it.
    totals_ = new QWidget;
    totals_->setObjectName(QStringLiteral("totalsBlock"));
    auto* totalsColumn = new QVBoxLayout(totals_);
    totalsColumn->setContentsMargins(0, 0, 0, 0);
    totalsColumn->setSpacing(2);
    auto* countRow = new QHBoxLayout;
    countLabel_ = kit::plainLabel(QString(), kit::textFont(14, 500), kit::palette::muted);
    countRow->addWidget(countLabel_);
    baseReset_ = resetPill();
    baseReset_->setObjectName(QStringLiteral("baseReset"));
    // An empty optional clears the override. The chip shows the figure that then applies again,
    // set in refreshTotals.
    connect(baseReset_, &QToolButton::clicked, this, [this] { cart_.setCustomTotal(std::nullopt); });
    countRow->addWidget(baseReset_);
    countRow->addStretch(1);
    baseButton_ = linkButton(QString(), kit::palette::ink, 15);
    baseButton_->setObjectName(QStringLiteral("baseButton"));
    connect(baseButton_, &QPushButton::clicked, this, &ReceiptPanel::editBase);
    countRow->addWidget(baseButton_);
    totalsColumn->addLayout(countRow);
    auto* discountRow = new QHBoxLayout;
    discountRow->addWidget(kit::plainLabel(t("discount"), kit::textFont(14, 500), kit::palette::muted));
    discountRow->addStretch(1);
    discountButton_ = linkButton(QString(), kit::palette::accent, 15);
    discountButton_->setObjectName(QStringLiteral("discountButton"));
    connect(discountButton_, &QPushButton::clicked, this, &ReceiptPanel::editDiscount);
    discountRow->addWidget(discountButton_);
    totalsColumn->addLayout(discountRow);
    personalRow_ = new QWidget;
    auto* personal = new QHBoxLayout(personalRow_);
    personal->setContentsMargins(0, 0, 6, 0);
    personalLabel_ = kit::plainLabel(QString(), kit::textFont(14, 500), kit::palette::muted);
    personalAmount_ = moneyLabel(QString(), 15, kDeepRed, 600);
    personal->addWidget(personalLabel_);
    personal->addStretch(1);
    personal->addWidget(personalAmount_);
    totalsColumn->addWidget(personalRow_);
    bottomLayout_->addWidget(totals_);

    auto* totalRow = new QHBoxLayout;
    totalRow->setSpacing(8);
    auto* totalLabel = kit::plainLabel(t("total"), kit::textFont(22, 800), kit::palette::ink);
    totalRow->addWidget(totalLabel, 1);
    totalReset_ = resetPill();
    totalReset_->setObjectName(QStringLiteral("totalReset"));
    connect(totalReset_, &QToolButton::clicked, this, [this] { cart_.setFinalTotal(std::nullopt); });
    totalRow->addWidget(totalReset_);
    totalAmount_ = linkButton(QString(), kit::palette::ink, 24, 800);
    totalAmount_->setObjectName(QStringLiteral("totalAmount"));
    connect(totalAmount_, &QPushButton::clicked, this, &ReceiptPanel::editTotal);
    totalRow->addWidget(totalAmount_);
    bottomLayout_->addLayout(totalRow);

    // refreshTotals replaces this action at once and on each later change; it is empty while there
    // is nothing to pay for or a payment is running.
    pay_ = new kit::KitButton(kit::KitButton::Kind::Filled, t("pay"), [this] {
        if (actions_.pay) actions_.pay();
    });
    pay_->setObjectName(QStringLiteral("payButton"));
    pay_->setMinHeight(64);
    pay_->setFocusPolicy(Qt::NoFocus);
    // A layout on the button itself, only to keep the spinner in its middle at any width.
    auto* payLayout = new QHBoxLayout(pay_);
    payLayout->setContentsMargins(0, 0, 0, 0);
    payBusy_ = new kit::Spinner(Qt::white, 22, 2.5);
    payBusy_->hide();
    payLayout->addWidget(payBusy_, 0, Qt::AlignCenter);
    bottomLayout_->addWidget(pay_);
    order_ = new kit::KitButton(kit::KitButton::Kind::Outlined, t("make_order"), [this] {
        if (actions_.order) actions_.order();
    });
    order_->setObjectName(QStringLiteral("orderButton"));
    order_->setFocusPolicy(Qt::NoFocus);
    bottomLayout_->addWidget(order_);
    column->addWidget(bottom);

    // Starting a running timer begins its wait anew, so a quick series of scans puts the
    // preparation off until there has been a pause of 40 ms.
    spareTimer_ = new QTimer(this);
    spareTimer_->setSingleShot(true);
    spareTimer_->setInterval(40);  // after the scan's own painting
    connect(spareTimer_, &QTimer::timeout, this, &ReceiptPanel::prepareSpare);
    // Each change of the cart redraws everything that depends on it. Handlers elsewhere in the
    // panel therefore only change the cart and do not refresh widgets themselves.
    connect(&cart_, &Cart::changed, this, &ReceiptPanel::rebuild);
    if (tillData_) connect(tillData_, &core::TillData::changed, this, &ReceiptPanel::rebuild);
    rebuild();
}

bool ReceiptPanel::holdOn() const
{
    // Only an explicit false switches holding off. No store, an absent key or a null leaves it on.
    return !(store_ && store_->orgSettings().value(QStringLiteral("posShowHold")) == QJsonValue(false));
}

void ReceiptPanel::setBusy(bool busy)
{
    // Touches the totals only: the pay button loses its action and caption and shows the spinner,
    // while the rows stay as they are.
    busy_ = busy;
    refreshTotals();
}

QWidget* ReceiptPanel::listArea() const { return scroll_; }

QList<LineRow*> ReceiptPanel::lineRows() const
{
    // Reads the layout, so the rows come in the order shown and a spare row, which is in no
    // layout, is left out. The stretch and the nested layouts at the end have no widget, and the
    // cast turns that into null.
    QList<LineRow*> out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* row = qobject_cast<LineRow*>(listLayout_->itemAt(i)->widget())) out << row;
    return out;
}

QList<BouquetRow*> ReceiptPanel::bouquetRows() const
{
    QList<BouquetRow*> out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* row = qobject_cast<BouquetRow*>(listLayout_->itemAt(i)->widget())) out << row;
    return out;
}

QList<GroupHeader*> ReceiptPanel::groupHeaders() const
{
    QList<GroupHeader*> out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* h = qobject_cast<GroupHeader*>(listLayout_->itemAt(i)->widget())) out << h;
    return out;
}

QList<QAction*> ReceiptPanel::heldMenuActions()
{
    // Fills the menu anew and also returns its actions. Those of an earlier call are deleted by
    // clear, so a caller must not keep them.
    QMenu* menu = heldMenu_->menu();
    menu->clear();
    const int n = actions_.heldCount ? actions_.heldCount() : 0;
    QString heldText = t("v3_held_receipts");
    if (n > 0) heldText += QStringLiteral(" (%1)").arg(n);
    QAction* held = menu->addAction(heldText);
    // The data names the action whatever the language of its caption.
    held->setData(QStringLiteral("held"));
    connect(held, &QAction::triggered, this, [this] {
        if (actions_.showHeld) actions_.showHeld();
    });
    // With holding switched off the entry is left out altogether; with an empty cart it is there
    // but disabled.
    if (holdOn()) {
        QAction* hold = menu->addAction(t("hold_short"));
        hold->setData(QStringLiteral("hold"));
        hold->setEnabled(!cart_.isEmpty());
        connect(hold, &QAction::triggered, this, [this] {
            if (actions_.hold) actions_.hold();
        });
    }
    QAction* clear = menu->addAction(t("clear"));
    clear->setData(QStringLiteral("clear"));
    clear->setEnabled(!cart_.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { cart_.clear(); });
    return menu->actions();
}

void ReceiptPanel::rebuild()
{
    // The panel is not told about held receipts separately: their number is asked for at each
    // rebuild. Without a callback it is 0 and the badge stays hidden.
    const int n = actions_.heldCount ? actions_.heldCount() : 0;
    heldBadge_->setVisible(n > 0);
    heldBadge_->setText(QString::number(n));
    hold_->setVisible(holdOn());
    hold_->setEnabled(!cart_.isEmpty());
    clear_->setEnabled(!cart_.isEmpty());
    customer_->refresh();
    rebuildList();
    refreshTotals();
}

void ReceiptPanel::rebuildList()
{
    const bool empty = cart_.isEmpty();
    scroll_->setVisible(!empty);
    empty_->setVisible(empty);

    // The rows in the order they are shown: the rows of lines and groups
    // that are still there are kept, new ones are made, the others go.
    QList<QWidget*> order;
    // Keyed by the line's address. Each row holds a shared pointer to its line, so that address
    // cannot pass to another line while the row is kept. Entries are taken from the old maps as
    // they are found again, and what is left there at the end belongs to lines and groups that are
    // gone.
    QHash<const CartLine*, QPointer<QWidget>> keptRows;
    QHash<QString, QPointer<GroupHeader>> keptHeaders;
    QHash<QString, QPointer<QLabel>> keptHints;
    auto rowFor = [&](const CartLinePtr& line) {
        // take gives a null pointer for an unknown line, and both casts below then fail, which
        // leads to a new row. A bouquet gets its own kind of row; any other line uses the spare
        // row if there is one that fits.
        QPointer<QWidget> row = lineRows_.take(line.get());
        if (auto* plain = qobject_cast<LineRow*>(row.data())) plain->refresh();
        else if (auto* bouquet = qobject_cast<BouquetRow*>(row.data())) bouquet->refresh();
        else if (line->isBouquet()) row = new BouquetRow(cart_, line, listBox_, store_);
        else if (LineRow* spare = takeSpare(line)) row = spare;
        else row = new LineRow(cart_, line, tillData_, listBox_);
        keptRows.insert(line.get(), row);
        order << row;
    };
    // Without groups the lines are listed plainly in the order of the cart. With groups each
    // header is followed by its lines, and lines without a group come after the last one.
    const QStringList groups = empty ? QStringList() : cart_.shownGroups();
    if (groups.isEmpty()) {
        for (const CartLinePtr& line : cart_.lines()) rowFor(line);
    } else {
        for (const QString& group : groups) {
            QPointer<GroupHeader> header = headers_.take(group);
            if (header) header->refresh();
            else header = new GroupHeader(cart_, group, listBox_);
            keptHeaders.insert(group, header);
            order << header;
            bool any = false;
            for (const CartLinePtr& line : cart_.lines()) {
                if (line->group != group) continue;
                rowFor(line);
                any = true;
            }
            // A group without lines shows a hint in their place. Once it gets a line its hint is
            // not taken from the old map, so it is dropped below.
            if (!any) {
                QPointer<QLabel> hint = hints_.take(group);
                if (!hint) {
                    hint = kit::plainLabel(t("fl_group_empty"), kit::textFont(13, 500), kit::palette::muted, listBox_);
                    hint->setContentsMargins(16, 6, 16, 10);
                }
                keptHints.insert(group, hint);
                order << hint;
            }
        }
        for (const CartLinePtr& line : cart_.lines())
            if (!line->group) rowFor(line);
    }
    // Deletion is put off because the change may have started in a click on one of these rows, the
    // bin for example, whose handler is still running.
    auto drop = [](QWidget* gone) {
        if (!gone) return;
        gone->hide();
        gone->deleteLater();
    };
    for (const QPointer<QWidget>& gone : std::as_const(lineRows_)) drop(gone);
    for (const QPointer<GroupHeader>& gone : std::as_const(headers_)) drop(gone);
    for (const QPointer<QLabel>& gone : std::as_const(hints_)) drop(gone);
    // The new maps replace the old ones only after the leftovers have been dropped, since the old
    // maps were the only record of them.
    lineRows_ = keptRows;
    headers_ = keptHeaders;
    hints_ = keptHints;

    // New rows are shown before they join the layout, so that the list's
    // next height counts them (a row shown later by the layout itself would
    // be laid out at the list's old height first).
    for (QWidget* row : std::as_const(order))
        if (row->isHidden() && !row->testAttribute(Qt::WA_WState_ExplicitShowHide)) row->show();

    // Only the rows from the first one that changed its place are laid out
    // anew: a scanned line at the end does not move the others.
    if (std::any_of(shownRows_.cbegin(), shownRows_.cend(), [](const QPointer<QWidget>& row) { return row.isNull(); })) {
        // A row went from under the layout: it is laid out again whole.
        while (QLayoutItem* item = listLayout_->takeAt(0)) delete item;
        // A layout removes the item of a deleted widget by itself, so the positions no longer
        // match the list in shownRows_. The loop above took everything off, the tail included, so
        // both records are cleared and all is inserted again.
        shownRows_.clear();
        tail_.reset();
    }
    // Counts the rows at the start that are unchanged. With A, B, C shown and A, C wanted it stops
    // at 1: B and C are taken off and C is put in again at place 1.
    qsizetype same = 0;
    while (same < order.size() && same < shownRows_.size() && shownRows_.at(same) == order.at(same)) ++same;
    const bool moved = same < order.size() || same < shownRows_.size() || !tail_;
    // The index stays the same because the items behind a removed one move up. The widgets survive
    // this; only their layout items are deleted, and the tail slides along behind them.
    for (qsizetype i = same; i < shownRows_.size(); ++i) delete listLayout_->takeAt(int(same));
    // Inserted by index and not appended, so that the rows stay above the tail.
    for (qsizetype i = same; i < order.size(); ++i) listLayout_->insertWidget(int(i), order.at(i));
    shownRows_.clear();
    for (QWidget* row : std::as_const(order)) shownRows_ << row;

    // Below the rows: the group button, the totals of a low panel, and the
    // stretch; put back only when what they are changed.
    const bool compact = height() > 0 && height() < kCompactHeight;
    if (!tail_ || tail_->empty != empty || tail_->compact != compact) {
        while (listLayout_->count() > order.size()) delete listLayout_->takeAt(int(order.size()));
        if (!empty) {
            // Made anew each time, as trimming the layout deletes it. Deleting a nested layout
            // does not delete the button inside.
            auto* holder = new QHBoxLayout;
            holder->setContentsMargins(12, 10, 12, 10);
            holder->addWidget(addGroup_);
            listLayout_->addLayout(holder);
            // A widget that is given a new parent becomes hidden, so it is shown explicitly.
            addGroup_->show();
        }
        placeTotals();
        listLayout_->addStretch(1);
        // Records what this tail was built for. Most changes to the lines match it, and the group
        // button and the totals then stay untouched.
        tail_ = Tail{empty, compact};
    } else {
        totals_->setVisible(!empty);
    }
    // The scroll area gives the list its new height before the list lays
    // out its rows: laid out at the old height first, every row would be
    // squeezed, then moved and painted again once the list had grown.
    if (moved && !scroll_->isHidden()) {
        QEvent request(QEvent::LayoutRequest);
        // sendEvent handles the request before it returns, whereas a posted one would come only
        // after the list had laid itself out.
        QCoreApplication::sendEvent(scroll_, &request);
    }
    // The spare was used up by this rebuild or has not been made yet; the timer prepares the next
    // one while the till is idle.
    if (!spare_) spareTimer_->start();
}

void ReceiptPanel::prepareSpare()
{
    // An invisible panel prepares nothing. The next rebuild starts the timer again, since there is
    // still no spare.
    if (spare_ || !isVisible()) return;
    // Left hidden (not hidden on purpose): the list shows it when it is used.
    auto* row = new LineRow(cart_, nullptr, tillData_, listBox_);
    // Styling is done now, in a quiet moment, which is the point of having the row ready before
    // the next scan.
    row->ensurePolished();
    spare_ = row;
}

LineRow* ReceiptPanel::takeSpare(const CartLinePtr& line)
{
    // The pointer is cleared before anything is decided, so a spare is given out at most once and
    // the end of rebuildList sees that another is needed.
    LineRow* row = spare_.data();
    spare_.clear();
    if (!row) return nullptr;
    // Made for the other width, it has (or lacks) the picture.
    if (row->madeWide() != kit::isPc(listBox_)) {
        // A row of the wrong layout cannot be adapted, because its picture is created or left out
        // in the constructor. The caller makes a fresh row instead.
        row->deleteLater();
        return nullptr;
    }
    row->setLine(line);
    return row;
}

void ReceiptPanel::placeTotals()
{
    // Expects the list's tail to have been taken off already, since it appends to the layout. A
    // height of 0 does not count as low.
    const bool compact = height() > 0 && height() < kCompactHeight;
    // Remembered for resizeEvent, which compares it with the new height.
    compact_ = compact;
    const bool show = !cart_.isEmpty();
    if (compact) {
        bottomLayout_->removeWidget(totals_);
        // The totals become part of the scrolled list, which leaves the height they took at the
        // bottom to the rows.
        totals_->setParent(listBox_);
        auto* holder = new QHBoxLayout;
        holder->setContentsMargins(12, 6, 12, 6);
        holder->addWidget(totals_);
        listLayout_->addLayout(holder);
    } else if (totals_->parentWidget() == listBox_ || bottomLayout_->indexOf(totals_) < 0) {
        // Taken out of the list first and then put on top of the bottom block. When the totals are
        // already there, neither branch runs and nothing is moved.
        totals_->setParent(nullptr);
        bottomLayout_->insertWidget(0, totals_);
    }
    // Comes last because a change of parent hides the widget.
    totals_->setVisible(show);
}

void ReceiptPanel::refreshTotals()
{
    const QString cur = currency();
    // Fetched once, so that all the figures below belong to the same state of the cart.
    const CartTotals totals = cart_.totals();
    const bool has = !cart_.isEmpty();
    countLabel_->setText(core::itemsCount(cart_.count()));
    baseReset_->setVisible(cart_.customTotal().has_value());
    // The chip holds the figure from the lines and the button the one in force: with a subtotal of
    // 1500 and a custom total of 1400 the button shows 1400 and the chip 1500.
    baseReset_->setText(core::groupDigits(totals.subtotal));
    baseButton_->setText(core::formatMoney(cart_.customTotal().value_or(totals.subtotal), cur));
    // A discount of 10% that comes to 150 reads as minus 150 with "(10%)" after it; a discount
    // given as a sum has no brackets. Without a discount the button invites to add one.
    if (totals.orderDiscount > 0) {
        QString text = QStringLiteral("\u2212") + core::formatMoney(totals.orderDiscount, cur);
        if (cart_.discountIsPercent()) text += QStringLiteral(" (") + core::formatQty(cart_.discountInput()) + QStringLiteral("%)");
        discountButton_->setText(text);
        setLinkColor(discountButton_, kit::palette::errorRed);
    } else {
        discountButton_->setText(t("add"));
        setLinkColor(discountButton_, kit::palette::accent);
    }
    personalRow_->setVisible(totals.personalDiscount > 0);
    personalLabel_->setText(t("fl_personal_discount") + QStringLiteral(" ") + core::formatQty(totals.personalPercent)
                            + QStringLiteral("%"));
    personalAmount_->setText(QStringLiteral("\u2212") + core::formatMoney(totals.personalDiscount, cur));

    const bool final = cart_.finalTotal().has_value();
    totalReset_->setVisible(final);
    // The chip shows what a reset brings back: with 1350 payable and a final total of 1300, the
    // large figure is 1300 and the chip 1350.
    totalReset_->setText(core::groupDigits(totals.payable));
    totalAmount_->setText(core::formatMoney(totals.total, cur));
    totalAmount_->setEnabled(has);
    setLinkColor(totalAmount_, final ? kit::palette::accent : kit::palette::ink);
    // While a payment is running the button has no action, so a second press cannot start another
    // one. The callback is looked up at the press and not copied into the action.
    pay_->setAction(has && !busy_ ? std::function<void()>([this] {
        if (actions_.pay) actions_.pay();
    })
                                  : std::function<void()>());
    // The caption is emptied while busy to make room for the spinner. An empty cart leaves the
    // bare word, without an amount.
    pay_->setText(busy_ ? QString() : has ? t("pay") + QStringLiteral(" ") + core::formatMoney(totals.total, cur) : t("pay"));
    payBusy_->setVisible(busy_);
    order_->setAction(has ? std::function<void()>([this] {
        if (actions_.order) actions_.order();
    })
                          : std::function<void()>());
}

void ReceiptPanel::editTotal()
{
    // There is no total to fix in an empty cart, and refreshTotals disables the button in that
    // case as well.
    if (cart_.isEmpty()) return;
    QPointer<Cart> cart(&cart_);
    auto asked = askAmount(this, t("total"), cart_.total());
    [](QPointer<Cart> cart, QCoro::Task<std::optional<double>> asked) -> QCoro::Task<> {
        const std::optional<double> answer = co_await std::move(asked);
        if (answer && cart) cart->setFinalTotal(*answer);
    }(cart, std::move(asked));
}

void ReceiptPanel::editBase()
{
    QPointer<Cart> cart(&cart_);
    // The dialog starts from the figure on the button: the custom total if one is set, else the
    // sum of the lines. A sum of 1249.6 may be shown as 1250, and accepting that must not turn it
    // into a custom total, so the shown figure is passed along for comparison.
    const double initial = cart_.customTotal().value_or(cart_.subtotal());
    auto asked = askAmount(this, t("fl_price_base"), initial);
    [](QPointer<Cart> cart, double shown, QCoro::Task<std::optional<double>> asked) -> QCoro::Task<> {
        const std::optional<double> answer = co_await std::move(asked);
        // Ok on the figure as shown (in whole units) changes nothing.
        if (answer && cart && *answer != shown) cart->setCustomTotal(*answer);
    }(cart, shownAmount(initial), std::move(asked));
}

void ReceiptPanel::editDiscount()
{
    QPointer<Cart> cart(&cart_);
    auto asked = askDiscount(this, cart_, currency());
    [](QPointer<Cart> cart, QCoro::Task<std::optional<Discount>> asked) -> QCoro::Task<> {
        const std::optional<Discount> answer = co_await std::move(asked);
        // The value and its kind are set together, since 10 means something different as a
        // percentage and as a sum.
        if (answer && cart) cart->setDiscount(answer->value, answer->percent);
    }(cart, std::move(asked));
}

void ReceiptPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only crossing the limit rebuilds the list, to move the totals to their other home. The
    // figures do not depend on the height, so refreshTotals is not needed.
    const bool compact = height() < kCompactHeight;
    if (compact != compact_) rebuildList();
}

}  // namespace till
