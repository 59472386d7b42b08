#include "kit/lazy_rows.h"

#include "kit/layout.h"

#include <QBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace kit {

int lazyViewHeight(const QScrollArea* scroll)
{
    if (!scroll) return 600;
    // A view on screen has its height; a new one will have about the
    // window's.
    if (scroll->isVisible() && scroll->viewport()->height() > 100) return scroll->viewport()->height();
    return std::max(300, scroll->window()->height());
}

int lazyRowHeight(const QWidget* row) { return row->sizeHint().expandedTo(row->minimumSize()).height(); }

void watchLazyView(QObject* owner, QScrollArea* scroll, std::function<void(bool ahead)> onChange)
{
    QScrollBar* bar = scroll->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, owner, [onChange] { onChange(true); });
    QObject::connect(bar, &QScrollBar::rangeChanged, owner, [onChange] { onChange(false); });
    // A taller view may show rows not made yet.
    watchResize(scroll->viewport(), owner, [onChange] { onChange(false); });
}

LazyRows::LazyRows(QScrollArea* scroll, QBoxLayout* column, int firstIndex, int count, Make make)
    : QObject(column->parentWidget()), scroll_(scroll), column_(column), firstIndex_(firstIndex), count_(std::max(0, count)),
      make_(std::move(make))
{
    fill(false);
    if (made_ >= count_ || !scroll_) return;
    // Later fills wait for the event loop: the signals come while the
    // scroll area lays itself out.
    watchLazyView(this, scroll_, [this](bool ahead) {
        if (made_ < count_) QMetaObject::invokeMethod(this, [this, ahead] { fill(ahead); }, Qt::QueuedConnection);
    });
}

void LazyRows::fill(bool ahead)
{
    if (made_ >= count_) return;
    const int view = lazyViewHeight(scroll_);
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // What the view shows and a few rows below it; once the reader scrolls,
    // a screenful ahead of them.
    const int want = scrolled + (ahead ? 2 * view : view + view / 4);
    int upTo = made_;
    int height = madeHeight_;
    const int spacing = std::max(0, column_->spacing());
    const int from = made_;
    while (upTo < count_ && height < want) {
        QWidget* row = make_(upTo);
        if (row) {
            column_->insertWidget(firstIndex_ + inserted_++, row);
            height += lazyRowHeight(row) + spacing;
        }
        ++upTo;
    }
    made_ = upTo;
    madeHeight_ = height;

    if (made_ > from) Q_EMIT rowsMade(from, made_);
}

void LazyRows::makeUpTo(int index)
{
    const int last = std::min(index + 1, count_);
    if (last <= made_) return;
    const int from = made_;
    const int spacing = std::max(0, column_->spacing());
    for (; made_ < last; ++made_) {
        if (QWidget* row = make_(made_)) {
            column_->insertWidget(firstIndex_ + inserted_++, row);
            madeHeight_ += lazyRowHeight(row) + spacing;
        }
    }
    Q_EMIT rowsMade(from, made_);
}

void LazyRows::makeAll() { makeUpTo(count_ - 1); }

}  // namespace kit
