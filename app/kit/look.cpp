/*
 * Applies dynamic properties and palette colours to widgets, returning early when the value is
 * already in place so that repeated calls cost no style work.
 */
#include "kit/look.h"

#include "kit/palette.h"

#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace kit {

namespace {

void restyle(QWidget* widget)
{
    // The style matches its rules when it polishes a widget, so a changed property shows only
    // after unpolish and polish.
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    widget->update();
}

}  // namespace

void setLook(QWidget* widget, const char* property, const QVariant& value, bool children)
{
    if (!widget) return;
    if (widget->property(property) == value) return;
    widget->setProperty(property, value);
    // A widget not polished yet takes its look when it first shows.
    if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
    restyle(widget);
    if (children)
        for (QWidget* child : widget->findChildren<QWidget*>()) restyle(child);
}

void setKind(QWidget* widget, const char* kind) { setLook(widget, "kind", QString::fromLatin1(kind)); }

void setTextColor(QWidget* widget, QRgb color)
{
    if (!widget) return;
    const QColor c = palette::color(color);
    QPalette p = widget->palette();
    // Both roles are compared, as labels draw with WindowText and buttons with ButtonText.
    if (p.color(QPalette::WindowText) == c && p.color(QPalette::ButtonText) == c) return;
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    widget->setPalette(p);
}

}  // namespace kit
