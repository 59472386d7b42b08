// Logic of the kit: paged lists, the pager's window, server dates, initials,
// letter tiles, image addresses and numbers painted in their order.
#include "test_registry.h"
#include "core/ui_language.h"
#include "kit/dates.h"
#include "kit/image_url.h"
#include "kit/initials.h"
#include "kit/pager.h"
#include "kit/product_thumb.h"
#include "kit/text.h"

#include <QtTest>

#include <ctime>

using namespace kit;

namespace {
// Twelve names joined by commas, January first, the form humanDate takes. Passing them in keeps
// those checks independent of the interface language.
const QString kMonthsEn = QStringLiteral("January,February,March,April,May,June,July,August,September,October,November,December");

// Each value equals its index, so the first and last values of a slice tell where it was cut.
// range(0) gives an empty list.
QList<int> range(int n)
{
    QList<int> list;
    for (int i = 0; i < n; ++i) list << i;
    return list;
}
}  // namespace

// Qt runs a slot once for each row of the _data slot with the same name. A row streams its values
// in the order the columns were added, and QFETCH must repeat a column's name and type, so change
// these together. Page numbers count from zero.
class KitLogicTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- paged lists ----
    void pageOfSlices_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("size");
        // The value expected at the head of the slice. Where count is 0 the -1 is only a filler
        // and is not compared.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("first page") << 120 << 0 << 50 << 0 << 50;
        // Page 2 starts at 2 * 50 = 100, which leaves 120 - 100 = 20 entries.
        QTest::newRow("last, short page") << 120 << 2 << 50 << 100 << 20;
        QTest::newRow("past the end") << 120 << 3 << 50 << -1 << 0;
        // 100 entries fill pages 0 and 1, so page 2 would start at index 100, one past the last
        // entry, and the slice is empty.
        QTest::newRow("exactly at the end") << 100 << 2 << 50 << -1 << 0;
        QTest::newRow("empty list") << 0 << 0 << 50 << -1 << 0;
        QTest::newRow("negative page") << 120 << -1 << 50 << -1 << 0;
        // 100000000 * 50 is 5000000000, more than a 32-bit int holds, so the start of the page
        // must not be worked out in plain int.
        QTest::newRow("huge page does not overflow") << 120 << 100000000 << 50 << -1 << 0;
    }
    void pageOfSlices()
    {
        QFETCH(int, entries);
        QFETCH(int, page);
        QFETCH(int, size);
        QFETCH(int, first);
        QFETCH(int, count);
        const QList<int> list = range(entries);
        const QList<int> slice = pageOf(list, page, size);
        QCOMPARE(slice.size(), count);
        // first() and last() may not be called on an empty list. In a filled slice the values run
        // without gaps, so the short page ends at 100 + 20 - 1 = 119.
        if (count > 0) {
            QCOMPARE(slice.first(), first);
            QCOMPARE(slice.last(), first + count - 1);
        }
        QCOMPARE(list.size(), entries);  // the list itself is not changed
    }

    void pageCount_data()
    {
        QTest::addColumn<qint64>("entries");
        QTest::addColumn<int>("pages");
        // An empty list still counts as one page, so a caller has no zero to handle.
        QTest::newRow("none") << qint64(0) << 1;
        QTest::newRow("one") << qint64(1) << 1;
        QTest::newRow("fifty") << qint64(50) << 1;
        // The division rounds up: one entry over fifty opens a second page.
        QTest::newRow("fifty-one") << qint64(51) << 2;
        QTest::newRow("fifty thousand") << qint64(50000) << 1000;
        // 60000 / 50 would be 1200 pages; the count stops at 1000.
        QTest::newRow("sixty thousand is capped") << qint64(60000) << 1000;
    }
    void pageCount()
    {
        QFETCH(qint64, entries);
        QFETCH(int, pages);
        QCOMPARE(pageCountOf(entries), pages);
    }

    void sixtyThousandEntriesLeaveTheTailUnreached()
    {
        const QList<int> list = range(60000);
        const int pages = pageCountOf(list.size());
        // The cap gives pages = 1000, so page 5000 is brought back to 999. That page starts at 999
        // * 50 = 49950 and ends at 49999; entries 50000 to 59999 lie on no page that can be
        // reached.
        const QList<int> last = pageOf(list, boundPage(5000, pages), kListPageSize);
        QCOMPARE(last.first(), 49950);
        QCOMPARE(last.last(), 49999);
    }

    void boundPageKeepsThePageInside_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("bounded");
        QTest::newRow("inside") << 3 << 5 << 3;
        // Two pages allow 0 and 1, so a page left over from a longer list falls back to 1, the
        // last one.
        QTest::newRow("past the end after a filter") << 7 << 2 << 1;
        QTest::newRow("negative") << -2 << 5 << 0;
        QTest::newRow("no pages counts as one") << 4 << 0 << 0;
    }
    void boundPageKeepsThePageInside()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(int, bounded);
        QCOMPARE(boundPage(page, pages), bounded);
    }

    void pagerWindowPlacesTheCurrentPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("first");
        // One past the last page shown: for 2 pages the window is 0 to 2, meaning pages 0 and 1.
        QTest::addColumn<int>("last");
        QTest::newRow("2 pages") << 0 << 2 << 0 << 2;
        QTest::newRow("12 pages, first") << 0 << 12 << 0 << 5;
        // With room on both sides the window holds five pages, the current one in the middle: 3,
        // 4, 5, 6, 7.
        QTest::newRow("12 pages, middle") << 5 << 12 << 3 << 8;
        // At an end the window slides instead of shrinking, so page 11 still comes with four
        // others, 7 to 10.
        QTest::newRow("12 pages, last") << 11 << 12 << 7 << 12;
        QTest::newRow("3 pages, last") << 2 << 3 << 0 << 3;
        QTest::newRow("0 pages counts as 1") << 0 << 0 << 0 << 1;
        QTest::newRow("1000 pages, near the end") << 998 << 1000 << 995 << 1000;
    }
    void pagerWindowPlacesTheCurrentPage()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(int, first);
        QFETCH(int, last);
        const PagerWindow w = pagerWindow(page, pages);
        QCOMPARE(w.first, first);
        QCOMPARE(w.last, last);
    }

    // ---- server dates ----
    void parseDateReads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDate d(2025, 1, 31);
        QTest::newRow("date alone is local midnight") << "2025-01-31" << QDateTime(d, QTime(0, 0));
        QTest::newRow("local date and time") << "2025-01-31T14:05" << QDateTime(d, QTime(14, 5));
        // QTime holds milliseconds, so of the six digits .123456 only 123 remain.
        QTest::newRow("seconds and fraction") << "2025-01-31T14:05:09.123456" << QDateTime(d, QTime(14, 5, 9, 123));
        QTest::newRow("space instead of T") << "2025-01-31 14:05:09" << QDateTime(d, QTime(14, 5, 9));
        QTest::newRow("utc") << "2025-01-31T21:30:00Z" << QDateTime(d, QTime(21, 30), QTimeZone::utc());
        QTest::newRow("offset with colon") << "2025-01-31T21:30:00+05:00"
                                           << QDateTime(d, QTime(21, 30), QTimeZone(5 * 3600));
        // The sign covers hours and minutes alike: -0330 is -(10800 + 1800) = -12600 seconds.
        QTest::newRow("offset without colon") << "2025-01-31T21:30:00-0330"
                                              << QDateTime(d, QTime(21, 30), QTimeZone(-(3 * 3600 + 1800)));
    }
    void parseDateReads()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = parseDate(QJsonValue(text));
        // QVERIFY leaves the slot on failure, so the optional is not dereferenced below while
        // empty.
        QVERIFY(parsed.has_value());
        // QDateTime compares moments, not zones: 21:30 at +05:00 equals 16:30 UTC. A converted
        // value would pass here, which is why the time spec is compared as well.
        QCOMPARE(*parsed, expected);
        QCOMPARE(parsed->timeSpec(), expected.timeSpec());  // not converted to local time
    }

    void parseDateRejects_data()
    {
        QTest::addColumn<QJsonValue>("value");
        // Undefined is what QJsonObject gives for a missing key; a default QJsonValue, in the next
        // row, is an explicit null. Neither may become a date.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null") << QJsonValue();
        QTest::newRow("empty") << QJsonValue(QString());
        QTest::newRow("word") << QJsonValue(QStringLiteral("tomorrow"));
        // The digits spell a day, but only a JSON string is read as a date.
        QTest::newRow("number") << QJsonValue(20250131);
        // The form is right and the day does not exist, so matching the pattern alone is not
        // enough.
        QTest::newRow("no such day") << QJsonValue(QStringLiteral("2025-02-30"));
        QTest::newRow("no such hour") << QJsonValue(QStringLiteral("2025-01-31T25:00"));
        QTest::newRow("trailing junk") << QJsonValue(QStringLiteral("2025-01-31x"));
        QTest::newRow("offset without time") << QJsonValue(QStringLiteral("2025-01-31Z"));
    }
    void parseDateRejects()
    {
        QFETCH(QJsonValue, value);
        QVERIFY(!parseDate(value).has_value());
    }

    void humanDateWrites_data()
    {
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("year");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day and month") << false << false << "7 March";
        QTest::newRow("with year") << false << true << "7 March 2025";
        QTest::newRow("with time") << true << false << "7 March 14:05";
        // The columns name time before year, while the text puts the year first.
        QTest::newRow("year before time") << true << true << "7 March 2025 14:05";
    }
    void humanDateWrites()
    {
        QFETCH(bool, time);
        QFETCH(bool, year);
        QFETCH(QString, expected);
        const QDateTime local(QDate(2025, 3, 7), QTime(14, 5));
        QCOMPARE(humanDate(local, kMonthsEn, time, year), expected);
    }

    // Month names are used only when there are twelve. Three names, or a text without commas,
    // which makes one, lead to the month as two digits, 03, while the day stays without a leading
    // zero.
    void humanDateWithoutTwelveMonthNamesWritesTheNumber()
    {
        const QDateTime local(QDate(2025, 3, 7), QTime(9, 0));
        QCOMPARE(humanDate(local, QStringLiteral("a,b,c"), false, false), QStringLiteral("7 03"));
        QCOMPARE(humanDate(local, QStringLiteral("home_months"), false, true), QStringLiteral("7 03 2025"));
    }

    void humanDateTakesTheMonthFromTheTranslations_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en" << "7 March 2025 14:05";
        QTest::newRow("ru") << "ru" << QStringLiteral("7 марта 2025 14:05");
        QTest::newRow("ar") << "ar" << QStringLiteral("7 مارس 2025 14:05");
    }
    void humanDateTakesTheMonthFromTheTranslations()
    {
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        // This overload of humanDate is given no month names and takes them from the interface
        // language, so the language has to be set before the call.
        core::setUiLanguage(lang);
        QCOMPARE(humanDate(QDateTime(QDate(2025, 3, 7), QTime(14, 5)), true, true), expected);
        // The language is global and outlasts the row, so it goes back to ru for what runs next.
        core::setUiLanguage(QStringLiteral("ru"));
    }

    void humanDateShowsTheLocalDay()
    {
        // The tests run three hours east of UTC: 21:30 UTC is already the next day.
        const auto late = parseDate(QStringLiteral("2025-03-07T21:30:00Z"));
        QVERIFY(late);
        // parseDate keeps the value in UTC and humanDate moves it to local time: 21:30 + 3:00 =
        // 24:30, so 00:30 on the 8th. This holds only in the zone set by threeHoursEast.
        QCOMPARE(humanDate(*late, kMonthsEn, true, false), QStringLiteral("8 March 00:30"));
    }

    // ---- initials and letter tiles ----
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Runs of blanks and tabs count as one separator, and only the first two words give a
        // letter, so the third adds nothing.
        QTest::newRow("three words with extra blanks") << "  anna   maria  \t petrova " << "AM";
        QTest::newRow("one word") << "olga" << "O";
        QTest::newRow("cyrillic") << "юлия иванова" << "ЮИ";
        QTest::newRow("arabic") << "محمد علي" << "مع";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blanks only") << " \t\n " << "?";
        QTest::newRow("non-breaking space separates") << QStringLiteral("ali\u00A0veli") << "AV";
        // An initial is a whole visible character, not a code unit or code point. The hand and its
        // skin tone are two code points and must stay together.
        QTest::newRow("emoji with skin tone") << QStringLiteral("\U0001F44D\U0001F3FD team") << QStringLiteral("\U0001F44D\U0001F3FDT");
        QTest::newRow("family emoji (joiners)")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 shop")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467S");
        // Two regional indicators make one flag; taking only the first would leave a lone letter
        // symbol.
        QTest::newRow("flag") << QStringLiteral("\U0001F1FA\U0001F1FF tashkent") << QStringLiteral("\U0001F1FA\U0001F1FFT");
        // Upper case changes the e and leaves the accent after it in place.
        QTest::newRow("combining mark stays") << QStringLiteral("e\u0301lodie dupont") << QStringLiteral("E\u0301D");
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(initialsOf(name), expected);
    }

    void letterTile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRgb>("background");
        QTest::addColumn<QRgb>("letterColor");
        QTest::addColumn<QString>("letter");
        // The expected indexes agree with the sum of the UTF-16 units modulo 6: A and B give 65 +
        // 66 = 131, and 131 % 6 = 5.
        QTest::newRow("AB") << "AB" << 5 << QRgb(0xFFE6F6F8) << QRgb(0xFF0E9384) << "A";
        QTest::newRow("empty") << "" << 0 << QRgb(0xFFFDECEF) << QRgb(0xFFD9466B) << "?";
        // The index follows the name as typed: b is 98, and 98 % 6 = 2, while B would give 66 % 6
        // = 0. Only the painted letter is raised to upper case.
        QTest::newRow("lower case letter") << "b" << 2 << QRgb(0xFFE8F7EF) << QRgb(0xFF12B76A) << "B";
        // Surrogate pairs count as two code units.
        QTest::newRow("emoji") << QStringLiteral("\U0001F337") << 5 << QRgb(0xFFE6F6F8)
                               << QRgb(0xFF0E9384) << QStringLiteral("\U0001F337");
    }
    void letterTile()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QRgb, background);
        QFETCH(QRgb, letterColor);
        QFETCH(QString, letter);
        QCOMPARE(letterTileIndex(name), index);
        QCOMPARE(letterTileColors(name).background.rgba(), background);
        QCOMPARE(letterTileColors(name).letter.rgba(), letterColor);
        QCOMPARE(letterTileLetter(name), letter);
    }

    // ---- image addresses ----
    void imageAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("thumb");
        QTest::addColumn<QString>("expected");
        const QString o = QStringLiteral("https://api.example.test");
        QTest::newRow("relative") << "/uploads/p/1/image.webp" << false << o + "/uploads/p/1/image.webp";
        QTest::newRow("relative thumb of image.webp") << "/uploads/p/1/image.webp" << true << o + "/uploads/p/1/thumb.webp";
        // Only the first match changes, even when it is a folder's name and the file itself has
        // the same name.
        QTest::newRow("first image.webp replaced") << "/a/image.webp/b/image.webp" << true << o + "/a/thumb.webp/b/image.webp";
        // Any other name ending in .webp gets -thumb before the extension; names with another
        // extension, or in capitals, stay as they are.
        QTest::newRow("named webp") << "/uploads/rose.webp" << true << o + "/uploads/rose-thumb.webp";
        QTest::newRow("jpg unchanged by thumb") << "/uploads/rose.jpg" << true << o + "/uploads/rose.jpg";
        QTest::newRow("case-sensitive") << "/uploads/ROSE.WEBP" << true << o + "/uploads/ROSE.WEBP";
        // An address with its own scheme keeps its host, yet the thumb rule still applies to its
        // path.
        QTest::newRow("absolute never prefixed") << "https://cdn.test/x/image.webp" << true << "https://cdn.test/x/thumb.webp";
        QTest::newRow("plain http never prefixed") << "http://cdn.test/x.png" << false << "http://cdn.test/x.png";
    }
    void imageAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, thumb);
        QFETCH(QString, expected);
        QCOMPARE(imageUrlOf(url, thumb, QStringLiteral("https://api.example.test")), expected);
    }

    // ---- numbers in their order ----
    // What the kit paints for a text: grouped numbers joined by no-break
    // spaces, signed numbers and percents set apart to read left to right;
    // what is no number, and what the text set apart itself (money), as it is.
    void wholeNumbersKeepEachNumberInOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("painted");
        // U+2066 opens a left-to-right isolate and U+2069 closes it, so a sign keeps its side of
        // the number inside right-to-left text. U+2212 is the true minus sign.
        const QString nb(QChar::Nbsp), lri(QChar(0x2066)), pdi(QChar(0x2069)), minus(QChar(0x2212));
        QTest::newRow("grouped") << "1 250 000" << "1" + nb + "250" + nb + "000";
        // Only the space between digit groups becomes a no-break space; the one before the word
        // stays, so the line may still wrap there.
        QTest::newRow("grouped before a word") << QString::fromUtf8("2 438 قطعة") << "2" + nb + QString::fromUtf8("438 قطعة");
        QTest::newRow("minus") << minus + "1" << lri + minus + "1" + pdi;
        // The hyphen counts as a sign at the start of a number but is not replaced by U+2212.
        QTest::newRow("hyphen as minus") << "-1 250" << lri + "-1" + nb + "250" + pdi;
        QTest::newRow("plus and percent") << "+15.8%" << lri + "+15.8%" + pdi;
        QTest::newRow("decimal comma") << minus + "10,4% " << lri + minus + "10,4%" + pdi + " ";
        QTest::newRow("percent alone") << "45%" << lri + "45%" + pdi;
        QTest::newRow("in brackets") << "1 250 000 (45%)" << "1" + nb + "250" + nb + "000 (" + lri + "45%" + pdi + ")";
        // The date's dots do not make it a grouped number, and the count after it is still joined.
        QTest::newRow("date and count") << QString::fromUtf8("17.12.2026 · 1 200 قطعة") << "17.12.2026 · 1" + nb + QString::fromUtf8("200 قطعة");
        QTest::newRow("phone") << "+998 90 123" << lri + "+998" + nb + "90" + nb + "123" + pdi;
        QTest::newRow("dash in a code") << "A-1" << "A-1";
        // A hyphen straight after a digit or letter is no sign, so ranges, codes and days get no
        // isolate.
        QTest::newRow("range") << "10-20" << "10-20";
        QTest::newRow("day") << "2025-03-14" << "2025-03-14";
        QTest::newRow("two groups apart") << "5 / 1 200" << "5 / 1" + nb + "200";
        QTest::newRow("no number") << "Roses - red" << "Roses - red";
        QTest::newRow("sign without digit") << "+ -" << "+ -";
        // U+202A and U+202C already enclose this text, so even its plain spaces between groups
        // stay.
        QTest::newRow("money") << QString(QChar(0x202A)) + "-1 250 000 UZS" + QChar(0x202C) << QString(QChar(0x202A)) + "-1 250 000 UZS" + QChar(0x202C);
        // The skipping ends with the closing mark: 12 650 inside keeps its plain space, and the -5
        // after it gets an isolate of its own.
        QTest::newRow("isolated rate") << QChar(0x2068) + QString("1 USD = 12 650 UZS") + pdi + " -5" << QChar(0x2068) + QString("1 USD = 12 650 UZS") + pdi + " " + lri + "-5" + pdi;
        QTest::newRow("empty") << "" << "";
    }
    void wholeNumbersKeepEachNumberInOrder()
    {
        QFETCH(QString, text);
        QFETCH(QString, painted);
        QCOMPARE(wholeNumbers(text), painted);
    }
};

// Three hours east of UTC, without daylight saving.
static void threeHoursEast()
{
    // humanDateShowsTheLocalDay relies on this offset; the other dates are built in local time and
    // hold in any zone.
    qputenv("TZ", "Europe/Moscow");
    // Makes the C library read TZ again; setting the variable alone need not change a zone it has
    // already loaded.
    tzset();
}
KESTROVA_TEST_WITH(KitLogicTest, testsupport::TestApp::core, threeHoursEast)

#include "test_kit_logic.moc"
