/*
 * Edits a loaded order: its JSON is turned into plain fields and lines, shown in a form, and
 * folded back into one PATCH body on save. Free functions do the conversions both ways, and the
 * screen class holds the working copy. Text inputs and price fields are built once and moved into
 * each new view, while everything around them is thrown away and made again by rebuild(). prices_
 * runs parallel to lines_, so each line and its price field share an index. Waiting steps
 * (couriers, day, item, save) check after their wait that the screen still exists.
 */
#include "orders/order_edit_screen.h"

#include "orders/order_form_screen.h"
#include "orders/order_form_ui.h"
#include "orders/order_rules.h"
#include "orders/orders_widgets.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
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
#include "till/receipt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orders {

namespace {

QString field(const QJsonObject& o, const char* key) { return jsonText(o.value(QLatin1String(key))); }

// Tells a missing or null value apart from an empty string, which stays a present value.
// lineBody() relies on this to leave out the keys a line never had.
std::optional<QString> optionalText(const QJsonValue& v)
{
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return jsonText(v);
}

// Trims the text and turns a blank result into JSON null, so a cleared field is sent as null and
// not as an empty string.
QJsonValue orNull(const QString& text)
{
    const QString s = text.trimmed();
    return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

// Takes a JSON number as it is and otherwise parses the value's text. Text that does not parse, or
// that parses to infinity or nan, counts as 0, so later price and quantity sums stay finite.
double readNumber(const QJsonValue& v)
{
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    const double d = jsonText(v).trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

}  // namespace

EditFields editFields(const QJsonObject& order)
{
    EditFields f;
    const QJsonObject customer = order.value(QLatin1String("customer")).toObject();
    // The nested customer object wins whenever its name is present and not null, even if that name
    // is empty; the order's flat customerName is read only otherwise. The phone below follows the
    // same rule on its own, so the two can come from different places.
    f.name = customer.contains(QLatin1String("name")) && !customer.value(QLatin1String("name")).isNull()
                 ? jsonText(customer.value(QLatin1String("name")))
                 : field(order, "customerName");
    f.phone = customer.contains(QLatin1String("phone")) && !customer.value(QLatin1String("phone")).isNull()
                  ? jsonText(customer.value(QLatin1String("phone")))
                  : field(order, "customerPhone");
    f.recipient = field(order, "recipientName");
    f.recipientPhone = field(order, "recipientPhone");
    f.slot = field(order, "deliveryTimeSlot");
    f.card = field(order, "cardText");
    f.notes = field(order, "notes");
    f.deliveryNotes = field(order, "deliveryNotes");
    f.address = field(order, "deliveryAddress");
    // Whether the order is a delivery is not read from a field of its own but from the address:
    // blank or only spaces means pickup. editBody() keeps to this by sending an empty address for
    // pickup.
    f.delivery = !f.address.trimmed().isEmpty();
    const QJsonValue ref = order.value(QLatin1String("courierRef"));
    // A courierRef object with a non-empty id goes before the plain courierId. When neither gives
    // a value, courierId stays unset and is later sent as null.
    if (ref.isObject() && !jsonText(ref.toObject().value(QLatin1String("id"))).isEmpty())
        f.courierId = jsonText(ref.toObject().value(QLatin1String("id")));
    else
        f.courierId = optionalText(order.value(QLatin1String("courierId")));
    f.date = localInstant(order.value(QLatin1String("deliveryDate")));
    return f;
}

QList<EditLine> editLines(const QJsonObject& order)
{
    QList<EditLine> out;
    for (const QJsonValue& v : order.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = v.toObject();
        EditLine line;
        // The whole item is kept, because lineBody() copies from it the keys that the editor has
        // no controls for.
        line.original = item;
        line.productId = optionalText(item.value(QLatin1String("productId")));
        line.variantId = optionalText(item.value(QLatin1String("variantId")));
        const QJsonValue name = item.value(QLatin1String("productName"));
        // Only a missing or null productName falls back to the title made from the item; an empty
        // string is taken as the name.
        line.productName = (name.isUndefined() || name.isNull()) ? till::saleItemTitle(item) : jsonText(name);
        line.variantName = optionalText(item.value(QLatin1String("variantName")));
        line.imageUrl = jsonText(item.value(QLatin1String("product")).toObject().value(QLatin1String("imageUrl")));
        const double unitPrice = core::boundedMoney(readNumber(item.value(QLatin1String("unitPrice"))));
        line.price = core::wholeMoney(unitPrice);
        // A unit price of 120 equals its whole number, so keptPrice stays unset. One of 99.5 does
        // not, so 99.5 is kept and unitPrice() returns it until someone types in the price field.
        // Without this, opening and saving an order would change its prices.
        if (double(line.price) != unitPrice) line.keptPrice = unitPrice;
        line.quantity = core::boundedQuantity(readNumber(item.value(QLatin1String("quantity"))));
        out.append(line);
    }
    return out;
}

QString lineName(const EditLine& line)
{
    if (line.variantName && !line.variantName->isEmpty()) return line.productName + QStringLiteral(", ") + *line.variantName;
    return line.productName;
}

// Builds the item for both save() and total(), so the figure on screen is counted from the same
// data that is sent. Ids and a variant name that are unset are left out, not sent as null.
QJsonObject lineBody(const EditLine& line)
{
    // Empty for a line added in the editor, in which case the loop below finds nothing to carry
    // over.
    const QJsonObject& original = line.original;
    QJsonObject body;
    if (line.productId) body.insert(QStringLiteral("productId"), *line.productId);
    if (line.variantId) body.insert(QStringLiteral("variantId"), *line.variantId);
    body.insert(QStringLiteral("productName"), line.productName);
    if (line.variantName) body.insert(QStringLiteral("variantName"), *line.variantName);
    body.insert(QStringLiteral("unitPrice"), line.unitPrice());
    body.insert(QStringLiteral("quantity"), line.quantity);
    // What the editor does not show of a loaded line goes back as it was,
    // so that saving does not strip a bouquet line or its note.
    for (const char* key : {"bouquetListingId", "groupLabel", "composition", "lineNote"}) {
        const QJsonValue kept = original.value(QLatin1String(key));
        if (!kept.isUndefined() && !kept.isNull()) body.insert(QLatin1String(key), kept);
    }
    return body;
}

QJsonObject editBody(const EditFields& f, const QList<EditLine>& lines)
{
    QJsonObject body;
    // A blank customer name or phone is left out of the body, unlike the recipient's fields, which
    // are sent as null when blank.
    if (!f.name.trimmed().isEmpty()) body.insert(QStringLiteral("customerName"), f.name.trimmed());
    if (!f.phone.trimmed().isEmpty()) body.insert(QStringLiteral("customerPhone"), f.phone.trimmed());
    body.insert(QStringLiteral("recipientName"), orNull(f.recipient));
    body.insert(QStringLiteral("recipientPhone"), orNull(f.recipientPhone));
    // The time slot is sent as an empty string when blank, not as null.
    body.insert(QStringLiteral("deliveryTimeSlot"), f.slot.trimmed());
    body.insert(QStringLiteral("cardText"), orNull(f.card));
    body.insert(QStringLiteral("courierId"), f.courierId ? QJsonValue(*f.courierId) : QJsonValue(QJsonValue::Null));
    // For pickup the address goes out empty even when the hidden input still holds text, so the
    // order reads back as pickup the next time it is opened.
    body.insert(QStringLiteral("deliveryAddress"), f.delivery ? f.address.trimmed() : QString());
    body.insert(QStringLiteral("deliveryNotes"), orNull(f.deliveryNotes));
    body.insert(QStringLiteral("notes"), orNull(f.notes));
    // The date is held in local time while editing and turned into UTC text only here.
    body.insert(QStringLiteral("deliveryDate"), f.date ? QJsonValue(isoUtc(*f.date)) : QJsonValue(QJsonValue::Null));
    QJsonArray items;
    for (const EditLine& l : lines) items.append(lineBody(l));
    body.insert(QStringLiteral("items"), items);
    return body;
}

QString priceText(const QString& typed)
{
    const qint64 n = core::parseMoneyInput(typed);
    // An amount of 0 gives an empty field, so clearing the field and typing a zero look the same
    // and both stand for a price of 0.
    return n == 0 ? QString() : core::groupDigits(double(n));
}

QDateTime withDay(const std::optional<QDateTime>& previous, const QDate& day)
{
    // Seconds are dropped: a previous time of 14:35:20 gives 14:35:00 on the new day.
    const QTime time = previous ? QTime(previous->time().hour(), previous->time().minute()) : QTime(0, 0);
    return QDateTime(day, time);
}

// ---- The screen -------------------------------------------------------------------------------

OrderEditScreen::OrderEditScreen(const QJsonObject& order, QWidget* parent)
    : QWidget(parent), order_(order), fields_(editFields(order)), lines_(editLines(order))
{
    setObjectName(QStringLiteral("orderEdit"));
    fillWithPage(this);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    // The names given here are the keys that input(), readFields() and the row builders look the
    // inputs up by, so a renamed key must change in all of them.
    inputs_.keep(QStringLiteral("customer"), new FormInput(fields_.name, icon::user));
    inputs_.keep(QStringLiteral("time_slot"), new FormInput(fields_.slot, icon::clock, QStringLiteral("16:00-17:00")));
    inputs_.keep(QStringLiteral("phone"), new FormInput(fields_.phone, std::nullopt, {}, 1, Qt::ImhDialableCharactersOnly));
    inputs_.keep(QStringLiteral("recipient"), new FormInput(fields_.recipient));
    inputs_.keep(QStringLiteral("recipient_phone"), new FormInput(fields_.recipientPhone, std::nullopt, {}, 1, Qt::ImhDialableCharactersOnly));
    inputs_.keep(QStringLiteral("address"), new FormInput(fields_.address, icon::pin));
    inputs_.keep(QStringLiteral("comment"), new FormInput(fields_.notes, std::nullopt, {}, 2));
    inputs_.keep(QStringLiteral("card_text"), new FormInput(fields_.card, std::nullopt, {}, 2));
    inputs_.keep(QStringLiteral("delivery_notes"), new FormInput(fields_.deliveryNotes, std::nullopt, {}, 2));
    // Needs lines_ to be filled already, as makePriceField() reads the line's price by index.
    for (int i = 0; i < lines_.size(); ++i) prices_.append(makePriceField(i));
    // Runs on its own while the form is already usable. The view itself is not built here but on
    // the first resize, when the window's width can choose the layout.
    kit::detach(this, loadCouriers());
}

FormInput* OrderEditScreen::input(const QString& name) const { return inputs_.get(name); }
// An index out of range gives null.
QLineEdit* OrderEditScreen::priceField(int index) const { return prices_.value(index); }

// Makes the price field of one line, hidden and owned by the screen until itemsBlock() hands it to
// a row. The line must already be in lines_ at this index, or the field starts out empty.
QLineEdit* OrderEditScreen::makePriceField(int index)
{
    auto* edit = new QLineEdit(this);
    edit->hide();
    edit->setObjectName(QStringLiteral("price"));
    edit->setFixedWidth(120);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    const qint64 price = lines_.value(index).price;
    // Set before textChanged is connected. If the handler ran for this first text, it would drop
    // keptPrice and a price such as 99.5 would be lost without anyone typing.
    edit->setText(price == 0 ? QString() : core::groupDigits(double(price)));
    QPointer<QLineEdit> guard(edit);
    connect(edit, &QLineEdit::textChanged, this, [this, guard](const QString& typed) {
        if (!guard) return;
        const QString proper = priceText(typed);
        // The text is put back in its grouped form after each change. Signals are blocked
        // meanwhile so that setText() does not call this handler again, and the cursor is moved to
        // the end, since setting the text loses its place.
        if (typed != proper) {
            const QSignalBlocker block(guard);
            guard->setText(proper);
            guard->setCursorPosition(int(proper.size()));
        }
        const int i = int(prices_.indexOf(guard));
        if (i >= 0 && i < lines_.size()) {
            lines_[i].price = core::parseMoneyInput(proper);
            lines_[i].keptPrice.reset();  // typed: the field's whole number holds
        }
        refreshTotals();
        if (i >= 0) {
            // Only the row of this line is updated, in place. A full rebuild() would move the
            // field to a new parent while the user is typing in it.
            for (OrderLineRow* row : content_ ? content_->findChildren<OrderLineRow*>() : QList<OrderLineRow*>())
                if (row->property("lineIndex").toInt() == i) row->setUnitPrice(lines_.value(i).unitPrice());
        }
    });
    return edit;
}

QCoro::Task<> OrderEditScreen::loadCouriers()
{
    // The screen can be closed while the request runs, so it is reached only through this pointer
    // afterwards. A failed request leaves the courier list as it was, shows no message and does
    // not emit couriersLoaded.
    QPointer<OrderEditScreen> self(this);
    try {
        auto asked = core::Api::instance().get(QStringLiteral("/couriers"));
        const QJsonValue answer = co_await std::move(asked);
        if (!self) co_return;
        self->couriers_ = activeCouriers(answer);
        // Before the first build there is nothing to refresh; that build will read couriers_
        // itself.
        if (self->built_) self->rebuild();
        Q_EMIT self->couriersLoaded();
    } catch (const std::exception&) {
    }
}

double OrderEditScreen::total() const
{
    // The order as it will be saved, counted as the server counts it: the
    // order's discount, pinned group prices and a total set by hand stay
    // with the order, so the figure read out is the one collected.
    QJsonObject saved = order_;
    QJsonArray items;
    for (const EditLine& l : lines_) items.append(lineBody(l));
    saved.insert(QStringLiteral("items"), items);
    return countedOrder(saved).total;
}

double OrderEditScreen::paid() const { return paidSum(order_.value(QLatin1String("payments")).toArray()); }

// Counted from the edited lines but with the payments of the loaded order, so it changes as lines
// change while paid() does not.
double OrderEditScreen::left() const { return leftToPay(total(), order_.value(QLatin1String("payments")).toArray()); }

// Copies the inputs' text into fields_. The delivery switch, courier and day are not read here,
// because their setters write them to fields_ directly.
void OrderEditScreen::readFields()
{
    fields_.name = input(QStringLiteral("customer"))->text();
    fields_.phone = input(QStringLiteral("phone"))->text();
    fields_.recipient = input(QStringLiteral("recipient"))->text();
    fields_.recipientPhone = input(QStringLiteral("recipient_phone"))->text();
    fields_.slot = input(QStringLiteral("time_slot"))->text();
    fields_.address = input(QStringLiteral("address"))->text();
    fields_.notes = input(QStringLiteral("comment"))->text();
    fields_.card = input(QStringLiteral("card_text"))->text();
    fields_.deliveryNotes = input(QStringLiteral("delivery_notes"))->text();
}

void OrderEditScreen::setDelivery(bool delivery)
{
    fields_.delivery = delivery;
    rebuild();
}

// Stores the id without a rebuild; the next view's picker and the save body both take it from
// fields_.
void OrderEditScreen::setCourier(const std::optional<QString>& id) { fields_.courierId = id; }

void OrderEditScreen::setDay(const QDate& day)
{
    fields_.date = withDay(fields_.date, day);
    rebuild();
}

void OrderEditScreen::changeQuantity(int index, double by)
{
    if (index < 0 || index >= lines_.size()) return;
    // Sets no lower limit itself. The rows keep the quantity at 1 or more by offering minus only
    // from 2 up.
    lines_[index].quantity += by;
    rebuild();
}

void OrderEditScreen::removeLine(int index)
{
    if (index < 0 || index >= lines_.size()) return;
    lines_.removeAt(index);
    // Taken out at the same index as the line, to keep the two lists in step. The field is no
    // longer in prices_, so rebuild() does not move it into the next view.
    if (QLineEdit* p = prices_.takeAt(index)) p->deleteLater();
    rebuild();
}

void OrderEditScreen::addLine(const EditLine& line)
{
    // A variant that is already in the order gains 1, whatever quantity the new line carries, and
    // keeps its present price. A line without a variant id is never merged and gets a row of its
    // own.
    for (EditLine& l : lines_)
        if (line.variantId && l.variantId == line.variantId) {
            l.quantity += 1;
            rebuild();
            return;
        }
    lines_.append(line);
    // Comes after the append, since makePriceField() reads the new line from lines_.
    prices_.append(makePriceField(int(lines_.size()) - 1));
    rebuild();
}

void OrderEditScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Measured on the whole window and not on this widget, so the layout follows the window's size
    // even when the screen gets only part of it.
    const bool wide = window()->width() >= kFormWideFrom;
    // The first resize builds the view; later ones rebuild it only when the width crosses the
    // limit. wide_ is set before the call because rebuild() chooses the layout by it.
    if (!built_ || wide != wide_) {
        wide_ = wide;
        rebuild();
    }
}

// Rewrites the total and the amount left in the present labels, without a rebuild. The labels are
// told apart by object name, so the names given in itemsBlock() and paymentBlock() must match
// these.
void OrderEditScreen::refreshTotals()
{
    for (const QPointer<QWidget>& w : totalLabels_) {
        if (!w) continue;
        auto* l = qobject_cast<QLabel*>(w);
        if (!l) continue;
        if (l->objectName() == QLatin1String("editTotal")) l->setText(money(total()));
        if (l->objectName() == QLatin1String("editLeft")) l->setText(money(left()));
    }
}

QWidget* OrderEditScreen::fieldRows()
{
    const auto labelled = [this](const char* key, const QString& name) { return inputs_.labelled(t(key), name); };
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    auto* day = new FormButton(fields_.date ? dayMonth(fields_.date->date()) : t("delivery_date"),
                               [this] { kit::detach(this, pickDay()); }, icon::calendar, !fields_.date);
    day->setObjectName(QStringLiteral("deliveryDay"));
    column->addWidget(new FormRow({labelled("customer", QStringLiteral("customer")), new LabeledField(t("v3_delivery"), day),
                                   labelled("time_slot", QStringLiteral("time_slot")), labelled("phone", QStringLiteral("phone"))}));
    auto* toggle = new PickupDeliveryToggle(fields_.delivery, [this](bool d) {
        readFields();
        setDelivery(d);
    });
    toggle->setObjectName(QStringLiteral("pickupDelivery"));
    column->addWidget(new FormRow({labelled("recipient", QStringLiteral("recipient")),
                                   labelled("recipient_phone", QStringLiteral("recipient_phone")),
                                   new LabeledField(t("v3_how_to_get"), toggle)},
                                  {1, 1, 2}));
    QWidget* address = nullptr;
    if (fields_.delivery) {
        address = labelled("address", QStringLiteral("address"));
    } else {
        // For pickup the address input is only hidden and keeps its text, so switching back to
        // delivery shows it again. The empty widget takes its column, which leaves the courier
        // picker in the same place.
        input(QStringLiteral("address"))->hide();
        address = new QWidget;
    }
    auto* courier = courierPicker(couriers_, fields_.courierId, [this](std::optional<QString> id) { setCourier(id); });
    column->addWidget(new FormRow({address, new LabeledField(t("courier"), courier)}, {2, 1}));
    return box;
}

QWidget* OrderEditScreen::itemsBlock()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (wide_) column->addWidget(new kit::TableHead(OrderLineRow::heads()));
    double count = 0;
    for (int i = 0; i < lines_.size(); ++i) {
        const EditLine& line = lines_.at(i);
        count += line.quantity;
        OrderLineRow::Line lineData;
        lineData.title = lineName(line);
        lineData.imageUrl = line.imageUrl;
        lineData.unitPrice = line.unitPrice();
        lineData.quantity = line.quantity;
        // At a quantity of 2 minus leads to 1; at 1, or at 1.5, there is no minus and the line can
        // only be removed.
        if (line.quantity >= 2) lineData.minus = [this, i] { changeQuantity(i, -1); };
        // The captured index stays right because adding, removing or changing a line rebuilds all
        // rows with new indexes.
        lineData.plus = [this, i] { changeQuantity(i, 1); };
        lineData.remove = [this, i] { removeLine(i); };
        lineData.priceControl = prices_.value(i);
        auto* row = new OrderLineRow(lineData);
        // Lets the price field's handler find the row that shows its line.
        row->setProperty("lineIndex", i);
        row->setObjectName(QStringLiteral("editLine"));
        column->addWidget(row);
    }
    totalLabels_ << addItemsFoot(column, count, t("total"), 700, total(), QStringLiteral("editTotal"));
    // The local button has the same name as the method, hence the explicit this-> inside the
    // lambda. The save button in rebuild() is in the same position.
    auto* add = kit::toolbarOutlined(t("add_item"), [this] { kit::detach(this, this->add()); }, icon::plus);
    add->setObjectName(QStringLiteral("addItem"));
    return new FormBlock(t("v3_order_items"), body, add, {});
}

