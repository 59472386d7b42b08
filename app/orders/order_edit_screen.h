#pragma once

#include "orders/order_form_ui.h"

#include "kit/button.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLineEdit;
#include <QScrollArea>
class QVBoxLayout;

namespace kit {
class KitButton;
}

namespace orders {

class FormInput;

// One line of the editor. A line loaded from the order keeps the order's own
// item map, so what the editor does not edit (its note, composition,
// listing, group, a fractional quantity or price) goes back unchanged.
struct EditLine {
    QJsonObject original;  // empty for a line added here
    std::optional<QString> productId;
    std::optional<QString> variantId;
    QString productName;
    std::optional<QString> variantName;
    QString imageUrl;
    double quantity = 1;
    qint64 price = 0;  // the price field's number
    // The order's own unit price while the field is untouched, when it is not
    // a whole number (the field shows it rounded).
    std::optional<double> keptPrice;
    // The unit price the line stands for.
    double unitPrice() const { return keptPrice.value_or(double(price)); }
};

// The editable fields, as the order holds them.
struct EditFields {
    QString name, phone, recipient, recipientPhone, slot, card, notes, deliveryNotes, address;
    bool delivery = false;
    std::optional<QString> courierId;
    std::optional<QDateTime> date;  // local
};

EditFields editFields(const QJsonObject& order);
QList<EditLine> editLines(const QJsonObject& order);
// The product name, and ", " with the variant name when there is one.
QString lineName(const EditLine& line);
// The item map sent for a line.
QJsonObject lineBody(const EditLine& line);
// The one PATCH body of a save.
QJsonObject editBody(const EditFields& fields, const QList<EditLine>& lines);
// A typed price as the field shows it: its digits grouped, or empty for 0.
QString priceText(const QString& typed);
// The day picked at the previous time of day (midnight without one), local.
QDateTime withDay(const std::optional<QDateTime>& previous, const QDate& day);

// Edits an order's customer, recipient, delivery, courier, lines, comment,
// card text and delivery notes, shows its payments, and saves everything in
// one PATCH; closes with true after a save.
class OrderEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderEditScreen(const QJsonObject& order, QWidget* parent = nullptr);

    bool wide() const { return wide_; }
    bool saving() const { return saving_; }
    const QList<EditLine>& lines() const { return lines_; }
    const EditFields& fields() const { return fields_; }
    const QList<QJsonObject>& couriers() const { return couriers_; }
    // What the order will cost once saved: its lines with the order's
    // discount, pinned group prices or total set by hand, as the server
    // counts them; and what is left to pay of it.
    double total() const;
    double paid() const;
    double left() const;
    void setDelivery(bool delivery);
    void setCourier(const std::optional<QString>& id);
    void setDay(const QDate& day);
    void changeQuantity(int index, double by);
    void removeLine(int index);
    void addLine(const EditLine& line);

    FormInput* input(const QString& name) const;
    QLineEdit* priceField(int index) const;
    kit::KitButton* saveButton() const { return save_; }
    QWidget* content() const { return content_; }

    QCoro::Task<> save();
    QCoro::Task<> add();
    QCoro::Task<> pickDay();

Q_SIGNALS:
    void couriersLoaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> loadCouriers();
    void rebuild();
    void readFields();
    void refreshTotals();
    QLineEdit* makePriceField(int index);
    QWidget* fieldRows();
    QWidget* itemsBlock();
    QWidget* notesRow();
    QWidget* paymentBlock();

    QJsonObject order_;
    EditFields fields_;
    QList<EditLine> lines_;
    QList<QPointer<QLineEdit>> prices_;
    QList<QJsonObject> couriers_;
    FormInputs inputs_{this};
    bool wide_ = false;
    bool built_ = false;
    bool saving_ = false;
    QVBoxLayout* outer_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<kit::KitButton> save_;
    QList<QPointer<QWidget>> totalLabels_;
    QPointer<QScrollArea> scroll_;
};

}  // namespace orders
