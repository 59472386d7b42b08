/*
 * Turns chart data and a width into numbers for drawing and hit-testing: value range, grid lines,
 * column and point positions, picked index and donut arcs. The functions keep no state, so the
 * same input gives the same result. Values go through valueRange first, and its result feeds yOf
 * and gridLines. Horizontal positions and pick share the kLeft offset and must change together, or
 * a tap would select a different point from the one drawn under it.
 */
#include "analytics/chart_geometry.h"

#include "analytics/analytics_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace analytics::chart {

Range valueRange(const QList<ChartSeries>& series, const QList<BandPair>& band, int n)
{
    double lo = 0, hi = 0;
    for (const ChartSeries& s : series) {
        const int count = std::min<int>(n, int(s.values.size()));
        for (int i = 0; i < count; ++i) {
            // Missing and non-finite values are skipped, so one NaN or infinity cannot spoil the
            // scale.
            if (!s.values[i] || !std::isfinite(*s.values[i])) continue;
            lo = std::min(lo, *s.values[i]);
            hi = std::max(hi, *s.values[i]);
        }
    }
    const int bandCount = std::min<int>(n, int(band.size()));
    for (int i = 0; i < bandCount; ++i) {
        if (!band[i]) continue;
        lo = std::min(lo, band[i]->first);
        hi = std::max(hi, band[i]->second);
    }
    // Both bounds start at 0, so they are equal only when nothing moved them; yOf divides by this
    // span.
    if (hi == lo) hi = lo + 1;
    return {lo, hi};
}

double yOf(double v, const Range& range, double m)
{
    return m - (v - range.lo) / (range.hi - range.lo) * m;
}

QList<GridLine> gridLines(const Range& range)
{
    QList<GridLine> out;
    QString before;
    for (int j = 0; j < 4; ++j) {
        const double g = range.lo + j * (range.hi - range.lo) / 3;
        const QString label = shortNum(g);
        // Compares with the previous line's label even if that one was hidden, so a run of equal
        // labels shows only its first.
        out.append({g, label, j == 0 || label != before});
        before = label;
    }
    return out;
}

int xLabelStep(int n, double width)
{
    const double perLabel = width / 64.0;
    if (!(perLabel > 0)) return std::max(1, n);
    // With 31 points in a width of 320, 5 labels fit and ceil(31 / 5) gives a step of 7.
    const double step = std::ceil(n / perLabel);
    return std::max(1, int(std::min<double>(step, std::max(1, n))));
}

double xLabelLeft(double centre, double labelWidth, double width)
{
    // The left limit is applied last, so it wins when the chart is too narrow for both.
    return std::max(52.0, std::min(centre - labelWidth / 2, width - labelWidth));
}

double lineX(int i, int n, double width)
{
    const double p = width - kLeft;
    if (n <= 1) return kLeft + p / 2;
    return kLeft + i * p / (n - 1);
}

double slotWidth(int n, double width)
{
    return n > 0 ? (width - kLeft) / n : 0;
}

double slotCentre(int i, int n, double width)
{
    return kLeft + (i + 0.5) * slotWidth(n, width);
}

double columnWidth(int seriesCount, double slot)
{
    const int c = std::max(1, seriesCount);
    // A slot of 30 with 2 series gives (30 - 4) / 2 - 2 = 11 per column.
    return std::clamp((slot - 4) / c - 2, 2.0, 18.0);
}

double columnRadius(double columnWidth)
{
    return std::min(columnWidth / 2, 4.0);
}

double columnLeft(int i, int j, int seriesCount, int n, double width)
{
    const double b = columnWidth(seriesCount, slotWidth(n, width));
    const int c = std::max(1, seriesCount);
    // Centres the whole group, 2 between columns: two of width 11 span 24, so the first starts 12
    // left of the centre.
    return slotCentre(i, n, width) - (c * b + (c - 1) * 2) / 2 + j * (b + 2);
}

std::optional<int> pick(ChartKind kind, double x, double width, int n)
{
    if (n <= 0) return std::nullopt;
    const double p = width - kLeft;
    if (!(p > 0)) return 0;
    const double q = std::clamp(x - kLeft, 0.0, p);
    if (kind == ChartKind::Line) {
        if (n == 1) return 0;
        return int(std::round(q / p * (n - 1)));
    }
    // At the right edge q / p * n equals n, so the clamp keeps the last slot.
    return std::clamp(int(q / p * n), 0, n - 1);
}

std::optional<int> validPick(std::optional<int> picked, int n)
{
    if (picked && *picked >= 0 && *picked < n) return picked;
    return std::nullopt;
}

int shownIndex(std::optional<int> picked, int n)
{
    if (const auto p = validPick(picked, n)) return *p;
    // Gives -1 when there are no points, so callers must check before indexing.
    return n - 1;
}

QList<Arc> donutArcs(const QList<double>& values)
{
    QList<Arc> out;
    double total = 0;
    int positive = 0;
    for (double v : values) {
        total += v;
        if (v > 0) ++positive;
    }
    if (!(total > 0)) return out;
    const double gap = positive >= 2 ? 0.03 : 0;
    double at = -std::numbers::pi / 2;
    for (int i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (!(v > 0)) continue;
        const double angle = v / total * 2 * std::numbers::pi;
        // Keeps the input position as index, so skipped values don't shift later colours; the
        // floor keeps tiny slices from a negative sweep.
        out.append({i, at + gap / 2, std::max(angle - gap, 0.001)});
        at += angle;
    }
    return out;
}

QColor donutColor(int index)
{
    constexpr int count = int(std::size(kDonutColors));
    return QColor::fromRgba(kDonutColors[std::clamp(index, 0, count - 1)]);
}

}  // namespace analytics::chart
