/*
 * Paints the charts, figure tiles, bars, donuts and tables of the analytics pages and builds the
 * small controls around them. The widgets measure and paint with the same constants and the same
 * line-clamping helpers, so a size changed in one place must be changed in the other. The chart
 * geometry comes from the functions in `chart`, fonts and text drawing from `style`. Right-to-left
 * layouts are mirrored by hand, with absolute alignments. Long tables and row lists make their
 * rows in batches: one at construction, the next ones from the show event, the scroll bar and zero
 * timers.
 */
#include "analytics/analytics_widgets.h"

#include "analytics/analytics_values.h"
#include "analytics/an_style.h"
#include "core/store.h"
#include "core/translations.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QScrollBar>
#include <QPointer>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace analytics {

namespace {

// legendLayout and topHeight reserve room with these heights and paintEvent steps down by them; if
// the two parted, the readout would run into the legend or the plot.
constexpr qreal kLegendRow = 18;
constexpr qreal kReadoutRow = 20;

QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

bool rtl(const QWidget* w)
{
    return w->layoutDirection() == Qt::RightToLeft;
}

// Fills a shape in a translucent colour, without antialiasing, inside
// `bounds`. The raster engine hands large translucent fills to its worker
// threads, and the hand-over costs more than the fill itself (several times
// more on a busy machine). So the shape goes opaque-copied into a scratch
// layer at device resolution and the layer is blended in one blit on this
// thread: the same pixels, a fraction of the time.
void fillTranslucent(QPainter& p, const QPolygonF& shape, const QColor& color, const QRectF& bounds)
{
    if (shape.isEmpty()) return;
    const QTransform toDevice = p.deviceTransform();
    const QPaintEngine* engine = p.paintEngine();
    // The shape is cut to `bounds` first, in logical units, then mapped to device pixels and
    // rounded outwards, so the layer is no larger than what can show. A shape without height or
    // width leaves an empty box and nothing to fill.
    const QRect box = toDevice.mapRect(shape.boundingRect() & bounds).toAlignedRect();
    if (box.isEmpty()) return;
    // The layer works only where one logical box maps to one upright box of pixels. Other engines,
    // and a turned or sheared painter, get the plain polygon.
    if (!engine || engine->type() != QPaintEngine::Raster || toDevice.type() > QTransform::TxScale) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(shape);
        p.restore();
        return;
    }
    QImage layer(box.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter q(&layer);
        // Source mode writes the colour with its alpha straight into the clear layer. The blending
        // with the page happens once, when the layer is drawn.
        q.setCompositionMode(QPainter::CompositionMode_Source);
        q.setPen(Qt::NoPen);
        q.setBrush(color);
        // With the combine flag the transform set last is applied first: a point goes to device
        // pixels by `toDevice`, then is shifted so that the corner of the box lands at 0, 0 of the
        // layer.
        q.translate(-box.topLeft());
        q.setTransform(toDevice, true);
        q.drawPolygon(shape);
    }
    // What maps to the device once the world transform is gone (the
    // device pixel ratio and the widget's place in its window).
    const QTransform rest = p.worldTransform().inverted() * toDevice;
    p.save();
    p.setWorldTransform(QTransform());
    // The target is the logical box that maps back onto exactly `box`, so each pixel of the layer
    // meets one device pixel and nothing is resampled.
    p.drawImage(rest.inverted().mapRect(QRectF(box)), layer);
    p.restore();
}

// Lines 2 wide with round joins. Flat-capped segments take the raster
// engine's fast line path (one stroked outline of the whole line, or round
// caps on each segment, cost five to twenty times as much); each bend gets a
// short flat piece across its point that covers the wedge a round join fills,
// to within a fraction of a pixel.
using Strokes = QVarLengthArray<QLineF, 1024>;

// Appends the count − 1 segments and then one short piece for each inner point that bends. Fewer
// than two points add nothing, and the caller draws everything in one call with a flat-capped pen
// 2 wide.
void addRoundJoined(Strokes& lines, const QPointF* points, qsizetype count)
{
    for (qsizetype k = 1; k < count; ++k) lines.append(QLineF(points[k - 1], points[k]));
    for (qsizetype k = 1; k + 1 < count; ++k) {
        QPointF in = points[k] - points[k - 1], out = points[k + 1] - points[k];
        const qreal li = std::hypot(in.x(), in.y()), lo = std::hypot(out.x(), out.y());
        // A point that repeats its neighbour has no direction, and dividing by its length would
        // give NaN.
        if (li <= 0 || lo <= 0) continue;
        in /= li;
        out /= lo;
        // The sine of half the turn: how far the wedge (radius 1) reaches
        // along the mean direction.
        const qreal half = std::sqrt(std::max<qreal>(0, (1 - QPointF::dotProduct(in, out)) / 2));
        // A right-angle bend has a dot product of 0 and gives 0.71. Below 0.02, a turn of about
        // two degrees, the wedge is a small fraction of a pixel and is left out.
        if (half < 0.02) continue;
        QPointF along = in + out;
        const qreal la = std::hypot(along.x(), along.y());
        along = la < 1e-9 ? QPointF(-in.y(), in.x()) : along / la;  // a full turn back: across the line
        lines.append(QLineF(points[k] - along * half, points[k] + along * half));
    }
}

// Dashes 6 long every 10 along the line, from its start: each is a piece of
// the line, bends included.
void addDashes(Strokes& lines, const QPolygonF& points)
{
    constexpr qreal on = 6, period = 10;
    // The points of the dash being gathered. It outlives one segment, because a dash that reaches
    // a bend goes on in the next.
    QVarLengthArray<QPointF, 16> dash;
    qreal start = 0;  // distance of the current segment's start along the line
    bool inDash = false;
    for (qsizetype k = 1; k < points.size(); ++k) {
        const QPointF a = points[k - 1], b = points[k];
        const qreal length = QLineF(a, b).length();
        const auto at = [&](qreal d) { return a + (b - a) * ((d - start) / length); };
        // `at` divides by the length, so a segment of no length must be left before the first
        // call.
        if (length <= 0) continue;
        qreal d = start;
        const qreal end = start + length;
        while (d < end) {
            // The phase is the place within the period, counted along the whole line and not per
            // segment, so the rhythm does not start again at each point.
            const qreal phase = std::fmod(d, period);
            if (phase < on) {
                if (!inDash) {
                    dash.clear();
                    dash.append(at(d));
                    inDash = true;
                }
                // The end of the current dash. If a segment ends at 24, the dash from 20 has its
                // stop at 26 and takes in the bend point; the next segment starts with d = 24,
                // phase 4 and again stop 26, and closes the dash with three points.
                const qreal stop = d - phase + on;
                if (stop <= end) {
                    dash.append(at(stop));
                    addRoundJoined(lines, dash.constData(), dash.size());
                    inDash = false;
                    d = stop;
                } else {
                    dash.append(b);  // the dash bends here and goes on
                    d = end;
                }
            } else {
                // In a gap, jump to the start of the next period: 27 has phase 7 and goes to 30.
                d = d - phase + period;
            }
        }
        start = end;
    }
    // The line may end inside a dash; what was gathered so far is still drawn.
    if (inDash && dash.size() > 1) addRoundJoined(lines, dash.constData(), dash.size());
}

void strokeLine(QPainter& p, const QPolygonF& points, const QColor& color, bool dashed)
{
    // One point makes no segment. A solid series shows it as a dot 2 wide, a dashed one shows
    // nothing.
    if (points.size() == 1) {
        if (dashed) return;
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(points.first());
        return;
    }
    Strokes lines;
    if (dashed) addDashes(lines, points);
    else addRoundJoined(lines, points.constData(), points.size());
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLines(lines.constData(), int(lines.size()));
}

}  // namespace

// ---- AnChart -------------------------------------------------------------------

