/*
 * Provides the controls of a toolbar: a search field, a dropdown, filter chips, several kinds of
 * tabs and a grid or list switch. They report what the user does through a callback given at
 * construction. The handlers of the chips, tabs and switch do not change the selection themselves,
 * so the owner has to answer with setSelected(), setIndex() or setGrid(). SegmentTabs and
 * ViewSwitch paint themselves from a progress value that an animation moves, while the chip rows
 * leave the drawing to KitChip. ChipTabStrip puts ChipTabs on one scrolling line and keeps the
 * chosen chip in view.
 */
#include "kit/toolbar.h"

#include "kit/button.h"
#include "kit/chip.h"
#include "kit/flow.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace kit {

namespace {

// Gives #rrggbb for style sheets; an alpha value in the colour is lost.
QString rgba(QRgb c) { return palette::color(c).name(QColor::HexRgb); }

void paintBox(QPainter& p, const QRect& rect, qreal radius)
{
    QPainterPath shape;
    // The half-pixel inset puts the centre of the 1-wide pen on pixel centres, which keeps the
    // straight edges sharp and the whole border inside the rectangle.
    shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shape, Qt::white);
    p.setPen(QPen(palette::color(palette::line), 1));
    p.drawPath(shape);
}

// The fill of a selected segment (radius 6), faded in by t.
void paintSegmentFill(QPainter& p, const QRect& segment, QRgb color, qreal t)
{
    if (t <= 0) return;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(segment), 6, 6);
    QColor fill = palette::color(color);
    // t replaces the colour's own alpha, so at 1 the fill is opaque.
    fill.setAlphaF(float(t));
    p.fillPath(shape, fill);
}

}  // namespace

// Chips of the toolbars: selection fill with an accent label when selected,
// white with a line border and an ink label otherwise.
KitChip::Style toolbarChipStyle(QMargins padding)
{
    KitChip::Style s;
    const QFont label = kit::textFont(14, 600);
    // Both states use the same label font, so selecting a chip does not change its label's width
    // and make the row wrap differently.
    s.selected = {palette::color(palette::selectionFill), palette::color(palette::selectionFill),
                  palette::color(palette::accent), palette::color(palette::accent), label};
    s.plain = {Qt::white, palette::color(palette::line), palette::color(palette::ink), palette::color(palette::muted),
               label};
    s.countFont = kit::textFont(14, 500);
    s.padding = padding;
    s.radius = 8;
    return s;
}


// ---- ToolbarSearch -----------------------------------------------------------

ToolbarSearch::ToolbarSearch(const QString& hint, std::function<void(const QString&)> onChanged, QWidget* parent)
    : QLineEdit(parent), onChanged_(std::move(onChanged))
{
    setPlaceholderText(hint);
    setFont(kit::textFont(14));
    setFixedHeight(44);
    setClearButtonEnabled(false);
    QPalette pal = palette();
    // Before "::" the compiler considers namespaces and types but not functions, so palette::color
    // is the kit's palette here although QWidget has a palette() method.
    pal.setColor(QPalette::PlaceholderText, palette::color(palette::muted));
    pal.setColor(QPalette::Text, palette::color(palette::ink));
    setPalette(pal);
    applyStyle();
    // textChanged also fires when code sets the text, so the callback hears of that as well as of
    // typing.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (onChanged_) onChanged_(text);
    });
}

void ToolbarSearch::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    updateHintTip();
}

void ToolbarSearch::updateHintTip()
{
    // A hint cut by a narrow field is shown whole in the tooltip (one of the
    // owner's stays).
    if (!toolTip().isEmpty() && toolTip() != hintTip_) return;
    // The room is the width less both paddings and 4 to spare: a field 200 wide leaves 146 for the
    // hint.
    const int room = width() - 12 - 38 - 4;
    const bool cut = QFontMetricsF(font()).horizontalAdvance(placeholderText()) > room;
    // Remembering the text set here lets the next call tell its own tooltip from a foreign one. A
    // hint that fits again clears the tooltip.
    hintTip_ = cut ? placeholderText() : QString();
    setToolTip(hintTip_);
}

