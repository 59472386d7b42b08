#include "settings/feature.h"

#include "settings/settings_ai.h"
#include "settings/settings_screen.h"

#include "shell/feature_registry.h"
#include "shell/notifications_screen.h"

namespace settings {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("settings"), [](const shell::FeatureContext&) { return new SettingsScreen; });
    // The AI credit notifications open the AI features tab as a page.
    shell::NotificationPages pages = shell::notificationPages();
    pages.aiTab = []() -> QWidget* { return new AiPoolsTab; };
    shell::setNotificationPages(pages);
}

}  // namespace settings
