#pragma once

#include <QLayout>
#include <QList>

namespace kit {

// The part every layout of the kit's own shares: its items in a list, and
// one rule (doLayout) that both measures its height for a width and places
// the items.
class ListLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ListLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

protected:
    // Places the items in `rect` when `apply` is set; returns the height used.
    virtual int doLayout(const QRect& rect, bool apply) const = 0;

    QList<QLayoutItem*> items_;
};

// A layout that places its items in rows that wrap, in the reading direction
// (right to left for right-to-left widgets), with fixed gaps.
class FlowLayout : public ListLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 8, int vSpacing = 8);

    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;

protected:
    int doLayout(const QRect& rect, bool apply) const override;

private:
    int hSpacing_;
    int vSpacing_;
};

// Tiles of equal width side by side, as tall as the tallest of their row, in
// the reading direction. Where the row is too narrow to give every tile its
// minimum width (a figure at the least size it may shrink to), the tiles go
// into fewer columns, a count that shares them out evenly (down to one a
// row), row under row.
class TileRowLayout : public ListLayout {
public:
    // `columns`: the most tiles a row holds (0: all of them).
    explicit TileRowLayout(QWidget* parent = nullptr, int columns = 0, int spacing = 16);

    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;

    // How many tiles a row holds at the given width (margins included).
    int columnsAt(int width) const;

protected:
    int doLayout(const QRect& rect, bool apply) const override;

private:
    QList<QLayoutItem*> shown() const;

    int columns_;
    int spacing_;
};

}  // namespace kit
