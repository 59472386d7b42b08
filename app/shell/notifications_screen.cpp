/*
 * Builds the list of today's events and notifications and opens the page a tapped row leads to.
 * The screen stays attached to the shared feed for its lifetime and rebuilds the whole list from
 * it on each changed signal, so a row carries no state beyond a copy of its JSON object. Taps find
 * their pages through the process-wide NotificationPages, which have to be installed before a tap
 * can open anything. loading_ only chooses between the spinner and the empty text, and falls once
 * the first load has ended.
 */
#include "shell/notifications_screen.h"

#include "core/session.h"
#include "core/translations.h"
#include "kit/layout.h"
#include "kit/style.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/theme.h"
#include "kit/text_labels.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace shell {

namespace {

constexpr char32_t kBack = 0xE048;
constexpr char32_t kReadAll = 0xE38E;
constexpr char32_t kEvent = 0xE343;
constexpr QRgb kEventFill = 0xFFFFF8E1;
constexpr QRgb kEventAvatar = 0xFFFFECB3;
constexpr QRgb kEventIcon = 0xFFFF8F00;
constexpr QRgb kEventDot = 0xFFFFC107;

// One set for the whole process, with no builders until setNotificationPages() is called; taps
// that need a missing builder open nothing.
NotificationPages& pages()
{
    static NotificationPages p;
    return p;
}

QLabel* textLabel(const QString& text, int px, int weight, QRgb color)
{
    auto* label = new kit::PlainLabel(text);
    label->setFont(kit::textFont(px, weight));
    kit::pinTextColor(label, kit::palette::color(color));
    label->setWordWrap(true);
    // Clicks pass through the label to the widget below, so that a Row takes the tap wherever its
    // text is hit.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A filled circle: the avatar of a row (with its icon) or the small dot at
// its end.
class Disc final : public QWidget {
public:
    Disc(int side, const QColor& fill, std::optional<char32_t> icon = std::nullopt, const QColor& iconColor = {})
        : fill_(fill), icon_(icon), iconColor_(iconColor)
    {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawEllipse(QRectF(rect()));
        // The icon takes half the disc's side, 20 in an avatar of 40. Without an icon only the
        // filled circle is drawn, which is how dot() uses the class.
        if (icon_) kit::paintIcon(p, rect(), *icon_, width() / 2, iconColor_);
    }

private:
    QColor fill_;
    std::optional<char32_t> icon_;
    QColor iconColor_;
};

QWidget* avatar(char32_t icon, const QColor& background, const QColor& foreground)
{
    return new Disc(40, background, icon, foreground);
}

QWidget* dot(const QColor& color) { return new Disc(8, color); }

// A list row: filled with its colour, tapped as a whole.
class Row final : public QWidget {
public:
    Row(const QColor& fill, std::function<void()> onTap) : fill_(fill), onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The fill may be translucent or fully transparent, as for unread and read notifications,
        // so white goes underneath to make the row's colour independent of what lies behind it.
        p.fillRect(rect(), Qt::white);
        p.fillRect(rect(), fill_);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The tap counts on release and only inside the row, so dragging off the row before
        // letting go cancels it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    QColor fill_;
    std::function<void()> onTap_;
};

QWidget* divider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // The line is nothing but its background: without the automatic fill the palette colour set
    // below would not be painted.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, kit::palette::color(kit::palette::rowRule));
    line->setPalette(pal);
    return line;
}

QToolButton* iconButton(char32_t icon, const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setIcon(kit::icon(icon, 22, kit::palette::color(kit::palette::ink)));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(44, 44);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip);
    return button;
}

// The bar of a page of its own: back, the bold title and the actions.
QWidget* appBar(QWidget* page, const QString& title, QWidget* action)
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setFixedHeight(56);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    bar->setPalette(pal);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(4);
    auto* back = iconButton(kBack, core::tr(QStringLiteral("ac_back")));
    QObject::connect(back, &QToolButton::clicked, page, [page] { kit::Navigator::popFrom(page); });
    row->addWidget(back);
    row->addWidget(textLabel(title, 20, 700, kit::palette::ink), 1);
    if (action) row->addWidget(action);
    return bar;
}

