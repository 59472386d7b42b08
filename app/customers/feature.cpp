#include "customers/feature.h"

#include "customers/customers_screen.h"

#include "shell/feature_registry.h"

namespace customers {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("customers"), [](const shell::FeatureContext&) { return new CustomersScreen; });
}

}  // namespace customers
