/*
 * Provides the widgets an order form is put together from, along with helpers for pickers,
 * scrolling and the page background. FormRow places its children by hand and goes from side by
 * side to stacked as its width shrinks, while the blocks and labelled fields use ordinary Qt
 * layouts. The controls report through callbacks and leave it to the form to store the choice.
 * FormInputs keeps the text inputs alive across rebuilds: they are lent to a section through
 * labelled() and taken back by park() before that section is destroyed. OrderLineRow rebuilds
 * itself when its window crosses the wide limit, and it rescues a supplied price control in the
 * same way.
 */
#include "orders/order_form_ui.h"

#include "orders/order_rules.h"
#include "orders/orders_widgets.h"

#include "core/formatting.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/layout.h"
#include "kit/palette.h"
#include "kit/product_thumb.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/navigator.h"
#include "kit/text_labels.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orders {

namespace {

// The colour goes into the palette's WindowText role, which is the one a label draws its text
// with.
QLabel* label(const QString& text, int px, int weight, QRgb color = kit::palette::ink)
{
    auto* l = new kit::PlainLabel(text);
    l->setFont(kit::textFont(px, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(pal);
    return l;
}

// An empty action gives a disabled button. OrderLineRow depends on this to grey out minus when the
// caller leaves that callback unset.
QToolButton* squareButton(char32_t glyph, const QString& tip, std::function<void()> action, int size = 30)
{
    auto* b = new QToolButton;
    b->setIcon(kit::icon(glyph, 16, QColor::fromRgba(kit::palette::ink)));
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(size, size);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setEnabled(bool(action));
    // The button itself is the connection's context, so the copied action lives exactly as long as
    // the button.
    if (action) QObject::connect(b, &QToolButton::clicked, b, [action] { action(); });
    return b;
}

}  // namespace

// ---- FormBlock -----------------------------------------------------------------------

FormBlock::FormBlock(const QString& title, QWidget* child, QWidget* action, QMargins inset, QWidget* parent) : QWidget(parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 14, 16, 10);
    head->setSpacing(8);
    auto* titleLine = new kit::TextLine(title, kit::textFont(17, 800), QColor::fromRgba(kit::palette::ink));
    titleLine->setObjectName(QStringLiteral("blockTitle"));
    head->addWidget(titleLine, 1);
    // The action is optional. The title takes the stretch, which pushes the action to the far
    // edge.
    if (action) head->addWidget(action);
    column->addLayout(head);
    auto* inner = new QVBoxLayout;
    // The top inset is ignored, because the head already leaves 10 pixels below itself. An empty
    // inset, as the items block passes, lets the rows run from edge to edge.
    inner->setContentsMargins(inset.left(), 0, inset.right(), inset.bottom());
    inner->addWidget(child);
    column->addLayout(inner);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new kit::Panel(body));
}

// ---- FormRow ----------------------------------------------------------------------------

