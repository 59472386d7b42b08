/*
 * Shows a till cart as an order form and posts it as a new order. The constructor creates the text
 * inputs once and starts loading couriers and sources. The first resize then calls rebuild(),
 * which throws away the visible widgets and makes new ones from the current fields, as one page or
 * as the current step of three. Most setters change a field and call rebuild(), and a change in
 * the cart arrives there through its signal, so the widgets hold no state of their own apart from
 * the inputs. submit() copies inputs and fields into a payload, sets busy_ while the request runs,
 * and closes the form with the order's number. The coroutines hold the form by QPointer and test
 * it after waiting, because the form can be closed in the meantime.
 */
#include "orders/order_form_screen.h"

#include "orders/order_form_ui.h"
#include "orders/order_payload.h"
#include "orders/order_rules.h"
#include "orders/orders_widgets.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/date_picker.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "shell/home_shell_parts.h"
#include "stock/item_picker.h"
#include "till/cart.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orders {

namespace {

// The narrow form's steps: numbered circles joined by short lines, the
// current and earlier ones filled.
class Steps : public QWidget {
public:
    // The index counts from zero, while the circles show it plus one. An empty label list draws
    // nothing and takes no taps, since cell() is called only from loops over the labels.
    Steps(QStringList labels, int index, std::function<void(int)> onTap)
        : labels_(std::move(labels)), index_(index), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("steps"));
        setFixedHeight(64);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Gives step i an equal share of the width and mirrors the order for right-to-left. With three
    // labels in 360 pixels each cell is 120 wide, so step 0 starts at x 0, or at 240 when
    // mirrored. Painting and hit testing both use it and so agree on where a step is.
    QRectF cell(int i) const
    {
        const qreal w = qreal(width()) / labels_.size();
        const int at = layoutDirection() == Qt::RightToLeft ? int(labels_.size()) - 1 - i : i;
        return QRectF(at * w, 0, w, height());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = QColor::fromRgba(kit::palette::accent);
        const QColor grey = QColor::fromRgba(kit::palette::line);
        for (int i = 0; i < labels_.size(); ++i) {
            const QRectF c = cell(i);
            const QPointF centre(c.center().x(), 20);
            const bool on = i <= index_;
            // The joining line takes the colour of the step it leads to, so the line after the
            // current step stays grey.
            if (i > 0) {
                const QRectF prev = cell(i - 1);
                p.setPen(QPen(on ? primary : grey, 2));
                const qreal a = prev.center().x(), b = centre.x();
                // The previous circle lies to the right in a right-to-left layout, so the
                // direction is worked out before shortening the line. It stops 20 pixels from each
                // centre, 7 clear of the 13 pixel radius: centres at 60 and 180 give a line from
                // 80 to 160.
                const qreal dir = b > a ? 1 : -1;
                p.drawLine(QPointF(a + dir * 20, 20), QPointF(b - dir * 20, 20));
            }
            p.setPen(on ? QPen(primary, 1.5) : QPen(grey, 1.5));
            p.setBrush(on ? primary : QColor(Qt::white));
            p.drawEllipse(centre, 13, 13);
            p.setPen(on ? Qt::white : QColor::fromRgba(kit::palette::muted));
            p.setFont(kit::textFont(13, 700));
            kit::drawText(p, QRectF(centre.x() - 13, 7, 26, 26), Qt::AlignCenter, QString::number(i + 1));
            p.setFont(kit::textFont(12, i == index_ ? 700 : 500));
            p.setPen(i == index_ ? primary : QColor::fromRgba(kit::palette::muted));
            kit::drawText(p, QRectF(c.x() + 2, 38, c.width() - 4, 22), Qt::AlignCenter,
                          p.fontMetrics().elidedText(labels_.at(i), Qt::ElideRight, int(c.width() - 4)));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The whole cell reacts, label included, not just the circle. The callback used here ends
        // in rebuild(), which discards the content holding this widget, so the method returns at
        // once and touches no member afterwards.
        for (int i = 0; i < labels_.size(); ++i)
            if (cell(i).contains(e->position()) && onTap_) {
                onTap_(i);
                return;
            }
    }

private:
    QStringList labels_;
    int index_;
    std::function<void(int)> onTap_;
};

// The amount label carries a fixed object name, which is how sectionTotal() finds it again. A
// caller may instead pass valueOut to receive the pointer.
QWidget* highlighted(const QString& label, QLabel** valueOut, const QString& value)
{
    auto* box = new TapCard({QColor::fromRgba(kit::palette::selectionFill), QColor::fromRgba(kit::palette::selectionFill), 10}, {});
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(textLabel(label, 15, 700), 1);
    QLabel* v = textLabel(value, 17, 800);
    v->setFont(kit::moneyFont(17, 800));
    v->setObjectName(QStringLiteral("leftToPay"));
    row->addWidget(v);
    if (valueOut) *valueOut = v;
    return box;
}

// The name is optional and goes on the value label, not on the row, so that a lookup by name leads
// straight to the amount.
QWidget* sumRow(const QString& label, const QString& value, const char* name = nullptr)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(textLabel(label, 14, 400, kit::palette::muted), 1);
    QLabel* v = textLabel(value, 15, 700);
    v->setFont(kit::moneyFont(15, 700));
    if (name) v->setObjectName(QLatin1String(name));
    row->addWidget(v);
    return w;
}

}  // namespace

