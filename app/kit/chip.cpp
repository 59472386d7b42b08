/*
 * Paints a selectable chip that shows either an icon or a label with an optional count. progress_
 * runs from 0 (plain) to 1 (selected), and fill, border, label and count colours are blended from
 * it, so a selection can fade in. Fonts cannot be blended and switch at 0.5; contentWidth,
 * sizeHint and paintEvent all use that same threshold and have to keep it in common. setSelected
 * is where the selected state and the animation are changed together.
 */
#include "kit/chip.h"

#include "kit/style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace kit {

namespace {
// Measured in the label's font both in contentWidth and in paintEvent, so the reserved and the
// painted gap agree.
const QString kCountGap = QStringLiteral("  ");
}

KitChip::KitChip(const Style& style, const QString& label, QWidget* parent)
    : QAbstractButton(parent), style_(style), anim_(kit::makeAnimation(this, &progress_))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    // A size with a width or height of 0 or less counts as not given; the chip then keeps to its
    // sizeHint.
    if (!style_.fixedSize.isEmpty()) setFixedSize(style_.fixedSize);
    else setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

KitChip::KitChip(const Style& style, char32_t icon, QWidget* parent) : KitChip(style, QString(), parent)
{
    icon_ = icon;
}

void KitChip::setLabel(const QString& label)
{
    setText(label);
    updateGeometry();
    update();
}

void KitChip::setCount(const QString& count)
{
    count_ = count;
    updateGeometry();
    update();
}

void KitChip::setSelected(bool selected, bool animate)
{
    // A repeated call during a running animation does not stop here. It goes on below, so that
    // setSelected(true, false) can cut a fade short and jump to the end.
    if (selected == selected_ && anim_->state() != QAbstractAnimation::Running) {
        // Already so: painted again only when its look was left between.
        const double target = selected ? 1 : 0;
        if (progress_ != target) {
            progress_ = target;
            update();
        }
        return;
    }
    selected_ = selected;
    // Stopped before progress_ is set, or a running animation would overwrite the new value at its
    // next step.
    anim_->stop();
    if (!animate) {
        progress_ = selected ? 1 : 0;
        update();
        return;
    }
    // Starts from the present progress, so a chip deselected at 0.4 fades from 0.4 to 0 without a
    // jump.
    kit::animate(anim_, progress_, selected ? 1.0 : 0.0);
}

QColor KitChip::currentFill() const { return kit::blend(style_.plain.fill, style_.selected.fill, progress_); }
QColor KitChip::currentBorder() const { return kit::blend(style_.plain.border, style_.selected.border, progress_); }

QColor KitChip::currentLabel() const
{
    // A style without a valid disabledLabel keeps the blended label colour when disabled.
    if (!isEnabled() && style_.disabledLabel.isValid()) return style_.disabledLabel;
    return kit::blend(style_.plain.label, style_.selected.label, progress_);
}

int KitChip::contentWidth() const
{
    const QFont& font = progress_ >= 0.5 ? style_.selected.font : style_.plain.font;
    const QFontMetricsF fm(font);
    // While the plain font is shown the wider of both labels counts, so the room for a wider
    // selected font is there before the switch. With 50 plain and 53 selected the width is 53 on
    // both sides of 0.5.
    qreal w = icon_ ? style_.iconSize : std::max(fm.horizontalAdvance(text()),
                                                 QFontMetricsF(style_.selected.font).horizontalAdvance(text()));
    if (!count_.isEmpty()) w += fm.horizontalAdvance(kCountGap) + QFontMetricsF(style_.countFont).horizontalAdvance(count_);
    return int(std::ceil(w));
}

int KitChip::naturalWidth() const { return contentWidth() + style_.padding.left() + style_.padding.right(); }

QSize KitChip::sizeHint() const
{
    if (!style_.fixedSize.isEmpty()) return style_.fixedSize;
    const QFont& font = progress_ >= 0.5 ? style_.selected.font : style_.plain.font;
    const qreal h = icon_ ? style_.iconSize : QFontMetricsF(font).height();
    const QMargins& pad = style_.padding;
    return {naturalWidth(), int(std::ceil(h)) + pad.top() + pad.bottom()};
}

QSize KitChip::minimumSizeHint() const { return sizeHint(); }

void KitChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, style_.radius, style_.radius);
    p.fillPath(shape, currentFill());
    // The veil takes the label's colour, so hover and press show on both the plain and the
    // selected fill.
    if (isEnabled() && (underMouse() || isDown())) {
        QColor veil = currentLabel();
        veil.setAlphaF(isDown() ? 0.10f : 0.05f);
        p.fillPath(shape, veil);
    }
    p.setPen(QPen(currentBorder(), 1));
    p.drawPath(shape);

    const QRectF content = QRectF(rect()).marginsRemoved(style_.padding.toMarginsF());
    if (icon_) {
        kit::paintIcon(p, QRectF(rect()), *icon_, style_.iconSize, currentLabel());
        return;
    }
    const QFont& font = progress_ >= 0.5 ? style_.selected.font : style_.plain.font;
    if (count_.isEmpty()) {
        p.setFont(font);
        p.setPen(currentLabel());
        const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, rect().width());
        p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, shown);
        return;
    }
    // Label, two spaces, count: laid out in the reading direction.
    const QFontMetricsF fm(font);
    const qreal labelW = fm.horizontalAdvance(text() + kCountGap);
    const qreal countW = QFontMetricsF(style_.countFont).horizontalAdvance(count_);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // labelW already includes the gap. With content from 12, 100 wide, a label of 60 and a count
    // of 20, start is 22. Left to right the label begins at 22 and the count at 82; right to left
    // the count begins at 22 and the label at 42.
    const qreal start = content.left() + (content.width() - labelW - countW) / 2.0;
    QRectF labelBox(start, content.top(), labelW, content.height());
    QRectF countBox(start + labelW, content.top(), countW + 1, content.height());
    if (rtl) {
        countBox.moveLeft(start);
        labelBox.moveLeft(start + countW);
    }
    p.setFont(font);
    p.setPen(currentLabel());
    p.drawText(labelBox, int(Qt::AlignVCenter | kit::readingAlign(this, false)) | Qt::TextSingleLine, text());
    p.setFont(style_.countFont);
    p.setPen(kit::blend(style_.plain.count, style_.selected.count, progress_));
    p.drawText(countBox, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, count_);
}

}  // namespace kit
