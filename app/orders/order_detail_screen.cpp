/*
 * Shows one order, read from the server or the offline queue, and runs the changes a user can make
 * to it. load() fetches the order, its events and the couriers together into members, and
 * rebuild() then draws the whole view again from those members. User actions start as coroutines
 * through run(), and those that change the order directly send their change through patch(), which
 * locks the controls, reloads and redraws. Changes in the offline queue lead back to load() as
 * well. Recipe views and the generated bouquets card are kept across redraws, so rebuild() has to
 * take them out of the old view before discarding it. The screen can be closed during any wait, so
 * coroutines hold a QPointer to it and check that before touching members again.
 */
#include "orders/order_detail_screen.h"

#include "orders/order_edit_screen.h"
#include "orders/order_form_screen.h"
#include "orders/order_form_ui.h"
#include "orders/order_payment.h"
#include "orders/order_rules.h"
#include "orders/orders_widgets.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/offline.h"
#include "core/offline_rules.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/product_thumb.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "platform/platform_services.h"
#include "shell/feature_registry.h"
#include "shell/home_shell_parts.h"
#include "till/receipt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace orders {

namespace {

QString field(const QJsonObject& o, const char* key) { return jsonText(o.value(QLatin1String(key))); }

// Status 0 is treated as no connection and gets the app's own text; with any other status the
// message carried by the exception is shown.
QString ordersError(const core::ApiException& e) { return e.status() == 0 ? t("orders_need_network") : e.message(); }

// "tel:" and the phone's "+" and digits, or none when it has no digit.
std::optional<QUrl> telLink(const QString& phone)
{
    // A plus is kept only while nothing else has been collected, so a later one is dropped along
    // with spaces, brackets and dashes.
    QString clean;
    for (const QChar c : phone)
        if (c.isDigit() || (c == QLatin1Char('+') && clean.isEmpty())) clean += c;
    // remove() changes clean in place, so from here it holds digits only. The plus is put back
    // below from the original text: "+12 (34) 5" gives "tel:+12345", and "12-34" gives "tel:1234".
    if (clean.remove(QLatin1Char('+')).isEmpty()) return std::nullopt;
    const QString plus = phone.trimmed().startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString();
    return QUrl(QStringLiteral("tel:") + plus + clean);
}

QWidget* sectionTitle(const QString& title, const QString& trailing = {})
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 14, 0, 6);
    auto* head = new kit::TextLine(title, kit::textFont(18, 800), QColor::fromRgba(kit::palette::ink));
    row->addWidget(head, 1);
    if (!trailing.isEmpty()) row->addWidget(textLabel(trailing, 14, 400, kit::palette::muted));
    return w;
}

// The object name goes on the value label, not on the row, so a lookup by name finds the amount
// itself. Several rows may share a name, as the "paidRow" ones do.
QWidget* sumRow(const QString& label, const QString& value, bool large = false, const char* name = nullptr)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 3, 0, 3);
    QLabel* l = textLabel(label, large ? 17 : 14, large ? 800 : 400, large ? kit::palette::ink : kit::palette::muted);
    l->setWordWrap(true);
    row->addWidget(l, 1);
    QLabel* v = textLabel(value, large ? 20 : 15, large ? 800 : 700);
    v->setFont(kit::moneyFont(large ? 20 : 15, large ? 800 : 700));
    if (name) v->setObjectName(QLatin1String(name));
    row->addWidget(v);
    return w;
}

QWidget* infoLine(char32_t glyph, const QString& text, const char* name)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->addWidget(kit::iconLabel(glyph, 16, QColor::fromRgba(kit::palette::muted)), 0, Qt::AlignTop);
    QLabel* l = textLabel(text, 14, 400, kit::palette::ink, true);
    l->setObjectName(QLatin1String(name));
    row->addWidget(l, 1);
    return w;
}

}  // namespace

// The values are keys shared with makeMenuButton(), which picks a text for each, and runMenu(),
// which picks the step. A new value needs a branch in both: without one the button would label it
// as restore and runMenu() would ignore it. An active pending order gives edit, confirm, cancel in
// that order; a cancelled one that is not active gives restore alone.
QStringList detailMenu(const QString& status)
{
    QStringList out;
    if (isActiveStatus(status)) out << QStringLiteral("edit");
    if (status == QLatin1String("pending")) out << QStringLiteral("confirm");
    if (status == QLatin1String("confirmed")) out << QStringLiteral("deliver");
    if (isActiveStatus(status)) out << QStringLiteral("cancel");
    if (status == QLatin1String("cancelled")) out << QStringLiteral("restore");
    return out;
}

// Gives the id of the order's courier only if the list holds that courier. An order assigned to
// someone absent from the list gives an empty id, the same as an order without a courier, and the
// chooser then stands on its first entry.
QString shownCourier(const QJsonObject& order, const QList<QJsonObject>& couriers)
{
    const QString id = jsonText(order.value(QLatin1String("courierRef")).toObject().value(QLatin1String("id")));
    if (id.isEmpty()) return {};
    for (const QJsonObject& c : couriers)
        if (jsonText(c.value(QLatin1String("id"))) == id) return id;
    return {};
}

