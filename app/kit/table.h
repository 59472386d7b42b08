#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace kit {

class TextLine;

// One column of a table: heading, share of the row width, and whether its
// contents align at the end (amounts, quantities, dates).
struct Col {
    QString label;
    int flex = 1;
    bool alignEnd = false;
};

// One cell of a table row: a plain text (size 14, ink, one line) or a control.
struct Cell {
    Cell() = default;
    Cell(const QString& t) : text(t) {}
    Cell(const char* t) : text(QString::fromUtf8(t)) {}
    Cell(QWidget* w) : widget(w) {}
    QString text;
    QWidget* widget = nullptr;
};

// Where the cells of a heading or a row go: the columns share the width left
// after the side insets and 8 between neighbours by their flex weights, none
// narrower than its heading, in the reading direction. A heading and its rows
// place their cells by the same rule, so their columns line up; a widget that
// holds one puts its cells itself (no box per column, no nested layouts).
class ColumnCells {
public:
    enum class Place { Fill, Edge };  // a cell fills its column, or sits at its edge (amounts at the end one)

    void setColumns(const QList<Col>& cols);
    void setMargins(const QMargins& margins) { margins_ = margins; }
    void setPlace(Place place) { place_ = place; }
    // One widget per column (null for none); they become children of `owner`, in column order.
    void setCells(QWidget* owner, const QList<QWidget*>& cells);
    QWidget* cell(int i) const { return i >= 0 && i < cells_.size() ? cells_[i] : nullptr; }
    // A child going away is no longer a cell.
    void forget(const QObject* child);
    // For the owner's event(): a cell that changed its size or a new reading
    // direction places the cells again (an owner that `grows` tells its
    // layout too); a child going away is forgotten.
    void follow(QWidget* owner, QEvent* event, bool grows);
    // The column boxes in `owner` (its size and reading direction).
    QList<QRect> columns(const QWidget* owner) const;
    void place(const QWidget* owner) const;
    QSize sizeHint() const;
    QSize minimumSize() const;

private:
    QList<int> flex_;
    QList<int> minWidths_;
    QList<bool> alignEnd_;
    QList<QWidget*> cells_;
    QMargins margins_;
    Place place_ = Place::Fill;
};

// The heading row of a table: 44 high on the header fill, labels in size 12
// weight 600 muted, at the end of the reading direction for alignEnd columns.
class TableHead : public QWidget {
    Q_OBJECT
public:
    explicit TableHead(const QList<Col>& cols, QWidget* parent = nullptr);
    // The label of column i.
    TextLine* label(int i) const;
    // The box of column i in this widget.
    QRect columnRect(int i) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ColumnCells cells_;
};

// A row of a table, built from the same columns as its heading. Pills and
// plain texts of alignEnd columns scale down to fit; other texts are cut with
// an ellipsis. Cells sit at the right edge of alignEnd columns and at the left
// edge of the others, in both reading directions.
class TableRowTile : public QWidget {
    Q_OBJECT
public:
    TableRowTile(const QList<Col>& cols, const QList<Cell>& cells, std::function<void()> onTap = {},
                 bool selected = false, QWidget* parent = nullptr);
    ~TableRowTile() override;

    // Animated by default; a row that now shows another record switches at once.
    void setSelected(bool selected, bool animated = true);
    bool isSelected() const { return selected_; }
    // 0 for the plain look, 1 for the selected look, in between while animating.
    qreal selection() const { return progress_; }
    bool isTappable() const { return bool(onTap_); }
    // The box of column i in this row.
    QRect columnRect(int i) const;
    // The control shown in column i (a kit::TextLine for a text; null for an empty cell).
    QWidget* cellWidget(int i) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
    bool selected_;
    qreal progress_;
    bool pressed_ = false;
    QVariantAnimation* anim_ = nullptr;
    ColumnCells cells_;
};

// A compact read-only table with a rounded border: heading row 34 high, rows
// at least 38 high, a rule above every row.
class MiniTable : public QWidget {
    Q_OBJECT
public:
    MiniTable(const QList<Col>& cols, const QList<QStringList>& rows, QWidget* parent = nullptr);
    TextLine* headLabel(int i) const;
    // The text of row r, column c.
    TextLine* cell(int r, int c) const;
    int rowCount() const { return int(rowWidgets_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* head_ = nullptr;
    QList<TextLine*> headLabels_;
    QList<QWidget*> rowWidgets_;
    QList<QList<TextLine*>> cells_;
};

}  // namespace kit
