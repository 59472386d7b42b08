/*
 * Checks the rules that turn orders, reports and stock planning data into texts, request
 * parameters and insight cards, by calling them with literal inputs and comparing the results. No
 * window or server is involved. A slot ending in _data fills a table of rows, and the slot of the
 * same name reads one row per run through QFETCH. Expected texts that are translated go through
 * tx, so both sides of a comparison use the English set in initTestCase. Where a rule takes the
 * current moment as a parameter, the UTC checks pass a fixed one in kShop, which keeps them
 * independent of the machine's clock and zone.
 */
#include "test_registry.h"
#include "reports/reports_rules.h"

#include "core/translations.h"
#include "core/ui_language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QtTest>

using namespace reports;

namespace {

// A JSON text that does not parse, or that holds an array, gives an empty object and no error, so
// a typo in a literal shows up only as default values in the result.
QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// An element that is not an object is kept as an empty object, so the list is as long as the
// array. Text that does not parse gives an empty list.
QList<QJsonObject> objs(const char* json)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) out << v.toObject();
    return out;
}

// Translates at the moment of the call. The _data slots may use it too, because QtTest runs
// initTestCase, which sets the language, before them.
QString tx(const char* key) { return core::tr(QLatin1String(key)); }

// A fixed offset without daylight saving: local midnight is 19:00 UTC on the day before, which is
// where the 19:00 bounds below come from.
const QTimeZone kShop(5 * 3600);  // a shop at UTC+5

}  // namespace

class ReportsRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { core::setUiLanguage(QStringLiteral("en")); }
    // Leaves the interface language at Russian for whatever runs later in the same process.
    void cleanupTestCase() { core::setUiLanguage(QStringLiteral("ru")); }

    // Rows stand on both sides of the changes at 5, 12 and 18 o'clock. Only the hour is passed, so
    // "04:59" is tested as 4 and "17:59" as 17; the minutes in the row names just show how far an
    // hour reaches.
    void greeting_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("key");
        QTest::newRow("04:59") << 4 << "v4_hi_night";
        QTest::newRow("05:00") << 5 << "v4_hi_morning";
        QTest::newRow("11:59") << 11 << "v4_hi_morning";
        QTest::newRow("12:00") << 12 << "v4_hi_day";
        QTest::newRow("17:59") << 17 << "v4_hi_day";
        QTest::newRow("18:00") << 18 << "v4_hi_evening";
        QTest::newRow("23:00") << 23 << "v4_hi_evening";
    }
    void greeting()
    {
        QFETCH(int, hour);
        QFETCH(QString, key);
        QCOMPARE(greetingKey(hour), key);
    }

    // The name is trimmed and cut to its first word. A name of spaces and a null one both give the
    // bare greeting, without a comma left hanging.
    void greetingName()
    {
        // The qualification is needed: inside this class the plain name greeting means the test
        // slot above, which hides the function in the namespace.
        QCOMPARE(reports::greeting(9, QStringLiteral("  Anna Maria  ")), tx("v4_hi_morning") + QStringLiteral(", Anna"));
        QCOMPARE(reports::greeting(9, QStringLiteral("   ")), tx("v4_hi_morning"));
        QCOMPARE(reports::greeting(9, QString()), tx("v4_hi_morning"));
    }

    // The arrow follows the sign of the value before rounding, so -0.4 falls although it prints as
    // 0%. Halves round away from zero: 12.5 gives 13 and -12.5 gives −13. The minus in the text is
    // the typographic sign, not the ASCII hyphen.
    void pills_data()
    {
        QTest::addColumn<QJsonValue>("change");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rising");
        QTest::newRow("12.5") << QJsonValue(12.5) << QStringLiteral("▲ +13%") << true;
        QTest::newRow("-0.4") << QJsonValue(-0.4) << QStringLiteral("▼ −0%") << false;
        QTest::newRow("0") << QJsonValue(0) << QStringLiteral("▲ +0%") << true;
        QTest::newRow("-12.5") << QJsonValue(-12.5) << QStringLiteral("▼ −13%") << false;
        // Only a JSON number makes a pill; the text "12" does not, although asInt would read such
        // a text. An empty expected text stands for "no pill", and the rising column is then not
        // looked at.
        QTest::newRow("text") << QJsonValue(QStringLiteral("12")) << QString() << true;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString() << true;
    }
    void pills()
    {
        QFETCH(QJsonValue, change);
        QFETCH(QString, text);
        QFETCH(bool, rising);
        const auto pill = changePill(change);
        QCOMPARE(pill.has_value(), !text.isEmpty());
        // Rows without a pill end here, since reading an empty optional is undefined behaviour.
        if (!pill) return;
        QCOMPARE(pill->text, text);
        QCOMPARE(pill->rising, rising);
    }

    // An average is rounded to a whole amount, 1001 / 2 = 500.5 giving 501, and no sales give 0
    // instead of a division by zero. asInt cuts towards zero, so "7.9" becomes 7 and -2.5 becomes
    // -2; text that is no number becomes 0.
    void averageAndDate()
    {
        QCOMPARE(averageSale(1001, 2), 501.0);
        QCOMPARE(averageSale(5000, 0), 0.0);
        QCOMPARE(asInt(QJsonValue(QStringLiteral("7.9"))), 7);
        QCOMPARE(asInt(QJsonValue(-2.5)), -2);
        QCOMPARE(asInt(QJsonValue(QStringLiteral("many"))), 0);
        const QStringList months = tx("home_months").split(QLatin1Char(','));
        // The month names come as one translated string split at commas. The count is checked
        // first because a failed QCOMPARE leaves the slot, so months[2] (March, counted from 0) is
        // not read from a list that is too short.
        QCOMPARE(months.size(), 12);
        QCOMPARE(dateLine(QDate(2025, 3, 7)), QStringLiteral("7 ") + months[2].trimmed() + QStringLiteral(" 2025"));
    }

    // Tabs decide which of the seven requests go out; three always do.
    void pcRequestGating_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QStringList>("keys");
        // "till" is a tab that adds no request, which leaves just the three that go out regardless
        // of tabs.
        QTest::newRow("none") << QStringList{QStringLiteral("till")}
                              << QStringList{QStringLiteral("today"), QStringLiteral("week"), QStringLiteral("chart")};
        QTest::newRow("all") << QStringList{QStringLiteral("orders"), QStringLiteral("inquiries"), QStringLiteral("inventory")}
                             << QStringList{QStringLiteral("today"), QStringLiteral("week"), QStringLiteral("chart"),
                                            QStringLiteral("deliveries"), QStringLiteral("open"), QStringLiteral("inquiries"),
                                            QStringLiteral("planning")};
        // Compared with the row above, inventory alone adds planning, and the deliveries, open and
        // inquiries requests stay away.
        QTest::newRow("inventory") << QStringList{QStringLiteral("inventory")}
                                   << QStringList{QStringLiteral("today"), QStringLiteral("week"), QStringLiteral("chart"),
                                                  QStringLiteral("planning")};
    }
    void pcRequestGating()
    {
        QFETCH(QStringList, tabs);
        QFETCH(QStringList, keys);
        QStringList got;
        // Only the keys are collected, so leaving out the moment here does not tie the result to
        // the clock. The comparison includes the order, which pcRequestBounds relies on when it
        // picks requests by index.
        for (const PcRequest& r : pcRequests(tabs)) got << r.key;
        QCOMPARE(got, keys);
    }

    // With the orders tab the list is today, week, chart, deliveries, open, at indexes 0 to 4. The
    // moment is 14:00 in the shop, which is 09:00 UTC.
    void pcRequestBounds()
    {
        const QDateTime now(QDate(2025, 3, 10), QTime(14, 0), kShop);
        const QList<PcRequest> list = pcRequests({QStringLiteral("orders")}, now);
        // Today runs from local midnight, 19:00 UTC on 9 March, up to the current moment and not
        // to the end of the day.
        QCOMPARE(list[0].query.value("from").toString(), QStringLiteral("2025-03-09T19:00:00.000Z"));
        QCOMPARE(list[0].query.value("to").toString(), QStringLiteral("2025-03-10T09:00:00.000Z"));
        // The week starts at local midnight of 3 March, seven days back, and ends with the last
        // millisecond of 10 March.
        QCOMPARE(list[1].query.value("from").toString(), QStringLiteral("2025-03-02T19:00:00.000Z"));
        QCOMPARE(list[1].query.value("to").toString(), QStringLiteral("2025-03-10T18:59:59.999Z"));
        QCOMPARE(list[3].path, QStringLiteral("/orders"));
        // The delivery bound is the end of the same day, but to the whole second: .000 here
        // against .999 in the week request.
        QCOMPARE(list[3].query.value("deliveryDateTo").toString(), QStringLiteral("2025-03-10T18:59:59.000Z"));
        QCOMPARE(list[3].query.value("limit").toInt(), 5);
        QCOMPARE(list[4].query.value("openOnly").toString(), QStringLiteral("true"));
    }

    // The cell shows the first line of the order. A quantity of 1 is left out, any other tested
    // one follows "×", and further lines are only counted: three lines give "+2". An order without
    // items shows "-".
    void orderCells_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("items");
        QTest::newRow("none") << R"({"items":[]})" << "-";
        QTest::newRow("one") << R"({"items":[{"productName":"Rose","quantity":1}]})" << "Rose";
        QTest::newRow("fraction") << R"({"items":[{"productName":"Rose","quantity":2.5}]})" << "Rose × 2.5";
        QTest::newRow("three lines") << R"({"items":[{"productName":"Rose","quantity":3},{"productName":"A"},{"productName":"B"}]})"
                                     << "Rose × 3 +2";
        // Without a productName the name comes from the nested product object.
        QTest::newRow("product name") << R"({"items":[{"product":{"name":"Tulip"},"quantity":1}]})" << "Tulip";
    }
    void orderCells()
    {
        QFETCH(QString, order);
        QFETCH(QString, items);
        // The byte array behind constData lives until the end of this full expression, by which
        // time obj has parsed it. Keeping the pointer in a variable would leave it dangling.
        QCOMPARE(orderItems(obj(order.toUtf8().constData())), items);
    }

    // A time slot is printed as it stands, while a delivery date is turned into a local clock
    // time. A date that cannot be read gives "-".
    void deliveryTimes()
    {
        const QString today = tx("v4_today");
        QCOMPARE(deliveryTime(obj(R"({"deliveryTimeSlot":"14:00-16:00"})")), today + QStringLiteral(", 14:00-16:00"));
        // Local 09:05 is written as UTC, so the expected "09:05" comes back only if the rule
        // converts to the local zone again. The real current date is used because deliveryTime is
        // given no moment of its own.
        const QString at = QDateTime(QDate::currentDate(), QTime(9, 5)).toUTC().toString(Qt::ISODateWithMs);
        QCOMPARE(deliveryTime(QJsonObject{{"deliveryDate", at}}), today + QStringLiteral(", 09:05"));
        QCOMPARE(deliveryTime(obj(R"({"deliveryDate":"soon"})")), QStringLiteral("-"));
    }

    void unpaid()
    {
        // What is owed, order by order: a refunded payment does not count, so 100; a settled 50
        // leaves 50; the one marked paid owes nothing even with no payments; 80 paid without a
        // status covers 80; the total "30" is read from text. That makes three orders and 100 + 50
        // + 30 = 180.
        const Unpaid u = unpaidOrders(objs(R"([
            {"total":100,"payments":[{"amount":50,"status":"refunded"}]},
            {"total":100,"payments":[{"amount":50,"status":"settled"}]},
            {"total":100,"paymentStatus":"paid","payments":[]},
            {"total":80,"payments":[{"amount":80}]},
            {"total":"30"}
        ])"));
        QCOMPARE(u.count, 3);
        QCOMPARE(u.due, 180.0);
        // Sold-out items are among those below their reorder point.
        QCOMPARE(lowStockCount(obj(R"({"summary":{"belowReorder":4,"outOfStock":"2"}})")), 4);
    }

    // "7d" at 14:00 on 10 March: eight calendar days, sent as UTC.
    void periodRanges_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("7d") << "7d" << "2025-03-02T19:00:00.000Z" << "2025-03-10T18:59:59.000Z";
        // Thirty days back from 10 March 2025 is 8 February, whose local midnight is 19:00 UTC on
        // the 7th.
        QTest::newRow("30d") << "30d" << "2025-02-07T19:00:00.000Z" << "2025-03-10T18:59:59.000Z";
        // A custom range takes its days from the pair alone: midnight of 1 March to 23:59:59 of 5
        // March in the shop's zone, whatever the current moment is.
        QTest::newRow("custom") << "custom" << "2025-02-28T19:00:00.000Z" << "2025-03-05T18:59:59.000Z";
    }
    void periodRanges()
    {
        QFETCH(QString, period);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QDateTime now(QDate(2025, 3, 10), QTime(14, 0), kShop);
        // The custom pair is passed for the "7d" and "30d" rows as well, which shows that it has
        // no effect on them.
        const QJsonObject body = rangeBody(periodRange(period, QPair<QDate, QDate>(QDate(2025, 3, 1), QDate(2025, 3, 5)), now));
        QCOMPARE(body.value("from").toString(), from);
        QCOMPARE(body.value("to").toString(), to);
    }

    void customText()
    {
        // Years are written with four digits here, while the period texts read in spans have two.
        QCOMPARE(customRangeText({QDate(2025, 3, 1), QDate(2025, 3, 5)}), QStringLiteral("01.03.2025 - 05.03.2025"));
    }

    void previews_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("preview");
        // Heading marks, bold marks and the link address go, and the line break becomes a space.
        // This row is escaped by hand because its text contains a closing bracket followed by a
        // quote, which would end a plain raw literal early.
        QTest::newRow("markdown") << "{\"status\":\"completed\",\"content\":\"## Sales\\n**Revenue** grew [see](http://x.y)\"}"
                                  << "Sales Revenue grew see";
        QTest::newRow("failed") << R"({"status":"failed"})" << tx("report_failed");
        // The report's own errorMessage wins over the general failure text of the row above.
        QTest::newRow("failed message") << R"({"status":"failed","errorMessage":"Too few sales"})" << "Too few sales";
        // The status is decided before the content: a pending report shows the "generating" text
        // even when it already carries some.
        QTest::newRow("pending") << R"({"status":"pending","content":"x"})" << tx("report_generating");
        QTest::newRow("processing") << R"({"status":"processing"})" << tx("report_generating");
        QTest::newRow("no content") << R"({"status":"completed"})" << "";
    }
    void previews()
    {
        QFETCH(QString, report);
        QFETCH(QString, preview);
        QCOMPARE(reportPreview(obj(report.toUtf8().constData())), preview);
    }

    // The limit is 130 characters. Exactly 130 pass unchanged; 131 are cut to the first 130 with
    // an ellipsis added, so the result is again 131 long.
    void previewLength()
    {
        const QString exact(130, QLatin1Char('a'));
        QCOMPARE(reportPreview(QJsonObject{{"status", "completed"}, {"content", exact}}), exact);
        QCOMPARE(reportPreview(QJsonObject{{"status", "completed"}, {"content", exact + QLatin1Char('b')}}),
                 exact + QStringLiteral("…"));
    }

    // A failed report counts as finished, like a completed one, and must not keep a list waiting.
    void pending()
    {
        QVERIFY(!anyPending(objs(R"([{"status":"completed"},{"status":"failed"}])")));
        QVERIFY(anyPending(objs(R"([{"status":"completed"},{"status":"processing"}])")));
    }

    // Bounds are in the machine's local time, and the last day is included up to 23:59:59. A
    // period key such as "30d" and an empty text have no dates and give no span.
    void spans_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<bool>("has");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::newRow("dates") << "01.03.25 - 31.03.25" << true << QDateTime(QDate(2025, 3, 1), QTime(0, 0))
                               << QDateTime(QDate(2025, 3, 31), QTime(23, 59, 59));
        // The dates are found inside other text and around a long dash without spaces. The
        // two-digit year 26 is read as 2026.
        QTest::newRow("inside text") << "Report 05.01.26—10.01.26!" << true << QDateTime(QDate(2026, 1, 5), QTime(0, 0))
                                     << QDateTime(QDate(2026, 1, 10), QTime(23, 59, 59));
        QTest::newRow("key") << "30d" << false << QDateTime() << QDateTime();
        // The text has the right shape, but there is no 32nd day, so the whole span is refused
        // instead of rolling over into February.
        QTest::newRow("no such day") << "32.01.25 - 31.03.25" << false << QDateTime() << QDateTime();
        QTest::newRow("empty") << "" << false << QDateTime() << QDateTime();
    }
    void spans()
    {
        QFETCH(QString, period);
        QFETCH(bool, has);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        const auto span = reportSpan(period);
        QCOMPARE(span.has_value(), has);
        if (!span) return;
        QCOMPARE(span->from, from);
        QCOMPARE(span->to, to);
    }

    // Only second-level headings start a section, and a leading number such as "2." is dropped
    // from the title. Text before the first heading becomes a section with an empty title, unless
    // it is blank. A heading with nothing under it keeps an empty body.
    void sections_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("pairs");  // title, body, title, body ...
        QTest::newRow("no heading") << "Plain text\n\nmore" << QStringList{"", "Plain text\n\nmore"};
        QTest::newRow("numbered") << "## 2. Sales\nUp" << QStringList{"Sales", "Up"};
        QTest::newRow("preamble") << "Intro\n## A\nx\n## B" << QStringList{"", "Intro", "A", "x", "B", ""};
        QTest::newRow("blank preamble") << "\n  \n## A\nx" << QStringList{"A", "x"};
        // Lines of three or more dashes lose their text but not their line breaks, so the two
        // rules between x and y leave three breaks in a row.
        QTest::newRow("rules") << "## A\nx\n---\n-----  \ny" << QStringList{"A", "x\n\n\ny"};
        QTest::newRow("other levels") << "# Top\n### Sub\n## A" << QStringList{"", "# Top\n### Sub", "A", ""};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void sections()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, pairs);
        QStringList got;
        // Titles and bodies are put flat into one list to match the pairs column, so a missing or
        // extra section shifts the list and fails the comparison.
        for (const auto& [title, body] : reportSections(content)) got << title << body;
        QCOMPARE(got, pairs);
    }

    void clean_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        // A dash alone in a table cell becomes a hyphen. It also has spaces around it, so this
        // case has to win over the next one, or the cells would fill with commas.
        QTest::newRow("cells") << "| a | — | — |" << "| a | - | - |";
        QTest::newRow("spaced") << "Revenue — up" << "Revenue, up";
        QTest::newRow("bare") << "2024—2025" << "2024-2025";
    }
    void clean()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanDashes(text), cleaned);
    }

    // A period that is no known key is shown as it is. For the open report, a wanted id counts
    // only if that report is completed; "a" is pending and "gone" does not exist, so both fall
    // back to the first completed one, index 1. With none completed the result is -1.
    void labelsAndOpen()
    {
        QCOMPARE(periodLabel(QStringLiteral("30d")), tx("period_30d"));
        QCOMPARE(periodLabel(QStringLiteral("01.03.25 - 31.03.25")), QStringLiteral("01.03.25 - 31.03.25"));
        const QList<QJsonObject> list = objs(R"([{"id":"a","status":"pending"},{"id":"b","status":"completed"},{"id":"c","status":"completed"}])");
        QCOMPARE(openReportIndex(list, QString()), 1);
        QCOMPARE(openReportIndex(list, QStringLiteral("c")), 2);
        QCOMPARE(openReportIndex(list, QStringLiteral("a")), 1);
        QCOMPARE(openReportIndex(list, QStringLiteral("gone")), 1);
        QCOMPARE(openReportIndex(objs(R"([{"id":"a","status":"failed"}])"), QString()), -1);
    }

    // The line comes from the first completed report, skipping a pending one before it. Headings
    // and list items are passed over, bold marks go and the dash is cleaned; the first sentence
    // becomes the head and what follows it the rest.
    void insightCard_data()
    {
        QTest::addColumn<QString>("reports");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("rest");
        QTest::newRow("first sentence")
            << R"([{"status":"pending","content":"x"},{"status":"completed","content":"## 1. Title\n- item\n**Sales** grew — a lot. Keep going!"}])"
            << "Sales grew, a lot." << "Keep going!";
        // "2. Summary" is passed over although it has no heading marks. Text without a closing
        // full stop goes into the head whole.
        QTest::newRow("no end") << R"([{"status":"completed","content":"2. Summary\nNo full stop here"}])" << "No full stop here" << "";
        QTest::newRow("none") << R"([{"status":"failed"}])" << "" << "";
    }
    void insightCard()
    {
        QFETCH(QString, reports);
        QFETCH(QString, head);
        QFETCH(QString, rest);
        const InsightLine line = insightLine(QJsonDocument::fromJson(reports.toUtf8()).array());
        QCOMPARE(line.head, head);
        QCOMPARE(line.rest, rest);
    }

    // Paragraphs are split at blank lines and blank ones are dropped, while a single line break
    // stays inside its paragraph.
    void prose()
    {
        QCOMPARE(proseParagraphs(QStringLiteral("one\n\ntwo\n\n  \n\nthree")), (QStringList{"one", "two", "three"}));
        QCOMPARE(proseParagraphs(QStringLiteral("one\ntwo")), (QStringList{"one\ntwo"}));
        // Up to 2 days is level 0, 3 to 6 is level 1, and from 7 on level 2. Purchases have a
        // single tested step, between 6 and 7.
        QCOMPARE(inventoryDaysLevel(2), 0);
        QCOMPARE(inventoryDaysLevel(3), 1);
        QCOMPARE(inventoryDaysLevel(6), 1);
        QCOMPARE(inventoryDaysLevel(7), 2);
        QCOMPARE(purchaseDaysLevel(6), 0);
        QCOMPARE(purchaseDaysLevel(7), 1);
        // Whole numbers carry no decimals and thousands get no separator.
        QCOMPARE(numberText(5.0), QStringLiteral("5"));
        QCOMPARE(numberText(2.5), QStringLiteral("2.5"));
        QCOMPARE(numberText(1234), QStringLiteral("1234"));
    }

    // Idle has 0 days left and stands first in the plan, so it would lead the list if products
    // without daily sales were not skipped. The others sort by days: Missing has no
    // daysUntilStockout and counts as 0, then Two with 2.5 and Seven with 7; Later and Below do
    // not make the list.
    void runsOut()
    {
        const QJsonObject planning = obj(R"({"items":[
            {"name":"Idle","avgDailySales":0,"belowReorder":true,"daysUntilStockout":0},
            {"name":"Seven","avgDailySales":1,"belowReorder":false,"daysUntilStockout":7},
            {"name":"Later","avgDailySales":1,"belowReorder":false,"daysUntilStockout":7.5},
            {"name":"Below","avgDailySales":1,"belowReorder":true,"daysUntilStockout":30},
            {"name":"Missing","avgDailySales":2,"suggestedQty":10,"stock":1,"reorderPoint":4},
            {"name":"Two","avgDailySales":1,"belowReorder":true,"daysUntilStockout":2.5}
        ]})");
        // The arguments are the stock plan, this period's products, the earlier period's products
        // and the dead stock. Only the plan is filled, so the cards can come from nothing else.
        const QList<Insight> list = buildInsights(planning, {}, {}, {});
        QCOMPARE(list.size(), 3);
        QVERIFY(list[0].title.contains(QStringLiteral("Missing")));
        QCOMPARE(list[0].tone, 2);
        QCOMPARE(list[1].tone, 1);  // 2.5 days: warning
        QVERIFY(list[2].title.contains(QStringLiteral("Seven")));
        QCOMPARE(list[0].facts.size(), 4);
        QCOMPARE(list[0].facts[3].second, QStringLiteral("≈ 0"));
        QCOMPARE(list[0].tab, QStringLiteral("inventory"));
        // The suggested quantity of 10 has to reach the advice text.
        QVERIFY(list[0].advice.contains(QStringLiteral("10")));

        // Equals keep the plan's order; only the first three are told.
        const QJsonObject ties = obj(R"({"items":[
            {"name":"Late","avgDailySales":1,"belowReorder":true,"daysUntilStockout":5},
            {"name":"First","avgDailySales":1,"daysUntilStockout":3},
            {"name":"Second","avgDailySales":1,"daysUntilStockout":3},
            {"name":"Soonest","avgDailySales":1,"daysUntilStockout":1},
            {"name":"Third","avgDailySales":1,"daysUntilStockout":3}
        ]})");
        QStringList titles;
        // Soonest (1 day) leads, then First and Second with 3 days each. Third ties with them but
        // comes later in the plan and is cut, as is Late with 5; an unstable sort could swap the
        // three equals.
        for (const Insight& i : buildInsights(ties, {}, {}, {}))
            if (i.kind == Insight::Kind::runsOut) titles << i.title;
        QCOMPARE(titles.size(), 3);
        QVERIFY(titles[0].contains(QStringLiteral("Soonest")));
        QVERIFY(titles[1].contains(QStringLiteral("First")));
        QVERIFY(titles[2].contains(QStringLiteral("Second")));
    }

    // Growth compares quantities by productId. C has no earlier quantity to grow from, and B
    // doubles from 0.5 to 1, yet only one growth card comes out. It stands before the idle cards.
    void growsAndIdle()
    {
        const QList<QJsonObject> now = objs(R"([
            {"productId":"a","name":"A","quantity":2},
            {"productId":"b","name":"B","quantity":1},
            {"productId":"c","name":"C","quantity":5},
            {"productId":"d","name":"D","quantity":1199}
        ])");
        const QList<QJsonObject> before = objs(R"([{"productId":"a","quantity":1},{"productId":"b","quantity":0.5},{"productId":"d","quantity":1000}])");
        // Zero has by far the largest frozen sum but no stock left, so it gets no card. Big, with
        // both a sum and idle days, has three facts; Free has one.
        const QJsonObject dead = obj(R"({"items":[
            {"name":"Zero","qty":0,"frozenSum":9000000},
            {"name":"Big","qty":3,"frozenSum":500000,"daysIdle":40},
            {"name":"Free","qty":2,"frozenSum":0}
        ]})");
        const QList<Insight> list = buildInsights({}, now, before, dead);
        QCOMPARE(list.size(), 3);  // A grows 100 %; D grows 19.9 % and is dropped
        QCOMPARE(list[0].kind, Insight::Kind::grows);
        QCOMPARE(list[0].facts[2].second, QStringLiteral("+100%"));
        QCOMPARE(list[1].kind, Insight::Kind::idle);
        QVERIFY(list[1].title.contains(QStringLiteral("Big")));
        QCOMPARE(list[1].facts.size(), 3);
        QCOMPARE(list[2].facts.size(), 1);  // no frozen sum, no idle days
    }

    // The week before is 6 to 12 March in the shop's zone, seven full days. A "7d" range taken at
    // the same moment starts at midnight of 13 March, so the two do not overlap.
    void previousWeek()
    {
        const QDateTime now(QDate(2025, 3, 20), QTime(14, 0), kShop);
        const QVariantMap q = previousWeekQuery(now);
        QCOMPARE(q.value("from").toString(), QStringLiteral("2025-03-05T19:00:00.000Z"));
        QCOMPARE(q.value("to").toString(), QStringLiteral("2025-03-12T18:59:59.000Z"));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated .moc must be included here, after
// the class. Without it the meta-object code is missing and the program does not link.
KESTROVA_TEST(ReportsRulesTest)

#include "test_reports_rules.moc"