AnChart::AnChart(Spec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Without tracking, move events come only while a button is held, so the reading follows a
    // drag and not a pointer passing over.
    setMouseTracking(false);
    setCursor(Qt::CrossCursor);
}

void AnChart::setSpec(Spec spec)
{
    // A new spec can bring another legend or a longer readout, and with it another height, so the
    // layout is asked again as well as the paint. The picked index is not touched here.
    spec_ = std::move(spec);
    updateGeometry();
    update();
}

void AnChart::setPicked(std::optional<int> index)
{
    // Setting the same index again does nothing and sends no signal, so charts that pass their
    // picks to one another come to rest. Clearing the pick repaints without a signal, as there is
    // no index to report.
    if (index == picked_) return;
    picked_ = index;
    updateGeometry();
    update();
    if (index) Q_EMIT pickedChanged(*index);
}

bool AnChart::legendShown() const
{
    return spec_.legend && spec_.series.size() >= 2;
}

bool AnChart::readoutShown() const
{
    const int n = int(spec_.labels.size());
    if (n == 0 || !spec_.tip) return false;
    // With tipOnTap the readout takes no room until the reader has picked a point.
    return !spec_.tipOnTap || picked().has_value();
}

QString AnChart::readout() const
{
    if (!readoutShown()) return {};
    // The guard above has made sure that the tip function is set and that there is at least one
    // label to show.
    return spec_.tip(shownIndex());
}

QStringList AnChart::readoutLines(int width) const
{
    // A long readout goes on to further lines rather than lose its last figures.
    if (!readoutShown()) return {};
    // At most four lines. The width is held at 1 or more, since it may be asked for before the
    // widget has a size.
    return style::clampLines(readout(), style::font(14, 600), std::max(1, width), 4);
}

// Places the legend from left to right and wraps it like words. The places are for a left-to-right
// page; paintEvent mirrors them. The height it reports includes a gap of 6 below the last row and
// is 0 when no legend is shown.
QList<AnChart::LegendItem> AnChart::legendLayout(int width, qreal* height) const
{
    QList<LegendItem> out;
    *height = 0;
    if (!legendShown()) return out;
    const QFontMetricsF fm(style::font(14, 400));
    qreal x = 0, y = 0;
    for (int i = 0; i < spec_.series.size(); ++i) {
        const qreal tw = fm.horizontalAdvance(spec_.series[i].name);
        const qreal w = 12 + 6 + tw;
        // An item wraps only when something stands before it in the row, so a name wider than the
        // chart keeps its row instead of leaving an empty one above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kLegendRow + 4;
        }
        // A dashed series gets a swatch 2 high, like its line, and the others a box 8 high. Both
        // are centred in the row: (18 − 8) / 2 puts the box 5 down.
        const qreal sh = spec_.series[i].dashed ? 2 : 8;
        out.append({QRectF(x, y + (kLegendRow - sh) / 2, 12, sh), QRectF(x + 18, y, tw + 1, kLegendRow), i});
        x += w + 14;
    }
    *height = y + kLegendRow + 6;
    return out;
}

qreal AnChart::topHeight(int width) const
{
    qreal legend = 0;
    legendLayout(width, &legend);
    return legend + readoutLines(width).size() * kReadoutRow + 6;
}

int AnChart::heightForWidth(int width) const
{
    return int(std::ceil(topHeight(width) + spec_.height));
}

QSize AnChart::sizeHint() const
{
    return {400, heightForWidth(400)};
}

QSize AnChart::minimumSizeHint() const
{
    // The height is the one at 400 wide, as in sizeHint, although the legend and readout may need
    // more rows at 120.
    return {120, heightForWidth(400)};
}

QRectF AnChart::plotRect() const
{
    const qreal top = topHeight(width());
    // The plot has the whole width: the room for the value axis lies inside it, left of
    // chart::kLeft.
    return QRectF(0, top, width(), spec_.height);
}

void AnChart::pickAt(qreal x)
{
    const auto index = chart::pick(spec_.kind, x, width(), int(spec_.labels.size()));
    if (!index || index == picked_) return;
    // Counted before picked_ changes. A drag picks many points, and the layout is asked again only
    // when the readout gains or loses a line; otherwise a repaint is enough.
    const int lines = int(readoutLines(width()).size());
    picked_ = index;
    if (int(readoutLines(width()).size()) != lines) updateGeometry();
    update();
    Q_EMIT pickedChanged(*index);
}

void AnChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) pickAt(event->position().x());
}

void AnChart::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no button of its own, so the held ones are looked at.
    if (event->buttons() & Qt::LeftButton) pickAt(event->position().x());
}

void AnChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool mirrored = rtl(this);
    qreal legendHeight = 0;
    const auto legend = legendLayout(width(), &legendHeight);
    p.setFont(style::font(14, 400));
    for (const LegendItem& item : legend) {
        QRectF swatch = item.swatch, text = item.text;
        if (mirrored) {
            // Mirrors about the middle of the widget: a swatch from 0 to 12 in a width of 300
            // moves to 288 to 300. The text is aligned absolutely, so that the layout direction
            // does not turn it back.
            swatch.moveLeft(width() - swatch.right());
            text.moveLeft(width() - text.right());
        }
        QPainterPath sp;
        sp.addRoundedRect(swatch, 2, 2);
        p.fillPath(sp, spec_.series[item.series].color);
        p.setPen(QColor::fromRgba(kGrey));
        style::drawText(p, text, Qt::AlignVCenter | Qt::AlignAbsolute | (mirrored ? Qt::AlignRight : Qt::AlignLeft), spec_.series[item.series].name);
    }
    if (readoutShown()) {
        p.setFont(style::font(14, 600));
        p.setPen(style::ink());
        qreal y = legendHeight;
        for (const QString& line : readoutLines(width())) {
            style::drawText(p, QRectF(0, y, width(), kReadoutRow),
                            Qt::AlignVCenter | Qt::AlignAbsolute | (mirrored ? Qt::AlignRight : Qt::AlignLeft), line);
            y += kReadoutRow;
        }
    }
    const QRectF plot = plotRect();
    p.translate(plot.topLeft());
    paintPlot(p, QRectF(QPointF(0, 0), plot.size()), spec_, shownIndex(), style::font(12, 400));
}

