/*
 * Shows one customer's card and starts the edit, delete, event and order flows from it. The data
 * lives in card_; its changed signal leads through cardChanged() to rebuild(), which throws away
 * the whole content and draws it again from the card. Clicks go the other way: run() starts a
 * coroutine that opens a dialog or editor, or calls the card. Tab, compact layout and scroll
 * position are kept in the screen and outlive a drawing, while pointers to widgets inside the
 * content do not. Coroutines that need the screen after a wait hold it through a QPointer, because
 * it may be closed meanwhile.
 */
#include "customers/customer_screen.h"

#include "shell/feature_registry.h"

#include "kit/confirm_dialog.h"
#include "customers/customer_dialogs.h"
#include "customers/customer_edit_screen.h"
#include "customers/customer_events.h"
#include "customers/customer_record.h"
#include "customers/customers_widgets.h"

#include "core/api_exception.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/converted_price.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/translations.h"
#include "shell/home_shell.h"
#include "shell/feature_registry.h"
#include "shell/home_shell_parts.h"
#include "kit/initials.h"
#include "kit/flow.h"
#include "kit/layout.h"
#include "kit/pills.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace customers {

namespace {

using core::t;

// Held as a function-local static, so it is built on first use and can be set from any start-up
// code whatever the order of initialisation. The setter assigns through the returned reference. An
// empty handler means none is set, and newOrder() then skips it. The two openers below work the
// same way.
std::function<void(const QJsonObject&)>& startOrderHandler()
{
    static std::function<void(const QJsonObject&)> handler;
    return handler;
}

DetailOpener& saleOpener()
{
    static DetailOpener opener;
    return opener;
}

DetailOpener& orderOpener()
{
    static DetailOpener opener;
    return opener;
}

QString currency() { return core::Session::instance().currency(); }

// A null entry in the list becomes a stretch, which is how callers push items apart or to one
// side. The row has no parent yet, so the caller must place it in a layout for it to be owned.
QWidget* hbox(const QList<QWidget*>& items, int spacing = 8, QMargins margins = {})
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(margins);
    row->setSpacing(spacing);
    for (QWidget* item : items) {
        if (item)
            row->addWidget(item);
        else
            row->addStretch(1);
    }
    return w;
}

// A heading with an optional action at its end.
QWidget* section(const QString& title, QWidget* action = nullptr)
{
    // The null in the middle pushes the action to the far end. Without an action the last entry is
    // null too and merely adds a second stretch.
    return hbox({plainLabel(title, 17, 700), nullptr, action}, 8, QMargins(0, 8, 0, 0));
}

// A tappable row: bold title, grey subtitle, amount and a chevron.
class ListRow : public QWidget {
public:
    ListRow(const QString& title, const QString& subtitle, const QString& amount, std::function<void()> onTap)
        : onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(title, 15, 700));
        texts->addWidget(plainLabel(subtitle, 13, 400, kit::palette::muted));
        // The texts take all spare width, so amount and chevron stay at the right edge and line up
        // from row to row.
        line->addLayout(texts, 1);
        auto* money = plainLabel(amount, 15, 700);
        money->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        line->addWidget(money);
        line->addWidget(kit::iconLabel(icon::chevron, 18, QColor::fromRgba(kit::palette::muted)));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Acts on release and only inside the row, so a press can be given up by dragging off it.
        if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// A figure box: the value large over a grey label.
QWidget* stat(const QString& value, const QString& label)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("stat"));
    kit::makeCard(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(2);
    auto* v = new kit::TextLine(value, kit::moneyFont(22, 800), QColor::fromRgba(kit::palette::ink));
    v->setOverflow(kit::TextLine::Overflow::ScaleDown);
    column->addWidget(v);
    column->addWidget(plainLabel(label, 13, 400, kit::palette::muted));
    return box;
}

