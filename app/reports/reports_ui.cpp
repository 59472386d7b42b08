/*
 * Builds the small widgets that report screens are put together from: text lines, dividers,
 * spacers, rows and columns, clickable boxes, tiles, badges and status pills. The free functions
 * that return a widget create it without handing it a parent, so it belongs to the caller until a
 * layout takes it in. Rows and columns do that for the items given to them. TapArea keeps one
 * action and derives its cursor and keyboard focus from whether that action is set. The two
 * painted classes stay private here and are reached through their factory functions.
 */
#include "reports/reports_ui.h"

#include "analytics/analytics_widgets.h"
#include "core/translations.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace reports::ui {

using core::t;

kit::TextLine* line(const QString& text, int px, int weight, QRgb color, bool scale)
{
    // fromRgba keeps the alpha byte, so colours need it written out: 0xFF101828 is opaque, while
    // 0x101828 would be fully transparent.
    auto* l = new kit::TextLine(text, kit::textFont(px, weight), QColor::fromRgba(color));
    if (scale) l->setOverflow(kit::TextLine::Overflow::ScaleDown);
    return l;
}

QWidget* para(const QString& text, qreal px, int weight, QRgb color, int lines)
{
    return new analytics::ClampText(text, px, weight, QColor::fromRgba(color), lines);
}

QWidget* glyph(char32_t code, int px, QRgb color)
{
    return kit::iconLabel(code, px, QColor::fromRgba(color));
}

QWidget* divider()
{
    auto* w = new QWidget;
    w->setFixedHeight(1);
    // A plain child widget paints no background of its own; without this flag the palette colour
    // below would not show.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(kit::palette::line));
    w->setPalette(p);
    return w;
}

QWidget* vline(int height)
{
    auto* w = new QWidget;
    // The height is fixed as well, so the line keeps its length in a taller row instead of
    // stretching with it.
    w->setFixedSize(1, height);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(kit::palette::line));
    w->setPalette(p);
    return w;
}

// The square works in a row and in a column alike. The box's own spacing still applies on both
// sides: gap(4) in a row with spacing 8 keeps its neighbours 8 + 4 + 8 = 20 pixels apart.
QWidget* gap(int px)
{
    auto* w = new QWidget;
    w->setFixedSize(px, px);
    return w;
}

// A null item adds neither a widget nor spacing, so callers can pass optional parts without
// building a different list. Adding an item to the layout makes the new box its parent.
QWidget* hbox(const QList<QWidget*>& items, int spacing, QMargins margins)
{
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    for (QWidget* item : items)
        if (item) l->addWidget(item);
    return w;
}

QWidget* vbox(const QList<QWidget*>& items, int spacing, QMargins margins)
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    for (QWidget* item : items)
        if (item) l->addWidget(item);
    return w;
}

// The stretch goes after what the layout holds at the time of the call, so call it once the items
// before it are in. A widget with no layout, or with one that is not a box layout, is left as it
// is; box itself must not be null.
void stretch(QWidget* box, int factor)
{
    if (auto* l = qobject_cast<QBoxLayout*>(box->layout())) l->addStretch(factor);
}

TapArea::TapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent)
{
    setTap(std::move(onTap));
}

// An empty function turns the area back into a plain box, with the arrow cursor and no place in
// the tab order. With an action, focus comes by Tab and not by a click.
void TapArea::setTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(onTap_ ? Qt::TabFocus : Qt::NoFocus);
}

void TapArea::tap()
{
    if (onTap_) onTap_();
}

void TapArea::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing the button outside the area cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
        event->accept();
        // The action may replace itself through setTap or delete this widget, either of which
        // would destroy onTap_ while it runs. The local copy stays alive, and no member is touched
        // after the call.
        const auto run = onTap_;
        run();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TapArea::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the number pad. Other keys go on to the
    // base class, as do these when no action is set.
    if (onTap_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        const auto run = onTap_;
        run();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

class IconTile : public QWidget {
public:
    IconTile(char32_t code, int size, QColor fill, QColor ink, int radius)
        : code_(code), fill_(std::move(fill)), ink_(std::move(ink)), radius_(radius)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.fillPath(path, fill_);
        // The icon gets half the tile's width in whole pixels: 20 for a tile of 40, 22 for one of
        // 45. A code of 0 leaves the plain coloured tile.
        if (code_) kit::paintIcon(p, QRectF(rect()), code_, width() / 2, ink_);
    }

private:
    char32_t code_;
    QColor fill_, ink_;
    int radius_;
};

class FilledBadge : public QWidget {
public:
    FilledBadge(const QString& text, QColor fill, QColor ink, int px, int weight, int minWidth)
        : text_(new kit::TextLine(text, kit::textFont(px, weight), ink, this)), fill_(std::move(fill))
    {
        text_->setAlign(kit::TextLine::Align::Center);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(8, 4, 8, 4);
        h->addWidget(text_);
        setMinimumWidth(minWidth);
        // The badge takes the size its text and margins ask for and does not grow with the layout,
        // but minWidth still holds. With a minimum of 44, a text 20 wide needs 36 and gets 44,
        // while one 40 wide gets 56.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, fill_);
    }

private:
    kit::TextLine* text_;
    QColor fill_;
};

}  // namespace

QWidget* filledBadge(const QString& text, QColor fill, QColor ink, int px, int weight, int minWidth)
{
    auto* b = new FilledBadge(text, std::move(fill), std::move(ink), px, weight, minWidth);
    return b;
}

QWidget* iconTile(char32_t code, int size, QColor fill, QColor ink, int radius)
{
    return new IconTile(code, size, std::move(fill), std::move(ink), radius);
}

// Several stored values share a pill, among them both spellings of cancelled. A status not listed
// here, an empty one included, is shown as pending.
kit::Pill* saleStatusPill(const QString& status)
{
    const auto pill = [](const char* key, kit::Tone tone) { return new kit::Pill(t(key), tone); };
    if (status == QLatin1String("completed") || status == QLatin1String("delivered"))
        return pill("home_st_completed", kit::Tone::success);
    if (status == QLatin1String("returned")) return pill("home_st_returned", kit::Tone::danger);
    if (status == QLatin1String("partial_return")) return pill("home_st_partial_return", kit::Tone::warning);
    if (status == QLatin1String("canceled") || status == QLatin1String("cancelled"))
        return pill("home_st_canceled", kit::Tone::neutral);
    if (status == QLatin1String("draft")) return pill("home_st_draft", kit::Tone::neutral);
    return pill("home_st_pending", kit::Tone::info);
}

// The text key is made from the status itself, so "in_delivery" looks up
// "order_status_in_delivery", and a new status needs a text under such a key. Without a branch
// here it gets the neutral tone.
kit::Pill* orderStatusPill(const QString& status)
{
    kit::Tone tone = kit::Tone::neutral;
    if (status == QLatin1String("pending")) tone = kit::Tone::info;
    else if (status == QLatin1String("confirmed") || status == QLatin1String("in_delivery")) tone = kit::Tone::warning;
    else if (status == QLatin1String("delivered")) tone = kit::Tone::success;
    else if (status == QLatin1String("cancelled")) tone = kit::Tone::danger;
    return new kit::Pill(core::tr(QStringLiteral("order_status_") + status), tone);
}

}  // namespace reports::ui
