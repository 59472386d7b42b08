/*
 * Arranges layout items in wrapping rows or in tiles of equal width. Qt's calls for a height and
 * for placement both end in doLayout, which runs the same arithmetic and moves items only when
 * told to apply it, so the measured height matches the placed rows. Empty items, such as hidden
 * widgets, take no room and no gap there.
 */
#include "kit/flow.h"

#include <QWidget>

#include <algorithm>

namespace kit {

// The layout owns its items, but deleting a widget's item leaves the widget to its parent.
ListLayout::~ListLayout()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ListLayout::addItem(QLayoutItem* item) { items_.append(item); }
int ListLayout::count() const { return int(items_.size()); }
// Qt walks a layout until it gets null, so an index out of range must return null.
QLayoutItem* ListLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }
QLayoutItem* ListLayout::takeAt(int index) { return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr; }
bool ListLayout::hasHeightForWidth() const { return true; }
// A dry run: the rectangle's height is zero because doLayout reads only its width and position.
int ListLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

void ListLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : ListLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything.
    int w = 0;
    int h = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        if (w > 0) w += hSpacing_;
        w += item->sizeHint().width();
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

int FlowLayout::doLayout(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;  // distance from the start edge
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // An item wider than the area is cut to it, so it fills a row instead of overflowing.
        const int w = std::min(hint.width(), std::max(0, area.width()));
        // At width 200 with gaps of 8, items of 90, 90 and 60 wrap before the third: it would
        // start at 196 and end at 256. The check on x keeps the first item of a row from wrapping
        // again.
        if (x > 0 && x + w > area.width()) {
            x = 0;
            y += lineHeight + vSpacing_;
            lineHeight = 0;
        }
        if (apply) {
            // QRect's right edge is the last pixel inside, so 1 is added to get the edge itself.
            const int left = rtl ? area.right() + 1 - x - w : area.x() + x;
            item->setGeometry(QRect(left, y, w, hint.height()));
        }
        x += w + hSpacing_;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}

TileRowLayout::TileRowLayout(QWidget* parent, int columns, int spacing)
    : ListLayout(parent), columns_(columns), spacing_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

Qt::Orientations TileRowLayout::expandingDirections() const { return Qt::Horizontal; }

QList<QLayoutItem*> TileRowLayout::shown() const
{
    QList<QLayoutItem*> out;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) out << item;
    return out;
}

// Tries the largest count first, then only counts that divide the tiles evenly. Six tiles of
// minimum width 200 in 700 with gaps of 16: six columns give 103 each, five and four are skipped,
// and three give 222, which fits. The result is at least 1, even when no tile fits, so doLayout
// can divide by it.
int TileRowLayout::columnsAt(int width) const
{
    const QList<QLayoutItem*> tiles = shown();
    const int n = int(tiles.size());
    if (n == 0) return 1;
    int least = 0;
    for (const QLayoutItem* item : tiles) least = std::max(least, item->minimumSize().width());
    const QMargins m = contentsMargins();
    const int room = width - m.left() - m.right();
    const int most = columns_ > 0 ? std::min(columns_, n) : n;
    for (int c = most; c > 1; --c) {
        if (c != most && n % c != 0) continue;
        if ((room - (c - 1) * spacing_) / c >= least) return c;
    }
    return 1;
}

QSize TileRowLayout::minimumSize() const
{
    // One tile a row.
    QSize size;
    for (const QLayoutItem* item : shown()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TileRowLayout::sizeHint() const
{
    // All of them in one row.
    const QList<QLayoutItem*> tiles = shown();
    const int c = columns_ > 0 ? std::min<int>(columns_, int(tiles.size())) : int(tiles.size());
    int w = 0;
    int h = 0;
    for (const QLayoutItem* item : tiles) {
        w = std::max(w, item->sizeHint().width());
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {c * w + std::max(0, c - 1) * spacing_ + m.left() + m.right(), h + m.top() + m.bottom()};
}

int TileRowLayout::doLayout(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    const QList<QLayoutItem*> tiles = shown();
    const int columns = columnsAt(rect.width());
    // Integer division may leave a few pixels unused at the row's end: three columns in 700 take
    // 698.
    const int w = std::max(0, (area.width() - (columns - 1) * spacing_) / columns);
    int y = area.y();
    for (int first = 0; first < tiles.size(); first += columns) {
        const QList<QLayoutItem*> row = tiles.mid(first, columns);
        int h = 0;
        // The height is found once the width is known, since wrapping text needs it; the tallest
        // tile then sets the height of the whole row.
        for (const QLayoutItem* item : row)
            h = std::max({h, item->minimumSize().height(),
                          item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height()});
        if (apply)
            for (int i = 0; i < row.size(); ++i) {
                const int x = i * (w + spacing_);
                const int left = rtl ? area.right() + 1 - x - w : area.x() + x;
                row[i]->setGeometry(QRect(left, y, w, h));
            }
        y += h + spacing_;
    }
    // Takes back the gap added after the last row; without tiles there was none.
    if (!tiles.isEmpty()) y -= spacing_;
    return y - rect.y() + m.bottom();
}

}  // namespace kit
