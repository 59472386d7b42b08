#pragma once

namespace sales {

// Installs the feature's screens and hooks into the shell's feature registry.
void registerFeature();

}  // namespace sales
