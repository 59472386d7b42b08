/*
 * Loads the interface texts from three JSON resources, finds a text by key and language, and puts
 * counts together with their words. fromJson() first tries the quick reader readPlain(), which
 * gives up on anything unusual; the slower parse then keeps what it can and notes the rest. tr()
 * gets the table from translationTable(), which loads it at first use or takes it from the worker
 * that preloadTranslations() started. The slots current() and preload() have no lock, so the
 * functions that use them belong on one thread; the worker touches only its own Preload.
 */
#include "core/translations.h"

#include "core/json_scan.h"
#include "core/ui_language.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

#include <algorithm>
#include <cmath>
#include <memory>

namespace core {

namespace {

Q_LOGGING_CATEGORY(lcTranslations, "kestrova.translations")

void note(QStringList* problems, const QString& text)
{
    // Callers that want no report pass null.
    if (problems)
        problems->append(text);
}

// A text counts only when it is a non-empty string.
void takeTexts(const QJsonObject& from, QHash<QString, QString>& into, const QString& skip = {})
{
    for (auto it = from.begin(); it != from.end(); ++it) {
        // In a primary entry the "key" member is the entry's name, not a language, and must not
        // become a text.
        if (it.key() == skip || !it.value().isString())
            continue;
        const QString text = it.value().toString();
        if (!text.isEmpty())
            into.insert(it.key(), text);
    }
}

QJsonDocument parse(const QByteArray& bytes, const QString& name, QStringList* problems)
{
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        note(problems, QStringLiteral("%1: %2 at offset %3").arg(name, error.errorString()).arg(error.offset));
    // After an error the document is null, so the caller's isArray() or isObject() test fails and
    // adds a second note.
    return doc;
}

QByteArray readResource(const QString& path, QStringList* problems)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        note(problems, QStringLiteral("%1: cannot be opened").arg(path));
        // Empty bytes do not parse either, so a missing resource costs only its own part of the
        // table.
        return {};
    }
    return file.readAll();
}

std::unique_ptr<TranslationTable>& current()
{
    // Null until the first use or an installed table fills it.
    static std::unique_ptr<TranslationTable> table;
    return table;
}

// The built-in table being loaded on a worker: whichever of the worker and
// the first use claims it first loads it.
struct Preload {
    // Whoever changes this from false to true does the loading; the other side sees true and does
    // not load.
    std::atomic<bool> claimed{false};
    // Released once, after table and problems are written; they may be read from another thread
    // only after acquire().
    QSemaphore done;
    std::optional<TranslationTable> table;
    QStringList problems;
};

std::shared_ptr<Preload>& preload()
{
    // Only the slot for a pending load. The worker holds its own pointer, so emptying the slot
    // never frees a Preload in use.
    static std::shared_ptr<Preload> pending;
    return pending;
}

std::unique_ptr<TranslationTable> builtIn(QStringList& problems)
{
    // Taken out of the slot, so a load is handed over once.
    const std::shared_ptr<Preload> pending = std::exchange(preload(), nullptr);
    // True here means the worker has begun: wait for it. False means this thread got in first, and
    // the worker will find the claim and leave.
    if (pending && pending->claimed.exchange(true)) {
        pending->done.acquire();
        // The worker's notes are passed on, so that they are logged on the thread that uses the
        // table.
        problems = std::move(pending->problems);
        return std::make_unique<TranslationTable>(std::move(*pending->table));
    }
    return std::make_unique<TranslationTable>(TranslationTable::fromResources(&problems));
}

}  // namespace