// The focus border is one wider, so paddings and height give one back and nothing moves: 1 + 38
// and 2 + 37 both put the text at 39, and 1 + 42 + 1 and 2 + 40 + 2 both make the fixed height of
// 44.
void ToolbarSearch::applyStyle()
{
    // 12 at the far side; at the icon's side 12 + 18 + 8. Style sheet paddings
    // are mirrored for right-to-left widgets by the toolkit itself.
    setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 8px;"
                                 " padding: 0px 12px 0px 38px; font-size: 14px; min-height: 42px; max-height: 42px; }"
                                 "QLineEdit:focus { border: 2px solid %2; padding: 0px 11px 0px 37px;"
                                 " min-height: 40px; max-height: 40px; }")
                      .arg(rgba(palette::line), rgba(palette::accent)));
}

void ToolbarSearch::paintEvent(QPaintEvent* event)
{
    // The field paints first, since its background would cover an icon drawn before it.
    QLineEdit::paintEvent(event);
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box(rtl ? width() - 12 - 18 : 12, 0, 18, height());
    kit::paintIcon(p, box, icons::search, 18, palette::color(palette::muted));
}

// ---- ToolbarDropdown ---------------------------------------------------------

ToolbarDropdown::ToolbarDropdown(const QString& label, const QList<Item>& items,
                                 std::function<void(const QVariant&)> onSelected, std::optional<char32_t> icon,
                                 std::optional<int> width, QWidget* parent)
    : QWidget(parent), items_(items), onSelected_(std::move(onSelected)), icon_(icon),
      label_(new TextLine(label, kit::textFont(14), palette::color(palette::ink)))
{
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    const auto iconLine = [](char32_t cp) {
        auto* line = new TextLine(iconText(cp), iconFont(16), palette::color(palette::muted));
        line->setAlign(TextLine::Align::Center);
        line->setFixedWidth(16);
        return line;
    };
    if (icon_) row->addWidget(iconLine(*icon_));
    // With a fixed width the label takes the spare room and pushes the arrow to the far edge;
    // otherwise the row is as wide as its content.
    row->addWidget(label_, width ? 1 : 0);
    row->addWidget(iconLine(icons::chevronDown));
    if (width) {
        setFixedWidth(*width);
        // Ignored keeps a long label from asking for more than the fixed width leaves.
        label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The chosen entry may be longer than the fixed width: whole in the tooltip.
        label_->setWholeTextTip(true);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
}

QSize ToolbarDropdown::sizeHint() const
{
    // Adds up the constructor's margins, spacing and icon widths, so both must change together. A
    // label 60 wide gives 108, or 132 with a leading icon.
    int w = 12 + label_->naturalWidth() + 8 + 16 + 12;
    if (icon_) w += 16 + 8;
    return {w, 40};
}

QMenu* ToolbarDropdown::openMenu()
{
    auto* menu = new QMenu(this);
    // The menu deletes itself on closing, and popup() returns at once, so the returned pointer is
    // good while the menu is open and no longer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(false);
    // Entries 48 high in the theme's menu look.
    const int itemPad = std::max(0, (48 - QFontMetrics(kit::textFont(16)).height()) / 2);
    menu->setStyleSheet(QStringLiteral("QMenu::item { padding: %1px 24px %1px 16px; }").arg(itemPad));
    for (const Item& item : items_) {
        QAction* action = menu->addAction(item.second);
        const QVariant value = item.first;
        QPointer<ToolbarDropdown> self(this);
        connect(action, &QAction::triggered, this, [self, value] {
            if (self && self->onSelected_) {
                // The callback runs from a copy because it may delete this dropdown, for instance
                // by rebuilding the toolbar, and would otherwise be destroyed while it runs.
                auto run = self->onSelected_;
                run(value);
            }
        });
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In right-to-left layouts the right edges line up: a menu 180 wide under a control 120 wide
    // starts at -60. The menu opens 4 below the control.
    QPoint at = mapToGlobal(QPoint(rtl ? width() - menu->sizeHint().width() : 0, height() + 4));
    menu->popup(at);
    return menu;
}

void ToolbarDropdown::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the control, so dragging off it before letting go cancels the
    // press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openMenu();
    else QWidget::mouseReleaseEvent(event);
}

void ToolbarDropdown::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) openMenu();
    else QWidget::keyPressEvent(event);
}

