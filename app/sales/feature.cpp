#include "sales/feature.h"

#include "sales/expenses_screen.h"
#include "sales/shifts_screen.h"
#include "shell/feature_registry.h"

namespace sales {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("shifts"), [](const shell::FeatureContext&) { return new ShiftsScreen; });
    shell::features::setTabFactory(QStringLiteral("expenses"), [](const shell::FeatureContext&) { return new ExpensesScreen; });
}

}  // namespace sales