// Draws from its arguments alone, without the state of a widget, so any painter and box will do.
// The order of the steps is the order of depth: grid and labels first, then fills, then lines or
// columns. The painter is given back as it came.
void AnChart::paintPlot(QPainter& p, const QRectF& box, const Spec& spec, int shown, const QFont& axisFont)
{
    const int n = int(spec.labels.size());
    if (n == 0) return;
    p.save();
    p.translate(box.topLeft());
    const qreal W = box.width(), H = box.height();
    // The bottom edge of the value area; the strip of chart::kBottom below it holds the x labels.
    // The range takes in the band as well as the series, so that both fit.
    const qreal m = H - chart::kBottom;
    const chart::Range range = chart::valueRange(spec.series, spec.band, n);
    const auto y = [&](double v) { return chart::yOf(v, range, m); };
    const QColor grey = QColor::fromRgba(kGrey);

    // Grid and value axis.
    p.setFont(axisFont);
    const QFontMetricsF fm(axisFont);
    for (const chart::GridLine& g : chart::gridLines(range)) {
        // A line one pixel wide has to run through the middle of a pixel row, or antialiasing
        // spreads it over two: 83.4 becomes 83.5.
        const qreal gy = std::round(y(g.value)) + 0.5;
        p.setPen(QPen(QColor(0xE4, 0xE7, 0xEC), 1));
        p.drawLine(QPointF(chart::kLeft, gy), QPointF(W, gy));
        if (!g.labelShown) continue;
        p.setPen(grey);
        // A long figure is drawn smaller rather than cut.
        const qreal natural = fm.horizontalAdvance(g.label);
        if (natural > 52) {
            QFont smaller = axisFont;
            // A label 78 wide at 12 pixels is drawn at 12 × 52 / 78 = 8. The size stops at 7,
            // below which the text could not be read.
            smaller.setPixelSize(std::max(7, int(axisFont.pixelSize() * 52 / natural)));
            p.setFont(smaller);
        }
        // Against the axis in every language: the plot is not mirrored.
        style::drawText(p, QRectF(50 - 52, gy - 9, 52, 18), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, g.label);
        // Back to the axis font, because the next grid label and the x labels count on it.
        p.setFont(axisFont);
    }
    // Where the range goes below zero, the zero line is drawn darker than the grid, since the
    // columns start there and not at the bottom.
    if (range.lo < 0) {
        p.setPen(QPen(QColor(0, 0, 0, 66), 1));
        const qreal zy = std::round(y(0)) + 0.5;
        p.drawLine(QPointF(chart::kLeft, zy), QPointF(W, zy));
    }

    // X labels.
    const int step = chart::xLabelStep(n, W);
    p.setPen(grey);
    for (int i = 0; i < n; i += step) {
        const qreal cx = spec.kind == ChartKind::Line ? chart::lineX(i, n, W) : chart::slotCentre(i, n, W);
        // Most labels fit: measuring first spares eliding them.
        const qreal natural = fm.horizontalAdvance(spec.labels[i]);
        const QString label = natural <= 60 ? spec.labels[i] : fm.elidedText(spec.labels[i], Qt::ElideRight, 60);
        // The spare pixel keeps rounding from cutting the last letter, and 60 stays the limit for
        // the box.
        const qreal lw = std::min<qreal>(60, (natural <= 60 ? natural : fm.horizontalAdvance(label)) + 1);
        const qreal left = chart::xLabelLeft(cx, lw, W);
        style::drawText(p, QRectF(left, H - 20, lw, 20), Qt::AlignCenter, label);
    }

    if (spec.kind == ChartKind::Line) {
        const auto x = [&](int i) { return chart::lineX(i, n, W); };
        // Band.
        if (!spec.band.isEmpty()) {
            const int count = std::min<int>(n, int(spec.band.size()));
            // One outline: the second value of each pair from left to right, then the first value
            // back from right to left. A missing pair adds no point, so with pairs at 0 and 2 the
            // band runs straight across 1.
            QPolygonF shape;
            for (int i = 0; i < count; ++i)
                if (spec.band[i]) shape << QPointF(x(i), y(spec.band[i]->second));
            for (int i = count - 1; i >= 0; --i)
                if (spec.band[i]) shape << QPointF(x(i), y(spec.band[i]->first));
            // Large translucent fills go without antialiasing: smoothing
            // their edges would cost more than the rest of the paint.
            fillTranslucent(p, shape, QColor(0x25, 0x63, 0xEB, 31), QRectF(0, 0, W, H));
        }
        for (const ChartSeries& s : spec.series) {
            const int count = std::min<int>(n, int(s.values.size()));
            QPolygonF points;
            points.reserve(count);
            // A missing value adds no point, and the line goes straight from the value before it
            // to the one after it.
            for (int i = 0; i < count; ++i)
                if (s.values[i]) points << QPointF(x(i), y(*s.values[i]));
            if (points.isEmpty()) continue;
            if (s.area) {
                QPolygonF fill = points;
                // The area is closed down to the bottom edge of the value area under its last and
                // first points, so it does not reach past the data on either side.
                fill << QPointF(points.last().x(), m) << QPointF(points.first().x(), m);
                fillTranslucent(p, fill, withAlpha(s.color, 0.14), QRectF(0, 0, W, H));
            }
            p.setBrush(Qt::NoBrush);
            strokeLine(p, points, s.color, s.dashed);
            // The marker needs a value at the shown index; a series that is shorter, or has a gap
            // there, gets none while the others still do.
            if (shown >= 0 && shown < count && s.values[shown]) {
                const QPointF c(x(shown), y(*s.values[shown]));
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                // The white disc is one pixel larger than the coloured one and leaves a ring that
                // sets the marker off from the line.
                p.drawEllipse(c, 5, 5);
                p.setBrush(s.color);
                p.drawEllipse(c, 4, 4);
            }
        }
        if (shown >= 0 && shown < n) {
            // A pen of width 0 is one device pixel at any scale. The line is drawn after all the
            // series and runs over them.
            p.setPen(QPen(QColor(0, 0, 0, 66), 0));
            p.drawLine(QPointF(x(shown), 0), QPointF(x(shown), m));
        }
    } else {
        // An empty list of series counts as one column, so that columnWidth is not given zero
        // columns.
        const int c = std::max(1, int(spec.series.size()));
        const qreal s = chart::slotWidth(n, W);
        const qreal b = chart::columnWidth(c, s);
        const qreal r = chart::columnRadius(b);
        // The tint of the shown slot comes before the columns, or it would lie over them.
        if (shown >= 0 && shown < n)
            fillTranslucent(p, QPolygonF(QRectF(chart::kLeft + shown * s, 0, s, m)), QColor(0x25, 0x63, 0xEB, 15),
                            QRectF(0, 0, W, H));
        p.setPen(Qt::NoPen);
        const qreal zero = y(0);
        for (int j = 0; j < spec.series.size(); ++j) {
            const ChartSeries& series = spec.series[j];
            p.setBrush(series.color);
            for (int i = 0; i < n; ++i) {
                // A missing value, or a series shorter than the labels, counts as 0. That gives a
                // box without height, which is skipped below.
                const double v = i < series.values.size() && series.values[i] ? *series.values[i] : 0.0;
                const qreal left = chart::columnLeft(i, j, c, n, W);
                const qreal top = y(v);
                // The box spans from the value to zero whichever of them is higher, so negative
                // values hang below the zero line.
                const QRectF rect(left, std::min(top, zero), b, std::abs(zero - top));
                if (rect.height() <= 0) continue;
                // The rounded end is a rounded box; the rest a plain rectangle.
                const qreal rr = std::min(r, rect.height() / 2);
                if (rr < 0.5) {
                    p.fillRect(rect, series.color);
                    continue;
                }
                // The end away from zero is the round one. With a height of 40 and a radius of 4
                // the rounded box is 8 high; the plain rectangle starts 4 in, covers its inner
                // half and runs the remaining 36 to zero with square corners.
                const bool roundTop = v >= 0;
                p.drawRoundedRect(roundTop ? QRectF(rect.left(), rect.top(), b, 2 * rr)
                                           : QRectF(rect.left(), rect.bottom() - 2 * rr, b, 2 * rr),
                                  rr, rr);
                p.fillRect(roundTop ? QRectF(rect.left(), rect.top() + rr, b, rect.height() - rr)
                                    : QRectF(rect.left(), rect.top(), b, rect.height() - rr),
                           series.color);
            }
        }
        p.setBrush(Qt::NoBrush);
    }
    p.restore();
}

// ---- AnCard --------------------------------------------------------------------

AnCard::AnCard(const QString& title, QWidget* child, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(title)
{
    auto* v = new QVBoxLayout(this);
    // The extra 12 at the bottom lies outside the painted frame, which ends 12 above the widget's
    // edge, and is the gap to whatever stands below the card.
    v->setContentsMargins(17, 17, 17, 17 + 12);
    v->setSpacing(0);
    // With a trailing widget and no title the row is still made: the empty title takes the stretch
    // and pushes the widget to the end.
    if (!title.isEmpty() || trailing) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new ClampText(title, 16, 600, style::ink(), 2), 1);
        if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
        v->addLayout(row);
        v->addSpacing(12);
    }
    // Adding the child to the layout makes the card its parent, so the card deletes it.
    if (child) v->addWidget(child);
}

void AnCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel puts the middle of the border line on a pixel; −12.5 at the bottom also
    // leaves out the gap set by the margins.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -12.5), 12, 12);
    p.fillPath(shape, Qt::white);
    p.setPen(QPen(style::line(), 1));
    p.drawPath(shape);
}

// ---- Kpi -----------------------------------------------------------------------

Kpi::Kpi(Spec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(100);
}

QString Kpi::changeText() const
{
    if (!spec_.showChange) return {};
    // A tile that shows a change but has none to compare with says "0%", in grey; a true zero is
    // formatted as "+0.0%" and is green.
    if (!spec_.change) return QStringLiteral("0%");
    return kpiChangeText(*spec_.change);
}

QColor Kpi::changeColor() const
{
    if (!spec_.change) return QColor::fromRgba(kGrey);
    return *spec_.change >= 0 ? QColor::fromRgba(kGreen) : QColor::fromRgba(kRed);
}

void Kpi::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, Qt::white);
    p.setPen(QPen(style::line(), 1));
    p.drawPath(shape);

    const bool mirrored = rtl(this);
    // Placed by hand: the painter must not mirror it a second time.
    const Qt::Alignment side = Qt::AlignAbsolute | (mirrored ? Qt::AlignRight : Qt::AlignLeft);
    const qreal w = width() - 24;
    const QFont labelFont = style::font(14, 400);
    const QStringList label = style::clampLines(spec_.label, labelFont, w, 2);
    const QFont valueFont = style::font(20, 700);
    const qreal valueH = 26;
    // The height of the whole block, so that it can be centred: a one-line label with a change
    // line and no note takes 18 + 4 + 26 + 18 = 66 and starts at 22 in a tile 110 high.
    qreal h = label.size() * 18 + 4 + valueH;
    const QString change = changeText();
    if (!change.isEmpty()) h += 18;
    const QStringList sub = subLines();
    h += sub.size() * 18;
    // When the block is taller than the tile it starts at the top margin, and what does not fit
    // runs out at the bottom, not at the label.
    qreal y = std::max<qreal>(12, (height() - h) / 2);
    p.setFont(labelFont);
    p.setPen(QColor::fromRgba(kGrey));
    for (const QString& line : label) {
        style::drawText(p, QRectF(12, y, w, 18), side | Qt::AlignVCenter, line);
        y += 18;
    }
    y += 4;
    p.setFont(valueFont);
    p.setPen(spec_.valueColor.value_or(style::ink()));
    style::drawScaledDown(p, QRectF(12, y, w, valueH), side, spec_.value);
    y += valueH;
    if (!change.isEmpty()) {
        p.setFont(style::font(14, 500));
        p.setPen(changeColor());
        style::drawText(p, QRectF(12, y, w, 18), side | Qt::AlignVCenter, change);
        y += 18;
    }
    p.setFont(labelFont);
    p.setPen(QColor::fromRgba(kGrey));
    for (const QString& line : sub) {
        style::drawText(p, QRectF(12, y, w, 18), side | Qt::AlignVCenter, line);
        y += 18;
    }
}

QStringList Kpi::subLines() const
{
    if (spec_.sub.isEmpty()) return {};
    // The note under the figure takes the lines the tile has left.
    const qreal w = width() - 24;
    const QFont labelFont = style::font(14, 400);
    // The same sums as in paintEvent: label lines, gap, figure and change line. They have to
    // change together.
    qreal used = style::clampLines(spec_.label, labelFont, w, 2).size() * 18 + 4 + 26;
    if (!changeText().isEmpty()) used += 18;
    // In a tile 120 high with one label line and a change, 120 − 24 − 66 leaves 30, which is one
    // line of 18. One line is given even when there is no room left.
    const int room = std::max(1, int((height() - 24 - used) / 18));
    return style::clampLines(spec_.sub, labelFont, w, room);
}

void Kpi::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QStringList sub = subLines();
    // The note was cut when its last line ends in an ellipsis that the full text does not have.
    // The room depends on width and height, so this is worked out again at each resize, and the
    // tooltip goes away once the note fits.
    const bool cut = !sub.isEmpty() && sub.last().endsWith(QChar(0x2026)) && !spec_.sub.endsWith(QChar(0x2026));
    setToolTip(cut ? spec_.sub : QString());
}

// ---- Bars ----------------------------------------------------------------------

namespace {
// Space, text line, gap, track and space, 40 together. paintEvent uses the same parts: it starts 5
// down, puts the track 24 below the text's top and steps by the whole row.
constexpr int kBarRow = 5 + 20 + 4 + 6 + 5;
// A row whose label and figure do not fit side by side shows the label on
// a line of its own above them.
constexpr int kBarLine = 20;

QFont barLabelFont() { return style::font(14, 400); }
QFont barTextFont() { return style::font(14, 600); }
}  // namespace

Bars::Bars(QList<Row> rows, bool share, QColor color, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), share_(share), color_(std::move(color))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A first height for the hinted width of 300; resizeEvent sets the right one once the real
    // width is known.
    setFixedHeight(heightForWidth(sizeHint().width()));
}

double Bars::fraction(int i) const
{
    double total = 0;
    // With share_ each bar is a part of the sum, otherwise of the largest value. Values 30, 60 and
    // 10 give 0.3, 0.6 and 0.1 in the first case, and 0.5, 1 and 0.17 in the second.
    for (const Row& r : rows_) total = share_ ? total + r.value : std::max(total, r.value);
    if (!(total > 0) || i < 0 || i >= rows_.size()) return 0;
    return std::clamp(rows_[i].value / total, 0.0, 1.0);
}

bool Bars::stacked(int i, int width) const
{
    const QFontMetricsF lfm(barLabelFont()), tfm(barTextFont());
    // The 8 is the smallest gap between label and figure, the 1 a spare pixel for rounding.
    // paintEvent gives the label what is left after the same amounts, so a label that is not
    // stacked fits without being cut.
    return lfm.horizontalAdvance(rows_[i].label) + 8 + tfm.horizontalAdvance(rows_[i].text) + 1 > width;
}

int Bars::heightForWidth(int width) const
{
    int h = 0;
    for (int i = 0; i < rows_.size(); ++i) h += kBarRow + (stacked(i, width) ? kBarLine : 0);
    return h;
}

QSize Bars::sizeHint() const
{
    return {300, heightForWidth(300)};
}

void Bars::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Which rows are stacked depends on the width. Setting the height leaves the width alone, so
    // the resize this causes finds the same height and goes no further.
    setFixedHeight(heightForWidth(width()));
}

void Bars::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool mirrored = rtl(this);
    const QFont labelFont = barLabelFont(), textFont = barTextFont();
    const QFontMetricsF lfm(labelFont), tfm(textFont);
    const qreal w = width();
    const auto start = Qt::AlignVCenter | Qt::AlignAbsolute | (mirrored ? Qt::AlignRight : Qt::AlignLeft);
    const auto end = Qt::AlignVCenter | Qt::AlignAbsolute | (mirrored ? Qt::AlignLeft : Qt::AlignRight);
    qreal top = 5;
    for (int i = 0; i < rows_.size(); ++i) {
        p.setFont(labelFont);
        p.setPen(style::ink());
        if (stacked(i, width())) {
            style::drawText(p, QRectF(0, top, w, kBarLine), start, lfm.elidedText(rows_[i].label, Qt::ElideRight, w));
            p.setFont(textFont);
            style::drawText(p, QRectF(0, top + kBarLine, w, 20), end, tfm.elidedText(rows_[i].text, Qt::ElideRight, w));
            // Moves the origin down by the extra line, so that the track and the step to the next
            // row are the same for both kinds of row.
            top += kBarLine;
        } else {
            const qreal tw = tfm.horizontalAdvance(rows_[i].text) + 1;
            const qreal lw = std::max<qreal>(0, w - tw - 8);
            style::drawText(p, QRectF(mirrored ? w - lw : 0, top, lw, 20), start, rows_[i].label);
            p.setFont(textFont);
            style::drawText(p, QRectF(mirrored ? 0 : w - tw, top, tw, 20), end, rows_[i].text);
        }
        const QRectF track(0, top + 24, w, 6);
        QPainterPath tp;
        tp.addRoundedRect(track, 3, 3);
        p.fillPath(tp, withAlpha(color_, 0.10));
        const qreal f = fraction(i);
        if (f > 0) {
            // At least 6 wide, twice the corner radius: 1% of a track 300 wide would be 3, too
            // narrow for its round ends.
            const qreal fw = std::max<qreal>(6, track.width() * f);
            QPainterPath fp;
            fp.addRoundedRect(QRectF(mirrored ? w - fw : 0, track.top(), fw, 6), 3, 3);
            p.fillPath(fp, color_);
        }
        top += kBarRow;
    }
}

