#pragma once

#include "kit/theme.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <Qt>

class QAbstractScrollArea;
class QTextEdit;
class QVariantAnimation;
class QPainter;
class QWidget;

// Small drawing helpers shared by the kit controls, over the theme's text
// styles and icon font.
namespace kit {

// "Inter" (tabular figures) at `px` pixels and the given weight.
QFont textFont(int px, int weight = 400);

// The font of amounts and counts (moneyStyle) at `px` and `weight`.
QFont moneyFont(int px, int weight = 700);

// Paints the icon glyph centred in `box`.
void paintIcon(QPainter& painter, const QRectF& box, char32_t codePoint, int px, const QColor& color);

// Absolute horizontal alignment of the start (`end` false) or the end of the
// reading direction of `widget`.
Qt::Alignment readingAlign(const QWidget* widget, bool end);

// Linear blend of two colours, t in [0, 1].
QColor blend(const QColor& from, const QColor& to, qreal t);

// Lets the surface behind a scroll area show through its viewport and content.
void makeTransparent(QAbstractScrollArea* area);
// A read-only text view that is part of a page (formatted text from the
// server): transparent, without the text field's border and padding.
void makeTextView(QTextEdit* view);

// The 200 ms change of look of a kit control: drives `*progress` and repaints
// `owner` at every step.
QVariantAnimation* makeAnimation(QWidget* owner, qreal* progress);
// Runs the animation from `from` to `target`.
void animate(QVariantAnimation* animation, qreal from, qreal target);

}  // namespace kit

namespace kit::icons {
inline constexpr char32_t plus = 0xE13D;
inline constexpr char32_t search = 0xE151;
inline constexpr char32_t grid = 0xE0FF;
inline constexpr char32_t list = 0xE106;
}  // namespace kit::icons
