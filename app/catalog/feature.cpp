/*
 * Registers a factory that makes a new, parentless ProductsScreen on each call for the "products"
 * tab.
 */
#include "catalog/feature.h"

#include "catalog/products_screen.h"
#include "shell/feature_registry.h"

namespace catalog {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("products"),
                                   [](const shell::FeatureContext&) -> QWidget* { return new ProductsScreen; });
}

}  // namespace catalog
