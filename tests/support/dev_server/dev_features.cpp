#include "dev_features.h"

#include "dev_api.h"

namespace testsupport {

void installShiftsRoutes(DevApi& api);

// One line per feature: void install<Feature>Routes(DevApi&), defined in
// dev_<feature>.cpp.

void installCustomersRoutes(DevApi& api);

void installFeatureRoutes(DevApi& api)
{
    installShiftsRoutes(api);
    installCustomersRoutes(api);
}

}  // namespace testsupport
