#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace core {

// The translation table: the primary entries (key -> language -> text, the
// first half of the table consulted before the second) and the supplementary
// sub-tables (language -> key -> text) for the languages that the shorter
// primary entries lack.
class TranslationTable {
public:
    TranslationTable() = default;

    // Builds the table from its three JSON documents: each half an array of
    // {"key": ..., "<lang>": text, ...} objects, the supplementary one an object
    // {"<lang>": {key: text}}. What cannot be read is skipped and described in
    // `problems`.
    static TranslationTable fromJson(const QByteArray& firstHalf, const QByteArray& secondHalf,
                                     const QByteArray& supplementary, QStringList* problems = nullptr);
    // The table built into the application.
    static TranslationTable fromResources(QStringList* problems = nullptr);

    // The text of `key` in `lang`: the entry's own text, else the language's
    // supplementary text, else the entry's English, then Russian text, else the key.
    QString lookup(const QString& key, const QString& lang) const;

    bool contains(const QString& key) const { return entries_.contains(key); }
    qsizetype entryCount() const { return entries_.size(); }
    // Languages that have a supplementary sub-table.
    // Sorted: a hash lists its keys in an order that differs between tables.
    QStringList supplementaryLanguages() const
    {
        QStringList languages = supplementary_.keys();
        languages.sort();
        return languages;
    }

private:
    using Texts = QHash<QString, QString>;
    // The same documents read straight from their texts, when nothing in
    // them is out of the ordinary (else fromJson() reads them and says why).
    static std::optional<TranslationTable> readPlain(const QByteArray& firstHalf, const QByteArray& secondHalf,
                                                     const QByteArray& supplementary);
    QHash<QString, Texts> entries_;        // key -> language -> text
    QHash<QString, Texts> supplementary_;  // language -> key -> text
};

// The text of a translation key in the current interface language
// (core::uiLanguage(), read at every call). Always call it qualified,
// `core::tr("key")`: inside a QObject subclass a bare `tr(...)` is
// QObject::tr and would show the key itself.
QString tr(const QString& key);
// The same for a key written in the code; screens that say `t("key")` bring
// it in with `using core::t;`.
QString t(const char* key);

// What joins a label to its value, "Label: value": French sets a no-break
// space before the colon.
QString colon();

// "n" and the word for products in the current language with its plural
// form; n is rounded to a whole number and written without grouping.
QString itemsCount(double n);
// The same for orders ("1 order", "5 orders", "5 заказов").
QString ordersCount(double n);

// The table that tr() reads: the built-in one, loaded on first use.
const TranslationTable& translationTable();
// Starts loading the built-in table on a worker thread, for a start that
// has other work to do before its first text; the first use takes it from
// there (or loads it itself if the worker has not begun).
void preloadTranslations();
// For tests: makes tr() read `table` instead; with none, the built-in table
// is used again.
void installTranslationTable(std::optional<TranslationTable> table);

}  // namespace core
