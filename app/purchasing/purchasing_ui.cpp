/*
 * Gives the purchasing screens their common widgets and one replaceable way to reach the catalog
 * store. Store access runs through a single process-wide StoreLink: storeLink() hands it out, and
 * setStoreLink() rebuilds it from the store's own functions with the given ones laid over them.
 * The builders return widgets created without a parent, so the layout or scroll area a caller puts
 * them in becomes their owner. Label alignment is worked out from the application's reading
 * direction at the moment of the call. KeptField has to be used in pairs, takeOut() before the old
 * page parts are deleted and putBack() once the new ones stand.
 */
#include "purchasing/purchasing_ui.h"

#include <QLineEdit>

#include "core/offline_rules.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace purchasing {

using core::t;
QString shopCurrency() { return core::Session::instance().currency(); }

namespace {

StoreLink defaultLink()
{
    // The lambdas look the store up when they are called, so building the link does not touch the
    // store.
    return StoreLink{
        .sync = [] { return core::Store::instance().sync(); },
        .shiftsEnabled = [] { return core::Store::instance().shiftsEnabled(); },
        .locations = [] { return core::Store::instance().locations(); },
        .byVariant = [](const QString& id) { return core::Store::instance().byVariant(id); },
        .tillShifts = [] { return tillShiftsOf(core::Store::instance()); },
    };
}

StoreLink& currentLink()
{
    // Built at the first call, which keeps it independent of the order in which static objects are
    // initialised; the reference lets setStoreLink() overwrite it in place.
    static StoreLink link = defaultLink();
    return link;
}

}  // namespace

TillShifts tillShiftsOf(const core::Store& store)
{
    const std::optional<QJsonObject>& shift = store.shift();
    const QString id = shift ? core::jsonText(shift->value(QLatin1String("id"))) : QString();
    const bool local = core::offline::isLocalId(id);
    // Its opening waits in the outbox: a payment from it waits there too
    // and goes under the server's id (refused, nothing may be paid from it).
    const bool opening = local && store.openingWaits(id);
    // The location, the flag and the opened id below are a snapshot of this moment, while the
    // closing check asks the store again at each call. The result can be held across a wait, hence
    // the guarded pointer: with the store gone the check answers false.
    QPointer<const core::Store> kept(&store);
    // A local id counts as changing even when its opening no longer waits, but it is passed on as
    // openedHere only while the opening does wait.
    return TillShifts{core::Session::instance().locationId(), store.shiftPending() || local,
                      [kept](const QString& shiftId) { return kept && kept->closingWaits(shiftId); },
                      opening ? id : QString()};
}

const StoreLink& storeLink() { return currentLink(); }

void setStoreLink(std::optional<StoreLink> link)
{
    // Starts from the defaults, not from the current link, so nothing of an earlier call survives:
    // installing `sync` first and `locations` in a second call leaves only `locations` replaced.
    StoreLink next = defaultLink();
    if (link) {
        if (link->sync) next.sync = link->sync;
        if (link->shiftsEnabled) next.shiftsEnabled = link->shiftsEnabled;
        if (link->locations) next.locations = link->locations;
        if (link->byVariant) next.byVariant = link->byVariant;
        if (link->tillShifts) next.tillShifts = link->tillShifts;
    }
    currentLink() = std::move(next);
}

kit::Tone toneOf(StatusTone tone)
{
    switch (tone) {
    case StatusTone::success: return kit::Tone::success;
    case StatusTone::warning: return kit::Tone::warning;
    case StatusTone::danger: return kit::Tone::danger;
    case StatusTone::info: return kit::Tone::info;
    case StatusTone::neutral: return kit::Tone::neutral;
    }
    // Reached only by a value outside the enumerators; the switch has no default label, so a
    // compiler can warn when a new tone is not handled.
    return kit::Tone::neutral;
}

kit::Pill* statusPill(const QString& status, bool withCheck)
{
    auto* pill = new kit::Pill(core::tr(statusKey(status)), toneOf(statusTone(status)),
                               withCheck && status == QLatin1String("received") ? std::optional<char32_t>(icon::check) : std::nullopt);
    pill->setObjectName(QStringLiteral("status"));
    return pill;
}

QLabel* label(const QString& text, qreal size, int weight, QRgb color, bool wrap)
{
    // The size is cut to whole units, so 14.5 becomes 14.
    QFont font = kit::textFont(int(size), weight);
    // Its numbers read in their order in a right-to-left text as well.
    QLabel* l = kit::plainLabel(kit::wholeNumbers(text), font, color);
    l->setWordWrap(wrap);
    // At the start of the reading direction whatever the text's own direction.
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from mirroring left and right a second time. The side is fixed here,
    // so a label made before a change of direction keeps its old one.
    l->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    return l;
}