// List order decides between several cash methods. With no methods at all the result is nullopt,
// which leaves the method box without a selection and makes submit() send no payment.
std::optional<QString> defaultAdvanceMethod(const QList<QJsonObject>& methods)
{
    for (const QJsonObject& m : methods)
        if (jsonText(m.value(QLatin1String("type"))) == QLatin1String("cash")) return jsonText(m.value(QLatin1String("id")));
    if (!methods.isEmpty()) return jsonText(methods.first().value(QLatin1String("id")));
    return std::nullopt;
}

QList<QJsonObject> activeCouriers(const QJsonValue& answer)
{
    // A list, or a paged answer whose "data" is the list.
    QList<QJsonObject> out;
    // Only an explicit false drops a courier. A missing "isActive" reads as undefined, which is
    // not equal to false, so such a courier is kept.
    for (const QJsonObject& c : rowsOf(answer))
        if (c.value(QLatin1String("isActive")) != QJsonValue(false)) out.append(c);
    return out;
}

OrderFormScreen::OrderFormScreen(till::Cart* cart, core::Store* store, QWidget* parent)
    : QWidget(parent), cart_(cart), store_(store ? store : &core::Store::instance())
{
    setObjectName(QStringLiteral("orderForm"));
    setFocusPolicy(Qt::StrongFocus);
    fillWithPage(this);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    // Chosen once here and not in rebuild(), so a method the user picks later survives each
    // rebuild.
    advanceMethod_ = defaultAdvanceMethod(store_->activePaymentMethods());
    QString name, phone;
    // The cart's customer is only a starting value for the two inputs. Later edits stay in the
    // inputs and are read from there by submit().
    if (cart_->customer()) {
        name = jsonText(cart_->customer()->value(QLatin1String("name")));
        phone = jsonText(cart_->customer()->value(QLatin1String("phone")));
    }
    inputs_.keep(QStringLiteral("customer"), new FormInput(name, icon::user));
    inputs_.keep(QStringLiteral("phone"), new FormInput(phone, icon::phone, {}, 1, Qt::ImhDialableCharactersOnly));
    inputs_.keep(QStringLiteral("recipient"), new FormInput({}));
    inputs_.keep(QStringLiteral("recipient_phone"), new FormInput({}, std::nullopt, {}, 1, Qt::ImhDialableCharactersOnly));
    inputs_.keep(QStringLiteral("time_slot"), new FormInput({}, icon::clock, QStringLiteral("16:00-17:00")));
    inputs_.keep(QStringLiteral("address"), new FormInput({}, icon::pin));
    inputs_.keep(QStringLiteral("comment"), new FormInput({}, std::nullopt, {}, 2));
    inputs_.keep(QStringLiteral("card_text"), new FormInput({}, std::nullopt, {}, 2));
    // Each edit of the advance refreshes just the remaining amount. No rebuild is involved, so the
    // input being typed in stays where it is.
    inputs_.keep(QStringLiteral("advance"), new FormInput({}, std::nullopt, QStringLiteral("0"), 1, Qt::ImhDigitsOnly,
                                                  [this](const QString&) { refreshLeft(); }));
    // Changes before the first build can be ignored, because the first resizeEvent() builds from
    // the cart as it is then.
    connect(cart_, &till::Cart::changed, this, [this] {
        if (built_) rebuild();
    });
    kit::setBackRule(this, [this] { back(); });
    // Runs beside the form instead of delaying it: the form can be shown and used with empty
    // lists, and is rebuilt once the answers are in.
    kit::detach(this, loadLists());
}

