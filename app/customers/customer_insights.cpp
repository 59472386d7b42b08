/*
 * Fetches the customer insights and shapes them into texts ready to show. fetchInsights() awaits
 * the request and passes the answer to insightsOf(), which needs no network and can be called with
 * any JSON value. An ApiException becomes an Insights with only its error set, so callers need not
 * catch it.
 */
#include "customers/customer_insights.h"

#include "customers/customer_record.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/json_util.h"
#include "core/translations.h"

#include <QJsonObject>

namespace customers {

Insights insightsOf(const QJsonValue& answer)
{
    // An answer that is not an object reads as an empty one, giving an empty summary and a count
    // of "0".
    const QJsonObject a = answer.toObject();
    Insights out;
    out.summary = jsonText(a.value(QLatin1String("insights")));
    const QJsonValue fresh = a.value(QLatin1String("newThisWeek"));
    out.newThisWeek = core::tr(QStringLiteral("cu_new_this_week")) + core::colon() +
                      (fresh.isDouble() || fresh.isString() ? jsonText(fresh) : QStringLiteral("0"));
    const QList<QJsonObject> rows = maps(a.value(QLatin1String("atRisk")));
    // Both bounds are needed: twelve rows give the first ten in the answer's order, and three rows
    // give three.
    for (qsizetype i = 0; i < rows.size() && i < kAtRiskShown; ++i) {
        const QJsonObject& r = rows.at(i);
        const QJsonValue visits = r.value(QLatin1String("visitCount"));
        AtRiskRow row;
        row.title = displayName(r);
        row.subtitle = jsonText(r.value(QLatin1String("phone"))) + QStringLiteral(" · ") + core::tr(QStringLiteral("visits")) +
                       core::colon() + (visits.isDouble() || visits.isString() ? jsonText(visits) : QStringLiteral("0"));
        row.spent = core::asNum(r.value(QLatin1String("totalSpent")));
        out.atRisk << row;
    }
    return out;
}

QCoro::Task<Insights> fetchInsights()
{
    try {
        auto request = core::Api::instance().get(QStringLiteral("/ai/customer-insights"));
        const QJsonValue answer = co_await std::move(request);
        co_return insightsOf(answer);
    } catch (const core::ApiException& e) {
        Insights out;
        out.error = e.status() == 0 ? core::tr(QStringLiteral("cu_ai_offline")) : e.message();
        co_return out;
    }
}

}  // namespace customers
