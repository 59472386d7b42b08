/*
 * Tests how a text is chosen for the current language, how counts and colons are worded, and how
 * the table is parsed, built in and preloaded. Two pieces of state are shared by the whole
 * process: the installed table and the interface language. Before each test a small hand-made
 * table goes through the same JSON parser as the real one and is installed; afterwards both are
 * reset. Tests of the built-in table must first remove the small one. The wording tests set a
 * language and call the free functions, which take no language argument.
 */
#include "test_registry.h"
#include "core/api_lang.h"
#include "core/translations.h"
#include "core/ui_language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QtTest>

using namespace core;

namespace {

// Turns test data into the bytes that fromJson reads. It is meant for arrays and objects; any
// other value would come out as an empty object, because toObject() gives one.
QByteArray json(const QJsonValue& v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

// A small table shaped like the real one.
TranslationTable smallTable()
{
    // Each row sets up one lookup case: "all_ten" has its own Spanish text besides one in the
    // sub-table, "ru_only" has no English to fall back on, and "empty_es" has a Spanish text that
    // is present but empty.
    const QJsonArray first{
        QJsonObject{{"key", "till"}, {"ru", "Касса"}, {"uz", "Kassa"}, {"en", "Till"}},
        QJsonObject{{"key", "all_ten"}, {"ru", "р"}, {"uz", "u"}, {"en", "e"}, {"es", "es-own"},
                    {"pt", "p"}, {"tr", "t"}, {"ar", "a"}, {"id", "i"}, {"vi", "v"}, {"fr", "f"}},
        QJsonObject{{"key", "ru_only"}, {"ru", "только"}},
        QJsonObject{{"key", "empty_es"}, {"ru", "р"}, {"en", "e"}, {"es", ""}},
        QJsonObject{{"key", "in_both"}, {"ru", "first"}, {"en", "first-en"}},
    };
    // "in_both" repeats a key of the first half with other texts, so a lookup shows which half was
    // used. The last row has no key and must not disturb the rest.
    const QJsonArray second{
        QJsonObject{{"key", "second_half"}, {"ru", "вторая"}, {"uz", "ikkinchi"}, {"en", "second"}},
        QJsonObject{{"key", "in_both"}, {"ru", "second"}, {"en", "second-en"}},
        QJsonObject{{"ru", "no key"}},
    };
    // "supp_only" has no primary row at all, the Turkish sub-table is present but empty, and
    // Vietnamese has none. lookup_data expects a different path for each.
    const QJsonObject supplementary{
        {"es", QJsonObject{{"till", "Caja"}, {"all_ten", "es-supp"}, {"supp_only", "solo"}}},
        {"tr", QJsonObject{}},
        {"fr", QJsonObject{{"till", "Caisse"}}},
    };
    return TranslationTable::fromJson(json(first), json(second), json(supplementary));
}

}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every test function and, for data-driven ones,
    // around every row, so each row starts from a newly built table.
    void init() { installTranslationTable(smallTable()); }
    void cleanup()
    {
        // With no table installed, the next use goes to the built-in one. The language is reset
        // too: preloadedTable compares against Russian without setting it, so one left over from
        // an earlier test would break it.
        installTranslationTable(std::nullopt);
        setUiLanguage(QStringLiteral("ru"));
    }

