/*
 * Turns loosely typed JSON customer data into the texts, dates, colours and flags that screens
 * show. All of it is free functions without shared state, so calls may come in any order. Field
 * values pass through textOf() or jsonText(), which accept numbers and booleans as well as
 * strings. Date texts pass through readIso(), and the functions built on it differ in whose
 * calendar names the day: the text's own, UTC or the local one. Input that cannot be read gives an
 * empty text or no value instead of an error.
 */
#include "customers/customer_record.h"

#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/translations.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace customers {

namespace {

// Lets ids and phones stored as numbers work like texts: 42 becomes "42". Null, missing values,
// lists and objects all come out empty, which the callers here treat as absent.
QString textOf(const QJsonValue& value)
{
    if (value.isString()) return value.toString();
    if (value.isDouble()) return jsonText(value);
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

}  // namespace

QList<QJsonObject> maps(const QJsonValue& answer)
{
    QJsonArray rows;
    if (answer.isArray())
        rows = answer.toArray();
    else if (answer.isObject())
        rows = answer.toObject().value(QLatin1String("data")).toArray();
    QList<QJsonObject> out;
    out.reserve(rows.size());
    // Non-objects are kept as empty objects, so the result has as many rows as the answer;
    // tagsOf() drops them instead.
    for (const QJsonValue& row : std::as_const(rows)) out.append(row.toObject());
    return out;
}

QString dayMonth(const QJsonValue& value)
{
    const QString text = textOf(value);
    if (text.size() < 10) return {};
    // "2024-03-08T10:00" gives "08" from position 8 and "03" from position 5, so "08.03". The
    // characters are copied without checking that they are digits.
    return text.mid(8, 2) + QLatin1Char('.') + text.mid(5, 2);
}

QString daysUntilText(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined()) return {};
    // Cutting comes before the comparisons, so 0.9 and -0.5 both read as today and 1.9 as
    // tomorrow. Other negative counts fall through to the "in n days" text.
    const double n = std::trunc(core::asNum(value));
    if (n == 0) return core::tr(QStringLiteral("cu_today"));
    if (n == 1) return core::tr(QStringLiteral("cu_tomorrow"));
    return core::tr(QStringLiteral("cu_in_days")).replace(QLatin1String("{n}"), QString::number(core::wholeNumber(n)));
}

bool isNearDays(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined()) return false;
    return core::asNum(value) <= 7;
}

QString normalizeGender(const QJsonValue& value)
{
    const QString g = value.isString() ? value.toString() : QString();
    if (g == QLatin1String("men") || g == QLatin1String("male")) return QStringLiteral("male");
    if (g == QLatin1String("women") || g == QLatin1String("female")) return QStringLiteral("female");
    if (g == QLatin1String("other")) return g;
    return {};
}

QString genderLabel(const QJsonValue& value)
{
    const QString g = normalizeGender(value);
    if (g == QLatin1String("female")) return core::tr(QStringLiteral("gender_women"));
    if (g == QLatin1String("male")) return core::tr(QStringLiteral("gender_men"));
    if (g == QLatin1String("other")) return core::tr(QStringLiteral("cu_gender_other"));
    return {};
}

QString displayName(const QJsonObject& customer)
{
    const QString name = textOf(customer.value(QLatin1String("name")));
    if (!name.isEmpty()) return name;
    return textOf(customer.value(QLatin1String("phone")));
}

QString contactLine(const QJsonObject& customer)
{
    const QString phone = textOf(customer.value(QLatin1String("phone")));
    if (!phone.isEmpty()) return phone;
    return textOf(customer.value(QLatin1String("email")));
}

bool isPending(const QJsonObject& customer)
{
    // The id goes through textOf(), so a numeric id is simply not pending. "_local" counts when it
    // is the JSON value true; toBool() gives false for other types.
    return textOf(customer.value(QLatin1String("id"))).startsWith(QLatin1String("local")) ||
           customer.value(QLatin1String("_local")).toBool();
}

bool canOpen(const QJsonObject& customer)
{
    return !textOf(customer.value(QLatin1String("id"))).isEmpty() && !isPending(customer);
}

QColor tagColor(const QJsonValue& color)
{
    return core::hexColor(color.isString() ? color.toString() : QString(), QColor::fromRgba(kTagFallback));
}

QList<QJsonObject> tagsOf(const QJsonObject& customer)
{
    QList<QJsonObject> out;
    for (const QJsonValue& t : customer.value(QLatin1String("tags")).toArray())
        if (t.isObject()) out.append(t.toObject());
    return out;
}

