#pragma once

#include "core/item.h"
#include "till/cart.h"

#include <QHash>
#include <QJsonObject>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The till's rules that decide what the screen shows, free of widgets.
namespace till {

// ---- Catalog ----------------------------------------------------------------

// The items of the catalog in its order that belong to the category (none:
// any) and whose search text holds the trimmed, lower-cased query.
QList<core::ItemPtr> filterItems(const QList<core::ItemPtr>& items, const QString& search,
                                 const std::optional<QString>& category);

// How many items each category holds (items without one left out).
QHash<QString, int> categoryCounts(const QList<core::ItemPtr>& items);

// The categories counted there, in plain text order (code units, case
// counts).
QStringList categoriesOf(const QHash<QString, int>& counts);

// Variant id -> quantity of every plain line; when a variant stands on
// several lines, the later line's quantity counts.
QHash<QString, double> inCartQuantities(const Cart& cart);

// The figures of a catalog tile.
struct TileData {
    std::optional<double> available;  // stock less reservations; none for services and unknown stock
    double reserved = 0;
    double inCart = 0;
};
TileData tileData(const core::Item& item, const QString& locationId, double reserved, double inCart);

// The stock line of a tile: its text and its tone.
enum class StockTone { plain, low, out };
struct StockLine {
    QString text;
    StockTone tone = StockTone::plain;
};
// None when the available figure is unknown.
std::optional<StockLine> stockLine(const TileData& data);

// Layout of the catalog. wide: the window is at least 600 wide.
inline constexpr int kWideCatalog = 600;
inline constexpr int kPageSize = 50;
int gridColumns(int paneWidth, bool wide);
double tileHeight(int paneWidth, int columns);
int categoryColumns(int paneWidth, bool wide);
// The category style colour "#RRGGBB" (7 characters or more), grey when the
// digits cannot be read; none when the text is too short.
std::optional<QRgb> categoryColour(const QString& text);

// ---- Scanning ---------------------------------------------------------------

// The item of a server answer to a barcode lookup: the first whose barcode
// or SKU equals the code, else the only one; none otherwise.
core::ItemPtr chooseLookupItem(const QList<core::ItemPtr>& items, const QString& code);
// The product records of an answer: a list, or a record whose "data" is one.
QList<QJsonObject> recordsOf(const QJsonValue& answer);

// ---- Receipt rows -----------------------------------------------------------

// The stock left after the line: stock at the location less reservations
// less the line's quantity; none without a location or a stock entry there.
std::optional<double> stockLeft(const CartLine& line, const QString& locationId, double reserved);
// Whether the low-stock warning shows (not for services or unavailable lines).
bool lowStock(const CartLine& line, const std::optional<double>& left, bool unavailable);

// The summary of a sale line: the title, " × " and the quantity.
QString saleLineText(const CartLine& line);

// The phone of the quick-add dialog: "+" and the digits, none with fewer than 4.
std::optional<QString> quickAddPhone(const QString& typed);

// The subtitle parts of the customer row: phone, points, personal discount, birthday.
QString customerSubtitle(const QJsonObject& customer);

// The local customers that match the query (by name, or by phone digits), at most 100.
QList<QJsonObject> localCustomerMatches(const QList<QJsonObject>& customers, const QString& query);

}  // namespace till
