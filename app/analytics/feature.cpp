#include "analytics/feature.h"

#include "analytics/analytics_screen.h"
#include "kit/navigator.h"
#include "shell/feature_registry.h"
#include "shell/home_shell.h"
#include "shell/notifications_screen.h"

#include <QPointer>

#include <memory>

namespace analytics {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("analytics"), [](const shell::FeatureContext& context) -> QWidget* {
        return new AnalyticsScreen(context.openTab);
    });
    // The stock, customer-activity and revenue notifications open the screen
    // as a page; its till button closes the pages over the shell and selects
    // the tab.
    shell::NotificationPages pages = shell::notificationPages();
    pages.analytics = []() -> QWidget* {
        auto screen = std::make_shared<QPointer<AnalyticsScreen>>();
        *screen = new AnalyticsScreen([screen](const QString& key) { shell::HomeShell::openTab(screen->data(), key); });
        return screen->data();
    };
    shell::setNotificationPages(pages);
}

}  // namespace analytics
