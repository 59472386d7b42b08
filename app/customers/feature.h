#pragma once

namespace customers {

// Installs the feature's screens and hooks into the shell's feature registry.
void registerFeature();

}  // namespace customers
