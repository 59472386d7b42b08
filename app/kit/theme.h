#pragma once

#include "kit/palette.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QApplication;
class QLabel;
class QLineEdit;
class QWidget;

// The look of the whole application: one light theme over Qt's Fusion style,
// an application style sheet and a proxy style that draws the indicators and
// arrows. Plain Qt controls take their look from it; kit controls and screens
// use the palette, the text styles and the icon helpers below directly.
namespace kit {

// The type scale. Every style has tabular figures and letter spacing 0.
enum class TextRole {
    displaySmall,    // 44 / 52, 700, ink
    headlineMedium,  // 32 / 40, 700, ink
    headlineSmall,   // 28 / 32, 700, ink
    titleLarge,      // 20 / 28, 600, ink
    titleMedium,     // 17 / 24, 600, ink
    titleSmall,      // 16 / 22, 600, ink
    bodyLarge,       // 16 / 24, 400, ink
    bodyMedium,      // 16 / 22, 400, ink
    bodySmall,       // 14 / 18, 400, muted
    labelLarge,      // 16 / 20, 600, ink
    labelMedium,     // 14 / 18, 500, ink
    labelSmall,      // 12 / 16, 500, muted
};

// A text style: size and line height in logical pixels, a CSS-like weight
// (400 regular, 500 medium, 600 semi-bold, 700 bold) and a colour.
struct TextStyle {
    qreal size = 16;
    qreal lineHeight = 22;
    int weight = 400;
    QColor color = palette::color(palette::ink);

    // "Inter" at this pixel size and weight. Inter's figures are tabular
    // throughout the application (see registerThemeFonts).
    QFont font() const;
    // Line height divided by size.
    qreal heightFactor() const { return size > 0 ? lineHeight / size : 1.0; }
    // Style-sheet declarations: font family, size, weight and colour.
    QString css() const;

    TextStyle withSize(qreal px) const;
    TextStyle withWeight(int w) const;
    TextStyle withColor(const QColor& c) const;

    bool operator==(const TextStyle& o) const
    {
        return qFuzzyCompare(size, o.size) && qFuzzyCompare(lineHeight, o.lineHeight) && weight == o.weight && color == o.color;
    }
};

// Shapes and sizes shared by the theme and the kit.
namespace metrics {
inline constexpr int controlRadius = 8;   // buttons, fields, chips, segments
inline constexpr int cardRadius = 12;     // cards, panels, popup menus
inline constexpr int dialogRadius = 16;   // dialogs, bottom sheets
inline constexpr int iconSize = 22;
inline constexpr int filledButtonHeight = 52;
inline constexpr int outlinedButtonHeight = 52;
inline constexpr int textButtonHeight = 44;
inline constexpr int segmentedHeight = 44;
inline constexpr int dialogMargin = 24;   // a dialog keeps this from the window's edges
inline constexpr int navigationBarHeight = 64;
inline constexpr int headingRowHeight = 44;
inline constexpr int dataRowMinHeight = 52;
inline constexpr int dataRowMaxHeight = 60;
}  // namespace metrics

// The application theme. buildTheme() has no inputs: every call gives an
// equal theme.
struct Theme {
    QPalette palette;
    QFont font;           // application font: Inter, body medium
    QString styleSheet;   // the application style sheet
    TextStyle displaySmall, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    TextStyle text(TextRole role) const;
};

Theme buildTheme();

// The theme built once for the process.
const Theme& theme();

// Shorthand for theme().text(role).
TextStyle textStyle(TextRole role);

// Installs the theme on the application: Fusion under the theme's proxy
// style, the palette, the font and the style sheet.
void applyTheme(QApplication* app);

// Registers the font files of <assetsDir>/fonts for the theme, replacing any
// application fonts registered before: the Inter faces with their tabular
// figures made the default ones (Qt 6.4 cannot switch OpenType features per
// font, so the digits of the registered copy map to the tabular glyphs), the
// other files as they are. Runs once per process; later calls return the
// families of the first.
QStringList registerThemeFonts(const QString& assetsDir);

// The text style of amounts and other figures: height factor 1.2, tabular
// figures; colour ink and weight 700 unless given.
TextStyle moneyStyle(qreal size, const QColor& color = palette::color(palette::ink), int weight = 700);

// Sets the widget's font and text colour (its foreground roles) to the style.
void applyTextStyle(QWidget* widget, const TextStyle& style);

// Button looks of the style sheet, set through the dynamic property "kind".
// A plain QPushButton is outlined; a default button (QPushButton::isDefault)
// is filled.
// danger: filled in the error red, for the confirming button of what cannot be undone.
// dangerText: a text button in the error red (signing out).
// link: accent text with no padding or fill, as in a breadcrumb; the caller
// sets its font.
// onAccent, onAccentText: white labels on an accent strip; onAccent has a
// see-through white fill, onAccentText none.
// On a QToolButton: outlined is a white box with a 1-wide line border;
// onDark a borderless icon button of the dark app drawer.
enum class ButtonKind { filled, outlined, text, segment, danger, dangerText, link, onAccent, onAccentText, onDark };
void setButtonKind(QAbstractButton* button, ButtonKind kind);

// Turns the field into a password field: what is typed is hidden behind
// bullets and kept from input methods (property "kind" = "password").
void makePasswordField(QLineEdit* field);

// Frames that the style sheet draws as white cards: radius 12, 1-wide line
// border (property "kind" = "card").
void makeCard(QWidget* widget);

// Icons: glyphs of the icon font "lucide", addressed by code point.
namespace icons {
inline constexpr char32_t bell = 0xE059;
inline constexpr char32_t close = 0xE1B2;
inline constexpr char32_t language = 0xE0E8;
inline constexpr char32_t chevronDown = 0xE06D;
inline constexpr char32_t chevronUp = 0xE070;
inline constexpr char32_t chevronLeft = 0xE06E;
inline constexpr char32_t chevronRight = 0xE06F;
inline constexpr char32_t check = 0xE06C;
}  // namespace icons

QString iconFamily();  // "lucide"
QFont iconFont(qreal pixelSize);
// The glyph's text (one character, or a surrogate pair).
QString iconText(char32_t codepoint);
// Whether the icon font has a glyph for the code point.
bool hasIcon(char32_t codepoint);
// The glyph drawn centred in a size x size square.
QPixmap iconPixmap(char32_t codepoint, int size = metrics::iconSize, const QColor& color = palette::color(palette::ink), qreal devicePixelRatio = 1.0);
// A QIcon whose disabled mode is drawn in the line colour.
QIcon icon(char32_t codepoint, int size = metrics::iconSize, const QColor& color = palette::color(palette::ink));
// A label showing the glyph as text of the icon font (sharp at any scale).
QLabel* iconLabel(char32_t codepoint, int size = metrics::iconSize, const QColor& color = palette::color(palette::ink), QWidget* parent = nullptr);

}  // namespace kit