QWidget* fact(char32_t glyph, const QString& label, const QString& value)
{
    auto* w = hbox({kit::iconLabel(glyph, 18, QColor::fromRgba(kit::palette::muted)), plainLabel(label + QLatin1Char(':'), 14, 400, kit::palette::muted),
                    plainLabel(value, 14, 600), nullptr},
                   8);
    // Item 1 is the label, second in the list above; reordering that list means changing this
    // index. The label gives up extra width so that the value stands right beside it.
    w->layout()->itemAt(1)->widget()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return w;
}

QWidget* dataRow(const QString& label, QWidget* value)
{
    auto* w = new QWidget;
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(8);
    // A fixed column for the names; a longer name goes on to a second line.
    auto* l = plainLabel(label, 14, 400, kit::palette::muted, true);
    l->setFixedWidth(120);
    line->addWidget(l, 0, Qt::AlignTop);
    line->addWidget(value, 1);
    return w;
}

}  // namespace

// The three setters replace what was set before, for every customer screen in the process. Passing
// an empty function brings back the built-in behaviour.
void setStartOrderHandler(std::function<void(const QJsonObject&)> handler) { startOrderHandler() = std::move(handler); }
void setSaleDetailOpener(DetailOpener opener) { saleOpener() = std::move(opener); }
void setOrderDetailOpener(DetailOpener opener) { orderOpener() = std::move(opener); }