// ---- Donut ---------------------------------------------------------------------

Donut::Donut(QList<double> values, QString center, int size, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), center_(std::move(center))
{
    setFixedSize(size, size);
}

void Donut::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // The ring is a pen 28 wide drawn around this radius, so it reaches 14 further out and stays 2
    // inside the widget. At a size of 160 the radius is 64 and the ring runs from 50 to 78.
    const qreal radius = side / 2 - 16;
    const QPointF c(width() / 2.0, height() / 2.0);
    const QRectF ring(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    for (const chart::Arc& arc : chart::donutArcs(values_)) {
        QPen pen(chart::donutColor(arc.index), 28, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        // Qt measures angles counter-clockwise in 1/16 degree; ours run clockwise from the x axis.
        const int start = int(std::round(-arc.start * 180 / M_PI * 16));
        const int span = int(std::round(-arc.sweep * 180 / M_PI * 16));
        p.drawArc(ring, start, span);
    }
    p.setFont(style::font(14, 400));
    p.setPen(QColor::fromRgba(kGrey));
    // The width of the text box, 2 inside the hole on each side: 2 × (64 − 16) = 96 at a size of
    // 160.
    const qreal inner = std::max<qreal>(20, 2 * (radius - 16));
    style::drawText(p, QRectF(c.x() - inner / 2, c.y() - 20, inner, 18), Qt::AlignCenter, core::tr(QStringLiteral("an_total")));
    QFont f = style::font(16, 700);
    const qreal natural = QFontMetricsF(f).horizontalAdvance(center_);
    // A figure wider than the hole gets a smaller font: 128 wide in 96 goes from 16 to 12 pixels,
    // and no lower than 8.
    if (natural > inner) f.setPixelSize(std::max(8, int(16 * inner / natural)));
    p.setFont(f);
    p.setPen(style::ink());
    style::drawText(p, QRectF(c.x() - inner / 2, c.y(), inner, 22), Qt::AlignCenter, center_);
}

// ---- AnTable -------------------------------------------------------------------

namespace {

// Builds a view for a cell that is not painted by its row. A ready widget wins over a badge, a
// badge over a text of several lines, and that over a coloured line. The caller adds the result to
// a layout, which takes it over.
QWidget* cellWidget(const AnCell& cell, bool first, qreal size = 14, int weight = 400)
{
    if (cell.widget) return cell.widget;
    if (cell.badge) {
        // The badge at the end of its cell.
        auto* box = new QWidget;
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        // An empty widget with all the stretch pushes the badge to the end of the cell.
        h->addWidget(new QWidget, 1, Qt::AlignVCenter);
        h->addWidget(badge(cell.text, *cell.badge), 0, Qt::AlignVCenter);
        return box;
    }
    if (cell.lines > 1) {
        // A link keeps the alignment of its own view: to the start.
        auto* link = new ClampText(cell.text, 14, cell.weight, cell.color.value_or(style::ink()), cell.lines,
                                   cell.align.value_or(Qt::AlignLeading));
        if (cell.onTap) link->setTapAction(cell.onTap);
        return link;
    }
    // A coloured line takes the weight of the cell and a size of 14; the `size` and `weight`
    // arguments count only for the plain text below.
    if (cell.color)
        return new ClampText(cell.text, 14, cell.weight, *cell.color, 1,
                             cell.align.value_or(first ? Qt::AlignLeading : Qt::AlignTrailing));
    return new ClampText(cell.text, size, weight, style::ink(), 1, first ? Qt::AlignLeading : Qt::AlignTrailing);
}

// Shared by the Badge widget and the badges painted in table rows, so that the two look the same,
// as are the font, the width and the painting below.
constexpr int kAnBadgeHeight = 22;

QFont anBadgeFont()
{
    return style::font(14, 600);
}

int anBadgeWidth(const QString& text)
{
    // The 12 is 6 on each side of the text.
    return int(std::ceil(QFontMetricsF(anBadgeFont()).horizontalAdvance(text))) + 12;
}

void anPaintBadge(QPainter& p, const QRect& r, const QString& text, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(r), 6, 6);
    p.fillPath(path, withAlpha(color, 0.12));
    p.setFont(anBadgeFont());
    p.setPen(color);
    style::drawText(p, r, Qt::AlignCenter, text);
    p.restore();
}

}  // namespace

// ---- AnTableRow ----------------------------------------------------------------

// A painted cell's place in its row's layout: sized as the one-line text or
// the badge view it stands for would be, aligned to the middle.
class AnTableRow::Cell : public QLayoutItem {
public:
    // A cell that fills has no alignment and gets the whole height of the row; the others are
    // centred. The side is the cell's own if it has one, else the start for a text of several
    // lines, else the side of its column. A badge is held to one line.
    Cell(const AnCell& cell, Qt::Alignment side, bool fill)
        : QLayoutItem(fill ? Qt::Alignment() : Qt::AlignVCenter), badge(cell.badge),
          side(cell.align.value_or(cell.lines > 1 ? Qt::AlignLeading : side)), color(cell.color.value_or(style::ink())),
          onTap(cell.onTap), clamped(cell.text, style::font(cell.size, cell.weight), badge ? 1 : cell.lines)
    {
        lineHeight = QFontMetricsF(font()).lineSpacing();
        height = badge ? kAnBadgeHeight : int(std::ceil(lineHeight));
    }
    // No width of its own: the stretch factors alone divide the row, so the columns of all rows
    // stand in line whatever their texts.
    QSize sizeHint() const override { return {0, height}; }
    QSize minimumSize() const override { return {0, height}; }
    QSize maximumSize() const override { return {QWIDGETSIZE_MAX, QLAYOUTSIZE_MAX}; }
    Qt::Orientations expandingDirections() const override { return {}; }
    // As a text view: its height follows the lines the width gives it.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (badge || clamped.maxLines() <= 1) return height;
        // Two lines of 16.4 make 32.8 and take 33 pixels. The count comes from the same clamping
        // that later gives the lines to draw.
        return int(std::ceil(clamped.countAt(width) * lineHeight));
    }
    void setGeometry(const QRect& r) override { rect = r; }
    QRect geometry() const override { return rect; }
    bool isEmpty() const override { return false; }

    // Where the text or badge is drawn: the cell's width, its own height in
    // the middle of the row.
    QRect box() const
    {
        // The layout hands over the full height of the row, and centring is left to the item. A
        // text 18 high in a rectangle 44 high starts 13 down. Drawing and tapping both go by this
        // box.
        if (!(alignment() & Qt::AlignVCenter)) return rect;
        const int h = std::min(rect.height(), heightForWidth(rect.width()));
        return QRect(rect.x(), rect.y() + (rect.height() - h) / 2, rect.width(), h);
    }
    QStringList linesFor(int width) const { return clamped.at(width); }
    QString shown() const
    {
        if (badge) return text();
        return linesFor(rect.width()).join(QLatin1Char('\n'));
    }

    const QString& text() const { return clamped.text(); }
    const QFont& font() const { return clamped.font(); }

    // Has to stay declared above `clamped`: members are initialised in the order of declaration,
    // and the line limit of `clamped` is chosen by asking this one.
    std::optional<QColor> badge;
    Qt::Alignment side;
    QColor color;
    std::function<void()> onTap;
    qreal lineHeight = 0;
    int height = 0;
    QRect rect;
    // Layouts ask again and again for the same widths.
    style::ClampedLines clamped;
};

