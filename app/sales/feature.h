#pragma once

namespace sales {

// Installs the tabs of the sales side's money into the shell: "shifts" (the
// shell offers it only while the shop works in shifts) and "expenses".
void registerFeature();

}  // namespace sales
