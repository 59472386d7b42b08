#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace till {
class Cart;
}

namespace orders {

// What the new-order form typed, beside the cart.
struct OrderInputs {
    QString locationId;
    QString customerName;
    QString customerPhone;
    QString address;  // empty for pickup
    std::optional<QDate> deliveryDay;
    QString timeSlot;
    QString recipientName;
    QString recipientPhone;
    QString cardText;
    QString notes;
    std::optional<QString> courierId;
    std::optional<QString> source;
    QJsonArray payments;
};

// The body of a new order: the cart's lines (catalog lines by product and
// variant, bouquet lines by listing with their changed stems), its money
// and the typed fields, each text trimmed and left out when empty.
QJsonObject orderPayload(const till::Cart& cart, const OrderInputs& in);

}  // namespace orders
