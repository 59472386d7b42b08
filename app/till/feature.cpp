#include "till/feature.h"

namespace till {

void registerFeature() {}

}  // namespace till
