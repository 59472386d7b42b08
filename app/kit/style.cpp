/*
 * Supplies kit controls with fonts, icon glyphs, colour blends, reading-direction alignment and
 * timed transitions. The helpers keep no state; fonts are built from the theme's text styles at
 * each call. A transition takes two steps: makeAnimation once per control, then animate for each
 * change, with the progress held in a variable that the control's own painting reads.
 */
#include "kit/style.h"

#include <QStyle>
#include <QTextEdit>

#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QWidget>

namespace kit {

QFont textFont(int px, int weight)
{
    TextStyle style;
    style.size = px;
    style.weight = weight;
    return style.font();
}

QFont moneyFont(int px, int weight) { return moneyStyle(px, palette::color(palette::ink), weight).font(); }

void paintIcon(QPainter& painter, const QRectF& box, char32_t codePoint, int px, const QColor& color)
{
    painter.save();
    painter.setFont(iconFont(px));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, iconText(codePoint));
    painter.restore();
}

Qt::Alignment readingAlign(const QWidget* widget, bool end)
{
    const bool rtl = widget && widget->layoutDirection() == Qt::RightToLeft;
    // In a right-to-left widget the start (end false) gives left = false, hence AlignRight.
    // AlignAbsolute keeps Qt from mirroring that answer again. A null widget counts as
    // left-to-right.
    const bool left = rtl ? end : !end;
    return Qt::AlignAbsolute | (left ? Qt::AlignLeft : Qt::AlignRight);
}

QColor blend(const QColor& from, const QColor& to, qreal t)
{
    t = qBound<qreal>(0, t, 1);
    const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

void makeTransparent(QAbstractScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget())
        scroll->widget()->setAutoFillBackground(false);
}

void makeTextView(QTextEdit* view)
{
    view->setProperty("textView", true);
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    // Style sheet rules that select on a property are not matched again when it changes, so the
    // view is polished anew after setProperty.
    view->style()->unpolish(view);
    view->style()->polish(view);
}

QVariantAnimation* makeAnimation(QWidget* owner, qreal* progress)
{
    auto* animation = new QVariantAnimation(owner);
    animation->setDuration(200);
    // With owner as context the connection ends when owner goes; progress must stay valid until
    // then.
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [owner, progress](const QVariant& v) {
        *progress = v.toReal();
        owner->update();
    });
    return animation;
}

void animate(QVariantAnimation* animation, qreal from, qreal target)
{
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(target);
    animation->start();
}

}  // namespace kit
