// The customer records' shared rules, the editor's bodies and the texts of
// list rows, card figures and insights, without windows or a server.

#include "customers/customer_card.h"
#include "customers/customer_events.h"
#include "customers/customer_form.h"
#include "customers/customer_insights.h"
#include "customers/customer_record.h"
#include "customers/customers_list.h"

#include "core/translations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace customers;

namespace {

// Checks the pure rules behind customer records: rows of JSON or text go through one function, and
// its answer is compared with the expected value. Most test slots take their rows from the slot of
// the same name ending in _data, which QtTest runs first. The editor tests instead build a
// CustomerForm from a record, change its fields and compare the body it would send. Expected words
// come from the same translation table as the tested code, so the comparisons hold in whatever
// language is loaded. No state passes from one slot to the next.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
// A QJsonDocument holds only an array or an object at its top, so a bare value such as null or "5"
// is wrapped in brackets and taken out again. Text that does not parse gives an empty array, whose
// element 0 is an undefined value, so a mistyped row does not stop here.
QJsonValue val(const char* json) { return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0); }
QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }
// The number is put in as it stands, so -1 gives the phrase with "-1" in it, which the daysUntil
// rows expect.
QString inDays(int n) { return text("cu_in_days").replace("{n}", QString::number(n)); }

}  // namespace