OrderDetailScreen::OrderDetailScreen(const QString& orderId, QWidget* parent) : QWidget(parent), id_(orderId)
{
    setObjectName(QStringLiteral("orderDetail"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    // The offline queue in use (the API client's hooks), when it is one.
    queue_ = dynamic_cast<core::Offline*>(&core::offlineHooks());
    // The waiting writes and the path are recorded before the signal is connected, so the first
    // queueChanged() has a state to compare with. Without an offline queue both stay unset and no
    // reload comes from this side.
    if (queue_) {
        waiting_ = writesWaiting();
        readPath_ = readPath();
        connect(queue_, &core::Offline::changed, this, &OrderDetailScreen::queueChanged);
    }
    run([this] { return load(); });
}

// The order's path as the offline hooks name it at this moment. It is asked again on each queue
// change, because the answer can differ from id_ once an order taken on this device is known under
// another id.
QString OrderDetailScreen::readPath() const
{
    return core::offlineHooks().underServerIds(QStringLiteral("/orders/") + core::pathSegment(id_));
}

// Collects the ids of queued writes that concern this order: the entry that creates it, matched by
// its local id, and entries whose path belongs to the same record. Both the current name and the
// one the screen was opened with count, since a queued path may use either.
QSet<QString> OrderDetailScreen::writesWaiting() const
{
    QSet<QString> out;
    if (!queue_) return out;
    const std::optional<QString> shown = core::offline::recordOf(readPath());
    const std::optional<QString> own = core::offline::recordOf(QStringLiteral("/orders/") + core::pathSegment(id_));
    for (const QJsonObject& entry : queue_->ownQueue()) {
        const bool creation = entry.value(QLatin1String("localId")).toString() == id_;
        // The record is tested for a value before it is compared. Two empty optionals are equal,
        // so an entry without a record would otherwise match whenever the order's own path gave
        // none.
        const std::optional<QString> record = core::offline::recordOf(entry.value(QLatin1String("path")).toString());
        if (creation || (record && (record == shown || record == own))) out.insert(entry.value(QLatin1String("id")).toString());
    }
    return out;
}

// Compares the queue with what was remembered last time. With a and b waiting before and b and c
// now, a has left and the order is read again; going from b to b and c only adds a write and
// reloads nothing.
void OrderDetailScreen::queueChanged()
{
    const QSet<QString> now = writesWaiting();
    const QString path = readPath();
    // Only a write that left the queue, or a new name: one just queued is
    // read by the change that queued it.
    const bool left = !(waiting_ - now).isEmpty();
    const bool renamed = path != readPath_;
    // Both remembered values are updated even when no reload follows, so the next signal is
    // compared with this state and one departed write causes one reload.
    waiting_ = now;
    readPath_ = path;
    if (left || renamed) run([this] { return reloadForTheQueue(); });
}

// Reloads, then reports the change to listeners, provided the screen still exists and holds an
// order. The signal goes out even if this reload failed and an earlier order is still shown.
QCoro::Task<> OrderDetailScreen::reloadForTheQueue()
{
    QPointer<OrderDetailScreen> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (self && self->order_) Q_EMIT self->changed();
}

OrderDetailScreen::~OrderDetailScreen()
{
    // Kept children out of a view (between redraws) are owned here.
    if (generated_ && !generated_->parentWidget()) delete generated_.data();
    for (const QPointer<QWidget>& recipe : std::as_const(recipes_))
        if (recipe && !recipe->parentWidget()) delete recipe.data();
}

// Zero until an order is loaded, so complete() and the totals can use it without a separate check.
double OrderDetailScreen::due() const { return order_ ? leftToPay(*order_) : 0.0; }

// Qt handlers cannot wait for a coroutine, so the constructor, buttons, menu entries and keys hand
// theirs over here.
void OrderDetailScreen::run(std::function<QCoro::Task<>()> step) { kit::detach(this, std::move(step)); }

void OrderDetailScreen::keyPressEvent(QKeyEvent* event)
{
    // F5 is taken only once an order is present; before that it goes on to the base class like
    // other keys.
    if (event->key() == Qt::Key_F5 && order_) {
        run([this] { return load(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrderDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pane layout needs a loaded order, a PC layout and a width under 700. rebuild() works out
    // the same condition, so the two must be changed together or a resize would redraw without
    // settling.
    const bool pane = order_ && kit::isPc(this) && width() < 700;
    // 32 is the action bar's left and right margins of 16 each. At a width of 551 the buttons have
    // 519 and are stacked; at 552 they have 520 and stand side by side. makeActionBar() uses the
    // same test.
    const bool side = width() - 32 >= 520;
    // A redraw replaces nearly every widget, so it is done only for the first showing or when a
    // width limit is crossed. Other resizes are left to the layouts.
    if (!built_ || pane != pane_ || (actionBar_ && side != sideBySide_)) rebuild();
}

QCoro::Task<> OrderDetailScreen::load()
{
    QPointer<OrderDetailScreen> self(this);
    // Only the latest load applies: one started before a change was queued
    // or sent may end after the one that reads it.
    const kit::LoadGeneration::Ticket ticket = loads_.start();
    // What the step needs of the screen is taken before it waits: the
    // screen may be closed (and gone) by the time an answer comes.
    const QString base = QStringLiteral("/orders/") + core::pathSegment(id_);
    // An order taken here that waits in the offline queue has no history
    // on the server yet: it opens without one, and its actions queue
    // behind it.
    const bool taken = core::offline::isLocalId(id_);
    // The lambda takes its argument as a parameter and captures nothing: the closure is a
    // temporary gone after this statement, while a coroutine's parameters live in its own frame.
    // Its errors end here as an empty list, so an order can still be shown when the couriers
    // cannot be read.
    auto couriersTask = [](QPointer<OrderDetailScreen>) -> QCoro::Task<QJsonValue> {
        try {
            auto asked = core::Api::instance().get(QStringLiteral("/couriers"));
            co_return co_await std::move(asked);
        } catch (const std::exception&) {
            co_return QJsonValue(QJsonArray());
        }
    }(self);
    // Both requests are made before the first wait, so the order, its history and the couriers can
    // be on their way at the same time instead of one after another.
    auto orderTask = core::Api::instance().get(base);
    auto eventsTask = core::Api::instance().get(base + QStringLiteral("/events"));
    std::optional<QString> failure;
    QJsonValue order, events;
    // Each answer is awaited in its own try block, so a failed order request does not skip the
    // wait for the others. The first failure is the one kept, which makes the order's error win
    // over the history's.
    try {
        order = co_await std::move(orderTask);
    } catch (const core::ApiException& e) {
        failure = ordersError(e);
    }
    try {
        events = co_await std::move(eventsTask);
    } catch (const core::ApiException& e) {
        // Only an order taken on this device may lack its history, and only when there was no
        // connection. A real error status counts as a failure even for such an order.
        if (!taken || e.status() != 0) {
            if (!failure) failure = ordersError(e);
        }
    }
    if (taken && !events.isArray()) events = QJsonArray();
    const QJsonValue couriers = co_await std::move(couriersTask);
    // This is the first use of the screen after the waits. An overtaken load leaves without
    // storing, redrawing or emitting loaded(); the newer one does that.
    if (!self || !ticket.isCurrent()) co_return;
    // An answer of the wrong shape counts as a failed load.
    if (!failure && (!order.isObject() || !events.isArray())) failure = t("orders_need_network");
    // A failure leaves order_, events_ and couriers_ as they were. After a failed refresh the
    // earlier order therefore stays on view, and rebuild() shows error_ only while there is no
    // order at all.
    if (failure) {
        self->error_ = *failure;
    } else {
        self->order_ = shownOrder(order.toObject());
        self->events_.clear();
        for (const QJsonValue& e : events.toArray())
            if (e.isObject()) self->events_.append(e.toObject());
        self->couriers_.clear();
        self->couriers_ = activeCouriers(couriers);
        self->error_.clear();
    }
    if (!self) co_return;
    self->rebuild();
    Q_EMIT self->loaded();
}

// Sends one change and returns whether the server call succeeded. busy_ is set and drawn before
// the request and cleared after the reload, so the controls stay locked until the new state is in
// place. Callers pass no okText when success needs no message.
QCoro::Task<bool> OrderDetailScreen::patch(QJsonObject body, QString okText)
{
    QPointer<OrderDetailScreen> self(this);
    busy_ = true;
    rebuild();
    bool ok = false;
    try {
        // The path is built from id_ before the wait, while the screen is certain to exist.
        auto sent = core::Api::instance().patch(QStringLiteral("/orders/") + core::pathSegment(id_), body);
        co_await std::move(sent);
        ok = true;
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, ordersError(e), true);
    }
    // The order is read again before the success message, so the message appears over the updated
    // view. load() redraws with busy_ still set; the redraw further down unlocks the controls.
    if (ok && self) {
        auto reload = self->load();
        co_await std::move(reload);
        if (self && !okText.isEmpty()) kit::toast(self, okText);
    }
    // Runs after a failure too. The redraw takes its values from order_, so a courier choice or
    // switch that the server refused goes back to the stored state.
    if (self) {
        self->busy_ = false;
        self->rebuild();
        Q_EMIT self->changed();
    }
    co_return ok;
}

// Marks the order delivered, collecting what is owed first. Status and payments travel in one
// request, so the order is not marked delivered by one call with its payments left to another.
// With nothing owed, the payment step is skipped and only the status is sent.
QCoro::Task<> OrderDetailScreen::complete()
{
    if (!order_) co_return;
    QPointer<OrderDetailScreen> self(this);
    QJsonObject body{{QStringLiteral("status"), QStringLiteral("delivered")}};
    const double owed = due();
    if (owed > 0) {
        auto paid = collectPayment(this, core::wholeMoney(owed));
        const std::optional<QJsonArray> parts = co_await std::move(paid);
        // No payment parts means the collection was given up, and the order is left untouched.
        if (!self || !parts) co_return;
        body.insert(QStringLiteral("payments"), *parts);
    }
    auto sent = self->patch(body, t("order_done"));
    co_await std::move(sent);
}

// Asks for a free text and tells two outcomes apart: no value when the dialog was left without
// confirming, and a text, possibly empty, when it was confirmed. The text comes back trimmed.
QCoro::Task<std::optional<QString>> OrderDetailScreen::askNote(QString title, QString label, QString confirm)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("noteDialog"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(12);
    column->addWidget(textLabel(title, 20, 700, kit::palette::ink, true));
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(QStringLiteral("note"));
    edit->setTabChangesFocus(true);
    // Room for two lines of text plus 20 pixels for frame and margins: a line spacing of 17 gives
    // a height of 54.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 2 + 20);
    column->addWidget(new LabeledField(label, edit));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    // The buttons check this pointer before they close the dialog, since its content may already
    // be gone. The text field lies inside that content, so it is read only after the check.
    QPointer<QWidget> guard(content);
    auto* no = new kit::KitButton(kit::KitButton::Kind::Outlined, t("cancel"), [guard] {
        if (guard) kit::Navigator::popFrom(guard);
    });
    no->setObjectName(QStringLiteral("noteCancel"));
    auto* yes = new kit::KitButton(kit::KitButton::Kind::Danger, confirm, [guard, edit] {
        if (guard) kit::Navigator::popFrom(guard, QVariant(edit->toPlainText().trimmed()));
    });
    yes->setObjectName(QStringLiteral("noteConfirm"));
    row->addWidget(no);
    row->addWidget(yes);
    column->addLayout(row);
    auto shown = kit::showAdaptiveModal(this, content);
    const QVariant answer = co_await std::move(shown);
    // A QVariant holding an empty string is still valid, so confirming with no text is not
    // mistaken for cancelling.
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<> OrderDetailScreen::cancel()
{
    QPointer<OrderDetailScreen> self(this);
    auto asked = askNote(t("cancel_order"), t("cancel_reason"), t("cancel_order"));
    const std::optional<QString> note = co_await std::move(asked);
    // Only a missing answer stops here. An empty one still cancels the order, and the reason is
    // then left out of the request.
    if (!self || !note) co_return;
    QJsonObject body{{QStringLiteral("status"), QStringLiteral("cancelled")}};
    if (!note->isEmpty()) body.insert(QStringLiteral("eventNote"), *note);
    auto sent = self->patch(body, t("order_cancelled"));
    co_await std::move(sent);
}

QCoro::Task<> OrderDetailScreen::restore()
{
    QPointer<OrderDetailScreen> self(this);
    const kit::ConfirmDialog::Texts q{QString(), t("restore_order_q"), t("cancel"), t("restore_order")};
    auto asked = kit::confirm(this, q, false);
    const bool yes = co_await std::move(asked);
    if (!self || !yes) co_return;
    // The order goes back to pending whatever it was before it was cancelled, so one that had been
    // confirmed has to be confirmed again.
    const QJsonObject body{{QStringLiteral("status"), QStringLiteral("pending")}};
    auto sent = self->patch(body, t("order_restored"));
    co_await std::move(sent);
}

QCoro::Task<> OrderDetailScreen::edit()
{
    if (!order_) co_return;
    QPointer<OrderDetailScreen> self(this);
    QWidget* context = this;
    if (kit::isPc(this)) {
        // Over the whole split view rather than inside its pane.
        kit::Navigator* near = kit::Navigator::of(this);
        // Inside a split view the nearest navigator belongs to the pane and has another one above
        // it. Pushing from the pane navigator's parent reaches that outer one; when there is none,
        // the screen itself stays the starting point.
        if (near && near->parentWidget() && kit::Navigator::of(near->parentWidget())) context = near->parentWidget();
    }
    auto pushed = kit::AppRoute::push(context, new OrderEditScreen(*order_), kit::AppRoute::unlimited);
    const QVariant saved = co_await std::move(pushed);
    // Leaving the edit screen without a true result changes nothing here, so the reload is
    // skipped.
    if (!self || !saved.toBool()) co_return;
    auto reload = self->load();
    co_await std::move(reload);
}

QCoro::Task<> OrderDetailScreen::chooseCourier(QString id)
{
    // The chooser's first entry has an empty id, which is sent as JSON null rather than as an
    // empty string.
    const QJsonObject body{{QStringLiteral("courierId"), id.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(id)}};
    auto sent = patch(body);
    co_await std::move(sent);
}

QCoro::Task<> OrderDetailScreen::setCollects(bool on)
{
    const QJsonObject body{{QStringLiteral("courierCollectsPayment"), on}};
    auto sent = patch(body);
    co_await std::move(sent);
}

void OrderDetailScreen::runMenu(const QString& value)
{
    // Stops a second change while one is being sent, and any action before there is an order to
    // act on.
    if (busy_ || !order_) return;
    if (value == QLatin1String("edit"))
        run([this] { return edit(); });
    else if (value == QLatin1String("confirm"))
        run([this]() -> QCoro::Task<> {
            auto sent = patch(QJsonObject{{QStringLiteral("status"), QStringLiteral("confirmed")}}, t("order_updated"));
            co_await std::move(sent);
        });
    else if (value == QLatin1String("deliver"))
        run([this]() -> QCoro::Task<> {
            // This step sends the order out, with status "in_delivery". The final "delivered" is
            // set only by complete(), which also sees to the payment.
            auto sent = patch(QJsonObject{{QStringLiteral("status"), QStringLiteral("in_delivery")}}, t("order_updated"));
            co_await std::move(sent);
        });
    else if (value == QLatin1String("cancel"))
        run([this] { return cancel(); });
    else if (value == QLatin1String("restore"))
        run([this] { return restore(); });
}

QToolButton* OrderDetailScreen::makeMenuButton()
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("detailMenu"));
    button->setIcon(kit::icon(icon::menu, 20));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setEnabled(!busy_);
    // The menu belongs to the button, so it goes with it when rebuild() discards the view;
    // menuButton_ and menu_ are reset there for that reason.
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("detailMenuList"));
    const QString status = order_ ? field(*order_, "status") : QString();
    for (const QString& value : detailMenu(status)) {
        // The last branch serves as the text for every value not named before it, which among the
        // values of detailMenu() is only "restore".
        const char* key = value == QLatin1String("edit")      ? "edit_order"
                          : value == QLatin1String("confirm") ? "confirm_order"
                          : value == QLatin1String("deliver") ? "send_to_delivery"
                          : value == QLatin1String("cancel")  ? "cancel_order"
                                                              : "restore_order";
        QAction* a = menu->addAction(t(key), this, [this, value] { runMenu(value); });
        a->setData(value);
        a->setObjectName(value);
    }
    connect(button, &QToolButton::clicked, button, [button, menu] {
        // A status without actions leaves the list empty, and a click then opens nothing instead
        // of an empty popup.
        if (!menu->actions().isEmpty()) menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    menuButton_ = button;
    menu_ = menu;
    return button;
}

// Gives the buttons that stay below the scrolled content: restore for a cancelled order, edit and
// mark ready for an active one. For other statuses there is no bar and the result is null, which
// rebuild() and resizeEvent() both allow for.
QWidget* OrderDetailScreen::makeActionBar()
{
    const QString status = order_ ? field(*order_, "status") : QString();
    const bool active = isActiveStatus(status);
    if (!active && status != QLatin1String("cancelled")) return nullptr;
    auto* bar = new TapCard({Qt::white, QColor::fromRgba(kit::palette::line), 0}, {});
    bar->setObjectName(QStringLiteral("actionBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(16, 10, 16, 12);
    auto* rule = new QWidget(bar);
    // The line is placed by hand, outside the column layout, so it ignores the margins and runs
    // along the top edge. Its width of 4000 spares it from being resized with the bar, which clips
    // whatever sticks out.
    rule->setGeometry(0, 0, 4000, 1);
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kit::palette::line));
    rule->setPalette(pal);
    if (!active) {
        restoreButton_ = new kit::KitButton(kit::KitButton::Kind::Outlined, t("restore_order"), {}, icon::restore);
        restoreButton_->setObjectName(QStringLiteral("restore"));
        restoreButton_->setMinHeight(48);
        // While a change is being sent the button is drawn without an action, so pressing it
        // starts nothing. The redraw at the end of patch() gives the action back.
        if (!busy_) restoreButton_->setAction([this] { run([this] { return restore(); }); });
        column->addWidget(restoreButton_);
        return bar;
    }
    editButton_ = new kit::KitButton(kit::KitButton::Kind::Outlined, t("v3_edit"), {}, icon::pencil);
    editButton_->setObjectName(QStringLiteral("edit"));
    editButton_->setMinHeight(48);
    markReady_ = new kit::KitButton(kit::KitButton::Kind::Filled, t("v3_mark_ready"), {}, icon::done);
    markReady_->setObjectName(QStringLiteral("markReady"));
    markReady_->setMinHeight(48);
    if (!busy_) {
        editButton_->setAction([this] { run([this] { return edit(); }); });
        markReady_->setAction([this] { run([this] { return complete(); }); });
    }
    // Remembered so that resizeEvent() can tell when the width calls for the other arrangement.
    sideBySide_ = width() - 32 >= 520;
    if (sideBySide_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(editButton_, 1);
        // The stretch factors 1 and 2 give the main button about twice the room: at a width of
        // 552, less 32 for margins and 12 for the gap, 508 is split into roughly 169 and 339.
        row->addWidget(markReady_, 2);
        column->addLayout(row);
    } else {
        column->setSpacing(8);
        column->addWidget(markReady_);
        column->addWidget(editButton_);
    }
    return bar;
}

// Builds the scrolled part of the view from the members. It reads order_ without a check, so it
// may be called only once an order is loaded; rebuild() returns earlier otherwise.
QWidget* OrderDetailScreen::body()
{
    const QJsonObject& o = *order_;
    const int side = pane_ ? 24 : 16;
    QVBoxLayout* column = nullptr;
    auto* scroll = scrollColumn(&column, {side, 8, side, 24}, 6);
    scroll_ = scroll;
    const QString status = field(o, "status");

    // In a pane the status pill stands in the heading made by rebuild(), so this row is left out
    // there.
    if (!pane_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(textLabel(t("col_status"), 14, 400, kit::palette::muted));
        row->addWidget(orderStatusPill(status));
        const QString pay = field(o, "paymentStatus");
        QLabel* payLabel = textLabel(payStatusLabel(pay), 14, 600, payStatusColor(pay));
        payLabel->setObjectName(QStringLiteral("payState"));
        row->addWidget(payLabel);
        row->addStretch(1);
        column->addLayout(row);
    }

    // Person.
    const QString recipient = field(o, "recipientName").trimmed();
    const QString customerName = orderCustomer(o);
    const QString customerPhone = orderCustomerPhone(o);
    const QString personName = recipient.isEmpty() ? customerName : recipient;
    const QString recipientPhone = field(o, "recipientPhone").trimmed();
    // Name and phone fall back to the customer separately. A recipient without a phone is
    // therefore shown with the recipient's name and the customer's number.
    const QString personPhone = recipientPhone.isEmpty() ? customerPhone : recipientPhone;
    if (!personName.isEmpty() || !personPhone.isEmpty()) {
        auto* person = new QWidget;
        person->setObjectName(QStringLiteral("personBlock"));
        auto* row = new QHBoxLayout(person);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(10);
        row->addWidget(kit::iconLabel(icon::user, 22, QColor::fromRgba(kit::palette::muted)));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* label = textLabel(recipient.isEmpty() ? t("customer") : t("recipient"), 13, 400, kit::palette::muted);
        label->setObjectName(QStringLiteral("personLabel"));
        texts->addWidget(label);
        QLabel* name = textLabel(personName, 16, 700, kit::palette::ink, true);
        name->setObjectName(QStringLiteral("personName"));
        texts->addWidget(name);
        row->addLayout(texts, 1);
        if (!personPhone.isEmpty()) {
            auto* phone = new QToolButton;
            phone->setObjectName(QStringLiteral("personPhone"));
            phone->setText(QChar(0x202A) + personPhone + QChar(0x202C));  // digits read left to right
            phone->setIcon(kit::icon(icon::phone, 16, QColor::fromRgba(kit::palette::accent)));
            phone->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            phone->setAutoRaise(true);
            // The link is made from the plain phone, not from the button's text, which carries
            // direction marks. A phone without digits gives no link; its button is still shown,
            // but a click does nothing.
            const auto link = telLink(personPhone);
            connect(phone, &QToolButton::clicked, phone, [link] {
                if (link) platform::Platform::urls().launch(*link);
            });
            row->addWidget(phone);
        }
        column->addWidget(person);
    }

    // Delivery box.
    const QString address = field(o, "deliveryAddress").trimmed();
    const QString when = orderWhen(o);
    const QString cardText = field(o, "cardText");
    const QString deliveryNotes = field(o, "deliveryNotes");
    // The box appears as soon as one of the four has something to show. Card text and notes are
    // trimmed only for this test and are shown as they were entered.
    if (!address.isEmpty() || !when.isEmpty() || !cardText.trimmed().isEmpty() || !deliveryNotes.trimmed().isEmpty()) {
        auto* box = new TapCard({QColor::fromRgba(kit::palette::selectionFill), QColor::fromRgba(kit::palette::selectionFill), 12}, {});
        box->setObjectName(QStringLiteral("deliveryBox"));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(14, 12, 14, 12);
        inner->setSpacing(4);
        // The heading depends on the address alone: without one the order is presented as a
        // pickup, even if it has a time or notes.
        QLabel* head = textLabel(address.isEmpty() ? t("v3_pickup_info") : t("v3_delivery_info"), 15, 700);
        head->setObjectName(QStringLiteral("deliveryHead"));
        inner->addWidget(head);
        if (!address.isEmpty()) inner->addWidget(infoLine(icon::pin, address, "infoAddress"));
        if (!when.isEmpty()) inner->addWidget(infoLine(icon::clock, when, "infoWhen"));
        // The customer is named here only when the block above shows a recipient instead;
        // otherwise the same name would appear twice.
        if (!recipient.isEmpty() && !customerName.isEmpty()) {
            QString line = t("customer") + core::colon() + customerName;
            if (!customerPhone.isEmpty()) line += QStringLiteral(", ") + customerPhone;
            inner->addWidget(infoLine(icon::user, line, "infoCustomer"));
        }
        if (!cardText.trimmed().isEmpty()) inner->addWidget(infoLine(icon::message, t("card_text") + core::colon() + cardText, "infoCard"));
        if (!deliveryNotes.trimmed().isEmpty()) inner->addWidget(infoLine(icon::truck, deliveryNotes, "infoNotes"));
        column->addWidget(box);
    }

    // Items.
    const QJsonArray items = o.value(QLatin1String("items")).toArray();
    // Adds up quantities rather than lines, as a double because a quantity may be a fraction:
    // lines of 2, 1 and 0.5 give 3.5.
    double count = 0;
    for (const QJsonValue& v : items) count += core::asNum(v.toObject().value(QLatin1String("quantity")));
    column->addWidget(sectionTitle(t("v3_order_items"), core::itemsCount(count)));
    qsizetype lineIndex = 0;
    for (const QJsonValue& v : items) {
        const QJsonObject item = v.toObject();
        auto* line = new TapCard({Qt::white, Qt::white, 0, true}, {});
        line->setObjectName(QStringLiteral("itemRow"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(10);
        const QJsonObject product = item.value(QLatin1String("product")).toObject();
        const QString title = till::saleItemTitle(item);
        auto* thumb = new kit::ProductThumb(jsonText(product.value(QLatin1String("imageUrl"))), title, 8);
        thumb->setFixedSize(48, 48);
        row->addWidget(thumb, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(title, 15, 700, kit::palette::ink, true));
        texts->addWidget(textLabel(money(core::asNum(item.value(QLatin1String("unitPrice")))) + QStringLiteral(" × ") +
                                       core::formatQty(core::asNum(item.value(QLatin1String("quantity")))),
                                   13, 400, kit::palette::muted));
        const QString lineNote = field(item, "lineNote");
        if (!lineNote.isEmpty()) texts->addWidget(textLabel(lineNote, 13, 400, kit::palette::ink, true));
        // The line's position becomes part of the key under which its recipe view is kept, so the
        // counter advances for every line, including those without a recipe.
        if (QWidget* recipe = recipeFor(item, int(lineIndex))) texts->addWidget(recipe);
        ++lineIndex;
        row->addLayout(texts, 1);
        QLabel* total = textLabel(money(core::asNum(item.value(QLatin1String("total")))), 15, 700);
        total->setFont(kit::moneyFont(15, 700));
        row->addWidget(total, 0, Qt::AlignTop);
        column->addWidget(line);
    }

    // Totals.
    column->addSpacing(8);
    const double discount = core::asNum(o.value(QLatin1String("discount")));
    if (discount > 0) column->addWidget(sumRow(t("discount"), QStringLiteral("−") + money(discount), false, "discount"));
    column->addWidget(sumRow(t("total"), money(core::asNum(o.value(QLatin1String("total")))), true, "total"));
    // Refunded and failed payments are not money received: they are left
    // out, so the rows add up with what is left to pay.
    const QJsonArray payments = o.value(QLatin1String("payments")).toArray();
    int paidRows = 0;
    for (const QJsonValue& v : payments) {
        const QJsonObject p = v.toObject();
        if (!paymentCounts(p)) continue;
        ++paidRows;
        QString method = paymentMethodName(p, core::Store::instance().paymentMethods());
        if (method.isEmpty()) method = t("payment");
        column->addWidget(sumRow(t("v3_paid") + QStringLiteral(" · ") + method, money(core::asNum(p.value(QLatin1String("amount")))), false, "paidRow"));
    }
    // Rows are counted, not money, so an order whose payments were all left out still gets one
    // paid row, showing zero.
    if (paidRows == 0) column->addWidget(sumRow(t("v3_paid"), money(0), false, "paidRow"));
    const double owed = due();
    if (owed > 0) {
        auto* box = new TapCard({QColor::fromRgba(kit::palette::selectionFill), QColor::fromRgba(kit::palette::selectionFill), 12}, {});
        box->setObjectName(QStringLiteral("dueBox"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(14, 12, 14, 12);
        row->addWidget(textLabel(t("v3_left_to_pay"), 15, 700), 1);
        QLabel* v = textLabel(money(owed), 18, 800);
        v->setFont(kit::moneyFont(18, 800));
        v->setObjectName(QStringLiteral("due"));
        row->addWidget(v);
        column->addSpacing(6);
        column->addWidget(box);
    }

    // Generated bouquets: one card for the screen's life, so its requests,
    // its shown bouquets and a running assembly outlive a redraw.
    if (core::Session::instance().isFlowerShop()) {
        // The flag records that the card was asked for, not that one came. If the answer was null,
        // later redraws do not ask again.
        if (!generatedAsked_) {
            generatedAsked_ = true;
            generated_ = shell::features::generatedBouquetsCard(field(o, "id"));
        }
        if (generated_) column->addWidget(generated_);
    }

    // Courier.
    const QJsonObject courierRef = o.value(QLatin1String("courierRef")).toObject();
    const bool hasCourier = o.value(QLatin1String("courierRef")).isObject();
    courierChoice_ = nullptr;
    collects_ = nullptr;
    // The chooser needs an active order and at least one courier to offer. In other cases, a
    // failed couriers request included, an assigned courier is shown as plain text below.
    if (isActiveStatus(status) && !couriers_.isEmpty()) {
        column->addWidget(sectionTitle(t("courier")));
        auto* choice = new QComboBox;
        choice->setObjectName(QStringLiteral("courierChoice"));
        choice->setMinimumHeight(44);
        choice->addItem(t("no_courier"), QString());
        for (const QJsonObject& c : couriers_) {
            QString label = jsonText(c.value(QLatin1String("name")));
            const QJsonValue phone = c.value(QLatin1String("phone"));
            if (!phone.isUndefined() && !phone.isNull()) label += QStringLiteral(" · ") + jsonText(phone);
            choice->addItem(label, jsonText(c.value(QLatin1String("id"))));
        }
        // findData() gives -1 when nothing matches, and the max turns that into the first entry,
        // no courier.
        choice->setCurrentIndex(std::max(0, choice->findData(shownCourier(o, couriers_))));
        choice->setEnabled(!busy_);
        // activated is sent only for a choice made by the user, so setting the index above does
        // not send a request back to the server.
        connect(choice, &QComboBox::activated, this, [this, choice](int i) {
            const QString id = choice->itemData(i).toString();
            run([this, id] { return chooseCourier(id); });
        });
        courierChoice_ = choice;
        column->addWidget(choice);
        if (hasCourier) {
            // Only an explicit false turns the switch off; a missing or null value counts as on.
            const bool on = o.value(QLatin1String("courierCollectsPayment")) != QJsonValue(false);
            auto* row = new kit::SwitchRow(t("courier_collects"), std::nullopt, on, [this](bool value) {
                run([this, value] { return setCollects(value); });
            });
            row->setObjectName(QStringLiteral("collectsRow"));
            row->setEnabled(!busy_);
            collects_ = row->toggle();
            column->addWidget(row);
        }
    } else if (hasCourier) {
        column->addWidget(sectionTitle(t("courier")));
        column->addWidget(sumRow(jsonText(courierRef.value(QLatin1String("name"))), jsonText(courierRef.value(QLatin1String("phone")))));
    }

    // Comment.
    const QString notes = field(o, "notes");
    if (!notes.trimmed().isEmpty()) {
        column->addWidget(sectionTitle(t("v3_comment")));
        auto* box = new TapCard({Qt::white, QColor::fromRgba(kit::palette::line), 10}, {});
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 10, 12, 10);
        QLabel* text = textLabel(notes, 14, 400, kit::palette::ink, true);
        text->setObjectName(QStringLiteral("notes"));
        inner->addWidget(text);
        column->addWidget(box);
    }

    // History.
    if (!events_.isEmpty()) {
        column->addWidget(sectionTitle(t("history")));
        for (const QJsonObject& e : events_) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(colorDot(kPaidGreen, 8), 0, Qt::AlignTop);
            QLabel* text = textLabel(eventText(e), 14, 400, kit::palette::ink, true);
            text->setObjectName(QStringLiteral("eventText"));
            row->addWidget(text, 1);
            const auto at = localInstant(e.value(QLatin1String("createdAt")));
            row->addWidget(textLabel(core::formatShortDateTime(at.value_or(QDateTime::currentDateTime())), 13, 400, kit::palette::muted),
                           0, Qt::AlignTop);
            column->addLayout(row);
        }
    }
    column->addStretch(1);
    return scroll;
}

// Gives the recipe view for a line, or null when it has none. A composite product is looked up by
// its product id, and a line without a product by its bouquet listing. A line with an ordinary
// product gets no recipe even if it also carries a listing id.
QWidget* OrderDetailScreen::recipeFor(const QJsonObject& item, int index)
{
    const QJsonValue productValue = item.value(QLatin1String("product"));
    const QJsonObject product = productValue.toObject();
    const QString productId = jsonText(product.value(QLatin1String("id")));
    const QString listingId = field(item, "bouquetListingId");
    // A line without a product: the key absent or null.
    const bool noProduct = productValue.isUndefined() || productValue.isNull();
    std::optional<QString> compositeId;
    std::optional<QString> listing;
    if (jsonText(product.value(QLatin1String("productType"))) == QLatin1String("composite") && !productId.isEmpty())
        compositeId = productId;
    else if (!listingId.isEmpty() && noProduct)
        listing = listingId;
    else
        return nullptr;
    const QJsonArray composition = item.value(QLatin1String("composition")).toArray();
    // The same line of the same order keeps its view (and whether it is open).
    const QString key = QString::number(index) + QLatin1Char('|') + compositeId.value_or(QString()) + QLatin1Char('|') +
                        listing.value_or(QString()) + QLatin1Char('|') +
                        QString::fromUtf8(QJsonDocument(composition).toJson(QJsonDocument::Compact));
    QPointer<QWidget> recipe = recipes_.value(key);
    // Empty either because this key is new or because the kept view was deleted elsewhere; both
    // cases make a fresh one. When none is offered nothing is stored, so the next redraw asks
    // again.
    if (!recipe) {
        recipe = shell::features::recipeInline(compositeId, listing, composition);
        if (!recipe) return nullptr;
        recipes_.insert(key, recipe);
    }
    // Marks the view as used in this redraw. rebuild() deletes the kept views that were not
    // marked.
    shownRecipes_.insert(key, recipe);
    return recipe;
}

// Replaces the whole view with one drawn from the current members. The order of steps matters:
// save the scroll position, free the kept children, discard the old content, clear the pointers
// into it, then build anew.
void OrderDetailScreen::rebuild()
{
    built_ = true;
    pane_ = order_ && kit::isPc(this) && width() < 700;
    // Read first, because scroll_ belongs to the content discarded below.
    const int scrollY = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // The kept children leave the old view before it goes.
    if (generated_) generated_->setParent(nullptr);
    for (const QPointer<QWidget>& recipe : std::as_const(recipes_))
        if (recipe) recipe->setParent(nullptr);
    shownRecipes_.clear();
    if (content_) shell::discardWidget(content_);
    // These pointed into the discarded content. Clearing them keeps other methods from reaching
    // old widgets when the new view has no such control, as with the action bar of a finished
    // order.
    menuButton_ = nullptr;
    menu_ = nullptr;
    markReady_ = editButton_ = restoreButton_ = nullptr;
    courierChoice_ = nullptr;
    collects_ = nullptr;
    actionBar_ = nullptr;
    scroll_ = nullptr;
    content_ = new QWidget;
    outer_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString status = order_ ? field(*order_, "status") : QString();
    if (!pane_) {
        auto* bar = new shell::ShellAppBar(order_ ? t("order") + QLatin1Char(' ') + field(*order_, "number") : t("order"));
        bar->setAutoBack(true);
        if (order_ && isActiveStatus(status)) {
            // Inside this lambda the bare name edit would mean the button being declared on this
            // same line, so the method is called through this.
            auto* edit = kit::toolbarOutlined(t("v3_edit"), [this] { run([this] { return this->edit(); }); }, icon::pencil);
            edit->setObjectName(QStringLiteral("barEdit"));
            bar->addAction(edit);
        }
        if (order_) {
            QAbstractButton* refresh = kit::installRefresh(content_, [this] { run([this] { return load(); }); });
            refresh->setObjectName(QStringLiteral("refresh"));
            bar->addAction(refresh);
            bar->addAction(makeMenuButton());
        }
        column->addWidget(bar);
    }
    // Without an order there is either a load still running, shown by the spinner, or a failed
    // one, shown by its text. The return matters, since body() and the steps after it need an
    // order.
    if (!order_) {
        if (error_.isEmpty())
            column->addWidget(centredSpinner());
        else
            column->addWidget(centredText(error_));
        column->addStretch(1);
        return;
    }
    if (pane_) {
        auto* head = new QHBoxLayout;
        head->setContentsMargins(24, 16, 16, 8);
        head->setSpacing(10);
        auto* title = new kit::TextLine(t("order") + QLatin1Char(' ') + field(*order_, "number"), kit::textFont(22, 800),
                                        QColor::fromRgba(kit::palette::ink));
        title->setOverflow(kit::TextLine::Overflow::ScaleDown);
        title->setObjectName(QStringLiteral("paneTitle"));
        head->addWidget(title, 1);
        head->addWidget(orderStatusPill(status));
        QAbstractButton* refresh = kit::installRefresh(content_, [this] { run([this] { return load(); }); });
        refresh->setObjectName(QStringLiteral("refresh"));
        head->addWidget(refresh);
        head->addWidget(makeMenuButton());
        column->addLayout(head);
    }
    column->addWidget(body(), 1);
    // Compositions of lines the order no longer has go.
    for (auto it = recipes_.begin(); it != recipes_.end();) {
        // Each view used by body() was marked in shownRecipes_; one that was not is without a
        // parent since the start of this redraw, so nothing else would delete it. erase() returns
        // the next position, hence no increment in that branch.
        if (!shownRecipes_.contains(it.key())) {
            if (*it) (*it)->deleteLater();
            it = recipes_.erase(it);
        } else {
            ++it;
        }
    }
    // Qt hides a widget when its parent is changed, so the kept card and recipes must be shown
    // again after they were put into the new view.
    if (generated_ && generated_->parentWidget()) generated_->show();
    for (const QPointer<QWidget>& recipe : std::as_const(shownRecipes_))
        if (recipe && recipe->parentWidget()) recipe->show();
    // Added after the scrolled body and outside it, so the buttons stay in sight at the bottom
    // while the content moves.
    actionBar_ = makeActionBar();
    if (actionBar_) column->addWidget(actionBar_);
    if (scrollY > 0 && scroll_) {
        QPointer<QScrollArea> s = scroll_;
        // The new scroll area has not been laid out yet, and its scroll bar would cut the saved
        // value down to its present range. Queued, the call runs once control is back in the event
        // loop; the guarded pointer covers another redraw replacing the area before then.
        QMetaObject::invokeMethod(this, [s, scrollY] {
            if (s) s->verticalScrollBar()->setValue(scrollY);
        }, Qt::QueuedConnection);
    }
}

}  // namespace orders