// Strict on purpose: a repeated name, an entry without a key or a value of the wrong shape gives
// nullopt, and fromJson() reads everything again. Members that are not texts and empty texts are
// passed over quietly, as takeTexts() does.
std::optional<TranslationTable> TranslationTable::readPlain(const QByteArray& firstHalf, const QByteArray& secondHalf,
                                                            const QByteArray& supplementary)
{
    TranslationTable table;
    // Shared by the lambdas below. Once false it stays false, and the half-built table is thrown
    // away.
    bool plain = true;
    // An object's members that are texts, by name: none when a name stands
    // twice; `key`, when given, takes the member of that name (a text).
    const auto textsOf = [&plain](json::Scanner& s, Texts& texts, QString* key) {
        std::vector<std::string> names;  // copies: an escaped name's view is the scanner's, and passes
        s.members([&](std::string_view name) {
            const json::Span value = s.value();
            if (!plain) return;
            // Example: {"key": "a", "en": "x", "en": "y"} stops at the second "en" and leaves the
            // choice to the slower parse.
            if (std::find(names.begin(), names.end(), name) != names.end()) {
                plain = false;
                return;
            }
            names.emplace_back(name);
            // A "key" that is not a text leaves the name empty, which the caller treats as not
            // plain. In the supplementary document no pointer is given, and a member called "key"
            // is an ordinary text.
            if (key && name == "key") {
                if (value.kind == json::Span::Text) *key = json::text(value);
                return;
            }
            if (value.kind != json::Span::Text) return;
            QString text = json::text(value);
            if (!text.isEmpty()) texts.insert(QString::fromUtf8(name.data(), qsizetype(name.size())), std::move(text));
        });
    };
    // Both halves fill the same entries_, so a key found in both also ends the quick reading.
    for (const QByteArray* half : {&firstHalf, &secondHalf}) {
        json::Scanner s(half->constData(), half->constData() + half->size());
        if (s.next() != json::Span::List) return std::nullopt;
        s.elements([&] {
            if (!plain || s.next() != json::Span::Object) {
                plain = false;
                s.value();
                return;
            }
            QString key;
            Texts texts;
            textsOf(s, texts, &key);
            // Checked before the insert, which would replace the texts of the earlier entry.
            if (key.isEmpty() || table.entries_.contains(key)) plain = false;
            if (plain) table.entries_.insert(key, std::move(texts));
        });
        if (!plain || s.failed() || !s.finish()) return std::nullopt;
    }
    json::Scanner s(supplementary.constData(), supplementary.constData() + supplementary.size());
    if (s.next() != json::Span::Object) return std::nullopt;
    s.members([&](std::string_view lang) {
        if (!plain || s.next() != json::Span::Object) {
            plain = false;
            return;
        }
        const QString name = QString::fromUtf8(lang.data(), qsizetype(lang.size()));
        // Must come before operator[] below, which creates the sub-table and would make each
        // language look repeated.
        if (table.supplementary_.contains(name)) {
            plain = false;
            return;
        }
        textsOf(s, table.supplementary_[name], nullptr);
    });
    if (!plain || s.failed() || !s.finish()) return std::nullopt;
    return table;
}

TranslationTable TranslationTable::fromJson(const QByteArray& firstHalf, const QByteArray& secondHalf,
                                            const QByteArray& supplementary, QStringList* problems)
{
    // A plain reading has nothing to report, so problems stays untouched.
    if (std::optional<TranslationTable> plain = readPlain(firstHalf, secondHalf, supplementary)) return std::move(*plain);
    TranslationTable table;
    const QString keyField = QStringLiteral("key");
    int halfNo = 0;
    for (const QByteArray* half : {&firstHalf, &secondHalf}) {
        ++halfNo;
        const QString name = QStringLiteral("primary half %1").arg(halfNo);
        const QJsonDocument doc = parse(*half, name, problems);
        if (!doc.isArray()) {
            note(problems, QStringLiteral("%1: not a list").arg(name));
            continue;
        }
        const QJsonArray rows = doc.array();
        table.entries_.reserve(table.entries_.size() + rows.size());
        for (const QJsonValue& row : rows) {
            // A row that is not an object becomes an empty one and is noted as an entry without a
            // key.
            const QJsonObject entry = row.toObject();
            const QString key = entry.value(keyField).toString();
            if (key.isEmpty()) {
                note(problems, QStringLiteral("%1: an entry without a key").arg(name));
                continue;
            }
            // The first half is consulted first, and within a half the first
            // entry of a key wins.
            if (table.entries_.contains(key)) {
                note(problems, QStringLiteral("%1: key \"%2\" stands twice").arg(name, key));
                continue;
            }
            // operator[] creates the entry even when it holds no usable text, so contains() still
            // knows the key.
            takeTexts(entry, table.entries_[key], keyField);
        }
    }

    const QJsonDocument doc = parse(supplementary, QStringLiteral("supplementary"), problems);
    if (!doc.isObject()) {
        note(problems, QStringLiteral("supplementary: not an object"));
    } else {
        const QJsonObject langs = doc.object();
        for (auto it = langs.begin(); it != langs.end(); ++it) {
            if (!it.value().isObject()) {
                note(problems, QStringLiteral("supplementary: \"%1\" is not an object").arg(it.key()));
                continue;
            }
            takeTexts(it.value().toObject(), table.supplementary_[it.key()]);
        }
    }
    // A document that failed has only left its part out; the table is returned with the rest.
    return table;
}

