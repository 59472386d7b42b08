#pragma once

#include <QColor>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The customer records as the customer screens read and write them, and the
// small rules those screens share. Records stay JSON objects.
namespace customers {

// The rows of a list answer: the answer itself when it is a list, its "data"
// when it is an object; anything else reads as empty. Elements that are not
// objects read as empty objects.
QList<QJsonObject> maps(const QJsonValue& answer);

// "DD.MM" from a text that begins with a year-month-day date (characters 9-10,
// ".", 6-7); empty for null or a text shorter than 10 characters. No time
// zone is applied.
QString dayMonth(const QJsonValue& value);

// "today", "tomorrow" or "in n days" for a number of days (cut towards zero);
// empty for null.
QString daysUntilText(const QJsonValue& value);

// A number of days counts as near when present and at most 7 (negative ones too).
bool isNearDays(const QJsonValue& value);

// "male", "female" or "other" for the stored values ("men" and "women" are
// read as "male" and "female"); empty for anything else, letter case exact.
QString normalizeGender(const QJsonValue& value);
// The translated label of a stored gender; empty when it has none.
QString genderLabel(const QJsonValue& value);

// The name, else the phone, else empty.
QString displayName(const QJsonObject& customer);
// The phone, else the e-mail.
QString contactLine(const QJsonObject& customer);

// A row not yet known to the server: an id beginning with "local" (a creation
// waiting in the offline queue) or a customer added at the till that waits in
// the store's customer outbox ("_local").
bool isPending(const QJsonObject& customer);
// A row that may be opened: it has an id and is not pending.
bool canOpen(const QJsonObject& customer);

// The colour of a tag: blue-grey for a missing or short colour text, grey
// for digits that are not hexadecimal.
inline constexpr QRgb kTagFallback = 0xFF607D8B;
QColor tagColor(const QJsonValue& color);

// The tag objects of a record's "tags" (entries that are not objects skipped).
QList<QJsonObject> tagsOf(const QJsonObject& customer);

// "-10%" style text of a positive discount; empty when there is none.
QString discountBadge(const QJsonValue& discount);
// The stored discount as text followed by "%" when above 0; empty otherwise.
QString discountText(const QJsonValue& discount);

// Dates. A day as the API writes it (yyyy-MM-dd) and as users read it
// (dd.MM.yyyy); neither changes time zone.
QString isoDay(const QDate& day);
QString dayText(const QDate& day);

// A date or date-time text read with its own calendar fields (no change of
// time zone); none when it does not read.
std::optional<QDate> ownDate(const QJsonValue& value);
// A birthday as the editor reads it: a text with a zone gives its UTC date,
// one without its own date; none when unreadable.
std::optional<QDate> birthdayDate(const QJsonValue& value);
// An instant read as ISO-8601; none when it does not read.
std::optional<QDateTime> instant(const QJsonValue& value);

// A customer's last visit in a list tile: "DD.MM" in the current year, else
// "DD.MM.YYYY" (local time); empty when missing or unreadable.
QString lastVisitShort(const QJsonValue& value, const QDate& today = QDate::currentDate());
// Local date "DD.MM.YYYY" of an instant; empty when unreadable.
QString localDay(const QJsonValue& value);

// The text of a sale's status.
QString saleStatusText(const QString& status);

// The total of a sale or order row: a number, a text read as one, else 0.
double rowTotal(const QJsonObject& row);

// A JSON value shown as text: a text unchanged, a whole number without
// decimals, other numbers as JSON writes them, empty for the rest.
QString jsonText(const QJsonValue& value);

// The address opened by the phone's call button: "tel:" and the "+" and
// digits of the trimmed phone; none when no digit is left.
std::optional<QString> telLink(const QString& phone);

}  // namespace customers
