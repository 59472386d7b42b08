/*
 * Shows a week of orders in two forms: a day strip above the chosen day's list, and a grid with a
 * column per day and a row per hour, plus a pane that lists the orders of one day. Both week views
 * load through a coroutine that fetches the orders for the week, filters them and keeps them in
 * members. Their screens hold no state of their own: a change writes the members, and rebuild()
 * then discards the content widget and makes a new one from them. A load can finish after the user
 * has moved on, so an answer is stored only if the week asked for is still the week shown.
 */
#include "orders/orders_calendar.h"

#include "orders/order_detail_screen.h"
#include "orders/order_form_ui.h"
#include "orders/order_rules.h"
#include "orders/orders_widgets.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/json_util.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/chip.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toolbar.h"
#include "shell/home_shell_parts.h"

#include <QGridLayout>
#include <QStyle>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QResizeEvent>
#include <QPushButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace orders {

namespace {

QString field(const QJsonObject& o, const char* key) { return jsonText(o.value(QLatin1String(key))); }
// Pads to two digits, so 9 gives "09" and 14 gives "14"; the hour labels and chip times are built
// with it.
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The icon follows the reading direction: next takes the chevron in a left-to-right layout and the
// back icon in a right-to-left one, and previous the reverse. The direction is read once, when the
// button is made.
QToolButton* arrow(bool next, std::function<void()> action, const char* name)
{
    auto* b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    b->setIcon(kit::icon(next != rtl ? icon::chevron : icon::back, 20));
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    QObject::connect(b, &QToolButton::clicked, b, [action] { action(); });
    return b;
}

// A day of the phone strip: weekday, day number, count; selected or not.
class DayCell : public QWidget {
public:
    DayCell(const QDate& day, int count, bool selected, std::function<void()> onTap)
        : day_(day), count_(count), selected_(selected), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("dayCell"));
        setMinimumHeight(70);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool isSelected() const { return selected_; }

protected:
    // The three text bands share the minimum height of 70: weekday at 6 to 24, day number at 24 to
    // 48, count at 48 to 66.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The inset of 1.5 leaves room for the outline, which is drawn centred on the path and
        // would otherwise be clipped at the widget's edge.
        box.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
        p.fillPath(box, QColor::fromRgba(selected_ ? kit::palette::selectionFill : kit::palette::white));
        p.setPen(QPen(QColor::fromRgba(selected_ ? kit::palette::accent : kit::palette::line), 1));
        p.drawPath(box);
        // Read at each paint, so the red weekday moves to the new day with the first repaint after
        // midnight.
        const bool today = day_ == QDate::currentDate();
        p.setFont(kit::textFont(12, 500));
        p.setPen(QColor::fromRgba(today ? kUnpaidRed : kit::palette::muted));
        kit::drawText(p, QRectF(0, 6, width(), 18), Qt::AlignCenter, weekdayShort(day_));
        p.setFont(kit::textFont(17, 800));
        p.setPen(QColor::fromRgba(kit::palette::ink));
        kit::drawText(p, QRectF(0, 24, width(), 24), Qt::AlignCenter, QString::number(day_.day()));
        p.setFont(kit::textFont(12, 700));
        p.setPen(QColor::fromRgba(kDueOrange));
        kit::drawText(p, QRectF(0, 48, width(), 18), Qt::AlignCenter, count_ > 0 ? QString::number(count_) : QStringLiteral(" "));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The tap stays the last thing done here: in the calendar it runs selectDay(), whose
        // rebuild discards the strip that holds this cell.
        if (e->button() == Qt::LeftButton && onTap_) onTap_();
    }

private:
    QDate day_;
    int count_;
    bool selected_;
    std::function<void()> onTap_;
};

