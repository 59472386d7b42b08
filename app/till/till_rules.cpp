/*
 * Computes what the till shows and decides about items, stock and customers, from arguments alone
 * and without state kept between calls. For a tile, tileData takes the reserved quantity off the
 * stock at the location and stockLine turns the result into text and tone. For a cart line,
 * stockLeft also takes off the line's own quantity and lowStock judges what remains. An empty
 * optional on these paths means there is no figure, which gives no text or warning and must not be
 * read as 0.
 */
#include "till/till_rules.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store_json.h"
#include "core/translations.h"

#include <QDate>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace till {

namespace {

using core::t;

// Only ASCII digits count, unlike QChar::isDigit, which accepts those of other scripts. "+1 (23)
// 4" gives "1234".
QString digitsOf(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
    return out;
}

}  // namespace

QList<core::ItemPtr> filterItems(const QList<core::ItemPtr>& items, const QString& search,
                                 const std::optional<QString>& category)
{
    const QString query = search.trimmed().toLower();
    if (query.isEmpty() && !category) return items;
    QList<core::ItemPtr> out;
    for (const core::ItemPtr& item : items) {
        // An item without a category never equals a chosen one, so it drops out as soon as a
        // category is set.
        if (category && item->category != category) continue;
        if (!item->matches(query)) continue;
        out.append(item);
    }
    return out;
}

QHash<QString, int> categoryCounts(const QList<core::ItemPtr>& items)
{
    // Items read from one document share their category's text: they are
    // counted by where that text is held, and the texts are compared only
    // once each, at the end (a big catalog has a few hundred such texts and
    // tens of thousands of items).
    struct Counted {
        QString name;
        int count = 0;
    };
    QHash<QPair<quintptr, qsizetype>, Counted> byText;
    for (const core::ItemPtr& item : items) {
        if (!item->category) continue;
        const QString& name = *item->category;
        // The address can serve as a key because the items keep their texts alive throughout the
        // loop, so no address is reused for another text.
        Counted& counted = byText[qMakePair(quintptr(name.constData()), name.size())];
        if (counted.count++ == 0) counted.name = name;
    }
    QHash<QString, int> out;
    // Adds up instead of assigning, since equal names held at different addresses have separate
    // entries: 3 and 2 of one name make 5.
    for (const Counted& counted : std::as_const(byText)) out[counted.name] += counted.count;
    return out;
}

QStringList categoriesOf(const QHash<QString, int>& counts)
{
    QStringList out = counts.keys();
    std::sort(out.begin(), out.end());  // code-unit order, case-sensitive
    return out;
}

QHash<QString, double> inCartQuantities(const Cart& cart)
{
    QHash<QString, double> out;
    for (const CartLinePtr& line : cart.lines())
        if (!line->isBouquet()) out.insert(line->item->variantId, line->quantity);
    return out;
}

TileData tileData(const core::Item& item, const QString& locationId, double reserved, double inCart)
{
    TileData data;
    data.reserved = reserved;
    data.inCart = inCart;
    // Available stays unset for a service, without a location, or when the item has no figure
    // there. It may go below 0: 3 in stock with 5 reserved gives -2.
    if (!item.isService && !locationId.isEmpty() && item.stock.contains(locationId))
        data.available = item.stock.value(locationId) - reserved;
    return data;
}

std::optional<StockLine> stockLine(const TileData& data)
{
    if (!data.available) return std::nullopt;
    const double available = *data.available;
    StockLine line;
    // The tests run from the lowest figure up. With 7 in stock and 3 reserved, 4 are available:
    // the low tone, followed by the reserved 3. Above 5 the tone keeps its default.
    if (available <= 0) {
        line.text = t("available") + core::colon() + core::formatQty(available);
        line.tone = StockTone::out;
    } else if (available <= 5) {
        line.text = t("v3_left") + core::colon() + core::formatQty(available);
        line.tone = StockTone::low;
    } else {
        line.text = t("available") + core::colon() + core::formatQty(available);
    }
    if (data.reserved > 0) line.text += QStringLiteral(" · ") + t("reserve") + core::colon() + core::formatQty(data.reserved);
    return line;
}

// Integer division counts the whole columns that fit: a pane of 1000 gives 968 / 240 = 4 when wide
// and 968 / 170 = 5 otherwise. The clamp keeps at least 2 on a narrow pane.
int gridColumns(int paneWidth, bool wide)
{
    return std::clamp((paneWidth - 32) / (wide ? 240 : 170), 2, 8);
}

// Takes off the 32 of gridColumns and 12 between neighbouring columns. A pane of 1000 with 4
// columns gives tiles 233 wide, and 233 / 1.5 + 92 is about 247. The column count must not be 0.
double tileHeight(int paneWidth, int columns)
{
    return double(paneWidth - 32 - (columns - 1) * 12) / columns / 1.5 + 92;
}

