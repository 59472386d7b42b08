#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace core {

// Texts of amounts, quantities and times as every screen shows them, and the
// reading of what users type into amount and quantity fields.

// The value rounded to a whole number (halves away from zero), its digits in
// groups of three separated by spaces: 1234567 -> "1 234 567", -1234.5 -> "-1 235".
QString groupDigits(double value);

// The unit shown after an amount: "UZS" follows the interface language
// ("сум" in Russian, "soʻm" in Uzbek, "UZS" otherwise); other codes show as they are.
QString currencyUnit(const QString& code);

// Whole units, grouped, with the unit, wrapped in left-to-right marks
// (U+202A ... U+202C) so that it reads correctly inside right-to-left text.
// Callers pass the shop's currency.
QString formatMoney(double amount, const QString& code);

// Up to three decimals with "." as separator; whole quantities are grouped,
// fractional ones are not: 12345 -> "12 345", 1234.5 -> "1234.5".
QString formatQty(double value);

// The business's largest amount of money (in whole units) and largest
// quantity. Typed input and numbers from stored carts, other tills and the
// server are held within them, so that no line total, sum or conversion to
// whole units overflows or stops being a number.
inline constexpr double kMaxMoney = 1e12;
inline constexpr double kMaxQuantity = 1e6;
// Within [-kMaxMoney, kMaxMoney] (or kMaxQuantity); an infinity gives the
// limit on its side, what is not a number gives 0.
double boundedMoney(double amount);
double boundedQuantity(double quantity);
// Whole units of an amount, rounded half away from zero and held within
// kMaxMoney: never undefined, whatever the number.
qint64 wholeMoney(double amount);

// Only the digits of the text count: "1 234 567 сум" -> 1234567, "12.50" -> 1250,
// "-5" -> 5, no digits -> 0. More than kMaxMoney gives kMaxMoney.
qint64 parseMoneyInput(const QString& text);

// Spaces dropped and "," read as ".": "2 000,25" -> 2000.25; anything that is
// not a finite decimal number gives none.
std::optional<double> parseQtyInput(const QString& text);

// In local time: "05.03.2024 09:07".
QString formatDateTime(const QDateTime& t);
// In local time: "09:07".
QString formatTime(const QDateTime& t);
// Only the time for a moment of today's date (per `now`), else "05.03 09:07".
QString formatShortDateTime(const QDateTime& t, const QDateTime& now = QDateTime::currentDateTime());

// A day in the API's form, from the date's own fields: "2020-03-05"
// (the year as a plain number, month and day as two digits).
QString isoDay(const QDate& day);
// A day as users read it, from the date's own fields: "05.03.2020".
QString dottedDay(const QDate& day);

// Grey shown for colours that are missing or unreadable.
inline constexpr QRgb kFallbackGrey = 0xFF9E9E9E;

// A stored colour text ("#" and six hexadecimal digits) as an opaque colour.
// Texts shorter than seven characters give `fallback`; the six characters
// after the first are read (anything after the seventh is ignored); when they
// are not hexadecimal the result is grey whatever the fallback.
QColor hexColor(const QString& text, const QColor& fallback = QColor::fromRgba(kFallbackGrey));

namespace detail {
// A run of decimal digits split into groups of three from the right, joined by spaces.
QString groupDigitRun(const QString& digits);
}  // namespace detail

}  // namespace core