// Makes one row of the day pane: status dot, texts, status pill and direction arrow. Customer and
// address lines are left out when empty, so cards differ in height; the dot is aligned to the top
// and so stays beside the first line.
QWidget* dayCard(const QJsonObject& order, OrderAction onOpen, QWidget* parent)
{
    // The handler keeps its own copy of the order and so doesn't depend on the list the card was
    // made from.
    auto* card = new TapCard({}, [order, onOpen] {
        if (onOpen) onOpen(order);
    }, parent);
    card->setObjectName(QStringLiteral("dayCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(colorDot(orderStatusColor(field(order, "status")), 10), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QStringList head;
    const QString slot = field(order, "deliveryTimeSlot").trimmed();
    // The start of the slot is enough here: "10:00-12:00" gives "10:00". A slot without a hyphen
    // is shown whole.
    if (!slot.isEmpty()) head << slot.section(QLatin1Char('-'), 0, 0).trimmed();
    head << field(order, "number");
    texts->addWidget(new kit::TextLine(head.join(QStringLiteral("  ")), kit::textFont(15, 700), QColor::fromRgba(kit::palette::ink)));
    const QString customer = orderCustomer(order);
    if (!customer.isEmpty()) texts->addWidget(new kit::TextLine(customer, kit::textFont(14, 400), QColor::fromRgba(kit::palette::ink)));
    const QString address = field(order, "deliveryAddress").trimmed();
    if (!address.isEmpty()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(kit::iconLabel(icon::pin, 13, QColor::fromRgba(kit::palette::muted)));
        line->addWidget(new kit::TextLine(address, kit::textFont(13, 400), QColor::fromRgba(kit::palette::muted)), 1);
        texts->addLayout(line);
    }
    row->addLayout(texts, 1);
    row->addWidget(orderStatusPill(field(order, "status")), 0, Qt::AlignVCenter);
    row->addWidget(kit::iconLabel(QGuiApplication::layoutDirection() == Qt::RightToLeft ? icon::back : icon::chevron, 16,
                                  QColor::fromRgba(kit::palette::muted)));
    return card;
}

// An order in a cell of the week: status dot with the time (or the number),
// the number, the customer, the total and the status pill. The chip paints
// its lines itself (a week holds up to a hundred orders and a widget per line
// made it slow to show); only the pill is a widget. Time, number and total
// are read whole and shrink in a narrow column; the customer's name is cut,
// whole in the chip's tooltip.
class WeekGridChip : public TapCard {
public:
    // Collects the lines, measures them and reserves their room in the layout; paintEvent() later
    // draws into that room. The lines aren't changed after this, which is what lets the measured
    // widths be kept.
    WeekGridChip(const QJsonObject& o, std::function<void()> onTap, QWidget* parent)
        : TapCard({Qt::white, QColor::fromRgba(kit::palette::line), 8}, std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("gridChip"));
        dot_ = orderStatusColor(field(o, "status"));
        QString time;
        // The time comes from the start of the delivery slot, else from the order's hour, so hour
        // 9 gives "09:00". With neither it stays empty and the number moves up to the first line,
        // beside the dot.
        const QString slot = field(o, "deliveryTimeSlot").trimmed();
        if (!slot.isEmpty())
            time = slot.section(QLatin1Char('-'), 0, 0).trimmed();
        else if (const auto h = orderHour(o))
            time = two(*h) + QStringLiteral(":00");
        // The two characters open and close a left-to-right embedding, so that the parts of the
        // number keep their order inside right-to-left text.
        const QString number = QChar(0x202A) + shortOrderNo(o) + QChar(0x202C);
        // The last value of a line says how it meets a narrow column: true shrinks it, false cuts
        // it with an ellipsis.
        lines_.append({time.isEmpty() ? number : time, kit::textFont(12, 700), true});
        if (!time.isEmpty()) lines_.append({number, kit::textFont(12, 600), true});
        const QString customer = orderCustomer(o);
        if (!customer.isEmpty()) {
            lines_.append({customer, kit::textFont(12, 400), false});
            setToolTip(customer);
        }
        lines_.append({money(core::asNum(o.value(QLatin1String("total")))), kit::moneyFont(12, 700), true});

        // The spacer for the painted lines must stay the first item, because lineBox() takes its
        // area from item 0. Its Preferred width lets the column become narrower than the text,
        // while its Fixed height keeps the lines from being squeezed.
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(5, 5, 5, 6);
        column->setSpacing(kLineGap);
        int natural = 0;
        int height = 0;
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            lines_[i].natural = QFontMetricsF(lines_[i].font).horizontalAdvance(lines_[i].text);
            // The first line also needs 11 for the dot and its gap: a text 33.2 wide is rounded up
            // to 34 and asks for 45. The widest line decides.
            natural = std::max(natural, (i == 0 ? kDot + kDotGap : 0) + int(std::ceil(lines_[i].natural)));
            // Must add up the same way as lineBox() steps down: three lines of 15 take 15 + 17 +
            // 17 = 49.
            height += lineHeight(i) + (i > 0 ? kLineGap : 0);
        }
        // The painted lines take the room of this item.
        column->addItem(new QSpacerItem(natural, height, QSizePolicy::Preferred, QSizePolicy::Fixed));
        kit::Pill* pill = orderStatusPill(field(o, "status"));
        pill->setScaleToFit(true);
        column->addWidget(pill);
    }

protected:
    static constexpr int kDot = 7;
    static constexpr int kDotGap = 4;
    static constexpr int kLineGap = 2;

    struct ChipLine {
        QString text;
        QFont font;
        bool whole;  // shrinks to fit instead of being cut
        qreal natural = 0;  // its width, measured once
    };
    // The first line is at least as high as the dot beside it. The constructor and lineBox() both
    // use this height, so the reserved room and the painted boxes agree.
    int lineHeight(qsizetype i) const
    {
        const int text = int(std::ceil(QFontMetricsF(lines_[i].font).height()));
        return i == 0 ? std::max(kDot, text) : text;
    }
    // The box of line i, in the reading direction.
    QRect lineBox(qsizetype i) const
    {
        // Without a layout or a first item the box is empty.
        QLayoutItem* block = layout() ? layout()->itemAt(0) : nullptr;
        if (!block) return {};
        const QRect area = block->geometry();
        int y = area.y();
        for (qsizetype j = 0; j < i; ++j) y += lineHeight(j) + kLineGap;
        QRect box(area.x(), y, area.width(), lineHeight(i));
        // Moving the left edge keeps the right one in place, so the first line is narrower by the
        // dot and its gap.
        if (i == 0) box.setLeft(box.left() + kDot + kDotGap);
        // The box is worked out from left to right and then mirrored within the chip. In a chip
        // 100 wide, a first line at 16 to 94 lands at 5 to 83, which frees the right side for the
        // dot.
        return layoutDirection() == Qt::RightToLeft ? QStyle::visualRect(Qt::RightToLeft, rect(), box) : box;
    }

    // The base class paints the card first; the lines go on top of it. The pill is a child widget
    // and paints itself.
    void paintEvent(QPaintEvent* event) override
    {
        TapCard::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            const QRect box = lineBox(i);
            if (i == 0) {
                // The dot goes on the starting side of the box. For a box at 16 to 94 it begins at
                // 16 - 4 - 7 = 5; for the mirrored box at 5 to 83 it begins at 83 + 1 + 4 = 88.
                // The added 1 is there because QRect::right() is the last pixel inside, not the
                // edge after it.
                const int x = rtl ? box.right() + 1 + kDotGap : box.left() - kDotGap - kDot;
                p.setPen(Qt::NoPen);
                p.setBrush(QColor::fromRgba(dot_));
                p.drawEllipse(QRect(x, box.y() + (box.height() - kDot) / 2, kDot, kDot));
            }
            const ChipLine& line = lines_[i];
            p.setFont(line.font);
            p.setPen(QColor::fromRgba(kit::palette::ink));
            // The side is already chosen from the layout direction; AlignAbsolute keeps Qt from
            // swapping left and right a second time.
            const int align = int(Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute) | Qt::TextSingleLine;
            const qreal natural = line.natural;
            // A text 80 wide in a box of 60 is painted at a scale of 0.75. The test for a natural
            // width above 0 protects the division below.
            if (line.whole && natural > box.width() && natural > 0) {
                // Scaled about its starting edge, so that the text keeps its place.
                const qreal scale = qreal(box.width()) / natural;
                const qreal anchorX = rtl ? box.right() + 1 : box.left();
                const qreal anchorY = box.y() + box.height() / 2.0;
                p.save();
                p.translate(anchorX, anchorY);
                p.scale(scale, scale);
                p.translate(-anchorX, -anchorY);
                // The rectangle has the full natural width, since the painter's scale brings it
                // down to the box. Using the box itself here would shrink the room together with
                // the text and cut it.
                QRectF whole(box.left(), box.y(), natural, box.height());
                if (rtl) whole.moveRight(box.right() + 1);
                kit::drawText(p, whole, align, line.text);
                p.restore();
            } else {
                // A line marked whole gets here only when it fits, so only the customer's name can
                // be given an ellipsis.
                const bool fits = line.whole || natural <= box.width();
                kit::drawText(p, box, align, fits ? line.text : QFontMetricsF(line.font).elidedText(line.text, Qt::ElideRight, box.width()));
            }
        }
    }

