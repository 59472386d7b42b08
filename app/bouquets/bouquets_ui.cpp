/*
 * Provides the small widgets and helpers that the bouquet views are built from: labels, icon
 * buttons, a tappable painted Box, a Picture with a placeholder, a scroll area and a stepper. The
 * factories return new widgets without a parent, so the caller has to put them into a layout or
 * give them a parent. None of them keeps business data: a Box or a stepper reports a click through
 * its callback, and the owner changes its own state and redraws.
 */
#include "bouquets/bouquets_ui.h"

#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/image_url.h"
#include "kit/sized_label.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/text_labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

#include <exception>

namespace bouquets::ui {

using core::t;

bool isCashier() { return core::Session::instance().role() == QLatin1String("cashier"); }

QString currency() { return core::Session::instance().currency(); }

QString money(double amount) { return core::formatMoney(amount, currency()); }

QString errorText(const core::ApiException& e) { return e.status() != 0 ? e.message() : t("need_online"); }

void toast(QWidget* view, const QString& text, bool error) { kit::toast(view, text, error); }

QLabel* label(const QString& text, qreal size, int weight, QRgb color, bool wrap)
{
    return kit::sizedLabel(text, size, weight, color, wrap);
}

QLabel* money(double amount, qreal size, int weight, QRgb color)
{
    auto* l = new kit::PlainLabel(money(amount));
    l->setTextFormat(Qt::PlainText);
    kit::applyTextStyle(l, kit::moneyStyle(size, QColor::fromRgba(color), weight));
    // An explicit minimum overrides the label's size hint, so a long amount can be squeezed by its
    // layout instead of forcing the row wider.
    l->setMinimumWidth(1);
    return l;
}

QToolButton* iconButton(char32_t icon, const QString& tooltip, QRgb color, int size)
{
    auto* b = new QToolButton;
    b->setIcon(kit::icon(icon, size, QColor::fromRgba(color)));
    b->setIconSize(QSize(size, size));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    // The 20 extra pixels enlarge the click area around the icon: a 16 pixel glyph gets a 36 pixel
    // square button.
    b->setFixedSize(size + 20, size + 20);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel* iconLabel(char32_t icon, int size, QRgb color) { return kit::iconLabel(icon, size, QColor::fromRgba(color)); }

Box::Box(Look look, std::function<void()> onTap, QWidget* parent) : QWidget(parent), look_(look)
{
    setOnTap(std::move(onTap));
}

// The cursor follows the callback, so passing an empty function makes the box look and act inert
// again.
void Box::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Box::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In rule mode the radius is ignored: the whole rectangle is filled and the border colour goes
    // into the bottom pixel row.
    if (look_.rule) {
        p.fillRect(rect(), look_.fill);
        p.fillRect(QRect(0, height() - 1, width(), 1), look_.border);
        return;
    }
    QPainterPath box;
    // The half-pixel inset keeps a 1 pixel pen inside the widget: at width 100 the path runs from
    // 0.5 to 99.5 and the stroke covers 0 to 100.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look_.radius, look_.radius);
    p.fillPath(box, look_.fill);
    if (look_.border.isValid() && look_.border.alpha() > 0) {
        p.setPen(QPen(look_.border, 1));
        p.drawPath(box);
    }
}

void Box::mouseReleaseEvent(QMouseEvent* e)
{
    // The release must still be inside the box, so sliding off before letting go cancels the tap.
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        onTap_();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

Picture::Picture(const QString& imageUrl, bool thumb, qreal radius, Fallback fallback, QWidget* parent)
    : kit::ImageView(radius, parent), fallback_(fallback)
{
    // Without an address no source is set, which leaves the fallback as the picture.
    if (!imageUrl.isEmpty()) setSource(kit::imageUrlOf(imageUrl, thumb));
}

void Picture::paintFallback(QPainter& painter, const QRectF& box)
{
    painter.fillRect(box, fallback_.ground);
    kit::paintIcon(painter, box, fallback_.icon, fallback_.iconSize, fallback_.iconColor);
}

void run(QWidget* owner, QCoro::Task<> task) { kit::detach(owner, std::move(task)); }

QWidget* scrolling(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    kit::makeTransparent(area);
    return area;
}

// The stepper does no counting: it shows the given text, and the caller has to rebuild it after a
// change. Both callbacks must be set, since they are called unchecked.
QWidget* stepper(const QString& quantity, std::function<void()> onMinus, std::function<void()> onPlus, bool minusEnabled)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    QToolButton* minus = iconButton(glyph::minus, QStringLiteral("−"), 0xFF101828, 16);
    minus->setObjectName(QStringLiteral("minus"));
    minus->setEnabled(minusEnabled);
    QObject::connect(minus, &QToolButton::clicked, w, [onMinus] { onMinus(); });
    QLabel* qty = label(quantity, 15, 700);
    qty->setObjectName(QStringLiteral("quantity"));
    qty->setAlignment(Qt::AlignCenter);
    qty->setMinimumWidth(28);
    QToolButton* plus = iconButton(glyph::plus, QStringLiteral("+"), 0xFF101828, 16);
    plus->setObjectName(QStringLiteral("plus"));
    QObject::connect(plus, &QToolButton::clicked, w, [onPlus] { onPlus(); });
    row->addWidget(minus);
    row->addWidget(qty);
    row->addWidget(plus);
    return w;
}

}  // namespace bouquets::ui
