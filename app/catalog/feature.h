#pragma once

namespace catalog {

// Installs the catalog's screens into the shell's feature registry: the
// page of the "products" tab.
void registerFeature();

}  // namespace catalog
