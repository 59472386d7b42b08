#pragma once

#include "catalog/catalog_rules.h"
#include "catalog/product_editor.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace catalog {

// One list of the catalog settings (categories, brands, couriers), loaded
// whole. Loads may overlap: only the latest started one is applied.
class RecordList : public QObject {
    Q_OBJECT

public:
    // `cache` false: the list is never kept on disk (couriers carry their link tokens).
    RecordList(QString path, bool cache, QObject* parent = nullptr);

    QList<QJsonObject> rows;
    bool loading = true;  // until the first load has ended
    std::optional<QString> loadError;

    // Loads; true when this load's answer was applied.
    QCoro::Task<bool> load();
    const QString& path() const { return path_; }

Q_SIGNALS:
    void changed();

private:
    QString path_;
    bool cache_;
    quint64 generation_ = 0;
};

// The text of an API failure: the server's message, or "need_online" when
// no answer came.
QString errorText(const std::exception_ptr& error);

// Brands: a new one (no id) is created, an existing one changed; an empty
// name sends nothing. Throws ApiException.
QCoro::Task<> saveBrand(std::optional<QString> id, QString name, QString description);
QCoro::Task<> deleteBrand(QString id);

// Couriers: writes carry the PIN, so they are never queued; a courier that
// cannot be saved now is not kept anywhere. Throws ApiException.
QCoro::Task<> saveCourier(std::optional<QString> id, QJsonObject body);
QCoro::Task<> regenerateCourierLink(QString id);
QCoro::Task<> deleteCourier(QString id);

// The category editor's state and server work. A new category that was
// created before a later step failed is remembered, so saving again changes
// it instead of creating a second one.
class CategoryEditor : public QObject {
    Q_OBJECT

public:
    CategoryEditor(std::optional<QJsonObject> category, QList<QJsonObject> categories, QObject* parent = nullptr);

    std::optional<QString> id;  // none for a new category
    CategoryDraft draft;
    std::optional<QString> image;
    QList<PendingPhoto> pendingPhotos;
    QList<QJsonObject> categories;
    bool saving = false;
    // The clock of the photo address's cache buster.
    std::function<qint64()> nowMs;

    bool isNew() const { return !id; }
    QList<QJsonObject> parents() const { return parentChoices(categories, id.value_or(QString())); }

    // None when saved, else what to show.
    QCoro::Task<std::optional<Notice>> save();
    QCoro::Task<std::optional<Notice>> remove();
    QCoro::Task<std::optional<Notice>> photo(QByteArray bytes, QString fileName);

Q_SIGNALS:
    void changed();
};

}  // namespace catalog
