/*
 * Turns amounts, quantities, times and colours into display values, and typed text back into
 * numbers. Numbers are rounded before their digits are split or their sign is chosen, and are
 * clamped before any conversion to an integer type. The date formatters that take a moment convert
 * it to local time first, while the day formatters use the date's fields as given.
 */
#include "core/formatting.h"
#include "core/whole_numbers.h"

#include "core/ui_language.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace core {

namespace detail {

QString groupDigitRun(const QString& digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A space goes in where the number of digits left is a multiple of three: with seven
        // digits, before index 1 (six left) and index 4 (three left). The test on i keeps "123"
        // from starting with a space.
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(' ');
        out += digits.at(i);
    }
    return out;
}

}  // namespace detail

QString groupDigits(double value)
{
    const double rounded = std::round(value);  // halves away from zero
    // Written from the double itself, never through an integer type, so that
    // no value overflows on the way.
    const QString grouped = detail::groupDigitRun(QString::number(std::abs(rounded), 'f', 0));
    // The sign comes from the rounded value, so -0.4 gives "0" and not "-0".
    return rounded < 0 ? QLatin1Char('-') + grouped : grouped;
}

QString currencyUnit(const QString& code)
{
    if (code != QLatin1String("UZS"))
        return code;
    const QString lang = uiLanguage();
    if (lang == QLatin1String("ru"))
        return QStringLiteral("сум");
    if (lang == QLatin1String("uz"))
        return QStringLiteral("so\u02BBm");
    return QStringLiteral("UZS");
}

QString formatMoney(double amount, const QString& code)
{
    return QChar(0x202A) + groupDigits(amount) + QLatin1Char(' ') + currencyUnit(code) + QChar(0x202C);
}

QString formatQty(double value)
{
    // Rounding to thousandths comes before the test for a whole quantity, so 2.9996 becomes 3000
    // and shows as "3". 1234.5 becomes 1234500, leaves a remainder of 500, is written as
    // "1234.500" and then loses its trailing zeros.
    const double thousandths = std::round(value * 1000.0);
    if (std::fmod(thousandths, 1000.0) == 0.0)
        return groupDigits(thousandths / 1000.0);
    QString text = QString::number(thousandths / 1000.0, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

namespace {
// NaN is tested first because it compares false with both limits and std::clamp would hand it back
// unchanged.
double bounded(double value, double limit) { return std::isnan(value) ? 0.0 : std::clamp(value, -limit, limit); }
}  // namespace

double boundedMoney(double amount) { return bounded(amount, kMaxMoney); }
double boundedQuantity(double quantity) { return bounded(quantity, kMaxQuantity); }
// Bounded before the cast, since converting a double outside the integer's range is undefined.
qint64 wholeMoney(double amount) { return qint64(std::round(boundedMoney(amount))); }
qint64 wholeNumber(double value) { return qint64(std::round(bounded(value, kMaxWhole))); }
int wholeCount(double value)
{
    // Drops the fraction towards zero, unlike the rounding functions above: 2.9 gives 2 and -2.9
    // gives -2. Both int limits are exact as doubles, so the clamped value fits.
    return int(std::trunc(std::isnan(value) ? 0.0
                                            : std::clamp(value, double(std::numeric_limits<int>::min()),
                                                         double(std::numeric_limits<int>::max()))));
}

qint64 parseMoneyInput(const QString& text)
{
    constexpr qint64 kMax = qint64(kMaxMoney);
    qint64 result = 0;
    bool any = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < u'0' || c > u'9')
            continue;
        any = true;
        const int digit = c - u'0';
        // The limit test is rearranged so that it runs before the multiplication. With result at
        // 100000000000, a digit 0 still passes and gives exactly kMax, while a digit 1 makes the
        // right side 99999999999 and returns kMax at once.
        if (result > (kMax - digit) / 10)
            return kMax;  // more than the business takes: its largest amount, never a wrap
        result = result * 10 + digit;
    }
    return any ? result : 0;
}

std::optional<double> parseQtyInput(const QString& text)
{
    QString s = text.trimmed();
    s.remove(QLatin1Char(' '));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(s, &ok);
    // An exponent that overflows would give infinity: not a quantity.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
}  // namespace

QString formatTime(const QDateTime& t)
{
    const QTime time = t.toLocalTime().time();
    return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
}

QString formatDateTime(const QDateTime& t)
{
    const QDate d = t.toLocalTime().date();
    return twoDigits(d.day()) + QLatin1Char('.') + twoDigits(d.month()) + QLatin1Char('.') + QString::number(d.year())
        + QLatin1Char(' ') + formatTime(t);
}

QString formatShortDateTime(const QDateTime& t, const QDateTime& now)
{
    const QDate d = t.toLocalTime().date();
    // Both moments are compared as local dates, so a UTC time late in the evening counts towards
    // the day the user sees. The other form carries no year.
    if (d == now.toLocalTime().date())
        return formatTime(t);
    return twoDigits(d.day()) + QLatin1Char('.') + twoDigits(d.month()) + QLatin1Char(' ') + formatTime(t);
}

QString isoDay(const QDate& day)
{
    return QString::number(day.year()) + QLatin1Char('-') + twoDigits(day.month()) + QLatin1Char('-') + twoDigits(day.day());
}

QString dottedDay(const QDate& day)
{
    return twoDigits(day.day()) + QLatin1Char('.') + twoDigits(day.month()) + QLatin1Char('.') + QString::number(day.year());
}

QColor hexColor(const QString& text, const QColor& fallback)
{
    if (text.size() < 7)
        return fallback;
    QRgb rgb = 0;
    // Starts at 1, so the first character is skipped without being checked; the length test above
    // keeps index 6 in range.
    for (qsizetype i = 1; i <= 6; ++i) {
        const char16_t c = text.at(i).unicode();
        int v;
        if (c >= u'0' && c <= u'9')
            v = c - u'0';
        else if (c >= u'a' && c <= u'f')
            v = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            v = c - u'A' + 10;
        else
            return QColor::fromRgba(kFallbackGrey);
        // Each digit moves the earlier ones up four bits, so "1A" gives 0x1 and then 0x1A; six
        // digits fill the 24 colour bits and leave the top byte for the opaque alpha.
        rgb = (rgb << 4) | QRgb(v);
    }
    return QColor::fromRgba(0xFF000000u | rgb);
}

}  // namespace core