void ToolbarDropdown::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBox(p, rect(), 8);
    if (hasFocus()) {
        p.setPen(QPen(palette::color(palette::accent), 2));
        // A 2-wide pen centred 1 inside the edge covers the box's own border, and radius 7 plus
        // half the pen matches the box's radius of 8.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
}

// ---- FilterChips ---------------------------------------------------------------

FilterChips::FilterChips(const QList<Item>& items, const QVariant& selected,
                         std::function<void(const QVariant&)> onSelected, QWidget* parent)
    : QWidget(parent), items_(items)
{
    auto* flow = new FlowLayout(this, 8, 8);
    const KitChip::Style style = toolbarChipStyle(QMargins(12, 8, 12, 8));
    for (const Item& item : items_) {
        auto* chip = new KitChip(style, item.label);
        if (item.count) chip->setCount(QString::number(*item.count));
        chip->setSelected(item.value == selected, false);
        // The connection holds its own copies of the value and the callback, so a click reads
        // nothing from the row.
        const QVariant value = item.value;
        connect(chip, &QAbstractButton::clicked, this, [onSelected, value] {
            if (onSelected) onSelected(value);
        });
        flow->addWidget(chip);
        chips_ << chip;
    }
}

KitChip* FilterChips::chip(int i) const { return i >= 0 && i < chips_.size() ? chips_[i] : nullptr; }

void FilterChips::setSelected(const QVariant& selected)
{
    // chips_ and items_ run in parallel. A value that no item has clears the whole selection, and
    // items with equal values are selected together.
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(items_[i].value == selected);
}

// ---- SegmentTabs ---------------------------------------------------------------

SegmentTabs::SegmentTabs(const QStringList& labels, int index, std::function<void(int)> onChanged, QWidget* parent)
    : QWidget(parent), labels_(labels), index_(index), onChanged_(std::move(onChanged))
{
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    anim_ = kit::makeAnimation(this, &progress_);
}

void SegmentTabs::setIndex(int index)
{
    if (index == index_) return;
    // Both indexes are set before the animation starts, because fillOf() reads them at each
    // repaint to know which part fades in and which fades out.
    previous_ = index_;
    index_ = index;
    kit::animate(anim_, 0.0, 1.0);
}

