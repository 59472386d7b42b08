#include "customers/feature.h"

namespace customers {

void registerFeature() {}

}  // namespace customers
