#pragma once

namespace testsupport {

class DevApi;

// The routes of each feature live in a file of their own
// (dev_<feature>.cpp, with one install function each); this adds them all,
// after the server's own routes (so a feature's route wins over them).
void installFeatureRoutes(DevApi& api);

}  // namespace testsupport
