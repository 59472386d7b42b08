#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace core::json {

// The compact JSON text of a list or an object, the same bytes as the
// toolkit's QJsonDocument::toJson(Compact), written by way of the value's
// binary (CBOR) form, which the toolkit produces many times faster than
// its JSON text. None for a value that is not a list or an object, or that
// holds something without a plain JSON form (an undefined value, a number
// that is not finite): the caller decides about those.
std::optional<QByteArray> compactText(const QJsonValue& value);

// The compact JSON text of a list of objects, the same as compactText of
// the list; a long list is cut into parts that are written on the
// process's worker threads at the same time (the objects are only read).
// None as compactText.
std::optional<QByteArray> compactListText(const QList<QJsonObject>& objects);

// The compact JSON text of one CBOR value as the toolkit encodes a JSON
// value: none when it holds anything else (tags, byte strings, undefined,
// numbers that are not finite, strings of unknown length, keys that are
// not texts) or is cut short.
std::optional<QByteArray> jsonOfCbor(QByteArrayView cbor);

}  // namespace core::json
