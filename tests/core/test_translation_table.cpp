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

const QStringList kAllLanguages = {"ru", "uz", "en", "es", "pt", "tr", "ar", "id", "vi", "fr"};
const QStringList kBaseLanguages = {"ru", "uz", "en"};
const QStringList kSupplementaryLanguages = {"es", "pt", "tr", "ar", "id", "vi", "fr"};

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
    QJsonArray m_second;
    QJsonObject m_supplementary;
    // Every entry of both halves, in table order, and its texts by language
    // including the supplementary ones.
    QList<QJsonObject> m_entries;
    QHash<QString, QHash<QString, QString>> m_texts;

private Q_SLOTS:
    void initTestCase()
    {
        // The table is a resource of the application library; naming it here
        // also keeps the linker from dropping that library.
        Q_INIT_RESOURCE(translations);
        const QJsonDocument first = readResource(QStringLiteral("primary_1.json"));
        const QJsonDocument second = readResource(QStringLiteral("primary_2.json"));
        const QJsonDocument supplementary = readResource(QStringLiteral("supplementary.json"));
        QVERIFY2(first.isArray(), "primary_1.json is not a JSON array");
        QVERIFY2(second.isArray(), "primary_2.json is not a JSON array");
        QVERIFY2(supplementary.isObject(), "supplementary.json is not a JSON object");
        m_first = first.array();
        m_second = second.array();
        m_supplementary = supplementary.object();

        for (const QJsonArray& half : {m_first, m_second}) {
            for (const QJsonValue& value : half) {
                QVERIFY2(value.isObject(), "an entry is not a JSON object");
                const QJsonObject entry = value.toObject();
                QVERIFY2(entry.value("key").isString(), "an entry has no key");
                m_entries.append(entry);
                auto& texts = m_texts[entry.value("key").toString()];
                for (auto it = entry.begin(); it != entry.end(); ++it)
                    if (it.key() != QLatin1String("key"))
                        texts.insert(it.key(), it.value().toString());
            }
        }
        for (auto sub = m_supplementary.begin(); sub != m_supplementary.end(); ++sub) {
            const QJsonObject table = sub.value().toObject();
            for (auto it = table.begin(); it != table.end(); ++it)
                if (m_texts.contains(it.key()))
                    m_texts[it.key()].insert(sub.key(), it.value().toString());
        }
    }

    void firstHalfSize() { QCOMPARE(m_first.size(), 688); }

    void secondHalfSize() { QCOMPARE(m_second.size(), 1051); }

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

    void everyEntryHasRussianUzbekAndEnglish()
    {
        for (const QJsonObject& entry : std::as_const(m_entries)) {
            const QString key = entry.value("key").toString();
            for (const QString& lang : kBaseLanguages)
                QVERIFY2(entry.contains(lang), qPrintable(QStringLiteral("\"%1\" has no %2 text").arg(key, lang)));
            for (auto it = entry.begin(); it != entry.end(); ++it)
                if (it.key() != QLatin1String("key"))
                    QVERIFY2(kAllLanguages.contains(it.key()),
                             qPrintable(QStringLiteral("\"%1\" has an unknown language %2").arg(key, it.key())));
        }
    }

    void everyTextIsNonEmpty()
    {
        for (auto entry = m_texts.cbegin(); entry != m_texts.cend(); ++entry)
            for (auto text = entry->cbegin(); text != entry->cend(); ++text)
                QVERIFY2(!text->trimmed().isEmpty(),
                         qPrintable(QStringLiteral("\"%1\" has an empty %2 text").arg(entry.key(), text.key())));
    }

    void fullEntryCount()
    {
        int full = 0;
        for (const QJsonObject& entry : std::as_const(m_entries))
            if (entry.size() == 1 + kAllLanguages.size())
                ++full;
        QCOMPARE(full, 484);
    }

    void supplementarySubTables()
    {
        const QStringList subTables = m_supplementary.keys();
        QCOMPARE(QSet<QString>(subTables.begin(), subTables.end()),
                 QSet<QString>(kSupplementaryLanguages.begin(), kSupplementaryLanguages.end()));

        // The keys whose primary entry has only Russian, Uzbek and English.
        QSet<QString> baseOnly;
        for (const QJsonObject& entry : std::as_const(m_entries))
            if (entry.size() == 1 + kBaseLanguages.size())
                baseOnly.insert(entry.value("key").toString());
        QCOMPARE(baseOnly.size(), 272);

        for (const QString& lang : kSupplementaryLanguages) {
            const QJsonObject table = m_supplementary.value(lang).toObject();
            const QStringList keys = table.keys();
            QCOMPARE(table.size(), 272);
            for (const QString& key : keys) {
                QVERIFY2(baseOnly.contains(key),
                         qPrintable(QStringLiteral("%1 sub-table holds \"%2\", whose entry is not ru/uz/en only")
                                        .arg(lang, key)));
                QVERIFY2(table.value(key).isString(), qPrintable(QStringLiteral("%1/%2 is not text").arg(lang, key)));
            }
            QCOMPARE(QSet<QString>(keys.begin(), keys.end()), baseOnly);
        }
    }

    void placeholdersMatchEnglish()
    {
        for (auto entry = m_texts.cbegin(); entry != m_texts.cend(); ++entry) {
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
        QVERIFY2(m_texts.contains(key), qPrintable(key + " is missing"));
        // Every language the key has, supplementary sub-tables included.
        const auto& texts = m_texts[key];
        for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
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
        for (auto entry = m_texts.cbegin(); entry != m_texts.cend(); ++entry) {
            const QString english = entry->value("en");
            for (auto text = entry->cbegin(); text != entry->cend(); ++text)
                if (*text != english)
                    QVERIFY2(!m_texts.contains(*text),
                             qPrintable(QStringLiteral("\"%1\" in %2 reads as the key \"%3\"")
                                            .arg(entry.key(), text.key(), *text)));
        }
    }
};

KESTROVA_TEST_GUILESS(TranslationTableTest)
#include "test_translation_table.moc"