// A feature's screen as a page of its own: a bar with back and the title
// above it (the AI features tab, the analytics screen).
QWidget* titledPage(const QString& name, const QString& titleKey, QWidget* content)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(appBar(page, core::tr(titleKey), nullptr));
    col->addWidget(content, 1);
    return page;
}

// The customer an event is about: "customer.id", or "customerId" beside it.
QString eventCustomerId(const QJsonObject& event)
{
    // A missing or non-object "customer" turns into an empty object here, so the chain needs no
    // checks. An empty nested id falls through to the flat one: {"customer": {"id": ""},
    // "customerId": "c7"} gives "c7". An id that is not a string is ignored, and with no usable id
    // the result is empty, which tapEvent() takes as nothing to open.
    const QJsonValue nested = event.value(QStringLiteral("customer")).toObject().value(QStringLiteral("id"));
    if (nested.isString() && !nested.toString().isEmpty()) return nested.toString();
    const QJsonValue flat = event.value(QStringLiteral("customerId"));
    return flat.isString() ? flat.toString() : QString();
}

}  // namespace

// Replaces the whole set: a builder left empty in p is gone even if an earlier call supplied it.
void setNotificationPages(NotificationPages p) { pages() = std::move(p); }
const NotificationPages& notificationPages() { return pages(); }

// The page is built anew for each call and handed over to the caller, which has to show or delete
// it. The builder is checked before the titled page is made, so null comes back without a
// half-built page left behind.
QWidget* buildTargetPage(const core::NotificationTarget& target)
{
    const NotificationPages& p = pages();
    switch (target.kind) {
    case core::NotificationTarget::Kind::Order:
        return p.order ? p.order(target.orderId) : nullptr;
    case core::NotificationTarget::Kind::Analytics:
        return p.analytics ? titledPage(QStringLiteral("analyticsPage"), QStringLiteral("analytics"), p.analytics()) : nullptr;
    case core::NotificationTarget::Kind::AiPage:
        return p.aiTab ? titledPage(QStringLiteral("aiPage"), QStringLiteral("tab_ai"), p.aiTab()) : nullptr;
    }
    return nullptr;
}

NotificationsScreen::NotificationsScreen(bool embedded, QWidget* parent) : QWidget(parent), embedded_(embedded)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, embedded ? kit::palette::color(kit::palette::page) : QColor(Qt::white));
    setPalette(pal);
    // Lets the screen take keyboard focus by click or tab, which it needs for F5 to reach
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);

    readAll_ = new QPushButton(kit::icon(kReadAll, 18, kit::palette::color(kit::palette::accent)),
                               core::tr(QStringLiteral("read_all")));
    readAll_->setObjectName(QStringLiteral("readAllButton"));
    kit::setButtonKind(readAll_, kit::ButtonKind::text);
    connect(readAll_, &QPushButton::clicked, this, [] { core::NotificationsFeed::instance().readAll(); });

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long texts wrap instead of needing the
    // horizontal bar that is switched off below.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* col = new QVBoxLayout(this);
    col->setSpacing(0);
    if (embedded) {
        col->setContentsMargins(16, 8, 16, 16);
        auto* top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 8);
        auto* back = iconButton(kBack, core::tr(QStringLiteral("ac_back")));
        connect(back, &QToolButton::clicked, this, [this] {
            // The embedded screen may be the only page of its navigator or stand outside one; back
            // then does nothing.
            if (kit::Navigator* nav = kit::Navigator::of(this); nav && nav->canPop()) kit::Navigator::popFrom(this);
        });
        top->addWidget(back);
        top->addStretch(1);
        top->addWidget(readAll_);
        col->addLayout(top);
        col->addWidget(new kit::Panel(scroll_), 1);
    } else {
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(appBar(this, core::tr(QStringLiteral("notifications")), readAll_));
        col->addWidget(divider());
        col->addWidget(scroll_, 1);
    }

    auto& feed = core::NotificationsFeed::instance();
    // Paired with the detach() in the destructor. Bells attach to the same feed, so a missing or
    // doubled call here would upset a balance that others share.
    feed.attach();
    connect(&feed, &core::NotificationsFeed::changed, this, &NotificationsScreen::rebuild);
    // Shows at once what the feed already holds, perhaps from the bell's polling; with nothing
    // there, loading_ is still true and the spinner appears.
    rebuild();
    // Not awaited, since a constructor cannot wait; the rest of firstLoad() runs after
    // construction, from the event loop, if the loads have to wait.
    firstLoad();
}

