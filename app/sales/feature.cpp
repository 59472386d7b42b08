/*
 * Hands the shell factories for the sales, shifts and expenses tabs and for the sale detail page,
 * so no screen is built here; each factory call makes a new one, and the tab factories ignore
 * their context argument.
 */
#include "sales/feature.h"

#include "sales/expenses_screen.h"
#include "sales/sale_detail_screen.h"
#include "sales/sales_screen.h"
#include "sales/shifts_screen.h"
#include "shell/feature_registry.h"

namespace sales {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("sales"), [](const shell::FeatureContext&) { return new SalesScreen; });
    shell::features::setTabFactory(QStringLiteral("shifts"), [](const shell::FeatureContext&) { return new ShiftsScreen; });
    shell::features::setTabFactory(QStringLiteral("expenses"), [](const shell::FeatureContext&) { return new ExpensesScreen; });
    shell::features::setSaleDetailFactory([](const QString& id) -> QWidget* { return new SaleDetailScreen(id); });
}

}  // namespace sales
