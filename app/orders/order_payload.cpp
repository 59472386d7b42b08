/*
 * Turns a cart and the form's inputs into the JSON body of one order. The customer, discount,
 * custom total, group prices and lines are read from the cart, while contact, delivery, courier,
 * source and payment details come from the inputs. Optional values are left out when they are
 * empty, so a missing key means nothing was given; locationId, channel and items are put in
 * regardless. Neither argument is changed.
 */
#include "orders/order_payload.h"

#include "orders/order_rules.h"

#include "till/cart.h"

#include <QTimeZone>

namespace orders {

namespace {

// The text is trimmed before the emptiness test, so " Ann " is sent as "Ann" while a field of
// spaces adds no key at all.
void putTrimmed(QJsonObject& body, const char* key, const QString& value)
{
    const QString text = value.trimmed();
    if (!text.isEmpty()) body.insert(QLatin1String(key), text);
}

}  // namespace

QJsonObject orderPayload(const till::Cart& cart, const OrderInputs& in)
{
    QJsonObject body;
    body.insert(QStringLiteral("locationId"), in.locationId);
    body.insert(QStringLiteral("channel"), QStringLiteral("manual"));
    if (const auto& customer = cart.customer()) {
        const QJsonValue id = customer->value(QLatin1String("id"));
        // A customer marked _local goes without its id, though the typed name and phone below are
        // still sent. Only a JSON true counts as the mark; a missing key compares unequal and lets
        // the id through.
        if (!id.isNull() && !id.isUndefined() && customer->value(QLatin1String("_local")) != QJsonValue(true))
            body.insert(QStringLiteral("customerId"), id);
    }
    putTrimmed(body, "customerName", in.customerName);
    putTrimmed(body, "customerPhone", in.customerPhone);
    putTrimmed(body, "deliveryAddress", in.address);
    // The day becomes midnight in the local time zone before it is formatted.
    if (in.deliveryDay && in.deliveryDay->isValid())
        body.insert(QStringLiteral("deliveryDate"), isoUtc(QDateTime(*in.deliveryDay, QTime(0, 0))));
    putTrimmed(body, "deliveryTimeSlot", in.timeSlot);
    putTrimmed(body, "recipientName", in.recipientName);
    putTrimmed(body, "recipientPhone", in.recipientPhone);
    putTrimmed(body, "cardText", in.cardText);
    putTrimmed(body, "notes", in.notes);
    if (in.courierId && !in.courierId->isEmpty()) body.insert(QStringLiteral("courierId"), *in.courierId);
    if (in.source && !in.source->isEmpty()) body.insert(QStringLiteral("source"), *in.source);

    const till::CartTotals totals = cart.totals();
    if (totals.discount > 0) body.insert(QStringLiteral("discount"), totals.discount);
    // Tested for presence, not size, so a custom total of 0 is still sent, unlike a discount of 0.
    if (totals.submittedCustomTotal) body.insert(QStringLiteral("customTotal"), *totals.submittedCustomTotal);
    if (!cart.groupPrices().isEmpty()) {
        QJsonObject pins;
        for (auto it = cart.groupPrices().constBegin(); it != cart.groupPrices().constEnd(); ++it) pins.insert(it.key(), it.value());
        body.insert(QStringLiteral("groupPrices"), pins);
    }

    QJsonArray items;
    for (const till::CartLinePtr& line : cart.lines()) {
        QJsonObject item;
        const core::Item& it = *line->item;
        const QString variantName = it.variantName.value_or(QString());
        if (line->listingId) {
            item.insert(QStringLiteral("bouquetListingId"), *line->listingId);
            // A listing line has no variantName key, so the variant is joined to the name: "Rose"
            // with "Large" gives "Rose, Large".
            item.insert(QStringLiteral("productName"), variantName.isEmpty() ? it.name : it.name + QStringLiteral(", ") + variantName);
        } else {
            item.insert(QStringLiteral("productId"), it.productId);
            item.insert(QStringLiteral("variantId"), it.variantId);
            item.insert(QStringLiteral("productName"), it.name);
            if (!variantName.isEmpty()) item.insert(QStringLiteral("variantName"), variantName);
        }
        item.insert(QStringLiteral("unitPrice"), line->unitPrice);
        item.insert(QStringLiteral("quantity"), line->quantity);
        if (line->group) item.insert(QStringLiteral("groupLabel"), *line->group);
        // The composition goes along only when the parts were edited. Parts at zero or below are
        // dropped: quantities 3 and 0 give one entry, and if none remain an empty array is still
        // sent.
        if (line->listingId && line->parts && line->partsEdited()) {
            QJsonArray composition;
            for (const till::BouquetPartPtr& part : *line->parts)
                if (part->quantity > 0)
                    composition.append(QJsonObject{{QStringLiteral("variantId"), part->variantId}, {QStringLiteral("quantity"), part->quantity}});
            item.insert(QStringLiteral("composition"), composition);
        }
        items.append(item);
    }
    body.insert(QStringLiteral("items"), items);
    if (!in.payments.isEmpty()) body.insert(QStringLiteral("payments"), in.payments);
    return body;
}

}  // namespace orders
