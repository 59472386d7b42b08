// Shape of the built-in translation table: the two halves of the primary
// table and the supplementary sub-tables, as compiled into the application.

#include "test_registry.h"
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The three lists must stay in step: base plus supplementary make up the full ten (3 + 7). Their
// sizes also drive the field counts in fullEntryCount and supplementarySubTables, so a new
// language changes those figures too.
const QStringList kAllLanguages = {"ru", "uz", "en", "es", "pt", "tr", "ar", "id", "vi", "fr"};
const QStringList kBaseLanguages = {"ru", "uz", "en"};
const QStringList kSupplementaryLanguages = {"es", "pt", "tr", "ar", "id", "vi", "fr"};

// Gives a null document both when the resource cannot be opened and when its text does not parse.
// Nothing is thrown, so callers have to test isArray() or isObject() before use. A parse error
// also leaves a warning with the byte offset; a resource that cannot be opened gives none.
QJsonDocument readResource(const QString& name)
{
    QFile file(QStringLiteral(":/kestrova/translations/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("%s: %s at %d", qPrintable(name), qPrintable(error.errorString()), error.offset);
    return doc;
}

// Collects the placeholders with their braces, as a set, so order and repeats are lost: "{n} of
// {total}, {n} left" gives {n} and {total}. The pattern takes lower-case ASCII letters alone, so
// names with digits, capitals or underscores are not seen.
QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("\\{[a-z]+\\}"));
    QSet<QString> found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

}  // namespace

class TranslationTableTest : public QObject {
    Q_OBJECT

    QJsonArray m_first;
    // The halves are kept apart after loading because their sizes are checked separately; the
    // other tests go through m_entries and m_texts.
    QJsonArray m_second;
    QJsonObject m_supplementary;
    // Every entry of both halves, in table order, and its texts by language
    // including the supplementary ones.
    QList<QJsonObject> m_entries;
    // Key, then language, then text. A language without a text has no inner entry. Two rows with
    // the same key would merge here, which is why keysAreUnique works on m_entries instead.
    QHash<QString, QHash<QString, QString>> m_texts;

    // The text shown for a key in a language: its own, else English, else
    // Russian (the supplementary texts are already merged into m_texts).
    QString shown(const QString& key, const QString& lang) const
    {
        // value() gives an empty hash for an unknown key, so the loop finds nothing and the key
        // itself comes back.
        const auto texts = m_texts.value(key);
        // An empty text counts as missing and moves on to the next language. When lang is already
        // "en" it is simply tried twice.
        for (const QString& l : {lang, QStringLiteral("en"), QStringLiteral("ru")})
            if (!texts.value(l).isEmpty()) return texts.value(l);
        return key;
    }