FormInput* OrderFormScreen::input(const QString& name) const { return inputs_.get(name); }

QCoro::Task<> OrderFormScreen::loadLists()
{
    QPointer<OrderFormScreen> self(this);
    // A QCoro task starts running when it is called, so both requests are under way before the
    // first co_await below. The form is passed as a parameter and not captured, because a
    // parameter is copied into the coroutine's frame while captures would go with the temporary
    // lambda. Each task swallows its own errors, so a failed request leaves that one list as it
    // was and does not stop the other.
    auto couriers = [](QPointer<OrderFormScreen> self) -> QCoro::Task<> {
        try {
            auto asked = core::Api::instance().get(QStringLiteral("/couriers"));
            const QJsonValue answer = co_await std::move(asked);
            if (!self) co_return;
            self->couriers_ = activeCouriers(answer);
        } catch (const std::exception&) {
        }
    }(self);
    auto sources = [](QPointer<OrderFormScreen> self) -> QCoro::Task<> {
        try {
            auto asked = core::Api::instance().get(QStringLiteral("/order-sources"));
            const QJsonValue answer = co_await std::move(asked);
            // Sources are accepted only as a plain array. Any other answer leaves the list empty
            // and the box offers just its "-" row.
            if (!self || !answer.isArray()) co_return;
            QStringList names;
            for (const QJsonValue& v : answer.toArray()) names << jsonText(v.toObject().value(QLatin1String("name")));
            self->sources_ = names;
        } catch (const std::exception&) {
        }
    }(self);
    co_await std::move(couriers);
    co_await std::move(sources);
    if (!self) co_return;
    // One rebuild serves both lists. The signal below follows even when a request failed, so it
    // means that loading has ended, not that the lists have entries.
    if (self->built_) self->rebuild();
    Q_EMIT self->listsLoaded();
}

void OrderFormScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window's width decides, not the form's own. OrderLineRow compares the same width with
    // the same limit, so the item rows and the page around them change layout together.
    const bool wide = window()->width() >= kFormWideFrom;
    // Apart from the first build, only crossing the limit rebuilds. Ordinary resizing is left to
    // the layouts.
    if (!built_ || wide != wide_) {
        wide_ = wide;
        rebuild();
    }
}

void OrderFormScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The range matches the three steps built in rebuild(), so a call with 5 lands on step 2. On the
// wide layout the step is stored without visible effect and applies once the window becomes
// narrow.
void OrderFormScreen::setStep(int step)
{
    step_ = std::clamp(step, 0, 2);
    rebuild();
}

void OrderFormScreen::back()
{
    // The wide layout has no steps, so a step_ left over from the narrow one must not hold the
    // form open.
    if (!wide_ && step_ > 0) {
        setStep(step_ - 1);
        return;
    }
    kit::Navigator::popFrom(this);
}

// The rebuild swaps the address field in or out. The address text lives in a kept input, so
// switching to pickup and back brings it up again.
void OrderFormScreen::setDelivery(bool delivery)
{
    delivery_ = delivery;
    rebuild();
}

void OrderFormScreen::setDeliveryDay(const QDate& day)
{
    day_ = day;
    rebuild();
}

double OrderFormScreen::cartTotal() const { return cart_->total(); }

void OrderFormScreen::refreshLeft()
{
    // The label exists only where sectionTotal() has been built, which leaves out the first two
    // narrow steps. The QPointer becomes null once the old label is deleted.
    if (!left_) return;
    const double advance = double(core::parseMoneyInput(input(QStringLiteral("advance"))->text()));
    // The amount stops at zero: a total of 500 with an advance of 200 shows 300, and an advance of
    // 700 shows 0. Refusing the oversized advance is left to submit().
    left_->setText(money(std::max(0.0, cartTotal() - advance)));
}

