#pragma once

#include "catalog/catalog_rules.h"
#include "catalog/product_form.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace core {
class ApiException;
}

namespace catalog {

// A message for the user: an error toast or a plain one.
struct Notice {
    QString text;
    bool error = true;
};

// The product editor's state and its server work, without widgets: loading
// the product with the reference lists, saving and deleting, quick add of a
// brand or a category, the AI description and the photos.
//
// Saving resumes: every step that succeeded is remembered (the created
// product's id, the created variants' ids, the uploaded photos, the deleted
// variants), so that saving again after a failure goes on with updates
// instead of creating anything twice.
class ProductEditor : public QObject {
    Q_OBJECT

public:
    explicit ProductEditor(std::optional<QString> productId, QObject* parent = nullptr);

    std::optional<QString> productId;
    // The product was new when the editor opened (a failed save may have
    // created it since).
    bool openedAsNew = false;
    // Without the "products" right the editor is read-only: no cost price, no
    // saving, no deleting.
    bool readOnly = false;

    ProductForm form;
    QList<QJsonObject> categories, brands, units;
    bool loading = true;
    bool saving = false;
    bool aiBusy = false;
    std::optional<QString> loadError;
    std::optional<QJsonObject> usage;
    QList<QJsonObject> movements;

    // Waits for the catalog store's sync after a save or delete (the
    // process's store by default).
    std::function<QCoro::Task<>()> syncStore;
    // The clock of quick-add slugs (ms since the epoch).
    std::function<qint64()> nowMs;
    RandomByte random = secureRandomByte();

    // Loads the lists and, for an existing product, the record; starts the
    // usage and movement loads.
    QCoro::Task<> load();

    // Saves; none when the editor may close with true, else what to show.
    QCoro::Task<std::optional<Notice>> save();
    // Deletes the product (the caller has asked for confirmation).
    QCoro::Task<std::optional<Notice>> remove();

    // Quick add: the name is already trimmed and not empty.
    QCoro::Task<std::optional<Notice>> addBrand(QString name);
    QCoro::Task<std::optional<Notice>> addCategory(QString name);
    QCoro::Task<std::optional<Notice>> aiDescription();
    QString newBarcode() const { return generateEan13(random); }

    // Photos of the product and of its variants.
    QCoro::Task<std::optional<Notice>> addPhoto(QByteArray bytes, QString fileName);
    // A saved photo is named by its address: the list may change while a
    // menu is open or an earlier delete is answered. Deletes go one at a
    // time and are sent even when the screen closed meanwhile; a photo no
    // longer in the list is left alone.
    QCoro::Task<std::optional<Notice>> removePhoto(QString address);
    enum class Move { main, left, right };
    QCoro::Task<std::optional<Notice>> movePhoto(QString address, Move move);
    QCoro::Task<std::optional<Notice>> addVariantPhoto(int variant, QByteArray bytes, QString fileName);
    QCoro::Task<std::optional<Notice>> removeVariantPhoto(int variant);

    // Variants on the form.
    void addVariant();
    void removeVariant(int index);

    // The lines of the visibility card and the usage card.
    QString bouquetHintKey() const;

    // The screen is gone: answers that still arrive change nothing visible
    // and the object deletes itself once no save, delete or photo delete
    // runs.
    void releaseWhenIdle();
    bool released() const { return released_; }

Q_SIGNALS:
    void changed();
    void photoDeleteEnded();

private:
    QString productPath() const;
    // The end of a save or delete: the store synced after a success, the
    // running count lowered, and a failure shown (with saving ended).
    // (A released editor is deleted once the count is back to 0.)
    QCoro::Task<std::optional<Notice>> settleWrite(QPointer<ProductEditor> self, std::optional<Notice> failure);
    // Creates a brand (or a category) and picks it for the product.
    QCoro::Task<std::optional<Notice>> quickAdd(QString path, QJsonObject body, bool brand);
    QCoro::Task<> loadUsage();
    QCoro::Task<> loadMovements();
    void notify();
    static Notice errorNotice(const core::ApiException& e);

    bool released_ = false;
    // Work that outlives the screen (saves, deletes, photo deletes) ended:
    // a released editor goes once none is left. False when it goes.
    bool endWork();

    int busy_ = 0;  // saves, deletes and photo deletes running
    bool deletingPhoto_ = false;
};

}  // namespace catalog
