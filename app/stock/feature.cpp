#include "stock/feature.h"

namespace stock {

void registerFeature() {}

}  // namespace stock
