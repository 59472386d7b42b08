/*
 * Provides the building blocks of settings pages: cards, one or two scrolling columns, a strip of
 * tabs, form rows, switches and a busy indicator. The containers build their widgets in the
 * constructor and report user actions through callbacks, leaving it to the owner to act on them.
 * Two parts depend on the width they are given: SettingsColumns rebuilds its columns and moves the
 * same cards over when a resize crosses its limit, while FormRowLayout keeps its two items and
 * only places them differently. Sizes and positions in that layout come from one function, so
 * measuring and placing agree.
 */
#include "kit/settings_kit.h"
#include "kit/text_labels.h"

#include "kit/chip.h"
#include "kit/layout.h"
#include "kit/style.h"
#include "kit/palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kit {

namespace {

QLabel* wrappingLabel(const QString& text, const QFont& font, QRgb color)
{
    auto* label = new PlainLabel(text);  // titles, hints and values that may be typed text
    label->setWordWrap(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, palette::color(color));
    label->setPalette(pal);
    pinTextColor(label, palette::color(color));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

// Wrapped text gets taller as it gets narrower, so its height is asked for at the real width;
// items without that dependence report their fixed hint.
int heightFor(QLayoutItem* item, int width)
{
    if (item->hasHeightForWidth()) return item->heightForWidth(width);
    return item->sizeHint().height();
}

// The two arrangements of a form row: side by side from 560, else stacked.
class FormRowLayout : public QLayout {
public:
    static constexpr int kBreak = 560;
    static constexpr int kLabelWidth = 220;

    // The bottom margin of 12 is the gap between rows. The side margins are 0, so the area
    // compared with kBreak is as wide as the row itself.
    explicit FormRowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 12); }
    // The layout owns its items but not the widgets in them, which belong to the parent widget.
    ~FormRowLayout() override { qDeleteAll(items_); }

    // Order matters: arrange() takes the first item as the label and the second as the field, and
    // does not place further ones.
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // Qt walks a layout until it gets null, so an index past the end must return null.
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < items_.size() ? items_[i] : nullptr; }
    // The caller takes over the item, which the destructor then no longer deletes.
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the arrangement without moving anything, just for the height it returns.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        const int w = kBreak;
        return {w, heightForWidth(w)};
    }
    QSize minimumSize() const override
    {
        // Stacked items share one width, so the row can shrink to the wider of the two minimums
        // rather than to their sum.
        int w = 0;
        for (QLayoutItem* item : items_) w = std::max(w, item->minimumSize().width());
        // The height is the one for the width the row gets (heightForWidth);
        // the minimum only keeps the side-by-side height.
        return {w, heightForWidth(kBreak)};
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    bool sideBySide(int width) const { return width >= kBreak; }

private:
    int arrange(const QRect& rect, bool apply) const
    {
        // Without both a label and a field there is nothing to arrange, and the row has no height,
        // margins included.
        if (items_.size() < 2) return 0;
        QLayoutItem* label = items_[0];
        QLayoutItem* field = items_[1];
        const QMargins m = contentsMargins();
        const QRect area = rect.marginsRemoved(m);
        const int w = area.width();
        const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        if (sideBySide(w)) {
            // In an area of 600 the field gets 600 - 220 - 16 = 364.
            const int fieldW = std::max(0, w - kLabelWidth - 16);
            const int lh = heightFor(label, kLabelWidth);
            const int fh = heightFor(field, fieldW);
            // The taller item sets the row's height and the other is centred in it: a label of 20
            // beside a field of 44 starts 12 down.
            const int rowH = std::max(lh, fh);
            if (apply) {
                // QRect::right() is the last pixel inside, hence the + 1. In a right-to-left area
                // of 600 from 0 the label starts at 380 and the field at 0, which leaves the gap
                // of 16 between them.
                const int labelX = rtl ? area.right() + 1 - kLabelWidth : area.x();
                const int fieldX = rtl ? area.x() : area.x() + kLabelWidth + 16;
                label->setGeometry(QRect(labelX, area.y() + (rowH - lh) / 2, kLabelWidth, lh));
                field->setGeometry(QRect(fieldX, area.y() + (rowH - fh) / 2, fieldW, fh));
            }
            // The margins count as part of the height: a row of 44 reports 56.
            return rowH + m.top() + m.bottom();
        }
        // Below the limit both items take the full width. A label of 20 and a field of 44 give 20
        // + 8 + 44 + 12 = 84.
        const int lh = heightFor(label, w);
        const int fh = heightFor(field, w);
        if (apply) {
            label->setGeometry(QRect(area.x(), area.y(), w, lh));
            field->setGeometry(QRect(area.x(), area.y() + lh + 8, w, fh));
        }
        return lh + 8 + fh + m.top() + m.bottom();
    }

    QList<QLayoutItem*> items_;
};

}  // namespace

