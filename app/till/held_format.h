#pragma once

#include "till/cart.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace core {
class ApiException;
}

namespace till {

// The forms of a parked (held) sale. A local entry is the held-cart map of
// Cart::toHeld with "id", "savedAt", "label", "locationId", "orgId",
// "state" and, once refused, "error". The server keeps held sales as
// records with "items" and "meta"; heldToServer makes the upload body of a
// local entry, heldFromServer turns a record back into a held-cart map.

// The body of POST /held-sales for a local entry. lookup finds the catalog
// item of a plain line (to fill in a missing product id, name or variant
// name and to add the barcode); none uses the catalog store.
QJsonObject heldToServer(const QJsonObject& entry, const QString& locationId,
                         const std::optional<QString>& customerId,
                         const Cart::VariantLookup& lookup = nullptr);

// The server held entry (a held-cart map with "id", "savedAt", "label",
// "notes", "locationId", "heldBy" and "total") of a server record.
QJsonObject heldFromServer(const QJsonObject& record);

// The reason kept with a refused upload: the names of the products short
// of stock, else the server's message.
QString heldError(const core::ApiException& error);

// The amount to pay of a held-cart map; no line is left out.
double heldTotal(const QJsonObject& map);

// The keys under which the stems of bouquet lines named `names` (in order)
// go into the upload's "meta.bouquets": a name's first line by the name
// itself, each later line of that name by the name, " #" and its number
// among them (2, 3, ...), never a key taken before.
QStringList heldBouquetKeys(const QStringList& names);

}  // namespace till
