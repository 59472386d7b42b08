#include "kit/text.h"

#include "kit/style.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kPopIsolate = 0x2069;

// Marks that open a part of the text with a direction of its own (an
// embedding, an override or an isolate), and those that close it.
bool opensDirection(char16_t u) { return (u >= 0x202A && u <= 0x202E && u != 0x202C) || (u >= 0x2066 && u <= 0x2068); }
bool closesDirection(char16_t u) { return u == 0x202C || u == 0x2069; }

bool isSign(QChar c) { return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QChar(0x2212); }

// What may stand between two digits of one number: a group space, a decimal
// point or comma.
bool joinsDigits(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar::Nbsp || c == QChar(0x202F) || c == QLatin1Char('.') || c == QLatin1Char(',');
}

}  // namespace

QString wholeNumbers(const QString& text)
{
    const qsizetype n = text.size();
    QString out;
    out.reserve(n + 8);
    int depth = 0;  // inside parts the text sets apart itself
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (opensDirection(u)) ++depth;
        else if (closesDirection(u) && depth > 0) --depth;
        const bool sign = isSign(c) && i + 1 < n && text.at(i + 1).isDigit() && (i == 0 || !text.at(i - 1).isLetterOrNumber());
        if (depth > 0 || closesDirection(u) || (!sign && !c.isDigit())) {
            out += c;
            ++i;
            continue;
        }
        // One number: its sign, its digits and what joins them, its percent.
        qsizetype end = sign ? i + 1 : i;
        while (end < n) {
            if (text.at(end).isDigit()) ++end;
            else if (end + 1 < n && joinsDigits(text.at(end)) && text.at(end + 1).isDigit() && text.at(end - 1).isDigit()) ++end;
            else break;
        }
        const bool percent = end < n && text.at(end) == QLatin1Char('%');
        if (percent) ++end;
        QString number = text.mid(i, end - i);
        number.replace(QLatin1Char(' '), QChar::Nbsp);
        if (sign || percent) out += QChar(kLeftToRightIsolate) + number + QChar(kPopIsolate);
        else out += number;
        i = end;
    }
    return out;
}

void drawText(QPainter& painter, const QRectF& box, int flags, const QString& text)
{
    painter.drawText(box, flags, wholeNumbers(text));
}

void drawText(QPainter& painter, const QRectF& box, const QString& text, const QTextOption& option)
{
    painter.drawText(box, wholeNumbers(text), option);
}

namespace {

bool hasRightToLeftLetters(const QString& text)
{
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirR || d == QChar::DirAL) return true;
    }
    return false;
}

// One line placed at an absolute side: a text without a letter of a
// right-to-left script (a number, an amount, a percentage, a Latin name)
// reads left to right in every interface, so that a sign or a digit group
// never moves to the other end; a text with such letters reads in the
// interface's direction, its numbers kept whole.
void drawLine(QPainter& painter, const QRectF& box, int flags, const QString& text)
{
    const Qt::LayoutDirection direction = painter.layoutDirection();
    if (!hasRightToLeftLetters(text)) painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(box, flags, wholeNumbers(text));
    painter.setLayoutDirection(direction);
}

}  // namespace

qreal drawScaledDown(QPainter& painter, const QRectF& box, Qt::Alignment align, const QString& text)
{
    const Qt::Alignment h = (align & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute;
    const int flags = int(h | Qt::AlignVCenter) | Qt::TextSingleLine;
    const qreal natural = QFontMetricsF(painter.font()).horizontalAdvance(wholeNumbers(text));
    if (natural <= box.width() || natural <= 0) {
        drawLine(painter, box, flags, text);
        return 1.0;
    }
    // Scaled about the edge it is placed at, so that the text keeps its place.
    const qreal s = box.width() / natural;
    const qreal anchorX = (h & Qt::AlignRight) ? box.right() : (h & Qt::AlignHCenter) ? box.center().x() : box.left();
    const qreal anchorY = box.center().y();
    painter.save();
    painter.translate(anchorX, anchorY);
    painter.scale(s, s);
    painter.translate(-anchorX, -anchorY);
    QRectF wide(box.left(), box.top(), natural, box.height());
    if (h & Qt::AlignRight) wide.moveRight(box.right());
    else if (h & Qt::AlignHCenter) wide.moveCenter(box.center());
    drawLine(painter, wide, flags, text);
    painter.restore();
    return s;
}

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
    updateGeometry();
    update();
    updateCutTip();
}

void TextLine::setLineHeight(int px)
{
    lineHeight_ = px;
    updateGeometry();
}

void TextLine::setMinimumScale(qreal scale)
{
    minimumScale_ = std::clamp<qreal>(scale, 0, 1);
    updateGeometry();
}

qreal TextLine::advance() const
{
    if (advance_ < 0) advance_ = QFontMetricsF(font_).horizontalAdvance(wholeNumbers(text_));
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

QSize TextLine::minimumSizeHint() const
{
    const int least = overflow_ == Overflow::ScaleDown ? int(std::ceil(advance() * minimumScale_)) : 0;
    return {least, sizeHint().height()};
}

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
    if (overflow_ == Overflow::ScaleDown) {
        drawScaledDown(p, rect(), horizontal(), text_);
        return;
    }
    drawLine(p, rect(), int(Qt::AlignVCenter | horizontal() | Qt::AlignAbsolute) | Qt::TextSingleLine, shownText());
}

TextLine* figureLine(const QString& text, const QFont& font, const QColor& color)
{
    auto* line = new TextLine(text, font, color);
    line->setOverflow(TextLine::Overflow::ScaleDown);
    line->setMinimumScale(0.5);
    return line;
}

}  // namespace kit