// ---- SettingsCard ----------------------------------------------------------------

SettingsCard::SettingsCard(const std::optional<QString>& title, const std::optional<QString>& subtitle,
                           QWidget* trailing, const QList<QWidget*>& children, QWidget* parent)
    : QWidget(parent)
{
    // The frame is made first and filled after: a widget moved under a new
    // parent takes its style anew with all its children, so each child
    // moves once.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The panel receives the content widget while it is still empty; the title, subtitle and
    // children are added through its column afterwards.
    outer->addWidget(new Panel(content, QMargins(24, 24, 24, 24)));
    if (title) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        title_ = wrappingLabel(*title, kit::textFont(20, 700), palette::ink);
        row->addWidget(title_, 1);
        if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
        column->addLayout(row);
    } else if (trailing) {
        trailing->hide();  // a trailing control is shown only together with a title
        // The hidden control still gets the card as its parent and so is deleted with it.
        trailing->setParent(this);
    }
    if (subtitle) {
        // This small gap belongs between title and subtitle, so a subtitle on its own starts at
        // the top.
        if (title) column->addSpacing(4);
        subtitle_ = wrappingLabel(*subtitle, kit::textFont(14), palette::muted);
        column->addWidget(subtitle_);
    }
    // Without a title or a subtitle the body starts directly at the panel's margin.
    if (title || subtitle) column->addSpacing(16);
    body_ = new QWidget(content);
    auto* list = new QVBoxLayout(body_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    column->addWidget(body_);
    for (QWidget* child : children) list->addWidget(child);
}

// ---- SettingsColumns -------------------------------------------------------------

SettingsColumns::SettingsColumns(const QList<QWidget*>& left, const QList<QWidget*>& right, int rightWidth,
                                 QMargins insets, QWidget* parent)
    : QWidget(parent), left_(left), right_(right), rightWidth_(rightWidth), insets_(insets)
{
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    // The final width is not known yet, so the cards start in a single column; resizeEvent()
    // changes that when there is room.
    arrange(false);
}

// The column is made in its place and the cards are put in it last: a
// widget moved under a new parent takes its style anew with all its
// children, so each card moves once.
QScrollArea* SettingsColumns::makeColumn(QWidget* holder, const QList<QWidget*>& cards, QMargins margins)
{
    // The holder must already have its layout, because the scroll area is added to it below.
    auto* scroll = new QScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(margins);
    list->setSpacing(12);
    scroll->setWidget(content);
    kit::makeTransparent(scroll);
    holder->layout()->addWidget(scroll);
    for (QWidget* card : cards) list->addWidget(card);
    // The stretch takes the spare height, so a few cards stay at the top of a tall column instead
    // of spreading out.
    list->addStretch(1);
    return scroll;
}

void SettingsColumns::arrange(bool twoColumns)
{
    // Resizes that stay on the same side of the limit end here and keep the scroll position. The
    // flag lets the first call through, when there is no arrangement to compare with.
    if (arranged_ && twoColumns == twoColumns_) return;
    arranged_ = true;
    twoColumns_ = twoColumns;
    // The cards move straight into the new arrangement; the old one goes
    // after, empty of them.
    QWidget* old = current_;
    current_ = new QWidget(this);
    layout()->addWidget(current_);
    if (twoColumns) {
        auto* row = new QHBoxLayout(current_);
        row->setContentsMargins(insets_.left(), 0, insets_.right(), 0);
        row->setSpacing(12);
        // The top and bottom insets go inside each column, so they scroll with the cards; the side
        // insets stay fixed on the row.
        const QMargins columnMargins(0, insets_.top(), 0, insets_.bottom());
        makeColumn(current_, left_, columnMargins);
        // The left column takes what the fixed right one leaves: a width of 1000 with side insets
        // of 24 and a right column of 340 gives it 1000 - 48 - 12 - 340 = 600.
        row->setStretch(0, 1);
        QScrollArea* rightColumn = makeColumn(current_, right_, columnMargins);
        rightColumn->setFixedWidth(rightWidth_);
    } else {
        auto* single = new QVBoxLayout(current_);
        single->setContentsMargins(0, 0, 0, 0);
        // In one column the right cards follow below the left ones, and the insets apply on all
        // four sides inside the scroll area.
        makeColumn(current_, left_ + right_, insets_);
    }
    // Must stay after the cards have moved: a widget deletes its children, so an earlier delete
    // would take the cards with it.
    delete old;
}

