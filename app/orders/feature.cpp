#include "orders/feature.h"

#include "orders/order_form_screen.h"

#include "shell/feature_registry.h"
#include "till/cart.h"

namespace orders {

void registerFeature()
{
    shell::features::setPageFactory(QStringLiteral("order_form"), [](QObject* subject) -> QWidget* {
        auto* cart = qobject_cast<till::Cart*>(subject);
        return new OrderFormScreen(cart ? cart : &till::tillCart());
    });
}

}  // namespace orders
