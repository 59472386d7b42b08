#include "kit/table.h"

#include "kit/pills.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/palette.h"

#include <QFontMetricsF>
#include <QHash>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace kit {

QList<QWidget*> addColumns(QHBoxLayout* row, const QList<Col>& cols, const QList<QWidget*>& widgets,
                           const std::function<Qt::Alignment(const Col&)>& alignOf)
{
    QList<QWidget*> boxes;
    row->setSpacing(8);
    // Every row of a table measures the same headings: each is measured once.
    // (keyed by the font too: another language may bring another font).
    static QHash<QString, int> headingWidths;
    const QFont headingFont = kit::textFont(12, 600);
    const QString fontKey = headingFont.key() + QLatin1Char('\n');
    const auto headingWidth = [&headingFont, &fontKey](const QString& label) {
        const QString key = fontKey + label;
        auto it = headingWidths.constFind(key);
        if (it == headingWidths.constEnd()) {
            if (headingWidths.size() > 2000) headingWidths.clear();
            it = headingWidths.insert(key, int(std::ceil(QFontMetricsF(headingFont).horizontalAdvance(label))));
        }
        return *it;
    };
    for (int i = 0; i < cols.size(); ++i) {
        auto* box = new QWidget;
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHorizontalStretch(std::max(1, cols[i].flex));
        box->setSizePolicy(policy);
        // A column is never narrower than its heading, in the heading row and
        // in every row under it alike.
        box->setMinimumWidth(headingWidth(cols[i].label));
        auto* inner = new QHBoxLayout(box);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(0);
        if (i < widgets.size() && widgets[i]) inner->addWidget(widgets[i], 0, alignOf(cols[i]) | Qt::AlignVCenter);
        row->addWidget(box, std::max(1, cols[i].flex));
        boxes << box;
    }
    return boxes;
}

namespace {

TextLine* headingLabel(const Col& col)
{
    auto* label = new TextLine(col.label, kit::textFont(12, 600), palette::color(palette::muted));
    label->setAlign(col.alignEnd ? TextLine::Align::End : TextLine::Align::Start);
    return label;
}

Qt::Alignment absoluteEdge(const Col& col)
{
    return Qt::AlignAbsolute | (col.alignEnd ? Qt::AlignRight : Qt::AlignLeft);
}

}  // namespace

// ---- TableHead -------------------------------------------------------------

TableHead::TableHead(const QList<Col>& cols, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(44);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    QList<QWidget*> labels;
    for (const Col& col : cols) labels << headingLabel(col);
    // The label fills its column so that it can be cut at the column's width.
    columns_ = kit::addColumns(row, cols, labels, [](const Col&) { return Qt::Alignment(); });
}

TextLine* TableHead::label(int i) const
{
    return i >= 0 && i < columns_.size() ? columns_[i]->findChild<TextLine*>() : nullptr;
}

QWidget* TableHead::column(int i) const { return i >= 0 && i < columns_.size() ? columns_[i] : nullptr; }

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
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4 + 12, 8, 4 + 12, 8);
    for (int i = 0; i < cols.size(); ++i) {
        QWidget* w = nullptr;
        if (i < cells.size()) {
            const Cell& cell = cells[i];
            if (cell.widget) {
                w = cell.widget;
                if (auto* pill = qobject_cast<Pill*>(w)) pill->setScaleToFit(true);
            } else {
                auto* text = new TextLine(cell.text, kit::textFont(14), palette::color(palette::ink));
                text->setAlign(cols[i].alignEnd ? TextLine::Align::Right : TextLine::Align::Left);
                if (cols[i].alignEnd) text->setOverflow(TextLine::Overflow::ScaleDown);
                w = text;
            }
        }
        cells_ << w;
    }
    columns_ = kit::addColumns(row, cols, cells_, absoluteEdge);
}

TableRowTile::~TableRowTile() = default;

void TableRowTile::setSelected(bool selected, bool animated)
{
    if (!animated) {
        if (anim_) anim_->stop();
        const qreal target = selected ? 1.0 : 0.0;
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
    kit::animate(anim_, progress_, selected ? 1.0 : 0.0);
}

QWidget* TableRowTile::column(int i) const { return i >= 0 && i < columns_.size() ? columns_[i] : nullptr; }

QWidget* TableRowTile::cellWidget(int i) const { return i >= 0 && i < cells_.size() ? cells_[i] : nullptr; }

void TableRowTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 0, -4, 0);
    const qreal t = progress_;
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (t > 0) {
        QColor fill = palette::color(palette::selectionFill);
        fill.setAlphaF(float(t));
        p.fillPath(shape, fill);
    }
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
    const bool fire = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    update();
    if (fire && onTap_) {
        auto tap = onTap_;  // the action may rebuild the table and delete this row
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- MiniTable -------------------------------------------------------------

namespace {
// A body row of a compact table: its rule is painted by the table.
class MiniRow : public QWidget {
public:
    using QWidget::QWidget;
};
}  // namespace

MiniTable::MiniTable(const QList<Col>& cols, const QList<QStringList>& rows, QWidget* parent)
    : QWidget(parent), head_(new QWidget)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    head_->setFixedHeight(34);
    auto* headRow = new QHBoxLayout(head_);
    headRow->setContentsMargins(12, 0, 12, 0);
    QList<QWidget*> labels;
    for (const Col& col : cols) {
        TextLine* label = headingLabel(col);
        headLabels_ << label;
        labels << label;
    }
    kit::addColumns(headRow, cols, labels, [](const Col&) { return Qt::Alignment(); });
    column->addWidget(head_);

    for (const QStringList& texts : rows) {
        auto* rowWidget = new MiniRow;
        rowWidget->setMinimumHeight(38);
        auto* rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(12, 8, 12, 8);
        QList<QWidget*> widgets;
        QList<TextLine*> lineCells;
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
        kit::addColumns(rowLayout, cols, widgets, [](const Col&) { return Qt::Alignment(); });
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
    p.setClipPath(shape);
    p.fillRect(QRect(0, 0, width(), head_->geometry().bottom() + 1), palette::color(palette::headerFill));
    for (QWidget* row : rowWidgets_)
        p.fillRect(QRect(0, row->geometry().top(), width(), 1), palette::color(palette::rowRule));
    p.restore();
    p.setPen(QPen(palette::color(palette::line), 1));
    p.drawPath(shape);
}

}  // namespace kit
