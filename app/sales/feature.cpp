#include "sales/feature.h"

namespace sales {

void registerFeature() {}

}  // namespace sales
