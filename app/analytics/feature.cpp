#include "analytics/feature.h"

#include "analytics/analytics_screen.h"
#include "shell/feature_registry.h"

namespace analytics {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("analytics"), [](const shell::FeatureContext& context) -> QWidget* {
        return new AnalyticsScreen(context.openTab);
    });
}

}  // namespace analytics