    // The rows spell out the order of choice: the entry's own text, the sub-table of that
    // language, English, Russian, and last the key itself. For "till" in Turkish, the entry has no
    // "tr" and the sub-table is empty, so "Till" is expected.
    void lookup_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("entry's own language") << "uz" << "till" << "Kassa";
        QTest::newRow("own text beats supplementary") << "es" << "all_ten" << "es-own";
        QTest::newRow("supplementary") << "es" << "till" << "Caja";
        QTest::newRow("supplementary fr") << "fr" << "till" << "Caisse";
        QTest::newRow("sub-table without the key -> en") << "tr" << "till" << "Till";
        QTest::newRow("no sub-table -> en") << "vi" << "till" << "Till";
        QTest::newRow("unknown language -> en") << "de" << "till" << "Till";
        QTest::newRow("no en -> ru") << "uz" << "ru_only" << QStringLiteral("только");
        QTest::newRow("empty text counts as missing") << "es" << "empty_es" << "e";
        QTest::newRow("second half") << "uz" << "second_half" << "ikkinchi";
        QTest::newRow("first half wins") << "ru" << "in_both" << "first";
        // The half is settled before the language fallback: Arabic is absent from both rows, and
        // the English must still come from the first.
        QTest::newRow("first half wins in fallback") << "ar" << "in_both" << "first-en";
        QTest::newRow("only in supplementary") << "es" << "supp_only" << "solo";
        // Another language's sub-table is not a fallback. "supp_only" has a text in Spanish alone,
        // so French gets the key back.
        QTest::newRow("only in another sub-table") << "fr" << "supp_only" << "supp_only";
        QTest::newRow("missing key") << "ru" << "no_such_key" << "no_such_key";
        QTest::newRow("run-time key not covered") << "en" << "role_astronaut" << "role_astronaut";
    }
    void lookup()
    {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        setUiLanguage(lang);
        // The core:: prefix is needed, as a plain tr inside a QObject class would find QObject::tr
        // first.
        QCOMPARE(core::tr(key), expected);
    }

    // The table is not reinstalled between the two calls, so a text remembered from the first
    // language would fail here.
    void followsLanguageChange()
    {
        setUiLanguage(QStringLiteral("ru"));
        QCOMPARE(core::tr(QStringLiteral("till")), QStringLiteral("Касса"));
        setUiLanguage(QStringLiteral("es"));
        QCOMPARE(core::tr(QStringLiteral("till")), QStringLiteral("Caja"));
    }

    void brokenDocumentsAreReported()
    {
        QStringList problems;
        // Each document is broken in its own way: the first array is never closed, the second is
        // an object where an array belongs, and the third an array where an object belongs. The
        // row in the first is complete, yet no entry may be kept from it, so "a" comes back as its
        // own key.
        const auto table = TranslationTable::fromJson("[{\"key\":\"a\",\"en\":\"A\"}", "{}", "[]", &problems);
        QCOMPARE(table.entryCount(), 0);
        // Matches by part of the message and allows more than one, so the wording may change as
        // long as it still names the document.
        QVERIFY(problems.filter(QStringLiteral("primary half 1")).size() >= 1);
        QVERIFY(problems.filter(QStringLiteral("primary half 2")).size() >= 1);
        QVERIFY(problems.filter(QStringLiteral("supplementary")).size() >= 1);
        QCOMPARE(table.lookup(QStringLiteral("a"), QStringLiteral("en")), QStringLiteral("a"));

        // Emptied so that the exact count below covers this second call alone. Here the documents
        // parse, and the faults lie in single rows and values.
        problems.clear();
        TranslationTable::fromJson(json(QJsonArray{QJsonObject{{"key", "x"}}}),
                                   json(QJsonArray{QJsonObject{{"key", "x"}}, QJsonObject{}}),
                                   json(QJsonObject{{"es", 5}}), &problems);
        QCOMPARE(problems.size(), 3);  // the repeated key, the keyless row, the bad sub-table
    }

    void itemsCount_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<double>("n");
        QTest::addColumn<QString>("expected");
        // The Russian form depends on the last digits. Numbers ending in 1 take the singular,
        // those ending in 2 to 4 the second form, the rest the third. 11 to 14 are the exception
        // and take the third form, also after a hundred, hence 111 and 112 in the last list
        // against 101 and 104.
        for (int n : {1, 21, 101, 1001})
            QTest::addRow("ru %d", n) << "ru" << double(n) << QStringLiteral("%1 товар").arg(n);
        for (int n : {2, 3, 4, 22, 104})
            QTest::addRow("ru %d", n) << "ru" << double(n) << QStringLiteral("%1 товара").arg(n);
        for (int n : {0, 5, 11, 12, 13, 14, 25, 111, 112})
            QTest::addRow("ru %d", n) << "ru" << double(n) << QStringLiteral("%1 товаров").arg(n);
        // The form must follow the rounded number that is shown, not the raw one: 1.4 reads as 1
        // and takes the singular, 1.5 reads as 2 and takes the second form.
        QTest::newRow("ru 1.4 rounds to 1") << "ru" << 1.4 << QStringLiteral("1 товар");
        QTest::newRow("ru 1.5 rounds to 2") << "ru" << 1.5 << QStringLiteral("2 товара");
        // With a non-negative remainder, -1 and -21 both give 9 modulo 10, so they take the third
        // form and not the singular of 1 and 21.
        QTest::newRow("ru -1 non-negative remainder") << "ru" << -1.0 << QStringLiteral("-1 товаров");
        QTest::newRow("ru -21") << "ru" << -21.0 << QStringLiteral("-21 товаров");
        // No thousands separator is expected. 1234 ends in 4 and its last two digits are 34,
        // outside 11 to 14, so it takes the second form.
        QTest::newRow("ru 1234 not grouped") << "ru" << 1234.0 << QStringLiteral("1234 товара");
        QTest::newRow("fr 0") << "fr" << 0.0 << "0 produits";
        QTest::newRow("fr 1") << "fr" << 1.0 << "1 produit";
        QTest::newRow("fr 2") << "fr" << 2.0 << "2 produits";
        QTest::newRow("es 0") << "es" << 0.0 << "0 productos";
        QTest::newRow("es 1") << "es" << 1.0 << "1 producto";
        QTest::newRow("pt 0") << "pt" << 0.0 << "0 produtos";
        QTest::newRow("pt 1") << "pt" << 1.0 << "1 produto";
        QTest::newRow("en 1") << "en" << 1.0 << "1 item";
        QTest::newRow("en 1.4") << "en" << 1.4 << "1 item";
        // Settles how halves round: rounding to the nearest even number would give 0 here, while
        // 1.5 gives 2 either way.
        QTest::newRow("en 0.5 rounds to 1") << "en" << 0.5 << "1 item";
        QTest::newRow("en 0") << "en" << 0.0 << "0 items";
        // Guards against a negative zero, which could print as "-0 items".
        QTest::newRow("en -0.4 is 0") << "en" << -0.4 << "0 items";
        QTest::newRow("en 1234") << "en" << 1234.0 << "1234 items";
        QTest::newRow("other code like en") << "de" << 1.0 << "1 item";
        QTest::newRow("uz") << "uz" << 5.0 << "5 ta mahsulot";
        QTest::newRow("tr") << "tr" << 1.0 << QStringLiteral("1 ürün");
        QTest::newRow("ar") << "ar" << 3.0 << QStringLiteral("3 منتج");
        QTest::newRow("id") << "id" << 2.0 << "2 produk";
        QTest::newRow("vi") << "vi" << 2.0 << QStringLiteral("2 sản phẩm");
    }
    void itemsCount()
    {
        QFETCH(QString, lang);
        QFETCH(double, n);
        QFETCH(QString, expected);
        setUiLanguage(lang);
        // The language is set first because itemsCount takes just the number and reads the
        // language from the shared setting.
        QCOMPARE(core::itemsCount(n), expected);
    }

    // The orders count follows the same plural rules with its own words.
    void ordersCount_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<double>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en 0") << "en" << 0.0 << "0 orders";
        QTest::newRow("en 1") << "en" << 1.0 << "1 order";
        QTest::newRow("en 2") << "en" << 2.0 << "2 orders";
        QTest::newRow("ru 1") << "ru" << 1.0 << QStringLiteral("1 заказ");
        QTest::newRow("ru 21") << "ru" << 21.0 << QStringLiteral("21 заказ");
        QTest::newRow("ru 3") << "ru" << 3.0 << QStringLiteral("3 заказа");
        QTest::newRow("ru 11") << "ru" << 11.0 << QStringLiteral("11 заказов");
        QTest::newRow("ru 0") << "ru" << 0.0 << QStringLiteral("0 заказов");
        QTest::newRow("fr 1") << "fr" << 1.0 << "1 commande";
        QTest::newRow("fr 2") << "fr" << 2.0 << "2 commandes";
        QTest::newRow("es 1") << "es" << 1.0 << "1 pedido";
        QTest::newRow("uz 4") << "uz" << 4.0 << "4 ta buyurtma";
        // Arabic needs four rows as the noun changes with the number: singular for 1, a dual for
        // 2, a plural for 5, and at 11 the singular word again. The digit is shown in each case,
        // even with the dual.
        QTest::newRow("ar 1") << "ar" << 1.0 << QStringLiteral("1 طلب");
        QTest::newRow("ar 2") << "ar" << 2.0 << QStringLiteral("2 طلبان");
        QTest::newRow("ar 5") << "ar" << 5.0 << QStringLiteral("5 طلبات");
        QTest::newRow("ar 11") << "ar" << 11.0 << QStringLiteral("11 طلب");
    }
    void ordersCount()
    {
        QFETCH(QString, lang);
        QFETCH(double, n);
        QFETCH(QString, expected);
        setUiLanguage(lang);
        QCOMPARE(core::ordersCount(n), expected);
    }

    // A label joined to its value: French keeps the colon off the label
    // with a no-break space.
    void colonAfterLabel_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        // The expected string includes the ordinary space after the colon, so a value can follow
        // directly.
        QTest::newRow("ru") << "ru" << ": ";
        QTest::newRow("en") << "en" << ": ";
        QTest::newRow("ar") << "ar" << ": ";
        QTest::newRow("fr") << "fr" << QStringLiteral("\u00A0: ");
    }
    void colonAfterLabel()
    {
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        setUiLanguage(lang);
        QCOMPARE(core::colon(), expected);
    }

    void apiLang_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ru") << "ru" << "ru";
        QTest::newRow("uz") << "uz" << "uz";
        QTest::newRow("en") << "en" << "en";
        // Interface languages outside the three fall back to English, and so does an empty code.
        // "RU" shows that the comparison is case-sensitive.
        for (const char* code : {"es", "pt", "tr", "ar", "id", "vi", "fr", "", "RU"})
            QTest::addRow("%s", code) << QString::fromLatin1(code) << "en";
    }
    void apiLang()
    {
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        // The code is passed as an argument, so this test does not touch the interface language.
        QCOMPARE(core::apiLang(lang), expected);
    }

    // The table built into the application parses without a problem and
    // answers through the same lookup.
    void builtInTableParses()
    {
        QStringList problems;
        const auto table = TranslationTable::fromResources(&problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(table.lookup(QStringLiteral("no_such_key_anywhere"), QStringLiteral("ru")),
                 QStringLiteral("no_such_key_anywhere"));
        // Removes the small table from init(); otherwise translationTable() would return that one
        // and the counts below would not match.
        installTranslationTable(std::nullopt);
        // Compares addresses, not contents: a table built anew on each call would not keep its
        // address.
        QCOMPARE(&translationTable(), &translationTable());  // loaded once
        QCOMPARE(translationTable().entryCount(), table.entryCount());
        if (table.contains(QStringLiteral("home_months"))) {
            // lookup() falls back to English, so a language without its own list passes on the
            // English one. What is checked is that the list a user gets has twelve items.
            for (const char* lang : {"ru", "uz", "en", "es", "pt", "tr", "ar", "id", "vi", "fr"})
                QCOMPARE(table.lookup(QStringLiteral("home_months"), QString::fromLatin1(lang))
                             .split(QLatin1Char(','))
                             .size(),
                         12);
        }
    }

    // The built-in documents, read straight from their texts, give the same
    // table as the toolkit's reader, which reads documents with anything
    // out of the ordinary (here a row without a key, which changes nothing).
    void plainReadMatchesTheToolkitsReader()
    {
        // Gives empty bytes when the resource cannot be opened. For the second half this shows up
        // as an empty array in the check below.
        const auto read = [](const char* name) {
            QFile file(QStringLiteral(":/kestrova/translations/") + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray first = read("primary_1.json");
        const QByteArray second = read("primary_2.json");
        const QByteArray supplementary = read("supplementary.json");
        QJsonArray secondRows = QJsonDocument::fromJson(second).array();
        QVERIFY(!secondRows.isEmpty());
        // Only the second document is changed, and the added row has no key, so both tables must
        // end up with the same entries.
        secondRows.append(QJsonObject{{"ru", "no key"}});

        QStringList problems;
        const auto plain = TranslationTable::fromJson(first, second, supplementary, &problems);
        QVERIFY(problems.isEmpty());
        const auto toolkit = TranslationTable::fromJson(first, json(secondRows), supplementary, &problems);
        // The list was still empty after the first read, so the single problem is the keyless row.
        QCOMPARE(problems.size(), 1);
        QCOMPARE(plain.entryCount(), toolkit.entryCount());
        QCOMPARE(plain.supplementaryLanguages(), toolkit.supplementaryLanguages());
        QStringList keys;
        // Keys are gathered from the primary halves in both cases. The unknown key and the unknown
        // language "de" are added so that the fallback paths are compared as well as direct hits.
        for (const QByteArray& half : {first, second})
            for (const QJsonValue& row : QJsonDocument::fromJson(half).array()) keys << row.toObject().value("key").toString();
        keys << QStringLiteral("no_such_key");
        for (const QString& key : std::as_const(keys))
            for (const char* lang : {"ru", "uz", "en", "es", "pt", "tr", "ar", "id", "vi", "fr", "de"})
                QCOMPARE(plain.lookup(key, QLatin1String(lang)), toolkit.lookup(key, QLatin1String(lang)));
    }

    // Rows read straight from their texts follow the toolkit reader's rules:
    // texts only, empty ones left out, escapes decoded, a name given twice
    // left to the toolkit's reader.
    void plainReadOfOddRows()
    {
        const QByteArray rows =
            "[{\"en\": \"A\\\"q\\u00e9\", \"key\": \"a\", \"ru\": \"\", \"uz\": 5},"
            " {\"key\": \"b\", \"en\": \"one\", \"en\": \"two\"}]";
        QStringList problems;
        const auto table = TranslationTable::fromJson(rows, "[]", "{\"es\": {\"a\": \"es-a\"}}", &problems);
        // An empty text and a number are left out without being reported as problems; the lookups
        // below then fall back to English.
        QVERIFY(problems.isEmpty());
        QCOMPARE(table.lookup(QStringLiteral("a"), QStringLiteral("en")), QStringLiteral("A\"q\u00e9"));
        QCOMPARE(table.lookup(QStringLiteral("a"), QStringLiteral("ru")), QStringLiteral("A\"q\u00e9"));  // empty: English
        QCOMPARE(table.lookup(QStringLiteral("a"), QStringLiteral("uz")), QStringLiteral("A\"q\u00e9"));  // not a text
        QCOMPARE(table.lookup(QStringLiteral("a"), QStringLiteral("es")), QStringLiteral("es-a"));
        // The expected value is read with QJsonDocument instead of written out, so the test asks
        // for agreement with that reader, whichever of the two texts it keeps.
        const QJsonObject twice = QJsonDocument::fromJson("{\"en\": \"one\", \"en\": \"two\"}").object();
        QCOMPARE(table.lookup(QStringLiteral("b"), QStringLiteral("en")), twice.value("en").toString());
    }

    // The built-in table loaded ahead on a worker is the one the first use
    // takes; a table installed meanwhile wins over it.
    void preloadedTable()
    {
        QStringList problems;
        const auto table = TranslationTable::fromResources(&problems);
        // init() has installed the small table, and an installed table wins over a preloaded one,
        // so it must go before the preload can show any effect.
        installTranslationTable(std::nullopt);
        preloadTranslations();
        // Nothing waits between the preload and this first use, so the whole table must be there
        // whether or not the worker has finished.
        QCOMPARE(translationTable().entryCount(), table.entryCount());
        QCOMPARE(core::tr(QStringLiteral("till")), table.lookup(QStringLiteral("till"), QStringLiteral("ru")));

        installTranslationTable(std::nullopt);
        preloadTranslations();
        // Installed while the preload may still be running: a worker that finishes late must not
        // replace it.
        installTranslationTable(smallTable());
        QCOMPARE(translationTable().entryCount(), smallTable().entryCount());
        // Removing the installed table must bring the built-in one back complete, so the preload
        // it overruled may not leave an empty or partial table behind.
        installTranslationTable(std::nullopt);
        QCOMPARE(translationTable().entryCount(), table.entryCount());
    }
};

KESTROVA_TEST_GUILESS(TranslationsTest)
#include "test_translations.moc"
