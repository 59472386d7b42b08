// The rules of the expense screens: days in the API's and the user's form,
// the desktop month and its menu, the category names, and the form's body.

#include "core/formatting.h"
#include "core/ui_language.h"
#include "sales/expense_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace sales;

namespace {
// Text that does not parse, or is not an object, gives an empty object here, so a slip in a
// literal shows up as missing keys in the comparison and not as a parse error.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
// The brackets make any JSON value a valid document, and first() takes the value out again, so
// objects, lists and plain values can all be passed.
QJsonValue val(const char* json) { return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().first(); }
}  // namespace

// These tests call value functions and the draft directly, with no store, server or window. A slot
// ending in _data fills the table for the slot of the same name, which runs once per row; the
// column names must match the names in QFETCH.
class ExpenseRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The month label expected below is in English, so the language has to be set before any test
    // runs.
    void initTestCase() { core::setUiLanguage(QStringLiteral("en")); }

    void days()
    {
        QCOMPARE(core::isoDay(QDate(2020, 3, 5)), QString("2020-03-05"));
        QCOMPARE(core::dottedDay(QDate(2020, 3, 5)), QString("05.03.2020"));
        // A year below 1000 is written without a leading zero.
        QCOMPARE(core::isoDay(QDate(987, 12, 31)), QString("987-12-31"));
    }

    void months_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Each row gives a day, then the first and last day of its month. The December row starts
        // from the last day, so a range that slipped into the next year would fail.
        QTest::newRow("leap February") << QDate(2024, 2, 17) << "2024-02-01" << "2024-02-29";
        QTest::newRow("February") << QDate(2023, 2, 1) << "2023-02-01" << "2023-02-28";
        QTest::newRow("December") << QDate(2023, 12, 31) << "2023-12-01" << "2023-12-31";
    }
    void months()
    {
        QFETCH(QDate, day);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const MonthRange range = monthRange(day);
        QCOMPARE(range.from, from);
        QCOMPARE(range.to, to);
        // The list query is given the day itself and must arrive at the same bounds as monthRange.
        const core::ApiQuery q = expenseMonthQuery("L1", "income", day, QString(), 1);
        QCOMPARE(q.value("from").toString(), from);
        QCOMPARE(q.value("to").toString(), to);
    }

    void monthMenuCrossesTheYear()
    {
        // The menu runs backwards from the month of the given day: January 2025 comes first,
        // December 2024 second, and the twelfth entry is eleven months back, February 2024.
        const QList<QDate> menu = monthMenu(QDate(2025, 1, 20));
        QCOMPARE(menu.size(), 12);
        QCOMPARE(menu.first(), QDate(2025, 1, 1));
        QCOMPARE(menu[1], QDate(2024, 12, 1));
        QCOMPARE(menu.last(), QDate(2024, 2, 1));
        QCOMPARE(monthLabel(menu.last()), QString("February 2024"));
        // March would be the third name, "c", yet the label shows the number 3: a list without
        // twelve names is not used even for the months it reaches.
        QCOMPARE(monthLabel(QDate(2024, 3, 1), "a,b,c"), QString("3 2024"));
    }

    void queries()
    {
        // Every category, and no location: neither is sent (null values are dropped).
        const core::ApiQuery all = expenseMonthQuery(QString(), "expense", QDate(2024, 2, 1), QString(), 2);
        QVERIFY(!all.value("category").isValid());
        QVERIFY(!all.value("locationId").isValid());
        QCOMPARE(all.value("page").toInt(), 2);
        QCOMPARE(all.value("limit").toInt(), 200);
        QCOMPARE(expenseMonthQuery("L1", "expense", QDate(2024, 2, 1), "Rent", 1).value("category").toString(), QString("Rent"));
        const core::ApiQuery page = expensePageQuery("L1", "income", 3);
        // The paged list asks for 40 records at a time, while the month query above asks for 200.
        QCOMPARE(page.value("limit").toInt(), 40);
        QCOMPARE(page.value("type").toString(), QString("income"));
        QCOMPARE(expenseSummaryQuery("L1", QDate(2024, 2, 17)).value("from").toString(), QString("2024-02-01"));
    }

    void categories_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("names");
        // The category is taken first and the name stands in when it is missing or null; the entry
        // with neither is dropped, so four entries give three names.
        QTest::newRow("maps") << R"([{"category":"Rent"},{"name":"Water"},{"category":null,"name":"Taxi"},{"id":1}])"
                              << QStringList{"Rent", "Water", "Taxi"};
        QTest::newRow("texts") << R"(["Rent","",3])" << QStringList{"Rent", "3"};
        // An object around the list is not unwrapped here, whereas expenseRows below does read
        // "data".
        QTest::newRow("not a list") << R"({"data":["Rent"]})" << QStringList{};
    }
    void categories()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, names);
        QCOMPARE(categoryNames(val(answer.toUtf8().constData())), names);
    }

    void suggestions()
    {
        QStringList many;
        for (int i = 0; i < 20; ++i) many << QStringLiteral("Cat %1").arg(i);
        // With nothing typed, the 20 names are cut to 16.
        QCOMPARE(categorySuggestions(many, QString()).size(), 16);
        // The typed text is trimmed and matched anywhere in the name without regard to case, so "
        // AR " finds the "ar" in Parking.
        QCOMPARE(categorySuggestions({"Rent", "Parking", "Water"}, " AR "), (QStringList{"Parking"}));
        QCOMPARE(categorySuggestions({"Rent", "Parking"}, "nt"), (QStringList{"Rent"}));
    }

    // New records send their location only when one is chosen; existing ones
    // always, null for none; blank notes are null.
    void bodies()
    {
        ExpenseDraft fresh = ExpenseDraft::of("expense", std::nullopt, "L1", QDate(2024, 3, 5));
        QCOMPARE(fresh.locationId, std::optional<QString>("L1"));
        fresh.category = "  Water ";
        fresh.amountText = "1 234";
        fresh.notes = "   ";
        // The whole object is compared, so an extra key would fail too. The category is trimmed
        // and the grouped "1 234" becomes the number 1234.
        QCOMPARE(fresh.body(true), obj(R"({"category":"Water","amount":1234,"date":"2024-03-05","notes":null,
                                          "type":"expense","locationId":"L1"})"));
        fresh.locationId.reset();  // "-"
        QVERIFY(!fresh.body(true).contains("locationId"));

        const QJsonObject row = obj(R"({"id":"e1","type":"income","category":"Flowers","amount":"2500",
                                         "date":"2024-02-29T00:00:00.000Z","notes":"x","locationId":"L-gone"})");
        // The record's own type, day and location win over the arguments, which serve as defaults
        // for a new record.
        ExpenseDraft edit = ExpenseDraft::of("expense", row, "L1", QDate(2024, 3, 5));
        QCOMPARE(edit.type, QString("income"));
        QCOMPARE(edit.amountText, QString("2 500"));
        QCOMPARE(edit.date, QDate(2024, 2, 29));
        // A location the store does not know is kept when nothing else is chosen.
        QCOMPARE(edit.body(false).value("locationId").toString(), QString("L-gone"));
        edit.locationId.reset();
        QCOMPARE(edit.body(false).value("locationId"), QJsonValue(QJsonValue::Null));
        QVERIFY(!edit.body(false).contains("type"));

        // A null category empties the field and a null location clears the choice, but a null type
        // leaves the old one in place.
        edit.adopt(obj(R"({"category":null,"amount":7,"date":"nope","locationId":null,"type":null})"));
        QCOMPARE(edit.category, QString());
        QCOMPARE(edit.amountText, QString("7"));
        QCOMPARE(edit.date, QDate(2024, 2, 29));  // kept: the fresh date does not read
        QCOMPARE(edit.locationId, std::nullopt);
        QCOMPARE(edit.type, QString("income"));
        // The amount is 7 by now, so it is the emptied category that makes the draft incomplete.
        QVERIFY(edit.incomplete());
    }

    void incompleteDrafts_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("incomplete");
        QTest::newRow("complete") << "Rent" << "10" << false;
        QTest::newRow("blank category") << "  " << "10" << true;
        QTest::newRow("zero") << "Rent" << "0" << true;
        QTest::newRow("no digits") << "Rent" << "" << true;
    }
    void incompleteDrafts()
    {
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(bool, incomplete);
        ExpenseDraft d;
        d.category = category;
        d.amountText = amount;
        QCOMPARE(d.incomplete(), incomplete);
    }

    void rowsAndRights()
    {
        // The text "x" is dropped but the empty object stays as a row, giving three. It adds
        // nothing to the total, and the amount sent as text counts: 10 + 5.5 = 15.5.
        const QList<QJsonObject> rows = expenseRows(val(R"({"data":[{"amount":"10"},{"amount":5.5},"x",{}]})"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(expenseTotal(rows), 15.5);
        QCOMPARE(expenseDay(obj(R"({"date":"2024-03-05"})")), std::optional<QDate>(QDate(2024, 3, 5)));
        QCOMPARE(expenseDay(obj(R"({})")), std::nullopt);
        // Owner and admin pass without the flag, a cashier only with it; being a manager is not
        // enough by itself.
        QVERIFY(mayDeleteExpense("owner", false));
        QVERIFY(mayDeleteExpense("admin", false));
        QVERIFY(mayDeleteExpense("cashier", true));
        QVERIFY(!mayDeleteExpense("cashier", false));
        QVERIFY(!mayDeleteExpense("manager", false));
        QVERIFY(isLocalRecord(obj(R"({"id":"local-1"})")));
        QVERIFY(!isLocalRecord(obj(R"({"id":"e1"})")));
        // The latest day is the one after the given moment, here across the year's end.
        QCOMPARE(latestExpenseDay(QDateTime(QDate(2024, 12, 31), QTime(10, 0))), QDate(2025, 1, 1));
    }
};

// This main creates no GUI application, so a test added here must not create widgets.
QTEST_GUILESS_MAIN(ExpenseRulesTest)
#include "test_expense_rules.moc"
