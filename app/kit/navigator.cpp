/*
 * Keeps pages and dialogs as a stack of child widgets and gives each push a result that a
 * coroutine can await. A push puts a route on top, shows it and waits for its Completion; closing
 * it goes through finish(), which takes it off the stack, completes the result, shows what lies
 * below and deletes the route later. Waiting code resumes from the event loop, so it runs after
 * the closing is done. Modal routes use the same stack but leave the routes below visible. The
 * static helpers find a navigator by walking up the parents of a context widget, and a temporary
 * one is laid over the window when there is none.
 */
#include "kit/navigator.h"

#include "kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace kit {

// ---- Completion ------------------------------------------------------------

struct CompletionState {
    // Optional, so that a route closed with an empty QVariant still counts as completed.
    std::optional<QVariant> value;
    std::vector<std::coroutine_handle<>> waiters;
};

Completion::Completion() : state_(std::make_shared<CompletionState>()) {}

void Completion::complete(const QVariant& value)
{
    if (state_->value) return;
    state_->value = value;
    // The handles are taken out of the state so that each is queued for one resume; resuming a
    // coroutine that is not suspended is undefined.
    auto waiters = std::move(state_->waiters);
    state_->waiters.clear();
    for (auto handle : waiters) {
        // Resume from the event loop so the code that completed (a pop, a
        // close) finishes before the awaiting code goes on.
        QTimer::singleShot(0, qApp, [handle] { handle.resume(); });
    }
}

bool Completion::isCompleted() const { return state_->value.has_value(); }

QVariant Completion::value() const { return state_->value.value_or(QVariant()); }

// A result that is already there is taken without suspending, so such an await goes on at once and
// not through the event loop.
bool Completion::Awaiter::await_ready() const noexcept { return state->value.has_value(); }

void Completion::Awaiter::await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }

QVariant Completion::Awaiter::await_resume() const { return state->value.value_or(QVariant()); }

namespace {

QColor col(QRgb v) { return palette::color(v); }

// The barrier of dialogs: black at 54 %.
constexpr QRgb kBarrier = 0x8A000000;

// A navigator laid over the whole window for a route pushed from a widget
// that has no navigator above it; it removes itself when emptied.
Navigator* overlayNavigatorFor(const QWidget* context);

// Keeps an overlay navigator as large as its window: the overlay is in no layout, so nothing else
// would resize it. The follower is the overlay's child and goes away with it.
class OverlayFollower : public QObject {
public:
    OverlayFollower(QWidget* window, Navigator* overlay) : QObject(overlay), window_(window), overlay_(overlay)
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Resize && overlay_)
            overlay_->setGeometry(window_->rect());
        // The event is only watched, so the window still handles its own resize.
        return false;
    }

private:
    QPointer<QWidget> window_;
    QPointer<Navigator> overlay_;
};

Navigator* overlayNavigatorFor(const QWidget* context)
{
    QWidget* window = context ? const_cast<QWidget*>(context)->window() : nullptr;
    if (!window) return nullptr;
    auto* overlay = new Navigator(window);
    overlay->setObjectName(QStringLiteral("overlayNavigator"));
    overlay->setGeometry(window->rect());
    new OverlayFollower(window, overlay);
    // The signal comes after the route has left the stack, so no previous route means the stack is
    // empty. The overlay is emitting at this moment, hence deleteLater() and not delete.
    QObject::connect(overlay, &Navigator::popped, overlay, [overlay](Route*, Route* previous) {
        if (!previous) overlay->deleteLater();
    });
    overlay->show();
    overlay->raise();
    return overlay;
}

// With `root` the outermost navigator is taken, otherwise the nearest. The overlay is made only
// when the walk up the parents finds none, and the result is null only when the context is null.
Navigator* navigatorOrOverlay(const QWidget* context, bool root)
{
    Navigator* nav = root ? Navigator::rootOf(context) : Navigator::of(context);
    return nav ? nav : overlayNavigatorFor(context);
}

