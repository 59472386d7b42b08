/*
 * Builds the small widgets order views are made of: labels, a status pill, a spinner, a scrolling
 * column, a tappable card and the order tile laid out on that card. The helper functions return
 * new widgets without a parent, so the caller must place them in a layout or parent that takes
 * ownership. The card paints its own background from a look value and runs a callback on a left
 * click. The tile adds child widgets on top of that painting, taking their text from the order's
 * JSON while it is being constructed.
 */
#include "orders/orders_widgets.h"

#include "orders/order_form_ui.h"
#include "orders/order_rules.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/text_labels.h"
#include "shell/home_shell_parts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orders {

using core::t;
// The currency is read from the session on each call, so text already put in a label keeps the
// currency it was formatted with.
QString money(double amount) { return core::formatMoney(amount, core::Session::instance().currency()); }

kit::Pill* orderStatusPill(const QString& status)
{
    auto* pill = new kit::Pill(orderStatusLabel(status), orderStatusTone(status));
    pill->setObjectName(QStringLiteral("statusPill"));
    return pill;
}

// The tooltip carries the whole text, whatever width the line gets on screen.
QWidget* freeTextCell(const QString& text, QRgb color)
{
    auto* line = new kit::TextLine(text, kit::textFont(14), QColor::fromRgba(color));
    line->setToolTip(text);
    return line;
}

// The colour goes through the palette with its alpha kept, which a plain QColor(QRgb) would drop.
// In a right-to-left application the alignment needs AlignAbsolute as well, because Qt would
// otherwise mirror AlignRight back to the left. The direction is read once, when the label is
// made.
QLabel* textLabel(const QString& text, int px, int weight, QRgb color, bool wrap)
{
    auto* l = new kit::PlainLabel(text);
    l->setFont(kit::textFont(px, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(pal);
    l->setWordWrap(wrap);
    // Start at the reading direction's start also when the text itself
    // (a name, an address) is written left to right.
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft) l->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    return l;
}

QLabel* centredText(const QString& text)
{
    QLabel* l = textLabel(text, 15, 400, kit::palette::muted, true);
    // Replaces whatever alignment textLabel chose for the reading direction.
    l->setAlignment(Qt::AlignCenter);
    l->setObjectName(QStringLiteral("emptyText"));
    l->setContentsMargins(16, 40, 16, 40);
    return l;
}

QWidget* centredSpinner()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("spinnerBox"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 32, 0, 32);
    // Equal stretches on both sides keep the spinner in the middle at any width.
    row->addStretch(1);
    row->addWidget(new kit::Spinner(QColor::fromRgba(kit::palette::accent), 28));
    row->addStretch(1);
    return box;
}

// Returns the scroll area and hands its inner layout back through column, which is written
// unconditionally and so must not be null. Rows are added to that layout, not to the scroll area.
QScrollArea* scrollColumn(QVBoxLayout** column, QMargins margins, int spacing)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::makeTransparent(scroll);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    // The layout is already on the box here; QScrollArea needs it set before setWidget for the
    // content to show.
    scroll->setWidget(box);
    *column = layout;
    return scroll;
}

// ---- TapCard ----------------------------------------------------------------------------------

TapCard::TapCard(Look look, std::function<void()> onTap, QWidget* parent) : QWidget(parent), look_(look), onTap_(std::move(onTap))
{
    // Tests the member because the parameter has been moved from by now. A card without a callback
    // keeps the normal cursor and ignores clicks.
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

void TapCard::setLook(const Look& look)
{
    look_ = look;
    update();
}

// Runs the callback without a mouse event. The check matters because calling an empty
// std::function throws.
void TapCard::tap()
{
    if (onTap_) onTap_();
}

// Paints from back to front: fill, accent strip, border, bottom rule. The opacity covers these
// layers only, not the child widgets, which paint themselves.
void TapCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look_.opacity);
    // The half-pixel inset puts the 1 px border on whole pixels: at width 100 the box runs from
    // 0.5 to 99.5, so the strokes cover 0 to 1 and 99 to 100. A card without a radius fills its
    // full rectangle and gets no border.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (look_.radius > 0)
        path.addRoundedRect(box, look_.radius, look_.radius);
    else
        path.addRect(QRectF(rect()));
    p.fillPath(path, look_.fill);
    if (look_.accentEdge > 0) {
        // The clip makes the strip follow the rounded corners. It must be undone before the border
        // is drawn, or the outer half of that stroke would be cut off.
        p.save();
        p.setClipPath(path);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The strip sits at the reading start: with width 300 and an edge of 4 it begins at x 0,
        // or at 296 in a right-to-left layout.
        p.fillRect(QRectF(rtl ? width() - look_.accentEdge : 0, 0, look_.accentEdge, height()), look_.accent);
        p.restore();
    }
    if (look_.radius > 0) {
        p.setPen(QPen(look_.border, 1));
        p.drawPath(path);
    }
    if (look_.rule) p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(kit::palette::rowRule));
}

void TapCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the card does nothing, so a press can be abandoned by dragging away.
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
}

