/*
 * Switches between a list alone and a list beside a detail pane as the widget's own width crosses
 * the threshold. The static calls find the nearest split view above a widget; opening in a wide
 * one stores a builder, an id and a completion, then builds the page in a fresh navigator, while a
 * narrow or absent one pushes a route. The stored builder is the state the rest follows: it
 * decides whether the placeholder shows and lets the detail be rebuilt when the width returns. A
 * generation counter ties each delayed close to the open it belongs to.
 */
#include "kit/split_view.h"

#include "core/translations.h"
#include "kit/text_labels.h"
#include "kit/theme.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace kit {

namespace {

constexpr int kPaneGap = 16;  // from the top, right and bottom edges

// The pane's white card: radius 12, 1-wide line border.
class PaneCard : public QFrame {
public:
    PaneCard() { setObjectName(QStringLiteral("splitPane")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::color(palette::line), 1));
        p.setBrush(palette::color(palette::white));
        // A 1-wide pen is centred on its path, so the half-pixel inset keeps the whole border
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), metrics::cardRadius, metrics::cardRadius);
    }
};

}  // namespace

SplitView::SplitView(QWidget* child, int paneWidth, QWidget* parent)
    : QWidget(parent), child_(child), paneWidth_(paneWidth)
{
    if (child_) child_->setParent(this);
    pane_ = new PaneCard;
    pane_->setParent(this);
    auto* layout = new QVBoxLayout(pane_);
    // Keeps the content off the painted border; the mask in relayout() subtracts 2 from each
    // dimension to match.
    layout->setContentsMargins(1, 1, 1, 1);
    placeholder_ = new PlainLabel(core::tr(QStringLiteral("pick_to_open")), pane_);
    placeholder_->setObjectName(QStringLiteral("splitPlaceholder"));
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    placeholder_->setContentsMargins(24, 24, 24, 24);
    applyTextStyle(placeholder_, textStyle(TextRole::bodyMedium).withColor(palette::color(palette::muted)));
    layout->addWidget(placeholder_);
    pane_->hide();
    relayout();
}

SplitView::~SplitView()
{
    // Nobody waits forever for a detail of a split view that is gone.
    if (completer_) completer_->complete();
}

SplitView* SplitView::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* sv = qobject_cast<SplitView*>(const_cast<QWidget*>(w))) return sv;
    return nullptr;
}

QCoro::Task<void> SplitView::open(QWidget* context, Builder builder, const QVariant& id, qreal maxWidth)
{
    SplitView* sv = of(context);
    if (sv && sv->wide()) {
        // Nothing touches sv after the wait, because the destructor completes a pending open too.
        const Completion done = sv->show(std::move(builder), id);
        co_await done.wait();
        co_return;
    }
    QWidget* page = builder ? builder() : nullptr;
    if (!page) co_return;
    co_await AppRoute::push(context, page, maxWidth);
}

void SplitView::openFirst(QWidget* context, Builder builder, const QVariant& id)
{
    SplitView* sv = of(context);
    if (!sv || !sv->wide() || sv->hasOpen() || sv->autoOpened_) return;
    // Set before the timer runs, so a second call in the same event queues nothing, and never
    // reset, so a detail the user closes is not opened again.
    sv->autoOpened_ = true;
    QPointer<SplitView> guard(sv);
    QTimer::singleShot(0, sv, [guard, builder = std::move(builder), id] {
        // Another open may have filled the pane between the call and this event.
        if (!guard || guard->hasOpen()) return;
        guard->show(builder, id);
    });
}

bool SplitView::isOpen(const QWidget* context, const QVariant& id)
{
    if (!id.isValid()) return false;
    const SplitView* sv = of(context);
    if (!sv || !sv->wide()) return false;
    return sv->openId_ == id;
}

bool SplitView::isWide(const QWidget* context)
{
    const SplitView* sv = of(context);
    return sv && sv->wide();
}