// Pushes the route, or drops it (completing with no result) when there is
// no navigator at all (a context without a window).
QCoro::Task<QVariant> pushOrDrop(Navigator* nav, Route* route)
{
    if (!nav) {
        // The page is the route's child by now, directly or through the card, so it is deleted
        // along with the route.
        route->deleteLater();
        // The lambda captures nothing, so the coroutine does not depend on the lambda object,
        // which is gone at the end of the statement.
        return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    }
    return nav->pushRoute(route);
}

}  // namespace

// ---- Route -----------------------------------------------------------------

Route::Route(QWidget* page, bool opaque) : page_(page), opaque_(opaque)
{
    if (opaque) setAutoFillBackground(true);
    if (page) {
        page->setParent(this);
        // setParent() hides a widget, so the page is shown again here; it appears on screen
        // together with the route.
        page->show();
    }
}

// Null until pushRouteNow() has made the route a child of a navigator.
Navigator* Route::navigator() const { return qobject_cast<Navigator*>(parentWidget()); }

void Route::layoutPage()
{
    if (page_) page_->setGeometry(rect());
}

void Route::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPage();
}

// ---- AppRoute --------------------------------------------------------------

AppRoute::AppRoute(QWidget* page, qreal maxWidth) : Route(page, true), maxWidth_(maxWidth)
{
    // paintEvent() draws the whole background, so the automatic fill set by Route is turned off.
    // isOpaque() stays true, and the routes below are still hidden.
    setAutoFillBackground(false);
}

QCoro::Task<QVariant> AppRoute::push(QWidget* context, QWidget* page, qreal maxWidth)
{
    return pushOrDrop(navigatorOrOverlay(context, false), new AppRoute(page, maxWidth));
}

// Chooses the mode anew at each layout. An infinite maximum fills the area, an InlineRoutes
// ancestor gives a card, and otherwise the width decides: with a maximum of 640, an area 600 wide
// is filled, while one 1000 wide gets a column starting at (1000 - 640) / 2 = 180.
void AppRoute::layoutPage()
{
    if (!page()) return;
    const QRect area = rect();
    bool inline_ = false;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<InlineRoutes*>(w)) {
            inline_ = true;
            break;
        }
        // A window can have a parent widget too, so the search stops here and does not go on into
        // another window.
        if (w->isWindow()) break;
    }
    QPalette pal = palette();
    if (std::isinf(maxWidth_)) {
        mode_ = Mode::fill;
        page()->setGeometry(area);
    } else if (inline_) {
        mode_ = Mode::card;
        // One pixel on each side is left free for the border that paintEvent() draws.
        const QRect inner = area.adjusted(1, 1, -1, -1);
        const int w = int(qMin<qreal>(maxWidth_, inner.width()));
        // Mirrors the card's page for right-to-left layouts. In an area 900 wide with a maximum of
        // 640, the page starts at x = 1 from left to right and at x = 259 from right to left.
        const QRect r = QStyle::visualRect(layoutDirection(), inner, QRect(inner.topLeft(), QSize(w, inner.height())));
        page()->setGeometry(r);
        // Clipped to the card's rounded corners.
        QPainterPath path;
        // A mask is in the page's own coordinates, while the rounded outline belongs to the whole
        // route, so the outline is shifted back by the page's position.
        path.addRoundedRect(QRectF(area).translated(-r.topLeft()), metrics::cardRadius, metrics::cardRadius);
        page()->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else if (area.width() <= maxWidth_) {
        mode_ = Mode::fill;
        // A mask left from an earlier card layout would go on cutting the page's corners.
        page()->clearMask();
        page()->setGeometry(area);
    } else {
        mode_ = Mode::column;
        page()->clearMask();
        const int w = int(maxWidth_);
        page()->setGeometry(QRect(area.left() + (area.width() - w) / 2, area.top(), w, area.height()));
    }
    // The page background: white on a card, the page colour otherwise.
    pal.setColor(QPalette::Window, col(mode_ == Mode::card ? palette::white : palette::page));
    setPalette(pal);
    update();
}

