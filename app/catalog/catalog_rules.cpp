/*
 * Turns catalog data into what the screens show and send, through functions that keep no state
 * between calls beyond constant tables. The category tree takes two steps: orderedCategories
 * flattens the parent links into rows with depths, and visibleTreeRows hides folded or unmatched
 * rows, relying on that depth-first order. Both slug functions end in hyphenate, which expects
 * lower-cased text. For categories and brands the body builders come in pairs: the one for a new
 * record omits empty optional fields, the one for an update sends them as null.
 */
#include "catalog/catalog_rules.h"

#include "core/api_client.h"

#include "kestrova_build_config.h"

#include <QJsonValue>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace catalog {

namespace {

// An id may come as a number or a string, and both must give the same key. Format 'f' without
// decimals writes 1234567 in full, where the default format would give "1.23457e+06". A missing or
// null id gives an empty string.
QString idOf(const QJsonObject& o)
{
    const QJsonValue v = o.value(QStringLiteral("id"));
    if (v.isDouble()) return QString::number(v.toDouble(), 'f', 0);
    return v.toString();
}

// Written the same way as idOf, so that the two can be compared; empty when there is no parent.
QString parentOf(const QJsonObject& o)
{
    const QJsonValue v = o.value(QStringLiteral("parentId"));
    if (v.isDouble()) return QString::number(v.toDouble(), 'f', 0);
    return v.toString();
}

bool isAsciiAlnum(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Runs of characters outside a-z0-9 as one "-", without "-" at either end.
QString hyphenate(const QString& lower)
{
    QString out;
    bool gap = false;
    for (QChar c : lower) {
        if (isAsciiAlnum(c)) {
            // The "-" is written only when a further letter or digit follows, so none can end the
            // text, and the test of out keeps one from starting it: " a  b!" gives "a-b".
            if (gap && !out.isEmpty()) out += QLatin1Char('-');
            gap = false;
            out += c;
        } else {
            gap = true;
        }
    }
    return out;
}

}  // namespace

RandomByte secureRandomByte()
{
    return [] { return quint8(QRandomGenerator::system()->bounded(256)); };
}

// Digits at even positions count once, those at odd positions three times. For "200000000000" the
// sum is 2 and the digit 8. The outer modulo turns 10 into 0 when the sum is a multiple of 10. The
// text must hold digits only, as digitValue() gives -1 for other characters.
int ean13CheckDigit(const QString& twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < twelveDigits.size() && i < 12; ++i)
        sum += twelveDigits.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

QString generateEan13(const RandomByte& random)
{
    QString code = QStringLiteral("200");
    while (code.size() < 12) {
        const quint8 byte = random();
        // 0 to 249 holds each last digit 25 times; taking 250 to 255 as well would favour 0 to 5.
        // The source must sooner or later give a smaller byte, or the loop does not end.
        if (byte >= 250) continue;
        code += QChar(u'0' + byte % 10);
    }
    code += QChar(u'0' + ean13CheckDigit(code));
    return code;
}

QString quickSlug(const QString& name, qint64 nowMs)
{
    // Letters are not transliterated here, so a name wholly in Cyrillic becomes "cat". "Red Roses"
    // at time 36 gives "red-roses-10".
    QString base = hyphenate(name.toLower());
    if (base.isEmpty()) base = QStringLiteral("cat");
    return base + QLatin1Char('-') + QString::number(nowMs, 36);
}

// The hard and soft signs map to an empty text, so they vanish instead of opening a gap: "соль"
// gives "sol". Characters without an entry pass through, and hyphenate then keeps or replaces
// them.
QString nameToSlug(const QString& name)
{
    static const QHash<QChar, QString> latin{
        {u'а', "a"},  {u'б', "b"},  {u'в', "v"},   {u'г', "g"},  {u'д', "d"}, {u'е', "e"},  {u'ё', "yo"},
        {u'ж', "zh"}, {u'з', "z"},  {u'и', "i"},   {u'й', "y"},  {u'к', "k"}, {u'л', "l"},  {u'м', "m"},
        {u'н', "n"},  {u'о', "o"},  {u'п', "p"},   {u'р', "r"},  {u'с', "s"}, {u'т', "t"},  {u'у', "u"},
        {u'ф', "f"},  {u'х', "h"},  {u'ц', "ts"},  {u'ч', "ch"}, {u'ш', "sh"}, {u'щ', "sch"}, {u'ъ', ""},
        {u'ы', "y"},  {u'ь', ""},   {u'э', "e"},   {u'ю', "yu"}, {u'я', "ya"},
    };
    QString written;
    for (QChar c : name.toLower()) {
        const auto it = latin.constFind(c);
        written += it == latin.constEnd() ? QString(c) : *it;
    }
    const QString slug = hyphenate(written);
    return slug.isEmpty() ? QStringLiteral("category") : slug;
}

QStringList togglePoint(const QStringList& selected, const QStringList& points, const QString& id, bool ticked)
{
    // The empty list means every point, so it is written out before one can be removed. With
    // points A, B, C and nothing stored, unticking B gives A, C; ticking B again gives three ids,
    // stored as the empty list.
    QStringList result = selected.isEmpty() ? points : selected;
    if (ticked) {
        if (!result.contains(id)) result.append(id);
    } else {
        result.removeAll(id);
    }
    // An empty result would be read as every point, the opposite of what was unticked, so the old
    // list stays.
    if (result.isEmpty()) return selected;
    if (result.size() == points.size()) return {};
    return result;
}

QString stockFilterLabelKey(StockFilter filter)
{
    switch (filter) {
    case StockFilter::low: return QStringLiteral("low_stock");
    case StockFilter::out: return QStringLiteral("out_of_stock");
    case StockFilter::all: break;
    }
    return QStringLiteral("all");
}

bool keepStock(StockFilter filter, const core::Item& item, const QString& locationId)
{
    if (filter == StockFilter::all) return true;
    if (item.isService) return false;
    // A stock of 3 is low, 3.5 is neither low nor out, and 0 or a negative stock is out.
    const double stock = item.stockAt(locationId);
    if (filter == StockFilter::low) return stock > 0 && stock <= 3;
    return stock <= 0;
}

QList<int> filterRows(const QList<core::ItemPtr>& items, const ListFilter& filter,
                      const QHash<QString, bool>& activeById, const QString& locationId)
{
    const QString text = filter.query.trimmed().toLower();
    QList<int> out;
    out.reserve(items.size());
    for (int i = 0; i < items.size(); ++i) {
        const core::Item& item = *items.at(i);
        if (!item.matches(text)) continue;
        if (!keepStock(filter.stock, item, locationId)) continue;
        // Outside the desktop layout the category and on-sale choices are ignored even if they are
        // set.
        if (filter.desktop) {
            if (filter.category && item.category != filter.category) continue;
            if (filter.onSale && activeById.value(item.productId, true) != *filter.onSale) continue;
        }
        out.append(i);
    }
    return out;
}

QStringList categoryNames(const QList<core::ItemPtr>& items)
{
    QSet<QString> names;
    for (const core::ItemPtr& item : items)
        if (item->category) names.insert(*item->category);
    QStringList out(names.begin(), names.end());
    // The set has no order of its own. The sort compares character codes, so capital Latin letters
    // come before small ones.
    std::sort(out.begin(), out.end());
    return out;
}

QList<TreeRow> orderedCategories(const QList<QJsonObject>& categories)
{
    QSet<QString> ids;
    for (const QJsonObject& c : categories) ids.insert(idOf(c));
    QMap<QString, QList<int>> children;  // parent key ("" = top level) -> positions
    for (int i = 0; i < categories.size(); ++i) {
        const QString parent = parentOf(categories.at(i));
        // A parent that is not among the loaded categories counts as none, so its children appear
        // at the top level instead of disappearing.
        children[ids.contains(parent) ? parent : QString()].append(i);
    }
    QList<TreeRow> out;
    // Starts from the top-level key and follows children only. For b (under a), a, and c (under an
    // unloaded x) the rows are a 0, b 1, c 0. Two categories that are each other's parent are
    // never reached, so they cannot make it run without end.
    std::function<void(const QString&, int)> walk = [&](const QString& key, int depth) {
        for (int i : children.value(key)) {
            out.append({categories.at(i), depth});
            const QString id = idOf(categories.at(i));
            // An empty id equals the top-level key, so following it would start the whole walk
            // again without end.
            if (!id.isEmpty()) walk(id, depth + 1);
        }
    };
    walk(QString(), 0);
    return out;
}

QSet<QString> parentIds(const QList<QJsonObject>& categories)
{
    QSet<QString> out;
    for (const QJsonObject& c : categories) {
        const QString p = parentOf(c);
        if (!p.isEmpty()) out.insert(p);
    }
    return out;
}

QList<TreeRow> visibleTreeRows(const QList<TreeRow>& ordered, const QSet<QString>& collapsed,
                               const QSet<QString>& withChildren, const QString& search)
{
    const QString s = search.trimmed().toLower();
    std::optional<int> fold;
    QList<TreeRow> out;
    for (const TreeRow& row : ordered) {
        // Skips everything below a folded row until a row at its depth or higher comes. With
        // depths 0 (folded), 1, 2, 0 the middle two are hidden.
        if (fold && row.depth > *fold) continue;
        // Each row is tested by itself, so a matching child appears even when its parent does not
        // match, and it keeps its depth.
        if (!s.isEmpty() && !row.category.value(QStringLiteral("name")).toString().toLower().contains(s)) {
            fold.reset();
            continue;
        }
        out.append(row);
        const QString id = idOf(row.category);
        if (withChildren.contains(id) && collapsed.contains(id) && s.isEmpty())
            fold = row.depth;
        else
            fold.reset();
    }
    return out;
}

QHash<QString, int> categoryCounts(const QList<core::ItemPtr>& items)
{
    // Keyed by name, so categories that share a name share a count; items without a category are
    // not counted.
    QHash<QString, QSet<QString>> products;
    for (const core::ItemPtr& item : items)
        if (item->category) products[*item->category].insert(item->productId);
    QHash<QString, int> out;
    for (auto it = products.cbegin(); it != products.cend(); ++it) out.insert(it.key(), int(it.value().size()));
    return out;
}

QList<QJsonObject> parentChoices(const QList<QJsonObject>& categories, const QString& editedId)
{
    QList<QJsonObject> out;
    for (const QJsonObject& c : categories) {
        const QJsonValue parent = c.value(QStringLiteral("parentId"));
        // Tests the stored value itself, so a category whose parent is not loaded is not offered
        // here, although orderedCategories puts it at the top level.
        if (!(parent.isNull() || parent.isUndefined())) continue;
        if (!editedId.isEmpty() && idOf(c) == editedId) continue;
        out.append(c);
    }
    return out;
}

const QStringList& categoryColours()
{
    static const QStringList colours{
        QStringLiteral("#ef4444"), QStringLiteral("#f97316"), QStringLiteral("#eab308"), QStringLiteral("#22c55e"),
        QStringLiteral("#14b8a6"), QStringLiteral("#3b82f6"), QStringLiteral("#6366f1"), QStringLiteral("#a855f7"),
        QStringLiteral("#ec4899"), QStringLiteral("#6b7280"),
    };
    return colours;
}

QJsonObject newCategoryBody(const CategoryDraft& d)
{
    const QString name = d.name.trimmed();
    const QString description = d.description.trimmed();
    QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("slug"), nameToSlug(name)}};
    if (!description.isEmpty()) body.insert(QStringLiteral("description"), description);
    body.insert(QStringLiteral("showOnStorefront"), d.showOnStorefront);
    if (d.color) body.insert(QStringLiteral("color"), *d.color);
    if (d.parentId) body.insert(QStringLiteral("parentId"), *d.parentId);
    return body;
}

