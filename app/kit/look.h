#pragma once

#include <QRgb>
#include <QVariant>

class QWidget;

// Looks of the application style sheet that screens choose by a dynamic
// property (the theme holds the rules): setting the property this way
// restyles the widget only when the value changed, which costs far less than
// a style sheet of the widget's own.
namespace kit {

// Sets `property` to `value` and restyles the widget when it changed; with
// `children`, the widgets inside it too (rules on its descendants).
void setLook(QWidget* widget, const char* property, const QVariant& value, bool children = false);

// Shorthand for the property "kind".
void setKind(QWidget* widget, const char* kind);

// The text colour of a label or button, through its palette.
void setTextColor(QWidget* widget, QRgb color);

}  // namespace kit
