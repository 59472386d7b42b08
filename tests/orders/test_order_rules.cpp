// The order vocabulary, the money left to pay, weeks and hours of the
// calendar views, the list's query, the new order's body and the editor's
// body: the rules the order screens are built on, without a window.

#include "test_registry.h"

#include "../till/cart_fixture.h"

#include "orders/order_edit_screen.h"
#include "orders/order_payload.h"
#include "orders/order_rules.h"

#include "core/formatting.h"
#include "core/offline_rules.h"
#include "core/translations.h"
#include "core/ui_language.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QtTest>

#include <cstdlib>

using namespace orders;

namespace {

// Text that does not parse gives a null document, whose object is empty, so a typo in a test's
// JSON shows up as missing fields and not as a parse error.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Runs the body with the process's local time zone set to `zone`.
struct LocalZone {
    // The zone to put back. An unset variable and one set to nothing both read as an empty array
    // here, so `had` records which of the two it was.
    QByteArray previous;
    bool had;
    // Both members are filled in the initialiser list, before the body overwrites TZ, so they hold
    // the state from before this object. Guards in nested scopes therefore unwind correctly, each
    // restoring what it found.
    explicit LocalZone(const char* zone) : previous(qgetenv("TZ")), had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone rules. tzset makes it read TZ again, as a
        // changed environment variable alone may leave conversions in the old zone.
        tzset();
    }
    ~LocalZone()
    {
        // On POSIX systems an empty TZ means UTC while an unset one means the system's zone, so a
        // variable that was not there has to be removed and not set to an empty value.
        if (had)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        // The rules are reloaded after the restore as well, or tests that follow would go on in
        // this test's zone.
        tzset();
    }
};

}  // namespace

