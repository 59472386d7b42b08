#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QBoxLayout;
class QScrollArea;
class QWidget;

namespace kit {

// What every list made as the reader scrolls shares: the height the view
// has (about the window's while it is not shown yet), the height a row
// takes, and the moments to make more (`onChange(true)` after a scroll,
// `onChange(false)` when the range or the view's size changes). `onChange`
// is called while the scroll area lays itself out: it should queue its work.
int lazyViewHeight(const QScrollArea* scroll);
int lazyRowHeight(const QWidget* row);
void watchLazyView(QObject* owner, QScrollArea* scroll, std::function<void(bool ahead)> onChange);

// The rows of a long list in a scroll area, made only as far as the reader
// can see: the rows that fill the view and a few more at once, then a
// screenful ahead whenever the view comes near the end of what is made (a
// scroll, a taller view). Rows go into `column` from `firstIndex` on, in their order;
// whatever the column holds after them (a stretch, a footer) stays after them.
// Lives as long as `column`'s widget.
class LazyRows : public QObject {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(int index)>;

    LazyRows(QScrollArea* scroll, QBoxLayout* column, int firstIndex, int count, Make make);

    int count() const { return count_; }
    int made() const { return made_; }
    // Makes every row now (a jump to a row far down, tests).
    void makeAll();
    // Makes the rows up to and including `index`.
    void makeUpTo(int index);

Q_SIGNALS:
    // Rows [from, to) were made.
    void rowsMade(int from, int to);

private:
    void fill(bool ahead);

    QPointer<QScrollArea> scroll_;
    QBoxLayout* column_;
    int firstIndex_;
    int count_;
    Make make_;
    int made_ = 0;
    int inserted_ = 0;  // rows made that were widgets
    int madeHeight_ = 0;
};

}  // namespace kit