int categoryColumns(int paneWidth, bool wide)
{
    return std::clamp((paneWidth - 32) / (wide ? 220 : 160), 2, 6);
}

// Only the length is checked here: "#ffcc00" just reaches 7 characters, while "#fc0" gives none.
std::optional<QRgb> categoryColour(const QString& text)
{
    if (text.size() < 7) return std::nullopt;
    return core::hexColor(text).rgba();
}

// An exact barcode or SKU wins over the number of results. Failing that, a single result is
// accepted, but several are ambiguous and give nullptr, as does an empty list.
core::ItemPtr chooseLookupItem(const QList<core::ItemPtr>& items, const QString& code)
{
    for (const core::ItemPtr& item : items)
        if (item->barcode == code || item->sku == code) return item;
    if (items.size() == 1) return items.first();
    return nullptr;
}

// Accepts a bare array or an object with the records under "data"; other values give an empty
// list.
QList<QJsonObject> recordsOf(const QJsonValue& answer)
{
    if (answer.isArray()) return core::objectsOf(answer);
    if (answer.isObject()) return core::objectsOf(answer.toObject().value(QStringLiteral("data")));
    return {};
}

// With 10 in stock, 2 reserved and 4 on the line, 4 are left, which lowStock reports as low.
// Services are not sorted out here but in lowStock.
std::optional<double> stockLeft(const CartLine& line, const QString& locationId, double reserved)
{
    if (locationId.isEmpty() || !line.item->stock.contains(locationId)) return std::nullopt;
    return line.item->stock.value(locationId) - reserved - line.quantity;
}

bool lowStock(const CartLine& line, const std::optional<double>& left, bool unavailable)
{
    return !unavailable && !line.item->isService && left && *left <= 5;
}

QString saleLineText(const CartLine& line)
{
    return line.item->title() + QStringLiteral(" × ") + core::formatQty(line.quantity);
}

// A typed plus sign is dropped with the other non-digits, so it is never doubled: "12-34" gives
// "+1234", and fewer than 4 digits give none.
std::optional<QString> quickAddPhone(const QString& typed)
{
    const QString digits = digitsOf(typed);
    if (digits.size() < 4) return std::nullopt;
    return QStringLiteral("+") + digits;
}

QString customerSubtitle(const QJsonObject& customer)
{
    QStringList parts;
    const QString phone = core::jsonText(customer.value(QStringLiteral("phone")));
    if (!phone.isEmpty()) parts << phone;
    const QJsonValue account = customer.value(QStringLiteral("loyaltyAccount"));
    // A balance of 0 is still shown; only a missing or null one is left out. The personal discount
    // below appears only above 0.
    if (account.isObject() && account.toObject().contains(QStringLiteral("balance"))
        && !account.toObject().value(QStringLiteral("balance")).isNull())
        parts << t("fl_points_balance") + core::colon()
                     + core::formatQty(core::asNum(account.toObject().value(QStringLiteral("balance"))));
    const double personal = core::asNum(customer.value(QStringLiteral("personalDiscount")));
    if (personal > 0) parts << t("fl_personal_discount") + core::colon() + core::formatQty(personal) + QStringLiteral("%");
    const QString birthday = core::jsonText(customer.value(QStringLiteral("birthday")));
    if (!birthday.isEmpty()) {
        // The first 10 characters hold the date, so a time after it does not matter:
        // "1990-05-17T00:00:00" shows as 17.05. A date that does not parse is left out.
        QDate day = QDate::fromString(birthday.left(10), Qt::ISODate);
        if (day.isValid()) parts << t("birthday") + core::colon() + day.toString(QStringLiteral("dd.MM"));
    }
    return parts.join(QStringLiteral(" · "));
}

QList<QJsonObject> localCustomerMatches(const QList<QJsonObject>& customers, const QString& query)
{
    const QString q = query.trimmed().toLower();
    const QString digits = digitsOf(q);
    QList<QJsonObject> out;
    for (const QJsonObject& customer : customers) {
        if (out.size() >= 100) break;
        bool hit = q.isEmpty();
        if (!hit) hit = core::jsonText(customer.value(QStringLiteral("name"))).toLower().contains(q);
        // Phones are compared by digits alone, whatever their punctuation. A query without digits
        // must skip this test, because every text contains the empty string and all customers
        // would match.
        if (!hit && !digits.isEmpty())
            hit = digitsOf(core::jsonText(customer.value(QStringLiteral("phone")))).contains(digits);
        if (hit) out.append(customer);
    }
    return out;
}

}  // namespace till
