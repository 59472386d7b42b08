#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace analytics {

// The data and the arithmetic of the analytics chart, kept apart from its
// painting so that positions, ranges and picks can be checked alone.

enum class ChartKind { Line, Columns };

using ChartValue = std::optional<double>;
using BandPair = std::optional<QPair<double, double>>;  // (lower, upper)

struct ChartSeries {
    QString name;
    QList<ChartValue> values;
    QColor color;
    bool dashed = false;
    bool area = false;
};

namespace chart {

inline constexpr double kLeft = 56;    // the value axis strip
inline constexpr double kBottom = 20;  // the x label strip

struct Range {
    double lo = 0;
    double hi = 1;
};

// From 0, widened by every present value and band bound below index n; an
// empty span becomes [lo, lo + 1].
Range valueRange(const QList<ChartSeries>& series, const QList<BandPair>& band, int n);
// The y of a value in a plot whose drawing area is m high.
double yOf(double v, const Range& range, double m);

struct GridLine {
    double value;
    QString label;
    bool labelShown;  // a label equal to the line before is left out
};
QList<GridLine> gridLines(const Range& range);

// One x label every `step` points, roughly one per 64 of width.
int xLabelStep(int n, double width);
// The left edge of an x label centred at `centre`, held inside the chart.
double xLabelLeft(double centre, double labelWidth, double width);

// Point i of a line chart.
double lineX(int i, int n, double width);
// Column slots: width and centre.
double slotWidth(int n, double width);
double slotCentre(int i, int n, double width);
// Column width of `seriesCount` series in a slot, between 2 and 18.
double columnWidth(int seriesCount, double slot);
double columnRadius(double columnWidth);
// The left edge of series j's column in slot i.
double columnLeft(int i, int j, int seriesCount, int n, double width);

// The point under x: nearest point on lines, the slot under x on columns;
// none without points.
std::optional<int> pick(ChartKind kind, double x, double width, int n);
// A pick still inside the data; a pick beyond the last point counts as none.
std::optional<int> validPick(std::optional<int> picked, int n);
// The index the marker and readout stand on: the pick, else the last point.
int shownIndex(std::optional<int> picked, int n);

// Donut slices: start angle and sweep in radians (clockwise from the top
// is negative-to-positive in the painter's y-down frame), and the colour index.
struct Arc {
    int index;
    double start;
    double sweep;
};
QList<Arc> donutArcs(const QList<double>& values);
inline constexpr QRgb kDonutColors[] = {0xFF2563EB, 0xFFEB6834, 0xFF1BAF7A, 0xFFEDA100, 0xFFE87BA4, 0xFF008300};
QColor donutColor(int index);

}  // namespace chart
}  // namespace analytics
