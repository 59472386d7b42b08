/*
 * Draws orders as draggable cards in one column per status and keeps that picture in step with the
 * server. The board's order list is the single source: loading, moving and following an order
 * change the list, then the whole widget tree is built anew from it. Cards and columns hold no
 * state of the board; they report the dragged id and the lit status to it and read them back when
 * they paint or restyle. A drag carries the order as JSON, the column under it decides by status
 * whether to take it, and the drop starts the move. Rebuilding waits while a card is held or the
 * board is off screen, so code after a rebuild request can't count on new widgets being there.
 */
#include "orders/orders_kanban.h"

#include "orders/order_form_ui.h"
#include "orders/order_rules.h"
#include "orders/orders_widgets.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/json_util.h"
#include "kit/detached.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "shell/home_shell_parts.h"

#include <QApplication>
#include <QJsonDocument>
#include <QScrollBar>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace orders {

namespace {

// The private format that marks a drag as one of this board's cards; a column ignores a drag
// without it.
const char* kMime = "application/x-kestrova-order";
QString field(const QJsonObject& o, const char* key) { return jsonText(o.value(QLatin1String(key))); }

// One card: a tap opens it; a press held for 180 ms and moved drags it.
// The card paints its lines itself (number and payment state; time,
// customer and address each with an icon; a rule; the total): a board holds
// a couple of hundred cards, and a widget per line made it slow to show.
class Card : public TapCard {
public:
    // The look comes from a static function because the base class is constructed before the
    // card's own members exist. The texts are worked out once here and painting only reads them,
    // so a changed order needs a new card.
    Card(OrdersKanban* board, const QJsonObject& order, QRgb color, std::function<void()> onTap)
        : TapCard(lookFor(board, order, color), std::move(onTap)), board_(board), order_(order), color_(color)
    {
        setObjectName(QStringLiteral("kanbanCard"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        number_ = field(order, "number");
        const QString pay = field(order, "paymentStatus");
        pay_ = boardPayLabel(pay);
        payColor_ = boardPayColor(pay);
        // An empty text adds no line at all, so the card gets shorter instead of showing an icon
        // with nothing beside it.
        const auto line = [this](char32_t glyph, const QString& text, const QFont& font, QRgb color) {
            if (!text.isEmpty()) lines_.append({glyph, text, font, color});
        };
        line(icon::clock, orderWhen(order), kit::textFont(14, 700), kit::palette::ink);
        line(icon::user, orderCustomer(order), kit::textFont(14, 500), kit::palette::ink);
        line(icon::pin, field(order, "deliveryAddress").trimmed(), kit::textFont(12, 400), kit::palette::muted);
        total_ = money(core::asNum(order.value(QLatin1String("total"))));
    }
    const QJsonObject& order() const { return order_; }

    static Look lookFor(OrdersKanban* board, const QJsonObject& order, QRgb color)
    {
        Look look;
        look.radius = 8;
        look.accentEdge = 3;
        look.accent = QColor::fromRgba(color);
        // Without a drag the optional is empty and equals no id, not even an empty one, so no card
        // is faded then.
        const bool dragged = board->dragged() == field(order, "id");
        look.border = QColor::fromRgba(dragged ? kit::palette::accent : kit::palette::line);
        look.opacity = dragged ? 0.35 : 1;
        return look;
    }

    // The height adds up the same steps that paintEvent walks down; change one and the other must
    // follow, or the total is cut off. With a top line of 15, lines of 17, 17 and 15 and a total
    // of 18: 10 + 15 + 22 + 22 + 20 + 11 + 18 + 10 = 128. The width asks only for the payment
    // label and the margins, since the other texts can be elided.
    QSize sizeHint() const override
    {
        int h = kCardTop + topHeight();
        for (const CardLine& l : lines_) h += kCardGap + lineHeight(l.font);
        h += kCardGap + 1 + kCardGap + textHeight(totalFont()) + kCardBottom;
        return {kCardStart + kCardEnd + textWidth(pay_, payFont()), h};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    static constexpr int kCardStart = 14;
    static constexpr int kCardEnd = 12;
    static constexpr int kCardTop = 10;
    static constexpr int kCardBottom = 10;
    static constexpr int kCardGap = 5;
    static constexpr int kIconSize = 14;

    struct CardLine {
        char32_t glyph;
        QString text;
        QFont font;
        QRgb color;
    };
    static QFont numberFont() { return kit::textFont(12, 700); }
    static QFont payFont() { return kit::textFont(12, 600); }
    static QFont totalFont() { return kit::moneyFont(15, 700); }
    // Rounded up, so that a fraction of a pixel isn't lost from a line.
    static int textHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }
    static int textWidth(const QString& text, const QFont& font) { return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))); }
    static int lineHeight(const QFont& font) { return std::max(kIconSize, textHeight(font)); }
    int topHeight() const { return std::max(textHeight(numberFont()), pay_.isEmpty() ? 0 : QFontMetrics(payFont()).height()); }

