/*
 * Draws a one-line status label on a rounded coloured box and works out its size. The natural size
 * from sizeHint() is the basis for the rest: scale() divides the current width by it, and
 * paintEvent() uses it to choose between drawing the label whole but smaller, and drawing it at
 * full size with the text cut by shownText(). Both ways end in paintAt(). Measuring, cutting and
 * painting share the same padding, icon constants and pillFont(), so a change to one of these must
 * reach all three or the text no longer fits its box.
 */
#include "kit/pills.h"

#include "kit/style.h"
#include "kit/text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kit {

namespace {
constexpr int kPadX = 8;
constexpr int kPadY = 3;
constexpr int kIconSize = 13;
constexpr int kIconGap = 4;
constexpr int kTextPx = 12;

QFont pillFont() { return kit::textFont(kTextPx, 600); }
}  // namespace

ToneColors toneColors(Tone tone)
{
    switch (tone) {
    case Tone::success: return {QColor::fromRgba(0xFFE7F7EE), QColor::fromRgba(0xFF027A48)};
    case Tone::warning: return {QColor::fromRgba(0xFFFEF3E2), QColor::fromRgba(0xFFB54708)};
    case Tone::danger: return {QColor::fromRgba(0xFFFEECEB), QColor::fromRgba(0xFFB42318)};
    case Tone::info: return {QColor::fromRgba(0xFFEAF0FF), QColor::fromRgba(0xFF2563EB)};
    case Tone::neutral: return {QColor::fromRgba(0xFFF1F3F6), QColor::fromRgba(0xFF667085)};
    }
    // Reached only by a value outside the enumerators; it gets the neutral colours.
    return {QColor::fromRgba(0xFFF1F3F6), QColor::fromRgba(0xFF667085)};
}

Pill::Pill(const QString& text, Tone tone, std::optional<char32_t> icon, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone), icon_(icon)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Pill::setScaleToFit(bool on)
{
    scaleToFit_ = on;
    update();
}

QSize Pill::sizeHint() const
{
    const QFontMetricsF fm(pillFont());
    qreal w = kPadX * 2 + fm.horizontalAdvance(text_);
    // An icon adds 13 + 4 = 17 to the width, so text 40.3 wide needs 16 + 40.3 + 17 = 73.3,
    // rounded up to 74 below.
    if (icon_) w += kIconSize + kIconGap;
    const qreal h = kPadY * 2 + std::max<qreal>(fm.height(), icon_ ? kIconSize : 0);
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize Pill::minimumSizeHint() const
{
    const int iconPart = icon_ ? kIconSize + kIconGap : 0;
    // A scaling pill may be squeezed to any width. Otherwise the padding and the icon stay: 33
    // with an icon, 16 without.
    return {scaleToFit_ ? 0 : kPadX * 2 + iconPart, sizeHint().height()};
}

qreal Pill::scale() const
{
    const int natural = sizeHint().width();
    // The pill is never enlarged, and a natural width of 0 cannot reach the division.
    if (!scaleToFit_ || width() >= natural || natural <= 0) return 1.0;
    // At width 50 with a natural width of 80 the factor is 0.625.
    return qreal(width()) / natural;
}

QString Pill::shownText() const
{
    if (scaleToFit_) return text_;
    const int iconPart = icon_ ? kIconSize + kIconGap : 0;
    // A pill 60 wide with an icon leaves 60 - 16 - 17 = 27 for the text; the lower bound keeps a
    // very narrow pill from asking for a negative width.
    return QFontMetricsF(pillFont()).elidedText(text_, Qt::ElideRight, std::max(0, width() - 2 * kPadX - iconPart));
}

void Pill::paintAt(QPainter& p, const QRectF& box, const QString& text) const
{
    const ToneColors colors = toneColors(tone_);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    p.fillPath(shape, colors.background);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF content = box.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    if (icon_) {
        QRectF iconBox(0, content.top(), kIconSize, content.height());
        iconBox.moveLeft(rtl ? content.right() - kIconSize : content.left());
        kit::paintIcon(p, iconBox, *icon_, kIconSize, colors.foreground);
        if (rtl) content.setRight(content.right() - kIconSize - kIconGap);
        else content.setLeft(content.left() + kIconSize + kIconGap);
    }
    p.setFont(pillFont());
    p.setPen(colors.foreground);
    kit::drawText(p, content, int(Qt::AlignVCenter | kit::readingAlign(this, false)) | Qt::TextSingleLine, text);
}

void Pill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize natural = sizeHint();
    const qreal s = scale();
    if (s < 1.0) {
        // Scaled as a whole, vertically centred, anchored at the start edge
        // the parent placed it at.
        const qreal h = natural.height() * s;
        // The shift comes before the scaling, so it counts in widget pixels: a pill 20 high at
        // factor 0.5 is drawn 10 high and starts 5 down.
        p.translate(0, (height() - h) / 2.0);
        p.scale(s, s);
        paintAt(p, QRectF(0, 0, natural.width(), natural.height()), text_);
        return;
    }
    // Spare width is left empty after the pill, which keeps its natural width and sits at the
    // reading start.
    const qreal w = std::min<qreal>(width(), natural.width());
    const qreal x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
    paintAt(p, QRectF(x, (height() - natural.height()) / 2.0, w, natural.height()), shownText());
}

}  // namespace kit