Qt::Alignment endAlignment()
{
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    return (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter;
}

QString isolate(const QString& text)
{
    if (text.isEmpty()) return text;
    // U+2068 opens an isolate whose direction follows its first strong character, and U+2069
    // closes it. Empty text is returned bare above, so it still tests as empty.
    return QChar(0x2068) + text + QChar(0x2069);
}

QWidget* labelled(const QString& caption, QWidget* control)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label(caption, 14, 500, kit::palette::muted));
    column->addWidget(control);
    return box;
}

QToolButton* iconButton(char32_t glyph, const QString& tooltip, QRgb color)
{
    auto* b = new QToolButton;
    b->setIcon(kit::icon(glyph, 20, QColor::fromRgba(color)));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(40, 40);
    return b;
}

QScrollArea* scrollAround(QWidget* body)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    kit::makeTransparent(scroll);
    return scroll;
}

void addEmptyNote(QVBoxLayout* column, bool loading, const QString& error, const QString& emptyText)
{
    QLabel* l = label(loading ? QStringLiteral("…") : !error.isEmpty() ? error : emptyText, 15, 400, kit::palette::muted, true);
    // Replaces the start-of-line alignment that label() has set.
    l->setAlignment(Qt::AlignCenter);
    l->setObjectName(QStringLiteral("emptyText"));
    column->addStretch();
    column->addWidget(l);
    column->addStretch();
}

void addTableRows(QVBoxLayout* column, const QList<QWidget*>& tiles)
{
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (QWidget* tile : tiles) rows->addWidget(tile);
    // Takes up the spare height, so a few rows stay at the top instead of being spread over the
    // area.
    rows->addStretch();
    column->addWidget(scrollAround(list), 1);
}

kit::TextLine* figureCell(const QString& text, int weight, QRgb color)
{
    auto* l = new kit::TextLine(text, kit::moneyFont(14, weight), QColor::fromRgba(color));
    l->setAlign(kit::TextLine::Align::End);
    l->setOverflow(kit::TextLine::Overflow::ScaleDown);
    return l;
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The pen is 1 wide and centred on the path, so the half-pixel inset puts the border on whole
    // pixels: a card 100 wide gets a path from 0.5 to 99.5. Without it half of the line would fall
    // outside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(box, Qt::white);
    p.setPen(QPen(QColor::fromRgba(kit::palette::line), 1));
    p.drawPath(box);
}

TapRow::TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap))
{
    // Without an action the row keeps the ordinary cursor, and both tap() and the release handler
    // do nothing.
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

void TapRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int indent = 16;
    // The gap is on the side where reading starts: at a width of 300 the rule covers x 16 to 299
    // left to right, and 0 to 283 right to left.
    const QRect rule = layoutDirection() == Qt::RightToLeft ? QRect(0, height() - 1, width() - indent, 1)
                                                             : QRect(indent, height() - 1, width() - indent, 1);
    p.fillRect(rule, QColor::fromRgba(kit::palette::line));
}

void TapRow::mouseReleaseEvent(QMouseEvent* e)
{
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position test lets a user drag off the row to cancel.
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
}

void KeptField::takeOut(QLineEdit* field, QWidget* keeper)
{
    if (!field) return;
    // Read before the field is moved, because changing the parent and hiding it lose the focus.
    focused_ = field->hasFocus();
    cursor_ = field->cursorPosition();
    selectionStart_ = field->selectionStart();
    selectionLength_ = int(field->selectedText().size());
    // The keeper owns the field from here on, so deleting the old page parts does not delete it
    // with them.
    field->setParent(keeper);
    field->hide();
}

void KeptField::putBack(QLineEdit* field) const
{
    if (!field) return;
    // takeOut() hid the field explicitly, and such a child stays hidden when its new parent is
    // shown.
    field->show();
    // With a tab or shortcut reason QLineEdit would select its whole text; this reason leaves the
    // selection to the lines below.
    if (focused_) field->setFocus(Qt::OtherFocusReason);
    // QLineEdit reports a start of -1 when nothing is selected. setSelection() also moves the
    // cursor, so the stored position is needed only without a selection.
    if (selectionStart_ >= 0 && selectionLength_ > 0)
        field->setSelection(selectionStart_, selectionLength_);
    else
        field->setCursorPosition(cursor_);
}

}  // namespace purchasing
