#pragma once

namespace settings {

// Installs the settings screen as the page of the shell's "settings" tab.
void registerFeature();

}  // namespace settings