QRect SegmentTabs::partRect(int i) const
{
    // Border 1 and inner space 3; equal parts in the reading direction while
    // every label fits in one. Otherwise each part gets what its label needs
    // and the rest is shared equally (or, with too little room for all,
    // each part its share of the room in proportion to its label).
    const int n = std::max<int>(1, int(labels_.size()));
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    // n is at least 1, so an empty list of labels does not divide by zero.
    const qreal equal = inner.width() / n;
    const QFontMetricsF fm(kit::textFont(14, 600));
    QList<qreal> widths(n, equal);
    qreal needed = 0;
    bool cut = false;
    for (int k = 0; k < labels_.size(); ++k) {
        // A part needs its label rounded up plus 12 on both sides. One label that needs more than
        // an equal share switches the whole row to unequal parts.
        widths[k] = std::ceil(fm.horizontalAdvance(labels_[k])) + 24;
        needed += widths[k];
        cut = cut || widths[k] > equal;
    }
    // With 300 inside and needs of 60, 80 and 130, the equal share of 100 is too small for the
    // last; the 30 left over are split, giving 70, 90 and 140. With 240 inside, the needs are
    // scaled by 240 / 270 to about 53, 71 and 116.
    for (int k = 0; k < n; ++k) {
        if (!cut) widths[k] = equal;
        else if (needed <= inner.width()) widths[k] += (inner.width() - needed) / n;
        else widths[k] = inner.width() * widths[k] / needed;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Adds the widths of the parts lying to the left. Right to left those are the later ones: with
    // 70, 90 and 140, part 0 starts at 4 + 90 + 140 = 234.
    qreal start = inner.left();
    for (int k = 0; k < n; ++k)
        if (rtl ? k > i : k < i) start += widths[k];
    const qreal w = i >= 0 && i < n ? widths[i] : equal;
    return QRectF(start, inner.top(), w, inner.height()).toRect();
}

qreal SegmentTabs::fillOf(int i) const
{
    // The two fills mirror each other: at progress 0.25 the new part has 0.25 and the former one
    // 0.75. Other parts stay empty.
    if (i == index_) return progress_;
    if (i == previous_) return 1 - progress_;
    return 0;
}

QSize SegmentTabs::sizeHint() const
{
    const QFontMetrics fm(kit::textFont(14, 600));
    int widest = 0;
    for (const QString& l : labels_) widest = std::max(widest, fm.horizontalAdvance(l));
    // Asks for equal parts as wide as the widest label needs: three labels of at most 56 give 8 +
    // 3 * 80 = 248.
    return {8 + int(labels_.size()) * (widest + 24), 40};
}

// Counts the label padding but no text, so the row may shrink until labels are elided.
QSize SegmentTabs::minimumSizeHint() const { return {8 + int(labels_.size()) * 24, 40}; }

int SegmentTabs::partAt(const QPoint& pos) const
{
    for (int i = 0; i < labels_.size(); ++i)
        if (partRect(i).contains(pos)) return i;
    // The 4-wide rim around the parts belongs to none of them, so a release there changes nothing.
    return -1;
}

void SegmentTabs::mouseReleaseEvent(QMouseEvent* event)
{
    const int i = partAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && i >= 0 && onChanged_) {
        // Runs from a copy, as the callback may delete these tabs. A press on the part already
        // chosen is reported too; setIndex() then ignores the equal index.
        auto run = onChanged_;
        run(i);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

QString SegmentTabs::shownLabel(int i) const
{
    // Leaves at least 4 free on both sides of the text. An index out of range gives an empty
    // label.
    return QFontMetricsF(kit::textFont(14, 600)).elidedText(labels_.value(i), Qt::ElideRight, partRect(i).width() - 8);
}

void SegmentTabs::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBox(p, rect(), 8);
    const QFont font = kit::textFont(14, 600);
    p.setFont(font);
    for (int i = 0; i < labels_.size(); ++i) {
        const QRect part = partRect(i);
        const qreal t = fillOf(i);
        paintSegmentFill(p, part, palette::selectionFill, t);
        // The label's colour follows the same t as the fill, so both change in step.
        p.setPen(kit::blend(palette::color(palette::ink), palette::color(palette::accent), t));
        p.drawText(part, Qt::AlignCenter | Qt::TextSingleLine, shownLabel(i));
    }
}

// ---- ChipTabs ------------------------------------------------------------------

ChipTabs::ChipTabs(const QStringList& labels, int index, std::function<void(int)> onChanged, QWidget* parent)
    : QWidget(parent)
{
    auto* flow = new FlowLayout(this, 8, 0);
    const KitChip::Style style = toolbarChipStyle(QMargins(16, 10, 16, 10));
    for (int i = 0; i < labels.size(); ++i) {
        auto* chip = new KitChip(style, labels[i]);
        // The second argument makes the starting state show at once instead of fading in.
        chip->setSelected(i == index, false);
        connect(chip, &QAbstractButton::clicked, this, [onChanged, i] {
            if (onChanged) onChanged(i);
        });
        flow->addWidget(chip);
        chips_ << chip;
    }
}

void ChipTabs::setIndex(int index)
{
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(i == index);
}

KitChip* ChipTabs::chip(int i) const { return i >= 0 && i < chips_.size() ? chips_[i] : nullptr; }

// ---- ChipTabStrip --------------------------------------------------------------

ChipTabStrip::ChipTabStrip(const QStringList& labels, int index, std::function<void(int)> onChanged, QWidget* parent)
    : QScrollArea(parent), index_(index)
{
    tabs_ = new ChipTabs(labels, index, [this, onChanged](int i) {
        // Scrolling comes before the callback, which may replace this strip. index_ stays as it
        // was until the owner calls setIndex().
        showChip(i);
        if (onChanged) onChanged(i);
    });
    // One line: the chips keep the width they need, whatever the room.
    tabs_->layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The layout has to run now: the strip's fixed height below is taken from the real height of
    // the tabs.
    tabs_->layout()->activate();
    setWidget(tabs_);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:horizontal { height: %1px; }").arg(kBarHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Room for the scroll bar is reserved even while it is hidden, so the strip keeps its height
    // when the bar comes and goes.
    setFixedHeight(tabs_->height() + kBarHeight);
    kit::makeTransparent(this);
    showChip(index);
}

void ChipTabStrip::setIndex(int index)
{
    // Kept for resizeEvent(), which brings the same chip back into view when the room changes.
    index_ = index;
    // The chosen tab shows at once: the chips change with it, not after it.
    for (int i = 0; KitChip* c = chip(i); ++i) c->setSelected(i == index, false);
    showChip(index);
}

void ChipTabStrip::showChip(int index)
{
    // The bar's value is how far the line is scrolled from its start, in
    // either reading direction (the toolkit's own search for a child in view
    // knows only left to right).
    KitChip* c = chip(index);
    if (!c) return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int start = rtl ? tabs_->width() - c->geometry().right() - 1 : c->x();
    const int room = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    // 16 beyond the chip stays visible. With a room of 300 and the bar at 0, a chip at 280 that is
    // 80 wide needs 376, so the bar moves to 76. The bar clamps values outside its range, such as
    // a negative one for the first chip.
    if (start - 16 < bar->value()) bar->setValue(start - 16);
    else if (start + c->width() + 16 > bar->value() + room) bar->setValue(start + c->width() + 16 - room);
}

void ChipTabStrip::wheelEvent(QWheelEvent* event)
{
    // Either wheel scrolls the line; with nothing to scroll the turn goes on
    // to what holds the strip.
    QScrollBar* bar = horizontalScrollBar();
    const QPoint turn = event->angleDelta();
    // The stronger axis wins, so a slightly slanted touchpad movement does not scroll by its
    // weaker part.
    const int delta = std::abs(turn.x()) > std::abs(turn.y()) ? turn.x() : turn.y();
    if (bar->maximum() <= bar->minimum() || delta == 0) {
        event->ignore();
        return;
    }
    // Turning the wheel up gives a positive delta and moves back towards the start; a usual notch
    // of 120 scrolls by 60.
    bar->setValue(bar->value() - delta / 2);
    event->accept();
}

void ChipTabStrip::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that the viewport and the bar's range are up to date when the
    // chip is looked up.
    QScrollArea::resizeEvent(event);
    showChip(index_);
}

