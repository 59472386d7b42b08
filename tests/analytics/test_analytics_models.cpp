/*
 * Checks the figures, labels, dates and shapes worked out for the analytics screens against values
 * calculated by hand. Qt Test calls initTestCase first, and the time zone and interface language
 * set there are process-wide state that later tests read whenever they turn a moment into a local
 * day or compare translated text. Most checks are table driven: a slot ending in _data fills rows,
 * and the slot of the same name fetches one row at a time, calls the function and compares. Dates
 * are mostly passed in as a fixed now or today, so results don't depend on the day of the run. The
 * daylight saving test swaps the process time zone for its own duration and has to put it back for
 * the tests after it.
 */
#include "test_registry.h"
#include "analytics/analytics_models.h"
#include "analytics/analytics_tabs.h"
#include "analytics/analytics_values.h"
#include "analytics/chart_geometry.h"
#include "core/whole_numbers.h"
#include "core/offline.h"
#include "core/translations.h"
#include "core/ui_language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <limits>
#include <numbers>

using namespace analytics;

namespace {

// 31 March 2025, 15:00 in a shop at UTC+5.
QDateTime pinnedNow()
{
    // The zone is a fixed offset carried by the value itself, so this moment is 10:00 UTC whatever
    // TZ says. Expected dates such as 1 March for a 30-day span are counted from it.
    return QDateTime(QDate(2025, 3, 31), QTime(15, 0), QTimeZone(5 * 3600));
}

// Malformed text, or JSON whose top level is not an object, gives an empty object instead of an
// error, so a typo in a literal shows up as a failed comparison later.
QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Goes through asList, so elements that are not objects are dropped here just as they are from a
// server answer.
QList<QJsonObject> objs(const char* json)
{
    return asList(QJsonDocument::fromJson(json).array());
}

// The suffixes are looked up at each call and not kept in constants, because the language is
// chosen in initTestCase, after static objects would have been built.
QString thd() { return core::tr(QStringLiteral("an_thd")); }
QString mln() { return core::tr(QStringLiteral("an_mln")); }

}  // namespace

