#pragma once

namespace account {

// Installs the account's pages into the shell's feature registry: the
// profile page and the invitations banner.
void registerFeature();

}  // namespace account
