/*
 * Registers the customers tab with the shell and sets the screen that a customer notification
 * opens.
 */
#include "customers/feature.h"

#include "customers/customer_screen.h"
#include "customers/customers_screen.h"

#include "shell/feature_registry.h"
#include "shell/notifications_screen.h"

namespace customers {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("customers"), [](const shell::FeatureContext&) { return new CustomersScreen; });
    // A customer event's notification opens the customer's card.
    shell::NotificationPages pages = shell::notificationPages();
    pages.customer = [](const QString& id) -> QWidget* { return new CustomerScreen(id); };
    // The pages read above go back with only customer replaced, so the other entries keep their
    // values.
    shell::setNotificationPages(pages);
}

}  // namespace customers
