#pragma once

namespace reports {

// Installs the home dashboard as the shell's "home" tab, the AI reports as
// its "reports" tab, and the AI tab and insight card of the analytics screen.
void registerFeature();

}  // namespace reports