TranslationTable TranslationTable::fromResources(QStringList* problems)
{
    const QString dir = QStringLiteral(":/kestrova/translations/");
    return fromJson(readResource(dir + QStringLiteral("primary_1.json"), problems),
                    readResource(dir + QStringLiteral("primary_2.json"), problems),
                    readResource(dir + QStringLiteral("supplementary.json"), problems), problems);
}

QString TranslationTable::lookup(const QString& key, const QString& lang) const
{
    // Example: a key with English and Russian only, asked for in "fr", gives the French
    // supplementary text if there is one, else the English. Empty texts are never stored, so a
    // stored text that is found is never blank.
    const auto entry = entries_.constFind(key);
    if (entry != entries_.cend()) {
        const auto own = entry->constFind(lang);
        if (own != entry->cend())
            return *own;
    }
    // Consulted even when the key has no primary entry.
    const auto sub = supplementary_.constFind(lang);
    if (sub != supplementary_.cend()) {
        const auto text = sub->constFind(key);
        if (text != sub->cend())
            return *text;
    }
    if (entry != entries_.cend()) {
        for (const QString fallback : {QStringLiteral("en"), QStringLiteral("ru")}) {
            const auto text = entry->constFind(fallback);
            if (text != entry->cend())
                return *text;
        }
    }
    return key;
}

const TranslationTable& translationTable()
{
    // A reference to the slot itself, so the loaded table stays for later calls and its problems
    // are logged once.
    auto& table = current();
    if (!table) {
        QStringList problems;
        table = builtIn(problems);
        for (const QString& problem : problems)
            qCWarning(lcTranslations) << problem;
    }
    return *table;
}

void preloadTranslations()
{
    // Does nothing when a table is there or a load is pending, so repeated calls are harmless.
    if (current() || preload()) return;
    auto pending = std::make_shared<Preload>();
    preload() = pending;
    // The lambda's own copy of the pointer keeps the Preload alive after the slot is emptied.
    QThreadPool::globalInstance()->start([pending] {
        if (pending->claimed.exchange(true)) return;
        pending->table.emplace(TranslationTable::fromResources(&pending->problems));
        // Last, because the waiting thread moves the table and the notes away as soon as it wakes.
        pending->done.release();
    });
}

// The old table is destroyed here, so a reference from translationTable() must not be kept across
// this call.
void installTranslationTable(std::optional<TranslationTable> table)
{
    if (table)
        current() = std::make_unique<TranslationTable>(std::move(*table));
    else
        current().reset();
    // A table being loaded meanwhile is left to its worker, and not taken.
    preload().reset();
}

QString tr(const QString& key) { return translationTable().lookup(key, uiLanguage()); }

// The key is read as Latin-1, so one with other characters would not match.
QString t(const char* key) { return tr(QString::fromLatin1(key)); }

QString colon()
{
    // The no-break space keeps the colon on the same line as its label.
    return uiLanguage() == QLatin1String("fr") ? QStringLiteral("\u00A0: ") : QStringLiteral(": ");
}

namespace {

// A count as it is written before its word: rounded half away from zero,
// with its last digits for the languages whose word depends on them
// (remainders as doubles: exact for whole numbers, and no integer
// conversion that a huge count could overflow).
struct WordCount {
    double count = 0;
    double mod10 = 0;
    double mod100 = 0;
    // Tests the rounded count: 0.6 is written as 1 and takes the singular.
    bool one() const { return count == 1.0; }
    // Russian: 1, 21 … ; 2–4, 22–24 … ; the rest.
    const QString& russian(const QString& oneForm, const QString& fewForm, const QString& manyForm) const
    {
        // 21 and 101 take the first form. 11 and 111 end in 1 but have mod100 of 11, fail the next
        // test as well and take the last form.
        if (mod10 == 1 && mod100 != 11) return oneForm;
        // 22 takes the few form; 12 has mod10 of 2 but is held back by the 12 to 14 range.
        if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14)) return fewForm;
        return manyForm;
    }
    // -0 (from -0.4) is written as 0.
    QString with(const QString& word) const { return QString::number(count == 0 ? 0.0 : count, 'f', 0) + QLatin1Char(' ') + word; }
};

