#pragma once

#include <QRgb>
#include <QString>

class QLabel;

namespace kit {

// A plain-text label of a pixel size, weight and colour, 1.3 lines high. One
// that does not wrap shows its full width where there is room and may give
// way where there is not.
QLabel* sizedLabel(const QString& text, qreal size, int weight, QRgb color, bool wrap);

}  // namespace kit