private:
    QRgb dot_ = 0;
    QList<ChipLine> lines_;
};

// The week's hour rows: the cells are painted here, under the order cards
// their column layouts place (a widget per cell made a week slow to show).
class WeekGridBody : public QWidget {
public:
    // The grid becomes this widget's own layout, so the cells and labels added to it later are
    // placed inside this widget. Fill i belongs to grid column i + 1, since column 0 holds the
    // hour labels.
    WeekGridBody(QGridLayout* grid, QList<QColor> dayFills) : grid_(grid), dayFills_(std::move(dayFills)) { setLayout(grid); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        const QColor rule = QColor::fromRgba(kit::palette::rowRule);
        // Row 0 holds the day heads, which are cards with their own background, so painting starts
        // at row 1.
        for (int r = 1; r < grid_->rowCount(); ++r)
            for (int i = 0; i < dayFills_.size(); ++i) {
                // The hour cells are layouts, not widgets. A position that is empty or holds a
                // widget is passed over.
                QLayoutItem* cell = grid_->itemAtPosition(r, i + 1);
                if (!cell || !cell->layout()) continue;
                const QRect box = cell->geometry();
                // Cells outside the area to repaint are skipped, which keeps scrolling a long week
                // cheap.
                if (!box.intersects(event->rect())) continue;
                p.fillRect(box, dayFills_.at(i));
                // QRect::bottom() is the last row of pixels inside the cell, so the rule takes the
                // cell's own lowest line and doesn't touch the next row.
                p.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), rule);
            }
    }

