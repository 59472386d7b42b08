/*
 * Builds labels that show their text as plain text, and shortens long texts to a set number of
 * lines. The plainLabel functions make a wrapped label that caches its measured heights.
 * clampToLines attaches an event filter that recomputes the shown text through clampLines when the
 * label's size or font changes. That filter keeps the full text apart from the shortened one,
 * since the label itself holds only what is shown.
 */
#include "kit/text_labels.h"

#include "kit/palette.h"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QMargins>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>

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
        // The key holds the values a cached height is matched on, so a changed text or font misses
        // the cache by itself and needs no explicit reset.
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
    // Two slots filled in turn (next_ goes 0, 1, 0), so a layout that alternates between two
    // widths finds both.
    mutable Measure measured_[2];
    mutable int next_ = 0;
};

// Watches a label's width and font, and shows its text clamped to them.
class LineClamp : public QObject {
public:
    LineClamp(QLabel* label, int maxLines) : QObject(label), label_(label), maxLines_(std::max(1, maxLines))
    {
        label->setWordWrap(true);
        // Line spacing times lines plus 2 pixels: at a spacing of 16 and two lines the cap is 34.
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * maxLines_ + 2);
        label->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
            if (event->type() == QEvent::FontChange)
                label_->setMaximumHeight(label_->fontMetrics().lineSpacing() * maxLines_ + 2);
            apply();
        }
        // The event is only observed, so the label still handles its own resize and font change.
        return false;
    }

private:
    void apply()
    {
        if (!label_) return;
        // A text that is not the one shown last was set from outside.
        if (label_->text() != shown_) {
            // Only a text from outside becomes the new full text; taking the shortened one here
            // would lose the rest for good when the label widens.
            full_ = label_->text();
            if (label_->toolTip() == shortened_) label_->setToolTip(QString());
            shortened_.clear();
        }
        const int width = label_->contentsRect().width() - 2 * label_->margin();
        if (width <= 0) {
            shown_ = label_->text();
            return;
        }
        const QStringList lines = clampLines(full_, label_->font(), width, maxLines_);
        // Compared without spaces, because clampLines trims them at the breaks: "one two" and
        // "three" still equal "one two three", so nothing was cut and the label wraps the full
        // text itself.
        const bool cut = lines.join(QString()).remove(QLatin1Char(' ')) != QString(full_).remove(QLatin1Char(' '));
        shown_ = cut ? lines.join(QLatin1Char('\n')) : full_;
        // shown_ is set before this call, so an apply() that setText triggers recognises the text
        // as its own.
        if (label_->text() != shown_) label_->setText(shown_);
        if (cut && label_->toolTip().isEmpty()) {
            shortened_ = full_;
            label_->setToolTip(full_);
        } else if (!cut && !shortened_.isEmpty()) {
            if (label_->toolTip() == shortened_) label_->setToolTip(QString());
            shortened_.clear();
        }
    }

    QPointer<QLabel> label_;
    int maxLines_;
    // The whole text, the text last put in the label, and the tooltip set here, which is empty
    // while none is.
    QString full_;
    QString shown_;
    QString shortened_;
};

}  // namespace

// Lays out the first maxLines - 1 lines with word wrapping, then puts all the remaining text on
// one last elided line: with a limit of 3, two wrapped lines and one cut to the width.
QStringList clampLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QStringList out;
    if (text.isEmpty()) return {QString()};
    const QFontMetricsF fm(font);
    if (fm.horizontalAdvance(text) <= width) return {text};
    if (maxLines <= 1) return {fm.elidedText(text, Qt::ElideRight, width)};
    QTextLayout layout(text, font);
    layout.beginLayout();
    qsizetype consumed = 0;
    while (out.size() < maxLines - 1) {
        QTextLine l = layout.createLine();
        if (!l.isValid()) break;
        l.setLineWidth(width);
        out << text.mid(l.textStart(), l.textLength()).trimmed();
        consumed = l.textStart() + l.textLength();
    }
    layout.endLayout();
    if (consumed < text.size()) out << fm.elidedText(text.mid(consumed).trimmed(), Qt::ElideRight, width);
    return out;
}

void clampToLines(QLabel* label, int maxLines)
{
    // The label is the clamp's parent and deletes it.
    if (label) new LineClamp(label, maxLines);
}

PlainLabel::PlainLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

// Delegating first sets the plain format before the text arrives.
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
