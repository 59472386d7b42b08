/*
 * Creates a round button as a child of a page and keeps it in the page's corner without a layout.
 * A helper object owned by the button filters the page's events and moves the button again
 * whenever the page's size, direction or visibility changes.
 */
#include "kit/floating_button.h"

#include "kit/palette.h"
#include "kit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace kit {

namespace {

class RoundButton : public QAbstractButton {
public:
    RoundButton(char32_t icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette::color(palette::accent);
        if (isDown()) fill = fill.darker(115);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(fill.darker(140), 2));
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        // The glyph is rendered for the screen's pixel ratio and drawn into a 24 by 24 logical
        // square, so it stays sharp on dense displays.
        const QPixmap glyph = iconPixmap(icon_, 24, Qt::white, devicePixelRatioF());
        p.drawPixmap(QRectF((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24), glyph, QRectF(glyph.rect()));
    }

private:
    char32_t icon_;
};

// Keeps the button at the bottom end corner of its page.
class CornerKeeper : public QObject {
public:
    // Being a child of the button, the keeper is deleted with it, and Qt then drops the event
    // filter from the page.
    CornerKeeper(QWidget* button, QWidget* page, int margin) : QObject(button), button_(button), margin_(margin)
    {
        page->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange
            || event->type() == QEvent::Show)
            place();
        // The event is passed on, so the page still handles it itself.
        return QObject::eventFilter(watched, event);
    }
    void place()
    {
        QWidget* page = button_ ? button_->parentWidget() : nullptr;
        if (!page) return;
        // On a page of 400 by 600 with a margin of 16, the button of 56 goes to x 328 and y 528;
        // right to left, x is 16.
        const int x = page->layoutDirection() == Qt::RightToLeft ? margin_ : page->width() - button_->width() - margin_;
        button_->move(x, page->height() - button_->height() - margin_);
        button_->raise();
    }

private:
    QPointer<QWidget> button_;
    int margin_;
};

}  // namespace

QAbstractButton* floatingButton(QWidget* page, char32_t icon, std::function<void()> onTap, int margin)
{
    auto* button = new RoundButton(icon, page);
    // The size must be set before the first placing, which reads it.
    button->setFixedSize(56, 56);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QAbstractButton::clicked, button, [onTap] {
        if (onTap) onTap();
    });
    auto* keeper = new CornerKeeper(button, page, margin);
    keeper->place();
    // A child added to a page that is already visible stays hidden until it is shown explicitly.
    button->show();
    return button;
}

}  // namespace kit