AnTableRow::AnTableRow(std::function<void()> onTap, std::optional<QColor> highlight, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), highlight_(std::move(highlight))
{
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

AnTableRow::~AnTableRow() = default;  // the layout owns the cells

// The layout becomes the owner of the new item, while cells_ keeps a plain pointer for painting
// and taps. An item must therefore not be taken out of the layout while the row lives.
void AnTableRow::addPaintedCell(QBoxLayout* layout, const AnCell& cell, Qt::Alignment align, int stretch, bool fill)
{
    auto* item = new Cell(cell, align, fill);
    cells_ << item;
    layout->addItem(item);
    layout->setStretch(layout->count() - 1, stretch);
}

QStringList AnTableRow::paintedTexts() const
{
    // The full texts, as opposed to shownText, which gives a cell's lines as they are cut for its
    // present width.
    QStringList out;
    for (const Cell* c : cells_) out << c->text();
    return out;
}

QString AnTableRow::shownText(int i) const
{
    return i >= 0 && i < cells_.size() ? cells_[i]->shown() : QString();
}

QRect AnTableRow::paintedRect(int i) const
{
    return i >= 0 && i < cells_.size() ? cells_[i]->box() : QRect();
}

void AnTableRow::paintBackground(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The dividing line is the top pixel of the row, and the highlight starts one pixel down so as
    // not to tint it.
    p.fillRect(QRectF(0, 0, width(), 1), QColor(0xEA, 0xEC, 0xF0));
    if (highlight_) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 1, width(), height() - 1), 8, 8);
        p.fillPath(path, withAlpha(*highlight_, 0.06));
    }
}

void AnTableRow::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.save();
    paintBackground(p);
    p.restore();
    for (const Cell* c : cells_) {
        const QRect box = c->box();
        // A partial repaint, as in scrolling, needs only the cells it touches.
        if (!box.intersects(event->rect())) continue;
        if (c->badge) {
            const int w = anBadgeWidth(c->text());
            const bool mirrored = rtl(this);
            // The badge stands at the end of the cell. QRect::right() is the last pixel inside the
            // rectangle, hence the + 1.
            const QRect badgeRect(mirrored ? box.left() : box.right() + 1 - w, box.top(), w, box.height());
            p.save();
            // A badge wider than its cell is cut at the cell's edge instead of running into the
            // next column.
            p.setClipRect(box);
            anPaintBadge(p, badgeRect, c->text(), *c->badge);
            p.restore();
            continue;
        }
        // As a text view of the cell's size draws it.
        p.setFont(c->font());
        p.setPen(c->color);
        const QStringList lines = c->linesFor(box.width());
        const qreal lh = c->lineHeight;
        // The lines are centred as a block; if they are taller than the box they start at its top.
        qreal y = box.top() + std::max<qreal>(0, (box.height() - lines.size() * lh) / 2);
        // Turns start and end into left and right for the present direction, so the same cell
        // serves both.
        const Qt::Alignment h = QStyle::visualAlignment(layoutDirection(), c->side) & Qt::AlignHorizontal_Mask;
        for (const QString& line : lines) {
            style::drawText(p, QRectF(box.left(), y, box.width(), lh), h | Qt::AlignVCenter, line);
            y += lh;
        }
    }
}

void AnTableRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the row calls the tap off.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // A link opens what it names; the rest of the row what the row stands for.
    for (const Cell* c : cells_)
        if (c->onTap && c->box().contains(event->position().toPoint())) {
            c->onTap();
            // Without this the row's own action would run after that of the link.
            return;
        }
    if (onTap_) onTap_();
}

int AnTable::weightAt(const QList<int>& flex, int i)
{
    // Columns without a weight get 3 for the first and 2 for the others: a flex of {4} with three
    // columns gives 4, 2, 2. Headings and cells both ask here, which keeps them in proportion.
    if (i >= 0 && i < flex.size()) return flex[i];
    return i == 0 ? 3 : 2;
}

AnTable::AnTable(QStringList columns, QList<AnRow> rows, QList<int> flex, bool wide, int startColumns, QWidget* parent)
    : AnTable(std::move(columns), int(rows.size()), {}, std::move(flex), wide, startColumns, parent)
{
    // The constructor called above got no row maker, so batches are off and all the rows are made
    // here.
    for (const AnRow& row : rows) addRow(row);
}

AnTable::AnTable(QStringList columns, int rowCount, RowMaker makeRow, QList<int> flex, bool wide, int startColumns,
                 QWidget* parent)
    : QWidget(parent), wide_(wide), columns_(std::move(columns)), flex_(std::move(flex)), startColumns_(startColumns),
      rowCount_(std::max(0, rowCount)), makeRow_(std::move(makeRow))
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // A narrow table has no heading row; there addRow writes the column's name beside each value.
    if (wide) {
        auto* head = new QHBoxLayout;
        head->setContentsMargins(4, 6, 4, 6);
        head->setSpacing(8);
        for (int i = 0; i < columns_.size(); ++i)
            // A heading longer than its column goes on to a second line ("Margin, %").
            head->addWidget(new ClampText(columns_[i], 14, 600, QColor::fromRgba(kGrey), 2,
                                          i < startColumns_ ? Qt::AlignLeading : Qt::AlignTrailing),
                            weightAt(flex_, i), Qt::AlignBottom);
        v->addLayout(head);
    }
    // The first batch is made at once, so that the table has a height before it is shown.
    if (makeRow_) makeRows(kRowBatch);
}

void AnTable::makeRows(int count)
{
    const int until = std::min(rowCount_, madeRows() + count);
    if (madeRows() >= until) return;
    const bool shown = isVisible();
    // A visible table would repaint after each new row; held back, the batch is painted once.
    if (shown) setUpdatesEnabled(false);
    for (int i = madeRows(); i < until; ++i) addRow(makeRow_(i));
    if (shown) setUpdatesEnabled(true);
}

namespace {

// The scroll area whose page holds the widget, or none.
QScrollArea* anScrollAreaOf(QWidget* w)
{
    // The nearest scroll area decides. The widget must be part of its scrolled page, since the
    // position below is measured in that page.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) return area->widget() && area->widget()->isAncestorOf(w) ? area : nullptr;
    return nullptr;
}

// Whether more rows are wanted at the widget's end: it ends within a screen
// below the visible part of its scroll area (always outside one).
bool anWantsMoreRows(QWidget* w)
{
    QScrollArea* area = anScrollAreaOf(w);
    if (!area) return true;
    const int bottom = w->mapTo(area->widget(), QPoint(0, w->height())).y();
    // Measured in the page: with a viewport of 600 scrolled to 300 the limit is 1500, one screen
    // below the visible end at 900.
    return bottom <= area->verticalScrollBar()->value() + 2 * area->viewport()->height();
}

// Calls `more` as the reader scrolls the area around the widget, and once now.
void anFollowScrolling(QWidget* w, const std::function<void()>& more)
{
    // The widget is the context of both the connection and the timer, so neither calls `more`
    // after it is gone. The timer waits for the event loop, when the layout has set the positions.
    if (QScrollArea* area = anScrollAreaOf(w)) QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, w, more);
    QTimer::singleShot(0, w, more);
}

}  // namespace

