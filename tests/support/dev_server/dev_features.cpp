#include "dev_features.h"

#include "dev_api.h"

namespace testsupport {

void installAnalyticsRoutes(DevApi& api);
void installShiftsRoutes(DevApi& api);

// One line per feature: void install<Feature>Routes(DevApi&), defined in
// dev_<feature>.cpp.

void installFeatureRoutes(DevApi& api)
{
    (void)api;
    installAnalyticsRoutes(api);
    installShiftsRoutes(api);
}

}  // namespace testsupport
