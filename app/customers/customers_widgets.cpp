/*
 * Paints the small coloured badges and builds the labels, icon buttons and phone links that the
 * customer screens share. Each badge measures its text in sizeHint and draws it in paintEvent with
 * the same font, so font and padding have to change in both places together. The free functions
 * keep no state between calls.
 */
#include "customers/customers_widgets.h"

#include "customers/customer_record.h"

#include "core/translations.h"
#include "platform/platform_services.h"
#include "kit/button.h"
#include "kit/style.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/sized_label.h"
#include "kit/text.h"
#include "kit/theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace customers {

namespace {

QFont badgeFont() { return kit::textFont(12, 600); }

}  // namespace

namespace {

}  // namespace

ColorBadge::ColorBadge(const QString& name, const QColor& color, QWidget* parent)
    : QWidget(parent), name_(name), color_(color)
{
    // Maximum lets a layout squeeze the badge down to minimumSizeHint but not stretch it past its
    // text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setToolTip(name);  // tooltips are plain text (the theme makes them so)
}

QSize ColorBadge::sizeHint() const
{
    const QFontMetrics fm(badgeFont());
    // The 12 is the 6 of padding on each side in paintEvent. The extra 1 keeps a name that just
    // fits from being cut.
    return {fm.horizontalAdvance(name_) + 12 + 1, fm.height() + 4};
}

QSize ColorBadge::minimumSizeHint() const
{
    const QFontMetrics fm(badgeFont());
    // The smaller of the two widths is taken, so a name shorter than "W…" never gets a minimum
    // above its own size hint.
    return {std::min(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("W…")) + 12), fm.height() + 4};
}

void ColorBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(box, color_);
    p.setFont(badgeFont());
    p.setPen(Qt::white);
    const QRect inner = rect().adjusted(6, 2, -6, -2);
    const QString shown = p.fontMetrics().elidedText(name_, Qt::ElideRight, inner.width());
    kit::drawText(p, inner, Qt::AlignVCenter | kit::readingAlign(this, false) | Qt::TextSingleLine, shown);
}

DaysBadge::DaysBadge(const QString& text, bool near, QWidget* parent) : QWidget(parent), text_(text), near_(near)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DaysBadge::sizeHint() const
{
    const QFontMetrics fm(kit::textFont(14, 600));
    return {fm.horizontalAdvance(text_) + 16 + 1, fm.height() + 8};
}

void DaysBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(box, QColor::fromRgba(near_ ? kAmber : kFaintGrey));
    p.setFont(kit::textFont(14, 600));
    p.setPen(near_ ? QColor(Qt::white) : QColor::fromRgba(kit::palette::muted));
    kit::drawText(p, rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

QString ltr(const QString& text)
{
    // Empty text stays empty instead of becoming two invisible isolate marks, so a later isEmpty()
    // check still works.
    if (text.isEmpty()) return text;
    return QChar(0x2066) + text + QChar(0x2069);
}

QLabel* plainLabel(const QString& text, qreal size, int weight, QRgb color, bool wrap)
{
    return kit::sizedLabel(text, size, weight, color, wrap);
}

QToolButton* iconButton(char32_t icon, const QString& tooltip, QRgb color)
{
    // Made without a parent: the caller owns the button until a layout or parent widget takes it.
    auto* b = new QToolButton;
    b->setIcon(kit::icon(icon, 20, QColor::fromRgba(color)));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}


void callPhone(const QString& phone)
{
    const std::optional<QString> link = telLink(phone);
    // Without a link for this phone the call does nothing.
    if (!link) return;
    platform::Platform::urls().launch(QUrl(*link));
}

}  // namespace customers
