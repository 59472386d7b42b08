#pragma once

#include "analytics/an_style.h"
#include "analytics/analytics_values.h"
#include "analytics/analytics_widgets.h"
#include "core/json_util.h"
#include "core/translations.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QVBoxLayout>
#include <QWidget>

#include <initializer_list>
#include <utility>

// Small layout helpers of the analytics tabs.
namespace analytics::parts {

inline double num(const QJsonObject& o, const char* key)
{
    return core::asNum(o.value(QLatin1String(key)));
}

inline QString str(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return v.toVariant().toString();
}

// The translation of a key (named apart from QObject::tr, which the tabs'
// members would find first).
inline QString tx(const char* key)
{
    return core::tr(QLatin1String(key));
}

inline QColor rgb(QRgb c)
{
    return QColor::fromRgba(c);
}

// A column of views with a gap between them; null views are skipped.
inline QWidget* column(std::initializer_list<QWidget*> items, int spacing = 0, QMargins margins = {})
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(margins);
    v->setSpacing(spacing);
    for (QWidget* w : items)
        if (w) v->addWidget(w);
    return box;
}

inline QWidget* columnOf(const QList<QWidget*>& items, int spacing = 0, QMargins margins = {})
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(margins);
    v->setSpacing(spacing);
    for (QWidget* w : items)
        if (w) v->addWidget(w);
    return box;
}

// A row of (view, stretch) items.
inline QWidget* row(std::initializer_list<std::pair<QWidget*, int>> items, int spacing = 8,
                    Qt::Alignment align = Qt::AlignVCenter)
{
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    for (const auto& [w, stretch] : items)
        if (w) h->addWidget(w, stretch, align);
    return box;
}

// Panels of one row at the same height, by weight.
inline QWidget* equalRow(const QList<std::pair<QWidget*, int>>& items, int spacing = 16)
{
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    for (const auto& [w, stretch] : items)
        if (w) h->addWidget(w, stretch);
    return box;
}

inline QWidget* gap(int px)
{
    auto* w = new QWidget;
    w->setFixedSize(1, px);
    return w;
}

inline QWidget* text(const QString& t, qreal size = 14, int weight = 400, QColor color = style::ink(), int lines = 1,
                     Qt::Alignment align = Qt::AlignLeading)
{
    return new ClampText(t, size, weight, std::move(color), lines, align);
}

inline QWidget* grey(const QString& t, qreal size = 14, int lines = 1, Qt::Alignment align = Qt::AlignLeading)
{
    return new ClampText(t, size, 400, rgb(kGrey), lines, align);
}

// A tappable name: blue and medium when it opens something, else plain.
inline QWidget* link(const QString& t, std::function<void()> onTap, int lines = 2)
{
    auto* c = new ClampText(t, 14, 500, onTap ? rgb(kBlue) : style::ink(), lines);
    if (onTap) c->setTapAction(std::move(onTap));
    return c;
}

// The title row of a desktop panel: the title (20, extra bold), the trailing view, 16 below.
inline QWidget* pcTitle(const QString& title, QWidget* trailing = nullptr)
{
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 16);
    h->setSpacing(12);
    h->addWidget(text(title, 20, 800, style::ink(), 2), 1);
    if (trailing) h->addWidget(trailing, 0, Qt::AlignVCenter);
    return box;
}

// A white desktop panel around a column of views.
inline QWidget* panelOf(const QList<QWidget*>& items, int padding = 20)
{
    auto* inner = columnOf(items);
    inner->layout()->setAlignment(Qt::AlignTop);
    static_cast<QVBoxLayout*>(inner->layout())->addStretch(1);
    return style::panel(inner, padding);
}

// A figure panel: an icon tile, the label and the value scaled to fit.
QWidget* figurePanel(char32_t icon, const QString& label, const QString& value, QWidget* trailing = nullptr,
                     QColor box = QColor(0xEA, 0xF0, 0xFF), QColor iconColor = rgb(kBlue), int size = 28,
                     QWidget* below = nullptr);

// A label line and a value at its end with a thin rule under it (or a strong
// total line on pale blue).
QWidget* factLine(const QString& label, const QString& value, bool strong = false);

// A legend sample: a small square (or a line sample) and the label.
QWidget* legendDot(const QColor& color, const QString& label);
QWidget* legendLine(const QColor& color, const QString& label, bool dashed);

// A proportional bar of `fraction` in the kit's blue on a light track.
QWidget* bar(double fraction, int height);

}  // namespace analytics::parts
