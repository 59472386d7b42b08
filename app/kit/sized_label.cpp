/*
 * Turns a size, weight and packed colour into a one-off text style for a plain label.
 */
#include "kit/sized_label.h"

#include "kit/text_labels.h"
#include "kit/theme.h"

#include <QColor>
#include <QLabel>

namespace kit {

QLabel* sizedLabel(const QString& text, qreal size, int weight, QRgb color, bool wrap)
{
    auto* label = new PlainLabel(text);
    label->setWordWrap(wrap);
    TextStyle style;
    style.size = size;
    style.lineHeight = size * 1.3;
    style.weight = weight;
    // The alpha byte counts: 0xFF112233 is opaque, 0x00112233 invisible.
    style.color = QColor::fromRgba(color);
    applyTextStyle(label, style);
    if (!wrap) {
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // An explicit minimum replaces the text-based one, so a layout can squeeze the label.
        label->setMinimumWidth(1);
    }
    return label;
}

}  // namespace kit
