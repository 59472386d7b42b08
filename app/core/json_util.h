#pragma once

#include <QJsonValue>

namespace core {

// A JSON value read as a number: a number as it is, a text parsed (an
// integer or a decimal number, surrounding blanks allowed), anything else 0.
// Texts that do not parse, or parse to infinity or NaN, give 0.
double asNum(const QJsonValue& value);

}  // namespace core
