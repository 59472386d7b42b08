#include "settings/feature.h"

#include "settings/settings_screen.h"

#include "shell/feature_registry.h"

namespace settings {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("settings"), [](const shell::FeatureContext&) { return new SettingsScreen; });
}

}  // namespace settings
