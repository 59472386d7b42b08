/*
 * Shows a bell button whose badge follows the shared notifications feed. The constructor attaches
 * to the feed and the destructor detaches; in between, the feed's changed signal runs refresh(),
 * which takes the new count and sizes the button, while newly arrived rows run fresh() for sound
 * and toast. A click runs open(), which shows the page through the installed opener or as a pushed
 * route and then reloads the feed. refresh() and paintEvent() use the same badge geometry and have
 * to be changed together.
 */
#include "shell/notification_bell.h"

#include "core/notifications.h"
#include "core/translations.h"
#include "kit/style.h"
#include "kit/navigator.h"
#include "shell/notifications_screen.h"
#include "kit/palette.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QApplication>
#include <QPainter>
#include <QTextOption>
#include <QPointer>

#include <cmath>

namespace shell {

namespace {

// Shared by all bells and empty until setPageOpener() is called, in which case open() pushes a
// route itself.
NotificationBell::PageOpener& opener()
{
    static NotificationBell::PageOpener o;
    return o;
}

std::function<void()>& alertSound()
{
    static std::function<void()> s;
    return s;
}

QCoro::Task<> openAsRoute(QWidget* context, std::function<QWidget*()> standalone)
{
    co_await kit::AppRoute::push(context, standalone(), kit::AppRoute::formWidth);
}

}  // namespace

QString badgeText(int count)
{
    if (count <= 0) return {};
    if (count >= 100) return QStringLiteral("99+");
    return QString::number(count);
}

void NotificationBell::setPageOpener(PageOpener o) { opener() = std::move(o); }
void NotificationBell::setAlertSound(std::function<void()> sound) { alertSound() = std::move(sound); }

NotificationBell::NotificationBell(QWidget* parent) : QToolButton(parent)
{
    setToolTip(core::tr(QStringLiteral("notifications")));
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    auto& feed = core::NotificationsFeed::instance();
    feed.attach();
    feed.setFresh(this, [this](const QList<QJsonObject>& rows) { fresh(rows); });
    connect(&feed, &core::NotificationsFeed::changed, this, &NotificationBell::refresh);
    connect(this, &QToolButton::clicked, this, [this] { open(); });
    refresh();
}

NotificationBell::~NotificationBell()
{
    auto& feed = core::NotificationsFeed::instance();
    feed.clearFresh(this);  // a newer bell may have taken it over
    feed.detach();
}

namespace {

QFont badgeFont() { return kit::textFont(10, 700); }
constexpr qreal kBadgeHeight = 16;
constexpr int kSide = 44;

qreal badgeWidth(const QString& text)
{
    // Never narrower than high, so a single digit sits in a circle; wider text gets 8 units of
    // room, so 20 of text makes a badge of 28.
    return qMax(kBadgeHeight, QFontMetricsF(badgeFont()).horizontalAdvance(text) + 8);
}

}  // namespace

void NotificationBell::refresh()
{
    count_ = core::NotificationsFeed::instance().badgeCount();
    // The badge starts just past the icon's middle; a wide one widens the
    // button on its end side so that the bell stays uncovered.
    const QString text = badgeText(count_);
    // With a badge of 16 the sum is 22 + 4 + 16 + 1 = 43, so the button stays at 44; with one of
    // 28 it is 55 and the button grows.
    const int wide = text.isEmpty() ? kSide : qMax(kSide, int(std::ceil(kSide / 2.0 + 4 + badgeWidth(text))) + 1);
    setFixedSize(wide, kSide);
    update();
}

void NotificationBell::fresh(const QList<QJsonObject>& rows)
{
    if (rows.isEmpty()) return;
    if (alertSound())
        alertSound()();
    else
        QApplication::beep();
    kit::toast(this, core::freshNotificationText(rows));
}

QCoro::Task<> NotificationBell::open()
{
    QPointer<NotificationBell> self(this);
    auto standalone = [] { return static_cast<QWidget*>(new NotificationsScreen(false)); };
    auto embedded = [] { return static_cast<QWidget*>(new NotificationsScreen(true)); };
    // Called through a copy: the opener may be replaced while the page it
    // opened is still showing, and a capturing opener must outlive its run.
    const PageOpener open = opener();
    if (open)
        co_await open(this, standalone, QStringLiteral("notifications"), embedded);
    else
        co_await openAsRoute(this, standalone);
    // Runs after the opened page has closed and touches no member, so it does not depend on the
    // bell still existing.
    core::NotificationsFeed::instance().load();
}

void NotificationBell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right to left, the icon keeps to the right edge and the badge extends leftwards. At width 55
    // with a badge of 28 the icon spans 11 to 55 and the badge 1 to 29; left to right they span 0
    // to 44 and 26 to 54.
    const QRectF iconBox(rtl ? width() - kSide : 0, 0, kSide, kSide);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::palette::color(kit::palette::rowRule));
        p.drawEllipse(iconBox.adjusted(2, 2, -2, -2));
    }
    kit::paintIcon(p, iconBox, kit::icons::bell, kit::metrics::iconSize, kit::palette::color(kit::palette::ink));
    const QString text = badgeText(count_);
    if (text.isEmpty()) return;
    const qreal w = badgeWidth(text);
    const qreal start = kSide / 2.0 + 4;
    const QRectF badge(rtl ? width() - start - w : start, 5, w, kBadgeHeight);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(kit::palette::color(kit::palette::errorRed));
    p.drawRoundedRect(badge, kBadgeHeight / 2, kBadgeHeight / 2);
    p.setFont(badgeFont());
    p.setPen(Qt::white);
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::LeftToRight);  // "99+" in right-to-left layouts too
    // U+200E is an invisible left-to-right mark; with it after the text, the plus sign is not the
    // last character and keeps its place behind the digits.
    kit::drawText(p, badge, text + QChar(0x200E), option);
}

}  // namespace shell
