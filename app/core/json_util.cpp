#include "json_util.h"

#include <cmath>

namespace core {

double asNum(const QJsonValue& value)
{
    if (value.isDouble()) return value.toDouble();
    if (!value.isString()) return 0;  // null, bool, object, list: their text never parses
    bool ok = false;
    const double n = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(n) ? n : 0;
}

}  // namespace core