FormRow::FormRow(const QList<QWidget*>& children, const QList<int>& flex, QWidget* parent)
    : QWidget(parent), children_(children), flex_(flex)
{
    // There is no QLayout here, so the row has to adopt its children itself and place them in
    // resizeEvent() and event(). A null child is allowed and takes a slot without height.
    for (QWidget* c : children_)
        if (c) c->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Stacking makes the height depend on the width, so the parent layout has to be told to ask
    // heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Hidden and null children count as zero, which lets place() drop their gap when stacking. For the
// others the minimum wins over a smaller hint, so a field with a minimum height of 46 is not
// squeezed below it.
int FormRow::childHeight(QWidget* child, int width)
{
    if (!child || child->isHidden()) return 0;
    const int least = std::max(child->minimumSizeHint().height(), child->minimumHeight());
    if (child->hasHeightForWidth()) return std::max(child->heightForWidth(width), least);
    return std::max(child->sizeHint().height(), least);
}

// The single source of geometry: the height calculation, the resize and the layout request all use
// these rectangles. They come in the order of children_, one for each, null ones included.
QList<QRect> FormRow::place(int width) const
{
    QList<QRect> out;
    if (width >= kRowSideBySideFrom) {
        int shares = 0;
        for (int i = 0; i < children_.size(); ++i) shares += flex_.value(i, 1);
        // The 16 pixel gaps come off first and the rest is split by flex, where a missing entry
        // counts as 1. Three equal children in 632 pixels have 600 to share, so each gets 200 at x
        // 0, 216 and 432. Rounding down can leave a few pixels unused at the end.
        const int free = width - 16 * int(std::max<qsizetype>(0, children_.size() - 1));
        int x = 0;
        int height = 0;
        QList<int> widths;
        for (int i = 0; i < children_.size(); ++i) {
            const int w = shares > 0 ? int(qreal(free) * flex_.value(i, 1) / shares) : 0;
            widths << w;
            height = std::max(height, childHeight(children_.at(i), w));
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < children_.size(); ++i) {
            const int w = widths.at(i);
            // For right-to-left the same x is measured from the right edge: in the 632 pixel
            // example the first child lands at 432. Children keep their own heights and align at
            // the top.
            out << QRect(rtl ? width - x - w : x, 0, w, childHeight(children_.at(i), w));
            x += w + 16;
        }
    } else {
        int y = 0;
        for (QWidget* c : children_) {
            const int h = childHeight(c, width);
            out << QRect(0, y, width, h);
            // A child without height adds no gap. Heights of 46, 0 and 46 give y positions of 0,
            // 58 and 58, so the hidden field leaves no hole.
            if (h > 0) y += h + 12;
        }
    }
    return out;
}

int FormRow::heightForWidth(int width) const
{
    int bottom = 0;
    // QRect::bottom() is the last row inside the rectangle, one less than y plus height, hence the
    // added 1. An empty row comes out as 0.
    for (const QRect& r : place(width)) bottom = std::max(bottom, r.bottom() + 1);
    return bottom;
}

QSize FormRow::sizeHint() const
{
    // Before the first resize there may be no usable width, so 600 stands in to give the parent
    // layout a plausible height.
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

// The minimum width is 0 so that the row never keeps a window from becoming narrow enough to stack
// it.
QSize FormRow::minimumSizeHint() const { return {0, heightForWidth(width() > 0 ? width() : 600)}; }

void FormRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QList<QRect> rects = place(width());
    for (int i = 0; i < children_.size(); ++i)
        if (children_.at(i)) children_.at(i)->setGeometry(rects.value(i));
    // Asks for a new height only when the present one does not fit the width. Asking on each
    // resize would set off needless layout passes.
    if (heightForWidth(width()) != height()) updateGeometry();
}

bool FormRow::event(QEvent* event)
{
    // Qt posts this when a child's size hint changes or a child is shown or hidden. A QLayout
    // would deal with it, but here the row has to place the children again and pass the request on
    // to its own parent.
    if (event->type() == QEvent::LayoutRequest) {
        const QList<QRect> rects = place(width());
        for (int i = 0; i < children_.size(); ++i)
            if (children_.at(i)) children_.at(i)->setGeometry(rects.value(i));
        updateGeometry();
    }
    return QWidget::event(event);
}

// ---- FormInput ----------------------------------------------------------------------------

FormInput::FormInput(const QString& text, std::optional<char32_t> icon, const QString& hint, int lines,
                     std::optional<Qt::InputMethodHints> keyboard, std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // One of the two editors is made, by line count, and the other methods branch on line_ to find
    // it. The hint and the focus proxy are set for either kind.
    if (lines <= 1) {
        line_ = new QLineEdit(text);
        line_->setPlaceholderText(hint);
        line_->setMinimumHeight(46);
        if (icon) line_->addAction(kit::icon(*icon, 18, QColor::fromRgba(kit::palette::muted)), QLineEdit::LeadingPosition);
        line_->setInputMethodHints(keyboard.value_or(Qt::ImhNone));
        // Connected after the initial text is in place, so creating the input does not call
        // onChanged.
        if (onChanged) connect(line_, &QLineEdit::textChanged, this, [onChanged](const QString& s) { onChanged(s); });
        layout->addWidget(line_);
        setFocusProxy(line_);
    } else {
        area_ = new QPlainTextEdit(text);
        area_->setPlaceholderText(hint);
        // Tab moves on to the next field instead of putting a tab character into the text.
        area_->setTabChangesFocus(true);
        area_->setInputMethodHints(keyboard.value_or(Qt::ImhMultiLine));
        const QFontMetrics fm(area_->font());
        // Sized by the font: with a line spacing of 18, two lines give 36 plus 20, so 56 pixels.
        // Longer text scrolls inside.
        area_->setFixedHeight(fm.lineSpacing() * lines + 20);
        // The signal of QPlainTextEdit carries no text, unlike that of QLineEdit, so the
        // callback's argument is read from the editor.
        if (onChanged) connect(area_, &QPlainTextEdit::textChanged, this, [this, onChanged] { onChanged(area_->toPlainText()); });
        layout->addWidget(area_);
        setFocusProxy(area_);
    }
}

QString FormInput::text() const { return line_ ? line_->text() : area_->toPlainText(); }

// Both editors signal a change made here just as one made by typing, so onChanged can run before
// this returns.
void FormInput::setText(const QString& text)
{
    if (line_)
        line_->setText(text);
    else
        area_->setPlainText(text);
}

Qt::InputMethodHints FormInput::keyboard() const { return line_ ? line_->inputMethodHints() : area_->inputMethodHints(); }

// ---- FormButton ----------------------------------------------------------------------------

FormButton::FormButton(const QString& label, std::function<void()> onTap, char32_t icon, bool placeholder, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), placeholder_(placeholder)
{
    // The caption is kept as the button's own text, and paintEvent() reads it back from there.
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

QColor FormButton::labelColor() const { return QColor::fromRgba(placeholder_ ? kit::palette::muted : kit::palette::ink); }
QSize FormButton::sizeHint() const { return {200, 46}; }
QSize FormButton::minimumSizeHint() const { return {80, 46}; }

void FormButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half pixel inset puts the middle of the 1 pixel outline on pixel centres, which keeps
    // the straight edges sharp.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(box, Qt::white);
    p.setPen(QPen(QColor::fromRgba(hasFocus() ? kit::palette::accent : kit::palette::line), 1));
    p.drawPath(box);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The parts have fixed places and swap sides for right-to-left. In a 200 pixel button the icon
    // takes 12 to 40, the text 44 to 164 and the arrow 168 to 192. Mirrored, the arrow takes 8 to
    // 32, the text 36 to 156 and the icon 160 to 188.
    const QRectF lead(rtl ? width() - 40 : 12, 0, 28, height());
    const QRectF tail(rtl ? 8 : width() - 32, 0, 24, height());
    kit::paintIcon(p, lead, icon_, 18, QColor::fromRgba(kit::palette::muted));
    kit::paintIcon(p, tail, rtl ? icon::back : icon::chevron, 14, QColor::fromRgba(kit::palette::muted));
    p.setFont(kit::textFont(15, 400));
    p.setPen(labelColor());
    const QRectF textBox(rtl ? 36 : 44, 0, width() - 80, height());
    // The side is already chosen from rtl, and AlignAbsolute keeps Qt from mirroring it a second
    // time.
    kit::drawText(p, textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                  p.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

// ---- LabeledField -------------------------------------------------------------------------------

LabeledField::LabeledField(const QString& text, QWidget* child, QWidget* parent) : QWidget(parent), child_(child)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* head = new kit::TextLine(text, kit::textFont(14, 600), QColor::fromRgba(kit::palette::ink));
    head->setObjectName(QStringLiteral("fieldLabel"));
    column->addWidget(head);
    // Adding the child to the layout makes this widget its parent, so deleting the field deletes
    // the child too. A FormInput that is to be kept has to be parked first.
    column->addWidget(child);
}

// ---- PickupDeliveryToggle ---------------------------------------------------------------------------

PickupDeliveryToggle::PickupDeliveryToggle(bool delivery, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), delivery_(delivery), onChanged_(std::move(onChanged))
{
    // The toggle does not change delivery_ when tapped. It only reports the choice, and the form
    // shows the new state by building a new toggle.
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PickupDeliveryToggle::sizeHint() const { return {260, 46}; }
QSize PickupDeliveryToggle::minimumSizeHint() const { return {160, 46}; }

// Pickup comes first in reading order. Left-to-right puts it on the left, and right-to-left puts
// delivery there. The right half takes the odd pixel: a width of 261 splits into 130 and 131.
QRect PickupDeliveryToggle::segmentRect(bool delivery) const
{
    const int half = width() / 2;
    const bool first = delivery == (layoutDirection() == Qt::RightToLeft);
    return first ? QRect(0, 0, half, height()) : QRect(half, 0, width() - half, height());
}

// Finds the fullest look that fits: icon and text at 14 pixels, then text alone at 14, 13 and 12,
// and last 11 with the end cut off if needed. A segment of 130 leaves room for 118, so a label 100
// wide loses its icon, since 124 is too much, but keeps size 14.
PickupDeliveryToggle::Look PickupDeliveryToggle::look(const QString& label, int width)
{
    const int room = std::max(0, width - 12);
    constexpr int kIcon = 24;  // the icon and its gap
    Look out;
    out.text = label;
    if (QFontMetrics(kit::textFont(14, 600)).horizontalAdvance(label) + kIcon <= room) return out;
    out.icon = false;
    // The loop leaves px at 11 when none of the larger sizes fits, and the line after it elides at
    // that size. A label that fits at 11 comes through whole.
    for (out.px = 14; out.px > 11; --out.px)
        if (QFontMetrics(kit::textFont(out.px, 600)).horizontalAdvance(label) <= room) return out;
    out.text = QFontMetrics(kit::textFont(out.px, 600)).elidedText(label, Qt::ElideRight, room);
    return out;
}

PickupDeliveryToggle::Look PickupDeliveryToggle::segmentLook(bool delivery) const
{
    return look(delivery ? t("v3_delivery") : t("pickup"), segmentRect(delivery).width());
}

void PickupDeliveryToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(box, Qt::white);
    // Clipping rounds the outer corners of the filled segment to match the box.
    p.setClipPath(box);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (bool segment : {false, true}) {
        const QRect r = segmentRect(segment);
        const bool on = segment == delivery_;
        if (on) p.fillRect(r, QColor::fromRgba(kit::palette::accent));
        const Look shown = segmentLook(segment);
        p.setFont(kit::textFont(shown.px, 600));
        const int iconRoom = shown.icon ? 24 : 0;
        const int textWidth = p.fontMetrics().horizontalAdvance(shown.text);
        const int total = textWidth + iconRoom;
        // Icon and text are centred as one group: in a segment of 130, a text of 60 with 24 for
        // the icon leaves 23 on either side.
        const int x = r.x() + (r.width() - total) / 2;
        if (shown.icon)
            kit::paintIcon(p, QRectF(rtl ? x + total - 18 : x, 0, 18, height()), segment ? icon::truck : icon::store, 16,
                           on ? Qt::white : QColor::fromRgba(kit::palette::muted));
        p.setPen(on ? Qt::white : QColor::fromRgba(kit::palette::ink));
        kit::drawText(p, QRect(rtl ? x : x + iconRoom, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignHCenter, shown.text);
    }
    // The outline is drawn unclipped, as the clip runs along its middle and would cut away the
    // outer half.
    p.setClipping(false);
    p.setPen(QPen(QColor::fromRgba(kit::palette::line), 1));
    p.drawPath(box);
}

void PickupDeliveryToggle::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the control cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Any point outside the delivery half counts as pickup. The callback runs even when the tapped
    // half is already selected.
    const bool delivery = segmentRect(true).contains(event->position().toPoint());
    if (onChanged_) onChanged_(delivery);
}

// ---- OrderLineRow ----------------------------------------------------------------------------------

OrderLineRow::OrderLineRow(Line data, QWidget* parent) : QWidget(parent), data_(std::move(data))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (data_.priceControl) data_.priceControl->setParent(this);
    // The window is not known yet, so the narrow form is built first. showEvent() replaces it if
    // the window turns out to be wide.
    build(false);
}

OrderLineRow::~OrderLineRow()
{
    if (watched_) watched_->removeEventFilter(this);
}

// The same list feeds the table head and the wide row, which keeps their columns in line. The
// cells passed in build() have to follow this order, including the two columns without a caption.
QList<kit::Col> OrderLineRow::heads()
{
    return {{t("product"), 5}, {t("price"), 3, true}, {QString(), 1}, {t("qty"), 3}, {t("amount"), 3, true}, {QString(), 1}};
}

QString OrderLineRow::amountText() const { return money(data_.unitPrice * data_.quantity); }

void OrderLineRow::setUnitPrice(double price)
{
    data_.unitPrice = price;
    // Changes the label in place, so a price control in use is not disturbed by a rebuild. There
    // is no label in the narrow layout when a price control is shown.
    if (amount_) amount_->setText(amountText());
}

void OrderLineRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* w = window();
    // The row watches its window, since its own width does not tell which layout the page uses. A
    // row moved to another window drops the old filter first.
    if (w != watched_) {
        if (watched_) watched_->removeEventFilter(this);
        watched_ = w;
        w->installEventFilter(this);
    }
    const bool wide = w->width() >= kFormWideFrom;
    if (!built_ || wide != wide_) build(wide);
}

