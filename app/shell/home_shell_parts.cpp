/*
 * Provides the narrow window's app bar, a clickable text row, a placeholder page and helpers that
 * swap or retire widgets. The bar holds an optional leading button, the title and a nested row of
 * actions, and recomputes the title's minimum width when its text or the bar's size changes. With
 * automatic back switched on, it looks up its route on being shown and adds a back button if
 * another page lies beneath. Replaced widgets go through discardWidget, which takes them out of
 * sight at once and deletes them later.
 */
#include "shell/home_shell_parts.h"

#include "kit/style.h"
#include "kit/text.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/text_labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

namespace {

QToolButton* barButton(char32_t icon, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(kit::icon(icon, 22, kit::palette::color(kit::palette::ink)));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

ShellAppBar::ShellAppBar(const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appBar"));
    setFixedHeight(56);
    row_ = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the separator line that paintEvent draws
    // there.
    row_->setContentsMargins(8, 0, 8, 1);
    row_->setSpacing(8);
    const kit::TextStyle style = kit::textStyle(kit::TextRole::titleLarge).withWeight(700);
    title_ = new kit::TextLine(title, style.font(), style.color, this);
    title_->setObjectName(QStringLiteral("appBarTitle"));
    row_->addSpacing(8);
    // Stretch 1 gives the title the spare width, which pushes the actions to the far end.
    row_->addWidget(title_, 1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(4);
    row_->addLayout(actions_);
}

void ShellAppBar::setTitle(const QString& title)
{
    title_->setText(title);
    // A new text needs a new minimum: in a bar 400 wide, a title 120 wide gets 121, while one 300
    // wide is capped at 160.
    keepTitle();
}

// The title keeps its whole width up to two fifths of the bar; the actions
// give up room first.
void ShellAppBar::keepTitle() { title_->setMinimumWidth(std::min(title_->naturalWidth() + 1, width() * 2 / 5)); }

void ShellAppBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    keepTitle();
}
QString ShellAppBar::title() const { return title_->text(); }

// Replaces an earlier leading button. That one is deleted later, not here, so its own click
// handler may call this. An empty onTap gives a button that does nothing.
QToolButton* ShellAppBar::setLeading(char32_t icon, const QString& tooltip, std::function<void()> onTap)
{
    if (leading_) {
        discardWidget(leading_);
        leading_ = nullptr;
    }
    leading_ = barButton(icon, tooltip, this);
    connect(leading_, &QToolButton::clicked, this, [onTap] { if (onTap) onTap(); });
    row_->insertWidget(0, leading_);
    return leading_;
}

void ShellAppBar::setAutoBack(bool on)
{
    autoBack_ = on;
    updateBack();
}

void ShellAppBar::addAction(QWidget* action) { actions_->addWidget(action, 0, Qt::AlignVCenter); }

void ShellAppBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateBack();
}

// Runs again on each show, because the bar may be built before it sits in a route. An existing
// leading button wins, so a custom one is kept and repeated shows add no second one.
void ShellAppBar::updateBack()
{
    if (!autoBack_ || leading_) return;
    kit::Route* route = kit::Navigator::routeOf(this);
    kit::Navigator* nav = route ? route->navigator() : nullptr;
    // Below 1 covers both the bottom route (0), which has nothing to go back to, and a route not
    // in the list (-1).
    if (!nav || nav->routes().indexOf(route) < 1) return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    setLeading(rtl ? kit::icons::chevronRight : kit::icons::chevronLeft, QString(), [this] { kit::Navigator::backFrom(this); });
}

void ShellAppBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, height() - 1, width(), 1), kit::palette::color(kit::palette::line));
}

TextRowButton::TextRowButton(const QString& text, const Look& look, QWidget* parent) : QAbstractButton(parent), look_(look)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Hover repaints the row when the pointer enters or leaves, which paintEvent needs to keep its
    // underMouse test current.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(look.height);
}

void TextRowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look_.hover);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect box = rect().adjusted(12, 0, -12, 0);
    if (look_.endIcon) {
        // QRect::right() is the last pixel inside, hence 15 for a 16 wide icon. In a left-to-right
        // row 200 wide, the box spans 12 to 187, the icon 172 to 187, and the text then ends at
        // 163, leaving a gap of 8.
        const QRect icon = rtl ? QRect(box.left(), 0, 16, height()) : QRect(box.right() - 15, 0, 16, height());
        kit::paintIcon(p, icon, *look_.endIcon, 16, look_.endIconColor);
        box = rtl ? box.adjusted(24, 0, 0, 0) : box.adjusted(0, 0, -24, 0);
    }
    p.setFont(look_.font);
    p.setPen(look_.text);
    kit::drawText(p, box, Qt::AlignVCenter | kit::readingAlign(this, false),
                  QFontMetrics(look_.font).elidedText(text(), Qt::ElideRight, box.width()));
}

void replaceWidget(QLayout* layout, QWidget* old, QWidget* next)
{
    // The layout hands back the item that held the old widget, and the caller must delete it. If
    // the old widget isn't in the layout, the result is null and nothing is placed, yet the old
    // widget is still discarded.
    delete layout->replaceWidget(old, next);
    discardWidget(old);
}

void discardWidget(QWidget* widget)
{
    if (!widget) return;
    widget->hide();
    // Until the deferred deletion runs, the widget still exists in the object tree. Clearing its
    // name and those of its descendants stops a lookup by name from finding it instead of its
    // successor.
    widget->setObjectName(QString());
    for (QObject* part : widget->findChildren<QObject*>())
        if (!part->objectName().isEmpty()) part->setObjectName(QString());
    widget->deleteLater();
}

// The page is returned without a parent, so the caller must take ownership.
QWidget* namedPlaceholderPage(char32_t icon, const QString& title, bool withBar)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("placeholderPage"));
    page->setProperty("placeholderTitle", title);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (withBar) {
        auto* bar = new ShellAppBar(title, page);
        bar->setAutoBack(true);
        layout->addWidget(bar);
    }
    layout->addStretch(1);
    auto* glyph = kit::iconLabel(icon, 40, kit::palette::color(kit::palette::muted), page);
    glyph->setAlignment(Qt::AlignCenter);
    layout->addWidget(glyph, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto* label = new kit::PlainLabel(title, page);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    kit::applyTextStyle(label, kit::textStyle(kit::TextRole::titleLarge).withColor(kit::palette::color(kit::palette::muted)));
    layout->addWidget(label);
    layout->addStretch(1);
    return page;
}

}  // namespace shell
