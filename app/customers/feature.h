#pragma once

// The customers feature: the "customers" tab and the customer screens other
// features open (the editor from the till's customer picker, the card from
// analytics and notifications).
namespace customers {

// Installs the customers tab into the shell's feature registry.
void registerFeature();

}  // namespace customers