private:
    QGridLayout* grid_;
    QList<QColor> dayFills_;
};

}  // namespace

// ---- OrdersCalendar -------------------------------------------------------------------------------

OrdersCalendar::OrdersCalendar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ordersCalendar"));
    setFocusPolicy(Qt::StrongFocus);
    // The week is kept as its first day. shift() moves it by whole weeks, so the result of
    // mondayOf() stays on the same weekday.
    week_ = mondayOf(QDate::currentDate());
    day_ = QDate::currentDate();
    // The layout has to exist before the load starts, because load() runs up to its first wait at
    // once and its rebuild() adds the content to this layout.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The load shows the week at once, with its spinner.
    kit::detach(this, load());
}

void OrdersCalendar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        kit::detach(this, load());
        return;
    }
    QWidget::keyPressEvent(event);
}

// The list under the strip: the undated orders while that chip is on, otherwise the chosen day's
// share of the loaded week.
QList<QJsonObject> OrdersCalendar::shown() const { return noDate_ ? undated_ : calendarDayOrders(weekOrders_, day_); }

// Moves to the first day of the new week and leaves the undated list, so the chosen day is always
// one of the seven on the strip.
void OrdersCalendar::shift(int weeks)
{
    week_ = week_.addDays(7 * weeks);
    day_ = week_;
    noDate_ = false;
    kit::detach(this, load());
}

void OrdersCalendar::thisWeek()
{
    week_ = mondayOf(QDate::currentDate());
    day_ = QDate::currentDate();
    noDate_ = false;
    kit::detach(this, load());
}

// Needs no request: the whole week is already held, and another day is just another part of it.
void OrdersCalendar::selectDay(const QDate& day)
{
    day_ = day;
    noDate_ = false;
    rebuild();
}

void OrdersCalendar::selectNoDate()
{
    noDate_ = true;
    rebuild();
}

// Fetches the week's orders and the undated ones, and stores them only if both answers are usable.
// After a failure the lists in hand stay as they were, so a failed refresh doesn't empty the
// screen.
QCoro::Task<> OrdersCalendar::load()
{
    // The widget can be destroyed while the coroutine waits. After a wait, members are reached
    // through this pointer, and only once it has been checked.
    QPointer<OrdersCalendar> self(this);
    loading_ = true;
    rebuild();
    // A copy of the week asked for: week_ may have changed by the time the answer comes, and the
    // two are compared below.
    const QDate week = week_;
    const core::ApiQuery weekAsked = weekQuery(week);
    const core::ApiQuery undatedAsked = undatedQuery();
    // Both requests are started before either is awaited, so the second doesn't wait for the
    // first.
    auto dated = core::Api::instance().get(QStringLiteral("/orders"), weekAsked);
    auto undated = core::Api::instance().get(QStringLiteral("/orders"), undatedAsked);
    bool failed = false;
    QJsonValue a, b;
    try {
        a = co_await std::move(dated);
    } catch (const core::ApiException&) {
        failed = true;
    }
    // Awaited even when the first request failed, so both have ended before the result is judged.
    try {
        b = co_await std::move(undated);
    } catch (const core::ApiException&) {
        failed = true;
    }
    if (!self) co_return;
    // An answer that isn't a JSON object counts as a failure, the same as an exception.
    if (!failed && (!a.isObject() || !b.isObject())) failed = true;
    // If the user has moved from one week to the next in the meantime, the late answer for the
    // first is dropped here and can't replace the orders of the second.
    if (self->week_ == week) {
        if (failed) {
            self->failed_ = true;
        } else {
            // Each list holds only what matches it: a dated order taken
            // offline is not among the undated ones, one marked delivered
            // not among the open ones.
            self->weekOrders_ = withoutCancelled(matchingQuery(shownOrders(rowsOf(a)), weekAsked));
            self->undated_ = matchingQuery(shownOrders(rowsOf(b)), undatedAsked);
            self->failed_ = false;
        }
    }
    self->loading_ = false;
    self->rebuild();
    // Sent after the rebuild, and after a failed load as well as a good one, so a listener finds
    // the new content in place.
    Q_EMIT self->loaded();
}

// Opens the detail screen and, once the awaited push has finished, loads again so that changes to
// the order reach the list.
QCoro::Task<> OrdersCalendar::open(QJsonObject order)
{
    QPointer<OrdersCalendar> self(this);
    auto pushed = kit::AppRoute::push(this, new OrderDetailScreen(field(order, "id")), kit::AppRoute::detailWidth);
    co_await std::move(pushed);
    if (!self) co_return;
    auto reload = self->load();
    co_await std::move(reload);
}