    // Fails when two of the keys read the same in one language.
    void expectDistinct(const QStringList& keys)
    {
        // A missing key has to fail up front: shown() would answer with the key itself, which
        // differs from the other texts and would let the comparison pass. QVERIFY2 returns from
        // this helper alone, so a caller that added steps after it would still run them.
        for (const QString& key : keys) QVERIFY2(m_texts.contains(key), qPrintable(key + " is missing"));
        // The comparison uses the text a user of that language gets, fallbacks included, so two
        // keys lacking a translation are compared by their English. The first clash ends the
        // check, and clashes in later languages show up only after it is resolved.
        for (const QString& lang : kAllLanguages) {
            QHash<QString, QString> seen;  // folded text -> key
            for (const QString& key : keys) {
                const QString text = shown(key, lang);
                // Case folding makes "Save" and "SAVE" count as the same label. Blanks are not
                // trimmed, so they still tell two texts apart.
                const QString folded = text.toCaseFolded();
                QVERIFY2(!seen.contains(folded), qPrintable(QStringLiteral("%1: \"%2\" and \"%3\" both read \"%4\"")
                                                                .arg(lang, seen.value(folded), key, text)));
                seen.insert(folded, key);
            }
        }
    }

private Q_SLOTS:
    // Qt Test runs this once before the other tests and skips them if it fails, so they can rely
    // on the members being filled. The members are not changed afterwards, which keeps the tests
    // independent of their order.
    void initTestCase()
    {
        // The table is a resource of the application library; naming it here
        // also keeps the linker from dropping that library.
        Q_INIT_RESOURCE(translations);
        const QJsonDocument first = readResource(QStringLiteral("primary_1.json"));
        const QJsonDocument second = readResource(QStringLiteral("primary_2.json"));
        const QJsonDocument supplementary = readResource(QStringLiteral("supplementary.json"));
        // A null document from readResource stops here. Without these checks array() and object()
        // would quietly give empty containers, and tests that loop over the entries would pass
        // with nothing to look at.
        QVERIFY2(first.isArray(), "primary_1.json is not a JSON array");
        QVERIFY2(second.isArray(), "primary_2.json is not a JSON array");
        QVERIFY2(supplementary.isObject(), "supplementary.json is not a JSON object");
        m_first = first.array();
        m_second = second.array();
        m_supplementary = supplementary.object();

        // The first half goes in before the second, so a position in m_entries tells where a row
        // stands: with 692 rows in the first half, index 692 is the first row of the second.
        for (const QJsonArray& half : {m_first, m_second}) {
            for (const QJsonValue& value : half) {
                QVERIFY2(value.isObject(), "an entry is not a JSON object");
                const QJsonObject entry = value.toObject();
                // A missing key reads as an undefined value, which is not a string, so this one
                // check covers both an absent key and one of the wrong type.
                QVERIFY2(entry.value("key").isString(), "an entry has no key");
                m_entries.append(entry);
                // operator[] creates the inner hash on first sight of a key and reuses it for a
                // repeated one, so a repeat adds to or overwrites the earlier texts. The row
                // itself is still kept in m_entries.
                auto& texts = m_texts[entry.value("key").toString()];
                // Every field except "key" is taken as a language code, known or not. A value that
                // is not a string becomes an empty text here, which everyTextIsNonEmpty then
                // reports.
                for (auto it = entry.begin(); it != entry.end(); ++it)
                    if (it.key() != QLatin1String("key"))
                        texts.insert(it.key(), it.value().toString());
            }
        }
        // Merged after the primary rows because a sub-table text is attached to an entry that
        // already exists. insert() would replace a primary text in the same language;
        // supplementarySubTables rules that overlap out by allowing only keys whose entry has no
        // more than the three base languages.
        for (auto sub = m_supplementary.begin(); sub != m_supplementary.end(); ++sub) {
            // A sub-table that is not an object turns into an empty one and adds nothing. Keys
            // without a primary entry are passed over, so they do not create entries in m_texts;
            // supplementarySubTables works on the unmerged object and reports them.
            const QJsonObject table = sub.value().toObject();
            for (auto it = table.begin(); it != table.end(); ++it)
                if (m_texts.contains(it.key()))
                    m_texts[it.key()].insert(sub.key(), it.value().toString());
        }
    }

    // The sizes are exact, so adding or removing a row means changing the figure here or in
    // secondHalfSize. Moving a row between the halves changes both.
    void firstHalfSize() { QCOMPARE(m_first.size(), 692); }

    void secondHalfSize() { QCOMPARE(m_second.size(), 1062); }

    // Looks for repeats within a half as well as across the two, since m_entries holds both in
    // order. The message gives both positions, counted from zero over the joined list.
    void keysAreUnique()
    {
        QHash<QString, int> seen;
        for (int i = 0; i < m_entries.size(); ++i) {
            const QString key = m_entries[i].value("key").toString();
            QVERIFY2(!seen.contains(key),
                     qPrintable(QStringLiteral("key \"%1\" stands twice (entries %2 and %3)")
                                    .arg(key).arg(seen.value(key)).arg(i)));
            seen.insert(key, i);
        }
    }

    // Checks the fields of the primary rows alone. Presence is enough here, as an empty text is
    // left to everyTextIsNonEmpty.
    void everyEntryHasRussianUzbekAndEnglish()
    {
        // as_const keeps the range loop from detaching the implicitly shared list, which would
        // copy it if it were shared.
        for (const QJsonObject& entry : std::as_const(m_entries)) {
            const QString key = entry.value("key").toString();
            for (const QString& lang : kBaseLanguages)
                QVERIFY2(entry.contains(lang), qPrintable(QStringLiteral("\"%1\" has no %2 text").arg(key, lang)));
            // The reverse check: a mistyped code such as "eng" would otherwise sit in the table
            // unnoticed. It also lets the tests that count fields treat the number of fields as
            // the number of languages plus one.
            for (auto it = entry.begin(); it != entry.end(); ++it)
                if (it.key() != QLatin1String("key"))
                    QVERIFY2(kAllLanguages.contains(it.key()),
                             qPrintable(QStringLiteral("\"%1\" has an unknown language %2").arg(key, it.key())));
        }
    }

