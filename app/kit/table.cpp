/*
 * Lays out and paints table headings, selectable rows and a compact bordered table. ColumnCells
 * does the geometry for all of them: it takes the column definitions first, then the widgets, and
 * computes the column boxes from the owner's current size each time it places them. The owners
 * hold no layout for their cells, so they pass their events to follow and call place after a
 * resize. Headings and rows line up because they use the same column definitions, equal side
 * insets and the same minimum widths. A row's selection is one progress value between 0 and 1,
 * which the animation changes and paintEvent reads.
 */
#include "kit/table.h"

#include "kit/pills.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/palette.h"

#include <QChildEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace kit {

namespace {

// Every row of a table measures the same headings: each is measured once
// (keyed by the font too: another language may bring another font).
int tableHeadingWidth(const QString& label)
{
    static QHash<QString, int> headingWidths;
    const QFont headingFont = kit::textFont(12, 600);
    const QString key = headingFont.key() + QLatin1Char('\n') + label;
    auto it = headingWidths.constFind(key);
    if (it == headingWidths.constEnd()) {
        // Emptying the cache invalidates the iterator, which is set again by the insert that
        // follows. The limit keeps ever-changing labels from growing the cache without end.
        if (headingWidths.size() > 2000) headingWidths.clear();
        it = headingWidths.insert(key, int(std::ceil(QFontMetricsF(headingFont).horizontalAdvance(label))));
    }
    return *it;
}

constexpr int kColumnGap = 8;

// A cell's own width and height, as a box layout would give an aligned widget.
QSize tableCellPreferred(const QWidget* w)
{
    // The order decides conflicts: a hint of 40 with a minimum hint of 60 and a maximum of 50
    // gives 50, and an explicit minimum size, applied last, wins over the maximum.
    QSize s = w->sizeHint().expandedTo(w->minimumSizeHint()).boundedTo(w->maximumSize()).expandedTo(w->minimumSize());
    const QSizePolicy policy = w->sizePolicy();
    // With an Ignored policy the minimum size hint no longer counts, only the size hint and the
    // explicit minimum.
    if (policy.horizontalPolicy() == QSizePolicy::Ignored) s.setWidth(w->sizeHint().expandedTo(w->minimumSize()).width());
    if (policy.verticalPolicy() == QSizePolicy::Ignored) s.setHeight(w->sizeHint().expandedTo(w->minimumSize()).height());
    return s;
}

}  // namespace

// ---- ColumnCells -----------------------------------------------------------

void ColumnCells::setColumns(const QList<Col>& cols)
{
    flex_.clear();
    minWidths_.clear();
    alignEnd_.clear();
    for (const Col& col : cols) {
        // A weight of at least 1 means the flex sum in columns() reaches 0 only when no column is
        // left to share the room.
        flex_ << std::max(1, col.flex);
        // A column is never narrower than its heading, in the heading row and
        // in every row under it alike.
        minWidths_ << tableHeadingWidth(col.label);
        alignEnd_ << col.alignEnd;
    }
}

void ColumnCells::setCells(QWidget* owner, const QList<QWidget*>& cells)
{
    cells_ = cells;
    // One slot per column: missing cells become null and surplus ones are dropped without being
    // reparented. setColumns must therefore have run before.
    cells_.resize(flex_.size());
    for (QWidget* w : std::as_const(cells_))
        if (w) w->setParent(owner);
}

void ColumnCells::forget(const QObject* child)
{
    // The child may already be partly destroyed, so only its address is compared. The slot stays
    // as null, which keeps the later cells in their columns.
    for (QWidget*& w : cells_)
        if (w == child) w = nullptr;
}

void ColumnCells::follow(QWidget* owner, QEvent* event, bool grows)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // Qt posts this event to a visible parent without a layout when a child calls
        // updateGeometry, so nobody else would place the cell again.
        place(owner);
        if (grows) owner->updateGeometry();
        break;
    case QEvent::LayoutDirectionChange: place(owner); break;
    case QEvent::ChildRemoved: forget(static_cast<QChildEvent*>(event)->child()); break;
    default: break;
    }
}