NotificationsScreen::~NotificationsScreen() { core::NotificationsFeed::instance().detach(); }

QCoro::Task<> NotificationsScreen::firstLoad()
{
    // The screen can be closed while the load runs, and the coroutine would then resume with a
    // dangling this. Members may be touched only after the check that follows the wait.
    QPointer<NotificationsScreen> self(this);
    co_await refresh();
    if (!self) co_return;
    loading_ = false;
    // Needed even though the feed's signal also rebuilds: any rebuild during the load still saw
    // loading_ as true, and an empty list would keep its spinner.
    rebuild();
}

QCoro::Task<> NotificationsScreen::refresh()
{
    auto& feed = core::NotificationsFeed::instance();
    // Both loads are started before either is awaited, so they overlap instead of adding up their
    // waiting times.
    auto notifications = feed.load();
    auto events = feed.loadEvents();
    co_await std::move(notifications);
    co_await std::move(events);
}

void NotificationsScreen::keyPressEvent(QKeyEvent* event)
{
    // The desktop's stand-in for the pull-down gesture.
    if (event->key() == Qt::Key_F5) {
        // Not awaited: the new rows arrive through the feed's changed signal and rebuild().
        refresh();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NotificationsScreen::rebuild()
{
    const auto& feed = core::NotificationsFeed::instance();
    // The same number the bell shows, so the button is visible exactly when the bell would have a
    // badge.
    readAll_->setVisible(feed.badgeCount() >= 1);

    // The content widget is replaced below, so the position is kept here and put back at the end;
    // otherwise a poll could throw the reader back to the top.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // These pointers belong to the old content, which is about to be deleted; callers of rows()
    // must not keep them across a rebuild.
    rows_.clear();
    // A row may be the sender of the change that led here: the old content
    // goes once the event is handled.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("notificationsContent"));
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The empty state needs both lists empty; a single event of today is enough to show the list,
    // even while the first load is running.
    if (feed.items().isEmpty() && feed.todayEvents().isEmpty()) {
        if (loading_) {
            col->addStretch(1);
            col->addWidget(new kit::Spinner(kit::palette::color(kit::palette::accent), 28, 3), 0, Qt::AlignCenter);
            col->addStretch(1);
        } else {
            auto* empty = textLabel(core::tr(QStringLiteral("no_notifications")), 16, 400, kit::palette::muted);
            empty->setObjectName(QStringLiteral("emptyText"));
            empty->setAlignment(Qt::AlignCenter);
            col->addStretch(1);
            col->addWidget(empty);
            col->addStretch(1);
        }
    } else {
        bool first = true;
        // Puts a divider before each row but the first, so three rows get two lines. Dividers stay
        // out of rows_, whose indexes therefore count rows alone, events first.
        auto add = [&](QWidget* row) {
            if (!first) col->addWidget(divider());
            first = false;
            rows_.append(row);
            col->addWidget(row);
        };
        for (const QJsonObject& event : feed.todayEvents()) add(eventRow(event));
        for (const QJsonObject& row : feed.items()) add(notificationRow(row));
        // Takes up the spare height, so that a short list stays at the top instead of spreading
        // its rows.
        col->addStretch(1);
    }
    content_->setAutoFillBackground(false);
    scroll_->setWidget(content_);
    scroll_->viewport()->setAutoFillBackground(false);
    content_->setAttribute(Qt::WA_TranslucentBackground);
    // Qt clamps the value to the bar's range, so a position beyond the end of a shorter list is
    // not kept.
    scroll_->verticalScrollBar()->setValue(scrolled);
}

QWidget* NotificationsScreen::eventRow(const QJsonObject& event)
{
    QPointer<NotificationsScreen> self(this);
    // The event is captured by value: the row must still know its data after the feed has replaced
    // its own list. The guarded pointer makes a tap without a living screen do nothing.
    auto* row = new Row(kit::palette::color(kEventFill), [self, event] {
        if (self) self->tapEvent(event);
    });
    row->setObjectName(QStringLiteral("eventRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(14);
    line->addWidget(avatar(kEvent, kit::palette::color(kEventAvatar), kit::palette::color(kEventIcon)), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(event.value(QStringLiteral("title")).toString(), 16, 700, kit::palette::ink));
    const QString name = event.value(QStringLiteral("customer")).toObject().value(QStringLiteral("name")).toString();
    // An event without a customer name still gets a second line, the general text for today's
    // events.
    texts->addWidget(textLabel(name.isEmpty() ? core::tr(QStringLiteral("home_event_today")) : name, 14, 400,
                               kit::palette::muted));
    line->addLayout(texts, 1);
    line->addWidget(dot(kit::palette::color(kEventDot)), 0, Qt::AlignVCenter);
    return row;
}

QWidget* NotificationsScreen::notificationRow(const QJsonObject& data)
{
    // Only a JSON true counts as read; a missing field, null or the string "true" all leave the
    // row unread, with its tint, bold title and dot.
    const bool unread = data.value(QStringLiteral("isRead")) != QJsonValue(true);
    QColor tint = kit::palette::color(kit::palette::accent);
    // Four percent of the accent colour, which Row paints over white, gives the faint ground of an
    // unread row.
    tint.setAlphaF(0.04);
    QPointer<NotificationsScreen> self(this);
    auto* row = new Row(unread ? tint : QColor(Qt::transparent), [self, data] {
        if (self) self->tapNotification(data);
    });
    row->setObjectName(unread ? QStringLiteral("unreadRow") : QStringLiteral("readRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(14);
    const core::NotificationLook look = core::notificationLook(data.value(QStringLiteral("type")).toString());
    line->addWidget(avatar(look.icon, look.background, look.foreground), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(data.value(QStringLiteral("title")).toString(), 16, unread ? 700 : 500, kit::palette::ink));
    const QJsonValue body = data.value(QStringLiteral("body"));
    // A missing or empty body adds no label, so the layout has no blank line between title and
    // time.
    if (body.isString() && !body.toString().isEmpty())
        texts->addWidget(textLabel(body.toString(), 14, 400, kit::palette::ink));
    const QString created = data.value(QStringLiteral("createdAt")).toString();
    // Read with milliseconds first, then without. A time that cannot be read either way leaves the
    // line out, and the row is shown all the same.
    QDateTime time = QDateTime::fromString(created, Qt::ISODateWithMs);
    if (!time.isValid()) time = QDateTime::fromString(created, Qt::ISODate);
    if (time.isValid()) texts->addWidget(textLabel(core::relativeTime(time), 13, 400, kit::palette::muted));
    line->addLayout(texts, 1);
    if (unread) line->addWidget(dot(kit::palette::color(kit::palette::accent)), 0, Qt::AlignVCenter);
    return row;
}

// The row is taken by value, so the coroutine owns its copy: marking it read may rebuild the list
// and discard the widget whose lambda held the original.
QCoro::Task<> NotificationsScreen::tapNotification(QJsonObject row)
{
    core::NotificationsFeed::instance().markRead(row);  // not awaited
    const auto target = core::notificationTarget(row.value(QStringLiteral("type")).toString(),
                                                 row.value(QStringLiteral("orderId")));
    // A notification that leads nowhere is still marked as read, because that happened above.
    if (!target) co_return;
    QWidget* page = buildTargetPage(*target);
    if (!page) co_return;
    // The analytics screen is a workspace: it takes the whole width, as its
    // tab does, so its tab row and figures keep the room they are laid out for.
    const qreal width = target->kind == core::NotificationTarget::Kind::Analytics ? kit::AppRoute::unlimited
                                                                                  : kit::AppRoute::detailWidth;
    co_await kit::AppRoute::push(this, page, width);
}

QCoro::Task<> NotificationsScreen::tapEvent(QJsonObject event)
{
    const QString id = eventCustomerId(event);
    // The customer's card opens only for users who have the "customers" tab; for others the tap
    // has no effect, as with an event that names no customer.
    if (id.isEmpty() || !core::Session::instance().tabs().contains(QStringLiteral("customers"))) co_return;
    if (!pages().customer) co_return;
    QWidget* page = pages().customer(id);
    if (!page) co_return;
    // Nothing after this wait uses the screen, so the coroutine can end normally even if the
    // screen goes while the card is open.
    co_await kit::AppRoute::push(this, page, kit::AppRoute::detailWidth);
}

}  // namespace shell
