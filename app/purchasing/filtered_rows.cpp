#include "purchasing/filtered_rows.h"

#include "kit/lazy_rows.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace purchasing {

FilteredRows::FilteredRows(QScrollArea* scroll, QVBoxLayout* column, int count, Make make)
    : QObject(column->parentWidget()), scroll_(scroll), column_(column), make_(std::move(make)),
      rows_(size_t(std::max(0, count)), nullptr), heights_(size_t(std::max(0, count)), 0)
{
    if (!scroll_) return;
    // Later fills wait for the event loop: the signals come while the
    // scroll area lays itself out.
    kit::watchLazyView(this, scroll_, [this](bool ahead) {
        if (ready_ < shown_.size()) QMetaObject::invokeMethod(this, [this, ahead] { fill(ahead); }, Qt::QueuedConnection);
    });
}

void FilteredRows::setShown(QList<int> shown)
{
    // What showed and is no longer (or not yet again) among the first rows goes.
    const QList<int> before = shown_.mid(0, ready_);
    shown_ = std::move(shown);
    ready_ = 0;
    readyHeight_ = 0;
    if (scroll_) scroll_->verticalScrollBar()->setValue(0);
    fill(false);
    for (int i : before) {
        QWidget* row = rows_.at(size_t(i));
        const auto at = std::lower_bound(shown_.begin(), shown_.begin() + ready_, i);
        if (row && (at == shown_.begin() + ready_ || *at != i)) row->hide();
    }
}

QList<QWidget*> FilteredRows::visibleRows() const
{
    QList<QWidget*> rows;
    for (int k = 0; k < ready_; ++k) rows << rows_.at(size_t(shown_.at(k)));
    return rows;
}

QWidget* FilteredRows::row(int index) const
{
    return index >= 0 && size_t(index) < rows_.size() ? rows_.at(size_t(index)) : nullptr;
}

void FilteredRows::makeAllShown() { fill(false, int(shown_.size())); }

void FilteredRows::fill(bool ahead, int upTo)
{
    const int view = kit::lazyViewHeight(scroll_);
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // What the view shows and a few rows below it; once the reader scrolls,
    // a screenful ahead of them.
    const int want = scrolled + (ahead ? 2 * view : view + view / 4);
    const int spacing = std::max(0, column_->spacing());
    while (ready_ < shown_.size() && (upTo < 0 ? readyHeight_ < want : ready_ < upTo)) {
        const int index = shown_.at(ready_);
        QWidget*& row = rows_.at(size_t(index));
        if (!row) {
            row = make_(index);
            if (!row) {
                // Nothing to show for this record.
                shown_.removeAt(ready_);
                continue;
            }
            // After the rows of earlier records made so far.
            int at = 0;
            for (int i = 0; i < index; ++i)
                if (rows_.at(size_t(i))) ++at;
            column_->insertWidget(at, row);
            heights_.at(size_t(index)) = kit::lazyRowHeight(row);
        }
        row->show();
        readyHeight_ += heights_.at(size_t(index)) + spacing;
        ++ready_;
    }
}

}  // namespace purchasing
