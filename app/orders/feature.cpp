/*
 * Plugs the order and inquiry screens into the shell, the notifications and the customer card by
 * handing each a factory or handler; the widgets themselves are made only when one of those is
 * called.
 */
#include "orders/feature.h"

#include "orders/order_detail_screen.h"
#include "orders/order_form_screen.h"
#include "orders/inquiries_screen.h"
#include "orders/orders_screen.h"

#include "customers/customer_screen.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "shell/feature_registry.h"
#include "shell/notifications_screen.h"
#include "till/cart.h"

namespace orders {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("orders"), [](const shell::FeatureContext& context) -> QWidget* {
        return new OrdersScreen(context.newOrder);
    });
    shell::features::setTabFactory(QStringLiteral("inquiries"), [](const shell::FeatureContext&) -> QWidget* { return new InquiriesScreen(); });
    shell::features::setPageFactory(QStringLiteral("order_form"), [](QObject* subject) -> QWidget* {
        // The cast gives null for a null subject or an object of another type, and the form then
        // works on the shared till cart.
        auto* cart = qobject_cast<till::Cart*>(subject);
        return new OrderFormScreen(cart ? cart : &till::tillCart());
    });
    // The pages are read, changed in one field and written back, so that openers set elsewhere
    // stay in place.
    shell::NotificationPages pages = shell::notificationPages();
    pages.order = [](const QString& id) -> QWidget* { return new OrderDetailScreen(id); };
    shell::setNotificationPages(pages);
    // A customer card's "create order" starts at the till with that customer.
    customers::setStartOrderHandler([](const QJsonObject& customer) { till::tillCart().setCustomer(customer); });
    customers::setOrderDetailOpener([](QWidget* context, const QString& id) {
        kit::detach(context, [context, id]() -> QCoro::Task<> {
            auto pushed = kit::AppRoute::push(context, new OrderDetailScreen(id), kit::AppRoute::formWidth);
            co_await std::move(pushed);
        });
    });
}

}  // namespace orders
