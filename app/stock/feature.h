#pragma once

// The stock feature: stock per location, adjustments, movements, transfers,
// stocktakes, and the item picker that other features open (item_picker.h).
namespace stock {

// Installs the inventory and stocktakes tabs into the shell's feature registry.
void registerFeature();

}  // namespace stock