bool OrderLineRow::eventFilter(QObject* watched, QEvent* event)
{
    // Rebuilds only when the limit is crossed. The event is passed on, so the window still handles
    // its own resize.
    if (watched == watched_ && event->type() == QEvent::Resize) {
        const bool wide = watched_->width() >= kFormWideFrom;
        if (wide != wide_) build(wide);
    }
    return QWidget::eventFilter(watched, event);
}

// Called by both layouts and makes new buttons each time, so minus_, plus_ and qty_ point at those
// of the latest build.
QWidget* OrderLineRow::quantityEditor()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    minus_ = squareButton(icon::minus, QString(), data_.minus);
    minus_->setObjectName(QStringLiteral("minus"));
    plus_ = squareButton(icon::plus, QString(), data_.plus);
    plus_->setObjectName(QStringLiteral("plus"));
    qty_ = label(core::formatQty(data_.quantity), 15, 600);
    qty_->setObjectName(QStringLiteral("quantity"));
    qty_->setAlignment(Qt::AlignCenter);
    qty_->setMinimumWidth(34);
    row->addWidget(minus_);
    row->addWidget(qty_);
    row->addWidget(plus_);
    row->addStretch(1);
    return box;
}

void OrderLineRow::build(bool wide)
{
    built_ = true;
    wide_ = wide;
    // The price control belongs to the caller's data and has to outlive each layout. It goes back
    // to the row before the old content is deleted, or it would be deleted along with it.
    if (data_.priceControl) {
        data_.priceControl->setParent(this);
        data_.priceControl->hide();
    }
    if (content_) {
        layout()->removeWidget(content_);
        // Deletion waits for the event loop, so the old content is hidden now to keep it from
        // showing beside the new one.
        content_->hide();
        content_->deleteLater();
    }
    auto* thumb = new kit::ProductThumb(data_.imageUrl, data_.title, 8);
    thumb->setFixedSize(wide ? 40 : 44, wide ? 40 : 44);
    auto* title = label(data_.title, wide ? 14 : 15, 600);
    kit::clampToLines(title, 2);
    title->setObjectName(QStringLiteral("lineTitle"));
    // Reset because the narrow layout with a price control makes no amount label. Without this,
    // setUnitPrice() would write to a label about to be deleted.
    amount_ = nullptr;
    delete_ = squareButton(icon::trash, t("delete"), data_.remove, 32);
    delete_->setObjectName(QStringLiteral("delete"));
    if (wide) {
        auto* product = new QWidget;
        auto* p = new QHBoxLayout(product);
        p->setContentsMargins(0, 0, 0, 0);
        p->setSpacing(10);
        p->addWidget(thumb);
        p->addWidget(title, 1);
        QWidget* price = data_.priceControl;
        if (price) price->show();
        kit::Cell priceCell = price ? kit::Cell(price) : kit::Cell(money(data_.unitPrice));
        amount_ = label(amountText(), 14, 700);
        amount_->setFont(kit::moneyFont(14, 700));
        amount_->setObjectName(QStringLiteral("amount"));
        auto* row = new kit::TableRowTile(heads(), {product, priceCell, kit::Cell(QString()), quantityEditor(), amount_, delete_});
        content_ = row;
    } else {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(10);
        line->addWidget(thumb, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(title);
        // The narrow row has space for one figure, so a price control takes the place of the
        // amount.
        if (data_.priceControl) {
            data_.priceControl->show();
            texts->addWidget(data_.priceControl);
        } else {
            amount_ = label(amountText(), 14, 700);
            amount_->setFont(kit::moneyFont(14, 700));
            amount_->setObjectName(QStringLiteral("amount"));
            texts->addWidget(amount_);
        }
        line->addLayout(texts, 1);
        line->addWidget(quantityEditor(), 0, Qt::AlignVCenter);
        line->addWidget(delete_, 0, Qt::AlignVCenter);
        auto* framed = new QWidget;
        auto* v = new QVBoxLayout(framed);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(box);
        auto* rule = new QFrame;
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette pal = rule->palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(kit::palette::rowRule));
        rule->setPalette(pal);
        v->addWidget(rule);
        content_ = framed;
    }
    content_->setObjectName(wide ? QStringLiteral("lineTableRow") : QStringLiteral("linePhoneRow"));
    layout()->addWidget(content_);
}

