// Bouquets sold at the till are assembled on the server from their listings
// before the sale is stored; a failure takes apart what this call assembled.

#include "core/store.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/client_id.h"
#include "core/store_json.h"

#include <QJsonArray>
#include <QStringList>

namespace core {

namespace {

QString invalidAnswerText() { return QStringLiteral("Invalid answer from the server"); }

QString ensurePath(const QString& listingId)
{
    return QStringLiteral("/bouquet-listings/") + pathSegment(listingId) + QStringLiteral("/ensure-assembled");
}

QString compositePath(const QString& productId, const char* action)
{
    return QStringLiteral("/composites/") + pathSegment(productId) + QLatin1Char('/') + QLatin1String(action);
}

// The composite of an "ensure-assembled" answer: its product and variant.
std::pair<QString, QString> compositeOf(const QJsonValue& answer)
{
    const QJsonValue first = answer.toArray().isEmpty() ? QJsonValue() : answer.toArray().first();
    if (!first.isObject()) throw ApiException(200, invalidAnswerText(), answer, ApiException::BodyKind::Json);
    return {jsonText(first.toObject().value(QLatin1String("productId"))),
            jsonText(first.toObject().value(QLatin1String("variantId")))};
}

// A request whose answer did not come in time; it may have been carried out.
struct Unanswered {
    QString path;
    QJsonObject body;
    QString key;
    QString productId;  // a restock's composite; empty for an assembly
    int copies = 0;     // what a restock adds
};

}  // namespace

QCoro::Task<QHash<QString, QString>> Store::assembleBouquets(QList<BouquetRequest> requests, QString locationId,
                                                             AssembledCopies* made)
{
    Api& api = Api::instance();
    QHash<QString, QString> result;
    // Composite product ids with the number of copies this call made, in the
    // order of assembly.
    AssembledCopies assembled;
    std::optional<ApiException> failure;
    std::optional<Unanswered> unanswered;

    for (const BouquetRequest& request : std::as_const(requests)) {
        // Every request has its own key, kept for asking again below.
        const QString ensureKey = newClientId();
        const QString path = ensurePath(request.listingId);
        const QJsonObject ensure{{QStringLiteral("locationId"), locationId}, {QStringLiteral("quantity"), 1}};
        try {
            QJsonValue answer;
            try {
                answer = co_await api.replay(QStringLiteral("POST"), path, ensure, ensureKey);
            } catch (const ApiException& e) {
                if (e.status() == 0) unanswered = Unanswered{path, ensure, ensureKey, {}, 0};
                throw;
            }
            const auto [productId, variantId] = compositeOf(answer);
            assembled.append({productId, 1});
            result.insert(request.listingId, variantId);
            if (request.quantity > 1) {
                const int copies = int(request.quantity) - 1;
                const QString restockKey = newClientId();
                const QString restockPath = compositePath(productId, "restock");
                const QJsonObject restock{{QStringLiteral("copies"), request.quantity - 1},
                                          {QStringLiteral("locationId"), locationId}};
                try {
                    co_await api.replay(QStringLiteral("POST"), restockPath, restock, restockKey);
                } catch (const ApiException& e) {
                    if (e.status() == 0) unanswered = Unanswered{restockPath, restock, restockKey, productId, copies};
                    throw;
                }
                assembled.last().second += copies;
            }
        } catch (const ApiException& e) {
            failure = e;
            break;
        }
    }
    if (!failure) {
        if (made) *made = assembled;
        co_return result;
    }

    // A request that timed out may still have been carried out: asked again
    // with its key, the server gives the answer it gave the first time (or
    // carries it out now), so what it made is known and taken apart too.
    if (unanswered) {
        try {
            const QJsonValue answer =
                co_await api.replay(QStringLiteral("POST"), unanswered->path, unanswered->body, unanswered->key);
            if (unanswered->productId.isEmpty()) {
                assembled.append({compositeOf(answer).first, 1});
            } else {
                for (auto& entry : assembled)
                    if (entry.first == unanswered->productId) entry.second += unanswered->copies;
            }
        } catch (const ApiException&) {
            // Still no answer (or a refusal): nothing more is known to undo.
        }
    }

    // One disassembly per copy made.
    const QJsonObject empty;
    const PostOptions now{.queue = false};
    for (const auto& [productId, copies] : std::as_const(assembled)) {
        for (int i = 0; i < copies; ++i) {
            try {
                co_await api.post(compositePath(productId, "disassemble"), empty, now);
            } catch (const ApiException&) {
                // Not retried; the next one is taken apart all the same.
            }
        }
    }
    throw *failure;
}

QCoro::Task<Store::AssembledCopies> Store::takeApartBouquets(AssembledCopies copies, QString keyPrefix)
{
    AssembledCopies left;
    const QJsonObject empty;
    for (const auto& [productId, count] : std::as_const(copies)) {
        int remaining = count;
        // No answer or a passing failure leaves this composite's other copies
        // for the next try. A refusal (no piece in stock, the composite
        // deleted) means there is nothing left of that copy to take apart.
        for (; remaining > 0; --remaining) {
            PostOptions now{.queue = false};
            now.idempotencyKey = keyPrefix + QLatin1Char(':') + productId + QLatin1Char(':') + QString::number(remaining);
            try {
                co_await Api::instance().post(compositePath(productId, "disassemble"), empty, now);
            } catch (const ApiException& e) {
                // A refusal of who asks (signed out, no right) says nothing
                // of the copy: it waits like one without an answer.
                if (!e.rejected() || e.status() == 401 || e.status() == 403) break;
            }
        }
        if (remaining > 0) left.append({productId, remaining});
    }
    co_return left;
}

}  // namespace core
