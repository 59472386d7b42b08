#pragma once

#include <QCoro/QCoroTask>

#include <QString>

class QWidget;

namespace reports {

// What the AI insight dialog explains: the customers, the stock (of a
// location) or what to order.
enum class AiInsight { customers, inventory, purchases };

// "customers", "inventory", "purchases".
QString aiInsightName(AiInsight kind);

// Opens the AI insight dialog over the caller's window; the task completes
// when the dialog is closed. The location only matters for the stock.
// (Not a coroutine itself: callers may pass temporaries.)
QCoro::Task<> showAiInsight(QWidget* context, AiInsight kind, const QString& locationId = QString());

}  // namespace reports