QWidget* OrderFormScreen::sectionClient()
{
    const auto field = [this](const char* key, const QString& name) { return inputs_.labelled(t(key), name); };
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    column->addWidget(new FormRow({field("customer", QStringLiteral("customer")), field("phone", QStringLiteral("phone")),
                                   field("recipient", QStringLiteral("recipient")),
                                   field("recipient_phone", QStringLiteral("recipient_phone"))}));
    auto* toggle = new PickupDeliveryToggle(delivery_, [this](bool d) { setDelivery(d); });
    toggle->setObjectName(QStringLiteral("pickupDelivery"));
    // The last argument marks the caption as a placeholder while no day is chosen, which draws it
    // in the muted colour.
    auto* dayButton = new FormButton(day_ ? dayMonth(*day_) : t("delivery_date"), [this] { kit::detach(this, pickDate()); }, icon::calendar, !day_);
    dayButton->setObjectName(QStringLiteral("deliveryDay"));
    column->addWidget(new FormRow({new LabeledField(t("v3_how_to_get"), toggle), new LabeledField(t("delivery_date"), dayButton),
                                   field("time_slot", QStringLiteral("time_slot"))}));
    QWidget* address = nullptr;
    if (delivery_) {
        address = field("address", QStringLiteral("address"));
    } else {
        // For pickup the address input stays parked on the form with its text. The empty widget
        // takes its place so that courier and source keep their columns when side by side. When
        // the row stacks, its zero height adds no gap either.
        input(QStringLiteral("address"))->hide();
        address = new QWidget;
    }
    auto* courier = courierPicker(couriers_, courierId_, [this](std::optional<QString> id) { courierId_ = id; });
    auto* source = new QComboBox;
    source->setObjectName(QStringLiteral("source"));
    source->addItem(QStringLiteral("-"), QString());
    for (const QString& s : sources_) source->addItem(s, s);
    // findData() gives -1 for a name that is not in the list, and max() turns that into row 0, the
    // "-" row.
    source->setCurrentIndex(std::max(0, source_ ? source->findData(*source_) : 0));
    // activated fires for the user's choice and not for setCurrentIndex(), so filling the box does
    // not write to source_. The box already shows the choice, hence no rebuild.
    connect(source, &QComboBox::activated, this, [this, source](int i) {
        const QString s = source->itemData(i).toString();
        source_ = s.isEmpty() ? std::nullopt : std::optional<QString>(s);
    });
    source->setMinimumHeight(46);
    column->addWidget(new FormRow({address, new LabeledField(t("courier"), courier), new LabeledField(t("cu_order_source"), source)}));
    return box;
}

QWidget* OrderFormScreen::sectionItems()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (wide_) column->addWidget(new kit::TableHead(OrderLineRow::heads()));
    double count = 0;
    for (const till::CartLinePtr& line : cart_->lines()) {
        // The foot counts pieces, not lines: lines of 2 and 3 give 5.
        count += line->quantity;
        OrderLineRow::Line lineData;
        const QString variant = line->item->variantName.value_or(QString());
        lineData.title = variant.isEmpty() ? line->item->name : line->item->name + QStringLiteral(", ") + variant;
        lineData.imageUrl = line->item->imageUrl.value_or(QString());
        lineData.unitPrice = line->unitPrice;
        lineData.quantity = line->quantity;
        // The callbacks hold the cart and the line themselves and read the quantity when clicked,
        // so they depend neither on lineData nor on the quantity at build time. The row is redrawn
        // through Cart::changed.
        till::Cart* cart = cart_;
        const till::CartLinePtr l = line;
        // At a quantity of 1 or less minus stays empty, which makes OrderLineRow disable the
        // button. Taking the line out is the delete button's job, so minus cannot bring a line to
        // zero: 1.5 goes to 0.5 and stops there.
        if (line->quantity > 1) lineData.minus = [cart, l] { cart->setQty(l, l->quantity - 1); };
        lineData.plus = [cart, l] { cart->setQty(l, l->quantity + 1); };
        lineData.remove = [cart, l] { cart->setQty(l, 0); };
        auto* row = new OrderLineRow(lineData);
        row->setObjectName(QStringLiteral("orderLine"));
        column->addWidget(row);
    }
    addItemsFoot(column, count, wide_ ? t("v3_items_total") : QString(), 600, cartTotal(), QStringLiteral("itemsTotal"));
    auto* add = kit::toolbarOutlined(wide_ ? t("add_item") : t("add"), [this] { kit::detach(this, addItem()); }, icon::plus);
    add->setObjectName(QStringLiteral("addItem"));
    return new FormBlock(t("v3_order_items"), body, add, {});
}

