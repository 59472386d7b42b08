#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace purchasing {

// The rows of a table over one ordered list of records, of which a filter
// shows some. A row is made the first time it is to be seen (what fills the
// view, then a screenful ahead as the reader scrolls); after that a change of
// the filter only shows or hides it. The rows go into `column` in the
// records' order, before whatever the column holds already (a stretch).
class FilteredRows : public QObject {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(int index)>;

    FilteredRows(QScrollArea* scroll, QVBoxLayout* column, int count, Make make);

    // Shows the rows of these record indices, in ascending order, and hides
    // the rest; the view goes back to its top.
    void setShown(QList<int> shown);
    const QList<int>& shown() const { return shown_; }
    // The rows on screen or just below it, in order.
    QList<QWidget*> visibleRows() const;
    // The row of the record when it was made, else null.
    QWidget* row(int index) const;
    // Makes every shown row now (tests, a jump far down).
    void makeAllShown();

private:
    void fill(bool ahead, int upTo = -1);

    QPointer<QScrollArea> scroll_;
    QVBoxLayout* column_;
    Make make_;
    std::vector<QWidget*> rows_;
    std::vector<int> heights_;
    QList<int> shown_;
    int ready_ = 0;  // shown_[0, ready_) are made and visible
    int readyHeight_ = 0;
};

}  // namespace purchasing