    // Covers the primary and the supplementary texts, since both are merged into m_texts. Trimming
    // makes a text of blanks alone fail as well.
    void everyTextIsNonEmpty()
    {
        for (auto entry = m_texts.cbegin(); entry != m_texts.cend(); ++entry)
            for (auto text = entry->cbegin(); text != entry->cend(); ++text)
                QVERIFY2(!text->trimmed().isEmpty(),
                         qPrintable(QStringLiteral("\"%1\" has an empty %2 text").arg(entry.key(), text.key())));
    }

    // A full entry has 11 fields: the key and ten languages. Counting is enough because
    // everyEntryHasRussianUzbekAndEnglish accepts no field name outside that set. An entry with
    // five to ten fields is counted neither here nor among the base-only ones.
    void fullEntryCount()
    {
        int full = 0;
        for (const QJsonObject& entry : std::as_const(m_entries))
            if (entry.size() == 1 + kAllLanguages.size())
                ++full;
        QCOMPARE(full, 504);
    }

    // Ties the two sources together: each sub-table must cover exactly the keys whose primary row
    // stops at the base languages. Giving such a row one more language in the primary table takes
    // its key out of that set, and the key then has to leave all seven sub-tables.
    void supplementarySubTables()
    {
        // Held in a local because begin() and end() must come from the same list; two separate
        // calls of keys() would give iterators into different ones. The comparison is by set, so
        // the order of the sub-tables does not matter.
        const QStringList subTables = m_supplementary.keys();
        QCOMPARE(QSet<QString>(subTables.begin(), subTables.end()),
                 QSet<QString>(kSupplementaryLanguages.begin(), kSupplementaryLanguages.end()));

        // The keys whose primary entry has only Russian, Uzbek and English.
        QSet<QString> baseOnly;
        // Four fields mean the key plus three languages, and everyEntryHasRussianUzbekAndEnglish
        // ensures that those three are the base ones.
        for (const QJsonObject& entry : std::as_const(m_entries))
            if (entry.size() == 1 + kBaseLanguages.size())
                baseOnly.insert(entry.value("key").toString());
        QCOMPARE(baseOnly.size(), 272);

        for (const QString& lang : kSupplementaryLanguages) {
            const QJsonObject table = m_supplementary.value(lang).toObject();
            const QStringList keys = table.keys();
            // The size is compared first for a short message, then each key, so that a stray one
            // is named. The set comparison at the end catches what the loop cannot, a base-only
            // key that the sub-table lacks.
            QCOMPARE(table.size(), 272);
            for (const QString& key : keys) {
                QVERIFY2(baseOnly.contains(key),
                         qPrintable(QStringLiteral("%1 sub-table holds \"%2\", whose entry is not ru/uz/en only")
                                        .arg(lang, key)));
                // The type has to be checked on the raw table, because the merge into m_texts has
                // already turned any other value into an empty string.
                QVERIFY2(table.value(key).isString(), qPrintable(QStringLiteral("%1/%2 is not text").arg(lang, key)));
            }
            QCOMPARE(QSet<QString>(keys.begin(), keys.end()), baseOnly);
        }
    }

    // Compares placeholder names in both directions, so a translation may neither drop nor invent
    // one. Order and repeats are free: "{total}: {n}" passes against "{n} of {total}", while
    // "{count} of {total}" fails both for lacking {n} and for adding {count}.
    void placeholdersMatchEnglish()
    {
        for (auto entry = m_texts.cbegin(); entry != m_texts.cend(); ++entry) {
            // With no English text this set is empty, so any placeholder in the other languages is
            // reported as added.
            const QSet<QString> english = placeholders(entry->value("en"));
            for (auto text = entry->cbegin(); text != entry->cend(); ++text) {
                const QSet<QString> own = placeholders(*text);
                for (const QString& name : english)
                    QVERIFY2(own.contains(name), qPrintable(QStringLiteral("\"%1\" in %2 lacks %3: %4")
                                                                .arg(entry.key(), text.key(), name, *text)));
                for (const QString& name : own)
                    QVERIFY2(english.contains(name), qPrintable(QStringLiteral("\"%1\" in %2 adds %3: %4")
                                                                    .arg(entry.key(), text.key(), name, *text)));
            }
        }
    }

