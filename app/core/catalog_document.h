#pragma once

#include "core/item.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace core {

// The stored "catalog" document as text: read in one pass without building
// a JSON tree of it (the product records become items straight from their
// text), and written from the product records' text and the small lists.
// The text of the products list is kept as it is, so that the records can
// be decoded when someone asks for them and the document written again
// (with another shift) without touching them.
struct CatalogText {
    QByteArray text;             // the whole document
    qsizetype productsFrom = 0;  // the "products" value; empty when absent
    qsizetype productsTo = 0;
    qsizetype shiftFrom = -1;    // the "shift" value; -1 when there is none
    qsizetype shiftTo = -1;

    QByteArrayView products() const { return QByteArrayView(text).sliced(productsFrom, productsTo - productsFrom); }
    // The document with its "shift" replaced by the given JSON text (added
    // when it had none), the places updated.
    CatalogText withShift(const QByteArray& shift) const;
};

// What a catalog document holds, decoded.
struct CatalogContent {
    CatalogText source;
    QList<ItemPtr> items;  // in the order of the product records, unsorted
    QList<QJsonObject> paymentMethods;
    QList<QJsonObject> locations;
    QList<QJsonObject> customers;
    QList<QJsonObject> bouquets;
    QJsonObject orgSettings;
    std::optional<QJsonObject> shift;
    QDateTime syncedAt;
    QJsonObject owner;
};

// Reads a catalog document: none when the text is not valid JSON or not an
// object. Values of another type than expected read as missing ("products"
// that is not a list gives no items, and so on), as in the toolkit's reading.
std::optional<CatalogContent> readCatalog(QByteArray text);

// The items of a JSON list of product records, as itemsFromProduct gives
// them for each record that is an object, appended to out; false (and out
// unchanged) when the text is not a valid JSON list.
bool appendItemsOfList(QByteArrayView products, QList<ItemPtr>& out);

// The product records of a JSON list's text that are objects; empty when
// the text is not a list.
QList<QJsonObject> recordsOfList(QByteArrayView products);

// The parts of a catalog document, each already JSON text, put together in
// the document's order.
struct CatalogParts {
    QByteArrayView products;  // a list
    QByteArray paymentMethods;
    QByteArray locations;
    QByteArray customers;
    QByteArray bouquets;
    QByteArray orgSettings;
    QByteArray shift;  // an object or null
    QByteArray syncedAt;
    QByteArray owner;
};
CatalogText composeCatalog(const CatalogParts& parts);

}  // namespace core
