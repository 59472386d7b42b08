/*
 * Hands the shell two factories rather than widgets: a page is created at each call, with no
 * parent passed.
 */
#include "account/feature.h"

#include "account/invitations_banner.h"
#include "account/profile_screen.h"
#include "shell/feature_registry.h"

namespace account {

void registerFeature()
{
    shell::features::setProfileFactory([](bool embedded) -> QWidget* { return new ProfileScreen(embedded); });
    shell::features::setInvitationsBannerFactory([]() -> QWidget* { return new InvitationsBanner; });
}

}  // namespace account