QList<QRect> ColumnCells::columns(const QWidget* owner) const
{
    const int n = int(flex_.size());
    const QRect area = owner->rect().marginsRemoved(margins_);
    const int room = area.width() - kColumnGap * std::max(0, n - 1);
    // The room goes by flex; a column whose share is below its minimum keeps
    // its minimum and the others share what is left.
    QList<bool> atMinimum(n, false);
    QList<int> widths(n, 0);
    // Each repeated pass fixes at least one more column at its minimum, so the loop ends after a
    // limited number of passes. With room 300, equal weights and minimums 50, 50 and 150, the
    // first pass gives shares of 100 and fixes the third column; the second shares the remaining
    // 150 as 75 and 75.
    for (;;) {
        int space = room;
        qint64 flexSum = 0;
        for (int i = 0; i < n; ++i) {
            if (atMinimum[i]) space -= minWidths_[i];
            else flexSum += flex_[i];
        }
        // Every column is at its minimum, or there are none; leaving here also avoids a division
        // by zero below.
        if (flexSum == 0) break;
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            // Compares space * flex / flexSum with the minimum by cross-multiplying, so nothing is
            // lost to rounding; 64 bits keep the products from overflowing.
            if (!atMinimum[i] && qint64(std::max(0, space)) * flex_[i] < qint64(minWidths_[i]) * flexSum) {
                atMinimum[i] = true;
                changed = true;
            }
        }
        // Fixing a column takes room from the others, so their shares have to be checked again
        // before widths are handed out.
        if (changed) continue;
        qint64 flexSoFar = 0;
        int given = 0;
        for (int i = 0; i < n; ++i) {
            if (atMinimum[i]) continue;
            flexSoFar += flex_[i];
            // Rounds the running total instead of each width, so the widths add up to exactly the
            // space: 100 over three equal weights gives edges 33, 67 and 100, that is 33, 34 and
            // 33.
            const int upTo = int((qint64(space) * flexSoFar + flexSum / 2) / flexSum);
            widths[i] = upTo - given;
            given = upTo;
        }
        break;
    }
    QList<QRect> boxes;
    boxes.reserve(n);
    const bool rtl = owner->layoutDirection() == Qt::RightToLeft;
    int x = area.left();
    for (int i = 0; i < n; ++i) {
        const int w = atMinimum[i] ? minWidths_[i] : widths[i];
        QRect box(x, area.top(), w, area.height());
        // Mirrors the box within the owner. In an owner 200 wide, a box at 16 with width 50 ends
        // at pixel 65 and moves to 200 - 1 - 65 = 134, which leaves 16 free on the right.
        if (rtl) box.moveLeft(owner->width() - 1 - box.right());
        boxes << box;
        x += w + kColumnGap;
    }
    return boxes;
}

void ColumnCells::place(const QWidget* owner) const
{
    const QList<QRect> boxes = columns(owner);
    for (int i = 0; i < cells_.size() && i < boxes.size(); ++i) {
        QWidget* w = cells_[i];
        // A hidden cell is skipped, but its column keeps its width because columns() never looks
        // at the cells.
        if (!w || w->isHidden()) continue;
        const QRect box = boxes[i];
        if (place_ == Place::Fill) {
            w->setGeometry(box);
            continue;
        }
        // Centred across the row, at the left edge of a column or at the
        // right edge of an end column, in both reading directions.
        const QSize preferred = tableCellPreferred(w);
        const int width = std::min(box.width(), preferred.width());
        // The height is asked for the width already cut to the column, since wrapped content gets
        // taller as it gets narrower.
        const int height = std::min(box.height(), w->hasHeightForWidth() ? w->heightForWidth(width) : preferred.height());
        // QRect::right() is the last pixel inside the box, hence the + 1: a box from 100 to 179
        // puts a 30 wide cell at 150.
        const int x = alignEnd_[i] ? box.right() + 1 - width : box.left();
        w->setGeometry(x, box.top() + (box.height() - height) / 2, width, height);
    }
}

QSize ColumnCells::sizeHint() const
{
    int height = 0;
    for (QWidget* w : cells_)
        if (w && !w->isHidden()) height = std::max(height, tableCellPreferred(w).height());
    // The preferred width is just the minimum, as any extra width is shared out by flex; only the
    // height depends on the cells' preferred sizes.
    return QSize(minimumSize().width(), height + margins_.top() + margins_.bottom());
}

QSize ColumnCells::minimumSize() const
{
    // The width comes from the headings and gaps alone. A cell wider than its column does not
    // widen the table but is cut to the column in place().
    int width = kColumnGap * std::max(0, int(flex_.size()) - 1);
    for (int m : minWidths_) width += m;
    int height = 0;
    for (QWidget* w : cells_)
        if (w && !w->isHidden()) height = std::max(height, w->minimumSizeHint().expandedTo(w->minimumSize()).height());
    return QSize(width + margins_.left() + margins_.right(), height + margins_.top() + margins_.bottom());
}

namespace {

TextLine* headingLabel(const Col& col)
{
    auto* label = new TextLine(col.label, kit::textFont(12, 600), palette::color(palette::muted));
    label->setAlign(col.alignEnd ? TextLine::Align::End : TextLine::Align::Start);
    return label;
}

}  // namespace

// ---- TableHead -------------------------------------------------------------

