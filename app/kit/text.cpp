#include "kit/text.h"

#include "kit/style.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kit {

TextLine::TextLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TextLine::setText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    advance_ = -1;
    updateGeometry();
    update();
    updateCutTip();
}

void TextLine::setTextColor(const QColor& color)
{
    color_ = color;
    update();
}

void TextLine::setTextFont(const QFont& font)
{
    font_ = font;
    advance_ = -1;
    updateGeometry();
    update();
    updateCutTip();
}

void TextLine::setAlign(Align align)
{
    align_ = align;
    update();
}

void TextLine::setOverflow(Overflow overflow)
{
    overflow_ = overflow;
    update();
    updateCutTip();
}

void TextLine::setLineHeight(int px)
{
    lineHeight_ = px;
    updateGeometry();
}

qreal TextLine::advance() const
{
    if (advance_ < 0) advance_ = QFontMetricsF(font_).horizontalAdvance(text_);
    return advance_;
}

int TextLine::naturalWidth() const { return int(std::ceil(advance())); }

qreal TextLine::scale() const
{
    if (overflow_ != Overflow::ScaleDown) return 1.0;
    const qreal natural = advance();
    if (natural <= width() || natural <= 0) return 1.0;
    return qreal(width()) / natural;
}

QString TextLine::shownText() const
{
    if (overflow_ == Overflow::ScaleDown) return text_;
    return QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width());
}

QSize TextLine::sizeHint() const
{
    const int h = lineHeight_ > 0 ? lineHeight_ : int(std::ceil(QFontMetricsF(font_).height()));
    return {naturalWidth(), h};
}

QSize TextLine::minimumSizeHint() const { return {0, sizeHint().height()}; }

void TextLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateCutTip();
}

void TextLine::setWholeTextTip(bool on)
{
    wholeTextTip_ = on;
    updateCutTip();
}

void TextLine::updateCutTip()
{
    // A tooltip of the owner's stays; the line only manages its own.
    if (!wholeTextTip_ && cutTip_.isEmpty()) return;
    if (!toolTip().isEmpty() && toolTip() != cutTip_) return;
    const QString wanted = wholeTextTip_ && shownText() != text_ ? text_ : QString();
    if (wanted == cutTip_ && toolTip() == cutTip_) return;
    cutTip_ = wanted;
    setToolTip(wanted);
}

Qt::Alignment TextLine::horizontal() const
{
    switch (align_) {
    case Align::Start: return kit::readingAlign(this, false);
    case Align::End: return kit::readingAlign(this, true);
    case Align::Left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case Align::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case Align::Center: return Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}

void TextLine::paintEvent(QPaintEvent*)
{
    if (text_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    p.setPen(color_);
    const Qt::Alignment h = horizontal();
    const qreal s = scale();
    if (s < 1.0) {
        // Scale about the anchor edge so that the text keeps its place.
        const qreal natural = advance();
        const qreal anchorX = (h & Qt::AlignRight) ? width() : (h & Qt::AlignHCenter) ? width() / 2.0 : 0.0;
        const qreal anchorY = height() / 2.0;
        p.translate(anchorX, anchorY);
        p.scale(s, s);
        p.translate(-anchorX, -anchorY);
        QRectF box(0, 0, natural, height());
        if (h & Qt::AlignRight) box.moveRight(width());
        else if (h & Qt::AlignHCenter) box.moveCenter(QPointF(width() / 2.0, height() / 2.0));
        p.drawText(box, int(Qt::AlignVCenter | h) | Qt::TextSingleLine, text_);
        return;
    }
    p.drawText(rect(), int(Qt::AlignVCenter | h) | Qt::TextSingleLine, shownText());
}

}  // namespace kit