// The form owns the input and it stays hidden until a section shows it. The name serves both as
// the key for get() and as the object name.
FormInput* FormInputs::keep(const QString& name, FormInput* input)
{
    input->setParent(form_);
    input->hide();
    input->setObjectName(name);
    inputs_.insert(name, input);
    return input;
}

// The name must have been registered with keep(), as the result of get() is used untested. The
// caption is new on each call, while the input is the same one.
LabeledField* FormInputs::labelled(const QString& caption, const QString& name) const
{
    FormInput* in = get(name);
    in->show();
    return new LabeledField(caption, in);
}

// Takes the inputs out of whichever section holds them and back to the form, text included. This
// has to run before the old content is discarded, because a parent deletes its children.
void FormInputs::park() const
{
    for (FormInput* in : inputs_) {
        in->setParent(form_);
        in->hide();
    }
}

void fillWithPage(QWidget* form)
{
    // A plain QWidget paints no background by default, so setting the palette colour alone would
    // not show.
    form->setAutoFillBackground(true);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kit::palette::page));
    form->setPalette(pal);
}

QToolButton* formBackButton(QWidget* form, std::function<void()> onTap)
{
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("back"));
    back->setIcon(kit::icon(form->layoutDirection() == Qt::RightToLeft ? icon::chevron : icon::back, 22));
    back->setIconSize(QSize(22, 22));
    back->setAutoRaise(true);
    // The form is the context object, so the callback cannot run once the form is gone.
    QObject::connect(back, &QToolButton::clicked, form, std::move(onTap));
    return back;
}

