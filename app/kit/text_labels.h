#pragma once

#include <QRgb>
#include <QString>

#include "kit/theme.h"

class QColor;
class QFont;
class QLabel;
class QWidget;

namespace kit {

// Labels for text that comes from the server or a person: always plain text
// (never read as rich text), wrapped, on a transparent background, in the
// style's font and colour. The theme also makes every label that does not
// ask for a format explicitly show plain text, so a QLabel made anywhere is
// plain unless it calls setTextFormat(Qt::RichText) itself.
QLabel* plainLabel(const QString& text, TextRole role, QWidget* parent = nullptr);
QLabel* plainLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent = nullptr);

// What the theme does to every label it polishes: AutoText becomes plain.
void makePlainByDefault(QLabel* label);

// Pins the widget's text (a label, an icon label) to `color` on a
// transparent background through a rule of the widget's own, so that no
// style sheet of the widgets around it changes the colour.
void pinTextColor(QWidget* widget, const QColor& color);

}  // namespace kit