// Makes the whole content anew from the members: week bar, day strip, undated chip, then the list
// or a message. It asks for nothing from the server, so it can follow any change of state.
void OrdersCalendar::rebuild()
{
    // These point at widgets inside the old content, so they are forgotten before it is discarded.
    tiles_.clear();
    if (content_) shell::discardWidget(content_);
    content_ = new QWidget;
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(10);

    auto* bar = new QHBoxLayout;
    bar->addWidget(arrow(false, [this] { shift(-1); }, "previousWeek"));
    // The dates read left to right in every language.
    auto* range = new QPushButton(QChar(0x202A) + weekBarText(week_) + QChar(0x202C));
    range->setObjectName(QStringLiteral("weekRange"));
    kit::setButtonKind(range, kit::ButtonKind::text);
    connect(range, &QPushButton::clicked, this, [this] { thisWeek(); });
    bar->addWidget(range, 1);
    bar->addWidget(arrow(true, [this] { shift(1); }, "nextWeek"));
    column->addLayout(bar);

    // Counted by date, and orders without a day are left out. While another week is loading, the
    // orders still held from the old one fall on other dates and don't appear as counts on the new
    // strip.
    QHash<QDate, int> counts;
    for (const QJsonObject& o : weekOrders_)
        if (const auto d = orderDay(o)) counts[*d] += 1;
    auto* strip = new QHBoxLayout;
    strip->setSpacing(4);
    for (int i = 0; i < 7; ++i) {
        const QDate d = week_.addDays(i);
        // A day without orders has no entry and reads as 0. While the undated list is shown, no
        // day is marked.
        strip->addWidget(new DayCell(d, counts.value(d), !noDate_ && d == day_, [this, d] { selectDay(d); }));
    }
    column->addLayout(strip);

    QString chipText = t("no_date");
    if (!undated_.isEmpty()) chipText += QStringLiteral(" · ") + QString::number(undated_.size());
    // The chip set has a single choice, and an empty value means it is off. The handler ignores
    // the value it gets, so a second tap leaves the undated list on; choosing a day or changing
    // the week turns it off.
    auto* chip = new kit::FilterChips({{QVariant(true), chipText, std::nullopt}}, noDate_ ? QVariant(true) : QVariant(),
                                      [this](const QVariant&) { selectNoDate(); });
    chip->setObjectName(QStringLiteral("noDateChip"));
    auto* chipRow = new QHBoxLayout;
    chipRow->addWidget(chip);
    chipRow->addStretch(1);
    column->addLayout(chipRow);

    const QList<QJsonObject> list = shown();
    // Spinner and messages appear only when there is nothing to list. Orders already held stay
    // visible during a refresh and after a failed one.
    if (list.isEmpty()) {
        if (loading_)
            column->addWidget(centredSpinner());
        else
            column->addWidget(centredText(failed_ ? t("orders_need_network") : t("no_orders")));
        column->addStretch(1);
        return;
    }
    QVBoxLayout* rows = nullptr;
    auto* scroll = scrollColumn(&rows, {0, 0, 0, 16}, 10);
    for (const QJsonObject& o : list) {
        // The tile's handler holds its own copy of the order, because the lists can be replaced by
        // a load while the tile is still there.
        auto* tile = new OrderTile(o, [this, o] { kit::detach(this, open(o)); });
        tiles_ << tile;
        rows->addWidget(tile);
    }
    rows->addStretch(1);
    column->addWidget(scroll, 1);
}

// ---- DayOrders ----------------------------------------------------------------------------------------

