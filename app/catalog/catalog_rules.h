#pragma once

// The catalog's rules, free of widgets: barcodes, slugs, the sale points of a
// product, the filters of the product list, the category tree and the bodies
// that the brand, category and courier screens send.

#include "core/item.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace catalog {

// ---- Barcodes and slugs ------------------------------------------------------

// One random byte (0 to 255) per call.
using RandomByte = std::function<quint8()>;
// The system's secure random source.
RandomByte secureRandomByte();

// A new in-store EAN-13: "200", nine random digits (a byte of 250 or more is
// drawn again, the digit is the byte modulo 10) and the check digit.
QString generateEan13(const RandomByte& random = secureRandomByte());
// The EAN-13 check digit of twelve digits.
int ean13CheckDigit(const QString& twelveDigits);

// The slug of a category made from the product editor: lower case, every run
// of characters outside a-z and 0-9 as one "-", trimmed of "-", "cat" when
// nothing is left, then "-" and the time (ms since the epoch) in base 36.
QString quickSlug(const QString& name, qint64 nowMs);
// The slug of a category made in the settings: lower case with Russian
// letters written in Latin, runs outside a-z0-9 as "-", trimmed; "category"
// when nothing is left.
QString nameToSlug(const QString& name);

// ---- Sale points ---------------------------------------------------------------

// The locations that sell a product after a point's box was ticked or
// unticked: `selected` is the product's list (empty: every point). Unticking
// the last ticked point changes nothing; a result holding as many ids as
// there are points is stored as the empty list.
QStringList togglePoint(const QStringList& selected, const QStringList& points, const QString& id, bool ticked);

// ---- Product list --------------------------------------------------------------

enum class StockFilter { all, low, out };
QString stockFilterLabelKey(StockFilter filter);

// Whether a row's stock passes the filter; services pass only `all`.
bool keepStock(StockFilter filter, const core::Item& item, const QString& locationId);

struct ListFilter {
    QString query;                    // as typed
    StockFilter stock = StockFilter::all;
    std::optional<QString> category;  // desktop: the category name
    std::optional<bool> onSale;       // desktop: on sale / hidden
    bool desktop = false;
};

// The positions in `items` of the rows that pass, in order. `activeById`
// holds the known on-sale values of products (absent: on sale).
QList<int> filterRows(const QList<core::ItemPtr>& items, const ListFilter& filter,
                      const QHash<QString, bool>& activeById, const QString& locationId);
// The distinct category names of the items, sorted.
QStringList categoryNames(const QList<core::ItemPtr>& items);

// ---- Categories ------------------------------------------------------------------

struct TreeRow {
    QJsonObject category;
    int depth = 0;
};
// Depth first from the top level; siblings keep the loaded order; a category
// whose chain of parents never reaches the top level is left out.
QList<TreeRow> orderedCategories(const QList<QJsonObject>& categories);
// The ids that are the parent of some loaded category.
QSet<QString> parentIds(const QList<QJsonObject>& categories);
// The rows shown for a search text (folding applies only without one).
QList<TreeRow> visibleTreeRows(const QList<TreeRow>& ordered, const QSet<QString>& collapsed,
                               const QSet<QString>& withChildren, const QString& search);
// Products per category name (a product with several variants counts once).
QHash<QString, int> categoryCounts(const QList<core::ItemPtr>& items);
// The categories a category may be put under: the top-level ones but itself.
QList<QJsonObject> parentChoices(const QList<QJsonObject>& categories, const QString& editedId);

// The fixed colours of categories.
const QStringList& categoryColours();

struct CategoryDraft {
    QString name;         // as typed
    QString description;  // as typed
    std::optional<QString> parentId;
    std::optional<QString> color;
    bool showOnStorefront = true;
};
// The body of a new category: empty description, colour and parent left out.
QJsonObject newCategoryBody(const CategoryDraft& draft);
// The body of an existing category: empty description, colour and parent sent as null.
QJsonObject categoryUpdateBody(const CategoryDraft& draft);

// ---- Brands and couriers ---------------------------------------------------------

QJsonObject newBrandBody(const QString& name, const QString& description);
QJsonObject brandUpdateBody(const QString& name, const QString& description);

// Exactly four digits 0-9.
bool validCourierPin(const QString& pin);
// The body of a courier save; none when the PIN is refused. An empty phone is
// left out; an existing courier's empty PIN is left out (kept).
std::optional<QJsonObject> courierBody(bool isNew, const QString& name, const QString& phone, const QString& pin);
// The courier page address followed by the token.
QString courierLink(const QString& token);

}  // namespace catalog
