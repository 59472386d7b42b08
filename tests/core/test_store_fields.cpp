/*
 * Checks the extra product, variant and customer fields that a shop gets by its store type, and
 * the form that edits them. The form tests sign in a shop, take its definitions from
 * core::storeFields and hand them to StoreFieldsForm with a pointer to a JSON object, into which
 * the form writes each edit directly. The sign-in has to come first, because the definitions
 * depend on the shop in the shared core::Session. That object also holds the language, which is
 * set to English again before each test. The values must outlive the form that points to them.
 */
#include "test_registry.h"
#include "core/session.h"
#include "core/store_fields.h"
#include "kit/store_fields_form.h"
#include "kit/settings_kit.h"

#include "shell_fixture.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using kit::StoreFieldsForm;
using testsupport::runTask;

namespace {

// Keeps the order of the definitions, so the comparisons fix the order of the fields too.
QStringList keys(const QList<QJsonObject>& fields)
{
    QStringList out;
    for (const QJsonObject& f : fields) out << f.value("key").toString();
    return out;
}

// Collects labels at any depth below the form, not just its direct children.
QStringList labels(const QWidget& form)
{
    QStringList out;
    for (QLabel* l : form.findChildren<QLabel*>()) out << l->text();
    return out;
}

}  // namespace

class StoreFieldsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> fake;

    // Signs in an organisation of the given type. An undefined value leaves the key out
    // altogether, which is a different case from a storeType that is present but not a text.
    void shop(const QJsonValue& storeType)
    {
        QJsonObject org{{"id", "o1"}};
        if (!storeType.isUndefined()) org.insert("storeType", storeType);
        runTask(core::Session::instance().signIn(
            QJsonObject{{"token", "t"}, {"user", QJsonObject{{"role", "owner"}}}, {"org", org}}));
    }
    // Signs in as well as returning the definitions, so calling it changes the shop for the rest
    // of the test.
    QList<QJsonObject> jewelryProduct()
    {
        shop("jewelry");
        return core::storeFields("product");
    }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        fake = std::make_unique<testsupport::FakePlatform>();
        // The session outlives the single test, and textsByLanguage leaves another language in it.
        // The label checks for "Gold" need English.
        core::Session::instance().setLang("en");
    }
    void cleanup() { fake.reset(); }

    void fieldsByStoreType_data()
    {
        // The lists hold the expected keys in order. A shop with no type, one whose type is a
        // number and one of an unknown type get no fields, just like "general".
        QTest::addColumn<QJsonValue>("storeType");  // undefined: the organisation names none
        QTest::addColumn<QStringList>("product");
        QTest::addColumn<QStringList>("variant");
        QTest::addColumn<QStringList>("customer");
        QTest::newRow("general") << QJsonValue("general") << QStringList() << QStringList() << QStringList();
        QTest::newRow("none") << QJsonValue(QJsonValue::Undefined) << QStringList() << QStringList() << QStringList();
        QTest::newRow("not a text") << QJsonValue(3) << QStringList() << QStringList() << QStringList();
        QTest::newRow("cafe") << QJsonValue("cafe") << QStringList{"composition", "has_caffeine", "calories"}
                              << QStringList{"volume"} << QStringList();
        QTest::newRow("confectionery") << QJsonValue("confectionery")
                                       << QStringList{"weight_g", "shelf_life_days", "composition"} << QStringList()
                                       << QStringList();
        QTest::newRow("flowers") << QJsonValue("flowers")
                                 << QStringList{"flower_type", "occasion", "stem_length_cm", "freshness_days",
                                                "origin_country", "care_instructions"}
                                 << QStringList{"color", "stem_length"}
                                 << QStringList{"fav_flowers", "allergies", "preferred_budget"};
        QTest::newRow("unknown") << QJsonValue("bakery") << QStringList() << QStringList() << QStringList();
    }
    void fieldsByStoreType()
    {
        QFETCH(QJsonValue, storeType);
        QFETCH(QStringList, product);
        QFETCH(QStringList, variant);
        QFETCH(QStringList, customer);
        shop(storeType);
        QCOMPARE(keys(core::storeFields("product")), product);
        QCOMPARE(keys(core::storeFields("variant")), variant);
        QCOMPARE(keys(core::storeFields("customer")), customer);
        // A target the schema doesn't have gives an empty list.
        QVERIFY(core::storeFields("order").isEmpty());
    }

    // Every definition is complete: a kind the form knows, texts in the three
    // languages, options with values and labels for selects only.
    void schemaIsComplete()
    {
        // Reads the whole schema instead of one shop's share, so types that no other test signs in
        // with are checked too.
        const QJsonObject schema = core::storeFieldsSchema();
        // QJsonObject returns its keys sorted, hence the alphabetical order.
        QCOMPARE(schema.keys(), (QStringList{"customer", "product", "variant"}));
        int fields = 0;
        for (const QString& target : schema.keys()) {
            const QJsonObject table = schema.value(target).toObject();
            QVERIFY(!table.contains("general"));
            for (const QString& type : table.keys()) {
                for (const QJsonValue& v : table.value(type).toArray()) {
                    const QJsonObject f = v.toObject();
                    // Names the target, type and key in the failure message, since the loops would
                    // otherwise not tell which definition is at fault.
                    const QString where = target + "/" + type + "/" + f.value("key").toString();
                    const QString kind = f.value("type").toString();
                    QVERIFY2(QStringList({"select", "text", "number", "boolean"}).contains(kind), qPrintable(where));
                    for (const char* lang : {"ru", "en", "uz"})
                        QVERIFY2(!f.value("label").toObject().value(lang).toString().isEmpty(), qPrintable(where));
                    // Works both ways: a select without options fails, and so does another kind
                    // that has them.
                    QCOMPARE(f.contains("options"), kind == "select");
                    for (const QJsonValue& o : f.value("options").toArray()) {
                        QVERIFY2(!o.toObject().value("value").toString().isEmpty(), qPrintable(where));
                        for (const char* lang : {"ru", "en", "uz"})
                            QVERIFY2(!o.toObject().value("label").toObject().value(lang).toString().isEmpty(),
                                     qPrintable(where));
                    }
                    ++fields;
                }
            }
        }
        // Also shows that the loops visited something, as an empty table would pass each check
        // above. Adding or removing a field means changing this number.
        QCOMPARE(fields, 93);  // 53 product, 24 variant and 16 customer fields
    }

    void textsByLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("label");
        QTest::newRow("russian") << "ru" << QStringLiteral("Вид цветка");
        QTest::newRow("uzbek") << "uz" << QStringLiteral("Gul turi");
        QTest::newRow("spanish falls back to english") << "es" << QStringLiteral("Flower Type");
        QTest::newRow("arabic falls back to english") << "ar" << QStringLiteral("Flower Type");
    }
    void textsByLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, label);
        shop("flowers");
        core::Session::instance().setLang(lang);
        QJsonObject values;
        StoreFieldsForm form(core::storeFields("product"), &values, {});
        QCOMPARE(labels(form).first(), label);
        // With neither the current language nor English there, the Russian text is used. In the
        // Spanish row, for example, both "es" and "en" are missing.
        QCOMPARE(core::localizedText(QJsonObject{{"ru", "Только"}}), QStringLiteral("Только"));
        QCOMPARE(core::localizedText(QJsonValue()), QString());
    }

    // A stored text equal to an option's value shows it; a stored number never does.
    void selectShowsStoredText_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("shown");
        // The option values are texts, so the number 585 matches none of them and the box shows
        // "-", its entry for no choice.
        QTest::newRow("text") << QJsonValue("585") << "585";
        QTest::newRow("number") << QJsonValue(585) << "-";
        QTest::newRow("unknown value") << QJsonValue("583") << "-";
        QTest::newRow("none") << QJsonValue(QJsonValue::Undefined) << "-";
    }
    void selectShowsStoredText()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QString, shown);
        QJsonObject values;
        // An undefined value is left out of the object, so the last row tests a record without the
        // key.
        if (!stored.isUndefined()) values.insert("purity", stored);
        StoreFieldsForm form(jewelryProduct(), &values, {});
        QCOMPARE(form.selectFor("purity")->currentText(), shown);
    }

    void selectChangesCallBack()
    {
        QJsonObject values{{"metal", "gold"}};
        int changes = 0;
        StoreFieldsForm form(jewelryProduct(), &values, [&] { ++changes; });
        QComboBox* box = form.selectFor("metal");
        QCOMPARE(box->currentText(), QStringLiteral("Gold"));
        // QComboBox emits activated when a user picks an entry, not when code sets the index, so
        // the test sends the signal itself after moving the index.
        box->setCurrentIndex(2);
        emit box->activated(2);
        QCOMPARE(values.value("metal").toString(), QStringLiteral("silver"));
        // Entry 0 is the empty choice. Picking it removes the key instead of storing an empty
        // text, and it counts as a change like any other.
        box->setCurrentIndex(0);
        emit box->activated(0);
        QVERIFY(!values.contains("metal"));
        QCOMPARE(changes, 2);
    }

    void typedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonValue>("stored");  // undefined: no entry
        // The comma is read as a decimal point, so "12,5" is stored as the number 12.5.
        QTest::newRow("decimal comma") << "weight_g" << "12,5" << QJsonValue(12.5);
        QTest::newRow("whole number") << "weight_g" << "7" << QJsonValue(7);
        QTest::newRow("not a number") << "weight_g" << "abc" << QJsonValue("abc");
        QTest::newRow("trimmed number") << "weight_g" << "  3.25 " << QJsonValue(3.25);
        QTest::newRow("infinity stays text") << "weight_g" << "inf" << QJsonValue("inf");
        QTest::newRow("blanks remove") << "weight_g" << "   " << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("text trimmed") << "gemstone" << "  Ruby " << QJsonValue("Ruby");
        // The kind of the field decides, not the look of the input: "12" in a text field is not
        // turned into a number.
        QTest::newRow("text digits stay text") << "gemstone" << "12" << QJsonValue("12");
    }
    void typedValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QJsonValue, stored);
        // The old text is there at the start, so the row with blanks shows that a stored entry is
        // removed and not merely never made.
        QJsonObject values{{key, "old"}};
        int changes = 0;
        StoreFieldsForm form(jewelryProduct(), &values, [&] { ++changes; });
        QLineEdit* edit = form.textFor(key);
        QVERIFY(edit);
        QCOMPARE(edit->text(), QStringLiteral("old"));
        edit->clear();
        // Sends one key at a time, so the value is worked out again for each; "12,5" passes
        // through "12," on its way.
        QTest::keyClicks(edit, typed);
        // For a missing key value() gives undefined, which is what the row with blanks expects.
        QCOMPARE(values.value(key), stored);
        QCOMPARE(changes, 0);  // typing never asks the owner to rebuild
    }

    void switchStoresBooleans()
    {
        shop("grocery");
        // One text "true" and one real true. The text shows as off, so the first click turns it on
        // and replaces it with a boolean.
        QJsonObject values{{"is_halal", "true"}, {"is_organic", true}};
        int changes = 0;
        StoreFieldsForm form(core::storeFields("product"), &values, [&] { ++changes; });
        QVERIFY(!form.switchFor("is_halal")->toggle()->isChecked());  // only true itself is on
        QVERIFY(form.switchFor("is_organic")->toggle()->isChecked());
        form.switchFor("is_halal")->toggle()->click();
        QCOMPARE(values.value("is_halal"), QJsonValue(true));
        form.switchFor("is_organic")->toggle()->click();
        // Switching off stores false and keeps the key, unlike the empty choice of a select. Both
        // clicks report a change, which typing does not.
        QCOMPARE(values.value("is_organic"), QJsonValue(false));
        QCOMPARE(changes, 2);
    }

    // Rebuilt for the same record, typed text stays; bound to another
    // record, the fields start from that record's values.
    void rebindingFollowsTheRecord()
    {
        shop("flowers");
        const auto fields = core::storeFields("customer");
        QJsonObject anna{{"fav_flowers", "Roses"}};
        QJsonObject bob{{"fav_flowers", "Tulips"}, {"allergies", "Lilies"}};
        StoreFieldsForm form(fields, &anna, {});
        // Typed into the form bound to anna, so it is already in her object when the form is bound
        // again.
        QTest::keyClicks(form.textFor("allergies"), "Pollen");
        form.bind(fields, &anna, {});
        QCOMPARE(form.textFor("allergies")->text(), QStringLiteral("Pollen"));
        QCOMPARE(anna.value("allergies").toString(), QStringLiteral("Pollen"));
        form.bind(fields, &bob, {});
        QCOMPARE(form.textFor("fav_flowers")->text(), QStringLiteral("Tulips"));
        QCOMPARE(form.textFor("allergies")->text(), QStringLiteral("Lilies"));
        // Bob has no budget, so the field must be empty and show the hint from its definition,
        // with nothing left over from the previous record.
        QCOMPARE(form.textFor("preferred_budget")->text(), QString());
        QCOMPARE(form.textFor("preferred_budget")->placeholderText(), QStringLiteral("50k–200k sum"));
        QTest::keyClicks(form.textFor("preferred_budget"), "100k");
        QCOMPARE(bob.value("preferred_budget").toString(), QStringLiteral("100k"));
        // Once bound to bob, the form must no longer write through the pointer to anna.
        QVERIFY(!anna.contains("preferred_budget"));
    }

    // The owner may rebuild the form from inside its change callback.
    void rebuildFromChangeCallback()
    {
        QJsonObject values;
        const auto fields = jewelryProduct();
        StoreFieldsForm* form = nullptr;
        int changes = 0;
        // The function hands itself on by reference, so it has to outlive the form. The form
        // pointer is still null here and is set before the first change can call back.
        std::function<void()> again = [&] {
            ++changes;
            form->bind(fields, &values, again);
        };
        form = new StoreFieldsForm(fields, &values, again);
        QComboBox* box = form->selectFor("metal");
        box->setCurrentIndex(1);
        emit box->activated(1);
        // Carries out deletions put off with deleteLater, which would otherwise wait for an event
        // loop. The old widgets are gone before the form is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Binding must not report a change itself, or the callback would call itself without end.
        QCOMPARE(changes, 1);
        QCOMPARE(form->selectFor("metal")->currentText(), QStringLiteral("Gold"));
        delete form;
    }

    // Fails if no picture comes out; how the form looks is not compared with anything.
    void formPng()
    {
        shop("flowers");
        // Declared before the page, so it is destroyed after the page and the form inside it,
        // which holds a pointer to these values.
        QJsonObject values{{"flower_type", "rose"}, {"occasion", "8march"}, {"stem_length_cm", 70}};
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, Qt::white);
        page.setPalette(pal);
        auto* col = new QVBoxLayout(&page);
        col->setContentsMargins(24, 24, 24, 24);
        col->addWidget(new StoreFieldsForm(core::storeFields("product"), &values, {}));
        col->addStretch(1);
        QVERIFY(!testsupport::grabToPng(&page, "store_fields_flowers_product", 640, 640).isEmpty());

        shop("grocery");
        QJsonObject grocery{{"is_halal", true}, {"weight_g", 500}};
        QWidget page2;
        page2.setPalette(pal);
        page2.setAutoFillBackground(true);
        auto* col2 = new QVBoxLayout(&page2);
        col2->setContentsMargins(24, 24, 24, 24);
        col2->addWidget(new StoreFieldsForm(core::storeFields("product"), &grocery, {}));
        col2->addStretch(1);
        QVERIFY(!testsupport::grabToPng(&page2, "store_fields_grocery_product", 420, 560).isEmpty());
    }
};

KESTROVA_TEST(StoreFieldsTest)
#include "test_store_fields.moc"
