#pragma once

namespace till {

// Installs the till's screens in the shell's feature registry: the receipt
// printer's settings.
void registerFeature();

}  // namespace till