    // Qt Test pairs this with listKeys by the _data suffix and runs that test once per row. The
    // column names must match the QFETCH names there.
    void listKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("items");
        QTest::newRow("weekdays") << QStringLiteral("weekdays") << 7;
        QTest::newRow("home_months") << QStringLiteral("home_months") << 12;
        QTest::newRow("sk_months") << QStringLiteral("sk_months") << 12;
        QTest::newRow("v3_months") << QStringLiteral("v3_months") << 12;
    }
    void listKeys()
    {
        QFETCH(QString, key);
        QFETCH(int, items);
        // Needed before the lookup below, since operator[] would insert an empty hash for a
        // missing key and the loop would then pass without checking anything.
        QVERIFY2(m_texts.contains(key), qPrintable(key + " is missing"));
        // Every language the key has, supplementary sub-tables included.
        const auto& texts = m_texts[key];
        for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
            // split() keeps empty parts, so "a,,c" still counts as three items and a hole must be
            // caught by the item check below. That check also rejects a blank after a comma: in
            // "Jan, Feb" the second item is " Feb".
            const QStringList parts = text->split(QLatin1Char(','));
            QVERIFY2(parts.size() == items,
                     qPrintable(QStringLiteral("%1 in %2 has %3 items").arg(key, text.key()).arg(parts.size())));
            for (const QString& part : parts)
                QVERIFY2(!part.isEmpty() && part.trimmed() == part,
                         qPrintable(QStringLiteral("%1 in %2 has a blank or padded item: %3")
                                        .arg(key, text.key(), *text)));
        }
    }

    // A text that is a bare key (its own or another one) means a translation
    // was left out; it is fine only where the English text reads the same.
    void noRawKeysAsTexts()
    {
        // The match is exact and on the whole text. For a key "till" with English "Till", a French
        // text "till" fails, while "Till" equals the English and is skipped. The English texts
        // themselves are therefore not tested against the keys.
        for (auto entry = m_texts.cbegin(); entry != m_texts.cend(); ++entry) {
            const QString english = entry->value("en");
            for (auto text = entry->cbegin(); text != entry->cend(); ++text)
                if (*text != english)
                    QVERIFY2(!m_texts.contains(*text),
                             qPrintable(QStringLiteral("\"%1\" in %2 reads as the key \"%3\"")
                                            .arg(entry.key(), text.key(), *text)));
        }
    }

    // The buttons of one dialog (or one row of actions) each say what they do.
    void dialogButtonsDiffer_data()
    {
        // Each row lists keys, not texts, and expectDistinct compares them pairwise in all ten
        // languages. When a dialog gains a button, its key belongs in that dialog's row.
        QTest::addColumn<QStringList>("keys");
        // Texts are compared within a row only, so the same wording may appear in two different
        // rows.
        const QList<std::pair<const char*, QStringList>> rows = {
            {"discount", {"fl_reset", "cancel", "ok"}},
            {"revoke invitation", {"cancel", "cu_inv_revoke"}},
            {"sign out", {"cancel", "sign_out"}},
            {"language", {"cancel", "v3_apply"}},
            {"open the joined shop", {"home_later", "home_open_shop"}},
            {"invitation banner", {"home_decline", "home_accept"}},
            {"delete", {"cancel", "delete"}},
            {"ask", {"cancel", "ok"}},
            {"save", {"cancel", "save"}},
            {"create", {"cancel", "create"}},
            {"add", {"cancel", "add"}},
            {"confirm", {"cancel", "done"}},
            {"hold", {"cancel", "hold"}},
            {"till cart buttons", {"hold_short", "clear"}},
            {"return", {"cancel", "return_goods"}},
            {"undo return", {"cancel", "undo_return"}},
            {"sale", {"print_receipt", "return_goods"}},
            {"shift card", {"st_shift_expense", "st_shift_close"}},
            {"shift take-out", {"sk_take_out", "sk_close_shift"}},
            {"uncounted lines", {"cancel", "skip_uncounted", "zero_uncounted"}},
            {"restore order", {"cancel", "restore_order"}},
            {"purchase lines", {"add_item", "new_product_line"}},
            {"purchase save", {"save_draft", "receive_goods"}},
            {"purchase actions", {"receive_goods", "cancel_po", "delete"}},
            {"receive", {"cancel", "receive_goods"}},
            {"brand", {"delete", "cancel", "save"}},
            {"bouquet", {"make_more", "change_price", "disassemble", "adj_writeoff"}},
            {"generated bouquet", {"fl_edit_composition", "assemble"}},
            {"customer", {"v3_edit", "v3_create_order"}},
            {"assistant", {"an_ai_again", "an_close"}},
            {"domain", {"dom_verify", "dom_primary", "dom_unprimary", "delete"}},
            {"storefront links", {"copy_link", "sf_tg_link"}},
            {"supplier card", {"sk_edit", "sk_new_purchase"}},
            {"purchase card", {"sk_open_btn", "sk_add_payment"}},
            {"supplier menu", {"sk_act", "pay_supplier"}},
            {"stocktake", {"save", "post_stocktake"}},
            {"sale actions", {"return_goods", "exchange", "print_receipt"}},
            {"compact sale actions", {"v3_return", "exchange"}},
            {"refused sale", {"retry", "dismiss"}},
        };
        for (const auto& [name, keys] : rows) QTest::newRow(name) << keys;
    }
    // expectDistinct has to stay the last step: a failure inside it returns to this function and
    // does not stop it.
    void dialogButtonsDiffer()
    {
        QFETCH(QStringList, keys);
        expectDistinct(keys);
    }

    // Keys that name different things seen together read differently.
    void differentThingsReadDifferently_data()
    {
        // Uses the same check as the dialog buttons, on names rather than actions. Longer rows
        // grow quickly: the 18 shell tabs make 153 pairs per language, so a new tab must differ
        // from every one already listed.
        QTest::addColumn<QStringList>("keys");
        const QList<std::pair<const char*, QStringList>> rows = {
            {"stock and stocktake", {"inventory", "stocktakes"}},
            {"stock and stocktake sections", {"sec_inventory", "sec_stocktakes"}},
            {"till and point of sale", {"till", "location"}},
            {"till and point of sale of a sale", {"till", "v3_point_of_sale"}},
            {"pay and return to a supplier", {"pay_supplier", "mv_return_out"}},
            {"supplier payments and returns", {"supplier_payments", "mv_return_out"}},
            {"held, queued and pending", {"held", "queued", "home_st_pending"}},
            {"markup and margin", {"margin_pct", "an_col_margin"}},
            {"markup and listing margin", {"bq3_difference", "fl_margin"}},
            {"profit and margin", {"an_col_profit", "an_col_margin"}},
            {"profit and margin titles", {"an_profit_title", "an_margin"}},
            {"home shell tabs",
             {"till", "home", "orders", "products", "sales", "bouquets", "inventory", "stocktakes", "purchases", "suppliers",
              "expenses", "shifts", "customers", "inquiries", "analytics", "reports", "nav_settings", "more"}},
            {"side menu sections",
             {"sec_shifts", "sec_expenses", "sec_inventory", "sec_stocktakes", "sec_purchases", "sec_suppliers",
              "sec_customers", "sec_inquiries", "sec_bouquets", "sec_analytics", "sec_reports", "sec_settings"}},
            {"change and exchange on a sale", {"change", "exchange"}},
            {"returns and the return action", {"returns", "return_goods"}},
            {"amount and quantity of a line", {"amount", "quantity"}},
            {"money out and expenses in finance", {"v4_money_in", "v4_money_out", "an_opex"}},
            {"change and left to pay", {"change", "left_to_pay", "received"}},
            {"order total block", {"v3_order_total", "v3_order_sum"}},
            {"stocktake statuses and the saved notice", {"st_draft", "st_posted", "st_cancelled", "st_saved"}},
            {"return lines", {"v3r_product", "qty", "v3r_sum"}},
        };
        for (const auto& [name, keys] : rows) QTest::newRow(name) << keys;
    }
    void differentThingsReadDifferently()
    {
        QFETCH(QStringList, keys);
        expectDistinct(keys);
    }

    // One thing, one word: in a language, a text using the word must belong
    // to a key whose English names that thing (no English pattern: the word
    // is not used at all).
    void oneWordPerThing_data()
    {
        // Both word and english are regular expressions, and an empty english means no key may use
        // the word. For "es stocktake", a Spanish text with "inventario" passes when the English
        // says "Stocktake" and fails when it says "Inventory".
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("english");
        QTest::newRow("es stock") << "es" << "(?i)existencia" << "";
        QTest::newRow("es stocktake") << "es" << "(?i)inventario" << "(?i)stocktake";
        QTest::newRow("es held sale") << "es" << "(?i)\\ben espera\\b" << "";
        QTest::newRow("uz supplier") << "uz" << "(?i)yetkazib beruvchi" << "";
        QTest::newRow("uz category") << "uz" << "(?i)toifa" << "";
        QTest::newRow("fr session") << "fr" << "(?i)session" << "(?i)session";
        QTest::newRow("ar point of sale") << "ar" << QStringLiteral("نقطة البيع") << "(?i)point of sale";
        // Case-sensitive and tied to the start of the text, unlike most rows here: a label
        // beginning with "Baixar" must have "Download" in its English, while the word further on
        // in a sentence is not looked at.
        QTest::newRow("pt write off") << "pt" << "^Baixar" << "Download";
        QTest::newRow("es margin") << "es" << "(?i)margen" << "(?i)margin";
        QTest::newRow("pt margin") << "pt" << "(?i)margem" << "(?i)margin";
        QTest::newRow("tr margin") << "tr" << "(?i)marj" << "(?i)margin";
        QTest::newRow("fr margin") << "fr" << "(?i)marge" << "(?i)margin";
        QTest::newRow("ar margin") << "ar" << QStringLiteral("هامش") << "(?i)margin";
        // The Arabic "and" is written joined to the word after it.
        QTest::newRow("ar and") << "ar" << QStringLiteral("(^|\\s)\u0648(\\s|$)") << "^and$";
        // A counted noun after a number needs the plural form for that
        // number, which one text cannot hold.
        QTest::newRow("ar counted time") << "ar" << QStringLiteral("\\{n\\} (دقيقة|ساعة|يوم)") << "";
    }
    void oneWordPerThing()
    {
        QFETCH(QString, lang);
        QFETCH(QString, word);
        QFETCH(QString, english);
        const QRegularExpression wordRe(word);
        const QRegularExpression englishRe(english);
        // A pattern that does not compile matches nothing, so without this check a typing error in
        // a row would make that row pass.
        QVERIFY(wordRe.isValid() && englishRe.isValid());
        for (auto entry = m_texts.cbegin(); entry != m_texts.cend(); ++entry) {
            // Reads the language's own text with no fallback, so a key without one is skipped
            // rather than judged by its English.
            const QString text = entry->value(lang);
            if (text.isEmpty() || !text.contains(wordRe)) continue;
            // The isEmpty() test is what makes an empty pattern forbid the word: an empty regular
            // expression matches any text and would otherwise allow it everywhere.
            QVERIFY2(!english.isEmpty() && entry->value("en").contains(englishRe),
                     qPrintable(QStringLiteral("\"%1\" in %2: %3").arg(entry.key(), lang, text)));
        }
    }

    // French puts a no-break space before ? ! : ; % and » and after « (a colon
    // inside a time such as 12:30 takes none).
    void frenchSpacing()
    {
        // Finds an ordinary space where a no-break one belongs, as in "100 %" typed with the space
        // bar.
        static const QRegularExpression plainBlank(QStringLiteral("( [?!:;%»]|« )"));
        // Finds a missing blank. Both U+00A0 and the narrow U+202F are accepted. A colon counts
        // only when white space or the end of the text follows, so "Total:" fails and "12:30"
        // passes; a sign that opens the text has nothing before it and passes.
        static const QRegularExpression noBlank(QStringLiteral("[^\\s\\x{a0}\\x{202f}][?!;%»]|[^\\s\\x{a0}\\x{202f}]:(\\s|$)|«[^\\x{a0}\\x{202f}]"));
        for (auto entry = m_texts.cbegin(); entry != m_texts.cend(); ++entry) {
            // A key without a French text gives an empty string, which neither pattern matches.
            const QString text = entry->value("fr");
            QVERIFY2(!text.contains(plainBlank) && !text.contains(noBlank),
                     qPrintable(QStringLiteral("\"%1\": %2").arg(entry.key(), text)));
        }
    }
};

// The class carries Q_OBJECT but is defined in a source file, so the moc output is included below,
// once the class is complete.
KESTROVA_TEST_GUILESS(TranslationTableTest)
#include "test_translation_table.moc"
