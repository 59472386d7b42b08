/*
 * Arranges content by the room it gets: rounded cards, a scrolling side card beside the main
 * content, and rows that move or stack their items when these no longer fit. Such choices are made
 * again as sizes change, in a widget's own resizeEvent or through event filters that run a
 * callback and let the event pass. Cards are built in layers: SideCard hands Panel an empty body,
 * then fills it with a scroll area and a footer. Widgets passed in as content are reparented, so
 * their new parent owns them.
 */
#include "kit/layout.h"

#include "kit/button.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/palette.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kit {

// The child must not be null. Its sizes are read once, here: a hint of 100 by 40 with margins of 8
// all round is stored as 116 by 56.
SealedBox::SealedBox(QWidget* child, QMargins margins, QWidget* parent)
    : QWidget(parent), child_(child), margins_(margins)
{
    child_->setParent(this);
    const QSize grow(margins_.left() + margins_.right(), margins_.top() + margins_.bottom());
    // A widget without a hint reports -1 by -1; raising that to zero keeps the sum from falling
    // short of the margins.
    hint_ = child_->sizeHint().expandedTo(QSize(0, 0)) + grow;
    minimum_ = child_->minimumSizeHint().expandedTo(child_->minimumSize()).expandedTo(QSize(0, 0)) + grow;
    // With the child's policy copied, the surrounding layout stretches or holds the box as it
    // would the child.
    setSizePolicy(child_->sizePolicy());
}

QSize SealedBox::sizeHint() const
{
    return hint_;
}

QSize SealedBox::minimumSizeHint() const
{
    return minimum_;
}

void SealedBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The margins are given for left to right.
    const QMargins m = isRightToLeft() ? QMargins(margins_.right(), margins_.top(), margins_.left(), margins_.bottom()) : margins_;
    // There is no layout, so this is where the child gets its geometry. Margins of 16 left and 4
    // right become 4 left and 16 right in a right-to-left box.
    child_->setGeometry(rect().marginsRemoved(m));
}

namespace {
constexpr qreal kPanelRadius = 12;
}

bool isPcWidth(int width) { return width >= 1000; }

namespace {

// Runs a callback for one type of event. The owner is its parent, so the filter ends with the
// owner. The callback runs before the watched object handles the event, though on a resize the
// widget already reports its new size.
class EventWatch : public QObject {
public:
    EventWatch(QObject* owner, QEvent::Type type, std::function<void()> onEvent)
        : QObject(owner), type_(type), onEvent_(std::move(onEvent))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_) onEvent_();
        // Never consumes the event: the watched widget still has to handle its own resize or
        // layout request.
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> onEvent_;
};

}  // namespace

void watchResize(QWidget* watched, QObject* owner, std::function<void()> onResize)
{
    watched->installEventFilter(new EventWatch(owner, QEvent::Resize, std::move(onResize)));
}

// `row` must lie directly in `column`, and `group` must start in `row`: a group not found there is
// taken to be below already. Nothing is moved by the call itself; the first resize or layout
// request of the host does that.
void endOnLineOrBelow(QWidget* host, QHBoxLayout* row, QWidget* lead, QWidget* group, QVBoxLayout* column)
{
    auto* under = new QHBoxLayout;
    under->setContentsMargins(0, 0, 0, 0);
    under->addStretch(1);
    column->insertLayout(column->indexOf(row) + 1, under);
    const auto place = [host, row, lead, group, under] {
        // A widget is laid out no narrower than its minimum, whatever it hints.
        const auto needs = [](const QWidget* w) { return std::max(w->sizeHint().width(), w->minimumWidth()); };
        // A lead of 200, a spacing of 12 and a group of 180 need 392: they share the line at a
        // host width of 400, but not at 380.
        const bool fits = needs(lead) + row->spacing() + needs(group) <= host->width();
        // Moving the group causes another layout request, which runs this again; stopping when it
        // is already in place ends that cycle.
        if (fits == (row->indexOf(group) >= 0)) return;
        (fits ? row : under)->addWidget(group);
    };
    watchResize(host, host, place);
    // Texts that change (counts arriving, another language) change what
    // the two need, and the host is asked to lay itself out again.
    host->installEventFilter(new EventWatch(host, QEvent::LayoutRequest, place));
}

void clearLayout(QLayout* layout)
{
    if (!layout) return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        // takeAt() hands over the item but not the widget behind it, so the two are deleted
        // separately. Hiding comes first because the widget lives on until the event loop deletes
        // it.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // A nested layout is itself the item deleted below, and deleting a layout leaves its
            // widgets alive, so it has to be emptied first.
            clearLayout(inner);
        }
        delete item;
    }
}

bool isPc(const QWidget* widget)
{
    if (!widget) return false;
    // A widget without a parent is its own window, so before it is placed its own width decides.
    const QWidget* top = widget->window();
    return isPcWidth(top ? top->width() : widget->width());
}

// ---- Panel -------------------------------------------------------------------

