#pragma once

#include <QJsonArray>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Taking the payment of what an order still owes, through the till's
// payment sheet. The one place the order screens reach the sheet.
namespace orders {

// Opens the payment sheet for the amount (no preferred method, no loyalty)
// and gives its parts, or none when it was closed without paying.
QCoro::Task<std::optional<QJsonArray>> collectPayment(QWidget* context, qint64 due);

// Tests: stands in for the sheet; an empty function restores it.
using PaymentSheetHook = std::function<QCoro::Task<std::optional<QJsonArray>>(QWidget* context, qint64 due)>;
void setPaymentSheetHook(PaymentSheetHook hook);

}  // namespace orders