// Qt Test runs the private slots in the order of declaration and pairs a slot with its _data slot
// purely by name, so renaming one of them means renaming both. A failing QCOMPARE or QVERIFY
// returns from the slot at once and the remaining checks for that row are skipped.
class AnalyticsModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The C library goes on using the old zone until tzset is called, so the two calls belong
        // together. Tashkent is UTC+5 without daylight saving, which agrees with pinnedNow and
        // with the day boundaries in planningDailySales.
        qputenv("TZ", "Asia/Tashkent");
        tzset();
        core::setUiLanguage(QStringLiteral("ru"));
    }

    // Answers of the wrong shape turn into empty results. From an object, a number, an object and
    // a null, asList keeps the two objects; a lone object is not wrapped into a list of one, and
    // an array read as a map is empty.
    void readsAnswersLeniently()
    {
        const QJsonArray mixed{QJsonObject{{"a", 1}}, 5, QJsonObject{{"b", 2}}, QJsonValue()};
        QCOMPARE(asList(mixed).size(), 2);
        QCOMPARE(asList(QJsonObject{{"a", 1}}).size(), 0);
        QCOMPARE(asList(QJsonValue()).size(), 0);
        QVERIFY(asMap(mixed).isEmpty());
        QCOMPARE(asMap(QJsonObject{{"a", 1}}).value("a").toInt(), 1);
    }

    // The unit is chosen before rounding, so results can reach 1000 without moving to the next
    // unit: 999.6 becomes "1000" with no suffix, and 999960 is 999.96 thousand, which rounds to
    // 1000.0 and loses its ".0". Halves round away from zero, and -0.3 gives "0" without a minus
    // sign.
    void shortNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("thousands") << 1500.0 << "1.5" + thd();
        QTest::newRow("whole millions") << 2'000'000.0 << "2" + mln();
        QTest::newRow("negative millions") << -2'500'000.0 << "-2.5" + mln();
        QTest::newRow("rounds up to 1000") << 999.6 << "1000";
        QTest::newRow("thousand thousands") << 999'960.0 << "1000" + thd();
        QTest::newRow("half away") << 12.5 << "13";
        QTest::newRow("negative half away") << -12.5 << "-13";
        QTest::newRow("small negative") << -0.3 << "0";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0";
    }
    void shortNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(shortNum(value), expected);
    }

    // Shares of figures from the server stay whole numbers within bounds.
    void sharesOutOfRange_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("expected");
        // The expected text is built from the same limit that the conversion uses, so the rows
        // still hold if the limit changes. It applies to both signs: 1e300 of 1 would be 1e302
        // percent and stops at the limit, while 1e300 of infinity is a plain zero.
        const QString largest = QString::number(qint64(core::kMaxWhole)) + "%";
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("1e300 of 1") << 1e300 << 1.0 << largest;
        QTest::newRow("-1e300 of 1") << -1e300 << 1.0 << "-" + largest;
        QTest::newRow("1 of a tiny total") << 1.0 << 1e-300 << largest;
        QTest::newRow("infinity of 1") << inf << 1.0 << largest;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0 << "0%";
        QTest::newRow("1e300 of infinity") << 1e300 << inf << "0%";
    }
    void sharesOutOfRange()
    {
        QFETCH(double, value);
        QFETCH(double, total);
        QFETCH(QString, expected);
        QCOMPARE(sharePercent(value, total), expected);
    }

    // Text without a month part comes back unchanged. Otherwise the year is cut to its last two
    // digits, so "2024" and "24" both give 24, and a month that can't be read falls back to
    // January.
    void labels_data()
    {
        QTest::addColumn<QString>("ym");
        QTest::addColumn<QString>("expected");
        QTest::newRow("march") << "2024-03" << core::tr("an_mon_3") + " 24";
        QTest::newRow("no month") << "2024" << "2024";
        QTest::newRow("short year") << "24-1" << core::tr("an_mon_1") + " 24";
        QTest::newRow("month not a number") << "2024-xx" << core::tr("an_mon_1") + " 24";
    }
    void labels()
    {
        QFETCH(QString, ym);
        QFETCH(QString, expected);
        QCOMPARE(monthLabel(ym), expected);
        // These three checks don't use the row, so they simply repeat for each one.
        QCOMPARE(dayMonth(QDate(2024, 3, 5)), "05.03");
        QCOMPARE(fullDate(QDate(2024, 3, 5)), "05.03.2024");
        QCOMPARE(hourLabel(7), "07:00");
    }

    // Boundaries are local midnights written in UTC: 2025-02-28T19:00Z is 1 March 00:00 at UTC+5.
    // For 30 days the span runs from today minus 30 to the end of today, which is 31 calendar
    // days. The previous one starts at today minus 60, 30 January, and stops one millisecond
    // before the current one, so it has 30 days.
    void dayRanges_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("prevFrom");
        QTest::addColumn<QString>("prevTo");
        QTest::newRow("30") << 30 << "2025-02-28T19:00:00.000Z" << "2025-03-31T18:59:59.999Z"
                            << "2025-01-29T19:00:00.000Z" << "2025-02-28T18:59:59.999Z";
        QTest::newRow("90") << 90 << "2024-12-30T19:00:00.000Z" << "2025-03-31T18:59:59.999Z"
                            << "2024-10-01T19:00:00.000Z" << "2024-12-30T18:59:59.999Z";
        QTest::newRow("365") << 365 << "2024-03-30T19:00:00.000Z" << "2025-03-31T18:59:59.999Z"
                             << "2023-03-31T19:00:00.000Z" << "2024-03-30T18:59:59.999Z";
    }
    void dayRanges()
    {
        QFETCH(int, days);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, prevFrom);
        QFETCH(QString, prevTo);
        // An empty location must leave the key out altogether; a given one is passed on unchanged,
        // as the second query shows.
        const QVariantMap q = lastDays(days, {}, pinnedNow());
        QCOMPARE(q.value("from").toString(), from);
        QCOMPARE(q.value("to").toString(), to);
        QVERIFY(!q.contains("locationId"));
        const QVariantMap p = prevDays(days, QStringLiteral("loc-1"), pinnedNow());
        QCOMPARE(p.value("from").toString(), prevFrom);
        QCOMPARE(p.value("to").toString(), prevTo);
        QCOMPARE(p.value("locationId").toString(), "loc-1");
    }

    // The overview's 30-day query and the one requested in the offline first pass must agree to
    // the millisecond as text. Both are built from one now, since two separate readings of the
    // clock could fall on either side of midnight.
    void overviewThirtyDaysIsTheWarmUpQuery()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QVariantMap ours = spanQuery(overviewSpan(QStringLiteral("30d"), std::nullopt, now));
        // Without this flag the test would pass with nothing compared if the path were missing
        // from the first pass.
        bool seen = false;
        for (const auto& r : core::Offline::firstPass(now, false, {})) {
            if (r.path != QLatin1String("/analytics/overview")) continue;
            seen = true;
            QCOMPARE(r.query.size(), 2);
            QCOMPARE(r.query[0].first, "from");
            QCOMPARE(r.query[0].second, ours.value("from").toString());
            QCOMPARE(r.query[1].second, ours.value("to").toString());
        }
        QVERIFY(seen);
    }

    // Unlike prevDays, the previous span here is as long as the current one. For "30d" the span is
    // 1 to 31 March, 31 days, so the previous one is 29 January to 28 February, also 31 days. For
    // "7d" it is 24 to 31 March, 8 days, preceded by 16 to 23 March.
    void overviewPeriods_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QDate>("customStart");
        QTest::addColumn<QDate>("customEnd");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("prevStart");
        QTest::addColumn<QDate>("prevEnd");
        QTest::addColumn<QDate>("backStart");
        QTest::addColumn<QDate>("backEnd");
        QTest::newRow("7d covers 8 days") << "7d" << QDate() << QDate() << QDate(2025, 3, 24) << QDate(2025, 3, 16)
                                         << QDate(2025, 3, 23) << QDate(2025, 3, 16) << QDate(2025, 3, 23);
        QTest::newRow("30d covers 31 days") << "30d" << QDate() << QDate() << QDate(2025, 3, 1) << QDate(2025, 1, 29)
                                           << QDate(2025, 2, 28) << QDate(2025, 1, 29) << QDate(2025, 2, 28);
        QTest::newRow("1y") << "1y" << QDate() << QDate() << QDate(2024, 3, 31) << QDate(2023, 3, 31)
                            << QDate(2024, 3, 30) << QDate(2023, 3, 31) << QDate(2024, 3, 30);
        QTest::newRow("single custom day") << "custom" << QDate(2025, 3, 10) << QDate(2025, 3, 10)
                                          << QDate(2025, 3, 10) << QDate(2025, 3, 9) << QDate(2025, 3, 9)
                                          << QDate(2025, 3, 9) << QDate(2025, 3, 9);
    }
    void overviewPeriods()
    {
        QFETCH(QString, period);
        QFETCH(QDate, customStart);
        QFETCH(QDate, customEnd);
        QFETCH(QDate, start);
        QFETCH(QDate, prevStart);
        QFETCH(QDate, prevEnd);
        QFETCH(QDate, backStart);
        QFETCH(QDate, backEnd);
        const QDateTime now = pinnedNow();
        std::optional<DateRange> custom;
        // Rows for the named periods carry invalid dates, which leaves the range unset, so
        // overviewSpan has to work from the period name and now.
        if (customStart.isValid()) custom = DateRange{customStart, customEnd};
        const Span span = overviewSpan(period, custom, now);
        QCOMPARE(span.start.date(), start);
        QCOMPARE(span.start.time(), QTime(0, 0));
        QCOMPARE(span.end.time(), QTime(23, 59, 59, 999));

        const QVariantMap prev = prevSpanQuery(span);
        // The query holds UTC text. Converting it back to UTC+5 lets the checks read whole shop
        // days: a start at 19:00Z is midnight of the following day.
        const auto local = [&](const QVariant& v) {
            return QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toOffsetFromUtc(5 * 3600);
        };
        QCOMPARE(local(prev.value("from")).date(), prevStart);
        QCOMPARE(local(prev.value("from")).time(), QTime(0, 0));
        QCOMPARE(local(prev.value("to")).date(), prevEnd);
        QCOMPARE(local(prev.value("to")).time(), QTime(23, 59, 59, 999));

        // A step moves the span by its own number of days, so stepping back from 24 to 31 March
        // gives 16 to 23 March, with no gap and no overlap.
        const DateRange back = shiftSpan(span, -1);
        QCOMPARE(back.start, backStart);
        QCOMPARE(back.end, backEnd);
        // One step forward again returns to the span itself.
        const Span backSpan = overviewSpan(QStringLiteral("custom"), back, now);
        QVERIFY(canShiftForward(backSpan, now));
        const DateRange forward = shiftSpan(backSpan, +1);
        QCOMPARE(forward.start, span.start.date());
        QCOMPARE(forward.end, span.end.date());
        // The named periods end today, so there is nothing later to step to. The custom row is
        // left out because its day, 10 March, lies before today.
        if (period != QLatin1String("custom")) QVERIFY(!canShiftForward(span, now));
    }

    // The earliest day is 366 days before today. A range wholly before it collapses to that single
    // day, not to an empty or reversed range; a range reaching past today keeps its start and has
    // its end cut to 31 March; a range within the limits is untouched.
    void pickerRangeIsClamped()
    {
        const QDateTime now = pinnedNow();
        QCOMPARE(pickerEarliest(now), QDate(2024, 3, 30));
        QCOMPARE(clampToPicker({QDate(2023, 1, 1), QDate(2023, 1, 8)}, now),
                 (DateRange{QDate(2024, 3, 30), QDate(2024, 3, 30)}));
        QCOMPARE(clampToPicker({QDate(2025, 3, 28), QDate(2025, 4, 3)}, now),
                 (DateRange{QDate(2025, 3, 28), QDate(2025, 3, 31)}));
        QCOMPARE(clampToPicker({QDate(2025, 1, 1), QDate(2025, 1, 8)}, now),
                 (DateRange{QDate(2025, 1, 1), QDate(2025, 1, 8)}));
    }

    // The change is (current - previous) / previous in percent, rounded half away from zero: 101
    // against 200 is -49.5 and shows as 50 with a minus. A previous value of zero has no
    // percentage at all. Results past the 32-bit integer range stop at its ends, 2147483647 and
    // -2147483648. The minus is the typographic U+2212, not a hyphen.
    void changes_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("previous");
        QTest::addColumn<QString>("trend");  // empty: none
        QTest::addColumn<bool>("good");
        QTest::addColumn<bool>("goodWhenBad");
        QTest::newRow("rise") << 150.0 << 100.0 << "+50%" << true << false;
        QTest::newRow("all gone") << 0.0 << 100.0 << QString("\u2212100%") << false << true;
        // The two flags in this row are placeholders, since the test returns before reading them
        // when there is no percentage.
        QTest::newRow("no previous") << 5.0 << 0.0 << QString() << false << false;
        QTest::newRow("half away") << 101.0 << 200.0 << QString("\u221250%") << false << true;
        QTest::newRow("flat counts as rise") << 100.0 << 100.0 << "+0%" << true << false;
        // A figure far past the previous one stays a whole percentage.
        QTest::newRow("1e300 over 1") << 1e300 << 1.0 << "+2147483647%" << true << false;
        QTest::newRow("-1e300 over 1") << -1e300 << 1.0 << QString("\u22122147483648%") << false << true;
        QTest::newRow("1 over a tiny previous") << 1.0 << 1e-300 << "+2147483647%" << true << false;
    }
    void changes()
    {
        QFETCH(double, current);
        QFETCH(double, previous);
        QFETCH(QString, trend);
        QFETCH(bool, good);
        QFETCH(bool, goodWhenBad);
        const auto pct = changePct(current, previous);
        QCOMPARE(pct.has_value(), !trend.isEmpty());
        if (!pct) return;
        QCOMPARE(trendText(*pct), trend);
        QCOMPARE(trendGood(*pct, false), good);
        // The second argument marks a figure where growth is bad, which swaps the verdict. A
        // change of 0% counts as a rise either way, so it is good for a normal figure and bad for
        // such a one.
        QCOMPARE(trendGood(*pct, true), goodWhenBad);
    }

    // Two styles that must not be mixed up. The first uses a decimal point and a plain hyphen, and
    // a small drop keeps its minus even when it rounds to zero, as -0.04 does. The second uses a
    // decimal comma, the U+2212 minus and a trailing space. Zero gets a plus in both.
    void changeLines()
    {
        QCOMPARE(kpiChangeText(12.345), "+12.3%");
        QCOMPARE(kpiChangeText(-0.04), "-0.0%");
        QCOMPARE(kpiChangeText(0), "+0.0%");
        QCOMPARE(pcChangeText(12.34), "+12,3% ");
        QCOMPARE(pcChangeText(0), "+0,0% ");
        QCOMPARE(pcChangeText(-3.14), QString("\u22123,1% "));
    }

    // The limit counts the "other" row too. With 6 rows and a limit of 5, the first 4 stay and the
    // last two merge into 5 + 6 = 11; with 7 rows and a limit of 6, the merged row is 6 + 7 = 13.
    // When the rows fit the limit exactly, nothing is merged.
    void otherGrouping_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("shown");
        QTest::addColumn<double>("otherSum");  // < 0: no other row
        // Amounts are 1, 2, 3, ... so the tail sums are easy to check.
        QTest::newRow("categories six") << 6 << 5 << 5 << 11.0;
        QTest::newRow("categories five") << 5 << 5 << 5 << -1.0;
        QTest::newRow("payments six stay") << 6 << 6 << 6 << -1.0;
        QTest::newRow("payments seven") << 7 << 6 << 6 << 13.0;
        QTest::newRow("finance five") << 5 << 4 << 4 << 9.0;
        QTest::newRow("finance four") << 4 << 4 << 4 << -1.0;
    }
    void otherGrouping()
    {
        QFETCH(int, rows);
        QFETCH(int, limit);
        QFETCH(int, shown);
        QFETCH(double, otherSum);
        QList<NamedAmount> in;
        // Names repeat the amounts, so the name of the last row tells whether the list ended with
        // its own last entry or with the merged one.
        for (int i = 1; i <= rows; ++i) in.append({QString::number(i), double(i), {}});
        const auto out = withOther(in, limit, QStringLiteral("other"));
        QCOMPARE(out.size(), shown);
        if (otherSum < 0) {
            QCOMPARE(out.last().name, QString::number(rows));
        } else {
            QCOMPARE(out.last().name, "other");
            QCOMPARE(out.last().amount, otherSum);
        }
    }

    // The best five products' bars: the leader fills its track, the rest
    // stand beside it by revenue, however small their share of the whole.
    void shareBars_data()
    {
        // Each fill is the revenue divided by the total and held between 0 and 1: 160 of 1000
        // gives 0.16 for the leading product as well, 130 of 100 stops at 1, and -10 gives 0. A
        // total of zero gives empty bars in place of a division by zero.
        QTest::addColumn<QList<double>>("revenues");
        QTest::addColumn<double>("total");
        QTest::addColumn<QList<double>>("fills");
        QTest::newRow("shares of the whole") << QList<double>{160, 120, 80, 40} << 1000.0 << QList<double>{0.16, 0.12, 0.08, 0.04};
        QTest::newRow("one product") << QList<double>{30} << 30.0 << QList<double>{1};
        QTest::newRow("more than the total is full") << QList<double>{130} << 100.0 << QList<double>{1};
        QTest::newRow("no revenue in total") << QList<double>{5, 4} << 0.0 << QList<double>{0, 0};
        QTest::newRow("nothing sold") << QList<double>{0, 0} << 100.0 << QList<double>{0, 0};
        QTest::newRow("a refund below zero stays empty") << QList<double>{50, -10} << 100.0 << QList<double>{0.5, 0};
        QTest::newRow("none") << QList<double>{} << 100.0 << QList<double>{};
    }
    void shareBars()
    {
        QFETCH(QList<double>, revenues);
        QFETCH(double, total);
        QFETCH(QList<double>, fills);
        QCOMPARE(shareBarFractions(revenues, total), fills);
    }

    // The variant is trimmed and compared with the name without regard to case, so " rose " after
    // "Rose" adds nothing, and a variant of blanks counts as missing.
    void titlesAndLabels_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("title");
        QTest::newRow("variant") << R"({"name":"Rose","variantName":"Red"})" << "Rose · Red";
        QTest::newRow("same in other case") << R"({"name":"Rose","variantName":" rose "})" << "Rose";
        QTest::newRow("blank variant") << R"({"name":"Rose","variantName":"   "})" << "Rose";
        QTest::newRow("no variant") << R"({"name":"Rose"})" << "Rose";
    }
    void titlesAndLabels()
    {
        QFETCH(QString, row);
        QFETCH(QString, title);
        QCOMPARE(productTitle(obj(row.toUtf8())), title);
        // A payment of type qr shows the name it was sent with, while cash takes the translated
        // label and ignores its name.
        QCOMPARE(paymentLabel(obj(R"({"type":"qr","name":"Click"})")), "Click");
        QCOMPARE(paymentLabel(obj(R"({"type":"cash","name":"x"})")), core::tr("pm_cash"));
        QCOMPARE(sharePercent(1, 3), "33%");
        // A zero total gives empty text, which is different from the "0%" given for a value that
        // is not a number.
        QCOMPARE(sharePercent(1, 0), "");
        // Numbers keep the form they were sent in, so 12 gets no ".0", and a null reads as "0".
        QCOMPARE(asSent(QJsonValue(12.5)), "12.5");
        QCOMPARE(asSent(QJsonValue(12)), "12");
        QCOMPARE(asSent(QJsonValue()), "0");
    }

    // Width sets an upper limit on the columns asked for. From 1100 up the full number is kept,
    // one pixel less allows 3, and 600 allows 2. Asking for 2 at width 800 still gives 2, so the
    // limit doesn't add columns.
    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("expected");
        QTest::newRow("wide") << 1200 << 4 << 4;
        QTest::newRow("middle") << 800 << 4 << 3;
        QTest::newRow("narrow") << 600 << 4 << 2;
        QTest::newRow("two middle") << 800 << 2 << 2;
        QTest::newRow("1100 edge") << 1100 << 5 << 5;
        QTest::newRow("1099 edge") << 1099 << 5 << 3;
    }
    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, expected);
        QCOMPARE(kpiColumns(width, columns), expected);
    }

    // ---- chart geometry ----

    void chartRanges_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::newRow("all zero") << QList<double>{0, 0, 0} << 3 << 0.0 << 1.0;
        QTest::newRow("no values") << QList<double>{} << 3 << 0.0 << 1.0;
        QTest::newRow("only negative") << QList<double>{-5, -2} << 2 << -5.0 << 0.0;
        QTest::newRow("values past n ignored") << QList<double>{10, 20, 900} << 2 << 0.0 << 20.0;
    }
    void chartRanges()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, n);
        QFETCH(double, lo);
        QFETCH(double, hi);
        ChartSeries s;
        for (double v : values) s.values.append(v);
        const auto r = chart::valueRange({s}, {}, n);
        QCOMPARE(r.lo, lo);
        QCOMPARE(r.hi, hi);
    }

    // The series alone would span 0 to 30; the band at the third point stretches it to -4 and 50.
    // Pixels grow downwards, so the highest value maps to 0 and the lowest to the full height.
    void chartBandWidensRangeAndAbsentValuesAreSkipped()
    {
        ChartSeries s;
        s.values = {10.0, std::nullopt, 30.0};
        const QList<BandPair> band{std::nullopt, std::nullopt, QPair<double, double>(-4, 50)};
        const auto r = chart::valueRange({s}, band, 3);
        QCOMPARE(r.lo, -4.0);
        QCOMPARE(r.hi, 50.0);
        QCOMPARE(chart::yOf(50, r, 100), 0.0);
        QCOMPARE(chart::yOf(-4, r, 100), 100.0);
    }

    // Four lines across 0 to 1 get the rounded labels 0, 0, 1, 1. A repeated label is switched off
    // through labelShown, but its line stays in the list, so the grid remains evenly filled.
    void gridLabelsSkipRepeats()
    {
        const auto lines = chart::gridLines({0, 1});
        QCOMPARE(lines.size(), 4);
        const QStringList labels{lines[0].label, lines[1].label, lines[2].label, lines[3].label};
        QCOMPARE(labels, (QStringList{"0", "0", "1", "1"}));
        QCOMPARE(lines[0].labelShown, true);
        QCOMPARE(lines[1].labelShown, false);
        QCOMPARE(lines[2].labelShown, true);
        QCOMPARE(lines[3].labelShown, false);
    }

    void xLabels_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("step");
        QTest::newRow("100 on 400") << 100 << 400.0 << 16;
        QTest::newRow("few points") << 7 << 1200.0 << 1;
        QTest::newRow("365 on 1200") << 365 << 1200.0 << 20;
        // With no width to divide up, the step falls back to the number of points.
        QTest::newRow("no width") << 10 << 0.0 << 10;
    }
    void xLabels()
    {
        QFETCH(int, n);
        QFETCH(double, width);
        QFETCH(int, step);
        QCOMPARE(chart::xLabelStep(n, width), step);
        // The first and the last label stay inside the chart.
        QCOMPARE(chart::xLabelLeft(56, 40, 400), 52.0);
        // A label 40 wide centred on 400 would run from 380 to 420, so it is moved left to 360. At
        // the other end, centring on 56 would start it at 36, and it is held at 52.
        QCOMPARE(chart::xLabelLeft(400, 40, 400), 360.0);
    }

    // The plot begins 56 pixels from the left, so 456 leaves 400 for the points.
    void columnsAndPositions()
    {
        // Two series, 10 points, 456 wide: slots of 40, columns of 16, radius 4.
        QCOMPARE(chart::slotWidth(10, 456), 40.0);
        QCOMPARE(chart::columnWidth(2, 40), 16.0);
        QCOMPARE(chart::columnRadius(16), 4.0);
        // Two columns of 16 with a gap of 2 take 34 of the 40-pixel slot. Half of the remaining 6
        // goes on each side, so the first starts at 56 + 3 = 59 and the second at 59 + 16 + 2 =
        // 77.
        QCOMPARE(chart::columnLeft(0, 0, 2, 10, 456), 59.0);
        QCOMPARE(chart::columnLeft(0, 1, 2, 10, 456), 77.0);
        QCOMPARE(chart::columnWidth(3, 8), 2.0);     // never thinner than 2
        QCOMPARE(chart::columnWidth(1, 200), 18.0);  // never wider than 18
        QCOMPARE(chart::lineX(0, 1, 456), 256.0);    // a single point stands in the middle
        QCOMPARE(chart::lineX(4, 5, 456), 456.0);
    }

    // Lines pick the nearest point: five points stand at 56, 156, 256, 356 and 456, so 106 is
    // exactly halfway and goes to the later one. Columns pick the slot under the finger: 79 pixels
    // into the plot is 79 / 40, slot 1. The right edge works out as slot 10 and is held to the
    // last index, 9.
    void picking_data()
    {
        QTest::addColumn<bool>("columns");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("index");
        QTest::newRow("line nearest, half away") << false << 5 << 106.0 << 1;
        QTest::newRow("line just below half") << false << 5 << 105.0 << 0;
        QTest::newRow("line single point") << false << 1 << 400.0 << 0;
        QTest::newRow("line left of plot") << false << 5 << 0.0 << 0;
        QTest::newRow("column slot under finger") << true << 10 << 56 + 79.0 << 1;
        QTest::newRow("column right edge") << true << 10 << 456.0 << 9;
        QTest::newRow("column beyond") << true << 10 << 900.0 << 9;
    }
    void picking()
    {
        QFETCH(bool, columns);
        QFETCH(int, n);
        QFETCH(double, x);
        QFETCH(int, index);
        const auto p = chart::pick(columns ? ChartKind::Columns : ChartKind::Line, x, 456, n);
        QVERIFY(p);
        QCOMPARE(*p, index);
        // With no points there is no index to give, so the result must be empty and not 0.
        QVERIFY(!chart::pick(ChartKind::Line, x, 456, 0));
    }

    // A picked index can outlive the data it was made for, for example when a shorter period
    // loads. Index 7 among 5 points counts as no pick, and the shown point falls back to the last
    // one, 4, as it does when nothing was picked.
    void stalePickCountsAsNone()
    {
        QCOMPARE(chart::validPick(7, 5), std::nullopt);
        QCOMPARE(chart::shownIndex(7, 5), 4);
        QCOMPARE(chart::shownIndex(2, 5), 2);
        QCOMPARE(chart::shownIndex(std::nullopt, 5), 4);
        QCOMPARE(chart::validPick(-1, 5), std::nullopt);
    }

    // A single slice is a full circle without a gap. With several, each sweep is cut by 0.03 and
    // its start moved on by 0.015, half of the gap: for 1 and 3 the first quarter sweeps pi/2 -
    // 0.03 and the second slice starts at 0.015. Zero amounts get no arc, but the index still
    // refers to the input position, so the 3 keeps index 2.
    void donut()
    {
        const auto one = chart::donutArcs({5});
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].start, -std::numbers::pi / 2);
        QCOMPARE(one[0].sweep, 2 * std::numbers::pi);
        QVERIFY(chart::donutArcs({0, 0}).isEmpty());
        const auto two = chart::donutArcs({1, 0, 3});
        QCOMPARE(two.size(), 2);
        QCOMPARE(two[0].index, 0);
        QCOMPARE(two[1].index, 2);
        QVERIFY(qFuzzyCompare(two[0].sweep, std::numbers::pi / 2 - 0.03));
        QVERIFY(qFuzzyCompare(two[1].start, -std::numbers::pi / 2 + std::numbers::pi / 2 + 0.015));
        // Colour indexes past the end of the palette stay on the last colour and don't wrap round.
        QCOMPARE(chart::donutColor(6), chart::donutColor(5));
        QCOMPARE(chart::donutColor(0), QColor(0x25, 0x63, 0xEB));
    }

    // ---- daily forecast ----

    void forecastFromWeekdays()
    {
        // 8 Mondays: 100 ×4 then 200 ×4; today is Wednesday 2 April 2025.
        QJsonArray days;
        const QDate firstMonday(2025, 2, 3);
        // The dates run from 3 February to 24 March, all before today, so each of the eight should
        // survive pastDays.
        for (int i = 0; i < 8; ++i)
            days.append(QJsonObject{{"date", firstMonday.addDays(7 * i).toString(Qt::ISODate)}, {"revenue", i < 4 ? 100 : 200}});
        // If today's figure or the unreadable date were let through, the count of 8 below would
        // fail, and the 99999 would also show up in Wednesday's mean.
        days.append(QJsonObject{{"date", "2025-04-02"}, {"revenue", 99999}});  // today: not used
        days.append(QJsonObject{{"date", "not a date"}, {"revenue", 5}});
        const QDate today(2025, 4, 2);
        const auto past = pastDays(asList(days), QDateTime(today, QTime(0, 0)));
        QCOMPARE(past.size(), 8);
        const auto stats = weekdayStats(past);
        QCOMPARE(stats.mean[1], 150.0);
        // Each of the eight values is 50 away from the mean, so the squares add up to 20000. The
        // divisor is 7, one less than the number of samples, which gives about 53.45. Index 1 is
        // Monday, as in QDate::dayOfWeek.
        QVERIFY(std::abs(stats.sd[1] - std::sqrt(20000.0 / 7)) < 1e-9);
        QVERIFY(std::abs(stats.sd[1] - 53.45) < 0.01);

        const auto fc = forecastDays(stats, today, 7);
        QCOMPARE(fc.size(), 7);
        QCOMPARE(fc.first().date, today);           // Wednesday
        QCOMPARE(fc.last().date.dayOfWeek(), 2);     // to Tuesday
        // The forecast starts with today itself, so index 5 is Monday 7 April. Its band is the
        // mean plus and minus one deviation: 150 - 53.45 and 150 + 53.45.
        const ForecastDay monday = fc[5];
        QCOMPARE(monday.date.dayOfWeek(), 1);
        QCOMPARE(monday.mean, 150.0);
        QVERIFY(std::abs(monday.lower - 96.55) < 0.01);
        QVERIFY(std::abs(monday.upper - 203.45) < 0.01);
        // A weekday without past samples is forecast as zero with no band, so the total below
        // consists of Monday's 150 alone.
        QCOMPARE(fc[0].mean, 0.0);
        QCOMPARE(fc[0].upper, 0.0);
        const auto totals = forecastTotals(fc);
        QCOMPARE(totals.expected, 150.0);
    }

    // For 0, 0, 0, 300 the mean is 75 and the deviation is the root of 67500 / 3, which is 150.
    // The lower edge would be -75 and is held at 0, while the upper edge is 225. A single sample
    // has no spread, so both edges equal the mean and nothing is divided by zero.
    void forecastBandStopsAtZero_data()
    {
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::newRow("0 0 0 300") << QList<double>{0, 0, 0, 300} << 75.0 << 0.0 << 225.0;
        QTest::newRow("single sample") << QList<double>{120} << 120.0 << 120.0 << 120.0;
    }
    void forecastBandStopsAtZero()
    {
        QFETCH(QList<double>, samples);
        QFETCH(double, mean);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QList<PastDay> past;
        // Starting on Monday 3 March and stepping by a week puts each sample on the weekday that
        // is forecast below.
        for (int i = 0; i < samples.size(); ++i) past.append({QDate(2025, 3, 3).addDays(7 * i), samples[i]});
        const auto fc = forecastDays(weekdayStats(past), QDate(2025, 3, 31), 1);  // a Monday
        QCOMPARE(fc[0].mean, mean);
        QVERIFY(std::abs(fc[0].lower - lower) < 1e-9);
        QVERIFY(std::abs(fc[0].upper - upper) < 1e-9);
    }

    // Days with zero revenue don't count as history; one day with sales is enough.
    void forecastNeedsHistory()
    {
        QVERIFY(!hasHistory({}));
        QVERIFY(!hasHistory({{QDate(2025, 3, 1), 0}, {QDate(2025, 3, 2), 0}}));
        QVERIFY(hasHistory({{QDate(2025, 3, 1), 0}, {QDate(2025, 3, 2), 4}}));
        // A moment in UTC counts by its UTC calendar day.
        const auto past = pastDays(objs(R"([{"date":"2025-03-01T22:00:00Z","revenue":1}])"),
                                   QDateTime(QDate(2025, 3, 10), QTime(0, 0)));
        QCOMPARE(past.size(), 1);
        // The sale at 22:00 UTC is already 03:00 on 2 March in the local zone, yet it stays on 1
        // March. dailySales works the other way and counts by local day.
        QCOMPARE(past[0].date, QDate(2025, 3, 1));
    }

    // The mean of the seven days is about 47.1, and the four days returned are those above it.
    // They come back in calendar order and not by size, and the two equal days of 80 both stay.
    void forecastPeaks()
    {
        const QList<double> means{0, 50, 80, 80, 20, 90, 10};
        QList<ForecastDay> days;
        for (int i = 0; i < means.size(); ++i) days.append({QDate(2025, 4, 1).addDays(i), means[i], 0, 0});
        const auto peaks = peakDays(days);
        QCOMPARE(peaks.size(), 4);
        QList<double> got;
        for (const auto& d : peaks) got << d.mean;
        QCOMPARE(got, (QList<double>{50, 80, 80, 90}));
        QCOMPARE(peaks[0].date, QDate(2025, 4, 2));
    }

    // ---- planning ----

    void planningAttentionOrder()
    {
        // Lines below the reorder point come first, the soonest to run out ahead: D with 2 days,
        // then B with 5. C follows because a quantity is suggested for it, although its days are
        // null, and A needs nothing and comes last.
        const auto items = objs(R"([
            {"variantId":"A","belowReorder":false,"suggestedQty":0},
            {"variantId":"B","belowReorder":true,"daysUntilStockout":5},
            {"variantId":"C","belowReorder":false,"suggestedQty":3,"daysUntilStockout":null},
            {"variantId":"D","belowReorder":true,"daysUntilStockout":2}])");
        QStringList order;
        for (const auto& i : attentionOrder(items)) order << i.value("variantId").toString();
        QCOMPARE(order, (QStringList{"D", "B", "C", "A"}));
    }

    // The lines kept from the plan read last are given only for that plan.
    void planningLinesFollowTheAnswer()
    {
        const auto order = [](const PlanLines& lines) {
            QStringList ids;
            for (const auto& i : lines.attention) ids << i.value("variantId").toString();
            return ids;
        };
        const QJsonValue plan = QJsonDocument::fromJson(R"([
            {"variantId":"A","belowReorder":false,"suggestedQty":0},
            {"variantId":"B","belowReorder":true,"daysUntilStockout":5},
            {"variantId":"D","belowReorder":true,"daysUntilStockout":2}])").array();
        QCOMPARE(order(planLines(plan)), (QStringList{"D", "B", "A"}));
        QCOMPARE(planLines(plan).items.size(), 3);
        // The same answer read again.
        QCOMPARE(order(planLines(QJsonDocument::fromJson(QJsonDocument(plan.toArray()).toJson()).array())),
                 (QStringList{"D", "B", "A"}));
        // A changed plan of as many lines.
        QJsonArray changed = plan.toArray();
        // The changed plan has three lines like the first one, so comparing lengths would not
        // notice the difference and would return the old order. Asking for the first plan again
        // afterwards must likewise not return the changed order.
        changed[0] = QJsonObject{{"variantId", "A"}, {"belowReorder", true}, {"daysUntilStockout", 1}};
        QCOMPARE(order(planLines(changed)), (QStringList{"A", "D", "B"}));
        QCOMPARE(order(planLines(plan)), (QStringList{"D", "B", "A"}));
        // No list at all.
        QVERIFY(planLines(QJsonObject{{"items", 1}}).items.isEmpty());
        // An answer that isn't a list gives empty lines, and so does a null, even straight after a
        // valid plan was read.
        QVERIFY(planLines(QJsonValue()).attention.isEmpty());
    }

    void planningFilters()
    {
        const auto items = objs(R"([
            {"variantId":"1","name":"Red ROSE","stock":0},
            {"variantId":"2","name":"Tulip","variantName":"rose pink","stock":-1},
            {"variantId":"3","name":"Rose","stock":5,"belowReorder":true},
            {"variantId":"4","name":"Lily","stock":0}])");
        QStringList ids;
        for (const auto& i : planList(items, QStringLiteral(" Rose "), QStringLiteral("out")))
            ids << i.value("variantId").toString();
        // Sorted because this check is about which lines remain, not about their order.
        ids.sort();
        QCOMPARE(ids, (QStringList{"1", "2"}));
        QCOMPARE(planList(items, {}, QStringLiteral("attention")).size(), 1);
        QCOMPARE(planList(items, {}, QStringLiteral("all")).size(), 4);
    }

    void planningDailySales()
    {
        // Local time is UTC+5 here.
        const QDate today(2025, 3, 31);
        // Quantities count by size, whatever their sign, and may arrive as text. 18:30Z on the
        // 18th is 23:30 local, the first of the fourteen days; 18:59Z on the 17th is still the
        // 17th locally and falls outside. The time without a zone is read as local, so today adds
        // up to 4 + 1.5 = 5.5. The unreadable date is skipped.
        const auto moves = objs(R"([
            {"createdAt":"2025-03-18T18:30:00Z","quantity":-2},
            {"createdAt":"2025-03-17T18:59:00Z","quantity":7},
            {"createdAt":"2025-03-31T10:00:00.000Z","quantity":-4},
            {"createdAt":"2025-03-31T03:00:00","quantity":"1.5"},
            {"createdAt":"garbage","quantity":3}])");
        const auto totals = dailySales(moves, today);
        QCOMPARE(totals[0], 2.0);   // 23:30 local thirteen days ago is the first day
        QCOMPARE(totals[13], 5.5);  // today
        double sum = 0;
        for (double v : totals) sum += v;
        QCOMPARE(sum, 7.5);         // fourteen days ago is ignored
        // A map with data and a bare list give the same totals.
        QJsonArray list;
        for (const QJsonObject& m : moves) list.append(m);
        QCOMPARE(dailySales(movementRows(QJsonObject{{"data", list}, {"total", 5}}), today), totals);
        QCOMPARE(dailySales(movementRows(list), today), totals);
        // Rows are looked for under "data" alone, so a list under another key gives none.
        QCOMPARE(movementRows(QJsonObject{{"rows", list}}).size(), 0);
    }

    // A zone with daylight saving: Berlin's clocks go forward at 02:00 on
    // 30 March 2025, so that day has 23 hours.
    void datesAcrossDaylightSaving()
    {
        // The old zone is read before it is replaced, and the guard puts it back on any way out.
        // That matters because a failing QCOMPARE returns early, and the tests that follow would
        // otherwise run in Berlin time.
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const auto restore = qScopeGuard([&] {
            qputenv("TZ", before);
            tzset();
        });
        const QDate today(2025, 4, 5);
        const auto moves = objs(R"([
            {"createdAt":"2025-03-29T23:30:00Z","quantity":-1},
            {"createdAt":"2025-03-30T01:30:00Z","quantity":-8},
            {"createdAt":"2025-03-30T21:30:00Z","quantity":-2},
            {"createdAt":"2025-03-30T22:30:00Z","quantity":-4}])");
        // Index 13 is today, 5 April, so 30 March is index 7 and 31 March is index 8. The first
        // three moves are 00:30, 03:30 and 23:30 local on the 30th and add up to 1 + 8 + 2 = 11. A
        // fixed offset for the whole period would put one of them on the wrong day.
        const auto totals = dailySales(moves, today);
        QCOMPARE(totals[7], 11.0);  // 30 March: 00:30 winter time to 23:30 summer time
        QCOMPARE(totals[8], 4.0);   // 31 March 00:30 summer time

        const QDateTime now(QDate(2025, 4, 5), QTime(12, 0));
        // This week is 167 hours long, so dividing its length by 24 hours would find 6 whole days.
        // The steps below have to move by 7 calendar days. The step forward ends on 6 April, after
        // today, since shiftSpan itself sets no upper limit.
        const Span week = overviewSpan(QStringLiteral("custom"), DateRange{QDate(2025, 3, 24), QDate(2025, 3, 30)}, now);
        QCOMPARE(week.end, QDateTime(QDate(2025, 3, 30), QTime(23, 59, 59, 999)));
        QCOMPARE(shiftSpan(week, +1), (DateRange{QDate(2025, 3, 31), QDate(2025, 4, 6)}));
        QCOMPARE(shiftSpan(week, -1), (DateRange{QDate(2025, 3, 17), QDate(2025, 3, 23)}));
        // A day of 23 hours must still count as one day, or the step would be zero and the span
        // would not move.
        const Span shortDay = overviewSpan(QStringLiteral("custom"), DateRange{QDate(2025, 3, 30), QDate(2025, 3, 30)}, now);
        QCOMPARE(shiftSpan(shortDay, -1), (DateRange{QDate(2025, 3, 29), QDate(2025, 3, 29)}));
        QCOMPARE(shiftSpan(shortDay, +1), (DateRange{QDate(2025, 3, 31), QDate(2025, 3, 31)}));
        // The previous span has the current one's exact length: before
        // 31 March (24 hours) it ends at the last millisecond of summer time
        // on the 30th and so starts at 23:00 on the 29th.
        const Span monday = overviewSpan(QStringLiteral("custom"), DateRange{QDate(2025, 3, 31), QDate(2025, 3, 31)}, now);
        QCOMPARE(monday.start.toUTC(), QDateTime(QDate(2025, 3, 30), QTime(22, 0), QTimeZone::utc()));
        // Here elapsed time counts and not calendar days, unlike in shiftSpan, so the start need
        // not fall on a local midnight.
        const QVariantMap prev = prevSpanQuery(monday);
        QCOMPARE(QDateTime::fromString(prev.value("from").toString(), Qt::ISODateWithMs),
                 QDateTime(QDate(2025, 3, 29), QTime(22, 0), QTimeZone::utc()));
        QCOMPARE(QDateTime::fromString(prev.value("to").toString(), Qt::ISODateWithMs),
                 QDateTime(QDate(2025, 3, 30), QTime(21, 59, 59, 999), QTimeZone::utc()));
    }

    // ---- heat map and cohorts ----

    void heatMapHours_data()
    {
        QTest::addColumn<QList<int>>("active");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("9 10 14") << QList<int>{9, 10, 14} << 9 << 14;
        QTest::newRow("6 to 22") << QList<int>{6, 12, 22} << 6 << 22;
        QTest::newRow("none") << QList<int>{} << 0 << 23;
    }
    void heatMapHours()
    {
        QFETCH(QList<int>, active);
        QFETCH(int, first);
        QFETCH(int, last);
        // This cell at hour 3 has neither sales nor revenue, so it must not pull the first hour
        // down to 3 or stop the empty case from falling back to the whole day, 0 to 23.
        QList<QJsonObject> cells{QJsonObject{{"dow", 1}, {"hour", 3}, {"count", 0}, {"revenue", 0}}};
        for (int h : active) cells.append(QJsonObject{{"dow", 2}, {"hour", h}, {"count", 1}, {"revenue", 0}});
        const auto span = heatHours(cells);
        QCOMPARE(span.first, first);
        QCOMPARE(span.second, last);
        const int count = span.second - span.first + 1;
        QStringList labelled;
        for (int h = span.first; h <= span.second; ++h)
            if (heatHourLabelled(h, count)) labelled << QString::number(h);
        // Seventeen hours are too many to label one by one, so every third is labelled and 22 goes
        // without. With the six hours from 9 to 14 each one gets its label.
        if (first == 6) QCOMPARE(labelled, (QStringList{"6", "9", "12", "15", "18", "21"}));
        if (first == 9) QCOMPARE(labelled.size(), 6);
        // Revenue alone widens the span too.
        cells.append(QJsonObject{{"dow", 3}, {"hour", 23}, {"count", 0}, {"revenue", 10}});
        QCOMPARE(heatHours(cells).second, 23);
        QCOMPARE(heatOpacity(1, 1), 1.0);
        QCOMPARE(heatOpacity(0, 1), 0.0);
    }

    // The opacity moves in steps, and the raw value is compared, not the rounded one: 9.6 would
    // round to 10 but stays on the step below it, and 49.9 stays below the step that begins at 50.
    void retentionCells_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("phone");
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("9.6") << 9.6 << 0.10;
        QTest::newRow("10") << 10.0 << 0.22;
        QTest::newRow("49.9") << 49.9 << 0.38;
        QTest::newRow("50") << 50.0 << 0.55;
    }
    void retentionCells()
    {
        QFETCH(double, value);
        QFETCH(double, phone);
        QCOMPARE(retentionOpacity(value), phone);
        // The cohort opacity has a floor of 0.12, so a zero cell remains visible, and values over
        // 100 stop at full strength.
        QCOMPARE(cohortOpacity(0), 0.12);
        QCOMPARE(cohortOpacity(150), 1.0);
    }

    // ---- the shop calendar ----

    void holidayDays_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("days");
        QTest::newRow("today") << QDate(2025, 3, 8) << 3 << 8 << 0;
        QTest::newRow("next week") << QDate(2025, 3, 1) << 3 << 8 << 7;
        QTest::newRow("passed: next year") << QDate(2025, 3, 9) << 3 << 8 << 364;
        QTest::newRow("29 February rolls over") << QDate(2025, 2, 1) << 2 << 29 << 28;
        QTest::newRow("31 April is 1 May") << QDate(2025, 4, 1) << 4 << 31 << 30;
    }
    void holidayDays()
    {
        QFETCH(QDate, today);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, days);
        QCOMPARE(daysUntil(month, day, today), days);
    }

    // The fields arrive as typed text. Surrounding blanks are removed before checking, so " 12 "
    // is a valid day while a name of blanks counts as missing. One bad field rejects the whole
    // entry.
    void holidayFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << " Anniversary " << " 12 " << "6" << true;
        QTest::newRow("day 0") << "A" << "0" << "6" << false;
        QTest::newRow("day 32") << "A" << "32" << "6" << false;
        QTest::newRow("month 13") << "A" << "1" << "13" << false;
        QTest::newRow("name of blanks") << "   " << "1" << "1" << false;
        QTest::newRow("day not a number") << "A" << "x" << "1" << false;
    }
    void holidayFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, day);
        QFETCH(QString, month);
        QFETCH(bool, valid);
        const auto h = holidayOf(name, day, month, QStringLiteral("  "));
        QCOMPARE(h.has_value(), valid);
        if (!h) return;
        // Fixed expectations work here because a single row of the table is valid.
        QCOMPARE(h->value("name").toString(), "Anniversary");
        QCOMPARE(h->value("day").toInt(), 12);
        QVERIFY(!h->contains("note"));  // a note of blanks is left out
    }
};

// The class is declared in a source file and uses Q_OBJECT, so the moc output has to be included
// after it, at the end of the file, or the test would not link.
KESTROVA_TEST(AnalyticsModelsTest)
#include "test_analytics_models.moc"