Panel::Panel(QWidget* child, QMargins padding, QMargins margin, QWidget* parent)
    : QWidget(parent), child_(child), clip_(new QWidget(this)), margin_(margin)
{
    // The clip box covers the area inside the border; the child sits in it at
    // the padding and is clipped to the rounded shape.
    auto* outer = new QVBoxLayout(this);
    // The extra 1 on each side leaves the border uncovered; it is painted by the panel itself,
    // beneath its children.
    outer->setContentsMargins(margin + QMargins(1, 1, 1, 1));
    outer->setSpacing(0);
    outer->addWidget(clip_);
    auto* inner = new QVBoxLayout(clip_);
    inner->setContentsMargins(padding);
    inner->setSpacing(0);
    if (child_) inner->addWidget(child_);
}

QRect Panel::cardRect() const { return rect().marginsRemoved(margin_); }

void Panel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Inside the 1-wide border the remaining corner radius is 11.
    QPainterPath shape;
    // The layout has placed the clip box before this handler runs, so its size is already the new
    // one.
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(clip_->size())), kPanelRadius - 1, kPanelRadius - 1);
    // The mask has hard pixel edges and also keeps clicks in the cut corners from reaching the
    // child.
    clip_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
    p.fillPath(shape, Qt::white);
    p.setPen(QPen(palette::color(palette::line), 1));
    p.drawPath(shape);
}

// ---- SideCard ----------------------------------------------------------------

SideCard::SideCard(const QList<QWidget*>& children, QWidget* footer, QWidget* parent)
    : SideCard(new QWidget, children, footer, parent)
{
}

// Panel needs its child before this constructor's body runs, so the public constructor creates
// `body` and passes it along.
SideCard::SideCard(QWidget* body, const QList<QWidget*>& children, QWidget* footer, QWidget* parent)
    : Panel(body, {}, {}, parent), footer_(footer)
{
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(24, 24, 24, 12);
    list->setSpacing(0);
    for (QWidget* w : children) list->addWidget(w);
    // Takes the spare height, so that a few children stay at the top instead of spreading out.
    list->addStretch(1);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(content);
    kit::makeTransparent(scroll_);
    // The scroll area takes the height the footer leaves; the footer sits outside it and so does
    // not scroll.
    column->addWidget(scroll_, 1);

    if (footer_) {
        auto* foot = new QWidget;
        auto* footLayout = new QVBoxLayout(foot);
        footLayout->setContentsMargins(24, 8, 24, 24);
        footLayout->addWidget(footer_);
        column->addWidget(foot);
    }
}

// ---- PcSplit -------------------------------------------------------------------

PcSplit::PcSplit(QWidget* main, SideCard* side, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    if (main) row->addWidget(main, 1);
    if (side) {
        // In a width of 1200 the main content gets 772: 1200 less 32 of margins, the gap of 16 and
        // these 380.
        side->setFixedWidth(380);
        row->addWidget(side);
    }
}

// ---- CardTitle -----------------------------------------------------------------

CardTitle::CardTitle(const QString& title, QWidget* parent)
    : QWidget(parent), label_(new TextLine(title, kit::textFont(17, 700), palette::color(palette::ink)))
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 8, 0, 8);
    box->addWidget(label_);
}

// ---- CardActions ---------------------------------------------------------------

CardActions::CardActions(const Action& primary, std::optional<Action> secondary, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const auto place = [row](KitButton* b, int share) {
        b->setMinHeight(44);
        b->setFixedHeight(44);
        // Ignored takes the label's width out of the layout's sums, so the stretch factors alone
        // divide the row.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        policy.setHorizontalStretch(share);
        b->setSizePolicy(policy);
        row->addWidget(b, share);
    };
    row_ = row;
    if (secondary) {
        secondary_ = new KitButton(KitButton::Kind::Outlined, secondary->label, secondary->onPressed);
        // Added before the primary: arrange() counts on index 0 being the secondary and index 1
        // the primary.
        place(secondary_, 2);
    }
    primary_ = new KitButton(KitButton::Kind::Filled, primary.label, primary.onPressed);
    place(primary_, 3);
}

void CardActions::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void CardActions::arrange()
{
    // Side by side (two to three) while both labels fit whole, one above the
    // other when they do not.
    if (!secondary_) return;
    const int primaryNeeds = primary_->sizeHint().width();
    const int secondaryNeeds = secondary_->sizeHint().width();
    const int room = width() - row_->spacing();
    // With a width of 312 the room is 300. Needs of 150 (primary) and 160 (secondary) add up to
    // 310, so the buttons stack.
    const bool stacked = primaryNeeds + secondaryNeeds > room;
    // A label that would not fit its usual share takes the room it needs.
    const bool even = room * 3 / 5 >= primaryNeeds && room * 2 / 5 >= secondaryNeeds;
    row_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // In a room of 300 the usual shares are 120 and 180. A secondary needing 140 beside a primary
    // needing 150 exceeds its 120, so the needs become the factors: about 145 and 155, enough for
    // both because their sum is within the room.
    row_->setStretch(0, stacked || even ? 2 : secondaryNeeds);
    row_->setStretch(1, stacked || even ? 3 : primaryNeeds);
}

}  // namespace kit
