#include "dev_features.h"

#include "dev_api.h"

namespace testsupport {

// One line per feature: void install<Feature>Routes(DevApi&), defined in
// dev_<feature>.cpp.
void installCatalogRoutes(DevApi& api);

void installFeatureRoutes(DevApi& api)
{
    installCatalogRoutes(api);
}

}  // namespace testsupport
