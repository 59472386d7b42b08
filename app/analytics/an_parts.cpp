/*
 * Builds the small ready-made widgets of the analytics pages: figure panels, fact lines, legend
 * samples and proportional bars. The free functions at the end are the way in; they put the
 * painted widgets defined first together with texts and money lines. A painted widget gets its
 * look in the constructor and has no setters, so a changed figure needs a new widget. No parent is
 * passed anywhere, so the caller has to place what it gets in a layout or own it.
 */
#include "analytics/an_parts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace analytics::parts {

namespace {

class Tile : public QWidget {
public:
    Tile(char32_t icon, QColor box, QColor color, int side) : icon_(icon), box_(std::move(box)), color_(std::move(color))
    {
        // Painting fills the whole of rect(), so the fixed size keeps a layout from stretching the
        // tile out of its square.
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, box_);
        style::paintIcon(p, QRectF(rect()), icon_, 24, color_);
    }

private:
    char32_t icon_;
    QColor box_, color_;
};

class Swatch : public QWidget {
public:
    Swatch(QColor color, int w, int h, int kind) : color_(std::move(color)), kind_(kind) { setFixedSize(w, h); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (kind_ == 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 3, 3);
            p.fillPath(path, color_);
        } else if (kind_ == 1) {
            p.fillRect(QRectF(0, (height() - 3) / 2.0, width(), 3), color_);
        } else {
            // Three dashes of 4 and two equal gaps fill the width exactly: at 18 wide a gap is (18
            // - 12) / 2 = 3, so the dashes start at 0, 7 and 14. Below 12 wide the gaps would turn
            // negative and the dashes overlap.
            const qreal piece = 4, gapW = (width() - 3 * piece) / 2;
            for (int i = 0; i < 3; ++i) p.fillRect(QRectF(i * (piece + gapW), (height() - 3) / 2.0, piece, 3), color_);
        }
    }

private:
    QColor color_;
    int kind_;
};

class Bar : public QWidget {
public:
    // A share outside 0 to 1 is pulled to the nearer end, so 1.2 paints a full bar. Only the
    // height is fixed; the width is left to the layout, from 40 up.
    Bar(double fraction, int h) : fraction_(std::clamp(fraction, 0.0, 1.0)) { setFixedHeight(h); setMinimumWidth(40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal r = height() / 2.0;
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(track, QColor(0xEA, 0xF0, 0xFF));
        if (fraction_ > 0) {
            // The fill is the track cut at its share, so a bar's length is its
            // share even when that is shorter than the bar is high.
            const qreal w = width() * fraction_;
            // The fill starts at the reading edge: a bar 200 wide with a share of 0.25 fills 0 to
            // 50, or 150 to 200 from right to left.
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            QPainterPath cut;
            cut.addRect(QRectF(rtl ? width() - w : 0, 0, w, height()));
            p.fillPath(track.intersected(cut), QColor::fromRgba(kBlue));
        }
    }

private:
    double fraction_;
};

// Paints only the ground of a fact line; the label and value are child widgets, which Qt paints on
// top of it.
class FactLine : public QWidget {
public:
    explicit FactLine(bool strong) : strong_(strong) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (strong_) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(path, QColor(0xEA, 0xF0, 0xFF));
        } else {
            p.fillRect(QRectF(0, height() - 1, width(), 1), style::line());
        }
    }

private:
    bool strong_;
};

}  // namespace

QWidget* figurePanel(char32_t icon, const QString& label, const QString& value, QWidget* trailing, QColor box,
                     QColor iconColor, int size, QWidget* below)
{
    auto* inner = new QWidget;
    auto* h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    // The tile and the trailing view have stretch 0 and the text column 1, so spare width goes to
    // the texts.
    h->addWidget(new Tile(icon, std::move(box), std::move(iconColor), 52), 0, Qt::AlignVCenter);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(grey(label, 14, 1));
    col->addWidget(style::moneyLine(value, size, 800, style::ink(), true));
    if (below) col->addWidget(below);
    h->addLayout(col, 1);
    if (trailing) h->addWidget(trailing, 0, Qt::AlignVCenter);
    return style::panel(inner, 16);
}

QWidget* factLine(const QString& label, const QString& value, bool strong)
{
    auto* w = new FactLine(strong);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(strong ? 12 : 0, 10, strong ? 12 : 0, 10);
    h->addWidget(text(label, strong ? 17 : 16, strong ? 800 : 400, style::ink(), 1), 1);
    auto* v = style::moneyLine(value, strong ? 20 : 16, strong ? 800 : 500, style::ink(), false);
    v->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Measured at weight 800 even where the value is drawn at 500, plus 4, which more than makes
    // up for the fraction int() cuts off. The label has the stretch and takes what is left.
    v->setMinimumWidth(int(QFontMetricsF(style::moneyFont(strong ? 20 : 16, 800)).horizontalAdvance(value)) + 4);
    h->addWidget(v, 0, Qt::AlignVCenter);
    return w;
}

QWidget* legendDot(const QColor& color, const QString& label)
{
    return row({{new Swatch(color, 14, 14, 0), 0}, {grey(label, 14), 0}}, 6);
}

QWidget* legendLine(const QColor& color, const QString& label, bool dashed)
{
    return row({{new Swatch(color, 18, 8, dashed ? 2 : 1), 0}, {grey(label, 14), 0}}, 6);
}

QWidget* bar(double fraction, int height)
{
    return new Bar(fraction, height);
}

}  // namespace analytics::parts