    void paintEvent(QPaintEvent* event) override
    {
        TapCard::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Boxes are worked out left to right and mirrored for the other direction.
        const auto box = [this, rtl](int x, int y, int w, int h) { return rtl ? QRect(width() - x - w, y, w, h) : QRect(x, y, w, h); };
        // The end side is right when reading left to right and left otherwise, which is what the
        // comparison gives. AlignAbsolute keeps Qt from mirroring the alignment a second time.
        const auto text = [&p, rtl](const QRect& r, const QString& t, const QFont& font, QRgb color, bool atEnd) {
            p.setFont(font);
            p.setPen(QColor::fromRgba(color));
            const bool right = atEnd != rtl;
            const QString shown = QFontMetricsF(font).elidedText(t, Qt::ElideRight, r.width());
            kit::drawText(p, r, int(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute) | Qt::TextSingleLine, shown);
        };
        // On a card 248 wide this is 248 - 14 - 12 = 222; a line beside its icon then gets 222 -
        // 14 - 6 = 202.
        const int inner = width() - kCardStart - kCardEnd;
        int y = kCardTop;
        const int top = topHeight();
        // The payment label takes its width first and the number gets the rest: of 222, a label of
        // 60 leaves 222 - 60 - 5 = 157. A label as wide as the card leaves the number nothing.
        const int payWidth = pay_.isEmpty() ? 0 : std::min(inner, textWidth(pay_, payFont()));
        const int numberWidth = std::max(0, inner - payWidth - (payWidth > 0 ? kCardGap : 0));
        text(box(kCardStart, y, numberWidth, top), number_, numberFont(), kit::palette::muted, false);
        if (payWidth > 0) text(box(kCardStart + inner - payWidth, y, payWidth, top), pay_, payFont(), payColor_, false);
        y += top;
        const QFont glyphs = kit::iconFont(kIconSize);
        for (const CardLine& l : lines_) {
            y += kCardGap;
            const int h = lineHeight(l.font);
            const QRect glyph = box(kCardStart, y + (h - kIconSize) / 2, kIconSize, kIconSize);
            p.setFont(glyphs);
            p.setPen(QColor::fromRgba(kit::palette::muted));
            kit::drawText(p, glyph, Qt::AlignCenter, kit::iconText(l.glyph));
            text(box(kCardStart + kIconSize + 6, y, std::max(0, inner - kIconSize - 6), h), l.text, l.font, l.color, false);
            y += h;
        }
        y += kCardGap;
        p.fillRect(box(kCardStart, y, inner, 1), QColor::fromRgba(kit::palette::rowRule));
        y += 1 + kCardGap;
        text(box(kCardStart, y, inner, textHeight(totalFont())), total_, totalFont(), kit::palette::ink, true);
    }
    // Notes where and when the press began and still passes it to the base class, which handles
    // the tap.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            pressAt_ = e->position().toPoint();
            held_.start();
        }
        TapCard::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // The validity check has to come before elapsed(), whose result is undefined for a timer
        // that isn't running.
        if (!(e->buttons() & Qt::LeftButton) || !held_.isValid() || held_.elapsed() < 180) return;
        if ((e->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
        // Ends the hold before the drag starts, so later move events of the same press can't start
        // a second one.
        held_.invalidate();
        // exec() below runs its own event loop, in which the board may be destroyed; afterwards
        // only this guarded pointer is used, and nothing of the card.
        QPointer<OrdersKanban> board = board_;
        const QString id = field(order_, "id");
        // Taken before setDragged() fades the card, or the picture under the pointer would be
        // faded too.
        QPixmap picture = grab();
        // The picture is 248 logical pixels wide whatever the column's width: at a pixel ratio of
        // 2 that is 496 real ones.
        picture = picture.scaledToWidth(248 * picture.devicePixelRatio(), Qt::SmoothTransformation);
        QPixmap faded(picture.size());
        faded.setDevicePixelRatio(picture.devicePixelRatio());
        faded.fill(Qt::transparent);
        {
            QPainter p(&faded);
            p.setOpacity(0.92);
            p.drawPixmap(0, 0, picture);
        }
        auto* drag = new QDrag(board);
        auto* mime = new QMimeData;
        // The whole order travels along, so a column can read its id and status without asking the
        // board.
        mime->setData(QLatin1String(kMime), QJsonDocument(order_).toJson(QJsonDocument::Compact));
        drag->setMimeData(mime);
        drag->setPixmap(faded);
        // Keeps the pointer over the same spot across the scaled picture: a press at 155 on a card
        // 310 wide becomes 155 * 248 / 310 = 124.
        drag->setHotSpot(QPoint(int(pressAt_.x() * 248.0 / std::max(1, width())), pressAt_.y()));
        // From here until the drag ends rebuild() only takes note, which keeps this card alive
        // through exec().
        board->setDragged(id);
        drag->exec(Qt::MoveAction);
        if (board) {
            // Runs after a drop and a cancelled drag alike. It may carry out the postponed
            // rebuild, which discards this card.
            board->setDragged(std::nullopt);
            board->setHovered(std::nullopt);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        held_.invalidate();
        TapCard::mouseReleaseEvent(e);
    }

private:
    QPointer<OrdersKanban> board_;
    QJsonObject order_;
    QRgb color_;
    QString number_;
    QString pay_;
    QRgb payColor_ = 0;
    QList<CardLine> lines_;
    QString total_;
    QPoint pressAt_;
    // Valid only from a left press until its release or the start of a drag.
    QElapsedTimer held_;
};

// A column of one status: a panel that lights up under a card it takes.
class Column : public QWidget {
public:
    Column(OrdersKanban* board, const QString& status) : board_(board), status_(status)
    {
        setObjectName(QStringLiteral("kanbanColumn"));
        setAcceptDrops(true);
        setProperty("status", status);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hovered = board_ && board_->hovered() == status_;
        QPainterPath box;
        // Inset by half of the widest outline, 1.5, so the line isn't clipped at the widget's
        // edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
        p.fillPath(box, QColor::fromRgba(hovered ? kit::palette::selectionFill : 0xFFF9FAFB));
        p.setPen(QPen(QColor::fromRgba(hovered ? kit::palette::accent : kit::palette::line), hovered ? 1.5 : 1));
        p.drawPath(box);
    }
    // Gives nothing for a foreign drag; data in the right format that isn't a JSON object comes
    // back as an empty order.
    static std::optional<QJsonObject> orderOf(const QMimeData* mime)
    {
        if (!mime || !mime->hasFormat(QLatin1String(kMime))) return std::nullopt;
        return QJsonDocument::fromJson(mime->data(QLatin1String(kMime))).object();
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        const auto order = orderOf(e->mimeData());
        // A drag that isn't accepted on entering brings the column no move or drop events, so the
        // card's own column stays unlit.
        if (!order || !columnAccepts(status_, field(*order, "status"))) return;
        e->acceptProposedAction();
        if (board_ && board_->hovered() != status_) board_->setHovered(status_);
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        const auto order = orderOf(e->mimeData());
        if (order && columnAccepts(status_, field(*order, "status"))) e->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override
    {
        // Cleared only while this column is the lit one, so a late leave can't put out the light
        // of the column entered next.
        if (board_ && board_->hovered() == status_) board_->setHovered(std::nullopt);
    }
    void dropEvent(QDropEvent* e) override
    {
        const auto order = orderOf(e->mimeData());
        if (!board_ || !order) return;
        e->acceptProposedAction();
        board_->setHovered(std::nullopt);
        // The coroutine gets copies and a guarded pointer, because the move rebuilds the board and
        // this column goes with the old content.
        QPointer<OrdersKanban> board = board_;
        const QString id = field(*order, "id");
        const QString status = status_;
        kit::detach(board, [board, id, status]() -> QCoro::Task<> {
            if (!board) co_return;
            auto moved = board->move(id, status);
            co_await std::move(moved);
        });
    }

private:
    QPointer<OrdersKanban> board_;
    QString status_;
};

}  // namespace

// Any other status will do, backwards as well as forwards: the board knows no order of steps and
// leaves a refusal to the server.
bool columnAccepts(const QString& columnStatus, const QString& orderStatus) { return columnStatus != orderStatus; }

OrdersKanban::OrdersKanban(const QString& search, OpenAction onOpen, QWidget* parent)
    : QWidget(parent), search_(search), onOpen_(std::move(onOpen))
{
    setObjectName(QStringLiteral("ordersKanban"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    timer_ = new QTimer(this);
    timer_->setInterval(30000);
    connect(timer_, &QTimer::timeout, this, &OrdersKanban::tick);
    timer_->start();
    // The board isn't visible yet, so this only marks the build as pending and showEvent() does
    // it. The layout has to exist by the time content is added.
    rebuild();
    kit::detach(this, load());
}

void OrdersKanban::tick()
{
    // A skipped tick isn't made up for; the next one comes 30 s later.
    if (dragged_) return;
    kit::detach(this, load());
}

void OrdersKanban::setSearch(const QString& search)
{
    if (search == search_) return;
    search_ = search;
    kit::detach(this, load());
}

qreal OrdersKanban::columnWidth() const { return kanbanColumnWidth(width()); }

void OrdersKanban::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt already counts the widget as visible when this event arrives, so rebuild() passes its own
    // check.
    if (buildPending_) rebuild();
}

void OrdersKanban::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Columns have a fixed width, so the layout won't stretch them and each resize has to set it
    // again.
    for (QWidget* c : std::as_const(columns_)) c->setFixedWidth(int(columnWidth()));
}

// Reads the orders for the current search and replaces the list. After a failure the old list
// stays, so cards already shown remain; the network text appears only on an empty board.
QCoro::Task<> OrdersKanban::load()
{
    QPointer<OrdersKanban> self(this);
    const QString q = search_.trimmed();
    core::ApiQuery query{{QStringLiteral("limit"), 200}};
    if (!q.isEmpty()) query.insert(QStringLiteral("q"), q);
    bool unchanged = false;
    try {
        auto asked = core::Api::instance().get(QStringLiteral("/orders"), query);
        const QJsonValue answer = co_await std::move(asked);
        if (!self) co_return;
        // The search may have changed while the request ran; the answer to an old one is dropped,
        // as the change started a load of its own.
        if (self->search_.trimmed() == q) {
            // An answer of another shape is thrown into the handler below and counts as a failed
            // load.
            if (!answer.isArray() && !answer.isObject()) throw core::ApiException(0, QString());
            QList<QJsonObject> orders = matchingQuery(shownOrders(rowsOf(answer)), query);
            // The same cards again (a tick, the same search) stay as they are.
            unchanged = self->content_ && !self->loading_ && !self->error_ && orders == self->orders_;
            self->orders_ = std::move(orders);
            self->error_ = false;
        }
    } catch (const core::ApiException&) {
        if (!self) co_return;
        self->error_ = true;
    }
    if (!self) co_return;
    self->loading_ = false;
    if (!unchanged) self->rebuild();
    // Emitted after a failure too. The orders screen answers it by laying the order open in its
    // pane over what was just read.
    Q_EMIT self->loaded();
}

// Takes its arguments by value because they must outlive the caller across the wait. The list
// changes first and the request follows; an unknown id or an unchanged status sends nothing.
QCoro::Task<> OrdersKanban::move(QString id, QString status)
{
    QPointer<OrdersKanban> self(this);
    QString before;
    bool found = false;
    for (QJsonObject& o : orders_)
        if (field(o, "id") == id) {
            before = field(o, "status");
            if (before == status) co_return;
            o.insert(QStringLiteral("status"), status);
            found = true;
            break;
        }
    if (!found) co_return;
    // After a drop the card may still count as held; the rebuild then waits for the end of the
    // drag.
    rebuild();
    try {
        auto sent = core::Api::instance().patch(QStringLiteral("/orders/") + core::pathSegment(id), QJsonObject{{QStringLiteral("status"), status}});
        co_await std::move(sent);
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // Looked up again by id, since a load or a followed order may have replaced the list
        // during the request.
        for (QJsonObject& o : self->orders_)
            if (field(o, "id") == id) o.insert(QStringLiteral("status"), before);
        self->rebuild();
        kit::toast(self, e.status() == 0 ? t("orders_need_network") : e.message(), true);
    }
}

void OrdersKanban::follow(const QString& paneId, const QJsonObject& order, bool replace)
{
    // Until the first answer the list is not the board's yet.
    if (loading_) return;
    // Under a search the board can't tell whether a new order belongs to the result, so it adds
    // none.
    const AddFollowed add = search_.trimmed().isEmpty() ? AddFollowed::front : AddFollowed::no;
    if (followOrder(orders_, paneId, order, true, replace, add).changed) rebuild();
}

void OrdersKanban::setDragged(const std::optional<QString>& id)
{
    dragged_ = id;
    // The new cards take their look from the cleared drag state, so restyling the old ones would
    // be wasted.
    if (!dragged_ && rebuildLater_) {
        // The cards changed while one was held: build them now that the drag is over.
        rebuildLater_ = false;
        rebuild();
        return;
    }
    // The status colour is read back from the accent of the card's present look. Card has no
    // meta-object of its own, hence dynamic_cast.
    for (QWidget* w : std::as_const(cards_))
        if (auto* c = dynamic_cast<Card*>(w)) c->setLook(Card::lookFor(this, c->order(), c->look().accent.rgba()));
}

void OrdersKanban::setHovered(const std::optional<QString>& status)
{
    hovered_ = status;
    // All are repainted, since the column that was lit has to go dark as well as the new one light
    // up.
    for (QWidget* c : std::as_const(columns_)) c->update();
}

QWidget* OrdersKanban::card(const QJsonObject& order, QRgb color)
{
    // The tap opens the order as it was when the card was built; a changed order gets a new card
    // with a new copy.
    auto* c = new Card(this, order, color, [this, order] {
        if (onOpen_) onOpen_(order);
    });
    cards_ << c;
    return c;
}

QWidget* OrdersKanban::column(const QString& status)
{
    auto* col = new Column(this, status);
    col->setFixedWidth(int(columnWidth()));
    auto* layout = new QVBoxLayout(col);
    layout->setContentsMargins(10, 12, 10, 10);
    layout->setSpacing(8);
    const QRgb color = orderStatusColor(status);
    const QList<QJsonObject> list = columnOrders(orders_, status);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(colorDot(color, 8));
    head->addWidget(new kit::TextLine(orderStatusLabel(status), kit::textFont(14, 700), QColor::fromRgba(color)), 1);
    // Counts the orders the board holds in this status, which a search or the load limit can make
    // fewer than the server has.
    auto* count = new kit::Pill(QString::number(list.size()), kit::Tone::neutral);
    count->setObjectName(QStringLiteral("columnCount"));
    head->addWidget(count);
    layout->addLayout(head);
    QVBoxLayout* cards = nullptr;
    auto* scroll = scrollColumn(&cards, {}, 8);
    if (list.isEmpty()) {
        QLabel* dot = textLabel(QStringLiteral("·"), 20, 400, kit::palette::muted);
        dot->setAlignment(Qt::AlignCenter);
        cards->addWidget(dot);
    }
    for (const QJsonObject& o : list) cards->addWidget(card(o, color));
    cards->addStretch(1);
    layout->addWidget(scroll, 1);
    columns_ << col;
    return col;
}

void OrdersKanban::rebuild()
{
    // The held card must outlive its drag; its column is rebuilt afterwards.
    if (dragged_) {
        rebuildLater_ = true;
        return;
    }
    // Built once it is on screen: a board built before (the spinner, then
    // an answer at once) would be built again.
    if (!isVisible()) {
        buildPending_ = true;
        return;
    }
    buildPending_ = false;
    // Read before the old content goes, so a rebuild doesn't throw the reader back to the first
    // column.
    const int x = scroll_ ? scroll_->horizontalScrollBar()->value() : 0;
    // The lists are emptied before their widgets are discarded, so neither is left pointing at old
    // cards or columns.
    cards_.clear();
    columns_.clear();
    if (content_) shell::discardWidget(content_);
    scroll_ = nullptr;
    // The spinner and the network text are for an empty list only; an empty but successful answer
    // still shows every column, each with its dot.
    if (loading_ && orders_.isEmpty()) {
        content_ = centredSpinner();
    } else if (error_ && orders_.isEmpty()) {
        content_ = centredText(t("orders_need_network"));
    } else {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        kit::makeTransparent(scroll);
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 12, 12, 12);
        h->setSpacing(12);
        for (const QString& status : orderStatuses()) h->addWidget(column(status));
        h->addStretch(1);
        scroll->setWidget(row);
        scroll_ = scroll;
        content_ = scroll;
        if (x > 0) {
            QPointer<QScrollArea> s = scroll;
            // Queued because the new scroll bar has no range until the layout has run, and a value
            // set now would be cut to 0. The guard covers another rebuild in between.
            QMetaObject::invokeMethod(this, [s, x] {
                if (s) s->horizontalScrollBar()->setValue(x);
            }, Qt::QueuedConnection);
        }
    }
    layout()->addWidget(content_);
}

}  // namespace orders
