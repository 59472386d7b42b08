/*
 * Takes a payment through the till's sheet unless a replacement function is set; the replacement
 * sits in one process-wide slot that is looked at on each call.
 */
#include "orders/order_payment.h"

#include "till/payment_sheet.h"

namespace orders {

namespace {

PaymentSheetHook& hook()
{
    static PaymentSheetHook h;
    return h;
}

}  // namespace

void setPaymentSheetHook(PaymentSheetHook h) { hook() = std::move(h); }

QCoro::Task<std::optional<QJsonArray>> collectPayment(QWidget* context, qint64 due)
{
    if (hook()) {
        auto asked = hook()(context, due);
        co_return co_await std::move(asked);
    }
    auto sheet = till::PaymentSheet::show(context, due, std::nullopt, 0, std::nullopt);
    co_return co_await std::move(sheet);
}

}  // namespace orders
