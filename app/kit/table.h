#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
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

// The heading row of a table: 44 high on the header fill, labels in size 12
// weight 600 muted, at the end of the reading direction for alignEnd columns.
class TableHead : public QWidget {
    Q_OBJECT
public:
    explicit TableHead(const QList<Col>& cols, QWidget* parent = nullptr);
    // The label of column i.
    TextLine* label(int i) const;
    // The cell area of column i (the expanding box its label sits in).
    QWidget* column(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QWidget*> columns_;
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
    QWidget* column(int i) const;
    // The control shown in column i (null for an empty cell).
    QWidget* cellWidget(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
    bool selected_;
    qreal progress_;
    bool pressed_ = false;
    QVariantAnimation* anim_ = nullptr;
    QList<QWidget*> columns_;
    QList<QWidget*> cells_;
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
    QWidget* head_;
    QList<TextLine*> headLabels_;
    QList<QWidget*> rowWidgets_;
    QList<QList<TextLine*>> cells_;
};

// Lays out one widget per column with the columns' flex weights and 8 between
// neighbours; each widget sits in an expanding box. Returns the boxes.
QList<QWidget*> addColumns(QHBoxLayout* row, const QList<Col>& cols, const QList<QWidget*>& widgets,
                           const std::function<Qt::Alignment(const Col&)>& alignOf);

}  // namespace kit
