#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace core {

// Small JSON readers shared by the catalog store, its outbox and the till
// data.

// The text form of an id or code: a text as it is, a whole number without a
// fraction, anything else its compact JSON text; empty for null or absent.
QString jsonText(const QJsonValue& value);

// The elements of a JSON list that are objects, in order; anything that is
// not a list gives an empty list.
QList<QJsonObject> objectsOf(const QJsonValue& value);
QJsonArray arrayOf(const QList<QJsonObject>& objects);

// The unit the product of a variant object is counted in: the "name" of its
// "product.unit" (or the unit itself when that is text), trimmed; empty when
// the product names none.
QString variantUnit(const QJsonObject& variant);
// The unit to write after a count of a variant's goods: its product's unit,
// else the text of "pcs".
QString variantUnitText(const QJsonObject& variant);
// A count of a variant's goods with that unit: "12 stem", "1.5 kg", "3 pcs".
QString formatQtyOf(double value, const QJsonObject& variant);

// "2024-05-01T10:00:00.123Z": an instant in UTC with milliseconds.
QString utcStamp(const QDateTime& moment);
// "2024-05-01T15:00:00.123": local time without a zone designator.
QString localStamp(const QDateTime& moment);

}  // namespace core