Completion SplitView::show(Builder builder, const QVariant& id)
{
    // Ends the previous open, so its caller resumes although its page was replaced rather than
    // closed.
    if (completer_) completer_->complete();
    completer_ = Completion();
    builder_ = std::move(builder);
    const bool idChanged = openId_ != id;
    openId_ = id;
    // Must precede rebuildPane(), which captures the number for its close handler. If open 1 is
    // replaced by open 2, a late close(1) no longer matches and leaves the new detail alone.
    ++generation_;
    rebuildPane();
    // Reopening the same id builds a new page but leaves the highlighted row as it was, so no
    // signal is needed.
    if (idChanged) Q_EMIT scopeChanged();
    return *completer_;
}

void SplitView::close(int generation)
{
    if (generation != generation_ || !builder_) return;
    if (completer_) {
        completer_->complete();
        completer_.reset();
    }
    builder_ = nullptr;
    openId_ = QVariant();
    rebuildPane();
    Q_EMIT scopeChanged();
}

void SplitView::rebuildPane()
{
    // Each open (and each return to two panes) starts a fresh page stack.
    if (paneNav_) {
        // The old navigator lives until its deferred deletion; disconnecting it first stops a late
        // pop from scheduling a close.
        paneNav_->disconnect(this);
        paneNav_->hide();
        paneNav_->deleteLater();
        paneNav_ = nullptr;
    }
    placeholder_->setVisible(!builder_);
    // When narrow, the builder, id and completion are kept: the caller goes on waiting, and
    // widening calls the builder again for a new page, without the state of the old one.
    if (!wide_ || !builder_) return;
    auto* nav = new Navigator(pane_);
    nav->setObjectName(QStringLiteral("paneNavigator"));
    pane_->layout()->addWidget(nav);
    paneNav_ = nav;
    const int generation = generation_;
    // When the detail's first page is popped, the pane closes after the
    // current event; a close from a pane that a newer open replaced is
    // ignored.
    connect(nav, &Navigator::popped, this, [this, generation](Route*, Route* previous) {
        // A remaining page means only a deeper one was popped, so the detail stays open.
        if (previous) return;
        QPointer<SplitView> guard(this);
        QTimer::singleShot(0, this, [guard, generation] {
            if (guard) guard->close(generation);
        });
    });
    QWidget* page = builder_();
    if (page) nav->pushRouteNow(new Route(page, true));
    relayout();
}

void SplitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool nowWide = width() >= wideFrom;
    if (nowWide != wide_) {
        wide_ = nowWide;
        rebuildPane();
        // Needed even after rebuildPane(), which returns before its own layout when narrow or
        // empty.
        relayout();
        Q_EMIT scopeChanged();
        return;
    }
    relayout();
}

void SplitView::relayout()
{
    const QRect area = rect();
    if (!wide_) {
        pane_->hide();
        if (child_) child_->setGeometry(area);
        return;
    }
    // With a width of 1200 and a pane of 460, the list gets 724 and the pane spans 724 to 1184,
    // leaving 16 at the right. The clamp gives the list zero width if the pane needs more than
    // there is.
    const int listWidth = qMax(0, area.width() - paneWidth_ - kPaneGap);
    QRect list(area.left(), area.top(), listWidth, area.height());
    QRect pane(area.left() + listWidth, area.top() + kPaneGap, paneWidth_, qMax(0, area.height() - 2 * kPaneGap));
    if (layoutDirection() == Qt::RightToLeft) {
        // Mirrors both within the area: in the 1200 example the pane moves to x 16 and the list to
        // x 476.
        list = QStyle::visualRect(Qt::RightToLeft, area, list);
        pane = QStyle::visualRect(Qt::RightToLeft, area, pane);
    }
    if (child_) child_->setGeometry(list);
    pane_->setGeometry(pane);
    pane_->show();
    if (paneNav_) {
        // The pages are clipped to the card's rounded corners.
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, pane.width() - 2, pane.height() - 2), metrics::cardRadius - 1,
                            metrics::cardRadius - 1);
        paneNav_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}

}  // namespace kit
