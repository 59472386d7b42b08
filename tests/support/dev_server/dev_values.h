#pragma once

// Reading the numbers of the development server's rows and requests.

#include <QJsonValue>
#include <QString>

namespace testsupport {

// A JSON number, or a number written as text (spaces around it allowed);
// anything else is 0.
inline double numberOf(const QJsonValue& v)
{
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0;
}

}  // namespace testsupport
