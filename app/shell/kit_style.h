#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <Qt>

class QPainter;
class QWidget;

// Small drawing helpers shared by the kit controls: the text font at a given
// pixel size and weight, glyphs of the icon font, and alignment in the
// reading direction.
namespace shell::kit {

// "Inter" at `px` pixels and the given weight (400 regular … 800 extra bold).
QFont textFont(int px, int weight = 400);

// The icon font at `px` pixels.
QFont iconFont(int px);

// The text of one icon glyph.
QString glyph(char32_t codePoint);

// Paints the glyph centred in `box`.
void paintIcon(QPainter& painter, const QRectF& box, char32_t codePoint, int px, const QColor& color);

// Absolute horizontal alignment of the start (`end` false) or the end of the
// reading direction of `widget`.
Qt::Alignment readingAlign(const QWidget* widget, bool end);

// Linear blend of two colours, t in [0, 1].
QColor blend(const QColor& from, const QColor& to, qreal t);

}  // namespace shell::kit

class QAbstractScrollArea;
namespace shell::kit {
// Lets the surface behind a scroll area show through its viewport and content.
void makeTransparent(QAbstractScrollArea* area);
}  // namespace shell::kit

namespace shell::kit {
// The font of amounts and counts at `px` and `weight`.
QFont moneyFont(int px, int weight = 700);
}  // namespace shell::kit
