#include "orders/order_payment.h"

#include "core/translations.h"
#include "kit/toast.h"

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
    // The till's payment sheet is not in this build yet: nothing is paid.
    kit::toast(context, core::tr(QStringLiteral("payment")), true);
    co_return std::nullopt;
}

}  // namespace orders