// Table-driven checks of the order rules, run by Qt Test: a slot ending in _data builds the rows
// and the slot of the same name without the suffix runs once for each row. The rules are mostly
// plain functions from JSON, dates or a cart to a value. Tests that depend on local time hold a
// LocalZone for their own scope, and the later ones chain the rules together, from cart or record
// to body to the order shown.
class OrderRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function and again for each data row, so labels and
    // month names are looked up in English whatever language an earlier test left behind.
    void init() { core::setUiLanguage(QStringLiteral("en")); }

    // Tones and colours travel as plain int and uint, the types the body casts the results to
    // before comparing. The last column tells whether the order still needs work: true up to
    // in_delivery, false once delivered or cancelled, and false for a draft.
    void statusVocabulary_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("tone");
        QTest::addColumn<uint>("color");
        QTest::addColumn<bool>("active");
        QTest::newRow("pending") << "pending" << int(kit::Tone::info) << 0xFFF57C00u << true;
        QTest::newRow("confirmed") << "confirmed" << int(kit::Tone::warning) << 0xFF1976D2u << true;
        QTest::newRow("in_delivery") << "in_delivery" << int(kit::Tone::warning) << 0xFF8E24AAu << true;
        QTest::newRow("delivered") << "delivered" << int(kit::Tone::success) << 0xFF388E3Cu << false;
        // Cancelled and draft share one grey, so the tone alone tells them apart.
        QTest::newRow("cancelled: grey, danger") << "cancelled" << int(kit::Tone::danger) << 0xFF667085u << false;
        QTest::newRow("draft: grey, neutral") << "draft" << int(kit::Tone::neutral) << 0xFF667085u << false;
    }
    void statusVocabulary()
    {
        QFETCH(QString, status);
        QFETCH(int, tone);
        QFETCH(uint, color);
        QFETCH(bool, active);
        QCOMPARE(int(orderStatusTone(status)), tone);
        QCOMPARE(uint(orderStatusColor(status)), color);
        QCOMPARE(isActiveStatus(status), active);
        // The expected label is looked up under the key "order_status_" plus the status, which
        // ties the vocabulary to the translation keys: renaming a status means renaming its key
        // too.
        QCOMPARE(orderStatusLabel(status), core::tr(QStringLiteral("order_status_") + status));
    }

    // Delivered at 11:00 UTC on 5 March, seen at UTC+5.
    void orderWhen_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("tile");
        // The slot wins over the clock time in the date. The long text shows the whole slot after
        // the day, while the tile keeps just its start, the part before the dash.
        QTest::newRow("slot") << R"({"deliveryDate":"2024-03-05T11:00:00.000Z","deliveryTimeSlot":"16:00-17:00"})"
                              << "05.03 · 16:00-17:00" << "16:00";
        // Without a slot the time comes from the instant itself: 11:00 UTC plus five hours is
        // 16:00.
        QTest::newRow("time") << R"({"deliveryDate":"2024-03-05T11:00:00.000Z"})" << "05.03 · 16:00" << "16:00";
        // 19:00 UTC on 4 March is 00:00 on 5 March at UTC+5. Local midnight stands for a day with
        // no time chosen, so the day is shown alone and the tile stays empty.
        QTest::newRow("local midnight") << R"({"deliveryDate":"2024-03-04T19:00:00.000Z"})" << "05.03" << "";
        // The long text needs a date and is empty without one, even though a slot is there; the
        // tile can still show the slot's start.
        QTest::newRow("no date, slot") << R"({"deliveryTimeSlot":"16:00-17:00"})" << "" << "16:00";
        // With no dash to cut at, the whole trimmed slot serves as the tile's text.
        QTest::newRow("slot without dash") << R"({"deliveryDate":"2024-03-05T11:00:00Z","deliveryTimeSlot":" morning "})"
                                           << "05.03 · morning" << "morning";
        QTest::newRow("unreadable date") << R"({"deliveryDate":"soon"})" << "" << "";
    }
    void orderWhen()
    {
        QFETCH(QString, json);
        QFETCH(QString, when);
        QFETCH(QString, tile);
        LocalZone zone("UTC-5");  // POSIX sign: five hours ahead of UTC
        const QJsonObject order = QJsonDocument::fromJson(json.toUtf8()).object();
        // The namespace is spelled out because inside the class the plain name would find this
        // test slot, which hides the function under test. The same holds for the other slots named
        // after their function.
        QCOMPARE(orders::orderWhen(order), when);
        QCOMPARE(tileTime(order), tile);
    }

    // The linked customer's name comes first and the typed customerName is the fallback. A null
    // name inside the object counts as no name, and both sources are trimmed.
    void orderCustomer_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::newRow("object, trimmed") << R"({"customer":{"name":"  Ann "},"customerName":"Typed"})" << "Ann";
        QTest::newRow("object without name") << R"({"customer":{"name":null},"customerName":"Typed"})" << "Typed";
        QTest::newRow("no object") << R"({"customerName":" Typed "})" << "Typed";
        QTest::newRow("nothing") << R"({})" << "";
    }
    void orderCustomer()
    {
        QFETCH(QString, json);
        QFETCH(QString, name);
        QCOMPARE(orders::orderCustomer(QJsonDocument::fromJson(json.toUtf8()).object()), name);
    }

    void dayMonthNamesTheMonth()
    {
        // The month names are one comma-separated translation counted from zero, so May is at
        // index 4 and December at index 11.
        const QStringList months = core::tr(QStringLiteral("v3_months")).split(QLatin1Char(','));
        QCOMPARE(dayMonth(QDate(2024, 5, 5)), QStringLiteral("5 ") + months.at(4));
        QCOMPARE(dayMonth(QDate(2024, 12, 31)), QStringLiteral("31 ") + months.at(11));
    }

    // One rule for what is left to pay: refunded and failed payments do not count.
    void leftToPay_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("left");
        // 100000 less the 60000 that counts leaves 40000. Taking the refunded 20000 as paid would
        // give 20000.
        QTest::newRow("refunded left out") << R"({"total":100000,"payments":[{"amount":60000},{"amount":20000,"status":"refunded"}]})" << 40000.0;
        QTest::newRow("failed left out") << R"({"total":100000,"payments":[{"amount":30000,"status":"failed"},{"amount":20000}]})" << 80000.0;
        // The paid status settles the order by itself: the payments listed would leave 40000, yet
        // nothing is due.
        QTest::newRow("marked paid") << R"({"total":100000,"paymentStatus":"paid","payments":[{"amount":60000}]})" << 0.0;
        // 70000 and 50000 make 120000, more than the total. The result stops at zero and never
        // turns into a negative debt.
        QTest::newRow("overpaid") << R"({"total":100000,"payments":[{"amount":70000},{"amount":50000}]})" << 0.0;
        // Amounts may arrive as text, so "5000" has to count as the number 5000.
        QTest::newRow("no payments, text total") << R"({"total":"5000"})" << 5000.0;
        QTest::newRow("nothing") << R"({})" << 0.0;
    }
    void leftToPay()
    {
        QFETCH(QString, json);
        QFETCH(double, left);
        QCOMPARE(orders::leftToPay(QJsonDocument::fromJson(json.toUtf8()).object()), left);
    }

    // A payment shows its method's name: the one the server sent, else the
    // name of the method a payment still waiting in the queue names.
    void paymentMethodName_data()
    {
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("name");
        // The id here points to Card while the object says Cash, which proves that the sent name
        // wins over a lookup by id.
        QTest::newRow("sent by the server") << R"({"amount":5,"paymentMethod":{"name":"Cash"},"paymentMethodId":"pm-card"})" << "Cash";
        QTest::newRow("queued, known method") << R"({"amount":5,"paymentMethodId":"pm-card"})" << "Card";
        // An id missing from the known methods gives an empty name, not the raw id.
        QTest::newRow("queued, unknown method") << R"({"amount":5,"paymentMethodId":"pm-gone"})" << "";
        QTest::newRow("no method") << R"({"amount":5})" << "";
    }
    void paymentMethodName()
    {
        QFETCH(QString, payment);
        const QList<QJsonObject> methods{QJsonObject{{"id", "pm-cash"}, {"name", "Cash"}},
                                         QJsonObject{{"id", "pm-card"}, {"name", "Card"}}};
        // QTEST compares the result with the current row's value in the column called "name", so
        // that column needs no QFETCH.
        QTEST(orders::paymentMethodName(QJsonDocument::fromJson(payment.toUtf8()).object(), methods), "name");
    }

    void eventText_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("change") << R"({"eventType":"status_changed","fromStatus":"pending","toStatus":"confirmed"})"
                                << core::tr("order_status_pending") + " → " + core::tr("order_status_confirmed");
        // Without a fromStatus there is no arrow, just the new status. A note is trimmed and put
        // on a line of its own.
        QTest::newRow("change without from") << R"({"eventType":"status_changed","toStatus":"cancelled","note":" late "})"
                                             << core::tr("order_status_cancelled") + "\nlate";
        QTest::newRow("created") << R"({"eventType":"created"})" << core::tr("event_created");
        // A kind without a wording of its own is still readable: its underscores become spaces.
        QTest::newRow("other kind") << R"({"eventType":"courier_assigned_now"})" << "courier assigned now";
    }
    void eventText()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(orders::eventText(QJsonDocument::fromJson(json.toUtf8()).object()), text);
    }

    void mondayOfEveryWeekday()
    {
        const QDate monday(2024, 5, 13);
        // 13 May 2024 is a Monday, and the seven days from it on must all lead back to it. The
        // Sunday before, 12 May, belongs to the week of 6 May, as weeks end on Sunday.
        for (int i = 0; i < 7; ++i) QCOMPARE(mondayOf(monday.addDays(i)), monday);
        QCOMPARE(mondayOf(QDate(2024, 5, 12)), QDate(2024, 5, 6));
    }

    // Weeks are calendar weeks in local time, also across a change of
    // daylight saving time.
    void weekSpans_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("monday");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Monday 00:00 at UTC+5 is 19:00 UTC on the Sunday before. The end is the last millisecond
        // before the next Monday, so neighbouring weeks neither overlap nor leave a gap.
        QTest::newRow("UTC+5") << QByteArray("UTC-5") << QDate(2024, 5, 13) << "2024-05-12T19:00:00.000Z" << "2024-05-19T18:59:59.999Z";
        // The week starts at UTC+1 and ends at UTC+2, so it lasts 167 hours. Adding seven times 24
        // hours to the start would end it at 22:59:59.999 and take in an hour of the next Monday.
        QTest::newRow("Berlin, into summer time") << QByteArray("Europe/Berlin") << QDate(2024, 3, 25) << "2024-03-24T23:00:00.000Z"
                                                  << "2024-03-31T21:59:59.999Z";
        // The opposite case: the week starts at UTC+2 and ends at UTC+1, which makes 169 hours. A
        // fixed span of 168 would lose the last hour of Sunday.
        QTest::newRow("Berlin, out of summer time") << QByteArray("Europe/Berlin") << QDate(2024, 10, 21) << "2024-10-20T22:00:00.000Z"
                                                    << "2024-10-27T22:59:59.999Z";
    }
    void weekSpans()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, monday);
        QFETCH(QString, from);
        QFETCH(QString, to);
        LocalZone local(zone.constData());
        const WeekSpan span = weekSpan(monday);
        QCOMPARE(span.from, from);
        QCOMPARE(span.to, to);
    }

    // A Tuesday 01:00 local delivery whose UTC instant is still Monday.
    void dayOfAnOrderIsLocal()
    {
        LocalZone zone("UTC-5");
        const QJsonObject o = obj(R"({"deliveryDate":"2024-05-13T20:00:00.000Z"})");
        // 20:00 UTC plus five hours is 01:00 on the 14th. Taking the date from the UTC text would
        // put the order on the 13th, one column too early in the week.
        QCOMPARE(orderDay(o), std::optional<QDate>(QDate(2024, 5, 14)));
    }

    void weekTitles()
    {
        const QStringList months = core::tr(QStringLiteral("v3_months")).split(QLatin1Char(','));
        // A week inside one month names the month once, after both days. The week from 29 April
        // ends on 5 May, so there each day gets its own month; the year is written once at the
        // end.
        QCOMPARE(weekGridTitle(QDate(2024, 5, 13)), QStringLiteral("13–19 ") + months.at(4) + " 2024");
        QCOMPARE(weekGridTitle(QDate(2024, 4, 29)), QStringLiteral("29 ") + months.at(3) + " – 5 " + months.at(4) + " 2024");
        QCOMPARE(weekBarText(QDate(2024, 4, 29)), QStringLiteral("29.04 - 05.05"));
    }

    void orderHourAndNumber_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("hour");  // -1: none
        QTest::addColumn<QString>("shortNo");
        // The hour is the slot's first number, 7. The short number drops the prefix and the
        // leading zeros, so ORD-000123 becomes 123.
        QTest::newRow("slot") << R"({"deliveryTimeSlot":"7:30-8:30","number":"ORD-000123"})" << 7 << "№123";
        // "Morning" holds no hour, so the date decides: 09:30 UTC is 14:30 at UTC+5, hour 14. From
        // "12-05" the last group of digits is taken, which gives 5 and neither 12 nor 1205.
        QTest::newRow("word slot falls back to date") << R"({"deliveryTimeSlot":"Morning","deliveryDate":"2024-05-14T09:30:00Z","number":"12-05"})"
                                                      << 14 << "№5";
        // 19:00 UTC is local midnight, which means no hour is set, not hour 0. A number made of
        // zeros keeps one of them instead of becoming empty.
        QTest::newRow("midnight") << R"({"deliveryDate":"2024-05-13T19:00:00Z","number":"0000"})" << -1 << "№0";
        QTest::newRow("no digits") << R"({"number":"ABC"})" << -1 << "ABC";
    }
    void orderHourAndNumber()
    {
        QFETCH(QString, json);
        QFETCH(int, hour);
        QFETCH(QString, shortNo);
        LocalZone zone("UTC-5");
        const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
        // The rule returns an optional; -1 can stand for its absence in the table because it is
        // not a valid hour.
        QCOMPARE(orderHour(o).value_or(-1), hour);
        QCOMPARE(shortOrderNo(o), shortNo);
    }

    void hourRowsOfAWeek()
    {
        LocalZone zone("UTC-5");
        QList<std::optional<int>> plain;
        // The rows a week has anyway run from 9 to 19, eleven of them. Orders at 10 and 15 fall
        // inside that range and add nothing.
        for (int h = 9; h <= 19; ++h) plain << h;
        QCOMPARE(hourRows({obj(R"({"deliveryTimeSlot":"10:00-11"})"), obj(R"({"deliveryTimeSlot":"15:00"})")}), plain);
        // Hours outside 9 to 19 get a row when an order needs one. Here that is the row without an
        // hour for the midnight order, then 7, the usual eleven and 21, which makes 14; the unused
        // hours 8 and 20 are not filled in.
        const auto rows = hourRows({obj(R"({"deliveryTimeSlot":"7:30-8:30"})"), obj(R"({"deliveryTimeSlot":"21:00-22:00"})"),
                                    obj(R"({"deliveryDate":"2024-05-13T19:00:00Z"})")});
        QCOMPARE(rows.first(), std::optional<int>());
        QCOMPARE(rows.at(1), std::optional<int>(7));
        QCOMPARE(rows.last(), std::optional<int>(21));
        QCOMPARE(rows.size(), 14);
    }

    void dayListsSort()
    {
        LocalZone zone("UTC-5");
        // At UTC+5 the orders a to d fall on 14 May, with d at midnight and without a slot, and e
        // falls on the 15th. The slots of b and c name the same time, one without the leading
        // zero, to tell sorting by text from sorting by time.
        const QList<QJsonObject> week{
            obj(R"({"id":"a","deliveryDate":"2024-05-14T05:00:00Z","deliveryTimeSlot":"16:00-17:00"})"),
            obj(R"({"id":"b","deliveryDate":"2024-05-14T05:00:00Z","deliveryTimeSlot":"9:00-10:00"})"),
            obj(R"({"id":"c","deliveryDate":"2024-05-14T05:00:00Z","deliveryTimeSlot":"09:00-10:00"})"),
            obj(R"({"id":"d","deliveryDate":"2024-05-13T19:00:00Z"})"),
            obj(R"({"id":"e","deliveryDate":"2024-05-15T05:00:00Z"})"),
        };
        const auto ids = [](const QList<QJsonObject>& l) {
            QStringList out;
            for (const QJsonObject& o : l) out << o.value("id").toString();
            return out;
        };
        // The calendar's list follows the slot as text: "09:00" comes before "16:00", and "9:00"
        // goes last because the character 9 is greater than 1. The order without a slot lands
        // between a and b.
        QCOMPARE(ids(calendarDayOrders(week, QDate(2024, 5, 14))), QStringList({"c", "a", "d", "b"}));
        // This list follows the time instead: midnight first, then b and c, both at nine and in
        // the order given, then 16:00. The two functions are not interchangeable.
        QCOMPARE(ids(ordersOfDay(week, QDate(2024, 5, 14))), QStringList({"d", "b", "c", "a"}));
        // The whole week at once: each day as above; a day past the week is left out.
        const auto byDay = ordersByDay(week + QList<QJsonObject>{obj(R"({"id":"f","deliveryDate":"2024-05-20T05:00:00Z"})")}, QDate(2024, 5, 13));
        QCOMPARE(byDay.size(), 7);
        // Grouping the week in one pass must give the same lists, in the same order, as asking for
        // each day separately, so a change to the sorting has to reach both functions.
        for (int i = 0; i < 7; ++i) QCOMPARE(ids(byDay.at(i)), ids(ordersOfDay(week, QDate(2024, 5, 13).addDays(i))));
        QCOMPARE(ids(byDay.at(2)), QStringList({"e"}));
        // A column keeps the orders of its status, which drops w, and sorts them by delivery date.
        // The undated x goes last although it came first in the input.
        QCOMPARE(ids(columnOrders({obj(R"({"id":"x","status":"pending"})"), obj(R"({"id":"y","status":"pending","deliveryDate":"2024-05-15T05:00:00Z"})"),
                                   obj(R"({"id":"z","status":"pending","deliveryDate":"2024-05-14T05:00:00Z"})"), obj(R"({"id":"w","status":"delivered"})")},
                                  "pending")),
                 QStringList({"z", "y", "x"}));
    }

    void kanbanColumns()
    {
        // The width does not simply scale: 273.6 at 1440 would shrink to 190 at 1000, but the
        // column is expected to stay at 264 there.
        QCOMPARE(kanbanColumnWidth(1440), 273.6);
        QCOMPARE(kanbanColumnWidth(1000), 264.0);
    }

    void listQueries_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("held");
        QTest::addColumn<QVariantMap>("query");
        // The page follows from the number of orders already held: 0 asks for page 1. "open" is
        // not a status of its own and turns into the openOnly flag, sent as text, while other
        // filters go out as status.
        QTest::newRow("open") << "open" << "" << 0 << QVariantMap{{"page", 1}, {"limit", 30}, {"openOnly", "true"}};
        // 60 held orders are two full pages of 30, so page 3 comes next. A search of blanks is
        // left out of the query altogether.
        QTest::newRow("delivered, page 3") << "delivered" << "  " << 60
                                           << QVariantMap{{"page", 3}, {"limit", 30}, {"status", "delivered"}};
        // 35 is not a multiple of the limit. Whole division gives 1, so page 2 is asked for again
        // and not page 3, which would skip orders.
        QTest::newRow("search trimmed") << "open" << " rose " << 35 << QVariantMap{{"page", 2}, {"limit", 30}, {"openOnly", "true"}, {"q", "rose"}};
    }
    void listQueries()
    {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(int, held);
        QFETCH(QVariantMap, query);
        QCOMPARE(listQuery(filter, search, held), query);
    }

    // An order is shown under a filter only when it matches it, whoever put
    // it in the list: its status, delivery day and customer count; the
    // search, the page and the limit are the server's to apply.
    void orderMatchesItsList_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QVariantMap>("query");
        QTest::addColumn<bool>("matches");
        // The week's bounds are computed while the table is being built, so the zone must be set
        // here too. This guard ends with the function, which is why the body sets the same zone
        // again.
        const LocalZone zone("UTC");
        const WeekSpan week = weekSpan(QDate(2024, 5, 13));
        const QVariantMap inWeek{{"deliveryDateFrom", week.from}, {"deliveryDateTo", week.to}, {"limit", 100}};
        // This query also carries q=rose and page 2. The orders below mention no rose and are
        // still expected to match, so those keys must not take part in the check.
        const QVariantMap open = listQuery("open", "rose", 30);
        QTest::newRow("pending under open") << R"({"id":"a","status":"pending"})" << open << true;
        QTest::newRow("in delivery under open") << R"({"id":"a","status":"in_delivery"})" << open << true;
        QTest::newRow("delivered under open") << R"({"id":"a","status":"delivered"})" << open << false;
        QTest::newRow("cancelled under open") << R"({"id":"a","status":"cancelled"})" << open << false;
        QTest::newRow("delivered under delivered") << R"({"id":"a","status":"delivered"})" << listQuery("delivered", {}, 0) << true;
        QTest::newRow("pending under delivered") << R"({"id":"a","status":"pending"})" << listQuery("delivered", {}, 0) << false;
        QTest::newRow("undated under no date") << R"({"id":"a","status":"pending","deliveryDate":null})" << undatedQuery() << true;
        QTest::newRow("dated under no date") << R"({"id":"a","status":"pending","deliveryDate":"2024-05-14T11:00:00.000Z"})" << undatedQuery() << false;
        // The query for undated orders asks for open ones as well: a delivered order fails it
        // despite having no date.
        QTest::newRow("undated, done, under no date") << R"({"id":"a","status":"delivered"})" << undatedQuery() << false;
        // Both ends of the week belong to it. The week query names no status, so a cancelled order
        // matches as well.
        QTest::newRow("first millisecond of the week") << R"({"id":"a","status":"cancelled","deliveryDate":"2024-05-13T00:00:00.000Z"})" << inWeek << true;
        QTest::newRow("last millisecond of the week") << R"({"id":"a","deliveryDate":"2024-05-19T23:59:59.999Z"})" << inWeek << true;
        QTest::newRow("the week before") << R"({"id":"a","deliveryDate":"2024-05-12T23:59:59.999Z"})" << inWeek << false;
        QTest::newRow("the week after") << R"({"id":"a","deliveryDate":"2024-05-20T00:00:00Z"})" << inWeek << false;
        // A query with date bounds rejects an order without a date, so such an order cannot turn
        // up in a week.
        QTest::newRow("undated under a week") << R"({"id":"a","status":"pending"})" << inWeek << false;
        const QVariantMap ann{{"customerId", "c1"}, {"limit", 50}};
        QTest::newRow("the customer's by id") << R"({"id":"a","customerId":"c1"})" << ann << true;
        QTest::newRow("the customer's by its object") << R"({"id":"a","customer":{"id":"c1","name":"Ann"}})" << ann << true;
        QTest::newRow("another customer's") << R"({"id":"a","customerId":"c2","customer":{"id":"c2"}})" << ann << false;
        // An order still waiting in the queue and carrying no customer id is known not to be
        // linked, so it stays out of a customer's list.
        QTest::newRow("taken here without a customer") << R"({"id":"local-7","customerName":"Walk-in","_queued":true})" << ann << false;
        // A record that is not queued and names no customer id gets the benefit of the doubt and
        // stays in the list, since nothing in it contradicts the query.
        QTest::newRow("the server's naming none") << R"({"id":"o7","customer":{"name":"Ann"}})" << ann << true;
    }
    void orderMatchesItsList()
    {
        QFETCH(QString, order);
        QFETCH(QVariantMap, query);
        QFETCH(bool, matches);
        const LocalZone zone("UTC");
        const QJsonObject o = QJsonDocument::fromJson(order.toUtf8()).object();
        // A row whose JSON failed to parse would become an empty order and could pass the false
        // rows for the wrong reason.
        QVERIFY(!o.isEmpty());
        QCOMPARE(matchesQuery(o, query), matches);
        // The same order goes in twice, so the filter must keep both or neither; it does not merge
        // duplicates.
        QCOMPARE(matchingQuery({o, o}, query).size(), matches ? 2 : 0);
    }

    // ---- The new order's body ------------------------------------------------------------

    void payloadOfAPlainCart()
    {
        till::Cart cart;
        auto rose = tilltest::item("v1", 25000, "Rose");
        rose->variantName = QStringLiteral("Red");
        cart.add(rose, 1.5);
        OrderInputs in;
        in.locationId = "loc-1";
        // A name of blanks counts as not entered and must leave no key in the body, whereas the
        // phone and the slot below lose their outer spaces and are sent.
        in.customerName = "  ";
        in.customerPhone = " +998 90 ";
        in.address = "";
        in.timeSlot = " 16:00-17:00 ";
        in.courierId = QString();
        in.source = QStringLiteral("Instagram");
        const QJsonObject body = orderPayload(cart, in);
        QCOMPARE(body.value("channel").toString(), QStringLiteral("manual"));
        // Fields that were not filled in are absent, not sent as null or empty text. A new key
        // that is added unconditionally to the body belongs in this list, or the check will not
        // notice it.
        for (const char* absent : {"customerId", "customerName", "deliveryAddress", "deliveryDate", "courierId", "discount",
                                   "customTotal", "groupPrices", "payments", "recipientName", "cardText", "notes"})
            QVERIFY2(!body.contains(QLatin1String(absent)), absent);
        QCOMPARE(body.value("customerPhone").toString(), QStringLiteral("+998 90"));
        QCOMPARE(body.value("deliveryTimeSlot").toString(), QStringLiteral("16:00-17:00"));
        QCOMPARE(body.value("source").toString(), QStringLiteral("Instagram"));
        const QJsonObject line = body.value("items").toArray().first().toObject();
        QCOMPARE(line.value("productName").toString(), QStringLiteral("Rose"));
        QCOMPARE(line.value("variantName").toString(), QStringLiteral("Red"));
        QCOMPARE(line.value("quantity").toDouble(), 1.5);
        QCOMPARE(line.value("unitPrice").toDouble(), 25000.0);
        QVERIFY(!line.contains("groupLabel"));
    }

    void payloadCustomerLink_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<bool>("linked");
        QTest::newRow("known") << R"({"id":"c-1","name":"Ann"})" << true;
        // A customer made offline has an id that exists on this device alone, so the body must not
        // send it as a link.
        QTest::newRow("made offline") << R"({"id":"local-1","_local":true})" << false;
        QTest::newRow("null id") << R"({"id":null})" << false;
    }
    void payloadCustomerLink()
    {
        QFETCH(QString, customer);
        QFETCH(bool, linked);
        till::Cart cart;
        cart.add(tilltest::item("v1", 100));
        cart.setCustomer(QJsonDocument::fromJson(customer.toUtf8()).object());
        const QJsonObject body = orderPayload(cart, OrderInputs{.locationId = "l"});
        QCOMPARE(body.contains("customerId"), linked);
    }

    void payloadMoneyAndDay()
    {
        LocalZone zone("UTC-5");
        till::Cart cart;
        cart.add(tilltest::item("v1", 1200));
        // The second argument tells a percentage from an amount: false takes off 100 in money,
        // true would take off 100 percent.
        cart.setDiscount(100, false);
        cart.setFinalTotal(900);
        OrderInputs in;
        in.locationId = "l";
        in.deliveryDay = QDate(2024, 5, 14);
        in.payments = QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 300}}};
        const QJsonObject body = orderPayload(cart, in);
        QCOMPARE(body.value("discount").toDouble(), 100.0);
        // The customer pays 900 in the end, but the body carries the price before the discount:
        // 900 + 100 = 1000. Sending 900 next to the discount would take the 100 off twice.
        QCOMPARE(body.value("customTotal").toDouble(), 1000.0);
        // The chosen day is sent as its local midnight in UTC: 14 May 00:00 at UTC+5 is 19:00 on
        // the 13th. Read back by the rules above, that means a day without a time.
        QCOMPARE(body.value("deliveryDate").toString(), QStringLiteral("2024-05-13T19:00:00.000Z"));
        QCOMPARE(body.value("payments").toArray().size(), 1);
    }

    void payloadBouquetComposition()
    {
        till::Cart cart;
        cart.addBouquet(tilltest::roseListing());
        const till::CartLinePtr line = cart.lines().first();
        cart.setQty(line, 2);
        QJsonObject item = orderPayload(cart, OrderInputs{.locationId = "l"}).value("items").toArray().first().toObject();
        QCOMPARE(item.value("bouquetListingId").toString(), QStringLiteral("L1"));
        // An unchanged bouquet is named by its listing alone. The parts are listed once they
        // differ from it, and a bouquet line has no variant of its own.
        QVERIFY(!item.contains("composition"));
        QVERIFY(!item.contains("variantId"));
        // Changing the parts makes the body carry a composition. A part set to 0 is left out of
        // it, and the 7 is sent as set, not multiplied by the two bouquets on the line.
        cart.setPartQty(line, line->parts->at(0), 7);
        cart.setPartQty(line, line->parts->at(1), 0);
        item = orderPayload(cart, OrderInputs{.locationId = "l"}).value("items").toArray().first().toObject();
        const QJsonArray composition = item.value("composition").toArray();
        QCOMPARE(composition.size(), 1);
        QCOMPARE(composition.first().toObject().value("quantity").toDouble(), 7.0);
        QCOMPARE(item.value("quantity").toDouble(), 2.0);
    }

    // An order taken while the server is away waits as the body the form
    // sent, without the server's figures: every screen shows the total the
    // form showed, however the cart came to it, the lines' amounts and how
    // much of it the advance paid.
    void queuedOrderShowsTheFormsTotal_data()
    {
        QTest::addColumn<QString>("cart");
        QTest::addColumn<double>("advance");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("paymentStatus");
        // 25000 × 1.5 = 37500, plus 10000 makes 47500.
        QTest::newRow("lines") << "lines" << 0.0 << 47500.0 << "unpaid";
        QTest::newRow("discount in percent") << "percent" << 50000.0 << 90000.0 << "partial";
        // The two percentages add up to 15 and take 15000 off 100000. Applied one after the other
        // they would give 85500.
        QTest::newRow("discount and a customer's own") << "personal" << 0.0 << 85000.0 << "unpaid";
        QTest::newRow("final total") << "final" << 900.0 << 900.0 << "paid";
        // The price set by hand replaces the 1200 of the lines, and the discount then applies to
        // it: 2000 less 10 percent is 1800.
        QTest::newRow("price set by hand") << "custom" << 0.0 << 1800.0 << "unpaid";
        // The pinned 4000 stands in for the group's 3000 + 2000, and the line outside the group
        // adds 1000.
        QTest::newRow("pinned group price") << "pinned" << 0.0 << 5000.0 << "unpaid";
        // 333.33 × 3 = 999.99, which is rounded to whole money, 1000.
        QTest::newRow("amount rounded") << "fraction" << 0.0 << 1000.0 << "unpaid";
        QTest::newRow("bouquets") << "bouquet" << 0.0 << 1200.0 << "unpaid";
    }
    void queuedOrderShowsTheFormsTotal()
    {
        QFETCH(QString, cart);
        QFETCH(double, advance);
        QFETCH(double, total);
        QFETCH(QString, paymentStatus);
        till::Cart form;
        if (cart == "lines") {
            form.add(tilltest::item("v1", 25000, "Rose"), 1.5);
            form.add(tilltest::item("v2", 10000, "Tulip"), 1);
        } else if (cart == "percent" || cart == "personal") {
            form.add(tilltest::item("v1", 5000, "Rose"), 20);
            form.setDiscount(10, true);
            if (cart == "personal") form.setCustomer(obj(R"({"id":"c1","personalDiscount":5})"));
        } else if (cart == "final") {
            form.add(tilltest::item("v1", 1200));
            form.setDiscount(100, false);
            form.setFinalTotal(900);
        } else if (cart == "custom") {
            form.add(tilltest::item("v1", 1200));
            form.setCustomTotal(2000);
            form.setDiscount(10, true);
        } else if (cart == "pinned") {
            form.add(tilltest::item("v1", 3000));
            // The order of calls matters: addGroup gathers the lines already in the cart, so the
            // third one, added later, stays outside the pinned price.
            form.add(tilltest::item("v2", 2000));
            form.addGroup("Bouquet");  // the two lines go to "Bouquet 1"
            form.add(tilltest::item("v3", 1000));
            form.setGroupPrice("Bouquet 1", 4000);
        } else if (cart == "fraction") {
            form.add(tilltest::item("v1", 333.33), 3);
        } else {
            form.addBouquet(tilltest::roseListing());
            form.setQty(form.lines().first(), 2);
        }
        // The form's own total is checked first, so a failure here points to the cart and one
        // further down to the body or to shownOrder.
        QCOMPARE(form.total(), total);
        OrderInputs in{.locationId = "l"};
        if (advance > 0) in.payments = QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", advance}}};
        QJsonObject queued = orderPayload(form, in);
        // The id and the _queued mark turn the plain body into an order that waits in the queue,
        // the form in which the screens meet it.
        queued.insert("id", "local-1");
        queued.insert("_queued", true);

        const QJsonObject shown = shownOrder(queued);
        QCOMPARE(shown.value("total").toDouble(), total);
        QCOMPARE(shown.value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(shown.value("paymentStatus").toString(), paymentStatus);
        QCOMPARE(orders::leftToPay(shown), std::max(0.0, total - advance));
        const QJsonArray items = shown.value("items").toArray();
        // The comparison below pairs lines by position, so the body must keep the cart's lines in
        // the cart's order.
        QCOMPARE(items.size(), form.lines().size());
        for (qsizetype i = 0; i < items.size(); ++i)
            QCOMPARE(items.at(i).toObject().value("total").toDouble(), form.lines().at(i)->amount());
        // What the body already says stays as it is.
        QCOMPARE(shown.value("payments"), queued.value("payments"));
        // Applying the rule to its own result changes nothing, so an order that has already been
        // through it can pass through again without a second discount or a different total.
        QCOMPARE(shownOrder(shown), shown);
    }

    // An order the server knows, changed while the server is away: laid
    // over the server's record, the editor's lines carry no amounts, and the
    // order is shown at the price the server will count from them (the
    // form's way: groups and their pinned prices, a price set by hand, the
    // discount), so what is left to pay follows the new lines. A change that
    // leaves the lines alone keeps the server's figures.
    void queuedEditShowsTheNewPrice_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("paymentStatus");
        QTest::addColumn<double>("left");
        const QString roses = R"("items":[{"id":"it1","productId":"p1","variantId":"v1","productName":"Roses","unitPrice":5000,"quantity":19,"total":95000}])";
        // 95000 + 20000 = 115000, and with 50000 paid 65000 is left.
        QTest::newRow("line added") << R"({"total":95000,"paymentStatus":"partial",)" + roses + "}"
                                    << "add" << 50000.0 << 115000.0 << "partial" << 65000.0;
        // The record says paid, but for the old lines. The status has to be worked out again,
        // because leftToPay would otherwise stop at "paid" and show nothing due instead of 20000.
        QTest::newRow("line added to a paid order") << R"({"total":95000,"paymentStatus":"paid",)" + roses + "}"
                                                    << "add" << 95000.0 << 115000.0 << "partial" << 20000.0;
        QTest::newRow("line removed") << R"({"total":115000,"paymentStatus":"partial",
                                          "items":[{"productId":"p1","variantId":"v1","productName":"Roses","unitPrice":5000,"quantity":19,"total":95000},
                                                   {"productId":"p2","variantId":"v2","productName":"Tulips","unitPrice":20000,"quantity":1,"total":20000}]})"
                                      << "drop" << 50000.0 << 95000.0 << "partial" << 45000.0;
        // The discount is in the record and not in the editor's body, and still applies after the
        // edit: 100000 + 20000 - 5000 = 115000.
        QTest::newRow("discount kept") << R"({"total":95000,"discount":5000,"paymentStatus":"partial",
                                          "items":[{"productId":"p1","variantId":"v1","productName":"Roses","unitPrice":5000,"quantity":20,"total":100000}]})"
                                       << "add" << 50000.0 << 115000.0 << "partial" << 65000.0;
        // The added line has no group, so it falls outside the pinned price: 4000 + 1000 + 20000 =
        // 25000. Adding up the lines as they are would give 26000.
        QTest::newRow("pinned group price") << R"({"total":5000,"groupPrices":{"Bouquet 1":4000},"paymentStatus":"paid",
                                               "items":[{"productId":"p1","variantId":"v1","productName":"Rose","unitPrice":3000,"quantity":1,"groupLabel":"Bouquet 1","total":3000},
                                                        {"productId":"p3","variantId":"v3","productName":"Fern","unitPrice":2000,"quantity":1,"groupLabel":"Bouquet 1","total":2000},
                                                        {"productId":"p4","variantId":"v4","productName":"Card","unitPrice":1000,"quantity":1,"total":1000}]})"
                                            << "add" << 5000.0 << 25000.0 << "partial" << 20000.0;
        // A price set by hand does not move with the lines: 2000 less 200 stays 1800 although
        // tulips were added.
        QTest::newRow("price set by hand") << R"({"total":1800,"customTotal":2000,"discount":200,"paymentStatus":"partial",)" + roses + "}"
                                           << "add" << 1000.0 << 1800.0 << "partial" << 800.0;
        // The record's 90000 differs on purpose from the 95000 of its lines. A recount would show
        // 95000, so the row proves that none takes place.
        QTest::newRow("lines left alone") << R"({"total":90000,"paymentStatus":"partial",)" + roses + "}"
                                          << "status" << 50000.0 << 90000.0 << "partial" << 40000.0;
    }
    void queuedEditShowsTheNewPrice()
    {
        QFETCH(QString, record);
        QFETCH(QString, change);
        QFETCH(double, paid);
        QFETCH(double, total);
        QFETCH(QString, paymentStatus);
        QFETCH(double, left);
        QJsonObject known = QJsonDocument::fromJson(record.toUtf8()).object();
        QVERIFY(!known.isEmpty());
        known.insert("id", "o1");
        known.insert("status", "confirmed");
        // The payment has no status, so it counts in full towards what has been paid.
        known.insert("payments", QJsonArray{QJsonObject{{"amount", paid}, {"paymentMethod", QJsonObject{{"name", "Cash"}}}}});
        // A change of status alone sends no items, and that absence is what marks the lines as
        // untouched.
        QJsonObject body{{"status", "in_delivery"}};
        if (change != "status") {
            QList<EditLine> lines = editLines(known);
            if (change == "add") {
                // The quantity is not set here, and the added line is later expected to total
                // 20000, so a new line has to start with a quantity of 1.
                EditLine tulips;
                tulips.productId = "p2";
                tulips.variantId = "v2";
                tulips.productName = "Tulips";
                tulips.price = 20000;
                lines.append(tulips);
            } else {
                lines.removeLast();
            }
            body = editBody(editFields(known), lines);
        }
        // The queued change takes the shape of the request it will become. Its path has to name
        // the same order as the record for the overlay to lay the body over it.
        const QJsonObject queued{{"id", "q1"}, {"method", "PATCH"}, {"path", "/orders/o1"}, {"body", body}};
        const QJsonObject overlaid = core::offline::overlay({queued}, "/orders/o1", known).toObject();
        QCOMPARE(overlaid.value("_queued"), QJsonValue(true));

        const QJsonObject shown = shownOrder(overlaid);
        QCOMPARE(shown.value("total").toDouble(), total);
        QCOMPARE(shown.value("paymentStatus").toString(), paymentStatus);
        QCOMPARE(orders::leftToPay(shown), left);
        QCOMPARE(shown.value("payments"), known.value("payments"));
        double lines = 0;
        for (const QJsonValue& item : shown.value("items").toArray()) {
            const QJsonObject line = item.toObject();
            // A line shows its own price times quantity even where a pinned group, a hand-set
            // price or a discount makes the order's total differ from the sum of the lines.
            QCOMPARE(line.value("total").toDouble(), line.value("unitPrice").toDouble() * line.value("quantity").toDouble());
            lines += line.value("total").toDouble();
        }
        if (change == "add") QCOMPARE(shown.value("items").toArray().last().toObject().value("total").toDouble(), 20000.0);
        // With no items the loop above would compare nothing and pass, so the sum must show that
        // there were lines to check.
        QVERIFY(lines > 0);
        QCOMPARE(shownOrder(shown), shown);
    }

    // ---- The editor's body --------------------------------------------------------------------

    // An order's price and quantity from the server are held within the
    // business's maximum before they become whole units.
    void editorBoundsServerNumbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("price");
        QTest::addColumn<double>("quantity");
        // Converting a double beyond the range of qint64 is undefined in C++, so the limit must be
        // applied while the price is still a double.
        QTest::newRow("1e300") << "1e300" << qint64(core::kMaxMoney) << core::kMaxQuantity;
        QTest::newRow("-1e300") << "-1e300" << -qint64(core::kMaxMoney) << -core::kMaxQuantity;
        QTest::newRow("1e300 as text") << R"("1e300")" << qint64(core::kMaxMoney) << core::kMaxQuantity;
        // Text that reads as infinity or as no number becomes 0, not the maximum: clamping is for
        // real numbers that are too large.
        QTest::newRow("infinity as text") << R"("inf")" << qint64(0) << 0.0;
        QTest::newRow("not a number as text") << R"("nan")" << qint64(0) << 0.0;
    }
    void editorBoundsServerNumbers()
    {
        QFETCH(QString, value);
        QFETCH(qint64, price);
        QFETCH(double, quantity);
        // The row's value replaces both %1 marks as raw JSON, so quotes within the value decide
        // whether the server's number arrives as a number or as text.
        const QJsonObject order = obj(QStringLiteral(R"({"id":"o1","items":[{"productName":"Roses","unitPrice":%1,"quantity":%1}]})")
                                          .arg(value)
                                          .toUtf8());
        const QList<EditLine> lines = editLines(order);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().price, price);
        QCOMPARE(lines.first().quantity, quantity);
        // The price that would be sent is the clamped one as well, so the original value does not
        // get past the limit through unitPrice().
        QCOMPARE(lines.first().unitPrice(), double(price));
    }

    void editorKeepsWhatItDoesNotEdit()
    {
        const QJsonObject order = obj(R"({"id":"o1","customerName":"Ann","recipientName":"Bob","deliveryTimeSlot":"10-11",
            "deliveryAddress":"Main 1","courierId":"k9","deliveryDate":"2024-05-14T11:00:00Z",
            "items":[{"productId":"p1","variantId":"v1","productName":"Roses","unitPrice":"1000","quantity":1.5,"total":1500,
                      "lineNote":"no ribbon","groupLabel":"Bride","bouquetListingId":"L1","composition":[{"variantId":"s","quantity":3}]},
                     {"productName":"Card","unitPrice":500,"quantity":1},
                     {"id":"it-3","product":{"id":"p3","imageUrl":"p3.jpg"},"productId":"p3","productName":"Peony","unitPrice":1499.5,"quantity":2,"total":2999}]})");
        EditFields fields = editFields(order);
        QList<EditLine> lines = editLines(order);
        QCOMPARE(lines.first().quantity, 1.5);
        QCOMPARE(lines.first().price, qint64(1000));
        // The blanks are not treated alike: an empty name leaves customerName out of the body,
        // while an empty recipient is sent as an explicit null, which clears it.
        fields.name = " ";
        fields.recipient = "";
        fields.slot = " ";
        // Switching delivery off blanks the address in the body, yet fields keeps the text, so
        // switching it on again at the end brings back "Main 1".
        fields.delivery = false;
        lines[1].quantity = 2;
        const QJsonObject body = editBody(fields, lines);
        QVERIFY(!body.contains("customerName"));
        QVERIFY(body.value("recipientName").isNull());
        QCOMPARE(body.value("deliveryTimeSlot").toString(), QString());
        QCOMPARE(body.value("deliveryAddress").toString(), QString());
        QCOMPARE(body.value("courierId").toString(), QStringLiteral("k9"));
        // The editor does not own these values. Sending them from a form that may be out of date
        // could overwrite a status or a payment changed elsewhere.
        for (const char* never : {"status", "payments", "total", "discount", "courierCollectsPayment"}) QVERIFY(!body.contains(QLatin1String(never)));
        // The first line was not touched. The details the editor does not edit must come through,
        // while its total is dropped because the amount follows from price and quantity.
        const QJsonObject kept = body.value("items").toArray().at(0).toObject();
        QCOMPARE(kept.value("quantity").toDouble(), 1.5);
        QCOMPARE(kept.value("lineNote").toString(), QStringLiteral("no ribbon"));
        QCOMPARE(kept.value("groupLabel").toString(), QStringLiteral("Bride"));
        QCOMPARE(kept.value("bouquetListingId").toString(), QStringLiteral("L1"));
        QCOMPARE(kept.value("composition").toArray().size(), 1);
        QVERIFY(!kept.contains("total"));
        const QJsonObject changed = body.value("items").toArray().at(1).toObject();
        QCOMPARE(changed.value("quantity").toDouble(), 2.0);
        QVERIFY(!changed.contains("productId"));
        QVERIFY(!changed.contains("total"));
        // An untouched fractional price is sent as it is, without the line's
        // server-made fields; a typed price is the field's whole number.
        QCOMPARE(lines.at(2).price, qint64(1500));
        const QJsonObject peony = body.value("items").toArray().at(2).toObject();
        // Comparing the whole object also proves that the line's id, its product object and its
        // total are gone.
        QCOMPARE(peony, obj(R"({"productId":"p3","productName":"Peony","unitPrice":1499.5,"quantity":2})"));
        // A typed price goes in two steps: set price and drop keptPrice, the exact figure from the
        // server. After that the body takes the whole number, 1450.
        lines[2].price = 1450;
        lines[2].keptPrice.reset();
        QCOMPARE(lineBody(lines.at(2)).value("unitPrice").toDouble(), 1450.0);
        fields.delivery = true;
        QCOMPARE(editBody(fields, lines).value("deliveryAddress").toString(), QStringLiteral("Main 1"));
    }

    void editorPriceText()
    {
        // Characters other than digits are dropped and the rest is grouped by thousands: 1500a0
        // becomes 15000. Text without digits and a plain zero both give an empty field.
        QCOMPARE(priceText("1500a0"), QStringLiteral("15 000"));
        QCOMPARE(priceText("abc"), QString());
        QCOMPARE(priceText("0"), QString());
    }

    void editorPickedDayKeepsTheTime()
    {
        const QDateTime before(QDate(2024, 3, 5), QTime(16, 0));
        QCOMPARE(withDay(before, QDate(2024, 3, 7)), QDateTime(QDate(2024, 3, 7), QTime(16, 0)));
        // With no earlier moment to take the time from, the picked day starts at midnight, which
        // the calendar rules read as a day without a time.
        QCOMPARE(withDay(std::nullopt, QDate(2024, 3, 7)), QDateTime(QDate(2024, 3, 7), QTime(0, 0)));
    }
};

KESTROVA_TEST_GUILESS(OrderRulesTest)

#include "test_order_rules.moc"