DayOrders::DayOrders(const QDate& day, const QList<QJsonObject>& orders, OrderAction onOpen, std::function<void()> onNew, QWidget* parent)
    : QWidget(parent), day_(day), orders_(orders), onOpen_(std::move(onOpen)), onNew_(std::move(onNew))
{
    // Only the frame is set up here: the background and an empty column. The content waits for the
    // first showEvent().
    setObjectName(QStringLiteral("dayOrders"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
}

void DayOrders::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Made once it is on screen, in its place: the pane's page is put into
    // its route and the route into the pane's stack, and every move of a
    // page already made had the style sheet worked out again for all it
    // holds.
    if (!built_) build();
}

void DayOrders::build()
{
    // Set first, so that later shows of the pane add nothing a second time.
    built_ = true;
    const QDate& day = day_;
    const QList<QJsonObject>& orders = orders_;
    const OrderAction& onOpen = onOpen_;
    // The cast relies on the constructor having installed a QVBoxLayout; the two must be changed
    // together.
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    QLabel* title = textLabel(dayMonth(day), 22, 800);
    title->setObjectName(QStringLiteral("dayTitle"));
    head->addWidget(title);
    head->addWidget(textLabel(weekdayShort(day), 15, 500, kit::palette::muted));
    head->addStretch(1);
    head->addWidget(textLabel(t("v3_deliveries") + QStringLiteral(" (") + QString::number(orders.size()) + QLatin1Char(')'), 14, 600,
                              kit::palette::muted));
    column->addLayout(head);
    if (orders.isEmpty()) {
        column->addWidget(centredText(t("no_orders")));
        column->addStretch(1);
    } else {
        // The cards are made in their column, in place (see the week grid).
        QVBoxLayout* rows = nullptr;
        auto* scroll = scrollColumn(&rows, {}, 8);
        column->addWidget(scroll, 1);
        for (const QJsonObject& o : orders) {
            // The parent is the scroll area's inner widget, the same one that holds the column, so
            // adding the card to the column doesn't move it to another parent.
            QWidget* card = dayCard(o, onOpen, scroll->widget());
            cards_ << card;
            rows->addWidget(card);
        }
        rows->addStretch(1);
    }
    // The callback is copied into the button's handler and tested at the click, so the pane can be
    // made without one.
    auto* button = new kit::KitButton(kit::KitButton::Kind::Filled, t("v3_new_order"), [onNew = onNew_] {
        if (onNew) onNew();
    }, icon::plus);
    button->setObjectName(QStringLiteral("dayNewOrder"));
    button->setMinHeight(48);
    column->addWidget(button);
}

// ---- OrdersWeekGrid --------------------------------------------------------------------------------------

OrdersWeekGrid::OrdersWeekGrid(const QList<QWidget*>& headerControls, OrderAction onOpen, DayAction onDay, QWidget* parent)
    : QWidget(parent), header_(headerControls), onOpen_(std::move(onOpen)), onDay_(std::move(onDay))
{
    setObjectName(QStringLiteral("ordersWeekGrid"));
    setFocusPolicy(Qt::StrongFocus);
    week_ = mondayOf(QDate::currentDate());
    selected_ = QDate::currentDate();
    // The controls are handed over by the caller and must not be null here. From now on they are
    // children of the grid and move in and out of its content with each rebuild.
    for (QWidget* w : header_) w->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The load shows the week at once, with its spinner.
    kit::detach(this, load(true));
}

void OrdersWeekGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        // A refresh passes false and so doesn't report a day; what the user has open beside the
        // grid is left alone.
        kit::detach(this, load(false));
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrdersWeekGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the limit. With a limit of 900, going from 950 to 880
    // moves the title to its own row, while going on from 880 to 700 changes nothing.
    if ((width() < titleRowWidth_) != titleAbove_) rebuild();
}

// The chosen day isn't moved along with the week, so in another week no column may be marked until
// a day is picked there.
void OrdersWeekGrid::shift(int weeks)
{
    week_ = week_.addDays(7 * weeks);
    rebuild();
    kit::detach(this, load(false));
}

void OrdersWeekGrid::today()
{
    week_ = mondayOf(QDate::currentDate());
    selected_ = QDate::currentDate();
    kit::detach(this, load(true));
}

// The day's orders are taken from the week in hand, without a request.
void OrdersWeekGrid::pickDay(const QDate& day)
{
    selected_ = day;
    rebuild();
    if (onDay_) onDay_(day, ordersOfDay(orders_, day));
}

// Fetches the week shown and replaces the held orders when the answer still fits it. With openDay
// set, the chosen day and its orders are also passed to onDay_. After a failure the old orders
// stay.
QCoro::Task<> OrdersWeekGrid::load(bool openDay)
{
    QPointer<OrdersWeekGrid> self(this);
    loading_ = true;
    rebuild();
    const QDate week = week_;
    const core::ApiQuery query = weekQuery(week);
    try {
        auto asked = core::Api::instance().get(QStringLiteral("/orders"), query);
        const QJsonValue answer = co_await std::move(asked);
        if (!self) co_return;
        if (self->week_ == week) {
            // Thrown to land in the handler below, so a malformed answer and a failed request take
            // the same path.
            if (!answer.isObject()) throw core::ApiException(0, QString());
            self->orders_ = withoutCancelled(matchingQuery(shownOrders(rowsOf(answer)), query));
            self->failed_ = false;
            if (openDay && self->onDay_) self->onDay_(self->selected_, ordersOfDay(self->orders_, self->selected_));
        }
    } catch (const core::ApiException&) {
        if (!self) co_return;
        self->failed_ = true;
    }
    // Checked again because onDay_ above runs code from outside this class, which may have closed
    // the grid.
    if (!self) co_return;
    self->loading_ = false;
    self->rebuild();
    Q_EMIT self->loaded();
}