WordCount wordCount(double n)
{
    WordCount c;
    // Rounded before the remainders are taken, so that the word agrees with the number shown: 21.4
    // gives 21, with remainders 1 and 21.
    c.count = std::round(n);
    c.mod10 = std::fmod(c.count, 10.0);
    c.mod100 = std::fmod(c.count, 100.0);
    if (c.mod10 < 0) c.mod10 += 10.0;
    if (c.mod100 < 0) c.mod100 += 100.0;
    return c;
}

}  // namespace

QString itemsCount(double n)
{
    const WordCount c = wordCount(n);
    const bool one = c.one();
    const QString lang = uiLanguage();
    QString word;
    if (lang == QLatin1String("ru")) {
        // russian() returns a reference to one of these temporaries; it is valid only within this
        // statement, where word copies it.
        word = c.russian(QStringLiteral("товар"), QStringLiteral("товара"), QStringLiteral("товаров"));
    } else if (lang == QLatin1String("uz")) {
        // The same word for each count, so one is not asked.
        word = QStringLiteral("ta mahsulot");
    } else if (lang == QLatin1String("es")) {
        word = one ? QStringLiteral("producto") : QStringLiteral("productos");
    } else if (lang == QLatin1String("pt")) {
        word = one ? QStringLiteral("produto") : QStringLiteral("produtos");
    } else if (lang == QLatin1String("fr")) {
        word = one ? QStringLiteral("produit") : QStringLiteral("produits");
    } else if (lang == QLatin1String("tr")) {
        word = QStringLiteral("ürün");
    } else if (lang == QLatin1String("ar")) {
        word = QStringLiteral("منتج");
    } else if (lang == QLatin1String("id")) {
        word = QStringLiteral("produk");
    } else if (lang == QLatin1String("vi")) {
        word = QStringLiteral("sản phẩm");
    } else {
        // English, and also any language code not named above.
        word = one ? QStringLiteral("item") : QStringLiteral("items");
    }
    return c.with(word);
}

// Works like itemsCount(), except that Arabic words change with the count: exactly 2 takes the
// dual, 103 has mod100 of 3 and takes the plural, while 102 is neither and takes the singular.
QString ordersCount(double n)
{
    const WordCount c = wordCount(n);
    const bool one = c.one();
    const QString lang = uiLanguage();
    QString word;
    if (lang == QLatin1String("ru")) {
        word = c.russian(QStringLiteral("заказ"), QStringLiteral("заказа"), QStringLiteral("заказов"));
    } else if (lang == QLatin1String("uz")) {
        word = QStringLiteral("ta buyurtma");
    } else if (lang == QLatin1String("es") || lang == QLatin1String("pt")) {
        word = one ? QStringLiteral("pedido") : QStringLiteral("pedidos");
    } else if (lang == QLatin1String("fr")) {
        word = one ? QStringLiteral("commande") : QStringLiteral("commandes");
    } else if (lang == QLatin1String("tr")) {
        word = QStringLiteral("sipariş");
    } else if (lang == QLatin1String("ar")) {
        // Two takes the dual, three to ten the plural, the rest the singular.
        if (c.count == 2)
            word = QStringLiteral("طلبان");
        else if (c.mod100 >= 3 && c.mod100 <= 10)
            word = QStringLiteral("طلبات");
        else
            word = QStringLiteral("طلب");
    } else if (lang == QLatin1String("id")) {
        word = QStringLiteral("pesanan");
    } else if (lang == QLatin1String("vi")) {
        word = QStringLiteral("đơn");
    } else {
        word = one ? QStringLiteral("order") : QStringLiteral("orders");
    }
    // The number is written before the word in each language, with the Arabic dual too.
    return c.with(word);
}

}  // namespace core
