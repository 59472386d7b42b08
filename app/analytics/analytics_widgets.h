#pragma once

#include "analytics/an_clamp.h"
#include "analytics/chart_geometry.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QMenu;
class QPainter;
class QVBoxLayout;

// The analytics kit: the chart, cards, figure tiles, proportional bars, the
// donut, the table and the period menu, shared by the analytics tabs and the
// dashboards. Every one of them shows what it is given; none loads anything.
namespace analytics {

inline constexpr QRgb kBlue = 0xFF2563EB;
inline constexpr QRgb kGreen = 0xFF388E3C;
inline constexpr QRgb kRed = 0xFFD32F2F;
inline constexpr QRgb kAmber = 0xFFFF6F00;
inline constexpr QRgb kGrey = 0xFF667085;

// ---- The chart ----

class AnChart : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        bool legend = false;
        bool tipOnTap = false;
        QStringList labels;
        QList<ChartSeries> series;
        QList<BandPair> band;
        ChartKind kind = ChartKind::Line;
        int height = 220;
        std::function<QString(int)> tip;
    };

    explicit AnChart(Spec spec, QWidget* parent = nullptr);

    // New data; the picked point stays (and counts as none while it lies
    // beyond the new points).
    void setSpec(Spec spec);
    const Spec& spec() const { return spec_; }

    std::optional<int> picked() const { return chart::validPick(picked_, int(spec_.labels.size())); }
    void setPicked(std::optional<int> index);
    int shownIndex() const { return chart::shownIndex(picked_, int(spec_.labels.size())); }
    // The readout line as shown now; empty when none is shown.
    QString readout() const;
    // The plot's rectangle inside the widget.
    QRectF plotRect() const;
    // Picks as a tap at x (widget coordinates) does.
    void pickAt(qreal x);

    // Paints the plot of a chart into a rectangle (the painting of the
    // widget; benchmarks call it alone).
    static void paintPlot(QPainter& p, const QRectF& box, const Spec& spec, int shown, const QFont& axisFont);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void pickedChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct LegendItem {
        QRectF swatch;
        QRectF text;
        int series;
    };
    QList<LegendItem> legendLayout(int width, qreal* height) const;
    bool legendShown() const;
    bool readoutShown() const;
    // The readout as laid out in a width: one line, more when it is long.
    QStringList readoutLines(int width) const;
    qreal topHeight(int width) const;

    Spec spec_;
    std::optional<int> picked_;
};

// ---- Cards and figures ----

// A white card with an optional title row (title and a trailing control)
// above its content; 16 inside, 12 below.
class AnCard : public QWidget {
    Q_OBJECT
public:
    AnCard(const QString& title, QWidget* child, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
};

// A figure tile: label, value (scaled down to fit) and optionally the change
// line and a grey line under it.
class Kpi : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        QString label;
        QString value;
        std::optional<double> change;
        bool showChange = false;
        std::optional<QColor> valueColor;
        QString sub;
    };
    explicit Kpi(Spec spec, QWidget* parent = nullptr);
    const Spec& spec() const { return spec_; }
    // The change line as shown ("" when not shown).
    QString changeText() const;
    QColor changeColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The note under the figure as laid out in the tile.
    QStringList subLines() const;
    Spec spec_;
};

// Rows of a label, a figure and a bar in the kit's blue; each bar is its value
// over the largest (or, with `share`, over the sum).
class Bars : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString label;
        QString text;
        double value = 0;
    };
    Bars(QList<Row> rows, bool share, QColor color = QColor::fromRgba(kBlue), QWidget* parent = nullptr);
    // The filled fraction of row i.
    double fraction(int i) const;
    const QList<Row>& rows() const { return rows_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Whether row i shows its label above its figure at this width.
    bool stacked(int i, int width) const;
    QList<Row> rows_;
    bool share_;
    QColor color_;
};

