// Bouquets sold at the till are assembled on the server from their listings
// before the sale is stored; a failure takes apart what this call assembled.

#include "core/store.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/store_json.h"

#include <QJsonArray>
#include <QStringList>

namespace core {

namespace {

QString invalidAnswerText() { return QStringLiteral("Invalid answer from the server"); }

}  // namespace

QCoro::Task<QHash<QString, QString>> Store::assembleBouquets(QList<BouquetRequest> requests, QString locationId)
{
    Api& api = Api::instance();
    const PostOptions now{.queue = false};
    QHash<QString, QString> result;
    QStringList assembled;  // composite product ids, in the order of assembly
    std::optional<ApiException> failure;

    for (const BouquetRequest& request : std::as_const(requests)) {
        try {
            const QJsonObject ensure{{QStringLiteral("locationId"), locationId}, {QStringLiteral("quantity"), 1}};
            const QJsonValue answer = co_await api.post(
                QStringLiteral("/bouquet-listings/") + pathSegment(request.listingId) + QStringLiteral("/ensure-assembled"),
                ensure, now);
            const QJsonValue first = answer.toArray().isEmpty() ? QJsonValue() : answer.toArray().first();
            if (!first.isObject())
                throw ApiException(200, invalidAnswerText(), answer, ApiException::BodyKind::Json);
            const QString productId = jsonText(first.toObject().value(QLatin1String("productId")));
            assembled << productId;
            result.insert(request.listingId, jsonText(first.toObject().value(QLatin1String("variantId"))));
            if (request.quantity > 1) {
                const QJsonObject restock{{QStringLiteral("copies"), request.quantity - 1},
                                          {QStringLiteral("locationId"), locationId}};
                co_await api.post(QStringLiteral("/composites/") + pathSegment(productId) + QStringLiteral("/restock"),
                                  restock, now);
            }
        } catch (const ApiException& e) {
            failure = e;
            break;
        }
    }
    if (!failure) co_return result;

    const QJsonObject empty;
    for (const QString& productId : std::as_const(assembled)) {
        try {
            co_await api.post(QStringLiteral("/composites/") + pathSegment(productId) + QStringLiteral("/disassemble"),
                              empty, now);
        } catch (const ApiException&) {
            // Not retried; the next one is taken apart all the same.
        }
    }
    throw *failure;
}

}  // namespace core