void AppRoute::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (mode_ == Mode::card) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(col(palette::line), 1));
        p.setBrush(col(palette::white));
        // The half-pixel inset puts the one-pixel pen on whole pixels and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), metrics::cardRadius, metrics::cardRadius);
        return;
    }
    p.fillRect(rect(), col(palette::page));
    if (mode_ == Mode::column && page()) {
        const QRect r = page()->geometry();
        p.setPen(col(palette::line));
        // QRect::right() is the last column inside the rectangle, so both lines lie just outside
        // the page and are not covered by it. A page 640 wide at x = 180 has its lines at 179 and
        // 820.
        p.drawLine(r.left() - 1, r.top(), r.left() - 1, r.bottom());
        p.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom());
    }
}

// ---- ModalRoute ------------------------------------------------------------

namespace {

// The white card of a modal: rounded, 1-wide line border.
class ModalCard : public QFrame {
public:
    ModalCard(int radius, bool sheet) : radius_(radius), sheet_(sheet)
    {
        setObjectName(QStringLiteral("modalCard"));
        setAttribute(Qt::WA_StyledBackground, false);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, col(palette::white));
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (sheet_) {
            // Top corners rounded, bottom corners square.
            path.moveTo(r.left(), r.bottom());
            path.lineTo(r.left(), r.top() + radius_);
            // The sharp corner is the control point of the curve, which starts and ends one radius
            // away from it along the two edges.
            path.quadTo(r.topLeft(), QPointF(r.left() + radius_, r.top()));
            path.lineTo(r.right() - radius_, r.top());
            path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius_));
            path.lineTo(r.right(), r.bottom());
            path.closeSubpath();
        } else {
            path.addRoundedRect(r, radius_, radius_);
        }
        p.setPen(QPen(col(palette::line), 1));
        p.setBrush(col(palette::white));
        p.drawPath(path);
    }

private:
    int radius_;
    bool sheet_;
};

// The round close button of a modal: 36 by 36, page-colour fill, muted cross.
class CloseButton : public QToolButton {
public:
    explicit CloseButton(QWidget* parent) : QToolButton(parent)
    {
        setObjectName(QStringLiteral("modalClose"));
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("close"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = col(palette::page);
        if (isDown()) fill = col(palette::line);
        else if (underMouse()) fill = col(palette::rowRule);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setFont(iconFont(20));
        p.setPen(col(palette::muted));
        p.drawText(rect(), Qt::AlignCenter, iconText(icons::close));
    }
};

}  // namespace

// The route starts without a page because the card is made here; setPage() then hands it over as
// the page. Content goes into the card's layout, which makes it the card's child.
ModalRoute::ModalRoute(QWidget* content, const Options& options)
    : Route(nullptr, false), options_(options)
{
    setAttribute(Qt::WA_NoSystemBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    const bool sheet = options.placement == Placement::bottomSheet;
    card_ = new ModalCard(options.radius, sheet);
    card_->setParent(this);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, options.topSpace, 0, options.bottomSpace);
    layout->setSpacing(0);
    if (sheet && options.dragHandle) {
        handle_ = new QWidget(card_);
        handle_->setFixedSize(32, 4);
        handle_->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(palette::css(palette::muted)));
        layout->insertSpacing(0, 0);
        layout->addWidget(handle_, 0, Qt::AlignHCenter);
        layout->addSpacing(16);
    }
    if (content) layout->addWidget(content, 1);
    // A dialog casts a shadow: the route paints it under the card (see
    // paintEvent), as an effect on the card would blur it again at every
    // repaint of its content.
    if (options.closeButton) {
        // The button is in no layout: layoutPage() places it over the content and raises it, so it
        // takes no room from the content.
        close_ = new CloseButton(card_);
        connect(close_, &QToolButton::clicked, this, [this] {
            // Removes this route by name and not the top one, as another route may have been
            // pushed over it. The route is deleted from the event loop, so the click handler can
            // finish.
            if (Navigator* nav = navigator()) nav->removeRoute(this);
        });
        close_->raise();
    }
    setPage(card_);
    // The card is placed again when its content asks for another size.
    card_->installEventFilter(this);
}

