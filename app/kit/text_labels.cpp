#include "kit/text_labels.h"

#include "kit/palette.h"

#include <QLabel>

namespace kit {

QLabel* plainLabel(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TranslucentBackground);
    applyTextStyle(label, textStyle(role));
    return label;
}

QLabel* plainLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, palette::color(color));
    label->setPalette(pal);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

void pinTextColor(QWidget* widget, const QColor& color)
{
    if (!widget) return;
    widget->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(palette::css(color.rgba())));
}

void makePlainByDefault(QLabel* label)
{
    if (label && label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
}

}  // namespace kit
