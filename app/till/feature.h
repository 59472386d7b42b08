#pragma once

namespace till {

// Installs the till in the shell's feature registry: the "till" tab and the
// receipt printer's settings.
void registerFeature();

}  // namespace till