QString discountBadge(const QJsonValue& discount)
{
    // The number decides whether there is a badge, but the stored value is what gets printed, so
    // 12.5 gives "-12.5%" without rounding.
    if (core::asNum(discount) <= 0) return {};
    return QLatin1Char('-') + jsonText(discount) + QLatin1Char('%');
}

QString discountText(const QJsonValue& discount)
{
    if (core::asNum(discount) <= 0) return {};
    return jsonText(discount).trimmed() + QLatin1Char('%');
}

QString isoDay(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString dayText(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

namespace {

// Tries the readings in order and keeps the first valid one; if all fail the result is invalid,
// which each caller tests. A text without a zone comes back as local time, and birthdayDate()
// depends on that to tell the two kinds apart.
QDateTime readIso(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid()) t = QDateTime(d, QTime(0, 0));
    }
    return t;
}

}  // namespace

std::optional<QDate> ownDate(const QJsonValue& value)
{
    if (!value.isString()) return std::nullopt;
    const QDateTime t = readIso(value.toString().trimmed());
    if (!t.isValid()) return std::nullopt;
    return t.date();
}

std::optional<QDate> birthdayDate(const QJsonValue& value)
{
    if (!value.isString()) return std::nullopt;
    const QDateTime t = readIso(value.toString().trimmed());
    if (!t.isValid()) return std::nullopt;
    // A local value must leave before the UTC step: at UTC+3, midnight on 10 May is 21:00 on 9 May
    // in UTC, a day early. With a zone, "1990-05-10T22:00:00-05:00" gives 11 May here, while
    // ownDate() gives 10 May.
    if (t.timeSpec() == Qt::LocalTime) return t.date();
    return t.toUTC().date();
}

std::optional<QDateTime> instant(const QJsonValue& value)
{
    if (!value.isString()) return std::nullopt;
    const QDateTime t = readIso(value.toString().trimmed());
    if (!t.isValid()) return std::nullopt;
    return t;
}

QString lastVisitShort(const QJsonValue& value, const QDate& today)
{
    const std::optional<QDateTime> t = instant(value);
    if (!t) return {};
    // Converted before the years are compared, so a visit at 23:30 UTC on 31 December counts for
    // the new year at UTC+2.
    const QDate local = t->toLocalTime().date();
    if (local.year() == today.year()) return local.toString(QStringLiteral("dd.MM"));
    return dayText(local);
}

QString localDay(const QJsonValue& value)
{
    const std::optional<QDateTime> t = instant(value);
    if (!t) return {};
    return dayText(t->toLocalTime().date());
}

QString saleStatusText(const QString& status)
{
    if (status == QLatin1String("completed") || status == QLatin1String("delivered"))
        return core::tr(QStringLiteral("cu_st_completed"));
    if (status == QLatin1String("returned")) return core::tr(QStringLiteral("cu_st_returned"));
    if (status == QLatin1String("partial_return")) return core::tr(QStringLiteral("cu_st_partial_return"));
    if (status == QLatin1String("pending")) return core::tr(QStringLiteral("cu_st_pending"));
    if (status == QLatin1String("draft")) return core::tr(QStringLiteral("cu_st_draft"));
    if (status == QLatin1String("canceled") || status == QLatin1String("cancelled"))
        return core::tr(QStringLiteral("cu_st_canceled"));
    // An unknown status is shown as it was stored, so a new one stays visible, though
    // untranslated.
    return status;
}

double rowTotal(const QJsonObject& row) { return core::asNum(row.value(QLatin1String("total"))); }

QString jsonText(const QJsonValue& value)
{
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Below 1e15 a whole double fits qint64 exactly, so 3.0 prints as "3". From there on the
        // 15-digit form takes over and 1e15 prints as "1e+15". The finite test comes first because
        // casting an infinite value to an integer is undefined.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

std::optional<QString> telLink(const QString& phone)
{
    const QString trimmed = phone.trimmed();
    QString digits;
    for (const QChar c : trimmed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    if (digits.isEmpty()) return std::nullopt;
    // A plus counts only as the first character of the trimmed phone: "+49 (30) 12-34" gives
    // "tel:+49301234", while "(+49) 30" gives "tel:4930".
    const bool plus = trimmed.startsWith(QLatin1Char('+'));
    return QStringLiteral("tel:") + (plus ? QStringLiteral("+") : QString()) + digits;
}

}  // namespace customers