// A ring of shares with the total's caption and a text in the middle.
class Donut : public QWidget {
    Q_OBJECT
public:
    Donut(QList<double> values, QString center, int size, QWidget* parent = nullptr);
    QList<chart::Arc> arcs() const { return chart::donutArcs(values_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> values_;
    QString center_;
};

// ---- The table ----

// A cell of a table: a text, a badge or a view of its own. Texts and badges
// of a wide table are painted by their row (a long table has thousands of
// cells); a view stays a child of the row.
struct AnCell {
    AnCell() = default;
    AnCell(const QString& t) : text(t) {}
    AnCell(const char* t) : text(QString::fromUtf8(t)) {}
    AnCell(QWidget* w) : widget(w) {}
    // A one-line text in a weight and colour (size 14), aligned to its
    // column's side, or to `align` when given.
    static AnCell styled(const QString& text, int weight, const QColor& color, std::optional<Qt::Alignment> align = std::nullopt);
    // A badge (as badge()) at the cell's end.
    static AnCell badged(const QString& text, const QColor& color);
    // A tappable name on up to two lines: blue and medium when it opens
    // something, else plain.
    static AnCell linked(const QString& text, std::function<void()> onTap);
    QString text;
    QWidget* widget = nullptr;
    qreal size = 14;
    int weight = 400;
    std::optional<QColor> color;
    std::optional<Qt::Alignment> align;
    std::optional<QColor> badge;
    int lines = 1;
    std::function<void()> onTap;
};

struct AnRow {
    QList<AnCell> cells;
    std::function<void()> onTap;
    std::optional<QColor> highlight;
};

// A row of a table: the line above it, the highlight, the tap; in columns it
// paints its text and badge cells itself.
class AnTableRow : public QWidget {
    Q_OBJECT
public:
    AnTableRow(std::function<void()> onTap, std::optional<QColor> highlight, QWidget* parent = nullptr);
    ~AnTableRow() override;
    // Adds a painted cell to `layout` (the row's own) with a stretch: in the
    // middle of the row at its own height, or (`fill`) over the row's height
    // with its lines in the middle, as a text view laid out without an
    // alignment would be.
    void addPaintedCell(QBoxLayout* layout, const AnCell& cell, Qt::Alignment align, int stretch, bool fill = false);
    // The painted cells' texts, in column order.
    QStringList paintedTexts() const;
    // The text of painted cell i as shown in its width (cut with an ellipsis
    // when it does not fit); its rectangle in the row.
    QString shownText(int i) const;
    QRect paintedRect(int i) const;

protected:
    // The row under its cells: the line above it and the highlight.
    virtual void paintBackground(QPainter& p);
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Cell;
    std::function<void()> onTap_;
    std::optional<QColor> highlight_;
    QList<Cell*> cells_;
};

// Columns from a window width of 700; below it, stacked rows: the first cell
// in bold and pairs of column title and value under it.
//
// A long table (every product of a big shop) makes its rows as the reader
// comes to them: the rows are asked of `makeRow` by index, a batch at first
// and the next batch whenever the table's end comes within a screen of the
// visible part of the scroll area around it.
class AnTable : public QWidget {
    Q_OBJECT
public:
    using RowMaker = std::function<AnRow(int index)>;
    static constexpr int kRowBatch = 30;

    // The first `startColumns` columns align to the start, the others (figures) to the end.
    AnTable(QStringList columns, QList<AnRow> rows, QList<int> flex, bool wide, int startColumns = 1,
            QWidget* parent = nullptr);
    AnTable(QStringList columns, int rowCount, RowMaker makeRow, QList<int> flex, bool wide, int startColumns = 1,
            QWidget* parent = nullptr);
    bool isWide() const { return wide_; }
    const QStringList& columns() const { return columns_; }
    // Weight of a column position.
    static int weightAt(const QList<int>& flex, int i);
    // The row at an index once made, else none.
    QWidget* rowWidget(int i) const { return rowWidgets_.value(i); }
    int rowCount() const { return rowCount_; }
    int madeRows() const { return int(rowWidgets_.size()); }
    // Makes the rows that come within a screen of the visible part (or the
    // next batch when outside a scroll area); tests and keyboard paths.
    void makeVisibleRows();
    // Makes rows until `count` are made (or all are): a table made again
    // keeps the reader's place.
    void makeRowsUpTo(int count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addRow(const AnRow& row);
    void makeRows(int count);

    bool wide_;
    QStringList columns_;
    QList<int> flex_;
    int startColumns_;
    int rowCount_ = 0;
    RowMaker makeRow_;
    QList<QWidget*> rowWidgets_;
    bool following_ = false;
};

// A long column of rows (every product of a big shop) made as the reader
// comes to them, as the long AnTable does: `makeRow` by index, a batch at
// first and the next batch whenever the column's end comes within a screen of
// the visible part of the scroll area around it.
class AnLazyRows : public QWidget {
    Q_OBJECT
public:
    using RowMaker = std::function<QWidget*(int index)>;
    AnLazyRows(int rowCount, RowMaker makeRow, QWidget* parent = nullptr);
    int rowCount() const { return rowCount_; }
    int madeRows() const { return int(rows_.size()); }
    QWidget* rowWidget(int i) const { return rows_.value(i); }
    void makeVisibleRows();
    void makeRowsUpTo(int count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void makeRows(int count);
    int rowCount_;
    RowMaker makeRow_;
    QList<QWidget*> rows_;
    bool following_ = false;
};

// ---- Small controls ----

// One or more lines of plain text, cut with an ellipsis on the last line.
class ClampText : public QWidget {
    Q_OBJECT
public:
    ClampText(const QString& text, qreal size, int weight, QColor color, int maxLines = 1,
              Qt::Alignment align = Qt::AlignLeading, QWidget* parent = nullptr);
    QString text() const { return lines_.text(); }
    void setTapAction(std::function<void()> onTap);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A layout asks for its minimum and its own width in turn.
    style::ClampedLines lines_;
    QColor color_;
    Qt::Alignment align_;
    std::function<void()> onTap_;
};

// A small rounded label in a colour on the colour at 12 %.
QWidget* badge(const QString& text, const QColor& color);
// A centred grey (or coloured) placeholder line.
QWidget* emptyLine(const QString& text, std::optional<QColor> color = std::nullopt);
// A heading (18, bold) with optional grey help under it.
QWidget* sectionTitle(const QString& text, const QString& help = {});
// Two views side by side from a window width of 900, else stacked.
QWidget* pair(QWidget* first, QWidget* second, int windowWidth);
// Tiles in a grid: `columns` from 1100, at most 3 from 700, else 2.
QWidget* kpiGrid(const QList<QWidget*>& tiles, int columns, int windowWidth, int height = 112);
// Choice chips; choosing one (also the selected one) reports its value.
struct Choice {
    QVariant value;
    QString label;
};
QWidget* chipRow(const QList<Choice>& items, const QVariant& selected, std::function<void(const QVariant&)> onSelect);
// The location dropdown; nothing when the shop has fewer than 2 locations.
QWidget* locationPicker(const QString& current, std::function<void(const QString&)> onChanged);
// A text in a size, weight and colour.
QWidget* textLine(const QString& text, qreal size = 14, int weight = 400, QColor color = QColor::fromRgba(0xFF101828),
                  Qt::Alignment align = Qt::AlignLeading);

// The period button with its menu and optional previous / next arrows.
class PeriodMenu : public QWidget {
    Q_OBJECT
public:
    PeriodMenu(QList<Choice> options, QVariant current, QString label, std::function<void(const QVariant&)> onSelected,
               std::function<void()> onPrev = {}, std::function<void()> onNext = {}, QWidget* parent = nullptr);
    QString label() const { return label_; }
    bool hasPrev() const { return bool(onPrev_); }
    bool hasNext() const { return bool(onNext_); }
    // Builds the menu that the button opens (tests read and trigger it).
    QMenu* buildMenu();
    void choose(const QVariant& value);
    void prev();
    void next();

private:
    QList<Choice> options_;
    QVariant current_;
    QString label_;
    std::function<void(const QVariant&)> onSelected_;
    std::function<void()> onPrev_, onNext_;
};

// Opening the product editor and the customer card, through the shell's
// feature registry; nothing for an empty id.
void openProduct(QWidget* from, const QString& productId);
void openCustomer(QWidget* from, const QString& customerId);

}  // namespace analytics
