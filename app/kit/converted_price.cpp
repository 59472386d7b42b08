/*
 * Shows one amount in other currencies as a single line of rich text. Construction, a new amount
 * and the changed signal of the rates all lead to rebuild, which converts again and replaces the
 * whole text. The first show starts the loading, so a line created before the rates arrive fills
 * in later.
 */
#include "kit/converted_price.h"

#include "core/currency_rates.h"

#include <QFont>

namespace kit {

namespace {
constexpr QRgb kLineGrey = 0xFF667085;

QString colorName(const QColor& c) { return c.name(QColor::HexRgb); }
}  // namespace

ConvertedPrice::ConvertedPrice(double amount, qreal fontSize, Qt::Alignment align, QWidget* parent,
                               core::CurrencyRates* rates)
    : QLabel(parent), rates_(rates ? rates : &core::CurrencyRates::instance()), amount_(amount), fontSize_(fontSize)
{
    setTextFormat(Qt::RichText);
    setAlignment(align | Qt::AlignVCenter);
    QFont f = font();
    // A pixel size must be at least 1: a font size of 0.3 rounds to 0 and is raised to 1.
    f.setPixelSize(qMax(1, qRound(fontSize)));
    setFont(f);
    setStyleSheet(QStringLiteral("color: %1;").arg(colorName(QColor::fromRgba(kLineGrey))));
    connect(rates_, &core::CurrencyRates::changed, this, &ConvertedPrice::rebuild);
    rebuild();
}

void ConvertedPrice::setAmount(double amount)
{
    if (amount == amount_)
        return;
    amount_ = amount;
    rebuild();
}

void ConvertedPrice::rebuild()
{
    const QList<core::ConvertedAmount> parts = rates_->convert(amount_);
    QStringList html;
    for (const core::ConvertedAmount& part : parts) {
        // The label reads its text as HTML, so a "<" or "&" in a part must be escaped before the
        // span goes round it.
        const QString text = part.text.toHtmlEscaped();
        html.append(part.color ? QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colorName(*part.color), text)
                               : text);
    }
    // Both size hints read this flag, so it must be set before updateGeometry() makes the layout
    // ask for them again.
    empty_ = parts.isEmpty();
    setText(html.join(QStringLiteral(" \u00B7 ")));
    // Nothing to show: no height either, so the line takes no space.
    setMaximumHeight(empty_ ? 0 : QWIDGETSIZE_MAX);
    updateGeometry();
}

QSize ConvertedPrice::sizeHint() const { return empty_ ? QSize(0, 0) : QLabel::sizeHint(); }

QSize ConvertedPrice::minimumSizeHint() const { return empty_ ? QSize(0, 0) : QLabel::minimumSizeHint(); }

void ConvertedPrice::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    if (loadStarted_)
        return;
    // Set once and not cleared, so hiding and showing the line again starts no second load.
    loadStarted_ = true;
    rates_->load();  // not awaited; changed() rebuilds the line
}

}  // namespace kit