QWidget* OrderFormScreen::sectionNotes()
{
    FormInput* comment = input(QStringLiteral("comment"));
    FormInput* card = input(QStringLiteral("card_text"));
    // rebuild() has hidden the inputs while parking them, and a widget hidden explicitly stays
    // hidden in its new parent. These two are placed without FormInputs::labelled(), which would
    // otherwise show them.
    comment->show();
    card->show();
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new FormRow({new LabeledField(t("v3_comment"), comment), new LabeledField(t("card_text"), card)}));
    return box;
}

QWidget* OrderFormScreen::sectionTotal()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(sumRow(t("v3_order_sum"), money(cartTotal()), "orderSum"));
    FormInput* advance = input(QStringLiteral("advance"));
    advance->show();
    auto* method = new QComboBox;
    method->setObjectName(QStringLiteral("advanceMethod"));
    method->setMinimumHeight(46);
    const QList<QJsonObject> methods = store_->activePaymentMethods();
    for (const QJsonObject& m : methods) method->addItem(jsonText(m.value(QLatin1String("name"))), jsonText(m.value(QLatin1String("id"))));
    // Index -1 leaves the box without a selection, which happens when no method was chosen or the
    // chosen one is no longer among the active methods.
    method->setCurrentIndex(advanceMethod_ ? method->findData(*advanceMethod_) : -1);
    connect(method, &QComboBox::activated, this, [this, method](int i) { advanceMethod_ = method->itemData(i).toString(); });
    column->addWidget(new LabeledField(t("advance"), advance));
    column->addWidget(method);
    column->addWidget(highlighted(t("v3_left_to_pay"), nullptr, QString()));
    // Relies on the highlighted row being the last widget added, so anything put into the column
    // between these two lines breaks the lookup. The label starts empty and refreshLeft() fills
    // it, which keeps the calculation in one place.
    left_ = column->itemAt(column->count() - 1)->widget()->findChild<QLabel*>(QStringLiteral("leftToPay"));
    refreshLeft();
    return new FormBlock(t("v3_order_total"), body);
}

QWidget* OrderFormScreen::makeCreateButton()
{
    auto* button = new kit::KitButton(kit::KitButton::Kind::Filled, busy_ ? QString() : t("create_order"));
    button->setObjectName(QStringLiteral("createOrder"));
    button->setMinHeight(52);
    // An action is set only when the order can be sent, so a running request or an empty cart
    // leaves the button without effect. Both are read at build time, which is why a change of
    // either needs a rebuild.
    if (!busy_ && !cart_->isEmpty()) button->setAction([this] { kit::detach(this, submit()); });
    if (busy_) {
        auto* spinner = new kit::Spinner(Qt::white, 20, 2);
        spinner->setObjectName(QStringLiteral("createSpinner"));
        auto* centre = new QHBoxLayout(button);
        centre->addWidget(spinner, 0, Qt::AlignCenter);
    }
    // Held as a QPointer because the button lasts only until the next rebuild, and the first two
    // narrow steps do not make a new one.
    create_ = button;
    return button;
}

