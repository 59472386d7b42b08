#pragma once

// A ready bouquet: a composite product assembled from stock (stems and
// services such as wrapping) and kept in stock as whole pieces, sold at the
// till like any product. The server keeps them under "/composites".
//
// Other features (the till's bouquet picker) read ready bouquets through
// this header.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace bouquets {

// The three statuses, in the order the screens offer them.
inline constexpr const char* kAvailable = "available";
inline constexpr const char* kSold = "sold";
inline constexpr const char* kWrittenOff = "written_off";
QStringList readyStatuses();
// The translation key of a status: "bq_" followed by it.
QString statusKey(const QString& status);

// One stock item of a ready bouquet.
struct ReadyComponent {
    QString productId;
    QString variantId;
    QString name;
    QString variantName;
    double quantity = 0;  // per bouquet
    double price = 0;     // unit price
    double stock = 0;     // the item's current stock
    QString imageUrl;
    bool isService = false;

    static ReadyComponent fromJson(const QJsonObject& map);
    // The name, then ", " and the variant name when that is not empty.
    QString title() const;
    // Not a service and less in stock than one bouquet takes.
    bool isShort() const { return !isService && stock < quantity; }
};

// The ready-bouquet record as the application reads it (numbers leniently).
struct ReadyBouquet {
    QString id;          // the composite product's id
    QString variantId;   // the composite's sellable variant, when the record names it
    QString name;
    QString status;      // "available", "sold" or "written_off"
    double price = 0;    // one piece
    double stock = 0;    // pieces in stock
    QString category;
    std::optional<QDateTime> createdAt;
    QString imageUrl;
    QList<ReadyComponent> components;
    QJsonObject raw;     // the record as it came

    static ReadyBouquet fromJson(const QJsonObject& map);
    bool isAvailable() const { return status == QLatin1String(kAvailable); }
    double cost() const;
};

// The sum over the parts (components of a ready bouquet, or lines of a
// listing's recipe) of price × quantity; 0 for none.
double bouquetCost(const QJsonArray& parts);
// The bouquet's own "imageUrl" when it is a non-empty text, else that of the
// first component that has one; none otherwise.
std::optional<QString> bouquetPhoto(const QJsonObject& record);
// How many more bouquets the stock of the non-service components allows:
// the least floor(stock ÷ max(quantity, 1)); none when every component is a
// service or there are none.
std::optional<qint64> bouquetCanMake(const QJsonArray& components);
// "name × qty, name × qty" of a ready bouquet's components.
QString componentsLine(const QJsonArray& components);

// The ready bouquets of a status (GET "/composites" with exactly the one
// query key "status"; the cache answers offline for "available").
QCoro::Task<QList<QJsonObject>> fetchReadyBouquets(QString status);
// One ready bouquet (GET "/composites/{id}").
QCoro::Task<QJsonObject> fetchReadyBouquet(QString id);

}  // namespace bouquets
