/*
 * Gives the analytics screens their fonts, colours and controls by wrapping the kit, so that
 * callers need not name kit types. Most functions build a kit widget and hand it back as a plain
 * QWidget; the box buttons and icon glyphs are painted by private classes here. ClampedLines keeps
 * text measurements between layout passes, and openRoute leads from an analytics view to a product
 * or customer screen.
 */
#include "analytics/an_style.h"

#include "kit/chip.h"

#include "customers/customer_screen.h"
#include "catalog/product_edit_screen.h"
#include "kit/button.h"
#include "kit/navigator.h"
#include "kit/flow.h"
#include "kit/layout.h"
#include "kit/pills.h"
#include "kit/style.h"
#include "kit/toolbar.h"
#include "kit/palette.h"
#include "kit/product_thumb.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace analytics::style {

// Sizes are rounded to whole pixels before the kit sees them, so 13.5 and 14 give the same font.
QFont font(qreal px, int weight)
{
    return kit::textFont(int(std::round(px)), weight);
}

QFont moneyFont(qreal px, int weight)
{
    return kit::moneyFont(int(std::round(px)), weight);
}

QColor ink()
{
    return kit::palette::color(kit::palette::ink);
}

QColor line()
{
    return kit::palette::color(kit::palette::line);
}

QColor page()
{
    return kit::palette::color(kit::palette::page);
}

// A limit below 1 is raised to 1, so there is always a line to show.
ClampedLines::ClampedLines(QString text, QFont font, int maxLines)
    : text_(std::move(text)), font_(std::move(font)), maxLines_(std::max(1, maxLines))
{
}

qreal ClampedLines::naturalWidth() const
{
    // A negative width means not measured yet. An empty text is stored as 0, so it too is settled
    // after the first call.
    if (natural_ < 0) natural_ = text_.isEmpty() ? 0 : QFontMetricsF(font_).horizontalAdvance(text_);
    return natural_;
}

QStringList ClampedLines::at(int width) const
{
    width = std::max(1, width);
    // A text that fits comes back whole and is not put in kept_, which leaves the few places there
    // to widths that need breaking. An empty text gives a list with one empty string, not an empty
    // list.
    if (naturalWidth() <= width) return {text_};
    for (const auto& [w, lines] : kept_)
        if (w == width) return lines;
    // The entry added first goes, whether or not it was asked for lately: with 100, 200, 300 and
    // 400 kept, asking for 500 drops 100.
    if (kept_.size() >= 4) kept_.removeFirst();
    kept_.append({width, clampLines(text_, font_, width, maxLines_)});
    return kept_.last().second;
}

// Answers 1 without breaking any lines when the limit is one line or the text fits; otherwise it
// goes through at(), so a following at() for the same width finds its lines kept.
int ClampedLines::countAt(int width) const
{
    if (maxLines_ <= 1 || naturalWidth() <= std::max(1, width)) return 1;
    return std::max<int>(1, int(at(width).size()));
}

QLayout* flowLayout(QWidget* parent, int hSpacing, int vSpacing)
{
    auto* flow = new kit::FlowLayout(parent, hSpacing, vSpacing);
    flow->setContentsMargins(0, 0, 0, 0);
    return flow;
}

QWidget* chips(const QList<Choice>& items, const QVariant& selected, std::function<void(const QVariant&)> onSelect)
{
    QList<kit::FilterChips::Item> list;
    for (const Choice& c : items) list.append({c.value, c.label, std::nullopt});
    return new kit::FilterChips(list, selected, std::move(onSelect));
}

