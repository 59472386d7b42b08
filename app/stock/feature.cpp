/*
 * Hands the shell a factory for the inventory tab and one for the stocktakes tab; each builds a
 * new screen when called, so registering creates no widget.
 */
#include "stock/feature.h"

#include "shell/feature_registry.h"
#include "stock/inventory_screen.h"
#include "stock/stocktakes_screen.h"

namespace stock {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("inventory"),
                                   [](const shell::FeatureContext&) -> QWidget* { return new InventoryScreen; });
    shell::features::setTabFactory(QStringLiteral("stocktakes"),
                                   [](const shell::FeatureContext&) -> QWidget* { return new StocktakesScreen; });
}

}  // namespace stock
