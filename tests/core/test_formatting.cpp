/*
 * Checks how core turns numbers, money, quantities, dates and colours into text or values, and how
 * it reads typed amounts back. Most checks come in pairs: a slot ending in _data fills a table of
 * named rows, and its partner fetches one row by column name and compares the result of a core
 * function with the expected column. Two pieces of process-wide state matter: the time zone, set
 * once before the first check, and the interface language, which is put back to "ru" after each
 * row so that one check can't change the texts of the next.
 */
#include "test_registry.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/ui_language.h"

#include <QTimeZone>
#include <QtTest>

#include <limits>

using namespace core;

namespace {
// U+202A starts a left-to-right embedding and U+202C ends it. Formatted money is wrapped in this
// pair, so that digits, minus sign and unit keep their order inside right-to-left text. Both are
// invisible, so a mismatch here looks like two equal strings.
const QString kLre = QString(QChar(0x202A));
const QString kPdf = QString(QChar(0x202C));
}  // namespace

// Qt Test finds the private slots by name through the meta-object, so renaming a test slot without
// its _data partner leaves it with no rows to fetch.
class FormattingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A fixed zone without daylight saving (UTC+5), so that local-time
        // texts are the same on every machine.
        qputenv("TZ", "Asia/Tashkent");
        // Makes the C library read the changed TZ again; without it, a zone that was already
        // loaded could stay in use.
        tzset();
    }
    // Runs after each data row as well as after each plain test, even when the test returned early
    // on a failed comparison.
    void cleanup() { setUiLanguage(QStringLiteral("ru")); }

    void groupDigits_data()
    {
        // Column types must match the streamed values and the QFETCH types exactly. A plain C
        // string is the exception: Qt Test stores it as a QString.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("million") << 1234567.0 << "1 234 567";
        QTest::newRow("thousand") << 1000.0 << "1 000";
        QTest::newRow("three digits") << 999.0 << "999";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("minus million") << -1000000.0 << "-1 000 000";
        QTest::newRow("half up") << 2.5 << "3";
        // Halves go away from zero on both sides, so -2.5 gives -3, where adding 0.5 and rounding
        // down would give -2.
        QTest::newRow("half down negative") << -2.5 << "-3";
        QTest::newRow("negative half grouped") << -1234.5 << "-1 235";
        // Rounding has to come before grouping: 999.5 becomes 1000 and only then needs a
        // separator.
        QTest::newRow("999.5 carries") << 999.5 << "1 000";
        // The sign is that of the rounded value, so -0.4 must not come out as "-0".
        QTest::newRow("small negative is zero") << -0.4 << "0";
        QTest::newRow("0.5 not banker's") << 0.5 << "1";
        QTest::newRow("4.5 not banker's") << 4.5 << "5";
        // 1e19 is above the signed 64-bit maximum of about 9.22e18, so a conversion through qint64
        // can't produce this text.
        QTest::newRow("beyond 64 bits") << 1e19 << "10 000 000 000 000 000 000";
    }
    void groupDigits()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        // The qualification is needed: inside the class the plain name means the test slot, which
        // hides the function.
        QCOMPARE(core::groupDigits(value), expected);
    }

    void money_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sum ru") << 1234567.0 << "UZS" << "ru" << QStringLiteral("1 234 567 сум");
        QTest::newRow("sum uz") << 1234567.0 << "UZS" << "uz" << QStringLiteral("1 234 567 so\u02BBm");
        QTest::newRow("sum en") << 1234567.0 << "UZS" << "en" << "1 234 567 UZS";
        QTest::newRow("sum ar") << 1234567.0 << "UZS" << "ar" << "1 234 567 UZS";
        QTest::newRow("dollar ru") << 1234567.0 << "USD" << "ru" << "1 234 567 USD";
        QTest::newRow("dollar uz") << 1234567.0 << "USD" << "uz" << "1 234 567 USD";
        // The amount is rounded to whole units for display, half away from zero: -250.5 becomes
        // -251.
        QTest::newRow("negative half") << -250.5 << "UZS" << "ru" << QStringLiteral("-251 сум");
        QTest::newRow("zero") << 0.0 << "UZS" << "ru" << QStringLiteral("0 сум");
        QTest::newRow("cents rounded away") << 12.5 << "USD" << "en" << "13 USD";
    }
    void money()
    {
        QFETCH(double, amount);
        QFETCH(QString, code);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        // The language must be set before formatting, since the unit depends on it: UZS has a word
        // of its own in ru and uz, while en and ar show the code.
        setUiLanguage(lang);
        QCOMPARE(formatMoney(amount, code), kLre + expected + kPdf);
    }

    void unitFollowsLanguageChange()
    {
        setUiLanguage(QStringLiteral("ru"));
        QCOMPARE(currencyUnit(QStringLiteral("UZS")), QStringLiteral("сум"));
        // The same call must give a new word after the switch, so a unit remembered from the first
        // call would fail here. EUR has no word and comes back as its code.
        setUiLanguage(QStringLiteral("uz"));
        QCOMPARE(currencyUnit(QStringLiteral("UZS")), QStringLiteral("so\u02BBm"));
        QCOMPARE(currencyUnit(QStringLiteral("EUR")), QStringLiteral("EUR"));
    }

    void qty_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole grouped") << 12345.0 << "12 345";
        // Quantities are rounded to three decimals and trailing zeros are dropped: 2.0004 becomes
        // 2.000 and is shown as "2".
        QTest::newRow("tiny fraction drops") << 2.0004 << "2";
        QTest::newRow("half") << 1.5 << "1.5";
        QTest::newRow("three decimals") << 0.125 << "0.125";
        QTest::newRow("negative fraction") << -1.25 << "-1.25";
        // Only whole results are grouped: 12345 gets a separator, 1234.5 doesn't.
        QTest::newRow("fraction not grouped") << 1234.5 << "1234.5";
        QTest::newRow("0.0004 is zero") << 0.0004 << "0";
        QTest::newRow("0.0005 rounds up") << 0.0005 << "0.001";
        QTest::newRow("-0.0005 rounds away") << -0.0005 << "-0.001";
        QTest::newRow("negative whole") << -3.0 << "-3";
        // Whether a value is whole is decided after rounding: 0.9996 becomes 1.000 and loses its
        // decimals.
        QTest::newRow("rounds to whole") << 0.9996 << "1";
    }
    void qty()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatQty(value), expected);
    }

    void moneyInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<qint64>("expected");
        constexpr qint64 kMax = qint64(core::kMaxMoney);
        QTest::newRow("grouped with word") << QStringLiteral("1 234 567 сум") << qint64(1234567);
        // Money is typed in whole units, so just the ASCII digits are kept and joined. A separator
        // doesn't start a fraction: "12.50" reads as 1250, not 12.
        QTest::newRow("decimal point vanishes") << "12.50" << qint64(1250);
        QTest::newRow("comma vanishes") << "1,5" << qint64(15);
        QTest::newRow("sign vanishes") << "-5" << qint64(5);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("no digits") << "abc" << qint64(0);
        QTest::newRow("leading zeros") << "007" << qint64(7);
        QTest::newRow("garbage between") << "1a2b3" << qint64(123);
        // The two escapes are Arabic-Indic digits, which QChar::isDigit would accept; here they
        // are dropped and only the 3 counts.
        QTest::newRow("non-ascii digits ignored") << QStringLiteral("\u0661\u0662 3") << qint64(3);
        QTest::newRow("largest amount") << "1000000000000" << kMax;
        QTest::newRow("one past largest clamps") << "1000000000001" << kMax;
        // This is 2^63, one more than qint64 can hold, so the limit must apply before the
        // accumulated number overflows.
        QTest::newRow("past 64 bits clamps") << "9223372036854775808" << kMax;
        QTest::newRow("very long run clamps") << QString(400, QLatin1Char('9')) << kMax;
        // Length alone must not trigger the limit: 400 leading zeros add nothing, and the result
        // is still 42.
        QTest::newRow("long run of zeros") << QString(400, QLatin1Char('0')) + "42" << qint64(42);
    }
    void moneyInput()
    {
        QFETCH(QString, input);
        QFETCH(qint64, expected);
        QCOMPARE(parseMoneyInput(input), expected);
    }

    // Numbers from outside held within the business's maximum: no
    // conversion to whole units is undefined, nothing is NaN.
    void bounds_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("money");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<int>("count");
        const double inf = std::numeric_limits<double>::infinity();
        const qint64 kMax = qint64(core::kMaxMoney);
        const qint64 kWhole = qint64(core::kMaxWhole);
        const int kInt = std::numeric_limits<int>::max();
        const int kIntMin = std::numeric_limits<int>::min();
        // The two qint64 results round the half away from zero, but the int count moves toward
        // zero: 1234.5 gives 1235, 1235 and 1234, and -2.5 in the next row gives -3, -3 and -2.
        QTest::newRow("ordinary") << 1234.5 << 1234.5 << 1234.5 << qint64(1235) << qint64(1235) << 1234;
        QTest::newRow("half away from zero") << -2.5 << -2.5 << -2.5 << qint64(-3) << qint64(-3) << -2;
        // Each result has its own limit: 3e9 fits as money and as a qint64, but is cut to the
        // quantity maximum and to the largest int.
        QTest::newRow("past the int") << 3e9 << 3e9 << core::kMaxQuantity << qint64(3'000'000'000) << qint64(3'000'000'000)
                                      << kInt;
        QTest::newRow("near the largest double") << 1e308 << core::kMaxMoney << core::kMaxQuantity << kMax << kWhole << kInt;
        QTest::newRow("1e300") << 1e300 << core::kMaxMoney << core::kMaxQuantity << kMax << kWhole << kInt;
        QTest::newRow("past 64 bits") << 1e19 << core::kMaxMoney << core::kMaxQuantity << kMax << kWhole << kInt;
        QTest::newRow("very negative") << -1e300 << -core::kMaxMoney << -core::kMaxQuantity << -kMax << -kWhole << kIntMin;
        QTest::newRow("infinity") << inf << core::kMaxMoney << core::kMaxQuantity << kMax << kWhole << kInt;
        QTest::newRow("minus infinity") << -inf << -core::kMaxMoney << -core::kMaxQuantity << -kMax << -kWhole << kIntMin;
        // NaN compares false with every bound, so a plain pair of range checks would let it
        // through; it has to become 0.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0 << 0.0 << qint64(0) << qint64(0)
                                      << 0;
    }
    void bounds()
    {
        QFETCH(double, value);
        QFETCH(double, money);
        QFETCH(double, quantity);
        QFETCH(qint64, whole);
        QFETCH(qint64, number);
        QFETCH(int, count);
        // QCOMPARE allows a small relative difference between doubles, so the first two checks are
        // approximate, while the three integer ones are exact.
        QCOMPARE(core::boundedMoney(value), money);
        QCOMPARE(core::boundedQuantity(value), quantity);
        QCOMPARE(core::wholeMoney(value), whole);
        QCOMPARE(core::wholeNumber(value), number);
        QCOMPARE(core::wholeCount(value), count);
    }

    void qtyInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("expected");
        QTest::newRow("comma") << "1,5" << true << 1.5;
        // Blanks are removed wherever they stand and a comma counts as the decimal point, so this
        // reads as 2000.25. Unlike money input, sign and fraction are kept, and unreadable text
        // gives no value instead of 0.
        QTest::newRow("grouped with blanks around") << "  2 000,25 " << true << 2000.25;
        QTest::newRow("quarter") << "0,25" << true << 0.25;
        QTest::newRow("blank before comma") << "1 ,5" << true << 1.5;
        QTest::newRow("negative") << "-3" << true << -3.0;
        QTest::newRow("point") << "7.125" << true << 7.125;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blanks only") << "   " << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("unit after") << "2 kg" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("overflowing exponent") << "1e999" << false << 0.0;
    }
    void qtyInput()
    {
        QFETCH(QString, input);
        QFETCH(bool, valid);
        QFETCH(double, expected);
        const auto got = parseQtyInput(input);
        QCOMPARE(got.has_value(), valid);
        // Rejected rows hold no value to dereference; their 0.0 in the expected column is just a
        // filler.
        if (valid)
            QCOMPARE(*got, expected);
    }

    void dateTimes()
    {
        // A QDateTime built without a zone is in local time. The 42 seconds are cut off, not
        // rounded up to 09:08.
        const QDateTime local(QDate(2024, 3, 5), QTime(9, 7, 42));
        QCOMPARE(formatDateTime(local), QStringLiteral("05.03.2024 09:07"));
        QCOMPARE(formatTime(local), QStringLiteral("09:07"));
        // An instant in UTC is shown in local time (UTC+5 here), crossing midnight.
        const QDateTime utc(QDate(2024, 12, 31), QTime(20, 30), QTimeZone::utc());
        QCOMPARE(formatDateTime(utc), QStringLiteral("01.01.2025 01:30"));
        QCOMPARE(formatTime(QDateTime(QDate(2024, 1, 1), QTime(23, 59))), QStringLiteral("23:59"));
    }

    void shortDateTime_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QString>("expected");
        QTest::newRow("earlier today") << QDateTime(QDate(2024, 3, 5), QTime(0, 1)) << "00:01";
        QTest::newRow("same clock time yesterday") << QDateTime(QDate(2024, 3, 4), QTime(15, 0)) << "04.03 15:00";
        // Day and month equal those of the reference date but the year doesn't, so the date is
        // shown; the text itself leaves the year out.
        QTest::newRow("same day last year") << QDateTime(QDate(2023, 3, 5), QTime(9, 7)) << "05.03 09:07";
        // 19:30 UTC is 00:30 on 6 March at UTC+5, so the days must be compared after conversion to
        // local time.
        QTest::newRow("today in UTC, tomorrow locally")
            << QDateTime(QDate(2024, 3, 5), QTime(19, 30), QTimeZone::utc()) << "06.03 00:30";
    }
    void shortDateTime()
    {
        QFETCH(QDateTime, t);
        QFETCH(QString, expected);
        // The reference moment is passed in rather than read from the clock, which keeps "today"
        // fixed at 5 March 2024.
        const QDateTime now(QDate(2024, 3, 5), QTime(15, 0));
        QCOMPARE(formatShortDateTime(t, now), expected);
    }

    void hexColor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withFallback");
        QTest::addColumn<quint32>("expected");
        const quint32 fallback = 0xFF607D8B;
        QTest::newRow("lower case") << "#2563eb" << false << 0xFF2563EBu;
        QTest::newRow("upper case") << "#2563EB" << true << 0xFF2563EBu;
        // Text that is too short gives the caller's fallback, or the grey 9E9E9E if none was
        // passed.
        QTest::newRow("too short") << "#FFF" << false << 0xFF9E9E9Eu;
        QTest::newRow("too short, given fallback") << "#FFF" << true << fallback;
        QTest::newRow("none") << QString() << true << fallback;
        // Long enough but not hexadecimal is a different case: the result is the built-in grey
        // even when a fallback was given.
        QTest::newRow("not hex ignores fallback") << "#zzzzzz" << true << 0xFF9E9E9Eu;
        QTest::newRow("blank inside is not hex") << "# 12345" << true << 0xFF9E9E9Eu;
        // The first character is skipped without being checked, and the next six are read:
        // "2563eb1" yields 563eb1.
        QTest::newRow("no hash loses first char") << "2563eb1" << false << 0xFF563EB1u;
        QTest::newRow("tail ignored") << "#101828ff" << false << 0xFF101828u;
    }
    void hexColor()
    {
        QFETCH(QString, text);
        QFETCH(bool, withFallback);
        QFETCH(quint32, expected);
        // The colour must equal the fallback constant of the data slot. The one-argument call
        // covers the default.
        const QColor c = withFallback ? core::hexColor(text, QColor::fromRgba(0xFF607D8B)) : core::hexColor(text);
        QCOMPARE(quint32(c.rgba()), expected);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file; its
// meta-object code has to be compiled here.
KESTROVA_TEST_GUILESS(FormattingTest)
#include "test_formatting.moc"