void AnTable::makeVisibleRows()
{
    if (!makeRow_ || madeRows() >= rowCount_) return;
    // Hidden (another tab in front), the table is not laid out and would
    // seem to want every row: the chain stops and goes on when shown.
    if (!isVisible() || !anWantsMoreRows(this)) return;
    // One more batch, and a look again once it is laid out.
    makeRows(kRowBatch);
    if (anScrollAreaOf(this)) QTimer::singleShot(0, this, [this] { makeVisibleRows(); });
}

void AnTable::makeRowsUpTo(int count)
{
    // The count is a total, not an addition: with 40 rows made, 100 makes 60 more. When that many
    // exist already the difference is not above zero and makeRows does nothing.
    if (makeRow_) makeRows(count - madeRows());
}

void AnTable::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!makeRow_ || madeRows() >= rowCount_) return;
    // The scroll bar is connected once. Later shows only take up the chain again; connecting each
    // time would run it several times for one step of scrolling.
    if (following_) {
        QTimer::singleShot(0, this, [this] { makeVisibleRows(); });
        return;
    }
    following_ = true;
    anFollowScrolling(this, [this] { makeVisibleRows(); });
}

AnLazyRows::AnLazyRows(int rowCount, RowMaker makeRow, QWidget* parent)
    : QWidget(parent), rowCount_(std::max(0, rowCount)), makeRow_(std::move(makeRow))
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The maker is called right here, so it has to be set whenever the row count is above zero.
    makeRows(AnTable::kRowBatch);
}

void AnLazyRows::makeRows(int count)
{
    const int until = std::min(rowCount_, madeRows() + count);
    if (madeRows() >= until) return;
    const bool shown = isVisible();
    if (shown) setUpdatesEnabled(false);
    for (int i = madeRows(); i < until; ++i) {
        // The layout makes this widget the parent of the row and so its owner; rows_ only lists
        // the rows in order.
        QWidget* row = makeRow_(i);
        rows_ << row;
        layout()->addWidget(row);
    }
    if (shown) setUpdatesEnabled(true);
}

void AnLazyRows::makeVisibleRows()
{
    // Hidden, the chain stops and goes on when shown (as the table's does).
    if (madeRows() >= rowCount_ || !isVisible() || !anWantsMoreRows(this)) return;
    makeRows(AnTable::kRowBatch);
    if (anScrollAreaOf(this)) QTimer::singleShot(0, this, [this] { makeVisibleRows(); });
}

void AnLazyRows::makeRowsUpTo(int count) { makeRows(count - madeRows()); }

void AnLazyRows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (madeRows() >= rowCount_) return;
    // One scroll connection for the life of the list, as in AnTable::showEvent.
    if (following_) {
        QTimer::singleShot(0, this, [this] { makeVisibleRows(); });
        return;
    }
    following_ = true;
    anFollowScrolling(this, [this] { makeVisibleRows(); });
}

void AnTable::addRow(const AnRow& row)
{
    // The constructor has set a QVBoxLayout, so the cast holds; with another kind of layout there
    // this line would have to change too.
    auto* v = static_cast<QVBoxLayout*>(layout());
    auto* surface = new AnTableRow(row.onTap, row.highlight);
    rowWidgets_ << surface;
    if (wide_) {
        auto* h = new QHBoxLayout(surface);
        h->setContentsMargins(4, 11, 4, 10);
        h->setSpacing(8);
        for (int i = 0; i < row.cells.size(); ++i) {
            // A link is painted only in a row that can be tapped: the row
            // shows the pointing hand.
            const bool ownView = row.cells[i].widget || (row.cells[i].onTap && !row.onTap);
            if (!ownView) {
                surface->addPaintedCell(h, row.cells[i], i < startColumns_ ? Qt::AlignLeading : Qt::AlignTrailing,
                                        weightAt(flex_, i));
                continue;
            }
            QWidget* w = cellWidget(row.cells[i], i < startColumns_);
            // Ignored drops the widget's own width, as the painted cells have none, so that a wide
            // widget does not push its column out of line.
            w->setSizePolicy(QSizePolicy::Ignored, w->sizePolicy().verticalPolicy());
            h->addWidget(w, weightAt(flex_, i), Qt::AlignVCenter);
        }
    } else {
        auto* col = new QVBoxLayout(surface);
        col->setContentsMargins(4, 11, 4, 10);
        col->setSpacing(4);
        if (!row.cells.isEmpty()) {
            // Without columns the first cell becomes the title of the row: its own widget, a view
            // of several lines, or a large bold text of up to two.
            const AnCell& first = row.cells[0];
            col->addWidget(first.widget ? first.widget
                           : first.lines > 1 ? cellWidget(first, true)
                                             : new ClampText(first.text, 16, 600, style::ink(), 2));
        }
        auto* pairs = new QWidget;
        auto* flow = style::flowLayout(pairs, 14, 4);
        // The remaining cells become pairs of column name and value that wrap like words. A cell
        // beyond the last heading has no name to stand beside and is left out.
        for (int i = 1; i < row.cells.size() && i < columns_.size(); ++i) {
            auto* pairWidget = new QWidget;
            auto* h = new QHBoxLayout(pairWidget);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(4);
            h->addWidget(new ClampText(columns_[i], 14, 400, QColor::fromRgba(kGrey)));
            // Passed as a first cell so that the value aligns to the start, next to its name.
            h->addWidget(cellWidget(row.cells[i], true, 14));
            flow->addWidget(pairWidget);
        }
        col->addWidget(pairs);
    }
    v->addWidget(surface);
}

// ---- ClampText -----------------------------------------------------------------

ClampText::ClampText(const QString& text, qreal size, int weight, QColor color, int maxLines, Qt::Alignment align,
                     QWidget* parent)
    : QWidget(parent), lines_(text, style::font(size, weight), maxLines), color_(std::move(color)), align_(align)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Only a text of several lines changes height with its width; for a single line the layout can
    // do without asking.
    policy.setHeightForWidth(lines_.maxLines() > 1);
    setSizePolicy(policy);
}

void ClampText::setTapAction(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

int ClampText::heightForWidth(int width) const
{
    // Whole lines times the exact line spacing, rounded up once at the end so that the fractions
    // do not add up.
    return int(std::ceil(lines_.countAt(width) * QFontMetricsF(lines_.font()).lineSpacing()));
}

QSize ClampText::sizeHint() const
{
    // The hint is for one line, with a spare pixel so that a text given just this width is not cut
    // by rounding. Further lines come from heightForWidth.
    return {int(std::ceil(lines_.naturalWidth())) + 1, int(std::ceil(QFontMetricsF(lines_.font()).lineSpacing()))};
}

QSize ClampText::minimumSizeHint() const
{
    // A small fixed width lets a layout squeeze the text, which is then wrapped or cut to the
    // width it gets.
    return {16, int(std::ceil(QFontMetricsF(lines_.font()).lineSpacing()))};
}

void ClampText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(lines_.font());
    p.setPen(color_);
    const QStringList lines = lines_.at(width());
    const qreal lh = QFontMetricsF(lines_.font()).lineSpacing();
    qreal y = std::max<qreal>(0, (height() - lines.size() * lh) / 2);
    const Qt::Alignment h = QStyle::visualAlignment(layoutDirection(), align_) & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        style::drawText(p, QRectF(0, y, width(), lh), h | Qt::AlignVCenter, line);
        y += lh;
    }
}

void ClampText::mouseReleaseEvent(QMouseEvent* event)
{
    // With no action the release goes to QWidget, which leaves it to the parent, so a tap on a
    // plain text still reaches the table row under it. With an action it stops here and the row's
    // own does not run.
    if (onTap_ && event->button() == Qt::LeftButton) onTap_();
    else QWidget::mouseReleaseEvent(event);
}

