/*
 * Paints a push button by hand and runs its stored action on a click. Whether an action is present
 * sets the enabled state, and that state, the kind and the pointer choose the colours in
 * paintEvent. sizeHint, minimumSizeHint and shownText count padding, icon and gap in the same way,
 * and paintEvent places icon and label with the same icon size and gap, so a change to one has to
 * reach the others.
 */
#include "kit/button.h"

#include "kit/style.h"
#include "kit/palette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kit {

namespace {
constexpr int kIconGap = 8;
QFont labelFont() { return kit::textFont(16, 600); }
QColor withAlpha(QRgb rgb, float alpha)
{
    QColor c = palette::color(rgb);
    c.setAlphaF(alpha);
    return c;
}
}  // namespace

KitButton::KitButton(Kind kind, const QString& label, std::function<void()> onPressed, std::optional<char32_t> icon,
                     QWidget* parent)
    : QAbstractButton(parent), kind_(kind), icon_(icon)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Guards a button that was enabled from outside while it has no action: calling an empty
        // std::function throws.
        if (action_) {
            auto run = action_;  // the action may delete this button
            run();
        }
    });
    // Goes through setAction so that a button made without an action starts out disabled.
    setAction(std::move(onPressed));
}

void KitButton::setMinHeight(int px)
{
    minHeight_ = px;
    // The size hints depend on this value, so the layout has to ask for them again.
    updateGeometry();
}

void KitButton::setPaddingX(int px)
{
    padX_ = px;
    updateGeometry();
}

void KitButton::setIconSize(int px)
{
    iconSize_ = px;
    updateGeometry();
}

void KitButton::setAction(std::function<void()> onPressed)
{
    action_ = std::move(onPressed);
    setEnabled(bool(action_));
}

QSize KitButton::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    qreal w = 2 * padX_ + fm.horizontalAdvance(text());
    if (icon_) w += iconSize_ + kIconGap;
    // Rounded up so that shownText has room for the whole label. With padding 16, an icon of 18
    // and a label 80.3 wide the sum is 138.3 and the hint 139, which leaves 81 for the label.
    return {int(std::ceil(w)), std::max(minHeight_, int(std::ceil(fm.height())) + 16)};
}

QSize KitButton::minimumSizeHint() const
{
    int w = 2 * padX_;
    if (icon_) w += iconSize_ + kIconGap;
    // Leaves no room for the label, so a narrow layout may shrink the button to its padding and
    // icon (58 with the defaults) while shownText cuts the label.
    return {w, sizeHint().height()};
}

QString KitButton::shownText() const
{
    int room = width() - 2 * padX_;
    if (icon_) room -= iconSize_ + kIconGap;
    return QFontMetricsF(labelFont()).elidedText(text(), Qt::ElideRight, std::max(0, room));
}

QColor KitButton::fillColor() const
{
    // Tested before the enabled state, so a disabled outlined button stays transparent and does
    // not turn grey.
    if (kind_ == Kind::Outlined) return Qt::transparent;
    if (!isEnabled()) return withAlpha(palette::ink, 0.12f);
    return palette::color(kind_ == Kind::Danger ? palette::errorRed : palette::accent);
}

QColor KitButton::labelColor() const
{
    if (!isEnabled()) return withAlpha(palette::ink, 0.38f);
    return kind_ == Kind::Outlined ? palette::color(palette::accent) : QColor(Qt::white);
}

void KitButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-wide border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.fillPath(shape, fillColor());
    if (isEnabled() && (underMouse() || isDown())) {
        QColor veil = kind_ == Kind::Outlined ? palette::color(palette::accent) : QColor(Qt::white);
        veil.setAlphaF(isDown() ? 0.14f : 0.08f);
        p.fillPath(shape, veil);
    }
    if (kind_ == Kind::Outlined) {
        p.setPen(QPen(isEnabled() ? palette::color(palette::accent) : withAlpha(palette::ink, 0.12f), 1));
        p.drawPath(shape);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette::color(palette::accent), 2));
        // One further in than the border, so the 2-wide focus ring is not clipped at the widget's
        // edge.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
    }

    // Icon and label are centred as a group; the icon comes first in the
    // reading direction.
    const QColor fg = labelColor();
    const QString shown = shownText();
    const QFontMetricsF fm(labelFont());
    const qreal textW = fm.horizontalAdvance(shown);
    const qreal groupW = textW + (icon_ ? iconSize_ + kIconGap : 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // With a width of 200, a label of 80 and an icon of 18 the group is 106 wide and x is 47. Left
    // to right the icon starts at 47 and the label at 73; right to left the label starts at 47 and
    // the icon at 135.
    qreal x = (width() - groupW) / 2.0;
    QRectF textBox(0, 0, textW + 1, height());
    if (icon_) {
        QRectF iconBox(0, 0, iconSize_, height());
        if (rtl) {
            textBox.moveLeft(x);
            iconBox.moveLeft(x + textW + kIconGap);
        } else {
            iconBox.moveLeft(x);
            textBox.moveLeft(x + iconSize_ + kIconGap);
        }
        kit::paintIcon(p, iconBox, *icon_, iconSize_, fg);
    } else {
        textBox.moveLeft(x);
    }
    p.setFont(labelFont());
    p.setPen(fg);
    p.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

KitButton* toolbarPrimary(const QString& label, std::function<void()> onPressed, std::optional<char32_t> icon)
{
    // Made without a parent, so the caller has to place it in a layout or parent widget.
    auto* button = new KitButton(KitButton::Kind::Filled, label, std::move(onPressed), icon.value_or(icons::plus));
    button->setMinHeight(44);
    button->setPaddingX(16);
    return button;
}

KitButton* toolbarOutlined(const QString& label, std::function<void()> onPressed, std::optional<char32_t> icon)
{
    auto* button = new KitButton(KitButton::Kind::Outlined, label, std::move(onPressed), icon);
    button->setMinHeight(44);
    button->setPaddingX(16);
    return button;
}

}  // namespace kit