// The slug is made again from the name, so renaming a category changes its slug too.
QJsonObject categoryUpdateBody(const CategoryDraft& d)
{
    const QString name = d.name.trimmed();
    const QString description = d.description.trimmed();
    const auto orNull = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    return {{QStringLiteral("name"), name},
            {QStringLiteral("slug"), nameToSlug(name)},
            {QStringLiteral("description"), description.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(description)},
            {QStringLiteral("parentId"), orNull(d.parentId)},
            {QStringLiteral("showOnStorefront"), d.showOnStorefront},
            {QStringLiteral("color"), orNull(d.color)}};
}

QJsonObject newBrandBody(const QString& name, const QString& description)
{
    QJsonObject body{{QStringLiteral("name"), name.trimmed()}};
    if (!description.trimmed().isEmpty()) body.insert(QStringLiteral("description"), description.trimmed());
    return body;
}

QJsonObject brandUpdateBody(const QString& name, const QString& description)
{
    const QString d = description.trimmed();
    return {{QStringLiteral("name"), name.trimmed()},
            {QStringLiteral("description"), d.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(d)}};
}

bool validCourierPin(const QString& pin)
{
    static const QRegularExpression four(QStringLiteral("^[0-9]{4}$"));
    return four.match(pin).hasMatch();
}

std::optional<QJsonObject> courierBody(bool isNew, const QString& name, const QString& phone, const QString& pin)
{
    const QString p = pin.trimmed();
    if (isNew && !validCourierPin(p)) return std::nullopt;
    // For an existing courier only a blank PIN may pass unchecked: spaces give a body without
    // "pin", while "12" is refused.
    if (!isNew && !p.isEmpty() && !validCourierPin(p)) return std::nullopt;
    QJsonObject body{{QStringLiteral("name"), name.trimmed()}};
    if (!phone.trimmed().isEmpty()) body.insert(QStringLiteral("phone"), phone.trimmed());
    if (!p.isEmpty()) body.insert(QStringLiteral("pin"), p);
    return body;
}

QString courierLink(const QString& token)
{
    QString page = QStringLiteral(KESTROVA_COURIER_PAGE);
    // Adds the slash only if the configured address lacks one, so the token becomes a path segment
    // of its own.
    if (!page.endsWith(QLatin1Char('/'))) page += QLatin1Char('/');
    return page + core::pathSegment(token);
}

}  // namespace catalog