bool ModalRoute::eventFilter(QObject* watched, QEvent* event)
{
    // A filter sees the event before the card does, so the placing is queued until the card's
    // layout has handled it. With `this` as context, the call is dropped if the route is deleted
    // first.
    if (watched == card_ && event->type() == QEvent::LayoutRequest) QTimer::singleShot(0, this, [this] { layoutPage(); });
    return Route::eventFilter(watched, event);
}

// Sizes the card from its layout's wish for the width it gets, then limits the height, places the
// card and moves the close button to the top end corner. It runs on each resize of the route and
// after each layout request of the card.
void ModalRoute::layoutPage()
{
    if (!card_) return;
    const QRect before = card_->geometry();
    const QRect area = rect();
    const int m = options_.margin;
    const QRect avail = area.adjusted(m, m, -m, -m);
    if (options_.placement == Placement::bottomSheet) {
        // Full width up to 640, at the bottom; up to 9/16 of the height unless
        // it may take the full height.
        const int w = qMin(area.width(), 640);
        const int maxH = options_.fullHeight ? area.height() : area.height() * 9 / 16;
        QLayout* l = card_->layout();
        // Wrapped text grows taller as it gets narrower, so the height is asked for the final
        // width where the layout supports that.
        int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
        // The wished height is kept between the layout's minimum and maxH. The minimum is itself
        // cut to maxH, since qBound() needs its lower limit not to exceed the upper one: with maxH
        // 450 and a minimum of 500 the sheet is 450 high.
        h = qBound(qMin(l->totalMinimumSize().height(), maxH), h, maxH);
        // QRect::bottom() is the last row inside the area, so one is added to make the sheet touch
        // the lower edge.
        card_->setGeometry(area.left() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h);
    } else {
        // An area 400 wide with margins of 24 leaves 352, so a dialog of 440 shrinks to 352. The
        // lower limit of 0 covers areas smaller than their margins.
        const int w = qMax(0, qMin(options_.width, avail.width()));
        QLayout* l = card_->layout();
        int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
        // The fraction is of the whole area and the margins limit it further. An area 800 high
        // with margins of 24 allows 400 at a fraction of 0.5, but 752 at 1.0.
        const int maxH = qMin(avail.height(), int(area.height() * options_.maxHeightFraction));
        h = qMin(h, maxH);
        card_->setGeometry(avail.left() + (avail.width() - w) / 2, avail.top() + (avail.height() - h) / 2, w, h);
    }
    // The shadow around a dialog's card moves with it.
    if (options_.placement == Placement::dialog && card_->geometry() != before) update();
    if (close_) {
        // Eight pixels from the end edge: on a card 440 wide the 36-pixel button stands at x =
        // 396, or at x = 8 from right to left.
        const int x = layoutDirection() == Qt::RightToLeft ? 8 : card_->width() - 8 - close_->width();
        close_->move(x, 8);
        close_->raise();
    }
}

namespace {

constexpr int kShadowBlur = 24;
constexpr int kShadowOffset = 8;
// Room for the blur and the offset together, 32 pixels, which the shadow needs below the card. The
// same pad is used on the other sides, so paintEvent() has one distance to step back by.
constexpr int kShadowPad = kShadowBlur + kShadowOffset;

// The shadow of a dialog card of the size: drawn once per size with the
// drop-shadow effect itself, on a rounded shape like the card's.
QPixmap cardShadow(QSize size, int radius, qreal dpr)
{
    static QHash<QString, QPixmap> drawn;
    // The pixel ratio is part of the key, so a window moved to a screen of another scale gets a
    // pixmap drawn for it.
    const QString key = QStringLiteral("%1x%2/%3@%4").arg(size.width()).arg(size.height()).arg(radius).arg(dpr);
    if (const auto found = drawn.constFind(key); found != drawn.cend()) return *found;
    const QSize whole = size + QSize(2 * kShadowPad, 2 * kShadowPad);
    // The image is made in device pixels. A card of 440 by 300 needs 504 by 364 with its pads, and
    // 1008 by 728 at a ratio of 2.
    QImage image(whole * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QGraphicsScene scene;
        scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(whole)));
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(kShadowPad, kShadowPad), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // The white shape is drawn into the pixmap as well; the card, a child widget, paints over
        // it.
        QGraphicsPathItem* shape = scene.addPath(path, QPen(Qt::NoPen), QBrush(Qt::white));
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setColor(col(palette::shadow));
        shadow->setBlurRadius(kShadowBlur);
        shadow->setOffset(0, kShadowOffset);
        shape->setGraphicsEffect(shadow);
        QPainter p(&image);
        scene.render(&p, QRectF(QPointF(0, 0), QSizeF(whole)), scene.sceneRect());
    }
    // Each size passed through while a window is resized adds an entry. Emptying the cache above
    // 16 before the insert holds it to 17 pixmaps at most.
    if (drawn.size() > 16) drawn.clear();
    const QPixmap pixmap = QPixmap::fromImage(image);
    drawn.insert(key, pixmap);
    return pixmap;
}

}  // namespace

