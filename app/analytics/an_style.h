#pragma once

#include "analytics/analytics_widgets.h"
#include "kit/text.h"
#include "kit/text_labels.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QLayout;
class QPainter;
class QRectF;
class QWidget;

// The analytics screens' one bridge to the kit's looks: fonts, colours and the
// few kit controls they use.
namespace analytics::style {

QFont font(qreal px, int weight);
QFont moneyFont(qreal px, int weight);
QColor ink();
QColor line();
QColor page();

using kit::clampLines;

// One line in the money style, scaled down as a whole to fit its width,
// never cut; a `figure` asks its layout for room to show at half its size at
// least.
QWidget* moneyLine(const QString& text, qreal px, int weight, const QColor& color, bool figure);
using kit::drawScaledDown;
// Hand-painted texts go through the kit, so that their numbers read in
// their order in Arabic.
using kit::drawText;
// Figure tiles of equal width in one row, or in fewer columns (at most
// `columns`, 0 for all) where the row cannot give each its least width.
QWidget* tileRow(const QList<QWidget*>& tiles, int columns = 0, int spacing = 16);
// A wrapping layout on `parent`.
QLayout* flowLayout(QWidget* parent, int hSpacing, int vSpacing);
// The kit's choice chips.
QWidget* chips(const QList<Choice>& items, const QVariant& selected, std::function<void(const QVariant&)> onSelect);
// A white bordered box button 44 high with an icon, a label and a down arrow.
QWidget* boxButton(const QString& label, char32_t icon, bool arrow, std::function<void()> onPressed);
// A square 44 × 44 arrow button; disabled (grey, inert) without an action.
QWidget* arrowButton(bool back, bool enabled, std::function<void()> onPressed);
// Paints a glyph of the icon font centred in a box.
void paintIcon(QPainter& p, const QRectF& box, char32_t codePoint, int px, const QColor& color);
// A glyph of the icon font.
QWidget* icon(char32_t codePoint, int px, const QColor& color);
// A white card with a thin border and corners of 12 around `child`.
QWidget* panel(QWidget* child, int padding = 16);
// The kit's filled and outlined buttons.
QWidget* filledButton(const QString& label, std::function<void()> onPressed);
QWidget* outlinedButton(const QString& label, std::function<void()> onPressed, char32_t icon = 0);
// The kit's tab chips, on one line that scrolls sideways.
QWidget* chipTabs(const QStringList& labels, int index, std::function<void(int)> onChanged);
void setChipTabsIndex(QWidget* chipTabs, int index);
// The kit's segmented tabs.
QWidget* segments(const QStringList& labels, int index, std::function<void(int)> onChanged);
// A pill in a tone: 0 success, 1 warning, 2 danger, 3 info, 4 neutral.
QWidget* pill(const QString& text, int tone, char32_t icon = 0);
// A row (title, image thumb) of a product's picture.
QWidget* productThumb(const QString& imageUrl, const QString& name, int width, int height, int radius);
// The kit's floating message.
void toast(QWidget* view, const QString& text, bool error);
// Opens the product editor or customer card: the features that own them
// install the opener; until then nothing opens.
void openRoute(QWidget* from, const QString& kind, const QString& id, int maxWidth);

}  // namespace analytics::style