QList<QScrollArea*> SettingsColumns::scrollAreas() const
{
    // The search stops at direct children, so scroll areas inside the cards are not returned.
    return current_ ? current_->findChildren<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly) : QList<QScrollArea*>();
}

void SettingsColumns::resizeEvent(QResizeEvent* event)
{
    // Two columns need a width of at least 900 and something to put in the right one; 899 gives
    // one column.
    arrange(width() >= 900 && !right_.isEmpty());
    QWidget::resizeEvent(event);
}

// ---- SettingsTabs ----------------------------------------------------------------

SettingsTabs::SettingsTabs(const QStringList& labels, int selected, std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea)
{
    KitChip::Style style;
    const QColor fill = QColor::fromRgba(0xFFEAF0FF);
    style.selected = {fill, fill, QColor::fromRgba(0xFF2563EB), QColor::fromRgba(0xFF2563EB), kit::textFont(14, 600)};
    style.plain = {Qt::white, QColor::fromRgba(0xFFE4E7EC), QColor::fromRgba(0xFF101828), QColor::fromRgba(0xFF101828),
                   kit::textFont(14, 500)};
    style.countFont = style.plain.font;
    style.padding = QMargins(24, 0, 24, 0);
    style.radius = 8;

    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (int i = 0; i < labels.size(); ++i) {
        auto* tab = new KitChip(style, labels[i]);
        tab->setFixedHeight(44);
        tab->setSelected(i == selected, false);
        // The index is captured by value, since the loop variable changes and is gone by the time
        // of a click. The handler reports the index and does not itself move the selection.
        connect(tab, &QAbstractButton::clicked, this, [onSelect, i] {
            if (onSelect) onSelect(i);
        });
        row->addWidget(tab);
        tabs_ << tab;
    }
    // Keeps the tabs together at the start when the strip is wider than they are.
    row->addStretch(1);

    scroll_->setWidget(strip);
    scroll_->setWidgetResizable(true);
    // Hiding the bar does not stop the scrolling: its value still moves the strip, and
    // eventFilter() sets it.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFixedHeight(44);
    kit::makeTransparent(scroll_);
    // Wheel events arrive at the viewport, so the filter sits there to catch them before the
    // scroll area handles them.
    scroll_->viewport()->installEventFilter(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    setFixedHeight(44);
}

KitChip* SettingsTabs::tab(int i) const { return i >= 0 && i < tabs_.size() ? tabs_[i] : nullptr; }

bool SettingsTabs::eventFilter(QObject* watched, QEvent* event)
{
    // A vertical wheel turn scrolls the strip sideways.
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A sideways movement wins when there is one; otherwise the vertical turn is used.
        const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
        QScrollBar* bar = scroll_->horizontalScrollBar();
        // A usual wheel step of -120 moves the strip 60 pixels forward, and the bar keeps the
        // value within its range.
        bar->setValue(bar->value() - delta / 2);
        // The event ends here, so the scroll area does not handle the same turn again.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- FormRow ---------------------------------------------------------------------

FormRow::FormRow(const QString& label, const std::optional<QString>& hint, QWidget* child, QWidget* parent)
    : QWidget(parent), labelColumn_(new QWidget(this)), child_(child)
{
    auto* column = new QVBoxLayout(labelColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(wrappingLabel(label, kit::textFont(16, 500), palette::ink));
    if (hint) column->addWidget(wrappingLabel(*hint, kit::textFont(14), palette::muted));

    auto* layout = new FormRowLayout(this);
    layout->addWidget(labelColumn_);
    // An empty widget takes the place of a missing child, because the layout needs two items to
    // show the label at all.
    layout->addWidget(child_ ? child_ : new QWidget);
    // From here on child_ is never null: it points to the placeholder when no child was given.
    if (!child_) child_ = layout->itemAt(1)->widget();
}

// Agrees with the layout's own choice because the row has no side margins there; adding some would
// make the two differ near the limit.
bool FormRow::isSideBySide() const { return width() >= FormRowLayout::kBreak; }

// ---- KitSwitch -------------------------------------------------------------------

KitSwitch::KitSwitch(QWidget* parent) : QAbstractButton(parent)
{
    // A checkable button flips its state on a click by itself, before it emits clicked().
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
}

void KitSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.38);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    const bool on = isChecked();
    p.setPen(on ? Qt::NoPen : QPen(palette::color(palette::muted), 2));
    p.setBrush(on ? palette::color(palette::accent) : palette::color(palette::line));
    // The outline of the off state is 2 wide and drawn half outside its path, so the path is moved
    // in by 1 to stay on the track.
    p.drawRoundedRect(track.adjusted(on ? 0 : 1, on ? 0 : 1, on ? 0 : -1, on ? 0 : -1), r, r);
    const qreal d = on ? 24 : 16;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The knob is at the right when exactly one of the two holds: on in a left-to-right layout, or
    // off in a right-to-left one.
    const bool atEnd = on != rtl;
    // Half a track height from the edge, the knob shares its centre with the track's round end,
    // whatever its own diameter.
    const qreal cx = atEnd ? track.right() - r : track.left() + r;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(Qt::white) : palette::color(palette::muted));
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

// ---- IconTile --------------------------------------------------------------------

IconTile::IconTile(char32_t icon, const QColor& color, QWidget* parent) : QWidget(parent), icon_(icon), color_(color)
{
    setFixedSize(44, 44);
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, QColor::fromRgba(0xFFF7F8FA));
    kit::paintIcon(p, QRectF(rect()), icon_, 22, color_);
}

