#pragma once

// The orders feature: the "orders" and "inquiries" tabs, the order form the
// till opens with its cart, and the order detail that notifications and the
// customer card open.
namespace orders {

// Installs the tabs and pages into the shell's feature registry.
void registerFeature();

}  // namespace orders