// ---- ViewSwitch ----------------------------------------------------------------

ViewSwitch::ViewSwitch(bool grid, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), grid_(grid), progress_(grid ? 1 : 0), onChanged_(std::move(onChanged))
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    anim_ = kit::makeAnimation(this, &progress_);
}

// Comes to 86 x 40. segmentRect() repeats these measures as plain numbers, so the two must be
// changed together.
QSize ViewSwitch::sizeHint() const { return {1 + 3 + 38 + 2 + 38 + 3 + 1, 1 + 3 + 32 + 3 + 1}; }

void ViewSwitch::setGrid(bool grid)
{
    if (grid == grid_) return;
    grid_ = grid;
    // Starts from the present progress, where 1 is grid and 0 is list, so switching back halfway
    // turns round without a jump.
    kit::animate(anim_, progress_, grid ? 1.0 : 0.0);
}

QRect ViewSwitch::segmentRect(int i) const
{
    const int pos = layoutDirection() == Qt::RightToLeft ? 1 - i : i;
    // The step of 40 is a segment of 38 and the gap of 2: the second one runs from 44 to 82, which
    // leaves 4 at the edge. Right to left the two swap places.
    return {4 + pos * 40, 4, 38, 32};
}

void ViewSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    for (int i = 0; i < 2; ++i) {
        // A release on the border or in the gap matches neither segment and does nothing.
        if (segmentRect(i).contains(event->position().toPoint()) && onChanged_) {
            // The copy outlives this switch if the callback deletes it.
            auto run = onChanged_;
            run(i == 0);
            return;
        }
    }
}

void ViewSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBox(p, rect(), 8);
    const char32_t glyphs[2] = {icons::grid, icons::list};
    for (int i = 0; i < 2; ++i) {
        // One value drives both segments in opposite directions; halfway through, both are half
        // filled and their icons half blended to white.
        const qreal t = i == 0 ? progress_ : 1 - progress_;
        const QRect seg = segmentRect(i);
        paintSegmentFill(p, seg, palette::accent, t);
        kit::paintIcon(p, seg, glyphs[i], 18, kit::blend(palette::color(palette::ink), Qt::white, t));
    }
}

}  // namespace kit