void OrderFormScreen::rebuild()
{
    built_ = true;
    // The order of these steps matters. The scroll position has to be read while the old area
    // still exists, and the inputs must be parked on the form before the old content is discarded,
    // or they would be destroyed with it along with the typed text.
    const int keepScroll = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    inputs_.park();
    if (content_) shell::discardWidget(content_);
    content_ = new QWidget;
    outer_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (wide_) {
        QVBoxLayout* page = nullptr;
        auto* scroll = scrollColumn(&page, {24, 16, 24, 24}, 16);
        scroll_ = scroll;
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(formBackButton(this, [this] { kit::Navigator::popFrom(this); }));
        auto* title = new kit::TextLine(t("new_order"), kit::textFont(24, 800), QColor::fromRgba(kit::palette::ink));
        head->addWidget(title, 1);
        page->addLayout(head);
        auto* columns = new QHBoxLayout;
        columns->setSpacing(16);
        auto* left = new QVBoxLayout;
        left->setSpacing(16);
        left->addWidget(new kit::Panel(sectionClient()));
        left->addWidget(sectionItems());
        left->addWidget(new kit::Panel(sectionNotes()));
        left->addStretch(1);
        auto* right = new QVBoxLayout;
        right->setSpacing(12);
        right->addWidget(sectionTotal());
        right->addWidget(makeCreateButton());
        auto* cancel = new kit::KitButton(kit::KitButton::Kind::Outlined, t("cancel"));
        cancel->setObjectName(QStringLiteral("cancel"));
        // Cancel has no effect while the order is being sent.
        if (!busy_) cancel->setAction([this] { kit::Navigator::popFrom(this); });
        right->addWidget(cancel);
        right->addStretch(1);
        // The columns share the width 5 to 2: of 716 pixels, 16 go to the gap, which leaves about
        // 500 and 200 unless a minimum size needs more.
        columns->addLayout(left, 5);
        columns->addLayout(right, 2);
        page->addLayout(columns);
        page->addStretch(1);
        column->addWidget(scroll, 1);
    } else {
        auto* bar = new shell::ShellAppBar(t("new_order"));
        bar->setLeading(layoutDirection() == Qt::RightToLeft ? icon::chevron : icon::back, t("cancel"), [this] { back(); });
        column->addWidget(bar);
        const QStringList labels{t("v3o_step_data"), t("v3o_step_items"), t("v3o_step_pay")};
        auto* stepsBox = new QWidget;
        auto* sb = new QVBoxLayout(stepsBox);
        sb->setContentsMargins(16, 8, 16, 4);
        // A tap can jump to any step, forwards too. Nothing is checked between steps.
        sb->addWidget(new Steps(labels, step_, [this](int i) { setStep(i); }));
        column->addWidget(stepsBox);
        QVBoxLayout* page = nullptr;
        auto* scroll = scrollColumn(&page, {16, 8, 16, 16}, 14);
        scroll_ = scroll;
        // Only the current step's sections are made. The inputs of the other steps stay parked on
        // the form with their text, so submit() can read them all from the last step.
        if (step_ == 0) {
            page->addWidget(textLabel(t("v3o_client_delivery"), 18, 800));
            page->addWidget(new kit::Panel(sectionClient()));
            page->addWidget(new kit::Panel(sectionNotes()));
        } else if (step_ == 1) {
            page->addWidget(sectionItems());
        } else {
            page->addWidget(sectionTotal());
        }
        page->addStretch(1);
        column->addWidget(scroll, 1);
        // This bar sits outside the scroll area, so the step count and the button stay in view
        // however long the step is.
        auto* bottom = new TapCard({Qt::white, QColor::fromRgba(kit::palette::line), 0, false}, {});
        auto* row = new QHBoxLayout(bottom);
        row->setContentsMargins(16, 10, 16, 10);
        QLabel* of = textLabel(t("v3o_step_of").replace(QLatin1String("{n}"), QString::number(step_ + 1)), 14, 500, kit::palette::muted);
        of->setObjectName(QStringLiteral("stepOf"));
        row->addWidget(of, 1);
        if (step_ < 2) {
            auto* next = new kit::KitButton(kit::KitButton::Kind::Filled,
                                            t("v3o_next").replace(QLatin1String("{s}"), labels.at(step_ + 1).toLower()),
                                            [this] { setStep(step_ + 1); });
            next->setObjectName(QStringLiteral("next"));
            next->setMinHeight(48);
            row->addWidget(next);
        } else {
            row->addWidget(makeCreateButton());
        }
        column->addWidget(bottom);
    }
    // Only the wide page returns to its old position. The narrow layout starts at the top after a
    // rebuild, which suits a change of step.
    if (wide_) restoreScroll(this, scroll_, keepScroll);
}

