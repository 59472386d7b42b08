#pragma once

#include "orders/order_form_ui.h"

#include "kit/button.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
#include <QScrollArea>
class QVBoxLayout;

namespace core {
class Store;
}
namespace kit {
class KitButton;
}
namespace till {
class Cart;
}

namespace orders {

class FormInput;

// The advance's payment method when the form opens: the first active cash
// method, else the first active method, else none.
std::optional<QString> defaultAdvanceMethod(const QList<QJsonObject>& activeMethods);
// The couriers offered: those whose "isActive" is not false.
QList<QJsonObject> activeCouriers(const QJsonValue& answer);

// Turns the till's cart into a customer order: customer and recipient, pickup
// or delivery with day and time, courier, source, notes, card text and an
// advance; the lines can be added to, re-counted and removed (in the till's
// own cart). One page from a window width of 900, three steps below it.
// Closes with the new order's number as text (empty when the order waits in
// the offline queue), or without a result when left.
class OrderFormScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderFormScreen(till::Cart* cart, core::Store* store = nullptr, QWidget* parent = nullptr);

    bool wide() const { return wide_; }
    int step() const { return step_; }
    void setStep(int step);
    // Back on the narrow layout: one step back, or closes on the first step.
    void back();
    bool busy() const { return busy_; }
    bool delivery() const { return delivery_; }
    void setDelivery(bool delivery);
    std::optional<QDate> deliveryDay() const { return day_; }
    void setDeliveryDay(const QDate& day);
    std::optional<QString> advanceMethod() const { return advanceMethod_; }
    const QList<QJsonObject>& couriers() const { return couriers_; }
    const QStringList& sources() const { return sources_; }
    void setCourier(const std::optional<QString>& id) { courierId_ = id; }
    void setSource(const std::optional<QString>& source) { source_ = source; }

    FormInput* input(const QString& name) const;
    kit::KitButton* createButton() const { return create_; }
    QWidget* content() const { return content_; }

    QCoro::Task<> submit();
    QCoro::Task<> addItem();
    QCoro::Task<> pickDate();

Q_SIGNALS:
    void listsLoaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> loadLists();
    void rebuild();
    QWidget* sectionClient();
    QWidget* sectionItems();
    QWidget* sectionNotes();
    QWidget* sectionTotal();
    QWidget* makeCreateButton();
    QWidget* steps();
    void refreshLeft();
    double cartTotal() const;

    till::Cart* cart_;
    core::Store* store_;
    bool wide_ = false;
    bool built_ = false;
    int step_ = 0;
    bool busy_ = false;
    bool delivery_ = true;
    std::optional<QDate> day_;
    std::optional<QString> courierId_;
    std::optional<QString> advanceMethod_;
    std::optional<QString> source_;
    QList<QJsonObject> couriers_;
    QStringList sources_;
    FormInputs inputs_{this};
    QVBoxLayout* outer_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<kit::KitButton> create_;
    QPointer<QLabel> left_;
    QPointer<QScrollArea> scroll_;
};

}  // namespace orders