QWidget* OrderEditScreen::notesRow()
{
    const auto labelled = [this](const char* key, const QString& name) { return inputs_.labelled(t(key), name); };
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new FormRow({labelled("v3_comment", QStringLiteral("comment")), labelled("card_text", QStringLiteral("card_text")),
                                   labelled("delivery_notes", QStringLiteral("delivery_notes"))}));
    return new kit::Panel(box);
}

QWidget* OrderEditScreen::paymentBlock()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const QJsonValue& v : order_.value(QLatin1String("payments")).toArray()) {
        const QJsonObject p = v.toObject();
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // A refunded or failed payment is listed but does not count as paid.
        row->addWidget(kit::iconLabel(icon::check, 16, QColor::fromRgba(paymentCounts(p) ? kPaidGreen : kit::palette::line)), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QString method = jsonText(p.value(QLatin1String("paymentMethod")).toObject().value(QLatin1String("name")));
        if (method.isEmpty()) method = t("payment");
        texts->addWidget(textLabel(method, 14, 600));
        const auto at = localInstant(p.value(QLatin1String("createdAt")));
        texts->addWidget(textLabel(core::formatDateTime(at.value_or(QDateTime::currentDateTime())), 12, 400, kit::palette::muted));
        row->addLayout(texts, 1);
        QLabel* amount = textLabel(money(core::asNum(p.value(QLatin1String("amount")))), 14, 700);
        amount->setFont(kit::moneyFont(14, 700));
        row->addWidget(amount, 0, Qt::AlignTop);
        column->addLayout(row);
    }
    auto* paidRow = new QHBoxLayout;
    paidRow->addWidget(textLabel(t("v3_paid"), 14, 400, kit::palette::muted), 1);
    QLabel* paidLabel = textLabel(money(paid()), 15, 700);
    paidLabel->setFont(kit::moneyFont(15, 700));
    paidLabel->setObjectName(QStringLiteral("editPaid"));
    paidRow->addWidget(paidLabel);
    column->addLayout(paidRow);
    auto* box = new TapCard({QColor::fromRgba(kit::palette::selectionFill), QColor::fromRgba(kit::palette::selectionFill), 10}, {});
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(textLabel(t("v3_left_to_pay"), 15, 700), 1);
    QLabel* leftLabel = textLabel(money(left()), 17, 800);
    leftLabel->setFont(kit::moneyFont(17, 800));
    leftLabel->setObjectName(QStringLiteral("editLeft"));
    // Registered for refreshTotals(), as it changes with the lines. The paid label is not, since
    // payments cannot be edited here.
    totalLabels_ << leftLabel;
    row->addWidget(leftLabel);
    column->addWidget(box);
    return new FormBlock(t("payment"), body);
}