// QFETCH looks a column up by its name and needs the type given to addColumn, so a renamed or
// retyped column has to change in both slots of a pair.
class CustomerRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dayMonthOfTexts_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day") << R"("2024-03-07")" << "07.03";
        // The day is read from the text and not moved to local time: in a zone five hours ahead of
        // UTC this instant is already 8 March, yet 07.03 is expected.
        QTest::newRow("instant keeps its own date") << R"("2024-03-07T21:00:00.000Z")" << "07.03";
        // A month of one digit makes the date nine characters long instead of ten, and the answer
        // is empty rather than a guess.
        QTest::newRow("nine characters") << R"("2024-3-07")" << "";
        QTest::newRow("null") << "null" << "";
        QTest::newRow("local date-time text") << R"("1990-12-31 10:00")" << "31.12";
    }
    void dayMonthOfTexts()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(dayMonth(val(json.toUtf8())), expected);
    }

    void daysUntil_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // Whether the day counts as near, which isNearDays answers apart from the text.
        QTest::addColumn<bool>("near");
        QTest::newRow("0") << "0" << text("cu_today") << true;
        QTest::newRow("1") << "1" << text("cu_tomorrow") << true;
        // A fraction is cut and not rounded: 2.9 reads as 2 days, not 3.
        QTest::newRow("2.9 cut to 2") << "2.9" << inDays(2) << true;
        // A day already past still gets the counting phrase and still counts as near.
        QTest::newRow("-1") << "-1" << inDays(-1) << true;
        QTest::newRow("text 5") << R"("5")" << inDays(5) << true;
        QTest::newRow("7 is near") << "7" << inDays(7) << true;
        // With the row above this fixes the limit: 7 days are near, 8 are not.
        QTest::newRow("8 is not") << "8" << inDays(8) << false;
        // A missing number must not be read as 0, which would show the word for today.
        QTest::newRow("null") << "null" << "" << false;
    }
    void daysUntil()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QFETCH(bool, near);
        QCOMPARE(daysUntilText(val(json.toUtf8())), expected);
        QCOMPARE(isNearDays(val(json.toUtf8())), near);
    }

    void genders_data()
    {
        QTest::addColumn<QString>("json");
        // The gender as the editor keeps it; empty when the value is none of the known words.
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("label");
        QTest::newRow("women") << R"("women")" << "female" << text("gender_women");
        QTest::newRow("men") << R"("men")" << "male" << text("gender_men");
        QTest::newRow("other") << R"("other")" << "other" << text("cu_gender_other");
        // Words are compared with their letter case, so "Male" is treated like a missing gender
        // and gets neither a value nor a label.
        QTest::newRow("letter case is exact") << R"("Male")" << "" << "";
        QTest::newRow("empty") << R"("")" << "" << "";
        QTest::newRow("null") << "null" << "" << "";
    }
    void genders()
    {
        QFETCH(QString, json);
        QFETCH(QString, normal);
        QFETCH(QString, label);
        QCOMPARE(normalizeGender(val(json.toUtf8())), normal);
        QCOMPARE(genderLabel(val(json.toUtf8())), label);
    }

    void tagColours_data()
    {
        QTest::addColumn<QString>("json");
        // The colour as 0xAARRGGBB, the layout of QRgb; the leading FF means fully opaque.
        QTest::addColumn<uint>("rgba");
        QTest::newRow("red") << R"("#ef4444")" << 0xFFEF4444u;
        // There are two fallback colours: this one for a value that is missing or too short, and
        // the grey of the last row for a text of full length whose digits are not hexadecimal.
        QTest::newRow("null") << "null" << 0xFF607D8Bu;
        QTest::newRow("short") << R"("#12")" << 0xFF607D8Bu;
        QTest::newRow("not hexadecimal") << R"("#GGGGGG")" << 0xFF9E9E9Eu;
    }
    void tagColours()
    {
        QFETCH(QString, json);
        QFETCH(uint, rgba);
        QCOMPARE(tagColor(val(json.toUtf8())).rgba(), QRgb(rgba));
    }

    void namesAndContacts_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("contact");
        // Whether the card of this customer can be opened.
        QTest::addColumn<bool>("openable");
        QTest::newRow("name and phone") << R"({"id":"c1","name":"Ann","phone":"+1","email":"a@x"})" << "Ann" << "+1" << true;
        QTest::newRow("phone only") << R"({"id":"c1","phone":"+1"})" << "+1" << "+1" << true;
        // The name falls back to the phone but not to the e-mail, while the contact line takes the
        // phone first and then the e-mail. The same record therefore has an empty name and a
        // filled contact.
        QTest::newRow("e-mail only") << R"({"id":"c1","email":"a@x"})" << "" << "a@x" << true;
        // This row and the next have an id and still do not open: the _queued and _local marks
        // each rule it out, as does the missing id in the last row.
        QTest::newRow("queued creation") << R"({"id":"local-7","name":"A","_queued":true})" << "A" << "" << false;
        QTest::newRow("added at the till") << R"({"id":"6f1c","name":"A","_local":true})" << "A" << "" << false;
        QTest::newRow("no id") << R"({"name":"A"})" << "A" << "" << false;
    }
    void namesAndContacts()
    {
        QFETCH(QString, json);
        QFETCH(QString, name);
        QFETCH(QString, contact);
        QFETCH(bool, openable);
        const QJsonObject c = obj(json.toUtf8());
        QCOMPARE(displayName(c), name);
        QCOMPARE(contactLine(c), contact);
        QCOMPARE(canOpen(c), openable);
    }

    // Only "+" and digits reach the link opener.
    void phoneLinks_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("link");
        QTest::newRow("spaces around") << "  +998 90 123-45-67 " << "tel:+998901234567";
        QTest::newRow("no plus") << "(90) 123" << "tel:90123";
        // Letters and signs are dropped one by one, which leaves the single digit in the brackets
        // behind the tel: scheme.
        QTest::newRow("script") << "javascript:alert(1)" << "tel:1";
        // The plus, the 1 and the 2 at the very end are what remains, hence +12; the second scheme
        // is lost with its letters.
        QTest::newRow("other scheme") << "+1;http://x.test/?a=2" << "tel:+12";
        // Without a digit there is no link at all, rather than a bare "tel:".
        QTest::newRow("no digit") << "call me" << "";
    }
    void phoneLinks()
    {
        QFETCH(QString, phone);
        QFETCH(QString, link);
        // No link and an empty link compare as equal here, so the empty expected text stands for
        // no link.
        QCOMPARE(telLink(phone).value_or(QString()), link);
    }

    // ---- The editor --------------------------------------------------------

    void discountInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        // An empty field is a valid discount of 0, so clearing it does not block saving.
        QTest::newRow("empty") << "" << true << 0.0;
        QTest::newRow("whole") << " 10 " << true << 10.0;
        QTest::newRow("fraction") << "12.5" << true << 12.5;
        // A decimal comma is read like a point, so both spellings give 12.5.
        QTest::newRow("comma") << "12,5" << true << 12.5;
        QTest::newRow("100") << "100" << true << 100.0;
        QTest::newRow("101") << "101" << false << 0.0;
        QTest::newRow("-1") << "-1" << false << 0.0;
        QTest::newRow("letters") << "ten" << false << 0.0;
        // The whole text has to be a number; reading only the leading 10 would store a discount
        // the user did not type.
        QTest::newRow("digits and letters") << "10abc" << false << 0.0;
    }
    void discountInput()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        const DiscountInput d = readDiscount(text);
        QCOMPARE(d.value.has_value(), accepted);
        // The value exists only when the input was accepted, so it may be dereferenced only in
        // this branch; a refused input carries an error key instead.
        if (accepted)
            QCOMPARE(*d.value, value);
        else
            QCOMPARE(d.errorKey, QString("discount_range"));
    }

    void problems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("problem");
        // The phone is trimmed before the check, so three spaces count as no phone and the form
        // still lacks both name and phone.
        QTest::newRow("no name, phone of spaces") << "" << "   " << "" << "name_or_phone";
        QTest::newRow("phone only") << "" << "+1" << "" << "";
        QTest::newRow("discount 101") << "Ann" << "" << "101" << "discount_range";
        // The form reports the same problem for an unreadable discount as for one out of range.
        QTest::newRow("discount with letters") << "Ann" << "" << "5%x" << "discount_range";
        QTest::newRow("fine") << "Ann" << "" << "12.5" << "";
    }
    void problems()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, discount);
        QFETCH(QString, problem);
        CustomerForm form;
        form.name = name;
        form.phone = phone;
        form.discount = discount;
        // An empty problem means the form can be saved.
        QCOMPARE(form.problem(), problem);
    }

    void newCustomerBody_data()
    {
        // Both kinds of shop expect the same body: sizes that were not filled in are left out even
        // where the shop sells clothes and shoes.
        QTest::addColumn<QString>("storeType");
        QTest::newRow("general") << "general";
        QTest::newRow("clothing and shoes") << "clothing_and_shoes";
    }
    // A new customer with only a phone sends exactly the keys that have a value.
    void newCustomerBody()
    {
        QFETCH(QString, storeType);
        // Without a record the form describes a new customer, and its body leaves empty fields out
        // instead of sending them as null.
        CustomerForm form(std::nullopt, storeType);
        form.phone = " +998 90 ";
        // The discount, the custom fields and the tags go even when nothing was entered, as 0, {}
        // and []. The phone goes trimmed.
        QCOMPARE(form.body(), obj(R"({"phone":"+998 90","personalDiscount":0,"customFields":{},"tagIds":[]})"));
    }

    void changedCustomerBody()
    {
        // The record mixes what a form has to cope with: a gender in the list's wording, a
        // birthday written as an instant, a source, a custom field the form does not name, and a
        // tag entry that is not an object.
        const QJsonObject record = obj(R"({"id":"c1","name":"Ann","email":"a@x","gender":"women",
            "personalDiscount":10,"birthday":"1990-05-10T00:00:00.000Z","customFields":{"source":"Old fair","fav_flowers":"tulips"},
            "tags":[{"id":"t1","name":"VIP"},"junk",{"id":"t9","name":"Gone"}],"clothingSize":"M"})");
        CustomerForm form(record, QStringLiteral("clothing"));
        QCOMPARE(form.discount, QString("10"));
        QCOMPARE(form.gender, QString("female"));
        // The "junk" entry is skipped and the order of the others is kept.
        QCOMPARE(form.tagIds, (QStringList{"t1", "t9"}));
        QCOMPARE(form.birthday, std::optional<QDate>(QDate(1990, 5, 10)));
        // Spaces alone count as a cleared field, and a change sends that as null so that the
        // stored address is removed.
        form.email = "  ";
        form.discount = "12.5";
        // A tag switched on goes to the end and one switched off is taken out: t1, t9 becomes t1,
        // t9, t2 and then t9, t2.
        form.setTag("t2", true);
        form.setTag("t1", false);
        // A change names its empty fields as null, unlike a new customer. Custom fields the user
        // did not touch go back whole, since the object is sent as one value, and the birthday is
        // reduced to its day.
        QCOMPARE(form.body(), obj(R"({"name":"Ann","phone":null,"email":null,"instagram":null,"telegram":null,
            "address":null,"notes":null,"personalDiscount":12.5,"gender":"female","clothingSize":"M",
            "customFields":{"source":"Old fair","fav_flowers":"tulips"},"tagIds":["t9","t2"],"birthday":"1990-05-10"})"));

        // A general shop sends no sizes; a gender outside the words clears it.
        CustomerForm general(obj(R"({"id":"c1","name":"A","gender":"Female","clothingSize":"M"})"), QStringLiteral("general"));
        QCOMPARE(general.gender, QString());
        const QJsonObject body = general.body();
        // The key itself must be missing: contains() is also true for a key holding null, and a
        // null size would be a request to clear it.
        QVERIFY(!body.contains("clothingSize"));
        QVERIFY(!body.contains("shoeSize"));
        QVERIFY(body.value("gender").isNull());
        QVERIFY(body.contains("gender"));
    }

    void birthdays_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QDate>("day");
        QTest::newRow("day") << R"("1990-05-10")" << QDate(1990, 5, 10);
        QTest::newRow("UTC midnight") << R"("1990-05-10T00:00:00.000Z")" << QDate(1990, 5, 10);
        // Two in the morning at +05:00 is 21:00 UTC of the day before, so the birthday is the 9th
        // and not the 10th.
        QTest::newRow("offset gives the UTC date") << R"("1990-05-10T02:00:00+05:00")" << QDate(1990, 5, 9);
        // An invalid QDate stands for no date; value_or below turns an empty answer into the same
        // value.
        QTest::newRow("unreadable") << R"("soon")" << QDate();
    }
    void birthdays()
    {
        QFETCH(QString, json);
        QFETCH(QDate, day);
        const auto d = birthdayDate(val(json.toUtf8()));
        QCOMPARE(d.value_or(QDate()), day);
    }

    void sourceChoices()
    {
        CustomerForm form(obj(R"({"id":"c1","name":"A","customFields":{"source":"Old fair"}})"));
        form.shopSources = {obj(R"({"name":"Instagram"})"), obj(R"({"name":"Friends"})")};
        // The empty choice comes first, then the record's own source because the shop no longer
        // lists it, then the shop's sources in their order. Without the second one the editor
        // could not show the stored value.
        QCOMPARE(form.sourceChoices(), (QStringList{"", "Old fair", "Instagram", "Friends"}));
        form.setSource("Friends");
        // Once another source is picked, "Old fair" is neither the current value nor a shop
        // source, so it drops out of the choices.
        QCOMPARE(form.sourceChoices(), (QStringList{"", "Instagram", "Friends"}));
        form.setSource("");
        // Choosing nothing removes the key instead of storing an empty text under it.
        QVERIFY(!form.custom.contains("source"));
    }

    void tagByName()
    {
        CustomerForm form;
        // The two names differ only in letter case. The search ignores case and takes the first
        // match, so "VIP" finds t1 although t2 is spelled exactly so.
        form.shopTags = {obj(R"({"id":"t1","name":"vip"})"), obj(R"({"id":"t2","name":"VIP"})")};
        QCOMPARE(form.tagNamed("VIP").value_or(QJsonObject()).value("id").toString(), QString("t1"));
        QVERIFY(!form.tagNamed("wholesale"));
        QCOMPARE(tagColors().size(), 15);
    }

    // ---- Events ------------------------------------------------------------

    void eventDrafts()
    {
        EventDraft d;
        // A title of spaces counts as empty, so a date alone does not make the draft ready;
        // further down, a title without a date does not either.
        d.title = "   ";
        d.date = QDate(2025, 3, 8);
        QVERIFY(!d.ready());
        d.title = " Anniversary ";
        QVERIFY(d.ready());
        d.date.reset();
        QVERIFY(!d.ready());
        QCOMPARE(eventBody(" Anniversary ", QDate(2025, 3, 8)), obj(R"({"title":"Anniversary","date":"2025-03-08"})"));
        QCOMPARE(EventDraft::firstDay(), QDate(1920, 1, 1));
        // The limit is 1 January five years after the current year: 2026 gives 2031, whatever the
        // day in 2026.
        QCOMPARE(EventDraft::lastDay(QDate(2026, 12, 14)), QDate(2031, 1, 1));
        // Midnight UTC keeps its own day in every time zone.
        QCOMPARE(eventDate(obj(R"({"date":"2025-03-08T00:00:00.000Z"})")), std::optional<QDate>(QDate(2025, 3, 8)));
    }

    void queuedEventsOverlay()
    {
        // The entry in the middle is not an object. It keeps its place, so e2 stays at index 2 in
        // the checks below.
        const QJsonObject record = obj(R"({"id":"c1","events":[{"id":"e1","title":"A","date":"2025-03-08"},"junk",{"id":"e2","title":"B","date":"2025-04-01"}]})");
        // The three overlay functions return a changed copy; the same record is used again for the
        // edit and the deletion.
        const QJsonObject added = withQueuedAdd(record, eventBody("New", QDate(2025, 6, 1)), QJsonValue("local-9"));
        // The event goes to the end under its temporary id, with a _queued mark that makes the
        // subtitle add the word for queued.
        QCOMPARE(eventsOf(added).last().toObject(), obj(R"({"id":"local-9","title":"New","date":"2025-06-01","_queued":true})"));
        QCOMPARE(eventSubtitle(eventsOf(added).last().toObject()), "01.06 · " + text("queued"));

        // An edit replaces title and date in place and keeps the id; the other events stay
        // untouched.
        const QJsonObject edited = withQueuedEdit(record, "e2", eventBody("B2", QDate(2025, 4, 2)));
        QCOMPARE(eventsOf(edited).at(2).toObject(), obj(R"({"id":"e2","title":"B2","date":"2025-04-02","_queued":true})"));
        QCOMPARE(eventsOf(edited).at(0), eventsOf(record).at(0));
        // An id that is not in the list changes nothing and adds nothing.
        QCOMPARE(withQueuedEdit(record, "nope", eventBody("X", QDate(2025, 1, 1))), record);

        // Only the entry with this id goes: three entries become two, and the one that is not an
        // object survives.
        const QJsonArray left = eventsOf(withQueuedDelete(record, "e1"));
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0), QJsonValue("junk"));
        // A record without an events list gets one, so the first queued event of a customer is
        // shown too.
        QCOMPARE(eventsOf(withQueuedAdd(obj(R"({"id":"c1"})"), eventBody("N", QDate(2025, 1, 1)), QJsonValue("local-1"))).size(), 1);
        QCOMPARE(eventSubtitle(obj(R"({"date":"2025-3-8"})")), QString());
    }

    // ---- List rows -----------------------------------------------------------

    void tileLines_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("visit");
        const QDate today(2026, 12, 14);
        // Noon local time is turned to UTC and written as an instant; read back in the same zone
        // it is 5 March again, wherever the test runs. A fixed UTC text could land on a
        // neighbouring day.
        const QString lastThisYear = QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toUTC().toString(Qt::ISODate);
        const QString lastEarlier = QDateTime(QDate(2025, 3, 5), QTime(12, 0)).toUTC().toString(Qt::ISODate);
        QTest::newRow("phone and points") << R"({"phone":"+1","email":"a@x","loyaltyAccount":{"balance":12.5}})"
                                          << "+1 · " + text("loyalty_points") + ": 12.5" << "";
        // A balance of 0 is left out, while the row above shows 12.5 points.
        QTest::newRow("queued, e-mail only") << R"({"id":"local-1","email":"a@x","_queued":true,"loyaltyAccount":{"balance":0}})"
                                             << "a@x · " + text("queued") << "";
        QTest::newRow("this year") << QString(R"({"lastVisitAt":"%1","birthday":"1990-05-10"})").arg(lastThisYear) << ""
                                   << text("last_visit") + ": 05.03 · " + text("birthday") + " 10.05";
        // The year is shown only when the visit was not in the current year, so 05.03 becomes
        // 05.03.2025.
        QTest::newRow("earlier year") << QString(R"({"lastVisitAt":"%1"})").arg(lastEarlier) << ""
                                      << text("last_visit") + ": 05.03.2025";
    }
    void tileLines()
    {
        QFETCH(QString, json);
        QFETCH(QString, contact);
        QFETCH(QString, visit);
        const QJsonObject c = obj(json.toUtf8());
        QCOMPARE(tileContactLine(c), contact);
        // The current day is passed in and must be the one the rows were written for, or the year
        // would appear in the wrong row.
        QCOMPARE(tileVisitLine(c, QDate(2026, 12, 14)), visit);
    }

    void sideRowSubtitles()
    {
        QCOMPARE(birthdaySubtitle(obj(R"({"birthday":"1990-01-02","phone":"+1","personalDiscount":10})")), QString("02.01 · +1 · -10%"));
        // A missing phone and a discount of 0 vanish together with their separators.
        QCOMPARE(birthdaySubtitle(obj(R"({"birthday":"1990-01-02","personalDiscount":0})")), QString("02.01"));
        QCOMPARE(eventRowSubtitle(obj(R"({"date":"2027-01-02","customer":{"name":"Ann","phone":"+1"}})")), QString("02.01 · Ann · +1"));
    }

    // ---- Card figures --------------------------------------------------------

    void cardStats_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("regular");
        QTest::addColumn<double>("average");  // -1: none
        QTest::addColumn<QString>("discount");
        QTest::newRow("4 visits") << R"({"visitCount":4,"totalSpent":400})" << false << 100.0 << "";
        // With the row above this fixes the limit: a customer is regular from the fifth visit.
        QTest::newRow("5 visits") << R"({"visitCount":5,"totalSpent":500,"personalDiscount":10})" << true << 100.0 << "10%";
        // Without visits there is no average at all, which avoids a division by zero; the -1 comes
        // from value_or in the test.
        QTest::newRow("no visits") << R"({"totalSpent":500,"personalDiscount":0})" << false << -1.0 << "";
        QTest::newRow("1000 over 3") << R"({"visitCount":3,"totalSpent":1000})" << false << 333.0 << "";
        // 1001 over 2 is 500.5 and rounds to 501, while 333.33 in the row above rounds to 333.
        // Counts and sums sent as text are read as numbers.
        QTest::newRow("1001 over 2 rounds up") << R"({"visitCount":"2","totalSpent":"1001","personalDiscount":12.5})" << false << 501.0 << "12.5%";
    }
    void cardStats()
    {
        QFETCH(QString, json);
        QFETCH(bool, regular);
        QFETCH(double, average);
        QFETCH(QString, discount);
        const CustomerStats s = statsOf(obj(json.toUtf8()));
        QCOMPARE(s.regular, regular);
        QCOMPARE(s.averageCheck.value_or(-1), average);
        QCOMPARE(s.discount, discount);
    }

    void cardDataRows()
    {
        // The empty instagram and the visit count of 0 get no row, so three remain: phone, gender
        // and discount. The phone is trimmed.
        const QList<DataRow> rows = dataRows(obj(R"({"phone":" +1 ","gender":"women","instagram":"","visitCount":0,"personalDiscount":10})"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].value, QString("+1"));
        QCOMPARE(rows[1].value, text("gender_women"));
        QCOMPARE(rows[2].value, QString("10%"));
        // A gender outside the known words gets no row either, rather than one with an empty
        // value.
        QVERIFY(dataRows(obj(R"({"gender":"robot"})")).isEmpty());
    }

    void saleStatuses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("canceled") << "canceled" << text("cu_st_canceled");
        // Both spellings of the word lead to the same text.
        QTest::newRow("cancelled") << "cancelled" << text("cu_st_canceled");
        QTest::newRow("delivered") << "delivered" << text("cu_st_completed");
        // A status without a text of its own is shown as it came, so a new one on the server stays
        // visible.
        QTest::newRow("unknown") << "on_hold" << "on_hold";
    }
    void saleStatuses()
    {
        QFETCH(QString, status);
        // This local name hides the text() helper inside the slot; the expected words were already
        // looked up in the data slot.
        QFETCH(QString, text);
        QCOMPARE(saleStatusText(status), text);
    }

    // ---- Insights --------------------------------------------------------------

    void insightsAnswers()
    {
        QJsonArray many;
        // Name and visit count both carry the index, so a row shows where it stood in the answer.
        for (int i = 0; i < 15; ++i) many.append(QJsonObject{{"name", QString("C%1").arg(i)}, {"phone", "+1"}, {"visitCount", i}});
        Insights a = insightsOf(QJsonObject{{"insights", "<b>Loyal</b>"}, {"newThisWeek", 3}, {"atRisk", QJsonObject{{"data", many}}}});
        QCOMPARE(a.summary, QString("<b>Loyal</b>"));
        QCOMPARE(a.newThisWeek, text("cu_new_this_week") + ": 3");
        // Of the 15 customers the first ten are kept in their order, so the last one is C9.
        QCOMPARE(a.atRisk.size(), 10);
        QCOMPARE(a.atRisk[9].title, QString("C9"));
        QCOMPARE(a.atRisk[2].subtitle, "+1 · " + text("visits") + ": 2");

        // The customers at risk come here as a plain list, above as an object with "data"; both
        // forms are read. A missing count of new customers reads as 0.
        Insights b = insightsOf(obj(R"({"atRisk":[{"phone":"+2","totalSpent":"1500"},{"visitCount":1}]})"));
        QCOMPARE(b.newThisWeek, text("cu_new_this_week") + ": 0");
        // Without a name the phone becomes the title.
        QCOMPARE(b.atRisk[0].title, QString("+2"));
        QCOMPARE(b.atRisk[0].spent, 1500.0);
        QCOMPARE(b.atRisk[1].title, QString());
        QCOMPARE(b.atRisk[1].subtitle, " · " + text("visits") + ": 1");
        QCOMPARE(b.atRisk[1].spent, 0.0);
        QVERIFY(insightsOf(obj("{}")).atRisk.isEmpty());
    }

    void listAnswers()
    {
        // The number in the list still counts as an entry: entries that are not objects are not
        // dropped here.
        QCOMPARE(maps(val(R"([{"id":"a"},3])")).size(), 2);
        QCOMPARE(maps(val(R"({"data":[{"id":"a"}],"total":9})")).first().value("id").toString(), QString("a"));
        // An object without "data" gives no rows; its other keys are not taken for rows.
        QVERIFY(maps(val(R"({"total":9})")).isEmpty());
        QVERIFY(maps(val("null")).isEmpty());
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display and none of them may
// create a window.
QTEST_GUILESS_MAIN(CustomerRecordsTest)
#include "test_customer_records.moc"
