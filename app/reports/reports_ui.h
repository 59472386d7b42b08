#pragma once

#include "core/translations.h"
#include "kit/pills.h"
#include "kit/text.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;


// Small building blocks of the dashboard and AI screens.
namespace reports::ui {

using core::t;
inline QColor rgb(QRgb c) { return QColor::fromRgba(c); }

// One line of plain text; `scale` shrinks it to fit instead of cutting it.
kit::TextLine* line(const QString& text, int px, int weight, QRgb color = 0xFF101828, bool scale = false);
// Plain text over up to `lines` lines, the last cut with an ellipsis.
QWidget* para(const QString& text, qreal px, int weight = 400, QRgb color = 0xFF101828, int lines = 1);
// A glyph of the icon font.
QWidget* glyph(char32_t code, int px, QRgb color);
QWidget* divider();
QWidget* vline(int height = 24);
QWidget* gap(int px);
// Rows and columns of widgets (null ones skipped).
QWidget* hbox(const QList<QWidget*>& items, int spacing = 8, QMargins margins = {});
QWidget* vbox(const QList<QWidget*>& items, int spacing = 0, QMargins margins = {});
// Adds a stretch item to the widget's box layout.
void stretch(QWidget* box, int factor = 1);

// A box that runs its action when clicked (and shows the pointing hand).
class TapArea : public QWidget {
    Q_OBJECT
public:
    explicit TapArea(std::function<void()> onTap = {}, QWidget* parent = nullptr);
    void setTap(std::function<void()> onTap);
    bool isTappable() const { return bool(onTap_); }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> onTap_;
};

// A square of a colour with rounded corners holding a white (or given) icon.
QWidget* iconTile(char32_t code, int size, QColor fill, QColor ink, int radius = 8);

// A rounded label of a text on a fill (counts, small states).
QWidget* filledBadge(const QString& text, QColor fill, QColor ink, int px = 16, int weight = 800, int minWidth = 44);

// A sale's status in its tone.
kit::Pill* saleStatusPill(const QString& status);
// An order's status in its tone.
kit::Pill* orderStatusPill(const QString& status);

}  // namespace reports::ui
