#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

// The AI insights on the shop's customers, as the insights dialog shows them.
namespace customers {

inline constexpr int kAtRiskShown = 10;

struct AtRiskRow {
    QString title;     // name, else phone, else empty
    QString subtitle;  // phone · visits: n
    double spent = 0;
};

struct Insights {
    QString error;     // shown in red in place of the rest when set
    QString summary;
    QString newThisWeek;  // the "new this week" line
    QList<AtRiskRow> atRisk;
};

// What the dialog shows for an answer.
Insights insightsOf(const QJsonValue& answer);
// Asks GET "/ai/customer-insights" and reads the answer; a failure gives the
// error text ("cu_ai_offline" when no answer came).
QCoro::Task<Insights> fetchInsights();

}  // namespace customers
