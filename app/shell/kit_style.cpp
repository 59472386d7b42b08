/*
 * Builds the fonts, glyph text, alignment and colour mixes that controls paint with, and clears
 * scroll area backgrounds. paintIcon() joins iconFont() and glyph() into one drawing call; the
 * helpers keep no state.
 */
#include "shell/kit_style.h"

#include <QPainter>
#include <QWidget>

namespace shell::kit {

QFont textFont(int px, int weight)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

QFont iconFont(int px)
{
    QFont font(QStringLiteral("lucide"));
    font.setPixelSize(px);
    // Without merging, a code point the icon font lacks isn't borrowed from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QString glyph(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

void paintIcon(QPainter& painter, const QRectF& box, char32_t codePoint, int px, const QColor& color)
{
    painter.save();
    painter.setFont(iconFont(px));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, glyph(codePoint));
    painter.restore();
}

Qt::Alignment readingAlign(const QWidget* widget, bool end)
{
    const bool rtl = widget && widget->layoutDirection() == Qt::RightToLeft;
    const bool left = rtl ? end : !end;
    // AlignAbsolute stops Qt from mirroring the result again. In a right-to-left widget the start
    // (`end` false) gives `left` false, so AlignRight.
    return Qt::AlignAbsolute | (left ? Qt::AlignLeft : Qt::AlignRight);
}

QColor blend(const QColor& from, const QColor& to, qreal t)
{
    // A t outside the range is clamped, so 1.2 gives `to` itself.
    t = qBound<qreal>(0, t, 1);
    const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

}  // namespace shell::kit

#include <QScrollArea>

namespace shell::kit {

void makeTransparent(QAbstractScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    // Call this after setWidget(): QScrollArea turns the content's background fill on when it
    // takes the widget.
    if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget())
        scroll->widget()->setAutoFillBackground(false);
}

}  // namespace shell::kit

namespace shell::kit {
QFont moneyFont(int px, int weight) { return textFont(px, weight); }
}  // namespace shell::kit
