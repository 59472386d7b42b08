/*
 * Lays out and paints pairs of a label and a value. InfoRow and FieldFact wrap and paint their own
 * text, so their measuring and painting must keep using the same fonts, column widths and insets,
 * or lines get cut. FactRow and Figure instead hand the text to TextLine children and only set up
 * layout, size policies and overflow.
 */
#include "kit/facts.h"

#include "kit/style.h"
#include "kit/text.h"
#include "kit/palette.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kit {

namespace {
// Tall enough that the box height does not limit the text measured or painted in it.
constexpr int kBig = 100000;

// Measures text wrapped to a width, raising a width of zero or less to 1. The result can be wider
// than asked when a single word does not fit, so a caller that needs a limit must clamp it.
QRect wrapped(const QFont& font, int width, const QString& text, int flags)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), kBig), flags | Qt::TextWordWrap, wholeNumbers(text));
}

QFont infoLabelFont(bool bold) { return bold ? kit::textFont(16, 700) : kit::textFont(14); }
QFont infoValueFont(bool bold) { return bold ? kit::moneyFont(17, 700) : kit::moneyFont(14, 500); }
}  // namespace

// ---- InfoRow -------------------------------------------------------------------

InfoRow::InfoRow(const QString& label, const QString& value, bool bold, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), label_(label), value_(value), bold_(bold),
      valueColor_(color.value_or(palette::color(palette::ink)))
{
    // Wrapping makes the height depend on the width, so the policy has layouts ask heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Height, painting and the rectangle getters all come from here, so they cannot disagree. At width
// 360 the room is 348: the label gets 116 and the value at most 232, starting at 128. Right to
// left, the label starts at 244 and the value ends at 232, which keeps the gap of 12.
InfoRow::Geometry InfoRow::geometryFor(int width) const
{
    const int room = std::max(0, width - 12);
    const int labelW = room / 3;
    const int valueMax = room - labelW;
    const QRect l = wrapped(infoLabelFont(bold_), labelW, label_, Qt::AlignLeft);
    const QRect v = wrapped(infoValueFont(bold_), valueMax, value_, Qt::AlignRight);
    // The box shrinks to the text, so a short value stays near its label; the cap keeps a long
    // unbreakable word within its column.
    const int valueW = std::min(valueMax, v.width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect labelRect(0, 6, labelW, l.height());
    QRect valueRect(labelW + 12, 6, valueW, v.height());
    if (rtl) {
        labelRect.moveLeft(width - labelW);
        valueRect.moveLeft(width - labelW - 12 - valueW);
    }
    return {labelRect, valueRect, 6 + std::max(l.height(), v.height()) + 6};
}

QRect InfoRow::labelRect() const { return geometryFor(width()).label; }
QRect InfoRow::valueRect() const { return geometryFor(width()).value; }
int InfoRow::heightForWidth(int width) const { return geometryFor(width).height; }

QSize InfoRow::sizeHint() const
{
    const int w = 360;
    return {w, heightForWidth(w)};
}

// The real height comes from heightForWidth; the minimum is one line.
QSize InfoRow::minimumSizeHint() const
{
    // The 12 is the two insets of 6 that geometryFor adds.
    return {60, 12 + std::max(QFontMetrics(infoLabelFont(bold_)).height(), QFontMetrics(infoValueFont(bold_)).height())};
}

void InfoRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Geometry g = geometryFor(width());
    p.setFont(infoLabelFont(bold_));
    p.setPen(palette::color(bold_ ? palette::ink : palette::muted));
    kit::drawText(p, g.label, int(kit::readingAlign(this, false) | Qt::AlignTop) | Qt::TextWordWrap, label_);
    p.setFont(infoValueFont(bold_));
    p.setPen(valueColor_);
    kit::drawText(p, g.value, int(kit::readingAlign(this, true) | Qt::AlignTop) | Qt::TextWordWrap, value_);
}

// ---- FactRow -------------------------------------------------------------------

FactRow::FactRow(const QString& label, const QString& value, bool bold, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent),
      label_(new TextLine(label, bold ? kit::textFont(17, 800) : kit::textFont(14),
                          palette::color(bold ? palette::ink : palette::muted))),
      value_(new TextLine(value, bold ? kit::moneyFont(17, 800) : kit::moneyFont(14, 600),
                          color.value_or(palette::color(palette::ink))))
{
    // Adding the lines to this row's layout makes the row their parent, which then deletes them.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The fixed width holds the value at its size hint, so in a narrow row it is the label that
    // gives way.
    value_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    value_->setAlign(TextLine::Align::End);
    label_->setWholeTextTip(true);
    row->addWidget(label_, 1);
    row->addWidget(value_);
}

// ---- FieldFact -----------------------------------------------------------------

namespace {
QFont factLabelFont() { return kit::textFont(16); }
QFont factValueFont(bool strong) { return strong ? kit::moneyFont(20, 800) : kit::textFont(16, 500); }
}  // namespace

FieldFact::FieldFact(const QString& label, const QString& value, bool strong, int labelWidth, QWidget* parent)
    : QWidget(parent), label_(label), value_(value), strong_(strong), labelWidth_(labelWidth)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FieldFact::top() const
{
    // Both first lines share one baseline: the text with the taller ascent
    // starts at the top inset, the other moves down to its baseline.
    return 8;
}

// The taller ascent decides. With ascents of 15 and 19 the baseline is 8 + 19 = 27, so one text
// starts at 12 and the other at 8.
int FieldFact::labelBaseline() const
{
    const int ascent = std::max(QFontMetrics(factLabelFont()).ascent(), QFontMetrics(factValueFont(strong_)).ascent());
    return top() + ascent;
}

int FieldFact::valueBaseline() const { return labelBaseline(); }

int FieldFact::heightForWidth(int width) const
{
    const QFontMetrics lm(factLabelFont());
    const QFontMetrics vm(factValueFont(strong_));
    const int baseline = labelBaseline();
    const QRect l = wrapped(factLabelFont(), labelWidth_, label_, Qt::AlignLeft);
    const QRect v = wrapped(factValueFont(strong_), std::max(1, width - labelWidth_), value_, Qt::AlignLeft);
    // Each block starts at the baseline less its own ascent, so the block with the smaller ascent
    // starts lower and can end lowest even when it is not the taller one.
    const int labelBottom = baseline - lm.ascent() + l.height();
    const int valueBottom = baseline - vm.ascent() + v.height();
    return std::max(labelBottom, valueBottom) + 8;
}

QSize FieldFact::sizeHint() const
{
    // Asks for the whole value on one line, but at least 120 beside the label: a short value with
    // a label column of 140 gives 260.
    const int w = labelWidth_ + std::max(120, QFontMetrics(factValueFont(strong_)).horizontalAdvance(value_));
    return {w, heightForWidth(w)};
}

QSize FieldFact::minimumSizeHint() const
{
    return {labelWidth_ + 20, 16 + std::max(QFontMetrics(factLabelFont()).height(), QFontMetrics(factValueFont(strong_)).height())};
}

void FieldFact::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int baseline = labelBaseline();
    const QFont lf = factLabelFont();
    const QFont vf = factValueFont(strong_);
    const int valueW = std::max(1, width() - labelWidth_);
    // The boxes are practically open downwards; the widget is tall enough only because
    // heightForWidth measures with these same widths and ascents. Right to left, the columns swap
    // sides.
    QRect labelBox(rtl ? width() - labelWidth_ : 0, baseline - QFontMetrics(lf).ascent(), labelWidth_, kBig);
    QRect valueBox(rtl ? 0 : labelWidth_, baseline - QFontMetrics(vf).ascent(), valueW, kBig);
    const int flags = int(kit::readingAlign(this, false) | Qt::AlignTop) | Qt::TextWordWrap;
    p.setFont(lf);
    p.setPen(palette::color(palette::muted));
    kit::drawText(p, labelBox, flags, label_);
    p.setFont(vf);
    p.setPen(palette::color(palette::ink));
    kit::drawText(p, valueBox, flags, value_);
}

// ---- Figure --------------------------------------------------------------------

Figure::Figure(const QString& label, const QString& value, std::optional<QColor> color, int size, QWidget* parent)
    : QWidget(parent), label_(new TextLine(label, kit::textFont(14), palette::color(palette::muted))),
      value_(new TextLine(value, kit::moneyFont(size, 800), color.value_or(palette::color(palette::ink))))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    value_->setOverflow(TextLine::Overflow::ScaleDown);
    // Rounded up so that the fraction is not lost: size 24 gives 28.8, hence 29.
    value_->setLineHeight(int(std::ceil(size * 1.2)));
    // In a narrow third the caption shrinks with its figure rather than lose words.
    label_->setOverflow(TextLine::Overflow::ScaleDown);
    label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    value_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(label_);
    column->addWidget(value_);
}

}  // namespace kit
