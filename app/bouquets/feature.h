#pragma once

namespace bouquets {

// Installs the bouquets feature into the shell's feature registry: the page
// of the "bouquets" tab, and the composition view and the generated-bouquets
// card that the sale and order details embed.
void registerFeature();

}  // namespace bouquets
