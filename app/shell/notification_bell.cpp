#include "shell/notification_bell.h"

#include "core/notifications.h"
#include "core/translations.h"
#include "shell/kit_style.h"
#include "shell/navigator.h"
#include "shell/notifications_screen.h"
#include "shell/palette.h"
#include "shell/theme.h"
#include "shell/toast.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>

namespace shell {

namespace {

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
    co_await AppRoute::push(context, standalone(), AppRoute::formWidth);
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
    setFixedSize(44, 44);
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

void NotificationBell::refresh()
{
    count_ = core::NotificationsFeed::instance().badgeCount();
    update();
}

void NotificationBell::fresh(const QList<QJsonObject>& rows)
{
    if (rows.isEmpty()) return;
    if (alertSound())
        alertSound()();
    else
        QApplication::beep();
    toast(this, core::freshNotificationText(rows));
}

QCoro::Task<> NotificationBell::open()
{
    QPointer<NotificationBell> self(this);
    auto standalone = [] { return static_cast<QWidget*>(new NotificationsScreen(false)); };
    auto embedded = [] { return static_cast<QWidget*>(new NotificationsScreen(true)); };
    if (opener())
        co_await opener()(this, standalone, QStringLiteral("notifications"), embedded);
    else
        co_await openAsRoute(this, standalone);
    core::NotificationsFeed::instance().load();
}

void NotificationBell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::color(palette::rowRule));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    kit::paintIcon(p, rect(), icons::bell, metrics::iconSize, palette::color(palette::ink));
    const QString text = badgeText(count_);
    if (text.isEmpty()) return;
    const QFont font = kit::textFont(11, 700);
    const qreal h = 18;
    const qreal w = qMax(h, QFontMetricsF(font).horizontalAdvance(text) + 10);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal x = rtl ? 2 : width() - w - 2;
    const QRectF badge(x, 3, w, h);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(palette::color(palette::errorRed));
    p.drawRoundedRect(badge, h / 2, h / 2);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
}

}  // namespace shell