// ---- Small controls ------------------------------------------------------------

namespace {

// The badge as a widget of its own, for places outside a painted row.
class Badge : public QWidget {
public:
    Badge(const QString& text, const QColor& color) : text_(text), color_(color)
    {
        // The text is only painted, so a screen reader would find nothing without this name.
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {anBadgeWidth(text_), kAnBadgeHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        anPaintBadge(p, rect(), text_, color_);
    }

private:
    QString text_;
    QColor color_;
};

}  // namespace

QWidget* badge(const QString& text, const QColor& color)
{
    return new Badge(text, color);
}

AnCell AnCell::styled(const QString& text, int weight, const QColor& color, std::optional<Qt::Alignment> align)
{
    AnCell cell(text);
    cell.weight = weight;
    cell.color = color;
    cell.align = align;
    return cell;
}

AnCell AnCell::linked(const QString& text, std::function<void()> onTap)
{
    AnCell cell(text);
    cell.weight = 500;
    // Asked before the action is moved away two lines down, after which it could no longer tell.
    // Without an action the text looks like any other and does not invite a tap.
    cell.color = onTap ? QColor::fromRgba(kBlue) : style::ink();
    cell.lines = 2;
    cell.onTap = std::move(onTap);
    return cell;
}

AnCell AnCell::badged(const QString& text, const QColor& color)
{
    AnCell cell(text);
    cell.badge = color;
    return cell;
}

QWidget* textLine(const QString& text, qreal size, int weight, QColor color, Qt::Alignment align)
{
    return new ClampText(text, size, weight, std::move(color), 1, align);
}

QWidget* emptyLine(const QString& text, std::optional<QColor> color)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 20, 0, 20);
    v->addWidget(new ClampText(text, 14, 400, color.value_or(QColor::fromRgba(kGrey)), 2, Qt::AlignHCenter));
    return box;
}

QWidget* sectionTitle(const QString& text, const QString& help)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 20, 0, 8);
    v->setSpacing(2);
    v->addWidget(new ClampText(text, 18, 700, style::ink(), 2));
    if (!help.isEmpty()) v->addWidget(new ClampText(help, 14, 400, QColor::fromRgba(kGrey), 4));
    return box;
}

QWidget* pair(QWidget* first, QWidget* second, int windowWidth)
{
    auto* box = new QWidget;
    // Side by side the two share the width equally and keep their own heights at the top. Stacked
    // there is no spacing, since a card brings its own gap at the bottom.
    if (windowWidth >= 900) {
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(first, 1, Qt::AlignTop);
        h->addWidget(second, 1, Qt::AlignTop);
    } else {
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(first);
        v->addWidget(second);
    }
    return box;
}

QWidget* kpiGrid(const QList<QWidget*>& tiles, int columns, int windowWidth, int height)
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 12);
    grid->setSpacing(12);
    const int cols = kpiColumns(windowWidth, columns);
    for (int i = 0; i < tiles.size(); ++i) {
        tiles[i]->setFixedHeight(height);
        // Row by row: with three columns, tile 4 goes to row 1, column 1.
        grid->addWidget(tiles[i], i / cols, i % cols);
    }
    // All columns get a stretch, even those without a tile, so two tiles in a grid of four keep a
    // quarter of the width each.
    for (int c = 0; c < cols; ++c) grid->setColumnStretch(c, 1);
    return box;
}

QWidget* chipRow(const QList<Choice>& items, const QVariant& selected, std::function<void(const QVariant&)> onSelect)
{
    return style::chips(items, selected, std::move(onSelect));
}

QWidget* locationPicker(const QString& current, std::function<void(const QString&)> onChanged)
{
    const QList<QJsonObject>& locations = core::Store::instance().locations();
    // With fewer than two locations there is nothing to choose and the result is null, which the
    // caller has to check before adding it to a layout.
    if (locations.size() < 2) return nullptr;
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 8);
    v->setSpacing(4);
    v->addWidget(new ClampText(core::tr(QStringLiteral("location")), 14, 500, QColor::fromRgba(kGrey)));
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("locationPicker"));
    // The empty id stands for all locations and is what onChanged receives when this entry is
    // chosen.
    combo->addItem(core::tr(QStringLiteral("an_all_locations")), QString());
    for (const QJsonObject& l : locations)
        combo->addItem(l.value(QStringLiteral("name")).toVariant().toString(),
                       l.value(QStringLiteral("id")).toVariant().toString());
    const int at = combo->findData(current);
    // An id that is no longer in the list shows as all locations; onChanged is not called for
    // that.
    combo->setCurrentIndex(at < 0 ? 0 : at);
    // `activated` comes only from the user's own choice, unlike currentIndexChanged, so a
    // selection set in code would not start a new load.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, onChanged](int i) {
        if (onChanged) onChanged(combo->itemData(i).toString());
    });
    combo->setMinimumHeight(44);
    v->addWidget(combo);
    return box;
}

// ---- PeriodMenu ----------------------------------------------------------------

PeriodMenu::PeriodMenu(QList<Choice> options, QVariant current, QString label,
                       std::function<void(const QVariant&)> onSelected, std::function<void()> onPrev,
                       std::function<void()> onNext, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), current_(std::move(current)), label_(std::move(label)),
      onSelected_(std::move(onSelected)), onPrev_(std::move(onPrev)), onNext_(std::move(onNext))
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* button = style::boxButton(label_, 0xE063 /* calendar */, true, [this] {
        QMenu* menu = buildMenu();
        // The menu opens under the button that was pressed, or under this widget when the sender
        // is not a widget.
        if (auto* b = qobject_cast<QWidget*>(sender())) menu->popup(b->mapToGlobal(QPoint(0, b->height())));
        else menu->popup(mapToGlobal(QPoint(0, height())));
    });
    button->setObjectName(QStringLiteral("periodButton"));
    h->addWidget(button);
    // The arrows come as a pair: when only one action is given both are made, and the flag tells
    // arrowButton which of them has something to do.
    if (onPrev_ || onNext_) {
        auto* prevButton = style::arrowButton(true, bool(onPrev_), [this] { prev(); });
        prevButton->setObjectName(QStringLiteral("periodPrev"));
        auto* nextButton = style::arrowButton(false, bool(onNext_), [this] { next(); });
        nextButton->setObjectName(QStringLiteral("periodNext"));
        h->addWidget(prevButton);
        h->addWidget(nextButton);
    }
}

QMenu* PeriodMenu::buildMenu()
{
    auto* menu = new QMenu(this);
    // A new menu is built for each opening and deletes itself when it closes, so they do not pile
    // up under this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Choice& option : options_) {
        QAction* action = menu->addAction(option.label);
        action->setCheckable(true);
        action->setChecked(option.value == current_);
        // Copied for the handler, which runs long after the loop has ended.
        const QVariant value = option.value;
        connect(action, &QAction::triggered, this, [this, value] { choose(value); });
    }
    return menu;
}

void PeriodMenu::choose(const QVariant& value)
{
    // The choice is only reported: current_ and the label stay as they are, so the owner has to
    // put a new PeriodMenu in place to show it.
    if (onSelected_) onSelected_(value);
}

void PeriodMenu::prev()
{
    if (onPrev_) onPrev_();
}

void PeriodMenu::next()
{
    if (onNext_) onNext_();
}

// ---- Navigation ----------------------------------------------------------------

void openProduct(QWidget* from, const QString& productId)
{
    // Without an id there is no page to open, so the tap does nothing; openCustomer does the same.
    if (productId.isEmpty()) return;
    style::openRoute(from, QStringLiteral("product"), productId, 640);
}

void openCustomer(QWidget* from, const QString& customerId)
{
    if (customerId.isEmpty()) return;
    style::openRoute(from, QStringLiteral("customer"), customerId, 840);
}

}  // namespace analytics
