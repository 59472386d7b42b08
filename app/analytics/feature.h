#pragma once

namespace analytics {

// Installs the analytics screen as the shell's "analytics" tab.
void registerFeature();

}  // namespace analytics
