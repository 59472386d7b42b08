#pragma once

#include <QLabel>
#include <QRgb>
#include <QString>
#include <QStringList>

#include "kit/theme.h"

class QColor;
class QFont;
class QWidget;

namespace kit {

// The one label of the program: plain text from its construction, before it
// has a text. A label of the toolkit's own starts by guessing whether its text
// is markup, and a label asked for its height before the style has polished
// it builds that markup, loading the style sheets and images it links to.
// Outside the kit every label is a PlainLabel or derives from it (the build
// refuses a QLabel made elsewhere). A label that shows markup of our own sets
// Qt::RichText itself and escapes every text it puts into it.
class PlainLabel : public QLabel {
public:
    explicit PlainLabel(QWidget* parent = nullptr);
    explicit PlainLabel(const QString& text, QWidget* parent = nullptr);
};

// Labels for text that comes from the server or a person: plain, wrapped, on
// a transparent background, in the style's font and colour.
QLabel* plainLabel(const QString& text, TextRole role, QWidget* parent = nullptr);
QLabel* plainLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent = nullptr);

// The text broken into at most `maxLines` lines of `width`, the last one cut
// with an ellipsis when the text does not fit.
QStringList clampLines(const QString& text, const QFont& font, qreal width, int maxLines);

// Keeps a wrapped label's text to at most `maxLines` lines at whatever width
// it is given, the last one cut with an ellipsis, and the label no taller
// than those lines: a long name is shortened, never cut through mid-line.
// The whole text shows in the label's tooltip while it is shortened. A text
// set later is clamped from the next change of width or font.
void clampToLines(QLabel* label, int maxLines);

// What the theme does to every label it polishes: AutoText becomes plain (a
// guard behind the PlainLabel, for labels the toolkit makes itself).
void makePlainByDefault(QLabel* label);

// Pins the widget's text (a label, an icon label) to `color` on a
// transparent background through a rule of the widget's own, so that no
// style sheet of the widgets around it changes the colour.
void pinTextColor(QWidget* widget, const QColor& color);

}  // namespace kit