// The order matters: outer_ must exist before rebuild() adds content to it, and the changed signal
// is connected before the load starts so that no answer is missed. The card is a child of the
// screen and is destroyed with it.
CustomerScreen::CustomerScreen(QString id, QWidget* parent) : QWidget(parent), card_(new CustomerCard(std::move(id), this))
{
    setObjectName(QStringLiteral("customerScreen"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    connect(card_, &CustomerCard::changed, this, &CustomerScreen::cardChanged);
    // Leaving the card answers whether anything in it was changed.
    kit::setBackRule(this, [this] { kit::Navigator::popFrom(this, card_->changedFlag()); });
    // Draws once before the load begins, so the screen shows a spinner instead of nothing while
    // there is no record.
    rebuild();
    run([this] { return card_->refresh(); });
}

// Lets a plain click handler start a coroutine without waiting for it. The lambdas passed in are
// not coroutines themselves; they just return a task. Arguments such as an event are taken by
// value, so the task has its own copy once the lambda is gone.
void CustomerScreen::run(std::function<QCoro::Task<>()> step) { kit::detach(this, std::move(step)); }

// Searched by object name on each call instead of being stored, since every drawing makes a new
// button. The result is null while the first load shows its spinner, because that drawing has no
// refresh button.
QAbstractButton* CustomerScreen::refreshButton() const
{
    return content_ ? content_->findChild<QAbstractButton*>(QStringLiteral("refresh")) : nullptr;
}

// Attaches to the current content_, so it must be called after rebuild() has made the new one.
// Each drawing calls it at most once: in the app bar, in the compact header, or under a load
// error.
QAbstractButton* CustomerScreen::makeRefreshButton()
{
    // The button and F5 over the whole card, as the other screens have them.
    QAbstractButton* button = kit::installRefresh(content_, [this] { run([this] { return refresh(); }); });
    button->setObjectName(QStringLiteral("refresh"));
    return button;
}

void CustomerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Compact applies on a PC below 700 pixels: 699 is compact, 700 is not.
    const bool compact = kit::isPc(this) && width() < 700;
    // Most size changes need no new drawing, just a switch of layout or one that cardChanged() put
    // off. compact_ is stored first because rebuild() and header() read it, and so that a resize
    // caused by the drawing finds nothing changed.
    if (compact != compact_ || rebuildDue_) {
        compact_ = compact;
        rebuild();
    }
}

void CustomerScreen::showTab(Tab tab)
{
    tab_ = tab;
    rebuild();
}

QToolButton* CustomerScreen::makeMenuButton()
{
    QToolButton* button = iconButton(icon::menu, QString());
    button->setObjectName(QStringLiteral("cardMenu"));
    // The menu belongs to the button, so both go when a new drawing discards the content. The
    // actions use the screen as context, since it is the screen's coroutines they start.
    auto* menu = new QMenu(button);
    menu->addAction(t("cu_edit"), this, [this] { run([this] { return edit(); }); });
    menu->addAction(t("events"), this, [this] { run([this] { return event(); }); });
    QAction* del = menu->addAction(t("delete"), this, [this] { run([this] { return remove(); }); });
    del->setObjectName(QStringLiteral("delete"));
    connect(button, &QToolButton::clicked, button, [button, menu] {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

// Redraws at once when the screen has a parent or is visible. Before that, the first change sets
// rebuildDue_ and queues one drawing, and later changes find the flag set and return.
void CustomerScreen::cardChanged()
{
    // Answers the client kept come one after another before the screen is
    // placed: one drawing at the size it is placed at (or on the next
    // turn) serves them all.
    if (!parentWidget() && !isVisible()) {
        if (rebuildDue_) return;
        rebuildDue_ = true;
        QMetaObject::invokeMethod(this, [this] {
            // The flag is tested again because resizeEvent() may have drawn already, and rebuild()
            // clears it. With the screen as context, Qt drops the queued call if the screen is
            // destroyed first.
            if (rebuildDue_) rebuild();
        }, Qt::QueuedConnection);
        return;
    }
    rebuild();
}

// Replaces the whole content from the card's present state: app bar unless compact, then a spinner
// or error when there is no record, else the scrolling body with a fixed button bar below. Safe to
// repeat, since nothing from the last drawing is reused except the scroll position.
void CustomerScreen::rebuild()
{
    rebuildDue_ = false;
    // Read before the old content goes. A drawing without a scroll area, such as the spinner,
    // leaves scrollY_ alone, so the position lasts across it.
    if (scroll_) scrollY_ = scroll_->verticalScrollBar()->value();
    // This may run from a callback of a widget inside the old content, such as the segment tabs,
    // so that widget has to outlast the current call.
    if (content_) shell::discardWidget(content_);
    content_ = new QWidget;
    outer_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // These pointed into the discarded content. They are cleared here, ahead of the early return
    // below, so that a drawing without a record leaves none of them dangling.
    showMore_ = nullptr;
    menu_ = nullptr;
    scroll_ = nullptr;
    const auto& record = card_->record();

    if (!compact_) {
        auto* bar = new shell::ShellAppBar(t("customer"));
        bar->setAutoBack(true);
        if (record) {
            QToolButton* pencil = iconButton(icon::pencil, t("cu_edit"));
            connect(pencil, &QToolButton::clicked, this, [this] { run([this] { return edit(); }); });
            bar->addAction(pencil);
            bar->addAction(makeRefreshButton());
            menu_ = makeMenuButton();
            bar->addAction(menu_);
        }
        column->addWidget(bar);
    }
    if (!record) {
        // No record and no error text means the load is still under way.
        if (card_->loadError().isEmpty()) {
            column->addWidget(new kit::Spinner(QColor::fromRgba(kit::palette::accent), 28), 1, Qt::AlignCenter);
        } else {
            // A failed load offers to try again.
            column->addStretch(1);
            QLabel* error = plainLabel(card_->loadError(), 15, 400, kit::palette::muted, true);
            error->setAlignment(Qt::AlignCenter);
            column->addWidget(error);
            column->addWidget(makeRefreshButton(), 0, Qt::AlignHCenter);
            column->addStretch(1);
        }
        return;
    }

    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    const int side = compact_ ? 24 : 16;
    list->setContentsMargins(side, 16, side, 16);
    list->setSpacing(12);
    list->addWidget(header());

    const CustomerStats stats = statsOf(*record);
    list->addWidget(hbox({stat(ltr(core::formatQty(stats.visits)), t("v3_purchases_n")),
                          stat(core::formatMoney(stats.spent, currency()), t("total_spent"))},
                         12));
    // Uses the date as written in the text, so the birthday does not shift by a day with the time
    // zone of the machine.
    if (const auto born = ownDate(record->value(QLatin1String("birthday"))))
        list->addWidget(fact(icon::birthday, t("birthday"), dayText(*born)));
    // Needs no checks on the way: a missing "customFields" reads as an empty object, its "source"
    // as undefined, and jsonText() turns that into an empty text, which hides the line.
    const QString source = jsonText(record->value(QLatin1String("customFields")).toObject().value(QLatin1String("source")));
    if (!source.isEmpty()) list->addWidget(fact(icon::event, t("cu_source"), source));

    // Index 0 is the history and 1 the data, both in the titles and in the callback; the three
    // places must agree.
    list->addWidget(new kit::SegmentTabs({t("v3_history_tab"), t("v3_data_tab")}, tab_ == Tab::History ? 0 : 1,
                                           [this](int i) { showTab(i == 0 ? Tab::History : Tab::Data); }));
    list->addWidget(tab_ == Tab::History ? historyTab() : dataTab());

    const QString notes = jsonText(record->value(QLatin1String("notes"))).trimmed();
    if (!notes.isEmpty()) {
        list->addWidget(section(t("v3_note")));
        auto* box = new QWidget;
        kit::makeCard(box);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 10, 12, 10);
        inner->addWidget(plainLabel(notes, 15, 400, kit::palette::ink, true));
        list->addWidget(box);
    }
    // Tests whether a balance is present, not its size, so a balance of 0 is still shown.
    if (stats.loyalty) {
        auto* points = new kit::TextLine(ltr(core::formatQty(*stats.loyalty)), kit::moneyFont(17, 700), QColor::fromRgba(kit::palette::ink));
        points->setAlign(kit::TextLine::Align::End);
        list->addWidget(hbox({plainLabel(t("loyalty_points"), 15, 700), points}, 8, QMargins(0, 8, 0, 0)));
    }
    list->addStretch();

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(body);
    kit::makeTransparent(scroll_);
    column->addWidget(scroll_, 1);
    const int keep = scrollY_;
    // Queued because the new scroll area has not been laid out: its range is still empty, and a
    // value set now would be cut to 0. If the content has become shorter, the bar stops at its new
    // end. The QPointer covers a bar that is gone by then.
    QMetaObject::invokeMethod(scroll_, [bar = QPointer<QScrollBar>(scroll_->verticalScrollBar()), keep] {
        if (bar) bar->setValue(keep);
    }, Qt::QueuedConnection);

    auto* editButton = new QPushButton(t("v3_edit"));
    editButton->setObjectName(QStringLiteral("editButton"));
    kit::setButtonKind(editButton, kit::ButtonKind::outlined);
    editButton->setMinimumHeight(48);
    connect(editButton, &QPushButton::clicked, this, [this] { run([this] { return edit(); }); });
    auto* order = new QPushButton(t("v3_create_order"));
    order->setObjectName(QStringLiteral("createOrder"));
    kit::setButtonKind(order, kit::ButtonKind::filled);
    order->setMinimumHeight(48);
    connect(order, &QPushButton::clicked, this, &CustomerScreen::newOrder);
    // Placed outside the scroll area, so both buttons stay in reach however long the card is.
    // Equal stretches give them the same width.
    auto* bottom = hbox({editButton, order}, 12, QMargins(side, 8, side, 12));
    static_cast<QHBoxLayout*>(bottom->layout())->setStretch(0, 1);
    static_cast<QHBoxLayout*>(bottom->layout())->setStretch(1, 1);
    column->addWidget(bottom);
}

// Needs a loaded record, which it reads without a check; rebuild() calls it after its early
// return. In compact layout it also carries the refresh and menu buttons, as there is no app bar.
QWidget* CustomerScreen::header()
{
    const QJsonObject& record = *card_->record();
    const QString name = displayName(record);
    auto* w = new QWidget;
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    line->addWidget(new kit::Initials(name, 64), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    QLabel* title = plainLabel(name, 22, 700, kit::palette::ink, true);
    title->setObjectName(QStringLiteral("customerName"));
    texts->addWidget(title);
    auto* badges = new QWidget;
    auto* flow = new kit::FlowLayout(badges, 6, 6);
    if (statsOf(record).regular) flow->addWidget(new kit::Pill(t("v3_regular"), kit::Tone::info));
    for (const QJsonObject& tag : tagsOf(record))
        flow->addWidget(new ColorBadge(jsonText(tag.value(QLatin1String("name"))), tagColor(tag.value(QLatin1String("color")))));
    // Without badges the empty widget is deleted by hand, since no layout has taken it over.
    // Adding it anyway would leave a gap between name and phone.
    if (flow->count() > 0) texts->addWidget(badges);
    else delete badges;
    const QString phone = jsonText(record.value(QLatin1String("phone"))).trimmed();
    if (!phone.isEmpty()) {
        QToolButton* call = iconButton(icon::phone, t("phone"), kit::palette::accent);
        call->setObjectName(QStringLiteral("call"));
        // The phone is captured by value because the click comes long after this method has
        // returned.
        connect(call, &QToolButton::clicked, this, [phone] { callPhone(phone); });
        QLabel* number = plainLabel(ltr(phone), 15, 400, kit::palette::muted);
        number->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        texts->addWidget(hbox({number, call, nullptr}, 4));
    }
    line->addLayout(texts, 1);
    if (compact_) {
        line->addWidget(makeRefreshButton(), 0, Qt::AlignTop);
        menu_ = makeMenuButton();
        line->addWidget(menu_, 0, Qt::AlignTop);
    }
    return w;
}

// Draws the sales, the button for more and then the orders, from what the card holds now. An empty
// sales list shows a spinner during a load and a "no purchases" text otherwise; an empty orders
// list leaves out its whole section.
QWidget* CustomerScreen::historyTab()
{
    auto* w = new QWidget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(section(t("cu_purchase_history")));
    if (card_->sales().isEmpty()) {
        if (card_->salesLoading())
            column->addWidget(new kit::Spinner(QColor::fromRgba(kit::palette::accent), 24), 0, Qt::AlignCenter);
        else
            column->addWidget(plainLabel(t("cu_no_purchases"), 14, 400, kit::palette::muted));
    }
    for (const QJsonObject& sale : card_->sales()) {
        QStringList sub;
        // An unreadable time is left out together with its separator, so the subtitle is then just
        // the status.
        if (const auto at = instant(sale.value(QLatin1String("createdAt")))) sub << core::formatShortDateTime(*at);
        sub << saleStatusText(jsonText(sale.value(QLatin1String("status"))));
        // The row keeps its own copy of the id, so a tap does not depend on the card still holding
        // this sale.
        const QString id = jsonText(sale.value(QLatin1String("id")));
        auto* row = new ListRow(jsonText(sale.value(QLatin1String("number"))), sub.join(QStringLiteral(" · ")),
                                core::formatMoney(rowTotal(sale), currency()), [this, id] { openSale(id); });
        row->setObjectName(QStringLiteral("saleRow"));
        column->addWidget(row);
    }
    if (card_->salesLeft() > 0) {
        showMore_ = new QPushButton(t("cu_show_more") + QStringLiteral(" (") + QString::number(card_->salesLeft()) + QLatin1Char(')'));
        showMore_->setObjectName(QStringLiteral("showMore"));
        kit::setButtonKind(showMore_, kit::ButtonKind::outlined);
        // Disabled in a drawing made during a load, so a second click cannot ask for more sales at
        // the same time.
        showMore_->setEnabled(!card_->salesLoading());
        connect(showMore_, &QPushButton::clicked, this, [this] { run([this] { return card_->loadMoreSales(); }); });
        column->addWidget(showMore_);
    }
    if (!card_->orders().isEmpty()) {
        column->addWidget(section(t("orders")));
        for (const QJsonObject& order : card_->orders()) {
            const auto at = instant(order.value(QLatin1String("createdAt")));
            const QString id = jsonText(order.value(QLatin1String("id")));
            auto* row = new ListRow(jsonText(order.value(QLatin1String("number"))), at ? core::formatShortDateTime(*at) : QString(),
                                    core::formatMoney(rowTotal(order), currency()), [this, id] { openOrder(id); });
            row->setObjectName(QStringLiteral("orderRow"));
            column->addWidget(row);
        }
    }
    return w;
}

// Like header(), needs a loaded record. Money rows put a converted price under the amount in the
// session's currency; the others show their text, wrapped if long. The events follow as the last
// block.
QWidget* CustomerScreen::dataTab()
{
    auto* w = new QWidget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    for (const DataRow& row : dataRows(*card_->record())) {
        if (row.money) {
            auto* value = new QWidget;
            auto* stack = new QVBoxLayout(value);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(2);
            stack->addWidget(plainLabel(core::formatMoney(row.amount, currency()), 15, 600));
            stack->addWidget(new kit::ConvertedPrice(row.amount, 11));
            column->addWidget(dataRow(row.label, value));
        } else {
            column->addWidget(dataRow(row.label, plainLabel(row.value, 15, 400, kit::palette::ink, true)));
        }
    }
    column->addWidget(eventsSection());
    return w;
}

// Lists the record's events with an edit and a delete button each, or a hint when there are none.
// The add button calls event() without an argument, the pencils pass the event to change.
QWidget* CustomerScreen::eventsSection()
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("eventsSection"));
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(2);
    auto* add = new QPushButton(t("add"));
    add->setObjectName(QStringLiteral("addEvent"));
    add->setIcon(kit::icon(icon::plus, 18, QColor::fromRgba(kit::palette::accent)));
    kit::setButtonKind(add, kit::ButtonKind::text);
    connect(add, &QPushButton::clicked, this, [this] { run([this] { return event(); }); });
    column->addWidget(section(t("events"), add));
    const QJsonArray events = eventsOf(*card_->record());
    if (events.isEmpty()) column->addWidget(plainLabel(t("cu_events_hint"), 14, 400, kit::palette::muted, true));
    for (const QJsonValue& value : events) {
        const QJsonObject e = value.toObject();
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("eventRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        line->addWidget(kit::iconLabel(icon::event, 20, QColor::fromRgba(kAmberIcon)));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(plainLabel(jsonText(e.value(QLatin1String("title"))), 15, 500));
        texts->addWidget(plainLabel(eventSubtitle(e), 13, 400, kit::palette::muted));
        line->addLayout(texts, 1);
        QToolButton* pencil = iconButton(icon::pencil, t("cu_edit"));
        // Each button holds a copy of its event, so a reload that replaces the record does not
        // affect a click already on its way.
        connect(pencil, &QToolButton::clicked, this, [this, e] { run([this, e] { return event(e); }); });
        QToolButton* trash = iconButton(icon::trash, t("delete"));
        connect(trash, &QToolButton::clicked, this, [this, e] { run([this, e] { return deleteEvent(e); }); });
        line->addWidget(pencil);
        line->addWidget(trash);
        column->addWidget(row);
    }
    return w;
}

QCoro::Task<> CustomerScreen::refresh()
{
    auto running = card_->refresh();
    co_await std::move(running);
}

// Opens the editor and waits for it to close. Leaving it without a true result ends here, with no
// reload.
QCoro::Task<> CustomerScreen::edit()
{
    if (!card_->record()) co_return;
    QPointer<CustomerScreen> self(this);
    auto pushed = kit::AppRoute::push(this, new CustomerEditScreen(*card_->record()), kit::AppRoute::formWidth);
    const QVariant result = co_await std::move(pushed);
    if (!self || !result.toBool()) co_return;
    // Marked before the reload, because the screen may be closed while that is still running.
    // Nothing after the last wait touches the screen, so no further check is needed.
    self->card_->markChanged();
    auto reload = self->card_->load();
    co_await std::move(reload);
}

// Asks first, then deletes. An API error is shown and the card stays open; success closes the
// screen with true, the same answer the back rule gives after a change.
QCoro::Task<> CustomerScreen::remove()
{
    QPointer<CustomerScreen> self(this);
    auto asked = kit::confirm(this, {t("delete_customer_q"), t("cu_delete_hint"), t("cancel"), t("delete")}, true);
    const bool answer = co_await std::move(asked);
    if (!self || !answer) co_return;
    try {
        auto sent = self->card_->remove();
        co_await std::move(sent);
    } catch (const core::ApiException& e) {
        // The user may have left during the request, so the screen is tested again before a toast
        // is placed on it.
        if (self) kit::toast(self, kit::errorText(e), true);
        co_return;
    }
    if (self) kit::Navigator::popFrom(self, true);
}

// Adds an event when called without one and changes the given one otherwise. Title and date are
// filled in beforehand only for a change, and a cancelled dialog ends the flow with nothing sent.
QCoro::Task<> CustomerScreen::event(std::optional<QJsonObject> existing)
{
    QPointer<CustomerScreen> self(this);
    std::optional<QString> title;
    std::optional<QDate> date;
    if (existing) {
        title = jsonText(existing->value(QLatin1String("title")));
        date = eventDate(*existing);
    }
    auto asked = EventDialog::ask(this, title, date);
    const std::optional<EventDraft> draft = co_await std::move(asked);
    if (!self || !draft) co_return;
    std::optional<QString> eventId;
    // The id stays unset for a new event, which is how saveEvent() is told the two cases apart.
    // The draft's date is dereferenced directly, so a returned draft has to carry one.
    if (existing) eventId = jsonText(existing->value(QLatin1String("id")));
    auto sent = self->card_->saveEvent(eventId, draft->title, *draft->date);
    const CustomerCard::EventOutcome out = co_await std::move(sent);
    if (!self) co_return;
    // An error takes precedence over the success message. The error is ready to show, while
    // toastKey is a translation key; with both empty nothing appears.
    if (!out.error.isEmpty())
        kit::toast(self, out.error, true);
    else if (!out.toastKey.isEmpty())
        kit::toast(self, core::tr(out.toastKey));
}

// Takes the event by value so that it lives in the coroutine's own frame. A failure gives a toast,
// and success is not announced.
QCoro::Task<> CustomerScreen::deleteEvent(QJsonObject event)
{
    QPointer<CustomerScreen> self(this);
    auto sent = card_->deleteEvent(jsonText(event.value(QLatin1String("id"))));
    const CustomerCard::EventOutcome out = co_await std::move(sent);
    if (self && !out.error.isEmpty()) kit::toast(self, out.error, true);
}

void CustomerScreen::newOrder()
{
    if (!card_->record()) return;
    // The handler receives the customer before the till tab opens, so the order is prepared by the
    // time the tab shows. Without a handler the tab opens all the same.
    if (startOrderHandler()) startOrderHandler()(*card_->record());
    shell::HomeShell::openTab(this, QStringLiteral("till"));
}

// A set opener takes over completely; otherwise the sale page from the feature registry is pushed.
// The pushed page's result is not awaited, so closing it does not reload this card.
void CustomerScreen::openSale(const QString& id)
{
    if (saleOpener()) {
        saleOpener()(this, id);
        return;
    }
    kit::AppRoute::push(this, shell::features::saleDetailScreen(id), kit::AppRoute::formWidth);
}

void CustomerScreen::openOrder(const QString& id)
{
    if (orderOpener()) {
        orderOpener()(this, id);
        return;
    }
    // Without an opener an order leads to a placeholder page, which is not given the id.
    kit::AppRoute::push(this, shell::namedPlaceholderPage(0xE15B, t("orders"), true), kit::AppRoute::formWidth);
}

}  // namespace customers