QComboBox* courierPicker(const QList<QJsonObject>& couriers, const std::optional<QString>& current,
                         std::function<void(std::optional<QString>)> onPick)
{
    auto* courier = new QComboBox;
    courier->setObjectName(QStringLiteral("courier"));
    courier->setMinimumHeight(46);
    courier->addItem(t("no_courier"), QString());
    for (const QJsonObject& c : couriers)
        courier->addItem(jsonText(c.value(QLatin1String("name"))), jsonText(c.value(QLatin1String("id"))));
    // Row 0 is the "no courier" entry. It is used when nothing is chosen and also when the id is
    // not in the list, where findData() gives -1.
    courier->setCurrentIndex(std::max(0, current ? courier->findData(*current) : 0));
    QObject::connect(courier, &QComboBox::activated, courier, [courier, onPick = std::move(onPick)](int i) {
        const QString id = courier->itemData(i).toString();
        // The first row carries an empty id, which is reported as nullopt, so callers need no
        // special value for it. onPick is called without a test and must be set.
        onPick(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    return courier;
}

// Returns the sum label so that a caller can update it in place. sectionItems() does not need it,
// as it is built anew whenever the cart changes. An empty caption is left out altogether.
QLabel* addItemsFoot(QVBoxLayout* column, double count, const QString& caption, int captionWeight, double total,
                     const QString& totalName)
{
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(16, 12, 16, 14);
    foot->setSpacing(10);
    foot->addWidget(textLabel(core::itemsCount(count), 14, 400, kit::palette::muted));
    foot->addStretch(1);
    if (!caption.isEmpty()) foot->addWidget(textLabel(caption, 14, captionWeight));
    QLabel* sum = textLabel(money(total), 16, 800);
    sum->setFont(kit::moneyFont(16, 800));
    sum->setObjectName(totalName);
    foot->addWidget(sum);
    column->addLayout(foot);
    return sum;
}

void restoreScroll(QWidget* form, QScrollArea* scroll, int y)
{
    if (!scroll || y <= 0) return;
    QPointer<QScrollArea> s = scroll;
    // New content has not been laid out yet, so its scroll bar has no range and would cut the
    // value down to 0. Queuing the call lets the layout run first. The QPointer covers another
    // rebuild replacing the area before then, and the call is dropped if the form itself is gone.
    QMetaObject::invokeMethod(form, [s, y] {
        if (s) s->verticalScrollBar()->setValue(y);
    }, Qt::QueuedConnection);
}

}  // namespace orders