QCoro::Task<> OrderFormScreen::pickDate()
{
    QPointer<OrderFormScreen> self(this);
    const QDate today = QDate::currentDate();
    // 31536000 seconds are 365 days of 86400, so the picker offers today up to about a year ahead.
    const QDate last = QDateTime::currentDateTime().addSecs(31536000).date();
    auto picked = kit::DatePicker::pick(this, day_.value_or(today), today, last);
    const std::optional<QDate> day = co_await std::move(picked);
    // The form is tested before anything of it is used, as it may have been closed while the
    // picker was open. Leaving the picker without a choice keeps the earlier day.
    if (!self || !day) co_return;
    self->setDeliveryDay(*day);
}

QCoro::Task<> OrderFormScreen::addItem()
{
    QPointer<OrderFormScreen> self(this);
    auto picked = stock::pickItem(this);
    const core::ItemPtr item = co_await std::move(picked);
    if (!self || !item) co_return;
    // No rebuild is needed here, because the connection to Cart::changed made in the constructor
    // takes care of it.
    self->cart_->add(item, 1);
}

QCoro::Task<> OrderFormScreen::submit()
{
    const QString location = core::Session::instance().locationId();
    // The busy test makes a second call during a running request do nothing, so a double tap posts
    // one order.
    if (location.isEmpty() || busy_) co_return;
    QPointer<OrderFormScreen> self(this);
    const qint64 advance = core::parseMoneyInput(input(QStringLiteral("advance"))->text());
    // An advance equal to the total is allowed: with a total of 500, 500 passes and 501 is
    // refused. This comes before busy_ is set, so the form stays editable after the message.
    if (double(advance) > cartTotal()) {
        kit::toast(this, t("advance_too_big"), true);
        co_return;
    }
    // Must be set before the rebuild, which reads it to replace the button's caption with the
    // spinner and to make cancel inert.
    busy_ = true;
    rebuild();
    // Everything is copied before the first co_await, so edits made while the request runs do not
    // reach this order.
    OrderInputs in;
    in.locationId = location;
    in.customerName = input(QStringLiteral("customer"))->text();
    in.customerPhone = input(QStringLiteral("phone"))->text();
    // The address input keeps its text when the user switches to pickup, so it has to be left out
    // here.
    in.address = delivery_ ? input(QStringLiteral("address"))->text() : QString();
    in.deliveryDay = day_;
    in.timeSlot = input(QStringLiteral("time_slot"))->text();
    in.recipientName = input(QStringLiteral("recipient"))->text();
    in.recipientPhone = input(QStringLiteral("recipient_phone"))->text();
    in.cardText = input(QStringLiteral("card_text"))->text();
    in.notes = input(QStringLiteral("comment"))->text();
    in.courierId = courierId_;
    in.source = source_;
    // A payment is added only for an advance above zero with a known method. An empty advance
    // field sends an order without payments.
    if (advance > 0 && advanceMethod_ && !advanceMethod_->isEmpty())
        in.payments.append(QJsonObject{{QStringLiteral("paymentMethodId"), *advanceMethod_}, {QStringLiteral("amount"), advance}});
    const QJsonObject body = orderPayload(*cart_, in);
    try {
        core::PostOptions options;
        options.timeout = core::Api::kLongTimeout;
        auto posted = core::Api::instance().post(QStringLiteral("/orders"), body, options);
        const QJsonValue answer = co_await std::move(posted);
        if (!self) co_return;
        // An order waiting in the offline queue has no number yet: the till
        // reports it as queued.
        QString number = jsonText(answer.toObject().value(QLatin1String("number")));
        if (number.isNull()) number = QStringLiteral("");
        // busy_ stays set, since the form closes here and must not send again.
        kit::Navigator::popFrom(self, QVariant(number));
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // Cleared before the rebuild so that the create button returns with its action. The inputs
        // still hold their text, so the user can try again.
        self->busy_ = false;
        self->rebuild();
        // Status 0 is reported as a missing network. Other failures show the message carried by
        // the exception.
        kit::toast(self, e.status() == 0 ? t("order_needs_network") : e.message(), true);
    }
}

}  // namespace orders
