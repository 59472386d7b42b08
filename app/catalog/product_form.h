#pragma once

// The product editor's form as plain data: what is read from a product
// record, what is checked before saving and the bodies that saving sends.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace catalog {

// One variant on the form.
struct VariantForm {
    std::optional<QString> id;     // none until the server has it
    std::optional<QString> image;  // the variant's own photo
    QString name, sku, barcode, price, cost, stock;
    QJsonObject attrs;
    // Created together with its product by a save that then failed: it has
    // no id of its own yet and is never created again.
    bool sentWithProduct = false;
};

// A variant built from what the server holds; price and cost are shown as
// grouped whole numbers (0 gives an empty text), stock by formatQty.
VariantForm variantFrom(std::optional<QString> id, std::optional<QString> image, const QString& name,
                        const QString& sku, const QString& barcode, double price, std::optional<double> cost,
                        std::optional<double> stock, const QJsonObject& attrs);

struct StockRow {
    QString locationId;
    double qty = 0;
    QString variantId;
};

struct PendingPhoto {
    QByteArray bytes;
    QString fileName;
};

struct ProductForm {
    QString name;
    QString description;
    std::optional<QString> categoryId, brandId, unitId;
    bool hasVariants = false;
    bool isActive = true;
    bool isService = false;
    bool showOnStorefront = false;
    bool useInBouquets = false;
    bool useInBunch = false;
    std::optional<QString> badge;
    QString sortOrder;
    QStringList locationIds;  // empty: every location
    QJsonObject attributes;
    QStringList images;
    QList<VariantForm> variants;
    QStringList removedVariantIds;
    QList<PendingPhoto> pendingPhotos;
    QList<StockRow> stockByLocation;
};

// Fills the form from GET /products/{id}. Inactive variants are skipped; a
// record without active variants gets one blank variant.
void readProductRecord(const QJsonObject& record, ProductForm& form);

// The translation key of the first thing that keeps the form from being
// saved, or none.
std::optional<QString> validate(const ProductForm& form);

// The body of PATCH /products/{id}: nulls are sent; a missing unit is left out.
QJsonObject productBody(const ProductForm& form);
// The body of POST /products: nulls left out, the first variant with stock.
QJsonObject creationBody(const ProductForm& form);
// One variant's body; with stock for a creation, without for an update.
QJsonObject variantBody(const VariantForm& variant, bool withStock, bool isService);

// ---- Usage and movements -----------------------------------------------------

// The translation key of a movement and the value of its "{n}" (none when
// the text has no placeholder).
struct MovementText {
    QString key;
    std::optional<QString> n;
};
MovementText describeMovement(const QJsonObject& movement);
// The newest `limit` movements of all answers (by createdAt, as text).
QList<QJsonObject> latestMovements(const QList<QJsonArray>& lists, int limit = 10);

// ---- Money fields --------------------------------------------------------------

// What a money field shows for its text: the grouped digits, empty for 0.
QString regroupMoney(const QString& text);

}  // namespace catalog