QWidget* colorDot(QRgb color, int size)
{
    class Dot : public QWidget {
    public:
        // The fixed size is also the diameter, since the ellipse fills the whole rectangle.
        Dot(QRgb c, int s) : color_(c) { setFixedSize(s, s); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(color_));
            p.drawEllipse(rect());
        }

    private:
        QRgb color_;
    };
    return new Dot(color, size);
}

// ---- OrderTile ------------------------------------------------------------------------------------

OrderTile::OrderTile(const QJsonObject& order, std::function<void()> onTap, QWidget* parent)
    : TapCard({}, std::move(onTap), parent), order_(order)
{
    setObjectName(QStringLiteral("orderTile"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    time_ = tileTime(order);
    // Without a time both the text and the upright rule after it are left out, so the row starts
    // with the grey text.
    if (!time_.isEmpty()) {
        auto* time = new kit::TextLine(time_, kit::moneyFont(20, 800), QColor::fromRgba(kit::palette::ink));
        time->setObjectName(QStringLiteral("tileTime"));
        top->addWidget(time);
        auto* rule = new QWidget;
        rule->setFixedSize(1, 20);
        // A plain child QWidget paints no background by itself; auto-fill makes it show the
        // palette's Window colour, which turns it into a line.
        rule->setAutoFillBackground(true);
        QPalette pal = rule->palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(kit::palette::line));
        rule->setPalette(pal);
        top->addWidget(rule);
    }
    QStringList grey;
    // The date appears only when it differs from today, without a year. Order 152 for 7 March
    // reads "07.03 · 152", and on that day itself just "152".
    const auto day = orderDay(order);
    if (day && *day != QDate::currentDate())
        grey << QStringLiteral("%1.%2").arg(day->day(), 2, 10, QLatin1Char('0')).arg(day->month(), 2, 10, QLatin1Char('0'));
    const QString number = jsonText(order.value(QLatin1String("number")));
    if (!number.isEmpty()) grey << number;
    top_ = grey.join(QStringLiteral(" · "));
    auto* topText = new kit::TextLine(top_, kit::textFont(14, 500), QColor::fromRgba(kit::palette::muted));
    topText->setObjectName(QStringLiteral("tileTop"));
    // Added even when empty, since its stretch pushes the status pill to the far end.
    top->addWidget(topText, 1);
    top->addWidget(orderStatusPill(jsonText(order.value(QLatin1String("status")))));
    column->addLayout(top);

    const auto infoLine = [column](char32_t glyph, const QString& text, const char* name) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(kit::iconLabel(glyph, 16, QColor::fromRgba(kit::palette::muted)));
        auto* l = new kit::TextLine(text, kit::textFont(15, 500), QColor::fromRgba(kit::palette::ink));
        l->setObjectName(QLatin1String(name));
        line->addWidget(l, 1);
        column->addLayout(line);
    };
    const QString customer = orderCustomer(order);
    if (!customer.isEmpty()) infoLine(icon::user, customer, "tileCustomer");
    // Trimmed first, so an address of spaces alone counts as none and the tile shows pickup. Both
    // cases use the same object name.
    const QString address = jsonText(order.value(QLatin1String("deliveryAddress"))).trimmed();
    if (!address.isEmpty())
        infoLine(icon::pin, t("v3_delivery") + QStringLiteral(" · ") + address, "tileAddress");
    else
        infoLine(icon::store, t("pickup"), "tileAddress");

    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kit::palette::rowRule));
    divider->setPalette(pal);
    column->addWidget(divider);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    auto* total = new kit::TextLine(money(core::asNum(order.value(QLatin1String("total")))), kit::moneyFont(18, 800),
                                    QColor::fromRgba(kit::palette::ink));
    total->setOverflow(kit::TextLine::Overflow::ScaleDown);
    total->setObjectName(QStringLiteral("tileTotal"));
    bottom->addWidget(total, 1);
    const double left = leftToPay(order);
    // Zero or a negative rest hides the whole block; leftShown_ records which case was built.
    leftShown_ = left > 0;
    if (leftShown_) {
        auto* rule = new QWidget;
        rule->setFixedSize(1, 28);
        rule->setAutoFillBackground(true);
        QPalette rp = rule->palette();
        rp.setColor(QPalette::Window, QColor::fromRgba(kit::palette::line));
        rule->setPalette(rp);
        bottom->addWidget(rule);
        auto* leftColumn = new QVBoxLayout;
        leftColumn->setSpacing(0);
        leftColumn->addWidget(textLabel(t("left_to_pay"), 11, 500, kit::palette::muted));
        auto* amount = textLabel(money(left), 14, 700, kDueOrange);
        // Replaces the text font textLabel has just set, so the amount matches the tile's other
        // figures.
        amount->setFont(kit::moneyFont(14, 700));
        amount->setObjectName(QStringLiteral("tileLeft"));
        leftColumn->addWidget(amount);
        bottom->addLayout(leftColumn);
    }
    // The arrow points along the reading direction and is chosen here once, unlike the accent
    // strip, which checks the direction at each paint.
    bottom->addWidget(kit::iconLabel(layoutDirection() == Qt::RightToLeft ? icon::back : icon::chevron, 18,
                                     QColor::fromRgba(kit::palette::muted)));
    column->addLayout(bottom);
}

}  // namespace orders
