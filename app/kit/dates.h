#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kit {

// A server date read as an ISO-8601 date-time: a date alone (midnight, local
// time), or a date and time with an optional "Z" or offset. Absent for an
// absent value or a text that does not read as one. Not converted to local time.
std::optional<QDateTime> parseDate(const QJsonValue& value);
std::optional<QDateTime> parseDate(const QString& text);

// The day of `date` in words, in local time: the day of the month, a space and
// the month's name in the current language; then the year when `year`, then
// the time as HH:MM when `time`.
QString humanDate(const QDateTime& date, bool time = false, bool year = false);

// The same with the comma-separated month names given (as "home_months" is
// written); when they are not exactly 12, the month is written as two digits.
QString humanDate(const QDateTime& date, const QString& monthNames, bool time, bool year);

}  // namespace kit