// ---- SwitchRow -------------------------------------------------------------------

SwitchRow::SwitchRow(const QString& title, const std::optional<QString>& hint, bool value,
                     std::function<void(bool)> onChanged, IconTile* leading, QWidget* parent)
    : QWidget(parent), switch_(new KitSwitch)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(0);
    if (leading) {
        row->addWidget(leading, 0, Qt::AlignVCenter);
        row->addSpacing(12);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Without a callback the row is for reading only: the title is muted here and the switch
    // disabled below.
    title_ = wrappingLabel(title, kit::textFont(16, 600), onChanged ? palette::ink : palette::muted);
    texts->addWidget(title_);
    if (hint) texts->addWidget(wrappingLabel(*hint, kit::textFont(14), palette::muted));
    row->addLayout(texts, 1);
    row->addSpacing(12);
    // Setting the state from code does not emit clicked(), so the starting value is not reported
    // to the callback.
    switch_->setChecked(value);
    switch_->setEnabled(bool(onChanged));
    // A tap flips the switch and reports the new value; the owner may set it
    // back with setValue when the change does not hold.
    connect(switch_, &QAbstractButton::clicked, this, [onChanged](bool checked) {
        if (onChanged) onChanged(checked);
    });
    row->addWidget(switch_, 0, Qt::AlignVCenter);
}

// Does not call the callback, for it hangs on clicked(); the owner can therefore set the value
// back from inside the callback without a loop.
void SwitchRow::setValue(bool value) { switch_->setChecked(value); }

// ---- Spinner and busyLabel -------------------------------------------------------

Spinner::Spinner(const QColor& color, int size, qreal stroke, QWidget* parent)
    : QWidget(parent), color_(color), stroke_(stroke), timer_(new QTimer(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Steps of 8 degrees need 45 ticks of 16 ms for a full turn, about 720 ms.
        angle_ = (angle_ + 8) % 360;
        update();
    });
    timer_->start();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::RoundCap));
    // The pen is centred on the path, so half the stroke is taken off each side to keep the arc
    // inside the widget: size 20 with stroke 2 gives a box of 18.
    const QRectF box = QRectF(rect()).adjusted(stroke_ / 2, stroke_ / 2, -stroke_ / 2, -stroke_ / 2);
    // QPainter counts angles in sixteenths of a degree, counter-clockwise, so the minus sign turns
    // the arc clockwise. It covers 270 degrees and leaves a quarter open.
    p.drawArc(box, -angle_ * 16, 270 * 16);
}

namespace {
// The label text of a button, in the colour of the button's own label.
class ButtonLabel : public PlainLabel {
public:
    explicit ButtonLabel(const QString& text) : PlainLabel(text)
    {
        setFont(kit::textFont(16, 600));
        setAlignment(Qt::AlignCenter);
        // Clicks on the text pass through to the button below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The label's own colour is used when no button is found among its parents.
        QColor color = palette().color(QPalette::WindowText);
        // The nearest button is looked up at each paint, so the text follows the button's current
        // palette and enabled state, and the label may be created before it has a parent.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* button = qobject_cast<QAbstractButton*>(up)) {
                color = button->palette().color(button->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                QPalette::ButtonText);
                break;
            }
        }
        QPainter p(this);
        p.setFont(font());
        p.setPen(color);
        p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, text());
    }
};
}  // namespace

QWidget* busyLabel(bool busy, const QString& label)
{
    // Either widget is returned without a parent, so the caller has to place it in one or delete
    // it.
    if (busy) return new Spinner(Qt::white, 20, 2);
    return new ButtonLabel(label);
}

}  // namespace kit