// Takes a single changed order into the week without a new load. The test repeats the filters of
// load(): the order must match the week's query and not be cancelled. Nothing is rebuilt when the
// list stays the same.
void OrdersWeekGrid::follow(const QString& paneId, const QJsonObject& order, bool replace)
{
    const bool belongs = matchesQuery(order, weekQuery(week_)) && field(order, "status") != QLatin1String("cancelled");
    if (followOrder(orders_, paneId, order, belongs, replace, AddFollowed::back).changed) rebuild();
}

void OrdersWeekGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Makes up for a rebuild that was asked for while the grid was hidden. Several such requests
    // end in one build.
    if (buildPending_) rebuild();
}

void OrdersWeekGrid::rebuild()
{
    // Built once it is on screen, at its width: a week built before (the
    // spinner, then an answer at once) would be built again.
    if (!isVisible()) {
        buildPending_ = true;
        return;
    }
    // Cleared before the work begins, so a later hidden rebuild can set it anew. The chip pointers
    // and hour labels below belong to the old content and are dropped with it.
    buildPending_ = false;
    chips_.clear();
    hourLabels_.clear();
    // The header controls sit inside the old content. They are taken back before it is discarded,
    // or they would be lost with it.
    for (QWidget* w : header_)
        if (w) w->setParent(this);
    if (content_) shell::discardWidget(content_);
    content_ = new QWidget;
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(12);
    auto* heading = new kit::TextLine(t("v3_orders_calendar"), kit::textFont(20, 800), QColor::fromRgba(kit::palette::ink));
    heading->setObjectName(QStringLiteral("calendarTitle"));
    auto* todayButton = kit::toolbarOutlined(t("today"), [this] { today(); });
    todayButton->setObjectName(QStringLiteral("today"));
    bar->addWidget(todayButton);
    bar->addWidget(arrow(false, [this] { shift(-1); }, "previousWeek"));
    // The days of one month read left to right in every language ("14–20").
    QString title = weekGridTitle(week_);
    // In "14–20 July" the dash is at 2 and the next space at 5, so "14–20" is wrapped in the
    // embedding and the month stays outside. When a space stands before the dash, as in a range
    // over two months, the title is left as it is.
    const qsizetype dash = title.indexOf(QChar(0x2013));
    if (dash > 0 && title.at(dash - 1).isDigit()) {
        const qsizetype end = title.indexOf(QLatin1Char(' '), dash);
        if (end > dash) title = QChar(0x202A) + title.left(end) + QChar(0x202C) + title.mid(end);
    }
    QLabel* range = textLabel(title, 15, 700);
    range->setObjectName(QStringLiteral("weekTitle"));
    bar->addWidget(range);
    bar->addWidget(arrow(true, [this] { shift(1); }, "nextWeek"));
    // Qt hides a widget when it gets a new parent, so the controls are shown again after being put
    // into the bar.
    for (QWidget* w : header_)
        if (w) {
            bar->addWidget(w);
            w->show();
        }
    // The title stands beside the controls when the row has room for all of
    // it, else on a row of its own above them.
    int controls = 0;
    // Measured before the heading or a stretch goes in, so the sum holds just the controls, each
    // with one gap.
    for (int i = 0; i < bar->count(); ++i)
        if (QWidget* w = bar->itemAt(i)->widget()) controls += w->sizeHint().width() + bar->spacing();
    // Margins, heading, one pixel to spare, a gap and the controls. With a heading of 200 and
    // controls of 600 the limit is 16 + 200 + 1 + 12 + 600 + 16 = 845, so at 844 the title goes
    // above. resizeEvent() compares later widths with this value.
    titleRowWidth_ = 16 + heading->naturalWidth() + 1 + bar->spacing() + controls + 16;
    titleAbove_ = width() < titleRowWidth_;
    if (titleAbove_) {
        column->addWidget(heading);
        // The stretch in front pushes the controls to the far end of their row.
        bar->insertStretch(0, 1);
    } else {
        bar->insertWidget(0, heading, 1);
    }
    column->addLayout(bar);

    const QDate todayDate = QDate::currentDate();
    // Each day's orders, sorted once for the heads and all the hour rows.
    const QList<QList<QJsonObject>> days = ordersByDay(orders_, week_);
    // True only when there are no orders and a load is running or has failed. A week that loaded
    // without orders still gets its grid.
    const bool empty = orders_.isEmpty() && (loading_ || failed_);
    // Every part is made in its place, parent first: a part made aside and
    // put in afterwards has the style sheet worked out again for all it
    // holds, and the scroll area laid out again for each of them.
    QWidget* gridBox = nullptr;
    auto* grid = new QGridLayout;
    // Without orders the grid holds just the day heads and sits directly in the content; otherwise
    // it scrolls inside the body that paints the cells.
    if (empty) {
        column->addLayout(grid);
        gridBox = content_;
    } else {
        auto* scroll = new QScrollArea(content_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        kit::makeTransparent(scroll);
        column->addWidget(scroll, 1);
        QColor tint = QColor::fromRgba(kit::palette::selectionFill);
        tint.setAlphaF(0.45);
        QList<QColor> fills;
        // One fill for each day, in column order, as the body expects. The chosen day gets the
        // selection colour at 45 percent, lighter than its head.
        for (int i = 0; i < 7; ++i) fills << (week_.addDays(i) == selected_ ? tint : QColor(Qt::white));
        gridBox = new WeekGridBody(grid, fills);
        scroll->setWidget(gridBox);
    }
    grid->setSpacing(0);
    grid->setColumnMinimumWidth(0, 52);
    for (int i = 0; i < 7; ++i) {
        const QDate d = week_.addDays(i);
        auto* cell = new TapCard({QColor::fromRgba(d == selected_ ? kit::palette::selectionFill : kit::palette::white),
                                  QColor::fromRgba(kit::palette::line), 0, true},
                                 [this, d] { pickDay(d); }, gridBox);
        cell->setObjectName(QStringLiteral("dayHead"));
        auto* texts = new QVBoxLayout(cell);
        texts->setContentsMargins(8, 8, 8, 8);
        texts->setSpacing(2);
        // Weekday and date on lines of their own: seven columns leave little room.
        const QColor dayColour = QColor::fromRgba(d == todayDate ? kit::palette::accent : kit::palette::ink);
        for (const auto& [text, font, colour] :
             {std::tuple{weekdayShort(d), kit::textFont(13, 700), dayColour}, std::tuple{dayMonth(d), kit::textFont(13, 500), dayColour},
              std::tuple{core::ordersCount(double(days.at(i).size())), kit::textFont(12, 400), QColor::fromRgba(kit::palette::muted)}}) {
            auto* line = new kit::TextLine(text, font, colour, cell);
            line->setOverflow(kit::TextLine::Overflow::ScaleDown);
            texts->addWidget(line);
        }
        // Row 0 is for the heads and column 0 for the hours, so day i is in column i + 1 here, in
        // the hour rows and in the body's painting.
        grid->addWidget(cell, 0, i + 1);
        // The days share the width equally. Column 0 has no stretch and keeps to what its labels
        // need, at least 52.
        grid->setColumnStretch(i + 1, 1);
    }

    // The heads are already in place at this point, so the week can still be read and another day
    // picked under a spinner or message.
    if (empty) {
        column->addWidget(loading_ ? centredSpinner() : centredText(t("orders_need_network")));
        column->addStretch(1);
        return;
    }
    // The hour of each order, read once.
    QList<QList<std::optional<int>>> hours(7);
    // Entry k of a day's hours belongs to entry k of that day's orders; the loops below rely on
    // both keeping the same order.
    for (int i = 0; i < 7; ++i)
        for (const QJsonObject& o : days.at(i)) hours[i].append(orderHour(o));
    int r = 1;
    for (const std::optional<int>& hour : hourRows(orders_)) {
        // The row without an hour is for orders that have none, and is marked with a dot.
        const QString label = hour ? two(*hour) + QStringLiteral(":00") : QStringLiteral("·");
        hourLabels_ << label;
        QLabel* l = textLabel(label, 12, 600, kit::palette::muted);
        l->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        l->setContentsMargins(0, 8, 0, 0);
        grid->addWidget(l, r, 0);
        for (int i = 0; i < 7; ++i) {
            // A cell is a column of cards, painted by the grid's body. The
            // row keeps at least 52 (set on the grid): a minimum set on the
            // cell would override what its cards need and squeeze them.
            auto* stack = new QVBoxLayout;
            stack->setContentsMargins(3, 3, 3, 3);
            stack->setSpacing(4);
            grid->addLayout(stack, r, i + 1);
            const QList<QJsonObject>& ofDay = days.at(i);
            for (qsizetype k = 0; k < ofDay.size(); ++k) {
                // Two empty optionals compare as equal, so orders without an hour land in the dot
                // row, while an empty one never equals a real hour such as 9.
                if (hours.at(i).at(k) != hour) continue;
                const QJsonObject& o = ofDay.at(k);
                auto* chip = new WeekGridChip(o, [this, o] {
                    if (onOpen_) onOpen_(o);
                }, gridBox);
                chips_ << chip;
                stack->addWidget(chip);
            }
            // Keeps the chips at the top of the cell when another day makes the row higher.
            stack->addStretch(1);
        }
        grid->setRowMinimumHeight(r, 52);
        ++r;
    }
}

}  // namespace orders