namespace {

// A button painted by hand in two shapes: a square with just an icon, or a box with icon, label
// and an optional down arrow. The widths in sizeHint() and paintEvent() are the same figures
// written twice and have to change together.
class BoxButton : public QAbstractButton {
public:
    BoxButton(QString label, char32_t icon, bool arrow, bool square, bool enabled)
        : label_(std::move(label)), icon_(icon), arrow_(arrow), square_(square)
    {
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFixedHeight(44);
        if (square_) setFixedWidth(44);
        // Painting uses label_; the base class gets the text too, so that text() and accessibility
        // tools can read it.
        setText(label_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        if (square_) return {44, 44};
        const QFontMetricsF fm(style::font(16, 500));
        // Margin 12, icon 18, gap 8, label, 32 for the arrow and its gap, margin 12: a label 60
        // wide with an arrow gives 142. Rounding up keeps a fraction of a pixel from eliding the
        // label.
        return {int(std::ceil(12 + 18 + 8 + fm.horizontalAdvance(label_) + (arrow_ ? 12 + 20 : 0) + 12)), 44};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the 1-wide pen on whole pixels, so the border stays sharp
        // and inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(line(), 1));
        p.drawPath(path);
        const QColor c = isEnabled() ? ink() : QColor(0xD0, 0xD5, 0xDD);
        if (square_) {
            kit::paintIcon(p, QRectF(rect()), icon_, 18, c);
            return;
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Takes x from the reading start and mirrors it from right to left: in a button 100 wide,
        // the icon at 12 with width 18 lands at 100 - 12 - 18 = 70.
        const auto at = [&](qreal x, qreal w) { return rtl ? QRectF(width() - x - w, 0, w, height()) : QRectF(x, 0, w, height()); };
        kit::paintIcon(p, at(12, 18), icon_, 18, c);
        const qreal textLeft = 12 + 18 + 8;
        // The reverse of sizeHint(): 142 - 38 - 12 - 32 leaves 60 for the label. In a narrower
        // button the text is elided.
        const qreal textWidth = width() - textLeft - 12 - (arrow_ ? 32 : 0);
        p.setFont(style::font(16, 500));
        p.setPen(c);
        // The side is already chosen by direction here; AlignAbsolute keeps Qt from mirroring it a
        // second time.
        kit::drawText(p, at(textLeft, textWidth), Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetricsF(style::font(16, 500)).elidedText(label_, Qt::ElideRight, textWidth));
        if (arrow_) kit::paintIcon(p, at(width() - 12 - 20, 20), kit::icons::chevronDown, 20, QColor(0x66, 0x70, 0x85));
    }

private:
    QString label_;
    char32_t icon_;
    bool arrow_;
    bool square_;
};

}  // namespace

QWidget* boxButton(const QString& label, char32_t icon, bool arrow, std::function<void()> onPressed)
{
    auto* b = new BoxButton(label, icon, arrow, false, true);
    // An empty function is accepted and a click then does nothing. The callback is held by the
    // connection, which ends with the button.
    QObject::connect(b, &QAbstractButton::clicked, b, [onPressed] {
        if (onPressed) onPressed();
    });
    return b;
}

// Whether the button can be clicked depends on `enabled` alone; `onPressed` is not looked at for
// it.
QWidget* arrowButton(bool back, bool enabled, std::function<void()> onPressed)
{
    auto* b = new BoxButton(QString(), back ? kit::icons::chevronLeft : kit::icons::chevronRight, false, true, enabled);
    QObject::connect(b, &QAbstractButton::clicked, b, [onPressed] {
        if (onPressed) onPressed();
    });
    return b;
}

namespace {
class Glyph : public QWidget {
public:
    // The widget is 4 larger than the glyph, which leaves 2 on each side.
    Glyph(char32_t cp, int px, QColor color) : cp_(cp), px_(px), color_(std::move(color)) { setFixedSize(px + 4, px + 4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        kit::paintIcon(p, QRectF(rect()), cp_, px_, color_);
    }

private:
    char32_t cp_;
    int px_;
    QColor color_;
};
}  // namespace

void paintIcon(QPainter& p, const QRectF& box, char32_t codePoint, int px, const QColor& color)
{
    kit::paintIcon(p, box, codePoint, px, color);
}

QWidget* icon(char32_t codePoint, int px, const QColor& color)
{
    return new Glyph(codePoint, px, color);
}

QWidget* moneyLine(const QString& text, qreal px, int weight, const QColor& color, bool figure)
{
    kit::TextLine* line = kit::figureLine(text, moneyFont(px, weight), color);
    // Without `figure` the least scale is set to 0, so the line asks for no room of its own and
    // can shrink as far as its layout makes it.
    if (!figure) line->setMinimumScale(0);
    // The height follows the asked size, cut to whole pixels: 28 gives 36.
    line->setLineHeight(int(px * 1.3));
    return line;
}

QWidget* tileRow(const QList<QWidget*>& tiles, int columns, int spacing)
{
    auto* box = new QWidget;
    auto* layout = new kit::TileRowLayout(box, columns, spacing);
    for (QWidget* tile : tiles)
        if (tile) layout->addWidget(tile);
    return box;
}

QWidget* panel(QWidget* child, int padding)
{
    return new kit::Panel(child, QMargins(padding, padding, padding, padding));
}

QWidget* filledButton(const QString& label, std::function<void()> onPressed)
{
    return new kit::KitButton(kit::KitButton::Kind::Filled, label, std::move(onPressed));
}

QWidget* outlinedButton(const QString& label, std::function<void()> onPressed, char32_t icon)
{
    // An icon of 0 stands for none and has to become nullopt, or the button would be given code
    // point 0 as its icon.
    return new kit::KitButton(kit::KitButton::Kind::Outlined, label, std::move(onPressed),
                                icon ? std::optional<char32_t>(icon) : std::nullopt);
}

QWidget* chipTabs(const QStringList& labels, int index, std::function<void(int)> onChanged)
{
    return new kit::ChipTabStrip(labels, index, std::move(onChanged));
}

void setChipTabsIndex(QWidget* chipTabs, int index)
{
    // Does nothing for a null pointer or a widget that is not a tab chip strip.
    if (auto* c = qobject_cast<kit::ChipTabStrip*>(chipTabs)) c->setIndex(index);
}

QWidget* segments(const QStringList& labels, int index, std::function<void(int)> onChanged)
{
    return new kit::SegmentTabs(labels, index, std::move(onChanged));
}

QWidget* pill(const QString& text, int tone, char32_t icon)
{
    // The number is cast without a range check, so callers' tone numbers have to keep to the order
    // of kit::Tone.
    return new kit::Pill(text, kit::Tone(tone), icon ? std::optional<char32_t>(icon) : std::nullopt);
}

QWidget* productThumb(const QString& imageUrl, const QString& name, int width, int height, int radius)
{
    auto* t = new kit::ProductThumb(imageUrl, name, radius);
    t->setFixedSize(width, height);
    return t;
}

void toast(QWidget* view, const QString& text, bool error)
{
    kit::toast(view, text, error);
}

// Builds the screen for the kind and pushes it as a route from the given view. The kind is
// compared exactly; any other text is ignored without a message, so a new kind needs its own
// branch here.
void openRoute(QWidget* from, const QString& kind, const QString& id, int maxWidth)
{
    if (kind == QLatin1String("product")) {
        auto push = kit::AppRoute::push(from, new catalog::ProductEditScreen(id), maxWidth);
        Q_UNUSED(push);  // what the editor closes with is not used
    } else if (kind == QLatin1String("customer")) {
        auto push = kit::AppRoute::push(from, new customers::CustomerScreen(id), maxWidth);
        Q_UNUSED(push);
    }
}

}  // namespace analytics::style