// Replaces the whole view with one made from the current fields and lines. The order of steps
// matters: read the inputs, move the kept widgets out, discard the old content, then build the new
// one.
void OrderEditScreen::rebuild()
{
    built_ = true;
    // On the first build fields_ already holds the loaded values and no view has been shown, so
    // there is nothing to read.
    if (content_) readFields();
    const int scrollY = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    inputs_.park();
    // The price fields sit inside rows of the old content and would be destroyed with it, along
    // with the text typed so far. Giving them back to the screen first lets itemsBlock() reuse
    // them.
    for (const QPointer<QLineEdit>& p : prices_)
        if (p) {
            p->setParent(this);
            p->hide();
        }
    // These labels belong to the view about to be discarded; the blocks built below register their
    // own.
    totalLabels_.clear();
    if (content_) shell::discardWidget(content_);
    content_ = new QWidget;
    outer_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString title = t("edit_order") + QLatin1Char(' ') + field(order_, "number");
    if (!wide_) {
        auto* bar = new shell::ShellAppBar(title);
        bar->setAutoBack(true);
        column->addWidget(bar);
    }
    QVBoxLayout* page = nullptr;
    auto* scroll = scrollColumn(&page, wide_ ? QMargins(24, 16, 24, 24) : QMargins(16, 12, 16, 16), 16);
    scroll_ = scroll;
    if (wide_) {
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(formBackButton(this, [this] { kit::Navigator::backFrom(this); }));
        auto* titleLine = new kit::TextLine(title, kit::textFont(24, 800), QColor::fromRgba(kit::palette::ink));
        titleLine->setObjectName(QStringLiteral("editTitle"));
        head->addWidget(titleLine, 1);
        head->addWidget(orderStatusPill(field(order_, "status")));
        page->addLayout(head);
        page->addWidget(new kit::Panel(fieldRows()));
        auto* columns = new QHBoxLayout;
        columns->setSpacing(16);
        auto* left = new QVBoxLayout;
        left->setSpacing(16);
        left->addWidget(itemsBlock());
        left->addWidget(notesRow());
        left->addStretch(1);
        auto* right = new QVBoxLayout;
        right->addWidget(paymentBlock());
        right->addStretch(1);
        columns->addLayout(left, 5);
        columns->addLayout(right, 2);
        page->addLayout(columns);
    } else {
        page->addWidget(new kit::Panel(fieldRows()));
        page->addWidget(itemsBlock());
        page->addWidget(notesRow());
        page->addWidget(paymentBlock());
    }
    page->addStretch(1);
    column->addWidget(scroll, 1);

    auto* bottom = new TapCard({Qt::white, QColor::fromRgba(kit::palette::line), 0}, {});
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addStretch(1);
    auto* cancel = new kit::KitButton(kit::KitButton::Kind::Outlined, t("cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setMinHeight(48);
    // While a save runs neither button gets an action, so the form cannot be closed or sent again
    // from them.
    if (!saving_) cancel->setAction([this] { kit::Navigator::popFrom(this); });
    auto* save = new kit::KitButton(kit::KitButton::Kind::Filled, saving_ ? QString() : t("v3_save_changes"));
    save->setObjectName(QStringLiteral("save"));
    save->setMinHeight(48);
    if (!saving_) save->setAction([this] { kit::detach(this, this->save()); });
    if (saving_) {
        auto* centre = new QHBoxLayout(save);
        centre->addWidget(new kit::Spinner(Qt::white, 20, 2), 0, Qt::AlignCenter);
    }
    save_ = save;
    row->addWidget(cancel);
    row->addWidget(save);
    column->addWidget(bottom);
    // Puts back the position read before the old view went, so adding a line far down the page
    // does not jump to the top.
    restoreScroll(this, scroll_, scrollY);
}

QCoro::Task<> OrderEditScreen::pickDay()
{
    QPointer<OrderEditScreen> self(this);
    const QDateTime now = QDateTime::currentDateTime();
    // The day can be chosen from 30 days back (2592000 seconds) to 365 days ahead (31536000
    // seconds) of now.
    const QDate first = now.addSecs(-2592000).date();
    const QDate last = now.addSecs(31536000).date();
    const QDate initial = fields_.date ? fields_.date->date() : now.date();
    auto picked = kit::DatePicker::pick(this, kit::boundDay(initial, first, last), first, last);
    const std::optional<QDate> day = co_await std::move(picked);
    // Closing the picker without a day leaves the date as it was.
    if (!self || !day) co_return;
    self->readFields();
    self->setDay(*day);
}

QCoro::Task<> OrderEditScreen::add()
{
    QPointer<OrderEditScreen> self(this);
    auto picked = stock::pickItem(this);
    const core::ItemPtr item = co_await std::move(picked);
    // No item means nothing was picked, and the lines stay as they are.
    if (!self || !item) co_return;
    EditLine line;
    line.productId = item->productId;
    line.variantId = item->variantId;
    line.productName = item->name;
    line.variantName = item->variantName;
    line.imageUrl = item->imageUrl.value_or(QString());
    line.quantity = 1;
    // keptPrice stays unset for a picked item, so the line stands for this whole number from the
    // start.
    line.price = core::wholeMoney(item->price);
    self->readFields();
    self->addLine(line);
}

QCoro::Task<> OrderEditScreen::save()
{
    // Stops a second save while one is still running, also when save() is called from code and not
    // from the button.
    if (saving_) co_return;
    // An order without lines is not sent; the user gets a message and the form stays open.
    if (lines_.isEmpty()) {
        kit::toast(this, t("add_items_first"), true);
        co_return;
    }
    QPointer<OrderEditScreen> self(this);
    readFields();
    // Built before the wait, so the request carries the values as they were when save was pressed.
    const QJsonObject body = editBody(fields_, lines_);
    // Set before rebuild(), which reads it to draw the spinner and leave the buttons without
    // actions.
    saving_ = true;
    rebuild();
    try {
        auto sent = core::Api::instance().patch(QStringLiteral("/orders/") + core::pathSegment(field(order_, "id")), body);
        co_await std::move(sent);
        if (!self) co_return;
        // The true result tells whoever opened the screen that the order was changed, as opposed
        // to a cancel, which passes no value.
        kit::Navigator::popFrom(self, QVariant(true));
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // After a refused save the flag is cleared first, so the rebuilt buttons work again. The
        // inputs still hold what was typed, and the user can correct it and retry.
        self->saving_ = false;
        self->rebuild();
        kit::toast(self, kit::errorText(e), true);
    }
}

}  // namespace orders
