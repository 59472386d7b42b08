/*
 * Adds every feature's routes to one DevApi by calling the install functions in turn. They are
 * declared here rather than in headers, so a name or parameter that differs from its definition
 * shows up only when linking. A new feature needs both a declaration and a call; with the
 * declaration alone its routes stay uninstalled.
 */
#include "dev_features.h"

#include "dev_api.h"

namespace testsupport {

void installAnalyticsRoutes(DevApi& api);
void installShiftsRoutes(DevApi& api);

// One line per feature: void install<Feature>Routes(DevApi&), defined in
// dev_<feature>.cpp.
void installCatalogRoutes(DevApi& api);

void installCustomersRoutes(DevApi& api);
void installSalesRoutes(DevApi& api);
void installTillRoutes(DevApi& api);
void installReportsRoutes(DevApi& api);
void installPurchasingRoutes(DevApi& api);
void installBouquetsRoutes(DevApi& api);
void installSettingsRoutes(DevApi& api);
void installStockRoutes(DevApi& api);
void installHeldRoutes(DevApi& api);
void installOrdersRoutes(DevApi& api);

void installFeatureRoutes(DevApi& api)
{
    installAnalyticsRoutes(api);
    installShiftsRoutes(api);
    installCatalogRoutes(api);
    installCustomersRoutes(api);
    installSalesRoutes(api);
    installTillRoutes(api);
    installReportsRoutes(api);
    installPurchasingRoutes(api);
    installBouquetsRoutes(api);
    installSettingsRoutes(api);
    installStockRoutes(api);
    installHeldRoutes(api);
    installOrdersRoutes(api);
}

}  // namespace testsupport