TableHead::TableHead(const QList<Col>& cols, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(44);
    cells_.setColumns(cols);
    cells_.setMargins(QMargins(16, 0, 16, 0));
    // A label fills its column so that it can be cut at the column's width.
    QList<QWidget*> labels;
    for (const Col& col : cols) labels << headingLabel(col);
    cells_.setCells(this, labels);
}

// The cast holds because the constructor fills every slot with a headingLabel; an index out of
// range gives null.
TextLine* TableHead::label(int i) const { return static_cast<TextLine*>(cells_.cell(i)); }

// value() returns an empty rectangle for an index outside the columns.
QRect TableHead::columnRect(int i) const { return cells_.columns(this).value(i); }

QSize TableHead::sizeHint() const { return cells_.sizeHint(); }

QSize TableHead::minimumSizeHint() const { return cells_.minimumSize(); }

bool TableHead::event(QEvent* event)
{
    // The height is fixed, so a changed label only needs placing again and the parent layout is
    // not told.
    cells_.follow(this, event, false);
    return QWidget::event(event);
}

void TableHead::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cells_.place(this);
}

void TableHead::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette::color(palette::headerFill));
}

// ---- TableRowTile ----------------------------------------------------------

TableRowTile::TableRowTile(const QList<Col>& cols, const QList<Cell>& cells, std::function<void()> onTap,
                           bool selected, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), selected_(selected), progress_(selected ? 1.0 : 0.0)
{
    setMinimumHeight(56);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Hover tracking makes Qt repaint the row when the pointer enters or leaves, which the tint in
    // paintEvent relies on. Rows without an action need neither.
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    cells_.setColumns(cols);
    // The painted tile is inset by 4 and its content by another 12; the sum of 16 must equal the
    // side margin of TableHead or the columns no longer line up.
    cells_.setMargins(QMargins(4 + 12, 8, 4 + 12, 8));
    cells_.setPlace(ColumnCells::Place::Edge);
    QList<QWidget*> widgets;
    for (int i = 0; i < cols.size(); ++i) {
        QWidget* w = nullptr;
        // A row with fewer cells than columns gets null for the rest, so the columns keep their
        // places.
        if (i < cells.size()) {
            const Cell& cell = cells[i];
            if (cell.widget) {
                w = cell.widget;
                if (auto* pill = qobject_cast<Pill*>(w)) pill->setScaleToFit(true);
            } else {
                auto* text = new TextLine(cell.text, kit::textFont(14), palette::color(palette::ink));
                // Left and Right rather than Start and End, to match Place::Edge, which puts cells
                // at the same side in both reading directions.
                text->setAlign(cols[i].alignEnd ? TextLine::Align::Right : TextLine::Align::Left);
                if (cols[i].alignEnd) text->setOverflow(TextLine::Overflow::ScaleDown);
                w = text;
            }
        }
        widgets << w;
    }
    cells_.setCells(this, widgets);
}

TableRowTile::~TableRowTile() = default;

void TableRowTile::setSelected(bool selected, bool animated)
{
    if (!animated) {
        if (anim_) anim_->stop();
        const qreal target = selected ? 1.0 : 0.0;
        // The progress is compared too: a row already selected but still animating at 0.4 must
        // jump to 1 here, although selected_ does not change.
        if (selected == selected_ && progress_ == target) return;
        selected_ = selected;
        progress_ = target;
        update();
        return;
    }
    if (selected == selected_) return;
    selected_ = selected;
    // Made at the first change: most rows never animate.
    if (!anim_) anim_ = kit::makeAnimation(this, &progress_);
    // Starting from the current progress lets a change of mind halfway turn back without a jump.
    kit::animate(anim_, progress_, selected ? 1.0 : 0.0);
}

QRect TableRowTile::columnRect(int i) const { return cells_.columns(this).value(i); }

QWidget* TableRowTile::cellWidget(int i) const { return cells_.cell(i); }

QSize TableRowTile::sizeHint() const { return cells_.sizeHint(); }

QSize TableRowTile::minimumSizeHint() const { return cells_.minimumSize(); }

bool TableRowTile::event(QEvent* event)
{
    // A cell that changed its size (a new text) is placed again, and the
    // row may grow.
    cells_.follow(this, event, true);
    return QWidget::event(event);
}

void TableRowTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cells_.place(this);
}

void TableRowTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 0, -4, 0);
    const qreal t = progress_;
    QPainterPath shape;
    // The half-pixel inset puts the 1 wide border on whole pixels, so it stays sharp under
    // antialiasing.
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The two looks cross-fade: at t = 0.25 the selection fill has alpha 0.25, the border 0.125
    // and the bottom rule 0.75. The tint for hover and press lies over the fill but under the
    // border.
    if (t > 0) {
        QColor fill = palette::color(palette::selectionFill);
        fill.setAlphaF(float(t));
        p.fillPath(shape, fill);
    }
    // A pressed row keeps its tint while the pointer is dragged off it, until the button is
    // released.
    if (onTap_ && (underMouse() || pressed_)) {
        QColor veil = palette::color(palette::ink);
        veil.setAlphaF(pressed_ ? 0.08f : 0.04f);
        p.fillPath(shape, veil);
    }
    if (t < 1) {
        QColor rule = palette::color(palette::rowRule);
        rule.setAlphaF(float(1 - t));
        p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), rule);
    }
    if (t > 0) {
        QColor border = palette::color(palette::accent);
        border.setAlphaF(float(0.5 * t));
        p.setPen(QPen(border, 1));
        p.drawPath(shape);
    }
}

void TableRowTile::mousePressEvent(QMouseEvent* event)
{
    if (onTap_ && event->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void TableRowTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before pressed_ is cleared. Releasing outside the row cancels the tap.
    const bool fire = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    update();
    if (fire && onTap_) {
        auto tap = onTap_;  // the action may rebuild the table and delete this row
        tap();
        // Members may be gone after the action, so the handler returns without the base call.
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- MiniTable -------------------------------------------------------------

namespace {
// The heading or a body row of a compact table: its texts fill their
// columns; the rule above a row is painted by the table.
class MiniRow : public QWidget {
public:
    // No parent is given here; adding the row to the table's layout sets it. The cells keep the
    // default Place::Fill.
    MiniRow(const QList<Col>& cols, const QList<QWidget*>& texts, int minimumHeight, int vertical)
    {
        cells_.setColumns(cols);
        cells_.setMargins(QMargins(12, vertical, 12, vertical));
        cells_.setCells(this, texts);
        setMinimumHeight(minimumHeight);
    }
    QSize sizeHint() const override { return cells_.sizeHint(); }
    QSize minimumSizeHint() const override { return cells_.minimumSize(); }

protected:
    bool event(QEvent* event) override
    {
        cells_.follow(this, event, true);
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        cells_.place(this);
    }

private:
    ColumnCells cells_;
};
}  // namespace

MiniTable::MiniTable(const QList<Col>& cols, const QList<QStringList>& rows, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    // Leaves one pixel on each side for the border that the table paints itself.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    QList<QWidget*> labels;
    for (const Col& col : cols) {
        TextLine* label = headingLabel(col);
        headLabels_ << label;
        labels << label;
    }
    head_ = new MiniRow(cols, labels, 0, 0);
    head_->setFixedHeight(34);
    column->addWidget(head_);

    for (const QStringList& texts : rows) {
        QList<QWidget*> widgets;
        QList<TextLine*> lineCells;
        // Runs over the columns, not the texts: a short row is filled up with empty lines and
        // surplus texts are dropped.
        for (int c = 0; c < cols.size(); ++c) {
            auto* text = new TextLine(c < texts.size() ? texts[c] : QString(), kit::textFont(14, c == 0 ? 600 : 500),
                                      palette::color(palette::ink));
            text->setLineHeight(17);
            if (cols[c].alignEnd) {
                text->setOverflow(TextLine::Overflow::ScaleDown);
                text->setAlign(TextLine::Align::End);
            }
            widgets << text;
            lineCells << text;
        }
        auto* rowWidget = new MiniRow(cols, widgets, 38, 8);
        column->addWidget(rowWidget);
        rowWidgets_ << rowWidget;
        cells_ << lineCells;
    }
}

TextLine* MiniTable::headLabel(int i) const { return i >= 0 && i < headLabels_.size() ? headLabels_[i] : nullptr; }

TextLine* MiniTable::cell(int r, int c) const
{
    if (r < 0 || r >= cells_.size() || c < 0 || c >= cells_[r].size()) return nullptr;
    return cells_[r][c];
}

void MiniTable::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.save();
    // The header fill and the rules are plain rectangles; the clip cuts them to the rounded
    // corners.
    p.setClipPath(shape);
    // Starts at 0 rather than at the heading's top, so the one pixel margin above it is filled
    // too. The rows paint no background, so the rules drawn here show through them.
    p.fillRect(QRect(0, 0, width(), head_->geometry().bottom() + 1), palette::color(palette::headerFill));
    for (QWidget* row : rowWidgets_)
        p.fillRect(QRect(0, row->geometry().top(), width(), 1), palette::color(palette::rowRule));
    p.restore();
    p.setPen(QPen(palette::color(palette::line), 1));
    // The border comes last and outside the clip, so neither the fill nor the clip edge eats into
    // it.
    p.drawPath(shape);
}

}  // namespace kit
