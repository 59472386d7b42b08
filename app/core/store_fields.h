#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace core {

// The custom fields of products, variants and customers, by the shop's store
// type. The schema is built into the application: for each target
// ("product", "variant", "customer") a table from store type to the ordered
// field definitions {"key", "type" ("select", "text", "number", "boolean"),
// "label", "placeholder"?, "options"? [{"value", "label"}]}, every text given
// as {"ru", "en", "uz"}.

// The whole schema, decoded once.
const QJsonObject& storeFieldsSchema();

// The field definitions of the target for a store type, in schema order; empty
// when the schema has none.
QList<QJsonObject> storeFieldsFor(const QString& target, const QString& storeType);

// The same for the signed-in shop's "storeType" ("general", which has no
// fields, when the organisation names none).
QList<QJsonObject> storeFields(const QString& target);

// A text by language in the session's language, else English, else Russian,
// else empty.
QString localizedText(const QJsonValue& texts);

// The value a number field stores for what the user typed (already trimmed,
// not empty): the number when the text, with every "," read as ".", is a
// finite number, else the text itself.
QJsonValue numberFieldValue(const QString& trimmed);

}  // namespace core