void ModalRoute::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBarrier));
    // An empty card would give a shadow of nothing but padding, so it is left out.
    if (options_.placement == Placement::dialog && card_ && card_->isVisible() && !card_->size().isEmpty())
        p.drawPixmap(card_->pos() - QPoint(kShadowPad, kShadowPad),
                     cardShadow(card_->size(), options_.radius, devicePixelRatioF()));
}

void ModalRoute::mousePressEvent(QMouseEvent* event)
{
    if (options_.dismissible && !card_->geometry().contains(event->position().toPoint())) {
        // The route stays alive until the event loop deletes it, so returning from this handler is
        // still valid.
        if (Navigator* nav = navigator()) nav->removeRoute(this);
        return;
    }
    QWidget::mousePressEvent(event);
}

// Keys arrive here when the route itself has the focus, or when the focused widget inside it
// leaves them unhandled. pushRouteNow() sees to it that the focus is on one of the two.
void ModalRoute::keyPressEvent(QKeyEvent* event)
{
    if (options_.dismissible && event->key() == Qt::Key_Escape) {
        if (Navigator* nav = navigator()) nav->removeRoute(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Navigator -------------------------------------------------------------

Navigator::Navigator(QWidget* parent) : QWidget(parent) {}

Navigator::~Navigator()
{
    // Nobody waits forever: every route still on the stack completes
    // without a result.
    dying_ = true;
    // The stack is emptied before any result completes, so code that looks at the navigator from
    // here on finds no routes.
    const QList<Route*> routes = routes_;
    routes_.clear();
    for (Route* r : routes) {
        // The routes are child widgets that the base class deletes after this body, and their
        // destroyed signal must not call into a Navigator that is already gone.
        r->disconnect(this);
        r->result_.complete(QVariant());
    }
}

QCoro::Task<QVariant> Navigator::push(QWidget* page)
{
    return pushRoute(new Route(page, true));
}

QCoro::Task<QVariant> Navigator::pushRoute(Route* route)
{
    pushRouteNow(route);
    // The copy shares its state with the route's own result, so the wait goes on working when the
    // route is deleted.
    const Completion done = route->result();
    co_return co_await done.wait();
}

void Navigator::pushRouteNow(Route* route)
{
    if (!route || dying_) return;
    Route* previous = topRoute();
    route->setParent(this);
    route->setGeometry(rect());
    // A hidden widget gets its resize event only when it is shown, so the page is placed directly
    // beforehand.
    route->layoutPage();
    routes_.append(route);
    // A route whose widget is deleted from outside leaves the stack without
    // a result.
    Completion done = route->result_;
    // By the time destroyed is emitted the Route part no longer exists. The pointer therefore
    // serves only for comparing and as an identity in popped, and the result is completed through
    // the copied `done`. Routes closed by finish() do not come here, as it disconnects them.
    connect(route, &QObject::destroyed, this, [this, route, done]() mutable {
        if (dying_ || !routes_.contains(route)) return;
        Route* const before = topRoute();
        routes_.removeAll(route);
        done.complete(QVariant());
        updateVisibility();
        Q_EMIT popped(route, before == route ? topRoute() : before);
    });
    // Read before the route is shown, because showing it may already move the focus into the
    // dialog.
    if (!route->isOpaque()) route->focusBefore_ = window() ? window()->focusWidget() : nullptr;
    route->show();
    route->raise();
    updateVisibility();
    if (!route->isOpaque()) {
        // The keys go to the dialog: to the field it focused as it was shown,
        // else to the route itself.
        QWidget* focused = window() ? window()->focusWidget() : nullptr;
        if (!focused || !route->isAncestorOf(focused)) route->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT pushed(route, previous);
}

void Navigator::pop(const QVariant& result)
{
    if (Route* top = topRoute()) finish(top, result, true);
}

bool Navigator::maybePop(const QVariant& result)
{
    if (!canPop()) return false;
    pop(result);
    return true;
}

namespace {

// Holds a page's back rule; a child of the page, so it goes with it.
class BackRule final : public QObject {
public:
    BackRule(QWidget* page, std::function<void()> close) : QObject(page), close(std::move(close))
    {
        // The class has no Q_OBJECT, so findChild() cannot tell it by type from other QObject
        // children. The object name is what singles out the rule.
        setObjectName(QStringLiteral("kitBackRule"));
    }
    std::function<void()> close;
};

}  // namespace

void setBackRule(QWidget* page, std::function<void()> close)
{
    // A page has one rule at a time. The old one is deleted at once, so the next lookup finds the
    // new one, and an empty `close` just removes the rule.
    if (auto* old = page->findChild<BackRule*>(QStringLiteral("kitBackRule"), Qt::FindDirectChildrenOnly)) delete old;
    if (close) new BackRule(page, std::move(close));
}

namespace {

// Returns whether the page had a rule, not whether the page closed: a rule may keep it open, for
// instance to ask first, and the callers then do not pop it themselves.
bool runBackRule(Route* route)
{
    QWidget* page = route ? route->page() : nullptr;
    if (!page) return false;
    auto* rule = page->findChild<BackRule*>(QStringLiteral("kitBackRule"), Qt::FindDirectChildrenOnly);
    if (!rule) return false;
    rule->close();
    return true;
}

}  // namespace

// True means the request was handled, even if the page's rule left it open.
bool Navigator::back()
{
    if (!canPop()) return false;
    if (!runBackRule(topRoute())) pop();
    return true;
}

// Unlike back(), this does not ask for a route below: the rule or the pop also applies to the only
// route of a navigator.
bool Navigator::backFrom(const QWidget* context)
{
    Route* route = routeOf(context);
    if (runBackRule(route)) return true;
    return popFrom(context);
}

void Navigator::popToFirst()
{
    while (canPop()) pop();
}

bool Navigator::removeRoute(Route* route, const QVariant& result)
{
    // finish() takes a route off the stack at once while its widget lives on until the event loop.
    // A second close in between is caught here and cannot complete or announce it again.
    if (!route || !routes_.contains(route)) return false;
    finish(route, result, true);
    return true;
}

QList<Route*> Navigator::routes() const { return routes_; }

// The one way out for routes that are popped or removed. The route leaves the stack first, so that
// topRoute() and updateVisibility() see the new state, and is disconnected so that its later
// deletion does not count as another pop.
void Navigator::finish(Route* route, const QVariant& result, bool emitPopped)
{
    routes_.removeAll(route);
    route->disconnect(this);
    // Must be read before hide(), which moves the focus out of the route.
    QWidget* focused = window() ? window()->focusWidget() : nullptr;
    const bool hadKeys = focused && (focused == route || route->isAncestorOf(focused));
    route->hide();
    // A closing dialog hands the keys back (the till's search field after
    // the shift dialog); the step awaiting its answer may still move them.
    QWidget* back = route->focusBefore_;
    // The keys move only if the closing route held them, so a dialog removed from below another
    // one does not take the focus away. Opaque routes have no focusBefore_ and skip this.
    if (hadKeys && back && back != route && !route->isAncestorOf(back) && back->isVisible() && back->isEnabled())
        back->setFocus(Qt::OtherFocusReason);
    // Only queues the waiting coroutines, so they go on after the visibility is updated and popped
    // has been emitted.
    route->result_.complete(result);
    updateVisibility();
    // The close may come from the route's own click or key handler, which still has to return into
    // it.
    route->deleteLater();
    if (emitPopped) Q_EMIT popped(route, topRoute());
}

Navigator* Navigator::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return nav;
    return nullptr;
}

Navigator* Navigator::rootOf(const QWidget* context)
{
    Navigator* found = nullptr;
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) found = nav;
    return found;
}

// `child` follows one step behind `w`, so at the navigator it is the direct child on the way up,
// which is the route. The result is null when the context is the navigator itself or when the
// route has already been closed. Navigators further out are not asked.
Route* Navigator::routeOf(const QWidget* context)
{
    const QWidget* child = nullptr;
    for (const QWidget* w = context; w; child = w, w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) {
            auto* route = qobject_cast<Route*>(const_cast<QWidget*>(child));
            return route && nav->routes_.contains(route) ? route : nullptr;
        }
    }
    return nullptr;
}

bool Navigator::popFrom(const QWidget* context, const QVariant& result)
{
    Route* route = routeOf(context);
    if (!route) return false;
    // navigator() is not null here, as routeOf() found the route directly below a navigator.
    return route->navigator()->removeRoute(route, result);
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void Navigator::relayout()
{
    // Hidden routes are resized too, so they have the right size when they are uncovered. Each
    // places its page in its own resizeEvent().
    for (Route* r : routes_) r->setGeometry(rect());
}

void Navigator::updateVisibility()
{
    // From the top down, routes are shown until the first opaque one.
    bool covered = false;
    // With a page, a second page and a dialog on the stack, the dialog and the second page are
    // shown and the first page is hidden.
    for (int i = int(routes_.size()) - 1; i >= 0; --i) {
        Route* r = routes_[i];
        r->setVisible(!covered);
        if (r->isOpaque()) covered = true;
    }
}

// ---- InlineRoutes ----------------------------------------------------------

InlineRoutes::InlineRoutes(Navigator* navigator, QWidget* parent) : QWidget(parent), navigator_(navigator)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the navigator a child of this widget. AppRoute::layoutPage() looks for this
    // type among its ancestors, so the wrapping alone switches the routes to cards.
    layout->addWidget(navigator);
}

// ---- Modals ----------------------------------------------------------------

ModalPresentation adaptiveModalPresentation(bool desktopPlatform, const QSize& windowSize)
{
    // The shorter side decides, so turning the device changes nothing: 800 by 500 gives a sheet
    // either way up, 1024 by 768 a dialog.
    if (!desktopPlatform && qMin(windowSize.width(), windowSize.height()) < 600) return ModalPresentation::bottomSheet;
    return ModalPresentation::dialog;
}

namespace {

QCoro::Task<QVariant> showModal(Navigator* nav, QWidget* content, const ModalRoute::Options& options)
{
    return pushOrDrop(nav, new ModalRoute(content, options));
}

}  // namespace

QCoro::Task<QVariant> showAdaptiveModal(QWidget* context, QWidget* content, bool isScrollControlled,
                                        std::optional<bool> showDragHandle)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
    constexpr bool desktop = true;
#else
    constexpr bool desktop = false;
#endif
    const QWidget* window = context ? context->window() : nullptr;
    // Without a context the size is invalid, -1 by -1, and the choice below has no effect, since
    // pushOrDrop() then drops the route.
    const QSize size = window ? window->size() : QSize();
    ModalRoute::Options options;
    if (adaptiveModalPresentation(desktop, size) == ModalPresentation::bottomSheet) {
        options.placement = ModalRoute::Placement::bottomSheet;
        options.margin = 0;
        options.closeButton = false;
        options.topSpace = 0;
        options.bottomSpace = 0;
        options.dragHandle = showDragHandle.value_or(true);
        // isScrollControlled acts on the height of a sheet but on the width of a dialog.
        options.fullHeight = isScrollControlled;
    } else {
        options.width = isScrollControlled ? 720 : 440;
    }
    return showModal(navigatorOrOverlay(context, false), content, options);
}

QCoro::Task<QVariant> showAppDialog(QWidget* context, QWidget* content, const ModalRoute::Options& options)
{
    return showModal(navigatorOrOverlay(context, true), content, options);
}

}  // namespace kit
