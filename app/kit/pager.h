#pragma once

#include <QList>
#include <QWidget>

#include <functional>

namespace kit {

class KitChip;
class TextLine;

// Long desktop lists are shown in pages of this many entries…
inline constexpr int kListPageSize = 50;
// …and in at most this many pages.
inline constexpr int kMaxListPages = 1000;

// The entries of `list` from position page × size on, at most `size` of them;
// empty when that position is at or past the end (or the page is negative).
template <typename T>
QList<T> pageOf(const QList<T>& list, int page, int size)
{
    if (page < 0 || size <= 0) return {};
    const qint64 start = qint64(page) * size;
    if (start >= list.size()) return {};
    return list.mid(qsizetype(start), size);
}

// Number of pages of a list of `entries`: rounded up, at least 1, at most 1000.
int pageCountOf(qint64 entries, int size = kListPageSize);

// The page bounded to the pages there are (0 … pages − 1).
int boundPage(int page, int pages);

// The page buttons a pager shows: pages first … last − 1.
struct PagerWindow {
    int first = 0;
    int last = 0;
};
PagerWindow pagerWindow(int page, int pages);

// The footer under a paged list: the label at the start, then the previous
// arrow, up to five page buttons and the next arrow. Pages count from 0 and
// are shown counted from 1.
class PagerFooter : public QWidget {
    Q_OBJECT
public:
    PagerFooter(const QString& label, int page, int pages, std::function<void(int)> onPage = {},
                QWidget* parent = nullptr);

    // Shows another page (the page buttons blend to their new look).
    void setPage(int page, int pages);
    void setLabel(const QString& label);

    TextLine* label() const { return label_; }
    KitChip* previousArrow() const { return prev_; }
    KitChip* nextArrow() const { return next_; }
    // The page buttons shown, in order.
    QList<KitChip*> pageButtons() const;
    bool controlsShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild(bool animate);
    void fitPageButtons();

    int page_;
    int pages_;
    std::function<void(int)> onPage_;
    TextLine* label_;
    KitChip* prev_;
    KitChip* next_;
    QList<KitChip*> slots_;
    QList<int> slotPages_;
    QWidget* controls_;
};

}  // namespace kit
