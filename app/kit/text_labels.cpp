#include "kit/text_labels.h"

#include "kit/palette.h"

#include <QFont>
#include <QLabel>
#include <QMargins>

namespace kit {

namespace {

// A label that remembers the heights it measured for its last widths: a
// layout pass asks a wrapped label for the same width again and again, and
// each answer lays the whole text out anew.
class MeasuredLabel : public PlainLabel {
public:
    using PlainLabel::PlainLabel;

    int heightForWidth(int width) const override
    {
        const Key key{width, text(), font(), contentsMargins(), margin(), indent(), alignment(), wordWrap(), textFormat()};
        for (const Measure& m : measured_)
            if (m.known && m.key == key) return m.height;
        const int height = QLabel::heightForWidth(width);
        measured_[next_] = Measure{key, height, true};
        next_ = (next_ + 1) % 2;
        return height;
    }

private:
    struct Key {
        int width = -1;
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool wrap = false;
        Qt::TextFormat format = Qt::PlainText;
        bool operator==(const Key&) const = default;
    };
    struct Measure {
        Key key;
        int height = 0;
        bool known = false;
    };
    mutable Measure measured_[2];
    mutable int next_ = 0;
};

}  // namespace

PlainLabel::PlainLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : PlainLabel(parent) { setText(text); }

QLabel* plainLabel(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new MeasuredLabel(text, parent);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TranslucentBackground);
    applyTextStyle(label, textStyle(role));
    return label;
}

QLabel* plainLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent)
{
    auto* label = new MeasuredLabel(text, parent);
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
