/*
 * Reads ISO-style date texts and writes dates in words. Parsing matches the text against one
 * pattern, then checks its numbers, and gives nothing as soon as a check fails. Writing converts
 * to local time first, so the day shown can differ from the day in the date's own offset.
 */
#include "kit/dates.h"

#include "core/translations.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

namespace kit {

std::optional<QDateTime> parseDate(const QJsonValue& value)
{
    if (!value.isString()) return std::nullopt;  // absent, null, or a value whose text is no date
    return parseDate(value.toString());
}

std::optional<QDateTime> parseDate(const QString& text)
{
    // Groups 1 to 3 hold the date, 4 to 7 the time and its fraction, 8 the Z, and 9 to 11 the
    // offset's sign, hours and minutes. An offset can only follow a time.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})"
        "(?:[Tt ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?"
        "\\s*(?:([Zz])|([+-])(\\d{2})(?::?(\\d{2}))?)?)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks digits only, so a text such as 2024-02-30 gets this far and is refused
    // here.
    if (!date.isValid()) return std::nullopt;
    QTime time(0, 0);
    if (m.hasCaptured(4)) {
        int ms = 0;
        // The fraction is cut or padded to three digits: "5" becomes 500 ms, and "123456" becomes
        // 123 ms without rounding.
        if (m.hasCaptured(7)) ms = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms);
        if (!time.isValid()) return std::nullopt;
    }
    if (m.hasCaptured(8)) return QDateTime(date, time, QTimeZone::utc());
    if (m.hasCaptured(9)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.hasCaptured(11) ? m.captured(11).toInt() : 0;
        if (hours > 23 || minutes > 59) return std::nullopt;
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        // The sign covers hours and minutes alike: -05:30 gives -(5 * 3600 + 30 * 60) = -19800
        // seconds.
        return QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    }
    return QDateTime(date, time);  // no offset: local time
}

QString humanDate(const QDateTime& date, const QString& monthNames, bool time, bool year)
{
    const QDateTime local = date.toLocalTime();
    const QStringList months = monthNames.split(QLatin1Char(','));
    const int month = local.date().month();
    // Months count from 1 and the list from 0, so May reads months[4]; with a list of another
    // length it is written "05".
    const QString monthText =
        months.size() == 12 ? months[month - 1] : QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    QString text = QString::number(local.date().day()) + QLatin1Char(' ') + monthText;
    if (year) text += QLatin1Char(' ') + QString::number(local.date().year());
    if (time) text += QLatin1Char(' ') + local.time().toString(QStringLiteral("HH:mm"));
    return text;
}

QString humanDate(const QDateTime& date, bool time, bool year)
{
    return humanDate(date, core::tr(QStringLiteral("home_months")), time, year);
}

}  // namespace kit
